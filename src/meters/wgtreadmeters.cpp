/*
 * Enters one period's meter readings for the meter kind and reading group picked by a radio
 * button, narrowed by date and a property-code pattern. Picking a radio loads the rates, decides
 * whether the sort-code column shows and proposes a date, then loads the grid through
 * ReadingBook::gridStatement. Each row's state is kept in StateRole on its current-reading cell.
 * Typing a reading parses it, computes usage and amounts, and marks the row. saveData sends the
 * edited rows, or in delete mode the unlocked ones, to ReadingBook::save. The check, update and
 * cancel methods hold this screen's part of the mode changes made with setMode.
 */
#include "meters/wgtreadmeters.h"

#include "foundation/appstate.h"
#include "connection/dbsession.h"
#include "foundation/installsettings.h"
#include "foundation/msgbox.h"
#include "foundation/mytabletools.h"
#include "meters/readingbook.h"

#include <QApplication>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTableWidget>

using namespace ReadingBook;

namespace {

// The colours used by markRow: green for locked rows, blue for edited, red for abnormal or
// invalid, black for saved.
const QColor greenColour(Qt::darkGreen);
const QColor blueColour(Qt::blue);
const QColor redColour(Qt::red);
const QColor blackColour(Qt::black);

// A sort code cell: codes compare by length, then text ("9" before "10").
class SortCodeItem : public QTableWidgetItem
{
public:
    // The copy keeps the loaded item's text, flags and data; loadReadings takes it from the
    // original before setItem replaces that item.
    explicit SortCodeItem(const QTableWidgetItem &other) : QTableWidgetItem(other) {}
    bool operator<(const QTableWidgetItem &other) const override
    {
        return sortCodeLess(text(), other.text());
    }
};

// v starts at 0 and whatever parseReading leaves there is returned; whether the text was a valid
// reading is not reported.
qint64 wholeOf(const QString &text)
{
    qint64 v = 0;
    MeterRules::parseReading(text, &v);
    return v;
}

} // namespace

WgtReadMeters::WgtReadMeters(QWidget *parent, bool buttonsBelow)
    : MyInputWgt(parent, buttonsBelow)
{
    boldFont = font();
    // 75 is the bold weight. Cells are compared against boldFont to find usage cells that are
    // typed but not yet saved.
    boldFont.setWeight(75);
    setupUi();

    pbAdd->setText(QStringLiteral("录  入(&A)"));
    pbSum = new QPushButton(QStringLiteral("合  计(&T)"), buttonFrame);
    pbSum->setObjectName(QStringLiteral("pbSum"));
    buttonLayout->insertWidget(5, pbSum);

    tableTools = new MyTableTools(tableWgt, this, QStringLiteral("ReadMeters"));
    tableTools->allowRemoveRow = false;
    tableTools->allowPaste = false;
    tableTools->printFontAction = false;
    tableTools->initTools();
    setGridHeaders();

    myQuery.showZero = false;
    myQuery.insertAtTop = false;
    myQuery.shadeReadOnly = true;
    const int right = int(Qt::AlignRight | Qt::AlignVCenter);
    myQuery.setColumnAlignment(QStringLiteral("上期数"), right);
    myQuery.setColumnAlignment(QStringLiteral("本期数"), right);
    myQuery.setColumnAlignment(QStringLiteral("用量"), right);
    const QStringList labels = {QStringLiteral("房产编号"), QStringLiteral("客户姓名"), QStringLiteral("房产类型"),
                                QStringLiteral("楼层"), QStringLiteral("安装位置"), QStringLiteral("上期数"),
                                QStringLiteral("用量"), QStringLiteral("费率"), QStringLiteral("费用金额"),
                                QStringLiteral("附加费率"), QStringLiteral("附加金额"), QStringLiteral("排序编号"),
                                QStringLiteral("收取日期"), QStringLiteral("流水号"), QStringLiteral("上期用量"),
                                QStringLiteral("抄表方式")};
    for (const QString &l : labels)
        myQuery.addColumnOnce(l);

    browseWidgets << dateEdit << linePattern << frmRadios;
    noCurrentMessage = QStringLiteral("没有可以修改或者删除的数据！");
    // The screen starts in browse mode.
    setMode(ModeBrowse);

    // Pressing Return in the pattern reloads exactly as a date change does.
    connect(linePattern, &QLineEdit::returnPressed, this, &WgtReadMeters::dateChanged);
    connect(pbSum, &QPushButton::clicked, this, &WgtReadMeters::slotMySum);
    // This is the only path from a typed reading to usage and amounts; loads block the table's
    // signals, so only user edits arrive here.
    connect(tableWgt, &QTableWidget::cellChanged, this, &WgtReadMeters::tableWgtcellChanged);
}

