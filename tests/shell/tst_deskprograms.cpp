// Two programs started from one working folder while both run (two cashiers at one machine, or
// a program started again while the first still hangs), A and B, each a desk of the same site on
// a desktop of the test's own (an X server with a window manager). A is this test program; B is
// the same program started again as a second desk: a main window logged in to the site, its
// boxes shown as the program shows them and answered with Return through the X server, as a
// cashier answers them. A's deposit 装修押金 500.00 for 1-1-0301 is entered by keys and saved;
// its COMMIT answer is lost (the server stored it, or rolled it back) and no server answers the
// look-up: A keeps it in the desk's store.
//  - B's login (the site's selection after it) finds A's deposit: B's cashier is told at once,
//    with its number, property and amount, and B saves nothing; A's cashier is told at A's next
//    保存 (stored: A's frame shows it and nothing is stored again; not stored: saved now, once).
//  - B logged in before: its cashier opens 收费中心 (F3), enters the same deposit and presses
//    Alt+S. The deposit is stored once, and B's cashier is told of A's deposit.
// Screenshots go to build/screenshots/.
#include "killpoint.h"
#include "mainwindowtest.h"
#include "seededsite.h"
#include "testdb.h"
#include "testenv.h"
#include "xdesktop.h"

#include "charging/clsmoneyfrm.h"
#include "charging/frmdepositcharge.h"
#include "charging/unsettledbusinesses.h"
#include "charging/wgtmoneycenter.h"
#include "foundation/appstate.h"
#include "printing/printseam.h"
#include "shell/mainwindow.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSqlDatabase>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>

namespace tst_deskprograms {

// Set in program B: what it does ("login": it logs in; "keys": it logs in, then takes the
// deposit by keys when told to), the company and site databases, and its screenshots' name.
const char *const ModeVariable = "VARNEK_DESKPROGRAM_B";
const char *const CompanyVariable = "VARNEK_DESKPROGRAM_COMPANY";
const char *const SiteVariable = "VARNEK_DESKPROGRAM_SITE";
const char *const ShotVariable = "VARNEK_DESKPROGRAM_SHOT";

const QString property = Seed::flatWithMeters;
// The number A's deposit takes (the first business of the day).
const QString firstNumber = QStringLiteral("2603150001");

// The steps of the two programs meet through files in their working folder.
bool makeFile(const QString &name, const QByteArray &content = QByteArray())
{
    QFile f(name + QStringLiteral(".part"));
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size() && (f.close(), true)
           && QFile::rename(name + QStringLiteral(".part"), name);
}

// Waits for a file the other program makes, the windows handling events meanwhile (also the
// deletions they posted).
bool waitForFile(const QString &name, int ms = 120000)
{
    QElapsedTimer t;
    t.start();
    while (!QFile::exists(name) && t.elapsed() < ms)
        QTest::qWait(20);
    return QFile::exists(name);
}

// Waits until `done` holds, the windows handling events meanwhile.
bool waitUntil(const std::function<bool()> &done, int ms = 60000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QTest::qWait(10);
    return done();
}

// Program B's boxes, as the program shows them: each one's title and text kept, the screen
// taken, and Return pressed through the X server, once. A box that Return has not answered
// within ten seconds is closed and the error kept (no second Return, which would land on the
// window under it).
class BoxesAnsweredByReturn
{
public:
    BoxesAnsweredByReturn(const XDesktop &x, const QString &shotName) : m_x(x), m_shotName(shotName)
    {
        m_poll.setInterval(50);
        QObject::connect(&m_poll, &QTimer::timeout, [this]() { poll(); });
        m_poll.start();
    }
    QStringList texts() const { return m_texts; }
    void clear() { m_texts.clear(); }
    QString error() const { return m_error; }

private:
    void poll()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (m_busy || !box || !box->isVisible())
            return;
        if (box == m_box) {
            if (m_sincePress.elapsed() > 10000) {
                m_error += QStringLiteral("Return did not answer the box %1; ").arg(box->text());
                box->done(QMessageBox::Ok);
            }
            return;
        }
        m_busy = true;
        m_box = box;
        m_texts << box->windowTitle() + QLatin1Char('|') + box->text();
        QString error;
        if (!QTest::qWaitForWindowExposed(box) || !m_x.activate(box, &error))
            m_error += QStringLiteral("box not shown: ") + error;
        XDesktop::screenshot(QStringLiteral("%1-box%2").arg(m_shotName).arg(m_texts.size()));
        m_sincePress.start();
        if (!m_x.key(QStringLiteral("Return"), &error))
            m_error += error;
        m_busy = false;
    }

