// The charging centre on a desktop of the test's own (an X server with a window manager), driven
// with the mouse and the keyboard through the X server as a cashier drives it: 办理 of a property
// whose 起费日期 lies before every rate of its periodic fees lists none of them and says which,
// over the table; 保存 with an amount typed and nothing to charge names the amount and those
// fees. Screenshots go to build/screenshots/.
#include "seededsite.h"
#include "testenv.h"
#include "xdesktop.h"

#include "charging/frmfeecharge.h"
#include "charging/wgtmoneycenter.h"
#include "foundation/appstate.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

class TestUnratedKeys : public QObject
{
    Q_OBJECT

public:
    TestUnratedKeys(const XDesktop &desktop, const QString &startError) : x(desktop), startError(startError) {}

private:
    const XDesktop &x;
    QString startError;

    void click(QWidget *widget)
    {
        QString error;
        QVERIFY2(x.click(widget, widget->rect().center(), &error), qPrintable(error));
        QTest::qWait(100);
    }
    void type(const QString &text)
    {
        QString error;
        QVERIFY2(x.type(text, &error), qPrintable(error));
        QTest::qWait(100);
    }

private slots:
    void initTestCase()
    {
        // Without its desktop the test fails: the keys and clicks cannot be sent otherwise.
        QVERIFY2(x.isRunning(), qPrintable(QStringLiteral("no X desktop: ") + startError));
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    }

    void startBeforeEveryRate()
    {
        TempWorkDir dir;
        SeededSite site(QStringLiteral("ck"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        // As an imported property's: its periodic fees 物业费 and 垃圾费 have rates from 2026 only.
        QVERIFY(site.exec("UPDATE realty SET 起费日期='2016-01-01' WHERE 房产编号='1-1-0301'"));
        meterSummaryColumn = QStringLiteral("抄表分组");
        receiptTitle = QStringLiteral("阳光小区[收取方式]凭证");
        MsgBoxRecorder boxes;
        WgtMoneyCenter centre(QStringLiteral("收费中心"), nullptr);
        centre.resize(1200, 620);
        centre.show();
        QVERIFY(QTest::qWaitForWindowExposed(&centre));
        QString error;
        QVERIFY2(x.activate(&centre, &error), qPrintable(error));

        click(centre.lineRealCode);
        type(QStringLiteral("1-1-0301"));
        click(centre.pbAdd);
        QTRY_COMPARE(centre.status, 1);
        auto *frame = qobject_cast<FrmFeeCharge *>(centre.currentFrame);
        QVERIFY(frame);
        QCOMPARE(frame->tableWgtFee->rowCount(), 0);
        const QString note = QStringLiteral(
            "“物业费”（应收起日2016-01-01，收费标准2026-01-01起生效）、“垃圾费”（应收起日2016-01-01，收费标准2026-01-01起生效）"
            "在应收起日没有生效的收费标准，没有列出，本次不能收取。请在收费标准管理中为“住宅”增加生效日不晚于起日的标准，"
            "或改正房产的起费日期。");
        QTRY_VERIFY(frame->labUnrated->isVisible());
        QCOMPARE(frame->labUnrated->text(), note);
        QVERIFY(!XDesktop::screenshot(QStringLiteral("unratedkeys-no-rate-in-force")).isEmpty());

        click(centre.lineSQJE);
        type(QStringLiteral("1100"));
        boxes.clear();
        click(centre.pbSave);
        QTRY_COMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text, QStringLiteral("收取金额1,100.00元，但没有选择收费项目，不能保存！\n") + note);
        QCOMPARE(centre.status, 1);
        QCOMPARE(site.value("SELECT COUNT(*) FROM money WHERE 删除时间 IS NULL AND 房产编号='1-1-0301'").toInt(), 0);
    }
};

namespace {

int unratedKeysMain(int argc, char **argv)
{
    XDesktop desktop;
    QString error;
    desktop.start(&error);   // without it the application stays on the platform it was given
    QApplication app(argc, argv);
    initTestEnvironment();
    TestUnratedKeys tc(desktop, error);
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

} // namespace

VARNEK_TEST_ENTRY(unratedKeysMain)
#include "tst_unratedkeys.moc"
