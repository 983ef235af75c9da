// The site fixture builds a site from the real template, points the default connection and the
// application state at it, adds rows through its builder and drops everything afterwards.
#include "sitefixture.h"
#include "testdb.h"
#include "testenv.h"

#include "foundation/appstate.h"

#include <QSqlQuery>

class TestSiteFixture : public QObject
{
    Q_OBJECT
private slots:
    void buildsUsesAndDrops()
    {
        QString dropped;
        {
            SiteFixture site;
            QVERIFY2(site.ok(), qPrintable(site.error()));
            QCOMPARE(siteDb, site.siteDb());
            QVERIFY2(site.insert(QStringLiteral("realtype"), {{QStringLiteral("房产类型"), QStringLiteral("住宅")},
                                                           {QStringLiteral("编码规则"), QStringLiteral("楼号-单元-房号")}}),
                     qPrintable(site.error()));
            QSqlQuery q; // default connection: on the site database
            QVERIFY(q.exec(QStringLiteral("SELECT `房产类型` FROM `realtype`")) && q.next());
            QCOMPARE(q.value(0).toString(), QStringLiteral("住宅"));
            QVERIFY(site.setVariable(QStringLiteral("收据止日自动减一"), QStringLiteral("Yes")));
            QCOMPARE(site.value(QStringLiteral("SELECT `变量值` FROM `variable` WHERE `变量名`=?"),
                                {QStringLiteral("收据止日自动减一")}).toString(),
                     QStringLiteral("Yes"));
            dropped = site.companyDb();
        }
        QCOMPARE(TestDb::rows(QStringLiteral("SHOW DATABASES LIKE '%1%'").arg(dropped)), QStringList());
    }
};

VARNEK_TEST_MAIN(TestSiteFixture)
#include "tst_sitefixture.moc"
