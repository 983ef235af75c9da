#include "plans.h"

#include "charging/worktable.h"
#include "foundation/appstate.h"
#include "connection/sqlnames.h"
#include "connection/transactionrunner.h"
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

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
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

// The statement with EXPLAIN or ANALYZE … in front; a statement that sets a variable for itself
// ("SET STATEMENT … FOR SELECT …") keeps the setting: the word goes after its FOR.
QString prefixed(const SqlStatement &s, const QString &word)
{
    QString text = withLiterals(s);
    const QRegularExpression setFor(QStringLiteral("^SET STATEMENT .*? FOR "));
    const QRegularExpressionMatch prefix = setFor.match(text);
    text.insert(prefix.hasMatch() ? prefix.capturedLength() : 0, word + QLatin1Char(' '));
    return text;
}

// The large table a plan's table name (an alias) stands for in the statement; empty when none.
QString largeTableOf(const QString &t, const QString &sql)
{
    if (largeTables.contains(t))
        return t;
    for (const QString &large : largeTables) {
        const QRegularExpression aliased(QStringLiteral("`%1`\\s+(?:AS\\s+)?`?%2`?(?=[\\s,)])")
                                             .arg(large, QRegularExpression::escape(t)));
        if (sql.contains(aliased))
            return large;
    }
    for (const QString &large : largeTables)
        if (sql.contains(QStringLiteral("`%1` %2 ").arg(large, t)) || sql.contains(QStringLiteral("`%1` AS `%2`").arg(large, t))
            || sql.contains(QStringLiteral("`%1` `%2` ").arg(large, t)) || sql.contains(QStringLiteral("`%1` AS %2 ").arg(large, t)))
            return large;
    return QString();
}

