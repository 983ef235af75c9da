/*
 * A Qt screen for the meters of one property. The user types a property code; the screen looks it
 * up, lists the property's meters in a table and shows the latest reading of the selected one. The
 * action buttons only put the screen into a mode, and applyMode() turns widgets on or off to match
 * it. Save turns the mode and the field values into one Request and hands it to save(); on success
 * it updates the table, reloads the selection and returns to browse. The selection fields, latest,
 * undo, mode and the noRealty and noCurrentMeter flags are shared by all handlers, so a property
 * lookup must come before a selection, and a mode button before Save.
 */
#include "meters/wgtmanagemeters.h"

#include "foundation/appstate.h"
#include "connection/dbsession.h"
#include "foundation/msgbox.h"
#include "property/realtycode.h"
#include "property/realtylookup.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace MeterManage;

namespace {
// One display format for every date field and shown date, so the text of a reading date matches
// what the date editors show.
const QString dateFormat = QStringLiteral("yyyy-MM-dd");

// The boxes are double spin boxes, but Save casts their values to qint64. With zero decimals, the
// number shown is the number saved.
QDoubleSpinBox *readingBox(QWidget *parent, const char *name)
{
    // Readings are whole numbers: the boxes take no decimals.
    auto *box = new QDoubleSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setDecimals(0);
    box->setMinimum(0);
    box->setMaximum(999999999);
    box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return box;
}

// A line edit for shown values, centred by default. The usage and money fields pass right
// alignment instead.
QLineEdit *shownField(QWidget *parent, const char *name, Qt::Alignment alignment = Qt::AlignCenter)
{
    auto *line = new QLineEdit(parent);
    line->setObjectName(QLatin1String(name));
    line->setAlignment(alignment);
    return line;
}
} // namespace

// setupUi() must run first because the connections below need the widget pointers. The screen
// starts in browse mode, and applyMode() sets the buttons from that mode.
WgtManageMeters::WgtManageMeters(QWidget *parent)
    : QWidget(parent)
{
    setupUi();
    connect(pbAdd, &QPushButton::clicked, this, &WgtManageMeters::pbAddClicked);
    connect(pbEdit, &QPushButton::clicked, this, &WgtManageMeters::pbEditClicked);
    connect(pbDele, &QPushButton::clicked, this, &WgtManageMeters::pbDeleClicked);
    connect(pbStart, &QPushButton::clicked, this, &WgtManageMeters::pbStartClicked);
    connect(pbChange, &QPushButton::clicked, this, &WgtManageMeters::pbChangeClicked);
    connect(pbSave, &QPushButton::clicked, this, &WgtManageMeters::pbSaveClicked);
    connect(pbCanc, &QPushButton::clicked, this, &WgtManageMeters::pbCancClicked);
    connect(pbExit, &QPushButton::clicked, this, &WgtManageMeters::pbExitClicked);
    connect(pbGroupHelp, &QPushButton::clicked, this, &WgtManageMeters::pbGroupHelpClicked);
    // editingFinished also fires when focus simply leaves the field. lineRealCodeReturn() checks
    // isModified() so that an untouched field does not reload.
    connect(lineRealCode, &QLineEdit::editingFinished, this, &WgtManageMeters::lineRealCodeReturn);
    // The slot ignores the signal's indexes and reads currentRow() itself. This is why it can also
    // be called directly to refresh after a save.
    connect(twMeters->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &WgtManageMeters::twMetersCurrentIndexChanged);
    mode = ModeBrowse;
    applyMode();
}

WgtManageMeters::~WgtManageMeters() = default;

