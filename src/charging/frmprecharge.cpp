#include "charging/frmprecharge.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSignalBlocker>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include "charging/businessnumber.h"
#include "charging/feecalc.h"
#include "charging/feeloadsql.h"
#include "charging/prechargeload.h"
#include "foundation/appstate.h"
#include "foundation/installsettings.h"
#include "foundation/msgbox.h"
#include "foundation/myitemdelegatedate.h"
#include "connection/sqlerrortext.h"
#include "foundation/statusline.h"
#include "property/realtylookup.h"

using namespace PreCharge;

namespace {

const QString spannedMark = QStringLiteral("SpanedItem");
const QString sameLine = QStringLiteral("主附同行");
// The last text of a 收款 cell that was an amount: a typed text that is none is refused and the
// cell shows this one again.
constexpr int lastPaidRole = Qt::UserRole + 1;

QSqlQuery run(const SqlStatement &s)
{
    QSqlQuery q;
    q.prepare(s.sql);
    for (const QVariant &v : s.values)
        q.addBindValue(v);
    q.exec();
    return q;
}

QString dateText(const QDate &d) { return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : QString(); }
QString money(qint64 cents) { return centsToYuanText(cents, true); }
QString plainMoney(qint64 cents) { return centsToYuanText(cents, false); }
qint64 cents(const QVariant &v)
{
    bool ok = false;
    const Decimal d = decimalFromVariant(v, &ok);
    return ok ? d.rescaled(0).units : 0;
}

} // namespace

FrmPreCharge::FrmPreCharge(QString modeName, QPrinter *printer, QWidget *parent)
    : ClsMoneyFrm(modeName, printer, parent), m_workTable(QStringLiteral("ls"))
{
    QSqlQuery q = run(PreChargeLoad::surchargeNamesStatement());
    while (q.next())
        surchargeNames.insert(q.value(0).toString(), q.value(1).toString());
    q = run(PreChargeLoad::baseUsageStatement());
    baseElectricUsage = q.next() ? PreChargeLoad::baseUsageFromSetting(q.value(0)) : 0;
    realtyInfo = new RealtyLookup(this, QString());
    setupUi();
    skipSpannedColumns = false;
    connect(tableWgtFee, &QTableWidget::cellChanged, this, &FrmPreCharge::tableWgtFeeItemChanged);
}

FrmPreCharge::~FrmPreCharge()
{
    delete realtyInfo;
}

void FrmPreCharge::setupUi()
{
    QHBoxLayout *head = receiptHeadRow();
    createItemTable(QStringLiteral("twPrecharge"));
    tableWgtFee->setColumnCount(PreCharge::ColumnCount);
    tableWgtFee->setHorizontalHeaderLabels(
        {QStringLiteral("费用名称"), QStringLiteral("起止"), QStringLiteral("数量"), QStringLiteral("单价"),
         QStringLiteral("费用"), QStringLiteral("附加单价"), QStringLiteral("附加"), QStringLiteral("小计"),
         QStringLiteral("原存"), QStringLiteral("收款"), QStringLiteral("新存"), QStringLiteral("备注"),
         QStringLiteral("仪表名称"), QStringLiteral("最大抄表"), QStringLiteral("最小抄表"), QStringLiteral("计量单位"),
         QStringLiteral("计费方式"), QStringLiteral("保留小数"), QStringLiteral("费率生效日期")});
    const int widths[] = {135, 120, 80, 80, 80, 0, 65, 90, 80, 90, 80, 140};
    for (int c = 0; c <= PreCharge::ColRemark; ++c)
        if (widths[c] > 0)
            tableWgtFee->setColumnWidth(c, widths[c]);
    if (specialSite())
        tableWgtFee->setColumnWidth(PreCharge::ColRemark, 200);
    for (int c : {int(PreCharge::ColSurchargePrice), int(PreCharge::ColMeterName), int(PreCharge::ColLatest), int(PreCharge::ColEarliest), int(PreCharge::ColUnit),
                  int(PreCharge::ColMethod), int(PreCharge::ColDecimals), int(PreCharge::ColVersionDate)})
        tableWgtFee->setColumnHidden(c, true);
    tableWgtFee->setItemDelegateForColumn(PreCharge::ColRange, new MyItemDelegateDate(tableWgtFee, false));

    QString text = QStringLiteral(" 说明：1、若要退还预存，输入负数；2、附加单价列隐藏。3、表格（含预存信息行）最大") + QStringLiteral("7")
                   + QStringLiteral("行；4、抄表月份判断标准日:") + QString::number(meterMonthDay) + QStringLiteral("日；");
    if (baseElectricUsage > 0)
        text += QStringLiteral("5、") + QStringLiteral(
                    "捆绑电费的公摊、生活垃圾处理要放在电费前且相邻。捆绑费用可数量为0表示不收取，当数量大于1个月时，"
                    "需要业务员决定收取金额；6、结余=收款额-应收小计，优先分配给电费，可手工先输入水费收取金额进行干预(重新输入0取消干预）。");
    auto *note = new QLabel(text, this);
    note->setObjectName(QStringLiteral("labNote"));
    note->setWordWrap(true);
    note->setEnabled(false);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(labHeader, 0, Qt::AlignHCenter);
    layout->addLayout(head);
    layout->addWidget(tableWgtFee, 1);
    layout->addWidget(note, 0);
}