WgtReadMeters::~WgtReadMeters() = default;

void WgtReadMeters::setupUi()
{
    auto *labDate = new QLabel(QStringLiteral("抄表日期："), inputFrame);
    dateEdit = new QDateEdit(inputFrame);
    dateEdit->setObjectName(QStringLiteral("dateEdit"));
    dateEdit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    dateEdit->setCalendarPopup(true);
    // The date is set before the dateChanged connection, so this first value starts no load.
    dateEdit->setDate(workDate);
    connect(dateEdit, &QDateEdit::dateChanged, this, &WgtReadMeters::dateChanged);

    frmRadios = new QFrame(inputFrame);
    frmRadios->setObjectName(QStringLiteral("frmRadios"));
    auto *radioLayout = new QHBoxLayout(frmRadios);
    radioLayout->setContentsMargins(0, 0, 0, 0);
    // One row per meter name and reading group where both the meter and its fee are enabled and
    // the fee is billed by meter. MIN picks one fee name, decimals and surcharge name per group,
    // ordered by the fee's order and then by name and group.
    QSqlQuery q;
    q.exec(QStringLiteral(
        "SELECT t.`仪表名称`, IFNULL(m.`抄表分组`, '') AS g, MIN(t.`费用名称`), MIN(t.`保留小数`),"
        " MIN(IFNULL(t.`附加费名`, '')), MIN(t.`顺序`) AS o"
        " FROM `meter` m JOIN `feetype` t ON t.`仪表名称` = m.`仪表名称`"
        " WHERE m.`启用` = 'Y' AND t.`启用` = 'Y' AND t.`计费方式` = '仪表'"
        " GROUP BY t.`仪表名称`, g ORDER BY o, t.`仪表名称`, g"));
    while (q.next()) {
        const QString name = q.value(0).toString();
        const QString group = q.value(1).toString();
        // A group G of meter N gives the text N（G）; with an empty group the text is N alone.
        const QString text = group.isEmpty() ? name : name + QStringLiteral("（") + group + QStringLiteral("）");
        auto *radio = new QRadioButton(text, frmRadios);
        radio->setObjectName(QStringLiteral("radio") + text);
        // The tooltip doubles as the fee name, which radioMeterClicked reads back to load the
        // rates.
        radio->setToolTip(q.value(2).toString());
        // A null decimals value becomes "2", the same default feeDecimals uses when there is no
        // radio.
        radio->setProperty("blxs", q.value(3).isNull() ? QStringLiteral("2") : q.value(3).toString());
        radio->setProperty("feeFJ", q.value(4).toString());
        radio->setProperty("name", name);
        radio->setProperty("group", group);
        radio->setAutoExclusive(true);
        radioLayout->addWidget(radio);
        connect(radio, &QRadioButton::toggled, this, &WgtReadMeters::radioMeterClicked);
        // The first radio becomes curRadio even though none is checked, so a load before any click
        // uses that meter.
        if (!curRadio)
            curRadio = radio;
    }

    auto *labPattern = new QLabel(QStringLiteral("房号模板："), inputFrame);
    linePattern = new QLineEdit(inputFrame);
    linePattern->setObjectName(QStringLiteral("linePattern"));
    linePattern->setMaximumWidth(110);
    linePattern->setToolTip(QStringLiteral("房产编号的开头部分（正则表达式），回车后生效"));

    auto *top = new QHBoxLayout;
    top->addSpacing(30);
    top->addWidget(labPattern);
    top->addWidget(linePattern);
    top->addStretch(2);
    top->addWidget(labDate);
    top->addWidget(dateEdit);
    top->addStretch(2);
    top->addWidget(frmRadios);
    top->addSpacing(30);

    tableWgt = new QTableWidget(inputFrame);
    tableWgt->setObjectName(QStringLiteral("tableWgt"));
    tableWgt->setAlternatingRowColors(true);
    tableWgt->setItemDelegate(new QStyledItemDelegate(tableWgt));

    auto *note = new QLabel(QStringLiteral("  说明：【本期数】兰色加粗字体表示有修改，红色表示用量（过大/为负）异常，"
                                           "绿色表示已收取，不能删除和修改。"),
                            inputFrame);
    note->setWordWrap(true);
    note->setEnabled(false);

    auto *grid = new QGridLayout(inputFrame);
    grid->addLayout(top, 0, 0);
    grid->addWidget(tableWgt, 1, 0);
    grid->addWidget(note, 2, 0);
}

