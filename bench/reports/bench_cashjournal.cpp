// The cash journal, its summary and checks, and the business ledger on a generated site, as
// their windows run them: P properties and, for Y years, B fee businesses a day (one fee line
// each), every tenth day a prepayment per property group. Prints the time of the generation and
// of each statement. The generated prepayment rows keep no running balance, so the prepayment
// check lists them all.
//
//   bench_reports_cashjournal [properties = 2000] [years = 3] [businesses a day = 40]
#include "sitefixture.h"
#include "testenv.h"

#include "charging/worktable.h"
#include "foundation/appstate.h"
#include "reports/accountviewsql.h"
#include "reports/cashjournalsql.h"
#include "reports/workledgersql.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>

namespace {

// Shared by main and timed; timed flushes after each line it prints.
QTextStream out(stdout);

// Runs the statements in order on the default connection and counts the rows of the SELECT results
// only, so DROP, CREATE and INSERT steps add nothing. The time covers executing and fetching all
// of them. The first failure prints its error and returns false; main does not check the result
// and goes on.
bool timed(const QString &label, const SqlStatementList &statements)
{
    QElapsedTimer t;
    t.start();
    int rows = 0;
    for (const SqlStatement &s : statements) {
        QSqlQuery q(QSqlDatabase::database());
        QString error;
        if (!AccountViewSql::exec(q, s, &error)) {
            out << label << ": " << error << "\n";
            return false;
        }
        // isSelect keeps next() from being called on statements that return no result set.
        while (q.isSelect() && q.next())
            ++rows;
    }
    out << label << ": " << t.elapsed() << " ms, " << rows << " rows\n";
    out.flush();
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // A missing argument takes the default; a non-numeric one becomes 0.
    const int properties = args.value(1, QStringLiteral("2000")).toInt();
    const int years = args.value(2, QStringLiteral("3")).toInt();
    const int perDay = args.value(3, QStringLiteral("40")).toInt();
    SiteFixture site(QStringLiteral("bj"));
    if (!site.ok()) {
        out << site.error() << "\n";
        return 1;
    }
    QElapsedTimer t;
    t.start();
    // The offset of the last day, so seq_0_to_N covers years × 365 days; 3 years give 0..1094.
    const QString days = QString::number(years * 365 - 1);
    // Fee businesses go to property 1 + (d × perDay + s) mod P, where d is the day offset and s
    // the number within the day; d = 0, s = 1, perDay = 40 gives P2. Prepayments come every tenth
    // day for P1 to P50, numbered perDay + s, so they never reuse a fee business's number on the
    // same day. Their day offsets run 0..years × 36, which is 109 days for 3 years.
    const QStringList generate{
        "INSERT INTO `realtype` (`房产类型`,`编码规则`,`序号`) VALUES ('住宅','楼号-单元-房号',1)",
        QStringLiteral("INSERT INTO `realty` (`房产编号`,`房产类型`,`楼层`,`计费面积`) "
                       "SELECT CONCAT('P',seq),'住宅',1,100 FROM seq_1_to_%1").arg(properties),
        QStringLiteral("INSERT INTO `customer` (`房产编号`,`客户姓名`) SELECT CONCAT('P',seq),'户' FROM seq_1_to_%1").arg(properties),
        QStringLiteral("INSERT INTO `money` (`收取日期`,`流水号`,`金额`,`业务类型`,`房产编号`,`收取人`) "
                       "SELECT DATE_ADD('2023-01-01',INTERVAL d.seq DAY),s.seq,10000,'收费',"
                       "CONCAT('P',1+MOD(d.seq*%2+s.seq,%1)),'测试员' FROM seq_0_to_%3 d,seq_1_to_%2 s")
            .arg(properties).arg(perDay).arg(days),
        QStringLiteral("INSERT INTO `feelist` (`房产编号`,`费用名称`,`费用金额`,`收取日期`,`流水号`,`计费日期`,`数量`) "
                       "SELECT `房产编号`,'物业费',`金额`,`收取日期`,`流水号`,DATE_ADD(`收取日期`,INTERVAL 1 MONTH),1 FROM `money`"),
        QStringLiteral("INSERT INTO `money` (`收取日期`,`流水号`,`金额`,`业务类型`,`房产编号`,`收取人`) "
                       "SELECT DATE_ADD('2023-01-01',INTERVAL d.seq*10 DAY),%1+s.seq,5000,'预存',CONCAT('P',s.seq),'测试员' "
                       "FROM seq_0_to_%2 d,seq_1_to_50 s").arg(perDay).arg(years * 36),
        QStringLiteral("INSERT INTO `precharge` (`房产编号`,`费用名称`,`收取日期`,`流水号`,`收取金额`,`扣费金额`,`余额`) "
                       "SELECT `房产编号`,'水费',`收取日期`,`流水号`,5000,0,0 FROM `money` WHERE `业务类型`='预存'")};
    // The order matters. The feelist copy reads money before the prepayments are added, so only
    // fee businesses get a fee line, and precharge is filled from the prepayment rows. The first
    // failure ends the program.
    for (const QString &sql : generate)
        if (!site.exec(sql)) {
            out << "generation failed: " << site.error() << "\n";
            return 1;
        }
    // The count includes the prepayments: 3 years at 40 a day give 1095 × 40 + 109 × 50 = 49250.
    out << "generated " << site.value("SELECT COUNT(*) FROM money").toLongLong() << " businesses in "
        << t.elapsed() << " ms\n";

    // The same span as the generated days. For 3 years that is 2023-01-01 plus 1094 days, which is
    // 2025-12-30 because 2024 is a leap year.
    const QDate from(2023, 1, 1), to = from.addDays(years * 365 - 1);
    // One month inside the span first, then the whole span.
    const QDate monthFrom(2024, 3, 1), monthTo(2024, 3, 31);
    for (const auto &range : {qMakePair(monthFrom, monthTo), qMakePair(from, to)}) {
        out << "range " << range.first.toString(Qt::ISODate) << " .. " << range.second.toString(Qt::ISODate) << "\n";
        // As the journal window runs them: 查询 reads the journal's rows and keeps their sums by
        // type, 统计 writes those sums into its work table and reads the summary from it.
        CashJournalSql::TypeTotals totals;
        {
            QElapsedTimer j;
            j.start();
            QSqlQuery q(QSqlDatabase::database());
            QString error;
            int rows = 0;
            // On failure the error is printed and the totals stay empty, but the summary steps
            // below still run.
            if (!AccountViewSql::exec(q, CashJournalSql::journal(range.first, range.second, {}, QString()), &error)) {
                out << "journal: " << error << "\n";
            } else {
                while (q.next()) {
                    // Columns 4 to 7 of each journal row are passed to totals.add as a text and
                    // three integer amounts. These totals are what the summary step writes into
                    // the work table.
                    totals.add(q.value(4).toString(), q.value(5).toLongLong(), q.value(6).toLongLong(), q.value(7).toLongLong());
                    ++rows;
                }
                out << "journal: " << j.elapsed() << " ms, " << rows << " rows\n";
            }
        }
        WindowWorkTable journal(QStringLiteral("cashlist"));
        // The fill statements from the totals run before the summary read, in one timed list, so
        // the summary sees the sums of this range's journal.
        timed(QStringLiteral("journal summary"), totals.fill(journal.ident()) + SqlStatementList{CashJournalSql::summary(journal.ident())});
        timed(QStringLiteral("balance check"), {CashJournalSql::balanceCheck(range.first, range.second, QString())});
        timed(QStringLiteral("mismatch check"), {CashJournalSql::mismatch(range.first, range.second)});
        timed(QStringLiteral("prepayment check"), {CashJournalSql::prepaymentCheck(range.first, range.second)});
        timed(QStringLiteral("no-money check"), {CashJournalSql::noMoneyCheck(range.first, range.second)});
        WindowWorkTable ledger(QStringLiteral("worklist"));
        // The ledger's temporary table is dropped and created again for each range, then filled
        // from the sources for this range. The list and summary below read only what this fill
        // wrote.
        timed(QStringLiteral("ledger fill"), SqlStatementList{SqlStatement(QStringLiteral("DROP TEMPORARY TABLE IF EXISTS ") + ledger.ident()),
                                                              WorkLedgerSql::createTable(ledger.ident())}
                                                 + WorkLedgerSql::sources(ledger.ident(), {range.first, range.second, QString(), false, {}}));
        // Depends on the fill above; when the fill fails, these reads still run on whatever the
        // table holds.
        timed(QStringLiteral("ledger list"), {WorkLedgerSql::ledger(ledger.ident(), lshDateFormat, true, {})});
        timed(QStringLiteral("ledger summary"), {WorkLedgerSql::summary(ledger.ident(), true, {})});
    }
    return 0;
}
