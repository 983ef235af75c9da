// Cascades and keys of the site layout that the screens rely on: what deleting or renaming a
// property type, fee type or property carries along, what stays, and which duplicates the keys
// refuse.
#include "fixtures.h"
#include "testdb.h"
#include "testenv.h"

#include "connection/sqlnames.h"

#include <QSqlError>
#include <QSqlQuery>

// Qt Test class whose slots check the site schema's keys and cascades by writing SQL straight at a
// site database. initTestCase creates one company for the whole run. init runs before every test
// slot and creates the site, its suspension table and the fill() rows, so each test's expected
// counts are the ones fill() gives. cleanupTestCase drops the company.
class TestSiteKeys : public QObject
{
    Q_OBJECT

    QString m_company;
    // Database name returned by TestDb::createSite in init(); t() qualifies every table with it.
    QString m_site;

    // Builds the qualified identifier for a table of the current site through sqlIdent, so the
    // statements do not depend on the connection's current database.
    QString t(const char *table) const { return sqlIdent(m_site, QString::fromUtf8(table)); }

    // Thin wrapper over TestDb::exec; the failure text goes to err when it is given.
    bool run(const QString &sql, QString *err = nullptr) { return TestDb::exec(sql, err); }

    // Returns the row count of a site table, optionally filtered by a raw WHERE fragment, or -1
    // when the query fails. Because -1 matches neither 0 nor a positive expectation, a broken
    // query makes the check fail instead of passing by accident.
    int count(const char *table, const QString &where = QString())
    {
        QSqlQuery q;
        // With an empty filter the second placeholder becomes empty, so count("money") runs SELECT
        // COUNT(*) over the whole money table; otherwise " WHERE " plus the fragment is appended.
        const QString sql = QStringLiteral("SELECT COUNT(*) FROM %1%2")
                                .arg(t(table), where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where);
        if (!q.exec(sql) || !q.next()) {
            // Logs the statement together with the driver error so a -1 can be traced.
            qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
            return -1;
        }
        return q.value(0).toInt();
    }

    // Runs a statement and returns "ok" on success, otherwise the server's native error code as
    // text. Tests compare it with MySQL's 1062 (duplicate entry) and 1452 (foreign key refuses the
    // child row), so an insert that unexpectedly succeeds fails the comparison.
    QString nativeError(const QString &sql)
    {
        QSqlQuery q;
        if (q.exec(sql))
            return QStringLiteral("ok");
        return q.lastError().nativeErrorCode();
    }

