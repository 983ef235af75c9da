// Keys as a user presses them: on an X server of the test's own with a window manager, keys
// sent through the X server (xdotool), as a keyboard sends them, to the window that has the
// focus. On screens of the program opened from their menu entries, Ctrl+Tab activates the
// previous sub-window and Ctrl+F4 closes the active one, whichever kind of widget of the
// sub-window has the focus; in the forced change of an initial password, Return moves from
// field to field and finally presses 确认; 停止等待 clicked while 管理物业公司 creates a company
// leaves no company behind. Screenshots go to build/screenshots/.
#include "fixtures.h"
#include "killpoint.h"
#include "linkproxy.h"
#include "mainwindowtest.h"
#include "reportsite.h"
#include "seededsite.h"
#include "sitefixture.h"
#include "testdb.h"
#include "testenv.h"
#include "testpaths.h"
#include "xdesktop.h"

#include "charging/clsdelebusiness.h"
#include "charging/frmdepositcharge.h"
#include "charging/unsettledbusinesses.h"
#include "charging/wgtmoneycenter.h"
#include "charging/wgtunsettledbusinesses.h"
#include "foundation/appstate.h"
#include "connection/dbsession.h"
#include "foundation/dbtools.h"
#include "foundation/installsettings.h"
#include "connection/sqlnames.h"
#include "foundation/sitenames.h"
#include "foundation/waitwindow.h"
#include "shell/mainwindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QScreen>
#include <QLineEdit>
#include <QMessageBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableWidget>
#include <QDialog>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTimer>

#include <memory>

namespace {

const char *const setupConnection = "desk_keys_setup";

// The forced password change, once it is shown.
QWidget *passwordChange()
{
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->windowTitle() == QStringLiteral("缺省密码强制修改") && top->isVisible())
            return top;
    return nullptr;
}

// The first visible, enabled widget of a class inside a screen.
QWidget *widgetOf(QWidget *screen, const char *className)
{
    for (QWidget *c : screen->findChildren<QWidget *>())
        if (c->inherits(className) && c->isVisible() && c->isEnabled())
            return c;
    return nullptr;
}

// The message boxes the program shows, each as the user sees it: its text kept, the first one
// photographed, and answered with Return as the user presses it.
class BoxesByKeys
{
public:
    BoxesByKeys(const XDesktop &x, const QString &screenshot) : m_x(x), m_screenshot(screenshot)
    {
        QObject::connect(&m_poll, &QTimer::timeout, [this]() { look(); });
        m_poll.start(50);
    }
    QStringList texts;

private:
    void look()
    {
        QPointer<QMessageBox> box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || m_seen.contains(box))
            return;
        m_seen << box;
        texts << box->text();
        // Answered from a timer of its own: a box that shows while one is answered (or
        // photographed) is seen and answered meanwhile.
        const bool first = texts.size() == 1;
        QTimer::singleShot(0, [this, box, first]() {
            if (first)
                XDesktop::screenshot(m_screenshot);
            QString error;
            if (box && (!m_x.activate(box, &error) || !m_x.key(QStringLiteral("Return"), &error)))
                qWarning("%s", qPrintable(error));
        });
    }

    const XDesktop &m_x;
    QString m_screenshot;
    QTimer m_poll;
    QList<QPointer<QMessageBox>> m_seen;
};

} // namespace

class TestDeskKeys : public QObject
{
    Q_OBJECT

public:
    TestDeskKeys(const XDesktop &desktop, const QString &startError) : x(desktop), startError(startError) {}

private:
    const XDesktop &x;
    QString startError;
    QString company;
    QString site;

    // The main window shown, active on the desktop, with its login closed.
    bool showMainWindow(MainWindow &w)
    {
        w.show();
        if (!QTest::qWaitForWindowExposed(&w))
            return false;
        QString error;
        if (!x.activate(&w, &error)) {
            qWarning("%s", qPrintable(error));
            return false;
        }
        return QTest::qWaitForWindowActive(&w);
    }

    // The same, logged in to the site the test made (as its own connection is).
    bool showLoggedIn(MainWindow &w)
    {
        const QString companyName = companyDb;
        const QString siteName = siteDb;
        if (!showMainWindow(w))
            return false;
        MainWindowTest::closeLogin(w);
        companyDb = companyName;
        siteDb = siteName;
        userRank = 102;
        return true;
    }

private slots:
    void initTestCase()
    {
        // Without its desktop the test fails: the keys cannot be pressed otherwise.
        QVERIFY2(x.isRunning(), qPrintable(QStringLiteral("no X desktop for the keys: ") + startError));
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    }

    void cleanupTestCase()
    {
        if (!company.isEmpty())
            TestDb::dropCompany(company);
    }

