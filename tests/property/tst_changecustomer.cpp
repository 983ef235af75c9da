// Customer change: the look-up (address, lower-case codes, a property without customer) and the
// save that leaves one customer row and a log row.
#include "killpoint.h"
#include "seededsite.h"
#include "testenv.h"

#include "foundation/appstate.h"
#include "connection/dbsession.h"
#include "connection/transactionrunner.h"
#include "property/customerchange.h"
#include "property/wgtchangecustomer.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QStatusBar>

namespace {

// Finds the first child button whose objectName equals the name. For "save" it also accepts any
// button whose text contains the "(&S" mnemonic. Returns null when neither matches.
QPushButton *buttonOf(QWidget &w, const QString &name)
{
    for (QPushButton *b : w.findChildren<QPushButton *>()) {
        if (b->objectName() == name || (name == QLatin1String("save") && b->text().contains(QLatin1String("(&S"))))
            return b;
    }
    return nullptr;
}

// Simulates a finished edit of the code field. QLineEdit::setText resets the modified flag, so the
// flag is set back before editingFinished is emitted directly, as if the user had typed the code.
void lookUpCode(QWidget &w, const QString &code)
{
    auto *line = w.findChild<QLineEdit *>(QStringLiteral("lineRealCode"));
    line->setText(code);
    line->setModified(true);
    emit line->editingFinished();
}

// Reads a QLabel's text or, failing that, a QLineEdit's text by object name. When neither exists
// it returns "<missing>", so a renamed widget fails the comparison instead of crashing.
QString text(QWidget &w, const QString &name)
{
    if (auto *l = w.findChild<QLabel *>(name))
        return l->text();
    if (auto *e = w.findChild<QLineEdit *>(name))
        return e->text();
    return QStringLiteral("<missing>");
}

} // namespace