    const XDesktop &m_x;
    QString m_shotName;
    QTimer m_poll;
    QPointer<QMessageBox> m_box;
    QStringList m_texts;
    QString m_error;
    QElapsedTimer m_sincePress;
    bool m_busy = false;
};

int failB(int code, const QString &why)
{
    std::fprintf(stderr, "program B: %s\n", qPrintable(why));
    return code;
}

// Program B, on the desktop the test started (the display it inherited), where it presses its
// own keys.
int runProgramB()
{
    const QString mode = qEnvironmentVariable(ModeVariable);
    const QString shot = qEnvironmentVariable(ShotVariable);
    QString error;
    PrintSeam::setPrinterList({QStringLiteral("收据打印机")}, QStringLiteral("收据打印机"));
    ClsMoneyFrm::liveWait() = nullptr;
    workDate = QDate(2026, 3, 15);
    XDesktop x;
    BoxesAnsweredByReturn boxes(x, shot);

    // The login of a cashier of the site: the connection stands (the test's own), the login
    // window goes, and the main window reads the companies and selects the site.
    MainWindow w;
    w.resize(1250, 950);
    w.show();
    if (!QTest::qWaitForWindowExposed(&w) || !x.activate(&w, &error))
        return failB(2, QStringLiteral("main window not shown: ") + error);
    if (!TestDb::openDefault(qEnvironmentVariable(SiteVariable), &error))
        return failB(3, error);
    curUser = QStringLiteral("测试员");
    userRank = 102;
    companyDb = qEnvironmentVariable(CompanyVariable);
    siteDb = qEnvironmentVariable(SiteVariable);
    QPointer<QWidget> login = w.mdi()->subWindowList().first()->widget();
    w.mdi()->subWindowList().first()->close();
    if (!waitUntil([&login]() { return login.isNull(); }) || siteDb != qEnvironmentVariable(SiteVariable))
        return failB(4, QStringLiteral("the login did not select the site"));
    XDesktop::screenshot(shot + QStringLiteral("-logged-in"));
    if (!makeFile(QStringLiteral("b-ready"), boxes.texts().join(QLatin1Char('\n')).toUtf8()))
        return failB(5, QStringLiteral("b-ready not written"));

    if (mode == QLatin1String("keys")) {
        if (!waitForFile(QStringLiteral("b-go")))
            return failB(6, QStringLiteral("not told to go on"));
        boxes.clear();
        // 收费中心 by its key; 押收 and the code field by the mouse, the code typed, 办理 (Alt+W).
        if (!x.activate(&w, &error) || !x.key(QStringLiteral("F3"), &error))
            return failB(7, error);
        WgtMoneyCenter *centre = nullptr;
        waitUntil([&]() {
            QMdiSubWindow *sub = w.mdi()->activeSubWindow();
            centre = sub ? qobject_cast<WgtMoneyCenter *>(sub->widget()) : nullptr;
            return centre && centre->isVisible();
        });
        if (!centre)
            return failB(8, QStringLiteral("收费中心 did not open: ") + boxes.texts().join(QLatin1Char('\n')));
        const auto click = [&](QWidget *widget) {
            return x.click(widget, widget->rect().center(), &error) && (QTest::qWait(100), true);
        };
        if (!click(centre->radioDepositIn) || !waitUntil([centre]() { return centre->radioDepositIn->isChecked(); })
            || !click(centre->lineRealCode) || !x.type(property, &error) || !x.key(QStringLiteral("alt+w"), &error))
            return failB(9, error);
        auto *frame = qobject_cast<FrmDepositCharge *>(centre->currentFrame);
        if (!waitUntil([&]() {
                frame = qobject_cast<FrmDepositCharge *>(centre->currentFrame);
                return centre->status == 1 && frame;
            }))
            return failB(10, QStringLiteral("办理 did not load the deposit: ") + boxes.texts().join(QLatin1Char('\n')));
        // The deposit item the desk took last comes first, with its amount.
        if (frame->cbxItemName->currentText() != QStringLiteral("装修押金") || frame->sbxMoney->value() != 500)
            return failB(11, QStringLiteral("the frame holds %1 %2").arg(frame->cbxItemName->currentText()).arg(frame->sbxMoney->value()));
        XDesktop::screenshot(shot + QStringLiteral("-entered"));
        if (!x.key(QStringLiteral("alt+s"), &error))
            return failB(12, error);
        // The press has ended once a box was answered, or once the business is saved (a save
        // that tells nothing says so only in the status line).
        waitUntil([&]() { return (!boxes.texts().isEmpty() || centre->status == 0) && !QApplication::activeModalWidget(); });
        QTest::qWait(500);
        waitUntil([&]() { return !QApplication::activeModalWidget(); });
        XDesktop::screenshot(shot + QStringLiteral("-after-save"));
        const QString told = boxes.texts().join(QLatin1Char('\n'))
                             + QStringLiteral("\nnumber:%1\nstatus:%2").arg(frame->shownNumber()).arg(int(centre->status));
        if (!makeFile(QStringLiteral("b-told"), told.toUtf8()))
            return failB(14, QStringLiteral("b-told not written"));
    }
    if (!waitForFile(QStringLiteral("b-end")))
        return failB(15, QStringLiteral("not told to end"));
    if (!boxes.error().isEmpty())
        return failB(16, boxes.error());
    return 0;
}

