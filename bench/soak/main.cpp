// Concurrent-desk soak: K desks (threads, each its own connection) save M businesses each of
// mixed kinds (fee, prepayment, deposit taken, deposit refund, business deletion) through the
// program's own charging classes on an overlapping set of properties, while another thread
// ends a desk's connection every few hundred milliseconds (KILL CONNECTION from the server's
// superuser; every other time the connection of the desk that is saving). The site numbers by the month and every desk works on a date of its own
// in that month, so only the numbering (not the key of `money`) keeps two desks' numbers apart.
//
// A desk told to reload (another desk charged the fee, changed the account or refunded what it
// chose, or a deadlock) reloads and saves again, up to three times, as a cashier does; a desk deletes one of
// its own last businesses; a desk whose connection was killed reconnects and goes on with its
// next business. Afterwards it counts, and every count must be 0:
//   duplicate business numbers, businesses with partial rows, prepayment balances that differ
//   from the sum of their movements, deposits refunded twice, saves reported as successful
//   whose business is absent, businesses stored although their desk was told they failed (or
//   that it could not tell).
// It also counts the failed businesses by reason; more than 1 % failed for any other reason
// than a killed connection fails the soak too. Exit status 0 only when all of that holds.
//
// On a cluster (--cluster DIR: the folder scripts/cluster keeps its three nodes in) desk k works
// on node k mod 3, or every desk on node 0 with --spread 0; the killer ends sessions on every
// node, each on the node of its desk; the counts are read on node 0 once it has applied
// everything. The site is generated on node 0. --kill-ms 0 runs without kills. --hold-ms N (on a
// cluster) holds node 2's applier every few seconds for about N ms, with a flow-control limit of
// one write set there, so that the cluster pauses replication and the desks' COMMITs wait (and
// are killed while they wait): the look-ups of their lost answers meet write sets still held back.
//
// A build with VARNEK_SELFTEST_NO_NUMBERING_LOCK draws numbers without the numbering row: the
// soak must then fail (its self-test).
//
//   bench_soak [--desks 4] [--businesses 500] [--properties 200] [--kill-ms 300] [--seed 1]
//              [--cluster DIR [--spread 1] [--hold-ms 0]]
#include "sitegen.h"
#include "fixtures.h"
#include "testdb.h"

#include "charging/businessdeletion.h"
#include "charging/businessnumber.h"
#include "charging/businesswriter.h"
#include "charging/depositbusiness.h"
#include "charging/feesaveplan.h"
#include "charging/prechargerules.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QMap>
#include <QRandomGenerator>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace {

QTextStream out(stdout);

enum Kind { Fee, Prepay, Take, Refund, Delete, KindCount };
const char *kindName(int k)
{
    static const char *names[] = {"fee", "prepayment", "deposit taken", "deposit refund", "deletion"};
    return names[k];
}

// Why a business did not save, as its desk was told.
enum Reason { Saved, Killed, Deadlock, Duplicate, Refused, OtherError, ReasonCount };

Reason reasonOf(const TxResult &tx)
{
    if (tx.ok)
        return Saved;
    if (tx.connectionLost())
        return Killed;
    switch (tx.kind) {
    case SqlErrorKind::Deadlock: return Deadlock;
    case SqlErrorKind::Duplicate: return Duplicate;
    case SqlErrorKind::Other: return tx.failedIndex < 0 ? Refused : OtherError;   // a rule of the save
    default: return OtherError;
    }
}

const int attemptsPerBusiness = 3;   // the first save and two after reloading

struct Outcome
{
    Kind kind;
    int node = 0;              // the cluster node of the desk (0 on one server)
    int runs = 0;              // transactions the writer ran for the last save (conflicts run again)
    qint64 ms = 0;             // how long the business took, reloads and saves again included
    bool ok = false;
    Reason reason = Saved;
    QString message;           // why it failed (the desk's message)
    bool commitAnswerLost = false;
    bool lookedUpSaved = false;
    bool outcomeUnknown = false;
    int refusedFirst = 0;      // attempts refused (or deadlocked) before the last one
    QDate date;
    int serial = 0;
    QString target;            // deletion: the number deleted; refund: the taking number
    QString type;              // money 业务类型 expected
};

struct Shared
{
    QString siteDb;
    QString format = BusinessNumber::monthlyFormat();
    QDate month = QDate(2026, 3, 1);
    QStringList codes;         // properties the desks share
    QStringList electric;      // of those, with an electricity account
    std::vector<std::atomic<qint64>> connectionIds;
    QList<TestDb::Facts> nodes;   // the cluster's nodes; empty on the single test server
    bool spread = true;           // desk k on node k mod 3, else every desk on node 0
    std::atomic<bool> done{false};
    std::atomic<int> kills{0};
    explicit Shared(int desks) : connectionIds(desks) {}
    int nodeCount() const { return nodes.isEmpty() ? 1 : int(nodes.size()); }
    int nodeOf(int desk) const { return spread ? desk % nodeCount() : 0; }
    // A connection of a desk (or of the killer for a node) on its node.
    QSqlDatabase open(int node, const QString &name) const
    {
        return nodes.isEmpty() ? TestDb::openNamed(name, siteDb) : TestDb::openNamedOn(nodes.at(node), name, siteDb);
    }
    // Each desk works on a day of its own in the month (9 and 28 have no common divisor).
    QDate dayOf(int desk) const { return month.addDays((desk * 9) % 28); }
    QDate monthEnd() const { return month.addDays(month.daysInMonth() - 1); }
};

