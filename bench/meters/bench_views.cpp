// The meter views' statements on a generated large site (see largesite.h): the reading book,
// the usage summary, the reading list, the year grid and the replacement list, each run five
// times; prints the median time and the row count of each.
//
//   bench_meters_views [properties = 5000] [months = 24]
#include "largesite.h"
#include "testenv.h"

#include "meters/meterviews.h"

#include <QApplication>

using namespace MeterViews;

// Builds the site, turns some regular readings into replacements, then builds five statements from
// the MeterViews builders before any timing starts, so only execution and fetching are measured.
// Each statement runs five times through execStatement on a fresh forward-only query, and every
// row is stepped through so the time includes fetching. The first failing statement ends the
// program with 1, and later statements are not run.
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    initTestEnvironment();
    QTextStream &out = LargeSite::out();
    // toInt turns a non-numeric argument into 0 rather than falling back to the default.
    const int properties = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 5000;
    const int months = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 24;

    SiteFixture site(QStringLiteral("bv"));
    if (!site.ok()) {
        out << "site: " << site.error() << "\n";
        return 1;
    }
    QList<QVariantList> realty;
    // The UPDATE below picks properties by the room part of the code, which generate sets to i %
    // 100 + 101. That value is divisible by 20 only for 120, 140, 160, 180 and 200, so 5 of every
    // 100 properties match; for example i = 19 gives "1-1-120".
    if (!LargeSite::generate(site, properties, months, &realty))
        return 1;
    // Every twentieth meter was replaced last year.
    if (!site.exec(QStringLiteral("UPDATE `meterbalance` SET `抄表方式` = '更换' WHERE `抄表日期` = ? "
                                  "AND CAST(SUBSTRING_INDEX(`房产编号`, '-', -1) AS UNSIGNED) % 20 = 0"),
                   {QDate(2025, 6, 25)})) {
        // Reached only when the UPDATE itself fails. Matching no rows is not an error: with fewer
        // than 9 months, 2025-06-25 lies before the first generated reading.
        out << "replacements: " << site.error() << "\n";
        return 1;
    }
    const QString water = QStringLiteral("水表");
    // The summary and the one-year list both span calendar 2025, the year of the replacements
    // above.
    SummaryRequest summary;
    summary.meter = water;
    summary.date1 = QDate(2025, 1, 1);
    summary.date2 = QDate(2025, 12, 31);
    DataRequest data;
    data.meter = water;
    data.date1 = QDate(2025, 1, 1);
    data.date2 = QDate(2025, 12, 31);
    const QList<QPair<QString, SqlStatement>> statements{
        {QStringLiteral("reading book"), bookStatement(water, QString(), QDate(2025, 12, 31))},
        {QStringLiteral("usage summary"), summaryStatement(summary)},
        {QStringLiteral("reading list (one year)"), dataStatement(data)},
        {QStringLiteral("year grid"), yearStatement(water, 2025, QString())},
        {QStringLiteral("replacement list"), changeStatement(water, QDate(2025, 1, 1), QDate(2025, 12, 31))},
    };
    QElapsedTimer timer;
    for (const auto &named : statements) {
        QList<qint64> times;
        int rows = 0;
        for (int run = 0; run < 5; ++run) {
            timer.restart();
            QSqlQuery q;
            // Forward-only, so the driver need not keep fetched rows for scrolling back; the loop
            // below only moves forward.
            q.setForwardOnly(true);
            if (!execStatement(&q, named.second)) {
                out << named.first << " failed: " << q.lastError().text() << "\n";
                return 1;
            }
            rows = 0;
            while (q.next())
                ++rows;
            times << timer.elapsed();
        }
        // The printed row count is the one from the last run; every run reads the same data.
        out << named.first << ": " << rows << " rows, " << LargeSite::median(times) << " ms (median of 5)\n";
    }
    out.flush();
    return 0;
}
