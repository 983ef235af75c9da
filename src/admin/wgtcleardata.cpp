/*
 * Offers three clean-ups of the current site: all data, settled data up to a date, or the log up
 * to a date (checked by default). Each is run by ClearData::run. 删除 only enables 确认, and toggling
 * the radio buttons disables it. 确认 refreshes the session, requires a current site, asks once more
 * before the full clean-up, and shows the run's progress in a bar that is hidden again afterwards.
 * 确认 stays enabled after a failed run or a missing site, and is disabled after a success or a
 * refused confirmation.
 */
#include "admin/wgtcleardata.h"

#include "admin/cleardataplan.h"
#include "foundation/appstate.h"
#include "connection/dbsession.h"
#include "foundation/msgbox.h"
#include "foundation/mytools.h"
#include "foundation/statusline.h"

#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QVBoxLayout>

namespace {

// Both date edits start at ClearData::defaultDate of today and show the date as yyyy-MM-dd.
QDateEdit *makeDateEdit(QWidget *parent)
{
    auto *edit = new QDateEdit(parent);
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    edit->setDate(ClearData::defaultDate(QDate::currentDate()));
    return edit;
}

} // namespace

WgtClearData::WgtClearData(QWidget *parent)
    : QWidget(parent)
{
    auto *frame = new QFrame(this);
    frame->setFrameShape(QFrame::Panel);
    frame->setFrameShadow(QFrame::Sunken);
    frame->setMinimumSize(600, 200);

    auto *warning = new QLabel(
        QStringLiteral("<H2><font color=red>慎重！清理将会删除数据。建议先备份数据!</font></H2><p>"), frame);

    radAll = new QRadioButton(QStringLiteral("删除所有数据"), frame);
    radAll->setObjectName(QStringLiteral("radAll"));
    auto *allText = new QLabel(QStringLiteral("——将删除所有押金、预存、房产数据及相应的客户信息、费用清单、收费记录、"
                                              "仪表数据，但不会清理费种和费率。相当于小区初建。"),
                               frame);
    allText->setWordWrap(true);

    radPart = new QRadioButton(QStringLiteral("删除"), frame);
    radPart->setObjectName(QStringLiteral("radPart"));
    dateEditPart = makeDateEdit(frame);
    dateEditPart->setObjectName(QStringLiteral("dateEditPart"));
    auto *partSuffix = new QLabel(QStringLiteral("（含）以前数据"), frame);
    auto *partText = new QLabel(QStringLiteral("——将删除指定日期前已退押金数据、已收费用、已收预存和现金台账、抄表记录。"
                                               "房产信息、客户信息等基本信息、未退押金不会删除。"),
                                frame);
    partText->setWordWrap(true);

    radLog = new QRadioButton(QStringLiteral("删除"), frame);
    radLog->setObjectName(QStringLiteral("radLog"));
    radLog->setChecked(true);
    dateEditLog = makeDateEdit(frame);
    dateEditLog->setObjectName(QStringLiteral("dateEditLog"));
    auto *logSuffix = new QLabel(QStringLiteral("（含）以前日志"), frame);

    // Column 0 is a narrow indent of at least 15 pixels, so the descriptions in column 1 sit under
    // their radio buttons. Rows 1, 4, 7 and 9 hold no widgets and only stretch to space the
    // groups.
    auto *grid = new QGridLayout(frame);
    grid->addWidget(warning, 0, 0, 1, 2);
    grid->addWidget(radAll, 2, 0, 1, 2);
    grid->addWidget(allText, 3, 1);
    auto *partRow = new QHBoxLayout;
    partRow->addWidget(radPart);
    partRow->addWidget(dateEditPart);
    partRow->addWidget(partSuffix);
    partRow->addStretch();
    grid->addLayout(partRow, 5, 0, 1, 2);
    grid->addWidget(partText, 6, 1);
    auto *logRow = new QHBoxLayout;
    logRow->addWidget(radLog);
    logRow->addWidget(dateEditLog);
    logRow->addWidget(logSuffix);
    logRow->addStretch();
    grid->addLayout(logRow, 8, 0, 1, 2);
    grid->setRowStretch(1, 1);
    grid->setRowStretch(4, 2);
    grid->setRowStretch(7, 1);
    grid->setRowStretch(9, 1);
    grid->setColumnMinimumWidth(0, 15);

    // The bar runs from 0 to 100 and is visible only while 确认 is being handled.
    progressBar = new QProgressBar(this);
    progressBar->setMaximum(100);
    progressBar->hide();

    pbDele = new QPushButton(QStringLiteral("删除(&D"), this);
    pbDele->setObjectName(QStringLiteral("pbDele"));
    pbDele->setAutoDefault(true);
    pbYes = new QPushButton(QStringLiteral("确认(&Y)"), this);
    pbYes->setObjectName(QStringLiteral("pbYes"));
    // Disabled until 删除 arms it, so a single click can never start a clean-up.
    pbYes->setEnabled(false);
    pbExit = new QPushButton(QStringLiteral("退出(&E"), this);
    pbExit->setObjectName(QStringLiteral("pbExit"));
    pbExit->setAutoDefault(true);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    layout->addWidget(progressBar);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(pbDele);
    buttons->addWidget(pbYes);
    buttons->addWidget(pbExit);
    layout->addLayout(buttons);

    connect(pbDele, &QPushButton::clicked, this, &WgtClearData::pbDeleClicked);
    connect(pbYes, &QPushButton::clicked, this, &WgtClearData::pbYesClicked);
    connect(pbExit, &QPushButton::clicked, this, &WgtClearData::pbExitClicked);
    // Any change of choice disarms the confirmation.
    for (QRadioButton *r : {radAll, radPart, radLog})
        connect(r, &QRadioButton::toggled, pbYes, &QPushButton::setDisabled);
}