    void subWindowKeys()
    {
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        ReportSite site;
        QVERIFY2(site.built(), qPrintable(site.error() + site.buildError()));
        MainWindow w;
        QVERIFY(showLoggedIn(w));
        QMdiArea *area = w.mdi();
        QPointer<QMdiSubWindow> deposits = MainWindowTest::openFromMenu(w, QStringLiteral("查询押金"));
        QVERIFY(deposits);

        // A combo box takes F4 for its list and a table Tab for its cells: the keys still reach
        // the sub-windows.
        for (const char *kind : {"QPushButton", "QTableView", "QLineEdit", "QComboBox", "QDateEdit"}) {
            QPointer<QMdiSubWindow> sub = MainWindowTest::openFromMenu(w, QStringLiteral("浏览预存费用"));
            QVERIFY2(sub, kind);
            QTRY_COMPARE(area->activeSubWindow(), sub.data());
            QWidget *focus = widgetOf(sub->widget(), kind);
            QVERIFY2(focus, kind);
            focus->setFocus(Qt::OtherFocusReason);
            QTRY_COMPARE(QApplication::focusWidget(), focus);

            // Ctrl+Tab once: the sub-window that was active before; once more: back again.
            QString error;
            QVERIFY2(x.key(QStringLiteral("ctrl+Tab"), &error), qPrintable(error));
            QTRY_VERIFY2(area->activeSubWindow() && area->activeSubWindow() != sub, kind);
            QVERIFY2(area->activeSubWindow()->widget()->isAncestorOf(QApplication::focusWidget()), kind);
            if (qstrcmp(kind, "QComboBox") == 0)
                QVERIFY(!XDesktop::screenshot(QStringLiteral("deskkeys-ctrl-tab")).isEmpty());
            QVERIFY2(x.key(QStringLiteral("ctrl+Tab"), &error), qPrintable(error));
            QTRY_VERIFY2(area->activeSubWindow() == sub, kind);

            // Ctrl+F4: the active sub-window closes, the other stays.
            focus->setFocus(Qt::OtherFocusReason);
            QTRY_COMPARE(QApplication::focusWidget(), focus);
            QVERIFY2(x.key(QStringLiteral("ctrl+F4"), &error), qPrintable(error));
            QTRY_VERIFY2(sub.isNull() || !sub->isVisible(), kind);
            QVERIFY2(deposits && area->subWindowList().contains(deposits.data()), kind);
            QCOMPARE(area->subWindowList().size(), 1);

            // Esc does what the screen's 退出 does.
            sub = MainWindowTest::openFromMenu(w, QStringLiteral("浏览预存费用"));
            QVERIFY2(sub, kind);
            QTRY_COMPARE(area->activeSubWindow(), sub.data());
            focus = widgetOf(sub->widget(), kind);
            focus->setFocus(Qt::OtherFocusReason);
            QTRY_COMPARE(QApplication::focusWidget(), focus);
            QVERIFY2(x.key(QStringLiteral("Escape"), &error), qPrintable(error));
            QTRY_VERIFY2(sub.isNull() || !sub->isVisible(), kind);
            QVERIFY2(deposits && area->subWindowList().contains(deposits.data()), kind);
        }
        QVERIFY(!XDesktop::screenshot(QStringLiteral("deskkeys-ctrl-f4")).isEmpty());
        QCOMPARE(boxes.count(), 0);
        area->closeAllSubWindows();
    }

    // The question for a deletion's reason, as the cash journal and the charging centre ask it:
    // the first Return answers it with the reason shown (the first one, preselected).
    void deletionReasonByReturn()
    {
        int returns = 0;
        QString error;
        QElapsedTimer sincePress;
        // Waits for the question, then presses Return; still open two seconds later, the Return
        // did not answer it: Return again (at most twice more), so that the test ends.
        QTimer poll;
        poll.setInterval(20);
        connect(&poll, &QTimer::timeout, [&] {
            QWidget *dialog = QApplication::activeModalWidget();
            if (!dialog || !dialog->isVisible() || (returns > 0 && sincePress.elapsed() < 2000))
                return;
            if (returns >= 3) {   // no key answers it: the test ends all the same
                if (auto *d = qobject_cast<QDialog *>(dialog))
                    d->reject();
                return;
            }
            if (returns == 0) {
                if (!QTest::qWaitForWindowExposed(dialog) || !x.activate(dialog, &error))
                    error += QStringLiteral(" (the question was not shown)");
                XDesktop::screenshot(QStringLiteral("deskkeys-deletion-reason"));
            }
            ++returns;
            sincePress.start();
            x.key(QStringLiteral("Return"), &error);
        });
        poll.start();
        QString reason;
        const bool answered = ClsDeleBusiness::reasonAsker()(nullptr, QStringLiteral("准备删除收费№2603150001，需要确认。"),
                                                              {QStringLiteral("错误收取"), QStringLiteral("客户撤销")}, &reason);
        poll.stop();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(answered);
        QCOMPARE(reason, QStringLiteral("错误收取"));
        QCOMPARE(returns, 1);
    }

