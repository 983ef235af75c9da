// The three screens where a property code is typed (房产入住登记, 客户信息变更, 仪表管理) on a
// desktop of the test's own (an X server with a window manager), driven with the mouse and the
// keyboard through the X server as a user drives them: the prompt pasted with a code, before or
// after it, is no part of the code in any of them, and the prompt alone is told as an empty code.
// Screenshots go to build/screenshots/.
#include "seededsite.h"
#include "testenv.h"
#include "xdesktop.h"

#include "foundation/appstate.h"
#include "meters/wgtmanagemeters.h"
#include "property/wgtchangecustomer.h"
#include "property/wgtrealtyregist.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QStatusBar>

namespace tst_codekeys {

const QString emptyCode = QStringLiteral("房产编号为空：“请输入房产编号”是提示文字，不是房产编号。请输入房产编号！");

class TestCodeKeys : public QObject
{
    Q_OBJECT

public:
    TestCodeKeys(const XDesktop &desktop, const QString &startError) : x(desktop), startError(startError) {}

private:
    const XDesktop &x;
    QString startError;

    void show(QWidget *w)
    {
        w->resize(1100, 650);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QString error;
        QVERIFY2(x.activate(w, &error), qPrintable(error));
    }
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
    // Into a code field, as a user pastes (the prompt is Chinese, which cannot be sent as keys):
    // a click, all selected, the text pasted, then Return.
    void paste(QLineEdit *field, const QString &text)
    {
        click(field);
        key(QStringLiteral("ctrl+a"));
        QApplication::clipboard()->setText(text);
        key(QStringLiteral("ctrl+v"));
        QTRY_COMPARE(field->text(), text);
        key(QStringLiteral("Return"));
    }
    static QPushButton *saveButton(QWidget &w)
    {
        for (QPushButton *b : w.findChildren<QPushButton *>())
            if (b->text().contains(QLatin1String("(&S")))
                return b;
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        // Without its desktop the test fails: the keys and clicks cannot be sent otherwise.
        QVERIFY2(x.isRunning(), qPrintable(QStringLiteral("no X desktop: ") + startError));
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    }

    void registration()
    {
        SeededSite site(QStringLiteral("kr"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        MsgBoxRecorder boxes;
        WgtRealtyRegist w(nullptr, false);
        show(&w);
        auto *code = w.findChild<QLineEdit *>(QStringLiteral("lineRealCode"));
        auto *area = w.findChild<QLineEdit *>(QStringLiteral("line计费面积"));
        auto *add = w.findChild<QPushButton *>(QStringLiteral("pbAdd"));
        QPushButton *save = saveButton(w);
        QVERIFY(code && area && add && save);

        click(add);
        paste(code, QStringLiteral("请输入房产编号"));
        click(area);
        key(QStringLiteral("ctrl+a"));
        type(QStringLiteral("80"));
        click(save);
        QTRY_COMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text, emptyCode);
        QVERIFY(!XDesktop::screenshot(QStringLiteral("codekeys-registration-prompt-alone")).isEmpty());

        paste(code, QStringLiteral("请输入房产编号3-2-1603"));
        click(area);
        key(QStringLiteral("ctrl+a"));
        type(QStringLiteral("80"));
        boxes.clear();
        click(save);
        QTRY_COMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text, QStringLiteral("房产3-2-1603增加保存成功！"));
        QCOMPARE(code->text(), QStringLiteral("3-2-1603"));
        QCOMPARE(site.rows("SELECT BINARY 房产编号 FROM realty WHERE 房产编号 LIKE '%3-2-1603%'"), QStringList{"3-2-1603"});
    }

    void customerChange()
    {
        SeededSite site(QStringLiteral("kc"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        MsgBoxRecorder boxes;
        QStatusBar status;
        mainStatusBar = &status;
        const auto restore = qScopeGuard([] { mainStatusBar = nullptr; });
        WgtChangeCustomer w(nullptr, false);
        show(&w);
        auto *code = w.findChild<QLineEdit *>(QStringLiteral("lineRealCode"));
        auto *type = w.findChild<QLabel *>(QStringLiteral("labRealType"));
        paste(code, QStringLiteral("1-1-1201请输入房产编号"));
        QTRY_COMPARE(type->text(), Seed::flatType);
        QCOMPARE(w.findChild<QLineEdit *>(QStringLiteral("line客户姓名"))->text(), QStringLiteral("李四"));
        QVERIFY(!XDesktop::screenshot(QStringLiteral("codekeys-customer-prompt-after")).isEmpty());
        paste(code, QStringLiteral("请输入房产编号"));
        QTRY_COMPARE(status.currentMessage(), emptyCode);
        QCOMPARE(type->text(), QString());
        QCOMPARE(boxes.count(), 0);
    }

    void meterManagement()
    {
        SeededSite site(QStringLiteral("km"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        MsgBoxRecorder boxes;
        QStatusBar status;
        mainStatusBar = &status;
        const auto restore = qScopeGuard([] { mainStatusBar = nullptr; });
        WgtManageMeters w(nullptr);
        show(&w);
        paste(w.lineRealCode, QStringLiteral("请输入房产编号"));
        QTRY_COMPARE(status.currentMessage(), emptyCode);
        QVERIFY(w.noRealty);
        paste(w.lineRealCode, QStringLiteral("请输入房产编号1-1-0301"));
        QTRY_VERIFY(!w.noRealty);
        QCOMPARE(w.realtyCode, QStringLiteral("1-1-0301"));
        QCOMPARE(w.lineCust->text(), QStringLiteral("张三"));
        QVERIFY(!XDesktop::screenshot(QStringLiteral("codekeys-meters-prompt-before")).isEmpty());
        QCOMPARE(boxes.count(), 0);
    }
};

int codeKeysMain(int argc, char **argv)
{
    XDesktop desktop;
    QString error;
    desktop.start(&error);   // without it the application stays on the platform it was given
    QApplication app(argc, argv);
    initTestEnvironment();
    TestCodeKeys tc(desktop, error);
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

} // namespace tst_codekeys

VARNEK_TEST_ENTRY(tst_codekeys::codeKeysMain)
#include "tst_codekeys.moc"
