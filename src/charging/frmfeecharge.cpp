/*
 * Loads a property's chargeable fees and meter readings into a QTableWidget and keeps amounts,
 * periods and discounts current while the cashier ticks rows and edits cells. It saves the
 * selected rows as one business, rearranges the table into a receipt for printing and rebuilds a
 * stored business for a reprint. load fills rows through feeQuery from FeeLoad statements.
 * prepareFeeRows and loadMeterRows then lock cells, set period starts and record in m_loaded what
 * the save checks again. tableWgtFeeItemChanged handles each edited column with signals blocked
 * and ends in sumSelected. print arranges the rows once per load, guarded by receiptPrepared, and
 * loadByBusinessNo clears that flag.
 */
#include "charging/frmfeecharge.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include "charging/businessnumber.h"
#include "charging/feecalc.h"
#include "charging/feeloadsql.h"
#include "foundation/appstate.h"
#include "foundation/msgbox.h"
#include "foundation/myitemdelegatedate.h"
#include "foundation/mysqlquery.h"
#include "foundation/mytools.h"
#include "connection/sqlerrortext.h"
#include "foundation/statusline.h"
#include "property/realtylookup.h"

using namespace FeeReceipt;

namespace {

// Runs the statement on the default connection and returns column 0 of the first row. On a failed
// query or an empty result it returns an invalid QVariant and sets *found to false, so callers can
// tell a missing row from a null value.
QVariant firstValue(const SqlStatement &s, bool *found = nullptr)
{
    QSqlQuery q;
    q.prepare(s.sql);
    for (const QVariant &v : s.values)
        q.addBindValue(v);
    const bool ok = q.exec() && q.next();
    if (found)
        *found = ok;
    return ok ? q.value(0) : QVariant();
}

} // namespace

FrmFeeCharge::FrmFeeCharge(QString modeName, QPrinter *printer, QWidget *parent)
    : ClsMoneyFrm(modeName, printer, parent)
{
    // The lookup is deleted in the destructor together with feeQuery.
    realtyInfo = new RealtyLookup(this, QString());

    QHBoxLayout *head = receiptHeadRow();
    createItemTable(QStringLiteral("twchargeMoney"));
    const QStringList titles{
        QStringLiteral("费用名称"), QStringLiteral("起"), QStringLiteral("止"), QStringLiteral("单价"),
        QStringLiteral("数量"), QStringLiteral("费用额"), QStringLiteral("备注/优惠"), QStringLiteral("附加价"),
        QStringLiteral("附加额"), QStringLiteral("优惠额"), QStringLiteral("优惠活动"), QStringLiteral("计费方式"),
        QStringLiteral("费用性质"), QStringLiteral("保留小数"), QStringLiteral("费率生效日"), QStringLiteral("仪表名称"),
        QStringLiteral("附加费名"), QStringLiteral("顺序"), QStringLiteral("手工优惠"), QStringLiteral("计量单位"),
        QStringLiteral("优惠显示")};
    tableWgtFee->setColumnCount(FeeReceipt::ColumnCount);
    tableWgtFee->setHorizontalHeaderLabels(titles);
    // The default widths are applied only while the first column is narrower than 110 pixels, and
    // they cover the first 11 columns only.
    if (tableWgtFee->columnWidth(0) < 110) {
        const int widths[] = {180, 120, 120, 90, 70, 80, 130, 60, 60, 60, 65};
        for (int c = 0; c < 11; ++c)
            tableWgtFee->setColumnWidth(c, widths[c]);
    }
    // One date delegate serves both the start column and the end column.
    auto *dateDelegate = new MyItemDelegateDate(tableWgtFee, true);
    tableWgtFee->setItemDelegateForColumn(FeeReceipt::ColStart, dateDelegate);
    tableWgtFee->setItemDelegateForColumn(FeeReceipt::ColEnd, dateDelegate);

    // The note states itemLimit, the largest number of items one business may take.
    auto *note = new QLabel(QStringLiteral(" 注：最多收取") + QString::number(itemLimit)
                                + QStringLiteral("项。优惠金额(滞纳金）随费用一并收取。按月收取常规，非整数月可修改止日。"),
                            this);
    note->setEnabled(false);
    chbHiddenColumns = new QCheckBox(QStringLiteral("隐藏列"), this);
    auto *foot = new QHBoxLayout;
    foot->addWidget(note);
    foot->addStretch(1);
    foot->addWidget(chbHiddenColumns);

    labUnrated = new QLabel(this);
    labUnrated->setObjectName(QStringLiteral("labUnrated"));
    labUnrated->setWordWrap(true);
    labUnrated->setStyleSheet(QStringLiteral("color: #c00000;"));
    labUnrated->hide();

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(labHeader, 0, Qt::AlignHCenter);
    layout->addLayout(head);
    layout->addWidget(labUnrated);
    layout->addWidget(tableWgtFee, 1);
    layout->addLayout(foot);

    // Applied once before the connection: with the box unchecked, the extra columns start hidden.
    mySlotHideColumns(chbHiddenColumns->isChecked());
    connect(chbHiddenColumns, &QCheckBox::toggled, this, &FrmFeeCharge::mySlotHideColumns);
    // Every rule that runs while the cashier works starts from cellChanged.
    connect(tableWgtFee, &QTableWidget::cellChanged, this, &FrmFeeCharge::tableWgtFeeItemChanged);

    endDayMinusOne = false;
    sumMoney = 0;

    // Fills append rows at the bottom; the listed columns are read-only and the money columns are
    // shown as money.
    feeQuery = new MySqlQuery;
    feeQuery->showZero = false;
    feeQuery->insertAtTop = false;
    feeQuery->shadeReadOnly = false;
    feeQuery->readOnlyColumns = QStringList{
        QStringLiteral("起"), QStringLiteral("止"), QStringLiteral("单价"), QStringLiteral("数量"),
        QStringLiteral("费用额"), QStringLiteral("备注"), QStringLiteral("费率生效日"), QStringLiteral("附加单价"),
        QStringLiteral("附加额"), QStringLiteral("计费方式"), QStringLiteral("费用性质"), QStringLiteral("仪表名称"),
        QStringLiteral("附加费名"), QStringLiteral("手工优惠"), QStringLiteral("计量单位"), QStringLiteral("显示方式")};
    // The meter query names its amounts 费用金额 and 优惠金额: they show as money as well.
    feeQuery->moneyColumns = QStringList{QStringLiteral("费用额"), QStringLiteral("附加额"), QStringLiteral("优惠额"),
                                         QStringLiteral("费用金额"), QStringLiteral("优惠金额")};
    for (const char *name : {"起", "止", "数量", "单价", "备注"})
        feeQuery->setColumnAlignment(QString::fromUtf8(name), Qt::AlignCenter);

    // The setting is read once per frame; a missing row or a failed query leaves endDayMinusOne
    // false.
    bool found = false;
    const QVariant setting = firstValue(FeeLoad::endDayMinusOneStatement(siteDb), &found);
    endDayMinusOne = found && FeeCalc::endDayMinusOneFromSetting(setting);
}