bool explain(const QString &name, const SqlStatement &s, QList<FullRead> *reads, QString *error)
{
    QSqlQuery q(QSqlDatabase::database());
    if (!q.exec(prefixed(s, QStringLiteral("EXPLAIN")))) {
        *error = name + QStringLiteral(": ") + q.lastError().text();
        return false;
    }
    const QSqlRecord r = q.record();
    const int table = r.indexOf(QStringLiteral("table")), type = r.indexOf(QStringLiteral("type"));
    const int key = r.indexOf(QStringLiteral("key")), rows = r.indexOf(QStringLiteral("rows"));
    const int extra = r.indexOf(QStringLiteral("Extra"));
    while (q.next()) {
        const QString access = q.value(type).toString();
        const QString real = largeTableOf(q.value(table).toString(), s.sql);
        if (real.isEmpty())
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

// The rows each way of reading a large table goes through when the statement runs, by
// "table|access type|key": ANALYZE FORMAT=JSON, rows per loop times loops. The statement runs
// without index condition pushdown, so that the rows are all the index entries an access walks,
// also those that a condition on the index's further columns (a date compared after a key of
// NULL, say) would have dropped inside the engine; the plan is the same.
using TableRows = QMap<QString, double>;

void addRows(const QJsonValue &node, const QString &sql, TableRows *rows)
{
    if (node.isArray()) {
        for (const QJsonValue &v : node.toArray())
            addRows(v, sql, rows);
        return;
    }
    if (!node.isObject())
        return;
    const QJsonObject o = node.toObject();
    if (o.contains(QStringLiteral("table_name"))) {
        const QString real = largeTableOf(o.value(QStringLiteral("table_name")).toString(), sql);
        if (!real.isEmpty())
            (*rows)[QStringList{real, o.value(QStringLiteral("access_type")).toString(),
                                o.value(QStringLiteral("key")).toString()}.join(QLatin1Char('|'))]
                += o.value(QStringLiteral("r_loops")).toDouble() * o.value(QStringLiteral("r_rows")).toDouble();
    }
    for (auto it = o.constBegin(); it != o.constEnd(); ++it)
        addRows(it.value(), sql, rows);
}

bool rowsWalked(const QString &name, const SqlStatement &s, TableRows *rows, QString *error)
{
    QString text = prefixed(s, QStringLiteral("ANALYZE FORMAT=JSON"));
    if (text.startsWith(QLatin1String("SET STATEMENT ")))
        text.insert(14, QStringLiteral("optimizer_switch='index_condition_pushdown=off', "));
    else
        text.prepend(QStringLiteral("SET STATEMENT optimizer_switch='index_condition_pushdown=off' FOR "));
    QSqlQuery q(QSqlDatabase::database());
    if (!q.exec(text) || !q.next()) {
        *error = name + QStringLiteral(": ") + q.lastError().text();
        return false;
    }
    addRows(QJsonDocument::fromJson(q.value(0).toString().toUtf8()).object(), s.sql, rows);
    return true;
}

bool useDatabase(const QString &site, QString *error)
{
    QSqlQuery q(QSqlDatabase::database());
    if (q.exec(QStringLiteral("USE %1").arg(sqlIdent(site))))
        return true;
    *error = site + QStringLiteral(": ") + q.lastError().text();
    return false;
}

} // namespace

namespace {

using Statements = QList<QPair<QString, SqlStatement>>;

// The statements that report on a period, for the period from .. to, of the site in use.
Statements periodStatements(const QDate &from, const QDate &to, const QString &ledgerTable, const QString &site)
{
    Statements list;
    list << qMakePair(QStringLiteral("cash journal"), CashJournalSql::journal(from, to, {}, QString()))
         << qMakePair(QStringLiteral("cash journal, deleted businesses"), CashJournalSql::deletedJournal(from, to, QString()))
         << qMakePair(QStringLiteral("cash journal, balance check"), CashJournalSql::balanceCheck(from, to, QString()))
         << qMakePair(QStringLiteral("cash journal, amounts check"), CashJournalSql::mismatch(from, to))
         << qMakePair(QStringLiteral("cash journal, prepayment check"), CashJournalSql::prepaymentCheck(from, to))
         << qMakePair(QStringLiteral("cash journal, rows without a business"), CashJournalSql::noMoneyCheck(from, to));
    int source = 0;
    for (const SqlStatement &s : WorkLedgerSql::sources(ledgerTable, {from, to, QString(), false, {}}))
        list << qMakePair(QStringLiteral("business ledger, source %1").arg(++source), s);
    list << qMakePair(QStringLiteral("business ledger, cashiers"), WorkLedgerSql::cashiers(from, to, true, true))
         << qMakePair(QStringLiteral("prepayment records"), PrechargeQuery::records(QStringLiteral("电费"), from, to, QString()));
    DepositQuery::Filter deposits;
    deposits.from = from;
    deposits.to = to;
    deposits.refunded = true;
    list << qMakePair(QStringLiteral("deposits"), DepositQuery::list(deposits))
         << qMakePair(QStringLiteral("site log"), LogQuery::rows(site, from, to, QString()));
    MeterViews::SummaryRequest summary;
    summary.meter = QStringLiteral("水表");
    summary.date1 = from;
    summary.date2 = to;
    MeterViews::DataRequest data;
    data.meter = QStringLiteral("水表");
    data.date1 = from;
    data.date2 = to;
    list << qMakePair(QStringLiteral("meter usage summary"), MeterViews::summaryStatement(summary))
         << qMakePair(QStringLiteral("meter reading list"), MeterViews::dataStatement(data))
         << qMakePair(QStringLiteral("meter replacements"), MeterViews::changeStatement(QStringLiteral("水表"), from, to));
    return list;
}

// The rows each period statement walks of each large table for the year from .. to on a site.
bool yearRows(const QString &site, const QDate &from, const QDate &to, QStringList *names, QList<TableRows> *rows,
              QString *error)
{
    if (!useDatabase(site, error))
        return false;
    WindowWorkTable ledger(QStringLiteral("growth"));
    QSqlQuery create(QSqlDatabase::database());
    if (!create.exec(WorkLedgerSql::createTable(ledger.ident()).sql)) {
        *error = create.lastError().text();
        return false;
    }
    for (const auto &item : periodStatements(from, to, ledger.ident(), site)) {
        TableRows r;
        if (!rowsWalked(item.first, item.second, &r, error))
            return false;
        *names << item.first;
        *rows << r;
    }
    return true;
}

} // namespace

namespace {

// Collection progress of two fees and both meters on a date, every type or only some checked,
// as the window counts it on this site.
SqlStatement progress(const QDate &date, const QStringList &types)
{
    const QStringList fees{QStringLiteral("物业费"), QStringLiteral("卫生费")};
    ProgressQuery::SiteShape shape;
    const auto rows = [](const SqlStatement &s) {
        QList<QVariantList> out;
        QSqlQuery q(QSqlDatabase::database());
        if (!q.exec(s.sql))
            return out;
        while (q.next())
            out << QVariantList{q.value(0), q.value(1)};
        return out;
    };
    for (const QVariantList &row : rows(ProgressQuery::typeNames(siteDb)))
        shape.properties.insert(row.at(0).toString(), row.at(1).toLongLong());
    for (const QVariantList &row : rows(ProgressQuery::ratedTypes(siteDb)))
        shape.rated.insert(row.at(0).toString(), row.at(1).toString());
    return ProgressQuery::counts(siteDb, {QStringLiteral("水表"), QStringLiteral("电表")}, fees, date, types.isEmpty(), types,
                                 ProgressQuery::sideChoice(shape, fees, types.isEmpty(), types));
}

} // namespace

bool fullReads(QList<FullRead> *reads, int *statements, QString *error, const QStringList &growthSites)
{
    const QDate from(2025, 1, 1), to(2025, 12, 31), end(2026, 3, 31);
    // A statement of a period reads a year's rows of a large table whatever the site's age: run
    // (ANALYZE) for the same year on a site of five years and on one of ten, it walks as many
    // rows on both. One that reads a table the same way (access type and key) on both and walks
    // clearly more rows on the older site reads it by something that grows with all years
    // (every undeleted business, say). A table read another way on each site (the server's
    // choice followed the sites' statistics) is not compared.
    if (growthSites.size() == 2) {
        QStringList names;
        QList<TableRows> shorter, longer;
        if (!yearRows(growthSites.at(0), from, to, &names, &shorter, error)
            || !yearRows(growthSites.at(1), from, to, &names, &longer, error) || !useDatabase(siteDb, error))
            return false;
        for (int i = 0; i < shorter.size() && i < longer.size(); ++i) {
            for (auto it = longer.at(i).constBegin(); it != longer.at(i).constEnd(); ++it) {
                if (!shorter.at(i).contains(it.key()))
                    continue;
                const double before = shorter.at(i).value(it.key());
                const QStringList way = it.key().split(QLatin1Char('|'));
                if (it.value() > 1000 && it.value() * 2 > before * 3)
                    *reads << FullRead{names.at(i), way.at(0),
                                       QStringLiteral("%1 %2: %3 rows walked for a year on the site of ten years, %4 on the one of five")
                                           .arg(way.at(1), way.at(2)).arg(qRound64(it.value())).arg(qRound64(before)),
                                       true};
            }
        }
    }
    WindowWorkTable ledger(QStringLiteral("plans"));
    QSqlQuery create(QSqlDatabase::database());
    const SqlStatement table = WorkLedgerSql::createTable(ledger.ident());
    if (!create.exec(table.sql)) {
        *error = create.lastError().text();
        return false;
    }
    const Statements year = periodStatements(from, to, ledger.ident(), siteDb);

    Statements list = year;
    list << qMakePair(QStringLiteral("prepayment balances"), PrechargeQuery::balances(QStringLiteral("电费"), to, QString()));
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
         << qMakePair(QStringLiteral("collection progress"), progress(to, {}))
         << qMakePair(QStringLiteral("collection progress, only 车位 checked"), progress(to, {QStringLiteral("车位")}))
         << qMakePair(QStringLiteral("collection progress, only 车位 checked, after the last periods"),
                      progress(QDate(2026, 1, 5), {QStringLiteral("车位")}));
    list << qMakePair(QStringLiteral("reading book"), MeterViews::bookStatement(QStringLiteral("水表"), QString(), to))
         << qMakePair(QStringLiteral("meter year grid"), MeterViews::yearStatement(QStringLiteral("水表"), 2025, QString()));
    for (const auto &item : qAsConst(list))
        if (!explain(item.first, item.second, reads, error))
            return false;
    *statements = list.size();
    return true;
}

} // namespace ReportPlans