    // A save at the desk meets a business the desk kept whose outcome no look-up can tell (no
    // token kept, its day no longer in the database): the window of the desk's unsettled
    // businesses opens over the charging centre, showing it. The site manager checks the cash
    // journal, presses Alt+N (没有保存) and confirms; the choice goes to the site's log, the
    // window goes, and the business at hand, still open, is saved with Alt+S.
    void unsettledBusinessesWindowByKeys()
    {
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        SeededSite seeded(QStringLiteral("dk"));
        QVERIFY2(seeded.ok(), qPrintable(seeded.error()));
        lshDateFormat = QStringLiteral("yyMMdd");
        receiptTitle = QStringLiteral("阳光小区[收取方式]凭证");
        userRank = 102;
        BusinessResult kept;
        kept.number = DrawnNumber{QDate(2020, 1, 20), 3, lshDateFormat};
        kept.written = MoneyRow{kept.number.date, 3, 50000, QStringLiteral("押收"), Seed::flatWithMeters,
                                BusinessWriter::personName(curUser)};
        kept.savedAt = QDateTime(kept.number.date, QTime(9, 30));
        kept.outcomeUnknown = kept.tx.outcomeUnknown = true;
        QVERIFY(UnsettledBusinesses().add(UnsettledBusinesses::siteOf(QSqlDatabase::database()), kept));

        WgtMoneyCenter centre(QStringLiteral("收费中心"), nullptr);
        centre.resize(1200, 620);
        centre.show();
        QVERIFY(QTest::qWaitForWindowExposed(&centre));
        QString error;
        QVERIFY2(x.activate(&centre, &error), qPrintable(error));
        centre.radioDepositIn->setChecked(true);
        centre.lineRealCode->setText(Seed::flatWithMeters);
        centre.pbAdd->click();
        auto *frame = qobject_cast<FrmDepositCharge *>(centre.currentFrame);
        QVERIFY(frame);
        frame->chkBox->setChecked(true);
        frame->cbxItemName->setCurrentText(QStringLiteral("装修押金"));
        frame->sbxMoney->setValue(500);

        // The window, once it is up: looked at, then 没有保存 by its key.
        QStringList shownRow;
        bool pressed = false;
        bool busy = false;
        QTimer poll;
        poll.setInterval(50);
        connect(&poll, &QTimer::timeout, [&] {
            WgtUnsettledBusinesses *window = WgtUnsettledBusinesses::current();
            if (busy || pressed || !window || !window->isVisible())
                return;
            busy = true;
            if (QTest::qWaitForWindowExposed(window) && x.activate(window, &error)) {
                for (int c = 0; c < window->twBusinesses->columnCount(); ++c)
                    shownRow << window->twBusinesses->item(0, c)->text();
                XDesktop::screenshot(QStringLiteral("deskkeys-unsettled-window"));
                boxes.answer(QMessageBox::Yes);
                pressed = x.key(QStringLiteral("alt+n"), &error);
            }
            busy = false;
        });
        poll.start();
        QVERIFY2(x.key(QStringLiteral("alt+s"), &error), qPrintable(error));
        QTRY_VERIFY_WITH_TIMEOUT(pressed && !WgtUnsettledBusinesses::current(), 20000);
        poll.stop();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // The number with its date and 流水号 as the cash journal shows them.
        QCOMPARE(shownRow.mid(0, 5), (QStringList{QStringLiteral("2001200003（现金流水账中日期2020-01-20、流水号3）"),
                                                   QStringLiteral("押收"), Seed::flatWithMeters,
                                                   QStringLiteral("500.00"), QStringLiteral("2020-01-20 09:30")}));
        QVERIFY2(shownRow.at(5).contains(QStringLiteral("没有记下这笔业务的保存标记")), qPrintable(shownRow.at(5)));
        QVERIFY2(boxes.count() == 2 && boxes.boxes().first().text.contains(QStringLiteral("确认这笔业务没有保存吗")),
                 qPrintable(boxes.texts().join('\n')));
        const QStringList logged = seeded.rows(QStringLiteral("SELECT 描述 FROM log WHERE 描述 LIKE '核对未查明业务%'"));
        QCOMPARE(logged.size(), 1);
        QVERIFY2(logged.first().startsWith(QStringLiteral("核对未查明业务№2001200003,押收,1-1-0301,500.00元:确认没有保存（标记")),
                 qPrintable(logged.first()));
        // The business at hand was not saved by that press, and is still open: Alt+S saves it.
        QCOMPARE(centre.status, 1);
        QCOMPARE(frame->shownNumber(), QString());
        QVERIFY2(x.activate(&centre, &error), qPrintable(error));
        QVERIFY2(x.key(QStringLiteral("alt+s"), &error), qPrintable(error));
        QTRY_COMPARE(frame->shownNumber(), QStringLiteral("2603150001"));
        QCOMPARE(centre.status, 0);
        QVERIFY(!XDesktop::screenshot(QStringLiteral("deskkeys-unsettled-saved")).isEmpty());
    }

