// The site template and the company statements build the databases the screens read: every
// table, the settings rows, and the declared layout the schema-driven widgets parse.
#include "fixtures.h"
#include "testdb.h"
#include "testenv.h"
#include "testpaths.h"

#include "foundation/appstate.h"
#include "foundation/companyschema.h"
#include "foundation/dbmaintenance.h"
#include "foundation/siteidentity.h"
#include "foundation/sitesettings.h"
#include "connection/sqlnames.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {

// One column as SHOW FULL COLUMNS reports it, reduced to the fields the schema-driven widgets rely
// on.
struct Column {
    QString type;
    bool nullable = false;
    QVariant defaultValue;   // null QVariant = no default / DEFAULT NULL
    QString comment;
};

// Reads SHOW FULL COLUMNS, whose fields are Field, Type, Collation, Null, Key, Default, Extra,
// Privileges and Comment, so indexes 0, 1, 3, 5 and 8 give name, type, NULL rule, default and
// comment. A failed query returns an empty map. When order is given, names are appended in the
// table's declared order, which the map itself loses.
QMap<QString, Column> columns(const QString &db, const QString &table, QStringList *order = nullptr)
{
    QMap<QString, Column> out;
    QSqlQuery q;
    if (!q.exec(QStringLiteral("SHOW FULL COLUMNS FROM %1").arg(sqlIdent(db, table))))
        return out;
    while (q.next()) {
        Column c;
        c.type = q.value(1).toString();
        c.nullable = q.value(3).toString() == QLatin1String("YES");
        // A SQL NULL default arrives as a null QVariant, which is what declaredColumns tests with
        // isNull.
        c.defaultValue = q.value(5);
        c.comment = q.value(8).toString();
        out.insert(q.value(0).toString(), c);
        if (order)
            *order << q.value(0).toString();
    }
    return out;
}

// Lists a database's tables sorted, so comparisons ignore the server's order. If the query fails,
// the list is empty and any comparison with expected tables fails.
QStringList tables(const QString &db)
{
    QStringList out;
    QSqlQuery q;
    q.exec(QStringLiteral("SHOW TABLES FROM %1").arg(sqlIdent(db)));
    while (q.next())
        out << q.value(0).toString();
    out.sort();
    return out;
}

// Every index of a table as "name|position|column", in name and position order.
QStringList indexes(const QString &db, const QString &table)
{
    // db and table are spliced into the string literals. TestDb::rows joins each row's fields with
    // '|', giving entries such as "PRIMARY|1|房产编号".
    return TestDb::rows(QStringLiteral("SELECT INDEX_NAME, SEQ_IN_INDEX, COLUMN_NAME FROM information_schema.STATISTICS "
                                       "WHERE TABLE_SCHEMA = '%1' AND TABLE_NAME = '%2' ORDER BY INDEX_NAME, SEQ_IN_INDEX")
                            .arg(db, table));
}

// Column 1 of SHOW CREATE TABLE holds the statement. It names no database, so statements from two
// databases built the same way compare equal. The result is empty when the table is missing.
QString createStatement(const QString &db, const QString &table)
{
    QSqlQuery q;
    if (!q.exec(QStringLiteral("SHOW CREATE TABLE %1").arg(sqlIdent(db, table))) || !q.next())
        return QString();
    return q.value(1).toString();
}

// Column 4 of SHOW KEYS is Column_name. The result lists the primary key's columns, and is empty
// for a table without one.
QStringList primaryKey(const QString &db, const QString &table)
{
    QStringList out;
    QSqlQuery q;
    q.exec(QStringLiteral("SHOW KEYS FROM %1 WHERE Key_name = 'PRIMARY'").arg(sqlIdent(db, table)));
    while (q.next())
        out << q.value(4).toString();   // ordered by Seq_in_index
    return out;
}

// Every table the site template creates, in the ascending order tables() returns. Several tests
// compare tables() with this list directly, so new names must keep the sort. pauselist is left out
// because createPauseList makes it.
const QStringList siteTables = {
    QStringLiteral("businesstoken"), QStringLiteral("customer"), QStringLiteral("deposit"), QStringLiteral("feeguard"),
    QStringLiteral("feelist"),
    QStringLiteral("feerate"), QStringLiteral("feetype"), QStringLiteral("inexpensive"),
    QStringLiteral("log"), QStringLiteral("meter"), QStringLiteral("meterbalance"),
    QStringLiteral("money"), QStringLiteral("numbering"), QStringLiteral("precharge"), QStringLiteral("realty"),
    QStringLiteral("realtyguard"), QStringLiteral("realtype"), QStringLiteral("siteidentity"), QStringLiteral("variable")};

} // namespace

// Qt Test class checking the databases that the company statements and the site template build.
// Unlike TestSiteKeys, the company and m_site are created once in initTestCase and shared by all
// slots, which Qt Test runs in declaration order. m_site is the reference layout that later copies
// are compared with, and the last slot writes rows into it.
class TestSiteTemplate : public QObject
{
    Q_OBJECT

    QString m_company;
    QString m_site;

private slots:
    // Opens the default connection, then creates the company and one site; any failure stops the
    // whole case.
    void initTestCase()
    {
        QString err;
        QVERIFY2(TestDb::openDefault(QString(), &err), qPrintable(err));
        m_company = TestDb::createCompany(TestDb::uniqueCode(QStringLiteral("st")), QStringLiteral("模板测试公司"), &err);
        QVERIFY2(!m_company.isEmpty(), qPrintable(err));
        m_site = TestDb::createSite(m_company, QStringLiteral("Ab1"), &err);
        QVERIFY2(!m_site.isEmpty(), qPrintable(err));
        // The site name joins the company name and the site code with '!' and lower-cases the
        // code, so "Ab1" becomes "<company>!ab1".
        QCOMPARE(m_site, m_company + QStringLiteral("!ab1"));
        // The template has no suspension table. The fixture adds it so the pauselist checks below
        // have a table to read.
        QVERIFY2(TestDb::createPauseList(m_site, &err), qPrintable(err));
    }