// What the other program wrote into a file.
QString fileText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace tst_deskprograms

class TestDeskPrograms : public QObject
{
    Q_OBJECT

public:
    TestDeskPrograms(const XDesktop &desktop, const QString &startError) : x(desktop), startError(startError) {}

private:
    const XDesktop &x;
    QString startError;
    std::unique_ptr<SeededSite> m_site;
    std::unique_ptr<TempWorkDir> m_dir;
    std::unique_ptr<MsgBoxRecorder> m_boxes;
    std::unique_ptr<WgtMoneyCenter> m_centre;
    std::unique_ptr<QProcess> m_b;

    int deposits()
    {
        return m_site->value(QStringLiteral("SELECT COUNT(*) FROM money WHERE 业务类型 = '押收' AND 房产编号 = ? "
                                            "AND 删除时间 IS NULL"),
                             {tst_deskprograms::property})
            .toInt();
    }
    QList<UnsettledBusinesses::Kept> kept()
    {
        return UnsettledBusinesses().of(UnsettledBusinesses::siteOf(QSqlDatabase::database()));
    }
    QString path(const char *name) const { return m_dir->filePath(QLatin1String(name)); }

    void click(QWidget *widget)
    {
        QString error;
        QVERIFY2(x.click(widget, widget->rect().center(), &error), qPrintable(error));
        QTest::qWait(100);
    }
    void key(const QString &keys)
    {
        QString error;
        QVERIFY2(x.key(keys, &error), qPrintable(error));
    }

