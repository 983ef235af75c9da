// The desk's store of businesses whose outcome stayed unknown (unsettled-businesses.db):
//  - kept under the site's identity: the same server reached by another spelling of its host
//    (127.0.0.1, localhost through its socket without a port, the machine's name) finds the
//    business, also one an earlier version kept in its JSON file under its own spelling;
//  - a business its token cannot tell (purged, missing, spoilt) is looked up by its money row;
//    what still cannot be told is shown in the window of the desk's unsettled businesses, where
//    a user with the right to delete businesses settles it by hand, logged;
//  - a store (or earlier file) that cannot be read is set aside whole and the desk goes on;
//  - two programs of one desk that add 300 entries each at the same moment keep all 600, in a
//    store readable by its owner only;
//  - a store another program holds is awaited as part of the save, and 停止等待 ends that wait;
//  - a disk slow to sync does not hold the GUI thread;
//  - a frame whose business was not saved because an earlier one was found stored stays open.
#include "chargingseed.h"
#include "unsettledbusinesses_slowdisk.h"
#include "killpoint.h"
#include "testdb.h"
#include "testenv.h"
#include "waitwatch.h"

#include "charging/frmdepositcharge.h"
#include "charging/unsettledbusinesses.h"
#include "charging/wgtmoneycenter.h"
#include "charging/wgtunsettledbusinesses.h"
#include "foundation/appstate.h"
#include "foundation/msgbox.h"
#include "connection/dbsession.h"
#include "connection/dbwait.h"
#include "foundation/siteidentity.h"
#include "foundation/waitwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QSpinBox>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>
#include <QTableWidget>
#include <QThread>
#include <QTimer>

#include <memory>

#include <sys/stat.h>

namespace tst_unsettledbusinesses {

const char *const AdderVariable = "VARNEK_UNSETTLED_ADDER";
// The second program of twoProgramsEachToldOfItsOwn: the site's database, and whether the
// server commits its business.
const char *const ProgramVariable = "VARNEK_UNSETTLED_PROGRAM";
// Set to 1: program B keeps no business of its own; at its press it takes A's deposit again.
const char *const ReenterVariable = "VARNEK_UNSETTLED_REENTER";
const char *const CommittedVariable = "VARNEK_UNSETTLED_COMMITTED";
const int addsPerProgram = 300;
const QString adderSite = QStringLiteral("0123456789abcdef0123456789abcdef");

// The deposit of 500.00 for a property, as a cashier enters it in its frame.
FrmDepositCharge *enterDeposit(QWidget *host, const QString &code = QStringLiteral("A-1-101"))
{
    auto *f = new FrmDepositCharge(QStringLiteral("押收"), nullptr, host);
    f->load(code, QString());
    f->chkBox->setChecked(true);
    f->cbxItemName->setCurrentText(QStringLiteral("装修押金"));
    f->sbxMoney->setValue(500);
    return f;
}

// Another program holding the desk's store in a write transaction, from its making until
// release() (or its end).
class StoreHolder
{
public:
    StoreHolder()
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name());
        db.setDatabaseName(UnsettledBusinesses::defaultPath());
        m_query.reset(new QSqlQuery(db));
        if (!db.open() || !m_query->exec(QStringLiteral("BEGIN EXCLUSIVE")))
            m_error = db.lastError().text() + m_query->lastError().text();
    }
    ~StoreHolder()
    {
        m_query.reset();
        QSqlDatabase::database(name(), false).close();
        QSqlDatabase::removeDatabase(name());
    }
    StoreHolder(const StoreHolder &) = delete;
    StoreHolder &operator=(const StoreHolder &) = delete;

    // Empty once the store is held.
    QString error() const { return m_error; }
    bool release() { return m_query->exec(QStringLiteral("ROLLBACK")); }

private:
    static QString name() { return QStringLiteral("holder"); }
    std::unique_ptr<QSqlQuery> m_query;
    QString m_error;
};

// The site's identity as the desk keys its entries.
QString deskSite()
{
    return UnsettledBusinesses::siteOf(QSqlDatabase::database());
}

// A kept business of the site's own: date 2026-03-15, a deposit of 500.00 for A-1-101.
BusinessResult keptDeposit(const QString &token, int serial, const QDateTime &savedAt)
{
    BusinessResult r;
    r.token = token;
    r.number = DrawnNumber{QDate(2026, 3, 15), serial, QStringLiteral("yyMMdd")};
    r.written = MoneyRow{r.number.date, serial, 50000, QStringLiteral("押收"), QStringLiteral("A-1-101"),
                         BusinessWriter::personName(curUser)};
    r.savedAt = savedAt;
    r.outcomeUnknown = true;
    r.tx.outcomeUnknown = true;
    return r;
}

// The child program of twoProgramsAddAtOnce: waits for the go file, then adds its entries.
int runAdder()
{
    const QString label = qEnvironmentVariable(AdderVariable);
    while (!QFile::exists(QStringLiteral("go")))
        QThread::msleep(1);
    const UnsettledBusinesses desk;
    int failed = 0;
    for (int i = 0; i < addsPerProgram; ++i) {
        BusinessResult r = keptDeposit(QStringLiteral("%1%2").arg(label).arg(i, 31, 10, QLatin1Char('0')), i + 1,
                                       QDateTime::currentDateTime());
        QString error;
        if (!desk.add(adderSite, r, &error)) {
            std::fprintf(stderr, "add %d failed: %s\n", i, qPrintable(error));
            ++failed;
        }
    }
    return failed == 0 ? 0 : 1;
}

// Waits for a file the other program makes (the two programs' steps).
bool waitForFile(const QString &name, int ms = 120000)
{
    QElapsedTimer t;
    t.start();
    while (!QFile::exists(name) && t.elapsed() < ms)
        QThread::msleep(20);
    return QFile::exists(name);
}

bool makeFile(const QString &name, const QByteArray &content = QByteArray())
{
    QFile f(name + QStringLiteral(".part"));
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size() && (f.close(), true)
           && QFile::rename(name + QStringLiteral(".part"), name);
}

// The second program of one working folder (twoProgramsEachToldOfItsOwn): a deposit of 500.00 for
// A-1-102 whose COMMIT answer is lost with no server to look, kept; then, once told, 保存 again on
// the same frame with the server back; what it was told goes to the file b-told.
int runProgramB()
{
    initTestEnvironment();
    const QString siteDb = qEnvironmentVariable(ProgramVariable);
    const bool committed = qEnvironmentVariable(CommittedVariable) == QLatin1String("1");
    QString error;
    if (!TestDb::openDefault(siteDb, &error)) {
        std::fprintf(stderr, "program B: %s\n", qPrintable(error));
        return 2;
    }
    workDate = QDate(2026, 3, 15);
    curUser = QStringLiteral("测试员");
    lshDateFormat = QStringLiteral("yyMMdd");
    receiptTitle = QStringLiteral("阳光小区[收取方式]凭证");
    ClsMoneyFrm::liveWait() = nullptr;
    MsgBoxRecorder boxes;
    QWidget host;
    const bool reenter = qEnvironmentVariable(ReenterVariable) == QLatin1String("1");
    FrmDepositCharge *deposit = enterDeposit(&host, reenter ? QStringLiteral("A-1-101") : QStringLiteral("A-1-102"));
    if (!reenter) {
        LostCommitAnswer lose(committed);
        lose.noServerAfterwards();
        bool saved = deposit->save();
        // Told of A's deposit found stored, this press saved nothing: the cashier saves again.
        if (!saved && !lose.fired() && boxes.texts().join(QString()).contains(QStringLiteral("另一个程序")))
            saved = deposit->save();
        if (saved || !lose.fired())
            return 3;
    }
    if (!TestDb::openDefault(siteDb, &error) || !makeFile(QStringLiteral("b-kept")) || !waitForFile(QStringLiteral("b-press")))
        return 4;
    // Everything B's cashier was told since B started.
    const bool saved = deposit->save();
    const QString told = boxes.texts().join(QLatin1Char('\n')) + QStringLiteral("\nsaved:%1\nnumber:%2").arg(saved).arg(deposit->shownNumber());
    if (!makeFile(QStringLiteral("b-told"), told.toUtf8()) || !waitForFile(QStringLiteral("b-end")))
        return 5;
    return 0;
}

} // namespace tst_unsettledbusinesses

