// The property import and the meter import of a large workbook on a generated site, through
// the import screens themselves: a fresh screen (WgtRealtyImport, WgtMetersImport) reads the
// .xlsx through its own 读取文件 button (the file dialog answered with the sheet) and saves it
// through its own 保存导入 button (the row check, the grid's marks and the save), against plain
// multi-row INSERT statements of exactly the rows that path writes, their values written into
// the text as literals (escaped by the client library, through the driver): the fastest way to
// put those rows in, with nothing read, checked or bound. Both are timed several times,
// interleaved, each run from the same state: what the previous run wrote is deleted first.
// After every run the rows are compared (count and checksum per table), so the reference is
// proved to write what the import writes. Every sheet size given is measured, and the larger
// against the smaller shows whether the screens stay linear in the rows.
//
// The sheets are written once per size as real .xlsx files into a temporary folder: the
// property sheet is the import's template (every column of realty and customer and 预存余额)
// filled with properties of three types, once as the project's own template writes it and once
// as another program's sheet would hold the same rows (the columns in another order, fractions
// in "#,##0.00", dates in "yyyy-mm-dd", whole numbers stored as texts: every text a shared
// string) and once as an office program exports a formatted report of them (the titles bold
// and merged each with the empty cell under it, every cell styled by column and in bands of
// rows, floors in "0_ ", areas in "#,##0.00_);[Red]\(#,##0.00\)", prepayments in the
// accounting format, dates in three formats in turn, texts as shared strings, some in runs of
// several fonts; see XlsxWriter::Style::Formatted); the meter sheet gives each of those
// properties one meter with an opening reading, and every electricity meter an opening
// prepayment, once as the template and once formatted. The imported properties' codes begin
// with "X", so they never meet the generated site's; they are deleted again at the end.
//
// Progress goes to stderr; stdout gets the rows of the benchmark table:
//   | figure | value | reference | ratio | target |
//
//   bench_imports [--site 'varnek!bench20000!s1'] [--runs 5] [--rows 10000,20000] [--sheets DIR]
//                 [--only own,other,formatted,meter,formattedmeter]
// Without --site the site "varnek!bench2000!s1" is used, generated first when it is missing.
// --sheets keeps the workbooks in DIR, for timing the reader alone (varnek-workbook 3< FILE).
// --only measures the imports named (own: the property import of the project's own sheet,
// other: of another program's sheet, formatted: of the formatted sheet, meter: the meter import
// of the template's sheet, formattedmeter: of the formatted one); the meter imports alone put
// their properties in through the plain INSERT first. The table gives each import's median
// read (读取文件) and check and save (保存导入) as well; the progress lines give every run's.
#include "sitegen.h"
#include "testdb.h"
#include "testenv.h"
#include "xlsxwriter.h"

#include "foundation/appstate.h"
#include "foundation/logrow.h"
#include "foundation/sitesettings.h"
#include "connection/sqlnames.h"
#include "connection/transactionrunner.h"
#include "meters/meterimport.h"
#include "meters/wgtmetersimport.h"
#include "platform/workbook.h"
#include "property/realtyimportrules.h"
#include "property/wgtrealtyimport.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextStream>

#include <sys/resource.h>

#include <algorithm>
#include <functional>