qint64 connectionId(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    return q.exec(QStringLiteral("SELECT CONNECTION_ID()")) && q.next() ? q.value(0).toLongLong() : 0;
}

void noteResult(Outcome &o, const BusinessResult &r)
{
    o.ok = r.ok;
    o.reason = r.ok ? Saved : reasonOf(r.tx);
    o.message = r.message;
    o.commitAnswerLost = r.tx.outcomeUnknown;
    o.lookedUpSaved = r.lookedUp && r.ok;
    o.outcomeUnknown = r.outcomeUnknown;
    o.date = r.number.date;
    o.serial = r.number.serial;
    o.runs = r.attempts;
}

void desk(int k, int businesses, quint32 seed, Shared *shared, QList<Outcome> *outcomes)
{
    const QString name = QStringLiteral("desk%1").arg(k);
    {
        const int node = shared->nodeOf(k);
        QSqlDatabase db = shared->open(node, name);
        shared->connectionIds[k] = connectionId(db);
        QRandomGenerator rng(seed * 7919 + k);
        const QString user = QStringLiteral("收费员%1").arg(k);
        const QDate day = shared->dayOf(k);
        // An account is prepaid on one day only: a prepayment dated before the account's latest
        // business is refused, and the desks work on different days. So each desk prepays its
        // own share of the accounts; the fees, deposits and deletions of all desks still meet
        // on every property.
        QList<QPair<QDate, int>> ownRecent;   // the desk's last businesses, not deleted
        QStringList accounts;
        for (int i = k; i < shared->electric.size(); i += int(shared->connectionIds.size()))
            accounts << shared->electric.at(i);
        QList<Outcome> mine;
        for (int b = 0; b < businesses; ++b) {
            const int roll = rng.bounded(100);
            QElapsedTimer took;
            took.start();
            Outcome o;
            o.node = node;
            o.kind = roll < 35 ? Fee : roll < 60 ? Prepay : roll < 75 ? Take : roll < 87 ? Refund : Delete;
            if (o.kind == Prepay && accounts.isEmpty())
                o.kind = Fee;
            const QString code = shared->codes.at(rng.bounded(shared->codes.size()));
            const QString electric = accounts.isEmpty() ? QString() : accounts.at(rng.bounded(accounts.size()));
            bool ran = true;
            for (int attempt = 0; attempt < attemptsPerBusiness; ++attempt) {
                // The session in use now (a save that lost COMMIT's answer has opened a new one
                // itself); a killed one is opened again, as the program does.
                qint64 id = db.isOpen() ? connectionId(db) : 0;
                if (id == 0) {
                    db = shared->open(node, name);
                    id = connectionId(db);
                }
                shared->connectionIds[k] = id;
                if (attempt > 0)
                    ++o.refusedFirst;
                BusinessResult r;
                if (o.kind == Fee) {
                    o.type = QStringLiteral("收费");
                    // What the fee frame loads: the fees' last businesses; the period starts where
                    // the last one left it, and the save checks that this still holds.
                    FeeSave::Loaded loaded;
                    loaded.charges = FeeLoad::lastCharges(code, nullptr, db);
                    const FeeLoad::LastCharge last = loaded.charges.value(QStringLiteral("卫生费"));
                    const QDate from = last.found() && last.next.isValid() && last.next >= QDate(2000, 1, 1)
                                           ? last.next : QDate(2026, 1, 1);
                    FeeSave::ItemRow row;
                    row.name = QStringLiteral("装修管理费");
                    row.selected = row.checked = true;
                    row.method = QStringLiteral("按户");
                    row.nature = QStringLiteral("临时");
                    row.start = day;
                    row.startText = day.toString(QStringLiteral("yyyy-MM-dd"));
                    row.quantity = QStringLiteral("3");
                    row.amount = QStringLiteral("300.00");
                    FeeSave::ItemRow regular;
                    regular.name = QStringLiteral("卫生费");
                    regular.selected = regular.checked = true;
                    regular.method = QStringLiteral("按户");
                    regular.nature = QStringLiteral("常规");
                    regular.start = from;
                    regular.startText = from.toString(QStringLiteral("yyyy-MM-dd"));
                    regular.nextStart = from.addMonths(1);
                    regular.quantity = QStringLiteral("1");
                    regular.amount = QStringLiteral("12.00");
                    FeeSave::Business bus{code, QStringLiteral("收费"), user, QStringLiteral("收费"), day, QString()};
                    const FeeSave::Plan plan = FeeSave::plan({row, regular}, bus, loaded);
                    if (!plan.ok) {
                        out << "fee plan refused: " << plan.message << "\n";
                        return;
                    }
                    r = FeeSave::save(plan, bus, shared->format, db);
                } else if (o.kind == Prepay) {
                    o.type = QStringLiteral("预存");
                    QSqlQuery q(db);
                    q.prepare(QStringLiteral("SELECT `余额` FROM `precharge` WHERE `房产编号` = ? AND `费用名称` = ? ORDER BY `收取日期` DESC, `流水号` DESC LIMIT 1"));
                    q.addBindValue(electric);
                    q.addBindValue(QStringLiteral("电费"));
                    const qint64 opening = q.exec() && q.next() ? q.value(0).toLongLong() : 0;
                    PreChargeSave::Business bus;
                    bus.realtyCode = electric;
                    bus.user = user;
                    bus.module = QStringLiteral("预存");
                    bus.workDate = day;
                    bus.receivedCents = 10000 * (1 + (b + k) % 5);
                    PreChargeSave::Plan plan;
                    plan.ok = true;
                    plan.accounts << PreChargeSave::Account{QStringLiteral("电费"), opening, bus.receivedCents, 0};
                    r = PreChargeSave::save(plan, bus, shared->format, db);
                } else if (o.kind == Take) {
                    o.type = QStringLiteral("押收");
                    Deposit::Taking t;
                    t.itemName = QStringLiteral("装修押金");
                    t.amountCents = 200000;
                    t.amountText = QStringLiteral("2000");
                    t.reference = code;
                    t.customer = QStringLiteral("业主");
                    t.cashier = user;
                    t.module = QStringLiteral("押金收取");
                    BusinessWriter w(db);
                    r = Deposit::saveTaking(w, day, shared->format, t);
                } else if (o.kind == Refund) {
                    o.type = QStringLiteral("押退");
                    QSqlQuery q(db);
                    QStringList held;
                    if (q.exec(QStringLiteral("SELECT `收取日期`, `流水号收` FROM `deposit` WHERE `退还日期` IS NULL ORDER BY `收取日期` DESC, `流水号收` DESC LIMIT 20")))
                        while (q.next())
                            held << Deposit::takingNumber(q.value(0).toDate(), q.value(1).toInt());
                    if (held.isEmpty()) {
                        ran = false;
                        break;
                    }
                    o.target = held.at(rng.bounded(held.size()));
                    Deposit::Refund refund{o.target, user, QStringLiteral("押金退还")};
                    BusinessWriter w(db);
                    r = Deposit::saveRefund(w, day, shared->format, refund);
                } else {
                    // Delete one of the desk's own last businesses, as a cashier takes back one
                    // just saved by mistake; one the deletion refuses (a deposit another desk
                    // has refunded meanwhile) is set aside and another one tried.
                    if (ownRecent.isEmpty()) {
                        ran = false;
                        break;
                    }
                    const int pick = rng.bounded(ownRecent.size());
                    o.date = ownRecent.at(pick).first;
                    o.serial = ownRecent.takeAt(pick).second;
                    BusinessDeletion del(db, shared->format);
                    const QString datePart = BusinessNumber::periodKey(o.date, shared->format);
                    const QString serial = BusinessNumber::serialText(o.serial);
                    // Asked whether to delete a business whose fee a later business goes on
                    // from, the cashier says yes.
                    const BusinessNumber::Stored stored = del.look(datePart, serial);
                    const QList<BusinessDeletion::LaterCharge> later = stored.found ? del.laterCharges(stored)
                                                                                    : QList<BusinessDeletion::LaterCharge>();
                    const BusinessDeletion::Outcome d = del.remove(datePart, serial, QStringLiteral("错误收取"), user, later);
                    o.ok = d.ok;
                    o.reason = d.ok ? Saved : reasonOf(d.tx);
                    o.message = d.message;
                    o.commitAnswerLost = o.outcomeUnknown = d.tx.outcomeUnknown;
                    o.type = d.type;
                }
                if (o.kind != Delete)
                    noteResult(o, r);
                if (o.reason != Refused && o.reason != Deadlock)
                    break;
            }
            if (!ran)
                continue;
            o.ms = took.elapsed();
            mine << o;
            if (o.ok && o.kind != Delete) {
                ownRecent << qMakePair(o.date, o.serial);
                if (ownRecent.size() > 5)
                    ownRecent.removeFirst();
            }
        }
        *outcomes = mine;
    }
    QSqlDatabase::removeDatabase(name);
}

