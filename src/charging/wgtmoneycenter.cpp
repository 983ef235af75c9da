/*
 * A cashier's desk for one realty code at a time: the left pane finds the code from a tree built
 * from `realty` or from the typed field, and readCode fills the base-information table and decides
 * `codeValid`. The radio buttons pick a business type, and switchFrame puts the matching
 * ClsMoneyFrm into `hostLayout`, replacing the one before. 办理 checks the session, looks the code
 * up again when needed, and passes the open checks. It then loads the frame and sets status 1,
 * which locks the code and type controls until 保存 succeeds or 放弃 is pressed. The flags
 * `lookingUp`, `lookupPending`, `pendingCode`, `codeReturned` and `frameWhole` carry lost-session
 * and re-entry state between the look-up, 办理 and frame-switch paths. The three static factories
 * are process-wide hooks that replace the pause form, the frame and the modal dialog run.
 */
#include "charging/wgtmoneycenter.h"

#include "charging/businessnumber.h"
#include "charging/clsdelebusiness.h"
#include "charging/clsmoneyfrm.h"
#include "charging/heldsessionnotices.h"
#include "charging/moneycenterrules.h"
#include "charging/moneyframes.h"
#include "foundation/appstate.h"
#include "connection/dbsession.h"
#include "connection/dbwait.h"
#include "connection/threadedmysql.h"
#include "foundation/money.h"
#include "foundation/msgbox.h"
#include "connection/sqlerrorkind.h"
#include "connection/sqlerrortext.h"
#include "foundation/statusline.h"
#include "printing/printercharge.h"
#include "printing/printseam.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace MoneyCenterRules;

namespace {

// A copy of the widget's font at point size 11, used for the code field, tree, table and amount
// fields.
QFont largerFont(const QWidget *w)
{
    QFont f = w->font();
    f.setPointSize(11);
    return f;
}

// The name of a field as its label shows it (收取金额, or 现付 for a deposit refund).
QString labelledName(const QLabel *label)
{
    // Only one trailing colon is dropped, ASCII or full-width (U+FF1A), so "收取金额:" reads as 收取金额
    // in messages.
    QString name = label->text().trimmed();
    if (name.endsWith(QLatin1Char(':')) || name.endsWith(QChar(0xFF1A)))
        name.chop(1);
    return name;
}

// Cents of an amount field (empty reads 0); *why says what is wrong with one that is no amount.
qint64 fieldCents(const QLineEdit *line, bool *ok = nullptr, QString *why = nullptr)
{
    const QString text = line->text().trimmed();
    // An empty field is zero and sets `*ok` true; `*why` is left as it was, so callers must only
    // read it when `*ok` is false.
    if (text.isEmpty()) {
        if (ok)
            *ok = true;
        return 0;
    }
    return yuanTextToCents(text, ok, why);
}

} // namespace

WgtMoneyCenter::PauseFormFactory &WgtMoneyCenter::pauseFormFactory()
{
    // Function-local static shared by every desk; it starts empty, and pbPauseClicked shows
    // nothing until something assigns it.
    static PauseFormFactory factory;
    return factory;
}

WgtMoneyCenter::FrameFactory &WgtMoneyCenter::frameFactory()
{
    // Starts as createMoneyFrame; if it is ever reset to empty, switchFrame falls back to
    // createMoneyFrame itself.
    static FrameFactory factory = createMoneyFrame;
    return factory;
}

WgtMoneyCenter::DialogRunner &WgtMoneyCenter::dialogRunner()
{
    // The default runs the dialog modally through `exec`; replacing it changes how pbPauseClicked
    // shows its dialog.
    static DialogRunner runner = [](QDialog *d) { return d->exec(); };
    return runner;
}