class TestUnsettledBusinesses : public QObject
{
    Q_OBJECT

    std::unique_ptr<SeededSite> m_site;

    int storedDeposits()
    {
        return m_site->value(QStringLiteral("SELECT COUNT(*) FROM money WHERE 业务类型 = '押收' AND 金额 = 50000 "
                                            "AND 删除时间 IS NULL")).toInt();
    }
    // The desk's connection opened again under another spelling of the same server.
    bool reopenAs(const QString &host, bool socket)
    {
        const TestDb::Facts &f = TestDb::facts();
        QSqlDatabase db = QSqlDatabase::database(QSqlDatabase::defaultConnection, false);
        db.close();
        db.setHostName(host);
        db.setPort(socket ? -1 : f.port);
        db.setDatabaseName(m_site->siteDb());
        if (!socket)
            return DbSession::open(db);
        db.setConnectOptions(QStringLiteral("UNIX_SOCKET=%1;MYSQL_OPT_CONNECT_TIMEOUT=10").arg(f.socket));
        return db.open() && DbSession::prepare(db);
    }
    // A deposit saved whose COMMIT answer was lost (the server stored it or not), with no server
    // to look it up afterwards: kept by the desk.
    bool saveWithoutAnswer(bool committed)
    {
        QWidget host;
        FrmDepositCharge *deposit = tst_unsettledbusinesses::enterDeposit(&host);
        LostCommitAnswer lose(committed);
        lose.noServerAfterwards();
        const bool saved = deposit->save();
        return !saved && lose.fired() && lose.error().isEmpty();
    }

private slots:
    void init()
    {
        ClsMoneyFrm::liveWait() = nullptr;
        for (const char *rule : {"maySettleByHand", "owedText"})
            if (qstrcmp(QTest::currentTestFunction(), rule) == 0)
                return;   // a rule alone
        m_site.reset(new SeededSite(QStringLiteral("ub")));
        QVERIFY2(m_site->ok(), qPrintable(m_site->error()));
        QVERIFY2(seedChargingSite(*m_site), qPrintable(m_site->error()));
        lshDateFormat = QStringLiteral("yyMMdd");
        receiptTitle = QStringLiteral("阳光小区[收取方式]凭证");
    }
    void cleanup()
    {
        WgtUnsettledBusinesses::shown() = nullptr;
        if (WgtUnsettledBusinesses *w = WgtUnsettledBusinesses::current())
            delete w;
        WaitWindow::uninstall();
        TransactionRunner::commitHook() = nullptr;
        userRank = 4;
        m_site.reset();
    }