    // Program B, started in A's working folder.
    void startB(const QString &mode, const QString &shotName)
    {
        using namespace tst_deskprograms;
        m_b.reset(new QProcess);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QLatin1String(ModeVariable), mode);
        env.insert(QLatin1String(CompanyVariable), m_site->companyDb());
        env.insert(QLatin1String(SiteVariable), m_site->siteDb());
        env.insert(QLatin1String(ShotVariable), shotName);
        m_b->setProcessEnvironment(env);
        m_b->setWorkingDirectory(m_dir->path());
        m_b->setProcessChannelMode(QProcess::ForwardedChannels);
        m_b->start(QCoreApplication::applicationFilePath(), TestSuite::childArguments());
        QVERIFY(m_b->waitForStarted());
    }
    // Program B ends, told to, and ended well.
    void endB()
    {
        QVERIFY(tst_deskprograms::makeFile(path("b-end")));
        QVERIFY(m_b->waitForFinished(60000));
        QCOMPARE(m_b->exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_b->exitCode(), 0);
        m_b.reset();
    }

    // A's cashier takes the deposit by keys: 押收 and the code field by the mouse, the code
    // typed, 办理 (Alt+W), the deposit item the desk took last with its amount, 保存 (Alt+S). Its
    // COMMIT answer is lost, and no server answers the look-up: A keeps it.
    void keepDepositInA(bool committed)
    {
        m_centre.reset(new WgtMoneyCenter(QStringLiteral("收费中心"), nullptr));
        WgtMoneyCenter &centre = *m_centre;
        centre.setWindowTitle(QStringLiteral("收费中心（程序A）"));
        centre.resize(1200, 620);
        centre.show();
        QVERIFY(QTest::qWaitForWindowExposed(&centre));
        QString error;
        QVERIFY2(x.activate(&centre, &error), qPrintable(error));
        click(centre.radioDepositIn);
        QTRY_VERIFY(centre.radioDepositIn->isChecked());
        click(centre.lineRealCode);
        QVERIFY2(x.type(tst_deskprograms::property, &error), qPrintable(error));
        key(QStringLiteral("alt+w"));
        QTRY_COMPARE(centre.status, 1);
        auto *frame = qobject_cast<FrmDepositCharge *>(centre.currentFrame);
        QVERIFY(frame);
        QCOMPARE(frame->cbxItemName->currentText(), QStringLiteral("装修押金"));
        QCOMPARE(frame->sbxMoney->value(), 500);
        m_boxes->clear();
        {
            LostCommitAnswer lose(committed);
            lose.noServerAfterwards();
            key(QStringLiteral("alt+s"));
            QTRY_VERIFY_WITH_TIMEOUT(lose.fired() && m_boxes->count() > 0, 60000);
            QVERIFY2(lose.error().isEmpty(), qPrintable(lose.error()));
        }
        QVERIFY2(m_boxes->last().text.contains(UnsettledBusinesses::promise()), qPrintable(m_boxes->texts().join('\n')));
        QCOMPARE(centre.status, 1);
        QCOMPARE(deposits(), committed ? 1 : 0);
        QVERIFY(m_site->reopenDefault());
        QCOMPARE(kept().size(), 1);
    }

    // A's next 保存 (Alt+S) on the deposit its frame still holds: A's cashier is told what B
    // found, and the deposit is stored once.
    void pressAgainInA(bool committed)
    {
        WgtMoneyCenter &centre = *m_centre;
        QString error;
        QVERIFY2(x.activate(&centre, &error), qPrintable(error));
        m_boxes->clear();
        key(QStringLiteral("alt+s"));
        QTRY_VERIFY_WITH_TIMEOUT(m_boxes->count() > 0, 60000);
        QTest::qWait(200);
        QCOMPARE(m_boxes->count(), 1);
        const QString toldA = m_boxes->last().text;
        QVERIFY2(toldA.contains(tst_deskprograms::property) && !toldA.contains(QStringLiteral("另一个程序"))
                     && toldA.contains(committed ? QStringLiteral("查明已经保存") : QStringLiteral("查明没有保存")),
                 qPrintable(toldA));
        QCOMPARE(deposits(), 1);
        // Stored: the frame shows it under its number, closed; not stored: saved now.
        QCOMPARE(centre.status, 0);
        if (committed)
            QCOMPARE(centre.currentFrame->shownNumber(), tst_deskprograms::firstNumber);
        else
            QVERIFY(!centre.currentFrame->shownNumber().isEmpty());
        QVERIFY(kept().isEmpty());
    }