// Holds node 2's applier (a row lock of a session outside replication, which the applier waits
// for) and fills its queue past a flow-control limit of one write set, for about holdMs every few
// seconds: every node's COMMITs then wait until it lets go.
void flowControlHolder(Shared *shared, int holdMs, quint32 seed, int *holds)
{
    const TestDb::Facts &node0 = shared->nodes.at(0), &node2 = shared->nodes.at(2);
    {
        QSqlDatabase admin = TestDb::openNamedOn(node2, QStringLiteral("fcadmin"));
        QSqlQuery q(admin);
        q.exec(QStringLiteral("CREATE DATABASE IF NOT EXISTS `soakhold`"));
        q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS `soakhold`.`fc` (id INT PRIMARY KEY, v INT) ENGINE=InnoDB"));
        q.exec(QStringLiteral("INSERT IGNORE INTO `soakhold`.`fc` VALUES (1, 0)"));
        q.exec(QStringLiteral("SET GLOBAL wsrep_provider_options = 'gcs.fc_limit=1'"));
        QSqlDatabase holder = TestDb::openNamedOn(node2, QStringLiteral("fcholder"));
        QRandomGenerator rng(seed ^ 0xf10c);
        while (!shared->done) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1000 + rng.bounded(2000)));
            if (shared->done)
                break;
            QSqlQuery h(holder);
            if (!h.exec(QStringLiteral("SET SESSION wsrep_on = OFF")) || !h.exec(QStringLiteral("BEGIN"))
                || !h.exec(QStringLiteral("SELECT * FROM `soakhold`.`fc` WHERE id = 1 FOR UPDATE")))
                continue;
            std::vector<std::thread> fillers;
            for (int i = 0; i < 3; ++i)
                fillers.emplace_back([&node0, i]() {
                    const QString name = QStringLiteral("fcfill%1").arg(i);
                    {
                        QSqlDatabase db = TestDb::openNamedOn(node0, name);
                        QSqlQuery(db).exec(QStringLiteral("UPDATE `soakhold`.`fc` SET v = v + 1 WHERE id = 1"));
                    }
                    QSqlDatabase::removeDatabase(name);
                });
            std::this_thread::sleep_for(std::chrono::milliseconds(holdMs / 2 + rng.bounded(holdMs)));
            h.exec(QStringLiteral("ROLLBACK"));
            for (std::thread &t : fillers)
                t.join();
            ++*holds;
        }
        QSqlQuery(admin).exec(QStringLiteral("SET GLOBAL wsrep_provider_options = 'gcs.fc_limit=16'"));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fcholder"));
    QSqlDatabase::removeDatabase(QStringLiteral("fcadmin"));
}