    // Two properties of type 住宅 (1-101, 1-102), one of type 商铺 (S-1), each with customer,
    // meter, reading, fee item, prepayment, suspension, business and deposit rows.
    void fill()
    {
        // Parents are inserted before children: property and fee types before rates, properties
        // before customers, meters and the other property rows, and meters before readings. The
        // foreign keys refuse rows whose parent is missing (see orphansRefused). money and deposit
        // have no foreign key, so their rows still name 1-101 after later tests delete or rename
        // it.
        const QStringList statements = {
            QStringLiteral("INSERT INTO %1 (`房产类型`,`编码规则`,`楼层节位`,`楼层位数`,`序号`) VALUES "
                           "('住宅','楼号-房号',2,1,1),('商铺','铺号',0,0,2)").arg(t("realtype")),
            QStringLiteral("INSERT INTO %1 (`费用名称`,`计费方式`,`仪表名称`,`启用`) VALUES "
                           "('水费','仪表','水表','Y'),('物业费','面积',NULL,'Y'),('电梯费','按户',NULL,'Y')")
                .arg(t("feetype")),
            QStringLiteral("INSERT INTO %1 (`房产类型`,`费用名称`,`要求楼层`,`日期`,`费率`) VALUES "
                           "('住宅','物业费',0,'2024-01-01',1.200),('住宅','水费',0,'2024-01-01',3.450),"
                           "('商铺','物业费',0,'2024-01-01',2.500)").arg(t("feerate")),
            QStringLiteral("INSERT INTO %1 (`费用名称`,`优惠活动`,`启用`) VALUES ('物业费','1/12','Y')").arg(t("inexpensive")),
            QStringLiteral("INSERT INTO %1 (`房产编号`,`房产类型`,`楼层`,`计费面积`) VALUES "
                           "('1-101','住宅',1,80.5),('1-102','住宅',1,90),('S-1','商铺',1,30)").arg(t("realty")),
            QStringLiteral("INSERT INTO %1 (`房产编号`,`客户姓名`) VALUES ('1-101','张三'),('1-102','李四'),('S-1','王五')")
                .arg(t("customer")),
            QStringLiteral("INSERT INTO %1 (`房产编号`,`仪表名称`,`安装位置`) VALUES "
                           "('1-101','水表',''),('1-102','水表','厨房'),('S-1','水表','')").arg(t("meter")),
            QStringLiteral("INSERT INTO %1 (`房产编号`,`仪表名称`,`安装位置`,`抄表日期`,`表显数字`,`抄表方式`,`收取日期`,`流水号`) VALUES "
                           "('1-101','水表','','2024-01-01',100,'登记','2024-01-01',0),"
                           "('1-102','水表','厨房','2024-01-01',50,'登记','2024-01-01',0),"
                           "('S-1','水表','','2024-01-01',7,'登记','2024-01-01',0)").arg(t("meterbalance")),
            QStringLiteral("INSERT INTO %1 (`房产编号`,`费用名称`,`费用金额`,`收取日期`,`流水号`,`计费日期`,`数量`) VALUES "
                           "('1-101','物业费',9660,'2024-02-01',1,'2024-03-01',1),"
                           "('1-102','电梯费',1000,'2024-02-01',2,'1000-01-01',NULL),"
                           "('S-1','物业费',7500,'2024-02-01',3,'2024-03-01',1)").arg(t("feelist")),
            QStringLiteral("INSERT INTO %1 (`房产编号`,`费用名称`,`收取日期`,`流水号`,`收取金额`,`余额`) VALUES "
                           "('1-101','水费','2024-01-01',0,5000,5000),('1-102','水费','2024-01-01',0,100,100),"
                           "('S-1','水费','2024-01-01',0,200,200)").arg(t("precharge")),
            QStringLiteral("INSERT INTO %1 (`房产编号`,`暂停日期`,`暂停经办`) VALUES "
                           "('1-101','2024-03-01','张三'),('S-1','2024-03-01','张三')").arg(t("pauselist")),
            QStringLiteral("INSERT INTO %1 (`收取日期`,`流水号`,`金额`,`业务类型`,`房产编号`,`收取人`) VALUES "
                           "('2024-02-01',1,9660,'收费','1-101','赵六'),('2024-02-01',2,1000,'收费','1-102','赵六'),"
                           "('2024-02-01',3,7500,'收费','S-1','赵六'),('2024-02-01',4,50000,'押收','1-101','赵六')")
                .arg(t("money")),
            QStringLiteral("INSERT INTO %1 (`收取日期`,`流水号收`,`项目名称`,`押金金额`,`房产编号`) VALUES "
                           "('2024-02-01',4,'装修押金',50000,'1-101')").arg(t("deposit")),
        };
        // Each statement is checked on its own, with the driver error and the failing SQL in the
        // message.
        for (const QString &s : statements) {
            QString err;
            QVERIFY2(run(s, &err), qPrintable(err + QLatin1Char('\n') + s));
        }
    }

private slots:
    // Opens the default connection and creates the company once per run; a failure here stops the
    // whole test case.
    void initTestCase()
    {
        QString err;
        QVERIFY2(TestDb::openDefault(QString(), &err), qPrintable(err));
        m_company = TestDb::createCompany(TestDb::uniqueCode(QStringLiteral("sk")), QStringLiteral("键测试"), &err);
        QVERIFY2(!m_company.isEmpty(), qPrintable(err));
    }

    // createPauseList is needed because the suspension table is not part of the site template, and
    // fill() writes into it.
    void init()
    {
        QString err;
        m_site = TestDb::createSite(m_company, QStringLiteral("s1"), &err);
        QVERIFY2(!m_site.isEmpty(), qPrintable(err));
        QVERIFY2(TestDb::createPauseList(m_site, &err), qPrintable(err));
        fill();
    }

    void cleanupTestCase()
    {
        TestDb::dropCompany(m_company);
    }

    // Deleting a property type removes its rates and properties and, through the properties,
    // everything that hangs on them; other types and the cash journal and deposits stay.
    void deletePropertyType()
    {
        // Deleting the type cascades to its two properties and its rates. Each property then
        // cascades to its customer, meter, fee items, prepayments and suspension, and each meter
        // to its readings.
        QVERIFY(run(QStringLiteral("DELETE FROM %1 WHERE `房产类型`='住宅'").arg(t("realtype"))));
        const QString gone = QStringLiteral("`房产编号` IN ('1-101','1-102')");
        // fill() wrote exactly one row per property to each of these tables, with S-1 included and
        // no suspension for 1-102. The surviving type must therefore still show one S-1 row in
        // each.
        for (const char *table : {"realty", "customer", "meter", "meterbalance", "feelist", "precharge", "pauselist"}) {
            QVERIFY2(count(table, gone) == 0, table);
            QVERIFY2(count(table, QStringLiteral("`房产编号`='S-1'")) == 1, table);
        }
        QCOMPARE(count("feerate", QStringLiteral("`房产类型`='住宅'")), 0);
        QCOMPARE(count("feerate", QStringLiteral("`房产类型`='商铺'")), 1);
        // The cash journal, deposits and fee types have no foreign key to the deleted rows, so all
        // four business rows, the deposit and the three fee types stay.
        QCOMPARE(count("money"), 4);
        QCOMPARE(count("deposit"), 1);
        QCOMPARE(count("feetype"), 3);
    }