FrmFeeCharge::~FrmFeeCharge()
{
    delete realtyInfo;
    delete feeQuery;
}

// ---- cells ----

QDate FrmFeeCharge::cellDate(int row, int column) const
{
    // A missing cell or text that does not parse as yyyy-M-d gives an invalid date.
    const QTableWidgetItem *item = tableWgtFee->item(row, column);
    if (!item)
        return QDate();
    const QVariant v = item->data(Qt::DisplayRole);
    if (v.type() == QVariant::Date || v.type() == QVariant::DateTime)
        return v.toDate();
    return QDate::fromString(v.toString().trimmed(), QStringLiteral("yyyy-M-d"));
}

void FrmFeeCharge::setCellText(int row, int column, const QString &text)
{
    cell(row, column)->setData(Qt::DisplayRole, text);
}

void FrmFeeCharge::setCellDate(int row, int column, const QDate &date)
{
    // An invalid date is stored as an empty string, so the cell shows blank.
    cell(row, column)->setData(Qt::DisplayRole, date.isValid() ? QVariant(date) : QVariant(QString()));
}

bool FrmFeeCharge::isSelected(int row) const
{
    // Any state other than Unchecked, partial included, counts as selected.
    const QTableWidgetItem *item = tableWgtFee->item(row, FeeReceipt::ColName);
    return item && item->checkState() != Qt::Unchecked;
}

bool FrmFeeCharge::isChecked(int row, int column) const
{
    const QTableWidgetItem *item = tableWgtFee->item(row, column);
    // Unlike isSelected, this needs a check role on the cell and a full Checked state; cells
    // without a check role are never checked.
    return item && item->data(Qt::CheckStateRole).isValid() && item->checkState() == Qt::Checked;
}

void FrmFeeCharge::setSelected(int row, bool selected)
{
    if (QTableWidgetItem *item = tableWgtFee->item(row, FeeReceipt::ColName))
        item->setCheckState(selected ? Qt::Checked : Qt::Unchecked);
}

void FrmFeeCharge::lockCell(int row, int column, bool locked)
{
    setItemEditable(cell(row, column), !locked);
}

bool FrmFeeCharge::isLocked(int row, int column) const
{
    const QTableWidgetItem *item = tableWgtFee->item(row, column);
    // A missing cell counts as locked.
    return !item || !(item->flags() & Qt::ItemIsEditable);
}

bool FrmFeeCharge::sameFeeAbove(int row) const
{
    // A row whose name equals the row above is a later rate version of the same fee.
    return row > 0 && cellText(row - 1, FeeReceipt::ColName) == cellText(row, FeeReceipt::ColName);
}

QDate FrmFeeCharge::nextStartOf(int row) const
{
    const QTableWidgetItem *item = tableWgtFee->item(row, FeeReceipt::ColEnd);
    // The true next period start is kept in the end cell's tooltip role. The shown end may be a
    // day earlier when endDayMinusOne is set, so chaining and the save use this value instead.
    return item ? item->data(Qt::ToolTipRole).toDate() : QDate();
}

// The header choice applies to this one fill and is reset to true afterwards, so a later fill sets
// headers unless told otherwise.
bool FrmFeeCharge::fill(const SqlStatement &statement, bool setHeaders)
{
    feeQuery->sql = statement.sql;
    feeQuery->boundValues = statement.values;
    feeQuery->setHeaders = setHeaders;
    const bool ok = feeQuery->fillTableWidget(tableWgtFee);
    feeQuery->setHeaders = true;
    return ok;
}

void FrmFeeCharge::showOwner(const QString &realtyCode)
{
    labRealInfo->setText(QStringLiteral("业主：") + realtyCode + QStringLiteral("，") + realtyInfo->customerName
                         + QStringLiteral("，") + QString::number(realtyInfo->area, 'g', 6) + QStringLiteral("㎡"));
}

// ---- load ----

void FrmFeeCharge::mySlotHideColumns(bool checked)
{
    // checked means show. The two surcharge columns join the list only in 代收 mode, so in other
    // modes this slot leaves them as they are and print hides and shows them itself.
    QList<int> columns{FeeReceipt::ColMethod, FeeReceipt::ColNature, FeeReceipt::ColDecimals, FeeReceipt::ColVersionDate, FeeReceipt::ColMeterName};
    if (modeName == QStringLiteral("代收"))
        columns << FeeReceipt::ColSurchargePrice << FeeReceipt::ColSurcharge;
    columns << FeeReceipt::ColSurchargeName << FeeReceipt::ColOrder << FeeReceipt::ColManualDiscount << FeeReceipt::ColUnit << FeeReceipt::ColShow;
    for (int c : columns)
        tableWgtFee->setColumnHidden(c, !checked);
}