// Layout: the code frame sits top right, property info and latest data form the left column, and
// the meter table with the edit or change group forms the middle column. The buttons sit bottom
// right.
void WgtManageMeters::setupUi()
{
    frmReal = new QFrame(this);
    frmReal->setObjectName(QStringLiteral("frmReal"));
    frmReal->setFrameStyle(QFrame::Box | QFrame::Sunken);
    auto *labReal = new QLabel(QStringLiteral("房产编号"), frmReal);
    lineRealCode = new QLineEdit(frmReal);
    lineRealCode->setPlaceholderText(RealtyCode::codePrompt());
    lineRealCode->setObjectName(QStringLiteral("lineRealCode"));
    lineRealCode->setMinimumWidth(150);
    labReal->setBuddy(lineRealCode);
    auto *realLayout = new QHBoxLayout(frmReal);
    realLayout->addWidget(labReal);
    realLayout->addWidget(lineRealCode);

    // Disabled group: its fields only show the looked-up property and cannot be typed into.
    gbxRealty = new QGroupBox(QStringLiteral("房产信息"), this);
    gbxRealty->setObjectName(QStringLiteral("gbxRealty"));
    gbxRealty->setEnabled(false);
    lineCust = shownField(gbxRealty, "lineCust");
    lineRealType = shownField(gbxRealty, "lineRealType");
    lineFloor = shownField(gbxRealty, "lineFloor");
    auto *realtyForm = new QFormLayout(gbxRealty);
    realtyForm->addRow(QStringLiteral("客户姓名："), lineCust);
    realtyForm->addRow(QStringLiteral("房产类型："), lineRealType);
    realtyForm->addRow(QStringLiteral("所在楼层："), lineFloor);

    gbxSelect = new QGroupBox(QStringLiteral("请选择："), this);
    gbxSelect->setObjectName(QStringLiteral("gbxSelect"));
    // The three columns follow the column order of the meter SELECT in lineRealCodeReturn(). The
    // minimum width fits the three 85-pixel columns plus the frame.
    twMeters = new QTableWidget(0, 3, gbxSelect);
    twMeters->setObjectName(QStringLiteral("twMeters"));
    twMeters->setHorizontalHeaderLabels({QStringLiteral("仪表名称"), QStringLiteral("安装位置"), QStringLiteral("抄表分组")});
    for (int c = 0; c < 3; ++c)
        twMeters->setColumnWidth(c, 85);
    twMeters->verticalHeader()->hide();
    twMeters->setMinimumWidth(3 * 85 + 20);
    // The table is only a picker: it has no in-place editing and allows one row at a time. Changes
    // go through the edit group and Save.
    twMeters->setEditTriggers(QAbstractItemView::NoEditTriggers);
    twMeters->setSelectionBehavior(QAbstractItemView::SelectRows);
    twMeters->setSelectionMode(QAbstractItemView::SingleSelection);
    auto *selectLayout = new QVBoxLayout(gbxSelect);
    selectLayout->addWidget(twMeters);

    // Disabled for the same reason as the property group: it shows the latest stored reading and
    // cannot be typed into.
    gbxLatest = new QGroupBox(QStringLiteral("最新数据"), this);
    gbxLatest->setObjectName(QStringLiteral("gbxLatest"));
    gbxLatest->setEnabled(false);
    lineMeter = shownField(gbxLatest, "lineMeter");
    linePos = shownField(gbxLatest, "linePos");
    lineGroup = shownField(gbxLatest, "lineGroup");
    lineRunning = shownField(gbxLatest, "lineRunning");
    lineReadDate = shownField(gbxLatest, "lineReadDate");
    dsbNum = readingBox(gbxLatest, "dsbNum");
    lineChargeDate = shownField(gbxLatest, "lineChargeDate");
    lineUesd = shownField(gbxLatest, "lineUesd", Qt::AlignRight | Qt::AlignVCenter);
    lineMoney = shownField(gbxLatest, "lineMoney", Qt::AlignRight | Qt::AlignVCenter);
    lineWayCharge = shownField(gbxLatest, "lineWayCharge");
    auto *latestForm = new QFormLayout(gbxLatest);
    latestForm->addRow(QStringLiteral("仪表名称："), lineMeter);
    latestForm->addRow(QStringLiteral("安装位置："), linePos);
    latestForm->addRow(QStringLiteral("抄表分组："), lineGroup);
    latestForm->addRow(QStringLiteral("启用状态："), lineRunning);
    latestForm->addRow(QStringLiteral("抄表日期："), lineReadDate);
    latestForm->addRow(QStringLiteral("抄表数字："), dsbNum);
    latestForm->addRow(QStringLiteral("收取日期："), lineChargeDate);
    latestForm->addRow(QStringLiteral("用量："), lineUesd);
    latestForm->addRow(QStringLiteral("费用金额："), lineMoney);
    latestForm->addRow(QStringLiteral("抄表方式："), lineWayCharge);

    gbxEdit = new QGroupBox(QStringLiteral("录入修改"), this);
    gbxEdit->setObjectName(QStringLiteral("gbxEdit"));
    cbxMeter = new QComboBox(gbxEdit);
    cbxMeter->setObjectName(QStringLiteral("cbxMeter"));
    linePosNew = new QLineEdit(gbxEdit);
    linePosNew->setObjectName(QStringLiteral("linePosNew"));
    linePosNew->setMaxLength(20);
    lineGroupNew = new QLineEdit(gbxEdit);
    lineGroupNew->setObjectName(QStringLiteral("lineGroupNew"));
    lineGroupNew->setMaxLength(10);
    pbGroupHelp = new QPushButton(gbxEdit);
    pbGroupHelp->setObjectName(QStringLiteral("pbGroupHelp"));
    pbGroupHelp->setIcon(QIcon(QStringLiteral(":/image/help.png")));
    pbGroupHelp->setFixedWidth(25);
    dsbNumNew = readingBox(gbxEdit, "dsbNumNew");
    // The initial date is workDate. pbAddClicked() replaces it with openingReadingDate(workDate)
    // each time.
    dateEdit = new QDateEdit(workDate, gbxEdit);
    dateEdit->setObjectName(QStringLiteral("dateEdit"));
    dateEdit->setCalendarPopup(true);
    dateEdit->setDisplayFormat(dateFormat);
    auto *groupRow = new QHBoxLayout;
    groupRow->addWidget(lineGroupNew);
    groupRow->addWidget(pbGroupHelp);
    auto *editForm = new QFormLayout(gbxEdit);
    editForm->addRow(QStringLiteral("仪表名称："), cbxMeter);
    editForm->addRow(QStringLiteral("安装位置："), linePosNew);
    editForm->addRow(QStringLiteral("抄表分组："), groupRow);
    editForm->addRow(QStringLiteral("抄表数字："), dsbNumNew);
    editForm->addRow(QStringLiteral("起费日期："), dateEdit);

    // The edit and change groups share the middle column. The change group starts hidden, and
    // pbEditClicked(), pbAddClicked() and pbChangeClicked() swap the two with show() and hide().
    gbxChange = new QGroupBox(QStringLiteral("仪表更换"), this);
    gbxChange->setObjectName(QStringLiteral("gbxChange"));
    lineChangeMeter = new QLineEdit(gbxChange);
    lineChangeMeter->setObjectName(QStringLiteral("lineChangeMeter"));
    lineChangeMeter->setEnabled(false);
    dateChange = new QDateEdit(workDate, gbxChange);
    dateChange->setObjectName(QStringLiteral("dateChange"));
    dateChange->setCalendarPopup(true);
    dateChange->setDisplayFormat(dateFormat);
    dsbOldNum = readingBox(gbxChange, "dsbOldNum");
    dsbNewNum = readingBox(gbxChange, "dsbNewNum");
    auto *changeForm = new QFormLayout(gbxChange);
    changeForm->addRow(QStringLiteral("表名位置："), lineChangeMeter);
    changeForm->addRow(QStringLiteral("更换日期："), dateChange);
    changeForm->addRow(QStringLiteral("旧表读数："), dsbOldNum);
    changeForm->addRow(QStringLiteral("新表读数："), dsbNewNum);
    gbxChange->hide();

    auto *buttonFrame = new QFrame(this);
    buttonFrame->setFrameStyle(QFrame::Box | QFrame::Sunken);
    auto *buttons = new QVBoxLayout(buttonFrame);
    // Each button is parented to the frame and stacked in the order it is created, which is the
    // order in which the buttons appear.
    auto button = [&](const QString &text, const char *name) {
        auto *b = new QPushButton(text, buttonFrame);
        b->setObjectName(QLatin1String(name));
        buttons->addWidget(b);
        return b;
    };
    pbAdd = button(QStringLiteral("增加新表(&I)"), "pbAdd");
    pbEdit = button(QStringLiteral("修改仪表(&M)"), "pbEdit");
    pbEdit->setToolTip(QStringLiteral("只能修改安装位置和抄表分组，不能修改表显数字和日期"));
    pbDele = button(QStringLiteral("删除仪表(&D)"), "pbDele");
    pbStart = button(QStringLiteral("停用(&Y)"), "pbStart");
    pbChange = button(QStringLiteral("仪表更换(&C)"), "pbChange");
    pbChange->setToolTip(QStringLiteral("读取旧表数，初始化新表数，并计算待收用量和金额。"));
    pbSave = button(QStringLiteral("保  存(&S)"), "pbSave");
    pbCanc = button(QStringLiteral("放  弃(&C)"), "pbCanc");
    pbExit = button(QStringLiteral("退  出(&E)"), "pbExit");

    // Columns 0 and 1 each span both rows. Column 2 is a 10-pixel gap. Column 3 holds the code
    // frame in row 0 and the buttons in row 1. The stretches give the rows a 1:5 split and the
    // columns 3:3:2.
    auto *grid = new QGridLayout(this);
    auto *first = new QVBoxLayout;
    first->addWidget(gbxRealty);
    first->addSpacing(15);
    first->addWidget(gbxLatest);
    auto *second = new QVBoxLayout;
    second->addWidget(gbxSelect);
    second->addSpacing(20);
    second->addWidget(gbxEdit);
    second->addWidget(gbxChange);
    grid->addWidget(frmReal, 0, 3);
    grid->addLayout(first, 0, 0, 2, 1);
    grid->addLayout(second, 0, 1, 2, 1);
    grid->setColumnMinimumWidth(2, 10);
    grid->addWidget(buttonFrame, 1, 3);
    grid->setRowStretch(0, 1);
    grid->setRowStretch(1, 5);
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 3);
    grid->setColumnStretch(3, 2);
}

