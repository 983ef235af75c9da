// One account report on a generated site: the program's own path (the report window filled
// as the user's 查询 fills it, every row fetched) against two references: the statements the
// window runs, executed bare with every row and column read, and set-based SQL written by hand
// for the same figures independently of the program's statements (bestsql.h: other joins,
// other grouping), whose result is compared with the window's cell by cell (the run fails on
// the first difference). The three are run in turns, several times; the line printed is
//   report|rows|program min ms|program median ms|own statements min ms|own statements median ms|
//   peak RSS KiB|reference min ms|reference median ms|cells compared
// One report per process, so the peak memory is that report's.
// "--report fee" times instead a fee business through the fee frame (the property looked up,
// its items, periods and uncharged meter readings loaded, 物业费 selected for three months and
// its amount computed, saved through the business writer: its number drawn after the period's
// numbering row, the property's guard row changed and what was loaded checked again under lock,
// every statement checked) against a replay of exactly its look-up statements run bare and its
// business's statements as plain prepared statements in one transaction (the same numbering,
// guard row, locking re-checks and counts of marked rows; not the writer's own session checks),
// 20 businesses per run, the two in turns and three times as many runs as asked (a run is short
// and single runs swing); "--report precharge" a prepayment through the prepayment frame (a
// property with uncharged electricity readings loaded, its electricity account ticked, 100 yuan
// more than the readings received, saved: the readings marked as charged and deducted from the
// balance checked under a lock) and "--report refund" a deposit refund through its business
// class, each against its replayed statements the same way (these lines have no best-SQL
// fields). "--report cash" is the cash journal of 2025 (its window shows its rows and keeps
// their sums by type); "--report ledger" the business ledger of 2025 with its summary (查询,
// which shows the first rows of the ledger numbered on the server, then 统计; the reference
// fetches every row).
//
// "--report plans" explains the report statements on the site instead and names each step that
// reads a large table in full (plans.h).
//
// "--report ledger-memory" goes through the business ledger of 2025 on screen, every page to the
// last row, and prints the process's resident memory before 查询 and its peak.
//
//   bench_reports --site 'varnek!bench20000!s1' --report attention|grid|progress|cash|ledger|ledger-memory|fee|precharge|refund|plans [--runs 5]
//                 [--growth 'varnek!bench2000!s1,varnek!bench2000y10!s1']   (plans: sites of five and ten years)
//                 [--types 商铺,车位]   (progress: only these property types checked)
//                 [--date 2026-01-05]   (progress: the date counted; 2025-12-31 when not given)
#include "bestsql.h"
#include "plans.h"
#include "sitegen.h"
#include "testdb.h"
#include "testenv.h"

#include "charging/businessnumber.h"
#include "charging/businesswriter.h"
#include "charging/depositbusiness.h"
#include "charging/feeloadsql.h"
#include "charging/feereceiptrows.h"
#include "charging/feesaveplan.h"
#include "charging/frmfeecharge.h"
#include "charging/frmprecharge.h"
#include "charging/prechargeload.h"
#include "property/realtyguard.h"
#include "property/realtylookup.h"

#include <QLabel>
#include "charging/prechargerules.h"
#include "foundation/appstate.h"
#include "connection/sqlnames.h"
#include "charging/worktable.h"
#include "foundation/mygroupboxdate.h"
#include "foundation/mysqlquerymodel.h"
#include "printing/myprintframe.h"
#include "reports/accountviewsql.h"
#include "reports/attentionquery.h"
#include "reports/cashjournalsql.h"
#include "reports/feeinfoquery.h"
#include "reports/progressquery.h"
#include "reports/wgtviewattention.h"
#include "reports/wgtviewcashlist.h"
#include "reports/wgtviewfeeinfo.h"
#include "reports/wgtviewprogress.h"
#include "reports/pagedrowsmodel.h"
#include "reports/wgtviewworklist.h"
#include "reports/workledgersql.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSpinBox>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>
#include <QTableWidget>
#include <QTextStream>
#include <QTreeWidget>

#include <sys/resource.h>

#include <algorithm>
#include <functional>

namespace {

QTextStream out(stdout);
QTextStream err(stderr);

struct Times
{
    double min = 0, median = 0;
};

// Times the subjects in turns (a, b, c, a, b, c, …), so that load on the machine and drift on
// the server fall on all alike.
QList<Times> timeInTurns(int runs, const QList<std::function<void()>> &subjects)
{
    QVector<QList<double>> ms(subjects.size());
    for (int i = 0; i < runs; ++i) {
        for (int k = 0; k < subjects.size(); ++k) {
            QElapsedTimer t;
            t.start();
            subjects.at(k)();
            ms[k] << t.nsecsElapsed() / 1e6;
        }
    }
    QList<Times> out;
    for (QList<double> &m : ms) {
        std::sort(m.begin(), m.end());
        out << Times{m.first(), m.at(m.size() / 2)};
    }
    return out;
}

// Times a and b in turns (a, b, a, b, …), so that drift on the server (its background flushing
// and purging after many small transactions) falls on both alike.
void timeAlternating(int runs, const std::function<void()> &a, const std::function<void()> &b, Times *ta, Times *tb)
{
    const QList<Times> t = timeInTurns(runs, {a, b});
    *ta = t.at(0);
    *tb = t.at(1);
}

using Rows = QList<QVariantList>;

// Every row of a statement, every value read.
Rows rowsOf(const SqlStatement &s)
{
    Rows rows;
    QSqlQuery q(QSqlDatabase::database());
    q.setForwardOnly(true);
    QString error;
    if (!AccountViewSql::exec(q, s, &error)) {
        err << "reference: " << error << "\n";
        return rows;
    }
    const int columns = q.record().count();
    while (q.next()) {
        QVariantList row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c)
            row << q.value(c);
        rows << row;
    }
    return rows;
}

Rows modelRows(QSqlQueryModel *model)
{
    while (model->canFetchMore())
        model->fetchMore();
    Rows rows;
    for (int r = 0; r < model->rowCount(); ++r) {
        const QSqlRecord rec = model->record(r);
        QVariantList row;
        for (int c = 0; c < rec.count(); ++c)
            row << rec.value(c);
        rows << row;
    }
    return rows;
}

// The same value: the same text, or the same number (a sum may come back as a decimal on one
// side and an integer on the other).
bool sameValue(const QVariant &a, const QVariant &b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    if (a.toString() == b.toString())
        return true;
    bool ka = false, kb = false;
    const double x = a.toString().toDouble(&ka), y = b.toString().toDouble(&kb);
    return ka && kb && x == y;
}