bool FrmPreCharge::specialSite() const
{
    const QString suffix = installSettings().specialSiteSuffix;
    return !suffix.isEmpty() && siteDb.endsWith(suffix);
}

bool FrmPreCharge::separateSurcharges() const
{
    return extraFeePrintMode != sameLine && !surchargeNames.isEmpty();
}

// ---- cells ----

void FrmPreCharge::setText(int row, int column, const QString &text)
{
    cell(row, column)->setData(Qt::DisplayRole, text);
    if (column == PreCharge::ColPaid)
        cell(row, column)->setData(lastPaidRole, text);
}

void FrmPreCharge::lockCell(int row, int column, bool locked)
{
    setItemEditable(cell(row, column), !locked);
}

bool FrmPreCharge::isChecked(int row) const
{
    const QTableWidgetItem *item = tableWgtFee->item(row, PreCharge::ColName);
    return item && item->data(Qt::CheckStateRole).isValid() && item->checkState() == Qt::Checked;
}

void FrmPreCharge::setChecked(int row, bool checked)
{
    cell(row, PreCharge::ColName)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

int FrmPreCharge::appendRow(const QStringList &texts)
{
    const int row = tableWgtFee->rowCount();
    tableWgtFee->insertRow(row);
    for (int c = 0; c < PreCharge::ColumnCount; ++c)
        setText(row, c, c < texts.size() ? texts.at(c) : QString());
    return row;
}

QList<Row> FrmPreCharge::rows() const
{
    QList<Row> list;
    for (int i = 0; i < tableWgtFee->rowCount(); ++i) {
        Row r;
        r.name = cellText(i, PreCharge::ColName);
        r.checked = isChecked(i);
        r.meterName = cellText(i, PreCharge::ColMeterName);
        r.method = cellText(i, PreCharge::ColMethod);
        r.quantity = cellText(i, PreCharge::ColQuantity);
        r.price = cellText(i, PreCharge::ColPrice);
        r.decimals = cellText(i, PreCharge::ColDecimals).toInt();
        r.unit = cellText(i, PreCharge::ColUnit);
        if (const QTableWidgetItem *item = tableWgtFee->item(i, PreCharge::ColRange)) {
            const QVariant v = item->data(Qt::DisplayRole);
            r.start = v.type() == QVariant::Date ? v.toDate()
                                                 : QDate::fromString(v.toString().trimmed(), QStringLiteral("yyyy-M-d"));
        }
        r.feeCents = FeeCalc::centsFromCell(cellText(i, PreCharge::ColFee));
        r.surchargeCents = FeeCalc::centsFromCell(cellText(i, PreCharge::ColSurcharge));
        r.subtotalCents = FeeCalc::centsFromCell(cellText(i, PreCharge::ColSubtotal));
        r.openingCents = FeeCalc::centsFromCell(cellText(i, PreCharge::ColOpening));
        r.paidCents = FeeCalc::centsFromCell(cellText(i, PreCharge::ColPaid));
        r.paidShown = !cellText(i, PreCharge::ColPaid).isEmpty();
        r.balanceCents = FeeCalc::centsFromCell(cellText(i, PreCharge::ColBalance));
        r.balanceShown = !cellText(i, PreCharge::ColBalance).isEmpty();
        const QTableWidgetItem *paid = tableWgtFee->item(i, PreCharge::ColPaid);
        r.spanned = paid && paid->data(Qt::UserRole).toString() == spannedMark;
        r.earliest = QDate::fromString(cellText(i, PreCharge::ColEarliest), QStringLiteral("yyyy-MM-dd"));
        r.latest = QDate::fromString(cellText(i, PreCharge::ColLatest), QStringLiteral("yyyy-MM-dd"));
        list << r;
    }
    return list;
}

void FrmPreCharge::writeRows(const QList<Row> &before, const QList<Row> &after)
{
    const QSignalBlocker blocker(tableWgtFee);
    for (int i = 0; i < after.size() && i < tableWgtFee->rowCount(); ++i) {
        const Row &a = after.at(i);
        const Row &b = before.at(i);
        if (a.checked != isChecked(i))
            setChecked(i, a.checked);
        if (a.paidCents != b.paidCents || a.paidShown != b.paidShown)
            setText(i, PreCharge::ColPaid, a.paidShown ? plainMoney(a.paidCents) : QString());
        if (a.meterName.isEmpty())
            continue;
        if (a.balanceCents != b.balanceCents || a.balanceShown != b.balanceShown)
            setText(i, PreCharge::ColBalance, a.balanceShown ? money(a.balanceCents) : QString());
    }
}

void FrmPreCharge::updateFeeRow(QList<Row> &list, int row)
{
    Row &r = list[row];
    lockCell(row, PreCharge::ColQuantity, !r.checked);
    const QString usage = electricRow >= 0 ? cellText(electricRow, PreCharge::ColQuantity) : QString();
    const Amount a = feeRowAmount(r, realtyInfo->areaExact, electricRow >= 0, usage, baseElectricUsage);
    r.feeCents = r.subtotalCents = r.paidCents = a.cents;
    r.paidShown = true;
    setText(row, PreCharge::ColFee, a.text);
    setText(row, PreCharge::ColSubtotal, a.text);
    setText(row, PreCharge::ColPaid, a.text);
    lockCell(row, PreCharge::ColPaid, !(r.checked && paidEditable(r.quantity)));
}

// ---- loading ----

void FrmPreCharge::load(QString realtyCode, QString)
{
    realtyInfo->load(realtyCode);
    labRealInfo->setText(QStringLiteral("业主：") + realtyCode + QStringLiteral("，") + realtyInfo->customerName);
    sumMoney = 0;
    sumFee = 0;
    m_loaded = FeeSave::Loaded();
    const bool blocked = tableWgtFee->blockSignals(true);
    tableWgtFee->clearSpans();
    tableWgtFee->setRowCount(0);
    startLoad();
    loadMeterRows(realtyCode, QDate(), 0);
    if (!loadBroken())
        loadTiedRows();
    operatorName = curUser;
    tableWgtFee->blockSignals(blocked);
}

void FrmPreCharge::loadTiedRows()
{
    // The fee rows, inserted above the meter rows in 顺序, name and version order.
    QSqlQuery q = run(PreChargeLoad::tiedFeeRowsStatement(realtyInfo->realtyType, realtyInfo->floor));
    int at = 0;
    while (q.next()) {
        tableWgtFee->insertRow(at);
        const QStringList texts{q.value(0).toString(), QString(), q.value(1).toString(), q.value(2).toString(),
                                QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"),
                                QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QString(), QString(),
                                QString(), QString(), q.value(3).toString(), q.value(4).toString(),
                                q.value(5).toString(), dateText(q.value(6).toDate())};
        for (int c = 0; c < PreCharge::ColumnCount; ++c) {
            setText(at, c, texts.at(c));
            lockCell(at, c, true);
        }
        ++at;
    }
    const int feeRows = at;
    electricRow = PreCharge::electricRow(tableWgtFee->rowCount(), PreCharge::ColumnCount,
                                         [this](int r, int c) { return cellText(r, c); });
    if (electricRow < 0 || feeRows == 0)
        return;

    // Only the rate versions still relevant stay: the one in force at the fee's start and the
    // later ones, which the cashier charges by their own prices. The latest business of every
    // fee is read once: the periods shown, and what the save checks again.
    m_loaded.charges = FeeLoad::lastCharges(realtyInfo->code);
    int r = 0;
    QList<int> remove;
    while (r < feeRows) {
        const QString fee = cellText(r, PreCharge::ColName);
        int end = r;
        QList<QDate> dates;
        while (end < feeRows && cellText(end, PreCharge::ColName) == fee) {
            dates << QDate::fromString(cellText(end, PreCharge::ColVersionDate), QStringLiteral("yyyy-MM-dd"));
            ++end;
        }
        const QDate next = m_loaded.charges.value(fee).next;
        const bool history = next.isValid();
        const QDate start = history ? next : workDate.addMonths(-1);
        const QList<int> kept = FeeCalc::keptVersions(dates, start);
        for (int k = 0; k < dates.size(); ++k) {
            const int row = r + k;
            if (!kept.contains(k)) {
                remove << row;
                continue;
            }
            QTableWidgetItem *name = cell(row, PreCharge::ColName);
            name->setCheckState(Qt::Unchecked);
            name->setFlags(name->flags() & ~Qt::ItemIsEnabled);
            cell(row, PreCharge::ColRange)->setData(Qt::DisplayRole, start);
            lockCell(row, PreCharge::ColRange, history || k != kept.first());
        }
        r = end;
    }
    for (int i = remove.size() - 1; i >= 0; --i)
        tableWgtFee->removeRow(remove.at(i));
    electricRow = PreCharge::electricRow(tableWgtFee->rowCount(), PreCharge::ColumnCount,
                                         [this](int row, int c) { return cellText(row, c); });
}

void FrmPreCharge::loadMeterRows(const QString &realtyCode, const QDate &date, int serial)
{
    labLSH->setText(QStringLiteral("№："));
    QSqlError columnError;
    const QString column = FeeLoad::isMeterColumn(meterSummaryColumn, QSqlDatabase::database(), &columnError)
                               ? meterSummaryColumn : QString();
    if (column.isEmpty()) {
        if (!loadBroken())
            MsgBox::warning(this, QStringLiteral("警告"), FeeLoad::meterColumnProblem(meterSummaryColumn, columnError));
        return;
    }
    m_workTable.drop();
    QSqlQuery fill = run(PreChargeLoad::fillWorkTableStatement(m_workTable.ident(), column, realtyCode, date, serial));
    Q_UNUSED(fill)

    QStringList fees;
    QSqlQuery q = run(PreChargeLoad::prepaidMeterFeesStatement(realtyInfo->realtyType));
    while (q.next())
        fees << q.value(0).toString();
    if (fees.isEmpty()) {
        if (!loadBroken())
            MsgBox::warning(this, QStringLiteral("警告"), QStringLiteral("没有设置通过“预存”收取的费用项目。"));
        return;
    }
    for (const QString &fee : fees) {
        QString meter;
        for (auto it = meterFeeMap.cbegin(); it != meterFeeMap.cend(); ++it)
            if (it.value() == fee) {
                meter = it.key();
                break;
            }
        if (meter.isEmpty())
            meter = fee;
        const int first = tableWgtFee->rowCount();
        QSqlQuery g = run(PreChargeLoad::meterGroupsStatement(m_workTable.ident(), meter));
        while (g.next()) {
            const QString group = g.value(0).toString();
            appendRow({group.isEmpty() ? fee : fee + QLatin1Char('#') + group,
                       g.value(1).toInt() > 0 ? QStringLiteral("更换") : QString(), g.value(2).toString(),
                       g.value(3).toString(), money(cents(g.value(4))), g.value(5).toString(),
                       money(cents(g.value(6))), money(cents(g.value(7))), QStringLiteral("0"),
                       QStringLiteral("0"), QStringLiteral("0"), QString(), meter, dateText(g.value(8).toDate()),
                       dateText(g.value(9).toDate()), QString(), QString(), QStringLiteral("0"), QString()});
        }
        const int n = tableWgtFee->rowCount() - first;
        if (n > 1) {
            for (int c : {int(PreCharge::ColOpening), int(PreCharge::ColPaid), int(PreCharge::ColBalance)})
                tableWgtFee->setSpan(first, c, n, 1);
            for (int i = first + 1; i < first + n; ++i)
                cell(i, PreCharge::ColPaid)->setData(Qt::UserRole, spannedMark);
        }
        if (n == 0 && !date.isValid())
            appendRow({fee, QString(), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"),
                       QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"),
                       QStringLiteral("0"), QStringLiteral("0"), QString(), meter, QString(), QString(), QString(),
                       QString(), QStringLiteral("0"), QString()});
    }

    const QString dateStr = dateText(date);
    for (int i = 0; i < tableWgtFee->rowCount(); ++i) {
        cell(i, PreCharge::ColName)->setCheckState(Qt::Unchecked);
        for (int c = 0; c < PreCharge::ColumnCount; ++c)
            lockCell(i, c, true);
        if (i == 0 || cellText(i, PreCharge::ColMeterName) != cellText(i - 1, PreCharge::ColMeterName)) {
            const QString fee = cellText(i, PreCharge::ColName).section(QLatin1Char('#'), 0, 0);
            if (date.isValid()) {
                QSqlQuery b = run(PreChargeLoad::businessBalanceStatement(dateStr, serial, fee));
                if (b.next()) {
                    setText(i, PreCharge::ColOpening, money(cents(b.value(0))));
                    setText(i, PreCharge::ColPaid, money(cents(b.value(1))));
                    setText(i, PreCharge::ColBalance, money(cents(b.value(2))));
                }
            } else {
                QSqlQuery b = run(PreChargeLoad::latestBalanceStatement(realtyCode, fee));
                if (b.next())
                    setText(i, PreCharge::ColOpening, money(cents(b.value(0))));
            }
        }
        if (!cellText(i, PreCharge::ColLatest).isEmpty())
            fillMeterReadings(i);
        if (specialSite() && surchargeNames.value(cellText(i, PreCharge::ColMeterName)) == QStringLiteral("二次加压")) {
            QSqlQuery dep = run(PreChargeLoad::pressureDepositStatement(realtyCode));
            if (dep.next()) {
                QString remark = cellText(i, PreCharge::ColRemark);
                if (!remark.isEmpty())
                    remark += QStringLiteral("，");
                setText(i, PreCharge::ColRemark, remark + QStringLiteral("押金:") + plainMoney(cents(dep.value(0))));
            }
        }
    }
    m_workTable.drop();
    receiptPrepared = false;
}

void FrmPreCharge::fillMeterReadings(int row)
{
    const QString meter = cellText(row, PreCharge::ColMeterName);
    const QString group = cellText(row, PreCharge::ColName).section(QLatin1Char('#'), 1, 1);
    const QDate earliest = QDate::fromString(cellText(row, PreCharge::ColEarliest), QStringLiteral("yyyy-MM-dd"));
    const QDate latest = QDate::fromString(cellText(row, PreCharge::ColLatest), QStringLiteral("yyyy-MM-dd"));
    QSqlQuery q = run(FeeLoad::endReadingStatement(realtyInfo->code, meter, group.isNull() ? QStringLiteral("") : group,
                                                   latest, meterSummaryColumn));
    Decimal end{0, 0};
    if (q.next())
        end = decimalFromVariant(q.value(0));
    setText(row, PreCharge::ColRange, rangeText(cellText(row, PreCharge::ColRange) == QStringLiteral("更换"), end,
                                     FeeCalc::decimalFromCell(cellText(row, PreCharge::ColQuantity))));
    setText(row, PreCharge::ColRemark, readingRemark(earliest, latest, meterMonthDay));
}

// ---- editing ----

void FrmPreCharge::tableWgtFeeItemChanged(int row, int column)
{
    if (row < 0 || row >= tableWgtFee->rowCount())
        return;
    if (column == PreCharge::ColPaid && !acceptPaidText(row))
        return;
    const bool blocked = tableWgtFee->blockSignals(true);
    const QList<Row> before = rows();
    QList<Row> list = before;
    const Row current = list.at(row);
    QList<int> groups;
    if (column == PreCharge::ColName) {
        const QList<int> changed = tick(list, row, current.checked, electricRow);
        for (int r : changed) {
            if (list.at(r).isMeter()) {
                const int first = groupFirst(list, r);
                if (!groups.contains(first))
                    groups << first;
                lockCell(r, PreCharge::ColPaid, !(list.at(r).checked && !list.at(r).spanned));
            } else {
                updateFeeRow(list, r);
            }
        }
        if (current.isMeter() && current.checked)
            lockCell(groupFirst(list, row), PreCharge::ColPaid, false);
    } else if (column == PreCharge::ColQuantity && !current.isMeter()) {
        updateFeeRow(list, row);
    }
    if (current.isMeter()) {
        const int first = groupFirst(list, row);
        if (!groups.contains(first))
            groups << first;
    }
    for (int first : groups)
        groupBalance(list, first);
    // the rules' own writes count as the state the next rule starts from
    QList<Row> shown = rows();
    writeRows(shown, list);
    if (current.isMeter() && list.at(row).checked)
        tableWgtFee->setCurrentCell(groupFirst(list, row), PreCharge::ColPaid);
    tableWgtFee->blockSignals(blocked);

    sumFee = PreCharge::sumFee(list);
    emit signalSumFee(sumFee);
    slotSumAllCharged(row);
}

bool FrmPreCharge::acceptPaidText(int row)
{
    // As every amount field does: a typed text that is no amount is named and nothing is taken
    // from it (it would count as 0).
    const QString typed = cellText(row, PreCharge::ColPaid).trimmed();
    bool amount = true;
    QString why;
    if (!typed.isEmpty())
        yuanTextToCents(typed, &amount, &why);
    if (amount) {
        cell(row, PreCharge::ColPaid)->setData(lastPaidRole, cellText(row, PreCharge::ColPaid));
        return true;
    }
    {
        const QSignalBlocker blocker(tableWgtFee);
        cell(row, PreCharge::ColPaid)->setData(Qt::DisplayRole, cell(row, PreCharge::ColPaid)->data(lastPaidRole).toString());
    }
    MsgBox::warning(this, QStringLiteral("提示"),
                    QStringLiteral("“%1”的收款“%2”%3，请重新输入。").arg(cellText(row, PreCharge::ColName), typed, why));
    tableWgtFee->setCurrentCell(row, PreCharge::ColPaid);
    return false;
}

void FrmPreCharge::slotSumAllCharged(int row)
{
    const bool blocked = tableWgtFee->blockSignals(true);
    const QList<Row> before = rows();
    QList<Row> list = before;
    const LockOutcome out = sumAllCharged(list, row, electricRow, sumMoney, chbLock && chbLock->isChecked());
    sumMoney = out.sumMoney;
    writeRows(before, list);
    tableWgtFee->blockSignals(blocked);
    emit signalWriteLineMoney(out.writeMoney);
}

void FrmPreCharge::slotAssignCharge(qint64 chargeMoney)
{
    const bool blocked = tableWgtFee->blockSignals(true);
    const QList<Row> before = rows();
    QList<Row> list = before;
    assignCharge(list, electricRow, chargeMoney);
    sumMoney = chargeMoney;
    writeRows(before, list);
    tableWgtFee->blockSignals(blocked);
}

// ---- saving ----

bool FrmPreCharge::save()
{
    PreChargeSave::Business business;
    business.realtyCode = realtyInfo->code;
    business.user = curUser;
    business.module = windowTitle();
    business.workDate = workDate;
    QSqlError columnError;
    if (FeeLoad::isMeterColumn(meterSummaryColumn, QSqlDatabase::database(), &columnError)) {
        business.meterColumn = meterSummaryColumn;
    } else if (columnError.type() != QSqlError::NoError) {
        // Not a wrong setting: the server could not be asked (the session is gone for good).
        MsgBox::warning(nullptr, QStringLiteral("错误"), sqlErrorText(columnError));
        return false;
    }
    business.receivedCents = sumMoney;
    business.receivedLocked = chbLock && chbLock->isChecked();
    business.separateSurcharges = separateSurcharges();
    const PreChargeSave::Plan plan = PreChargeSave::plan(rows(), business, m_loaded);
    if (!plan.ok) {
        MsgBox::critical(this, QStringLiteral("错误"), plan.message);
        return false;
    }
    PreChargeSave::Checked checked;
    const BusinessResult r = saveBusiness(
        [&](TxContext &tx, const DrawnNumber &number) { return PreChargeSave::recheck(tx, plan, business, number, &checked); },
        [&](TxContext &tx, const DrawnNumber &number) { return PreChargeSave::write(tx, number, plan, business, checked); });
    if (!r.ok)
        return false;
    if (r.earlierStored)
        return true;
    showStatusMessage(QStringLiteral("保存OK"), 5000);
    return true;
}

// ---- receipt ----

void FrmPreCharge::appendTotalRow()
{
    const bool blocked = tableWgtFee->blockSignals(true);
    int row = tableWgtFee->rowCount() - 1;
    if (row < 0 || !cellText(row, PreCharge::ColName).isEmpty()) {
        tableWgtFee->insertRow(tableWgtFee->rowCount());
        row = tableWgtFee->rowCount() - 1;
    }
    for (int c = 0; c < PreCharge::ColumnCount; ++c)
        tableWgtFee->setItem(row, c, new QTableWidgetItem);
    QTableWidgetItem *name = cell(row, PreCharge::ColName);
    name->setText(QStringLiteral("合  计"));
    name->setCheckState(Qt::Checked);
    name->setTextAlignment(Qt::AlignCenter);
    setText(row, PreCharge::ColRange, moneyToChinese(centsToYuan(sumMoney)));
    tableWgtFee->setSpan(row, PreCharge::ColRange, 1, 3);
    const int feeColumn = separateSurcharges() ? PreCharge::ColFee : PreCharge::ColSubtotal;
    setText(row, feeColumn, plainMoney(sumFee));
    cell(row, feeColumn)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setText(row, PreCharge::ColPaid, plainMoney(sumMoney));
    cell(row, PreCharge::ColPaid)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    tableWgtFee->blockSignals(blocked);
}

void FrmPreCharge::splitSurchargeRows()
{
    const bool blocked = tableWgtFee->blockSignals(true);
    for (int n = tableWgtFee->rowCount() - 1; n >= 0; --n) {
        if (!isChecked(n) || FeeCalc::centsFromCell(cellText(n, PreCharge::ColSurcharge)) == 0)
            continue;
        tableWgtFee->insertRow(n + 1);
        for (int c = 0; c <= PreCharge::ColRemark; ++c)
            if (const QTableWidgetItem *item = tableWgtFee->item(n, c))
                tableWgtFee->setItem(n + 1, c, item->clone());
        QTableWidgetItem *name = cell(n + 1, PreCharge::ColName);
        name->setText(surchargeNames.value(cellText(n, PreCharge::ColMeterName)));
        name->setData(Qt::UserRole, addedLineMark);
        setText(n + 1, PreCharge::ColPrice, cellText(n, PreCharge::ColSurchargePrice));
        setText(n + 1, PreCharge::ColFee, cellText(n, PreCharge::ColSurcharge));
        for (int c : {int(PreCharge::ColOpening), int(PreCharge::ColPaid), int(PreCharge::ColBalance), int(PreCharge::ColRemark)}) {
            tableWgtFee->setSpan(n, c, 2, 1);
            setText(n + 1, c, QString());
        }
    }
    tableWgtFee->blockSignals(blocked);
}

void FrmPreCharge::print(bool reprint)
{
    if (separateSurcharges()) {
        if (!receiptPrepared) {
            splitSurchargeRows();
            appendTotalRow();
        }
        tableWgtFee->setColumnHidden(PreCharge::ColSurcharge, true);
        tableWgtFee->setColumnHidden(PreCharge::ColSubtotal, true);
        ClsMoneyFrm::print(reprint);
        tableWgtFee->setColumnHidden(PreCharge::ColSurcharge, false);
        tableWgtFee->setColumnHidden(PreCharge::ColSubtotal, false);
    } else {
        if (!receiptPrepared)
            appendTotalRow();
        const QList<int> hide = surchargeNames.isEmpty() ? QList<int>{PreCharge::ColFee, PreCharge::ColSurcharge} : QList<int>{PreCharge::ColOpening};
        for (int c : hide)
            tableWgtFee->setColumnHidden(c, true);
        ClsMoneyFrm::print(reprint);
        for (int c : hide)
            tableWgtFee->setColumnHidden(c, false);
    }
    receiptPrepared = true;
}

bool FrmPreCharge::loadByBusinessNo(QString &number)
{
    const QDate date = QDate::fromString(QStringLiteral("20") + number.left(6), QStringLiteral("yyyyMMdd"));
    bool serialOk = false;
    const int serial = number.right(4).toInt(&serialOk);
    const QString dateStr = dateText(date);
    const bool blocked = tableWgtFee->blockSignals(true);
    tableWgtFee->clearSpans();
    tableWgtFee->setRowCount(0);
    startLoad();
    QSqlQuery head;
    if (number.size() == 10 && date.isValid() && serialOk)
        head = run(PreChargeLoad::businessHeadStatement(dateStr, serial));
    if (!head.isActive() || !head.next()) {
        MsgBox::warning(this, QStringLiteral("错误"), QStringLiteral("没有找到№：") + number + QStringLiteral("号业务！"));
        tableWgtFee->blockSignals(blocked);
        return false;
    }
    const QString code = head.value(0).toString();
    const QString type = head.value(1).toString();
    realtyInfo->load(code);
    labRealInfo->setText(QStringLiteral("业主：") + code + QStringLiteral("，") + realtyInfo->customerName);
    bool result = false;
    if (type == QStringLiteral("预存")) {
        operatorName = head.value(2).toString();
        sumMoney = head.value(3).toLongLong();
        loadMeterRows(code, date, serial);
        QSqlQuery top = run(PreChargeLoad::topUpRowsStatement(dateStr, serial));
        while (top.next())
            appendRow({top.value(0).toString(), QString(), QStringLiteral("0"), QStringLiteral("0"),
                       QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"),
                       money(top.value(1).toLongLong()), money(top.value(2).toLongLong()),
                       money(top.value(3).toLongLong()), QString(), top.value(0).toString(), QString(), QString(),
                       QString(), QString(), QStringLiteral("0"), QString()});
        QSqlQuery fees = run(PreChargeLoad::businessFeesStatement(dateStr, serial));
        int at = 0;
        while (fees.next()) {
            const int n = fees.value(2).toInt();
            const qint64 paid = fees.value(3).toLongLong();
            const qint64 computed = paid + fees.value(4).toLongLong();
            const QDate start = PreCharge::periodStartBefore(fees.value(1).toDate(), n, fees.value(5).toString());
            tableWgtFee->insertRow(at);
            const QStringList texts{fees.value(0).toString(), dateText(start), QString::number(n),
                                    FeeCalc::reprintPriceText(computed, Decimal{n, 0}, Decimal{1, 0}),
                                    money(computed), QStringLiteral("0"), QStringLiteral("0"), money(computed),
                                    QStringLiteral("0"), money(paid), QStringLiteral("0")};
            for (int c = 0; c < PreCharge::ColumnCount; ++c)
                setText(at, c, c < texts.size() ? texts.at(c) : QString());
            setText(at, PreCharge::ColDecimals, QStringLiteral("0"));
            ++at;
        }
        labLSH->setText(QStringLiteral("№：") + BusinessNumber::reprintToSiteNumber(number, lshDateFormat));
        result = true;
    } else {
        MsgBox::warning(this, QStringLiteral("错误"),
                        QStringLiteral("当前流水号为") + type + QStringLiteral("，不是预存，不能用预存读取！"));
    }
    sumFee = 0;
    for (int i = 0; i < tableWgtFee->rowCount(); ++i) {
        setChecked(i, true);
        sumFee += FeeCalc::centsFromCell(cellText(i, PreCharge::ColSubtotal));
    }
    receiptPrepared = false;
    tableWgtFee->blockSignals(blocked);
    return result;
}