// When mainStatusBar is null, the message is dropped.
void WgtManageMeters::showStatus(const QString &text, int ms)
{
    if (mainStatusBar)
        mainStatusBar->showMessage(text, ms);
}

// The key of the selected meter. In add mode, pbSaveClicked() overwrites its name and position
// with the new meter's values.
MeterKey WgtManageMeters::currentKey() const
{
    return MeterKey{realtyCode, meterName, meterPosition};
}

// The button texts are set first because the change group's enabled state below reads pbChange's
// text. If the latest reading's kind is "更换", the button offers to undo that change.
void WgtManageMeters::applyMode()
{
    pbStart->setText(meterEnabled ? QStringLiteral("停用(&Y)") : QStringLiteral("启用(&Y)"));
    pbChange->setText(lineWayCharge->text() == QStringLiteral("更换") ? QStringLiteral("删除更换(&C)")
                                                                       : QStringLiteral("仪表更换(&C)"));
    const bool browse = mode == ModeBrowse;
    // Actions are offered only in browse mode with a property found. Save and Cancel are offered
    // only outside browse mode. The code field and table are locked while a mode is pending, so
    // the selection the Request is built from cannot change before Save.
    const bool editable = browse && !noRealty;
    pbAdd->setEnabled(editable);
    pbEdit->setEnabled(editable);
    pbDele->setEnabled(editable);
    pbStart->setEnabled(editable);
    pbChange->setEnabled(editable);
    pbSave->setEnabled(!browse);
    pbCanc->setEnabled(!browse);
    lineRealCode->setEnabled(browse);
    twMeters->setEnabled(browse);
    gbxEdit->setEnabled(mode == ModeAdd || mode == ModeEdit);
    // Only a new meter takes an opening reading and date. Edit mode leaves them untouched, as
    // pbEdit's tooltip says.
    dsbNumNew->setEnabled(mode == ModeAdd);
    dateEdit->setEnabled(mode == ModeAdd);
    // In an undo, pbChange reads "删除更换", so the whole change group is disabled and its values are
    // only shown. Because a disabled parent disables its children, the dateChange line has no
    // visible effect then.
    gbxChange->setEnabled(mode == ModeChange && pbChange->text().startsWith(QStringLiteral("仪表更换")));
    dateChange->setEnabled(mode == ModeChange);
    // After a failed lookup, the typed code is selected and focused so the next keystrokes replace
    // it.
    if (noRealty) {
        lineRealCode->selectAll();
        lineRealCode->setFocus();
    }
}