class TestChangeCustomer : public QObject
{
    Q_OBJECT
private slots:
    void lookupAndAddress()
    {
        SeededSite site(QStringLiteral("cl"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        // The second argument is the code separator used to build the address. With "-", "a-01" is
        // found under its stored code "A-01" and becomes "A区01号"; the area is formatted with two
        // decimals.
        CustomerChange::Property p = CustomerChange::lookup(QStringLiteral("a-01"), QStringLiteral("-"));
        QVERIFY(p.found);
        QCOMPARE(p.code, QStringLiteral("A-01"));
        QCOMPARE(p.address, QStringLiteral("A区01号"));
        QCOMPARE(p.area.toString(), QStringLiteral("40.00"));
        QVERIFY(p.hasCustomer);
        QVERIFY(!CustomerChange::lookup(Seed::flatNoCustomer, QStringLiteral("-")).hasCustomer);
        QVERIFY(!CustomerChange::lookup(QStringLiteral("nothing"), QStringLiteral("-")).found);

        // With "#" as separator, "5#2#301" becomes "5栋2单元301室": the first part is the building,
        // then the unit, then the room.
        QVERIFY(site.insert("realty", {{"房产编号", "5#2#301"}, {"房产类型", "住宅"}, {"楼层", 3}, {"计费面积", "50"}}));
        QCOMPARE(CustomerChange::lookup(QStringLiteral("5#2#301"), QStringLiteral("#")).address, QStringLiteral("5栋2单元301室"));
    }

    // The look-up after a lost connection runs on a new session; the reconnect is told once.
    void lookUpAfterLostConnection()
    {
        SeededSite site(QStringLiteral("cn"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        MsgBoxRecorder boxes;
        QList<DbSession::Check> told;
        // The notifier records each connection check into a local list it captures by reference.
        // It is cleared again before the test returns so that no later session writes through a
        // dangling reference.
        DbSession::notifier() = [&told](DbSession::Check c) { told << c; };
        WgtChangeCustomer w(nullptr, false);
        QString error;
        // Kills the default connection's server session, so the next look-up must find the
        // connection lost.
        QVERIFY2(KillPoint::killSession(QSqlDatabase::database(), &error), qPrintable(error));
        lookUpCode(w, Seed::flatWithBusiness);
        DbSession::notifier() = nullptr;
        QCOMPARE(text(w, QStringLiteral("line客户姓名")), QStringLiteral("李四"));
        // The reconnect is reported exactly once, and no message box appears.
        QCOMPARE(told, QList<DbSession::Check>{DbSession::Check::Reconnected});
        QVERIFY2(boxes.count() == 0, qPrintable(boxes.texts().join('\n')));
    }

    // The prompt typed or pasted before or after the code is no part of it, as in every code
    // field: the property is found and its customer saved. What is no code, and a code that is
    // not registered, is said in the status line.
    void promptAroundTheCode()
    {
        SeededSite site(QStringLiteral("cp"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        MsgBoxRecorder boxes;
        QStatusBar status;
        // The widget reports to the global status bar pointer, here aimed at a local bar. The
        // scope guard resets it on every exit, including an early return from a failed check, so
        // the pointer never outlives the bar.
        mainStatusBar = &status;
        const auto restore = qScopeGuard([] { mainStatusBar = nullptr; });
        WgtChangeCustomer w(nullptr, false);
        w.setWindowTitle(QStringLiteral("客户信息变更"));
        // The prompt text is glued before or after a valid code.
        for (const QString &typed : {QStringLiteral("请输入房产编号1-1-1201"), QStringLiteral("1-1-1201请输入房产编号")}) {
            // Looking up another code first makes each pass change the shown property, so the
            // expected address can only come from the code just typed.
            lookUpCode(w, QStringLiteral("2-1-0502"));
            lookUpCode(w, typed);
            QCOMPARE(text(w, QStringLiteral("labRealAddress")), QStringLiteral("1栋1单元1201室"));
            QCOMPARE(text(w, QStringLiteral("line客户姓名")), QStringLiteral("李四"));
        }
        buttonOf(w, "pbEdit")->click();
        w.findChild<QLineEdit *>(QStringLiteral("line电话号码"))->setText(QStringLiteral("13900000001"));
        buttonOf(w, "save")->click();
        QCOMPARE(site.rows("SELECT 电话号码 FROM customer WHERE 房产编号='1-1-1201'"), QStringList{"13900000001"});
        QVERIFY(site.rows("SELECT 描述 FROM log").contains(QStringLiteral("修改1-1-1201客户信息")));

        // Each pair is the typed text and the exact status message expected: prompt only, empty,
        // prompt split around a code, and a code that is not registered.
        const QList<QPair<QString, QString>> notFound{
            {QStringLiteral("请输入房产编号"), QStringLiteral("房产编号为空：“请输入房产编号”是提示文字，不是房产编号。请输入房产编号！")},
            {QString(), QStringLiteral("房产编号为空，请输入房产编号！")},
            {QStringLiteral("请输入房产1-1-1201编号"),
             QStringLiteral("房产编号“请输入房产1-1-1201编号”中夹着提示文字“请输入房产编号”，请改正！")},
            {QStringLiteral("9-9"), QStringLiteral("此房产编号不存在！")}};
        for (const auto &c : notFound) {
            // A valid property is shown first, so the emptied type label proves that the failing
            // look-up cleared the previous result.
            lookUpCode(w, Seed::flatWithBusiness);
            lookUpCode(w, c.first);
            QCOMPARE(text(w, QStringLiteral("labRealType")), QString());
            QCOMPARE(status.currentMessage(), c.second);
        }
    }

    void changeThroughTheScreen()
    {
        SeededSite site(QStringLiteral("cs"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        MsgBoxRecorder boxes;
        WgtChangeCustomer w(nullptr, false);
        w.setWindowTitle(QStringLiteral("客户信息变更"));
        // The prompt is a placeholder, never part of the code typed.
        QCOMPARE(text(w, QStringLiteral("lineRealCode")), QString());
        QCOMPARE(w.findChild<QLineEdit *>(QStringLiteral("lineRealCode"))->placeholderText(), QStringLiteral("请输入房产编号"));
        QVERIFY(buttonOf(w, "pbAdd")->isHidden() && buttonOf(w, "pbDele")->isHidden());

        lookUpCode(w, Seed::flatWithBusiness);   // business does not matter here
        QCOMPARE(text(w, QStringLiteral("labRealAddress")), QStringLiteral("1栋1单元1201室"));
        QCOMPARE(text(w, QStringLiteral("labRealType")), Seed::flatType);
        QCOMPARE(text(w, QStringLiteral("labRealArea")), QStringLiteral("120.00"));
        QCOMPARE(text(w, QStringLiteral("line客户姓名")), QStringLiteral("李四"));

        lookUpCode(w, Seed::flatNoCustomer);
        QCOMPARE(text(w, QStringLiteral("line客户姓名")), QString());
        QCOMPARE(text(w, QStringLiteral("line电话号码")), QString());
        buttonOf(w, "pbEdit")->click();
        w.findChild<QLineEdit *>(QStringLiteral("line客户姓名"))->setText(QStringLiteral("钱七"));
        buttonOf(w, "save")->click();
        QCOMPARE(boxes.count(), 0);
        buttonOf(w, "pbEdit")->click();
        w.findChild<QLineEdit *>(QStringLiteral("line电话号码"))->setText(QStringLiteral("13900000000"));
        buttonOf(w, "save")->click();
        QCOMPARE(boxes.count(), 0);
        // rows() joins a row's columns with '|'. The two separate saves end in a single customer
        // row holding both the name and the phone.
        QCOMPARE(site.rows("SELECT 客户姓名,电话号码 FROM customer WHERE 房产编号=?", {Seed::flatNoCustomer}),
                 QStringList{"钱七|13900000000"});
        QVERIFY(site.rows("SELECT 模块,描述 FROM log").contains(QStringLiteral("客户信息变更|修改2-1-0502客户信息")));

        // A code typed in lower case is saved as the property's stored code.
        lookUpCode(w, QStringLiteral("a-01"));
        buttonOf(w, "pbEdit")->click();
        buttonOf(w, "save")->click();
        // BINARY makes the comparison case-sensitive, so the row found shows that the customer was
        // saved under the stored "A-01", not the typed "a-01".
        QCOMPARE(site.rows("SELECT BINARY 房产编号 FROM customer WHERE 房产编号='A-01'"), QStringList{"A-01"});

        // Not registered: labels emptied, Edit refused.
        lookUpCode(w, QStringLiteral("9-9"));
        QCOMPARE(text(w, QStringLiteral("labRealType")), QString());
        buttonOf(w, "pbEdit")->click();
        QCOMPARE(boxes.last().text, QStringLiteral("房产编号不存在，不能修改！"));

        // A failing save: rolled back, translated error, nothing changed.
        lookUpCode(w, Seed::shop);
        buttonOf(w, "pbEdit")->click();
        // The length limit is raised so the eight-character name reaches the save uncut. The save
        // is expected to fail, and the customer snapshot taken just before must stay unchanged.
        w.findChild<QLineEdit *>(QStringLiteral("line客户姓名"))->setMaxLength(50);
        w.findChild<QLineEdit *>(QStringLiteral("line客户姓名"))->setText(QStringLiteral("一二三四五六七八"));
        const QStringList before = site.snapshot(QStringLiteral("customer"));
        buttonOf(w, "save")->click();
        QCOMPARE(boxes.last().title, QStringLiteral("错误"));
        QCOMPARE(site.snapshot(QStringLiteral("customer")), before);

        // The answer to the save's COMMIT lost: the box says that the outcome is not known.
        w.findChild<QLineEdit *>(QStringLiteral("line客户姓名"))->setText(QStringLiteral("孙八"));
        {
            // The server commits, but the answer to COMMIT is lost. The helper must have fired and
            // reported no error of its own.
            LostCommitAnswer lose(LostCommitAnswer::Server::Committed);
            buttonOf(w, "save")->click();
            QVERIFY2(lose.fired() && lose.error().isEmpty(), qPrintable(lose.error()));
        }
        QCOMPARE(boxes.last().text, txUnknownOutcomeMessage());
        // After reopening the default connection, the name is found stored, which matches a server
        // that did commit.
        QVERIFY(site.reopenDefault());
        QCOMPARE(site.rows("SELECT 客户姓名 FROM customer WHERE 房产编号=?", {Seed::shop}), QStringList{"孙八"});
    }
};

VARNEK_TEST_MAIN(TestChangeCustomer)
#include "tst_changecustomer.moc"
