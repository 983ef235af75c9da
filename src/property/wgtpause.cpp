/*
 * Looks a property up by its code, shows its current customer and its pauselist records, and
 * suspends, resumes or undoes through the Pause rules. Editing the code, or a code given to the
 * constructor, runs lineCodeEditFinished, which calls Pause::lookup, reads the records into
 * recordModel and sets shown and pauseState. updateButtons relabels Add and Delete from
 * pauseState. checkAdd and checkDele record stateAtStart. saveData packs shown, pauseState, the
 * date and the new-customer fields into a Pause::Request, and after a committed save emits
 * signalPauseChange and looks the same code up again.
 */
#include "property/wgtpause.h"

#include "foundation/appstate.h"
#include "connection/dbsession.h"
#include "foundation/msgbox.h"
#include "foundation/heldrowsmodel.h"
#include "connection/sqlerrortext.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// A named line edit under the given parent; fields made with enabled false only display what the
// look-up fills in.
QLineEdit *shownField(QWidget *parent, const QString &name, bool enabled)
{
    auto *line = new QLineEdit(parent);
    line->setObjectName(name);
    line->setEnabled(enabled);
    return line;
}

// "label field" pairs 5 px apart with the given stretch factors.
void addPairs(QGroupBox *box, const QList<QPair<QString, QWidget *>> &pairs, const QList<int> &stretches)
{
    // The layout is set on the box itself, so each box holds a single row. A pair without a
    // stretch entry gets 1; with {3, 3, 4, 5} the four fields share the width 3:3:4:5.
    auto *row = new QHBoxLayout(box);
    for (int i = 0; i < pairs.size(); ++i) {
        if (i > 0)
            row->addSpacing(5);
        row->addWidget(new QLabel(pairs.at(i).first, box));
        row->addWidget(pairs.at(i).second, stretches.value(i, 1));
    }
}

} // namespace

WgtPause::WgtPause(QString realtyCode, QWidget *parent, bool buttonsBelow) : MyInputWgt(parent, buttonsBelow)
{
    setObjectName(QStringLiteral("WgtPause"));
    pbSave->setObjectName(QStringLiteral("pbSave"));
    setupUi();

    // 身份证 always comes first, followed by each other non-empty 证件类型 already stored in customer; if
    // the query fails, only 身份证 is offered. setupUi must have run first, because it creates
    // cbxIdType.
    cbxIdType->addItem(QStringLiteral("身份证"));
    QSqlQuery q;
    if (q.exec(QStringLiteral("SELECT DISTINCT `证件类型` FROM customer WHERE `证件类型`<>'' AND `证件类型`<>'身份证'"))) {
        while (q.next())
            cbxIdType->addItem(q.value(0).toString());
    }
    setStyleSheet(QStringLiteral("QGroupBox{color: blue; border-color:blue;}"));
    keyWidgets << lineCode;
    pauseState = Pause::NoProperty;
    hasCurrent = true;
    // Browse mode is set before any look-up, so the look-up's updateButtons call relabels the
    // buttons for browsing.
    setMode(ModeBrowse);
    if (!realtyCode.isEmpty()) {
        lineCode->setText(realtyCode);
        // QLineEdit::setText clears the modified flag, and lineCodeEditFinished ignores an
        // unmodified code, so the flag is set again by hand.
        lineCode->setModified(true);
        lineCodeEditFinished();
    } else {
        lineCode->setFocus();
    }
    // The connection is made after the constructor's own look-up, so that look-up runs only once,
    // directly.
    connect(lineCode, &QLineEdit::editingFinished, this, &WgtPause::lineCodeEditFinished);
    connect(pbViewList, &QPushButton::clicked, this, &WgtPause::signalViewPauseList);
}

WgtPause::~WgtPause()
{
    // recordModel is created without a parent (see setupUi), so it is deleted here.
    delete recordModel;
}