void WgtReadMeters::setGridHeaders()
{
    const QStringList labels = columnLabels();
    tableWgt->setColumnCount(labels.size());
    tableWgt->setHorizontalHeaderLabels(labels);
    // Every header except the current-reading column is shaded; that column is the one readings
    // are typed into.
    const QColor shade(QStringLiteral("#e3edf9"));
    for (int c = 0; c < labels.size(); ++c)
        if (c != ColCurrent)
            tableWgt->horizontalHeaderItem(c)->setBackground(shade);
    applyColumnVisibility();
    // Sorting is allowed here; loadReadings turns it off while filling and sets it again by mode.
    tableWgt->setSortingEnabled(true);
}

void WgtReadMeters::applyColumnVisibility()
{
    // These hidden columns are still read: floor for the rates, charge date and serial for the
    // lock tooltip, previous usage for the usage check, kind for locking and saving, previous date
    // for the save.
    for (int c : {int(ColFloor), int(ColChargeDate), int(ColSerial), int(ColPreviousUsage), int(ColKind),
                  int(ColPreviousDate)})
        tableWgt->setColumnHidden(c, true);
    // The sort-code column shows only when radioMeterClicked found a sort code of at least one
    // character.
    tableWgt->setColumnHidden(ReadingBook::ColSortCode, noSortNumber);
}

int WgtReadMeters::feeDecimals() const
{
    return curRadio ? curRadio->property("blxs").toInt() : 2;
}

QString WgtReadMeters::cellText(int row, int column) const
{
    const QTableWidgetItem *item = tableWgt->item(row, column);
    return item ? MeterRules::notNull(item->text()) : QStringLiteral("");
}

void WgtReadMeters::showStatus(const QString &text, int ms)
{
    // Without a main status bar the message is dropped.
    if (mainStatusBar)
        mainStatusBar->showMessage(text, ms);
}

