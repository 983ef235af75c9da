// Every window that shows rows read from the server, open with its rows when the session is lost
// and another window's action replaces it: no window paints from a statement of the closed
// session (the client library crashes on one). A report view has dropped its rows and says so
// over the table until its 查询; a window that edits or acts on rows holds them, and the renewal
// leaves them exactly as they were (nothing read again, no reset).
#include "killpoint.h"
#include "mainwindowtest.h"
#include "reportsite.h"
#include "testenv.h"

#include "charging/wgtmoneycenter.h"
#include "foundation/appstate.h"
#include "connection/dbsession.h"
#include "foundation/frmlistcheck.h"
#include "foundation/heldrowsmodel.h"
#include "foundation/mygroupboxdate.h"
#include "foundation/mysqltablemodel.h"
#include "foundation/sessionmodels.h"
#include "connection/sqlnames.h"
#include "shell/mainwindow.h"

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlDatabase>
#include <QSqlQueryModel>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

// The model a view shows, through any proxies.
const QAbstractItemModel *sourceOf(const QAbstractItemView *v)
{
    const QAbstractItemModel *m = v->model();
    while (auto *proxy = qobject_cast<const QAbstractProxyModel *>(m))
        m = proxy->sourceModel();
    return m;
}

// A model over a statement of its session (it lets go of it at a renewal).
bool overAStatement(const QAbstractItemView *v)
{
    return qobject_cast<const QSqlQueryModel *>(sourceOf(v)) != nullptr;
}

// A model that holds the rows it read.
bool holdsRows(const QAbstractItemView *v)
{
    const QAbstractItemModel *m = sourceOf(v);
    return qobject_cast<const HeldRowsModel *>(m) || qobject_cast<const MySqlTableModel *>(m);
}

// The views of a window that show rows read from the server now.
QList<QAbstractItemView *> viewsWithRows(QWidget *w)
{
    QList<QAbstractItemView *> views;
    for (QAbstractItemView *v : w->findChildren<QAbstractItemView *>())
        if (!qobject_cast<QHeaderView *>(v) && (overAStatement(v) || holdsRows(v)) && v->model()->rowCount() > 0)
            views << v;
    return views;
}

// Every cell of a model as text, row by row.
QStringList cells(const QAbstractItemModel *m)
{
    QStringList rows;
    for (int row = 0; row < m->rowCount(); ++row) {
        QStringList r;
        for (int column = 0; column < m->columnCount(); ++column)
            r << m->data(m->index(row, column)).toString();
        rows << r.join('|');
    }
    return rows;
}

bool saysRowsAreGone(QAbstractItemView *v)
{
    for (QLabel *l : v->viewport()->findChildren<QLabel *>())
        if (l->isVisible() && l->text() == SessionModels::droppedNotice())
            return true;
    return false;
}

void clickIfThere(QWidget *w, const QString &name)
{
    for (QPushButton *b : w->findChildren<QPushButton *>(name))
        if (b->isVisible() && b->isEnabled())
            b->click();
}

} // namespace