    void cleanupTestCase()
    {
        TestDb::dropCompany(m_company);
    }

    // The table list must match exactly, and every table must use InnoDB, the engine that enforces
    // the foreign keys and cascades checked below. n confirms that information_schema sees the
    // same number of tables.
    void siteHasEveryTable()
    {
        QStringList expected = siteTables;
        expected << QStringLiteral("pauselist");   // made by the fixture, not by the template
        expected.sort();
        QCOMPARE(tables(m_site), expected);
        QSqlQuery q;
        QVERIFY(q.prepare(QStringLiteral("SELECT TABLE_NAME, ENGINE FROM information_schema.TABLES "
                                         "WHERE TABLE_SCHEMA = ?")));
        q.addBindValue(m_site);
        QVERIFY(q.exec());
        int n = 0;
        while (q.next()) {
            ++n;
            QVERIFY2(q.value(1).toString() == QLatin1String("InnoDB"), qPrintable(q.value(0).toString()));
        }
        QCOMPARE(n, expected.size());
    }

    void templateIsPlainStatements()
    {
        // Applied by the mysql client in production: no database name, no USE, no DELIMITER.
        const QStringList statements = TestDb::siteTemplateStatements();
        // An empty list would let the loop below pass without checking anything.
        QVERIFY(!statements.isEmpty());
        for (const QString &s : statements) {
            QVERIFY2(!s.startsWith(QLatin1String("USE"), Qt::CaseInsensitive), qPrintable(s));
            // Only the first 80 characters go into the failure message.
            QVERIFY2(!s.contains(QLatin1String("DELIMITER"), Qt::CaseInsensitive), qPrintable(s.left(80)));
            QVERIFY2(!s.contains(QLatin1String("varnek!")), qPrintable(s.left(80)));
        }
    }

