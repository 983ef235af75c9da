// 停止等待 at any piece an operation of the desk sends ends the operation cleanly (the link
// proxy holds what the program sends from a chosen piece on, the window comes, the user stops
// waiting): 办理 leaves the frame as a new one (or as it was, stopped before the load began) and
// the centre idle, the site's selection leaves no site selected, an opening leaves no window
// half-read. The box says that the user stopped waiting (and nothing about what could not be
// read), and the next action renews the session and reads it all.
#include "desklink_fixture.h"

#include <QComboBox>

namespace tst_deskstops {

using namespace DeskLink;

class TestDeskStops : public QObject
{
    Q_OBJECT

    Desk m_desk;

    // Runs `action` with everything held from the piece `pieces` on and 停止等待 pressed as the
    // window comes; true when it was stopped (false: the action sent fewer pieces). The window
    // named `name`.
    bool stoppedAt(int pieces, const QString &name, const std::function<void()> &action)
    {
        m_desk.link->holdAfter(pieces);
        bool stopped = false;
        {
            WaitWindowWatch window(0);
            asAnEvent(action);
            stopped = window.stops > 0;
            if (stopped && !window.text.contains(name))
                qWarning("the window said: %s", qPrintable(window.text));
            stopped = stopped && window.text.contains(name);
        }
        m_desk.link->release();
        return stopped;
    }

private slots:
    void initTestCase() { m_desk.start(); }
    void cleanupTestCase() { m_desk.stop(); }
    void init() { m_desk.beginCase(); }
    void cleanup() { m_desk.endCase(); }

    // 办理 stopped at each piece it sends (the session's check, each statement of the frame's
    // load); the next 办理 renews the session and loads the property whole.
    void frameLoads_data() { addFrameCases(); }
    void frameLoads()
    {
        QFETCH(QString, mode);
        QFETCH(QString, code);
        MsgBoxRecorder boxes;
        WgtMoneyCenter *centre = m_desk.openCentre(mode);
        QVERIFY(centre);
        const QStringList fresh = frameState(centre->currentFrame);
        Desk::enterCode(centre, code);
        Desk::add(centre);
        const QStringList loaded = frameState(centre->currentFrame);
        Desk::cancel(centre);
        QVERIFY(boxes.count() == 0);
        int pieces = 0;
        for (;; ++pieces) {
            boxes.clear();
            // What the frame shows before (放弃 leaves the last business shown, greyed).
            const QStringList before = frameState(centre->currentFrame);
            if (!stoppedAt(pieces, QStringLiteral("办理“%1”").arg(mode), [centre]() { centre->pbAdd->click(); }))
                break;
            const QString at = QStringLiteral("%1, stopped at piece %2: ").arg(mode).arg(pieces);
            QVERIFY2(centre->status == 0 && centre->pbAdd->isEnabled(), qPrintable(at + QStringLiteral("not idle")));
            const QStringList after = frameState(centre->currentFrame);
            QVERIFY2(after == fresh || after == before, qPrintable(at + after.join(QStringLiteral(" / "))));
            bool told = false;
            for (const QString &text : boxes.texts()) {
                told = told || text.contains(DbWait::stoppedText());
                QVERIFY2(!text.contains(QStringLiteral("不存在")) && !text.contains(QStringLiteral("没有设置"))
                             && !text.contains(QStringLiteral("请先")),
                         qPrintable(at + text));
            }
            QVERIFY2(told, qPrintable(at + boxes.texts().join('\n')));
            // Usable: the next 办理 renews the session and reads the property whole.
            boxes.clear();
            Desk::add(centre);
            QVERIFY2(frameState(centre->currentFrame) == loaded, qPrintable(at + boxes.texts().join('\n')));
            QVERIFY2(boxes.count() <= 1, qPrintable(at + boxes.texts().join('\n')));
            Desk::cancel(centre);
        }
        qInfo("%s: 办理 stopped at each of %d pieces", qPrintable(mode), pieces);
        QVERIFY(pieces >= 2);
    }

    // The site's selection stopped at every third piece: no site stays selected (no site name,
    // nothing of its settings), the box says why, and the session that replaces the given-up
    // one opens in the company's database; selecting the site again reads it whole.
    void siteSelection()
    {
        MsgBoxRecorder boxes;
        userRank = 1;   // a company manager chooses among the company's sites
        auto *sites = m_desk.w->findChild<QComboBox *>(QStringLiteral("cbxSite"));
        QVERIFY(sites && sites->count() == 1);
        int pieces = 0;
        for (;; pieces += 3) {
            asAnEvent([sites]() { sites->setCurrentIndex(-1); });
            QCOMPARE(siteDb, QString());
            boxes.clear();
            if (!stoppedAt(pieces, QStringLiteral("选择小区"), [sites]() { sites->setCurrentIndex(0); }))
                break;
            const QString at = QStringLiteral("stopped at piece %1: ").arg(pieces);
            QVERIFY2(siteDb.isEmpty() && siteName.isEmpty() && sites->currentIndex() == -1, qPrintable(at + siteDb));
            QVERIFY2(boxes.texts().join('\n').contains(DbWait::stoppedText()), qPrintable(at + boxes.texts().join('\n')));
            QCOMPARE(DbSession::ensureDefault(), DbSession::Check::Reconnected);
            QCOMPARE(QSqlDatabase::database().databaseName(), m_desk.company);
        }
        QCOMPARE(siteDb, m_desk.siteDatabase);
        QCOMPARE(siteName, QStringLiteral("慢网小区"));
        qInfo("the site's selection stopped at %d points", pieces / 3);
        QVERIFY(pieces >= 6);
    }

    // The opening of 收费中心 or 抄表计费 stopped at every other piece: no window opens, the box
    // says why; the next opening is whole.
    void windowOpenings_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::newRow("收费中心") << QStringLiteral("收费中心");
        QTest::newRow("抄表计费") << QStringLiteral("抄表计费");
    }
    void windowOpenings()
    {
        QFETCH(QString, entry);
        MsgBoxRecorder boxes;
        int pieces = 0;
        for (;; pieces += 2) {
            boxes.clear();
            if (!stoppedAt(pieces, QStringLiteral("打开“%1”").arg(entry),
                           [&]() { MainWindowTest::openFromMenu(*m_desk.w, entry); }))
                break;
            const QString at = QStringLiteral("%1, stopped at piece %2: ").arg(entry).arg(pieces);
            QVERIFY2(m_desk.w->mdi()->subWindowList().isEmpty(), qPrintable(at + QStringLiteral("a window opened")));
            QVERIFY2(boxes.texts().join('\n').contains(DbWait::stoppedText()), qPrintable(at + boxes.texts().join('\n')));
            DbSession::ensureDefault();
        }
        QCOMPARE(m_desk.w->mdi()->subWindowList().size(), 1);
        QWidget *screen = m_desk.w->mdi()->subWindowList().first()->widget();
        if (auto *centre = qobject_cast<WgtMoneyCenter *>(screen))
            QVERIFY(treeLeaves(centre->treeWgt) >= 4 && centre->radioAgent->isVisibleTo(centre));
        else
            QVERIFY(screen->findChild<QRadioButton *>(QStringLiteral("radio水表")));
        qInfo("%s: the opening stopped at %d points", qPrintable(entry), pieces / 2);
        QVERIFY(pieces >= 4);
    }
};

} // namespace tst_deskstops

VARNEK_TEST_MAIN(tst_deskstops::TestDeskStops)
#include "tst_deskstops.moc"