class TestSessionWindows : public QObject
{
    Q_OBJECT

private slots:
    void windowsAfterAReconnect()
    {
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        ReportSite site;
        QVERIFY2(site.built(), qPrintable(site.error() + site.buildError()));
        QVERIFY2(site.addPauseList(), qPrintable(site.error()));
        QVERIFY(site.insert("pauselist", {{"房产编号", "1-1-101"}, {"暂停日期", "2026-02-01"}}));
        // A meter changed after its last reading, an offer, a user of the site: rows for the
        // windows that list them.
        QVERIFY(site.insert("meterbalance", {{"房产编号", "1-1-102"}, {"仪表名称", "水表"}, {"抄表日期", QDate(2026, 3, 10)},
                                             {"表显数字", 5}, {"抄表方式", "更换"}}));
        QVERIFY(site.insert("inexpensive", {{"费用名称", "物业费"}, {"优惠活动", "1/12"}, {"启用", "Y"}}));
        QVERIFY(site.exec(QStringLiteral("INSERT INTO %1 (`小区`, `姓名`, `权限`) VALUES (?, '张三', 103)")
                              .arg(sqlIdent(site.companyDb(), QStringLiteral("user"))),
                          {site.siteCode()}));
        const QString company = companyDb;
        const QString siteName = siteDb;
        MainWindow w;
        MainWindowTest::closeLogin(w);
        QVERIFY(site.reopenDefault());   // the abandoned login closed it
        companyDb = company;
        siteDb = siteName;
        userRank = 102;
        hasPauseList = true;
        w.resize(1600, 1000);
        w.show();

        // Every entry whose window reads rows into a model; each shows rows here.
        const char *const entries[] = {
            "浏览现金流水账",   "浏览业务台账",   "欠费提醒",       "当月水电费公示", "查询押金",
            "浏览预存费用",     "浏览仪表数据",   "浏览仪表更换记录", "生成年度抄表本", "浏览暂停记录",
            "房产信息查询",     "浏览小区日志",   "浏览管理公司日志", "管理用户",       "关于当前小区",
            "房产类型管理",     "费用类型管理",   "收费标准管理",   "优惠活动管理",   "银行代收按户开关",
            "数据修改工具",     "房产入住登记",   "房产暂停与恢复", "收费中心",
        };
        QMap<QMdiSubWindow *, QString> titles;
        for (const char *entry : entries) {
            const QString text = QString::fromUtf8(entry);
            QMdiSubWindow *sub = MainWindowTest::openFromMenu(w, text);
            QVERIFY2(sub, entry);
            QWidget *screen = sub->widget();
            titles.insert(sub, text);
            for (MyGroupBoxDate *dates : screen->findChildren<MyGroupBoxDate *>()) {
                dates->dateFrom->setDate(QDate(2025, 1, 1));
                dates->dateTo->setDate(QDate(2026, 12, 31));
            }
            for (FrmListCheck *fees : screen->findChildren<FrmListCheck *>())
                fees->setAllChecked(true);
            // The editors that read a table once a choice is made: the first choice.
            if (text == QStringLiteral("收费标准管理") || text == QStringLiteral("银行代收按户开关")
                || text == QStringLiteral("数据修改工具")) {
                const QList<QRadioButton *> choices = screen->findChildren<QRadioButton *>(
                    text == QStringLiteral("数据修改工具") ? QStringLiteral("realty") : QString());
                QVERIFY2(!choices.isEmpty(), entry);
                choices.first()->click();
            }
            for (const char *name : {"pbView", "pbViewChanged", "pbMake"})
                clickIfThere(screen, QLatin1String(name));
            if (auto *centre = qobject_cast<WgtMoneyCenter *>(screen)) {
                // 押退: the deposits of the property are listed in the frame.
                centre->radioDepositOut->setChecked(true);
                centre->lineRealCode->setText(QStringLiteral("1-1-101"));
                centre->pbAdd->click();
            }
            if (text == QStringLiteral("房产暂停与恢复")) {
                auto *code = screen->findChild<QLineEdit *>(QStringLiteral("lineCode"));
                QVERIFY(code);
                code->setText(QStringLiteral("1-1-101"));
                code->setModified(true);
                emit code->editingFinished();
            }
            // The summaries of the two ledgers are windows of their own.
            if (text == QStringLiteral("浏览现金流水账") || text == QStringLiteral("浏览业务台账"))
                clickIfThere(screen, QStringLiteral("pbSum"));
            QVERIFY2(!viewsWithRows(screen).isEmpty(), entry);
        }
        // The summaries opened as sub-windows of their own: they count too.
        QList<QPair<QMdiSubWindow *, QAbstractItemView *>> shown;
        for (QMdiSubWindow *sub : w.mdi()->subWindowList())
            for (QAbstractItemView *v : viewsWithRows(sub->widget()))
                shown << qMakePair(sub, v);
        int summaries = 0;
        for (QMdiSubWindow *sub : w.mdi()->subWindowList())
            if (!titles.contains(sub) && !viewsWithRows(sub->widget()).isEmpty())
                ++summaries;
        QCOMPARE(summaries, 2);

        // A model that holds its rows is not reset, and shows the same cells afterwards.
        std::vector<std::unique_ptr<QSignalSpy>> resets;
        QList<QStringList> before;
        for (const auto &p : shown) {
            resets.emplace_back(new QSignalSpy(p.second->model(), &QAbstractItemModel::modelReset));
            before << cells(p.second->model());
        }

        // The session goes; the property list's 查询 replaces it and reads its own rows.
        QString error;
        QVERIFY2(KillPoint::killSession(QSqlDatabase::database(), &error), qPrintable(error));
        QMdiSubWindow *realties = titles.key(QStringLiteral("房产信息查询"));
        boxes.clear();
        clickIfThere(realties->widget(), QStringLiteral("pbView"));
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text, DbSession::reconnectedMessage());
        QVERIFY(!viewsWithRows(realties->widget()).isEmpty());