WgtMoneyCenter::WgtMoneyCenter(const QString &title, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("WgtMoneyCenter"));
    setWindowTitle(title);
    // The widgets must exist before setStatus(0) enables and disables them; `currentFrame` is
    // still null here, so no frame is touched.
    setupUi();
    setStatus(0);

    // The printer is made before `radioFee` is checked below, because that toggle builds the first
    // frame and hands it this printer.
    printer = new PrinterCharge(QStringLiteral("ChargeMoney"), false, PrintSeam::iniFileName());
    readDefaultPrinter();
    printer->loadPageSetup();

    fillCodeTree();
    // 预存 is offered only when `meterFeeMap` has entries.
    if (meterFeeMap.isEmpty())
        radioPrecharge->hide();
    QSqlQuery agent;
    // 代收 is shown only when the query runs and finds at least one enabled fee type of nature 代收; a
    // failed query hides it.
    radioAgent->setVisible(agent.exec(QStringLiteral("SELECT 1 FROM `feetype` WHERE `启用` = 'Y' AND `费用性质` = '代收' LIMIT 1"))
                           && agent.next());

    connect(pbAdd, &QPushButton::clicked, this, &WgtMoneyCenter::pbAddClicked);
    // `pbPause` is created only when `hasPauseList` is set, so it may be null here and in
    // readCode.
    if (pbPause)
        connect(pbPause, &QPushButton::clicked, this, &WgtMoneyCenter::pbPauseClicked);
    connect(pbSave, &QPushButton::clicked, this, &WgtMoneyCenter::pbSaveClicked);
    connect(pbCanc, &QPushButton::clicked, this, &WgtMoneyCenter::pbCancClicked);
    connect(pbDele, &QPushButton::clicked, this, &WgtMoneyCenter::pbDeleClicked);
    connect(pbPrint, &QPushButton::clicked, this, &WgtMoneyCenter::pbPrintClicked);
    connect(pbPageSetup, &QPushButton::clicked, this, &WgtMoneyCenter::pbPageSetupClicked);
    connect(pbExit, &QPushButton::clicked, this, &WgtMoneyCenter::pbExitClicked);
    connect(radioFee, &QRadioButton::toggled, this, &WgtMoneyCenter::radioFeeToggled);
    connect(radioAgent, &QRadioButton::toggled, this, &WgtMoneyCenter::radioAgentToggled);
    connect(radioPrecharge, &QRadioButton::toggled, this, &WgtMoneyCenter::radioPrechargeToggled);
    connect(radioDepositIn, &QRadioButton::toggled, this, &WgtMoneyCenter::radioDepositInToggled);
    connect(radioDepositOut, &QRadioButton::toggled, this, &WgtMoneyCenter::radioDepositOutToggled);
    connect(lineSQJE, &QLineEdit::editingFinished, this, &WgtMoneyCenter::lineSQJEEditFinished);
    // Return marks the look-up as asked for, so lineRealCodeEditFinished looks up again even when
    // the text is unchanged since the last read.
    connect(lineRealCode, &QLineEdit::returnPressed, this, [this]() { codeReturned = true; });
    connect(lineRealCode, &QLineEdit::editingFinished, this, &WgtMoneyCenter::lineRealCodeEditFinished);
    connect(treeWgt, &QTreeWidget::currentItemChanged, this, &WgtMoneyCenter::treeWgtCurItemChanged);
    // Checked last, after every connection exists, so its toggle runs switchFrame and the desk
    // opens with the 收费 frame.
    radioFee->setChecked(true);
}

WgtMoneyCenter::~WgtMoneyCenter()
{
    // The frame goes first: it prints on the centre's printer.
    delete currentFrame;
    currentFrame = nullptr;
    // Deleted only after the frame, which holds this printer.
    delete printer;
}

