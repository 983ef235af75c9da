// The reading grid's load and save on a generated large site: N properties with a water meter
// each (sort codes on every tenth), an opening reading and M months of regular readings.
// Prints the time of the generation, of loading the entry view (statement alone and filling the
// grid widget), and of saving a reading for every meter (entry, correction, deletion).
//
//   bench_meters_readings [properties = 5000] [months = 24]
#include "largesite.h"
#include "testenv.h"

#include "foundation/appstate.h"
#include "foundation/mysqlquery.h"
#include "meters/readingbook.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTextStream>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    initTestEnvironment();
    QTextStream &out = LargeSite::out();
    const int properties = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 5000;
    const int months = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 24;

    SiteFixture site(QStringLiteral("bm"));
    if (!site.ok()) {
        out << "site: " << site.error() << "\n";
        return 1;
    }
    QList<QVariantList> realty;
    if (!LargeSite::generate(site, properties, months, &realty))
        return 1;
    using LargeSite::median;
    QElapsedTimer timer;
    const QDate day(2026, 3, 25);
    const ReadingBook::Statement s = ReadingBook::gridStatement(QStringLiteral("水表"), QString(), day, QString(), true);
    QList<qint64> statementTimes, fillTimes;
    int rows = 0;
    for (int run = 0; run < 5; ++run) {
        timer.restart();
        QSqlQuery q;
        q.prepare(s.sql);
        for (const QVariant &v : s.values)
            q.addBindValue(v);
        if (!q.exec()) {
            out << "load failed: " << q.lastError().text() << "\n";
            return 1;
        }
        rows = 0;
        while (q.next())
            ++rows;
        statementTimes << timer.elapsed();

        QTableWidget table;
        MySqlQuery fill;
        fill.insertAtTop = false;
        fill.sql = s.sql;
        fill.boundValues = s.values;
        timer.restart();
        fill.fillTableWidget(&table);
        fillTimes << timer.elapsed();
    }
    out << "grid load (entry view, " << rows << " rows): statement " << median(statementTimes)
        << " ms, statement and grid widget " << median(fillTimes) << " ms (median of 5)\n";

    ReadingBook::SaveRequest request;
    request.meterName = QStringLiteral("水表");
    request.date = day;
    request.user = QStringLiteral("测试员");
    request.module = QStringLiteral("抄表计费");
    for (const QVariantList &r : realty) {
        ReadingBook::EditedRow e;
        e.realtyCode = r.first().toString();
        e.position = QStringLiteral("");
        e.reading = 100 + 10 * (months + 1);
        e.usage = 10;
        e.previousDate = day.addMonths(-1);   // the generated site's last reading
        e.previousReading = 100 + 10 * months;
        e.rate = QStringLiteral("3.5");
        e.surRate = QStringLiteral("0");
        e.amountCents = 3500;
        request.rows << e;
        request.loadedRows << qMakePair(e.realtyCode, e.position);
    }
    for (ReadingBook::SaveMode mode : {ReadingBook::SaveMode::Entry, ReadingBook::SaveMode::Correction,
                                       ReadingBook::SaveMode::Delete}) {
        request.mode = mode;
        timer.restart();
        const TxResult result = ReadingBook::save(QSqlDatabase::database(), request);
        out << "save " << ReadingBook::operationWord(mode) << " of " << request.rows.size() << " readings: "
            << timer.elapsed() << " ms" << (result.ok ? "" : " FAILED: ") << result.message << "\n";
    }
    out.flush();
    return 0;
}
