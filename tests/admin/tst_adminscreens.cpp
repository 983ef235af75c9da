// The wiring of the administration screens: what they read from and write back to the main
// window's combo boxes, which boxes they show, and that each save reaches the server.
#include <QtTest>

#include "admin/adminnames.h"
#include "admin/companyadmin.h"
#include "admin/wgtmanagecompany.h"
#include "admin/wgtmanagesite.h"
#include "admin/wgtmanageuser.h"
#include "admin/wgtuserchangepwd.h"
#include "foundation/appstate.h"
#include "connection/dbsession.h"
#include "foundation/mytools.h"
#include "connection/sqlnames.h"
#include "foundation/dbmaintenance.h"
#include "adminsupport.h"
#include "fixtures.h"
#include "killpoint.h"
#include "testdb.h"
#include "testenv.h"
#include "foundation/sitenames.h"

namespace tst_adminscreens {
using namespace AdminTest;

namespace {

// Looks up a push button by object name anywhere under the form; findChild gives null when no
// child has that name, and callers click the result at once.
QPushButton *button(QWidget *form, const QString &objectName)
{
    return form->findChild<QPushButton *>(objectName);
}

} // namespace

// Each slot drives a real screen against the test server. m_companies collects every company
// database a slot creates, so cleanupTestCase can drop it and its account once all slots have run.
class TestAdminScreens : public QObject
{
    Q_OBJECT

    QStringList m_companies;

private slots:
    // Opens the default connection once for every slot, with the server's error text as the
    // failure message. The account prefix set here is checked later not to appear in any message
    // shown to the user.
    void initTestCase()
    {
        QString err;
        QVERIFY2(TestDb::openDefault(QString(), &err), qPrintable(err));
        useAccountPrefix(QStringLiteral("Sc4"));
    }

    // Qt calls this before every slot, so each one starts as root at rank 0 with no current
    // company or site, whatever the slot before it left in these shared values.
    void init()
    {
        curUser = QStringLiteral("root");
        userRank = 0;
        companyDb.clear();
        siteDb.clear();
        resetSiteFields();
    }

    // Drops every recorded company and its account, including ones a slot has already deleted
    // through the screen.
    void cleanupTestCase()
    {
        for (const QString &db : qAsConst(m_companies)) {
            TestDb::dropCompany(db);
            CompanyAdmin::dropAccount(db);
        }
    }

