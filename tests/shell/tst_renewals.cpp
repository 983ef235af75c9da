// Every window that edits rows, with a change of the user's pending while another desk adds and
// deletes rows and the lost session is replaced (by the keep-alive, by opening a menu, by another
// window's 查询): the renewal reads nothing under the pending change and runs none of the
// window's own slots, so 保存 stores exactly the user's change, or, when another desk changed
// the very row the user changed, stores nothing and names the row. The generic table editors
// with an added, an edited and a removed row and the chosen row of a 删除 after the renewal;
// 房产入住登记 in 修改 (its meters stay, and a property without a customer gets none); meter,
// user and site management; 客户信息变更, a reading typed in 抄表计费 and a suspension in
// 房产暂停与恢复. And the windows opened while the server cannot be reached say why they did not
// open.
#include "killpoint.h"
#include "mainwindowtest.h"
#include "sitefixture.h"
#include "testdb.h"
#include "testenv.h"

#include "foundation/appstate.h"
#include "connection/dbsession.h"
#include "foundation/myeditdatatable.h"
#include "foundation/mysqltablemodel.h"
#include "connection/sqlnames.h"
#include "admin/siteadmin.h"
#include "admin/wgtmanagesite.h"
#include "meters/readingbook.h"
#include "meters/wgtmanagemeters.h"
#include "meters/wgtreadmeters.h"
#include "shell/mainwindow.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTableWidget>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

