/*
 * Builds the parameterised SQL statements behind the meter views and runs the few whose results
 * are read here: the book choices, the usage summary and the reading groups. Each builder returns
 * a SqlStatement whose values list follows the order of the ? marks in its text. A builder that
 * adds a condition also adds its values, so the text and the list stay in step. Dates are bound as
 * yyyy-MM-dd text. yearRows folds the year query's cells, which arrive sorted by code, position
 * and month, into one row per meter position.
 */
#include "meters/meterviews.h"

#include "connection/sqlerrorkind.h"
#include "connection/sqlerrortext.h"
#include "meters/meterrules.h"

#include <QLocale>
#include <QSqlQuery>
#include <QSqlRecord>

namespace MeterViews {

namespace {

const QString dateFormat = QStringLiteral("yyyy-MM-dd");

QString day(const QDate &date)
{
    return date.toString(dateFormat);
}

// Sort codes order by length, then text; meters without one come first.
const QString sortCodeOrder = QStringLiteral("CHAR_LENGTH(IFNULL(m.`排序编号`, '')), IFNULL(m.`排序编号`, '')");

// Replaces *q with a fresh query on db and binds s.values by position in list order. If prepare
// fails, exec is skipped. The error is copied only when error is non-null, so callers may pass
// nullptr and check just the result.
bool runQuery(const QSqlDatabase &db, const SqlStatement &s, QSqlQuery *q, QSqlError *error)
{
    *q = QSqlQuery(db);
    q->setForwardOnly(true);
    bool ok = q->prepare(s.sql);
    if (ok) {
        for (const QVariant &v : s.values)
            q->addBindValue(v);
        ok = q->exec();
    }
    if (!ok && error)
        *error = q->lastError();
    return ok;
}

} // namespace

// Unlike runQuery, this keeps the caller's query object, with its database and forward-only
// setting as the caller left them.
bool execStatement(QSqlQuery *q, const SqlStatement &statement)
{
    if (!q->prepare(statement.sql))
        return false;
    for (const QVariant &v : statement.values)
        q->addBindValue(v);
    return q->exec();
}

QString queryErrorText(const QSqlError &error, const QString &patternLabel)
{
    // Only a refused pattern names the field, e.g. the default label followed by the fixed request
    // to correct it; every other error goes through sqlErrorText.
    if (sqlErrorIsBadPattern(error))
        return patternLabel + QStringLiteral("输入错误，请修改后再试！");
    return sqlErrorText(error);
}

// ---- the reading book ----

QString bookChoiceText(const QString &meter, const QString &group)
{
    // A meter M with group G reads "M(G)"; with an empty group it is just "M".
    return group.isEmpty() ? meter : meter + QLatin1Char('(') + group + QLatin1Char(')');
}

bool bookChoices(const QSqlDatabase &db, QList<BookChoice> *choices, QSqlError *error)
{
    choices->clear();
    QSqlQuery q(db);
    // The join with feetype keeps only meters charged by meter. Grouping by meter and group gives
    // one choice per pair. MIN of the fee types' order places a meter with several fee types at
    // its earliest position.
    const bool ok = q.exec(QStringLiteral(
        "SELECT m.`仪表名称`, IFNULL(m.`抄表分组`, '') AS g, MIN(t.`顺序`) AS o"
        " FROM `meter` m JOIN `feetype` t ON t.`仪表名称` = m.`仪表名称`"
        " WHERE m.`启用` = 'Y' AND t.`启用` = 'Y' AND t.`计费方式` = '仪表'"
        " GROUP BY m.`仪表名称`, g ORDER BY o, m.`仪表名称`, g"));
    if (!ok) {
        if (error)
            *error = q.lastError();
        return false;
    }
    while (q.next()) {
        const QString meter = q.value(0).toString();
        const QString group = q.value(1).toString();
        choices->append(BookChoice{bookChoiceText(meter, group), meter, group});
    }
    return true;
}

SqlStatement bookStatement(const QString &meter, const QString &group, const QDate &endDate)
{
    QString months;
    // Builds ", '' AS `1月`" through ", '' AS `12月`": twelve always-empty columns that follow 期初.
    for (int m = 1; m <= 12; ++m)
        months += QStringLiteral(", '' AS `%1月`").arg(m);
    SqlStatement s;
    // The opening reading is the first of each meter's readings up to the end date, newest first.
    s.sql = QStringLiteral(
                "SELECT m.`房产编号`, IFNULL(c.`客户姓名`, '') AS `客户姓名`, m.`安装位置`,"
                " IFNULL(CAST(b.`表显数字` AS CHAR), '') AS `期初`%1"
                " FROM `meter` m"
                " LEFT JOIN `customer` c ON c.`房产编号` = m.`房产编号`"
                " LEFT JOIN (SELECT `房产编号`, `安装位置`, `表显数字`,"
                "   ROW_NUMBER() OVER (PARTITION BY `房产编号`, `安装位置` ORDER BY `抄表日期` DESC) AS rn"
                "   FROM `meterbalance` WHERE `仪表名称` = ? AND `抄表日期` <= ?) b"
                "   ON b.`房产编号` = m.`房产编号` AND b.`安装位置` = m.`安装位置` AND b.rn = 1"
                " WHERE m.`启用` = 'Y' AND m.`仪表名称` = ? AND IFNULL(m.`抄表分组`, '') = ?"
                " ORDER BY %2, m.`房产编号`, m.`安装位置`")
                .arg(months, sortCodeOrder);
    // Bound in ? order: meter and end date for the inner reading subquery, then meter and group
    // for the outer WHERE.
    s.values << MeterRules::notNull(meter) << day(endDate) << MeterRules::notNull(meter)
             << MeterRules::notNull(group);
    return s;
}

// ---- the usage summary ----

QDate summaryDefaultStart(const QDate &workDate)
{
    const QDate end = summaryDefaultEnd(workDate);
    return QDate(end.year(), end.month(), 1);
}

QDate summaryDefaultEnd(const QDate &workDate)
{
    // Subtracting the day of the month always lands on the last day of the previous month. From a
    // January date this is December of the year before, which the start then inherits.
    return workDate.addDays(-workDate.day());
}

SqlStatement summaryStatement(const SummaryRequest &request)
{
    SqlStatement s;
    // The type condition sits in the join, so its values are bound first.
    QString join;
    QString none;
    // With some types excluded and none ticked, " AND FALSE" empties the CTE. The aggregates with
    // IFNULL still return one row, so every sum comes out 0.
    if (!request.allTypes) {
        if (request.types.isEmpty()) {
            none = QStringLiteral(" AND FALSE");
        } else {
            QStringList marks;
            for (const QString &t : request.types) {
                marks << QStringLiteral("?");
                // The type marks sit in the JOIN, which precedes the CTE's WHERE, so these values
                // must be bound before the meter.
                s.values << t;
            }
            join = QStringLiteral(" JOIN `realty` r ON r.`房产编号` = b.`房产编号` AND r.`房产类型` IN (%1)")
                       .arg(marks.join(QStringLiteral(", ")));
        }
    }
    // Used twice, for opening and closing, and each copy has one date mark. It takes each meter
    // position's newest reading on or before that date and sums those; with no readings the sum is
    // 0.
    const QString latest = QStringLiteral(
        "(SELECT CAST(IFNULL(SUM(x.v), 0) AS SIGNED) AS v FROM (SELECT `表显数字` AS v,"
        " ROW_NUMBER() OVER (PARTITION BY `房产编号`, `安装位置` ORDER BY `抄表日期` DESC) AS rn"
        " FROM f WHERE `抄表日期` <= ?) x WHERE x.rn = 1)");
    s.sql = QStringLiteral(
                "WITH f AS (SELECT b.`房产编号`, b.`安装位置`, b.`抄表日期`, b.`表显数字`, b.`用量`,"
                " b.`费用金额`, b.`附加金额` FROM `meterbalance` b%1 WHERE b.`仪表名称` = ?%2)"
                " SELECT t.u, t.a, t.s, o.v, c.v FROM"
                " (SELECT CAST(IFNULL(SUM(`用量`), 0) AS SIGNED) AS u, CAST(IFNULL(SUM(`费用金额`), 0) AS SIGNED) AS a,"
                "  CAST(IFNULL(SUM(`附加金额`), 0) AS SIGNED) AS s FROM f WHERE `抄表日期` BETWEEN ? AND ?) t"
                " CROSS JOIN %3 o CROSS JOIN %3 c")
                .arg(join, none, latest);
    // Bound order after any types: the meter for the CTE, date1 and date2 for BETWEEN, then date1
    // for the opening copy and date2 for the closing copy.
    s.values << MeterRules::notNull(request.meter) << day(request.date1) << day(request.date2) << day(request.date1)
             << day(request.date2);
    return s;
}

bool summarize(const QSqlDatabase &db, const SummaryRequest &request, Summary *summary, QSqlError *error)
{
    *summary = Summary();
    QSqlQuery q;
    if (!runQuery(db, summaryStatement(request), &q, error))
        return false;
    // Without a row the summary stays all zero and the call still succeeds.
    if (q.next()) {
        summary->usage = q.value(0).toLongLong();
        summary->amountCents = q.value(1).toLongLong();
        summary->surchargeCents = q.value(2).toLongLong();
        summary->opening = q.value(3).toLongLong();
        summary->closing = q.value(4).toLongLong();
    }
    return true;
}

QString summaryNumber(qint64 value)
{
    // The value goes through double and %L1, so grouping and decimal marks follow the default
    // QLocale.
    return QStringLiteral("%L1").arg(double(value), 0, 'f', 2);
}

// ---- the reading list ----

SqlStatement dataStatement(const DataRequest &request)
{
    SqlStatement s(QStringLiteral("SELECT * FROM `meterbalance` WHERE `仪表名称` = ?"),
                   {MeterRules::notNull(request.meter)});
    if (!request.pattern.isEmpty()) {
        s.sql += QStringLiteral(" AND `房产编号` REGEXP ?");
        // The leading ^ anchors the expression at the start of the code, so "12" matches any code
        // beginning with 12.
        s.values << QString(QLatin1Char('^') + request.pattern);
    }
    if (request.useDates) {
        s.sql += QStringLiteral(" AND `抄表日期` >= ? AND `抄表日期` <= ?");
        s.values << day(request.date1) << day(request.date2);
    }
    s.sql += QStringLiteral(" ORDER BY `房产编号`, `安装位置`, `抄表日期`");
    return s;
}

// ---- the year grid ----

SqlStatement yearStatement(const QString &meter, int year, const QString &pattern)
{
    // Empty patterns are still bound: "^" alone matches every code. ROW_NUMBER per code, position
    // and month keeps only the latest reading of each month.
    SqlStatement s;
    // One reading per month: the latest of that month.
    s.sql = QStringLiteral(
        "SELECT b.`房产编号`, c.`客户姓名`, b.`安装位置`, b.mon, b.`表显数字`, b.`收取日期`, b.`流水号`,"
        " m.`抄表分组`"
        " FROM (SELECT `房产编号`, `仪表名称`, `安装位置`, MONTH(`抄表日期`) AS mon, `表显数字`, `收取日期`, `流水号`,"
        "   ROW_NUMBER() OVER (PARTITION BY `房产编号`, `安装位置`, MONTH(`抄表日期`) ORDER BY `抄表日期` DESC) AS rn"
        "   FROM `meterbalance` WHERE `仪表名称` = ? AND `抄表日期` BETWEEN ? AND ? AND `房产编号` REGEXP ?) b"
        " LEFT JOIN `customer` c ON c.`房产编号` = b.`房产编号`"
        " LEFT JOIN `meter` m ON m.`房产编号` = b.`房产编号` AND m.`仪表名称` = b.`仪表名称`"
        "   AND m.`安装位置` = b.`安装位置`"
        " WHERE b.rn = 1 ORDER BY b.`房产编号`, b.`安装位置`, b.mon");
    s.values << MeterRules::notNull(meter) << day(QDate(year, 1, 1)) << day(QDate(year, 12, 31))
             << QString(QLatin1Char('^') + pattern);
    return s;
}

QString collectionNumber(const QDate &chargeDate, const QVariant &serial)
{
    // QString::number drops leading zeros, so serial 7 adds "7". A null serial adds nothing,
    // leaving just the six date digits.
    return chargeDate.toString(QStringLiteral("yyMMdd")) + (serial.isNull() ? QString() : QString::number(serial.toLongLong()));
}

QList<YearRow> yearRows(const QList<YearCell> &cells)
{
    QList<YearRow> rows;
    for (const YearCell &cell : cells) {
        // A new row starts whenever code or position differs from the previous cell. This relies
        // on sorted input: cells of one position split by another would produce two rows. Customer
        // and group come from the row's first cell.
        if (rows.isEmpty() || rows.last().code != cell.code || rows.last().position != cell.position) {
            YearRow row;
            row.code = cell.code;
            row.customer = cell.customer;
            row.position = cell.position;
            row.group = cell.group;
            rows << row;
        }
        // An out-of-range month may still have opened a row, but it fills no slot.
        if (cell.month < 1 || cell.month > 12)
            continue;
        YearRow &row = rows.last();
        const int i = cell.month - 1;
        row.readings[i] = cell.reading;
        row.collected[i] = cell.chargeDate.isValid();
        row.toolTips[i] = row.collected[i] ? QStringLiteral("收取流水号：") + collectionNumber(cell.chargeDate, cell.serial)
                                           : QString();
        // Only months that have a cell without a charge date mark the row owing; months with no
        // cell leave collected false without setting owing.
        if (!row.collected[i])
            row.owing = true;
    }
    return rows;
}

int yearFor(const QDate &workDate)
{
    // For example, year 2009 becomes 2010 and 2060 becomes 2050.
    return qBound(2010, workDate.year(), 2050);
}

bool meterGroups(const QSqlDatabase &db, const QString &meter, QStringList *groups, QSqlError *error)
{
    groups->clear();
    QSqlQuery q;
    // IFNULL merges NULL and empty groups into one "" entry before DISTINCT.
    if (!runQuery(db,
                  SqlStatement(QStringLiteral("SELECT DISTINCT IFNULL(`抄表分组`, '') AS g FROM `meter`"
                                              " WHERE `仪表名称` = ? ORDER BY g"),
                               {MeterRules::notNull(meter)}),
                  &q, error))
        return false;
    while (q.next())
        groups->append(q.value(0).toString());
    return true;
}

// ---- the replacements ----

SqlStatement changeStatement(const QString &meter, const QDate &date1, const QDate &date2)
{
    SqlStatement s;
    // r holds the latest 更换 row per position within the range. p pairs it with every earlier
    // reading of that position, numbered newest first, and rn = 1 keeps the reading just before.
    // The inner join drops replacements that have no earlier reading.
    s.sql = QStringLiteral(
        "WITH r AS (SELECT `房产编号`, `仪表名称`, `安装位置`, `抄表日期`, `表显数字`,"
        "   ROW_NUMBER() OVER (PARTITION BY `房产编号`, `安装位置` ORDER BY `抄表日期` DESC) AS rn"
        "   FROM `meterbalance` WHERE `抄表方式` = '更换' AND `仪表名称` = ? AND `抄表日期` BETWEEN ? AND ?),"
        " p AS (SELECT r.`房产编号`, r.`仪表名称`, r.`安装位置`, b.`抄表日期`, b.`表显数字`,"
        "   r.`抄表日期` AS `换表日期`, r.`表显数字` AS `新表数字`,"
        "   ROW_NUMBER() OVER (PARTITION BY r.`房产编号`, r.`安装位置` ORDER BY b.`抄表日期` DESC) AS rn"
        "   FROM r JOIN `meterbalance` b ON b.`房产编号` = r.`房产编号` AND b.`仪表名称` = r.`仪表名称`"
        "     AND b.`安装位置` = r.`安装位置` AND b.`抄表日期` < r.`抄表日期`"
        "   WHERE r.rn = 1)"
        " SELECT `房产编号`, `仪表名称`, `安装位置`, `抄表日期`, `表显数字`, `换表日期`, `新表数字`"
        " FROM p WHERE rn = 1 ORDER BY `房产编号`, `安装位置`");
    s.values << MeterRules::notNull(meter) << day(date1) << day(date2);
    return s;
}

QDate changeDefaultStart(const QDate &workDate)
{
    // 1 January of the year before workDate's year, whatever its month.
    return QDate(workDate.year() - 1, 1, 1);
}

} // namespace MeterViews
