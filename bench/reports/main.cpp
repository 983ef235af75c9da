// One account report on a generated site: the program's own path (the report window filled
// as the user's 查询 fills it, every row fetched) against the single statement it runs,
// executed bare with every row and column read. Each is run several times; the line printed is
//   report|rows|program min ms|program median ms|bare min ms|bare median ms|peak RSS KiB
// One report per process, so the peak memory is that report's.
// "--report fee" times instead a fee business through the fee frame (the property looked up,
// its items, periods and uncharged meter readings loaded, 物业费 selected for three months and
// its amount computed, saved with its number drawn under the site's lock, every statement
// checked) against a replay of exactly its look-up statements run bare and its business's
// statements as plain prepared statements in one transaction, 20 businesses per run, the two
// in turns and three times as many runs as asked (a run is short and single runs swing);
// "--report precharge" a prepayment (one account paid in, its balance checked under a lock) and
// "--report refund" a deposit refund, each through its business classes against its replayed
// statements the same way. "--report cash" is the cash journal of 2025
// (its window fills a work table and shows it) against its SELECT run bare; "--report ledger"
// the business ledger of 2025 with its summary (查询, every row fetched, then 统计) against the
// same fill statements, listing and summary run bare.
//
//   bench_reports --site 'varnek!bench20000!s1' --report attention|grid|progress|fee|precharge|refund [--runs 5]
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
#include "property/realtylookup.h"

#include <QLabel>
#include "charging/prechargerules.h"
#include "foundation/appstate.h"
#include "charging/worktable.h"
#include "foundation/mygroupboxdate.h"
#include "foundation/mysqlquerymodel.h"
#include "reports/accountviewsql.h"
#include "reports/attentionquery.h"
#include "reports/cashjournalsql.h"
#include "reports/feeinfoquery.h"
#include "reports/progressquery.h"
#include "reports/wgtviewattention.h"
#include "reports/wgtviewcashlist.h"
#include "reports/wgtviewfeeinfo.h"
#include "reports/wgtviewprogress.h"
#include "reports/wgtviewworklist.h"
#include "reports/workledgersql.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableWidget>
#include <QTextStream>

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

Times timeRuns(int runs, const std::function<void()> &f)
{
    QList<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        ms << t.nsecsElapsed() / 1e6;
    }
    std::sort(ms.begin(), ms.end());
    return {ms.first(), ms.at(ms.size() / 2)};
}

// Times a and b in turns (a, b, a, b, …), so that drift on the server (its background flushing
// and purging after many small transactions) falls on both alike.
void timeAlternating(int runs, const std::function<void()> &a, const std::function<void()> &b, Times *ta, Times *tb)
{
    QList<double> ma, mb;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        a();
        ma << t.nsecsElapsed() / 1e6;
        t.restart();
        b();
        mb << t.nsecsElapsed() / 1e6;
    }
    std::sort(ma.begin(), ma.end());
    std::sort(mb.begin(), mb.end());
    *ta = {ma.first(), ma.at(ma.size() / 2)};
    *tb = {mb.first(), mb.at(mb.size() / 2)};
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

// The frame every business writer runs, as plain statements: transaction, the site's lock,
// the next number of the period, the business's own statements, commit, unlock.
bool replayBusiness(const QString &format, const std::function<bool(QSqlQuery &, const DrawnNumber &)> &body)
{
    QSqlDatabase db = QSqlDatabase::database();
    const BusinessNumber::Period period = BusinessNumber::periodOf(workDate, format);
    bool ok = db.transaction();
    QSqlQuery r(db);
    ok = exec(r, QStringLiteral("UPDATE `numbering` SET `流水号` = LAST_INSERT_ID(`流水号` + 1) WHERE `起始日期` = ? AND `按月` = ?"),
              {period.first, BusinessNumber::isMonthly(format) ? 1 : 0}) && ok;
    ok = exec(r, QStringLiteral("SELECT IFNULL(MAX(`流水号`), 0) FROM `money` WHERE `收取日期` BETWEEN ? AND ? LOCK IN SHARE MODE"),
              {period.first, period.last}) && r.next() && ok;
    const DrawnNumber n{workDate, r.value(0).toInt() + 1, format};
    ok = body(r, n) && ok;
    ok = db.commit() && ok;
    return ok;
}