void WgtReadMeters::radioMeterClicked(bool checked)
{
    // toggled fires for the radio losing its check as well; only the newly checked one goes on, so
    // one switch loads once.
    if (!checked)
        return;
    DbSession::ensureDefault();   // a session lost since the last action is replaced first
    // When the slot is called directly there is no sender, and the current radio is kept.
    if (auto *button = qobject_cast<QAbstractButton *>(sender()))
        curRadio = button;
    if (!curRadio)
        return;
    const QString name = curRadio->property("name").toString();
    const QString group = curRadio->property("group").toString();
    const QString feeName = curRadio->toolTip();
    feeFJName = curRadio->property("feeFJ").toString();

    QSqlError error;
    // A failed rate load is reported, but the date and grid are still set up.
    if (!MeterRules::loadRates(QSqlDatabase::database(), feeName, false, &rates, &error))
        MsgBox::critical(this, QStringLiteral("错误"), txErrorMessage(sqlErrorKind(error), error));

    QSqlQuery q;
    q.prepare(QStringLiteral("SELECT MAX(CHAR_LENGTH(`排序编号`)) FROM `meter` WHERE `启用` = 'Y' AND `仪表名称` = ?"
                             " AND IFNULL(`抄表分组`, '') = ?"));
    q.addBindValue(MeterRules::notNull(name));
    q.addBindValue(MeterRules::notNull(group));
    // The column is hidden when the query fails, returns nothing or finds no code longer than zero
    // characters; a longest code of 3 characters shows it.
    noSortNumber = !(q.exec() && q.next() && q.value(0).toInt() >= 1);
    tableWgt->setColumnHidden(ReadingBook::ColSortCode, noSortNumber);

    // The date is settled first and the grid loaded once.
    const QDate last = lastRegularReading(QSqlDatabase::database(), name, group);
    const DateProposal p = proposeDate(last, workDate, dateEdit->date());
    {
        // setMinimumDate can move the date and setDate changes it, and each would emit dateChanged
        // and load the grid; blocking them leaves the single call below.
        const QSignalBlocker blocker(dateEdit);
        dateEdit->setMinimumDate(p.minimum);
        dateEdit->setDate(p.date);
        dateEdit->setToolTip(p.toolTip);
    }
    dateChanged();
}

void WgtReadMeters::dateChanged()
{
    DbSession::ensureDefault();   // a session lost since the last action is replaced first
    // The wait cursor and the status message are restored whether the load succeeds or not.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    showStatus(QStringLiteral("正在读取数据……"), 0);
    tableWgt->setRowCount(0);
    const bool ok = loadReadings(false);
    showStatus(ok ? QStringLiteral("读取OK") : QStringLiteral("读取失败"), ok ? 1000 : 5000);
    QApplication::restoreOverrideCursor();
}

bool WgtReadMeters::loadReadings(bool allMeters)
{
    if (!curRadio)
        return true;
    // Signals are blocked so filling cells never runs tableWgtcellChanged. Sorting is off so rows
    // stay at the indexes used below.
    const QSignalBlocker blocker(tableWgt);
    tableWgt->setSortingEnabled(false);
    tableWgt->setRowCount(0);
    // The loaded date, not the editor's current one, is what computeAmounts and saveData use,
    // since the editor can change after loading.
    loadedDate = dateEdit->date();

    const Statement s = gridStatement(curRadio->property("name").toString(), curRadio->property("group").toString(),
                                      loadedDate, linePattern->text(), allMeters);
    myQuery.sql = s.sql;
    myQuery.boundValues = s.values;
    const bool ok = myQuery.fillTableWidget(tableWgt);
    if (!ok) {
        // A failed fill leaves an empty grid whose headers and hidden columns are set again.
        tableWgt->setRowCount(0);
        setGridHeaders();
        return false;
    }

    for (int row = 0; row < tableWgt->rowCount(); ++row) {
        if (QTableWidgetItem *code = tableWgt->item(row, ReadingBook::ColSortCode))
            tableWgt->setItem(row, ReadingBook::ColSortCode, new SortCodeItem(*code));
        QTableWidgetItem *cur = tableWgt->item(row, ColCurrent);
        // A current cell is created when the query gave none, so every row has a place to keep its
        // state.
        if (!cur) {
            cur = new QTableWidgetItem;
            tableWgt->setItem(row, ColCurrent, cur);
        }
        cur->setFont(boldFont);
        const QString charged = cellText(row, ColChargeDate);
        const QString kind = cellText(row, ColKind);
        // Rows start as loaded. A charge date locks the row, and so does a kind other than a
        // reading; an empty kind means no stored row on the date.
        cur->setData(StateRole, RowLoaded);
        if (!charged.isEmpty()) {
            cur->setToolTip(QStringLiteral("收取:") + charged + QStringLiteral("，流水号:") + cellText(row, ColSerial));
            cur->setForeground(greenColour);
            // With no flags the cell can be neither selected nor edited.
            cur->setFlags(Qt::NoItemFlags);
            cur->setData(StateRole, RowLocked);
        } else if (!kind.isEmpty() && kind != QStringLiteral("抄表")) {
            // A meter change or an opening reading of the date is not a reading of this screen.
            cur->setToolTip(QStringLiteral("“") + kind + QStringLiteral("”记录，不能在抄表中修改或删除"));
            cur->setForeground(greenColour);
            cur->setFlags(Qt::NoItemFlags);
            cur->setData(StateRole, RowLocked);
        }
        // Stored amounts are shown with the fee's decimals, like computed ones.
        for (int c : {int(ColAmount), int(ColSurcharge)}) {
            if (QTableWidgetItem *item = tableWgt->item(row, c)) {
                const qint64 cents = yuanTextToCents(item->text());
                item->setData(CentsRole, cents);
                if (!item->text().isEmpty())
                    item->setText(Decimal{cents, 2}.rescaled(feeDecimals()).toString());
            }
        }
    }
    applyColumnVisibility();
    // Rows are sorted ascending by sort code, or by property code when the sort-code column is
    // hidden.
    tableWgt->horizontalHeader()->setSortIndicator(noSortNumber ? ReadingBook::ColCode : ReadingBook::ColSortCode, Qt::AscendingOrder);
    // Sorting stays off while readings are typed in add or edit mode.
    tableWgt->setSortingEnabled(mode == ModeBrowse || mode == ModeDelete);
    return true;
}