namespace {

QTextStream out(stdout);
QTextStream err(stderr);

const QString kPropertyModule = QStringLiteral("房产信息批量导入");
const QString kMeterModule = QStringLiteral("仪表初始批量导入");

// Where the last run of the program's path spent its time (for the progress lines), and its
// read and its check and save on the clock.
QString stages;
double lastReadMs = 0, lastSaveMs = 0;

struct Times
{
    double min = 0, median = 0;
};

Times summary(QList<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return {ms.first(), ms.at(ms.size() / 2)};
}

bool run(const QString &sql, QString *error)
{
    QSqlQuery q;
    if (!q.exec(sql)) {
        *error = sql.left(60) + QStringLiteral("…: ") + q.lastError().text();
        return false;
    }
    return true;
}

// ---- the workbooks ----

QString homeOrOther(int index)
{
    const int r = index % 20;
    return r < 17 ? QStringLiteral("住宅") : r < 19 ? QStringLiteral("商铺") : QStringLiteral("车位");
}

int floorOf(int index)
{
    return homeOrOther(index) == QStringLiteral("住宅") ? (index % 600 % 100) / 4 + 1 : 1;
}

QString importedCode(int index)
{
    const int building = index / 600 + 1;
    const int k = index % 600;
    const QString type = homeOrOther(index);
    if (type == QStringLiteral("住宅"))
        return QStringLiteral("X%1-%2-%3%4").arg(building).arg(k / 100 + 1).arg(floorOf(index), 2, 10, QLatin1Char('0'))
            .arg(k % 4 + 1, 2, 10, QLatin1Char('0'));
    return QStringLiteral("X%1%2-%3").arg(type == QStringLiteral("商铺") ? QLatin1Char('S') : QLatin1Char('P'))
        .arg(building).arg(k, 3, 10, QLatin1Char('0'));
}

// One value per title of the property template, for the index-th property; columns the
// generator does not know stay empty.
XlsxWriter::Row propertyRow(int i, const QStringList &titles)
{
    static const QStringList surnames = {QStringLiteral("王"), QStringLiteral("李"), QStringLiteral("张"), QStringLiteral("刘"),
                                         QStringLiteral("陈"), QStringLiteral("杨"), QStringLiteral("赵"), QStringLiteral("黄"),
                                         QStringLiteral("周"), QStringLiteral("吴"), QStringLiteral("欧阳"), QStringLiteral("孙")};
    static const QStringList given = {QStringLiteral("伟"), QStringLiteral("芳"), QStringLiteral("秀英"), QStringLiteral("敏"),
                                      QStringLiteral("静"), QStringLiteral("丽"), QStringLiteral("强"), QStringLiteral("建华"),
                                      QStringLiteral("磊"), QStringLiteral("洋"), QStringLiteral("海燕"), QStringLiteral("军")};
    const QString type = homeOrOther(i);
    XlsxWriter::Row row;
    for (const QString &t : titles) {
        QVariant v;
        if (t == QStringLiteral("房产编号"))
            v = importedCode(i);
        else if (t == QStringLiteral("房产类型"))
            v = type;
        else if (t == QStringLiteral("楼层"))
            v = floorOf(i);
        else if (t == QStringLiteral("计费面积"))
            v = type == QStringLiteral("住宅") ? 60 + (i * 7919 % 8000) / 100.0 : type == QStringLiteral("商铺") ? 25.5 + i % 40 : 12.5;
        else if (t == QStringLiteral("起费日期"))
            v = i % 10 == 9 ? QVariant() : QVariant(QDate(2020, 1, 1).addDays(i % 1500));
        else if (t == QStringLiteral("银行代收"))
            v = QStringLiteral("关");
        else if (t == QStringLiteral("客户姓名"))
            v = surnames.at(i % surnames.size()) + given.at(i / surnames.size() % given.size());
        else if (t == QStringLiteral("证件类型"))
            v = QStringLiteral("身份证");
        else if (t == QStringLiteral("证件号码"))
            v = QStringLiteral("110101%1%2%3").arg(1950 + i % 50).arg(i % 12 + 1, 2, 10, QLatin1Char('0'))
                    .arg(i % 1000000, 6, 10, QLatin1Char('0'));
        else if (t == QStringLiteral("电话号码"))
            v = QStringLiteral("13%1").arg(800000000 + i);
        else if (t == QStringLiteral("备用电话"))
            v = i % 7 == 0 ? QVariant(QStringLiteral("0571-8%1").arg(i % 10000000, 7, 10, QLatin1Char('0'))) : QVariant();
        else if (t == QStringLiteral("开户银行"))
            v = i % 5 == 0 ? QVariant(QStringLiteral("工商银行城东支行")) : QVariant();
        else if (t == RealtyImport::PrepayTitle)
            v = i % 4 == 3 ? QVariant() : QVariant(double(i * 131 % 50000) / 100);
        row << v;
    }
    return row;
}

XlsxWriter::Row meterRow(int i)
{
    const bool electric = i % 2 == 0;
    return {importedCode(i), electric ? QStringLiteral("电表") : QStringLiteral("水表"),
            i % 10 == 5 ? QVariant(QStringLiteral("厨房")) : QVariant(), QVariant(), 100 + i * 37 % 9000,
            electric ? QVariant(10 + double(i * 53 % 20000) / 100) : QVariant(), QVariant(), QVariant()};
}

// ---- the program's path ----

// The import screen's buttons, as the user presses them: 读取文件 (answered with the sheet),
// then 保存导入. expectedRows: the rows the grid must hold; the save must report success.
bool throughScreen(ClsImportDatas *screen, const QString &fileName, int expectedRows, QString *error)
{
    auto *file = screen->findChild<QPushButton *>(QStringLiteral("pbFile"));
    auto *save = screen->findChild<QPushButton *>(QStringLiteral("pbSave"));
    auto *view = screen->findChild<QTableView *>();
    QAbstractItemModel *grid = view ? view->model() : nullptr;
    if (!file || !save || !grid) {
        *error = QStringLiteral("the import screen has no file or save button");
        return false;
    }
    MsgBoxRecorder boxes;
    FileAnswers answer(fileName);
    // Page faults are counted too: on a virtual machine each costs tens of microseconds, and
    // their count does not depend on the machine's load. So is the processor time of this
    // process and of the helper that reads the workbook (a loaded machine stretches the clock's
    // time far more than these).
    const auto faults = [] {
        struct rusage u {};
        getrusage(RUSAGE_SELF, &u);
        return qint64(u.ru_minflt + u.ru_majflt);
    };
    const auto cpuMs = [](int who) {
        struct rusage u {};
        getrusage(who, &u);
        return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
    };
    const double selfBefore = cpuMs(RUSAGE_SELF), helperBefore = cpuMs(RUSAGE_CHILDREN);
    const qint64 faultsBefore = faults();
    QElapsedTimer t;
    t.start();
    file->click();
    const qint64 read = t.restart();
    lastReadMs = read;
    const qint64 readFaults = faults() - faultsBefore;
    const QString readCpu = QStringLiteral("processor: program %1 ms, helper %2 ms")
                                .arg(cpuMs(RUSAGE_SELF) - selfBefore, 0, 'f', 0).arg(cpuMs(RUSAGE_CHILDREN) - helperBefore, 0, 'f', 0);
    if (boxes.count() > 0 || grid->rowCount() != expectedRows) {
        *error = QStringLiteral("the grid holds %1 of %2 rows after reading %3").arg(grid->rowCount()).arg(expectedRows)
                     .arg(boxes.count() ? boxes.last().text : QString());
        return false;
    }
    const double selfBeforeSave = cpuMs(RUSAGE_SELF);
    save->click();
    lastSaveMs = t.elapsed();
    stages = QStringLiteral("read %1 (%5), check and save %2 ms (processor: program %6 ms); page faults %3 and %4")
                 .arg(read).arg(t.elapsed()).arg(readFaults).arg(faults() - faultsBefore - readFaults).arg(readCpu)
                 .arg(cpuMs(RUSAGE_SELF) - selfBeforeSave, 0, 'f', 0);
    if (boxes.count() != 1 || boxes.last().text != QStringLiteral("批量导入保存成功!")) {
        *error = QStringLiteral("the save said: ") + (boxes.count() ? boxes.texts().join(QStringLiteral(" / ")) : QStringLiteral("nothing"));
        return false;
    }
    return true;
}

// What the import screens' file button leaves in the grid, for the reference: the used range's
// texts (a leading apostrophe dropped), trailing columns without a title dropped, the first row
// as the titles; and the values of the cells (the number a number cell shows, written plainly,
// else the text), which the imports read from the columns of numbers and dates.
struct Grid
{
    QStringList titles;
    QList<QStringList> rows, values;
    // A row's texts, those of the given columns as values.
    QStringList cells(int row, std::initializer_list<int> numbers) const
    {
        QStringList list = rows.at(row);
        for (int c : numbers)
            if (c >= 0 && c < list.size())
                list[c] = values.at(row).at(c);
        return list;
    }
};

bool readGrid(const QString &fileName, Grid *grid, QString *error)
{
    const Workbook::Result r = Workbook::readSheet(fileName);
    if (r.error != Workbook::Error::None) {
        *error = QStringLiteral("workbook not read: ") + r.detail;
        return false;
    }
    const Workbook::Sheet &sheet = r.sheet;
    int columns = sheet.columnCount;
    while (columns > 0 && QString(sheet.at(0, columns - 1).text).remove(QLatin1Char(' ')).isEmpty())
        --columns;
    grid->rows.clear();
    grid->values.clear();
    for (int row = 0; row < sheet.rowCount; ++row) {
        QStringList cells, values;
        for (int c = 0; c < columns; ++c) {
            QString text = sheet.at(row, c).text;
            if (text.startsWith(QLatin1Char('\'')))
                text.remove(0, 1);
            values << (sheet.at(row, c).plain.isEmpty() ? text : sheet.at(row, c).plain);
            cells << text;
        }
        grid->rows << cells;
        grid->values << values;
    }
    if (grid->rows.size() < 2) {
        *error = QStringLiteral("the sheet has no rows under its titles");
        return false;
    }
    grid->titles = grid->rows.takeFirst();
    grid->values.removeFirst();
    return true;
}

// ---- the reference ----

// The rows of single-row inserts ("INSERT INTO … (…) VALUES (?,…)") as plain multi-row INSERT
// statements with literal values, those of the same text together in their order, each kept
// below maxBytes of text (the server's packet limit). Each placeholder of a row becomes its
// value as the driver writes a literal: quoted and escaped by the client library, NULL as NULL.
SqlStatementList literalInserts(const SqlStatementList &rows, int maxBytes)
{
    static const QString valuesWord = QStringLiteral(" VALUES ");
    const QSqlDriver *driver = QSqlDatabase::database().driver();
    SqlStatementList out;
    QHash<QString, int> open;   // statement text -> its statement in `out` that still takes rows
    for (const SqlStatement &s : rows) {
        const int at = s.sql.indexOf(valuesWord) + valuesWord.size();
        QString tuple;
        int next = 0;
        for (const QChar ch : s.sql.midRef(at)) {
            if (ch != QLatin1Char('?')) {
                tuple += ch;
                continue;
            }
            const QVariant &v = s.values.at(next++);
            QSqlField field(QString(), v.isValid() ? v.type() : QVariant::String);
            field.setValue(v);
            tuple += driver->formatValue(field);
        }
        const auto it = open.constFind(s.sql);
        if (it != open.constEnd() && (out.at(it.value()).sql.size() + tuple.size()) * 3 < maxBytes) {
            QString &sql = out[it.value()].sql;
            sql += QLatin1Char(',');
            sql += tuple;
            continue;
        }
        open.insert(s.sql, out.size());
        out << SqlStatement(s.sql.left(at) + tuple);
    }
    return out;
}

// Runs the reference: its statements as plain text, in one transaction.
bool runPlain(const SqlStatementList &bulk, QString *error)
{
    QSqlDatabase db = QSqlDatabase::database();
    if (!db.transaction()) {
        *error = db.lastError().text();
        return false;
    }
    for (const SqlStatement &s : bulk) {
        QSqlQuery q(db);
        if (!q.exec(s.sql)) {
            *error = QStringLiteral("plain INSERT: ") + q.lastError().text();
            db.rollback();
            return false;
        }
    }
    if (!db.commit()) {
        *error = db.lastError().text();
        return false;
    }
    return true;
}

// The server's largest packet, less room for the protocol: the longest statement text.
int statementBytes()
{
    QSqlQuery q;
    if (q.exec(QStringLiteral("SELECT @@max_allowed_packet")) && q.next())
        return int(qMin<qint64>(q.value(0).toLongLong() - 1024, 64 << 20));
    return 1 << 20;
}

// The property import's rows as its own classes build them, from the sheet read once.
SqlStatementList propertyReference(const QString &fileName, QString *error)
{
    Grid grid;
    if (!readGrid(fileName, &grid, error))
        return {};
    const RealtyImport::TypeRules types = RealtyImport::readTypeRules();
    const QList<RealtyImport::ColumnInfo> realty = RealtyImport::tableColumns(QStringLiteral("realty"));
    const QList<RealtyImport::ColumnInfo> customer = RealtyImport::tableColumns(QStringLiteral("customer"));
    const RealtyImport::Columns columns = RealtyImport::Columns::find(grid.titles);
    SqlStatementList realtyRows, customerRows, prepayRows;
    const RealtyImport::RowWriter writer(grid.titles, realty, customer, curUser, workDate);
    for (int row = 0; row < grid.rows.size(); ++row) {
        const QStringList cells =
            grid.cells(row, {columns.floor, columns.area, columns.prepay, columns.start});
        const RealtyImport::RowCheck check = RealtyImport::checkRow(cells, columns, types, codeSeparator);
        if (check.noCode)
            continue;
        const RealtyImport::RowStatements s = writer.statements(cells, check);
        realtyRows << s.realty;
        customerRows << s.customer;
        if (s.hasPrepay)
            prepayRows << s.prepay;
    }
    SqlStatementList all = realtyRows + customerRows + prepayRows;
    all << SqlStatement(LogRow::insertStatement(), LogRow::values(curUser, kPropertyModule, QStringLiteral("批量导入房产及客户信息")));
    return literalInserts(all, statementBytes());
}

SqlStatementList meterReference(const QString &fileName, QString *error)
{
    Grid grid;
    if (!readGrid(fileName, &grid, error))
        return {};
    const QDate opening = MeterImport::openingDate(workDate);
    SqlStatementList meters, readings, prepays;
    for (int row = 0; row < grid.rows.size(); ++row) {
        const QStringList cells = grid.cells(row, {MeterImport::ColReading, MeterImport::ColPrepay});
        const MeterImport::RowPlan plan = MeterImport::planRow(
            MeterImport::rowFromTexts(cells.mid(0, MeterImport::ColCheck)), meterFeeMap, opening);
        if (plan.skip)
            continue;
        meters << plan.meter;
        if (plan.hasReading)
            readings << plan.reading;
        if (plan.hasPrepay)
            prepays << plan.prepay;
    }
    SqlStatementList all = meters + readings + prepays;
    all << SqlStatement(LogRow::insertStatement(), LogRow::values(curUser, kMeterModule, QStringLiteral("批量导入仪表信息")));
    return literalInserts(all, statementBytes());
}

// ---- state between runs ----

const QString kImported = QStringLiteral("`房产编号` LIKE 'X%'");

bool clearProperties(QString *error)
{
    // The imported properties' customers, prepayments, meters and readings go with them.
    return run(QStringLiteral("DELETE FROM `realty` WHERE ") + kImported, error)
           && run(QStringLiteral("DELETE FROM `log` WHERE `描述` LIKE '批量导入%'"), error);
}

bool clearMeters(QString *error)
{
    return run(QStringLiteral("DELETE FROM `meter` WHERE ") + kImported, error)
           && run(QStringLiteral("DELETE FROM `precharge` WHERE `费用名称` <> '' AND ") + kImported, error)
           && run(QStringLiteral("DELETE FROM `log` WHERE `描述` = '批量导入仪表信息'"), error);
}

// Count and checksum of the imported rows of each table, to compare the two paths' results.
QString fingerprint(const QStringList &tables)
{
    QStringList parts;
    for (const QString &table : tables) {
        QStringList columns;
        for (const RealtyImport::ColumnInfo &c : RealtyImport::tableColumns(table))
            columns << QStringLiteral("IFNULL(%1, '<null>')").arg(sqlIdent(c.name));
        QSqlQuery q;
        if (!q.exec(QStringLiteral("SELECT COUNT(*), BIT_XOR(CRC32(CONCAT_WS('|', %1))) FROM %2 WHERE %3")
                        .arg(columns.join(QLatin1Char(',')), sqlIdent(table), kImported))
            || !q.next())
            return QStringLiteral("<error> ") + q.lastError().text();
        parts << QStringLiteral("%1 %2 rows (%3)").arg(table, q.value(0).toString(), q.value(1).toString());
    }
    return parts.join(QStringLiteral(", "));
}

struct Figure
{
    Times program, reference, read, save;
    double ratio = 0;   // the median of the runs' ratios (each import against the plain INSERT run after it)
    int statements = 0;
};

// Runs the program's path and the reference `runs` times each, interleaved, each from the
// state `clear` leaves; checks that both wrote the same rows.
bool measure(const QString &what, int runs, const std::function<bool(QString *)> &clear,
             const std::function<bool(QString *)> &program, const SqlStatementList &bulk, const QStringList &tables,
             Figure *figure, QString *error)
{
    QList<double> programMs, referenceMs, readMs, saveMs;
    figure->statements = bulk.size();
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        if (!clear(error))
            return false;
        t.start();
        if (!program(error))
            return false;
        programMs << t.nsecsElapsed() / 1e6;
        readMs << lastReadMs;
        saveMs << lastSaveMs;
        const QString programRows = fingerprint(tables);

        if (!clear(error))
            return false;
        t.start();
        if (!runPlain(bulk, error))
            return false;
        referenceMs << t.nsecsElapsed() / 1e6;
        const QString referenceRows = fingerprint(tables);
        err << what << " run " << i + 1 << ": import " << QString::number(programMs.last(), 'f', 1) << " ms (" << stages
            << "), plain INSERT "
            << QString::number(referenceMs.last(), 'f', 1) << " ms; " << programRows << "\n";
        err.flush();
        if (programRows != referenceRows || programRows.startsWith(QLatin1String("<error>"))) {
            *error = QStringLiteral("%1: the import wrote %2, the plain INSERT %3").arg(what, programRows, referenceRows);
            return false;
        }
    }
    QList<double> ratios;
    for (int i = 0; i < programMs.size(); ++i)
        ratios << (referenceMs.at(i) > 0 ? programMs.at(i) / referenceMs.at(i) : 0);
    std::sort(ratios.begin(), ratios.end());
    figure->ratio = ratios.at(ratios.size() / 2);
    figure->program = summary(programMs);
    figure->reference = summary(referenceMs);
    figure->read = summary(readMs);
    figure->save = summary(saveMs);
    return true;
}