        // Every window paints again: none reads the old session's statements.
        for (QMdiSubWindow *sub : w.mdi()->subWindowList()) {
            QVERIFY(!sub->grab().isNull());
            for (QAbstractItemView *v : sub->widget()->findChildren<QAbstractItemView *>())
                v->viewport()->repaint();
        }
        QApplication::processEvents();

        // Each view that showed rows of a statement says that they are gone; each that holds its
        // rows shows them as before, untouched.
        QStringList dropped, held;
        for (int i = 0; i < shown.size(); ++i) {
            const auto &p = shown.at(i);
            const QString where = titles.value(p.first, QStringLiteral("统计"));
            // Every cell, as a paint of the whole table (hidden or not) would read it.
            QAbstractItemModel *m = p.second->model();
            const QStringList now = cells(m);
            if (holdsRows(p.second)) {
                QVERIFY2(!saysRowsAreGone(p.second), qPrintable(where));
                QVERIFY2(resets.at(i)->isEmpty(), qPrintable(where));
                QCOMPARE(now, before.at(i));
                held << where;
            } else if (where == QStringLiteral("房产信息查询")) {
                // Its own 查询 renewed the session and read its rows again.
                QVERIFY(m->rowCount() > 0);
                QVERIFY(!saysRowsAreGone(p.second));
            } else {
                QCOMPARE(m->rowCount(), 0);
                QVERIFY2(saysRowsAreGone(p.second), qPrintable(where));
                dropped << where;
            }
        }
        // The report views drop theirs (their work tables went with the session); the windows
        // that edit or act on rows hold theirs.
        for (const char *e : {"浏览现金流水账", "浏览业务台账", "欠费提醒", "当月水电费公示", "查询押金", "浏览预存费用",
                              "浏览仪表数据", "浏览仪表更换记录", "生成年度抄表本", "浏览暂停记录", "浏览小区日志",
                              "浏览管理公司日志", "收费中心", "统计"})
            QVERIFY2(dropped.contains(QString::fromUtf8(e)), e);
        for (const char *e : {"管理用户", "关于当前小区", "房产类型管理", "费用类型管理", "收费标准管理", "优惠活动管理",
                              "银行代收按户开关", "数据修改工具", "房产入住登记", "房产暂停与恢复"})
            QVERIFY2(held.contains(QString::fromUtf8(e)), e);

        // 查询 shows the journal's rows again, and the notice goes.
        QMdiSubWindow *journal = titles.key(QStringLiteral("浏览现金流水账"));
        clickIfThere(journal->widget(), QStringLiteral("pbView"));
        const QList<QAbstractItemView *> again = viewsWithRows(journal->widget());
        QVERIFY(!again.isEmpty());
        QVERIFY(!saysRowsAreGone(again.first()));
        QVERIFY(!journal->grab().isNull());
        w.mdi()->closeAllSubWindows();
    }
};

VARNEK_TEST_MAIN(TestSessionWindows)
#include "tst_sessionwindows.moc"