void FrmFeeCharge::load(QString realtyCode, QString pauseStatus)
{
    sumMoney = 0;
    itemCount = 0;
    // Signals stay blocked for the whole load, so filling and locking cells never runs
    // tableWgtFeeItemChanged; they are unblocked at the end.
    tableWgtFee->blockSignals(true);
    tableWgtFee->clearSpans();
    tableWgtFee->setRowCount(0);
    labLSH->setText(QStringLiteral("№："));
    // Resetting m_loaded keeps the previous property's charges and readings out of the next save's
    // checks.
    m_loaded = FeeSave::Loaded();
    showUnlisted(QString());
    startLoad();

    realtyInfo->load(realtyCode);
    showOwner(realtyCode);

    // An unknown property or a broken load leaves the table empty apart from the owner label.
    if (!realtyInfo->invalid && !loadBroken()) {
        if (fill(FeeLoad::feeRowsStatement(modeName, realtyInfo->realtyType, realtyInfo->floor)))
            prepareFeeRows(realtyInfo->code, pauseStatus);
        // Meter rows exist only in 收费 mode and are appended below the fee rows.
        if (modeName == QStringLiteral("收费") && !loadBroken())
            loadMeterRows(realtyInfo->code);
    }

    // QTableWidget sorts stably, so the last sort by order decides and the earlier sort by method
    // only orders rows that share an order value.
    tableWgtFee->sortItems(FeeReceipt::ColMethod, Qt::AscendingOrder);
    tableWgtFee->sortItems(FeeReceipt::ColOrder, Qt::AscendingOrder);
    operatorName = curUser;
    tableWgtFee->blockSignals(false);
}

void FrmFeeCharge::prepareFeeRows(const QString &realtyCode, const QString &pauseStatus)
{
    // The latest business of every fee of the property, read once: the paid periods, and what
    // the save checks again.
    m_loaded.charges = FeeLoad::lastCharges(realtyCode);
    QMap<QString, QDate> paid;
    for (auto it = m_loaded.charges.constBegin(); it != m_loaded.charges.constEnd(); ++it)
        paid.insert(it.key(), it.value().next);
    const QDate realtyStart = firstValue(FeeLoad::realtyStartStatement(realtyCode)).toDate();
    QList<FeeCalc::UnratedFee> unrated;

    // Every row starts unselected with its cells locked from name to discount. An activity is
    // ticked by default when the row has one, and its cell is locked when it has none.
    for (int row = tableWgtFee->rowCount() - 1; row >= 0; --row) {
        for (int c = FeeReceipt::ColName; c <= FeeReceipt::ColDiscount; ++c)
            lockCell(row, c, true);
        setSelected(row, false);
        if (!cellText(row, FeeReceipt::ColActivity).isEmpty())
            tableWgtFee->item(row, FeeReceipt::ColActivity)->setCheckState(Qt::Checked);
        else
            lockCell(row, FeeReceipt::ColActivity, true);
        const QString nature = cellText(row, FeeReceipt::ColNature);
        // A temporary fee counted in calendar units starts on the work date, and its end follows
        // from its quantity.
        if (nature == FeeCalc::natureTemporary && FeeCalc::isCalendarUnit(cellText(row, FeeReceipt::ColUnit))) {
            setCellDate(row, FeeReceipt::ColStart, workDate);
            computeEndDate(row);
        }
    }

    // Periodic fees: the start of the unpaid period and the rate versions that apply from it.
    int row = 0;
    // Consecutive rows with the same name form one fee's rate versions, [row, end); non-regular
    // fees are passed over whole.
    while (row < tableWgtFee->rowCount()) {
        const QString name = cellText(row, FeeReceipt::ColName);
        int end = row + 1;
        while (end < tableWgtFee->rowCount() && cellText(end, FeeReceipt::ColName) == name)
            ++end;
        if (cellText(row, FeeReceipt::ColNature) != FeeCalc::natureRegular) {
            row = end;
            continue;
        }
        // The unpaid period starts from the fee's last paid next-start, the pause status, the
        // property's start date and the work date.
        const FeeCalc::PeriodStart start =
            FeeCalc::periodStart(paid.value(name), pauseStatus, realtyStart, workDate);
        QList<QDate> dates;
        for (int r = row; r < end; ++r)
            dates << cellDate(r, FeeReceipt::ColVersionDate);
        // kept holds indices within the group. When it is empty, every version of the fee is
        // removed and the fee goes into the unrated note.
        const QList<int> kept = FeeCalc::keptVersions(dates, start.start);
        if (kept.isEmpty())
            unrated << FeeCalc::UnratedFee{name, start.start, dates.value(0), start.editable};
        // Rows are removed from the last to the first so earlier indices stay valid. Example: row
        // 5, end 8, kept {1,2}: only row 5 is removed, old rows 6 and 7 become 5 and 6, and row
        // moves to 7, the next fee.
        for (int i = end - row - 1; i >= 0; --i) {
            if (!kept.contains(i))
                tableWgtFee->removeRow(row + i);
        }
        for (int i = 0; i < kept.size(); ++i) {
            setCellDate(row + i, FeeReceipt::ColStart, start.start);
            // Only the first kept version's start can be edited, and only when periodStart allows
            // it; later versions get their start by chaining.
            lockCell(row + i, FeeReceipt::ColStart, i > 0 || !start.editable);
        }
        row += kept.size();
    }
    // A fee left out is said, not passed over in silence.
    showUnlisted(FeeCalc::unratedFeesNote(unrated, realtyInfo->realtyType));
}

void FrmFeeCharge::showUnlisted(const QString &note)
{
    // The note is kept in unlistedNote as well as shown; an empty note hides the label.
    unlistedNote = note;
    labUnrated->setText(note);
    labUnrated->setVisible(!note.isEmpty());
}