QString tableRow(const QString &figure, const Figure &f)
{
    const auto ms = [](double v) { return QString::number(v, 'f', 0); };
    const QString ratio = f.ratio > 0 ? QString::number(f.ratio, 'f', 2) : QStringLiteral("-");
    return QStringLiteral(
               "| %1: min / median (ratio: median of the runs' ratios, each import against the plain INSERT "
               "run next to it) | %2 / %3 ms (read %8, check and save %9 ms, medians) | plain INSERT (%4 "
               "multi-row statements, literal values): %5 / %6 ms | %7 | ≤ 3 |")
        .arg(figure, ms(f.program.min), ms(f.program.median))
        .arg(f.statements)
        .arg(ms(f.reference.min), ms(f.reference.median), ratio, ms(f.read.median), ms(f.save.median));
}

bool siteExists(const QString &site)
{
    QSqlQuery q;
    q.prepare(QStringLiteral("SELECT 1 FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = ?"));
    q.addBindValue(site);
    return q.exec() && q.next();
}

// The sheets of one size, written once.
struct Sheets
{
    QString properties, otherProperties, formattedProperties, meters, formattedMeters;
};

// The number formats of a formatted sheet's columns of numbers, by their titles.
QStringList formattedNumbers(const XlsxWriter::Row &titles)
{
    const QString accounting = QStringLiteral("_ ¥* #,##0.00_ ;_ ¥* \\-#,##0.00_ ;_ ¥* \"-\"??_ ;_ @_ ");
    const QHash<QString, QString> formats = {
        {QStringLiteral("楼层"), QStringLiteral("0_ ")},
        {QStringLiteral("计费面积"), QStringLiteral("#,##0.00_);[Red]\\(#,##0.00\\)")},
        {RealtyImport::PrepayTitle, accounting},
        {MeterImport::templateTitles().value(MeterImport::ColReading), QStringLiteral("#,##0")},
        {MeterImport::templateTitles().value(MeterImport::ColPrepay), accounting},
    };
    QStringList list;
    for (const QVariant &t : titles)
        list << formats.value(t.toString());
    return list;
}