void WgtMoneyCenter::closeEvent(QCloseEvent *event)
{
    // Closing is refused while the frame prints; the ignored event keeps the window open.
    if (currentFrame && currentFrame->isPrinting()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void WgtMoneyCenter::setupUi()
{
    // Builds every widget the members point to; `hostLayout` is left empty for switchFrame to
    // fill.
    auto *main = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    main->addLayout(row, 0);

    auto *left = new QFrame;
    left->setFrameStyle(QFrame::Box | QFrame::Raised);
    left->setFixedWidth(220);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 1, 1, 0);
    auto *codeRow = new QHBoxLayout;
    codeRow->addWidget(new QLabel(QStringLiteral("房产编号")));
    lineRealCode = new QLineEdit;
    lineRealCode->setObjectName(QStringLiteral("lineRealCode"));
    lineRealCode->setStyleSheet(QStringLiteral("color:red;"));
    lineRealCode->setFont(largerFont(this));
    codeRow->addWidget(lineRealCode);
    leftLayout->addLayout(codeRow);
    treeWgt = new QTreeWidget;
    treeWgt->setObjectName(QStringLiteral("treeWgt"));
    treeWgt->setColumnCount(1);
    treeWgt->setHeaderHidden(true);
    treeWgt->setFont(largerFont(this));
    leftLayout->addWidget(treeWgt);
    row->addWidget(left);

    auto *column = new QVBoxLayout;
    row->addLayout(column, 1);
    auto *gbx = new QGroupBox(QStringLiteral("基础信息"));
    gbx->setObjectName(QStringLiteral("gbxHouseInfo"));
    auto *gbxLayout = new QVBoxLayout(gbx);
    twBaseInfo = new QTableWidget;
    twBaseInfo->setObjectName(QStringLiteral("twBaseInfo"));
    twBaseInfo->setEditTriggers(QAbstractItemView::NoEditTriggers);
    twBaseInfo->verticalHeader()->hide();
    twBaseInfo->setFixedHeight(60);
    twBaseInfo->horizontalHeader()->setStretchLastSection(true);
    twBaseInfo->setFont(largerFont(this));
    gbxLayout->addWidget(twBaseInfo);
    column->addWidget(gbx);

    auto *typeFrame = new QFrame;
    typeFrame->setFrameStyle(QFrame::Box | QFrame::Raised);
    auto *typeLayout = new QHBoxLayout(typeFrame);
    typeLayout->setSpacing(10);
    // Each radio gets the object name "radio" plus its text, such as "radio收费", and an equal
    // stretch in the row.
    auto radio = [typeLayout](const QString &text, const QString &tip) {
        auto *r = new QRadioButton(text);
        r->setObjectName(QStringLiteral("radio") + text);
        if (!tip.isEmpty())
            r->setToolTip(tip);
        typeLayout->addWidget(r, 1);
        return r;
    };
    radioFee = radio(QStringLiteral("收费"), QStringLiteral("收取常规、临时费用，包括按月、户、面积几种类型"));
    radioPrecharge = radio(QStringLiteral("预存"), QString());
    radioAgent = radio(QStringLiteral("代收"), QString());
    radioDepositIn = radio(QStringLiteral("押收"), QStringLiteral("押金收取"));
    radioDepositOut = radio(QStringLiteral("押退"), QStringLiteral("押金退还"));
    typeLayout->addSpacing(50);
    auto amountField = [this](const QString &name) {
        auto *l = new QLineEdit;
        l->setObjectName(name);
        l->setFixedWidth(110);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->setStyleSheet(QStringLiteral("color:red;"));
        l->setFont(largerFont(this));
        return l;
    };
    labYSXJ = new QLabel(QStringLiteral("应收小计:"));
    lineYSXJ = amountField(QStringLiteral("lineYSXJ"));
    // Read-only: the receivable is written only by slotWriteLineYSXJ from the frame's
    // `signalSumFee`.
    lineYSXJ->setEnabled(false);
    typeLayout->addWidget(labYSXJ);
    typeLayout->addWidget(lineYSXJ);
    typeLayout->addSpacing(10);
    labSQJE = new QLabel(QStringLiteral("收取金额:"));
    lineSQJE = amountField(QStringLiteral("lineSQJE"));
    chbLock = new QCheckBox;
    chbLock->setObjectName(QStringLiteral("chbLock"));
    chbLock->setToolTip(QStringLiteral("锁定收取金额"));
    // Hidden until 预存 is chosen; its visibility is what lineSQJEEditFinished tests to know the
    // pre-charge frame is current.
    chbLock->hide();
    typeLayout->addWidget(labSQJE);
    typeLayout->addWidget(lineSQJE);
    typeLayout->addWidget(chbLock);
    typeLayout->addSpacing(10);
    labZLQ = new QLabel(QStringLiteral("找零:"));
    lineZLQ = amountField(QStringLiteral("lineZLQ"));
    // The change field is written only by lineSQJEEditFinished.
    lineZLQ->setEnabled(false);
    typeLayout->addWidget(labZLQ);
    typeLayout->addWidget(lineZLQ);
    column->addWidget(typeFrame);

    hostLayout = new QHBoxLayout;
    // Stretch 1 gives the business frame all the spare height.
    column->addLayout(hostLayout, 1);

    auto *buttons = new QFrame;
    buttons->setObjectName(QStringLiteral("frmPB"));
    buttons->setFrameStyle(QFrame::Box | QFrame::Sunken);
    auto *bl = new QHBoxLayout(buttons);
    auto button = [bl](const QString &text, const QString &name, const QString &tip = QString()) {
        auto *b = new QPushButton(text);
        b->setObjectName(name);
        if (!tip.isEmpty())
            b->setToolTip(tip);
        bl->addWidget(b);
        return b;
    };
    pbAdd = button(QStringLiteral("办理(&W)"), QStringLiteral("pbAdd"));
    pbSave = button(QStringLiteral("保存(&S)"), QStringLiteral("pbSave"));
    pbCanc = button(QStringLiteral("放弃(&C)"), QStringLiteral("pbCanc"));
    pbDele = button(QStringLiteral("删除(&D)"), QStringLiteral("pbDele"), QStringLiteral("按业务流水号删除"));
    pbPrint = button(QStringLiteral("打印(&P)"), QStringLiteral("pbPrint"));
    pbPageSetup = button(QStringLiteral("页面设置(&M)"), QStringLiteral("pbPageSetup"));
    if (hasPauseList) {
        pbPause = button(QStringLiteral("暂停与恢复"), QStringLiteral("pbPause"),
                         QStringLiteral("暂停退租——未到期物业费等退还，恢复后初次缴费时起止时期可修改"));
        // Starts disabled; readCode enables it only once the code has matched exactly one row.
        pbPause->setEnabled(false);
    }
    pbExit = button(QStringLiteral("退出(&E)"), QStringLiteral("pbExit"));
    main->addWidget(buttons);
}

void WgtMoneyCenter::fillCodeTree()
{
    QStringList codes;
    QSqlQuery q;
    // A failed query leaves `codes` empty and the tree blank, with no message.
    if (q.exec(QStringLiteral("SELECT `房产编号` FROM `realty` ORDER BY `房产编号`")))
        while (q.next())
            codes << q.value(0).toString();
    // codeTree groups the sorted codes by `codeSeparator` into nested nodes that carry a level
    // used for colour.
    const QList<TreeNode> tree = codeTree(codes, codeSeparator);
    auto colour = [](QTreeWidgetItem *item, int level) {
        if (level == 1)
            item->setForeground(0, Qt::red);
        else if (level == 2)
            item->setForeground(0, Qt::blue);
    };
    // A std::function rather than a bare lambda, so the lambda can call itself for each node's
    // children.
    std::function<void(QTreeWidgetItem *, const QList<TreeNode> &)> add =
        [&](QTreeWidgetItem *parentItem, const QList<TreeNode> &nodes) {
            for (const TreeNode &n : nodes) {
                // Nodes without a parent item become top-level items of `treeWgt`; level 1 shows
                // red, level 2 blue, and deeper levels keep the default colour.
                QTreeWidgetItem *item = parentItem ? new QTreeWidgetItem(parentItem) : new QTreeWidgetItem(treeWgt);
                item->setText(0, n.text);
                colour(item, n.level);
                add(item, n.children);
            }
        };
    add(nullptr, tree);
}

void WgtMoneyCenter::treeWgtCurItemChanged(QTreeWidgetItem *item)
{
    // Only a leaf is a code; choosing a branch or clearing the selection changes nothing.
    if (!item || item->childCount() > 0)
        return;
    lineRealCode->setText(item->text(0));
    // No new look-up starts while one is already running.
    if (!lookingUp)
        lookUpCode();
}

// Every action of the desk that runs statements first replaces a session lost since the last
// one. When no new session can be opened the user has been told so (DbSession's notifier), and
// the action stops there rather than fail with a message about something else.
namespace {
bool sessionReady()
{
    // True for any result of the check other than Lost, including a session that was just
    // reconnected.
    return DbSession::ensureDefault() != DbSession::Check::Lost;
}
} // namespace

void WgtMoneyCenter::lineRealCodeEditFinished()
{
    // Asked means Return was pressed or the text was edited after readCode cleared the modified
    // flag.
    const bool asked = codeReturned || lineRealCode->isModified();
    codeReturned = false;
    // The box of a failed reconnect takes the focus away from the field, which finishes the edit
    // a second time while the first look-up still runs; and the focus leaving the field after
    // Return finishes it once more. Neither is a new look-up: the failure is told once.
    if (lookingUp || (lookupPending && !asked && lineRealCode->text() == pendingCode))
        return;
    // Example: a look-up on a lost session leaves `lookupPending` set and `pendingCode` as typed;
    // focus leaving with that same text is skipped, but Return runs it again.
    lookUpCode();
}

void WgtMoneyCenter::lookUpCode()
{
    // The look-up the user asks for is an operation of its own.
    const DbWait::Scope waiting(QStringLiteral("查找房产“%1”").arg(halfWidthText(lineRealCode->text())));
    // Set before the session check, because a reconnect box shown by the check can end the edit
    // again while this call is still running.
    lookingUp = true;
    const bool lost = DbSession::ensureDefault() == DbSession::Check::Lost;
    // A lost session is passed on, so readCode clears the table without running the query.
    readCode(lost);
}

void WgtMoneyCenter::readCode(bool sessionLost)
{
    // Set here too, because pbAddClicked calls readCode directly without going through lookUpCode.
    lookingUp = true;
    // A code typed in full-width forms is the code registered in ASCII (RealtyCode::typedCode).
    if (halfWidthText(lineRealCode->text()) != lineRealCode->text())
        lineRealCode->setText(halfWidthText(lineRealCode->text()));
    // Cleared so a later focus change without editing is not taken as a new request.
    lineRealCode->setModified(false);
    pendingCode = lineRealCode->text();
    // `pendingCode` and `lookupPending` together record that the shown information was not read on
    // a live session; 办理 reads it again.
    lookupPending = sessionLost;
    QSqlQuery q;
    QString sql = QStringLiteral("SELECT r.`房产编号`, c.`客户姓名`, c.`电话号码`, c.`备用电话`, r.`房产类型`, r.`楼层`, r.`计费面积`");
    if (hasPauseList)
        sql += QStringLiteral(", '' AS `暂停状态`");
    sql += QStringLiteral(" FROM `realty` r LEFT JOIN `customer` c ON c.`房产编号` = r.`房产编号` WHERE r.`房产编号` = ?");
    // Cleared before the query, so a skipped or failed query leaves an empty table and `codeValid`
    // false.
    twBaseInfo->clear();
    twBaseInfo->setRowCount(0);
    twBaseInfo->setColumnCount(0);
    // The comma operator binds the code and then runs the query; nothing runs at all while
    // `lookupPending` is set.
    const bool ok = !lookupPending && q.prepare(sql) && (q.addBindValue(lineRealCode->text()), q.exec());
    // Only a lost connection marks the look-up pending; any other error just leaves the table
    // empty.
    if (!ok && sqlErrorKind(q.lastError()) == SqlErrorKind::ConnectionLost)
        lookupPending = true;
    if (ok) {
        const QSqlRecord rec = q.record();
        // The headers are the query's own column names, such as 房产编号.
        twBaseInfo->setColumnCount(rec.count());
        QStringList headers;
        for (int i = 0; i < rec.count(); ++i)
            headers << rec.fieldName(i);
        twBaseInfo->setHorizontalHeaderLabels(headers);
        while (q.next()) {
            const int row = twBaseInfo->rowCount();
            twBaseInfo->insertRow(row);
            for (int i = 0; i < rec.count(); ++i)
                twBaseInfo->setItem(row, i, new QTableWidgetItem(q.value(i).toString()));
        }
        // The third column, the phone number, is widened to 180.
        if (twBaseInfo->columnCount() > 2)
            twBaseInfo->setColumnWidth(2, 180);
    }
    // Exactly one row is required: an unknown code gives none, and a code with several customer
    // rows from the LEFT JOIN gives more than one, and both are invalid.
    codeValid = twBaseInfo->rowCount() == 1;
    if (pbPause)
        pbPause->setEnabled(codeValid);
    if (hasPauseList && codeValid)
        slotReadPauseStatus();
    lookingUp = false;
}

void WgtMoneyCenter::slotReadPauseStatus()
{
    if (!hasPauseList || twBaseInfo->rowCount() < 1)
        return;
    const QString code = lineRealCode->text();
    QSqlQuery q;
    // Only the latest pause, by pause date, counts; with no row both dates stay invalid.
    q.prepare(QStringLiteral("SELECT `暂停日期`, `恢复日期` FROM `pauselist` WHERE `房产编号` = ? ORDER BY `暂停日期` DESC LIMIT 1"));
    q.addBindValue(code);
    QDate paused, resumed;
    if (q.exec() && q.next()) {
        paused = q.value(0).toDate();
        resumed = q.value(1).toDate();
    }
    // A status that could not be read for a lost session is no status: 办理 reads it again.
    if (sqlErrorKind(q.lastError()) == SqlErrorKind::ConnectionLost)
        lookupPending = true;
    bool charged = false;
    if (resumed.isValid()) {
        QSqlQuery f;
        f.prepare(QStringLiteral("SELECT 1 FROM `feelist` WHERE `房产编号` = ? AND `收取日期` > ? LIMIT 1"));
        f.addBindValue(code);
        f.addBindValue(resumed);
        // Whether any fee was collected after the resume date; checked only when there is a resume
        // date.
        charged = f.exec() && f.next();
    }
    // The last column is the 暂停状态 column added in readCode; the item is created if that cell has
    // none.
    const int last = twBaseInfo->columnCount() - 1;
    QTableWidgetItem *cell = twBaseInfo->item(0, last);
    if (!cell) {
        cell = new QTableWidgetItem;
        twBaseInfo->setItem(0, last, cell);
    }
    cell->setText(pauseStatus(paused, resumed, charged));
}

QString WgtMoneyCenter::pauseStatusCell() const
{
    // Empty when there is no pause list, or no row or column to read.
    if (!hasPauseList || twBaseInfo->rowCount() < 1 || twBaseInfo->columnCount() < 1)
        return QString();
    const QTableWidgetItem *cell = twBaseInfo->item(0, twBaseInfo->columnCount() - 1);
    return cell ? cell->text() : QString();
}

void WgtMoneyCenter::pbAddClicked()
{
    // Nothing starts without a frame or while a receipt prints.
    if (!currentFrame || currentFrame->isPrinting())
        return;
    // 办理 is one operation for the waiting user: the session, the look-up when it is due, the
    // frame made again when it could not be read whole, and the frame's load. It either reads
    // all of it or leaves the frame empty.
    const DbWait::Scope waiting(QStringLiteral("办理“%1”").arg(currentFrame->modeName));
    const DbSession::Check session = DbSession::ensureDefault();
    if (session == DbSession::Check::Lost) {
        // Stopped at the session's check: nothing was read yet, the frame stays as it is. A
        // session that could not be renewed was told by the check itself.
        if (DbWait::stopped())
            tellAddBroken(true);
        return;
    }
    // A count of statements lost so far; `broken` is true when the wait was stopped or any
    // statement was lost after this point.
    const int lostBefore = ThreadedMysql::lostStatements();
    const auto broken = [lostBefore]() { return DbWait::stopped() || ThreadedMysql::lostStatements() != lostBefore; };
    // What the field shows was looked up on a session that is gone, or could not be looked up
    // at all: the typed code is looked up again on this one before anything is decided.
    if (lookupPending || session == DbSession::Check::Reconnected)
        readCode();
    // A frame whose settings were not read whole by the last switchFrame is made again before it
    // is loaded.
    if (!frameWhole && !broken())
        switchFrame(frameMode, frameName);
    if (broken()) {
        addBroken();
        return;
    }
    const QString code = lineRealCode->text();
    const QString pause = pauseStatusCell();
    // checkOpen judges the mode, the code, its validity and the pause status; any notice stops 办理,
    // with focus sent back to the code field when asked.
    const OpenCheck check = checkOpen(currentFrame->modeName, code, codeValid, pause);
    if (!check.notice.isNone()) {
        MsgBox::warning(this, check.notice.title, check.notice.text);
        if (check.focus == OpenFocus::SelectCode)
            lineRealCode->selectAll();
        if (check.focus != OpenFocus::None)
            lineRealCode->setFocus();
        return;
    }
    // The amounts and lock are cleared before the load, so the frame's sum signals fill them
    // afresh.
    lineYSXJ->clear();
    lineSQJE->clear();
    chbLock->setChecked(false);
    lineZLQ->clear();
    // Status 1 is set before the load, so the frame is already enabled when it fills itself.
    setStatus(1);
    currentFrame->forgetKeptBusiness();
    currentFrame->load(code, pause);
    currentFrame->receiptPrepared = false;
    // A load cut short is thrown away whole by addBroken rather than left half-read.
    if (broken())
        addBroken();
}

void WgtMoneyCenter::addBroken()
{
    // Read before switchFrame opens its own wait and runs its own statements.
    const bool stopped = DbWait::stopped();
    // Back to idle, with the amounts cleared as 办理 found them.
    setStatus(0);
    lineYSXJ->clear();
    lineSQJE->clear();
    chbLock->setChecked(false);
    lineZLQ->clear();
    // A new frame: nothing of what was read stays. Made while the session is gone, it is made
    // again (and reads its settings) at the next 办理.
    switchFrame(frameMode, frameName);
    tellAddBroken(stopped);
}

void WgtMoneyCenter::tellAddBroken(bool stopped)
{
    // The reason given is the stop text when the user stopped the wait, otherwise a lost
    // connection.
    MsgBox::warning(this, QStringLiteral("错误"),
                    QStringLiteral("这次办理没有完成：%1请再按“办理”。")
                        .arg(stopped ? DbWait::stoppedText() : QStringLiteral("读取数据时与服务器的连接断开了。")));
}

void WgtMoneyCenter::pbPauseClicked()
{
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("恢复与暂停"));
    auto *layout = new QVBoxLayout(&dialog);
    const QString code = lineRealCode->text();
    // Without a factory, or when it makes no form, nothing is shown.
    QWidget *form = pauseFormFactory() ? pauseFormFactory()(code, &dialog) : nullptr;
    if (!form)
        return;
    form->setWindowTitle(QStringLiteral("收费中心"));
    form->resize(950, 480);
    layout->addWidget(form);
    // String-based connect because the form is only a QWidget here; each pause change rewrites the
    // status cell.
    connect(form, SIGNAL(signalPauseChange()), this, SLOT(slotReadPauseStatus()));
    // The dialog lives on the stack, so it and the form are destroyed when this method returns.
    dialogRunner()(&dialog);
}