void FrmFeeCharge::loadMeterRows(const QString &realtyCode)
{
    QSqlError columnError;
    // When the setting names no meter column, a warning is shown only if the load is intact and
    // either meter fees exist or the check itself failed. No meter rows are then added.
    if (!FeeLoad::isMeterColumn(meterSummaryColumn, QSqlDatabase::database(), &columnError)) {
        if (!loadBroken() && (!meterFeeMap.isEmpty() || columnError.type() != QSqlError::NoError))
            MsgBox::warning(this, QStringLiteral("警告"), FeeLoad::meterColumnProblem(meterSummaryColumn, columnError));
        return;
    }
    // first is the index of the first meter row, since the fill appends below the fee rows.
    const int first = tableWgtFee->rowCount();
    // The headers are set only after the query succeeded, so a failing one keeps the fee rows.
    if (loadBroken() || !fill(FeeLoad::meterRowsStatement(realtyCode, meterSummaryColumn), false))
        return;
    tableWgtFee->setHorizontalHeaderLabels(feeQuery->columnLabels);
    // The loop stops as soon as the load breaks, leaving the remaining rows unfinished.
    for (int row = tableWgtFee->rowCount() - 1; row >= first && !loadBroken(); --row)
        finishMeterRow(row);
    for (int row = first; row < tableWgtFee->rowCount() && !loadBroken(); ++row) {
        setSelected(row, false);
        // Meter rows are locked from name through activity, so only ticking them changes anything.
        for (int c = FeeReceipt::ColName; c <= FeeReceipt::ColActivity; ++c)
            lockCell(row, c, true);
        // The readings the row stands for, which the save marks and checks again.
        const QString meterName = cellText(row, FeeReceipt::ColMeterName);
        const QString group = FeeSave::meterGroup(cellText(row, FeeReceipt::ColName));
        const SqlStatement s = FeeLoad::groupReadingsStatement(realtyCode, meterName, group,
                                                               cellDate(row, FeeReceipt::ColVersionDate), meterSummaryColumn, false);
        QSqlQuery q;
        q.prepare(s.sql);
        for (const QVariant &v : s.values)
            q.addBindValue(v);
        // Readings are stored under the meter and group key only when their query succeeds; a
        // failure leaves nothing for the save to check.
        if (q.exec())
            m_loaded.readings.insert(FeeSave::Loaded::meterKey(meterName, group), FeeLoad::groupReadingsFromQuery(q));
    }
}

void FrmFeeCharge::finishMeterRow(int row)
{
    const QString meterName = cellText(row, FeeReceipt::ColMeterName);
    const QString group = FeeSave::meterGroup(cellText(row, FeeReceipt::ColName));
    // The meter query puts the earliest and latest reading dates in the activity and version-date
    // columns; the activity column is cleared once the earliest date has been read.
    const QDate earliest = cellDate(row, FeeReceipt::ColActivity);
    const QDate latest = cellDate(row, FeeReceipt::ColVersionDate);
    setCellText(row, FeeReceipt::ColActivity, QString());

    // Both callers have checked meterSummaryColumn against the meter table before the rows.
    QString endReading = firstValue(FeeLoad::endReadingStatement(realtyInfo->code, meterName, group, latest,
                                                                 meterSummaryColumn))
                             .toString();
    // A meter with no end reading shows 0.
    if (endReading.isEmpty())
        endReading = QStringLiteral("0");
    setCellText(row, FeeReceipt::ColEnd, endReading);
    // An empty start is the end reading minus the quantity at the larger scale of the two.
    // Example: end 120.5 and quantity 20 give 1205 − 200 = 1005 at scale 1, that is 100.5, which
    // is then rescaled to whole units.
    if (cellText(row, FeeReceipt::ColStart).isEmpty()) {
        const Decimal start = FeeCalc::decimalFromCell(endReading);
        const Decimal used = FeeCalc::decimalFromCell(cellText(row, FeeReceipt::ColQuantity));
        const int scale = qMax(start.scale, used.scale);
        const Decimal diff{start.rescaled(scale).units - used.rescaled(scale).units, scale};
        setCellText(row, FeeReceipt::ColStart, diff.rescaled(0).toString());
    }
    MyTools tools;
    // Both dates are moved back by meterMonthDay days before the period text is built.
    setCellText(row, FeeReceipt::ColRemark, tools.periodText(earliest.addDays(-meterMonthDay), latest.addDays(-meterMonthDay)));
}

// ---- the rules while the cashier works ----

void FrmFeeCharge::computeRowAmount(int row)
{
    // The amount is quantity times price times the method factor, which for area methods may use
    // the exact area, at the row's decimals; an overflow leaves the amount blank.
    const int decimals = cellText(row, FeeReceipt::ColDecimals).toInt();
    const FeeCalc::RowAmount a = FeeCalc::rowAmount(
        FeeCalc::decimalFromCell(cellText(row, FeeReceipt::ColQuantity)), FeeCalc::priceFromText(cellText(row, FeeReceipt::ColPrice)),
        FeeCalc::methodFactor(cellText(row, FeeReceipt::ColMethod), realtyInfo->areaExact), decimals);
    setCellText(row, FeeReceipt::ColAmount, a.overflow ? QString() : a.text);
}

void FrmFeeCharge::computeEndDate(int row)
{
    const QString nature = cellText(row, FeeReceipt::ColNature);
    const Decimal quantity = FeeCalc::decimalFromCell(cellText(row, FeeReceipt::ColQuantity));
    // Regular fees billed by time, not by meter, get their end from the start and the quantity.
    // The shown end may be one day earlier, while the exact next start goes into the tooltip.
    // Temporary calendar-unit fees compute their end directly, and any other row is left as it is.
    if (nature == FeeCalc::natureRegular && cellText(row, FeeReceipt::ColMethod) != FeeCalc::methodMeter) {
        const QDate start = FeeCalc::effectiveStart(cellDate(row, FeeReceipt::ColStart), workDate);
        const QDate next = FeeCalc::nextPeriodStart(start, quantity);
        setCellDate(row, FeeReceipt::ColEnd, FeeCalc::shownEnd(next, endDayMinusOne));
        tableWgtFee->item(row, FeeReceipt::ColEnd)->setData(Qt::ToolTipRole, next.isValid() ? QVariant(next) : QVariant());
    } else if (nature == FeeCalc::natureTemporary && FeeCalc::isCalendarUnit(cellText(row, FeeReceipt::ColUnit))) {
        setCellDate(row, FeeReceipt::ColEnd, FeeCalc::temporaryEnd(cellDate(row, FeeReceipt::ColStart), quantity, cellText(row, FeeReceipt::ColUnit)));
    }
}