    void deleteProperty()
    {
        // Only the property 1-101 is deleted; its type and the other properties stay.
        QVERIFY(run(QStringLiteral("DELETE FROM %1 WHERE `房产编号`='1-101'").arg(t("realty"))));
        for (const char *table : {"customer", "meter", "meterbalance", "feelist", "precharge", "pauselist"}) {
            QVERIFY2(count(table, QStringLiteral("`房产编号`='1-101'")) == 0, table);
            // The second check proves the delete reached only 1-101: every table keeps the rows of
            // other properties.
            QVERIFY2(count(table, QStringLiteral("`房产编号`<>'1-101'")) > 0, table);
        }
        // 1-101 has two business rows in money, its fee payment and its deposit receipt, and
        // neither money nor deposit cascades.
        QCOMPARE(count("money", QStringLiteral("`房产编号`='1-101'")), 2);
        QCOMPARE(count("deposit", QStringLiteral("`房产编号`='1-101'")), 1);
    }

    // A new property code carries over to every dependent table; money and deposit keep the
    // code as it was written.
    void renameProperty()
    {
        // Changes the primary key of realty; ON UPDATE CASCADE carries the new code into each
        // child row.
        QVERIFY(run(QStringLiteral("UPDATE %1 SET `房产编号`='1-201' WHERE `房产编号`='1-101'").arg(t("realty"))));
        for (const char *table : {"customer", "meter", "meterbalance", "feelist", "precharge", "pauselist"}) {
            QVERIFY2(count(table, QStringLiteral("`房产编号`='1-101'")) == 0, table);
            // fill() gave 1-101 exactly one row in each of these tables, so exactly one must carry
            // the new code.
            QVERIFY2(count(table, QStringLiteral("`房产编号`='1-201'")) == 1, table);
        }
        // money and deposit still hold the old code, in two rows and one row respectively.
        QCOMPARE(count("money", QStringLiteral("`房产编号`='1-101'")), 2);
        QCOMPARE(count("deposit", QStringLiteral("`房产编号`='1-101'")), 1);
    }

    // Renaming a property type or fee type or a meter kind carries over.
    void renameTypes()
    {
        // The two 住宅 properties and the two 住宅 rates (物业费 and 水费) follow the renamed type.
        QVERIFY(run(QStringLiteral("UPDATE %1 SET `房产类型`='住房' WHERE `房产类型`='住宅'").arg(t("realtype"))));
        QCOMPARE(count("realty", QStringLiteral("`房产类型`='住房'")), 2);
        QCOMPARE(count("feerate", QStringLiteral("`房产类型`='住房'")), 2);
        // Renaming 物业费 reaches both rates that use it, one per property type, and its discount
        // row.
        QVERIFY(run(QStringLiteral("UPDATE %1 SET `费用名称`='管理费' WHERE `费用名称`='物业费'").arg(t("feetype"))));
        QCOMPARE(count("feerate", QStringLiteral("`费用名称`='管理费'")), 2);
        QCOMPARE(count("inexpensive", QStringLiteral("`费用名称`='管理费'")), 1);
        // meter's foreign key points at feetype.仪表名称 rather than at the fee name. Renaming the
        // meter kind of 水费 therefore updates all three meters, and the meters' composite key
        // carries it on to all three readings.
        QVERIFY(run(QStringLiteral("UPDATE %1 SET `仪表名称`='冷水表' WHERE `仪表名称`='水表'").arg(t("feetype"))));
        QCOMPARE(count("meter", QStringLiteral("`仪表名称`='冷水表'")), 3);
        QCOMPARE(count("meterbalance", QStringLiteral("`仪表名称`='冷水表'")), 3);
    }

