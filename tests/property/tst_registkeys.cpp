// The registration screen on a desktop of the test's own (an X server with a window manager),
// driven with the mouse and the keyboard through the X server as a user drives it: after 增加 the
// code field shows its prompt without holding it, so a click into it and typing give the code
// alone; an area typed with three decimals is refused, naming it, and nothing is written until it
// is corrected. Screenshots go to build/screenshots/.
#include "seededsite.h"
#include "testenv.h"
#include "xdesktop.h"

#include "foundation/appstate.h"
#include "property/wgtrealtyregist.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

class TestRegistKeys : public QObject
{
    Q_OBJECT

public:
    TestRegistKeys(const XDesktop &desktop, const QString &startError) : x(desktop), startError(startError) {}

private:
    const XDesktop &x;
    QString startError;

    // Clicks the middle of a widget and lets the program take the click in.
    void click(QWidget *widget)
    {
        QString error;
        QVERIFY2(x.click(widget, widget->rect().center(), &error), qPrintable(error));
        QTRY_VERIFY_WITH_TIMEOUT(widget->hasFocus() || qobject_cast<QPushButton *>(widget), 5000);
        QTest::qWait(100);
    }
    void type(const QString &text)
    {
        QString error;
        QVERIFY2(x.type(text, &error), qPrintable(error));
        QTest::qWait(100);
    }
    void key(const QString &keys)
    {
        QString error;
        QVERIFY2(x.key(keys, &error), qPrintable(error));
        QTest::qWait(100);
    }

private slots:
    void initTestCase()
    {
        // Without its desktop the test fails: the keys and clicks cannot be sent otherwise.
        QVERIFY2(x.isRunning(), qPrintable(QStringLiteral("no X desktop: ") + startError));
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    }

    void promptIsNeverPartOfTheCode()
    {
        SeededSite site(QStringLiteral("rk"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        MsgBoxRecorder boxes;
        WgtRealtyRegist w(nullptr, false);
        w.resize(1100, 650);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QString error;
        QVERIFY2(x.activate(&w, &error), qPrintable(error));
        auto *code = w.findChild<QLineEdit *>(QStringLiteral("lineRealCode"));
        auto *area = w.findChild<QLineEdit *>(QStringLiteral("line计费面积"));
        auto *add = w.findChild<QPushButton *>(QStringLiteral("pbAdd"));
        QPushButton *save = nullptr;
        for (QPushButton *b : w.findChildren<QPushButton *>())
            if (b->text().contains(QLatin1String("(&S")))
                save = b;
        QVERIFY(code && area && add && save);

        click(add);
        QTRY_VERIFY(code->hasFocus());
        QCOMPARE(code->text(), QString());
        QCOMPARE(code->placeholderText(), QStringLiteral("请输入房产编号"));
        QVERIFY(!XDesktop::screenshot(QStringLiteral("regist-prompt-after-add")).isEmpty());
        // Into the middle of the prompt, as a user clicks where it stands.
        click(code);
        type(QStringLiteral("3-1-0801"));
        key(QStringLiteral("Tab"));
        QCOMPARE(code->text(), QStringLiteral("3-1-0801"));

        click(area);
        key(QStringLiteral("ctrl+a"));
        type(QStringLiteral("80.125"));
        click(save);
        QTRY_COMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text, QStringLiteral("面积“80.125”多于两位小数（面积只到0.01平方米），请改正！"));
        QCOMPARE(site.value(QStringLiteral("SELECT COUNT(*) FROM realty WHERE `房产编号` LIKE '%3-1-0801%'")).toInt(), 0);

        click(area);
        key(QStringLiteral("ctrl+a"));
        type(QStringLiteral("90"));
        QVERIFY(!XDesktop::screenshot(QStringLiteral("regist-code-typed")).isEmpty());
        click(save);
        QTRY_COMPARE(boxes.count(), 2);
        QCOMPARE(boxes.last().text, QStringLiteral("房产3-1-0801增加保存成功！"));
        QCOMPARE(site.rows(QStringLiteral("SELECT `房产编号`, CAST(`计费面积` AS CHAR) FROM realty WHERE `房产编号` LIKE '%3-1-0801%'")),
                 QStringList{"3-1-0801|90.00"});

        // 增加 after a registered property: the field is emptied, the prompt shows again.
        click(add);
        QTRY_VERIFY(code->hasFocus());
        QCOMPARE(code->text(), QString());
        click(code);
        type(QStringLiteral("3-1-0802"));
        QCOMPARE(code->text(), QStringLiteral("3-1-0802"));
    }
};

namespace {

int registKeysMain(int argc, char **argv)
{
    XDesktop desktop;
    QString error;
    desktop.start(&error);   // without it the application stays on the platform it was given
    QApplication app(argc, argv);
    initTestEnvironment();
    TestRegistKeys tc(desktop, error);
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

} // namespace

VARNEK_TEST_ENTRY(registKeysMain)
#include "tst_registkeys.moc"