WgtReadMeters::RowState WgtReadMeters::rowState(int row) const
{
    const QTableWidgetItem *cur = tableWgt->item(row, ColCurrent);
    // A row without a current cell counts as loaded.
    return cur ? RowState(cur->data(StateRole).toInt()) : RowLoaded;
}

// The state and colour are changed together. Saved and locked keep their tooltip, and loaded
// changes only the role.
void WgtReadMeters::markRow(int row, RowState state)
{
    QTableWidgetItem *cur = tableWgt->item(row, ColCurrent);
    if (!cur)
        return;
    cur->setData(StateRole, state);
    switch (state) {
    case RowEdited:
        cur->setForeground(blueColour);
        cur->setToolTip(QString());
        break;
    case RowAbnormal:
        cur->setForeground(redColour);
        cur->setToolTip(QString());
        break;
    case RowInvalid:
        cur->setForeground(redColour);
        cur->setToolTip(QStringLiteral("本期数必须是不带小数的整数"));
        break;
    case RowSaved:
        cur->setForeground(blackColour);
        break;
    case RowLocked:
        cur->setForeground(greenColour);
        break;
    case RowLoaded:
        break;
    }
}

void WgtReadMeters::tableWgtcellChanged(int row, int column)
{
    if (column != ColCurrent)
        return;
    // The flag lets saveData and cancelInput know something was typed; updateButtons clears it on
    // each mode change.
    dataModified = true;
    // Blocked so the cells written below do not call this slot again.
    const QSignalBlocker blocker(tableWgt);

    // Missing cells are created read-only, since only the current reading is typed.
    auto setCell = [&](int c, const QString &text) {
        QTableWidgetItem *item = tableWgt->item(row, c);
        if (!item) {
            item = new QTableWidgetItem;
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            tableWgt->setItem(row, c, item);
        }
        item->setText(text);
        return item;
    };

    qint64 current = 0;
    const MeterRules::ReadingInput input = MeterRules::parseReading(cellText(row, ColCurrent), &current);
    // An invalid reading clears usage and amounts and sets their cents to 0, so no stale amount
    // stays with the row; saveData refuses such rows.
    if (input == MeterRules::ReadingInput::Invalid) {
        markRow(row, RowInvalid);
        setCell(ColUsage, QString());
        for (int c : {int(ColRate), int(ColAmount), int(ColSurRate), int(ColSurcharge)})
            setCell(c, QString())->setData(CentsRole, 0);
        return;
    }
    // The previous usage goes in too, for checkUsage to judge whether this usage is abnormal.
    const MeterRules::UsageCheck check = MeterRules::checkUsage(wholeOf(cellText(row, ColPrevious)), current,
                                                                wholeOf(cellText(row, ColPreviousUsage)));
    QTableWidgetItem *usage = setCell(ColUsage, QString::number(check.usage));
    markRow(row, check.abnormal ? RowAbnormal : RowEdited);
    // The fonts change only when they differ. A bold usage marks a reading not yet saved, and
    // saveData sets it back.
    if (tableWgt->item(row, ColCurrent)->font() != boldFont)
        tableWgt->item(row, ColCurrent)->setFont(boldFont);
    if (usage->font() != boldFont)
        usage->setFont(boldFont);
    computeAmounts(row, check.usage);
}