void WgtMoneyCenter::pbDeleClicked()
{
    if (!currentFrame || currentFrame->isPrinting())
        return;
    if (!sessionReady()) {
        // The user stopped the check of the session: nobody else says what became of the press.
        if (DbWait::actionStopped())
            MsgBox::critical(this, QStringLiteral("错误"), DbWait::stoppedText() + QStringLiteral("业务没有删除，数据没有改变。"));
        return;
    }
    const QString number = currentFrame->shownNumber();
    if (number.isEmpty()) {
        MsgBox::information(this, QStringLiteral("提示"), QStringLiteral("请通过“统计查询/浏览现金流水账，选择对应业务号进行”"));
        return;
    }
    // The first six and last four characters of the shown number identify the business; for
    // example, "1234560078" gives "123456" and "0078".
    ClsDeleBusiness deletion(number.left(6), number.right(4));
    if (deletion.deleteBusiness()) {
        // Resetting the number label to `noBusinessNumber` is what pbPrintClicked reads as nothing
        // to print.
        currentFrame->labRealInfo->setText(QStringLiteral("业主："));
        currentFrame->labLSH->setText(noBusinessNumber);
        currentFrame->receiptPrepared = false;
        MsgBox::information(this, QStringLiteral("信息"),
                            QStringLiteral("№%1，%2类型业务，删除成功!").arg(number, deletion.type));
    } else if (deletion.cancelled) {
        // Three outcomes: deleted, cancelled by the operator (only a status line), or failed with
        // the deletion's message.
        showStatusMessage(deletion.message, 3000);   // the operator's own choice: no error
    } else {
        MsgBox::warning(this, QStringLiteral("错误"), deletion.message);
    }
}