// The current balance of a property's prepayment account, as the frame reads it on loading.
qint64 balance(const QString &code, const QString &fee)
{
    QSqlQuery q;
    exec(q, QStringLiteral("SELECT `余额` FROM `precharge` WHERE `房产编号` = ? AND `费用名称` = ? "
                           "ORDER BY `收取日期` DESC, `流水号` DESC LIMIT 1"), {code, fee});
    return q.next() ? q.value(0).toLongLong() : 0;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    out.setCodec("UTF-8");
    initTestEnvironment();
    QString site, report;
    int runs = 5;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args.at(i) == QLatin1String("--site")) site = args.at(i + 1);
        else if (args.at(i) == QLatin1String("--report")) report = args.at(i + 1);
        else if (args.at(i) == QLatin1String("--runs")) runs = qMax(1, args.at(i + 1).toInt());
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

    Times program, plain;
    qint64 rows = 0;
    if (report == QLatin1String("attention")) {
        WgtViewAttention v(true, nullptr);
        for (const QString &fee : {QStringLiteral("物业费"), QStringLiteral("卫生费"), QStringLiteral("水费")})
            if (auto *chb = v.findChild<QCheckBox *>(QStringLiteral("chb") + fee))
                chb->setChecked(true);
        v.dateEdit->setDate(endDate);
        auto *view = v.findChild<QPushButton *>(QStringLiteral("pbView"));
        program = timeRuns(runs, [&] {
            view->click();
            while (v.queryModel->canFetchMore())
                v.queryModel->fetchMore();
        });
        rows = v.queryModel->rowCount();
        AttentionQuery::Request r;
        r.fees = QStringList{QStringLiteral("物业费"), QStringLiteral("卫生费"), QStringLiteral("水费")};
        r.meterFeeMap = meterFeeMap;
        r.endDate = endDate;
        r.thresholdYuan = 50;
        const SqlStatement s = AttentionQuery::build(r).statement;
        plain = timeRuns(runs, [&] { bare(s); });
    } else if (report == QLatin1String("grid")) {
        WgtViewFeeInfo v(nullptr);
        v.cbxFeeName->setCurrentText(QStringLiteral("物业费"));
        v.sbxYear->setValue(2025);
        program = timeRuns(runs, [&] { v.pbView->click(); });
        rows = v.tableWidget->rowCount();
        const SqlStatement s = FeeInfoQuery::grid(QStringLiteral("物业费"), 2025, QString());
        plain = timeRuns(runs, [&] { bare(s); });
    } else if (report == QLatin1String("progress")) {
        WgtViewProgress v(nullptr);
        v.dateEdit->setDate(QDate(2025, 12, 31));
        program = timeRuns(runs, [&] { v.pbView->click(); });
        rows = v.tableWgt->rowCount();
        QStringList meters, fees;
        QSqlQuery q;
        const SqlStatement names = ProgressQuery::feeNames(site);
        q.prepare(names.sql);
        for (const QVariant &value : names.values)
            q.addBindValue(value);
        q.exec();
        while (q.next())
            (q.value(1).toString().isEmpty() ? fees : meters) << (q.value(1).toString().isEmpty() ? q.value(0).toString() : q.value(1).toString());
        const SqlStatement m = ProgressQuery::meterProgress(site, meters, QDate(2025, 12, 31));
        const SqlStatement f = ProgressQuery::feeProgress(site, fees, QDate(2025, 12, 31), true, {});
        plain = timeRuns(runs, [&] { bare(m); bare(f); });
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
        const QString meterColumns = QStringLiteral("SHOW COLUMNS FROM `meter`");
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
                bare(FeeLoad::lastChargeStatement(code));
                bare(FeeLoad::realtyStartStatement(code));
                bare(SqlStatement(meterColumns));
                QList<QStringList> meterRows;
                if (exec(r, FeeLoad::meterRowsStatement(code, meterSummaryColumn).sql, {code}))
                    while (r.next())
                        meterRows << QStringList{r.value(FeeReceipt::ColName).toString(), r.value(FeeReceipt::ColMeterName).toString(),
                                                 r.value(FeeReceipt::ColVersionDate).toString()};
                for (const QStringList &m : qAsConst(meterRows)) {
                    const int hash = m.at(0).indexOf(QLatin1Char('#'));
                    bare(FeeLoad::endReadingStatement(code, m.at(1), hash < 0 ? QString() : m.at(0).mid(hash + 1),
                                                      QDate::fromString(m.at(2), Qt::ISODate), meterSummaryColumn));
                }
                bare(SqlStatement(meterColumns));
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
                const FeeSave::Plan plan = FeeSave::plan({fee}, b);
                if (!replayBusiness(format, [&](QSqlQuery &rq, const DrawnNumber &n) {
                        for (const SqlStatement &st : FeeSave::statements(plan, b, n))
                            if (!exec(rq, st.sql, st.values))
                                return false;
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
        // 20 prepayments of 100 yuan into the 电费 account of different properties per run.
        QStringList codes;
        QSqlQuery q;
        q.exec(QStringLiteral("SELECT `房产编号` FROM `meter` WHERE `仪表名称` = '电表' ORDER BY `房产编号` LIMIT 200"));
        while (q.next())
            codes << q.value(0).toString();
        if (codes.isEmpty()) {
            out << "no property with an electricity meter\n";
            return 1;
        }
        const QString fee = QStringLiteral("电费");
        const QString format = BusinessNumber::dailyFormat();
        int next = 0;
        bool failed = false;
        auto business = [&](const QString &code) {
            PreChargeSave::Business b;
            b.realtyCode = code;
            b.user = curUser;
            b.module = QStringLiteral("预存");
            b.workDate = workDate;
            b.receivedCents = 10000;
            return b;
        };
        const auto programRun = [&] {
            for (int i = 0; i < 20; ++i) {
                const QString code = codes.at(next++ % codes.size());
                const PreChargeSave::Business b = business(code);
                PreChargeSave::Plan plan;
                plan.ok = true;
                plan.accounts << PreChargeSave::Account{fee, balance(code, fee), b.receivedCents, 0};
                if (!PreChargeSave::save(plan, b, format, QSqlDatabase::database()).ok)
                    failed = true;
            }
        };
        const auto replayRun = [&] {
            for (int i = 0; i < 20; ++i) {
                const QString code = codes.at(next++ % codes.size());
                const PreChargeSave::Business b = business(code);
                const qint64 opening = balance(code, fee);
                if (!replayBusiness(format, [&](QSqlQuery &r, const DrawnNumber &n) {
                        const QString date = n.date.toString(QStringLiteral("yyyy-MM-dd"));
                        const SqlStatement money = BusinessWriter::moneyRow(n, b.receivedCents, QStringLiteral("预存"), code, b.user);
                        const SqlStatement log = BusinessWriter::logRow(b.user, b.module, PreChargeSave::logText(code, n, b.receivedCents, 0));
                        if (!exec(r, money.sql, money.values)
                            || !exec(r, QStringLiteral("SELECT `余额`, `收取日期` FROM `precharge` WHERE `房产编号` = ? "
                                                       "AND `费用名称` = ? ORDER BY `收取日期` DESC, `流水号` DESC LIMIT 1 FOR UPDATE"),
                                     {code, fee}))
                            return false;
                        r.next();
                        return exec(r, QStringLiteral("INSERT INTO `precharge` (`收取日期`, `费用名称`, `流水号`, `房产编号`, "
                                                         "`收取金额`, `余额`, `扣费金额`) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                                       {date, fee, n.serial, code, b.receivedCents, opening + b.receivedCents, 0})
                               && exec(r, log.sql, log.values);
                    }))
                    failed = true;
            }
        };
        timeAlternating(businessRuns, programRun, replayRun, &program, &plain);
        if (failed) {
            out << "a prepayment failed\n";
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
            const BusinessResult r = w.save(workDate, format, BusinessWriter::Builder([&](const DrawnNumber &n) {
                held << Deposit::takingNumber(n.date, n.serial);
                return Deposit::takingStatements(n, t);
            }));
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
                if (!w.save(workDate, format, BusinessWriter::Body([&](TxContext &tx, const DrawnNumber &n) {
                             return Deposit::refundBody(tx, n, refund);
                         })).ok)
                    failed = true;
            }
        };
        const auto replayRun = [&] {
            for (int i = 0; i < 20; ++i) {
                const QString number = held.at(next++);
                const Deposit::TakingKey key = Deposit::takingKey(number);
                if (!replayBusiness(format, [&](QSqlQuery &r, const DrawnNumber &n) {
                        if (!exec(r, QStringLiteral("SELECT `押金金额`, `房产编号`, `客户姓名`, `项目名称`, `退还日期`, `流水号退` "
                                                    "FROM `deposit` WHERE `收取日期` = ? AND `流水号收` = ? FOR UPDATE"),
                                  {key.date, key.serial}) || !r.next())
                            return false;
                        Deposit::RefundDone done;
                        done.amountCents = r.value(0).toLongLong();
                        done.reference = r.value(1).toString();
                        done.customer = r.value(2).toString();
                        done.itemName = r.value(3).toString();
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
        program = timeRuns(runs, [&] {
            v.findChild<QPushButton *>(QStringLiteral("pbView"))->click();
            while (v.queryModel->canFetchMore())
                v.queryModel->fetchMore();
        });
        rows = v.queryModel->rowCount();
        const SqlStatement s = CashJournalSql::journal(from, to, {}, QString());
        plain = timeRuns(runs, [&] { bare(s); });
    } else if (report == QLatin1String("ledger")) {
        const QDate from(2025, 1, 1), to(2025, 12, 31);
        WgtViewWorkList v(true, nullptr);
        v.dateBox->dateFrom->setDate(from);
        v.dateBox->dateTo->setDate(to);
        program = timeRuns(runs, [&] {
            v.findChild<QPushButton *>(QStringLiteral("pbView"))->click();
            while (v.queryModel->canFetchMore())
                v.queryModel->fetchMore();
            v.findChild<QPushButton *>(QStringLiteral("pbSum"))->click();
            // The summary opens a window of its own; close it as the user would.
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w != &v && w->isVisible())
                    w->close();
        });
        rows = v.queryModel->rowCount();
        WindowWorkTable table(QStringLiteral("worklist"));
        SqlStatementList statements{SqlStatement(QStringLiteral("DROP TEMPORARY TABLE IF EXISTS ") + table.ident()),
                                    WorkLedgerSql::createTable(table.ident())};
        statements << WorkLedgerSql::sources(table.ident(), {from, to, QString(), false, {}});
        plain = timeRuns(runs, [&] {
            QSqlQuery q(QSqlDatabase::database());
            QString error;
            for (const SqlStatement &st : statements)
                if (!AccountViewSql::exec(q, st, &error))
                    out << "ledger: " << error << "\n";
            bare(WorkLedgerSql::ledger(table.ident(), lshDateFormat, true, {}));
            bare(WorkLedgerSql::summary(table.ident(), true, {}));
        });
    } else {
        out << "unknown report " << report << "\n";
        return 2;
    }
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    out << report << '|' << rows << '|' << QString::number(program.min, 'f', 1) << '|' << QString::number(program.median, 'f', 1)
        << '|' << QString::number(plain.min, 'f', 1) << '|' << QString::number(plain.median, 'f', 1) << '|' << usage.ru_maxrss << "\n";
    return 0;
}