// Besides clearing the shown fields, this resets latest to a default-constructed Latest, so a
// meter whose load fails or has no reading shows nothing stale.
void WgtManageMeters::clearLatest()
{
    for (QLineEdit *line : {lineMeter, linePos, lineGroup, lineRunning, lineReadDate, lineChargeDate, lineUesd,
                            lineMoney, lineWayCharge})
        line->clear();
    dsbNum->setValue(0);
    latest = Latest();
}

// Everything from the previous property is cleared before the lookup, so a failed lookup leaves no
// meter selected and the action buttons disabled.
void WgtManageMeters::lineRealCodeReturn()
{
    if (!lineRealCode->isModified())
        return;
    DbSession::ensureDefault();   // a session lost since the last action is replaced first
    noCurrentMeter = true;
    noRealty = true;
    // The one rule of the code fields: a prompt typed or pasted around the code goes; what is
    // no code (empty, the prompt typed into) is told as such and not looked up.
    const RealtyCode::TypedCode typed = RealtyCode::readTypedCode(lineRealCode->text());
    // A code with a fault becomes empty here, and the fault is kept in typed for the message
    // below.
    realtyCode = typed.fault == RealtyCode::CodeFault::None ? typed.code : QString();
    clearLatest();
    lineCust->clear();
    lineRealType->clear();
    lineFloor->clear();
    {
        // Blocked so that emptying the table does not run twMetersCurrentIndexChanged() on a
        // half-cleared screen. The explicit call at the end does the refresh.
        const QSignalBlocker blocker(twMeters->selectionModel());
        twMeters->setRowCount(0);
    }

    const RealtyLookup realty(this, realtyCode);
    if (!realty.invalid) {
        // The code returned by the lookup replaces the typed one, so later queries and the Request
        // use the looked-up form.
        realtyCode = realty.code;
        lineCust->setText(realty.customerName);
        lineRealType->setText(realty.realtyType);
        lineFloor->setText(QString::number(realty.floor));
        noRealty = false;
    } else {
        QApplication::beep();
        // The fault-free case means the code was readable but no property has it. Otherwise the
        // fault message of the typed text is shown.
        showStatus(typed.fault == RealtyCode::CodeFault::None ? QStringLiteral("此房产编号不存在！")
                                                              : RealtyCode::codeFaultMessage(typed, QStringLiteral("，请改正！")),
                   5000);
    }

    QSqlQuery q;
    if (!noRealty) {
        // The rows come in descending order and each is inserted at row 0, so the table ends up
        // ascending. For example, meters A and B arrive as B then A; B goes to row 0, then A is
        // placed above it. IFNULL shows a NULL group as empty text.
        q.prepare(QStringLiteral("SELECT `仪表名称`, `安装位置`, IFNULL(`抄表分组`, '') FROM `meter` WHERE `房产编号` = ?"
                                 " ORDER BY `仪表名称` DESC, `安装位置` DESC"));
        q.addBindValue(realtyCode);
        q.exec();
        const QSignalBlocker blocker(twMeters->selectionModel());
        while (q.next()) {
            twMeters->insertRow(0);
            for (int c = 0; c < 3; ++c) {
                auto *item = new QTableWidgetItem(q.value(c).toString());
                item->setTextAlignment(Qt::AlignCenter);
                twMeters->setItem(0, c, item);
            }
        }
    }

    // This runs even when the lookup failed. In that case the type field was cleared above and the
    // query uses that empty type. A failed exec simply leaves the combo empty.
    cbxMeter->clear();
    q.prepare(QStringLiteral("SELECT DISTINCT `仪表名称` FROM `feerate` LEFT JOIN `feetype` USING (`费用名称`)"
                             " WHERE `房产类型` = ? AND `仪表名称` <> '' ORDER BY `仪表名称`"));
    q.addBindValue(MeterRules::notNull(lineRealType->text()));
    if (q.exec())
        while (q.next())
            cbxMeter->addItem(q.value(0).toString());

    // setCurrentCell() may already fire the slot. The explicit call also covers an empty table,
    // where no row becomes current, so noCurrentMeter and the buttons still get set.
    if (twMeters->rowCount() > 0)
        twMeters->setCurrentCell(0, 0);
    twMetersCurrentIndexChanged();
    lineRealCode->setModified(false);
    applyMode();
}

