// A newcomer's first session through the main window: log in as the superuser, create a
// company, a site from the template and a user, then log in as that user.
#include <QtTest>

#include "admin/companyadmin.h"
#include "admin/wgtmanagecompany.h"
#include "admin/wgtmanagesite.h"
#include "admin/wgtmanageuser.h"
#include "admin/wgtuserchangepwd.h"
#include "foundation/appstate.h"
#include "foundation/installsettings.h"
#include "connection/sqlnames.h"
#include "shell/mainwindow.h"
#include "adminsupport.h"
#include "fixtures.h"
#include "testdb.h"
#include "mainwindowtest.h"
#include "testenv.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

namespace tst_adminflow {
using namespace AdminTest;

namespace {

const char *const setupConnection = "flow_setup";

void logIn(MainWindow &w, const QString &company, const QString &site, const QString &user, const QString &password)
{
    QPointer<QWidget> login = w.mdi()->subWindowList().first()->widget();
    const TestDb::Facts &f = TestDb::facts();
    const QString host = QStringLiteral("测试:%1:%2").arg(f.host).arg(f.port);
    MainWindowTest::fillLogin(login, host, company, site, user, password);
    if (QTest::currentTestFailed())
        return;
    login->findChild<QPushButton *>(QStringLiteral("pbLogin"))->click();
    QTRY_VERIFY(login.isNull());
}

template <typename Screen>
Screen *openScreen(MainWindow &w, const QString &action)
{
    QAction *a = w.findAction(action);
    if (!a || !a->isEnabled())
        return nullptr;
    a->trigger();
    return w.findChild<Screen *>();
}

QStringList errors(const MsgBoxRecorder &boxes, const QString &ownCompany)
{
    QStringList out;
    for (const MsgBox::Request &r : boxes.boxes()) {
        // The superuser sees every company of the server, also those that tests running
        // beside this one are just building or dropping (their first site may vanish between
        // listing and opening it).
        if (r.text.contains(QStringLiteral("库中未找到公司名称")))
            continue;
        if (r.text.contains(QStringLiteral("无法打开小区数据库"))
            && !r.text.contains(QStringLiteral("“") + ownCompany + QStringLiteral("!")))
            continue;
        if (r.icon != QMessageBox::Information)
            out << r.title + QStringLiteral(": ") + r.text;
    }
    return out;
}

} // namespace

class TestAdminFlow : public QObject
{
    Q_OBJECT

    QString m_company;

private slots:
    void initTestCase()
    {
        QVERIFY2(TestDb::openNamed(QLatin1String(setupConnection)).isOpen(), qPrintable(TestDb::facts().error));
        InstallSettings install;
        install.accountPasswordPrefix = TestDb::uniqueCode(QStringLiteral("P"), 12);
        setInstallSettings(install);
    }

    void cleanupTestCase()
    {
        if (QSqlDatabase::contains(QSqlDatabase::defaultConnection))
            QSqlDatabase::removeDatabase(QSqlDatabase::defaultConnection);
        if (m_company.isEmpty())
            return;
        QString err;
        QVERIFY2(TestDb::openDefault(QString(), &err), qPrintable(err));
        TestDb::dropCompany(m_company);
        CompanyAdmin::dropAccount(m_company);
    }