namespace {

using Values = QList<QPair<QString, QVariant>>;

// One generic table editor and what each case does in it.
struct EditorCase
{
    QString entry;            // the menu entry that opens it
    QString table;
    QString choice;           // object name of the radio button that shows the rows (none: shown at once)
    QStringList keyColumns;
    QStringList userKey;      // the row the user edits, removes or chooses
    QString editColumn;
    QVariant editValue;
    Values added;             // the user's new row
    QStringList addedKey;
    QString otherAdds;        // the other desk's statements: a row that comes before the user's;
    QString otherDeletes;     // or a row the user does not touch deleted
    QString otherChangesUserRow;
    QString otherDeletesUserRow;
    QStringList kinds;
    QString witness;          // a count that the user's change must leave alone (empty: none)
};

QString keyText(const QStringList &values)
{
    return values.join(QLatin1Char('|'));
}

QString keyList(const EditorCase &ec)
{
    QStringList keys;
    for (const QString &k : ec.keyColumns)
        keys << sqlIdent(k);
    return keys.join(QLatin1Char(','));
}

// The statement that lists a table: key text, then the whole row.
QString listing(const EditorCase &ec)
{
    return QStringLiteral("SELECT CONCAT_WS('|', %1), t.* FROM %2 t").arg(keyList(ec), sqlIdent(ec.table));
}

// In each editor the user's row is the last one shown: rows another desk adds before it move it,
// rows it deletes leave fewer rows than before.
QList<EditorCase> editorCases()
{
    const QStringList all = {"add", "edit", "remove", "choose", "edit-deleted", "remove-changed"};
    QList<EditorCase> cases;
    {
        EditorCase s;
        s.entry = QStringLiteral("房产类型管理");
        s.table = QStringLiteral("realtype");
        s.keyColumns = QStringList{"房产类型"};
        s.userKey = QStringList{"商铺"};
        s.editColumn = QStringLiteral("序号");
        s.editValue = 9;
        s.added = {{"房产类型", "车位"}, {"编码规则", "区-号"}, {"序号", 4}};
        s.addedKey = QStringList{"车位"};
        s.otherAdds = QStringLiteral("INSERT INTO realtype (`房产类型`,`编码规则`,`序号`) VALUES ('仓库','区-号',0)");
        s.otherDeletes = QStringLiteral("DELETE FROM realtype WHERE `房产类型`='别墅'");
        s.otherChangesUserRow = QStringLiteral("UPDATE realtype SET `序号`=7 WHERE `房产类型`='商铺'");
        s.otherDeletesUserRow = QStringLiteral("DELETE FROM realtype WHERE `房产类型`='商铺'");
        s.kinds = all;
        // 住宅 and what hangs on it (a deletion cascades) stay whatever the user does to 商铺.
        s.witness = QStringLiteral("SELECT (SELECT COUNT(*) FROM realty WHERE `房产类型`='住宅')"
                                   " + (SELECT COUNT(*) FROM feerate WHERE `房产类型`='住宅')");
        cases << s;
    }
    {
        EditorCase s;
        s.entry = QStringLiteral("优惠活动管理");
        s.table = QStringLiteral("inexpensive");
        s.keyColumns = QStringList{"费用名称", "优惠活动"};
        s.userKey = QStringList{"物业费", "2/24"};
        s.editColumn = QStringLiteral("显示方式");
        s.editValue = QStringLiteral("半显");
        s.added = {{"费用名称", "卫生费"}, {"优惠活动", "2/24"}, {"启用", "Y"}};
        s.addedKey = QStringList{"卫生费", "2/24"};
        s.otherAdds = QStringLiteral("INSERT INTO inexpensive (`费用名称`,`优惠活动`,`启用`) VALUES ('卫生费','1/6','Y')");
        s.otherDeletes = QStringLiteral("DELETE FROM inexpensive WHERE `费用名称`='物业费' AND `优惠活动`='1/12'");
        s.otherChangesUserRow = QStringLiteral("UPDATE inexpensive SET `启用`='' WHERE `费用名称`='物业费' AND `优惠活动`='2/24'");
        s.otherDeletesUserRow = QStringLiteral("DELETE FROM inexpensive WHERE `费用名称`='物业费' AND `优惠活动`='2/24'");
        s.kinds = all;
        cases << s;
    }
    {
        EditorCase s;
        s.entry = QStringLiteral("费用类型管理");
        s.table = QStringLiteral("feetype");
        s.keyColumns = QStringList{"费用名称"};
        s.userKey = QStringList{"停车费"};
        s.editColumn = QStringLiteral("计量单位");
        s.editValue = QStringLiteral("年");
        s.added = {{"费用名称", "垃圾费"}, {"计费方式", "按户"}, {"费用性质", "常规"}, {"启用", "Y"}, {"顺序", 7}};
        s.addedKey = QStringList{"垃圾费"};
        s.otherAdds = QStringLiteral("INSERT INTO feetype (`费用名称`,`计费方式`,`费用性质`,`启用`,`顺序`) "
                                     "VALUES ('装修费','按户','临时','Y',0)");
        s.otherDeletes = QStringLiteral("DELETE FROM feetype WHERE `费用名称`='临时费'");
        s.otherChangesUserRow = QStringLiteral("UPDATE feetype SET `计量单位`='季' WHERE `费用名称`='停车费'");
        s.otherDeletesUserRow = QStringLiteral("DELETE FROM feetype WHERE `费用名称`='停车费'");
        s.kinds = all;
        cases << s;
    }
    {
        EditorCase s;
        s.entry = QStringLiteral("收费标准管理");
        s.table = QStringLiteral("feerate");
        s.choice = QStringLiteral("rio住宅");
        s.keyColumns = QStringList{"房产类型", "费用名称", "要求楼层", "日期"};
        s.userKey = QStringList{"住宅", "物业费", "0", "2024-01-01"};
        s.editColumn = QStringLiteral("费率");
        s.editValue = 4.5;
        s.added = {{"费用名称", "物业费"}, {"要求楼层", 5}, {"日期", QDate(2026, 1, 1)}, {"费率", 2.5}};
        s.addedKey = QStringList{"住宅", "物业费", "5", "2026-01-01"};
        s.otherAdds = QStringLiteral("INSERT INTO feerate (`房产类型`,`费用名称`,`要求楼层`,`日期`,`费率`) "
                                     "VALUES ('住宅','卫生费',0,'2023-01-01',9)");
        s.otherDeletes = QStringLiteral("DELETE FROM feerate WHERE `房产类型`='住宅' AND `费用名称`='水费'");
        s.otherChangesUserRow = QStringLiteral("UPDATE feerate SET `费率`=7 WHERE `房产类型`='住宅' AND `费用名称`='物业费'");
        s.otherDeletesUserRow = QStringLiteral("DELETE FROM feerate WHERE `房产类型`='住宅' AND `费用名称`='物业费'");
        s.kinds = all;
        cases << s;
    }
    {
        EditorCase s;
        s.entry = QStringLiteral("银行代收按户开关");
        s.table = QStringLiteral("realty");
        s.choice = QStringLiteral("radBankAll");
        s.keyColumns = QStringList{"房产编号"};
        s.userKey = QStringList{"3-101"};
        s.editColumn = QStringLiteral("银行代收");
        s.editValue = QStringLiteral("开");
        s.otherAdds = QStringLiteral("INSERT INTO realty (`房产编号`,`房产类型`,`楼层`,`计费面积`) VALUES ('1-1-100','住宅',1,60)");
        s.otherDeletes = QStringLiteral("DELETE FROM realty WHERE `房产编号`='2-1-102'");
        s.otherChangesUserRow = QStringLiteral("UPDATE realty SET `计费面积`=99 WHERE `房产编号`='3-101'");
        s.otherDeletesUserRow = QStringLiteral("DELETE FROM realty WHERE `房产编号`='3-101'");
        s.kinds = QStringList{"edit", "edit-deleted"};
        cases << s;
    }
    {
        EditorCase s;
        s.entry = QStringLiteral("数据修改工具");
        s.table = QStringLiteral("customer");
        s.choice = QStringLiteral("customer");
        s.keyColumns = QStringList{"房产编号"};
        s.userKey = QStringList{"2-1-102"};
        s.editColumn = QStringLiteral("电话号码");
        s.editValue = QStringLiteral("13900000000");
        s.added = {{"房产编号", "3-101"}, {"客户姓名", "孙七"}};
        s.addedKey = QStringList{"3-101"};
        s.otherAdds = QStringLiteral("INSERT INTO realty (`房产编号`,`房产类型`,`楼层`,`计费面积`) VALUES ('1-1-100','住宅',1,60); "
                                     "INSERT INTO customer (`房产编号`,`客户姓名`) VALUES ('1-1-100','钱八')");
        s.otherDeletes = QStringLiteral("DELETE FROM customer WHERE `房产编号`='2-1-101'");
        s.otherChangesUserRow = QStringLiteral("UPDATE customer SET `电话号码`='1' WHERE `房产编号`='2-1-102'");
        s.otherDeletesUserRow = QStringLiteral("DELETE FROM customer WHERE `房产编号`='2-1-102'");
        s.kinds = all;
        cases << s;
    }
    return cases;
}

EditorCase caseFor(const QString &entry)
{
    for (const EditorCase &s : editorCases())
        if (s.entry == entry)
            return s;
    return EditorCase();
}

// The row of the model whose key columns show these values.
int rowOf(const MySqlTableModel *m, const QStringList &keyColumns, const QStringList &key)
{
    for (int row = 0; row < m->rowCount(); ++row) {
        QStringList shown;
        for (const QString &c : keyColumns) {
            const QVariant v = m->index(row, m->fieldIndex(c)).data(Qt::EditRole);
            shown << (v.type() == QVariant::Date ? v.toDate().toString(QStringLiteral("yyyy-MM-dd")) : v.toString());
        }
        if (shown == key)
            return row;
    }
    return -1;
}

QPushButton *buttonWithText(QWidget *w, const QString &prefix)
{
    for (QPushButton *b : w->findChildren<QPushButton *>())
        if (b->text().startsWith(prefix))
            return b;
    return nullptr;
}

// Types a property code as the user does and leaves the field: the window looks it up.
void enterCode(QLineEdit *line, const QString &code)
{
    line->setText(code);
    line->setModified(true);
    emit line->editingFinished();
}

// The statements of a water meter of a property with its opening reading on 2026-01-01.
QString waterMeter(const QString &code, int reading)
{
    return QStringLiteral("INSERT INTO meter (`房产编号`,`仪表名称`,`安装位置`,`抄表分组`,`启用`) VALUES ('%1','水表','','','Y'); "
                          "INSERT INTO meterbalance (`房产编号`,`仪表名称`,`安装位置`,`抄表日期`,`表显数字`,`抄表员工`,`抄表方式`,"
                          "`收取日期`,`流水号`) VALUES ('%1','水表','','2026-01-01',%2,'测试员','登记','2026-01-01',0)")
        .arg(code)
        .arg(reading);
}

// The boxes that would tell the user of a failure or a refusal.
QStringList failures(const MsgBoxRecorder &boxes)
{
    QStringList texts;
    for (const MsgBox::Request &r : boxes.boxes())
        if (r.title == QStringLiteral("错误") || r.title == QStringLiteral("警告"))
            texts << r.title + QStringLiteral(": ") + r.text;
    return texts;
}

} // namespace