void WgtManageMeters::twMetersCurrentIndexChanged()
{
    DbSession::ensureDefault();   // a session lost since the last action is replaced first
    const int row = twMeters->currentRow();
    // Without a current row, the previous meter's fields stay as they are but noCurrentMeter makes
    // askForMeter() refuse every meter action.
    if (row < 0 || row >= twMeters->rowCount()) {
        noCurrentMeter = true;
        applyMode();
        return;
    }
    meterName = twMeters->item(row, 0)->text();
    meterPosition = twMeters->item(row, 1)->text();
    meterGroup = twMeters->item(row, 2)->text();
    lineMeter->setText(meterName);
    linePos->setText(meterPosition);
    lineGroup->setText(meterGroup);
    linePosNew->setText(meterPosition);
    lineGroupNew->setText(meterGroup);

    clearLatest();
    // clearLatest() also emptied these three fields, so they are filled again.
    lineMeter->setText(meterName);
    linePos->setText(meterPosition);
    lineGroup->setText(meterGroup);
    QSqlError error;
    // On a database error the message is shown and the screen carries on with latest still
    // cleared, as for a meter without readings.
    if (!latestReading(QSqlDatabase::database(), currentKey(), &latest, &error))
        MsgBox::critical(this, QStringLiteral("错误"), txErrorMessage(sqlErrorKind(error), error));
    // The enabled flag is read only when a reading exists. Without one, lineRunning stays empty,
    // meterEnabled becomes false below, and pbStart offers "启用".
    if (latest.exists) {
        QSqlQuery q;
        q.prepare(QStringLiteral("SELECT `启用` FROM `meter` WHERE `房产编号` = ? AND `仪表名称` = ? AND `安装位置` = ?"));
        q.addBindValue(realtyCode);
        q.addBindValue(meterName);
        q.addBindValue(MeterRules::notNull(meterPosition));
        // Only the text "Y" counts as enabled. A failed query or a missing meter row reads as off.
        const bool on = q.exec() && q.next() && q.value(0).toString() == QStringLiteral("Y");
        lineReadDate->setText(latest.date.toString(dateFormat));
        dsbNum->setValue(double(latest.reading));
        lineChargeDate->setText(latest.chargeDate.isValid() ? latest.chargeDate.toString(dateFormat) : QString());
        lineUesd->setText(QString::number(latest.usage));
        lineMoney->setText(Decimal{latest.amountCents, 2}.rescaled(4).toString());
        lineWayCharge->setText(latest.kind);
        lineRunning->setText(on ? QStringLiteral("启用") : QStringLiteral("停用"));
        // The reading shown in the edit group starts at the latest reading.
        dsbNumNew->setValue(dsbNum->value());
    }
    // found is -1 when the meter's name has no rate for the property's type. The combo then shows
    // nothing, and pbSaveClicked() keeps the old name in edit mode.
    const int found = cbxMeter->findText(meterName, Qt::MatchExactly | Qt::MatchCaseSensitive);
    cbxMeter->setCurrentIndex(found);
    meterEnabled = lineRunning->text() == QStringLiteral("启用");
    noCurrentMeter = false;
    applyMode();
}