void FrmFeeCharge::applyDiscount(int row)
{
    // The activity's effect depends on whether its box is ticked and on the display mode; each of
    // the amount, the discount and the remark is written only when the effect asks for it.
    const FeeCalc::ActivityEffect e = FeeCalc::activityEffect(
        cellText(row, FeeReceipt::ColActivity), isChecked(row, FeeReceipt::ColActivity), cellText(row, FeeReceipt::ColShow),
        FeeCalc::decimalFromCell(cellText(row, FeeReceipt::ColQuantity)), FeeCalc::priceFromText(cellText(row, FeeReceipt::ColPrice)),
        FeeCalc::methodFactor(cellText(row, FeeReceipt::ColMethod), realtyInfo->areaExact), cellText(row, FeeReceipt::ColDecimals).toInt());
    if (e.setAmount)
        setCellText(row, FeeReceipt::ColAmount, e.amount);
    if (e.setDiscount)
        setCellText(row, FeeReceipt::ColDiscount, e.discount);
    if (e.setRemark)
        setCellText(row, FeeReceipt::ColRemark, e.remark);
}

void FrmFeeCharge::chainNextVersion(int row)
{
    const int below = row + 1;
    // Chaining applies only when the next row is another version of the same fee.
    if (below >= tableWgtFee->rowCount() || cellText(below, FeeReceipt::ColName) != cellText(row, FeeReceipt::ColName))
        return;
    const QDate next = nextStartOf(row);
    // The next version starts where this one's period ends; chainAdvice warns when that start
    // conflicts with the version's effective date.
    setCellDate(below, FeeReceipt::ColStart, next);
    const QString advice = FeeCalc::chainAdvice(next, cellDate(below, FeeReceipt::ColVersionDate));
    if (!advice.isEmpty())
        MsgBox::warning(this, QStringLiteral("提醒"), advice);
    // Every later version of the fee is unselected: its start has just moved.
    for (int r = below; r < tableWgtFee->rowCount() && cellText(r, FeeReceipt::ColName) == cellText(row, FeeReceipt::ColName); ++r) {
        setSelected(r, false);
        lockCell(r, FeeReceipt::ColDiscount, true);
        lockCell(r, FeeReceipt::ColQuantity, true);
        // Versions after the first one below lose their start as well, because it depends on the
        // version before them.
        if (r > below)
            setCellDate(r, FeeReceipt::ColStart, QDate());
    }
}

void FrmFeeCharge::sumSelected()
{
    qint64 total = 0;
    int count = 0;
    for (int row = 0; row < tableWgtFee->rowCount(); ++row) {
        // Hidden rows are left out even when ticked; each counted row adds its amount plus
        // surcharge less discount, in cents.
        if (!isSelected(row) || tableWgtFee->isRowHidden(row))
            continue;
        total += FeeCalc::rowNetCents(cellText(row, FeeReceipt::ColAmount), cellText(row, FeeReceipt::ColSurcharge), cellText(row, FeeReceipt::ColDiscount));
        ++count;
    }
    sumMoney = total;
    itemCount = count;
    emit signalSumFee(total);
}

void FrmFeeCharge::tableWgtFeeItemChanged(int row, int column)
{
    // Signals are blocked so this handler's own cell writes do not call it again; the
    // refused-discount warning waits until they are unblocked.
    tableWgtFee->blockSignals(true);
    const QString method = cellText(row, FeeReceipt::ColMethod);
    const QString nature = cellText(row, FeeReceipt::ColNature);
    QString refusedDiscount;   // a typed discount that is no amount
    QString refusal;           // and why
    switch (column) {
    case FeeReceipt::ColName:
        // Ticking a regular time-based fee is checked against the version above it and its start.
        // A refused tick is undone with a warning, and nothing else runs for the row.
        if (isSelected(row)) {
            bool refused = false;
            if (method != FeeCalc::methodMeter) {
                if (nature == FeeCalc::natureRegular) {
                    const FeeCalc::VersionSelection verdict = FeeCalc::versionSelection(
                        sameFeeAbove(row), row > 0 && isSelected(row - 1), cellDate(row, FeeReceipt::ColStart),
                        cellDate(row, FeeReceipt::ColVersionDate));
                    if (verdict != FeeCalc::VersionSelection::Stands) {
                        setSelected(row, false);
                        MsgBox::warning(this, QStringLiteral("错误"),
                                        FeeCalc::versionSelectionMessage(verdict, cellDate(row, FeeReceipt::ColVersionDate)));
                        refused = true;
                    }
                } else if (nature == FeeCalc::natureTemporary
                           && FeeCalc::wholeUnits(FeeCalc::decimalFromCell(cellText(row, FeeReceipt::ColQuantity))) >= 2) {
                    lockCell(row, FeeReceipt::ColStart, false);
                    lockCell(row, FeeReceipt::ColEnd, false);
                }
                if (!refused) {
                    // Meter rows skip this: their quantity stays locked and their amount stays as
                    // loaded.
                    lockCell(row, FeeReceipt::ColQuantity, false);
                    tableWgtFee->setCurrentCell(row, FeeReceipt::ColQuantity);
                    computeRowAmount(row);
                    computeEndDate(row);
                }
            }
            if (!refused) {
                if (!cellText(row, FeeReceipt::ColActivity).isEmpty())
                    applyDiscount(row);
                // Only fees marked Y for manual discount unlock the discount cell.
                if (cellText(row, FeeReceipt::ColManualDiscount) == QStringLiteral("Y"))
                    lockCell(row, FeeReceipt::ColDiscount, false);
            }
        } else {
            // Unticking locks quantity and discount again but leaves the amount in place;
            // sumSelected drops the row from the total.
            lockCell(row, FeeReceipt::ColQuantity, true);
            lockCell(row, FeeReceipt::ColDiscount, true);
        }
        break;
    case FeeReceipt::ColStart:
        if (isSelected(row))
            computeEndDate(row);
        break;
    case FeeReceipt::ColEnd: {
        // A typed end is turned back into the next period start and stored in the tooltip, with
        // endDayMinusOne taken into account.
        const QDate next = FeeCalc::nextStartFromShownEnd(cellDate(row, FeeReceipt::ColEnd), endDayMinusOne);
        tableWgtFee->item(row, FeeReceipt::ColEnd)->setData(Qt::ToolTipRole, next.isValid() ? QVariant(next) : QVariant());
        break;
    }
    case FeeReceipt::ColQuantity:
        // A fractional quantity on a regular fee unlocks the end date, as the footer note allows
        // for a non-whole month.
        if (cellText(row, FeeReceipt::ColQuantity).contains(QLatin1Char('.')) && nature == FeeCalc::natureRegular)
            lockCell(row, FeeReceipt::ColEnd, false);
        if (isSelected(row)) {
            computeRowAmount(row);
            computeEndDate(row);
            if (!cellText(row, FeeReceipt::ColActivity).isEmpty())
                applyDiscount(row);
        }
        // Calendar-unit rows recompute their end even when unticked.
        if (FeeCalc::isCalendarUnit(cellText(row, FeeReceipt::ColUnit)))
            computeEndDate(row);
        break;
    case FeeReceipt::ColDiscount: {
        bool amount = true;
        const QString typed = cellText(row, FeeReceipt::ColDiscount);
        // The typed discount is replaced by its normalized text; when it is no amount, the typed
        // text and the reason are kept for the warning below.
        const QString text = FeeCalc::discountText(typed, cellText(row, FeeReceipt::ColDecimals).toInt(), &amount, &refusal);
        setCellText(row, FeeReceipt::ColDiscount, text);
        if (method != FeeCalc::methodMeter)
            setCellText(row, FeeReceipt::ColRemark, FeeCalc::discountRemark(text));
        if (!amount)
            refusedDiscount = typed.trimmed();
        break;
    }
    case FeeReceipt::ColActivity:
        if (isSelected(row))
            applyDiscount(row);
        break;
    default:
        break;
    }
    // After a name, quantity, start or end change, a regular time-based fee passes its next start
    // down to its later versions.
    if (nature == FeeCalc::natureRegular && method != FeeCalc::methodMeter
        && (column == FeeReceipt::ColName || column == FeeReceipt::ColQuantity || column == FeeReceipt::ColStart || column == FeeReceipt::ColEnd))
        chainNextVersion(row);
    // The total is recomputed after every edit, whatever the column.
    sumSelected();
    tableWgtFee->blockSignals(false);
    if (!refusedDiscount.isEmpty()) {
        // As every amount field does: the typed text is named and nothing is taken from it.
        MsgBox::warning(this, QStringLiteral("提示"),
                        QStringLiteral("“%1”的优惠额“%2”%3，请重新输入。")
                            .arg(cellText(row, FeeReceipt::ColName), refusedDiscount, refusal));
        tableWgtFee->setCurrentCell(row, FeeReceipt::ColDiscount);
    }
}