void WgtClearData::pbExitClicked()
{
    if (parentWidget())
        parentWidget()->close();
    else
        close();
}

void WgtClearData::pbDeleClicked()
{
    // Arming only: nothing is deleted until 确认 is clicked.
    pbYes->setEnabled(true);
}

void WgtClearData::pbYesClicked()
{
    DbSession::ensureDefault();   // a session lost since the last action is replaced first
    // Without a site the warning is shown and 确认 stays armed, since no wait cursor or progress bar
    // has been set up yet.
    if (siteDb.isEmpty()) {
        MsgBox::warning(this, QStringLiteral("警告"), QStringLiteral("目前尚没有选择小区，无法清理数据！"));
        return;
    }
    const QCursor previousCursor = cursor();
    setCursor(Qt::WaitCursor);
    progressBar->setValue(0);
    progressBar->show();

    // Log is the fallback when neither of the other buttons is checked. Part takes its own date,
    // and All keeps the log date, which is passed to run unchanged.
    ClearData::Kind kind = ClearData::Kind::Log;
    QDate date = dateEditLog->date();
    if (radAll->isChecked()) {
        kind = ClearData::Kind::All;
    } else if (radPart->isChecked()) {
        kind = ClearData::Kind::Part;
        date = dateEditPart->date();
    }

    bool cancelled = false;
    if (kind == ClearData::Kind::All) {
        // Only the full clean-up needs this second answer; anything but Yes disarms 确认 and reports
        // the abandoned deletion.
        const auto answer = MsgBox::question(
            nullptr, QStringLiteral("对话"),
            QStringLiteral("慎重!!!\t\n将删除清空所有收费数据，以及房产和客户信息，建议先备份数据。是否继续进行？"),
            QMessageBox::Yes | QMessageBox::No);
        if (answer != QMessageBox::Yes) {
            cancelled = true;
            pbYes->setEnabled(false);
            showStatusMessage(QStringLiteral("放弃删除！"), 2000);
        }
    }
    if (!cancelled) {
        // The callback moves the progress bar as run reports values; it is used only during this
        // call.
        const ClearData::Result result =
            ClearData::run(kind, siteDb, date, curUser, [this](int value) { progressBar->setValue(value); });
        if (!result.ok) {
            // On failure the bar is reset and 确认 stays armed, so the same clean-up can be tried
            // again; the SQL error is translated by MyTools before display.
            progressBar->setValue(0);
            MsgBox::critical(this, QStringLiteral("错误"), MyTools::translateSqlError(result.error),
                             QMessageBox::Ok);
        } else {
            pbYes->setEnabled(false);
            showStatusMessage(QStringLiteral("数据清理OK"), 2000);
        }
    }
    // Reached on every path after the wait cursor was set, including a refused confirmation.
    progressBar->hide();
    setCursor(previousCursor);
}