// Asks nothing: it only reports whether a meter is selected.
bool WgtManageMeters::askForMeter()
{
    return !noCurrentMeter;
}

// Adding needs no selected meter. The edit fields are emptied and the opening date is proposed
// from workDate.
void WgtManageMeters::pbAddClicked()
{
    gbxEdit->show();
    gbxChange->hide();
    linePosNew->clear();
    lineGroupNew->clear();
    dsbNumNew->setValue(0);
    dateEdit->setDate(openingReadingDate(workDate));
    mode = ModeAdd;
    applyMode();
    cbxMeter->setFocus();
}

void WgtManageMeters::pbEditClicked()
{
    if (!askForMeter()) {
        MsgBox::information(this, QStringLiteral("提示"), QStringLiteral("请先选择一个仪表，然后再点击修改！"));
        return;
    }
    // Only when the latest reading is of kind "登记" are the edit fields copied from the shown
    // values. Otherwise they keep what the last selection set.
    if (lineWayCharge->text() == QStringLiteral("登记")) {
        cbxMeter->setCurrentIndex(cbxMeter->findText(meterName, Qt::MatchExactly | Qt::MatchCaseSensitive));
        linePosNew->setText(linePos->text());
        lineGroupNew->setText(lineGroup->text());
        dsbNumNew->setValue(dsbNum->value());
    }
    gbxEdit->show();
    gbxChange->hide();
    mode = ModeEdit;
    applyMode();
    cbxMeter->setFocus();
}

// Nothing is deleted here: the button only checks and sets the mode. The delete happens at Save,
// and Cancel drops it.
void WgtManageMeters::pbDeleClicked()
{
    DbSession::ensureDefault();   // a session lost since the last action is replaced first
    if (!askForMeter()) {
        MsgBox::information(this, QStringLiteral("提示"), QStringLiteral("请先选择一个仪表，然后再点击删除！"));
        return;
    }
    bool has = false;
    QSqlError error;
    if (!hasBusinessReadings(QSqlDatabase::database(), currentKey(), &has, &error)) {
        MsgBox::critical(this, QStringLiteral("错误"), txErrorMessage(sqlErrorKind(error), error));
        return;
    }
    // A meter for which hasBusinessReadings() reports readings is never deleted.
    if (has) {
        MsgBox::warning(this, QStringLiteral("警告"), QStringLiteral("该仪表已经发生过抄表业务，不能删除！"));
        return;
    }
    mode = ModeDelete;
    applyMode();
}

// Only the flag and label change here, and nothing is stored until Save. pbCancClicked() reloads
// the selection to undo the local flip.
void WgtManageMeters::pbStartClicked()
{
    if (!askForMeter()) {
        MsgBox::information(this, QStringLiteral("提示"), QStringLiteral("请先选择一个仪表，然后再点击启用或停用！"));
        return;
    }
    if (meterEnabled) {
        // Switching off is refused when maySwitchOff(latest) is false. Switching back on has no
        // check.
        if (!maySwitchOff(latest)) {
            MsgBox::warning(this, QStringLiteral("提示"),
                            QStringLiteral("该表最后抄表还没有计费收取，不能停用。若想停用，请先计费收费！"));
            return;
        }
        meterEnabled = false;
        lineRunning->setText(QStringLiteral("停用"));
    } else {
        meterEnabled = true;
        lineRunning->setText(QStringLiteral("启用"));
    }
    mode = ModeSwitch;
    applyMode();
}