void WgtPause::setupUi()
{
    auto *layout = new QVBoxLayout(inputFrame);

    auto *codeFrame = new QFrame(inputFrame);
    codeFrame->setFrameStyle(QFrame::Panel | QFrame::Raised);
    auto *codeRow = new QHBoxLayout(codeFrame);
    lineCode = shownField(codeFrame, QStringLiteral("lineCode"), true);
    lineCode->setMinimumWidth(100);
    dateEdit = new QDateEdit(workDate, codeFrame);
    dateEdit->setObjectName(QStringLiteral("dateEdit"));
    dateEdit->setCalendarPopup(true);
    dateEdit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    dateEdit->setFixedWidth(114);
    lineStatus = shownField(codeFrame, QStringLiteral("lineStatus"), false);
    lineStatus->setAlignment(Qt::AlignCenter);
    codeRow->addWidget(new QLabel(QStringLiteral("房产编号："), codeFrame));
    codeRow->addWidget(lineCode);
    codeRow->addStretch(1);
    codeRow->addWidget(new QLabel(QStringLiteral("生效日期："), codeFrame));
    codeRow->addWidget(dateEdit);
    codeRow->addStretch(2);
    codeRow->addWidget(new QLabel(QStringLiteral("房产状态:"), codeFrame));
    codeRow->addWidget(lineStatus);
    layout->addWidget(codeFrame);
    layout->addSpacing(9);

    auto *gbxCustomer = new QGroupBox(QStringLiteral("现有客户"), inputFrame);
    lineName = shownField(gbxCustomer, QStringLiteral("lineName"), false);
    lineIdType = shownField(gbxCustomer, QStringLiteral("lineIdType"), false);
    lineID = shownField(gbxCustomer, QStringLiteral("lineID"), false);
    lineTel = shownField(gbxCustomer, QStringLiteral("lineTel"), false);
    addPairs(gbxCustomer, {{QStringLiteral("客户姓名"), lineName}, {QStringLiteral("证件类型"), lineIdType},
                           {QStringLiteral("证件号码"), lineID}, {QStringLiteral("电话号码"), lineTel}},
             {3, 3, 4, 5});
    layout->addWidget(gbxCustomer);
    layout->addSpacing(9);

    auto *gbxRecords = new QGroupBox(QStringLiteral("本房记录"), inputFrame);
    auto *recordsLayout = new QVBoxLayout(gbxRecords);
    tvList = new QTableView(gbxRecords);
    tvList->setObjectName(QStringLiteral("tvList"));
    tvList->horizontalHeader()->setStretchLastSection(true);
    // Created without a parent; the destructor deletes it.
    recordModel = new HeldRowsModel();   // the property's records, held until the next look-up
    tvList->setModel(recordModel);
    recordsLayout->addWidget(tvList);
    layout->addWidget(gbxRecords, 1);
    layout->addSpacing(4);

    gbxNewCustomer = new QGroupBox(QStringLiteral("新入客户"), inputFrame);
    gbxNewCustomer->setObjectName(QStringLiteral("gbxNewCustomer"));
    lineNameNew = shownField(gbxNewCustomer, QStringLiteral("lineNameNew"), true);
    cbxIdType = new QComboBox(gbxNewCustomer);
    cbxIdType->setObjectName(QStringLiteral("cbxIdType"));
    cbxIdType->setEditable(false);
    lineIdNew = shownField(gbxNewCustomer, QStringLiteral("lineIdNew"), true);
    lineTelNew = shownField(gbxNewCustomer, QStringLiteral("lineTelNew"), true);
    addPairs(gbxNewCustomer, {{QStringLiteral("客户姓名"), lineNameNew}, {QStringLiteral("证件类型"), cbxIdType},
                              {QStringLiteral("证件号码"), lineIdNew}, {QStringLiteral("联系电话"), lineTelNew}},
             {3, 3, 4, 5});
    layout->addWidget(gbxNewCustomer);
    // Shown by updateButtons only while a suspended property is being resumed.
    gbxNewCustomer->hide();

    pbViewList = new QPushButton(QStringLiteral("记录浏览"), this);
    pbViewList->setObjectName(QStringLiteral("pbViewList"));
    // Placed just before pbExit in the base's button row.
    buttonLayout->insertWidget(buttonLayout->indexOf(pbExit), pbViewList);
    pbEdit->hide();

    auto *note = new QLabel(QStringLiteral("注：建议各项费用退还（数量为负数）后进行暂停。恢复以后，初次收费时起费日期默认恢复日期，可修改。"), this);
    note->setObjectName(QStringLiteral("labNote"));
    note->setEnabled(false);
    note->setWordWrap(true);
    // Inserted directly below the input frame.
    mainLayout->insertWidget(mainLayout->indexOf(inputFrame) + 1, note);
}