void WgtReadMeters::computeAmounts(int row, qint64 usage)
{
    const int d = feeDecimals();
    const QString type = cellText(row, ColType);
    const int floor = cellText(row, ColFloor).toInt();
    // The rate depends on the property type, the floor and the loaded date; d is the fee's
    // decimals.
    const MeterRules::Amounts a = MeterRules::amountsFor(rates, type, floor, loadedDate, usage, d);

    auto cell = [&](int c) {
        QTableWidgetItem *item = tableWgt->item(row, c);
        if (!item) {
            item = new QTableWidgetItem;
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            tableWgt->setItem(row, c, item);
        }
        return item;
    };

    qint64 surcharge = a.surchargeCents;
    QString surchargeText = MeterRules::amountText(usage, a.surRate, d);
    // The deposit rule applies only when a rate was found and the rule is on for this site and
    // surcharge name.
    if (a.rateFound && MeterRules::depositRuleOn(siteDb, installSettings().depositRuleSiteSuffix, feeFJName)) {
        bool recorded = false;
        qint64 held = 0;
        QTableWidgetItem *sur = cell(ColSurcharge);
        MeterRules::depositFacts(QSqlDatabase::database(), cellText(row, ReadingBook::ColCode),
                                 curRadio->property("name").toString(), &recorded, &held);
        qint64 deposit = 0;
        if (!recorded) {
            // The deposit found once for a row is kept with it until the grid is reloaded.
            if (sur->toolTip().startsWith(QStringLiteral("押金"))) {
                deposit = sur->data(DepositRole).toLongLong();
            } else if (held != 0) {
                deposit = held;
                sur->setToolTip(QStringLiteral("押金:") + Decimal{deposit, 2}.rescaled(d).toString()
                                + QStringLiteral("元"));
                sur->setData(DepositRole, deposit);
            }
        }
        // With a deposit, the surcharge comes from depositSurchargeCents using the current reading
        // rather than the usage. A zero surcharge shows an empty cell.
        if (!recorded && deposit != 0) {
            qint64 current = 0;
            MeterRules::parseReading(cellText(row, ColCurrent), &current);
            surcharge = MeterRules::depositSurchargeCents(a.surRate, current, deposit, d, a.surchargeCents);
            surchargeText = surcharge == 0 ? QString() : MeterRules::amountText(current, a.surRate, d);
        }
    }

    // Without a rate the rate cells show "0".
    cell(ColRate)->setText(a.rateFound ? MeterRules::rateText(a.rate) : QStringLiteral("0"));
    QTableWidgetItem *amount = cell(ColAmount);
    amount->setText(MeterRules::amountText(usage, a.rate, d));
    // The save sends CentsRole, not the text.
    amount->setData(CentsRole, a.amountCents);
    cell(ColSurRate)->setText(a.rateFound ? MeterRules::rateText(a.surRate) : QStringLiteral("0"));
    QTableWidgetItem *sur = cell(ColSurcharge);
    sur->setText(surchargeText);
    sur->setData(CentsRole, surcharge);
}