// This handler takes one of two paths, chosen by the button's text: a new meter change, or undoing
// the stored change.
void WgtManageMeters::pbChangeClicked()
{
    DbSession::ensureDefault();   // a session lost since the last action is replaced first
    if (!askForMeter()) {
        MsgBox::information(this, QStringLiteral("提示"), QStringLiteral("请先选择一个仪表，然后再点击仪表更换！"));
        return;
    }
    gbxEdit->hide();
    gbxChange->show();
    lineChangeMeter->setText(meterName + QStringLiteral("--") + meterPosition);
    if (pbChange->text().startsWith(QStringLiteral("仪表更换"))) {
        // The old minimum is cleared first so a bound from the previously selected meter does not
        // linger. A new minimum is set only when changeBounds() returns a valid one; without a
        // latest reading, an invalid date is passed.
        dateChange->clearMinimumDate();
        const ChangeBounds bounds = changeBounds(latest.exists ? latest.date : QDate(), workDate);
        if (bounds.minimum.isValid())
            dateChange->setMinimumDate(bounds.minimum);
        dateChange->setDate(bounds.proposed);
        // The old meter's final reading cannot be below its latest shown reading.
        dsbOldNum->setMinimum(dsbNum->value());
        dsbOldNum->setValue(dsbNum->value());
        dsbNewNum->setValue(0);
        mode = ModeChange;
        applyMode();
        dsbOldNum->setFocus();
        return;
    }

    QSqlError error;
    // The undo values are read fresh from the database and kept in undo. Save uses them rather
    // than the disabled fields.
    if (!undoInfo(QSqlDatabase::database(), currentKey(), &undo, &error)) {
        MsgBox::critical(this, QStringLiteral("错误"), txErrorMessage(sqlErrorKind(error), error));
        return;
    }
    dateChange->clearMinimumDate();
    dateChange->setDate(undo.date);
    // The minimum is reset to 0 so the stored final reading shows exactly, even if a previous
    // change set a higher minimum.
    dsbOldNum->setMinimum(0);
    dsbOldNum->setValue(double(undo.oldFinal));
    dsbNewNum->setValue(double(undo.newStart));
    if (!undo.isChange) {
        // Another desk changed the meter since it was shown: show what is stored now.
        twMetersCurrentIndexChanged();
        return;
    }
    // When undo.collected is set, the screen stays in browse mode and shows the refusal text that
    // undoInfo() returned.
    if (undo.collected) {
        MsgBox::warning(this, QStringLiteral("提示"), undo.refusal);
        return;
    }
    mode = ModeChange;
    applyMode();
}

