#include "plans.h"

#include "charging/worktable.h"
#include "foundation/appstate.h"
#include "foundation/transactionrunner.h"
#include "meters/meterviews.h"
#include "reports/attentionquery.h"
#include "reports/cashjournalsql.h"
#include "reports/depositquery.h"
#include "reports/feeinfoquery.h"
#include "reports/logquery.h"
#include "reports/prechargequery.h"
#include "reports/progressquery.h"
#include "reports/publicityquery.h"
#include "reports/workledgersql.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

namespace ReportPlans {

namespace {

const QStringList largeTables = {QStringLiteral("money"), QStringLiteral("feelist"), QStringLiteral("precharge"),
                                 QStringLiteral("meterbalance"), QStringLiteral("log"), QStringLiteral("deposit")};

// The statement's text with its bound values written in as literals (the driver's quoting), for
// EXPLAIN: a placeholder is a ? outside quoted text and quoted names.
QString withLiterals(const SqlStatement &s)
{
    const QSqlDriver *driver = QSqlDatabase::database().driver();
    QString out;
    int next = 0;
    QChar quote;
    for (int i = 0; i < s.sql.size(); ++i) {
        const QChar ch = s.sql.at(i);
        if (!quote.isNull()) {
            out += ch;
            if (ch == QLatin1Char('\\') && quote == QLatin1Char('\'') && i + 1 < s.sql.size())
                out += s.sql.at(++i);
            else if (ch == quote)
                quote = QChar();
            continue;
        }
        if (ch == QLatin1Char('\'') || ch == QLatin1Char('`') || ch == QLatin1Char('"')) {
            quote = ch;
            out += ch;
        } else if (ch == QLatin1Char('?') && next < s.values.size()) {
            const QVariant &v = s.values.at(next++);
            QSqlField field(QString(), v.isValid() ? v.type() : QVariant::String);
            field.setValue(v.type() == QVariant::Date ? QVariant(v.toDate().toString(QStringLiteral("yyyy-MM-dd"))) : v);
            out += driver->formatValue(field);
        } else {
            out += ch;
        }
    }
    return out;
}

bool explain(const QString &name, const SqlStatement &s, QList<FullRead> *reads, QString *error)
{
    QSqlQuery q(QSqlDatabase::database());
    if (!q.exec(QStringLiteral("EXPLAIN ") + withLiterals(s))) {
        *error = name + QStringLiteral(": ") + q.lastError().text();
        return false;
    }
    const QSqlRecord r = q.record();
    const int table = r.indexOf(QStringLiteral("table")), type = r.indexOf(QStringLiteral("type"));
    const int key = r.indexOf(QStringLiteral("key")), rows = r.indexOf(QStringLiteral("rows"));
    const int extra = r.indexOf(QStringLiteral("Extra"));
    while (q.next()) {
        const QString t = q.value(table).toString();
        const QString access = q.value(type).toString();
        // The plan names a table by its alias: looked up in the statement's text.
        QString real = t;
        if (!largeTables.contains(real)) {
            for (const QString &large : largeTables) {
                const QRegularExpression aliased(QStringLiteral("`%1`\\s+(?:AS\\s+)?`?%2`?(?=[\\s,)])")
                                                     .arg(large, QRegularExpression::escape(t)));
                if (s.sql.contains(aliased))
                    real = large;
            }
        }
        if (!largeTables.contains(real)) {
            for (const QString &large : largeTables)
                if (s.sql.contains(QStringLiteral("`%1` %2 ").arg(large, t))
                    || s.sql.contains(QStringLiteral("`%1` AS `%2`").arg(large, t))
                    || s.sql.contains(QStringLiteral("`%1` `%2` ").arg(large, t))
                    || s.sql.contains(QStringLiteral("`%1` AS %2 ").arg(large, t)))
                    real = large;
        }
        if (!largeTables.contains(real))
            continue;
        const bool whole = access == QLatin1String("ALL")
                           || (access == QLatin1String("index")
                               && !q.value(extra).toString().contains(QLatin1String("for group-by")));
        if (whole)
            *reads << FullRead{name, real, QStringLiteral("%1%2, about %3 rows")
                                               .arg(access, q.value(key).isNull() ? QString()
                                                                                  : QStringLiteral(" ") + q.value(key).toString())
                                               .arg(q.value(rows).toString())};
    }
    return true;
}

} // namespace

bool fullReads(QList<FullRead> *reads, int *statements, QString *error)
{
    const QDate from(2025, 1, 1), to(2025, 12, 31), end(2026, 3, 31);
    QList<QPair<QString, SqlStatement>> list;
    list << qMakePair(QStringLiteral("cash journal"), CashJournalSql::journal(from, to, {}, QString()))
         << qMakePair(QStringLiteral("cash journal, deleted businesses"), CashJournalSql::deletedJournal(from, to, QString()))
         << qMakePair(QStringLiteral("cash journal, balance check"), CashJournalSql::balanceCheck(from, to, QString()))
         << qMakePair(QStringLiteral("cash journal, amounts check"), CashJournalSql::mismatch(from, to))
         << qMakePair(QStringLiteral("cash journal, prepayment check"), CashJournalSql::prepaymentCheck(from, to))
         << qMakePair(QStringLiteral("cash journal, rows without a business"), CashJournalSql::noMoneyCheck(from, to));
    WindowWorkTable ledger(QStringLiteral("plans"));
    QSqlQuery create(QSqlDatabase::database());
    const SqlStatement table = WorkLedgerSql::createTable(ledger.ident());
    if (!create.exec(table.sql)) {
        *error = create.lastError().text();
        return false;
    }
    int source = 0;
    for (const SqlStatement &s : WorkLedgerSql::sources(ledger.ident(), {from, to, QString(), false, {}}))
        list << qMakePair(QStringLiteral("business ledger, source %1").arg(++source), s);
    list << qMakePair(QStringLiteral("business ledger, cashiers"), WorkLedgerSql::cashiers(from, to, true, true))
         << qMakePair(QStringLiteral("prepayment records"), PrechargeQuery::records(QStringLiteral("电费"), from, to, QString()))
         << qMakePair(QStringLiteral("prepayment balances"), PrechargeQuery::balances(QStringLiteral("电费"), to, QString()));
    DepositQuery::Filter deposits;
    deposits.from = from;
    deposits.to = to;
    deposits.refunded = true;
    list << qMakePair(QStringLiteral("deposits"), DepositQuery::list(deposits))
         << qMakePair(QStringLiteral("site log"), LogQuery::rows(siteDb, from, to, QString()));
    AttentionQuery::Request attention;
    attention.fees = QStringList{QStringLiteral("物业费"), QStringLiteral("卫生费"), QStringLiteral("水费"), QStringLiteral("电费")};
    attention.meterFeeMap = meterFeeMap;
    attention.endDate = end;
    PublicityQuery::Request notice;
    notice.fees = QStringList{QStringLiteral("水费"), QStringLiteral("电费")};
    notice.meterFeeMap = meterFeeMap;
    notice.month = QDate(2026, 2, 1);
    list << qMakePair(QStringLiteral("arrears reminders"), AttentionQuery::build(attention).statement)
         << qMakePair(QStringLiteral("monthly meter-fee notice"), PublicityQuery::build(notice).statement)
         << qMakePair(QStringLiteral("yearly fee grid"), FeeInfoQuery::grid(QStringLiteral("物业费"), 2025, QString()))
         << qMakePair(QStringLiteral("collection progress, meters"),
                      ProgressQuery::meterProgress(siteDb, {QStringLiteral("水表"), QStringLiteral("电表")}, to))
         << qMakePair(QStringLiteral("collection progress, other fees"),
                      ProgressQuery::feeProgress(siteDb, {QStringLiteral("物业费"), QStringLiteral("卫生费")}, to, true, {}));
    MeterViews::SummaryRequest summary;
    summary.meter = QStringLiteral("水表");
    summary.date1 = QDate(2025, 11, 1);
    summary.date2 = QDate(2025, 11, 30);
    MeterViews::DataRequest data;
    data.meter = QStringLiteral("水表");
    data.date1 = summary.date1;
    data.date2 = summary.date2;
    list << qMakePair(QStringLiteral("reading book"), MeterViews::bookStatement(QStringLiteral("水表"), QString(), to))
         << qMakePair(QStringLiteral("meter usage summary"), MeterViews::summaryStatement(summary))
         << qMakePair(QStringLiteral("meter reading list"), MeterViews::dataStatement(data))
         << qMakePair(QStringLiteral("meter year grid"), MeterViews::yearStatement(QStringLiteral("水表"), 2025, QString()))
         << qMakePair(QStringLiteral("meter replacements"), MeterViews::changeStatement(QStringLiteral("水表"), from, to));
    for (const auto &item : qAsConst(list))
        if (!explain(item.first, item.second, reads, error))
            return false;
    *statements = list.size();
    return true;
}

} // namespace ReportPlans