// Compares the report's cells with the reference's, adds the cells compared to *cells; the
// first difference goes to *difference.
bool sameRows(const QString &what, const Rows &report, const Rows &reference, qint64 *cells, QString *difference)
{
    if (report.size() != reference.size()) {
        *difference = QStringLiteral("%1: %2 rows in the report, %3 in the reference").arg(what).arg(report.size()).arg(reference.size());
        return false;
    }
    for (int r = 0; r < report.size(); ++r) {
        if (report.at(r).size() != reference.at(r).size()) {
            *difference = QStringLiteral("%1: row %2 has %3 columns, the reference %4").arg(what).arg(r)
                              .arg(report.at(r).size()).arg(reference.at(r).size());
            return false;
        }
        for (int c = 0; c < report.at(r).size(); ++c) {
            if (!sameValue(report.at(r).at(c), reference.at(r).at(c))) {
                *difference = QStringLiteral("%1: row %2 column %3: report \"%4\", reference \"%5\"").arg(what).arg(r).arg(c)
                                  .arg(report.at(r).at(c).toString(), reference.at(r).at(c).toString());
                return false;
            }
            ++*cells;
        }
    }
    return true;
}

// A "Vm…:" line of /proc/self/status in KiB (VmRSS resident now, VmHWM its peak).
qint64 statusKiB(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(QByteArray(field) + ':'))
            return line.mid(qstrlen(field) + 1).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Cents from a yuan text of the views ("1,234.50"); empty gives an invalid value.
QVariant centsOf(const QString &yuan)
{
    if (yuan.isEmpty())
        return QVariant();
    return qRound64(QString(yuan).remove(QLatin1Char(',')).toDouble() * 100);
}

// Runs a statement and reads every value of every row, as a bare client would.
qint64 bare(const SqlStatement &s)
{
    QSqlQuery q(QSqlDatabase::database());
    q.setForwardOnly(true);
    if (!q.prepare(s.sql)) {
        out << "prepare: " << q.lastError().text() << "\n";
        return -1;
    }
    for (const QVariant &v : s.values)
        q.addBindValue(v);
    if (!q.exec()) {
        out << "exec: " << q.lastError().text() << "\n";
        return -1;
    }
    qint64 rows = 0;
    const int columns = q.record().count();
    while (q.next()) {
        for (int c = 0; c < columns; ++c)
            q.value(c);
        ++rows;
    }
    return rows;
}

bool exec(QSqlQuery &q, const QString &sql, const QVariantList &values)
{
    if (!q.prepare(sql))
        return false;
    for (const QVariant &v : values)
        q.addBindValue(v);
    return q.exec();
}

// The frame every business writer runs (BusinessWriter::save), as plain statements: the
// transaction; the period's numbering row changed first, with the writer's lock wait; the largest
// serial of the period read plainly (the numbering row keeps the draws apart); the row created for
// the period's first business, or set when it was behind; the business's own statements; commit.
// What the writer and its transaction runner add around them (their session checks, the runs
// again after a conflict) is the program's own work and is not replayed.
bool replayBusiness(const QString &format, const std::function<bool(QSqlQuery &)> &guard,
                    const std::function<bool(QSqlQuery &, const DrawnNumber &)> &body)
{
    QSqlDatabase db = QSqlDatabase::database();
    const BusinessNumber::Period period = BusinessNumber::periodOf(workDate, format);
    const QVariantList key{period.first, BusinessNumber::isMonthly(format) ? 1 : 0};
    const QString waitFor = QStringLiteral("SET STATEMENT innodb_lock_wait_timeout = %1 FOR ").arg(BusinessWriter(db).lockWaitSeconds);
    if (!db.transaction())
        return false;
    QSqlQuery r(db);
    // The guard row and the checks, then the number, the token and the rows, as the writer runs them.
    bool ok = guard(r);
    ok = ok && exec(r, waitFor + QStringLiteral("UPDATE `numbering` SET `流水号` = LAST_INSERT_ID(`流水号` + 1) "
                                                "WHERE `起始日期` = ? AND `按月` = ?"), key);
    const bool present = ok && r.numRowsAffected() > 0;
    const int counted = present ? r.lastInsertId().toInt() : 0;
    ok = ok && exec(r, QStringLiteral("SELECT IFNULL(MAX(`流水号`), 0) FROM `money` WHERE `收取日期` BETWEEN ? AND ?"),
                    {period.first, period.last})
         && r.next();
    const int serial = ok ? qMax(r.value(0).toInt() + 1, counted) : 0;
    if (ok && !present)
        ok = exec(r, waitFor + QStringLiteral("INSERT INTO `numbering` (`起始日期`, `按月`, `流水号`) VALUES (?, ?, ?)"),
                  key + QVariantList{serial});
    else if (ok && counted != serial)
        ok = exec(r, QStringLiteral("UPDATE `numbering` SET `流水号` = ? WHERE `起始日期` = ? AND `按月` = ?"),
                  QVariantList{serial} + key);
    const quint64 token = QRandomGenerator::system()->generate64();
    ok = ok && exec(r, QStringLiteral("INSERT INTO `businesstoken` (`标记`, `收取日期`, `流水号`) VALUES (?, ?, ?)"),
                    {QStringLiteral("%1%2").arg(token, 16, 16, QLatin1Char('0')).arg(~token, 16, 16, QLatin1Char('0')),
                     workDate, serial});
    ok = ok && body(r, DrawnNumber{workDate, serial, format});
    if (ok)
        return db.commit();
    db.rollback();
    return false;
}

// What the frames run to check the meter grouping column (FeeLoad::isMeterColumn), on loading a
// property and again on saving: a plain query, every value read.
void meterColumns()
{
    QSqlQuery q(QSqlDatabase::database());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SHOW COLUMNS FROM `meter`")))
        out << "exec: " << q.lastError().text() << "\n";
    const int columns = q.record().count();
    while (q.next())
        for (int c = 0; c < columns; ++c)
            q.value(c);
}