void WgtManageMeters::pbSaveClicked()
{
    DbSession::ensureDefault();   // a session lost since the last action is replaced first
    Request request;
    request.key = currentKey();
    request.user = curUser;
    // The log's module name falls back to the parent's title, which the MDI sub-window frame holds
    // when this widget has none.
    request.module = windowTitle();
    if (request.module.isEmpty() && parentWidget())
        request.module = parentWidget()->windowTitle();

    switch (mode) {
    case ModeAdd:
        if (cbxMeter->currentText().isEmpty()) {
            MsgBox::warning(this, QStringLiteral("提示"), QStringLiteral("请先选择仪表名称！"));
            return;
        }
        request.op = Op::Add;
        request.newName = cbxMeter->currentText();
        request.newPosition = linePosNew->text();
        request.newGroup = lineGroupNew->text();
        // The key is pointed at the new meter, so the save addresses the row it creates rather
        // than the selected meter.
        request.key.meterName = request.newName;
        request.key.position = request.newPosition;
        request.openingReading = qint64(dsbNumNew->value());
        request.openingDate = dateEdit->date();
        break;
    case ModeEdit:
        request.op = Op::Edit;
        // A meter whose kind has no rate for this property type keeps its name.
        request.newName = cbxMeter->currentText().isEmpty() ? meterName : cbxMeter->currentText();
        request.newPosition = linePosNew->text();
        request.newGroup = lineGroupNew->text();
        // setText() resets isModified(), so the values copied into these fields by a selection do
        // not count. Only typing by the user marks the meter as edited.
        request.edited = request.newName != meterName || linePosNew->isModified() || lineGroupNew->isModified();
        request.shownGroup = meterGroup;   // the save checks that the meter still has it
        break;
    case ModeDelete:
        request.op = Op::Delete;
        break;
    case ModeSwitch:
        request.op = Op::Switch;
        request.enable = meterEnabled;
        break;
    case ModeChange:
        if (pbChange->text().startsWith(QStringLiteral("仪表更换"))) {
            MeterRules::MeterFee fee;
            QList<MeterRules::RateRow> rates;
            QSqlError error;
            // Both loads must succeed before a change row is built. Either failure shows the SQL
            // error and leaves the mode pending.
            if (!MeterRules::meterFee(QSqlDatabase::database(), meterName, &fee, &error)
                || !MeterRules::loadRates(QSqlDatabase::database(), fee.feeName, true, &rates, &error)) {
                MsgBox::critical(this, QStringLiteral("错误"), txErrorMessage(sqlErrorKind(error), error));
                return;
            }
            request.op = Op::Change;
            request.shownLatest = latest;   // the usage counts from it: the save checks it still holds
            request.oldFinal = qint64(dsbOldNum->value());
            // The change row is computed from the typed old final reading, the latest shown
            // reading, the new meter's start, the kind's rates, the property type and floor, and
            // the fee's decimals.
            request.change = changeRow(request.key, dateChange->date(), request.oldFinal, qint64(dsbNum->value()),
                                       qint64(dsbNewNum->value()), rates, lineRealType->text(),
                                       lineFloor->text().toInt(), fee.decimals);
        } else {
            request.op = Op::Undo;
            request.undoDate = undo.date;
            request.oldFinal = undo.oldFinal;
            request.change.newStart = undo.newStart;
        }
        break;
    // Browse mode has Save disabled, so this case only returns.
    default:
        return;
    }

    // The wait cursor covers only the blocking save and is restored before any message box.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const Result result = save(QSqlDatabase::database(), request);
    QApplication::restoreOverrideCursor();
    // A duplicate gets its own warning before the general result is checked. In every failing case
    // the mode stays pending so the user can correct or cancel.
    if (result.duplicate) {
        MsgBox::warning(this, QStringLiteral("警告"), QStringLiteral("同名仪表请用不同位置进行区分后，再行保存！"));
        return;
    }
    if (!result.tx.ok) {
        if (result.refused)
            MsgBox::warning(this, QStringLiteral("警告"), result.tx.message);
        else
            MsgBox::critical(this, QStringLiteral("错误"), result.tx.message);
        return;
    }

    // The current row is taken before the table changes below.
    const int row = twMeters->currentRow();
    switch (mode) {
    case ModeAdd: {
        // The new meter is appended at the end, not at its sorted place. Signals are blocked, so
        // the selection and the latest data stay on the previously selected meter.
        const int at = twMeters->rowCount();
        const QSignalBlocker blocker(twMeters->selectionModel());
        twMeters->insertRow(at);
        const QStringList texts = {request.newName, request.newPosition, request.newGroup};
        for (int c = 0; c < 3; ++c) {
            auto *item = new QTableWidgetItem(texts.at(c));
            item->setTextAlignment(Qt::AlignCenter);
            twMeters->setItem(at, c, item);
        }
        break;
    }
    case ModeEdit:
        if (row >= 0) {
            twMeters->item(row, 0)->setText(request.newName);
            twMeters->item(row, 1)->setText(request.newPosition);
            twMeters->item(row, 2)->setText(request.newGroup);
        }
        // After the row texts change, the selection is reloaded so the latest data reflect what
        // was stored.
        twMetersCurrentIndexChanged();
        break;
    case ModeDelete:
        if (row >= 0)
            twMeters->removeRow(row);
        // The explicit call refreshes even when the removal emits no row change, for example when
        // no rows remain.
        twMetersCurrentIndexChanged();
        break;
    default:
        // Switch, change and undo change stored data only, so the selected meter is reloaded to
        // show it.
        twMetersCurrentIndexChanged();
        break;
    }
    mode = ModeBrowse;
    applyMode();
    showStatus(QStringLiteral("保存成功"), 2000);
}

void WgtManageMeters::pbCancClicked()
{
    // Only switch mode changed the shown state, namely the enabled label and flag, so it is
    // reloaded from the database. Other modes leave their edit fields as they are.
    if (mode == ModeSwitch)
        twMetersCurrentIndexChanged();
    mode = ModeBrowse;
    applyMode();
}

void WgtManageMeters::pbExitClicked()
{
    // When the widget lives in an MDI sub-window, the nearest such ancestor is closed so its frame
    // goes too. Otherwise the widget closes itself.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (qobject_cast<QMdiSubWindow *>(w)) {
            w->close();
            return;
        }
    }
    close();
}

void WgtManageMeters::pbGroupHelpClicked()
{
    MsgBox::information(nullptr, QStringLiteral("帮助"),
                        QStringLiteral("抄表分组：比如电表，一个小区有住宅、车库、储蓄室等多种电表，它们有各自的抄表时间。"
                                       "为方便抄表，特增加抄表分组。\t\n组名可以随意确定。"));
}