void WgtMoneyCenter::pbSaveClicked()
{
    if (!currentFrame || currentFrame->isPrinting())
        return;
    // What became of the business is told first, a notice of the session after it.
    HeldSessionNotices sessionNotices;
    bool ready = false;
    bool stopped = false;
    {
        // The check of the session is the press's first wait: a stop there ends the save.
        const DbWait::Scope saving(BusinessWriter::saveWaitName());
        // The wait scope closes before any message box below is shown.
        ready = sessionReady();
        stopped = DbWait::stopped();
    }
    if (!ready) {
        MsgBox::critical(this, QStringLiteral("错误"),
                         (stopped ? DbWait::stoppedText() : QStringLiteral("与服务器的连接已断开，重新连接没有成功："))
                             + QStringLiteral("这次的业务没有保存，数据没有改变。"));
        return;
    }
    // The amount checks apply only while a business is open (status 1).
    if (status == 1) {
        bool ok = true;
        // An unreadable receivable sets `ok` false, which skips both the zero-receivable and the
        // shortfall checks.
        const qint64 receivable = fieldCents(lineYSXJ, &ok);
        if (ok && receivable == 0) {
            bool typed = true;
            const qint64 received = fieldCents(lineSQJE, &typed);
            // A received amount that cannot be read counts as 0 here; a Question asks with No as
            // default, and any other notice informs and stops.
            const Notice n = zeroReceivable(currentFrame->objectName(), currentFrame->itemCount, typed ? received : 0,
                                            currentFrame->unlistedNote);
            if (n.kind == Notice::Question) {
                if (MsgBox::question(this, n.title, n.text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
                    != QMessageBox::Yes)
                    return;
            } else if (!n.isNone()) {
                MsgBox::information(this, n.title, n.text);
                return;
            }
        }
        // The received amount as it stands now (保存 by its shortcut leaves the field unfinished).
        bool receivedOk = true;
        QString why;
        // Read again, because a shortcut save may skip lineSQJEEditFinished and leave the field
        // unchecked.
        const qint64 received = fieldCents(lineSQJE, &receivedOk, &why);
        if (!receivedOk) {
            MsgBox::warning(this, QStringLiteral("提示"), QStringLiteral("%1“%2”%3，请重新输入。").arg(labelledName(labSQJE), lineSQJE->text(), why));
            lineSQJE->selectAll();
            lineSQJE->setFocus();
            return;
        }
        // shortfall is told whether anything was typed at all; declining its question returns the
        // cursor to the field.
        const Notice shortNotice = shortfall(currentFrame->objectName(), receivable, received,
                                             !lineSQJE->text().trimmed().isEmpty());
        if (ok && !shortNotice.isNone()
            && MsgBox::question(this, shortNotice.title, shortNotice.text, QMessageBox::Yes | QMessageBox::No,
                                QMessageBox::No)
                   != QMessageBox::Yes) {
            lineSQJE->selectAll();
            lineSQJE->setFocus();
            return;
        }
    }
    // The save names itself from its first statement on (the frame's reads before the
    // transaction, the businesses settled first).
    const DbWait::Scope saving(BusinessWriter::saveWaitName());
    // Only a successful save returns to idle; a failed one keeps the business open.
    if (currentFrame->save())
        setStatus(0);
}

void WgtMoneyCenter::pbCancClicked()
{
    // Only the received amount and lock are reset; the frame's content stays until the next 办理.
    if (!lineSQJE->text().isEmpty()) {
        lineSQJE->clear();
        chbLock->setChecked(false);
    }
    setStatus(0);
}

void WgtMoneyCenter::pbExitClicked()
{
    // When the desk is hosted in an MDI sub-window, that window is closed instead of the bare
    // widget.
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        sub->close();
    else
        close();
}

void WgtMoneyCenter::pbPrintClicked()
{
    if (!currentFrame || currentFrame->isPrinting())
        return;
    // The printer is looked up when the receipt prints (the frame says when there is none).
    if (currentFrame->labLSH->text() == noBusinessNumber) {
        MsgBox::information(this, QStringLiteral("提示"),
                            QStringLiteral("没有业务，不能打印。\t\n补打，请通过“统计查询/浏览现金流水账”进行。"));
        return;
    }
    // The business shown may have been deleted since (in the cash journal, at another desk):
    // nothing of a deleted business is printed as if it counted.
    DbSession::ensureDefault();
    const QString number = currentFrame->shownNumber();
    // Only the first ten characters are split into the date part and serial that find looks up.
    const BusinessNumber::Parts parts = BusinessNumber::split(number.left(10));
    QSqlError error;
    const BusinessNumber::Stored shown = BusinessNumber::find(parts.datePart, parts.serial, lshDateFormat,
                                                              QSqlDatabase::database(), &error);
    // When the look-up fails the user chooses; only Yes goes on to print.
    if (error.isValid()
        && MsgBox::question(this, QStringLiteral("对话"),
                            QStringLiteral("无法确认业务№%1是否已被删除（%2），仍然打印它的收据吗？").arg(number, sqlErrorText(error)),
                            QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
               != QMessageBox::Yes)
        return;
    // A business found deleted is refused with when, by whom and why it was deleted.
    if (shown.deleted) {
        MsgBox::warning(this, QStringLiteral("警告"),
                        QStringLiteral("业务№%1已于%2被%3删除（原因：%4），不能打印它的收据。")
                            .arg(number, shown.deletedAt, shown.deletedBy, shown.deleteReason));
        return;
    }
    currentFrame->print(false);
}

void WgtMoneyCenter::pbPageSetupClicked()
{
    printer->pageSetup();
}

void WgtMoneyCenter::readDefaultPrinter()
{
    printer->applyDefaultPrinter();
}

void WgtMoneyCenter::setStatus(MyStatus s)
{
    status = s;
    // Status 0 is idle: 办理, 删除, 打印, the tree, the code field and the types are on, and 保存, 放弃 and
    // the frame are off. Any other status flips every one of these.
    const bool idle = s == 0;
    pbAdd->setEnabled(idle);
    pbDele->setEnabled(idle);
    pbPrint->setEnabled(idle);
    pbSave->setEnabled(!idle);
    pbCanc->setEnabled(!idle);
    treeWgt->setEnabled(idle);
    lineRealCode->setEnabled(idle);
    for (QRadioButton *r : {radioFee, radioAgent, radioPrecharge, radioDepositIn, radioDepositOut})
        r->setEnabled(idle);
    if (currentFrame)
        currentFrame->setEnabled(!idle);
}

void WgtMoneyCenter::switchFrame(const QString &modeName, const QString &objectName)
{
    // The choice of a business type is an operation of its own (inside the centre's opening, or
    // 办理, theirs): the new frame reads its settings.
    const DbWait::Scope waiting(QStringLiteral("打开“%1”").arg(modeName), DbWait::Scope::NamedUnlessEnclosed);
    // Snapshot for `frameWhole` below: any statement lost while the new frame reads its settings
    // marks it incomplete.
    const int lostBefore = ThreadedMysql::lostStatements();
    lineYSXJ->clear();
    if (currentFrame) {
        ClsMoneyFrm *old = currentFrame;
        // Cleared before the old frame closes, so the lambda below and other users of
        // `currentFrame` no longer see it.
        currentFrame = nullptr;
        hostLayout->removeWidget(old);
        old->close();   // deletes itself
    }
    // The factory is called through a fallback to createMoneyFrame should the hook have been
    // emptied.
    ClsMoneyFrm *frame = (frameFactory() ? frameFactory() : FrameFactory(createMoneyFrame))(modeName, printer, this);
    frame->setObjectName(objectName);
    frame->setWindowTitle(windowTitle());
    if (modeName == QStringLiteral("预存"))
        frame->chbLock = chbLock;
    hostLayout->addWidget(frame);
    connect(frame, &ClsMoneyFrm::signalSumFee, this, &WgtMoneyCenter::slotWriteLineYSXJ);
    // The business the frame held with an unknown outcome was found stored (by a look-up of any
    // kind): it is closed, the frame showing it.
    connect(frame, &ClsMoneyFrm::signalBusinessSettled, this, [this, frame](bool closed) {
        if (closed && frame == currentFrame && status == 1)
            setStatus(0);
    });
    if (modeName == QStringLiteral("预存")) {
        connect(frame, &ClsMoneyFrm::signalWriteLineMoney, this, &WgtMoneyCenter::slotWriteLineSQJE);
        // The slot is looked up by signature, because not every frame type has it; only a frame
        // that does is fed the received amount.
        if (frame->metaObject()->indexOfSlot("slotAssignCharge(qint64)") >= 0)
            connect(this, SIGNAL(sigChargeMoneyChanged(qint64)), frame, SLOT(slotAssignCharge(qint64)));
    }
    currentFrame = frame;
    frameMode = modeName;
    frameName = objectName;
    // The frame counts as whole only when nothing was stopped or lost while it was made;
    // pbAddClicked rebuilds it otherwise.
    frameWhole = !DbWait::stopped() && ThreadedMysql::lostStatements() == lostBefore;
}

void WgtMoneyCenter::radioFeeToggled(bool checked)
{
    // toggled fires for the button being unchecked as well; only the newly checked one switches
    // the frame.
    if (checked)
        switchFrame(QStringLiteral("收费"), QStringLiteral("FrmFeeCharge"));
}

void WgtMoneyCenter::radioAgentToggled(bool checked)
{
    if (checked)
        switchFrame(QStringLiteral("代收"), QStringLiteral("frmAgentFeeCharge"));
}

void WgtMoneyCenter::radioPrechargeToggled(bool checked)
{
    // The lock box follows 预存 in both directions, and the change label reads 结余 only for it.
    chbLock->setVisible(checked);
    if (checked) {
        labZLQ->setText(QStringLiteral("结余:"));
        switchFrame(QStringLiteral("预存"), QStringLiteral("FrmPreCharge"));
    } else {
        labZLQ->setText(QStringLiteral("找零:"));
    }
}

void WgtMoneyCenter::radioDepositInToggled(bool checked)
{
    if (checked)
        switchFrame(QStringLiteral("押收"), QStringLiteral("FrmDepositCharge"));
}

void WgtMoneyCenter::radioDepositOutToggled(bool checked)
{
    if (checked) {
        switchFrame(QStringLiteral("押退"), QStringLiteral("FrmDepositOut"));
        // The labels are renamed for 押退 and restored when it is left; labelledName reads these
        // names in its messages.
        labYSXJ->setText(QStringLiteral("应付:"));
        labSQJE->setText(QStringLiteral("现付:"));
    } else {
        labYSXJ->setText(QStringLiteral("应收小计:"));
        labSQJE->setText(QStringLiteral("收取金额:"));
    }
}

void WgtMoneyCenter::lineSQJEEditFinished()
{
    // Only an edited field is checked; the flag is cleared so focus leaving again does not repeat
    // the warning.
    if (!lineSQJE->isModified())
        return;
    lineSQJE->setModified(false);
    bool ok = true;
    QString why;
    const qint64 received = fieldCents(lineSQJE, &ok, &why);
    if (!ok) {
        MsgBox::warning(this, QStringLiteral("提示"), QStringLiteral("%1“%2”%3，请重新输入。").arg(labelledName(labSQJE), lineSQJE->text(), why));
        lineSQJE->selectAll();
        lineSQJE->setFocus();
        return;
    }
    // An unreadable receivable counts as 0 here.
    const qint64 receivable = fieldCents(lineYSXJ);
    // The change is recomputed on every accepted edit from the received and receivable cents.
    lineZLQ->setText(centsToYuanText(changeCents(received, receivable)));
    // Only for the pre-charge frame while a business is open: the lock follows whether anything
    // non-zero was received, and the amount goes to the frame's slotAssignCharge.
    if (!chbLock->isHidden() && status == 1) {
        chbLock->setChecked(received != 0);
        emit sigChargeMoneyChanged(received);
    }
}

void WgtMoneyCenter::slotWriteLineYSXJ(qint64 feeCents)
{
    // Fed by the frame's `signalSumFee`.
    lineYSXJ->setText(centsToYuanText(feeCents));
}

void WgtMoneyCenter::slotWriteLineSQJE(qint64 moneyCents)
{
    bool ok = true;
    // Rewritten only when the field's value differs or cannot be read, so a matching amount keeps
    // the text as typed.
    if (fieldCents(lineSQJE, &ok) != moneyCents || !ok)
        lineSQJE->setText(centsToYuanText(moneyCents));
    // Unless locked, the cursor is put on the received field whenever something is receivable.
    if (!chbLock->isChecked() && fieldCents(lineYSXJ) != 0) {
        lineSQJE->setFocus();
        lineSQJE->selectAll();
    }
}
