// The editable table on a small schema of the real server: editors derived from the columns,
// defaults in new rows, saving all or nothing with the fixed messages (a lost COMMIT answer an
// unknown outcome), the typed filter as a
// literal whatever the connection is doing, pending edits never dropped silently, deletion rules and the multi-table variant.
#include "edittable_fixture.h"
#include "killpoint.h"
#include "testdb.h"
#include "testenv.h"
#include "waitwatch.h"

#include "connection/dbsession.h"
#include "foundation/frmlistcheck.h"
#include "foundation/myeditdatatable.h"
#include "foundation/myitemdelegatecombobox.h"
#include "foundation/myitemdelegatedate.h"
#include "foundation/mysqltablemodel.h"
#include "connection/transactionrunner.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QTableView>

namespace {

const QString kDuplicate = QStringLiteral("关键数据项目已存在，操作失败！");
const QString kReferenced = QStringLiteral("有其它数据与该数据相对应，操作失败");

int rowOf(const QAbstractItemModel *m, const QString &key)
{
    for (int r = 0; r < m->rowCount(); ++r)
        if (m->index(r, 0).data(Qt::EditRole).toString() == key)
            return r;
    return -1;
}

int columnOf(const MySqlTableModel *m, const char *name)
{
    return m->fieldIndex(QString::fromUtf8(name));
}

QStringList keysShown(const QAbstractItemModel *m)
{
    QStringList keys;
    for (int r = 0; r < m->rowCount(); ++r)
        keys << m->index(r, 0).data(Qt::EditRole).toString();
    keys.sort();
    return keys;
}

QVariant dbValue(const QString &sql)
{
    QSqlQuery q;
    if (!q.exec(sql) || !q.next())
        return QVariant(QStringLiteral("<no row>"));
    return q.value(0);
}

int dbCount(const QString &table)
{
    return dbValue(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt();
}

// Refuses the removal of one chosen row.
class RefusingTable : public MyEditDataTable
{
public:
    RefusingTable() : MyEditDataTable(nullptr, false, true) {}
    QString refuse;
    QStringList asked;

protected:
    bool checkRemoveRow() override
    {
        const QString key = tableView->currentIndex().sibling(tableView->currentIndex().row(), 0).data().toString();
        asked << key;
        return key != refuse;
    }
};

} // namespace

class TestEditTable : public QObject
{
    Q_OBJECT

    QString m_db;

    MyEditDataTable *itemTable()
    {
        auto *t = new MyEditDataTable(nullptr, false, true);
        t->labFilterFiledname->setText(QStringLiteral("编号"));
        t->filterOperator = QStringLiteral("RLIKE");
        t->setTable(QStringLiteral("item"), 0, Qt::AscendingOrder);
        return t;
    }

private slots:
    void init()
    {
        m_db = QStringLiteral("et_") + TestDb::uniqueCode();
        QString error;
        QVERIFY2(EditFixture::create(m_db, &error), qPrintable(error));
    }
    void cleanup() { TestDb::dropDatabase(m_db); }

    // ---- editors and defaults from the schema ----

    void editorsFollowTheColumns_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<bool>("nullable");
        QTest::newRow("nullable enum gets an empty item") << "状态" << "combo" << QStringList{"是", "否", ""} << true;
        QTest::newRow("not null enum") << "标志" << "combo" << QStringList{"Y", "N"} << false;
        QTest::newRow("set is a check list") << "选项" << "checklist" << QStringList{"甲", "乙", "丙"} << true;
        QTest::newRow("nullable date") << "日期" << "date" << QStringList() << true;
        QTest::newRow("foreign key lists the references") << "类别" << "combo" << QStringList{"住宅", "商铺", "车位"} << true;
        QTest::newRow("integer keeps the standard editor") << "数量" << "none" << QStringList() << false;
        QTest::newRow("expression default column") << "登记时间" << "none" << QStringList() << true;
    }
    void editorsFollowTheColumns()
    {
        QFETCH(QString, column);
        QFETCH(QString, kind);
        QFETCH(QStringList, items);
        QFETCH(bool, nullable);
        QScopedPointer<MyEditDataTable> t(itemTable());
        const int col = t->model->fieldIndex(column);
        QVERIFY(col >= 0);
        QAbstractItemDelegate *d = t->tableView->itemDelegateForColumn(col);
        if (kind == QLatin1String("none")) {
            QVERIFY(!d);
            return;
        }
        if (kind == QLatin1String("date")) {
            auto *date = qobject_cast<MyItemDelegateDate *>(d);
            QVERIFY(date);
            QCOMPARE(date->nullable, nullable);
            return;
        }
        auto *box = qobject_cast<MyItemDelegateComboBox *>(d);
        QVERIFY(box);
        QCOMPARE(box->checkList, kind == QLatin1String("checklist"));
        QStringList got = box->items;
        if (column == QLatin1String("类别")) {   // the server's order of a DISTINCT
            got.sort();
            items.sort();
        }
        QCOMPARE(got, items);
        QCOMPARE(box->nullable, nullable);
    }