// ---- save ----

QList<FeeSave::ItemRow> FrmFeeCharge::itemRows() const
{
    // Every row is passed, unselected and hidden ones included, and FeeSave::plan decides which
    // ones make up the business.
    QList<FeeSave::ItemRow> rows;
    for (int row = 0; row < tableWgtFee->rowCount(); ++row) {
        FeeSave::ItemRow r;
        r.name = cellText(row, FeeReceipt::ColName);
        r.selected = isSelected(row);
        r.checked = isChecked(row, FeeReceipt::ColName);
        r.hidden = tableWgtFee->isRowHidden(row);
        r.method = cellText(row, FeeReceipt::ColMethod);
        r.nature = cellText(row, FeeReceipt::ColNature);
        r.start = cellDate(row, FeeReceipt::ColStart);
        r.startText = cellText(row, FeeReceipt::ColStart);
        r.startLocked = isLocked(row, FeeReceipt::ColStart);
        r.nextStart = nextStartOf(row);
        r.quantity = cellText(row, FeeReceipt::ColQuantity);
        r.amount = cellText(row, FeeReceipt::ColAmount);
        r.surcharge = cellText(row, FeeReceipt::ColSurcharge);
        r.discount = cellText(row, FeeReceipt::ColDiscount);
        r.meterName = cellText(row, FeeReceipt::ColMeterName);
        r.latestReading = cellDate(row, FeeReceipt::ColVersionDate);
        rows << r;
    }
    return rows;
}

bool FrmFeeCharge::save()
{
    FeeSave::Business business;
    business.realtyCode = realtyInfo->code;
    business.businessType = modeName;
    business.user = curUser;
    business.module = windowTitle();
    business.workDate = workDate;
    QSqlError columnError;
    // A setting that is simply no meter column leaves meterColumn empty and the save goes on; only
    // an error from the server stops it.
    if (FeeLoad::isMeterColumn(meterSummaryColumn, QSqlDatabase::database(), &columnError)) {
        business.meterColumn = meterSummaryColumn;
    } else if (columnError.type() != QSqlError::NoError) {
        // Not a wrong setting: the server could not be asked (the session is gone for good).
        MsgBox::warning(nullptr, QStringLiteral("错误"), sqlErrorText(columnError) + QStringLiteral("这次的业务没有保存。"));
        return false;
    }
    // The plan checks the rows against what the load recorded in m_loaded before any number is
    // drawn.
    const FeeSave::Plan plan = FeeSave::plan(itemRows(), business, m_loaded);
    if (!plan.ok) {
        MsgBox::warning(nullptr, QStringLiteral("错误"), plan.message);
        return false;
    }
    // Inside the business transaction, recheck compares the plan with the stored state again and
    // write stores the rows under the drawn number.
    const BusinessResult r = saveBusiness(
        [&](TxContext &tx, const DrawnNumber &number) { return FeeSave::recheck(tx, plan, business, number); },
        [&](TxContext &tx, const DrawnNumber &number) { return FeeSave::write(tx, number, plan, business); });
    if (!r.ok)
        return false;
    if (r.earlierStored)
        return true;
    showStatusMessage(QStringLiteral("收取操作保存成功"), 2000);
    return true;
}

// ---- receipt ----

