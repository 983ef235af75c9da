// Sessions after a lost connection: every framework action that runs statements (a report
// view's 查询 and 统计, an input form's buttons, the table editor's filter and the table models,
// the loader of a table widget, an import's save) first replaces a session that is gone, so the
// action after the loss works; the reconnect is reported once.
#include "killpoint.h"
#include "testdb.h"
#include "testenv.h"

#include "foundation/clsimportdatas.h"
#include "foundation/dbsession.h"
#include "foundation/edittablemodel.h"
#include "foundation/frmview.h"
#include "foundation/myeditdatatable.h"
#include "foundation/myinputwgt.h"
#include "foundation/mysqlquery.h"
#include "foundation/mysqlquerymodel.h"
#include "foundation/sessionmodels.h"
#include "foundation/sqlnames.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTableView>
#include <QTableWidget>
#include <functional>

namespace {

// The count of t, or the error text.
QString countOfT()
{
    QSqlQuery q;
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM t")) || !q.next())
        return q.lastError().text();
    return q.value(0).toString();
}

class View : public FrmView
{
public:
    View() : FrmView(false, nullptr) {}
    using FrmView::pbSum;
    using FrmView::pbView;
    QString result;

protected:
    void pbViewClicked() override { result = countOfT(); }
    void pbSumClicked() override { result = countOfT(); }
};

class Form : public MyInputWgt
{
public:
    Form() : MyInputWgt(nullptr, true) { setMode(0); }
    using MyInputWgt::pbAdd;
    using MyInputWgt::pbSave;
    QString result;

protected:
    bool checkAdd() override
    {
        result = countOfT();
        return true;
    }
    bool saveData() override
    {
        QSqlQuery q;
        if (!q.exec(QStringLiteral("INSERT INTO t VALUES (9, 'form')"))) {
            result = q.lastError().text();
            return false;
        }
        result = countOfT();
        return true;
    }
};

class Import : public ClsImportDatas
{
public:
    Import() : ClsImportDatas(nullptr) {}
    using ClsImportDatas::pbSave;
    QString result;

protected:
    void pbSaveClicked() override { result = countOfT(); }
};

} // namespace

class TestSessions : public QObject
{
    Q_OBJECT

    QString m_db;
    QList<DbSession::Check> m_told;

    void killDefault()
    {
        QString error;
        QVERIFY2(KillPoint::killSession(QSqlDatabase::database(), &error), qPrintable(error));
        // Gone indeed: a plain statement fails now.
        QVERIFY(!QSqlQuery().exec(QStringLiteral("SELECT 1")));
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(TestDb::openDefault(QString(), &error), qPrintable(error));
        m_db = QStringLiteral("se") + TestDb::uniqueCode(QStringLiteral("s"), 10);
        QVERIFY2(TestDb::exec(QStringLiteral("CREATE DATABASE %1").arg(sqlIdent(m_db)), &error), qPrintable(error));
        QVERIFY2(TestDb::openDefault(m_db, &error), qPrintable(error));
        QVERIFY2(TestDb::exec(QStringLiteral("CREATE TABLE t (id INT PRIMARY KEY, v VARCHAR(20) NOT NULL) ENGINE=InnoDB"), &error),
                 qPrintable(error));
        DbSession::notifier() = [this](DbSession::Check c) { m_told << c; };
    }
    void cleanupTestCase()
    {
        DbSession::notifier() = nullptr;
        QString error;
        TestDb::openDefault(QString(), &error);
        TestDb::dropDatabase(m_db);
    }
    void init()
    {
        m_told.clear();
        QString error;
        QVERIFY2(TestDb::openDefault(m_db, &error), qPrintable(error));
        QVERIFY2(TestDb::exec(QStringLiteral("DELETE FROM t"), &error), qPrintable(error));
        QVERIFY2(TestDb::exec(QStringLiteral("INSERT INTO t VALUES (1, 'a'), (2, 'b')"), &error), qPrintable(error));
    }