    // A deposit whose COMMIT answer was lost, stored by the server, stays open in the centre: the
    // look-up could not tell (no server). With the server back, the window of the desk's
    // unsettled businesses (as its menu entry opens it) finds it stored with 重新查找 (Alt+R):
    // the centre shows it under its number, closed, and the next Alt+S stores nothing.
    void lookUpAgainThenSaveByKeys()
    {
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        SeededSite seeded(QStringLiteral("dl"));
        QVERIFY2(seeded.ok(), qPrintable(seeded.error()));
        lshDateFormat = QStringLiteral("yyMMdd");
        receiptTitle = QStringLiteral("阳光小区[收取方式]凭证");
        ClsMoneyFrm::liveWait() = nullptr;
        const QString deposits = QStringLiteral("SELECT COUNT(*) FROM money WHERE 业务类型 = '押收' AND 删除时间 IS NULL");
        WgtMoneyCenter centre(QStringLiteral("收费中心"), nullptr);
        centre.resize(1200, 620);
        centre.show();
        QVERIFY(QTest::qWaitForWindowExposed(&centre));
        QString error;
        QVERIFY2(x.activate(&centre, &error), qPrintable(error));
        centre.radioDepositIn->setChecked(true);
        centre.lineRealCode->setText(Seed::flatWithMeters);
        centre.pbAdd->click();
        auto *frame = qobject_cast<FrmDepositCharge *>(centre.currentFrame);
        QVERIFY(frame);
        frame->chkBox->setChecked(true);
        frame->cbxItemName->setCurrentText(QStringLiteral("装修押金"));
        frame->sbxMoney->setValue(500);
        {
            LostCommitAnswer lose(LostCommitAnswer::Server::Committed);
            lose.noServerAfterwards();
            centre.pbSave->click();
            QVERIFY(lose.fired());
        }
        QCOMPARE(seeded.value(deposits).toInt(), 1);
        QCOMPARE(centre.status, 1);
        QVERIFY(seeded.reopenDefault());
        QPointer<WgtUnsettledBusinesses> window = WgtUnsettledBusinesses::openKept();
        QVERIFY(window);
        QCOMPARE(window->entries().size(), 1);

        QVERIFY(QTest::qWaitForWindowExposed(window));
        QVERIFY2(x.activate(window, &error), qPrintable(error));
        boxes.clear();
        QVERIFY2(x.key(QStringLiteral("alt+r"), &error), qPrintable(error));
        QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), 20000);
        QVERIFY2(boxes.count() == 1 && boxes.last().text.contains(QStringLiteral("查明已经保存")),
                 qPrintable(boxes.texts().join('\n')));
        QCOMPARE(centre.status, 0);
        QCOMPARE(frame->shownNumber(), QStringLiteral("2603150001"));
        QVERIFY(!centre.pbSave->isEnabled() && centre.pbPrint->isEnabled());
        QVERIFY(!XDesktop::screenshot(QStringLiteral("deskkeys-unsettled-found-stored")).isEmpty());

        QVERIFY2(x.activate(&centre, &error), qPrintable(error));
        QVERIFY2(x.key(QStringLiteral("alt+s"), &error), qPrintable(error));
        QTest::qWait(500);
        QCOMPARE(seeded.value(deposits).toInt(), 1);
        QCOMPARE(frame->shownNumber(), QStringLiteral("2603150001"));
    }

    // 客户中心 / 未查明的业务 opens the window of the desk's unsettled businesses by keys, with
    // the business the desk keeps; it is no modal window: the cash journal opens beside it by
    // keys, and both stay.
    void unsettledWindowFromItsMenuBesideTheJournal()
    {
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        SeededSite seeded(QStringLiteral("dm"));
        QVERIFY2(seeded.ok(), qPrintable(seeded.error()));
        lshDateFormat = QStringLiteral("yyMMdd");
        BusinessResult kept;
        kept.number = DrawnNumber{QDate(2020, 1, 20), 3, lshDateFormat};
        kept.written = MoneyRow{kept.number.date, 3, 50000, QStringLiteral("押收"), Seed::flatWithMeters,
                                BusinessWriter::personName(curUser)};
        kept.savedAt = QDateTime(kept.number.date, QTime(9, 30));
        kept.outcomeUnknown = kept.tx.outcomeUnknown = true;
        QVERIFY(UnsettledBusinesses().add(UnsettledBusinesses::siteOf(QSqlDatabase::database()), kept));

        MainWindow w;
        QVERIFY(showLoggedIn(w));
        QMetaObject::invokeMethod(&w, "updateMenuByRank");
        QMdiArea *area = w.mdi();
        QString error;
        // 客户中心: its first entry is 收费中心, the next 未查明的业务.
        QVERIFY2(x.key(QStringLiteral("alt+3"), &error), qPrintable(error));
        QTRY_VERIFY(QApplication::activePopupWidget());
        QVERIFY2(x.key(QStringLiteral("Down"), &error) && x.key(QStringLiteral("Return"), &error), qPrintable(error));
        QTRY_VERIFY(WgtUnsettledBusinesses::current() && WgtUnsettledBusinesses::current()->isVisible());
        QPointer<WgtUnsettledBusinesses> window = WgtUnsettledBusinesses::current();
        QCOMPARE(window->entries().size(), 1);
        QCOMPARE(window->twBusinesses->item(0, 0)->text(), QStringLiteral("2001200003（现金流水账中日期2020-01-20、流水号3）"));
        auto *unsettledSub = qobject_cast<QMdiSubWindow *>(window->parentWidget());
        QVERIFY(unsettledSub && area->subWindowList().contains(unsettledSub));

        // 统计查询: 浏览业务台账, then 浏览现金流水账.
        QVERIFY2(x.key(QStringLiteral("alt+2"), &error), qPrintable(error));
        QTRY_VERIFY(QApplication::activePopupWidget());
        QVERIFY2(x.key(QStringLiteral("Down"), &error) && x.key(QStringLiteral("Return"), &error), qPrintable(error));
        QTRY_COMPARE(area->subWindowList().size(), 2);
        QTRY_VERIFY(area->activeSubWindow() && area->activeSubWindow() != unsettledSub);
        QCOMPARE(area->activeSubWindow()->windowTitle(), QStringLiteral("浏览现金流水账"));
        QVERIFY(window && window->isVisible());
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(!XDesktop::screenshot(QStringLiteral("deskkeys-unsettled-beside-journal")).isEmpty());
        area->closeAllSubWindows();
    }

    // A sheet read into the property import screen with its key (Alt+F, the file chosen in the
    // dialog) is on the screen at once: the grid shows its cells without being scrolled or
    // clicked.
    void importedSheetIsShown()
    {
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        ReportSite site;
        QVERIFY2(site.built(), qPrintable(site.error() + site.buildError()));
        MainWindow w;
        QVERIFY(showLoggedIn(w));
        QPointer<QMdiSubWindow> sub = MainWindowTest::openFromMenu(w, QStringLiteral("房产信息批量导入"));
        QVERIFY(sub);
        sub->showMaximized();
        auto *grid = sub->widget()->findChild<QTableView *>();
        QVERIFY(grid);
        QAbstractItemModel *cells = grid->model();
        const auto text = [cells](int row, int column) {
            return cells->index(row, column).data().toString();
        };
        QTRY_VERIFY(QTest::qWaitForWindowExposed(sub));
        // The grid's first rows as the X server shows them (the progress bar of the reading
        // stands in the middle of the grid, below them).
        auto shown = [grid] {
            QCoreApplication::processEvents();
            const QPoint at = grid->viewport()->mapToGlobal(QPoint(0, 0));
            return QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), grid->viewport()->width(), 60).toImage();
        };
        QTest::qWait(300);
        const QImage before = shown();

        FileAnswers answer(QStringLiteral(VARNEK_SOURCE_DIR "/tests/platform/data/import.xlsx"));
        QString error;
        QVERIFY2(x.activate(sub, &error), qPrintable(error));
        sub->widget()->findChild<QPushButton *>(QStringLiteral("pbFile"))->setFocus();
        QVERIFY2(x.key(QStringLiteral("alt+f"), &error), qPrintable(error));
        QTRY_VERIFY(cells->rowCount() > 1);
        QCOMPARE(boxes.count(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(shown() != before, 3000);
        QVERIFY(!XDesktop::screenshot(QStringLiteral("deskkeys-import-read")).isEmpty());

        // A sheet under the screen's own titles, read, a floor typed over with a letter, Alt+S:
        // the mark of a cell read from a workbook is shown red as well.
        answer.otherwise = QStringLiteral(VARNEK_SOURCE_DIR "/tests/property/data/realtyimport.xlsx");
        sub->widget()->findChild<QPushButton *>(QStringLiteral("pbFile"))->setFocus();
        QVERIFY2(x.key(QStringLiteral("alt+f"), &error), qPrintable(error));
        QTRY_COMPARE(cells->rowCount(), 2);
        int readFloor = -1;
        for (int c = 0; c < cells->columnCount(); ++c)
            if (cells->headerData(c, Qt::Horizontal).toString() == QStringLiteral("楼层"))
                readFloor = c;
        QVERIFY(readFloor >= 0);
        grid->setFocus();
        grid->setCurrentIndex(cells->index(0, readFloor));
        QVERIFY2(x.type(QStringLiteral("x"), &error), qPrintable(error));
        QVERIFY2(x.key(QStringLiteral("Return"), &error), qPrintable(error));
        QTRY_COMPARE(text(0, readFloor), QStringLiteral("x"));
        QVERIFY2(x.key(QStringLiteral("Tab"), &error), qPrintable(error));   // on to the next cell
        QTRY_COMPARE(grid->currentIndex().column(), readFloor + 1);
        QVERIFY2(x.key(QStringLiteral("alt+s"), &error), qPrintable(error));
        QTRY_COMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text, QStringLiteral("数据检查发现错误，已经用红色标注，导入中止!\n第1行房产编号“f-1”位数错误"));
        auto readFloorShown = [grid, readFloor] {
            QCoreApplication::processEvents();
            const QRect cell = grid->visualRect(grid->model()->index(0, readFloor));
            const QPoint at = grid->viewport()->mapToGlobal(cell.center() + QPoint(0, cell.height() / 3));
            return QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), 1, 1).toImage().pixelColor(0, 0);
        };
        QTRY_COMPARE_WITH_TIMEOUT(readFloorShown(), QColor(Qt::red), 3000);
        QVERIFY(!XDesktop::screenshot(QStringLiteral("deskkeys-import-read-marked")).isEmpty());
        boxes.clear();

        // The template again, a code typed into its row, Alt+S: the check marks the empty
        // 楼层 and 计费面积 red, and the screen shows them red.
        sub->widget()->findChild<QPushButton *>(QStringLiteral("pbModel"))->click();
        QStringList titles;
        for (int c = 0; c < cells->columnCount(); ++c)
            titles << cells->headerData(c, Qt::Horizontal).toString();
        const int code = titles.indexOf(QStringLiteral("房产编号"));
        const int floor = titles.indexOf(QStringLiteral("楼层"));
        QVERIFY(code >= 0 && floor >= 0);
        grid->setFocus();
        grid->setCurrentIndex(cells->index(0, code));
        QVERIFY2(x.type(QStringLiteral("A1"), &error), qPrintable(error));
        QVERIFY2(x.key(QStringLiteral("Return"), &error), qPrintable(error));
        QTRY_COMPARE(text(0, code), QStringLiteral("A1"));
        grid->scrollTo(cells->index(0, floor));
        QVERIFY2(x.key(QStringLiteral("alt+s"), &error), qPrintable(error));
        QTRY_COMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text, QStringLiteral("数据检查发现错误，已经用红色标注，导入中止!\n第1行房产类型为空"));
        QCOMPARE(cells->index(0, floor).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(Qt::red));
        auto floorShown = [grid, floor] {
            QCoreApplication::processEvents();
            const QRect cell = grid->visualRect(grid->model()->index(0, floor));
            const QPoint at = grid->viewport()->mapToGlobal(cell.center());
            return QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), 1, 1).toImage().pixelColor(0, 0);
        };
        QTRY_COMPARE_WITH_TIMEOUT(floorShown(), QColor(Qt::red), 3000);
        QVERIFY(!XDesktop::screenshot(QStringLiteral("deskkeys-import-marked")).isEmpty());
        w.mdi()->closeAllSubWindows();
    }

    // 房产入住登记 in 修改, as a user works it: the code typed and Return, Alt+M, the area typed;
    // meanwhile another desk adds a property type that comes first in the type box, and the
    // keep-alive replaces the lost session. The meter table still shows the property's meter and
    // Alt+S stores the area with the meter and its opening reading kept.
    void renewalUnderTheRegistration()
    {
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        ReportSite site;
        QVERIFY2(site.built(), qPrintable(site.error() + site.buildError()));
        QVERIFY(site.insert("meter", {{"房产编号", "1-1-103"}, {"仪表名称", "水表"}, {"安装位置", "厨房"}}));
        QVERIFY(site.insert("meterbalance", {{"房产编号", "1-1-103"}, {"仪表名称", "水表"}, {"安装位置", "厨房"},
                                             {"抄表日期", QDate(2026, 1, 1)}, {"表显数字", 250}, {"抄表方式", "登记"},
                                             {"收取日期", QDate(2026, 1, 1)}, {"流水号", 0}}));
        MainWindow w;
        QVERIFY(showLoggedIn(w));
        QPointer<QMdiSubWindow> sub = MainWindowTest::openFromMenu(w, QStringLiteral("房产入住登记"));
        QVERIFY(sub);
        sub->showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(sub));
        QString error;
        QVERIFY2(x.activate(sub, &error), qPrintable(error));
        QWidget *form = sub->widget();
        auto *code = form->findChild<QLineEdit *>(QStringLiteral("lineRealCode"));
        auto *meters = form->findChild<QTableWidget *>(QStringLiteral("tableWgtMeter"));
        auto *area = form->findChild<QLineEdit *>(QStringLiteral("line计费面积"));
        QVERIFY(code && meters && area);
        code->setFocus();
        QTRY_VERIFY(code->hasFocus());
        QVERIFY2(x.type(QStringLiteral("1-1-103"), &error), qPrintable(error));
        QVERIFY2(x.key(QStringLiteral("Return"), &error), qPrintable(error));
        QTRY_VERIFY(meters->item(0, 0) && meters->item(0, 0)->text() == QStringLiteral("水表"));
        QVERIFY2(x.key(QStringLiteral("alt+m"), &error), qPrintable(error));
        QTRY_VERIFY(area->isEnabled());
        area->setFocus();
        QTRY_VERIFY(area->hasFocus());
        area->selectAll();
        QVERIFY2(x.type(QStringLiteral("88"), &error), qPrintable(error));
        QTRY_COMPARE(area->text(), QStringLiteral("88"));

        QVERIFY(site.exec(QStringLiteral("INSERT INTO realtype (`房产类型`,`编码规则`,`序号`) VALUES ('仓库','区-号',0)")));
        QVERIFY2(KillPoint::killSession(QSqlDatabase::database(), &error), qPrintable(error));
        QVERIFY(QMetaObject::invokeMethod(&w, "slotReopenDatabase"));
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text, DbSession::reconnectedMessage());
        QCoreApplication::processEvents();
        QCOMPARE(meters->item(0, 0) ? meters->item(0, 0)->text() : QString(), QStringLiteral("水表"));
        QCOMPARE(meters->item(0, 1) ? meters->item(0, 1)->text() : QString(), QStringLiteral("厨房"));
        QVERIFY(!XDesktop::screenshot(QStringLiteral("deskkeys-renewal-registration-edit")).isEmpty());

        QVERIFY2(x.activate(sub, &error), qPrintable(error));
        area->setFocus();
        QVERIFY2(x.key(QStringLiteral("alt+s"), &error), qPrintable(error));
        QTRY_VERIFY(code->isEnabled());   // back in browse mode: saved
        QCOMPARE(boxes.count(), 2);
        QCOMPARE(boxes.last().text, QStringLiteral("房产1-1-103修改保存成功！"));
        QCOMPARE(site.value(QStringLiteral("SELECT `计费面积` FROM realty WHERE `房产编号`='1-1-103'")).toDouble(), 88.0);
        QCOMPARE(site.rows(QStringLiteral("SELECT `仪表名称`,`安装位置`,`表显数字` FROM meterbalance WHERE `房产编号`='1-1-103'")),
                 QStringList{"水表|厨房|250"});
        // It had no customer, and has none now (none without a name).
        QCOMPARE(site.value(QStringLiteral("SELECT COUNT(*) FROM customer WHERE `房产编号`='1-1-103'")).toInt(), 0);
        QVERIFY(!XDesktop::screenshot(QStringLiteral("deskkeys-renewal-registration-saved")).isEmpty());
        w.mdi()->closeAllSubWindows();
    }

    // 建立公司 stopped by the user: in 管理物业公司 the user presses 增加, types the code and the
    // name and presses Alt+S; the company's CREATE DATABASE is held on its way (a slow link), the
    // wait window comes and the user clicks 停止等待. The creation ends there, what it made is
    // removed on a session of its own (the database the held statement would make cannot come
    // either: the stopped session is ended first), and the box says that the user stopped
    // waiting and that the company was not created.
    void companyCreationStoppedByTheUser()
    {
        TempWorkDir dir;
        SiteFixture site(QStringLiteral("dk"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        InstallSettings settings = installSettings();
        settings.accountPasswordPrefix = QStringLiteral("Dk7");
        setInstallSettings(settings);
        StopLink link;
        QVERIFY2(link.ok(), qPrintable(link.error()));
        MsgBoxRecorder boxes;
        MainWindow w;
        QVERIFY(showLoggedIn(w));
        userRank = 0;
        curUser = QStringLiteral("root");
        QPointer<QMdiSubWindow> sub = MainWindowTest::openFromMenu(w, QStringLiteral("管理物业公司"));
        QVERIFY(sub);
        sub->showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(sub));
        QString error;
        QVERIFY2(x.activate(sub, &error), qPrintable(error));
        QWidget *form = sub->widget();
        auto *add = form->findChild<QPushButton *>(QStringLiteral("pbAdd"));
        auto *name = form->findChild<QLineEdit *>(QStringLiteral("lineName"));
        QVERIFY(add && name);
        QVERIFY2(x.click(add, add->rect().center(), &error), qPrintable(error));
        QTRY_VERIFY(name->isEnabled());
        QLineEdit *code = nullptr;
        for (QLineEdit *e : form->findChildren<QLineEdit *>())
            if (e != name && e->isEnabled() && e->maxLength() == 6)
                code = e;
        QVERIFY(code);
        QTRY_VERIFY(code->hasFocus());
        const QString typed = TestDb::uniqueCode(QStringLiteral("ds"), 6);
        const QString database = SiteNames::companyDbFor(typed);
        QVERIFY2(x.type(typed, &error), qPrintable(error));
        QVERIFY2(x.key(QStringLiteral("Tab"), &error), qPrintable(error));
        QTRY_VERIFY(name->hasFocus());
        QVERIFY2(x.type(QStringLiteral("Stopped Co"), &error), qPrintable(error));
        QTRY_COMPARE(code->text(), typed);

        link.link().holdNext((QStringLiteral("CREATE DATABASE ") + sqlIdent(database)
                              + QStringLiteral(" DEFAULT CHARACTER SET utf8mb4")).toUtf8(), 30000);
        // The user waits for the window and clicks 停止等待.
        QString waitText;
        QTimer watch;
        watch.setInterval(50);
        connect(&watch, &QTimer::timeout, this, [&]() {
            for (QWidget *top : QApplication::topLevelWidgets()) {
                auto *window = qobject_cast<WaitWindow *>(top);
                if (!window || !window->isVisible() || !window->pbStop->isEnabled() || !waitText.isEmpty())
                    continue;
                waitText = window->labWhat->text();
                watch.stop();
                XDesktop::screenshot(QStringLiteral("deskkeys-company-creation-waiting"));
                x.click(window->pbStop, window->pbStop->rect().center(), nullptr);
            }
        });
        watch.start();
        QVERIFY2(x.key(QStringLiteral("alt+s"), &error), qPrintable(error));
        QTRY_VERIFY_WITH_TIMEOUT(boxes.count() > 0, 30000);
        QVERIFY(link.link().held());
        QVERIFY2(!waitText.isEmpty(), "no wait window came");
        const QString told = boxes.last().text;
        qInfo("the window said: %s; the box: %s", qPrintable(waitText), qPrintable(told));
        QVERIFY2(told.contains(DbWait::stoppedText()) && told.contains(QStringLiteral("公司没有建立")), qPrintable(told));
        QVERIFY2(!told.contains(QStringLiteral("连接恢复后")), qPrintable(told));
        QSqlQuery left(site.db());
        QVERIFY(left.exec(QStringLiteral("SELECT COUNT(*) FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = '%1'").arg(database))
                && left.next());
        QCOMPARE(left.value(0).toInt(), 0);
        QVERIFY(left.exec(QStringLiteral("SELECT COUNT(*) FROM mysql.user WHERE User = '%1'").arg(database)) && left.next());
        QCOMPARE(left.value(0).toInt(), 0);
        QVERIFY(!XDesktop::screenshot(QStringLiteral("deskkeys-company-creation-stopped")).isEmpty());
        w.mdi()->closeAllSubWindows();
        // The next action renews the session and says why it was given up.
        boxes.clear();
        DbSession::ensureDefault();
    }

    // With the server stopped, F3 (or 收费中心 chosen from its menu by keys) says in one box that
    // the charging centre did not open and why: also while the centre is open with a code typed
    // into it, which the box takes the focus from (a look-up of its own would say the same
    // again), and the menu's own check of the session says nothing over it.
    void centreRefusedInOneBox_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::newRow("F3") << QStringLiteral("F3");
        QTest::newRow("menu") << QStringLiteral("alt+3 Return");
    }
    void centreRefusedInOneBox()
    {
        QFETCH(QString, keys);
        TempWorkDir dir;
        SeededSite seeded(QStringLiteral("dl"));
        QVERIFY2(seeded.ok(), qPrintable(seeded.error()));
        std::unique_ptr<MsgBoxRecorder> quietEnd;   // answers what the window's end says
        MainWindow w;
        QVERIFY(showLoggedIn(w));
        QPointer<QMdiSubWindow> sub;
        {
            MsgBoxRecorder quiet;
            sub = MainWindowTest::openFromMenu(w, QStringLiteral("收费中心"));
        }
        QVERIFY(sub);
        auto *centre = qobject_cast<WgtMoneyCenter *>(sub->widget());
        QVERIFY(centre);
        QString error;
        QVERIFY2(x.activate(&w, &error), qPrintable(error));
        centre->lineRealCode->setFocus();
        QTRY_VERIFY(centre->lineRealCode->hasFocus());
        QVERIFY2(x.type(QStringLiteral("1-1-10"), &error), qPrintable(error));
        QTRY_COMPARE(centre->lineRealCode->text(), QStringLiteral("1-1-10"));

        // The server stops: the session goes, and nothing answers at its address.
        QSqlDatabase db = QSqlDatabase::database();
        const int port = db.port();
        QVERIFY2(KillPoint::killSession(db, &error), qPrintable(error));
        db.setPort(1);
        const auto serverBack = qScopeGuard([&]() {
            quietEnd.reset(new MsgBoxRecorder);
            db.setPort(port);
            DbSession::ensureDefault();
            w.mdi()->closeAllSubWindows();
        });
        {
            BoxesByKeys boxes(x, QStringLiteral("deskkeys-centre-refused-") + QString::fromUtf8(QTest::currentDataTag()));
            for (const QString &key : keys.split(QLatin1Char(' '))) {
                QVERIFY2(x.key(key, &error), qPrintable(error));
                // A menu is chosen from once it shows.
                if (key.startsWith(QLatin1String("alt+")))
                    QTRY_VERIFY(QApplication::activePopupWidget() || !boxes.texts.isEmpty());
            }
            QTRY_VERIFY(!boxes.texts.isEmpty());
            // Any further box would come while the first one is answered, or right after it.
            QTest::qWait(1500);
            QVERIFY2(boxes.texts.size() == 1, qPrintable(boxes.texts.join(QStringLiteral("\n"))));
            QCOMPARE(boxes.texts.first(), QStringLiteral("“收费中心”没有打开。") + DbSession::lostMessage());
        }
        QCOMPARE(w.mdi()->subWindowList().size(), 1);
    }

    // A still-initial password: the change screen opens as a window of its own over the main
    // window; the user types the old password, Return, the new one twice, each with Return, and
    // a last Return presses 确认.
    void forcedPasswordChangeByReturn()
    {
        QSqlDatabase setup = TestDb::openNamed(QLatin1String(setupConnection));
        QVERIFY2(setup.isOpen(), qPrintable(TestDb::facts().error));
        setInstallSettings(InstallSettings());
        QString err;
        company = TestDb::createCompany(TestDb::uniqueCode(QStringLiteral("dk")), QStringLiteral("按键测试公司"), &err);
        QVERIFY2(!company.isEmpty(), qPrintable(err));
        site = TestDb::createSite(company, QStringLiteral("s01"), &err);
        QVERIFY2(!site.isEmpty(), qPrintable(err));
        QSqlQuery q(setup);
        QVERIFY(q.exec(QStringLiteral("UPDATE %1 SET `变量值` = 'Yes' WHERE `变量名` = '缺省密码强制修改'")
                           .arg(sqlIdent(site, QStringLiteral("variable")))));
        q.prepare(QStringLiteral("INSERT INTO %1 (小区,姓名,权限,密码) VALUES ('所有小区','张三',1,?)")
                      .arg(sqlIdent(company, QStringLiteral("user"))));
        q.addBindValue(md5Hex(QStringLiteral("802413")));
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));

        TempWorkDir dir;
        MsgBoxRecorder boxes;
        MainWindow w;
        QVERIFY(showMainWindow(w));
        // The login is done by the test's own connection, as a company manager.
        QVERIFY2(TestDb::openDefault(company, &err), qPrintable(err));
        curUser = QStringLiteral("张三");
        userRank = 1;
        companyDb = company;
        siteDb.clear();
        QPointer<QWidget> login = w.mdi()->subWindowList().first()->widget();
        w.mdi()->subWindowList().first()->close();
        QTRY_VERIFY(login.isNull());

        QTRY_VERIFY(passwordChange());
        QPointer<QWidget> change = passwordChange();
        QVERIFY(QTest::qWaitForWindowExposed(change));
        QString error;
        QVERIFY2(x.activate(change, &error), qPrintable(error));
        auto *oldField = change->findChild<QLineEdit *>(QStringLiteral("lineOldPWD"));
        auto *newField = change->findChild<QLineEdit *>(QStringLiteral("lineNewPWD"));
        auto *confirmField = change->findChild<QLineEdit *>(QStringLiteral("lineConfirmPWD"));
        auto *yes = change->findChild<QPushButton *>(QStringLiteral("pbYes"));
        QVERIFY(oldField && newField && confirmField && yes);
        QTRY_VERIFY(oldField->hasFocus());

        QVERIFY2(x.type(QStringLiteral("802413"), &error), qPrintable(error));
        QVERIFY2(x.key(QStringLiteral("Return"), &error), qPrintable(error));
        QTRY_VERIFY(newField->hasFocus());
        QVERIFY2(x.type(QStringLiteral("neu123"), &error), qPrintable(error));
        QVERIFY2(x.key(QStringLiteral("Return"), &error), qPrintable(error));
        QTRY_VERIFY(confirmField->hasFocus());
        QVERIFY2(x.type(QStringLiteral("neu123"), &error), qPrintable(error));
        QVERIFY2(x.key(QStringLiteral("Return"), &error), qPrintable(error));
        QTRY_VERIFY(yes->hasFocus());
        QCOMPARE(oldField->text(), QStringLiteral("802413"));
        QCOMPARE(newField->text(), QStringLiteral("neu123"));
        QCOMPARE(confirmField->text(), QStringLiteral("neu123"));
        QVERIFY(!XDesktop::screenshot(QStringLiteral("deskkeys-password-change")).isEmpty());

        // The change is told in a box, and the forced window goes by itself.
        QVERIFY2(x.key(QStringLiteral("Return"), &error), qPrintable(error));
        QTRY_VERIFY(change.isNull() || !change->isVisible());
        QSqlQuery stored(setup);
        QVERIFY(stored.exec(QStringLiteral("SELECT 密码 FROM %1 WHERE 姓名 = '张三'").arg(sqlIdent(company, QStringLiteral("user"))))
                && stored.next());
        QCOMPARE(stored.value(0).toString(), md5Hex(QStringLiteral("neu123")));
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("密码修改成功！")});
    }
};

namespace {

int deskKeysMain(int argc, char **argv)
{
    XDesktop desktop;
    QString error;
    desktop.start(&error);   // without it the application stays on the platform it was given
    QApplication app(argc, argv);
    initTestEnvironment();
    TestDeskKeys tc(desktop, error);
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

} // namespace

VARNEK_TEST_ENTRY(deskKeysMain)
#include "tst_deskkeys.moc"