bool writeSheets(const QString &dir, int rowCount, Sheets *sheets, QString *error)
{
    sheets->properties = QStringLiteral("%1/properties%2.xlsx").arg(dir).arg(rowCount);
    sheets->meters = QStringLiteral("%1/meters%2.xlsx").arg(dir).arg(rowCount);
    const QStringList titles = RealtyImport::templateTitles(RealtyImport::tableColumns(QStringLiteral("realty")),
                                                            RealtyImport::tableColumns(QStringLiteral("customer")));
    QList<XlsxWriter::Row> sheet;
    XlsxWriter::Row head;
    for (const QString &t : titles)
        head << t;
    sheet << head;
    for (int i = 0; i < rowCount; ++i)
        sheet << propertyRow(i, titles);
    if (!XlsxWriter::write(sheets->properties, QStringLiteral("房产"), sheet, error))
        return false;
    // another program's sheet: the same rows, the columns from last to first
    sheets->otherProperties = QStringLiteral("%1/other-properties%2.xlsx").arg(dir).arg(rowCount);
    for (XlsxWriter::Row &row : sheet)
        std::reverse(row.begin(), row.end());
    if (!XlsxWriter::write(sheets->otherProperties, QStringLiteral("Sheet1"), sheet, error, XlsxWriter::Style::Other))
        return false;
    // a formatted sheet: the same rows in the template's order
    for (XlsxWriter::Row &row : sheet)
        std::reverse(row.begin(), row.end());
    sheets->formattedProperties = QStringLiteral("%1/formatted-properties%2.xlsx").arg(dir).arg(rowCount);
    if (!XlsxWriter::write(sheets->formattedProperties, QStringLiteral("房产信息"), sheet, error,
                           XlsxWriter::Style::Formatted, formattedNumbers(sheet.first())))
        return false;
    sheet.clear();
    head.clear();
    for (const QString &t : MeterImport::templateTitles())
        head << t;
    sheet << head;
    for (int i = 0; i < rowCount; ++i)
        sheet << meterRow(i);
    sheets->formattedMeters = QStringLiteral("%1/formatted-meters%2.xlsx").arg(dir).arg(rowCount);
    return XlsxWriter::write(sheets->meters, QStringLiteral("仪表"), sheet, error)
           && XlsxWriter::write(sheets->formattedMeters, QStringLiteral("仪表信息"), sheet, error,
                                XlsxWriter::Style::Formatted, formattedNumbers(sheet.first()));
}