    void actionAfterLostConnection_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("expected");
        QTest::newRow("report view 查询") << "view" << "2";
        QTest::newRow("report view 统计") << "sum" << "2";
        QTest::newRow("input form 增加") << "add" << "2";
        QTest::newRow("input form 保存") << "save" << "3";
        QTest::newRow("import 保存导入") << "import" << "2";
        QTest::newRow("loader of a table widget") << "loader" << "2";
        QTest::newRow("table model") << "model" << "2";
        QTest::newRow("table editor filter") << "filter" << "1";
    }
    void actionAfterLostConnection()
    {
        QFETCH(QString, action);
        QFETCH(QString, expected);
        MsgBoxRecorder boxes;
        View view;
        Form form;
        Import import;
        MyEditDataTable editor(nullptr, false, false);
        EditTableModel model;
        if (action == QLatin1String("filter")) {
            editor.setTable(QStringLiteral("t"), 0, Qt::AscendingOrder);
            editor.labFilterFiledname->setText(QStringLiteral("v"));
            editor.filterOperator = QStringLiteral("=");
        }
        if (action == QLatin1String("model")) {
            model.setTable(QStringLiteral("t"));
            QVERIFY(model.select());
        }

        killDefault();
        QString result;
        if (action == QLatin1String("view")) {
            view.pbView->click();
            result = view.result;
        } else if (action == QLatin1String("sum")) {
            view.pbSum->click();
            result = view.result;
        } else if (action == QLatin1String("add")) {
            form.pbAdd->click();
            result = form.result;
        } else if (action == QLatin1String("save")) {
            form.pbAdd->click();
            m_told.clear();
            killDefault();
            form.pbSave->click();
            result = form.result;
        } else if (action == QLatin1String("import")) {
            import.pbSave->click();
            result = import.result;
        } else if (action == QLatin1String("loader")) {
            MySqlQuery loader;
            loader.sql = QStringLiteral("SELECT id, v FROM t");
            QTableWidget table;
            QVERIFY(loader.fillTableWidget(&table));
            result = QString::number(table.rowCount());
        } else if (action == QLatin1String("model")) {
            QVERIFY2(model.select(), qPrintable(model.lastError().text()));
            result = QString::number(model.rowCount());
        } else if (action == QLatin1String("filter")) {
            editor.lineEditFilter->setText(QStringLiteral("b"));
            result = QString::number(editor.model->rowCount());
        }
        QCOMPARE(result, expected);
        QCOMPARE(m_told, QList<DbSession::Check>{DbSession::Check::Reconnected});
        QVERIFY2(boxes.count() == 0, qPrintable(boxes.texts().join('\n')));
    }

    // Models behind views when the session is replaced: each lets go of the old session's
    // statement before it is closed (a statement read after the close crashes the client
    // library), so the views paint again without it: a dropped model is empty and its view says
    // so, a model watched with Reload shows rows of the new session, a table model reads its
    // table again and keeps its changes not yet saved and the row chosen in its view. A failed reconnect leaves them empty and
    // the next one reads them.
    void modelsLetGoOfAReplacedSession()
    {
        MsgBoxRecorder boxes;
        auto prepared = [](QSqlQueryModel *model) {
            QSqlQuery q;
            QVERIFY(q.prepare(QStringLiteral("SELECT id, v FROM t WHERE id > ? ORDER BY id")));
            q.addBindValue(0);
            QVERIFY(q.exec());
            model->setQuery(q);
        };
        MySqlQueryModel dropped;
        prepared(&dropped);
        QSqlQueryModel reloaded;
        SessionModels::watch(&reloaded, SessionModels::OnRenewal::Reload);
        prepared(&reloaded);
        EditTableModel table;
        table.setTable(QStringLiteral("t"));
        table.setEditStrategy(QSqlTableModel::OnManualSubmit);
        table.setSort(0, Qt::AscendingOrder);
        QVERIFY(table.select());
        QVERIFY(table.setData(table.index(1, 1), QStringLiteral("edited")));
        QTableView droppedView, reloadedView, tableView;
        droppedView.setModel(&dropped);
        reloadedView.setModel(&reloaded);
        tableView.setModel(&table);
        for (QTableView *v : {&droppedView, &reloadedView, &tableView}) {
            v->resize(300, 200);
            v->show();
            QVERIFY(!v->grab().isNull());
        }
        tableView.selectRow(1);   // the row the user's next 删除 is about

        // The server refuses the new session first: nothing can be read again yet.
        QSqlDatabase db = QSqlDatabase::database();
        const QString password = db.password();
        killDefault();
        db.setPassword(QStringLiteral("not the password"));
        QCOMPARE(DbSession::ensure(db), DbSession::Check::Lost);
        db.setPassword(password);
        for (QTableView *v : {&droppedView, &reloadedView, &tableView})
            QVERIFY(!v->grab().isNull());
        QCOMPARE(dropped.rowCount(), 0);
        QCOMPARE(reloaded.rowCount(), 0);
        auto notice = [](QTableView &v) {
            const QList<QLabel *> labels = v.viewport()->findChildren<QLabel *>();
            return labels.size() == 1 && labels.first()->isVisible()
                   && labels.first()->text() == SessionModels::droppedNotice();
        };
        QVERIFY(notice(droppedView) && notice(reloadedView) && notice(tableView));

        // The next reconnect reads them; the dropped one waits for its owner.
        QCOMPARE(DbSession::ensure(db), DbSession::Check::Reconnected);
        for (QTableView *v : {&droppedView, &reloadedView, &tableView})
            QVERIFY(!v->grab().isNull());
        QCOMPARE(dropped.rowCount(), 0);
        QVERIFY(notice(droppedView));
        QCOMPARE(reloaded.rowCount(), 2);
        QCOMPARE(reloaded.data(reloaded.index(1, 1)).toString(), QStringLiteral("b"));
        QVERIFY(!notice(reloadedView) && !notice(tableView));
        QCOMPARE(table.rowCount(), 2);
        QCOMPARE(table.data(table.index(1, 1)).toString(), QStringLiteral("edited"));
        QVERIFY(tableView.selectionModel()->isRowSelected(1, QModelIndex()));
        QCOMPARE(tableView.currentIndex().row(), 1);
        QVERIFY(table.isDirty());
        EditTableModel::Failure failure;
        QVERIFY2(table.submitAllInOneTransaction(&failure), qPrintable(failure.error.text() + failure.message));
        QCOMPARE(TestDb::rows(QStringLiteral("SELECT id, v FROM t ORDER BY id")), QStringList({"1|a", "2|edited"}));

        // A new query of the owner's own: rows again, and the notice goes.
        prepared(&dropped);
        QCOMPARE(dropped.rowCount(), 2);
        QVERIFY(!notice(droppedView));
        QVERIFY2(boxes.count() == 0, qPrintable(boxes.texts().join('\n')));
    }

    // A session that cannot be opened again is reported as lost, and the action's own error
    // is the connection message, never the server's English.
    void actionWhenTheServerRefuses()
    {
        MsgBoxRecorder boxes;
        QSqlDatabase db = QSqlDatabase::database();
        const QString password = db.password();
        killDefault();
        db.setPassword(QStringLiteral("not the password"));
        MySqlQuery loader;
        loader.sql = QStringLiteral("SELECT id, v FROM t");
        QTableWidget table;
        QVERIFY(!loader.fillTableWidget(&table));
        db.setPassword(password);
        QCOMPARE(m_told, QList<DbSession::Check>{DbSession::Check::Lost});
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text, QStringLiteral("与服务器的连接已断开，本次操作没有完成。"));
        // The next action tries again, and works once the server takes the login.
        QVERIFY(loader.fillTableWidget(&table));
        QCOMPARE(table.rowCount(), 2);
        QCOMPARE(m_told, (QList<DbSession::Check>{DbSession::Check::Lost, DbSession::Check::Reconnected}));
    }
};

VARNEK_TEST_MAIN(TestSessions)
#include "tst_sessions.moc"