QList<Line> FrmFeeCharge::receiptLines(const QList<int> &rows) const
{
    QList<Line> lines;
    for (int row : rows) {
        // Each line copies the text of every column plus the check and selection state of its name
        // cell.
        Line l;
        for (int c = 0; c < FeeReceipt::ColumnCount; ++c)
            l.cells << cellText(row, c);
        l.checked = isChecked(row, FeeReceipt::ColName);
        l.selected = isSelected(row);
        lines << l;
    }
    return lines;
}

void FrmFeeCharge::arrangeReceiptRows()
{
    // The previous blocking state is restored at the end, so a caller that had blocked signals
    // keeps them blocked.
    const bool blocked = tableWgtFee->blockSignals(true);
    QList<int> all;
    for (int row = 0; row < tableWgtFee->rowCount(); ++row)
        all << row;
    // The arrangement is computed from a snapshot, before any item is taken from the table.
    const Arrangement a = arrange(receiptLines(all), extraFeePrintMode);

    const int columns = tableWgtFee->columnCount();
    QList<QList<QTableWidgetItem *>> taken;
    for (int row = 0; row < tableWgtFee->rowCount(); ++row) {
        QList<QTableWidgetItem *> items;
        // takeItem removes the item without deleting it, so it can be put back in a new row.
        for (int c = 0; c < columns; ++c)
            items << tableWgtFee->takeItem(row, c);
        taken << items;
    }
    // Hidden states are read before the rows are cleared, indexed by source row.
    QList<bool> hiddenRows;
    for (int row = 0; row < tableWgtFee->rowCount(); ++row)
        hiddenRows << tableWgtFee->isRowHidden(row);
    QList<bool> used;
    for (int i = 0; i < taken.size(); ++i)
        used << false;

    tableWgtFee->clearSpans();
    tableWgtFee->setRowCount(0);
    tableWgtFee->setRowCount(a.rows.size());
    for (int i = 0; i < a.rows.size(); ++i) {
        const ArrangedRow &ar = a.rows.at(i);
        // The total row gets fresh items, a ticked name of 收款合计 and, from the start column on, the
        // total in Chinese words and in figures, spanning the rest of the row.
        if (ar.kind == ArrangedRow::Total) {
            for (int c = 0; c < columns; ++c)
                tableWgtFee->setItem(i, c, new QTableWidgetItem);
            QTableWidgetItem *name = tableWgtFee->item(i, FeeReceipt::ColName);
            name->setText(QStringLiteral("收款合计"));
            name->setCheckState(Qt::Checked);
            name->setTextAlignment(Qt::AlignCenter);
            MyTools tools;
            tableWgtFee->item(i, FeeReceipt::ColStart)->setText(totalText(tools.moneyToChinese(centsToYuan(sumMoney)), sumMoney));
            if (columns > 2)
                tableWgtFee->setSpan(i, FeeReceipt::ColStart, 1, columns - 1);
            continue;
        }
        for (int c = 0; c < columns; ++c) {
            QTableWidgetItem *source = taken.at(ar.source).at(c);
            if (!source)
                continue;
            // Item rows take back their source's original items; other rows get clones of the
            // visible columns only.
            if (ar.kind == ArrangedRow::Item) {
                tableWgtFee->setItem(i, c, source);
                used[ar.source] = true;
            } else if (!tableWgtFee->isColumnHidden(c)) {
                tableWgtFee->setItem(i, c, source->clone());
            }
        }
        for (auto it = ar.texts.constBegin(); it != ar.texts.constEnd(); ++it)
            setCellText(i, it.key(), it.value());
        // Added lines are marked in the user role, which print uses to split them onto a page of
        // their own.
        if (ar.addedLine)
            tableWgtFee->item(i, FeeReceipt::ColName)->setData(Qt::UserRole, addedLineMark);
        if (ar.spanColumns > 1)
            tableWgtFee->setSpan(i, FeeReceipt::ColStart, 1, ar.spanColumns);
        // Only Item rows take over their source row's hidden state.
        tableWgtFee->setRowHidden(i, ar.kind == ArrangedRow::Item && hiddenRows.value(ar.source));
    }
    // Items of sources that never went back in as an Item are no longer owned by the table and are
    // deleted here.
    for (int s = 0; s < taken.size(); ++s)
        if (!used.at(s))
            qDeleteAll(taken.at(s));
    tableWgtFee->blockSignals(blocked);
    // The flag stops a second arrangement on later prints until loadByBusinessNo clears it.
    receiptPrepared = true;
}