    // Reading entry writes with REPLACE: one row per meter and date, holding the last values;
    // a reading written without its kind is a regular reading.
    void readingReplace()
    {
        // REPLACE deletes any row with the same key (property, meter kind, location, reading date)
        // and inserts the new one. Columns it does not list therefore take their defaults rather
        // than keeping earlier values.
        const QString replace = QStringLiteral(
            "REPLACE INTO %1 (`房产编号`,`仪表名称`,`安装位置`,`抄表日期`,`表显数字`,`用量`,`费用金额`) "
            "VALUES ('1-101','水表','','2024-02-20',%2,%3,%4)").arg(t("meterbalance"));
        // Each arg() fills the lowest remaining placeholder: %2, %3 and %4 become 130, 30 and
        // 10350. The second write, for the same key, uses 125, 25 and 8625.
        QVERIFY(run(replace.arg(130).arg(30).arg(10350)));
        QVERIFY(run(replace.arg(125).arg(25).arg(8625)));
        const QString where = QStringLiteral("`房产编号`='1-101' AND `抄表日期`='2024-02-20'");
        QCOMPARE(count("meterbalance", where), 1);
        QSqlQuery q;
        QVERIFY(q.exec(QStringLiteral("SELECT `表显数字`,`用量`,`费用金额`,`抄表方式`,`收取日期` FROM %1 WHERE %2")
                           .arg(t("meterbalance"), where)));
        QVERIFY(q.next());
        // The second write's values win: 125, 25 and 8625.
        QCOMPARE(q.value(0).toInt(), 125);
        QCOMPARE(q.value(1).toInt(), 25);
        QCOMPARE(q.value(2).toInt(), 8625);
        // 抄表方式 was not listed, so it takes the column default 抄表, and 收取日期 stays NULL.
        QCOMPARE(q.value(3).toString(), QStringLiteral("抄表"));
        QVERIFY(q.value(4).isNull());
        // The opening reading has a different reading date, so its key differs and REPLACE leaves
        // it alone.
        QCOMPARE(count("meterbalance", QStringLiteral("`房产编号`='1-101'")), 2);   // the opening reading stays
    }

    // Columns left out by their writers come out as the screens expect.
    void defaultsOfWriters()
    {
        // Leaves out location and 启用, so the defaults '' and 'Y' apply. The key differs from the
        // 厨房 meter of 1-102, so no duplicate arises.
        QVERIFY(run(QStringLiteral("INSERT INTO %1 (`房产编号`,`仪表名称`) VALUES ('1-102','水表')").arg(t("meter"))));
        QCOMPARE(count("meter", QStringLiteral("`房产编号`='1-102' AND `安装位置`='' AND `启用`='Y'")), 1);
        // fill() never set 银行代收, so all three properties carry the default 关 and none is NULL.
        QCOMPARE(count("realty", QStringLiteral("`银行代收` IS NULL")), 0);
        QCOMPARE(count("realty", QStringLiteral("`银行代收`='关'")), 3);
        // No 计费日期 is given; the row must get the column's fixed default date, the same value
        // fill() wrote explicitly for the 电梯费 item.
        QVERIFY(run(QStringLiteral("INSERT INTO %1 (`房产编号`,`费用名称`,`费用金额`,`收取日期`,`流水号`) "
                                   "VALUES ('1-102','临时费',500,'2024-02-02',1)").arg(t("feelist"))));
        QCOMPARE(count("feelist", QStringLiteral("`费用名称`='临时费' AND `计费日期`='1000-01-01'")), 1);
        // With only the property code, the suspension date takes its default and 恢复日期 stays NULL.
        // 1-102 had no suspension, so the key (property, date) is new.
        QVERIFY(run(QStringLiteral("INSERT INTO %1 (`房产编号`) VALUES ('1-102')").arg(t("pauselist"))));
        QCOMPARE(count("pauselist", QStringLiteral("`房产编号`='1-102' AND `暂停日期`='1000-01-01' AND `恢复日期` IS NULL")), 1);
    }