    // The company database holds exactly log, name and user. name holds one row: the display name
    // given to createCompany.
    void companyTables()
    {
        QCOMPARE(tables(m_company),
                 (QStringList{QStringLiteral("log"), QStringLiteral("name"), QStringLiteral("user")}));
        QSqlQuery q;
        QVERIFY(q.exec(QStringLiteral("SELECT `name` FROM %1").arg(sqlIdent(m_company, QStringLiteral("name")))));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("模板测试公司"));
        // A second row would mean the name table is not a single-row record.
        QVERIFY(!q.next());
    }

    // The declared layout as the schema-driven widgets read it: type text (enum lists, widths,
    // decimal places), the NULL rule, the default and the comment.
    void declaredColumns_data()
    {
        // company selects the company database instead of m_site.
        QTest::addColumn<bool>("company");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("nullable");
        QTest::addColumn<QVariant>("defaultValue");
        QTest::addColumn<QString>("comment");   // "*" = any non-empty text, "" = not checked

        // A null QVariant stands for "no default or DEFAULT NULL", matching how columns() reads
        // the Default field.
        const QVariant none;
        // Each row is named "table.column", for example "realty.银行代收".
        auto row = [](bool company, const char *table, const char *column, const char *type,
                      bool nullable, const QVariant &def, const char *comment = "") {
            QTest::addRow("%s.%s", table, column)
                << company << QString::fromUtf8(table) << QString::fromUtf8(column)
                << QString::fromUtf8(type) << nullable << def << QString::fromUtf8(comment);
        };
        // SHOW FULL COLUMNS returns defaults as text, so expected defaults are given as strings,
        // for example text("0") for feerate.要求楼层.
        auto text = [](const char *t) { return QVariant(QString::fromUtf8(t)); };

        // company database
        row(true, "log", "日期", "datetime", false, none, "套账日志");
        row(true, "log", "用户", "varchar(5)", false, none);
        row(true, "log", "模块", "varchar(10)", true, none);
        row(true, "log", "描述", "varchar(200)", false, text(""));
        row(true, "user", "小区", "varchar(5)", false, none, "一般用字母、数字，建议用拼音第一字母组合");
        row(true, "user", "姓名", "varchar(5)", false, none, "建议用真实中文名字");
        row(true, "user", "权限", "tinyint(4)", true, none);
        row(true, "user", "密码", "varchar(32)", true, none);
        row(true, "user", "暂停", "enum('Yes','')", true, none);
        row(true, "user", "备注", "varchar(255)", true, none);
        row(true, "name", "name", "varchar(50)", false, none);

        // site database
        row(false, "log", "日期", "datetime", false, none, "套账日志");
        row(false, "log", "描述", "varchar(200)", false, text(""));
        row(false, "variable", "变量名", "varchar(20)", false, none);
        row(false, "variable", "变量值", "varchar(100)", true, none);
        row(false, "variable", "序号", "int(11)", true, none);
        // "*" only requires some comment. The editors show it as their note, so its wording is
        // free.
        row(false, "realtype", "编码规则", "varchar(40)", false, none, "*");
        row(false, "realtype", "楼层节位", "int(11)", true, none, "*");
        row(false, "feetype", "计费方式", "enum('仪表','面积','按户','')", true, none);
        row(false, "feetype", "启用", "enum('Y','')", true, none);
        row(false, "feetype", "欠费提醒", "enum('Y','')", true, none);
        row(false, "feetype", "费用性质", "enum('常规','临时','代收')", true, none);
        row(false, "feetype", "手工优惠", "enum('Y','')", true, none);
        row(false, "feetype", "保留小数", "int(11)", true, none);
        row(false, "realty", "房产编号", "varchar(20)", false, none);
        row(false, "realty", "楼层", "int(11)", false, none);
        row(false, "realty", "计费面积", "decimal(10,2)", false, none);
        row(false, "realty", "起费日期", "date", true, none);
        row(false, "realty", "银行代收", "enum('开','关')", false, text("关"));
        row(false, "customer", "客户姓名", "varchar(5)", true, none);
        row(false, "customer", "证件号码", "varchar(18)", true, none);
        // 要求楼层 is part of feerate's primary key and defaults to 0, so a rate written without a
        // floor requirement still has a full key.
        row(false, "feerate", "要求楼层", "int(11)", false, text("0"), "*");
        row(false, "feerate", "日期", "date", false, none);
        row(false, "feerate", "费率", "decimal(10,3)", false, none);
        row(false, "feerate", "附加费率", "decimal(10,3)", true, none);
        row(false, "inexpensive", "优惠活动", "varchar(10)", false, none, "*");
        row(false, "inexpensive", "显示方式", "varchar(4)", true, none, "*");
        row(false, "inexpensive", "启用", "enum('Y','')", true, none);
        row(false, "meter", "安装位置", "varchar(20)", false, text(""));
        row(false, "meter", "抄表分组", "varchar(10)", true, none);
        row(false, "meter", "启用", "enum('Y','')", false, text("Y"));
        // 表显数字 defaults to 0 and 抄表方式 defaults to 抄表; a reading written by REPLACE without these
        // columns gets these values (see readingReplace in TestSiteKeys).
        row(false, "meterbalance", "表显数字", "int(11)", false, text("0"));
        row(false, "meterbalance", "费率", "decimal(10,3)", true, none);
        row(false, "meterbalance", "抄表方式", "enum('抄表','登记','更换')", false, text("抄表"));
        row(false, "meterbalance", "收取日期", "date", true, none);
        row(false, "feelist", "计费日期", "date", false, text("1000-01-01"));
        row(false, "feelist", "数量", "decimal(10,2)", true, none);
        row(false, "money", "删除时间", "datetime", true, none);
        row(false, "money", "收取人", "varchar(5)", false, none);
        row(false, "precharge", "费用名称", "varchar(20)", false, text(""));
        row(false, "precharge", "余额", "int(11)", false, text("0"));
        // deposit.房产编号 is nullable and has no foreign key, so a deposit may name no property, or
        // one that no longer exists.
        row(false, "deposit", "房产编号", "varchar(20)", true, none);
        row(false, "deposit", "退还日期", "date", true, none);
        // These rows check the table createPauseList builds. 房产编号 and 暂停日期 form its key, and both
        // carry defaults.
        row(false, "pauselist", "房产编号", "varchar(20)", false, text(""));
        row(false, "pauselist", "暂停日期", "date", false, text("1000-01-01"));
        row(false, "pauselist", "暂停经办", "varchar(5)", true, none);
        row(false, "pauselist", "恢复日期", "date", true, none);
        row(false, "pauselist", "证件号码", "varchar(18)", true, none);
    }
    // Looks the column up by name, then compares type text and NULL rule exactly. A missing column
    // fails with its table and name in the message.
    void declaredColumns()
    {
        QFETCH(bool, company);
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(QString, type);
        QFETCH(bool, nullable);
        QFETCH(QVariant, defaultValue);
        QFETCH(QString, comment);

        const QString db = company ? m_company : m_site;
        const QMap<QString, Column> cols = columns(db, table);
        QVERIFY2(cols.contains(column), qPrintable(QStringLiteral("%1 has no column %2").arg(table, column)));
        const Column c = cols.value(column);
        QCOMPARE(c.type, type);
        QCOMPARE(c.nullable, nullable);
        // Defaults are compared by presence first: no default and DEFAULT NULL both read as null
        // and pass together. Only when a default is expected is its text compared, so text("0")
        // matches a server default of 0.
        QCOMPARE(c.defaultValue.isNull(), defaultValue.isNull());
        if (!defaultValue.isNull())
            QCOMPARE(c.defaultValue.toString(), defaultValue.toString());
        // "*" accepts any non-blank comment, an empty expected comment skips the check, and
        // anything else must match exactly.
        if (comment == QLatin1String("*"))
            QVERIFY2(!c.comment.trimmed().isEmpty(), "the editors show this comment as their note");
        else if (!comment.isEmpty())
            QCOMPARE(c.comment, comment);
    }

    // Screens address these columns by position.
    void fixedColumnOrder()
    {
        // columns() fills order in declared order. realtype's first four columns, feerate's first
        // and all four of log must stay in place; later columns may move.
        QStringList order;
        columns(m_site, QStringLiteral("realtype"), &order);
        QCOMPARE(order.mid(0, 4), (QStringList{QStringLiteral("房产类型"), QStringLiteral("编码规则"),
                                                QStringLiteral("楼层节位"), QStringLiteral("楼层位数")}));
        order.clear();
        columns(m_site, QStringLiteral("feerate"), &order);
        QCOMPARE(order.value(0), QStringLiteral("房产类型"));
        order.clear();
        columns(m_site, QStringLiteral("log"), &order);
        QCOMPARE(order, (QStringList{QStringLiteral("日期"), QStringLiteral("用户"), QStringLiteral("模块"),
                                     QStringLiteral("描述")}));
    }

    // Joins name columns without their table, so these tables may share no other names.
    void joinedTablesShareOnlyTheirKey()
    {
        // Collects a site table's column names as a set so intersections show shared names. realty
        // and customer must share exactly 房产编号, and realty and realtype exactly 房产类型.
        auto names = [this](const char *t) {
            const QStringList k = columns(m_site, QString::fromUtf8(t)).keys();
            return QSet<QString>(k.begin(), k.end());
        };
        QCOMPARE(names("realty") & names("customer"), QSet<QString>{QStringLiteral("房产编号")});
        QCOMPARE(names("realty") & names("realtype"), QSet<QString>{QStringLiteral("房产类型")});
        // feerate must not repeat these feetype columns, and money must not carry these names.
        // MySQL refuses a column name that is ambiguous among the joined tables.
        for (const char *c : {"启用", "保留小数", "仪表名称"})
            QVERIFY2(!names("feerate").contains(QString::fromUtf8(c)), c);
        for (const char *c : {"扣费金额", "客户姓名", "备注"})
            QVERIFY2(!names("money").contains(QString::fromUtf8(c)), c);
    }

    // Expected primary keys as comma-joined column lists in index order. Company rows are tagged
    // "company ", because log exists in both databases.
    void primaryKeys_data()
    {
        QTest::addColumn<bool>("company");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("key");
        auto row = [](bool company, const char *table, const char *key) {
            QTest::addRow("%s%s", company ? "company " : "", table)
                << company << QString::fromUtf8(table) << QString::fromUtf8(key);
        };
        row(true, "log", "日期,描述");
        row(true, "user", "小区,姓名");
        row(true, "name", "name");
        row(false, "log", "日期,描述");
        row(false, "variable", "变量名");
        row(false, "realtype", "房产类型");
        row(false, "feetype", "费用名称");
        row(false, "realty", "房产编号");
        row(false, "customer", "房产编号");
        row(false, "feerate", "房产类型,费用名称,要求楼层,日期");
        row(false, "inexpensive", "费用名称,优惠活动");
        row(false, "meter", "房产编号,仪表名称,安装位置");
        row(false, "meterbalance", "房产编号,仪表名称,安装位置,抄表日期");
        row(false, "feelist", "房产编号,收取日期,流水号,费用名称");
        row(false, "money", "收取日期,流水号");
        row(false, "precharge", "房产编号,费用名称,收取日期,流水号");
        row(false, "deposit", "收取日期,流水号收");
        row(false, "numbering", "起始日期,按月");
        row(false, "realtyguard", "房产编号");
        row(false, "feeguard", "费用名称");
        row(false, "businesstoken", "标记");
        row(false, "siteidentity", "编号");
        row(false, "pauselist", "房产编号,暂停日期");
    }
    void primaryKeys()
    {
        QFETCH(bool, company);
        QFETCH(QString, table);
        QFETCH(QString, key);
        // primaryKey returns columns by index position, so "房产类型,费用名称,要求楼层,日期" also checks the
        // order of feerate's key.
        QCOMPARE(primaryKey(company ? m_company : m_site, table).join(QLatin1Char(',')), key);
    }

    // Non_unique = 0 matches a unique or primary key on feetype.仪表名称. meter's foreign key
    // references that column, and duplicate meter kinds are refused through it.
    void feeTypeMeterNameIsUnique()
    {
        QSqlQuery q;
        QVERIFY(q.exec(QStringLiteral("SHOW KEYS FROM %1 WHERE Non_unique = 0 AND Column_name = '仪表名称'")
                           .arg(sqlIdent(m_site, QStringLiteral("feetype")))));
        QVERIFY2(q.next(), "feetype.仪表名称 carries no unique key");
    }

    // Foreign keys are read from SHOW CREATE TABLE; every one cascades both ways.
    void foreignKeys_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("clauses");
        // fk builds the clause in SHOW CREATE TABLE's own wording. The statement is simplified
        // before matching, so single spaces are enough.
        auto fk = [](const char *cols, const char *parent, const char *pcols) {
            return QStringLiteral("FOREIGN KEY (%1) REFERENCES `%2` (%3) ON DELETE CASCADE ON UPDATE CASCADE")
                .arg(QString::fromUtf8(cols), QString::fromUtf8(parent), QString::fromUtf8(pcols));
        };
        QTest::newRow("realty") << QStringLiteral("realty")
                                << QStringList{fk("`房产类型`", "realtype", "`房产类型`")};
        QTest::newRow("customer") << QStringLiteral("customer")
                                  << QStringList{fk("`房产编号`", "realty", "`房产编号`")};
        QTest::newRow("feerate") << QStringLiteral("feerate")
                                 << QStringList{fk("`房产类型`", "realtype", "`房产类型`"),
                                                fk("`费用名称`", "feetype", "`费用名称`")};
        QTest::newRow("inexpensive") << QStringLiteral("inexpensive")
                                     << QStringList{fk("`费用名称`", "feetype", "`费用名称`")};
        QTest::newRow("meter") << QStringLiteral("meter")
                               << QStringList{fk("`房产编号`", "realty", "`房产编号`"),
                                              fk("`仪表名称`", "feetype", "`仪表名称`")};
        // meterbalance references meter through the three-column key, in the same order as meter's
        // primary key.
        QTest::newRow("meterbalance")
            << QStringLiteral("meterbalance")
            << QStringList{fk("`房产编号`, `仪表名称`, `安装位置`", "meter", "`房产编号`, `仪表名称`, `安装位置`")};
        QTest::newRow("feelist") << QStringLiteral("feelist")
                                 << QStringList{fk("`房产编号`", "realty", "`房产编号`")};
        QTest::newRow("precharge") << QStringLiteral("precharge")
                                   << QStringList{fk("`房产编号`", "realty", "`房产编号`")};
        // Only for pauselist, which the program builds rather than the template, is the constraint
        // name part of the expected text.
        QTest::newRow("pauselist")
            << QStringLiteral("pauselist")
            << QStringList{QStringLiteral("CONSTRAINT `pauselist_ibfk_1` ") + fk("`房产编号`", "realty", "`房产编号`")};
        // An empty list asserts that the table has no foreign key at all.
        QTest::newRow("money") << QStringLiteral("money") << QStringList();
        QTest::newRow("deposit") << QStringLiteral("deposit") << QStringList();
        QTest::newRow("numbering") << QStringLiteral("numbering") << QStringList();
        QTest::newRow("realtyguard") << QStringLiteral("realtyguard") << QStringList();
        QTest::newRow("feeguard") << QStringLiteral("feeguard") << QStringList();
        QTest::newRow("businesstoken") << QStringLiteral("businesstoken") << QStringList();
        QTest::newRow("siteidentity") << QStringLiteral("siteidentity") << QStringList();
        QTest::newRow("variable") << QStringLiteral("variable") << QStringList();
        QTest::newRow("realtype") << QStringLiteral("realtype") << QStringList();
        QTest::newRow("feetype") << QStringLiteral("feetype") << QStringList();
        QTest::newRow("log") << QStringLiteral("log") << QStringList();
    }
    void foreignKeys()
    {
        QFETCH(QString, table);
        QFETCH(QStringList, clauses);
        // simplified() collapses the statement's line breaks and indentation into single spaces.
        const QString create = createStatement(m_site, table).simplified();
        QVERIFY2(!create.isEmpty(), qPrintable(table));
        // Counting occurrences refuses any foreign key beyond the listed ones. contains() then
        // checks each listed clause word for word, cascade actions included.
        QCOMPARE(create.count(QLatin1String("FOREIGN KEY")), clauses.size());
        for (const QString &clause : clauses)
            QVERIFY2(create.contains(clause), qPrintable(create));
    }

    void pauseListComment()
    {
        // The table comment must match exactly, punctuation included.
        const QString create = createStatement(m_site, QStringLiteral("pauselist"));
        QVERIFY(create.contains(QStringLiteral(
            "COMMENT='房产暂停记录，用于公租房、廉租房等租赁性房产小区，正常小区不用。本表集成于程序内，非源自模板。'")));
    }

    // The settings rows the system reads, all of category 物业 so the settings form shows them,
    // with values that mean what a missing row means.
    void settingsRows()
    {
        QSqlQuery q;
        // The selected columns are, in order, 变量名, 类别, 变量值, the choice list 枚举值, the default 枚举缺省,
        // 序号 and 备注说明. Row keeps the value, choices, default and order for the checks below.
        QVERIFY(q.exec(QStringLiteral("SELECT `变量名`, `类别`, `变量值`, `枚举值`, `枚举缺省`, `序号`, `备注说明` FROM %1")
                           .arg(sqlIdent(m_site, QStringLiteral("variable")))));
        struct Row { QString value, choices, def; int order; };
        QMap<QString, Row> rows;
        QSet<int> orders;
        while (q.next()) {
            // A row of another category would be missing from the settings form. Every row also
            // needs a remark and a display order that no other row uses.
            QCOMPARE(q.value(1).toString(), QStringLiteral("物业"));
            QVERIFY2(!q.value(6).toString().isEmpty(), qPrintable(q.value(0).toString()));
            const int order = q.value(5).toInt();
            QVERIFY2(!orders.contains(order), "display orders repeat");
            orders << order;
            rows.insert(q.value(0).toString(),
                        Row{q.value(2).toString(), q.value(3).toString(), q.value(4).toString(), order});
        }
        // Each listed name must be present; rows beyond these are allowed.
        const QStringList names = {"小区名称", "物业办电话", "温馨提示", "房源要素间隔符", "数据库版本",
                                   "抄表月份判断标准日", "收费凭证按月编号", "收费凭证联别归属",
                                   "收据仪表汇总方式", "收费员日期权限", "附加费用打印方式", "收费凭证标题",
                                   "缺省密码强制修改", "收据止日自动减一", "预存提醒阀值", "是否入驻的基础用电量"};
        for (const QString &n : names)
            QVERIFY2(rows.contains(n), qPrintable(n));

        // A combo box offers its value, and its default index points at a choice; a line edit
        // shows its own value as default text.
        for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
            const Row &r = it.value();
            // A row without choices is a line edit, whose default text is its own value, so 枚举缺省
            // must equal 变量值.
            if (r.choices.isEmpty()) {
                QVERIFY2(r.def == r.value, qPrintable(it.key()));
                continue;
            }
            // Otherwise 枚举缺省 is an index into the comma-separated choices. With "A,B,C" the
            // default must be 0, 1 or 2, and the value must be one of A, B or C.
            const QStringList choices = r.choices.split(QLatin1Char(','));
            bool ok = false;
            const int def = r.def.toInt(&ok);
            QVERIFY2(ok && def >= 0 && def < choices.size(), qPrintable(it.key()));
            QVERIFY2(choices.contains(r.value), qPrintable(it.key()));
        }

        // Required editors: line edits, and a combo box with a choice with and without "Y".
        for (const char *n : {"物业办电话", "温馨提示", "数据库版本", "抄表月份判断标准日"})
            QVERIFY2(rows.value(QString::fromUtf8(n)).choices.isEmpty(), n);
        // The monthly-numbering setting must offer one choice containing Y, compared
        // case-insensitively, and one without it. A new site's value has no Y.
        const QStringList numbering = rows.value(QStringLiteral("收费凭证按月编号")).choices.split(QLatin1Char(','));
        QVERIFY(std::any_of(numbering.begin(), numbering.end(), [](const QString &c) { return c.toUpper().contains(QLatin1Char('Y')); }));
        QVERIFY(std::any_of(numbering.begin(), numbering.end(), [](const QString &c) { return !c.toUpper().contains(QLatin1Char('Y')); }));
        QVERIFY2(!rows.value(QStringLiteral("收费凭证按月编号")).value.toUpper().contains(QLatin1Char('Y')),
                 "new sites number businesses per day");
        QCOMPARE(rows.value(QStringLiteral("附加费用打印方式")).choices.split(QLatin1Char(',')),
                 (QStringList{QStringLiteral("主附同行"), QStringLiteral("主附分行"), QStringLiteral("主附分页")}));

        // Values meaning the same as a missing row.
        const QStringList version = rows.value(QStringLiteral("数据库版本")).value.split(QLatin1Char('.'));
        // The version's major and minor parts must reach 2.5: "2.5" and "3.0" pass, "2.4" fails,
        // and a missing part reads as 0.
        QVERIFY(version.value(0).toInt() > 2 || (version.value(0).toInt() == 2 && version.value(1).toInt() >= 5));
        QCOMPARE(rows.value(QStringLiteral("房源要素间隔符")).value, QStringLiteral("-"));
        QCOMPARE(rows.value(QStringLiteral("抄表月份判断标准日")).value, QStringLiteral("20"));
        QCOMPARE(rows.value(QStringLiteral("附加费用打印方式")).value, QStringLiteral("主附同行"));
        QCOMPARE(rows.value(QStringLiteral("收据仪表汇总方式")).value, QStringLiteral("抄表分组"));
        QCOMPARE(rows.value(QStringLiteral("收据止日自动减一")).value, QStringLiteral("No"));
        QVERIFY(!rows.value(QStringLiteral("收费员日期权限")).value.startsWith(QLatin1Char('y'), Qt::CaseInsensitive));
        QVERIFY(rows.value(QStringLiteral("缺省密码强制修改")).value != QLatin1String("Yes"));
        QCOMPARE(rows.value(QStringLiteral("预存提醒阀值")).value, QStringLiteral("50"));
        QCOMPARE(rows.value(QStringLiteral("是否入驻的基础用电量")).value, QStringLiteral("0"));
        QVERIFY(rows.value(QStringLiteral("收费凭证标题")).value.contains(QStringLiteral("[小区名称]")));
    }

    // Production feeds the template to the mysql client; it must give the same site as the
    // statement-by-statement application.
    void mysqlClientBuildsTheSameSite()
    {
        const TestDb::Facts &f = TestDb::facts();
        const QString db = m_company + QStringLiteral("!cli");
        QVERIFY(TestDb::exec(QStringLiteral("CREATE DATABASE %1 DEFAULT CHARACTER SET utf8mb4").arg(sqlIdent(db))));
        QProcess mysql;
        mysql.setStandardInputFile(QStringLiteral(VARNEK_SOURCE_DIR "/model/model25.sql"));
        mysql.start(QStringLiteral("mysql"),
                    {QStringLiteral("--defaults-file=%1/client.cnf").arg(f.dir),
                     QStringLiteral("--default-character-set=utf8mb4"), db});
        // waitForFinished returns false on a 60-second timeout or when the process never starts.
        // When the client exits with an error, its error output becomes the message.
        QVERIFY2(mysql.waitForFinished(60000), qPrintable(mysql.errorString()));
        QVERIFY2(mysql.exitStatus() == QProcess::NormalExit && mysql.exitCode() == 0,
                 mysql.readAllStandardError().constData());
        // The list is compared with siteTables directly, because the mysql-built site has no
        // pauselist.
        QCOMPARE(tables(db), siteTables);
        for (const QString &t : siteTables)
            QCOMPARE(createStatement(db, t), createStatement(m_site, t));
        QSqlQuery a, b;
        // Both reads are ordered by 变量名, so rows pair up and column values are compared one by
        // one. A leftover row in the mysql-built site fails the final check.
        const QString rows = QStringLiteral("SELECT * FROM %1 ORDER BY `变量名`");
        QVERIFY(a.exec(rows.arg(sqlIdent(db, QStringLiteral("variable")))));
        QVERIFY(b.exec(rows.arg(sqlIdent(m_site, QStringLiteral("variable")))));
        while (b.next()) {
            QVERIFY(a.next());
            for (int i = 0; i < b.record().count(); ++i)
                QCOMPARE(a.value(i), b.value(i));
        }
        QVERIFY(!a.next());
    }

    // A site made from an older template, without the tables through which concurrent saves
    // meet and without its identity, gets them when it is opened, exactly as the template makes
    // them, with one identity; opening it again keeps their rows and its identity, but for
    // business tokens older than the days they are kept; the company's own database, opened as
    // the fallback, gets none.
    void olderSiteGetsTheMeetingTablesWhenOpened()
    {
        const QString older = TestDb::createSite(m_company, QStringLiteral("older"), nullptr);
        QVERIFY(!older.isEmpty());
        // Drops, in one statement, the five tables an older template lacked.
        QVERIFY(TestDb::exec(QStringLiteral("DROP TABLE %1, %2, %3, %4, %5")
                                 .arg(sqlIdent(older, QStringLiteral("numbering")), sqlIdent(older, QStringLiteral("realtyguard")),
                                      sqlIdent(older, QStringLiteral("feeguard")), sqlIdent(older, QStringLiteral("businesstoken")),
                                      sqlIdent(older, QStringLiteral("siteidentity")))));
        // Opening the company database as a site must leave its table list unchanged.
        const QStringList before = tables(m_company);
        QString error;
        QVERIFY2(SiteSelection::useSite(m_company, &error), qPrintable(error));
        QCOMPARE(tables(m_company), before);
        // Opening the older site must recreate the five tables, each identical in CREATE TABLE
        // text to m_site's.
        QVERIFY2(SiteSelection::useSite(older, &error), qPrintable(error));
        QCOMPARE(tables(older), siteTables);
        for (const QString &t : {QStringLiteral("numbering"), QStringLiteral("realtyguard"), QStringLiteral("feeguard"),
                                 QStringLiteral("businesstoken"), QStringLiteral("siteidentity")})
            QCOMPARE(createStatement(older, t), createStatement(m_site, t));
        // rows() joins 编号 and 标识 with '|', so one row "1|<id>" is expected; mid(2) strips "1|"
        // before isId.
        const QStringList identity = TestDb::rows(QStringLiteral("SELECT 编号, 标识 FROM %1").arg(sqlIdent(older, QStringLiteral("siteidentity"))));
        QCOMPARE(identity.size(), 1);
        QVERIFY2(identity.first().startsWith(QStringLiteral("1|")) && SiteIdentity::isId(identity.first().mid(2)),
                 qPrintable(identity.first()));
        // A numbering row and two tokens written before reopening must come back unchanged. This
        // shows that the second open neither recreates nor clears the tables.
        QVERIFY(TestDb::exec(QStringLiteral("INSERT INTO %1 VALUES ('2026-03-01', 1, 7)").arg(sqlIdent(older, QStringLiteral("numbering")))));
        // Business tokens are kept however old: a desk may still settle its business by one.
        QVERIFY(TestDb::exec(QStringLiteral("INSERT INTO %1 (标记, 收取日期, 流水号, 写入时间) VALUES "
                                            "('old', '2026-01-05', 3, NOW() - INTERVAL 400 DAY), "
                                            "('kept', '2026-03-01', 1, NOW() - INTERVAL 39 DAY)")
                                 .arg(sqlIdent(older, QStringLiteral("businesstoken")))));
        QVERIFY2(SiteSelection::useSite(older, &error), qPrintable(error));
        QCOMPARE(TestDb::rows(QStringLiteral("SELECT * FROM %1").arg(sqlIdent(older, QStringLiteral("numbering")))),
                 QStringList{QStringLiteral("2026-03-01|1|7")});
        QCOMPARE(TestDb::rows(QStringLiteral("SELECT 标记 FROM %1 ORDER BY 标记").arg(sqlIdent(older, QStringLiteral("businesstoken")))),
                 (QStringList{QStringLiteral("kept"), QStringLiteral("old")}));
        QCOMPARE(TestDb::rows(QStringLiteral("SELECT 编号, 标识 FROM %1").arg(sqlIdent(older, QStringLiteral("siteidentity")))),
                 identity);
        // Selects m_site again before the older site is dropped.
        QVERIFY(SiteSelection::useSite(m_site, nullptr));
        TestDb::dropDatabase(older);
    }

    // A site made from an older template (the report indexes missing, those of meterbalance
    // narrower) gets every index of today's template from the upgrade package, run as the
    // program runs packages (GB18030 text); running it again changes nothing, and no row goes.
    // Programs that open a site without an identity at the same moment make one identity: each
    // reads the same id, and the site holds one row.
    void identityMadeOnceByProgramsAtOnce()
    {
        // Drops the identity table of a new site. Six threads, each with its own connection, then
        // call SiteIdentity::read at the same moment. All must return the same valid id, and the
        // table must end up holding exactly that one row.
        const QString site = TestDb::createSite(m_company, QStringLiteral("ids"), nullptr);
        QVERIFY(!site.isEmpty());
        QVERIFY(TestDb::exec(QStringLiteral("DROP TABLE %1").arg(sqlIdent(site, QStringLiteral("siteidentity")))));
        const int programs = 6;
        std::atomic<int> ready{0};
        QVector<QString> ids(programs), errors(programs);
        std::vector<std::thread> threads;
        for (int i = 0; i < programs; ++i)
            threads.emplace_back([&, i] {
                // Connection names are process-wide in Qt, so each thread gets its own name. A
                // QSqlDatabase is used only from the thread that created it.
                const QString name = QStringLiteral("identity%1").arg(i);
                {
                    // The inner block ends db's lifetime before removeDatabase, which otherwise
                    // warns that the connection is still in use.
                    QSqlDatabase db = TestDb::openNamed(name, site);
                    // ready counts opened connections. Each thread yields until all six are open,
                    // so the reads start together.
                    ++ready;
                    while (ready < programs)
                        std::this_thread::yield();
                    QSqlError error;
                    ids[i] = SiteIdentity::read(db, &error);
                    errors[i] = error.text();
                    db.close();
                }
                QSqlDatabase::removeDatabase(name);
            });
        for (std::thread &t : threads)
            t.join();
        // A failing thread's driver error becomes the message.
        for (int i = 0; i < programs; ++i)
            QVERIFY2(SiteIdentity::isId(ids.at(i)) && ids.at(i) == ids.first(), qPrintable(errors.at(i)));
        QCOMPARE(TestDb::rows(QStringLiteral("SELECT 标识 FROM %1").arg(sqlIdent(site, QStringLiteral("siteidentity")))),
                 QStringList{ids.first()});
        TestDb::dropDatabase(site);
    }

    // Takes an older site's indexes away, narrows meterbalance's 仪表名称 index to two columns and
    // adds a returned deposit. It then runs the upgrade package twice through DbMaintenance. After
    // each round every table's indexes must equal m_site's; at the end the deposit must survive
    // and 数据库版本 must read 2.5.
    void upgradePackageGivesTheTemplatesIndexes()
    {
        QString err;
        const QString old = TestDb::createSite(m_company, QStringLiteral("old"), &err);
        QVERIFY2(!old.isEmpty(), qPrintable(err));
        const QStringList older = {
            QStringLiteral("ALTER TABLE %1 DROP INDEX `流水号`, DROP INDEX `收取日期`, DROP INDEX `仪表名称`, "
                           "ADD INDEX `仪表名称` (`仪表名称`,`抄表日期`)").arg(sqlIdent(old, QStringLiteral("meterbalance"))),
            QStringLiteral("ALTER TABLE %1 DROP INDEX `流水号`, DROP INDEX `费用名称`, DROP INDEX `计费日期`")
                .arg(sqlIdent(old, QStringLiteral("feelist"))),
            QStringLiteral("ALTER TABLE %1 DROP INDEX `起费日期`").arg(sqlIdent(old, QStringLiteral("realty"))),
            QStringLiteral("ALTER TABLE %1 DROP INDEX `流水号`, DROP INDEX `费用名称`").arg(sqlIdent(old, QStringLiteral("precharge"))),
            QStringLiteral("ALTER TABLE %1 DROP INDEX `退还日期`").arg(sqlIdent(old, QStringLiteral("deposit"))),
            QStringLiteral("ALTER TABLE %1 DROP INDEX `房产编号`, DROP INDEX `删除时间`").arg(sqlIdent(old, QStringLiteral("money"))),
            QStringLiteral("INSERT INTO %1 (`收取日期`,`流水号收`,`项目名称`,`押金金额`,`退还日期`,`流水号退`) "
                           "VALUES ('2024-01-02',1,'装修押金',100000,'2024-03-01',2)").arg(sqlIdent(old, QStringLiteral("deposit")))};
        for (const QString &sql : older)
            QVERIFY2(TestDb::exec(sql, &err), qPrintable(sql + QStringLiteral(": ") + err));
        // Confirms that the site really differs before the upgrade, so the comparison after it can
        // fail.
        QVERIFY(indexes(old, QStringLiteral("feelist")) != indexes(m_site, QStringLiteral("feelist")));

        QFile source(QStringLiteral(VARNEK_SOURCE_DIR "/model/upgrade25-indexes.sql"));
        QVERIFY(source.open(QIODevice::ReadOnly));
        QTemporaryDir dir;
        QFile package(dir.filePath(QStringLiteral("upgrade.sql")));
        QVERIFY(package.open(QIODevice::WriteOnly));
        package.write(QTextCodec::codecForName("GB18030")->fromUnicode(QString::fromUtf8(source.readAll())));
        package.close();
        // USE points the default connection at the old site before the package runs.
        QVERIFY(TestDb::exec(QStringLiteral("USE ") + sqlIdent(old)));
        curUser = QStringLiteral("管理员");
        // The second round proves the package can be rerun: it must still report ok and leave the
        // same indexes.
        for (int round = 0; round < 2; ++round) {
            DbMaintenance m;
            const DbMaintenance::UpgradeResult r = m.upgradeFromFile(package.fileName());
            QVERIFY2(r.ok, qPrintable(r.error));
            for (const QString &t : siteTables)
                QCOMPARE(indexes(old, t), indexes(m_site, t));
        }
        QCOMPARE(TestDb::rows(QStringLiteral("SELECT COUNT(*) FROM %1").arg(sqlIdent(old, QStringLiteral("deposit")))),
                 QStringList{QStringLiteral("1")});
        QCOMPARE(TestDb::rows(QStringLiteral("SELECT `变量值` FROM %1 WHERE `变量名` = '数据库版本'")
                                  .arg(sqlIdent(old, QStringLiteral("variable")))),
                 QStringList{QStringLiteral("2.5")});
        TestDb::dropDatabase(old);
    }

    // Company creation over an existing database drops and recreates the tables; the
    // unqualified statements work on the connection's current database.
    void companyStatementsRecreateTables()
    {
        // db starts empty. The named connection has it as its current database, so the unqualified
        // statements from tableStatements act on it.
        const QString db = m_company + QStringLiteral("x");
        QVERIFY(TestDb::exec(QStringLiteral("CREATE DATABASE %1 DEFAULT CHARACTER SET utf8mb4").arg(sqlIdent(db))));
        QSqlDatabase conn = TestDb::openNamed(QStringLiteral("companyStatements"), db);
        QVERIFY(conn.isOpen());
        // Round two runs over the tables that round one filled. A user count of 0 at its start
        // shows the tables were dropped and recreated rather than kept.
        for (int round = 0; round < 2; ++round) {
            for (const QString &s : CompanySchema::tableStatements())
                QVERIFY2(TestDb::exec(s, nullptr, QStringLiteral("companyStatements")), qPrintable(s));
            QSqlQuery q(conn);
            QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM `user`")));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toInt(), 0);
            // Inserts a user so the next round has a row to lose.
            QVERIFY(q.exec(QStringLiteral("INSERT INTO `user` (`小区`,`姓名`,`权限`) VALUES ('所有小区','张三',1)")));
        }
        conn.close();
        TestDb::dropDatabase(db);
    }

    // Switching suspensions off and on again leaves an empty table.
    void pauseListDropAndCreate()
    {
        QSqlQuery q;
        // A type and a property are added before the suspension row because pauselist's foreign
        // key needs the property. These rows stay in m_site.
        QVERIFY(q.exec(QStringLiteral("INSERT INTO %1 (`房产类型`,`编码规则`) VALUES ('住宅','楼-房')")
                           .arg(sqlIdent(m_site, QStringLiteral("realtype")))));
        QVERIFY(q.exec(QStringLiteral("INSERT INTO %1 (`房产编号`,`房产类型`,`楼层`,`计费面积`) VALUES ('1-101','住宅',1,80)")
                           .arg(sqlIdent(m_site, QStringLiteral("realty")))));
        QVERIFY(q.exec(QStringLiteral("INSERT INTO %1 (`房产编号`,`暂停日期`) VALUES ('1-101','2024-01-01')")
                           .arg(sqlIdent(m_site, QStringLiteral("pauselist")))));
        QVERIFY(TestDb::exec(CompanySchema::pauseListDropStatement(m_site)));
        QVERIFY(TestDb::exec(CompanySchema::pauseListDropStatement(m_site)));   // IF EXISTS
        QVERIFY(!tables(m_site).contains(QStringLiteral("pauselist")));
        // Recreating the table must give an empty one; the earlier suspension row is gone.
        QVERIFY(TestDb::exec(CompanySchema::pauseListCreateStatement(m_site)));
        QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM %1").arg(sqlIdent(m_site, QStringLiteral("pauselist")))));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 0);
    }
};

VARNEK_TEST_MAIN(TestSiteTemplate)
#include "tst_sitetemplate.moc"