void FrmFeeCharge::print(bool reprint)
{
    // A reprint whose business was not found has nothing to print (not even a total of 0).
    if (reprint && tableWgtFee->rowCount() == 0) {
        QApplication::beep();
        return;
    }
    if (!receiptPrepared) {
        // Shown before arranging because clones copy only visible columns, and the second page
        // reads each added line's discount.
        if (extraFeePrintMode == modeOwnPage)
            tableWgtFee->setColumnHidden(FeeReceipt::ColDiscount, false);
        arrangeReceiptRows();
    }
    // Unchecking runs mySlotHideColumns(false), which hides the extra columns for printing.
    if (chbHiddenColumns->isChecked())
        chbHiddenColumns->setChecked(false);
    const bool agent = modeName == QStringLiteral("代收");
    if (!agent) {
        tableWgtFee->setColumnHidden(FeeReceipt::ColSurchargePrice, true);
        tableWgtFee->setColumnHidden(FeeReceipt::ColSurcharge, true);
    }
    // The discount and activity columns are hidden for printing and shown again at the end.
    tableWgtFee->setColumnHidden(FeeReceipt::ColDiscount, true);
    tableWgtFee->setColumnHidden(FeeReceipt::ColActivity, true);

    if (extraFeePrintMode == modeSameLine || extraFeePrintMode == modeOwnLine) {
        ClsMoneyFrm::print(reprint);
    } else if (extraFeePrintMode == modeOwnPage) {
        auto marked = [this](int row) {
            const QTableWidgetItem *item = tableWgtFee->item(row, FeeReceipt::ColName);
            return item && item->data(Qt::UserRole).toString() == addedLineMark;
        };
        // The first page leaves out the marked added lines; the second shows only them.
        for (int row = 0; row < tableWgtFee->rowCount(); ++row)
            tableWgtFee->setRowHidden(row, marked(row));
        ClsMoneyFrm::print(reprint);
        QList<int> second;
        for (int row = 0; row < tableWgtFee->rowCount(); ++row) {
            tableWgtFee->setRowHidden(row, !marked(row));
            if (marked(row))
                second << row;
        }
        const QList<Line> lines = receiptLines(second);
        const bool blocked = tableWgtFee->blockSignals(true);
        for (int i = 0; i < second.size(); ++i) {
            // On the second page, a ticked line with a non-zero discount gets its remark rewritten
            // by secondPageRemark.
            if (lines.at(i).selected && FeeCalc::centsFromCell(lines.at(i).cell(FeeReceipt::ColDiscount)) != 0)
                setCellText(second.at(i), FeeReceipt::ColRemark, secondPageRemark(lines.at(i)));
        }
        tableWgtFee->blockSignals(blocked);
        // The second page is printed only when its lines add up to a non-zero amount; afterwards
        // the marked rows are hidden again.
        if (secondPageCents(lines) != 0)
            ClsMoneyFrm::print(reprint);
        for (int row = 0; row < tableWgtFee->rowCount(); ++row)
            tableWgtFee->setRowHidden(row, marked(row));
    } else {
        // An unknown mode prints nothing, but the columns are still restored below.
        MsgBox::warning(nullptr, QStringLiteral("警告"),
                        QStringLiteral("发生严重错误，未知附加费用打印方式:") + extraFeePrintMode);
    }

    if (!agent) {
        tableWgtFee->setColumnHidden(FeeReceipt::ColSurchargePrice, false);
        tableWgtFee->setColumnHidden(FeeReceipt::ColSurcharge, false);
    }
    tableWgtFee->setColumnHidden(FeeReceipt::ColDiscount, false);
    tableWgtFee->setColumnHidden(FeeReceipt::ColActivity, false);
}

// ---- reprint ----

bool FrmFeeCharge::loadByBusinessNo(QString &number)
{
    const bool blocked = tableWgtFee->blockSignals(true);
    // Passing false hides the extra columns.
    mySlotHideColumns(false);
    tableWgtFee->clearSpans();
    tableWgtFee->setRowCount(0);
    receiptPrepared = false;
    showUnlisted(QString());

    const BusinessNumber::Parts parts = BusinessNumber::split(number);
    // The date part of the number gets the prefix 20 before it is used as the stored business
    // date.
    const QString date = QStringLiteral("20") + parts.datePart;
    const int serial = parts.serial.toInt();

    QSqlQuery head;
    const SqlStatement h = FeeLoad::businessHeadStatement(date, serial);
    head.prepare(h.sql);
    for (const QVariant &v : h.values)
        head.addBindValue(v);
    // When no head is found, the property lookup and the owner label keep their previous values.
    if (parts.isWellFormed() && head.exec() && head.next()) {
        const QString code = head.value(0).toString();
        realtyInfo->load(code);
        showOwner(code);
        operatorName = head.value(1).toString();
    }

    int meterRows = 0;
    // Meter rows are filled first and counted, then the fee rows are appended below them, so
    // meterRows separates the two kinds.
    if (parts.isWellFormed() && FeeLoad::isMeterColumn(meterSummaryColumn)) {
        fill(FeeLoad::businessMeterRowsStatement(date, serial, meterSummaryColumn));
        meterRows = tableWgtFee->rowCount();
    }
    if (parts.isWellFormed())
        fill(FeeLoad::businessFeeRowsStatement(date, serial));

    for (int row = 0; row < tableWgtFee->rowCount(); ++row) {
        if (row < meterRows) {
            // Meter rows are rebuilt as at load: end reading, missing start and period remark.
            finishMeterRow(row);
        } else {
            const Decimal quantity = FeeCalc::decimalFromCell(cellText(row, FeeReceipt::ColQuantity));
            if (cellText(row, FeeReceipt::ColNature) == FeeCalc::natureRegular) {
                // The stored end column holds the next period start. The start is derived back
                // from it and the quantity, and the end is shown with endDayMinusOne applied.
                const QDate next = cellDate(row, FeeReceipt::ColEnd);
                setCellDate(row, FeeReceipt::ColStart, FeeCalc::periodStartBefore(next, quantity));
                setCellDate(row, FeeReceipt::ColEnd, FeeCalc::shownEnd(next, endDayMinusOne));
            }
            // The price is recomputed from the stored amount, the quantity and the method factor
            // rather than read from the business.
            const qint64 cents = FeeCalc::centsFromCell(cellText(row, FeeReceipt::ColAmount));
            setCellText(row, FeeReceipt::ColPrice,
                        FeeCalc::reprintPriceText(cents, quantity,
                                                  FeeCalc::methodFactor(cellText(row, FeeReceipt::ColMethod), realtyInfo->areaExact)));
            const qint64 discount = FeeCalc::centsFromCell(cellText(row, FeeReceipt::ColDiscount));
            setCellText(row, FeeReceipt::ColRemark,
                        discount != 0 ? QStringLiteral("优惠") + centsToYuanText(discount, false) : QString());
        }
        // Every row is ticked, so sumSelected counts the whole business.
        if (QTableWidgetItem *item = tableWgtFee->item(row, FeeReceipt::ColName))
            item->setCheckState(Qt::Checked);
    }

    bool ok = false;
    // No rows means the number was malformed or nothing was stored under it: a beep, and false.
    if (tableWgtFee->rowCount() > 0) {
        sumSelected();
        // The caller's number is replaced through the reference by its site form, which the label
        // then shows.
        number = BusinessNumber::reprintToSiteNumber(number, lshDateFormat);
        labLSH->setText(QStringLiteral("№：") + number);
        ok = true;
    } else {
        QApplication::beep();
    }
    tableWgtFee->blockSignals(blocked);
    return ok;
}