    void newcomer()
    {
        TempWorkDir dir;
        QVERIFY(placeTemplate(dir.path()));
        MsgBoxRecorder boxes;
        const QString code = TestDb::uniqueCode(QStringLiteral("nw"), 6);
        m_company = QStringLiteral("varnek!") + code;
        const TestDb::Facts &f = TestDb::facts();
        {
            MainWindow w;
            logIn(w, QString(), QString(), f.user, f.password);
            QCOMPARE(userRank, 0);

            auto *companies = openScreen<WgtManageCompany>(w, QStringLiteral("manageCompanyAct"));
            QVERIFY(companies);
            companies->findChild<QPushButton *>(QStringLiteral("pbAdd"))->click();
            auto *name = companies->findChild<QLineEdit *>(QStringLiteral("lineName"));
            for (QLineEdit *e : companies->findChildren<QLineEdit *>())
                if (e != name)
                    typeInto(e, code.toUpper());
            typeInto(name, QStringLiteral("新来物业"));
            saveButton(companies)->click();
            QVERIFY2(errors(boxes, m_company).isEmpty(), qPrintable(errors(boxes, m_company).join('\n')));
            QCOMPARE(w.cbxComp->currentData().toString(), m_company);
            QCOMPARE(companyDb, m_company);

            auto *sites = openScreen<WgtManageSite>(w, QStringLiteral("管理设置当前小区"));
            QVERIFY(sites);
            sites->findChild<QPushButton *>(QStringLiteral("pbAdd"))->click();
            typeInto(sites->findChild<QLineEdit *>(QStringLiteral("line小区编码")), QStringLiteral("s1"));
            typeInto(sites->findChild<QLineEdit *>(QStringLiteral("line小区名称")), QStringLiteral("一号小区"));
            saveButton(sites)->click();
            QVERIFY2(errors(boxes, m_company).isEmpty(), qPrintable(errors(boxes, m_company).join('\n')));
            QVERIFY(boxes.texts().contains(QStringLiteral("创建小区OK，请进行小区设置修改，和用户管理")));
            QCOMPARE(siteDb, m_company + QStringLiteral("!s1"));
            QCOMPARE(siteName, QStringLiteral("一号小区"));
            // The first site built the settings form.
            QVERIFY(sites->findChild<QComboBox *>(QStringLiteral("cbx收费凭证按月编号")));

            auto *users = openScreen<WgtManageUser>(w, QStringLiteral("管理用户"));
            QVERIFY(users);
            users->findChild<QPushButton *>(QStringLiteral("pbAdd"))->click();
            auto *site = users->findChild<QComboBox *>(QStringLiteral("cbxSite"));
            site->setCurrentIndex(site->findText(QStringLiteral("一号小区")));
            typeInto(users->findChild<QLineEdit *>(QStringLiteral("linUser")), QStringLiteral("赵六"));
            users->findChild<QRadioButton *>(QStringLiteral("radRank3"))->setChecked(true);
            users->findChild<QPushButton *>(QStringLiteral("pbSave"))->click();
            QVERIFY2(errors(boxes, m_company).isEmpty(), qPrintable(errors(boxes, m_company).join('\n')));
        }
        QSqlDatabase::removeDatabase(QSqlDatabase::defaultConnection);

        // The site asks for the initial password to be changed at the first login.
        QString err;
        QVERIFY2(TestDb::exec(QStringLiteral("UPDATE %1 SET `变量值` = 'Yes' WHERE `变量名` = '缺省密码强制修改'")
                                  .arg(sqlIdent(m_company + QStringLiteral("!s1"), QStringLiteral("variable"))),
                              &err, QLatin1String(setupConnection)),
                 qPrintable(err));
        {
            MainWindow w;
            logIn(w, code, QStringLiteral("s1"), QStringLiteral("赵六"), installSettings().initialUserPassword);
            QCOMPARE(userRank, 103);
            QCOMPARE(siteDb, m_company + QStringLiteral("!s1"));
            QCOMPARE(w.cbxSite->count(), 1);

            QPointer<WgtUserChangePWD> dialog = w.findChild<WgtUserChangePWD *>();
            QVERIFY(dialog);
            auto *oldPwd = dialog->findChild<QLineEdit *>(QStringLiteral("lineOldPWD"));
            typeInto(oldPwd, installSettings().initialUserPassword);
            emit oldPwd->editingFinished();
            auto *newPwd = dialog->findChild<QLineEdit *>(QStringLiteral("lineNewPWD"));
            auto *confirm = dialog->findChild<QLineEdit *>(QStringLiteral("lineConfirmPWD"));
            typeInto(newPwd, QStringLiteral("zl2024"));
            typeInto(confirm, QStringLiteral("zl2024"));
            emit confirm->editingFinished();
            // The change is told in a box, and the forced window goes by itself.
            dialog->findChild<QPushButton *>(QStringLiteral("pbYes"))->click();
            QCOMPARE(boxes.last().text, QStringLiteral("密码修改成功！"));
            QTRY_VERIFY(dialog.isNull());
            // The session goes on: the password is no longer the initial one.
            QVERIFY(QSqlDatabase::database(QSqlDatabase::defaultConnection, false).isOpen());
            QCOMPARE(userRank, 103);
        }
        QSqlDatabase::removeDatabase(QSqlDatabase::defaultConnection);
        {
            MainWindow w;
            logIn(w, code, QStringLiteral("s1"), QStringLiteral("赵六"), QStringLiteral("zl2024"));
            QCOMPARE(userRank, 103);
            QVERIFY(!w.findChild<WgtUserChangePWD *>());
        }
        QSqlDatabase::removeDatabase(QSqlDatabase::defaultConnection);
        QVERIFY2(errors(boxes, m_company).isEmpty(), qPrintable(errors(boxes, m_company).join('\n')));
    }
};

} // namespace tst_adminflow

VARNEK_TEST_MAIN(tst_adminflow::TestAdminFlow)
#include "tst_adminflow.moc"
