#pragma once
// Statements of the cash journal: the journal of a date range (valid businesses by channel, or
// the businesses deleted in the range), its summary by business type, the four consistency
// checks between `money` and the detail tables, and the small rules of its reprint and deletion.
// Amounts come back in cents; the summary reads the journal's sums by type from a work table
// of the window that asked.
#include "connection/transactionrunner.h"

#include <QDate>
#include <QList>
#include <QMap>
#include <QString>

namespace CashJournalSql {

// Which collection channels the journal lists (线上: 代收银行 not empty; 线下: empty or NULL).
struct Channels
{
    bool online = true;
    bool desk = true;
};

// Normal mode, columns: 日期, 流水号, 房产编号, 客户姓名, 类型 (押收 and 押退 read 押金),
// 收取金额, 退付金额, 其中扣划 (NULL without prepayment rows), 经办人, 代收流水; valid businesses
// taken from `from` to `to`. Ordered by date and serial.
SqlStatement journal(const QDate &from, const QDate &to, const Channels &channels,
                     const QString &pattern);
// Deleted mode, columns 日期 .. 收取金额 as above, then 删除原因, 删除人, 删除时间: the businesses
// deleted from `from` 00:00:00 to `to` 23:59:59, whenever they were taken.
SqlStatement deletedJournal(const QDate &from, const QDate &to, const QString &pattern);

// A statement kept in a work table (already quoted): "CREATE TEMPORARY TABLE t AS <select>".
SqlStatement createTable(const QString &tableIdent, const SqlStatement &select);
SqlStatement dropTable(const QString &tableIdent);

// The summary of a normal-mode journal kept in tableIdent (its rows, or its sums by type as
// TypeTotals writes them: the summary only adds up). Columns: 类型, 项目优后额, 内部扣划,
// 退付金额, 实际收款 (cents). The part of the prepayments that paid fees (其中扣划) is moved to
// the 收费 line; the last row, 合计, totals all types (its 内部扣划 is 0).
SqlStatement summary(const QString &tableIdent);

// A journal's amounts summed by its 类型 as its rows are read (收取金额, 退付金额, 其中扣划 in
// cents, NULL counting 0), kept by the window from its 查询 to its 统计, so that the summary
// adds up exactly the rows that were shown, whatever has been saved since, without the
// journal being written into a work table at every 查询.
class TypeTotals
{
public:
    void add(const QString &type, qint64 received, qint64 refunded, qint64 transfer);
    // A row added before whose business the window has deleted since: no longer counted, and a
    // type without rows left has no line.
    void remove(const QString &type, qint64 received, qint64 refunded, qint64 transfer);
    void clear() { m_sums.clear(); }
    // Drops and creates the work table with the columns summary() reads, one row per type.
    SqlStatementList fill(const QString &tableIdent) const;

private:
    struct Sums
    {
        qint64 received = 0, refunded = 0, transfer = 0;
        int rows = 0;
    };
    QMap<QString, Sums> m_sums;
};

// The balance check: one row of seven sums (cents) over the valid businesses of the range (and of
// the pattern): 0 money, 1 deposits taken, 2 minus deposits refunded, 3 fee lines (费用金额 plus
// 优惠金额; 费用金额 alone for prepayment businesses, which keep the computed difference there),
// 4 meter amounts of 收费 businesses plus the meter discounts of all, 5 meter surcharges of 收费
// businesses, 6 prepayment amounts.
SqlStatement balanceCheck(const QDate &from, const QDate &to, const QString &pattern);
// The message of the balance check from its seven sums.
QString balanceMessage(const QList<qint64> &sums);

// Fee and prepayment businesses of the range whose money differs from their detail rows.
// Columns: 房产编号, 收取日期, 流水号, 业务类型, 现金台账金额, 收费差额, 非表费用, 非表优惠,
// 仪表费用, 仪表附加, 仪表优惠, 预存差额, 收取预存, 扣费差额, 预存扣费 (cents).
SqlStatement mismatch(const QDate &from, const QDate &to);

// Per property and prepaid fee with movements in the range, the balances that do not add up.
// Columns: 房产编号, 费用名称, 期初余额, 累收, 累退, 累扣, 期末余额, 误差 (cents).
SqlStatement prepaymentCheck(const QDate &from, const QDate &to);

// Detail rows of the range without a `money` row of their date and serial (opening balances,
// serial 0, left out). Columns: 类型 (仪表, 非表, 预存, 押收, 押退), 房产编号, 费用名称,
// 收取日期, 流水号, 收取金额, 收取附加 (cents).
SqlStatement noMoneyCheck(const QDate &from, const QDate &to);

// The frame that reprints a journal row.
enum class ReprintKind { Prepayment, Fee, DepositTaken, DepositRefunded, DepositBothZero, Unknown };
struct Reprint
{
    ReprintKind kind = ReprintKind::Unknown;
    QString modeName;      // the mode name the frame is created with; empty without a frame
    QString refusal;       // the text of the warning when there is no frame
};
// type: the row's 类型 (收费, 代收, 预存, 押金); amounts in cents as shown in the row.
Reprint reprintFor(const QString &type, qint64 receivedCents, qint64 refundedCents);

// The number handed to a frame for a reprint: "yyMMdd" + the serial in four digits.
QString reprintNumber(const QDate &date, int serial);

// The reprint and deletion actions are offered to every rank but the read-only ones (4, 104).
bool mayUseActions(int userRank);
// A cashier deletes only businesses of the current month of the server's date (or later); the
// managers (rank modulo 100 at most 2) any business.
bool mayDelete(const QDate &businessDate, const QDate &serverToday, int userRank);

} // namespace CashJournalSql
