/*
 * Shared helpers of the meter benchmarks: one stdout stream, a chunked multi-row insert, an upper
 * median, and the site generator. generate first inserts the property type, the fee type bound to
 * the water meter and its rate, chaining them so a failure skips the rest. It then builds the
 * property, customer, meter and reading rows in memory in one pass over the properties, writes
 * them with insertRows, and returns the property rows so callers can save readings for the same
 * codes.
 */
#pragma once
// The generated large site of the meter benchmarks: N properties with a water meter each (sort
// codes on every tenth), an opening reading and M months of regular readings up to 2026-03-25.
#include "sitefixture.h"

#include <QDate>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>

#include <algorithm>

namespace LargeSite {

inline QTextStream &out()
{
    // A single static stream, so every helper and caller writes through the same buffer; callers
    // flush it at the end.
    static QTextStream stream(stdout);
    return stream;
}

inline bool insertRows(const QSqlDatabase &db, const QString &head, int columns, const QList<QVariantList> &rows)
{
    // At most 1000 rows go into one statement, so the 8-column readings bind up to 8000 values per
    // INSERT.
    const int chunk = 1000;
    // One placeholder tuple per row, e.g. "(?,?,?,?)" for 4 columns.
    const QString tuple = QLatin1Char('(') + QStringList(QVector<QString>(columns, QStringLiteral("?")).toList()).join(QLatin1Char(',')) + QLatin1Char(')');
    for (int start = 0; start < rows.size(); start += chunk) {
        // The last chunk may be shorter: 2500 rows give chunks of 1000, 1000 and 500. An empty
        // list runs no statement and returns true.
        const int end = std::min<int>(rows.size(), start + chunk);
        QStringList tuples;
        QSqlQuery q(db);
        for (int i = start; i < end; ++i)
            tuples << tuple;
        // Prepared anew for each chunk because the last one can have fewer tuples.
        if (!q.prepare(head + tuples.join(QLatin1Char(',')))) {
            out() << "prepare failed: " << q.lastError().text() << "\n";
            return false;
        }
        // Values are bound in row order, so every row must hold exactly `columns` values in the
        // column order of head.
        for (int i = start; i < end; ++i)
            for (const QVariant &v : rows.at(i))
                q.addBindValue(v);
        if (!q.exec()) {
            out() << "insert failed: " << q.lastError().text() << "\n";
            return false;
        }
    }
    return true;
}

inline double median(QList<qint64> times)
{
    std::sort(times.begin(), times.end());
    // Taken by value, so sorting leaves the caller's list alone. The result is the element at size
    // / 2: the middle of 5 times, the higher of the two middle ones for an even count, and 0 for
    // an empty list.
    return times.isEmpty() ? 0 : double(times.at(times.size() / 2));
}

// Fills the site; *realty gets the generated properties' rows (code first). False when a step
// failed (the reason is printed).
inline bool generate(SiteFixture &site, int properties, int months, QList<QVariantList> *realtyRows)
{
    QTextStream &out = LargeSite::out();
    QElapsedTimer timer;
    timer.start();
    const QSqlDatabase db = site.db();
    bool ok = site.insert(QStringLiteral("realtype"), {{QStringLiteral("房产类型"), QStringLiteral("住宅")},
                                                      {QStringLiteral("编码规则"), QStringLiteral("栋-单元-室")}})
              && site.insert(QStringLiteral("feetype"), {{QStringLiteral("费用名称"), QStringLiteral("水费")},
                                                        {QStringLiteral("计费方式"), QStringLiteral("仪表")},
                                                        {QStringLiteral("仪表名称"), QStringLiteral("水表")},
                                                        {QStringLiteral("启用"), QStringLiteral("Y")},
                                                        {QStringLiteral("保留小数"), 2}})
              && site.insert(QStringLiteral("feerate"), {{QStringLiteral("房产类型"), QStringLiteral("住宅")},
                                                        {QStringLiteral("费用名称"), QStringLiteral("水费")},
                                                        {QStringLiteral("要求楼层"), 0},
                                                        {QStringLiteral("日期"), QStringLiteral("2020-01-01")},
                                                        {QStringLiteral("费率"), QStringLiteral("3.500")}});
    QList<QVariantList> realty, customers, meters, readings;
    // The month of the first regular reading; with 24 months it is 2024-03-25.
    const QDate first = QDate(2026, 3, 25).addMonths(-months);
    for (int i = 0; i < properties; ++i) {
        // Building-unit-room codes, with 400 properties per building and 100 per unit; for example
        // i = 437 gives "2-1-138".
        const QString code = QStringLiteral("%1-%2-%3").arg(i / 400 + 1).arg(i / 100 % 4 + 1).arg(i % 100 + 101);
        realty << QVariantList{code, QStringLiteral("住宅"), i % 30 + 1, QStringLiteral("88.00"), QStringLiteral("关")};
        customers << QVariantList{code, QStringLiteral("客户%1").arg(i % 1000)};
        meters << QVariantList{code, QStringLiteral("水表"), QStringLiteral(""),
                               i % 10 == 0 ? QVariant(QString::number(i / 10)) : QVariant(QVariant::String)};
        // An opening reading of 100, five days before the first month, with a null usage.
        readings << QVariantList{code, QStringLiteral("水表"), QStringLiteral(""), first.addDays(-5), 100, QVariant(),
                                 QStringLiteral("登记"), first.addDays(-5)};
        // Month m reads 100 + 10 × (m + 1) with a usage of 10, collected ten days later. The last
        // one, m = months - 1, reads 100 + 10 × months on 2026-02-25.
        for (int m = 0; m < months; ++m)
            readings << QVariantList{code, QStringLiteral("水表"), QStringLiteral(""), first.addMonths(m),
                                     100 + 10 * (m + 1), 10, QStringLiteral("抄表"), first.addMonths(m).addDays(10)};
    }
    ok = ok && insertRows(db, QStringLiteral("INSERT INTO `realty` (`房产编号`,`房产类型`,`楼层`,`计费面积`,`银行代收`) VALUES "), 5, realty)
         && insertRows(db, QStringLiteral("INSERT INTO `customer` (`房产编号`,`客户姓名`) VALUES "), 2, customers)
         && insertRows(db, QStringLiteral("INSERT INTO `meter` (`房产编号`,`仪表名称`,`安装位置`,`排序编号`) VALUES "), 4, meters)
         && insertRows(db, QStringLiteral("INSERT INTO `meterbalance` (`房产编号`,`仪表名称`,`安装位置`,`抄表日期`,`表显数字`,"
                                          "`用量`,`抄表方式`,`收取日期`) VALUES "), 8, readings);
    if (!ok) {
        out << "generation failed: " << site.error() << "\n";
        return false;
    }
    // The reading count is properties × (months + 1), for example 5000 × 25 = 125000.
    out << "site: " << properties << " properties, " << readings.size() << " readings, generated in "
        << timer.elapsed() << " ms\n";

    *realtyRows = realty;
    return true;
}

} // namespace LargeSite