private slots:
    void initTestCase()
    {
        // Without its desktop the test fails: the keys cannot be pressed otherwise.
        QVERIFY2(x.isRunning(), qPrintable(QStringLiteral("no X desktop for the keys: ") + startError));
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    }

    void init()
    {
        m_dir.reset(new TempWorkDir);
        m_boxes.reset(new MsgBoxRecorder);
        m_site.reset(new SeededSite(QStringLiteral("dp")));
        QVERIFY2(m_site->ok(), qPrintable(m_site->error()));
        lshDateFormat = QStringLiteral("yyMMdd");
        receiptTitle = QStringLiteral("阳光小区[收取方式]凭证");
        ClsMoneyFrm::liveWait() = nullptr;
        // A deposit 装修押金 of 500.00 taken earlier at another property: the deposit frame offers
        // that item first, with its amount.
        QVERIFY(m_site->exec(QStringLiteral("INSERT INTO money (收取日期,流水号,金额,业务类型,房产编号,收取人) "
                                            "VALUES ('2026-03-01',2,50000,'押收','1-1-1201','测试员')")));
        QVERIFY(m_site->exec(QStringLiteral("INSERT INTO deposit (收取日期,流水号收,项目名称,押金金额,房产编号,客户姓名) "
                                            "VALUES ('2026-03-01',2,'装修押金',50000,'1-1-1201','李四')")));
    }

    void cleanup()
    {
        if (m_b) {
            tst_deskprograms::makeFile(path("b-end"));
            if (!m_b->waitForFinished(10000))
                m_b->kill();
            m_b->waitForFinished(5000);
            m_b.reset();
        }
        m_centre.reset();
        m_site.reset();
        m_boxes.reset();
        m_dir.reset();
    }

    // B's login (the site's selection after it) finds A's deposit, stored or not stored: B's
    // cashier is told at once, with its number, property and amount; B saves nothing, and what it
    // found waits for A, whose next 保存 tells A's cashier.
    void loginInBTellsOfAsBusiness_data() { LostCommitAnswer::addRows(); }
    void loginInBTellsOfAsBusiness()
    {
        QFETCH(bool, committed);
        keepDepositInA(committed);
        if (QTest::currentTestFailed())
            return;
        const QString shot = QStringLiteral("deskprograms-login-%1").arg(committed ? QStringLiteral("stored") : QStringLiteral("rolledback"));
        startB(QStringLiteral("login"), shot);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path("b-ready")) || m_b->state() == QProcess::NotRunning, 120000);
        QVERIFY2(QFile::exists(path("b-ready")), "program B did not log in");
        const QString toldB = tst_deskprograms::fileText(path("b-ready"));
        // One box at the login, about A's deposit.
        QVERIFY2(!toldB.isEmpty(), "B's login told its cashier nothing");
        QVERIFY2(toldB.count(QStringLiteral("另一个程序")) == 1 && toldB.contains(tst_deskprograms::property)
                     && toldB.contains(QStringLiteral("500.00"))
                     && toldB.contains(committed ? QStringLiteral("查明已经保存（业务号") + tst_deskprograms::firstNumber
                                                 : QStringLiteral("查明没有保存")),
                 qPrintable(toldB));
        QCOMPARE(deposits(), committed ? 1 : 0);
        // What B found waits for A.
        const QList<UnsettledBusinesses::Kept> left = kept();
        QCOMPARE(left.size(), 1);
        QCOMPARE(left.first().outcome, committed ? QStringLiteral("stored") : QStringLiteral("notstored"));

        pressAgainInA(committed);
        QVERIFY(!XDesktop::screenshot(shot + QStringLiteral("-a-told")).isEmpty());
        endB();
    }

    // B logged in while A ran; A's deposit is kept meanwhile. B's cashier enters the same deposit
    // by keys and presses Alt+S: the deposit is stored once (A's found stored: this press saves
    // nothing and the frame stays open; not stored: B's is saved), and B's cashier is told of
    // A's, with its number, property and amount. A's cashier is told at A's next look.
    void sameDepositEnteredAgainInBByKeys_data() { LostCommitAnswer::addRows(); }
    void sameDepositEnteredAgainInBByKeys()
    {
        QFETCH(bool, committed);
        const QString shot = QStringLiteral("deskprograms-keys-%1").arg(committed ? QStringLiteral("stored") : QStringLiteral("rolledback"));
        startB(QStringLiteral("keys"), shot);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path("b-ready")) || m_b->state() == QProcess::NotRunning, 120000);
        QVERIFY2(QFile::exists(path("b-ready")), "program B did not log in");
        // Nothing kept yet: B's login told nothing of it.
        QVERIFY2(!tst_deskprograms::fileText(path("b-ready")).contains(QStringLiteral("业务")),
                 qPrintable(tst_deskprograms::fileText(path("b-ready"))));

        keepDepositInA(committed);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(tst_deskprograms::makeFile(path("b-go")));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path("b-told")) || m_b->state() == QProcess::NotRunning, 120000);
        QVERIFY2(QFile::exists(path("b-told")), "program B's 保存 told nothing");
        const QString toldB = tst_deskprograms::fileText(path("b-told"));
        QVERIFY2(deposits() == 1, qPrintable(QStringLiteral("%1 deposits; B was told:\n").arg(deposits()) + toldB));
        QVERIFY2(toldB.count(QStringLiteral("另一个程序")) == 1 && toldB.contains(tst_deskprograms::property)
                     && toldB.contains(QStringLiteral("500.00")),
                 qPrintable(toldB));
        if (committed) {
            // Found stored: this press saved nothing, the frame stays open without a number.
            QVERIFY2(toldB.contains(QStringLiteral("查明已经保存（业务号") + tst_deskprograms::firstNumber)
                         && toldB.contains(QStringLiteral("这次的业务没有保存")) && toldB.contains(QStringLiteral("number:\n"))
                         && toldB.contains(QStringLiteral("status:1")),
                     qPrintable(toldB));
        } else {
            // Found not stored: B's is saved, once.
            QVERIFY2(toldB.contains(QStringLiteral("查明没有保存")) && toldB.contains(QStringLiteral("这次的业务已经保存"))
                         && !toldB.contains(QStringLiteral("number:\n")) && toldB.contains(QStringLiteral("status:0")),
                     qPrintable(toldB));
        }
        const QList<UnsettledBusinesses::Kept> left = kept();
        QCOMPARE(left.size(), 1);
        QCOMPARE(left.first().outcome, committed ? QStringLiteral("stored") : QStringLiteral("notstored"));
        if (committed) {
            pressAgainInA(committed);
            QVERIFY(!XDesktop::screenshot(shot + QStringLiteral("-a-told")).isEmpty());
        }
        endB();
    }
};

namespace tst_deskprograms {

int deskProgramsMain(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet(ModeVariable)) {
        // Program B, on the desktop of the test that started it.
        QApplication app(argc, argv);
        initTestEnvironment();
        return runProgramB();
    }
    XDesktop desktop;
    QString error;
    desktop.start(&error);   // without it the application stays on the platform it was given
    QApplication app(argc, argv);
    initTestEnvironment();
    TestDeskPrograms tc(desktop, error);
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

} // namespace tst_deskprograms

VARNEK_TEST_ENTRY(tst_deskprograms::deskProgramsMain)
#include "tst_deskprograms.moc"
