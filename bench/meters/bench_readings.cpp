// The reading grid's load and save on a generated large site: N properties with a water meter
// each (sort codes on every tenth), an opening reading and M months of regular readings.
// Prints the time of the generation, of loading the entry view (statement alone and filling the
// grid widget), and of saving a reading for every meter (entry, correction, deletion).
//
//   bench_meters_readings [properties = 5000] [months = 24]
#include "sitefixture.h"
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

#include <algorithm>

namespace {

QTextStream out(stdout);

bool insertRows(const QSqlDatabase &db, const QString &head, int columns, const QList<QVariantList> &rows)
{
    const int chunk = 1000;
    const QString tuple = QLatin1Char('(') + QStringList(QVector<QString>(columns, QStringLiteral("?")).toList()).join(QLatin1Char(',')) + QLatin1Char(')');
    for (int start = 0; start < rows.size(); start += chunk) {
        const int end = std::min<int>(rows.size(), start + chunk);
        QStringList tuples;
        QSqlQuery q(db);
        for (int i = start; i < end; ++i)
            tuples << tuple;
        if (!q.prepare(head + tuples.join(QLatin1Char(',')))) {
            out << "prepare failed: " << q.lastError().text() << "\n";
            return false;
        }
        for (int i = start; i < end; ++i)
            for (const QVariant &v : rows.at(i))
                q.addBindValue(v);
        if (!q.exec()) {
            out << "insert failed: " << q.lastError().text() << "\n";
            return false;
        }
    }
    return true;
}

double median(QList<qint64> times)
{
    std::sort(times.begin(), times.end());
    return times.isEmpty() ? 0 : double(times.at(times.size() / 2));
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    initTestEnvironment();
    const int properties = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 5000;
    const int months = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 24;

    SiteFixture site(QStringLiteral("bm"));
    if (!site.ok()) {
        out << "site: " << site.error() << "\n";
        return 1;
    }
    const QSqlDatabase db = site.db();
    QElapsedTimer timer;
    timer.start();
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
    const QDate first = QDate(2026, 3, 25).addMonths(-months);
    for (int i = 0; i < properties; ++i) {
        const QString code = QStringLiteral("%1-%2-%3").arg(i / 400 + 1).arg(i / 100 % 4 + 1).arg(i % 100 + 101);
        realty << QVariantList{code, QStringLiteral("住宅"), i % 30 + 1, QStringLiteral("88.00"), QStringLiteral("关")};
        customers << QVariantList{code, QStringLiteral("客户%1").arg(i % 1000)};
        meters << QVariantList{code, QStringLiteral("水表"), QStringLiteral(""),
                               i % 10 == 0 ? QVariant(QString::number(i / 10)) : QVariant(QVariant::String)};
        readings << QVariantList{code, QStringLiteral("水表"), QStringLiteral(""), first.addDays(-5), 100, QVariant(),
                                 QStringLiteral("登记"), first.addDays(-5)};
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
        return 1;
    }
    out << "site: " << properties << " properties, " << readings.size() << " readings, generated in "
        << timer.elapsed() << " ms\n";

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