    // Add puts the new company on top of the combo box and makes it current; adding it again
    // with "No" keeps one entry; delete removes entry, item, database and account.
    void company()
    {
        // Captures the message boxes the screens raise so their titles and texts can be compared;
        // answer() sets the reply a question gets.
        MsgBoxRecorder boxes;
        // The code has five characters, so the leading space typed below brings the input to the
        // edit's six-character limit.
        const QString code = TestDb::uniqueCode(QStringLiteral("k"), 5);
        // The database name is recorded before the form creates it, so it is dropped at the end
        // even if an assertion stops the slot halfway.
        const QString db = SiteNames::companyDbFor(code);
        m_companies << db;
        QComboBox combo;
        // An item for another company, so the test can see the new company go above it at index 0
        // rather than after it.
        combo.addItem(QStringLiteral("别家"), QStringLiteral("varnek!zzzzzz"));
        combo.setCurrentIndex(0);
        WgtManageCompany form(&combo, nullptr, true);
        // Counts signalCompChanged emissions, so each save can be checked for exactly one
        // notification, or none when refused.
        QSignalSpy changed(&form, SIGNAL(signalCompChanged()));
        auto *list = form.findChild<QListWidget *>(QStringLiteral("listWgt"));
        auto *name = form.findChild<QLineEdit *>(QStringLiteral("lineName"));
        // The code edit is taken as the line edit that is not lineName. If the form gains a third
        // line edit, codeEdit becomes whichever one comes last.
        QLineEdit *codeEdit = nullptr;
        for (QLineEdit *e : form.findChildren<QLineEdit *>())
            if (e != name)
                codeEdit = e;
        QVERIFY(list && name && codeEdit);
        QCOMPARE(list->count(), 1);

        button(&form, "pbAdd")->click();
        // The leading space and the capitals must be removed by the form: the combo data
        // afterwards equals companyDbFor(code), and the edit later shows code as generated.
        typeInto(codeEdit, QStringLiteral(" ") + code.toUpper());   // six characters, the edit's limit
        typeInto(name, QStringLiteral("新公司"));
        saveButton(&form)->click();
        // Said where it is seen.
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("物业公司“新公司”保存成功！")});
        boxes.clear();
        QCOMPARE(changed.count(), 1);
        // The combo box gets the new company at index 0 and makes it current, while the list
        // appends it at row 1.
        QCOMPARE(combo.itemData(0).toString(), db);
        QCOMPARE(combo.currentIndex(), 0);
        QCOMPARE(combo.itemText(0), QStringLiteral("新公司"));
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->item(1)->text(), QStringLiteral("新公司"));
        // The company's account must exist for both the "%" and the localhost host.
        QCOMPARE(accountHosts(db), QStringList({"%", "localhost"}));

        // The same code again, answered "No": one entry and one name row stay.
        button(&form, "pbAdd")->click();
        typeInto(codeEdit, code);
        typeInto(name, QStringLiteral("改名"));
        // Declining the drop-and-rebuild question keeps the existing database; only the name
        // changes, so two boxes appear: the question, then the success message.
        boxes.answer(QMessageBox::No);
        saveButton(&form)->click();
        QCOMPARE(boxes.count(), 2);
        QCOMPARE(boxes.boxes().first().title, QStringLiteral("对话"));
        QCOMPARE(boxes.boxes().first().text, QStringLiteral("数据库“") + db + QStringLiteral("”已经存在，是否删除重建？"));
        QCOMPARE(boxes.last().text, QStringLiteral("物业公司“改名”保存成功！"));
        // Re-adding an existing code renames the combo entry instead of adding a second item.
        QCOMPARE(combo.count(), 2);
        QCOMPARE(list->count(), 2);
        QCOMPARE(combo.itemText(0), QStringLiteral("改名"));
        // The name table holds one row, so the second save updated the name rather than inserting
        // another.
        QCOMPARE(rows(QStringLiteral("SELECT name FROM %1").arg(sqlIdent(db, "name"))), QStringList({"改名"}));

        // A code that cannot become a name is refused before anything happens.
        boxes.clear();
        button(&form, "pbAdd")->click();
        // The % sign cannot be part of a code; the save is refused with one error box and no
        // database of that name appears.
        typeInto(codeEdit, QStringLiteral("a%b"));
        typeInto(name, QStringLiteral("坏编码"));
        saveButton(&form)->click();
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QStringLiteral("错误"));
        QVERIFY(!databaseThere(QStringLiteral("varnek!a%b")));
        // Cancel leaves add mode, so the next step starts again from the list.
        button(&form, "pbCanc")->click();

        // An abandoned rename shows the stored name again.
        list->setCurrentRow(1);
        button(&form, "pbEdit")->click();
        // An edit abandoned with pbCanc must put the stored name back in both the edit and the
        // list row.
        typeInto(name, QStringLiteral("不要的名字"));
        button(&form, "pbCanc")->click();
        QCOMPARE(name->text(), QStringLiteral("改名"));
        QCOMPARE(list->item(1)->text(), QStringLiteral("改名"));

        list->setCurrentRow(1);
        // Selecting the row loads that company's code, which shows it was stored trimmed and in
        // lower case.
        QCOMPARE(codeEdit->text(), code);
        // Delete then save: the entry leaves combo box and list, and the database and the account
        // for every host are removed.
        button(&form, "pbDele")->click();
        saveButton(&form)->click();
        QCOMPARE(boxes.last().text, QStringLiteral("物业公司已删除。"));
        QCOMPARE(combo.count(), 1);
        QCOMPARE(list->count(), 1);
        QVERIFY(!databaseThere(db));
        QCOMPARE(accountHosts(db), QStringList());
        // Covers every message shown since the last clear: none of them may contain the account
        // prefix.
        QVERIFY(boxes.texts().join(QString()).indexOf(QStringLiteral("Sc4")) < 0);
    }

    // A rename over another desk's rename made after the screen read the name is refused; the
    // list and the combo box then show the stored name, and a second save, told, goes through.
    void companyRenamedAtAnotherDesk()
    {
        MsgBoxRecorder boxes;
        QString err;
        // createCompany returns the new database's name, or an empty string with the reason in
        // err.
        const QString db = TestDb::createCompany(TestDb::uniqueCode(QStringLiteral("r"), 5), QStringLiteral("甲名"), &err);
        QVERIFY2(!db.isEmpty(), qPrintable(err));
        m_companies << db;
        QComboBox combo;
        combo.addItem(QStringLiteral("甲名"), db);
        WgtManageCompany form(&combo, nullptr, true);
        QSignalSpy changed(&form, SIGNAL(signalCompChanged()));
        auto *list = form.findChild<QListWidget *>(QStringLiteral("listWgt"));
        auto *name = form.findChild<QLineEdit *>(QStringLiteral("lineName"));
        // Selecting the row reads the stored name 甲名; the edit then replaces it before another
        // desk changes it.
        list->setCurrentRow(0);
        button(&form, "pbEdit")->click();
        typeInto(name, QStringLiteral("丙名"));

        // A second, separately named connection, so the UPDATE comes from another session, as it
        // would from another desk.
        QVERIFY(TestDb::openNamed(QStringLiteral("other desk"), db).isOpen());
        // The UPDATE has no WHERE clause; it sets the name in every row of the company's name
        // table.
        QVERIFY2(TestDb::exec(QStringLiteral("UPDATE %1 SET `name` = '乙名'").arg(sqlIdent(db, "name")), &err,
                              QStringLiteral("other desk")),
                 qPrintable(err));
        // The save sees that the stored name no longer matches the one read: one error box, naming
        // both the name read and the other desk's name.
        saveButton(&form)->click();
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QStringLiteral("错误"));
        QVERIFY2(boxes.last().text.startsWith(QStringLiteral("操作失败：物业公司“甲名”在读取之后已被其他用户改名为“乙名”")),
                 qPrintable(boxes.last().text));
        QCOMPARE(rows(QStringLiteral("SELECT name FROM %1").arg(sqlIdent(db, "name"))), QStringList{"乙名"});
        // After the refusal the list and the combo box show the stored name, while the edit keeps
        // the typed name and stays enabled for another save.
        QCOMPARE(list->item(0)->text(), QStringLiteral("乙名"));
        QCOMPARE(combo.itemText(0), QStringLiteral("乙名"));
        QCOMPARE(name->text(), QStringLiteral("丙名"));
        QVERIFY(name->isEnabled());
        QCOMPARE(changed.count(), 0);

        boxes.clear();
        // The refresh made 乙名 the name last read, so this save is not refused again: the new name
        // is stored, the combo box follows and the signal fires once.
        saveButton(&form)->click();
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("物业公司名称已改为“丙名”，保存成功！")});
        QCOMPARE(rows(QStringLiteral("SELECT name FROM %1").arg(sqlIdent(db, "name"))), QStringList{"丙名"});
        QCOMPARE(combo.itemText(0), QStringLiteral("丙名"));
        QCOMPARE(changed.count(), 1);
    }

    // Sites: the settings form comes from the current site's rows; a new site joins list and
    // combo box; a bad meter-month day is refused; the current site's state follows a save;
    // deleting removes the site everywhere.
    void site()
    {
        MsgBoxRecorder boxes;
        // Site creation needs a template in a working folder; TempWorkDir gives a fresh one,
        // placeTemplate puts the template there, and the form receives runTemplate.
        TempWorkDir work;
        QVERIFY(placeTemplate(work.path()));
        QString err;
        // companyDb and siteDb are the shared current company and site the screens read; init
        // clears them before every slot.
        companyDb = TestDb::createCompany(TestDb::uniqueCode(QStringLiteral("m")), QStringLiteral("小区公司"), &err);
        QVERIFY2(!companyDb.isEmpty(), qPrintable(err));
        m_companies << companyDb;
        siteDb = TestDb::createSite(companyDb, QStringLiteral("a1"), &err);
        QVERIFY2(!siteDb.isEmpty(), qPrintable(err));
        QComboBox combo;
        combo.addItem(QStringLiteral("无名小区"), siteDb);
        combo.setCurrentIndex(0);

        WgtManageSite form(&combo, runTemplate, true);
        auto *list = form.findChild<QListWidget *>(QStringLiteral("listWgt"));
        // The settings edits are named line or cbx plus the variable they show, the same names
        // used in the variable table queries below.
        auto *code = form.findChild<QLineEdit *>(QStringLiteral("line小区编码"));
        auto *name = form.findChild<QLineEdit *>(QStringLiteral("line小区名称"));
        auto *day = form.findChild<QLineEdit *>(QStringLiteral("line抄表月份判断标准日"));
        auto *numbering = form.findChild<QComboBox *>(QStringLiteral("cbx收费凭证按月编号"));
        auto *pause = form.findChild<QComboBox *>(QStringLiteral("cbxPause"));
        QVERIFY(list && code && name && day && numbering && pause);
        // The form opens with the current site's stored values: code a1, day 20, numbering No; the
        // code edit takes five characters.
        QCOMPARE(code->text(), QStringLiteral("a1"));
        QCOMPARE(code->maxLength(), 5);
        QCOMPARE(day->text(), QStringLiteral("20"));
        QCOMPARE(numbering->currentText(), QStringLiteral("No"));
        // isEnabledTo checks the edit against the form itself, so the database version stays
        // read-only whether or not the form is shown.
        QVERIFY(!form.findChild<QLineEdit *>(QStringLiteral("line数据库版本"))->isEnabledTo(&form));

        button(&form, "pbAdd")->click();
        // In add mode the save button's caption becomes the create caption.
        QCOMPARE(saveButton(&form)->text(), QStringLiteral("确定建立(&Y)"));
        // The spaces and the capital must be removed: the new database is siteDbFor(companyDb,
        // "b2").
        typeInto(code, QStringLiteral(" B2 "));
        typeInto(name, QStringLiteral("二号小区"));
        saveButton(&form)->click();
        QCOMPARE(boxes.texts(), QStringList({"创建小区OK，请进行小区设置修改，和用户管理"}));
        const QString second = SiteNames::siteDbFor(companyDb, QStringLiteral("b2"));
        QVERIFY(databaseThere(second));
        QCOMPARE(combo.count(), 2);
        // Unlike a new company, a new site is appended to the combo box, at index 1 here.
        QCOMPARE(combo.itemData(1).toString(), second);
        QCOMPARE(list->count(), 2);
        // The typed name is stored as the 小区名称 variable in the new site's own variable table.
        QCOMPARE(scalar(QStringLiteral("SELECT `变量值` FROM %1 WHERE `变量名` = '小区名称'").arg(sqlIdent(second, "variable"))),
                 QStringLiteral("二号小区"));

        // Edit the current site: a bad day is refused, a good one saved and in force at once.
        list->setCurrentRow(0);
        // Choosing row 0 reloads the first site's settings into the form.
        QCOMPARE(code->text(), QStringLiteral("a1"));
        boxes.clear();
        button(&form, "pbEdit")->click();
        // No month has a day 40; the save is refused with an error box and the stored day stays
        // 20.
        typeInto(day, QStringLiteral("40"));
        saveButton(&form)->click();
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QStringLiteral("错误"));
        QCOMPARE(scalar(QStringLiteral("SELECT `变量值` FROM %1 WHERE `变量名` = '抄表月份判断标准日'").arg(sqlIdent(siteDb, "variable"))),
                 QStringLiteral("20"));
        // The form stays in edit mode after the refusal, so the corrected values can be saved
        // without pressing pbEdit again.
        typeInto(day, QStringLiteral("25"));
        numbering->setCurrentIndex(numbering->findText(QStringLiteral("Yes")));
        pause->setCurrentIndex(0);
        // The spy starts just before the rename, so it counts only this save's signal.
        QSignalSpy renamed(&form, SIGNAL(signalSiteNameChanged(QVariant,QString)));
        typeInto(name, QStringLiteral("一号小区"));
        saveButton(&form)->click();
        // Still one box, the earlier error: the successful save adds none.
        QCOMPARE(boxes.count(), 1);
        // Saving the current site updates the shared settings at once: day 25, numbering Yes
        // giving the yyyyMM format, and pause index 0 turning the pause list on.
        QCOMPARE(::meterMonthDay, 25);
        QCOMPARE(lshDateFormat, QStringLiteral("yyyyMM"));
        QVERIFY(hasPauseList);
        QCOMPARE(renamed.count(), 1);
        // The signal carries the site's database name, as held in the combo data, and the new
        // name.
        QCOMPARE(renamed.first().at(0).toString(), siteDb);
        QCOMPARE(renamed.first().at(1).toString(), QStringLiteral("一号小区"));

        // Delete the other site: gone from list, combo box and server.
        list->setCurrentRow(1);
        // Row 1 is the site created above, so its code b2 loads.
        QCOMPARE(code->text(), QStringLiteral("b2"));
        button(&form, "pbDele")->click();
        saveButton(&form)->click();
        QVERIFY(!databaseThere(second));
        QCOMPARE(combo.count(), 1);
        // Removing index 1 keeps the current site at index 0 current.
        QCOMPARE(combo.currentIndex(), 0);
        QCOMPARE(list->count(), 1);
    }

    // Abandoning an edit or an add shows the site as stored again, and what was typed is not
    // written by the next save.
    void siteCancelForgetsInput()
    {
        MsgBoxRecorder boxes;
        TempWorkDir work;
        QVERIFY(placeTemplate(work.path()));
        QString err;
        companyDb = TestDb::createCompany(TestDb::uniqueCode(QStringLiteral("c")), QStringLiteral("放弃公司"), &err);
        QVERIFY2(!companyDb.isEmpty(), qPrintable(err));
        m_companies << companyDb;
        siteDb = TestDb::createSite(companyDb, QStringLiteral("c1"), &err);
        QVERIFY2(!siteDb.isEmpty(), qPrintable(err));
        QComboBox combo;
        combo.addItem(QStringLiteral("无名小区"), siteDb);
        combo.setCurrentIndex(0);
        const QString variables = sqlIdent(siteDb, "variable");
        // Reads one stored variable with a bound parameter; the name is a UTF-8 literal, hence
        // fromUtf8.
        auto stored = [&](const char *name) {
            return scalar(QStringLiteral("SELECT `变量值` FROM %1 WHERE `变量名` = ?").arg(variables),
                          {QString::fromUtf8(name)});
        };

        WgtManageSite form(&combo, runTemplate, true);
        auto *code = form.findChild<QLineEdit *>(QStringLiteral("line小区编码"));
        auto *day = form.findChild<QLineEdit *>(QStringLiteral("line抄表月份判断标准日"));
        auto *reminder = form.findChild<QLineEdit *>(QStringLiteral("line温馨提示"));
        auto *numbering = form.findChild<QComboBox *>(QStringLiteral("cbx收费凭证按月编号"));
        QVERIFY(code && day && reminder && numbering);
        // Kept to show later that the reminder really changed.
        const QString storedReminder = reminder->text();

        button(&form, "pbEdit")->click();
        typeInto(day, QStringLiteral("28"));
        numbering->setCurrentIndex(numbering->findText(QStringLiteral("Yes")));
        // Cancel puts the stored day and numbering back in the form.
        button(&form, "pbCanc")->click();
        QCOMPARE(day->text(), QStringLiteral("20"));
        QCOMPARE(numbering->currentText(), QStringLiteral("No"));

        button(&form, "pbEdit")->click();
        typeInto(reminder, QStringLiteral("新的提示"));
        // This save may only write what was typed after pbEdit: the reminder changes, while day
        // and numbering keep their stored values, not the cancelled ones.
        saveButton(&form)->click();
        QCOMPARE(stored("温馨提示"), QStringLiteral("新的提示"));
        QCOMPARE(stored("抄表月份判断标准日"), QStringLiteral("20"));
        QCOMPARE(stored("收费凭证按月编号"), QStringLiteral("No"));

        button(&form, "pbAdd")->click();
        typeInto(code, QStringLiteral("c2"));
        typeInto(day, QStringLiteral("3"));
        // An abandoned add brings back the current site c1, including the reminder just saved, and
        // shows no message box.
        button(&form, "pbCanc")->click();
        QCOMPARE(code->text(), QStringLiteral("c1"));
        QCOMPARE(day->text(), QStringLiteral("20"));
        QCOMPARE(reminder->text(), QStringLiteral("新的提示"));
        QVERIFY(storedReminder != reminder->text());
        QCOMPARE(boxes.count(), 0);
    }

    // The user form: exact site matching, rank 1 stored for the whole company, and a site
    // login that sees its own site only.
    void users()
    {
        MsgBoxRecorder boxes;
        QString err;
        companyDb = TestDb::createCompany(TestDb::uniqueCode(QStringLiteral("v")), QStringLiteral("用户公司"), &err);
        QVERIFY2(!companyDb.isEmpty(), qPrintable(err));
        m_companies << companyDb;
        const QString a1 = TestDb::createSite(companyDb, QStringLiteral("a1"), &err);
        const QString xa1 = TestDb::createSite(companyDb, QStringLiteral("xa1"), &err);
        QVERIFY2(!xa1.isEmpty(), qPrintable(err));
        const QString users = sqlIdent(companyDb, "user");
        // The user table holds the site code, not the database name, with ranks 3 and 2.
        QVERIFY(TestDb::exec(QStringLiteral("INSERT INTO %1 (`小区`,`姓名`,`权限`) VALUES ('a1','甲',3),('xa1','乙',2)").arg(users)));
        QComboBox combo;
        combo.addItem(QStringLiteral("X小区"), xa1);   // its code ends with the other's
        combo.addItem(QStringLiteral("A小区"), a1);

        {
            WgtManageUser form(&combo, nullptr);
            form.setWindowTitle(QStringLiteral("管理用户"));
            auto *site = form.findChild<QComboBox *>(QStringLiteral("cbxSite"));
            auto *table = form.findChild<QTableView *>(QStringLiteral("tableView"));
            auto *name = form.findChild<QLineEdit *>(QStringLiteral("linUser"));
            // The form lists the combo box's two sites plus a whole-company entry at index 2.
            QCOMPARE(site->count(), 3);
            QCOMPARE(site->itemText(2), QStringLiteral("所有小区"));
            QCOMPARE(table->model()->rowCount(), 2);
            // Selecting each row must switch the site box to the item whose code equals the stored
            // code exactly. xa1 ends in a1, so a suffix match would wrongly pick X小区 for the row
            // with a1.
            for (int row = 0; row < 2; ++row) {
                table->setCurrentIndex(table->model()->index(row, 0));
                const QString stored = table->model()->index(row, 0).data().toString();
                QCOMPARE(SiteNames::siteCodeOf(site->currentData().toString()), stored);
            }

            button(&form, "pbAdd")->click();
            // Index 1 is A小区; with rank 1 chosen the row is stored for the whole company with rank
            // 1 and the MD5 of the initial password, while the log names the site chosen.
            site->setCurrentIndex(1);
            typeInto(name, QStringLiteral("丙"));
            form.findChild<QRadioButton *>(QStringLiteral("radRank1"))->setChecked(true);
            button(&form, "pbSave")->click();
            QVERIFY2(boxes.count() == 0, qPrintable(boxes.texts().join('\n')));
            QCOMPARE(rows(QStringLiteral("SELECT `小区`, `权限`, `密码` FROM %1 WHERE `姓名` = '丙'").arg(users)),
                     QStringList({"所有小区|1|" + md5(installSettings().initialUserPassword)}));
            QCOMPARE(scalar(QStringLiteral("SELECT `描述` FROM %1").arg(sqlIdent(companyDb, "log"))),
                     QStringLiteral("增加用户：丙，小区:A小区，权限：公司管理员，暂停：否"));
            QCOMPARE(table->model()->rowCount(), 3);

            // Choosing the whole company turns the lower ranks into company ranks.
            button(&form, "pbAdd")->click();
            // On the whole-company entry rank 2 is disabled and rank 3 becomes the company-level
            // collector; saving with an empty name then gives the single error box.
            site->setCurrentIndex(2);
            QVERIFY(!form.findChild<QRadioButton *>(QStringLiteral("radRank2"))->isEnabled());
            QCOMPARE(form.findChild<QRadioButton *>(QStringLiteral("radRank3"))->text(), QStringLiteral("公司收费员"));
            button(&form, "pbSave")->click();   // empty name
            QCOMPARE(boxes.texts(), QStringList({"保存失败，用户姓名不能空！"}));
            // Cancel leaves add mode before the block ends and the form is destroyed.
            button(&form, "pbCancel")->click();
        }

        // A site-level login of site a1.
        userRank = 102;
        siteDb = a1;
        QComboBox own;
        own.addItem(QStringLiteral("A小区"), a1);
        WgtManageUser form(&own, nullptr);
        auto *site = form.findChild<QComboBox *>(QStringLiteral("cbxSite"));
        auto *table = form.findChild<QTableView *>(QStringLiteral("tableView"));
        // The site box holds only the own site, rank 1 is disabled, and only a1's user is listed,
        // its rank 3 shown as a site-level collector.
        QCOMPARE(site->count(), 1);
        QVERIFY(!form.findChild<QRadioButton *>(QStringLiteral("radRank1"))->isEnabled());
        QCOMPARE(table->model()->rowCount(), 1);
        QCOMPARE(table->model()->index(0, 1).data().toString(), QStringLiteral("甲"));
        QCOMPARE(table->model()->index(0, 2).data().toString(), QStringLiteral("小区收费员"));
        table->setCurrentIndex(table->model()->index(0, 0));
        // Delete then save removes the row, clears the name edit and logs the deletion in site
        // a1's own log, not the company's.
        button(&form, "pbDele")->click();
        button(&form, "pbSave")->click();
        QCOMPARE(table->model()->rowCount(), 0);
        QCOMPARE(form.findChild<QLineEdit *>(QStringLiteral("linUser"))->text(), QString());
        QCOMPARE(rows(QStringLiteral("SELECT `描述` FROM %1").arg(sqlIdent(a1, "log"))),
                 QStringList({"删除用户：甲，小区:A小区，权限：小区收费员，暂停：否"}));
        // COUNT(*) comes back as one string; 乙 and 丙 remain.
        QCOMPARE(rows(QStringLiteral("SELECT COUNT(*) FROM %1").arg(users)), QStringList({"2"}));
    }

    // The password dialog: a failed check keeps saving off, an empty new password is refused,
    // a good one is stored.
    void password()
    {
        MsgBoxRecorder boxes;
        QString err;
        companyDb = TestDb::createCompany(TestDb::uniqueCode(QStringLiteral("p")), QStringLiteral("密码公司"), &err);
        QVERIFY2(!companyDb.isEmpty(), qPrintable(err));
        m_companies << companyDb;
        const QString users = sqlIdent(companyDb, "user");
        // The stored password is the MD5 of 802413, so the dialog compares hashes.
        QVERIFY(TestDb::exec(QStringLiteral("INSERT INTO %1 (`小区`,`姓名`,`权限`,`密码`) VALUES ('所有小区','丁',3,'%2')")
                                 .arg(users, md5(QStringLiteral("802413")))));
        // The dialog works on curUser, so it is set before the dialog is built.
        curUser = QStringLiteral("丁");
        userRank = 3;

        WgtUserChangePWD dialog(nullptr);
        dialog.setWindowTitle(QStringLiteral("用户修改密码"));
        auto *oldPwd = dialog.findChild<QLineEdit *>(QStringLiteral("lineOldPWD"));
        auto *newPwd = dialog.findChild<QLineEdit *>(QStringLiteral("lineNewPWD"));
        auto *confirm = dialog.findChild<QLineEdit *>(QStringLiteral("lineConfirmPWD"));
        auto *yes = button(&dialog, "pbYes");
        // Nothing can be saved before the old password is checked.
        QVERIFY(!newPwd->isEnabled() && !yes->isEnabled());

        typeInto(oldPwd, QStringLiteral("802413"));
        // No focus change happens in this test, so editingFinished is emitted directly to run the
        // check.
        emit oldPwd->editingFinished();
        QVERIFY(newPwd->isEnabled() && confirm->isEnabled());
        // Finishing the new password enables pbYes, even while it is still empty.
        emit newPwd->editingFinished();
        QVERIFY(yes->isEnabled());
        // A wrong old password closes the new fields and pbYes again.
        typeInto(oldPwd, QStringLiteral("wrong"));
        emit oldPwd->editingFinished();
        QVERIFY(!newPwd->isEnabled());
        QVERIFY(!yes->isEnabled());

        typeInto(oldPwd, QStringLiteral("802413"));
        emit oldPwd->editingFinished();
        // Saving with an empty new password gives a warning and leaves the stored hash as it was.
        emit confirm->editingFinished();
        yes->click();
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QStringLiteral("警告"));
        QCOMPARE(scalar(QStringLiteral("SELECT `密码` FROM %1").arg(users)), md5(QStringLiteral("802413")));

        // Mismatched entries give their own message; matching ones are stored, make three boxes in
        // all, and disable pbYes.
        typeInto(newPwd, QStringLiteral("new1"));
        typeInto(confirm, QStringLiteral("new2"));
        yes->click();
        QCOMPARE(boxes.last().text, QStringLiteral("两次密码不一致，请重新输入！"));
        typeInto(confirm, QStringLiteral("new1"));
        yes->click();
        QCOMPARE(boxes.count(), 3);
        QCOMPARE(boxes.last().text, QStringLiteral("密码修改成功！"));
        QCOMPARE(scalar(QStringLiteral("SELECT `密码` FROM %1").arg(users)), md5(QStringLiteral("new1")));
        QVERIFY(!yes->isEnabled());
    }

    // The change checks the user's row again: a second change in the same dialog goes through
    // on the password just saved; a user deleted at another desk after the old password's check
    // is not told of a success, and the dialog asks for the old password again.
    void passwordCheckedAgainAtTheChange()
    {
        MsgBoxRecorder boxes;
        QString err;
        companyDb = TestDb::createCompany(TestDb::uniqueCode(QStringLiteral("p")), QStringLiteral("密码公司"), &err);
        QVERIFY2(!companyDb.isEmpty(), qPrintable(err));
        m_companies << companyDb;
        const QString users = sqlIdent(companyDb, "user");
        QVERIFY(TestDb::exec(QStringLiteral("INSERT INTO %1 (`小区`,`姓名`,`权限`,`密码`) VALUES ('所有小区','戊',3,'%2')")
                                 .arg(users, md5(QStringLiteral("802413")))));
        curUser = QStringLiteral("戊");
        userRank = 3;
        // arg() replaces only %1; the other % signs are not followed by digits, so they stay as
        // LIKE wildcards around the phrase.
        const QString changes = QStringLiteral("SELECT COUNT(*) FROM %1 WHERE `描述` LIKE '%修改密码%'").arg(sqlIdent(companyDb, "log"));

        WgtUserChangePWD dialog(nullptr);
        dialog.setWindowTitle(QStringLiteral("用户修改密码"));
        auto *oldPwd = dialog.findChild<QLineEdit *>(QStringLiteral("lineOldPWD"));
        auto *newPwd = dialog.findChild<QLineEdit *>(QStringLiteral("lineNewPWD"));
        auto *confirm = dialog.findChild<QLineEdit *>(QStringLiteral("lineConfirmPWD"));
        auto *yes = button(&dialog, "pbYes");
        // Types both fields, finishes the confirmation and clears the recorder, so boxes holds
        // only the messages of this one click.
        auto change = [&](const QString &password) {
            typeInto(newPwd, password);
            typeInto(confirm, password);
            emit confirm->editingFinished();
            boxes.clear();
            yes->click();
        };
        typeInto(oldPwd, QStringLiteral("802413"));
        emit oldPwd->editingFinished();
        // The old password is checked once; both changes succeed without checking it again, and
        // the log gains one row for each.
        change(QStringLiteral("n1"));
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("密码修改成功！")});
        change(QStringLiteral("n2"));
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("密码修改成功！")});
        QCOMPARE(scalar(QStringLiteral("SELECT `密码` FROM %1").arg(users)), md5(QStringLiteral("n2")));
        QCOMPARE(scalar(changes), QStringLiteral("2"));

        // Another session deletes the user after the dialog checked the old password.
        QVERIFY(TestDb::openNamed(QStringLiteral("other desk"), companyDb).isOpen());
        QVERIFY2(TestDb::exec(QStringLiteral("DELETE FROM %1 WHERE `姓名` = '戊'").arg(users), &err, QStringLiteral("other desk")),
                 qPrintable(err));
        // The third change is refused with one error box, logs nothing and closes the fields, so
        // the old password has to be given again.
        change(QStringLiteral("n3"));
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QStringLiteral("错误"));
        QCOMPARE(boxes.last().text, QStringLiteral("用户“戊”在验证原密码之后已被其他用户删除，密码没有修改。"));
        QCOMPARE(scalar(changes), QStringLiteral("2"));
        QVERIFY(!newPwd->isEnabled() && !confirm->isEnabled() && !yes->isEnabled());
    }

    // The screens' own actions after a lost connection: each replaces the session first, so the
    // action works, and the reconnect is reported once.
    void actionsAfterLostConnection()
    {
        MsgBoxRecorder boxes;
        TempWorkDir work;
        QString err;
        companyDb = TestDb::createCompany(TestDb::uniqueCode(QStringLiteral("l")), QStringLiteral("断线公司"), &err);
        QVERIFY2(!companyDb.isEmpty(), qPrintable(err));
        m_companies << companyDb;
        const QString a1 = TestDb::createSite(companyDb, QStringLiteral("a1"), &err);
        const QString b2 = TestDb::createSite(companyDb, QStringLiteral("b2"), &err);
        QVERIFY2(!b2.isEmpty(), qPrintable(err));
        QVERIFY(TestDb::exec(QStringLiteral("UPDATE %1 SET `变量值` = '二号小区' WHERE `变量名` = '小区名称'")
                                 .arg(sqlIdent(b2, "variable"))));
        const QString users = sqlIdent(companyDb, "user");
        QVERIFY(TestDb::exec(QStringLiteral("INSERT INTO %1 (`小区`,`姓名`,`权限`,`密码`) VALUES ('所有小区','丁',3,'%2')")
                                 .arg(users, md5(QStringLiteral("802413")))));
        // The notifier receives each check DbSession reports; it is reset to null at the end so
        // later slots are not affected.
        QList<DbSession::Check> told;
        DbSession::notifier() = [&told](DbSession::Check c) { told << c; };
        // Kills the default connection's server session, then clears told, so only what the next
        // action reports is counted.
        auto killDefault = [&told]() {
            QString error;
            QVERIFY2(KillPoint::killSession(QSqlDatabase::database(), &error), qPrintable(error));
            told.clear();
        };
        // The expected reports: exactly one reconnect.
        const QList<DbSession::Check> once{DbSession::Check::Reconnected};

        QComboBox combo;
        combo.addItem(QStringLiteral("一号小区"), a1);
        combo.addItem(QStringLiteral("二号小区"), b2);

        // 用户管理: 增加 and 保存.
        {
            // The form is built before the kill, so the dead session is met by the add and the
            // save, not by the form's setup.
            WgtManageUser form(&combo, nullptr);
            form.setWindowTitle(QStringLiteral("管理用户"));
            killDefault();
            button(&form, "pbAdd")->click();
            form.findChild<QComboBox *>(QStringLiteral("cbxSite"))->setCurrentIndex(1);
            typeInto(form.findChild<QLineEdit *>(QStringLiteral("linUser")), QStringLiteral("戊"));
            button(&form, "pbSave")->click();
            QVERIFY2(boxes.count() == 0, qPrintable(boxes.texts().join('\n')));
            QCOMPARE(told, once);
            // The new user is stored with site code b2, the code of index 1.
            QCOMPARE(rows(QStringLiteral("SELECT `小区` FROM %1 WHERE `姓名` = '戊'").arg(users)), QStringList{"b2"});
            QCOMPARE(form.findChild<QTableView *>(QStringLiteral("tableView"))->model()->rowCount(), 2);
        }

        // 小区管理: choosing another site in the list reads its settings.
        {
            WgtManageSite form(&combo, runTemplate, true);
            auto *list = form.findChild<QListWidget *>(QStringLiteral("listWgt"));
            auto *name = form.findChild<QLineEdit *>(QStringLiteral("line小区名称"));
            QVERIFY(list && name && list->count() == 2);
            killDefault();
            // Choosing row 1 reads site b2's settings on the new session, including the name set
            // above.
            list->setCurrentRow(1);
            QCOMPARE(name->text(), QStringLiteral("二号小区"));
            QCOMPARE(told, once);
            QVERIFY2(boxes.count() == 0, qPrintable(boxes.texts().join('\n')));
        }

        // 修改密码: the old password is checked on a new session.
        {
            curUser = QStringLiteral("丁");
            userRank = 3;
            WgtUserChangePWD dialog(nullptr);
            auto *oldPwd = dialog.findChild<QLineEdit *>(QStringLiteral("lineOldPWD"));
            killDefault();
            typeInto(oldPwd, QStringLiteral("802413"));
            emit oldPwd->editingFinished();
            QVERIFY(dialog.findChild<QLineEdit *>(QStringLiteral("lineNewPWD"))->isEnabled());
            QCOMPARE(told, once);
            QVERIFY2(boxes.count() == 0, qPrintable(boxes.texts().join('\n')));
        }
        // Leaves no notifier behind for later slots.
        DbSession::notifier() = nullptr;
    }

    // Focusing the screen puts the cursor into the old password; typing it and pressing Tab
    // goes on to the new password, not to "退出" (the new fields open only as the old one
    // loses the focus); a wrong one leaves them shut.
    void passwordTabGoesToNewPassword()
    {
        MsgBoxRecorder boxes;
        QString err;
        companyDb = TestDb::createCompany(TestDb::uniqueCode(QStringLiteral("t")), QStringLiteral("密码公司"), &err);
        QVERIFY2(!companyDb.isEmpty(), qPrintable(err));
        m_companies << companyDb;
        QVERIFY(TestDb::exec(QStringLiteral("INSERT INTO %1 (`小区`,`姓名`,`权限`,`密码`) VALUES ('所有小区','戊',3,'%2')")
                                 .arg(sqlIdent(companyDb, "user"), md5(QStringLiteral("802413")))));
        curUser = QStringLiteral("戊");
        userRank = 3;

        WgtUserChangePWD dialog(nullptr);
        auto *oldPwd = dialog.findChild<QLineEdit *>(QStringLiteral("lineOldPWD"));
        auto *newPwd = dialog.findChild<QLineEdit *>(QStringLiteral("lineNewPWD"));
        // Real focus and Tab need a shown, active window, unlike the other slots, which emit
        // editingFinished themselves.
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        QVERIFY(QTest::qWaitForWindowActive(&dialog));

        // The main window focuses the screen itself when it opens it.
        dialog.setFocus(Qt::MenuBarFocusReason);
        // Focusing the dialog hands the focus on to the old password edit.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(oldPwd));
        QTest::keyClicks(oldPwd, QStringLiteral("wrong"));
        // After a wrong password the new field stays shut, so Tab cannot land on it.
        QTest::keyClick(oldPwd, Qt::Key_Tab);
        QVERIFY(!newPwd->isEnabled());
        QVERIFY(QApplication::focusWidget() != newPwd);

        oldPwd->setFocus();
        // selectAll makes the typed text replace the wrong one.
        oldPwd->selectAll();
        QTest::keyClicks(oldPwd, QStringLiteral("802413"));
        QTest::keyClick(oldPwd, Qt::Key_Tab);
        // The check runs as Tab takes the focus away, and the new field is enabled in time for Tab
        // to land on it.
        QVERIFY(newPwd->isEnabled());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(newPwd));
        QCOMPARE(boxes.count(), 0);
    }
};

} // namespace tst_adminscreens

VARNEK_TEST_MAIN(tst_adminscreens::TestAdminScreens)
#include "tst_adminscreens.moc"