bool WgtReadMeters::saveData()
{
    SaveRequest request;
    request.mode = SaveMode(mode);
    request.meterName = curRadio ? curRadio->property("name").toString() : QString();
    request.date = loadedDate;
    request.user = curUser;
    request.module = windowTitle();
    // The module falls back to the parent's title when this widget has none.
    if (request.module.isEmpty() && parentWidget())
        request.module = parentWidget()->windowTitle();

    QList<int> edited;
    if (mode == ModeAdd || mode == ModeEdit) {
        // With nothing typed the save succeeds and writes nothing.
        if (!dataModified)
            return true;
        for (int row = 0; row < tableWgt->rowCount(); ++row) {
            // Any invalid row stops the save; that row is made current so it can be corrected.
            if (rowState(row) == RowInvalid) {
                tableWgt->setCurrentCell(row, ColCurrent);
                MsgBox::warning(this, QStringLiteral("提示"),
                                QStringLiteral("房产%1的本期数“%2”不是整数。抄表读数只能是不带小数的整数，请改正后再保存。")
                                    .arg(cellText(row, ReadingBook::ColCode), cellText(row, ColCurrent)));
                return false;
            }
        }
        for (int row = 0; row < tableWgt->rowCount(); ++row) {
            // One question covers every abnormal row; No cancels the save, and Yes leaves the loop
            // so it is asked once.
            if (rowState(row) == RowAbnormal && !cellText(row, ColUsage).isEmpty()) {
                if (MsgBox::question(this, QStringLiteral("提示"),
                                     QStringLiteral("红色表示数据（用量负数或过大）异常，是否继续保存？"),
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
                    != QMessageBox::Yes)
                    return false;
                break;
            }
        }
        for (int row = 0; row < tableWgt->rowCount(); ++row) {
            const RowState state = rowState(row);
            // Only edited or abnormal rows are sent, so rows already saved are not sent again
            // unless retyped.
            if (state != RowEdited && state != RowAbnormal)
                continue;
            edited << row;
            EditedRow r;
            r.realtyCode = cellText(row, ReadingBook::ColCode);
            r.position = cellText(row, ReadingBook::ColPosition);
            // The load gives a kind only to a meter that has a row on the date.
            r.stored = !cellText(row, ColKind).isEmpty();
            // The previous reading the usage was computed from, for the save to check again.
            r.previousDate = QDate::fromString(cellText(row, ColPreviousDate), Qt::ISODate);
            r.previousReading = wholeOf(cellText(row, ColPrevious));
            MeterRules::parseReading(cellText(row, ColCurrent), &r.reading);
            // Commas are removed first, since toLongLong returns 0 for a text such as 1,200.
            r.usage = cellText(row, ColUsage).remove(QLatin1Char(',')).toLongLong();
            r.rate = cellText(row, ColRate);
            r.surRate = cellText(row, ColSurRate);
            // A row without an amount cell sends 0 cents.
            r.amountCents = tableWgt->item(row, ColAmount) ? tableWgt->item(row, ColAmount)->data(CentsRole).toLongLong() : 0;
            r.surchargeCents = tableWgt->item(row, ColSurcharge)
                                   ? tableWgt->item(row, ColSurcharge)->data(CentsRole).toLongLong()
                                   : 0;
            request.rows << r;
        }
    } else if (mode == ModeDelete) {
        // Delete sends every unlocked row as a pair of property code and position; charged rows
        // and rows of another kind are kept out.
        for (int row = 0; row < tableWgt->rowCount(); ++row)
            if (rowState(row) != RowLocked)
                request.loadedRows << qMakePair(cellText(row, ReadingBook::ColCode), cellText(row, ReadingBook::ColPosition));
    } else {
        // Browse and the other modes save nothing and succeed.
        return true;
    }

    const TxResult result = ReadingBook::save(QSqlDatabase::database(), request);
    if (!result.ok) {
        MsgBox::critical(this, QStringLiteral("错误"), result.message);
        return false;
    }
    {
        // Resetting the fonts changes cell data, so signals are blocked. The usage font returns to
        // the rate cell's plain font, and rows turn black.
        const QSignalBlocker blocker(tableWgt);
        for (int row : qAsConst(edited)) {
            if (QTableWidgetItem *usage = tableWgt->item(row, ColUsage))
                if (usage->font() == boldFont && tableWgt->item(row, ColRate))
                    usage->setFont(tableWgt->item(row, ColRate)->font());
            markRow(row, RowSaved);
        }
    }
    // Said where it is seen: a save that says nothing looks like one that did nothing.
    MsgBox::information(this, QStringLiteral("信息"), operationWord(request.mode) + QStringLiteral("保存成功！"));
    return true;
}

bool WgtReadMeters::checkAdd()
{
    if (!curRadio) {
        // The warning has no parent widget.
        MsgBox::warning(nullptr, QStringLiteral("提醒"), QStringLiteral("没有选择可抄之仪表"));
        return false;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    showStatus(QStringLiteral("正在读取数据……"), 0);
    // Add reloads the grid with allMeters set, unlike the reloads from the date and from cancel.
    const bool ok = loadReadings(true);
    showStatus(ok ? QStringLiteral("读取数据OK，等待操作!") : QStringLiteral("读取失败"), 2000);
    QApplication::restoreOverrideCursor();
    return ok;
}

bool WgtReadMeters::checkEdit()
{
    if (!curRadio) {
        MsgBox::warning(nullptr, QStringLiteral("提醒"), QStringLiteral("没有选择可抄之仪表"));
        return false;
    }
    return true;
}

bool WgtReadMeters::checkDele()
{
    // Delete needs exactly what edit needs: a chosen meter.
    return checkEdit();
}

void WgtReadMeters::checkCurrent()
{
    // Any loaded row counts as a current one.
    hasCurrent = tableWgt->rowCount() > 0;
}

void WgtReadMeters::updateButtons()
{
    pbSum->setEnabled(mode == ModeBrowse);
    const bool editing = mode == ModeAdd || mode == ModeEdit;
    tableWgt->setEditTriggers(editing ? QAbstractItemView::AllEditTriggers : QAbstractItemView::NoEditTriggers);
    // Rows keep their places while readings are typed.
    tableWgt->setSortingEnabled(!editing);
    // Each mode change starts with nothing typed.
    dataModified = false;
}

void WgtReadMeters::cancelInput()
{
    // Cancel reloads only when something was typed, which drops the typed readings.
    if (dataModified)
        loadReadings(false);
}

// Each column is summed from its text at six decimals, and cells that do not parse are skipped.
// Cells 12.5 and 7.25 give 19750000 units, shown as 19.75 at two decimals. Readings and usage are
// shown at one decimal, money at the fee's decimals.
void WgtReadMeters::slotMySum()
{
    const int d = feeDecimals();
    auto sum = [&](int column) {
        qint64 units = 0;   // at six decimals
        for (int row = 0; row < tableWgt->rowCount(); ++row) {
            bool ok = false;
            const Decimal v = decimalFromText(cellText(row, column), &ok);
            if (ok)
                units += v.rescaled(6).units;
        }
        return Decimal{units, 6};
    };
    const QString text = QStringLiteral("本期总表数：") + sum(ColCurrent).rescaled(1).toString()
                         + QStringLiteral("\t\n本期总用量：") + sum(ColUsage).rescaled(1).toString()
                         + QStringLiteral("\t\n本期总费用：") + sum(ColAmount).rescaled(d).toString()
                         + QStringLiteral("\t\n附加总费用：") + sum(ColSurcharge).rescaled(d).toString();
    MsgBox::information(this, QStringLiteral("信息"), text, QMessageBox::Ok);
}