    // A deposit saved on 127.0.0.1 whose COMMIT answer was lost, stored by the server. The desk's
    // connection is opened again as localhost (its socket, no port), by the machine's name, or as
    // before; the same deposit entered again is not stored twice: the kept one is found stored.
    // Also when an earlier version kept it in its JSON file under 127.0.0.1:port/database.
    void hostSpelledThreeWays_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("socket");
        QTest::addColumn<bool>("earlierVersion");
        for (bool earlier : {false, true}) {
            const QString kept = earlier ? QStringLiteral(", kept by the earlier version") : QString();
            QTest::newRow(qPrintable(QStringLiteral("127.0.0.1 and its port") + kept))
                << QStringLiteral("127.0.0.1") << false << earlier;
            QTest::newRow(qPrintable(QStringLiteral("localhost without a port") + kept))
                << QStringLiteral("localhost") << true << earlier;
            QTest::newRow(qPrintable(QStringLiteral("the machine's name and its port") + kept))
                << QSysInfo::machineHostName() << false << earlier;
        }
    }
    void hostSpelledThreeWays()
    {
        QFETCH(QString, host);
        QFETCH(bool, socket);
        QFETCH(bool, earlierVersion);
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        QCOMPARE(QSqlDatabase::database().hostName(), QStringLiteral("127.0.0.1"));
        QVERIFY(saveWithoutAnswer(true));
        QVERIFY(m_site->reopenDefault());
        QCOMPARE(storedDeposits(), 1);
        const UnsettledBusinesses desk;
        const QString site = tst_unsettledbusinesses::deskSite();
        QCOMPARE(desk.of(site).size(), 1);
        if (earlierVersion) {
            // The earlier version's file: the same entry under its spelling of the server.
            const BusinessResult b = desk.of(site).first().business;
            const QJsonObject o{{"site", UnsettledBusinesses::spelledSiteOf(QSqlDatabase::database())},
                                {"token", b.token},
                                {"date", b.number.date.toString(Qt::ISODate)},
                                {"serial", b.number.serial},
                                {"format", b.number.format},
                                {"savedAt", b.savedAt.toString(Qt::ISODate)},
                                {"commitError", b.tx.error.nativeErrorCode()},
                                {"amountCents", QString::number(b.written.amountCents)},
                                {"type", b.written.type},
                                {"realtyCode", b.written.realtyCode},
                                {"cashier", b.written.cashier}};
            QVERIFY(QFile::remove(UnsettledBusinesses::defaultPath()));
            QFile old(UnsettledBusinesses::oldFilePath(UnsettledBusinesses::defaultPath()));
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write(QJsonDocument(QJsonArray{o}).toJson());
            old.close();
        }

        QVERIFY(reopenAs(host, socket));
        boxes.clear();
        {
            QWidget frameHost;
            auto *again = tst_unsettledbusinesses::enterDeposit(&frameHost);
            again->save();
        }
        QCOMPARE(storedDeposits(), 1);
        QCOMPARE(boxes.count(), 1);
        QVERIFY2(boxes.last().text.contains(QStringLiteral("查明已经保存（业务号2603150001"))
                     && boxes.last().text.contains(QStringLiteral("这次的业务没有保存")),
                 qPrintable(boxes.last().text));
        QVERIFY(desk.of(site).isEmpty());
        QVERIFY(!QFile::exists(UnsettledBusinesses::oldFilePath(UnsettledBusinesses::defaultPath())));
        // The next press saves it deliberately.
        boxes.clear();
        {
            QWidget frameHost;
            auto *deliberately = tst_unsettledbusinesses::enterDeposit(&frameHost);
            QVERIFY2(deliberately->save(), qPrintable(boxes.texts().join('\n')));
        }
        QCOMPARE(storedDeposits(), 2);
    }

    // An earlier version's entry of the same site database on another server (another port, a
    // host that is not this machine) is not taken for this site's when its token is not here:
    // it stays, and the desk saves. Its token found here, it is this site's and settled.
    void earlierKeyOfAnotherServer_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("tokenHere");
        QTest::addColumn<bool>("stays");
        const int port = TestDb::facts().port;
        QTest::newRow("another host, its token not here") << QStringLiteral("192.0.2.1:%1/%2").arg(port) << false << true;
        QTest::newRow("another port, its token not here") << QStringLiteral("127.0.0.1:%1/%2").arg(port + 1) << false << true;
        QTest::newRow("another port, its token here") << QStringLiteral("127.0.0.1:%1/%2").arg(port + 1) << true << false;
    }
    void earlierKeyOfAnotherServer()
    {
        QFETCH(QString, key);
        QFETCH(bool, tokenHere);
        QFETCH(bool, stays);
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        const QString token = QStringLiteral("00000000000000000000000000000abc");
        if (tokenHere) {
            QVERIFY(m_site->exec(QStringLiteral("INSERT INTO money (收取日期,流水号,金额,业务类型,房产编号,收取人) "
                                                "VALUES ('2026-03-15',1,50000,'押收','A-1-101',?)"),
                                 {BusinessWriter::personName(curUser)}));
            QVERIFY(m_site->exec(QStringLiteral("INSERT INTO businesstoken (标记,收取日期,流水号) VALUES (?,'2026-03-15',1)"), {token}));
        }
        const UnsettledBusinesses desk;
        const QString oldKey = key.arg(m_site->siteDb());
        QVERIFY(desk.add(oldKey, tst_unsettledbusinesses::keptDeposit(token, 1, QDateTime::currentDateTime())));
        {
            QWidget host;
            tst_unsettledbusinesses::enterDeposit(&host, QStringLiteral("A-1-102"))->save();
        }
        // Its token here: found stored, the deposit at hand is not saved in this press.
        QCOMPARE(m_site->value(QStringLiteral("SELECT COUNT(*) FROM money WHERE 房产编号 = 'A-1-102'")).toInt(), tokenHere ? 0 : 1);
        QCOMPARE(desk.of(oldKey).size(), stays ? 1 : 0);
        QVERIFY(desk.of(tst_unsettledbusinesses::deskSite()).isEmpty());
        if (tokenHere)
            QVERIFY2(boxes.last().text.contains(QStringLiteral("查明已经保存")), qPrintable(boxes.texts().join('\n')));
    }

    // A business its token cannot tell is looked up by what its money row holds: another
    // business under its number, or none on a day whose businesses the site still holds, says
    // that it was not stored; the money row of its number with the same type, property, amount
    // and cashier is only what was found (said, also when deleted since), not the answer;
    // without its money row's values, or on a day cleared away, it still cannot be told.
    void entriesTheTokenCannotTell_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<int>("savedDaysAgo");   // 1000: no time kept
        QTest::addColumn<QDate>("date");
        QTest::addColumn<int>("serial");
        QTest::addColumn<bool>("withValues");
        QTest::addColumn<QString>("outcome");    // stored, not stored, unknown
        QTest::addColumn<QString>("told");
        const QString token = QStringLiteral("0123456789abcdef0123456789abcdef");
        const QDate day(2026, 3, 15);
        // A money row of its number with its values is what was found, not the answer: a desk of
        // the same login may have saved an equal business under the number its rollback freed.
        const QString found = QStringLiteral("不能据此断定它已经保存");
        QTest::newRow("saved 60 days ago, token purged, its row there")
            << token << 60 << day << 1 << true << "unknown" << found;
        QTest::newRow("no token, its row there") << QString() << 0 << day << 1 << true << "unknown" << found;
        QTest::newRow("token spoilt by hand, its row there, deleted since")
            << QStringLiteral("12345") << 0 << day << 4 << true << "unknown" << QStringLiteral("后来已被删除");
        QTest::newRow("no time kept, its number another business's")
            << token << 1000 << day << 2 << true << "not stored" << "另一笔业务（收费业务，房产A-1-102，金额80.00元）";
        QTest::newRow("saved days ahead of now, no such number that day")
            << token << -5 << day << 3 << true << "not stored" << "那一天没有它当时的业务号";
        QTest::newRow("no token and no money row values") << QString() << 0 << day << 1 << false << "unknown"
                                                          << "没有记下它的业务号、房产和金额";
        QTest::newRow("no token, its day cleared away")
            << QString() << 0 << QDate(2025, 1, 10) << 1 << true << "unknown" << "可能已经清理";
    }
    void entriesTheTokenCannotTell()
    {
        QFETCH(QString, token);
        QFETCH(int, savedDaysAgo);
        QFETCH(QDate, date);
        QFETCH(int, serial);
        QFETCH(bool, withValues);
        QFETCH(QString, outcome);
        QFETCH(QString, told);
        const QString cashier = BusinessWriter::personName(curUser);
        // 2026-03-15: #1 the deposit, #2 another business, #4 the deposit deleted since.
        QVERIFY(m_site->exec(QStringLiteral("INSERT INTO money (收取日期,流水号,金额,业务类型,房产编号,收取人,删除时间) VALUES "
                                            "('2026-03-15',1,50000,'押收','A-1-101',?,NULL),"
                                            "('2026-03-15',2,8000,'收费','A-1-102',?,NULL),"
                                            "('2026-03-15',4,50000,'押收','A-1-101',?,'2026-03-16 09:00:00')"),
                             {cashier, cashier, cashier}));
        BusinessResult kept = tst_unsettledbusinesses::keptDeposit(
            token, serial, savedDaysAgo == 1000 ? QDateTime() : QDateTime::currentDateTime().addDays(-savedDaysAgo));
        kept.number.date = date;
        kept.written.date = date;
        if (!withValues)
            kept.written = MoneyRow();
        BusinessWriter writer(QSqlDatabase::database());
        writer.lookupSeconds = 5;
        const BusinessResult r = writer.settleEarlier(kept);
        const QString shown = r.notice + r.message;
        QCOMPARE(r.outcomeUnknown, outcome == QLatin1String("unknown"));
        QCOMPARE(r.earlierStored, outcome == QLatin1String("stored"));
        QVERIFY2(shown.contains(told), qPrintable(shown));
        if (outcome == QLatin1String("unknown"))
            QVERIFY2(r.unknownWhy.contains(told) && !r.message.contains(QStringLiteral("没有改变")), qPrintable(r.unknownWhy));
        else
            QVERIFY2(r.notice.contains(outcome == QLatin1String("stored") ? QStringLiteral("查明已经保存")
                                                                          : QStringLiteral("查明没有保存")),
                     qPrintable(r.notice));
    }

    // What no look-up can tell stops the desk's saves on the site with a way on: the window of
    // the desk's unsettled businesses shows it (number, property, amount, when, why). A cashier
    // may not settle a business of an earlier month, a read-only login none; a site manager
    // settles it by hand (asked first), the choice goes to the site's log, and the desk saves.
    void windowSettlesWhatCannotBeTold()
    {
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        // A business of last month (by the server's date) whose day is cleared away: neither its
        // token (none kept) nor its money row can tell.
        QSqlQuery today;
        QVERIFY(today.exec(QStringLiteral("SELECT CURDATE()")) && today.next());
        const QDate lastMonth = today.value(0).toDate().addMonths(-1);
        const QDate day(lastMonth.year(), lastMonth.month(), 20);
        const QString number = day.toString(QStringLiteral("yyMMdd")) + QStringLiteral("0003");
        BusinessResult kept = tst_unsettledbusinesses::keptDeposit(QString(), 3, QDateTime(day, QTime(9, 30)));
        kept.number.date = kept.written.date = day;
        const UnsettledBusinesses desk;
        const QString site = tst_unsettledbusinesses::deskSite();
        QVERIFY(desk.add(site, kept));

        struct Seen {
            QStringList cells;
            QString header;
            QList<QPair<int, bool>> mayByRank;   // rank, 已经保存 enabled
        } seen;
        bool settle = false;
        WgtUnsettledBusinesses::shown() = [&](WgtUnsettledBusinesses *w) {
            seen.header = w->labHeader->text();
            for (int c = 0; c < w->twBusinesses->columnCount(); ++c)
                seen.cells << w->twBusinesses->item(0, c)->text();
            for (int rank : {103, 104, 102}) {
                userRank = rank;
                QMetaObject::invokeMethod(w, "currentRowChanged");
                seen.mayByRank << qMakePair(rank, w->pbStored->isEnabled() && w->pbNotStored->isEnabled());
            }
            if (settle) {
                boxes.answer(QMessageBox::Yes);
                w->pbNotStored->click();
            }
        };
        const auto saveDeposit = [] {
            QWidget host;
            return tst_unsettledbusinesses::enterDeposit(&host)->save();
        };
        QVERIFY(!saveDeposit());
        QCOMPARE(storedDeposits(), 0);
        QVERIFY2(seen.header.contains(QStringLiteral("这次的业务没有保存")), qPrintable(seen.header));
        // The number as the cash journal shows it too: its date and 流水号 in columns of their own.
        QCOMPARE(seen.cells.mid(0, 5),
                 (QStringList{QStringLiteral("%1（现金流水账中日期%2、流水号3）").arg(number, day.toString(QStringLiteral("yyyy-MM-dd"))),
                              QStringLiteral("押收"), QStringLiteral("A-1-101"), QStringLiteral("500.00"),
                              day.toString(QStringLiteral("yyyy-MM-dd 09:30"))}));
        QVERIFY2(seen.cells.at(5).contains(QStringLiteral("没有记下这笔业务的保存标记"))
                     && seen.cells.at(5).contains(QStringLiteral("可能已经清理")),
                 qPrintable(seen.cells.at(5)));
        // A cashier may not settle a business of last month.
        QCOMPARE(seen.mayByRank, (QList<QPair<int, bool>>{{103, false}, {104, false}, {102, true}}));
        QCOMPARE(desk.of(site).size(), 1);

        settle = true;
        seen = Seen();
        boxes.clear();
        userRank = 102;
        QVERIFY(!saveDeposit());
        QVERIFY2(boxes.count() >= 1 && boxes.boxes().first().text.contains(number)
                     && boxes.boxes().first().text.contains(QStringLiteral("没有保存")),
                 qPrintable(boxes.texts().join('\n')));
        QVERIFY(desk.of(site).isEmpty());
        const QStringList logged = m_site->rows(QStringLiteral("SELECT 用户, 模块, 描述 FROM log WHERE 描述 LIKE '核对未查明业务%'"));
        QCOMPARE(logged.size(), 1);
        QVERIFY2(logged.first().startsWith(QStringLiteral("%1|未查明的业务|核对未查明业务№%2,押收,A-1-101,500.00元:确认没有保存（标记")
                                               .arg(BusinessWriter::personName(curUser), number)),
                 qPrintable(logged.first()));
        // The desk goes on.
        QVERIFY(saveDeposit());
        QCOMPARE(storedDeposits(), 1);
    }

    // Who may settle by hand: who may delete the business from the cash journal.
    void maySettleByHand_data()
    {
        QTest::addColumn<int>("rank");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<bool>("may");
        const QDate today(2026, 3, 15);
        QTest::newRow("superuser, last year") << 0 << QDate(2025, 3, 1) << true;
        QTest::newRow("company manager, last month") << 1 << QDate(2026, 2, 28) << true;
        QTest::newRow("site manager of the site, last month") << 102 << QDate(2026, 2, 28) << true;
        QTest::newRow("cashier, this month") << 103 << QDate(2026, 3, 1) << true;
        QTest::newRow("cashier, last month") << 3 << QDate(2026, 2, 28) << false;
        QTest::newRow("cashier, no date kept") << 103 << QDate() << false;
        QTest::newRow("read-only") << 104 << QDate(2026, 3, 15) << false;
        QTest::newRow("failed login") << 6 << QDate(2026, 3, 15) << false;
    }
    void maySettleByHand()
    {
        QFETCH(int, rank);
        QFETCH(QDate, date);
        QFETCH(bool, may);
        QCOMPARE(UnsettledBusinesses::maySettleByHand(rank, date, QDate(2026, 3, 15)), may);
    }

    // Whether an earlier business found not stored is still owed, told beside the business
    // saved now: owed, unless the one saved now has its type, property and amount (then it may
    // have taken that money); owed when nothing was saved or the earlier one's values are unknown.
    void owedText_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("code");
        QTest::addColumn<qint64>("cents");
        QTest::addColumn<bool>("earlierKnown");
        QTest::addColumn<bool>("owed");
        QTest::newRow("the same deposit") << "押收" << "A-1-101" << qint64(50000) << true << false;
        QTest::newRow("another property") << "押收" << "A-1-102" << qint64(50000) << true << true;
        QTest::newRow("another amount") << "押收" << "A-1-101" << qint64(50001) << true << true;
        QTest::newRow("another type") << "预存" << "A-1-101" << qint64(50000) << true << true;
        QTest::newRow("nothing saved") << QString() << QString() << qint64(0) << true << true;
        QTest::newRow("earlier values not kept") << "押收" << "A-1-101" << qint64(50000) << false << true;
    }
    void owedText()
    {
        QFETCH(QString, type);
        QFETCH(QString, code);
        QFETCH(qint64, cents);
        QFETCH(bool, earlierKnown);
        QFETCH(bool, owed);
        BusinessResult earlier = tst_unsettledbusinesses::keptDeposit(QString(), 1, QDateTime());
        if (!earlierKnown)
            earlier.written = MoneyRow();
        const MoneyRow saved = type.isEmpty() ? MoneyRow() : MoneyRow{QDate(2026, 3, 15), 2, cents, type, code, QStringLiteral("甲")};
        const QString text = UnsettledBusinesses::owedText(earlier, saved);
        QCOMPARE(text.startsWith(QStringLiteral("它仍未收取")), owed);
        QCOMPARE(text.contains(QStringLiteral("不要再次收取")), !owed);
    }

    // A store that cannot be read (damaged, cut short, a folder in its place), or an earlier
    // version's file that cannot be read, is set aside whole beside, the cashier is told what to
    // check, and the business is saved; the new store works. So is a file that SQLite opens but
    // whose table is not of the program's shape. An empty store is a new one, and a store of the
    // previous version gets the columns added since, its entries kept.
    void unreadableStoreIsSetAside_data()
    {
        QTest::addColumn<QString>("file");   // store, old
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("told");
        for (const char *state : {"garbage", "cut short", "folder", "another shape"})
            QTest::newRow(qPrintable(QStringLiteral("store: %1").arg(QString::fromLatin1(state))))
                << "store" << QString::fromLatin1(state) << true;
        QTest::newRow("store: empty") << "store" << "empty" << false;
        QTest::newRow("store: the previous version's") << "store" << "previous version" << false;
        for (const char *state : {"garbage", "empty", "folder"})
            QTest::newRow(qPrintable(QStringLiteral("earlier file: %1").arg(QString::fromLatin1(state))))
                << "old" << QString::fromLatin1(state) << true;
    }
    void unreadableStoreIsSetAside()
    {
        QFETCH(QString, file);
        QFETCH(QString, state);
        QFETCH(bool, told);
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        const QString store = UnsettledBusinesses::defaultPath();
        const QString path = file == QLatin1String("store") ? store : UnsettledBusinesses::oldFilePath(store);
        QByteArray content;
        if (state == QLatin1String("cut short")) {
            // A real store of many entries, cut in the middle.
            const UnsettledBusinesses desk;
            for (int i = 0; i < 200; ++i)
                QVERIFY(desk.add(tst_unsettledbusinesses::adderSite,
                                 tst_unsettledbusinesses::keptDeposit(QString(31, QLatin1Char('a')) + QString::number(i % 10), i + 1,
                                                                      QDateTime::currentDateTime())));
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.resize(f.size() / 2));
            f.close();
        } else if (state == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(path + QStringLiteral("/inside")));
        } else if (state == QLatin1String("another shape") || state == QLatin1String("previous version")) {
            // A table `business` of other columns; or the table as the previous version made it,
            // with one entry of another site.
            const QStringList statements =
                state == QLatin1String("another shape")
                    ? QStringList{QStringLiteral("CREATE TABLE `business` (`id` INTEGER PRIMARY KEY, `what` TEXT, `when` TEXT)"),
                                  QStringLiteral("INSERT INTO `business` (`what`, `when`) VALUES ('押金', '昨天')")}
                    : QStringList{QStringLiteral("CREATE TABLE `business` (`id` INTEGER PRIMARY KEY AUTOINCREMENT, "
                                                 "`site` TEXT NOT NULL, `token` TEXT, `date` TEXT, `serial` INTEGER, `format` TEXT, "
                                                 "`savedAt` TEXT, `commitError` TEXT, `amountCents` INTEGER, `type` TEXT, "
                                                 "`realtyCode` TEXT, `cashier` TEXT, `keptAt` TEXT DEFAULT CURRENT_TIMESTAMP)"),
                                  QStringLiteral("CREATE TABLE `takenover` (`entry` TEXT PRIMARY KEY)"),
                                  QStringLiteral("INSERT INTO `business` (`site`, `token`, `date`, `serial`, `format`, `savedAt`, "
                                                 "`commitError`, `amountCents`, `type`, `realtyCode`, `cashier`) VALUES "
                                                 "('%1', '%2', '2026-03-15', 7, 'yyMMdd', '2026-03-15T09:30:00', '2013', 50000, "
                                                 "'押收', 'A-1-101', '测试员')")
                                      .arg(tst_unsettledbusinesses::adderSite, QString(32, QLatin1Char('c')))};
            {
                QSqlDatabase made = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("made"));
                made.setDatabaseName(path);
                QVERIFY(made.open());
                QSqlQuery q(made);
                for (const QString &sql : statements)
                    QVERIFY2(q.exec(sql), qPrintable(q.lastError().text()));
                made.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("made"));
        } else {
            if (state == QLatin1String("garbage"))
                content = QByteArray("this is no list of businesses \x01\x02").repeated(40);
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        {
            QWidget host;
            auto *deposit = tst_unsettledbusinesses::enterDeposit(&host);
            QVERIFY2(deposit->save(), qPrintable(boxes.texts().join('\n')));
        }
        QCOMPARE(storedDeposits(), 1);
        const QStringList aside = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
                                      .filter(QFileInfo(path).fileName() + QStringLiteral(".damaged-"));
        if (!told) {
            QCOMPARE(boxes.count(), 0);
            QVERIFY(aside.isEmpty());
            if (state == QLatin1String("previous version")) {
                const QList<UnsettledBusinesses::Kept> kept = UnsettledBusinesses().of(tst_unsettledbusinesses::adderSite);
                QCOMPARE(kept.size(), 1);
                QCOMPARE(kept.first().business.number.siteText(), QStringLiteral("2603150007"));
                QCOMPARE(kept.first().business.written.realtyCode, QStringLiteral("A-1-101"));
                QVERIFY(kept.first().owner.isEmpty() && kept.first().outcome.isEmpty());
            }
            return;
        }
        QCOMPARE(aside.size(), 1);
        const QString kept = dir.filePath(aside.first());
        if (state == QLatin1String("folder")) {
            QVERIFY(QFileInfo(kept + QStringLiteral("/inside")).isDir());
        } else if (state == QLatin1String("another shape")) {
            QVERIFY2(boxes.last().text.contains(QStringLiteral("不是本程序的记录文件")), qPrintable(boxes.last().text));
        } else if (state != QLatin1String("cut short")) {
            QFile f(kept);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), content);
        }
        QCOMPARE(boxes.count(), 1);
        QVERIFY2(boxes.last().text.contains(QDir::toNativeSeparators(kept)) && boxes.last().text.contains(QStringLiteral("现金流水账")),
                 qPrintable(boxes.last().text));
        // The new store keeps and gives back an entry; none stays where the bad file was.
        const UnsettledBusinesses desk;
        QVERIFY(desk.add(tst_unsettledbusinesses::adderSite,
                         tst_unsettledbusinesses::keptDeposit(QString(32, QLatin1Char('b')), 9, QDateTime::currentDateTime())));
        QCOMPARE(desk.of(tst_unsettledbusinesses::adderSite).size(), 1);
        QVERIFY(!QFileInfo(UnsettledBusinesses::oldFilePath(store)).exists());
    }

    // Two programs started from one working folder add 300 entries each at the same moment:
    // all 600 are kept, and the store is readable by its owner only.
    void twoProgramsAddAtOnce()
    {
        TempWorkDir dir;
        QList<QProcess *> programs;
        for (const char *label : {"a", "b"}) {
            auto *p = new QProcess(this);
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QLatin1String(tst_unsettledbusinesses::AdderVariable), QLatin1String(label));
            p->setProcessEnvironment(env);
            p->setWorkingDirectory(dir.path());
            p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p->start(QCoreApplication::applicationFilePath(), TestSuite::childArguments());
            QVERIFY(p->waitForStarted());
            programs << p;
        }
        QFile go(dir.filePath(QStringLiteral("go")));
        QVERIFY(go.open(QIODevice::WriteOnly));
        go.close();
        for (QProcess *p : programs) {
            QVERIFY(p->waitForFinished(120000));
            QCOMPARE(p->exitStatus(), QProcess::NormalExit);
            QCOMPARE(p->exitCode(), 0);
        }
        const QList<UnsettledBusinesses::Kept> kept = UnsettledBusinesses().of(tst_unsettledbusinesses::adderSite);
        QSet<QString> tokens;
        for (const UnsettledBusinesses::Kept &k : kept)
            tokens.insert(k.business.token);
        QCOMPARE(kept.size(), 2 * tst_unsettledbusinesses::addsPerProgram);
        QCOMPARE(tokens.size(), 2 * tst_unsettledbusinesses::addsPerProgram);
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(UnsettledBusinesses::defaultPath()).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0600));
    }

    // Two programs of one working folder (two cashiers at one machine), each with a deposit whose
    // COMMIT answer was lost and could not be looked up: program B's next 保存 settles both. B is
    // told of its own deposit only (stored: its frame shows it; not stored: its deposit saved
    // now); what it found about A's is kept for A, which still runs. A's next 保存 on the deposit
    // it still holds tells A's cashier: stored, the frame shows it and nothing is stored again;
    // not stored, it is saved now, once, and A is told so.
    void twoProgramsEachToldOfItsOwn_data()
    {
        QTest::addColumn<bool>("committed");
        QTest::addColumn<bool>("reenter");
        for (bool reenter : {false, true})
            for (bool committed : {true, false})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(committed ? QStringLiteral("server committed")
                                                                               : QStringLiteral("server rolled back"),
                                                                     reenter ? QStringLiteral("A's deposit taken again at B")
                                                                             : QStringLiteral("each program's own"))))
                    << committed << reenter;
    }
    void twoProgramsEachToldOfItsOwn()
    {
        QFETCH(bool, committed);
        QFETCH(bool, reenter);
        using namespace tst_unsettledbusinesses;
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        const auto deposits = [this](const char *code) {
            return m_site->value(QStringLiteral("SELECT COUNT(*) FROM money WHERE 业务类型 = '押收' AND 房产编号 = '%1' "
                                                "AND 删除时间 IS NULL").arg(QLatin1String(code))).toInt();
        };
        QWidget host;
        FrmDepositCharge *mine = enterDeposit(&host);
        {
            LostCommitAnswer lose(committed);
            lose.noServerAfterwards();
            QVERIFY(!mine->save());
            QVERIFY2(lose.fired() && lose.error().isEmpty(), qPrintable(lose.error()));
        }
        QVERIFY(m_site->reopenDefault());

        QProcess b;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QLatin1String(ProgramVariable), m_site->siteDb());
        env.insert(QLatin1String(CommittedVariable), committed ? QStringLiteral("1") : QStringLiteral("0"));
        env.insert(QLatin1String(ReenterVariable), reenter ? QStringLiteral("1") : QStringLiteral("0"));
        b.setProcessEnvironment(env);
        b.setWorkingDirectory(dir.path());
        b.setProcessChannelMode(QProcess::ForwardedChannels);
        b.start(QCoreApplication::applicationFilePath(), TestSuite::childArguments());
        QVERIFY(b.waitForStarted());
        QVERIFY2(waitForFile(dir.filePath(QStringLiteral("b-kept"))), "program B kept no business");
        QCOMPARE(UnsettledBusinesses().of(deskSite()).size(), reenter ? 1 : 2);

        // B's 保存.
        QVERIFY(makeFile(dir.filePath(QStringLiteral("b-press"))));
        QVERIFY2(waitForFile(dir.filePath(QStringLiteral("b-told"))), "program B was told nothing");
        QFile toldFile(dir.filePath(QStringLiteral("b-told")));
        QVERIFY(toldFile.open(QIODevice::ReadOnly));
        const QString toldB = QString::fromUtf8(toldFile.readAll());
        // B's cashier is told of A's deposit too, with its number, property and amount.
        QVERIFY2(toldB.contains(QStringLiteral("另一个程序")) && toldB.contains(QStringLiteral("A-1-101"))
                     && toldB.contains(QStringLiteral("500.00"))
                     && toldB.contains(committed ? QStringLiteral("查明已经保存（业务号2603150001") : QStringLiteral("查明没有保存")),
                 qPrintable(toldB));
        if (reenter) {
            // A's deposit taken again at B: not while A's is found stored.
            QVERIFY2(toldB.contains(committed ? QStringLiteral("saved:0") : QStringLiteral("saved:1")), qPrintable(toldB));
            QCOMPARE(deposits("A-1-101"), 1);
        } else {
            QVERIFY2(toldB.contains(QStringLiteral("A-1-102"))
                         && toldB.contains(committed ? QStringLiteral("查明已经保存") : QStringLiteral("查明没有保存")),
                     qPrintable(toldB));
            QVERIFY2(toldB.contains(committed ? QStringLiteral("number:2603150002") : QStringLiteral("number:2603150001")),
                     qPrintable(toldB));
            QCOMPARE(deposits("A-1-102"), 1);
            QCOMPARE(deposits("A-1-101"), committed ? 1 : 0);
        }
        // What B found about A's deposit waits for A.
        const QList<UnsettledBusinesses::Kept> left = UnsettledBusinesses().of(deskSite());
        QCOMPARE(left.size(), 1);
        QCOMPARE(left.first().outcome, committed ? QStringLiteral("stored") : QStringLiteral("notstored"));

        if (reenter && !committed) {
            // B took it again: A's cashier is told that A's was not stored, and of B's.
            QVERIFY(makeFile(dir.filePath(QStringLiteral("b-end"))));
            QVERIFY(b.waitForFinished(60000));
            return;
        }
        // A's 保存 on the deposit it still holds.
        boxes.clear();
        QVERIFY2(mine->save(), qPrintable(boxes.texts().join('\n')));
        QCOMPARE(boxes.count(), 1);
        const QString toldA = boxes.last().text;
        QVERIFY2(toldA.contains(QStringLiteral("A-1-101")) && !toldA.contains(QStringLiteral("A-1-102"))
                     && toldA.contains(committed ? QStringLiteral("查明已经保存") : QStringLiteral("查明没有保存")),
                 qPrintable(toldA));
        if (reenter) {
            QCOMPARE(deposits("A-1-101"), 1);
            QVERIFY(makeFile(dir.filePath(QStringLiteral("b-end"))));
            QVERIFY(b.waitForFinished(60000));
            return;
        }
        QCOMPARE(deposits("A-1-101"), 1);
        QCOMPARE(mine->shownNumber(), committed ? QStringLiteral("2603150001") : QStringLiteral("2603150002"));
        QVERIFY(UnsettledBusinesses().of(deskSite()).isEmpty());

        QVERIFY(makeFile(dir.filePath(QStringLiteral("b-end"))));
        QVERIFY(b.waitForFinished(60000));
        QCOMPARE(b.exitStatus(), QProcess::NormalExit);
        QCOMPARE(b.exitCode(), 0);
    }

    // While another program holds the store (an outside tool with it open in a write
    // transaction), the save waits for it as part of its operation: the wait window names the
    // save, the GUI thread keeps handling events, and once the store is free the business is
    // saved.
    void storeHeldByAnotherProgram()
    {
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        WaitWindow::install();
        tst_unsettledbusinesses::StoreHolder holder;
        QVERIFY2(holder.error().isEmpty(), qPrintable(holder.error()));
        bool released = false;
        QTimer::singleShot(2500, [&holder, &released]() { released = holder.release(); });
        QWidget host;
        FrmDepositCharge *deposit = tst_unsettledbusinesses::enterDeposit(&host);
        GuiStallProbe stall;
        WaitWindowWatch window;
        QElapsedTimer took;
        took.start();
        const bool saved = deposit->save();
        const qint64 ms = took.elapsed();
        const qint64 longest = stall.longestMs();
        WaitWindow::uninstall();
        QVERIFY2(saved, qPrintable(boxes.texts().join('\n')));
        QCOMPARE(storedDeposits(), 1);
        QVERIFY2(released && ms >= 1000, qPrintable(QString::number(ms)));
        QVERIFY2(longest < 600, qPrintable(QString::number(longest)));
        QVERIFY(window.wasShown());
        // It waits for the desk's own file, and says so: no server is asked.
        QVERIFY2(window.text.contains(QStringLiteral("保存业务")) && window.text.contains(QStringLiteral("unsettled-businesses.db"))
                     && !window.text.contains(QStringLiteral("数据库服务器")),
                 qPrintable(window.text));
    }

    // 停止等待 pressed while another program keeps holding the store: the save ends at once,
    // saying so, with nothing saved and the GUI thread live; once the store is free, the same
    // business is saved.
    void stopWhileAnotherProgramHoldsTheStore()
    {
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        WaitWindow::install();
        tst_unsettledbusinesses::StoreHolder holder;
        QVERIFY2(holder.error().isEmpty(), qPrintable(holder.error()));
        QWidget host;
        FrmDepositCharge *deposit = tst_unsettledbusinesses::enterDeposit(&host);
        {
            GuiStallProbe stall;
            WaitWindowWatch window(1500);
            QElapsedTimer took;
            took.start();
            QVERIFY(!deposit->save());
            const qint64 ms = took.elapsed();
            QCOMPARE(window.stops, 1);
            QVERIFY2(ms < 4000, qPrintable(QString::number(ms)));
            QVERIFY2(stall.longestMs() < 600, qPrintable(QString::number(stall.longestMs())));
        }
        QCOMPARE(storedDeposits(), 0);
        QVERIFY2(boxes.texts().join('\n').contains(QStringLiteral("已停止等待")), qPrintable(boxes.texts().join('\n')));
        QVERIFY(holder.release());
        boxes.clear();
        QVERIFY2(deposit->save(), qPrintable(boxes.texts().join('\n')));
        QCOMPARE(storedDeposits(), 1);
    }

    // A stop that gave no session up (the wait for the store another program held) is not told
    // as one at a later renewal: a session lost afterwards for another reason is renewed with
    // the plain notice, and a session given up by a stop is told so once, by its own renewal.
    void stopToldOnlyByItsOwnRenewal()
    {
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        WaitWindow::install();
        DbSession::notifier() = [](DbSession::Check c) {
            // As the main window tells it.
            MsgBox::warning(nullptr, QStringLiteral("会话"),
                            (DbSession::takeRenewalAfterStop() ? DbWait::stoppedText() : QString())
                                + (c == DbSession::Check::Reconnected ? DbSession::reconnectedMessage() : DbSession::lostMessage()));
        };
        struct Reset {
            ~Reset() { DbSession::notifier() = nullptr; }
        } reset;
        {
            tst_unsettledbusinesses::StoreHolder holder;
            QVERIFY2(holder.error().isEmpty(), qPrintable(holder.error()));
            QWidget host;
            FrmDepositCharge *deposit = tst_unsettledbusinesses::enterDeposit(&host);
            WaitWindowWatch window(1500);
            QVERIFY(!deposit->save());
            QCOMPARE(window.stops, 1);
            QVERIFY(holder.release());
        }
        QCoreApplication::processEvents();
        QString error;
        QVERIFY2(KillPoint::killSession(QSqlDatabase::database(), &error), qPrintable(error));
        boxes.clear();
        QCOMPARE(DbSession::ensureDefault(), DbSession::Check::Reconnected);
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text, DbSession::reconnectedMessage());

        // A statement stopped: its session given up, and told so by the renewal that replaces it.
        {
            WaitWindowWatch window(1000);
            QSqlQuery q;
            QVERIFY(!q.exec(QStringLiteral("SELECT SLEEP(20)")));
            QCOMPARE(window.stops, 1);
        }
        QCoreApplication::processEvents();
        boxes.clear();
        QCOMPARE(DbSession::ensureDefault(), DbSession::Check::Reconnected);
        QCOMPARE(boxes.last().text, DbWait::stoppedText() + DbSession::reconnectedMessage());
        // Told once: a later renewal says nothing of it.
        QVERIFY2(KillPoint::killSession(QSqlDatabase::database(), &error), qPrintable(error));
        boxes.clear();
        QCOMPARE(DbSession::ensureDefault(), DbSession::Check::Reconnected);
        QCOMPARE(boxes.last().text, DbSession::reconnectedMessage());
        WaitWindow::uninstall();
    }

    // On a disk that takes a quarter of a second for every sync, keeping a deposit whose COMMIT
    // answer was lost, and settling it at the next 保存, leave the GUI thread handling its
    // events: the store's work is awaited as the save's own.
    void slowDiskLeavesTheDeskLive()
    {
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        WaitWindow::install();
        QWidget host;
        FrmDepositCharge *deposit = tst_unsettledbusinesses::enterDeposit(&host);
        SlowSyncs slow(250);
        GuiStallProbe stall;
        {
            LostCommitAnswer lose(true);
            lose.noServerAfterwards();
            QVERIFY(!deposit->save());
            QVERIFY2(lose.fired() && lose.error().isEmpty(), qPrintable(lose.error()));
        }
        const qint64 keeping = stall.longestMs();
        const int keptSyncs = slow.syncs();
        QVERIFY(m_site->reopenDefault());
        QCOMPARE(UnsettledBusinesses().of(tst_unsettledbusinesses::deskSite()).size(), 1);
        stall.restart();
        boxes.clear();
        QVERIFY2(deposit->save(), qPrintable(boxes.texts().join('\n')));
        const qint64 settling = stall.longestMs();
        WaitWindow::uninstall();
        QVERIFY2(keptSyncs >= 2, qPrintable(QString::number(keptSyncs)));
        QVERIFY2(slow.syncs() > keptSyncs, qPrintable(QString::number(slow.syncs())));
        QCOMPARE(storedDeposits(), 1);
        QVERIFY(UnsettledBusinesses().of(tst_unsettledbusinesses::deskSite()).isEmpty());
        QVERIFY2(keeping < 600, qPrintable(QString::number(keeping)));
        QVERIFY2(settling < 600, qPrintable(QString::number(settling)));
    }

    // A deposit stored with its COMMIT answer lost, still open in its frame; then the store's
    // file is deleted, overwritten, or replaced by a database of another shape, or the keeping
    // itself failed (another program held the store when the cashier stopped waiting at the
    // COMMIT). The next 保存 of that frame settles its own earlier attempt on the server first:
    // found stored, the frame shows it under its number, and nothing is stored twice.
    void frameSettlesItsOwnAttempt_data()
    {
        QTest::addColumn<QString>("store");
        QTest::newRow("store deleted") << "deleted";
        QTest::newRow("store overwritten") << "overwritten";
        QTest::newRow("store of another shape") << "another shape";
        QTest::newRow("store held at a stopped COMMIT") << "held";
    }
    void frameSettlesItsOwnAttempt()
    {
        QFETCH(QString, store);
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        QWidget host;
        FrmDepositCharge *deposit = tst_unsettledbusinesses::enterDeposit(&host);
        const QString path = UnsettledBusinesses::defaultPath();
        if (store == QLatin1String("held")) {
            // The COMMIT reaches the server (committed, its session killed as the answer goes)
            // while the cashier has stopped waiting; another program holds the store meanwhile.
            WaitWindow::install();
            QVERIFY(UnsettledBusinesses().of(tst_unsettledbusinesses::deskSite()).isEmpty());
            QFile::remove(path);
            {
                QSqlDatabase made = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("made"));
                made.setDatabaseName(path);
                QVERIFY(made.open() && QSqlQuery(made).exec(QStringLiteral("CREATE TABLE seed (x)")));
                made.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("made"));
            std::unique_ptr<tst_unsettledbusinesses::StoreHolder> holder;
            WaitWindowWatch window(1500);
            TransactionRunner::commitHook() = [&](const QSqlDatabase &db) {
                TransactionRunner::commitHook() = nullptr;
                QSqlQuery(db).exec(QStringLiteral("COMMIT"));
                holder.reset(new tst_unsettledbusinesses::StoreHolder);
                // The answer never comes: the cashier stops waiting for it.
                QSqlQuery(db).exec(QStringLiteral("SELECT SLEEP(5)"));
            };
            QVERIFY(!deposit->save());
            TransactionRunner::commitHook() = nullptr;
            QVERIFY(window.stops >= 1);
            QVERIFY2(boxes.last().text.contains(QStringLiteral("没能把这笔业务记入")), qPrintable(boxes.last().text));
            QVERIFY(holder && holder->release());
            holder.reset();
            WaitWindow::uninstall();
            DbWait::takeStopped();
        } else {
            LostCommitAnswer lose(true);
            lose.noServerAfterwards();
            QVERIFY(!deposit->save());
            QVERIFY(lose.fired());
        }
        QVERIFY(m_site->reopenDefault());
        const int storedBefore = storedDeposits();
        QVERIFY(storedBefore >= 1);
        if (store == QLatin1String("deleted")) {
            QVERIFY(QFile::remove(path));
        } else if (store == QLatin1String("overwritten")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(QByteArray(4096, 'x'));
        } else if (store == QLatin1String("another shape")) {
            QVERIFY(QFile::remove(path));
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("shape"));
            other.setDatabaseName(path);
            QVERIFY(other.open() && QSqlQuery(other).exec(QStringLiteral("CREATE TABLE business (id INTEGER, site TEXT)")));
            other.close();
            other = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("shape"));
        }
        boxes.clear();
        deposit->save();
        QCOMPARE(storedDeposits(), storedBefore);
        QVERIFY2(boxes.count() >= 1 && boxes.texts().join('\n').contains(QStringLiteral("查明已经保存")),
                 qPrintable(boxes.texts().join('\n')));
        QVERIFY(!deposit->shownNumber().isEmpty());
        // And saved once more, deliberately: a new business.
        boxes.clear();
        QVERIFY2(tst_unsettledbusinesses::enterDeposit(&host)->save(), qPrintable(boxes.texts().join('\n')));
        QCOMPARE(storedDeposits(), storedBefore + 1);
    }

    // The store's lock files sync the disk as well (this program's lock while it runs, and the
    // lock the desk takes to see whether another program that kept an entry still runs). On a
    // disk that takes a second for each of those syncs, keeping a deposit and settling an entry
    // of a program that has ended leave the GUI thread handling its events: that work runs on
    // the store's thread, awaited as the save's own.
    void lockFilesSyncOffTheGuiThread()
    {
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        WaitWindow::install();
        QWidget host;
        FrmDepositCharge *deposit = tst_unsettledbusinesses::enterDeposit(&host);
        SlowSyncs slow(0, 1000);
        GuiStallProbe stall;
        {
            LostCommitAnswer lose(false);
            lose.noServerAfterwards();
            QVERIFY(!deposit->save());
            QVERIFY2(lose.fired() && lose.error().isEmpty(), qPrintable(lose.error()));
        }
        const qint64 keeping = stall.longestMs();
        const int keptSyncs = slow.lockFileSyncs();
        QVERIFY(m_site->reopenDefault());
        // An entry of a program that has ended (no lock of its own beside the store).
        {
            QSqlDatabase store = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("ended"));
            store.setDatabaseName(UnsettledBusinesses::defaultPath());
            QVERIFY(store.open());
            QSqlQuery q(store);
            QVERIFY2(q.exec(QStringLiteral("UPDATE business SET owner = '00000000000000000000000000000001'")),
                     qPrintable(q.lastError().text()));
            store.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("ended"));
        stall.restart();
        boxes.clear();
        QVERIFY2(deposit->save(), qPrintable(boxes.texts().join('\n')));
        const qint64 settling = stall.longestMs();
        WaitWindow::uninstall();
        QVERIFY2(keptSyncs >= 1 && slow.lockFileSyncs() > keptSyncs, qPrintable(QString::number(slow.lockFileSyncs())));
        QCOMPARE(storedDeposits(), 1);
        QVERIFY2(keeping < 600, qPrintable(QString::number(keeping)));
        QVERIFY2(settling < 600, qPrintable(QString::number(settling)));
    }

    // 停止等待 at a COMMIT that never answers, on a disk that takes 0.7 s for every sync: the
    // save keeps the business in the store after the stop, and the GUI thread keeps handling its
    // events meanwhile (what is left of the store's work is awaited, never with the thread
    // standing still).
    void storeWorkAfterAStopLeavesTheDeskLive()
    {
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        WaitWindow::install();
        QWidget host;
        FrmDepositCharge *deposit = tst_unsettledbusinesses::enterDeposit(&host);
        SlowSyncs slow(700);
        std::unique_ptr<GuiStallProbe> stall;
        {
            WaitWindowWatch window(1200);
            TransactionRunner::commitHook() = [&](const QSqlDatabase &db) {
                TransactionRunner::commitHook() = nullptr;
                stall.reset(new GuiStallProbe);
                // The answer never comes: the cashier stops waiting for it.
                QSqlQuery(db).exec(QStringLiteral("SELECT SLEEP(5)"));
            };
            QVERIFY(!deposit->save());
            TransactionRunner::commitHook() = nullptr;
            QVERIFY(window.stops >= 1);
        }
        WaitWindow::uninstall();
        DbWait::takeStopped();
        QVERIFY(stall);
        const qint64 longest = stall->longestMs();
        QVERIFY2(slow.syncs() >= 2, qPrintable(QString::number(slow.syncs())));
        QVERIFY2(longest < 600, qPrintable(QString::number(longest)));
        QCOMPARE(UnsettledBusinesses().of(tst_unsettledbusinesses::deskSite()).size(), 1);
    }

    // An earlier business found stored while the frame holds a business of another type: the
    // cashier is told that the business at hand was not saved, and the frame stays open with it
    // (no number, 保存 and 放弃 offered, 打印 and 删除 not), to be saved deliberately.
    void frameStaysOpenAfterAnEarlierOneFoundStored()
    {
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        const QString token = QStringLiteral("fedcba9876543210fedcba9876543210");
        QVERIFY(m_site->exec(QStringLiteral("INSERT INTO money (收取日期,流水号,金额,业务类型,房产编号,收取人) "
                                            "VALUES ('2026-03-15',1,30000,'代收','A-1-101',?)"),
                             {BusinessWriter::personName(curUser)}));
        QVERIFY(m_site->exec(QStringLiteral("INSERT INTO businesstoken (标记,收取日期,流水号) VALUES (?,'2026-03-15',1)"), {token}));
        BusinessResult agent = tst_unsettledbusinesses::keptDeposit(token, 1, QDateTime::currentDateTime());
        agent.written.type = QStringLiteral("代收");
        agent.written.amountCents = 30000;
        QVERIFY(UnsettledBusinesses().add(tst_unsettledbusinesses::deskSite(), agent));

        WgtMoneyCenter centre(QStringLiteral("收费中心"), nullptr);
        centre.radioDepositIn->setChecked(true);
        centre.lineRealCode->setText(QStringLiteral("A-1-101"));
        centre.pbAdd->click();
        auto *frame = qobject_cast<FrmDepositCharge *>(centre.currentFrame);
        QVERIFY(frame);
        frame->chkBox->setChecked(true);
        frame->cbxItemName->setCurrentText(QStringLiteral("装修押金"));
        frame->sbxMoney->setValue(500);
        boxes.clear();
        centre.pbSave->click();
        QCOMPARE(boxes.count(), 1);
        QVERIFY2(boxes.last().text.contains(QStringLiteral("查明已经保存")) && boxes.last().text.contains(QStringLiteral("这次的业务没有保存")),
                 qPrintable(boxes.last().text));
        QCOMPARE(storedDeposits(), 0);
        QCOMPARE(centre.status, 1);
        QCOMPARE(frame->labLSH->text(), QStringLiteral("№："));
        QVERIFY(frame->isEnabled());
        QVERIFY(centre.pbSave->isEnabled() && centre.pbCanc->isEnabled());
        QVERIFY(!centre.pbPrint->isEnabled() && !centre.pbDele->isEnabled());
        // Saved deliberately with the next press.
        boxes.clear();
        centre.pbSave->click();
        QCOMPARE(storedDeposits(), 1);
        QCOMPARE(centre.status, 0);
        QCOMPARE(frame->labLSH->text(), QStringLiteral("№：2603150002"));
    }
};

namespace tst_unsettledbusinesses {
int unsettledBusinessesMain(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet(AdderVariable)) {
        QCoreApplication app(argc, argv);
        return runAdder();
    }
    if (qEnvironmentVariableIsSet(ProgramVariable)) {
        QApplication app(argc, argv);
        return runProgramB();
    }
    QApplication app(argc, argv);
    initTestEnvironment();
    TestUnsettledBusinesses tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
} // namespace tst_unsettledbusinesses

VARNEK_TEST_ENTRY(tst_unsettledbusinesses::unsettledBusinessesMain)

#include "tst_unsettledbusinesses.moc"
