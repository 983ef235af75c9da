// One account report on a generated site: the program's own path (the report window filled
// as the user's 查询 fills it, every row fetched) against the single statement it runs,
// executed bare with every row and column read. Each is run several times; the line printed is
//   report|rows|program min ms|program median ms|bare min ms|bare median ms|peak RSS KiB
// One report per process, so the peak memory is that report's.
// "--report fee" times instead a fee business saved through the charging classes (plan, number
// drawn under the site's lock, every statement checked) against a replay of exactly its
// statements as plain prepared statements in one transaction, 20 businesses per run.
//
//   bench_reports --site 'varnek!bench20000!s1' --report attention|grid|progress [--runs 5]
#include "testdb.h"
#include "testenv.h"

#include "charging/businessnumber.h"
#include "charging/businesswriter.h"
#include "charging/feesaveplan.h"
#include "foundation/appstate.h"
#include "foundation/mysqlquerymodel.h"
#include "reports/attentionquery.h"
#include "reports/feeinfoquery.h"
#include "reports/progressquery.h"
#include "reports/wgtviewattention.h"
#include "reports/wgtviewfeeinfo.h"
#include "reports/wgtviewprogress.h"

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
    QString error;
    if (site.isEmpty() || !TestDb::openDefault(site, &error)) {
        out << "no site: " << error << "\n";
        return 1;
    }
    ::siteDb = site;
    ::companyDb = site.section(QLatin1Char('!'), 0, 1);
    curUser = QStringLiteral("管理员");
    userRank = 102;
    workDate = QDate(2026, 3, 15);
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
        QStringList codes;
        QSqlQuery q;
        q.exec(QStringLiteral("SELECT `房产编号` FROM `realty` ORDER BY `房产编号` LIMIT 200"));
        while (q.next())
            codes << q.value(0).toString();
        int next = 0;
        auto itemRows = [&](const QString &) {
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
            FeeSave::ItemRow temp = fee;
            temp.name = QStringLiteral("装修管理费");
            temp.method = QStringLiteral("按户");
            temp.nature = QStringLiteral("临时");
            temp.nextStart = QDate();
            temp.amount = QStringLiteral("300.00");
            return QList<FeeSave::ItemRow>{fee, temp};
        };
        const QString format = BusinessNumber::dailyFormat();
        bool failed = false;
        program = timeRuns(runs, [&] {
            for (int i = 0; i < 20; ++i) {
                const QString code = codes.at(next++ % codes.size());
                const FeeSave::Business b{code, QStringLiteral("收费"), curUser, QStringLiteral("收费"), workDate, QString()};
                const FeeSave::Plan plan = FeeSave::plan(itemRows(code), b);
                if (!plan.ok || !FeeSave::save(plan, b, format, QSqlDatabase::database()).ok)
                    failed = true;
            }
        });
        const BusinessNumber::Period period = BusinessNumber::periodOf(workDate, format);
        plain = timeRuns(runs, [&] {
            QSqlDatabase db = QSqlDatabase::database();
            for (int i = 0; i < 20; ++i) {
                const QString code = codes.at(next++ % codes.size());
                const FeeSave::Business b{code, QStringLiteral("收费"), curUser, QStringLiteral("收费"), workDate, QString()};
                const FeeSave::Plan plan = FeeSave::plan(itemRows(code), b);
                db.transaction();
                QSqlQuery r(db);
                r.prepare(QStringLiteral("SELECT GET_LOCK(%1, ?)").arg(BusinessWriter::lockNameSql()));
                r.addBindValue(20);
                r.exec();
                r.prepare(QStringLiteral("SELECT IFNULL(MAX(`流水号`), 0) FROM `money` WHERE `收取日期` BETWEEN ? AND ? LOCK IN SHARE MODE"));
                r.addBindValue(period.first);
                r.addBindValue(period.last);
                if (!r.exec() || !r.next())
                    failed = true;
                DrawnNumber n{workDate, r.value(0).toInt() + 1, format};
                for (const SqlStatement &s : FeeSave::statements(plan, b, n)) {
                    r.prepare(s.sql);
                    for (const QVariant &v : s.values)
                        r.addBindValue(v);
                    if (!r.exec())
                        failed = true;
                }
                if (!db.commit())
                    failed = true;
                r.exec(QStringLiteral("SELECT RELEASE_LOCK(%1)").arg(BusinessWriter::lockNameSql()));
            }
        });
        if (failed) {
            out << "a fee business failed\n";
            return 1;
        }
        rows = 20;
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