    void newRowsGetConstantDefaultsOnly()
    {
        QScopedPointer<MyEditDataTable> t(itemTable());
        MySqlTableModel *m = t->model;
        QMap<int, QVariant> expected;
        expected.insert(columnOf(m, "标志"), QStringLiteral("Y"));
        expected.insert(columnOf(m, "数量"), QStringLiteral("3"));
        // An empty default, NULL and current_timestamp() preset nothing.
        QCOMPARE(t->newRowDefaults, expected);

        QSignalSpy newRow(t.data(), SIGNAL(mySignalNewRow(int)));
        t->pbAppe->click();
        const int row = m->rowCount() - 1;
        QCOMPARE(newRow.count(), 1);
        QCOMPARE(newRow.first().first().toInt(), row);
        QVERIFY(t->pbSave->isEnabled());
        QCOMPARE(m->index(row, columnOf(m, "标志")).data(Qt::EditRole).toString(), QStringLiteral("Y"));
        QCOMPARE(m->index(row, columnOf(m, "数量")).data(Qt::EditRole).toString(), QStringLiteral("3"));

        m->setData(m->index(row, 0), QStringLiteral("C-1"));
        MsgBoxRecorder boxes;
        t->pbSave->click();
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("保存成功！")});   // said where it is seen
        QCOMPARE(dbValue(QStringLiteral("SELECT CONCAT(`标志`, `数量`, `备注`, `姓名`) FROM item WHERE `编号`='C-1'")).toString(),
                 QStringLiteral("Y3"));
        // The server filled the expression default itself.
        QVERIFY(!dbValue(QStringLiteral("SELECT `登记时间` FROM item WHERE `编号`='C-1'")).isNull());
        QVERIFY(!t->pbSave->isEnabled());
    }

    // ---- saving: all or nothing ----

    void duplicateKeyWritesNothingAndKeepsTheEdits()
    {
        QScopedPointer<MyEditDataTable> t(itemTable());
        MySqlTableModel *m = t->model;
        const int b1 = rowOf(m, QStringLiteral("B-1"));
        QVERIFY(m->setData(m->index(b1, columnOf(m, "备注")), QStringLiteral("changed")));
        t->pbAppe->click();
        const int added = m->rowCount() - 1;
        QVERIFY(m->setData(m->index(added, 0), QStringLiteral("A-1")));

        MsgBoxRecorder boxes;
        QSignalSpy saved(t.data(), SIGNAL(mySiganlSavedOK(bool)));
        t->pbSave->click();
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().icon, QMessageBox::Critical);
        QCOMPARE(boxes.last().title, QStringLiteral("错误"));
        QCOMPARE(boxes.last().text, kDuplicate);
        QCOMPARE(saved.count(), 1);
        QCOMPARE(saved.first().first().toBool(), false);
        // Nothing written, not even the update of the row before the failing one.
        QCOMPARE(dbValue(QStringLiteral("SELECT `备注` FROM item WHERE `编号`='B-1'")).toString(), QString());
        QCOMPARE(dbCount(QStringLiteral("item")), 4);
        // Every edit is still there, the failing row is current, saving stays possible.
        QCOMPARE(m->index(b1, columnOf(m, "备注")).data(Qt::EditRole).toString(), QStringLiteral("changed"));
        QCOMPARE(m->rowCount(), 5);
        QCOMPARE(t->tableView->currentIndex().row(), added);
        QVERIFY(t->pbSave->isEnabled());
        QVERIFY(t->pbCancel->isEnabled());

        // Corrected, the same save writes both.
        QVERIFY(m->setData(m->index(added, 0), QStringLiteral("C-9")));
        boxes.clear();
        t->pbSave->click();
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("保存成功！")});   // said where it is seen
        QCOMPARE(dbValue(QStringLiteral("SELECT `备注` FROM item WHERE `编号`='B-1'")).toString(), QStringLiteral("changed"));
        QCOMPARE(dbCount(QStringLiteral("item")), 5);
        QCOMPARE(saved.last().first().toBool(), true);
        QVERIFY(!t->pbSave->isEnabled());
    }

    // The answer to the save's COMMIT is lost: the box says that the outcome is not known (the
    // edits may be written), never that nothing was written; the edits stay pending.
    void lostCommitAnswerSaysTheOutcomeIsUnknown_data() { LostCommitAnswer::addRows(); }
    void lostCommitAnswerSaysTheOutcomeIsUnknown()
    {
        QFETCH(bool, committed);
        QScopedPointer<MyEditDataTable> t(itemTable());
        MySqlTableModel *m = t->model;
        QVERIFY(m->setData(m->index(rowOf(m, QStringLiteral("B-1")), columnOf(m, "备注")), QStringLiteral("changed")));
        MsgBoxRecorder boxes;
        {
            LostCommitAnswer lose(committed);
            t->pbSave->click();
            QVERIFY2(lose.fired() && lose.error().isEmpty(), qPrintable(lose.error()));
        }
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().icon, QMessageBox::Critical);
        QCOMPARE(boxes.last().text, txUnknownOutcomeMessage());
        QVERIFY(t->pbSave->isEnabled());
        DbSession::ensure(QSqlDatabase::database());
        QCOMPARE(dbValue(QStringLiteral("SELECT `备注` FROM item WHERE `编号`='B-1'")).toString(),
                 committed ? QStringLiteral("changed") : QString());
    }

    // A value the server refuses: one Chinese sentence naming the column (and the value the
    // server quotes), without the driver's text or the database's name.
    void refusedValueNamesTheColumn_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        QTest::newRow("too long") << "备注" << "一二三四五六七八九" << "【失败】“备注”数据太长，超过了允许的长度。";
        QTest::newRow("not a number") << "数量" << "abc" << "【失败】“数量”的值“abc”不是有效的整数。";
        QTest::newRow("out of range") << "楼层" << "99999" << "【失败】“楼层”数据超出取值范围。";
    }
    void refusedValueNamesTheColumn()
    {
        QFETCH(QString, column);
        QFETCH(QString, value);
        QFETCH(QString, message);
        QScopedPointer<MyEditDataTable> t(itemTable());
        MySqlTableModel *m = t->model;
        const int b1 = rowOf(m, QStringLiteral("B-1"));
        QVERIFY(m->setData(m->index(b1, m->fieldIndex(column)), value));
        MsgBoxRecorder boxes;
        t->pbSave->click();
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text, message);
    }

    void referencedRowDeleteWritesNothingAndKeepsTheEdits()
    {
        QScopedPointer<MyEditDataTable> t(new MyEditDataTable(nullptr, true, false));
        t->setTable(QStringLiteral("kind"), 0, Qt::AscendingOrder);
        MySqlTableModel *m = t->model;
        t->pbAppe->click();
        const int added = m->rowCount() - 1;
        QVERIFY(m->setData(m->index(added, 0), QStringLiteral("别墅")));
        const int house = rowOf(m, QStringLiteral("住宅"));
        t->tableView->selectRow(house);

        MsgBoxRecorder boxes;
        t->pbDele->click();
        QCOMPARE(boxes.count(), 0);
        t->pbSave->click();
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text, kReferenced);
        QCOMPARE(dbCount(QStringLiteral("kind")), 3);
        QCOMPARE(dbValue(QStringLiteral("SELECT COUNT(*) FROM kind WHERE `类别`='别墅'")).toInt(), 0);
        // The deletion is still pending (marked) and so is the new row.
        QCOMPARE(m->headerData(house, Qt::Vertical).toString(), QStringLiteral("!"));
        QCOMPARE(m->index(added, 0).data().toString(), QStringLiteral("别墅"));
        QCOMPARE(t->tableView->currentIndex().row(), house);

        m->revertRow(house);
        boxes.clear();
        t->pbSave->click();
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("保存成功！")});   // said where it is seen
        QCOMPARE(dbCount(QStringLiteral("kind")), 4);
    }

    void emptyNullableCellsAreWrittenAsNull()
    {
        QScopedPointer<MyEditDataTable> t(itemTable());
        MySqlTableModel *m = t->model;
        const int a1 = rowOf(m, QStringLiteral("A-1"));
        QVERIFY(m->setData(m->index(a1, columnOf(m, "备注")), QString(QLatin1String(""))));
        QVERIFY(m->setData(m->index(a1, columnOf(m, "姓名")), QString(QLatin1String(""))));
        QVERIFY(m->setData(m->index(a1, columnOf(m, "日期")), QDate()));
        MsgBoxRecorder boxes;
        t->pbSave->click();
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("保存成功！")});   // said where it is seen
        QVERIFY(dbValue(QStringLiteral("SELECT `备注` FROM item WHERE `编号`='A-1'")).isNull());
        QVERIFY(dbValue(QStringLiteral("SELECT `日期` FROM item WHERE `编号`='A-1'")).isNull());
        // A NOT NULL text keeps its empty text.
        const QVariant name = dbValue(QStringLiteral("SELECT `姓名` FROM item WHERE `编号`='A-1'"));
        QVERIFY(!name.isNull());
        QCOMPARE(name.toString(), QString());
    }

    void changedKeyUpdatesTheStoredRow()
    {
        // The row is found by the key it was read with, so renaming a key renames that row.
        QScopedPointer<MyEditDataTable> t(itemTable());
        MySqlTableModel *m = t->model;
        const int a2 = rowOf(m, QStringLiteral("A-2"));
        QVERIFY(m->setData(m->index(a2, 0), QStringLiteral("A-3")));
        QVERIFY(m->setData(m->index(a2, columnOf(m, "数量")), 42));
        MsgBoxRecorder boxes;
        t->pbSave->click();
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("保存成功！")});   // said where it is seen
        QCOMPARE(dbValue(QStringLiteral("SELECT `数量` FROM item WHERE `编号`='A-3'")).toInt(), 42);
        QCOMPARE(dbValue(QStringLiteral("SELECT COUNT(*) FROM item WHERE `编号`='A-2'")).toInt(), 0);
        QCOMPARE(dbCount(QStringLiteral("item")), 4);
    }

    void saveWithNothingChanged()
    {
        QScopedPointer<MyEditDataTable> t(itemTable());
        QSignalSpy saved(t.data(), SIGNAL(mySiganlSavedOK(bool)));
        QSignalSpy enabled(t.data(), SIGNAL(mySignalSaveEnabeldChange(bool)));
        t->pbSave->setEnabled(true);
        MsgBoxRecorder boxes;
        t->pbSave->click();
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("保存成功！")});   // said where it is seen
        QCOMPARE(saved.count(), 1);
        QVERIFY(saved.first().first().toBool());
        QVERIFY(!t->pbSave->isEnabled());
        QVERIFY(!t->pbCancel->isEnabled());
    }

    // ---- rows changed by another desk since they were read ----

    // The save reads every row it changes or deletes again, locked, and compares every column
    // with what was read (enum, set, date, integers, texts, an expression default): a row
    // another desk changed or deleted since refuses the whole save, naming the row; a row that
    // only moved (another desk added and removed rows around it) is saved as shown.
    void saveChecksTheRowsAsRead_data()
    {
        QTest::addColumn<QString>("user");        // edit or remove B-1, or add C-1 beside
        QTest::addColumn<QString>("otherDesk");   // what another connection does meanwhile
        QTest::addColumn<QString>("refusal");     // empty: saved
        const QString changed = QStringLiteral("编号“B-1”的一行在读取之后已被其他用户修改");
        const QString deleted = QStringLiteral("编号“B-1”的一行在读取之后已被其他用户删除");
        const QString around = QStringLiteral("INSERT INTO item (`编号`) VALUES ('0-1'); DELETE FROM item WHERE `编号`='A-2'");
        QTest::newRow("edit, rows added and removed around it") << "edit" << around << QString();
        QTest::newRow("remove, rows added and removed around it") << "remove" << around << QString();
        QTest::newRow("add, rows added and removed around it") << "add" << around << QString();
        QTest::newRow("edit, the same cell changed") << "edit" << "UPDATE item SET `备注`='他' WHERE `编号`='B-1'" << changed;
        QTest::newRow("edit, another cell changed") << "edit" << "UPDATE item SET `选项`='甲' WHERE `编号`='B-1'" << changed;
        QTest::newRow("edit, a date changed") << "edit" << "UPDATE item SET `日期`='2024-01-01' WHERE `编号`='B-1'" << changed;
        QTest::newRow("edit, deleted") << "edit" << "DELETE FROM item WHERE `编号`='B-1'" << deleted;
        QTest::newRow("remove, changed") << "remove" << "UPDATE item SET `数量`=8 WHERE `编号`='B-1'" << changed;
        QTest::newRow("remove, deleted") << "remove" << "DELETE FROM item WHERE `编号`='B-1'" << deleted;
        QTest::newRow("edit, renamed") << "edit" << "UPDATE item SET `编号`='B-9' WHERE `编号`='B-1'" << deleted;
    }
    void saveChecksTheRowsAsRead()
    {
        QFETCH(QString, user);
        QFETCH(QString, otherDesk);
        QFETCH(QString, refusal);
        QScopedPointer<MyEditDataTable> t(itemTable());
        MySqlTableModel *m = t->model;
        const int b1 = rowOf(m, QStringLiteral("B-1"));
        if (user == QLatin1String("edit")) {
            QVERIFY(m->setData(m->index(b1, columnOf(m, "备注")), QStringLiteral("我")));
        } else if (user == QLatin1String("remove")) {
            t->tableView->selectRow(b1);
            t->pbDele->click();
        } else {
            t->pbAppe->click();
            QVERIFY(m->setData(m->index(m->rowCount() - 1, 0), QStringLiteral("C-1")));
        }
        const QString other = QStringLiteral("other desk");
        QVERIFY(TestDb::openNamed(other, m_db).isOpen());
        QString error;
        for (const QString &sql : otherDesk.split(QStringLiteral("; ")))
            QVERIFY2(TestDb::exec(sql, &error, other), qPrintable(error));
        const QStringList before = TestDb::rows(QStringLiteral("SELECT * FROM item ORDER BY `编号`"));

        MsgBoxRecorder boxes;
        QSignalSpy saved(t.data(), SIGNAL(mySiganlSavedOK(bool)));
        t->pbSave->click();
        QCOMPARE(saved.count(), 1);
        if (refusal.isEmpty()) {
            QCOMPARE(boxes.texts(), QStringList{QStringLiteral("保存成功！")});
            QVERIFY(saved.first().first().toBool());
            QVERIFY(!t->pbSave->isEnabled());
            const QString b1Note = dbValue(QStringLiteral("SELECT IFNULL(`备注`, '<null>') FROM item WHERE `编号`='B-1'")).toString();
            QCOMPARE(b1Note, user == QLatin1String("edit") ? QStringLiteral("我")
                           : user == QLatin1String("remove") ? QStringLiteral("<no row>") : QString());
            QCOMPARE(dbCount(QStringLiteral("item")), user == QLatin1String("add") ? 5 : user == QLatin1String("remove") ? 3 : 4);
            // Read again after the save: the other desk's rows are shown too.
            QCOMPARE(m->rowCount(), dbCount(QStringLiteral("item")));
            return;
        }
        QCOMPARE(TestDb::rows(QStringLiteral("SELECT * FROM item ORDER BY `编号`")), before);
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QStringLiteral("警告"));
        QVERIFY2(boxes.last().text.startsWith(refusal), qPrintable(boxes.last().text));
        QVERIFY(!saved.first().first().toBool());
        QVERIFY(m->isDirty());
        QVERIFY(t->pbSave->isEnabled());
        QCOMPARE(t->tableView->currentIndex().row(), b1);

        // 放弃 lets the change go and reads the rows as they are now.
        t->pbCancel->click();
        QVERIFY(!m->isDirty());
        QCOMPARE(m->rowCount(), dbCount(QStringLiteral("item")));
    }

    // A read of the rows (the filter, 放弃, a save) keeps the row chosen in the view by its key,
    // wherever it comes now.
    void chosenRowKeptByKey()
    {
        QScopedPointer<MyEditDataTable> t(itemTable());
        MySqlTableModel *m = t->model;
        t->tableView->selectRow(rowOf(m, QStringLiteral("B-1")));
        const QString other = QStringLiteral("other desk");
        QVERIFY(TestDb::openNamed(other, m_db).isOpen());
        QVERIFY(TestDb::exec(QStringLiteral("INSERT INTO item (`编号`) VALUES ('0-1'), ('0-2')"), nullptr, other));
        QVERIFY(m->setData(m->index(rowOf(m, QStringLiteral("A-1")), columnOf(m, "备注")), QStringLiteral("y")));
        t->tableView->selectRow(rowOf(m, QStringLiteral("B-1")));
        MsgBoxRecorder boxes;
        t->pbSave->click();
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("保存成功！")});
        QCOMPARE(m->rowCount(), 6);
        QCOMPARE(t->tableView->currentIndex().row(), rowOf(m, QStringLiteral("B-1")));
        QVERIFY(t->tableView->selectionModel()->isRowSelected(rowOf(m, QStringLiteral("B-1")), QModelIndex()));
        // 删除 now is about B-1.
        t->pbDele->click();
        t->pbSave->click();
        QCOMPARE(boxes.texts(), (QStringList{QStringLiteral("保存成功！"), QStringLiteral("保存成功！")}));
        QCOMPARE(dbValue(QStringLiteral("SELECT COUNT(*) FROM item WHERE `编号`='B-1'")).toInt(), 0);
        QCOMPARE(dbCount(QStringLiteral("item")), 5);
    }

    // ---- the filter ----

    void filterTakesTheTextAsALiteral_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("box");
        QTest::newRow("prefix") << "RLIKE" << "A" << QStringList{"A-1", "A-2"} << QString();
        QTest::newRow("apostrophe") << "RLIKE" << "O'" << QStringList{"O'B-1"} << QString();
        QTest::newRow("regular expression") << "RLIKE" << "[AB]-1" << QStringList{"A-1", "B-1"} << QString();
        QTest::newRow("anchored at the start") << "RLIKE" << "B" << QStringList{"B-1"} << QString();
        QTest::newRow("bad pattern") << "RLIKE" << "*" << QStringList() << "编号输入错误，请修改后再试！";
        QTest::newRow("unbalanced parenthesis") << "RLIKE" << "(" << QStringList() << "编号输入错误，请修改后再试！";
        QTest::newRow("equality with quote") << "=" << "O'B-1" << QStringList{"O'B-1"} << QString();
        QTest::newRow("quote cannot end the literal") << "=" << "x' OR '1'='1" << QStringList() << QString();
        QTest::newRow("backslash cannot escape the quote") << "=" << "x\\' OR 1=1 -- " << QStringList() << QString();
    }
    void filterTakesTheTextAsALiteral()
    {
        QFETCH(QString, op);
        QFETCH(QString, typed);
        QFETCH(QStringList, rows);
        QFETCH(QString, box);
        QScopedPointer<MyEditDataTable> t(itemTable());
        t->filterOperator = op;
        MsgBoxRecorder boxes;
        t->lineEditFilter->setText(typed);
        if (box.isEmpty()) {
            QCOMPARE(boxes.count(), 0);
            QCOMPARE(keysShown(t->model), rows);
        } else {
            QCOMPARE(boxes.count(), 1);
            QCOMPARE(boxes.last().title, QStringLiteral("错误"));
            QCOMPARE(boxes.last().text, box);
        }
    }

    // The typed text is the same literal whatever the connection is doing when the filter is
    // made: given up after 停止等待, waiting for another statement, or closed. (Made by a
    // connection that could not be asked, a backslash stayed an escape of the session and
    // "\') OR 1=1 #" matched every row.) Run once a session is there again, the filter finds the
    // row with that very key, and the checked boxes of a list made in that state find their rows,
    // as does the literal of the connection's own driver.
    void typedTextIsTheSameLiteralInEveryStateOfTheConnection_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("typed");
        for (const char *state : {"after 停止等待", "while busy", "closed"}) {
            QTest::addRow("%s, quote after a backslash", state) << QString::fromUtf8(state) << QStringLiteral("\\') OR 1=1 #");
            QTest::addRow("%s, backslash at the end", state) << QString::fromUtf8(state) << QStringLiteral("a\\");
        }
    }
    void typedTextIsTheSameLiteralInEveryStateOfTheConnection()
    {
        QFETCH(QString, state);
        QFETCH(QString, typed);
        for (const QString &key : {QStringLiteral("\\') OR 1=1 #"), QStringLiteral("a\\")}) {
            QSqlQuery add;
            QVERIFY(add.prepare(QStringLiteral("INSERT INTO item (`编号`) VALUES (?)")));
            add.addBindValue(key);
            QVERIFY2(add.exec(), qPrintable(add.lastError().text()));
        }
        const QStringList allKeys = keysShown(QScopedPointer<MyEditDataTable>(itemTable())->model);
        QCOMPARE(allKeys.size(), 6);
        QScopedPointer<MyEditDataTable> t(itemTable());
        t->filterOperator = QStringLiteral("=");
        FrmListCheck list(nullptr, QStringLiteral("SELECT `编号` FROM item"), true, true);
        QCOMPARE(list.checkedList().size(), 6);
        MsgBoxRecorder boxes;
        WaitWindow::install();
        QString inList;
        QString driverMade;   // the literal of the connection's driver, asked in that state
        QSqlDatabase db = QSqlDatabase::database(QSqlDatabase::defaultConnection, false);
        const auto makeLiterals = [&]() {
            inList = list.checkedTexts(QStringLiteral("'"));
            QSqlField field(QString(), QVariant::String);
            field.setValue(typed);
            driverMade = db.driver()->formatValue(field);
        };
        if (state == QLatin1String("after 停止等待")) {
            {
                WaitWindowWatch stop(1000);
                QSqlQuery sleep;
                QVERIFY(!sleep.exec(QStringLiteral("SELECT SLEEP(3)")));
                QCOMPARE(stop.stops, 1);
            }
            DbWait::takeStopped();
            makeLiterals();
            t->lineEditFilter->setText(typed);   // the table is read on a new session
        } else if (state == QLatin1String("while busy")) {
            bool made = false;
            WaitWindow::responder() = [&](WaitWindow *, const DbWait::Info &) {
                if (!made) {
                    made = true;
                    makeLiterals();
                    t->lineEditFilter->setText(typed);   // refused: the connection waits
                }
                return false;
            };
            QSqlQuery sleep;
            const bool slept = sleep.exec(QStringLiteral("SELECT SLEEP(2)"));
            WaitWindow::responder() = nullptr;
            QVERIFY(slept && made);
            QVERIFY(t->model->select());
        } else {
            db.close();
            makeLiterals();
            t->lineEditFilter->setText(typed);   // nothing to read it on
            QString error;
            QVERIFY2(TestDb::openDefault(m_db, &error), qPrintable(error));
            QVERIFY(t->model->select());
        }
        WaitWindow::uninstall();
        QCOMPARE(keysShown(t->model), QStringList{typed});
        QSqlQuery in;
        QVERIFY2(in.exec(QStringLiteral("SELECT `编号` FROM item WHERE `编号` IN (%1)").arg(inList)), qPrintable(inList));
        QStringList found;
        while (in.next())
            found << in.value(0).toString();
        found.sort();
        QCOMPARE(found, allKeys);
        QVERIFY2(in.exec(QStringLiteral("SELECT `编号` FROM item WHERE `编号` = %1").arg(driverMade)) && in.next(),
                 qPrintable(driverMade));
        QCOMPARE(in.value(0).toString(), typed);
        QVERIFY(!in.next());
    }

    void emptyFilterRestoresTheBaseFilter()
    {
        QScopedPointer<MyEditDataTable> t(itemTable());
        t->baseFilter = QStringLiteral("`数量` > 1");
        t->lineEditFilter->setText(QStringLiteral("A"));
        QCOMPARE(keysShown(t->model), (QStringList{"A-1", "A-2"}));
        t->lineEditFilter->clear();
        QCOMPARE(keysShown(t->model), (QStringList{"A-1", "B-1"}));
    }

    // ---- pending edits are never dropped silently ----

    void pendingEditsAskFirst_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<int>("answer");   // 0 save, 1 discard, 2 keep
        for (const char *trigger : {"filter", "close"}) {
            QTest::addRow("%s, save", trigger) << trigger << 0;
            QTest::addRow("%s, discard", trigger) << trigger << 1;
            QTest::addRow("%s, keep editing", trigger) << trigger << 2;
        }
    }
    void pendingEditsAskFirst()
    {
        QFETCH(QString, trigger);
        QFETCH(int, answer);
        QMdiArea area;
        QPointer<MyEditDataTable> t = itemTable();
        QPointer<QMdiSubWindow> sub = area.addSubWindow(t);
        sub->show();
        MySqlTableModel *m = t->model;
        const int b1 = rowOf(m, QStringLiteral("B-1"));
        QVERIFY(m->setData(m->index(b1, columnOf(m, "备注")), QStringLiteral("pending")));

        MsgBoxRecorder boxes;
        boxes.answer(answer);
        if (trigger == QLatin1String("filter"))
            t->lineEditFilter->setText(QStringLiteral("A"));
        else
            t->pbExit->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(boxes.count(), answer == 0 ? 2 : 1);   // saved: and told so
        QCOMPARE(boxes.boxes().first().title, QStringLiteral("对话"));
        QCOMPARE(boxes.boxes().first().customButtons, (QStringList{"保存", "放弃", "取消"}));

        const QString stored = dbValue(QStringLiteral("SELECT `备注` FROM item WHERE `编号`='B-1'")).toString();
        QCOMPARE(stored, answer == 0 ? QStringLiteral("pending") : QString());
        if (answer == 2) {
            // Nothing happened: the edit is pending, the frame open, the filter box as before.
            QVERIFY(t);
            QVERIFY(t->model->isDirty());
            QCOMPARE(t->model->index(b1, columnOf(m, "备注")).data().toString(), QStringLiteral("pending"));
            QCOMPARE(t->lineEditFilter->text(), QString());
            QCOMPARE(t->model->rowCount(), 4);
        } else if (trigger == QLatin1String("filter")) {
            QVERIFY(!t->model->isDirty());
            QCOMPARE(keysShown(t->model), (QStringList{"A-1", "A-2"}));
        } else {
            QVERIFY(!t);
        }
        delete t;
    }

    // ---- deletion, insertion ----

    void deleteNeedsWholeRows()
    {
        QScopedPointer<MyEditDataTable> t(itemTable());
        t->tableView->selectionModel()->select(t->model->index(0, 1), QItemSelectionModel::ClearAndSelect);
        MsgBoxRecorder boxes;
        t->pbDele->click();
        QCOMPARE(boxes.texts(), QStringList{"您没有选择表格行。请先选择目标行，再点击删除。\n"
                                            "（选中单元格不算选择了行：请点击左侧的行号选中整行。）"});
        QCOMPARE(boxes.last().title, QStringLiteral("提醒"));
        QVERIFY(!t->model->isDirty());
        QVERIFY(!t->pbSave->isEnabled());

        t->deleteNote = QStringLiteral("小心");
        t->tableView->selectRow(0);
        boxes.clear();
        t->pbDele->click();
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QStringLiteral("注意"));
        QCOMPARE(t->model->headerData(0, Qt::Vertical).toString(), QStringLiteral("!"));
        QVERIFY(t->pbSave->isEnabled());
    }

    void refusedRemovalEndsTheDeletion()
    {
        RefusingTable t;
        t.setTable(QStringLiteral("item"), 0, Qt::AscendingOrder);
        t.refuse = QStringLiteral("A-2");
        QItemSelectionModel *sel = t.tableView->selectionModel();
        for (const char *key : {"A-1", "A-2", "B-1"})
            sel->select(t.model->index(rowOf(t.model, QString::fromUtf8(key)), 0),
                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QSignalSpy enabled(&t, SIGNAL(mySignalSaveEnabeldChange(bool)));
        t.pbDele->click();
        QCOMPARE(t.asked, (QStringList{"A-1", "A-2"}));
        QCOMPARE(t.model->headerData(rowOf(t.model, "A-1"), Qt::Vertical).toString(), QStringLiteral("!"));
        QVERIFY(t.model->headerData(rowOf(t.model, "B-1"), Qt::Vertical).toString() != QStringLiteral("!"));
        QVERIFY(!t.pbSave->isEnabled());
        QCOMPARE(enabled.count(), 0);
    }

    void deletingNewRowsFollowsTheShiftedRows()
    {
        // Rows added and removed before saving disappear at once; the rows after them move up.
        QScopedPointer<MyEditDataTable> t(itemTable());
        MySqlTableModel *m = t->model;
        t->pbAppe->click();
        t->pbAppe->click();
        m->setData(m->index(4, 0), QStringLiteral("N-1"));
        m->setData(m->index(5, 0), QStringLiteral("N-2"));
        QItemSelectionModel *sel = t->tableView->selectionModel();
        sel->clearSelection();
        sel->select(m->index(4, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        sel->select(m->index(5, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        t->pbDele->click();
        QCOMPARE(m->rowCount(), 4);
        MsgBoxRecorder boxes;
        t->pbSave->click();
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("保存成功！")});   // said where it is seen
        QCOMPARE(dbCount(QStringLiteral("item")), 4);
    }

    void insertWithoutCurrentCell()
    {
        QScopedPointer<MyEditDataTable> t(itemTable());
        t->tableView->setCurrentIndex(QModelIndex());
        QSignalSpy newRow(t.data(), SIGNAL(mySignalNewRow(int)));
        t->pbInse->click();
        QCOMPARE(t->model->rowCount(), 4);
        QCOMPARE(newRow.count(), 1);
        QCOMPARE(newRow.first().first().toInt(), -1);
        QVERIFY(t->pbSave->isEnabled());
        QVERIFY(t->pbCancel->isEnabled());
    }

    void nothingBeforeTheFirstTable()
    {
        MyEditMoreDataTable t(nullptr, true);
        MsgBoxRecorder boxes;
        for (QPushButton *b : {t.pbAppe, t.pbInse, t.pbDele, t.pbSave, t.pbCancel})
            b->click();
        t.lineEditFilter->setText(QStringLiteral("x"));
        t.chbZero->setChecked(true);
        QCOMPARE(boxes.count(), 0);
        QVERIFY(!t.model);
    }

    // ---- several tables ----

    void radiosSwitchTablesAndReadOnly()
    {
        MyEditMoreDataTable t(nullptr, true);
        t.tables.insert(QStringLiteral("客户信息"), QStringLiteral("item"));
        t.tables.insert(QStringLiteral("仪表余额(只读）"), QStringLiteral("kind"));
        t.createTableRadios();
        // Descending caption order from the top.
        QList<QRadioButton *> radios;
        for (int i = 0; i < t.barLayout->count(); ++i)
            if (auto *r = qobject_cast<QRadioButton *>(t.barLayout->itemAt(i)->widget()))
                radios << r;
        QCOMPARE(radios.size(), 2);
        QCOMPARE(radios.at(0)->text(), QStringLiteral("客户信息"));
        QCOMPARE(radios.at(1)->text(), QStringLiteral("仪表余额(只读）"));

        radios.at(1)->click();
        QCOMPARE(t.model->tableName(), QStringLiteral("kind"));
        QCOMPARE(t.tableView->editTriggers(), QAbstractItemView::NoEditTriggers);
        QVERIFY(!t.pbAppe->isEnabled() && !t.pbInse->isEnabled() && !t.pbDele->isEnabled());

        radios.at(0)->click();
        QCOMPARE(t.model->tableName(), QStringLiteral("item"));
        QCOMPARE(int(t.tableView->editTriggers()), 31);
        QVERIFY(t.pbAppe->isEnabled() && t.pbInse->isEnabled() && t.pbDele->isEnabled());

        // Pending edits keep their table when the user does not let them go.
        QVERIFY(t.model->setData(t.model->index(0, columnOf(t.model, "备注")), QStringLiteral("pending")));
        MsgBoxRecorder boxes;
        boxes.answer(2);
        radios.at(1)->click();
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(t.model->tableName(), QStringLiteral("item"));
        QVERIFY(t.model->isDirty());
        QVERIFY(radios.at(0)->isChecked());
        QVERIFY(t.pbAppe->isEnabled());
    }
};

VARNEK_TEST_MAIN(TestEditTable)
#include "tst_edittable.moc"