// The larger sheet against the smaller by their medians: the sizes are measured one after the
// other, and a single lucky run of either swings a ratio of minimums.
QString growthRow(const QString &figure, int small, const Figure &s, int large, const Figure &l)
{
    const auto ms = [](double v) { return QString::number(v, 'f', 0); };
    const QString ratio = s.program.median > 0 ? QString::number(l.program.median / s.program.median, 'f', 2) : QStringLiteral("-");
    const QString bulk = s.reference.median > 0 ? QString::number(l.reference.median / s.reference.median, 'f', 2) : QStringLiteral("-");
    const double allowed = 1.1 * large / small;
    return QStringLiteral("| %1: %2 against %3 rows (medians; the plain INSERT grows %8) | %4 ms | %5 ms | %6 | ≤ %7 |")
        .arg(figure).arg(large).arg(small).arg(ms(l.program.median), ms(s.program.median), ratio, QString::number(allowed, 'f', 1), bulk);
}

} // namespace

int main(int argc, char **argv)
{
    // The screens are real widgets, drawn nowhere.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    initTestEnvironment();
    out.setCodec("UTF-8");
    err.setCodec("UTF-8");
    QString site, sheetDir;
    int runs = 5;
    QList<int> sizes{10000, 20000};
    QStringList only{QStringLiteral("own"), QStringLiteral("other"), QStringLiteral("formatted"),
                     QStringLiteral("meter"), QStringLiteral("formattedmeter")};
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); i += 2) {
        const QString a = args.at(i);
        const QString v = args.value(i + 1);
        if (a == QLatin1String("--site")) site = v;
        else if (a == QLatin1String("--runs")) runs = v.toInt();
        else if (a == QLatin1String("--sheets")) sheetDir = v;
        else if (a == QLatin1String("--only")) only = v.split(QLatin1Char(','));
        else if (a == QLatin1String("--rows")) {
            sizes.clear();
            for (const QString &n : v.split(QLatin1Char(',')))
                sizes << n.toInt();
        } else {
            err << "unknown option " << a << "\n";
            return 2;
        }
    }
    std::sort(sizes.begin(), sizes.end());
    if (runs < 1 || sizes.isEmpty() || sizes.first() < 1 || sizes.last() > 90000) {
        err << "--runs must be at least 1 and --rows 1..90000\n";
        return 2;
    }

    QString error;
    if (!TestDb::openDefault(QString(), &error)) {
        err << "no server: " << error << "\n";
        return 1;
    }
    if (site.isEmpty()) {
        site = QStringLiteral("varnek!bench2000!s1");
        if (!siteExists(site)) {
            err << "generating the site " << site << "\n";
            SiteGen::Options o;
            o.properties = 2000;
            const SiteGen::Result g = SiteGen::generate(o);
            if (!g.ok) {
                err << "generation failed: " << g.error << "\n";
                return 1;
            }
        }
    }
    if (!siteExists(site) || !SiteGen::useSite(site, &error)) {
        err << "no site " << site << ": " << error << "\n";
        return 1;
    }
    SiteSelection::loadSiteSettings();

    QTemporaryDir dir;
    if (!dir.isValid() || (!sheetDir.isEmpty() && !QDir().mkpath(sheetDir))) {
        err << "no folder for the sheets\n";
        return 1;
    }
    const QString sheetPath = sheetDir.isEmpty() ? dir.path() : QDir(sheetDir).absolutePath();
    QMap<int, Figure> property, otherProperty, formattedProperty, meter, formattedMeter;
    const QStringList propertyTables{QStringLiteral("realty"), QStringLiteral("customer"),
                                     QStringLiteral("precharge")};
    const QStringList meterTables{QStringLiteral("meter"), QStringLiteral("meterbalance"),
                                  QStringLiteral("precharge")};
    bool ok = true;
    for (int rowCount : qAsConst(sizes)) {
        Sheets sheets;
        if (!writeSheets(sheetPath, rowCount, &sheets, &error)) {
            err << error << "\n";
            return 1;
        }
        err << "site " << site << ", " << rowCount << " rows a sheet, " << runs << " runs\n";
        // A sheet through an import screen against the plain INSERT of its rows. A formatted
        // sheet's titles are merged with the empty row under them, which reaches the grid too.
        const auto sheet = [&](const QString &what, const QString &fileName, bool meters, bool formatted,
                               Figure *figure) {
            const SqlStatementList bulk =
                meters ? meterReference(fileName, &error) : propertyReference(fileName, &error);
            const int gridRows = rowCount + (formatted ? 1 : 0);
            return !bulk.isEmpty()
                   && measure(
                       what, runs, meters ? clearMeters : clearProperties,
                       [&](QString *e) {
                           if (meters) {
                               WgtMetersImport screen(nullptr);
                               screen.setWindowTitle(kMeterModule);
                               return throughScreen(&screen, fileName, gridRows, e);
                           }
                           WgtRealtyImport screen(nullptr);
                           screen.setWindowTitle(kPropertyModule);
                           return throughScreen(&screen, fileName, gridRows, e);
                       },
                       bulk, meters ? meterTables : propertyTables, figure, &error);
        };
        const SqlStatementList propertyBulk = propertyReference(sheets.properties, &error);
        ok = !propertyBulk.isEmpty();
        if (ok && only.contains(QStringLiteral("own")))
            ok = sheet(QStringLiteral("property import"), sheets.properties, false, false,
                       &property[rowCount]);
        if (ok && only.contains(QStringLiteral("other")))
            ok = sheet(QStringLiteral("property import, another program's sheet"), sheets.otherProperties,
                       false, false, &otherProperty[rowCount]);
        if (ok && only.contains(QStringLiteral("formatted")))
            ok = sheet(QStringLiteral("property import, formatted sheet"), sheets.formattedProperties, false,
                       true, &formattedProperty[rowCount]);
        // The meters go onto the imported properties, which the last run left in place.
        const bool meters =
            only.contains(QStringLiteral("meter")) || only.contains(QStringLiteral("formattedmeter"));
        if (ok && meters && !only.contains(QStringLiteral("own")) && !only.contains(QStringLiteral("other"))
            && !only.contains(QStringLiteral("formatted")))
            ok = clearProperties(&error) && runPlain(propertyBulk, &error);
        if (ok && only.contains(QStringLiteral("meter")))
            ok = sheet(QStringLiteral("meter import"), sheets.meters, true, false, &meter[rowCount]);
        if (ok && only.contains(QStringLiteral("formattedmeter")))
            ok = sheet(QStringLiteral("meter import, formatted sheet"), sheets.formattedMeters, true, true,
                       &formattedMeter[rowCount]);
        QString cleanupError;
        clearProperties(&cleanupError);
        if (!ok)
            break;
    }
    if (!ok) {
        err << "failed: " << error << "\n";
        return 1;
    }

    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    if (only.contains(QStringLiteral("own"))) {
        for (int rowCount : qAsConst(sizes))
            out << tableRow(QStringLiteral("property import through its screen (读取文件, 保存导入) of a %1-row .xlsx "
                                           "(read, check, save realty, customer, precharge)").arg(rowCount), property[rowCount]) << "\n";
        if (sizes.size() > 1)
            out << growthRow(QStringLiteral("property import through its screen"), sizes.first(), property[sizes.first()],
                             sizes.last(), property[sizes.last()]) << "\n";
    }
    if (only.contains(QStringLiteral("other"))) {
        for (int rowCount : qAsConst(sizes))
            out << tableRow(QStringLiteral("property import through its screen of a %1-row .xlsx of another program "
                                           "(columns in another order, \"#,##0.00\" and \"yyyy-mm-dd\" formats, whole "
                                           "numbers as texts: every text a shared string)").arg(rowCount), otherProperty[rowCount]) << "\n";
    }
    if (only.contains(QStringLiteral("formatted"))) {
        for (int rowCount : qAsConst(sizes))
            out << tableRow(
                QStringLiteral(
                    "property import through its screen of a formatted %1-row .xlsx (titles merged "
                    "over two rows, every cell styled, %2 number formats, fonts, fills, borders, "
                    "shared strings in runs)")
                    .arg(rowCount)
                    .arg(QStringLiteral("\"0_ \", \"#,##0.00_);[Red]…\", accounting, three date")),
                formattedProperty[rowCount])
                << "\n";
    }
    if (only.contains(QStringLiteral("meter"))) {
        for (int rowCount : qAsConst(sizes))
            out << tableRow(QStringLiteral("meter import through its screen (读取文件, 保存导入) of a %1-row .xlsx "
                                           "(read, check, save meter, opening reading, precharge)").arg(rowCount), meter[rowCount]) << "\n";
        if (sizes.size() > 1)
            out << growthRow(QStringLiteral("meter import through its screen"), sizes.first(), meter[sizes.first()],
                             sizes.last(), meter[sizes.last()]) << "\n";
    }
    if (only.contains(QStringLiteral("formattedmeter"))) {
        for (int rowCount : qAsConst(sizes))
            out << tableRow(
                QStringLiteral(
                    "meter import through its screen of a formatted %1-row .xlsx (as the formatted "
                    "property sheet; readings \"#,##0\", prepayments accounting)")
                    .arg(rowCount),
                formattedMeter[rowCount])
                << "\n";
    }
    out << "| import benchmark peak RSS (a screen's grid of " << sizes.last() << " rows and its sheet in memory) | "
        << usage.ru_maxrss << " KiB | | | |\n";
    return 0;
}