void WgtPause::lineCodeEditFinished()
{
    // editingFinished also fires when focus leaves without any typing; only a changed code is
    // looked up again.
    if (!lineCode->isModified())
        return;
    DbSession::ensureDefault();   // a session lost since the last action is replaced first
    Pause::Lookup found = Pause::lookup(lineCode->text().trimmed());
    QSqlQuery q;
    // Records are read only for a property the look-up found. A failure here is treated like a
    // failed look-up.
    if (!found.queryFailed && found.state != Pause::NoProperty) {
        q.prepare(QStringLiteral("SELECT * FROM pauselist WHERE `房产编号`=? ORDER BY `暂停日期`"));
        q.addBindValue(found.code);
        if (!q.exec()) {
            found.queryFailed = true;
            found.error = sqlErrorText(q.lastError());
        }
    }
    if (found.queryFailed) {
        // Nothing half-read stays: the property counts as not looked up, and a later 暂停 says
        // why rather than that the code is not valid.
        MsgBox::critical(this, QStringLiteral("错误"), found.error);
        lookupFailure = found.error;
        found = Pause::Lookup();
        for (QLineEdit *field : {lineName, lineIdType, lineID, lineTel})
            field->clear();
    } else {
        lookupFailure.clear();
    }
    // saveData sends this whole look-up back, and after a save the form re-reads shown.code.
    shown = found;
    pauseState = found.state;
    if (found.state == Pause::NoProperty) {
        lineStatus->setText(Pause::statusText(Pause::NoProperty));
    } else {
        lineName->setText(found.customer.name);
        lineIdType->setText(found.customer.idType);
        lineID->setText(found.customer.idNo);
        lineTel->setText(found.customer.tel);
        recordModel->setQuery(q);
        // The date starts at the latest resumption for a resumed property and at the latest
        // suspension for a suspended one. In any other state it keeps the date it had.
        if (found.state == Pause::Resumed)
            dateEdit->setDate(found.latest.resumeDate);
        else if (found.state == Pause::Suspended)
            dateEdit->setDate(found.latest.pauseDate);
        lineStatus->setText(Pause::statusText(found.state));
    }
    // Cleared so that leaving the field again without typing does not repeat the look-up.
    lineCode->setModified(false);
    updateButtons();
}

void WgtPause::updateButtons()
{
    if (mode == ModeBrowse) {
        // In browse mode the Add button means 恢复 on a suspended property, 新暂停 on a resumed one and
        // 暂停 otherwise. Delete is enabled only when there is a suspension or resumption to undo.
        const bool resume = pauseState == Pause::Suspended;
        const bool resumed = pauseState == Pause::Resumed;
        pbAdd->setText(resume ? QStringLiteral("恢  复(&R）") : resumed ? QStringLiteral("新暂停(&P）")
                                                                       : QStringLiteral("暂  停(&P）"));
        pbDele->setText(resume ? QStringLiteral("删除暂停(&D）") : resumed ? QStringLiteral("删除恢复(&D）")
                                                                          : QStringLiteral("删  除(&D）"));
        pbDele->setEnabled(resume || resumed);
    }
    // The new-customer fields are shown only when adding on a suspended property, which is a
    // resumption, and they are cleared each time.
    const bool entering = mode == ModeAdd && pauseState == Pause::Suspended;
    gbxNewCustomer->setVisible(entering);
    if (entering) {
        lineNameNew->clear();
        lineIdNew->clear();
        lineTelNew->clear();
        lineNameNew->setFocus();
        // The base focuses its first input after this hook; the new name comes first here.
        QMetaObject::invokeMethod(lineNameNew, "setFocus", Qt::QueuedConnection);
    }
}

bool WgtPause::checkAdd()
{
    // When the last look-up failed, the refusal gives its reason instead of asking for a valid
    // code.
    if (pauseState == Pause::NoProperty) {
        MsgBox::warning(this, QStringLiteral("错误"),
                        lookupFailure.isEmpty()
                            ? QStringLiteral("请先输入一个有效房产编号，然后再试！")
                            : QStringLiteral("房产“%1”没有读取：%2请重新输入房产编号后再试。")
                                  .arg(lineCode->text().trimmed(), lookupFailure));
        lineCode->selectAll();
        lineCode->setFocus();
        return false;
    }
    // The state at the start of the action goes to Pause::save with the request.
    stateAtStart = pauseState;
    return true;
}

bool WgtPause::checkDele()
{
    stateAtStart = pauseState;
    // Only a suspension or a resumption can be deleted; any other state refuses.
    return pauseState == Pause::Suspended || pauseState == Pause::Resumed;
}

bool WgtPause::saveData()
{
    Pause::Request r;
    r.mode = mode;
    r.stateAtStart = stateAtStart;
    r.current = shown;
    // The state sent is pauseState, which may differ from the state stored in the look-up.
    r.current.state = pauseState;
    r.date = dateEdit->date();
    r.newCustomer = {lineNameNew->text(), cbxIdType->currentText(), lineIdNew->text(), lineTelNew->text()};
    r.user = curUser;
    r.module = windowTitle();
    const TxResult result = Pause::save(r);
    // On failure the form keeps its input and the base gets false.
    if (!result.ok) {
        MsgBox::warning(this, QStringLiteral("错误"), result.message);
        return false;
    }
    emit signalPauseChange();
    // The same code is looked up again, the way the constructor does it, so the records and
    // buttons show the state after the save.
    lineCode->setText(shown.code);
    lineCode->setModified(true);
    lineCodeEditFinished();
    if (mainStatusBar)
        mainStatusBar->showMessage(QStringLiteral("保存成功"), 2000);
    return true;
}