    // Keys that refuse a duplicate with the duplicate-key error the screens translate.
    void duplicatesRefused_data()
    {
        // Each row gives a site table and the rest of an INSERT that repeats an existing key,
        // taken either from fill() or from the template's settings rows.
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("values");
        // money's key is (收取日期, 流水号). Property X does not exist, but money has no foreign key, so
        // only the duplicate key can refuse the row.
        QTest::newRow("business number")
            << "money" << "(`收取日期`,`流水号`,`金额`,`业务类型`,`房产编号`,`收取人`) VALUES ('2024-02-01',1,1,'收费','X','赵六')";
        QTest::newRow("meter kind and location")
            << "meter" << "(`房产编号`,`仪表名称`,`安装位置`) VALUES ('1-102','水表','厨房')";
        // 1-101 already has a 水费 prepayment with the same date and serial.
        QTest::newRow("opening balance of a fee on a day")
            << "precharge" << "(`房产编号`,`费用名称`,`收取日期`,`流水号`,`收取金额`,`余额`) VALUES ('1-101','水费','2024-01-01',0,1,1)";
        QTest::newRow("property code") << "realty" << "(`房产编号`,`房产类型`,`楼层`,`计费面积`) VALUES ('1-101','住宅',2,50)";
        // 水表 is already the meter kind of 水费, and feetype.仪表名称 carries a unique key.
        QTest::newRow("meter kind of two fees") << "feetype" << "(`费用名称`,`计费方式`,`仪表名称`) VALUES ('热水费','仪表','水表')";
        // deposit's key is (收取日期, 流水号收), and the deposit from fill() already holds that pair.
        QTest::newRow("deposit of a business") << "deposit" << "(`收取日期`,`流水号收`,`项目名称`,`押金金额`) VALUES ('2024-02-01',4,'门卡',100)";
        // 小区名称 is one of the settings rows the template writes.
        QTest::newRow("setting name") << "variable" << "(`类别`,`变量名`,`变量值`) VALUES ('其他','小区名称','x')";
    }
    void duplicatesRefused()
    {
        QFETCH(QString, table);
        QFETCH(QString, values);
        // toUtf8().constData() suits t()'s const char* parameter, which converts back with
        // fromUtf8.
        QCOMPARE(nativeError(QStringLiteral("INSERT INTO %1 %2").arg(t(table.toUtf8().constData()), values)),
                 QStringLiteral("1062"));
    }

    // Fees not charged by meter leave 仪表名称 NULL, which the unique key allows many times.
    // The threshold setting's REPLACE keeps one row per name.
    void uniqueKeysAllowWhatWritersDo()
    {
        // 物业费 and 电梯费 leave 仪表名称 NULL; a MySQL unique index accepts any number of NULLs.
        QCOMPARE(count("feetype", QStringLiteral("`仪表名称` IS NULL")), 2);
        // REPLACE works on variable's key 变量名, so the second write removes the row from the first.
        const QString replace = QStringLiteral("REPLACE INTO %1 (`类别`,`变量名`,`变量值`) VALUES ('物业','预存提醒阀值','%2')")
                                    .arg(t("variable"));
        QVERIFY(run(replace.arg(80)));
        QVERIFY(run(replace.arg(90)));
        // Only the last value, 90, remains, in a single row.
        QCOMPARE(count("variable", QStringLiteral("`变量名`='预存提醒阀值' AND `变量值`='90'")), 1);
        QCOMPARE(count("variable", QStringLiteral("`变量名`='预存提醒阀值'")), 1);
    }

    // A fee item or reading of an unknown property or meter is refused.
    void orphansRefused()
    {
        // No property 9-999 exists, so feelist's foreign key refuses the row with 1452.
        QCOMPARE(nativeError(QStringLiteral("INSERT INTO %1 (`房产编号`,`费用名称`,`费用金额`,`收取日期`,`流水号`) "
                                            "VALUES ('9-999','物业费',1,'2024-02-01',9)").arg(t("feelist"))),
                 QStringLiteral("1452"));
        // 1-101 has a 水表 only at location '', so meterbalance's composite key (property, kind,
        // location) finds no meter at 阳台.
        QCOMPARE(nativeError(QStringLiteral("INSERT INTO %1 (`房产编号`,`仪表名称`,`安装位置`,`抄表日期`) "
                                            "VALUES ('1-101','水表','阳台','2024-02-20')").arg(t("meterbalance"))),
                 QStringLiteral("1452"));
    }

    // Names with characters outside the basic plane are stored as typed.
    void rareCharactersStored()
    {
        // Two of these three characters lie outside the basic plane and take four bytes in UTF-8,
        // so they can be stored only with utf8mb4. In UTF-16 the name is five code units but three
        // characters, which fits the column's width in characters.
        const QString name = QStringLiteral("𠮷野𡈼");
        QSqlQuery q;
        // The name is bound rather than spliced into the SQL.
        QVERIFY(q.prepare(QStringLiteral("UPDATE %1 SET `客户姓名`=? WHERE `房产编号`='1-101'").arg(t("customer"))));
        q.addBindValue(name);
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        QVERIFY(q.exec(QStringLiteral("SELECT `客户姓名` FROM %1 WHERE `房产编号`='1-101'").arg(t("customer"))));
        QVERIFY(q.next());
        // Reading it back must return the identical QString, with the surrogate pairs intact.
        QCOMPARE(q.value(0).toString(), name);
    }
};

VARNEK_TEST_MAIN(TestSiteKeys)
#include "tst_sitekeys.moc"