// The property's guard row changed, as every save of a property does first.
bool touchGuard(QSqlQuery &q, const QString &code)
{
    const SqlStatement guard = RealtyGuard::touch(code);
    return exec(q, guard.sql, guard.values);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    out.setCodec("UTF-8");
    initTestEnvironment();
    QString site, report;
    QStringList growthSites;   // plans: a site of five years and one of ten, of the same size
    QStringList types;         // progress: the property types checked (empty: every type)
    QDate progressDate(2025, 12, 31);   // progress: the date counted
    int runs = 5;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args.at(i) == QLatin1String("--site")) site = args.at(i + 1);
        else if (args.at(i) == QLatin1String("--report")) report = args.at(i + 1);
        else if (args.at(i) == QLatin1String("--runs")) runs = qMax(1, args.at(i + 1).toInt());
        else if (args.at(i) == QLatin1String("--growth")) growthSites = args.at(i + 1).split(QLatin1Char(','));
        else if (args.at(i) == QLatin1String("--types")) types = args.at(i + 1).split(QLatin1Char(','), Qt::SkipEmptyParts);
        else if (args.at(i) == QLatin1String("--date")) progressDate = QDate::fromString(args.at(i + 1), Qt::ISODate);
    }
    const int businessRuns = 3 * runs;
    QString error;
    if (!SiteGen::useSite(site, &error)) {
        out << "no site: " << error << "\n";
        return 1;
    }
    meterFeeMap = {{QStringLiteral("水表"), QStringLiteral("水费")}, {QStringLiteral("电表"), QStringLiteral("电费")}};
    meterSummaryColumn = QStringLiteral("抄表分组");
    const QDate endDate(2026, 3, 31);

    Times program, plain, best;
    bool hasBest = false;
    qint64 rows = 0, cells = 0;
    QString difference;
    bool same = true;
    if (report == QLatin1String("attention")) {
        WgtViewAttention v(true, nullptr);
        // Two fees by period and both meter fees, so that both prepaid accounts' balances are read
        // (the generated sites prepay electricity only).
        for (const QString &fee : {QStringLiteral("物业费"), QStringLiteral("卫生费"), QStringLiteral("水费"), QStringLiteral("电费")})
            if (auto *chb = v.findChild<QCheckBox *>(QStringLiteral("chb") + fee))
                chb->setChecked(true);
        v.dateEdit->setDate(endDate);
        auto *view = v.findChild<QPushButton *>(QStringLiteral("pbView"));
        AttentionQuery::Request r;
        r.fees = QStringList{QStringLiteral("物业费"), QStringLiteral("卫生费"), QStringLiteral("水费"), QStringLiteral("电费")};
        r.meterFeeMap = meterFeeMap;
        r.endDate = endDate;
        r.thresholdYuan = 50;
        const SqlStatement s = AttentionQuery::build(r).statement;
        const SqlStatement b = BestSql::attention(endDate);
        const QList<Times> t = timeInTurns(runs, {[&] {
                                                      view->click();
                                                      while (v.queryModel->canFetchMore())
                                                          v.queryModel->fetchMore();
                                                  },
                                                  [&] { bare(s); }, [&] { bare(b); }});
        program = t.at(0), plain = t.at(1), best = t.at(2), hasBest = true;
        rows = v.queryModel->rowCount();
        same = sameRows(QStringLiteral("arrears reminders"), modelRows(v.queryModel), rowsOf(b), &cells, &difference);
    } else if (report == QLatin1String("grid")) {
        WgtViewFeeInfo v(nullptr);
        v.cbxFeeName->setCurrentText(QStringLiteral("物业费"));
        v.sbxYear->setValue(2025);
        const SqlStatement s = FeeInfoQuery::grid(QStringLiteral("物业费"), 2025, QString());
        const SqlStatement b = BestSql::grid(QStringLiteral("物业费"), 2025, workDate);
        const QList<Times> t = timeInTurns(runs, {[&] { v.pbView->click(); }, [&] { bare(s); }, [&] { bare(b); }});
        program = t.at(0), plain = t.at(1), best = t.at(2), hasBest = true;
        rows = v.tableWidget->rowCount();
        // The grid as shown: the four texts, whether the row carries the owing lamp, each month's
        // text and tool tip; the reference computes the same cells, marks included, in SQL.
        // Texts compared as texts: an empty one is "" on both sides, whether NULL or not.
        const auto text = [](const QString &s) { return QVariant(s.isNull() ? QStringLiteral("") : s); };
        Rows shown;
        for (int r = 0; r < v.tableWidget->rowCount(); ++r) {
            QVariantList row;
            for (int c = 0; c < 4; ++c)
                row << text(v.tableWidget->item(r, c)->text());
            row << text(v.tableWidget->item(r, 4)->icon().isNull() ? QStringLiteral("0") : QStringLiteral("1"));
            for (int m = 1; m <= 12; ++m)
                row << text(v.tableWidget->item(r, 4 + m)->text()) << text(v.tableWidget->item(r, 4 + m)->toolTip());
            shown << row;
        }
        Rows expected;
        for (const QVariantList &row : rowsOf(b)) {
            QVariantList cells;
            for (const QVariant &value : row)
                cells << text(value.toString());
            expected << cells;
        }
        same = sameRows(QStringLiteral("yearly fee grid"), shown, expected, &cells, &difference);
    } else if (report == QLatin1String("progress")) {
        if (!progressDate.isValid()) {
            out << "--date: give a date as yyyy-MM-dd\n";
            return 2;
        }
        WgtViewProgress v(nullptr);
        v.dateEdit->setDate(progressDate);
        // The types asked for checked in the tree, the others not (all of them without --types).
        int checked = 0;
        for (int i = 0; i < v.allTypesItem->childCount(); ++i) {
            QTreeWidgetItem *type = v.allTypesItem->child(i);
            const bool check = types.isEmpty() || types.contains(type->text(0));
            type->setCheckState(0, check ? Qt::Checked : Qt::Unchecked);
            checked += check;
        }
        const bool allTypes = checked == v.allTypesItem->childCount();
        if (!types.isEmpty() && (checked != types.size() || allTypes)) {
            out << "--types: give some of the site's property types, not all\n";
            return 2;
        }
        QStringList meters, fees;
        QMap<QString, QString> feeOfMeter;
        QSqlQuery q;
        const SqlStatement names = ProgressQuery::feeNames(site);
        q.prepare(names.sql);
        for (const QVariant &value : names.values)
            q.addBindValue(value);
        q.exec();
        while (q.next()) {
            if (q.value(1).toString().isEmpty()) {
                fees << q.value(0).toString();
            } else {
                meters << q.value(1).toString();
                feeOfMeter.insert(q.value(1).toString(), q.value(0).toString());
            }
        }
        const QDate date = progressDate;
        // The window's own statement, with what the window read of the site when it opened (the
        // properties of each type, the types with a rate of each fee).
        ProgressQuery::SiteShape shape;
        for (const QVariantList &row : rowsOf(ProgressQuery::typeNames(site)))
            shape.properties.insert(row.at(0).toString(), row.at(1).toLongLong());
        for (const QVariantList &row : rowsOf(ProgressQuery::ratedTypes(site)))
            shape.rated.insert(row.at(0).toString(), row.at(1).toString());
        const SqlStatement own =
            ProgressQuery::counts(site, meters, fees, date, allTypes, types, ProgressQuery::sideChoice(shape, fees, allTypes, types));
        // Each fee's side as the statement chose it (to the error output).
        {
            QStringList chosen;
            const SqlStatement f = ProgressQuery::feeProgress(site, fees, date, allTypes, types,
                                                              ProgressQuery::sideChoice(shape, fees, allTypes, types));
            for (const QVariantList &row : rowsOf(f))
                chosen << QStringLiteral("%1 %2").arg(row.at(0).toString(),
                                                      QStringList{QStringLiteral("target"), QStringLiteral("charged"),
                                                                  QStringLiteral("reaching")}
                                                          .value(row.at(3).toInt()));
            err << "progress sides: " << chosen.join(QStringLiteral(", ")) << "\n";
        }
        // The references take the regular fees without a meter as the site names them.
        QStringList plainFees;
        for (const QVariantList &row : rowsOf(SqlStatement(QStringLiteral(
                 "SELECT `费用名称` FROM `feetype` WHERE `启用`='Y' AND `费用性质`='常规' AND IFNULL(`仪表名称`,'')=''"))))
            plainFees << row.at(0).toString();
        const SqlStatement bm = BestSql::meterProgress(date);
        const SqlStatement bm1 = BestSql::meterProgressOnePass(date);
        const SqlStatement bf = BestSql::feeProgress(date, plainFees, types);
        const SqlStatement bp = BestSql::feeProgressByProperty(date, plainFees, types);
        const QList<Times> t = timeInTurns(runs, {[&] { v.pbView->click(); }, [&] { bare(own); },
                                                  [&] { bare(bm); }, [&] { bare(bm1); }, [&] { bare(bf); }, [&] { bare(bp); }});
        program = t.at(0), plain = t.at(1), hasBest = true;
        // The floor: the faster form of each part (by median), their times added; the forms'
        // own times go to the error output.
        const Times &meterBest = t.at(2).median <= t.at(3).median ? t.at(2) : t.at(3);
        const Times &feeBest = t.at(4).median <= t.at(5).median ? t.at(4) : t.at(5);
        best = Times{meterBest.min + feeBest.min, meterBest.median + feeBest.median};
        err << "progress references (min / median ms): meters grouped by property " << t.at(2).min << " / " << t.at(2).median
            << ", meters in one pass " << t.at(3).min << " / " << t.at(3).median << "; fees by range " << t.at(4).min << " / "
            << t.at(4).median << ", fees by property " << t.at(5).min << " / " << t.at(5).median << "\n";
        rows = v.tableWgt->rowCount();
        // By fee: target households, billed cents, households done, charged cents; the window's
        // cells against each form (counted once).
        qint64 again = 0;
        for (const QPair<const SqlStatement *, const SqlStatement *> &reference :
             {qMakePair(&bm, &bf), qMakePair(&bm1, &bp)}) {
            QMap<QString, QVariantList> expected;
            // A meter without a reading in the month: no row of the reference, none counted.
            for (const QString &meter : qAsConst(meters))
                expected.insert(feeOfMeter.value(meter), {0, QVariant(), 0, QVariant()});
            for (const QVariantList &row : rowsOf(*reference.first))
                expected.insert(feeOfMeter.value(row.at(0).toString()), {row.at(1), row.at(3), row.at(2), row.at(4)});
            for (const QVariantList &row : rowsOf(*reference.second))
                expected.insert(row.at(0).toString(), {row.at(1), QVariant(), row.at(2), QVariant()});
            Rows shown, wanted;
            for (int r = 0; r < v.tableWgt->rowCount(); ++r) {
                auto text = [&](int c) { return v.tableWgt->item(r, c)->text(); };
                shown << QVariantList{text(0), text(1), centsOf(text(2)), text(3), centsOf(text(4))};
                wanted << (QVariantList{text(0)} + expected.value(text(0), {QStringLiteral("<none>")}));
            }
            same = same && expected.size() == rows
                   && sameRows(QStringLiteral("collection progress"), shown, wanted, reference.first == &bm ? &cells : &again,
                               &difference);
            if (expected.size() != rows && difference.isEmpty())
                difference = QStringLiteral("collection progress: %1 fees shown, %2 in the reference").arg(rows).arg(expected.size());
        }
    } else if (report == QLatin1String("fee")) {
        // The fee frame as the cashier uses it: the property looked up, its fee items, their
        // starts and its uncharged meter readings loaded, 物业费 selected for three months (its
        // period and amount computed) and saved. The replay runs the same look-up statements bare
        // and then the business's statements.
        QStringList codes;
        QSqlQuery q;
        q.exec(QStringLiteral("SELECT `房产编号` FROM `realty` ORDER BY `房产编号` LIMIT 200"));
        while (q.next())
            codes << q.value(0).toString();
        int next = 0;
        MsgBoxRecorder boxes;
        QWidget host;
        FrmFeeCharge frame(QStringLiteral("收费"), nullptr, &host);
        frame.setWindowTitle(QStringLiteral("收费中心"));
        const QString format = BusinessNumber::dailyFormat();
        bool failed = false;
        const auto programRun = [&] {
            for (int i = 0; i < 20; ++i) {
                frame.load(codes.at(next++ % codes.size()), QString());
                QTableWidget *t = frame.tableWgtFee;
                int row = 0;
                while (row < t->rowCount() && t->item(row, FeeReceipt::ColName)->text() != QStringLiteral("物业费"))
                    ++row;
                if (row == t->rowCount()) {
                    err << QStringLiteral("no 物业费 row for ") << frame.labRealInfo->text() << "\n";
                    failed = true;
                    continue;
                }
                t->item(row, FeeReceipt::ColName)->setCheckState(Qt::Checked);
                t->item(row, FeeReceipt::ColQuantity)->setData(Qt::EditRole, QStringLiteral("3"));
                if (!frame.save()) {
                    err << "the frame's save failed: " << boxes.last().text << "\n";
                    failed = true;
                }
            }
        };
        const auto replayRun = [&] {
            for (int i = 0; i < 20; ++i) {
                const QString code = codes.at(next++ % codes.size());
                QSqlQuery r;
                const SqlStatement lookup = RealtyLookup::statement(code);
                if (!exec(r, lookup.sql, lookup.values) || !r.next()) {
                    failed = true;
                    continue;
                }
                const SqlStatement fees = FeeLoad::feeRowsStatement(QStringLiteral("收费"), r.value(0).toString(), r.value(2).toInt());
                bare(fees);
                FeeSave::Loaded loaded;
                loaded.charges = FeeLoad::lastCharges(code);
                bare(FeeLoad::realtyStartStatement(code));
                meterColumns();
                QList<QStringList> meterRows;
                if (exec(r, FeeLoad::meterRowsStatement(code, meterSummaryColumn).sql, {code}))
                    while (r.next())
                        meterRows << QStringList{r.value(FeeReceipt::ColName).toString(), r.value(FeeReceipt::ColMeterName).toString(),
                                                 r.value(FeeReceipt::ColVersionDate).toString()};
                for (const QStringList &m : qAsConst(meterRows))
                    bare(FeeLoad::endReadingStatement(code, m.at(1), FeeSave::meterGroup(m.at(0)),
                                                      QDate::fromString(m.at(2), Qt::ISODate), meterSummaryColumn));
                // The readings behind every meter row, which the save would check again.
                for (const QStringList &m : qAsConst(meterRows)) {
                    const QString group = FeeSave::meterGroup(m.at(0));
                    const SqlStatement readings = FeeLoad::groupReadingsStatement(
                        code, m.at(1), group, QDate::fromString(m.at(2), Qt::ISODate), meterSummaryColumn, false);
                    if (exec(r, readings.sql, readings.values))
                        loaded.readings.insert(FeeSave::Loaded::meterKey(m.at(1), group), FeeLoad::groupReadingsFromQuery(r));
                }
                meterColumns();
                const FeeSave::Business b{code, QStringLiteral("收费"), curUser, QStringLiteral("收费中心"), workDate,
                                          meterSummaryColumn};
                FeeSave::ItemRow fee;
                fee.name = QStringLiteral("物业费");
                fee.selected = fee.checked = true;
                fee.method = QStringLiteral("面积");
                fee.nature = QStringLiteral("常规");
                fee.start = QDate(2026, 1, 1);
                fee.startText = QStringLiteral("2026-01-01");
                fee.nextStart = QDate(2026, 4, 1);
                fee.quantity = QStringLiteral("3");
                fee.amount = QStringLiteral("456.30");
                const FeeSave::Plan plan = FeeSave::plan({fee}, b, loaded);
                if (!replayBusiness(format, [&](QSqlQuery &rq) {
                        // The save's check of what was loaded: the guard row, the property, every
                        // fee's latest business and every meter group's readings under lock.
                        if (!touchGuard(rq, code)
                            || !exec(rq, QStringLiteral("SELECT `房产编号` FROM `realty` WHERE `房产编号` = ?"), {code})
                            || !rq.next())
                            return false;
                        for (const FeeSave::FeelistRow &f : plan.fees) {
                            const SqlStatement last = FeeLoad::feeLastChargeStatement(code, f.name, true);
                            if (!exec(rq, last.sql, last.values))
                                return false;
                            FeeLoad::LastCharge now;
                            if (rq.next())
                                now = FeeLoad::LastCharge{rq.value(0).toDate(), rq.value(1).toInt(), rq.value(2).toDate()};
                            if (now != f.loaded)
                                return false;
                        }
                        for (const FeeSave::MeterMark &m : plan.meters) {
                            const SqlStatement readings = FeeLoad::groupReadingsStatement(code, m.meterName, m.group, m.latestReading,
                                                                                          b.meterColumn, true);
                            if (!exec(rq, readings.sql, readings.values) || FeeLoad::groupReadingsFromQuery(rq) != m.readings)
                                return false;
                        }
                        return true;
                    }, [&](QSqlQuery &rq, const DrawnNumber &n) {
                        // money, feelist rows, the marking UPDATE of each meter row (it must mark
                        // exactly the readings the row showed), log.
                        const SqlStatementList statements = FeeSave::statements(plan, b, n);
                        for (int k = 0; k < statements.size(); ++k) {
                            if (!exec(rq, statements.at(k).sql, statements.at(k).values))
                                return false;
                            const int meter = k - 1 - plan.fees.size();
                            if (meter >= 0 && meter < plan.meters.size()
                                && rq.numRowsAffected() != plan.meters.at(meter).readings.size())
                                return false;
                        }
                        return true;
                    })) {
                    err << "the replayed business failed\n";
                    failed = true;
                }
            }
        };
        timeAlternating(businessRuns, programRun, replayRun, &program, &plain);
        if (failed) {
            out << "a fee business failed" << (boxes.boxes().isEmpty() ? QString() : QStringLiteral(": ") + boxes.last().text) << "\n";
            return 1;
        }
        rows = 20;
    } else if (report == QLatin1String("precharge")) {
        // 20 prepayments per run through the prepayment frame, each on a property whose
        // electricity readings since its last prepayment are not charged yet: the frame loads
        // the property, its electricity account is ticked and 100 yuan more than those readings
        // is received; the save marks the readings as charged and deducts them from the
        // account, whose balance it checks under a lock. What the runs wrote is undone at the
        // end (and at the start, after a run that did not end), so that every run of the
        // benchmark finds the same properties with the same open readings.
        const QString fee = QStringLiteral("电费");
        const QString meter = QStringLiteral("电表");
        const QString day = workDate.toString(QStringLiteral("yyyy-MM-dd"));
        const auto undo = [&] {
            QSqlQuery u;
            return exec(u, QStringLiteral("UPDATE `meterbalance` SET `收取日期` = NULL, `流水号` = NULL "
                                          "WHERE `收取日期` = ? AND `仪表名称` = ?"), {day, meter})
                   && exec(u, QStringLiteral("DELETE FROM `precharge` WHERE `收取日期` = ?"), {day})
                   && exec(u, QStringLiteral("DELETE FROM `money` WHERE `收取日期` = ? AND `业务类型` = '预存'"), {day})
                   && exec(u, QStringLiteral("DELETE FROM `log` WHERE `日期` >= ? AND `描述` LIKE '预存%'"), {day});
        };
        if (!undo()) {
            out << "cannot undo an earlier prepayment run\n";
            return 1;
        }
        QStringList codes;
        QSqlQuery q;
        exec(q, QStringLiteral("SELECT DISTINCT `房产编号` FROM `meterbalance` WHERE `仪表名称` = ? AND `收取日期` IS NULL "
                               "AND `费用金额` > 0 ORDER BY `房产编号` LIMIT ?"), {meter, 40 * businessRuns});
        while (q.next())
            codes << q.value(0).toString();
        if (codes.size() < 40 * businessRuns) {
            out << "too few properties with uncharged electricity readings: " << codes.size() << "\n";
            return 1;
        }
        const QString format = BusinessNumber::dailyFormat();
        int next = 0;
        bool failed = false;
        MsgBoxRecorder boxes;
        QWidget host;
        FrmPreCharge frame(QStringLiteral("预存"), nullptr, &host);
        frame.setWindowTitle(QStringLiteral("收费中心"));
        const auto programRun = [&] {
            for (int i = 0; i < 20; ++i) {
                frame.load(codes.at(next++), QString());
                if (frame.electricRow < 0) {
                    err << "no electricity row for " << codes.at(next - 1) << "\n";
                    failed = true;
                    continue;
                }
                frame.tableWgtFee->item(frame.electricRow, PreCharge::ColName)->setCheckState(Qt::Checked);
                QMetaObject::invokeMethod(&frame, "slotAssignCharge", Q_ARG(qint64, frame.sumFee + 10000));
                if (!frame.save()) {
                    err << "the frame's save failed: " << boxes.last().text << "\n";
                    failed = true;
                }
            }
        };
        const QString column = meterSummaryColumn;
        WindowWorkTable work(QStringLiteral("mytmp"));
        const auto replayRun = [&] {
            for (int i = 0; i < 20; ++i) {
                const QString code = codes.at(next++);
                QSqlQuery r;
                const SqlStatement lookup = RealtyLookup::statement(code);
                if (!exec(r, lookup.sql, lookup.values) || !r.next()) {
                    failed = true;
                    continue;
                }
                const QString type = r.value(0).toString();
                const int floor = r.value(2).toInt();
                // The frame's load: the grouping column checked, its work table of open
                // readings, the prepaid fees, the groups of each meter with their balance and
                // end reading, the tied fees.
                meterColumns();
                work.drop();
                const SqlStatement fill = PreChargeLoad::fillWorkTableStatement(work.ident(), column, code, QDate(), 0);
                exec(r, fill.sql, fill.values);
                QStringList fees;
                const SqlStatement prepaid = PreChargeLoad::prepaidMeterFeesStatement(type);
                if (exec(r, prepaid.sql, prepaid.values))
                    while (r.next())
                        fees << r.value(0).toString();
                struct Group { QString group, rate; qint64 due; QDate latest, earliest; };
                QList<Group> electric;
                qint64 opening = 0;
                for (const QString &f : qAsConst(fees)) {
                    const QString m = AttentionQuery::meterOf(f, meterFeeMap);
                    const SqlStatement groups = PreChargeLoad::meterGroupsStatement(work.ident(), m);
                    QList<Group> found;
                    if (exec(r, groups.sql, groups.values))
                        while (r.next())
                            found << Group{r.value(0).toString(), r.value(3).toString(), r.value(7).toLongLong(),
                                           r.value(8).toDate(), r.value(9).toDate()};
                    const SqlStatement latest = PreChargeLoad::latestBalanceStatement(code, f);
                    if (exec(r, latest.sql, latest.values) && r.next() && f == fee)
                        opening = r.value(0).toLongLong();
                    for (const Group &g : qAsConst(found))
                        bare(FeeLoad::endReadingStatement(code, m, g.group, g.latest, column));
                    if (m == meter)
                        electric = found;
                }
                work.drop();
                // The generated sites have no fee collected with prepayments; with one, the frame
                // would also read the fees' latest businesses, tick them and charge them, which
                // this replay does not.
                if (bare(PreChargeLoad::tiedFeeRowsStatement(type, floor)) != 0) {
                    err << "the replay has no tied fees, but the site has some for " << code << "\n";
                    failed = true;
                    continue;
                }
                qint64 due = 0;
                for (const Group &g : qAsConst(electric))
                    due += g.due;
                const qint64 received = due + 10000;
                meterColumns();
                const PreChargeSave::Business b{code, curUser, QStringLiteral("收费中心"), workDate, column, received, false};
                // The readings of a group; %1: what an UPDATE sets.
                const QString readings = QStringLiteral("`meterbalance` b LEFT JOIN `meter` m ON (b.`房产编号` = m.`房产编号` "
                                                        "AND b.`仪表名称` = m.`仪表名称` AND b.`安装位置` = m.`安装位置`) %1 "
                                                        "WHERE b.`收取日期` IS NULL AND b.`仪表名称` = ? AND IFNULL(m.")
                                         + sqlIdent(column)
                                         + QStringLiteral(", '') = ? AND b.`房产编号` = ? AND b.`费率` <=> ? "
                                                          "AND b.`抄表日期` BETWEEN ? AND ?");
                const auto readingValues = [&](const Group &g) {
                    return QVariantList{meter, g.group, code, g.rate.isEmpty() ? QVariant() : QVariant(g.rate),
                                        g.earliest.toString(QStringLiteral("yyyy-MM-dd")),
                                        g.latest.toString(QStringLiteral("yyyy-MM-dd"))};
                };
                QList<int> open;
                if (!replayBusiness(format, [&](QSqlQuery &rq) {
                        // The guard row, each group's open readings under lock (what they come to
                        // as loaded), the account's latest row under lock: the balance the frame
                        // showed, dated no later than the working date.
                        open.clear();
                        if (!touchGuard(rq, code))
                            return false;
                        for (const Group &g : qAsConst(electric)) {
                            if (!exec(rq, QStringLiteral("SELECT COUNT(*), IFNULL(SUM(b.`费用金额` + IFNULL(b.`附加金额`, 0)), 0) FROM ")
                                              + readings.arg(QString()) + QStringLiteral(" FOR UPDATE"),
                                      readingValues(g))
                                || !rq.next() || rq.value(0).toInt() <= 0 || rq.value(1).toLongLong() != g.due)
                                return false;
                            open << rq.value(0).toInt();
                        }
                        if (!exec(rq, QStringLiteral("SELECT `余额`, `收取日期` FROM `precharge` WHERE `房产编号` = ? "
                                                     "AND `费用名称` = ? ORDER BY `收取日期` DESC, `流水号` DESC LIMIT 1 FOR UPDATE"),
                                  {code, fee}))
                            return false;
                        return rq.next() ? rq.value(0).toLongLong() == opening && rq.value(1).toDate() <= workDate : opening == 0;
                    }, [&](QSqlQuery &rq, const DrawnNumber &n) {
                        const QString date = n.date.toString(QStringLiteral("yyyy-MM-dd"));
                        const SqlStatement money = BusinessWriter::moneyRow(n, received, QStringLiteral("预存"), code, b.user);
                        const SqlStatement log = BusinessWriter::logRow(b.user, b.module, PreChargeSave::logText(code, n, received, due));
                        if (!exec(rq, money.sql, money.values))
                            return false;
                        for (int i = 0; i < electric.size(); ++i) {
                            if (!exec(rq, QStringLiteral("UPDATE ") + readings.arg(QStringLiteral("SET b.`收取日期` = ?, b.`流水号` = ?")),
                                      QVariantList{date, n.serial} + readingValues(electric.at(i)))
                                || rq.numRowsAffected() != open.value(i))
                                return false;
                        }
                        return exec(rq, QStringLiteral("INSERT INTO `precharge` (`收取日期`, `费用名称`, `流水号`, `房产编号`, "
                                                         "`收取金额`, `余额`, `扣费金额`) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                                       {date, fee, n.serial, code, received, opening + received - due, due})
                               && exec(rq, log.sql, log.values);
                    })) {
                    err << "the replayed prepayment failed\n";
                    failed = true;
                }
            }
        };
        timeAlternating(businessRuns, programRun, replayRun, &program, &plain);
        // Every prepayment deducted readings: none of the chosen properties has open ones left.
        exec(q, QStringLiteral("SELECT COUNT(*) FROM `meterbalance` WHERE `仪表名称` = ? AND `收取日期` IS NULL "
                               "AND `费用金额` > 0 AND `房产编号` IN (%1)").arg(AccountViewSql::placeholders(codes.size())),
             QVariantList{meter} + QVariantList(codes.begin(), codes.end()));
        const bool allDeducted = q.next() && q.value(0).toInt() == 0;
        if (!undo() || failed || !allDeducted) {
            out << "a prepayment failed" << (allDeducted ? QString() : QStringLiteral(" to deduct its readings"))
                << (boxes.boxes().isEmpty() ? QString() : QStringLiteral(": ") + boxes.last().text) << "\n";
            return 1;
        }
        rows = 20;
    } else if (report == QLatin1String("refund")) {
        // Deposits to refund are taken first (not timed), 20 refunds per run and side.
        const QString format = BusinessNumber::dailyFormat();
        QStringList held;
        for (int i = 0; i < 40 * businessRuns; ++i) {
            Deposit::Taking t;
            t.itemName = QStringLiteral("装修押金");
            t.amountCents = 200000;
            t.amountText = QStringLiteral("2000");
            t.reference = QStringLiteral("BENCH-%1").arg(i);
            t.customer = QStringLiteral("业主");
            t.cashier = curUser;
            t.module = QStringLiteral("押金收取");
            BusinessWriter w(QSqlDatabase::database());
            const BusinessResult r = Deposit::saveTaking(w, workDate, format, t);
            if (r.ok)
                held << Deposit::takingNumber(r.number.date, r.number.serial);
            if (!r.ok) {
                out << "taking a deposit failed: " << r.message << "\n";
                return 1;
            }
        }
        int next = 0;
        bool failed = false;
        const auto programRun = [&] {
            for (int i = 0; i < 20; ++i) {
                const Deposit::Refund refund{held.at(next++), curUser, QStringLiteral("押金退还")};
                BusinessWriter w(QSqlDatabase::database());
                if (!Deposit::saveRefund(w, workDate, format, refund).ok)
                    failed = true;
            }
        };
        const auto replayRun = [&] {
            for (int i = 0; i < 20; ++i) {
                const QString number = held.at(next++);
                const Deposit::TakingKey key = Deposit::takingKey(number);
                Deposit::RefundDone done;
                if (!replayBusiness(format, [&](QSqlQuery &r) {
                        // The deposit's property, its guard row, the deposit row under lock.
                        if (!exec(r, QStringLiteral("SELECT `房产编号` FROM `deposit` WHERE `收取日期` = ? AND `流水号收` = ?"),
                                  {key.date, key.serial}) || !r.next() || !touchGuard(r, r.value(0).toString()))
                            return false;
                        if (!exec(r, QStringLiteral("SELECT `押金金额`, `房产编号`, `客户姓名`, `项目名称`, `退还日期`, `流水号退` "
                                                    "FROM `deposit` WHERE `收取日期` = ? AND `流水号收` = ? FOR UPDATE"),
                                  {key.date, key.serial}) || !r.next())
                            return false;
                        done.amountCents = r.value(0).toLongLong();
                        done.reference = r.value(1).toString();
                        done.customer = r.value(2).toString();
                        done.itemName = r.value(3).toString();
                        return r.isNull(4) && done.amountCents > 0;
                    }, [&](QSqlQuery &r, const DrawnNumber &n) {
                        const SqlStatement money = BusinessWriter::moneyRow(n, -done.amountCents, QStringLiteral("押退"), done.reference, curUser);
                        const SqlStatement log = BusinessWriter::logRow(curUser, QStringLiteral("押金退还"), Deposit::refundLogText(n, number, done));
                        return exec(r, QStringLiteral("UPDATE `deposit` SET `退还日期` = ?, `流水号退` = ? "
                                                      "WHERE `收取日期` = ? AND `流水号收` = ? AND `退还日期` IS NULL"),
                                    {n.date, n.serial, key.date, key.serial})
                               && r.numRowsAffected() == 1
                               && exec(r, money.sql, money.values)
                               && exec(r, log.sql, log.values);
                    }))
                    failed = true;
            }
        };
        timeAlternating(businessRuns, programRun, replayRun, &program, &plain);
        if (failed) {
            out << "a deposit refund failed\n";
            return 1;
        }
        rows = 20;
    } else if (report == QLatin1String("cash")) {
        const QDate from(2025, 1, 1), to(2025, 12, 31);
        WgtViewCashList v(nullptr);
        v.dateBox->dateFrom->setDate(from);
        v.dateBox->dateTo->setDate(to);
        const SqlStatement s = CashJournalSql::journal(from, to, {}, QString());
        const SqlStatement b = BestSql::cashJournal(from, to);
        const QList<Times> t = timeInTurns(runs, {[&] {
                                                      v.findChild<QPushButton *>(QStringLiteral("pbView"))->click();
                                                      while (v.queryModel->canFetchMore())
                                                          v.queryModel->fetchMore();
                                                  },
                                                  [&] { bare(s); }, [&] { bare(b); }});
        program = t.at(0), plain = t.at(1), best = t.at(2), hasBest = true;
        rows = v.queryModel->rowCount();
        same = sameRows(QStringLiteral("cash journal"), modelRows(v.queryModel), rowsOf(b), &cells, &difference);
    } else if (report == QLatin1String("ledger")) {
        const QDate from(2025, 1, 1), to(2025, 12, 31);
        WgtViewWorkList v(true, nullptr);
        v.dateBox->dateFrom->setDate(from);
        v.dateBox->dateTo->setDate(to);
        Rows summaryShown;
        const auto programRun = [&] {
            // 查询 shows the ledger's first rows; 统计 sums every row on the server.
            v.findChild<QPushButton *>(QStringLiteral("pbView"))->click();
            v.findChild<QPushButton *>(QStringLiteral("pbSum"))->click();
            // The summary opens a window of its own; its rows are kept, then it is closed as
            // the user would.
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (w == &v || !w->isVisible())
                    continue;
                if (auto *frame = qobject_cast<MyPrintFrame *>(w))
                    if (auto *model = qobject_cast<QSqlQueryModel *>(frame->tableView->model()))
                        summaryShown = modelRows(model);
                w->close();
            }
        };
        WindowWorkTable table(QStringLiteral("worklist")), numbered(QStringLiteral("worklistrows"));
        SqlStatementList statements{SqlStatement(QStringLiteral("DROP TEMPORARY TABLE IF EXISTS ") + table.ident()),
                                    WorkLedgerSql::createTable(table.ident())};
        statements << WorkLedgerSql::sources(table.ident(), {from, to, QString(), false, {}});
        statements << SqlStatement(QStringLiteral("DROP TEMPORARY TABLE IF EXISTS ") + numbered.ident())
                   << WorkLedgerSql::numberRows(numbered.ident(), table.ident(), lshDateFormat, true, {});
        const auto ownRun = [&] {
            QSqlQuery q(QSqlDatabase::database());
            QString error;
            for (const SqlStatement &st : statements)
                if (!AccountViewSql::exec(q, st, &error))
                    out << "ledger: " << error << "\n";
            bare(WorkLedgerSql::rowCount(numbered.ident()));
            bare(WorkLedgerSql::page(numbered.ident(), 0, 600));
            bare(WorkLedgerSql::summary(table.ident(), true, {}));
        };
        WindowWorkTable bestTable(QStringLiteral("bestledger"));
        const SqlStatementList bestFill = SqlStatementList{SqlStatement(QStringLiteral("DROP TEMPORARY TABLE IF EXISTS ")
                                                                        + bestTable.ident())}
                                          + BestSql::ledgerFill(bestTable.ident(), from, to);
        const auto bestRun = [&] {
            QSqlQuery q(QSqlDatabase::database());
            QString error;
            for (const SqlStatement &st : bestFill)
                if (!AccountViewSql::exec(q, st, &error))
                    out << "best ledger: " << error << "\n";
            bare(BestSql::ledgerList(bestTable.ident()));
            bare(BestSql::ledgerSummary(bestTable.ident()));
        };
        const QList<Times> t = timeInTurns(runs, {programRun, ownRun, bestRun});
        program = t.at(0), plain = t.at(1), best = t.at(2), hasBest = true;
        // Every row of the ledger as the window reads it, page by page.
        rows = v.ledgerRows->rowCount();
        Rows shown;
        for (int r = 0; r < rows; ++r) {
            const QSqlRecord rec = v.ledgerRows->record(r);
            QVariantList row;
            for (int c = 0; c < rec.count(); ++c)
                row << rec.value(c);
            shown << row;
        }
        same = sameRows(QStringLiteral("business ledger"), shown, rowsOf(BestSql::ledgerList(bestTable.ident())), &cells, &difference)
               && sameRows(QStringLiteral("ledger summary"), summaryShown, rowsOf(BestSql::ledgerSummary(bestTable.ident())),
                           &cells, &difference);
    } else if (report == QLatin1String("ledger-memory")) {
        // The business ledger of 2025 as a user goes through it: the window shown, 查询, every
        // page of it scrolled through on screen to the last row, a row chosen there, then 统计.
        // The line: ledger-memory|rows|resident KiB before 查询|peak KiB|peak less before|pages.
        const QDate from(2025, 1, 1), to(2025, 12, 31);
        WgtViewWorkList v(true, nullptr);
        v.resize(1500, 600);
        v.show();
        v.dateBox->dateFrom->setDate(from);
        v.dateBox->dateTo->setDate(to);
        QApplication::processEvents();
        auto *view = v.findChild<QTableView *>(QStringLiteral("tableView"));
        const qint64 before = statusKiB("VmRSS");
        v.findChild<QPushButton *>(QStringLiteral("pbView"))->click();
        QApplication::processEvents();
        QAbstractItemModel *model = view->model();
        QScrollBar *bar = view->verticalScrollBar();
        int pages = 0;
        forever {
            view->viewport()->repaint();
            ++pages;
            if (bar->value() == bar->maximum() && !model->canFetchMore(QModelIndex()))
                break;
            bar->setValue(qMin(bar->value() + bar->pageStep(), bar->maximum()));
            QApplication::processEvents();
        }
        rows = model->rowCount();
        const QModelIndex chosen = model->index(rows - 2, 3);
        view->setCurrentIndex(chosen);
        view->viewport()->repaint();
        if (!chosen.isValid() || chosen.data().toString().isEmpty()) {
            out << "no row to choose at the end of the ledger\n";
            return 1;
        }
        v.findChild<QPushButton *>(QStringLiteral("pbSum"))->click();
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w != &v && w->isVisible())
                w->close();
        const qint64 peak = statusKiB("VmHWM");
        out << report << '|' << rows << '|' << before << '|' << peak << '|' << peak - before << '|' << pages << "\n";
        return 0;
    } else if (report == QLatin1String("plans")) {
        // The steps of the report statements that read a large table in full ("full read|…") or
        // by more than their period ("all years|…"), one line each, then
        // "plans|<statements explained>|<such reads>".
        QList<ReportPlans::FullRead> reads;
        int statements = 0;
        if (!ReportPlans::fullReads(&reads, &statements, &error, growthSites)) {
            out << "plans: " << error << "\n";
            return 1;
        }
        for (const ReportPlans::FullRead &r : qAsConst(reads))
            out << (r.growsWithYears ? "all years|" : "full read|") << r.statement << '|' << r.table << '|' << r.how << "\n";
        out << "plans|" << statements << '|' << reads.size() << "\n";
        return 0;
    } else {
        out << "unknown report " << report << "\n";
        return 2;
    }
    if (!same) {
        out << "the report differs from its reference: " << difference << "\n";
        return 1;
    }
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    out << report << '|' << rows << '|' << QString::number(program.min, 'f', 1) << '|' << QString::number(program.median, 'f', 1)
        << '|' << QString::number(plain.min, 'f', 1) << '|' << QString::number(plain.median, 'f', 1) << '|' << usage.ru_maxrss;
    if (hasBest)
        out << '|' << QString::number(best.min, 'f', 1) << '|' << QString::number(best.median, 'f', 1) << '|' << cells;
    out << "\n";
    return 0;
}
