// Sessions after a lost connection: every framework action that runs statements (a report
// view's 查询 and 统计, an input form's buttons, the table editor's filter and the table models,
// the loader of a table widget, an import's save) first replaces a session that is gone, so the
// action after the loss works; the reconnect is reported once. The models behind views let go of
// a closed session's statements, or hold their rows and are left alone.
#include "killpoint.h"
#include "testdb.h"
#include "testenv.h"

#include "foundation/clsimportdatas.h"
#include "connection/dbsession.h"
#include "foundation/edittablemodel.h"
#include "foundation/frmview.h"
#include "foundation/heldrowsmodel.h"
#include "foundation/myeditdatatable.h"
#include "foundation/myinputwgt.h"
#include "foundation/mysqlquery.h"
#include "foundation/mysqlquerymodel.h"
#include "foundation/sessionmodels.h"
#include "connection/sqlnames.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QSignalSpy>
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

    // Models behind views when the session is replaced: a query model lets go of the old
    // session's statement before it is closed (a statement read after the close crashes the
    // client library) and its view says that its rows are gone until its owner reads them again;
    // the models that hold their rows (a window's list, the table model with a change not yet
    // saved and the row chosen in its view) are left exactly as they were: no reset, nothing
    // read again, the chosen row still chosen. A failed reconnect changes nothing more.
    void modelsLetGoOfAReplacedSession()
    {
        MsgBoxRecorder boxes;
        MySqlQueryModel dropped;
        QSqlQuery q;
        QVERIFY(q.prepare(QStringLiteral("SELECT id, v FROM t WHERE id > ? ORDER BY id")));
        q.addBindValue(0);
        QVERIFY(q.exec());
        dropped.setQuery(q);
        HeldRowsModel held;
        held.setQuery(QStringLiteral("SELECT id, v FROM t ORDER BY id"));
        QCOMPARE(held.rowCount(), 2);
        EditTableModel table;
        table.setTable(QStringLiteral("t"));
        table.setSort(0, Qt::AscendingOrder);
        QVERIFY(table.select());
        QVERIFY(table.setData(table.index(1, 1), QStringLiteral("edited")));
        QTableView droppedView, heldView, tableView;
        droppedView.setModel(&dropped);
        heldView.setModel(&held);
        tableView.setModel(&table);
        for (QTableView *v : {&droppedView, &heldView, &tableView}) {
            v->resize(300, 200);
            v->show();
            QVERIFY(!v->grab().isNull());
        }
        tableView.selectRow(1);   // the row the user's next 删除 is about
        QSignalSpy heldResets(&held, &QAbstractItemModel::modelReset);
        QSignalSpy tableResets(&table, &QAbstractItemModel::modelReset);
        QSignalSpy tableChanges(&table, &QAbstractItemModel::dataChanged);

        // Another desk adds a row that would come first, and the server refuses the new
        // session first.
        QVERIFY(TestDb::openNamed(QStringLiteral("other desk"), m_db).isOpen());
        QString error;
        QVERIFY2(TestDb::exec(QStringLiteral("INSERT INTO t VALUES (0, 'first')"), &error, QStringLiteral("other desk")),
                 qPrintable(error));
        QSqlDatabase db = QSqlDatabase::database();
        const QString password = db.password();
        killDefault();
        db.setPassword(QStringLiteral("not the password"));
        QCOMPARE(DbSession::ensure(db), DbSession::Check::Lost);
        db.setPassword(password);
        for (QTableView *v : {&droppedView, &heldView, &tableView})
            QVERIFY(!v->grab().isNull());
        QCOMPARE(dropped.rowCount(), 0);
        auto notice = [](QTableView &v) {
            const QList<QLabel *> labels = v.viewport()->findChildren<QLabel *>();
            return labels.size() == 1 && labels.first()->isVisible()
                   && labels.first()->text() == SessionModels::droppedNotice();
        };
        QVERIFY(notice(droppedView));

        // The next reconnect: still nothing read again by itself.
        QCOMPARE(DbSession::ensure(db), DbSession::Check::Reconnected);
        for (QTableView *v : {&droppedView, &heldView, &tableView})
            QVERIFY(!v->grab().isNull());
        QCOMPARE(dropped.rowCount(), 0);
        QVERIFY(notice(droppedView));
        QVERIFY(!notice(heldView) && !notice(tableView));
        QCOMPARE(heldResets.count(), 0);
        QCOMPARE(tableResets.count(), 0);
        QCOMPARE(tableChanges.count(), 0);
        QCOMPARE(held.rowCount(), 2);
        QCOMPARE(held.data(held.index(1, 1)).toString(), QStringLiteral("b"));
        QCOMPARE(table.rowCount(), 2);
        QCOMPARE(table.data(table.index(1, 1)).toString(), QStringLiteral("edited"));
        QVERIFY(tableView.selectionModel()->isRowSelected(1, QModelIndex()));
        QCOMPARE(tableView.currentIndex().row(), 1);
        QVERIFY(table.isDirty());
        EditTableModel::Failure failure;
        QVERIFY2(table.submitAllInOneTransaction(&failure), qPrintable(failure.error.text() + failure.message));
        QCOMPARE(TestDb::rows(QStringLiteral("SELECT id, v FROM t ORDER BY id")), QStringList({"0|first", "1|a", "2|edited"}));
        // Saved, the table is read again: the other desk's row too.
        QCOMPARE(table.rowCount(), 3);

        // A new query of the owner's own: rows again, and the notice goes.
        QVERIFY(q.prepare(QStringLiteral("SELECT id, v FROM t WHERE id > ? ORDER BY id")));
        q.addBindValue(0);
        QVERIFY(q.exec());
        dropped.setQuery(q);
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
        // So the notice of the failed reconnect says that, and sends nobody to log in again.
        const QString notice = DbSession::lostMessage();
        QVERIFY2(notice.contains(QStringLiteral("下一次操作时")) && notice.contains(QStringLiteral("自动再次连接"))
                     && notice.contains(QStringLiteral("无须重新登录")),
                 qPrintable(notice));
        QVERIFY2(!notice.contains(QStringLiteral("后重新登录")), qPrintable(notice));
    }
};

VARNEK_TEST_MAIN(TestSessions)
#include "tst_sessions.moc"
