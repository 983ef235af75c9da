// Site information: every settings row of the current site, whatever its category, in the
// order of 序号, read once; nothing without a site.
#include <QtTest>

#include "admin/wgtaboutsite.h"
#include "foundation/appstate.h"
#include "connection/sqlnames.h"
#include "sitefixture.h"
#include "testdb.h"
#include "mainwindowtest.h"
#include "testenv.h"
#include "shell/mainwindow.h"

#include <QMdiSubWindow>
#include <QStatusBar>

using MainWindowTest::openFromMenu;

class TestAboutSite : public QObject
{
    Q_OBJECT

private:
    SiteFixture m_fixture{QStringLiteral("ab")};
    QString m_company;
    QString m_site;

    static QStringList shown(WgtAboutSite &w)
    {
        auto *view = w.findChild<QTableView *>("tableView");
        QStringList out;
        for (int r = 0; r < view->model()->rowCount(); ++r)
            out << view->model()->index(r, 0).data().toString() + QLatin1Char('=')
                       + view->model()->index(r, 1).data().toString();
        return out;
    }

    static QStringList expected(const QString &db)
    {
        QSqlQuery q;
        QStringList out;
        if (!q.exec(QStringLiteral("SELECT `变量名`,`变量值` FROM %1 ORDER BY `序号`").arg(sqlIdent(db, "variable"))))
            return {q.lastError().text()};
        while (q.next())
            out << q.value(0).toString() + QLatin1Char('=') + q.value(1).toString();
        return out;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_fixture.ok(), qPrintable(m_fixture.error()));
        m_company = m_fixture.companyDb();
        m_site = m_fixture.siteDb();
        QVERIFY2(m_fixture.exec(QStringLiteral("INSERT INTO %1 (`类别`,`变量名`,`变量值`,`序号`) VALUES "
                                               "('系统','测试首项','最前',-5),('其他','测试末项','最后',100000)")
                                    .arg(sqlIdent(m_site, "variable"))),
                 qPrintable(m_fixture.error()));
    }

    void cleanupTestCase()
    {
        siteDb.clear();
    }

    void listsEveryRowInOrder()
    {
        siteDb = m_site;
        WgtAboutSite w(nullptr);
        const QStringList rows = shown(w);
        QVERIFY(rows.size() > 2);
        QCOMPARE(rows, expected(m_site));
        QCOMPARE(rows.first(), QStringLiteral("测试首项=最前"));
        QCOMPARE(rows.last(), QStringLiteral("测试末项=最后"));
        auto *view = w.findChild<QTableView *>("tableView");
        QCOMPARE(view->columnWidth(0), 150);
        QVERIFY(view->horizontalHeader()->isHidden());
        QVERIFY(view->verticalHeader()->isHidden());

        // Read once: a change while the window is open shows only in the next window.
        QString err;
        QVERIFY2(TestDb::exec(QStringLiteral("UPDATE %1 SET `变量值`='已改' WHERE `变量名`='测试末项'")
                                  .arg(sqlIdent(m_site, "variable")),
                              &err),
                 qPrintable(err));
        QCOMPARE(shown(w).last(), QStringLiteral("测试末项=最后"));
        WgtAboutSite next(nullptr);
        QCOMPARE(shown(next).last(), QStringLiteral("测试末项=已改"));
    }

    void emptyWithoutSite()
    {
        siteDb.clear();
        WgtAboutSite w(nullptr);
        QCOMPARE(shown(w), QStringList());
        // A site that cannot be read says so in the status line, in the one translation.
        QStatusBar bar;
        mainStatusBar = &bar;
        siteDb = m_company + QStringLiteral("!nosuchsite");
        WgtAboutSite missing(nullptr);
        mainStatusBar = nullptr;
        QCOMPARE(shown(missing), QStringList());
        QCOMPARE(bar.currentMessage(), QStringLiteral("读取小区设置失败：数据表“variable”不存在，运行失败！"));
    }

    void okClosesTheHolder()
    {
        siteDb = m_site;
        QWidget holder;
        auto *w = new WgtAboutSite(&holder);
        holder.show();
        QTest::mouseClick(w->findChild<QPushButton *>("pbOk"), Qt::LeftButton);
        QVERIFY(!holder.isVisible());
    }

    void openedFromMainWindow()
    {
        TempWorkDir dir;
        MsgBoxRecorder boxes;   // outlives the window, whose closing writes the exit log row
        curUser = QStringLiteral("测试员");
        MainWindow w;
        QString err;
        QVERIFY2(TestDb::openDefault(m_site, &err), qPrintable(err));
        siteDb = m_site;
        QMdiSubWindow *sub = openFromMenu(w, QStringLiteral("关于当前小区"));
        QVERIFY(sub);
        auto *screen = qobject_cast<WgtAboutSite *>(sub->widget());
        QVERIFY(screen);
        QCOMPARE(screen->windowTitle(), QStringLiteral("关于当前小区 - s1"));
        QCOMPARE(shown(*screen), expected(m_site));
    }
};

VARNEK_TEST_MAIN(TestAboutSite)
#include "tst_aboutsite.moc"
