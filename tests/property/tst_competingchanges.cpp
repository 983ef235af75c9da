// Saves of one property from two desks, each on a connection of its own: what one desk's screen
// showed has been changed by the other's save before it saves. The customer change, the
// registration's edit and the suspension screen check again inside their transactions (after
// the property's guard row) and refuse, saying what changed, instead of writing back over the
// other desk's change.
#include "seededsite.h"
#include "testdb.h"
#include "testenv.h"
#include "shopedit.h"

#include "foundation/appstate.h"
#include "property/customerchange.h"
#include "property/pauserules.h"
#include "property/realtyregistsave.h"

#include <QSqlQuery>

namespace {

const QString code = Seed::shop;   // customer 王五, no business

TxResult changeCustomer(const QSqlDatabase &db, const QStringList &loaded, const QString &name)
{
    return CustomerChange::save(code, {{QStringLiteral("客户姓名"), name}, {QStringLiteral("电话号码"), QStringLiteral("139")}},
                                loaded, QStringLiteral("测试员"), QStringLiteral("客户信息变更"), db);
}

} // namespace

class TestCompetingChanges : public QObject
{
    Q_OBJECT

    std::unique_ptr<SeededSite> site;
    QSqlDatabase other;   // the other desk

    QStringList customer() const { return site->rows(QStringLiteral("SELECT * FROM customer WHERE `房产编号` = ?"), {code}); }

private slots:
    void init()
    {
        site = std::make_unique<SeededSite>(QStringLiteral("cc"));
        QVERIFY2(site->ok(), qPrintable(site->error()));
        QVERIFY2(site->addPauseList(), qPrintable(site->error()));
        other = TestDb::openNamed(QStringLiteral("otherdesk"), site->siteDb());
        QVERIFY(other.isOpen());
    }
    void cleanup()
    {
        other = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("otherdesk"));
        site.reset();
    }

    // Both desks read the customer; the other desk saves its change first. This desk's save is
    // refused and the other desk's customer stays; read again, it saves.
    void customerChangedByAnotherDesk()
    {
        const QStringList loaded = CustomerChange::customerState(code);
        QVERIFY(!loaded.isEmpty());
        const TxResult first = changeCustomer(other, CustomerChange::customerState(code, other), QStringLiteral("乙改"));
        QVERIFY2(first.ok, qPrintable(first.message));
        const QStringList stored = customer();
        const QStringList log = site->snapshot(QStringLiteral("log"));

        const TxResult mine = changeCustomer(QSqlDatabase::database(), loaded, QStringLiteral("甲改"));
        QVERIFY2(!mine.ok, "a customer change wrote over another desk's change it never saw");
        QVERIFY2(mine.message.contains(code) && mine.message.contains(QStringLiteral("重新输入房产编号")),
                 qPrintable(mine.message));
        QCOMPARE(customer(), stored);
        QCOMPARE(site->snapshot(QStringLiteral("log")), log);

        const TxResult again = changeCustomer(QSqlDatabase::database(), CustomerChange::customerState(code), QStringLiteral("甲改"));
        QVERIFY2(again.ok, qPrintable(again.message));
    }

    // The registration screen looked the property up (meters, customer); another desk changes
    // the customer. The edit, which writes the form's customer back, is refused.
    void registrationEditAfterACustomerChange()
    {
        using namespace RealtyRegist;
        SaveInput in;
        QVERIFY(shopEditInput(code, &in));

        const TxResult changed = changeCustomer(other, CustomerChange::customerState(code, other), QStringLiteral("乙改"));
        QVERIFY2(changed.ok, qPrintable(changed.message));
        const QStringList stored = customer();
        const QStringList realty = site->snapshot(QStringLiteral("realty"));

        const TxResult edit = save(in);
        QVERIFY2(!edit.ok, "the registration wrote its stale customer over another desk's change");
        QVERIFY2(edit.message.contains(QStringLiteral("客户信息")), qPrintable(edit.message));
        QCOMPARE(customer(), stored);
        QCOMPARE(site->snapshot(QStringLiteral("realty")), realty);
    }

    // Two suspension screens show the property with no suspension; the other desk suspends it
    // first. The second suspension (another day) would leave two open suspensions: refused.
    // A resumption with a new customer after the other desk changed the customer is refused too.
    void suspensionScreensOfTwoDesks()
    {
        Pause::Request mine;
        mine.mode = Pause::ModeAdd;
        mine.current = Pause::lookup(code);
        mine.stateAtStart = mine.current.state;
        mine.date = QDate(2026, 3, 12);
        mine.user = QStringLiteral("甲");
        Pause::Request theirs = mine;
        theirs.current = Pause::lookup(code, other);
        theirs.date = QDate(2026, 3, 10);
        theirs.user = QStringLiteral("乙");
        const TxResult first = Pause::save(theirs, other);
        QVERIFY2(first.ok, qPrintable(first.message));
        const QStringList pauses = site->snapshot(QStringLiteral("pauselist"));
        const TxResult second = Pause::save(mine);
        QVERIFY2(!second.ok, "a second open suspension was stored");
        QVERIFY2(second.message.contains(QStringLiteral("暂停记录")), qPrintable(second.message));
        QCOMPARE(site->snapshot(QStringLiteral("pauselist")), pauses);

        // Now suspended; this desk looks it up for a resumption, the other desk changes the
        // customer, the resumption with a new customer is refused.
        Pause::Request resume = mine;
        resume.current = Pause::lookup(code);
        resume.stateAtStart = resume.current.state;
        resume.date = QDate(2026, 3, 20);
        resume.newCustomer = {QStringLiteral("新租户"), QStringLiteral("身份证"), QStringLiteral("1"), QStringLiteral("2")};
        const TxResult changed = changeCustomer(other, CustomerChange::customerState(code, other), QStringLiteral("乙改"));
        QVERIFY2(changed.ok, qPrintable(changed.message));
        const QStringList stored = customer();
        const TxResult resumed = Pause::save(resume);
        QVERIFY2(!resumed.ok, "the resumption went on from a customer another desk had changed");
        QVERIFY2(resumed.message.contains(QStringLiteral("客户信息")), qPrintable(resumed.message));
        QCOMPARE(customer(), stored);
        QCOMPARE(site->snapshot(QStringLiteral("pauselist")), pauses);
    }
};

VARNEK_TEST_MAIN(TestCompetingChanges)
#include "tst_competingchanges.moc"