void killer(Shared *shared, int everyMs, quint32 seed)
{
    QStringList names;
    {
        // One connection per node: a desk's session is killed on the desk's own node.
        QList<QSqlDatabase> dbs;
        for (int n = 0; n < shared->nodeCount(); ++n) {
            names << QStringLiteral("killer%1").arg(n);
            dbs << shared->open(n, names.last());
        }
        QRandomGenerator rng(seed ^ 0x5eed);
        while (!shared->done) {
            std::this_thread::sleep_for(std::chrono::milliseconds(everyMs / 2 + rng.bounded(everyMs)));
            if (shared->done)
                break;
            // Every other kill goes to a desk inside a save (a session with an open transaction
            // on a node, when there is one), so that kills land in every part of a save, COMMIT
            // included; the others to any desk.
            const int desk = rng.bounded(int(shared->connectionIds.size()));
            const int node = shared->nodeOf(desk);
            qint64 id = 0;
            QSqlQuery q(dbs.at(node));
            if (rng.bounded(2) == 0) {
                QStringList desks;
                for (int k = 0; k < int(shared->connectionIds.size()); ++k)
                    if (shared->nodeOf(k) == node && shared->connectionIds[k] > 0)
                        desks << QString::number(shared->connectionIds[k]);
                if (!desks.isEmpty()
                    && q.exec(QStringLiteral("SELECT `trx_mysql_thread_id` FROM `information_schema`.`INNODB_TRX` "
                                             "WHERE `trx_mysql_thread_id` IN (%1) ORDER BY RAND() LIMIT 1")
                                  .arg(desks.join(QLatin1Char(','))))
                    && q.next())
                    id = q.value(0).toLongLong();
            }
            if (id == 0)
                id = shared->connectionIds[desk];
            if (id > 0 && QSqlQuery(dbs.at(node)).exec(QStringLiteral("KILL CONNECTION %1").arg(id)))
                ++shared->kills;
        }
    }
    for (const QString &name : names)
        QSqlDatabase::removeDatabase(name);
}

// Set when a check's query failed: its count is unknown, and counts added up with it (-1) could
// come to 0, so the soak cannot pass.
bool checkFailed = false;