class TestRenewals : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempWorkDir> m_dir;
    std::unique_ptr<SiteFixture> m_site;
    std::unique_ptr<MainWindow> m_w;
    QPointer<QMdiSubWindow> m_log;   // the window whose 查询 renews the session

    // The other desk: the fixture's own connection. Statements apart by "; ".
    void other(const QString &sql)
    {
        for (const QString &one : sql.split(QStringLiteral("; ")))
            QVERIFY2(m_site->exec(one), qPrintable(one + QStringLiteral(": ") + m_site->error()));
    }

    QMap<QString, QString> snapshot(const EditorCase &ec)
    {
        QMap<QString, QString> rows;
        for (const QString &r : m_site->rows(listing(ec)))
            rows.insert(r.section(QLatin1Char('|'), 0, ec.keyColumns.size() - 1), r);
        return rows;
    }

    void seed()
    {
        const QStringList tables = {"meterbalance", "meter", "precharge", "customer", "feelist", "pauselist", "realty",
                                    "inexpensive", "feerate", "feetype", "realtype", "realtyguard", "log"};
        QVERIFY(m_site->exec(QStringLiteral("SET FOREIGN_KEY_CHECKS=0")));
        for (const QString &t : tables)
            QVERIFY2(m_site->exec(QStringLiteral("DELETE FROM ") + sqlIdent(t)), qPrintable(m_site->error()));
        QVERIFY(m_site->exec(QStringLiteral("SET FOREIGN_KEY_CHECKS=1")));
        const QStringList rows = {
            "INSERT INTO realtype (`房产类型`,`编码规则`,`序号`) VALUES ('住宅','楼号-单元-房号',1),('商铺','楼号-单元-房号',2),"
            "('别墅','区-号',3)",
            "INSERT INTO feetype (`费用名称`,`计费方式`,`仪表名称`,`收取方式`,`启用`,`顺序`,`费用性质`,`计量单位`) VALUES "
            "('物业费','面积',NULL,NULL,'Y',1,'常规','月'),('卫生费','按户',NULL,NULL,'Y',2,'常规','月'),"
            "('水费','仪表','水表','预存扣费','Y',3,'常规','吨'),('停车费','按户',NULL,NULL,'Y',6,'常规','月'),"
            "('临时费','按户',NULL,NULL,'Y',5,'临时','次')",
            "INSERT INTO feerate (`房产类型`,`费用名称`,`要求楼层`,`日期`,`费率`) VALUES "
            "('住宅','物业费',0,'2024-01-01',1.5),('住宅','卫生费',0,'2024-01-01',10),('住宅','水费',0,'2024-01-01',3),"
            "('商铺','物业费',0,'2024-01-01',2),('别墅','物业费',0,'2024-01-01',1)",
            "INSERT INTO realty (`房产编号`,`房产类型`,`楼层`,`计费面积`) VALUES ('1-1-101','住宅',1,100),"
            "('1-1-102','住宅',1,90),('2-1-101','商铺',1,50),('2-1-102','商铺',1,40),('3-101','别墅',1,12)",
            "INSERT INTO customer (`房产编号`,`客户姓名`,`电话号码`) VALUES ('1-1-101','张三','1381'),('1-1-102','李四','1382'),"
            "('2-1-101','王五','1383'),('2-1-102','赵六','1384')",
            "INSERT INTO inexpensive (`费用名称`,`优惠活动`,`启用`,`适用房型`) VALUES ('物业费','1/12','Y','住宅'),"
            "('物业费','2/24','Y','住宅'),('卫生费','1/12','Y','住宅')",
        };
        for (const QString &s : rows)
            QVERIFY2(m_site->exec(s), qPrintable(s + QStringLiteral(": ") + m_site->error()));
        other(waterMeter(QStringLiteral("1-1-101"), 100));
    }

    // The session goes and is renewed as `how` says, with one notice that it was.
    void renew(const QString &how, MsgBoxRecorder &boxes)
    {
        QString error;
        QVERIFY2(KillPoint::killSession(QSqlDatabase::database(), &error), qPrintable(error));
        const int before = boxes.count();
        if (how == QLatin1String("keep-alive")) {
            QVERIFY(QMetaObject::invokeMethod(m_w.get(), "slotReopenDatabase"));
        } else if (how == QLatin1String("menu")) {
            auto *menu = m_w->findChild<QMenu *>(QStringLiteral("menuNBGL"));
            QVERIFY(menu);
            emit menu->aboutToShow();
            emit menu->aboutToHide();
        } else {
            QVERIFY(m_log);
            QPushButton *view = m_log->widget()->findChild<QPushButton *>(QStringLiteral("pbView"));
            QVERIFY(view);
            view->click();
        }
        QCOMPARE(boxes.count(), before + 1);
        QCOMPARE(boxes.last().text, DbSession::reconnectedMessage());
        QVERIFY(DbSession::alive(QSqlDatabase::database()));
    }

    static void addRenewals(const QStringList &cases)
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("how");
        for (const QString &kind : cases)
            for (const char *how : {"keep-alive", "menu", "button"})
                QTest::addRow("%s, %s", qPrintable(kind), how) << kind << QString::fromUtf8(how);
    }

    QMdiSubWindow *open(const QString &entry)
    {
        QMdiSubWindow *sub = MainWindowTest::openFromMenu(*m_w, entry);
        if (sub)
            sub->resize(900, 500);
        return sub;
    }

    void closeWindow(QMdiSubWindow *sub, MsgBoxRecorder &boxes)
    {
        boxes.answer(1);   // pending changes left: 放弃
        sub->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private slots:
    void initTestCase()
    {
        m_dir.reset(new TempWorkDir);
        m_site.reset(new SiteFixture(QStringLiteral("rn")));
        QVERIFY2(m_site->ok(), qPrintable(m_site->error()));
        QVERIFY2(m_site->addPauseList(), qPrintable(m_site->error()));
        const QString company = companyDb;
        const QString site = siteDb;
        m_w.reset(new MainWindow);
        MainWindowTest::closeLogin(*m_w);
        QVERIFY(m_site->reopenDefault());   // the abandoned login closed it
        companyDb = company;
        siteDb = site;
        userRank = 102;
        hasPauseList = true;
        meterFeeMap.clear();
        meterFeeMap.insert(QStringLiteral("水表"), QStringLiteral("水费"));
        m_w->resize(1600, 1000);
        m_w->show();
        MsgBoxRecorder boxes;
        m_log = open(QStringLiteral("浏览小区日志"));
        QVERIFY(m_log);
    }

    void cleanupTestCase()
    {
        if (m_w)
            m_w->mdi()->closeAllSubWindows();
        m_w.reset();
        m_site.reset();
        m_dir.reset();
    }

    // ---- the generic table editors ----

    void tableEditors_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("desk");   // what the other desk does: adds a row, or deletes one
        QTest::addColumn<QString>("how");
        for (const EditorCase &s : editorCases())
            for (const QString &kind : s.kinds)
                for (const char *desk : {"adds", "deletes"})
                    for (const char *how : {"keep-alive", "menu", "button"})
                        if (!kind.contains(QLatin1Char('-')) || qstrcmp(desk, "adds") == 0)
                            QTest::addRow("%s, %s, other desk %s, %s", qPrintable(s.entry), qPrintable(kind), desk, how)
                                << s.entry << kind << QString::fromUtf8(desk) << QString::fromUtf8(how);
    }
    void tableEditors()
    {
        QFETCH(QString, entry);
        QFETCH(QString, kind);
        QFETCH(QString, desk);
        QFETCH(QString, how);
        const EditorCase ec = caseFor(entry);
        seed();
        MsgBoxRecorder boxes;
        QMdiSubWindow *sub = open(entry);
        QVERIFY(sub);
        auto *editor = qobject_cast<MyEditDataTable *>(sub->widget());
        QVERIFY(editor);
        if (!ec.choice.isEmpty()) {
            auto *radio = editor->findChild<QRadioButton *>(ec.choice);
            QVERIFY(radio);
            radio->click();
        }
        MySqlTableModel *m = editor->model;
        QVERIFY(m);
        const int userRow = rowOf(m, ec.keyColumns, ec.userKey);
        QVERIFY(userRow >= 0);
        const QString witness = ec.witness.isEmpty() ? QString() : m_site->value(ec.witness).toString();

        // The user's change, pending.
        if (kind == QLatin1String("add")) {
            editor->pbAppe->click();
            const int row = m->rowCount() - 1;
            for (const auto &v : ec.added)
                QVERIFY2(m->setData(m->index(row, m->fieldIndex(v.first)), v.second), qPrintable(v.first));
        } else if (kind.startsWith(QLatin1String("edit"))) {
            QVERIFY(m->setData(m->index(userRow, m->fieldIndex(ec.editColumn)), ec.editValue));
        } else {
            editor->tableView->selectRow(userRow);
            if (kind.startsWith(QLatin1String("remove")))
                editor->pbDele->click();
        }

        // Another desk meanwhile.
        other(desk == QLatin1String("adds") ? ec.otherAdds : ec.otherDeletes);
        if (kind == QLatin1String("edit-deleted"))
            other(ec.otherDeletesUserRow);
        if (kind == QLatin1String("remove-changed"))
            other(ec.otherChangesUserRow);
        const QMap<QString, QString> before = snapshot(ec);

        renew(how, boxes);
        if (kind == QLatin1String("choose"))
            editor->pbDele->click();
        boxes.clear();
        editor->pbSave->click();

        const QMap<QString, QString> after = snapshot(ec);
        const QString userKey = keyText(ec.userKey);
        if (kind.contains(QLatin1Char('-'))) {
            // Refused: nothing of the user's is stored, the row is named, the change still pending.
            QCOMPARE(after, before);
            const QStringList shown = failures(boxes);
            QVERIFY2(shown.size() == 1, qPrintable(boxes.texts().join('\n')));
            QVERIFY2(shown.first().startsWith(QStringLiteral("警告: ")), qPrintable(shown.first()));
            for (const QString &k : ec.userKey)
                QVERIFY2(shown.first().contains(QStringLiteral("“") + k + QStringLiteral("”")), qPrintable(shown.first()));
            QVERIFY(editor->pbSave->isEnabled());
            QVERIFY(m->isDirty());
            QCOMPARE(editor->tableView->currentIndex().row(), rowOf(m, ec.keyColumns, ec.userKey));
        } else {
            QVERIFY2(failures(boxes).isEmpty(), qPrintable(failures(boxes).join('\n')));
            QVERIFY(!editor->pbSave->isEnabled());
            QMap<QString, QString> expected = before;
            if (kind == QLatin1String("add")) {
                const QString added = keyText(ec.addedKey);
                QVERIFY2(after.contains(added), qPrintable(QStringList(after.keys()).join(',')));
                expected.insert(added, after.value(added));
                for (const auto &v : ec.added)
                    QVERIFY2(after.value(added).split('|').contains(v.second.type() == QVariant::Date
                                                                        ? v.second.toDate().toString(QStringLiteral("yyyy-MM-dd"))
                                                                        : v.second.toString()),
                             qPrintable(after.value(added)));
            } else if (kind == QLatin1String("edit")) {
                QVERIFY(after.contains(userKey));
                expected.insert(userKey, after.value(userKey));
                QCOMPARE(m_site->value(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE CONCAT_WS('|', %2) = ? AND %3 = ?")
                                           .arg(sqlIdent(ec.table), keyList(ec), sqlIdent(ec.editColumn)),
                                       {userKey, ec.editValue})
                             .toInt(),
                         1);
            } else {
                expected.remove(userKey);
            }
            QCOMPARE(after, expected);
            if (!witness.isEmpty())
                QCOMPARE(m_site->value(ec.witness).toString(), witness);
        }
        editor->pbCancel->click();
        closeWindow(sub, boxes);
    }

    // ---- 房产入住登记 in 修改 ----

    // A property with a meter and its opening reading, and a property without a customer: the
    // area is changed, another desk adds a property type that comes first in the type box and
    // removes a property; the renewal leaves the type box (and so the meter table) alone. Or
    // another desk switches the property's 银行代收 meanwhile: the edit, which writes the form
    // back over the row, stores nothing and names the property.
    void registration_data() { addRenewals({"meters kept", "no customer", "changed"}); }
    void registration()
    {
        QFETCH(QString, kind);
        QFETCH(QString, how);
        seed();
        MsgBoxRecorder boxes;
        QMdiSubWindow *sub = open(QStringLiteral("房产入住登记"));
        QVERIFY(sub);
        QWidget *form = sub->widget();
        const QString code = kind == QLatin1String("no customer") ? QStringLiteral("3-101") : QStringLiteral("1-1-101");
        auto *lineCode = form->findChild<QLineEdit *>(QStringLiteral("lineRealCode"));
        QVERIFY(lineCode);
        enterCode(lineCode, code);
        auto *meters = form->findChild<QTableWidget *>(QStringLiteral("tableWgtMeter"));
        QVERIFY(meters);
        auto shownMeters = [meters]() {
            QStringList rows;
            for (int r = 0; r < meters->rowCount(); ++r)
                if (meters->item(r, 0) && !meters->item(r, 0)->text().isEmpty())
                    rows << meters->item(r, 0)->text() + '|' + (meters->item(r, 3) ? meters->item(r, 3)->text() : QString());
            return rows;
        };
        const QStringList metersBefore = shownMeters();
        QCOMPARE(metersBefore.size(), kind == QLatin1String("no customer") ? 0 : 1);
        form->findChild<QPushButton *>(QStringLiteral("pbEdit"))->click();
        auto *area = form->findChild<QLineEdit *>(QStringLiteral("line计费面积"));
        QVERIFY(area && area->isEnabled());
        area->setText(QStringLiteral("120"));

        other(QStringLiteral("INSERT INTO realtype (`房产类型`,`编码规则`,`序号`) VALUES ('仓库','区-号',0)"));
        other(QStringLiteral("DELETE FROM realty WHERE `房产编号`='2-1-102'"));
        if (kind == QLatin1String("changed"))
            other(QStringLiteral("UPDATE realty SET `银行代收`='开' WHERE `房产编号`='1-1-101'"));
        renew(how, boxes);
        QCOMPARE(shownMeters(), metersBefore);

        boxes.clear();
        QPushButton *save = buttonWithText(form, QStringLiteral("修改保存"));
        QVERIFY(save);
        save->click();
        if (kind == QLatin1String("changed")) {
            QVERIFY2(failures(boxes).size() == 1 && failures(boxes).first().contains(QStringLiteral("房产1-1-101在读取之后已被其他用户修改")),
                     qPrintable(boxes.texts().join('\n')));
            QCOMPARE(m_site->rows(QStringLiteral("SELECT `计费面积`,`银行代收` FROM realty WHERE `房产编号`='1-1-101'")),
                     QStringList{"100|开"});
            QCOMPARE(m_site->rows(QStringLiteral("SELECT `表显数字` FROM meterbalance WHERE `房产编号`='1-1-101'")), QStringList{"100"});
            closeWindow(sub, boxes);
            return;
        }
        QVERIFY2(failures(boxes).isEmpty(), qPrintable(failures(boxes).join('\n')));
        QCOMPARE(m_site->value(QStringLiteral("SELECT `计费面积` FROM realty WHERE `房产编号`=?"), {code}).toDouble(), 120.0);
        if (kind == QLatin1String("meters kept")) {
            QCOMPARE(m_site->rows(QStringLiteral("SELECT `仪表名称`,`安装位置` FROM meter WHERE `房产编号`='1-1-101'")),
                     QStringList{"水表|"});
            QCOMPARE(m_site->rows(QStringLiteral("SELECT `抄表日期`,`表显数字`,`抄表方式` FROM meterbalance WHERE `房产编号`='1-1-101'")),
                     QStringList{"2026-01-01|100|登记"});
            QCOMPARE(m_site->value(QStringLiteral("SELECT `客户姓名` FROM customer WHERE `房产编号`='1-1-101'")).toString(),
                     QStringLiteral("张三"));
        } else {
            // Still without a customer: none without a name was made up.
            QCOMPARE(m_site->value(QStringLiteral("SELECT COUNT(*) FROM customer WHERE `房产编号`='3-101'")).toInt(), 0);
        }
        closeWindow(sub, boxes);
    }

    // ---- 仪表管理 ----

    // A meter's position changed, pending; another desk adds a meter to the same property and
    // removes another property's meter.
    void meterManagement_data() { addRenewals({"edit"}); }
    void meterManagement()
    {
        QFETCH(QString, how);
        seed();
        other(QStringLiteral("INSERT INTO meter (`房产编号`,`仪表名称`,`安装位置`,`抄表分组`,`启用`) VALUES ('1-1-102','水表','','','Y')"));
        MsgBoxRecorder boxes;
        QMdiSubWindow *sub = open(QStringLiteral("仪表管理"));
        QVERIFY(sub);
        auto *screen = qobject_cast<WgtManageMeters *>(sub->widget());
        QVERIFY(screen);
        enterCode(screen->lineRealCode, QStringLiteral("1-1-101"));
        QCOMPARE(screen->twMeters->rowCount(), 1);
        screen->pbEdit->click();
        screen->linePosNew->setText(QStringLiteral("厨房"));
        screen->linePosNew->setModified(true);

        other(QStringLiteral("INSERT INTO meter (`房产编号`,`仪表名称`,`安装位置`,`抄表分组`,`启用`) VALUES ('1-1-101','水表','阳台','','Y')"));
        other(QStringLiteral("DELETE FROM meter WHERE `房产编号`='1-1-102'"));
        renew(how, boxes);

        boxes.clear();
        screen->pbSave->click();
        QVERIFY2(failures(boxes).isEmpty(), qPrintable(failures(boxes).join('\n')));
        QCOMPARE(m_site->rows(QStringLiteral("SELECT `房产编号`,`安装位置` FROM meter ORDER BY `房产编号`,`安装位置`")),
                 (QStringList{"1-1-101|厨房", "1-1-101|阳台"}));
        QCOMPARE(m_site->rows(QStringLiteral("SELECT `安装位置`,`表显数字` FROM meterbalance")), QStringList{"厨房|100"});
        closeWindow(sub, boxes);
    }

    // ---- 管理用户 ----

    // The user chose 李四 and gives him another rank; another desk adds a user who comes first
    // in the list and deletes another, or changes or deletes 李四 himself.
    void userManagement_data() { addRenewals({"edit", "edit-changed", "edit-deleted"}); }
    void userManagement()
    {
        QFETCH(QString, kind);
        QFETCH(QString, how);
        const QString users = sqlIdent(m_site->companyDb(), QStringLiteral("user"));
        const QString site = m_site->siteCode();
        QVERIFY(m_site->exec(QStringLiteral("DELETE FROM %1").arg(users)));
        QVERIFY(m_site->exec(QStringLiteral("INSERT INTO %1 (`小区`,`姓名`,`权限`) VALUES (?,'张三',3),(?,'李四',4),(?,'王五',3)").arg(users),
                             {site, site, site}));
        MsgBoxRecorder boxes;
        QMdiSubWindow *sub = open(QStringLiteral("管理用户"));
        QVERIFY(sub);
        QWidget *screen = sub->widget();
        auto *view = screen->findChild<QTableView *>(QStringLiteral("tableView"));
        QVERIFY(view && view->model()->rowCount() == 3);
        int li = -1;
        for (int r = 0; r < view->model()->rowCount(); ++r)
            if (view->model()->index(r, 1).data().toString() == QStringLiteral("李四"))
                li = r;
        QVERIFY(li >= 0);
        view->setCurrentIndex(view->model()->index(li, 0));
        screen->findChild<QPushButton *>(QStringLiteral("pbEdit"))->click();
        screen->findChild<QRadioButton *>(QStringLiteral("radRank2"))->click();

        other(QStringLiteral("INSERT INTO %1 (`小区`,`姓名`,`权限`) VALUES ('%2','丁一',4)").arg(users, site));
        other(QStringLiteral("DELETE FROM %1 WHERE `姓名`='王五'").arg(users));
        if (kind == QLatin1String("edit-changed"))
            other(QStringLiteral("UPDATE %1 SET `权限`=3 WHERE `姓名`='李四'").arg(users));
        if (kind == QLatin1String("edit-deleted"))
            other(QStringLiteral("DELETE FROM %1 WHERE `姓名`='李四'").arg(users));
        const QStringList before = m_site->rows(QStringLiteral("SELECT `姓名`,`权限` FROM %1 ORDER BY `姓名`").arg(users));
        renew(how, boxes);

        boxes.clear();
        screen->findChild<QPushButton *>(QStringLiteral("pbSave"))->click();
        const QStringList after = m_site->rows(QStringLiteral("SELECT `姓名`,`权限` FROM %1 ORDER BY `姓名`").arg(users));
        if (kind == QLatin1String("edit")) {
            QVERIFY2(failures(boxes).isEmpty(), qPrintable(failures(boxes).join('\n')));
            QCOMPARE(after, (QStringList{"丁一|4", "张三|3", "李四|2"}));
        } else {
            QCOMPARE(after, before);
            QVERIFY2(failures(boxes).size() == 1 && failures(boxes).first().contains(QStringLiteral("“李四”")),
                     qPrintable(boxes.texts().join('\n')));
        }
        closeWindow(sub, boxes);
    }

    // ---- 小区管理 ----

    // A setting changed, pending; another desk changes another setting and adds and removes
    // settings rows, or changes the very setting.
    void siteManagement_data() { addRenewals({"edit", "edit-changed"}); }
    void siteManagement()
    {
        QFETCH(QString, kind);
        QFETCH(QString, how);
        QVERIFY(m_site->setVariable(QStringLiteral("物业办电话"), QStringLiteral("1111")));
        QVERIFY(m_site->setVariable(QStringLiteral("温馨提示"), QStringLiteral("请保管")));
        QVERIFY(m_site->exec(QStringLiteral("DELETE FROM variable WHERE `变量名` IN ('测试一','测试二')")));
        QVERIFY(m_site->exec(QStringLiteral("INSERT INTO variable (`类别`,`变量名`,`变量值`) VALUES ('其他','测试一','x')")));
        MsgBoxRecorder boxes;
        QComboBox sites;
        sites.addItem(QStringLiteral("测试小区"), m_site->siteDb());
        auto *form = new WgtManageSite(&sites, SiteAdmin::ScriptRunner(), true);
        QMdiSubWindow *sub = m_w->mdi()->addSubWindow(form);
        sub->show();
        form->findChild<QPushButton *>(QStringLiteral("pbEdit"))->click();
        auto *phone = form->findChild<QLineEdit *>(QStringLiteral("line物业办电话"));
        QVERIFY(phone && phone->isEnabled());
        QCOMPARE(phone->text(), QStringLiteral("1111"));
        phone->setText(QStringLiteral("0571-1234"));
        phone->setModified(true);

        other(QStringLiteral("UPDATE variable SET `变量值`='谢谢' WHERE `变量名`='温馨提示'"));
        other(QStringLiteral("INSERT INTO variable (`类别`,`变量名`,`变量值`) VALUES ('其他','测试二','y')"));
        other(QStringLiteral("DELETE FROM variable WHERE `变量名`='测试一'"));
        if (kind == QLatin1String("edit-changed"))
            other(QStringLiteral("UPDATE variable SET `变量值`='110' WHERE `变量名`='物业办电话'"));
        renew(how, boxes);

        boxes.clear();
        QPushButton *save = buttonWithText(form, QStringLiteral("修改保存"));
        QVERIFY(save);
        save->click();
        const QString stored = m_site->value(QStringLiteral("SELECT `变量值` FROM variable WHERE `变量名`='物业办电话'")).toString();
        if (kind == QLatin1String("edit")) {
            QVERIFY2(failures(boxes).isEmpty(), qPrintable(failures(boxes).join('\n')));
            QCOMPARE(stored, QStringLiteral("0571-1234"));
        } else {
            QCOMPARE(stored, QStringLiteral("110"));
            QVERIFY2(failures(boxes).size() == 1 && failures(boxes).first().contains(QStringLiteral("“物业办电话”")),
                     qPrintable(boxes.texts().join('\n')));
        }
        QCOMPARE(m_site->value(QStringLiteral("SELECT `变量值` FROM variable WHERE `变量名`='温馨提示'")).toString(),
                 QStringLiteral("谢谢"));
        QCOMPARE(m_site->rows(QStringLiteral("SELECT `变量名` FROM variable WHERE `变量名` LIKE '测试%'")), QStringList{"测试二"});
        closeWindow(sub, boxes);
    }

    // ---- an input form: 客户信息变更 ----

    // The customer's telephone changed, pending; another desk adds and removes customers of
    // other properties.
    void customerForm_data() { addRenewals({"edit"}); }
    void customerForm()
    {
        QFETCH(QString, how);
        seed();
        MsgBoxRecorder boxes;
        QMdiSubWindow *sub = open(QStringLiteral("客户信息变更"));
        QVERIFY(sub);
        QWidget *form = sub->widget();
        auto *lineCode = form->findChild<QLineEdit *>(QStringLiteral("lineRealCode"));
        QVERIFY(lineCode);
        enterCode(lineCode, QStringLiteral("1-1-102"));
        form->findChild<QPushButton *>(QStringLiteral("pbEdit"))->click();
        auto *phone = form->findChild<QLineEdit *>(QStringLiteral("line电话号码"));
        QVERIFY(phone && phone->isEnabled());
        QCOMPARE(phone->text(), QStringLiteral("1382"));
        phone->setText(QStringLiteral("13912345678"));

        other(QStringLiteral("INSERT INTO customer (`房产编号`,`客户姓名`) VALUES ('3-101','孙七')"));
        other(QStringLiteral("DELETE FROM customer WHERE `房产编号`='2-1-102'"));
        renew(how, boxes);

        boxes.clear();
        QPushButton *save = buttonWithText(form, QStringLiteral("修改保存"));
        QVERIFY(save);
        save->click();
        QVERIFY2(failures(boxes).isEmpty(), qPrintable(failures(boxes).join('\n')));
        QCOMPARE(m_site->rows(QStringLiteral("SELECT `房产编号`,`客户姓名`,IFNULL(`电话号码`,'') FROM customer ORDER BY `房产编号`")),
                 (QStringList{"1-1-101|张三|1381", "1-1-102|李四|13912345678", "2-1-101|王五|1383", "3-101|孙七|"}));
        closeWindow(sub, boxes);
    }

    // ---- 抄表计费 ----

    // A reading typed in 录 for 1-1-101, pending; another desk gives another property a meter
    // with its opening reading and removes the meter of a property the grid shows too.
    void readingEntry_data() { addRenewals({"entry"}); }
    void readingEntry()
    {
        QFETCH(QString, how);
        seed();
        other(waterMeter(QStringLiteral("1-1-102"), 40));
        MsgBoxRecorder boxes;
        QMdiSubWindow *sub = open(QStringLiteral("抄表计费"));
        QVERIFY(sub);
        auto *screen = qobject_cast<WgtReadMeters *>(sub->widget());
        QVERIFY(screen && screen->curRadio);
        screen->curRadio->setChecked(true);
        screen->dateEdit->setDate(QDate(2026, 2, 1));
        buttonWithText(screen, QStringLiteral("录"))->click();
        QTableWidget *grid = screen->tableWgt;
        auto rowOfCode = [grid](const QString &code) {
            for (int r = 0; r < grid->rowCount(); ++r)
                if (grid->item(r, ReadingBook::ColCode) && grid->item(r, ReadingBook::ColCode)->text() == code)
                    return r;
            return -1;
        };
        QVERIFY(rowOfCode(QStringLiteral("1-1-102")) >= 0);
        const int row = rowOfCode(QStringLiteral("1-1-101"));
        QVERIFY(row >= 0);
        grid->item(row, ReadingBook::ColCurrent)->setText(QStringLiteral("150"));

        other(waterMeter(QStringLiteral("2-1-101"), 7));
        other(QStringLiteral("DELETE FROM meter WHERE `房产编号`='1-1-102'"));
        renew(how, boxes);
        QCOMPARE(grid->item(row, ReadingBook::ColCurrent)->text(), QStringLiteral("150"));

        boxes.clear();
        boxes.answer(QMessageBox::Yes);   // a usage the rates call unusual is kept
        buttonWithText(screen, QStringLiteral("录入保存"))->click();
        QVERIFY2(failures(boxes).isEmpty(), qPrintable(failures(boxes).join('\n')));
        QCOMPARE(m_site->rows(QStringLiteral("SELECT `房产编号`,`抄表日期`,`表显数字`,IFNULL(`用量`,'') FROM meterbalance"
                                           " ORDER BY `房产编号`,`抄表日期`")),
                 (QStringList{"1-1-101|2026-01-01|100|", "1-1-101|2026-02-01|150|50", "2-1-101|2026-01-01|7|"}));
        closeWindow(sub, boxes);
    }

    // ---- 房产暂停与恢复 ----

    // A suspension of 1-1-102, pending; another desk suspends another property and removes the
    // suspension of a third.
    void pauseForm_data() { addRenewals({"pause"}); }
    void pauseForm()
    {
        QFETCH(QString, how);
        seed();
        other(QStringLiteral("INSERT INTO pauselist (`房产编号`,`暂停日期`) VALUES ('2-1-102','2026-01-05')"));
        MsgBoxRecorder boxes;
        QMdiSubWindow *sub = open(QStringLiteral("房产暂停与恢复"));
        QVERIFY(sub);
        QWidget *form = sub->widget();
        auto *lineCode = form->findChild<QLineEdit *>(QStringLiteral("lineCode"));
        QVERIFY(lineCode);
        enterCode(lineCode, QStringLiteral("1-1-102"));
        auto *date = form->findChild<QDateEdit *>();
        QVERIFY(date);
        date->setDate(QDate(2026, 3, 10));
        form->findChild<QPushButton *>(QStringLiteral("pbAdd"))->click();

        other(QStringLiteral("INSERT INTO pauselist (`房产编号`,`暂停日期`) VALUES ('2-1-101','2026-02-01')"));
        other(QStringLiteral("DELETE FROM pauselist WHERE `房产编号`='2-1-102'"));
        renew(how, boxes);

        boxes.clear();
        form->findChild<QPushButton *>(QStringLiteral("pbSave"))->click();
        QVERIFY2(failures(boxes).isEmpty(), qPrintable(failures(boxes).join('\n')));
        QCOMPARE(m_site->rows(QStringLiteral("SELECT `房产编号`,`暂停日期`,IFNULL(`恢复日期`,'') FROM pauselist ORDER BY `房产编号`")),
                 (QStringList{"1-1-102|2026-03-10|", "2-1-101|2026-02-01|"}));
        closeWindow(sub, boxes);
    }

    // ---- the way into a window ----

    // The session went while nobody worked (the server was restarted). Whichever way a window is
    // opened (here its action, which its menu entry, its shortcut such as F3 and its tool button
    // all trigger), the session is replaced before the window reads anything, and the user is
    // told so: the charging centre shows its property tree, 管理用户 the users, 抄表计费 its meter
    // kinds.
    void everyWayIntoAWindowRenewsFirst_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::newRow("收费中心") << QStringLiteral("收费中心");
        QTest::newRow("管理用户") << QStringLiteral("管理用户");
        QTest::newRow("抄表计费") << QStringLiteral("抄表计费");
    }
    void everyWayIntoAWindowRenewsFirst()
    {
        QFETCH(QString, entry);
        seed();
        MsgBoxRecorder boxes;
        const QString users = sqlIdent(m_site->companyDb(), QStringLiteral("user"));
        QVERIFY(m_site->exec(QStringLiteral("DELETE FROM %1").arg(users)));
        QVERIFY(m_site->exec(QStringLiteral("INSERT INTO %1 (`小区`,`姓名`,`权限`) VALUES (?,'张三',3)").arg(users),
                             {m_site->siteCode()}));
        const QString separator = codeSeparator;
        codeSeparator = QStringLiteral("-");
        QString error;
        QVERIFY2(KillPoint::killSession(QSqlDatabase::database(), &error), qPrintable(error));
        QMdiSubWindow *sub = open(entry);
        codeSeparator = separator;
        QVERIFY(sub);
        QCOMPARE(boxes.texts(), QStringList{DbSession::reconnectedMessage()});
        int shown = 0;
        if (entry == QStringLiteral("收费中心")) {
            auto *tree = sub->widget()->findChild<QTreeWidget *>();
            shown = tree ? tree->topLevelItemCount() : 0;
        } else if (entry == QStringLiteral("管理用户")) {
            auto *view = sub->widget()->findChild<QTableView *>(QStringLiteral("tableView"));
            shown = view && view->model() ? view->model()->rowCount() : 0;
        } else {
            shown = sub->widget()->findChild<QRadioButton *>(QStringLiteral("radio水表")) ? 1 : 0;
        }
        QVERIFY2(shown > 0, qPrintable(entry));
        closeWindow(sub, boxes);
    }

    // ---- a window opened while the server cannot be reached ----

    // Every window opened says why it did not open (or, one that opens, why it is empty), each
    // box in Chinese: none is empty, none shows the driver's English.
    void windowsOpenedDuringAnOutage()
    {
        seed();
        MsgBoxRecorder boxes;
        QSqlDatabase db = QSqlDatabase::database();
        const int port = db.port();
        QString error;
        QVERIFY2(KillPoint::killSession(db, &error), qPrintable(error));
        db.setPort(1);   // nothing listens there: every reconnect fails at once
        const char *const entries[] = {
            "房产类型管理", "费用类型管理", "收费标准管理", "优惠活动管理", "银行代收按户开关", "数据修改工具",
            "房产入住登记", "仪表管理", "管理用户", "客户信息变更", "房产暂停与恢复", "抄表计费", "房产信息查询",
            "浏览小区日志", "关于当前小区", "收费中心", "浏览仪表数据", "浏览仪表更换记录", "生成年度抄表本",
        };
        QStringList empty;
        for (const char *entry : entries) {
            boxes.clear();
            QMdiSubWindow *sub = open(QString::fromUtf8(entry));
            if (auto *more = sub ? sub->widget()->findChild<QRadioButton *>(QStringLiteral("customer")) : nullptr)
                more->click();
            static const QRegularExpression english(QStringLiteral("[A-Za-z]{3,}"));
            for (const MsgBox::Request &r : boxes.boxes())
                if (r.text.trimmed().isEmpty() || r.text.contains(english))
                    empty << QString::fromUtf8(entry) + QStringLiteral(": ") + r.title + QStringLiteral(" “") + r.text
                                 + QStringLiteral("”");
            // Nor does a window take rows it could not read for rows that are not there.
            for (QLabel *label : sub ? sub->findChildren<QLabel *>() : QList<QLabel *>())
                if (label->text().contains(QStringLiteral("尚未设置")))
                    empty << QString::fromUtf8(entry) + QStringLiteral(": ") + label->text();
            // Each says why it shows nothing.
            if (boxes.count() == 0)
                empty << QString::fromUtf8(entry) + QStringLiteral(": no box");
            if (sub)
                closeWindow(sub, boxes);
        }
        db.setPort(port);
        QCOMPARE(DbSession::ensure(db), DbSession::Check::Reconnected);
        QVERIFY2(empty.isEmpty(), qPrintable(empty.join('\n')));
    }
};

VARNEK_TEST_MAIN(TestRenewals)
#include "tst_renewals.moc"