qint64 count(const QSqlDatabase &db, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery q(db);
    q.prepare(sql);
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec() || !q.next()) {
        out << "check failed: " << q.lastError().text() << "\n  " << sql << "\n";
        checkFailed = true;
        return -1;
    }
    return q.value(0).toLongLong();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    out.setCodec("UTF-8");
    int desks = 4, businesses = 500, properties = 200, killMs = 300, holdMs = 0;
    quint32 seed = 1;
    QString clusterDir;
    bool spread = true;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const QString a = args.at(i);
        const int v = args.at(i + 1).toInt();
        if (a == QLatin1String("--desks")) desks = v;
        else if (a == QLatin1String("--businesses")) businesses = v;
        else if (a == QLatin1String("--properties")) properties = v;
        else if (a == QLatin1String("--kill-ms")) killMs = v;
        else if (a == QLatin1String("--seed")) seed = quint32(v);
        else if (a == QLatin1String("--cluster")) clusterDir = args.at(i + 1);
        else if (a == QLatin1String("--spread")) spread = v != 0;
        else if (a == QLatin1String("--hold-ms")) holdMs = v;
        else { out << "unknown option " << a << "\n"; return 2; }
    }
    if (desks < 1 || desks > 28 || businesses < 1 || killMs < 0 || killMs == 1) {
        out << "--desks 1 to 28, --businesses positive, --kill-ms 0 (no kills) or at least 2\n";
        return 2;
    }
    QList<TestDb::Facts> nodes;
    if (!clusterDir.isEmpty()) {
        for (int n = 0; n < 3; ++n) {
            nodes << TestDb::factsIn(QStringLiteral("%1/node%2").arg(clusterDir).arg(n));
            if (!nodes.last().valid) {
                out << "cluster node " << n << ": " << nodes.last().error << "\n";
                return 2;
            }
        }
        // The site is generated, and the counts read, on node 0.
        qputenv("VARNEK_TESTDB_DIR", nodes.first().dir.toLocal8Bit());
    }
    if (!BusinessWriter::numberingLocked())
        out << "SELF-TEST BUILD: business numbers are drawn without the numbering row; this soak must fail.\n";
    SiteGen::Options go;
    go.properties = properties;
    go.years = 1;
    go.seed = seed;
    go.company = QStringLiteral("benchsoak");
    const SiteGen::Result site = SiteGen::generate(go);
    if (!site.ok) {
        out << "generation failed: " << site.error << "\n";
        return 1;
    }
    Shared shared(desks);
    shared.siteDb = site.siteDb;
    shared.nodes = nodes;
    shared.spread = spread;
    QSqlDatabase check = TestDb::openNamed(QStringLiteral("check"), site.siteDb);
    {
        QSqlQuery q(check);
        // On a cluster every read of the checks first waits until node 0 has applied everything
        // the cluster committed before it.
        if (!nodes.isEmpty() && !q.exec(QStringLiteral("SET SESSION wsrep_sync_wait = 1")))
            out << "cannot read causally on node 0: " << q.lastError().text() << "\n";
        q.exec(QStringLiteral("UPDATE `variable` SET `变量值` = 'Yes' WHERE `变量名` = '收费凭证按月编号'"));
        // Overlapping properties: the first 40 of the site, and those of them with electricity
        // (shared out among the desks for prepayments).
        q.exec(QStringLiteral("SELECT `房产编号`, EXISTS (SELECT 1 FROM `precharge` p WHERE p.`房产编号` = r.`房产编号`) FROM `realty` r ORDER BY `房产编号` LIMIT 40"));
        while (q.next()) {
            shared.codes << q.value(0).toString();
            if (q.value(1).toBool())
                shared.electric << q.value(0).toString();
        }
    }
    if (shared.electric.isEmpty())
        shared.electric = shared.codes;
    // The site was generated on node 0 by statements that no save would make (they write no
    // guard rows): every node must have applied all of it before a desk reads there.
    for (int n = 1; n < nodes.size(); ++n) {
        const QString name = QStringLiteral("applied%1").arg(n);
        {
            QSqlDatabase db = TestDb::openNamedOn(nodes.at(n), name, site.siteDb);
            QSqlQuery q(db);
            if (!q.exec(QStringLiteral("SET SESSION wsrep_sync_wait = 1"))
                || !q.exec(QStringLiteral("SELECT COUNT(*) FROM `precharge`"))) {
                out << "node " << n << " has not applied the site: " << q.lastError().text() << "\n";
                return 1;
            }
        }
        QSqlDatabase::removeDatabase(name);
    }
    out << "soak: " << desks << " desks x " << businesses << " businesses on " << shared.codes.size()
        << " shared properties, numbered by the month, each desk on a day of its own in "
        << shared.month.toString(QStringLiteral("yyyy-MM")) << ", "
        << (killMs > 0 ? QStringLiteral("a kill every ~%1 ms").arg(killMs) : QStringLiteral("no kills"))
        << ", seed " << seed << "\n";
    if (!nodes.isEmpty())
        out << "on a cluster of " << nodes.size() << " nodes, "
            << (spread ? "desk k on node k mod 3" : "every desk on node 0")
            << (killMs > 0 ? ", kills on every node" : "") << "\n";
    out.flush();

    QElapsedTimer timer;
    timer.start();
    std::vector<QList<Outcome>> outcomes(desks);
    std::vector<std::thread> threads;
    for (int k = 0; k < desks; ++k)
        threads.emplace_back(desk, k, businesses, seed, &shared, &outcomes[k]);
    std::thread kill;
    if (killMs > 0)
        kill = std::thread(killer, &shared, killMs, seed);
    std::thread hold;
    int holds = 0;
    if (holdMs > 0 && nodes.size() == 3)
        hold = std::thread(flowControlHolder, &shared, holdMs, seed, &holds);
    for (std::thread &t : threads)
        t.join();
    shared.done = true;
    if (kill.joinable())
        kill.join();
    if (hold.joinable())
        hold.join();
    if (holdMs > 0)
        out << "flow control held the cluster " << holds << " times (about " << holdMs << " ms each)\n";
    const qint64 elapsed = timer.elapsed();

    // ---- tallies ----
    int tried[KindCount] = {}, succeeded[KindCount] = {};
    int byReason[ReasonCount] = {};
    int answersLost = 0, lookedUpSaved = 0, unknown = 0, deletionsUnknown = 0, savedAgain = 0;
    int runAgain = 0, mostRuns = 0;   // saves the writer ran again after a conflict
    QList<qint64> times;
    QMap<QString, int> refusals;   // the messages of failed businesses other than killed ones
    QList<Outcome> all;
    for (const QList<Outcome> &list : outcomes)
        for (const Outcome &o : list) {
            all << o;
            ++tried[o.kind];
            ++byReason[o.reason];
            if (o.ok)
                ++succeeded[o.kind];
            if (o.kind == Delete) {
                // A deletion is not looked up: it says that its outcome is not known (a second
                // one is refused by the mark of the first).
                if (o.outcomeUnknown)
                    ++deletionsUnknown;
            } else {
                if (o.commitAnswerLost)
                    ++answersLost;
                if (o.lookedUpSaved)
                    ++lookedUpSaved;
                if (o.outcomeUnknown)
                    ++unknown;
            }
            if (o.ok && o.refusedFirst > 0)
                ++savedAgain;
            times << o.ms;
            if (o.runs > 1)
                ++runAgain;
            mostRuns = qMax(mostRuns, o.runs);
            if (!o.ok && (o.reason != Killed || o.outcomeUnknown))
                ++refusals[QStringLiteral("%1: %2").arg(QString::fromUtf8(kindName(o.kind)), o.message.left(o.outcomeUnknown ? 200 : 60))];
        }
    const int failedOther = all.size() - byReason[Saved] - byReason[Killed];
    const double failedShare = all.isEmpty() ? 0.0 : 100.0 * failedOther / all.size();
    out << "ran " << all.size() << " businesses in " << elapsed << " ms, " << shared.kills << " connections killed, "
        << byReason[Killed] << " saves ended by a lost connection; COMMIT's answer lost " << answersLost
        << " times, looked up: " << lookedUpSaved << " found saved, " << answersLost - lookedUpSaved - unknown
        << " not saved, " << unknown << " could not be looked up; and " << deletionsUnknown << " times for a deletion\n";
    for (int k = 0; k < KindCount; ++k)
        out << "  " << kindName(k) << ": " << succeeded[k] << " of " << tried[k] << " saved\n";
    out << "failed businesses by reason: killed connection " << byReason[Killed] << ", deadlock or lock wait "
        << byReason[Deadlock] << ", duplicate key " << byReason[Duplicate] << ", refused by a check "
        << byReason[Refused] << ", other error " << byReason[OtherError] << "; saved after reloading " << savedAgain << "\n"
        << "saves whose transaction the writer ran again after a conflict or deadlock: " << runAgain
        << " (at most " << mostRuns << " transactions for one save)\n";
    std::sort(times.begin(), times.end());
    if (!times.isEmpty())
        out << "time of a business (its reloads included): median " << times.at(times.size() / 2) << " ms, 99th percentile "
            << times.at(times.size() * 99 / 100) << " ms, longest " << times.last() << " ms\n";
    for (auto it = refusals.constBegin(); it != refusals.constEnd(); ++it)
        out << "  " << it.value() << " x " << it.key() << "\n";

    const QVariantList month{shared.month, shared.monthEnd()};
    const QString inMonth = QStringLiteral(" BETWEEN ? AND ?");
    // 1. Duplicate numbers: two money rows of the month with one serial (the site numbers by
    //    the month, the desks work on different days of it), or one number reported to two saves.
    //    (The generated history lies in earlier years.)
    qint64 duplicates = count(check, QStringLiteral("SELECT COUNT(*) FROM (SELECT `流水号` FROM `money` WHERE `收取日期`")
                                         + inMonth + QStringLiteral(" GROUP BY `流水号` HAVING COUNT(*) > 1) d"),
                              month);
    QSet<QString> seen;
    for (const Outcome &o : all)
        if (o.ok && o.kind != Delete) {
            const QString n = BusinessNumber::siteNumber(o.date, o.serial, shared.format);
            if (seen.contains(n))
                ++duplicates;
            seen.insert(n);
        }

    // 2. Partial businesses: a money row without its detail rows, detail rows without their
    //    money row, a deleted business whose detail rows stayed, a business without log row.
    const QString m = QStringLiteral("`money` m WHERE m.`收取日期`") + inMonth + QStringLiteral(" AND ");
    const qint64 partial =
        count(check, QStringLiteral("SELECT COUNT(*) FROM ") + m + QStringLiteral("m.`业务类型` = '收费' AND m.`删除时间` IS NULL AND NOT EXISTS (SELECT 1 FROM `feelist` f WHERE f.`收取日期` = m.`收取日期` AND f.`流水号` = m.`流水号`)"), month)
        + count(check, QStringLiteral("SELECT COUNT(*) FROM ") + m + QStringLiteral("m.`删除时间` IS NOT NULL AND EXISTS (SELECT 1 FROM `feelist` f WHERE f.`收取日期` = m.`收取日期` AND f.`流水号` = m.`流水号`)"), month)
        + count(check, QStringLiteral("SELECT COUNT(*) FROM `feelist` f WHERE f.`收取日期`") + inMonth + QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM `money` m WHERE m.`收取日期` = f.`收取日期` AND m.`流水号` = f.`流水号` AND m.`删除时间` IS NULL)"), month)
        + count(check, QStringLiteral("SELECT COUNT(*) FROM ") + m + QStringLiteral("m.`业务类型` = '预存' AND m.`删除时间` IS NULL AND NOT EXISTS (SELECT 1 FROM `precharge` p WHERE p.`收取日期` = m.`收取日期` AND p.`流水号` = m.`流水号`)"), month)
        + count(check, QStringLiteral("SELECT COUNT(*) FROM `precharge` p WHERE p.`收取日期`") + inMonth + QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM `money` m WHERE m.`收取日期` = p.`收取日期` AND m.`流水号` = p.`流水号` AND m.`删除时间` IS NULL)"), month)
        + count(check, QStringLiteral("SELECT COUNT(*) FROM ") + m + QStringLiteral("m.`业务类型` = '押收' AND NOT EXISTS (SELECT 1 FROM `deposit` d WHERE d.`收取日期` = m.`收取日期` AND d.`流水号收` = m.`流水号`) AND m.`删除时间` IS NULL"), month)
        + count(check, QStringLiteral("SELECT COUNT(*) FROM `deposit` d WHERE d.`收取日期`") + inMonth + QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM `money` m WHERE m.`收取日期` = d.`收取日期` AND m.`流水号` = d.`流水号收` AND m.`删除时间` IS NULL)"), month)
        + count(check, QStringLiteral("SELECT COUNT(*) FROM ") + m + QStringLiteral("m.`业务类型` = '押退' AND m.`删除时间` IS NULL AND NOT EXISTS (SELECT 1 FROM `deposit` d WHERE d.`退还日期` = m.`收取日期` AND d.`流水号退` = m.`流水号`)"), month)
        + count(check, QStringLiteral("SELECT COUNT(*) FROM `deposit` d WHERE d.`退还日期`") + inMonth + QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM `money` m WHERE m.`收取日期` = d.`退还日期` AND m.`流水号` = d.`流水号退` AND m.`删除时间` IS NULL)"), month)
        + count(check, QStringLiteral("SELECT COUNT(*) FROM ") + m + QStringLiteral("NOT EXISTS (SELECT 1 FROM `log` l WHERE l.`描述` LIKE CONCAT('%', DATE_FORMAT(m.`收取日期`, '%y%m%d'), LPAD(m.`流水号`, 4, '0'), '%'))"), month);

    // 3. Prepayment accounts whose latest balance is not the sum of their movements.
    const qint64 balances = count(check, QStringLiteral(
        "SELECT COUNT(*) FROM (SELECT p.`房产编号`, p.`费用名称`, SUM(p.`收取金额` - p.`扣费金额`) s, "
        "(SELECT l.`余额` FROM `precharge` l WHERE l.`房产编号` = p.`房产编号` AND l.`费用名称` = p.`费用名称` "
        "ORDER BY l.`收取日期` DESC, l.`流水号` DESC LIMIT 1) b FROM `precharge` p GROUP BY p.`房产编号`, p.`费用名称`) a WHERE a.s <> a.b"));
    if (balances > 0) {
        // The movements of such an account, for whoever looks into it.
        QSqlQuery q(check);
        q.exec(QStringLiteral("SELECT p.`房产编号`, p.`费用名称`, p.`收取日期`, p.`流水号`, p.`收取金额`, p.`扣费金额`, p.`余额`, "
                              "m.`业务类型`, m.`删除时间` IS NOT NULL FROM `precharge` p LEFT JOIN `money` m "
                              "ON m.`收取日期` = p.`收取日期` AND m.`流水号` = p.`流水号` WHERE (p.`房产编号`, p.`费用名称`) IN "
                              "(SELECT a.c, a.f FROM (SELECT p2.`房产编号` c, p2.`费用名称` f, SUM(p2.`收取金额` - p2.`扣费金额`) s, "
                              "(SELECT l.`余额` FROM `precharge` l WHERE l.`房产编号` = p2.`房产编号` AND l.`费用名称` = p2.`费用名称` "
                              "ORDER BY l.`收取日期` DESC, l.`流水号` DESC LIMIT 1) b FROM `precharge` p2 "
                              "GROUP BY p2.`房产编号`, p2.`费用名称`) a WHERE a.s <> a.b) "
                              "ORDER BY p.`房产编号`, p.`费用名称`, p.`收取日期`, p.`流水号` LIMIT 60"));
        out << "  movements of the accounts whose balance differs (code, fee, date, serial, paid, deducted, balance, "
               "business type, deleted):\n";
        while (q.next()) {
            QStringList cells;
            for (int c = 0; c < 9; ++c)
                cells << q.value(c).toString();
            out << "    " << cells.join(QStringLiteral(" | ")) << "\n";
        }
    }

    // 4. Deposits refunded twice: more refunds standing than deposits marked refunded, or one
    //    deposit reported refunded by two saves that both still stand (a refund whose deletion
    //    was reported, or whose deletion's outcome was not known and is found done, stands no
    //    longer).
    qint64 twice = count(check, QStringLiteral("SELECT GREATEST(0, (SELECT COUNT(*) FROM `money` WHERE `业务类型` = '押退' AND `删除时间` IS NULL) - (SELECT COUNT(*) FROM `deposit` WHERE `退还日期` IS NOT NULL))"));
    {
        QHash<QString, int> refunds;
        for (const Outcome &o : all)
            if (o.ok && o.kind == Refund
                && count(check, QStringLiteral("SELECT COUNT(*) FROM `money` WHERE `收取日期` = ? AND `流水号` = ? AND `删除时间` IS NULL"),
                         {o.date, o.serial}) == 1)
                ++refunds[o.target];
        for (int n : qAsConst(refunds))
            if (n > 1)
                twice += n - 1;
    }

    // 5. Saves reported as successful whose business is absent (or, for a deletion, not deleted).
    // 6. Businesses stored although their desk was told the save failed (or could not tell).
    qint64 absent = 0, savedThoughFailed = 0;
    QSet<QString> okNumbers;
    for (const Outcome &o : all) {
        if (o.kind == Delete) {
            if (o.ok && count(check, QStringLiteral("SELECT COUNT(*) FROM `money` WHERE `收取日期` = ? AND `流水号` = ? AND `删除时间` IS NOT NULL"), {o.date, o.serial}) != 1)
                ++absent;
            continue;
        }
        if (o.ok) {
            okNumbers.insert(BusinessNumber::siteNumber(o.date, o.serial, shared.format));
            if (count(check, QStringLiteral("SELECT COUNT(*) FROM `money` WHERE `收取日期` = ? AND `流水号` = ? AND `业务类型` = ?"), {o.date, o.serial, o.type}) != 1)
                ++absent;
        }
    }
    {
        QSqlQuery q(check);
        q.prepare(QStringLiteral("SELECT `收取日期`, `流水号` FROM `money` WHERE `收取日期`") + inMonth);
        q.addBindValue(shared.month);
        q.addBindValue(shared.monthEnd());
        if (!q.exec()) {
            out << "check failed: " << q.lastError().text() << "\n  " << q.lastQuery() << "\n";
            checkFailed = true;
        }
        while (q.next())
            if (!okNumbers.contains(BusinessNumber::siteNumber(q.value(0).toDate(), q.value(1).toInt(), shared.format)))
                ++savedThoughFailed;
    }

    // On a cluster every node must hold the same rows: a node that lost a transaction the others
    // committed (or the other way round) is a fault of the cluster itself, which no save can
    // mend; it is told apart from the counts above, which are read on node 0.
    bool nodesAgree = true;
    if (!nodes.isEmpty()) {
        const QString tables = QStringLiteral("`money`, `feelist`, `precharge`, `deposit`, `meterbalance`, `numbering`, `realtyguard`");
        QStringList sums;
        for (int n = 0; n < nodes.size(); ++n) {
            const QString name = QStringLiteral("checksum%1").arg(n);
            {
                QSqlDatabase db = TestDb::openNamedOn(nodes.at(n), name, site.siteDb);
                QSqlQuery q(db);
                q.exec(QStringLiteral("SET SESSION wsrep_sync_wait = 15"));
                QStringList mine;
                if (q.exec(QStringLiteral("CHECKSUM TABLE ") + tables)) {
                    while (q.next())
                        mine << q.value(1).toString();
                } else {
                    // Every node failing alike would otherwise "agree".
                    mine << q.lastError().text();
                    out << "check failed: node " << n << ": " << q.lastError().text() << "\n";
                    checkFailed = true;
                }
                sums << mine.join(QLatin1Char(' '));
            }
            QSqlDatabase::removeDatabase(name);
        }
        for (int n = 1; n < sums.size(); ++n)
            nodesAgree = nodesAgree && sums.at(n) == sums.at(0);
        if (!nodesAgree) {
            out << "THE NODES HOLD DIFFERENT DATA (checksums of " << tables << "):\n";
            for (int n = 0; n < sums.size(); ++n)
                out << "  node " << n << ": " << sums.at(n) << "\n";
        }
    }

    out << "\n| check | count |\n|---|---|\n"
        << "| duplicate business numbers | " << duplicates << " |\n"
        << "| businesses with partial rows | " << partial << " |\n"
        << "| prepayment balance differs from the sum of movements | " << balances << " |\n"
        << "| deposits refunded twice | " << twice << " |\n"
        << "| reported success but absent | " << absent << " |\n"
        << "| saved although the desk saw a failure | " << savedThoughFailed << " |\n";
    out << "\nfailed for another reason than a killed connection: " << failedOther << " of " << all.size() << " ("
        << QString::number(failedShare, 'f', 2) << " %, at most 1 %)\n";
    out.flush();
    check.close();
    const bool clean = duplicates == 0 && partial == 0 && balances == 0 && twice == 0 && absent == 0
                       && savedThoughFailed == 0 && failedShare <= 1.0 && nodesAgree && !checkFailed;
    if (!clean)
        out << "SOAK FAILED\n";
    QString err;
    if (qEnvironmentVariableIsSet("VARNEK_SOAK_KEEP"))
        out << "the site is kept (VARNEK_SOAK_KEEP): " << site.siteDb << "\n";
    else
        TestDb::dropCompany(QStringLiteral("varnek!benchsoak"), &err);
    return clean ? 0 : 1;
}
