// MyTools: Chinese capitals, periods, fonts, password hashes, error texts of the real server,
// schema look-ups and transactions that never report a half save as success.
#include "testdb.h"
#include "testenv.h"

#include "foundation/mytools.h"
#include "connection/sqlerrortext.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

// Qt Test suite for MyTools and the SQL error helpers. It runs against a scratch database that
// initTestCase creates and cleanupTestCase drops. The code under test uses the default connection.
// A second connection named "check" looks at the same database from another session, so the tests
// see only committed rows.
class TestMyTools : public QObject
{
    Q_OBJECT

    QString m_db;

    // Counts rows through the "check" connection, not the default one. It therefore sees what
    // another session sees: committed rows, never rows left in an open transaction on the default
    // connection. It returns -1 when the query fails or yields no row. No test expects -1, so a
    // broken check fails the comparison instead of passing as zero.
    static int count(const QString &table)
    {
        // Looks up the connection opened at the end of initTestCase by its name.
        QSqlQuery q(QSqlDatabase::database(QStringLiteral("check")));
        if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM ") + table) || !q.next())
            return -1;
        return q.value(0).toInt();
    }

private slots:
    void initTestCase()
    {
        // The first openDefault passes an empty database name. The scratch database does not exist
        // yet, and CREATE DATABASE needs a connection first. The second openDefault reconnects the
        // default connection into the new database.
        QString error;
        QVERIFY2(TestDb::openDefault(QString(), &error), qPrintable(error));
        m_db = QStringLiteral("mt_") + TestDb::uniqueCode();
        QVERIFY2(TestDb::exec(QStringLiteral("CREATE DATABASE `%1`").arg(m_db), &error), qPrintable(error));
        QVERIFY2(TestDb::openDefault(m_db, &error), qPrintable(error));
        // Each table serves some of the tests. realty and feetype are the parents of money through
        // fk1 and fk2, for the foreign-key and child-row tests. t has a VARCHAR(5) column for the
        // too-long and transaction tests. kinds holds an ENUM, an UNSIGNED column and a named
        // CHECK for the errors 1265, 1690 and 4025.
        const QStringList ddl = {
            QStringLiteral("CREATE TABLE realty (`房产编号` VARCHAR(20) PRIMARY KEY COMMENT '楼-单元-室', "
                           "`面积` INT, `户主` CHAR(8)) ENGINE=InnoDB"),
            QStringLiteral("CREATE TABLE feetype (`费用名称` VARCHAR(10) PRIMARY KEY) ENGINE=InnoDB"),
            QStringLiteral("CREATE TABLE money (id INT PRIMARY KEY, `房产编号` VARCHAR(20), `费用名称` VARCHAR(10), "
                           "`金额` BIGINT NOT NULL, "
                           "CONSTRAINT fk1 FOREIGN KEY (`房产编号`) REFERENCES realty (`房产编号`) ON UPDATE CASCADE, "
                           "CONSTRAINT fk2 FOREIGN KEY (`费用名称`) REFERENCES feetype (`费用名称`)) ENGINE=InnoDB"),
            QStringLiteral("CREATE TABLE t (id INT PRIMARY KEY, v VARCHAR(5)) ENGINE=InnoDB"),
            QStringLiteral("CREATE TABLE kinds (id INT PRIMARY KEY, `状态` ENUM('正常','暂停'), n INT UNSIGNED, "
                           "CONSTRAINT `不超过百` CHECK (n < 100)) ENGINE=InnoDB"),
            // Not transactional: a row written here stays even when the transaction rolls back,
            // so it shows whether a statement ran at all.
            QStringLiteral("CREATE TABLE side (id INT) ENGINE=MyISAM"),
        };
        // A QVERIFY2 that fails returns from initTestCase at the first bad statement, and Qt Test
        // then runs none of the test functions.
        for (const QString &s : ddl)
            QVERIFY2(TestDb::exec(s, &error), qPrintable(error));
        // Opened only after every table exists and pointed at the same scratch database, so
        // count() and the kill hooks work from a separate session.
        QSqlDatabase check = TestDb::openNamed(QStringLiteral("check"), m_db);
        QVERIFY2(check.isOpen(), qPrintable(check.lastError().text()));
    }

    // The hook is cleared first because killedBeforeCommit can leave it installed: a failed check
    // there returns before its own reset. The "check" connection is closed before the database it
    // uses is dropped.
    void cleanupTestCase()
    {
        MyTools::beforeCommitHook() = nullptr;
        QSqlDatabase::database(QStringLiteral("check")).close();
        TestDb::dropDatabase(m_db);
    }

    // Runs before every test function and every data row. t and side are emptied so each count()
    // starts from zero. kinds is reseeded by the tests that need it, and the other tables only
    // ever receive inserts that fail.
    void init()
    {
        QVERIFY(TestDb::exec(QStringLiteral("DELETE FROM t")));
        QVERIFY(TestDb::exec(QStringLiteral("DELETE FROM side")));
    }

    void moneyToChinese_data()
    {
        // Each row gives an amount and the exact capital-figure text expected from moneyToChinese.
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("text");
        // An exact zero gives an empty string, while 0.001 (two rows below) rounds to zero cents
        // yet still gives "整".
        QTest::newRow("0") << 0.0 << "";
        QTest::newRow("0.5") << 0.5 << "伍角";
        QTest::newRow("0.05") << 0.05 << "伍分";
        QTest::newRow("0.001") << 0.001 << "整";
        // A whole amount ends in 元整. When the cents are not zero, the text stops at 角 or 分 without
        // 整, as in 1.05 giving 壹元伍分.
        QTest::newRow("1") << 1.0 << "壹元整";
        QTest::newRow("1.05") << 1.05 << "壹元伍分";
        // A leading ten is written 拾 without 壹 (10 and 12.34). Inside a larger number it keeps 壹,
        // as in 110 giving 壹佰壹拾.
        QTest::newRow("10") << 10.0 << "拾元整";
        QTest::newRow("12.34") << 12.34 << "拾贰元叁角肆分";
        QTest::newRow("20.3") << 20.3 << "贰拾元叁角";
        // A zero digit between two non-zero digits gives a single 零: 101 becomes 壹佰零壹.
        QTest::newRow("101") << 101.0 << "壹佰零壹元整";
        QTest::newRow("110") << 110.0 << "壹佰壹拾元整";
        QTest::newRow("1000.5") << 1000.5 << "壹仟元伍角";
        // 100500 splits into the groups 10 and 0500. The upper group reads 壹拾万 with 壹 kept because
        // a group follows it, and the lower group's leading zero becomes 零 before 伍佰.
        QTest::newRow("100500") << 100500.0 << "壹拾万零伍佰元整";
        QTest::newRow("12345678.9") << 12345678.9 << "壹仟贰佰叁拾肆万伍仟陆佰柒拾捌元玖角";
        // A negative amount gets 负 in front of the text of its absolute value. That text keeps 壹
        // before 拾, unlike the positive 12.34 row.
        QTest::newRow("-12") << -12.0 << "负壹拾贰元整";
        QTest::newRow("-0.5") << -0.5 << "负伍角";
        // 57 * 0.01 is computed in double and need not be exactly 0.57. The row checks that the
        // cents still come out as 5 角 and 7 分.
        QTest::newRow("0.57 from cents") << 57 * 0.01 << "伍角柒分";
        // No 零 for zeros that end a group before a non-zero 仟 (both forms are legal; the
        // receipts keep theirs).
        QTest::newRow("103050") << 103050.0 << "壹拾万叁仟零伍拾元整";
        QTest::newRow("1002003.04") << 1002003.04 << "壹佰万贰仟零叁元肆分";
        QTest::newRow("107000.53") << 107000.53 << "壹拾万柒仟元伍角叁分";
        QTest::newRow("1680.32") << 1680.32 << "壹仟陆佰捌拾元叁角贰分";
        // From here the groups of four digits are named 万, 亿 and 万亿. A gap of zeros between groups
        // gives one 零, as in 100000005 giving 壹亿零伍元整.
        QTest::newRow("1e8") << 1e8 << "壹亿元整";
        QTest::newRow("1e8 + 5") << 100000005.0 << "壹亿零伍元整";
        QTest::newRow("100010000") << 100010000.0 << "壹亿零壹万元整";
        // Above 1e8: zeros inside each group of four, whole groups of zeros, the 万亿 group.
        QTest::newRow("100005000") << 100005000.0 << "壹亿零伍仟元整";
        QTest::newRow("100000500") << 100000500.0 << "壹亿零伍佰元整";
        QTest::newRow("105000000") << 105000000.0 << "壹亿零伍佰万元整";
        QTest::newRow("110000000") << 110000000.0 << "壹亿壹仟万元整";
        QTest::newRow("1001000100") << 1001000100.0 << "壹拾亿零壹佰万零壹佰元整";
        QTest::newRow("2030405060") << 2030405060.0 << "贰拾亿叁仟零肆拾万伍仟零陆拾元整";
        // 1000050000000 reads 壹万亿伍仟万. The 亿 group in between is all zeros, yet no 零 is written
        // before 伍仟 because that group's 仟 digit is not zero.
        QTest::newRow("1000050000000") << 1000050000000.0 << "壹万亿伍仟万元整";
        QTest::newRow("1e12") << 1e12 << "壹万亿元整";
        QTest::newRow("1000000000001") << 1000000000001.0 << "壹万亿零壹元整";
        QTest::newRow("1000100000000") << 1000100000000.0 << "壹万零壹亿元整";
        QTest::newRow("1200000000000.5") << 1200000000000.5 << "壹万贰仟亿元伍角";
        QTest::newRow("1e15 + 1e4") << 1000000000010000.0 << "壹仟万亿零壹万元整";
        // 9999999999999998 is the largest accepted amount. At this magnitude doubles are spaced 2
        // apart, so the next double is 1e16, the first row of moneyTooLarge.
        QTest::newRow("largest") << 9999999999999998.0 << "玖仟玖佰玖拾玖万玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾捌元整";
    }
    void moneyToChinese()
    {
        QFETCH(double, amount);
        QFETCH(QString, text);
        MyTools tools;
        QCOMPARE(tools.moneyToChinese(amount), text);
        // A successful conversion leaves errorText empty.
        QVERIFY(tools.errorText.isEmpty());
    }

    // Amounts from 1e16 upwards, their negatives, infinity and NaN must all be refused.
    void moneyTooLarge_data()
    {
        QTest::addColumn<double>("amount");
        QTest::newRow("1e16") << 1e16;
        QTest::newRow("-1e16") << -1e16;
        QTest::newRow("1e20") << 1e20;
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity();
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN();
    }
    void moneyTooLarge()
    {
        QFETCH(double, amount);
        MyTools tools;
        // A refused amount gives a null string and a fixed message in errorText, not a shortened
        // or partial text.
        QCOMPARE(tools.moneyToChinese(amount), QString());
        QCOMPARE(tools.errorText, QStringLiteral("数目太大，无法换算！"));
    }

    // The expected texts show only the years and months counting. The same month gives yyyyMM. The
    // same year gives yyyyMM-MM. Different years give yyyyMM-yyyyMM.
    void periodText_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QString>("text");
        QTest::newRow("one month") << QDate(2024, 3, 1) << QDate(2024, 3, 31) << "202403";
        QTest::newRow("same year") << QDate(2024, 1, 1) << QDate(2024, 6, 30) << "202401-06";
        QTest::newRow("across years") << QDate(2023, 11, 1) << QDate(2024, 2, 29) << "202311-202402";
    }
    void periodText()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QString, text);
        QCOMPARE(MyTools().periodText(from, to), text);
    }

    // The strings use the comma-separated layout of QFont::toString: family, point size, pixel
    // size, style hint, weight, italic, underline, strike-out, and so on. The expected weights (50
    // normal, 75 bold) are Qt 5 values.
    void fontFromString_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("family");
        QTest::addColumn<double>("pointSize");   // 0: the library's default size is kept
        QTest::addColumn<int>("weight");
        QTest::addColumn<bool>("italic");
        QTest::addColumn<bool>("underline");
        QTest::addColumn<bool>("strikeOut");
        QTest::newRow("default print font") << "宋体,10,-1,5,50,0,0,0,0,0" << "宋体" << 10.0 << 50 << false << false << false;
        QTest::newRow("bold italic") << "Sans,12,-1,5,75,1,0,0,0,0" << "Sans" << 12.0 << 75 << true << false << false;
        QTest::newRow("underline strike") << "Sans,9,-1,5,50,0,1,1,0,0" << "Sans" << 9.0 << 50 << false << true << true;
        QTest::newRow("half point") << "Sans,10.5,-1,5,50,0,0,0,0,0" << "Sans" << 10.5 << 50 << false << false << false;
        // A family with no other field still gets point size 10 and weight 50.
        QTest::newRow("family only") << "Sans" << "Sans" << 10.0 << 50 << false << false << false;
        QTest::newRow("four fields") << "Sans,14,-1,5" << "Sans" << 14.0 << 50 << false << false << false;
        // An explicit size of 0 is not the same as a missing size. It keeps QFont's default size,
        // which the test reads from a default-constructed QFont.
        QTest::newRow("zero size") << "Sans,0,-1,5,50" << "Sans" << 0.0 << 50 << false << false << false;
        // A weight that is not a number gives weight 0. Parsing goes on, so the italic field after
        // it is still read as true.
        QTest::newRow("junk weight") << "Sans,11,-1,5,x,1" << "Sans" << 11.0 << 0 << true << false << false;
    }
    void fontFromString()
    {
        QFETCH(QString, text);
        QFETCH(QString, family);
        QFETCH(double, pointSize);
        QFETCH(int, weight);
        QFETCH(bool, italic);
        QFETCH(bool, underline);
        QFETCH(bool, strikeOut);
        const QFont f = MyTools().fontFromString(text);
        QCOMPARE(f.family(), family);
        // A pointSize of 0 in the data means the expected size is that of a default QFont.
        QCOMPARE(f.pointSizeF(), pointSize > 0 ? pointSize : QFont().pointSizeF());
        QCOMPARE(f.weight(), weight);
        QCOMPARE(f.italic(), italic);
        QCOMPARE(f.underline(), underline);
        QCOMPARE(f.strikeOut(), strikeOut);
    }

    void fontRoundTrip()
    {
        // Builds a font in Qt, writes it out with QFont::toString and parses it back. Size, bold
        // and underline must survive the round trip.
        QFont f(QStringLiteral("Sans"), 13);
        f.setBold(true);
        f.setUnderline(true);
        const QFont back = MyTools().fontFromString(f.toString());
        QCOMPARE(back.pointSize(), 13);
        // In Qt 5 setBold(true) sets the weight to QFont::Bold, which is 75.
        QCOMPARE(back.weight(), int(QFont::Bold));
        QVERIFY(back.underline());
    }

    void md5Hex_data()
    {
        // The expected hashes are upper-case hex digests. The "empty" and "abc" rows are the
        // standard MD5 test vectors.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("hash");
        QTest::newRow("empty") << "" << "D41D8CD98F00B204E9800998ECF8427E";
        QTest::newRow("ascii") << "abc" << "900150983CD24FB0D6963F7D28E17F72";
        QTest::newRow("initial password") << "802413" << "563DEC13B55556FB7652DB2832A490CE";
        // The GB18030 bytes C2 B2 CA D4, not the UTF-8 bytes of 测试.
        QTest::newRow("chinese") << "测试" << "FF13F7F55F7154F6984D9A26D8A317F9";
    }
    void md5Hex()
    {
        QFETCH(QString, text);
        QFETCH(QString, hash);
        QCOMPARE(MyTools().md5Hex(text), hash);
    }

    // Texts as this server and driver produce them (plain queries and prepared statements),
    // recognised by their wording alone: one Chinese sentence, without the driver's text, the
    // server's English or a database name.
    void translateSqlError_data()
    {
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("message");
        // The three suffixes that Qt's MySQL driver appends: q after a plain exec, s after
        // executing a prepared statement, p after a failed prepare. translateSqlError has to give
        // the same sentence whichever suffix follows.
        const QString q = QStringLiteral(" QMYSQL: Unable to execute query");
        const QString s = QStringLiteral(" QMYSQL3: Unable to execute statement");
        const QString p = QStringLiteral(" QMYSQL3: Unable to prepare statement");
        // The UTF-8 bytes of 房产编号 as the driver hands a prepared statement's error over (Latin-1).
        const QString mangled = QString::fromLatin1("\xe6\x88\xbf\xe4\xba\xa7\xe7\xbc\x96\xe5\x8f\xb7");
        // The value between the quotes goes into the sentence. The key name PRIMARY does not.
        QTest::newRow("duplicate")
            << "Duplicate entry '101' for key 'PRIMARY'" + q << "数据“101”已经存在，不允许重复。运行失败！";
        // The value bytes arrive as Latin-1 characters, and the expected sentence holds them
        // decoded again as Chinese.
        QTest::newRow("duplicate bound, Chinese value")
            << QString::fromLatin1("Duplicate entry '\xe4\xb8\x9c\xe5\x8c\xba-1' for key 'PRIMARY'") + s
            << "数据“东区-1”已经存在，不允许重复。运行失败！";
        // Only the part after the dot is kept: 'x.y' becomes y.
        QTest::newRow("missing table")
            << "Table 'x.y' doesn't exist" + q << "数据表“y”不存在，运行失败！";
        QTest::newRow("missing table prepared")
            << "Table 'capx.nosuch' doesn't exist" + p << "数据表“nosuch”不存在，运行失败！";
        QTest::newRow("truncated")
            << "Data truncated for column '房产编号' at row 1" + q
            << "【失败】“房产编号”的值不是这一列允许的值，不能保存。";
        // The row number never reaches the sentence, whether it is row 1 or row 2.
        QTest::newRow("truncated row 2 ascii name")
            << "Data truncated for column 'n' at row 2" + q
            << "【失败】“n”的值不是这一列允许的值，不能保存。";
        // The column name arrives garbled as Latin-1 and must come out as the Chinese name again.
        QTest::newRow("truncated bound, mangled name")
            << "Data truncated for column '" + mangled + "' at row 1" + s
            << "【失败】“房产编号”的值不是这一列允许的值，不能保存。";
        // The MariaDB and MySQL wordings differ only in the server name, and both are recognised.
        QTest::newRow("syntax mariadb")
            << "You have an error in your SQL syntax; check the manual that corresponds to your MariaDB server "
               "version for the right syntax to use near 'SELEC 1' at line 1" + q
            << "句法错误，请检查“SELEC 1”。";
        QTest::newRow("syntax mysql")
            << "You have an error in your SQL syntax; check the manual that corresponds to your MySQL server "
               "version for the right syntax to use near 'FROMM t' at line 1" + q
            << "句法错误，请检查“FROMM t”。";
        QTest::newRow("syntax prepared")
            << "You have an error in your SQL syntax; check the manual that corresponds to your MariaDB server "
               "version for the right syntax to use near 'SELEC 1' at line 1" + p
            << "句法错误，请检查“SELEC 1”。";
        QTest::newRow("syntax line 3")
            << "You have an error in your SQL syntax; check the manual that corresponds to your MariaDB server "
               "version for the right syntax to use near 'ORDER x' at line 3" + q
            << "句法错误，请检查“ORDER x”（第3行）。";
        QTest::newRow("null value")
            << "Invalid use of NULL value" + q << "现有存量数据中有空值，“不许空”失败，保存中止！";
        QTest::newRow("null value bound")
            << "Invalid use of NULL value" + s << "现有存量数据中有空值，“不许空”失败，保存中止！";
        QTest::newRow("invalid default")
            << "Invalid default value for 'a'" + q << "“a”列缺省值无效，保存中止！";
        QTest::newRow("display width")
            << "Display width out of range for 'a' (max = 255)" + q << "“a”列长宽度超过范围要求（最大255），保存中止！";
        QTest::newRow("column too long")
            << "Column length too big for column 'a' (max = 16383); use BLOB or TEXT instead" + q
            << "“a”列长宽度太大（最大16383），保存中止！";
        // Of a backquoted database.table.column triple, only the column is kept. The value between
        // the quotes is quoted in the sentence.
        QTest::newRow("integer value")
            << "Incorrect integer value: 'abc' for column `capx`.`p`.`n` at row 1" + q
            << "【失败】“n”的值“abc”不是有效的整数。";
        // The database name contains exclamation marks. The parsing still keeps only the last
        // backquoted part, 费率, and the word decimal gives the 数值 wording.
        QTest::newRow("decimal value, site database named")
            << "Incorrect decimal value: 'abc' for column `varnek!x!s1`.`feerate`.`费率` at row 1" + s
            << "【失败】“费率”的值“abc”不是有效的数值。";
        QTest::newRow("date value")
            << "Incorrect date value: '2020-13-45' for column `a`.`b`.`日期` at row 1" + s
            << "【失败】“日期”的值“2020-13-45”不是有效的日期。";
        // The parent-row sentence names the child table c and its column pid. The child-row
        // sentence below names the column pid and the referenced table p.
        QTest::newRow("parent row")
            << "Cannot delete or update a parent row: a foreign key constraint fails (`capx`.`c`, CONSTRAINT "
               "`c_ibfk_1` FOREIGN KEY (`pid`) REFERENCES `p` (`id`))" + s
            << "【失败】不能删除或者更新数据，因为有其它数据与之对应（数据表“c”的“pid”）。";
        QTest::newRow("child row")
            << "Cannot add or update a child row: a foreign key constraint fails (`capx`.`c`, CONSTRAINT "
               "`c_ibfk_1` FOREIGN KEY (`pid`) REFERENCES `p` (`id`))" + s
            << "【失败】“pid”的值在数据表“p”中不存在，不能增加或者更新数据。";
        // Without a CONSTRAINT clause there is no column or table to name, so a general sentence
        // about the missing key is used.
        QTest::newRow("child row, no details")
            << "Cannot add or update a child row: a foreign key constraint fails (`capx`.`c`)" + q
            << "【失败】主键项目不存在，不能增加或者更新数据。";
        QTest::newRow("too long")
            << "Data too long for column '房产编号' at row 1" + q << "【失败】“房产编号”数据太长，超过了允许的长度。";
        QTest::newRow("too long bound, mangled")
            << "Data too long for column '" + mangled + "' at row 1" + s << "【失败】“房产编号”数据太长，超过了允许的长度。";
        QTest::newRow("out of range")
            << "Out of range value for column 'n' at row 1" + q << "【失败】“n”数据超出取值范围。";
        QTest::newRow("regex mariadb")
            << "Regex error 'quantifier does not follow a repeatable item at offset 0'" + q
            << "【失败】正则匹配错误，请检查输入的搜索模式。";
        QTest::newRow("regex mysql")
            << "Got error 'repetition-operator operand invalid' from regexp" + q << "【失败】正则匹配错误，请检查输入的搜索模式。";
        // This text ends with the connect suffix, not the query suffix, and is still recognised.
        QTest::newRow("access denied")
            << "Access denied for user 'x'@'localhost' (using password: YES) QMYSQL: Unable to connect"
            << "【失败】用户无权访问。";
        QTest::newRow("unknown column")
            << "Unknown column 'nocol' in 'SELECT'" + p << "【错误】不知道的列“nocol”。";
        // The older and newer wordings for a lost connection and for a server gone away all give
        // the same sentence.
        QTest::newRow("lost connection (2013)")
            << "Lost connection to MySQL server during query" + q << "与服务器的连接已断开，本次操作没有完成。";
        QTest::newRow("lost connection, newer wording")
            << "Lost connection to server during query" + s << "与服务器的连接已断开，本次操作没有完成。";
        QTest::newRow("gone away (2006)") << "MySQL server has gone away" + s << "与服务器的连接已断开，本次操作没有完成。";
        QTest::newRow("gone away, libmariadb") << "Server has gone away" + q << "与服务器的连接已断开，本次操作没有完成。";
        QTest::newRow("column cannot be null (1048)")
            << "Column '房产编号' cannot be null" + s << "【失败】“房产编号”不能为空，请填写后再保存。";
        QTest::newRow("column cannot be null, mangled")
            << "Column '" + mangled + "' cannot be null" + s << "【失败】“房产编号”不能为空，请填写后再保存。";
        QTest::newRow("no default (1364)")
            << "Field '日期' doesn't have a default value" + s << "【失败】“日期”不能为空，请填写后再保存。";
        QTest::newRow("lock wait (1205)")
            << "Lock wait timeout exceeded; try restarting transaction" + q
            << "数据正由其他用户保存，等待超时，本次操作没有完成，数据没有改变，请稍后重试。";
        QTest::newRow("deadlock (1213)")
            << "Deadlock found when trying to get lock; try restarting transaction" + s
            << "数据正被其他用户同时修改，本次操作没有完成，数据没有改变，请重试。";
        // A server text that matches no pattern gives a general sentence. The English is never
        // passed on.
        QTest::newRow("unknown server text") << "Something new happened" + q << "数据库操作失败，本次操作没有完成。";
        // An unknown text that names a database gives the same general sentence, so the database
        // name is not shown.
        QTest::newRow("unknown text naming a database")
            << "BIGINT UNSIGNED value is out of range in '(`varnek!x!s1`.`t`.`a` - 5)'" + s
            << "数据库操作失败，本次操作没有完成。";
        // A text without the driver suffix that is not English is returned unchanged, and an empty
        // text stays empty.
        QTest::newRow("non-latin unknown text") << "未知错误" << "未知错误";
        QTest::newRow("empty") << "" << "";
    }
    void translateSqlError()
    {
        QFETCH(QString, error);
        QFETCH(QString, message);
        QCOMPARE(MyTools::translateSqlError(error), message);
    }

    // Errors this server produces now, through both kinds of statement: recognised by their
    // number (sqlErrorText) and by their wording alone (translateSqlError), with the same message.
    void translateLiveErrors_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("message");
        // Every statement here must be rejected by the server, not let through with a warning. The
        // test requires each exec to fail.
        QTest::newRow("duplicate (1062)") << "INSERT INTO feetype VALUES ('水费'), ('水费')" << "数据“水费”已经存在，不允许重复。运行失败！";
        QTest::newRow("missing table (1146)") << "SELECT * FROM nosuch" << "数据表“nosuch”不存在，运行失败！";
        QTest::newRow("syntax (1064)") << "SELEC 1" << "句法错误，请检查“SELEC 1”。";
        // The column t.v is VARCHAR(5), and 'abcdefg' has seven characters.
        QTest::newRow("too long (1406)") << "INSERT INTO t VALUES (1, 'abcdefg')" << "【失败】“v”数据太长，超过了允许的长度。";
        // 户主 is CHAR(8), and the value has nine Chinese characters, so the limit counts
        // characters, not bytes.
        QTest::newRow("too long, Chinese column")
            << "INSERT INTO realty (`房产编号`, `户主`) VALUES ('a1', '一二三四五六七八九')" << "【失败】“户主”数据太长，超过了允许的长度。";
        QTest::newRow("out of range (1264)")
            << "INSERT INTO realty (`房产编号`, `面积`) VALUES ('a2', 123456789012)" << "【失败】“面积”数据超出取值范围。";
        QTest::newRow("incorrect value (1366)")
            << "INSERT INTO realty (`房产编号`, `面积`) VALUES ('a3', 'abc')" << "【失败】“面积”的值“abc”不是有效的整数。";
        // 'none' is not a key in realty. The NULL 费用名称 is allowed and does not trigger fk2.
        QTest::newRow("child row (1452)")
            << "INSERT INTO money VALUES (1, 'none', NULL, 5)" << "【失败】“房产编号”的值在数据表“realty”中不存在，不能增加或者更新数据。";
        QTest::newRow("regex (1139)") << "SELECT 'a' RLIKE '*'" << "【失败】正则匹配错误，请检查输入的搜索模式。";
        QTest::newRow("unknown column (1054)") << "SELECT nocol FROM t" << "【错误】不知道的列“nocol”。";
        QTest::newRow("not null (1048)") << "INSERT INTO t VALUES (NULL, 'a')" << "【失败】“id”不能为空，请填写后再保存。";
        // 金额 is NOT NULL without a default, and the insert leaves it out.
        QTest::newRow("no default (1364)") << "INSERT INTO money (id) VALUES (7)" << "【失败】“金额”不能为空，请填写后再保存。";
        // 停用 is not one of the ENUM values 正常 and 暂停. The server reports 1265, which gets the same
        // sentence as a truncated value.
        QTest::newRow("outside an enum (1265)")
            << "INSERT INTO kinds (id, `状态`) VALUES (1, '停用')" << "【失败】“状态”的值不是这一列允许的值，不能保存。";
    }
    void translateLiveErrors()
    {
        QFETCH(QString, sql);
        QFETCH(QString, message);
        QSqlQuery plain;
        QVERIFY(!plain.exec(sql));
        QSqlQuery prepared;
        // Some statements already fail in prepare (syntax, missing table), so the && covers a
        // failure in either step.
        const bool done = prepared.prepare(sql) && prepared.exec();
        QVERIFY(!done);
        // Checks the error from the plain exec and from the prepared statement in turn. Each must
        // carry a native error number and give the expected sentence twice: once from the number
        // through sqlErrorText, and once from the text alone through translateSqlError.
        for (const QSqlError &e : {plain.lastError(), prepared.lastError()}) {
            QVERIFY2(!e.nativeErrorCode().isEmpty(), qPrintable(e.text()));
            QCOMPARE(sqlErrorText(e), message);
            QCOMPARE(MyTools::translateSqlError(e.text()), message);
        }
    }

    // Errors of this server without a sentence of their own are told by their number, never by
    // the server's English text, which names the database here; the structure change of a
    // column that its data no longer fit keeps its own sentence.
    void liveErrorsWithoutASentence_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("message");
        // kinds is seeded with n = 1, and n is INT UNSIGNED, so n - 5 would be negative and fails
        // with 1690.
        QTest::newRow("out of range (1690)") << "SELECT n - 5 FROM kinds" << "数据库操作失败（错误号1690），本次操作没有完成。";
        // 500 breaks the CHECK n < 100 named 不超过百, which gives 4025.
        QTest::newRow("check constraint (4025)")
            << "INSERT INTO kinds (id, n) VALUES (2, 500)" << "数据库操作失败（错误号4025），本次操作没有完成。";
    }
    void liveErrorsWithoutASentence()
    {
        QFETCH(QString, sql);
        QFETCH(QString, message);
        // kinds is reset here because another test also writes to it.
        QVERIFY(TestDb::exec(QStringLiteral("DELETE FROM kinds")));
        QVERIFY(TestDb::exec(QStringLiteral("INSERT INTO kinds (id, `状态`, n) VALUES (1, '暂停', 1)")));
        QSqlQuery plain;
        QVERIFY(!plain.exec(sql));
        QSqlQuery prepared;
        QVERIFY(!(prepared.prepare(sql) && prepared.exec()));
        for (const QSqlError &e : {plain.lastError(), prepared.lastError()}) {
            // First makes sure the server's own text really contains the database name. Otherwise
            // the check at the end of the loop would prove nothing.
            QVERIFY2(e.databaseText().contains(m_db), qPrintable(e.databaseText()));
            QCOMPARE(sqlErrorText(e), message);
            // Only checks that the wording path keeps the database name out. The exact sentence
            // for these errors comes from the number.
            QVERIFY(!MyTools::translateSqlError(e.text()).contains(m_db));
        }
    }

    void structureChangeKeepsItsSentence()
    {
        QVERIFY(TestDb::exec(QStringLiteral("DELETE FROM kinds")));
        QVERIFY(TestDb::exec(QStringLiteral("INSERT INTO kinds (id, `状态`) VALUES (1, '暂停')")));
        QSqlQuery q;
        // Narrowing the ENUM fails because the existing row holds 暂停.
        QVERIFY(!q.exec(QStringLiteral("ALTER TABLE kinds MODIFY `状态` ENUM('正常')")));
        // The same error gets a structure sentence from sqlStructureErrorText and the value
        // sentence from sqlErrorText.
        QCOMPARE(sqlStructureErrorText(q.lastError()), QStringLiteral("失败：“状态”列已存在数据，不能对此同步修改或删除。"));
        QCOMPARE(sqlErrorText(q.lastError()), QStringLiteral("【失败】“状态”的值不是这一列允许的值，不能保存。"));
        QSqlQuery other;
        QVERIFY(!other.exec(QStringLiteral("ALTER TABLE nosuch ADD x INT")));
        // An ALTER on a missing table falls back to the ordinary missing-table sentence.
        QCOMPARE(sqlStructureErrorText(other.lastError()), QStringLiteral("数据表“nosuch”不存在，运行失败！"));
    }

    // A lost session is recognised by its number whatever the client library calls it, and by
    // Qt's own error on a connection that is no longer open.
    void translateByNumber_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("message");
        // lost and busy are the sentences that several rows share.
        const QString lost = QStringLiteral("与服务器的连接已断开，本次操作没有完成。");
        const QString busy = QStringLiteral("数据正被其他用户同时修改，本次操作没有完成，数据没有改变，请重试。");
        const int st = int(QSqlError::StatementError);
        QTest::newRow("2006, libmariadb") << "Server has gone away" << "2006" << st << lost;
        // The number decides even when the server text is in another language.
        QTest::newRow("2013, any wording") << "Verbindung zum Server verloren" << "2013" << st << lost;
        QTest::newRow("1927 killed") << "Connection was killed" << "1927" << st << lost;
        // With no number and no server text, the ConnectionError type alone gives the
        // lost-connection sentence.
        QTest::newRow("closed connection") << "" << "" << int(QSqlError::ConnectionError) << lost;
        QTest::newRow("1205") << "Lock wait timeout exceeded; try restarting transaction" << "1205" << st
                              << QStringLiteral("数据正由其他用户保存，等待超时，本次操作没有完成，数据没有改变，请稍后重试。");
        QTest::newRow("1213, other language") << "Blocage mutuel" << "1213" << st << busy;
        QTest::newRow("2003") << "Can't connect to server on '10.0.0.1' (113)" << "2003" << int(QSqlError::ConnectionError)
                              << "无法连接服务器，请检查服务器是否已启动、网络是否连通。";
        // A number with no sentence of its own is shown inside the general sentence, never the
        // server text.
        QTest::newRow("unknown number") << "Some new failure" << "4999" << st << "数据库操作失败（错误号4999），本次操作没有完成。";
        QTest::newRow("1690, database named")
            << "BIGINT UNSIGNED value is out of range in '(`varnek!x!s1`.`t`.`a` - 5)'" << "1690" << st
            << "数据库操作失败（错误号1690），本次操作没有完成。";
        QTest::newRow("4025, database named") << "CONSTRAINT `c` failed for `varnek!x!s1`.`t`" << "4025" << st
                                              << "数据库操作失败（错误号4025），本次操作没有完成。";
        QTest::newRow("1918") << "Encountered illegal value '' when converting to DECIMAL" << "1918" << st
                              << "数据库操作失败（错误号1918），本次操作没有完成。";
        // 1644 is the number for an error raised with SIGNAL. The server's own text is kept, after
        // 【失败】.
        QTest::newRow("1644, a trigger's own text") << "已结账的月份不能修改" << "1644" << st << "【失败】已结账的月份不能修改";
    }
    void translateByNumber()
    {
        QFETCH(QString, server);
        QFETCH(QString, code);
        QFETCH(int, type);
        QFETCH(QString, message);
        // The QSqlError arguments are the driver text, the server text, the type and the native
        // code. Only the last three change from row to row.
        const QSqlError e(QStringLiteral("QMYSQL: Unable to execute query"), server, QSqlError::ErrorType(type), code);
        QCOMPARE(sqlErrorText(e), message);
    }

    // The value of a duplicate key as typed, from a prepared statement whose error text the
    // driver decodes as Latin-1.
    void duplicateValue()
    {
        QSqlQuery q;
        // The two values clash inside one statement, so the insert fails as a whole and realty
        // gains no row.
        QVERIFY(q.prepare(QStringLiteral("INSERT INTO realty (`房产编号`) VALUES (?), (?)")));
        q.addBindValue(QStringLiteral("东区-1"));
        q.addBindValue(QStringLiteral("东区-1"));
        QVERIFY(!q.exec());
        // sqlDuplicateValue gives the value as typed, not its Latin-1 form. sqlServerText makes
        // the server text readable in the same way.
        QCOMPARE(sqlDuplicateValue(q.lastError()), QStringLiteral("东区-1"));
        QVERIFY(sqlServerText(q.lastError()).contains(QStringLiteral("东区-1")));
        QSqlQuery other;
        QVERIFY(!other.exec(QStringLiteral("SELECT nocol FROM t")));
        // An error that is not a duplicate gives a null string.
        QCOMPARE(sqlDuplicateValue(other.lastError()), QString());
    }

    // Each row gives the declared length of a character column and its column comment. -1 means no
    // length: an INT column, a missing column or a missing table. An empty comment means none was
    // found.
    void columnLookups_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("comment");
        QTest::newRow("varchar") << "realty" << "房产编号" << 20 << "楼-单元-室";
        QTest::newRow("char") << "realty" << "户主" << 8 << "";
        QTest::newRow("int") << "realty" << "面积" << -1 << "";
        QTest::newRow("no column") << "realty" << "nosuch" << -1 << "";
        QTest::newRow("no table") << "nosuch" << "x" << -1 << "";
        // A name containing quotes matches no column and gives the same not-found values as any
        // missing column.
        QTest::newRow("quote in name") << "realty" << "x' OR '1'='1" << -1 << "";
    }
    void columnLookups()
    {
        QFETCH(QString, table);
        QFETCH(QString, field);
        QFETCH(int, length);
        QFETCH(QString, comment);
        MyTools tools;
        QCOMPARE(tools.getColumnLength(table, field), length);
        QCOMPARE(tools.getColumnComment(table, field), comment);
    }

    void columnLengthWithDatabase()
    {
        MyTools tools;
        // A table name with a database in front, plain or in backquotes, points to the same
        // column.
        QCOMPARE(tools.getColumnLength(m_db + QStringLiteral(".t"), QStringLiteral("v")), 5);
        QCOMPARE(tools.getColumnLength(QStringLiteral("`%1`.`t`").arg(m_db), QStringLiteral("v")), 5);
    }

    void foreignKeys()
    {
        MyTools tools;
        const QMap<QString, QString> keys = tools.getForeignKeys(QStringLiteral("money"));
        QCOMPARE(keys.size(), 2);
        // Each value is the text between the outer backquotes of the REFERENCES clause, with the
        // inner backquote and parenthesis left in. So fk1 yields realty` (`房产编号.
        QCOMPARE(keys.value(QStringLiteral("房产编号")), QStringLiteral("realty` (`房产编号"));
        QCOMPARE(keys.value(QStringLiteral("费用名称")), QStringLiteral("feetype` (`费用名称"));
        QVERIFY(tools.getForeignKeys(QStringLiteral("realty")).isEmpty());
        // A table without foreign keys and a missing table both give an empty map.
        QVERIFY(tools.getForeignKeys(QStringLiteral("nosuch")).isEmpty());
    }

    void transactionCommits()
    {
        // Message boxes are caught here, so the test can check how many were shown and what they
        // said.
        MsgBoxRecorder boxes;
        MyTools tools;
        QVERIFY(tools.execTransaction(QStringList{QStringLiteral("INSERT INTO t VALUES (1, 'a')"),
                                                  QStringLiteral("INSERT INTO t VALUES (2, 'b')")}));
        // An empty list counts as success.
        QVERIFY(tools.execTransaction(QStringList()));
        // The count goes through the "check" connection, so the two rows must be committed, and no
        // box may have been shown.
        QCOMPARE(count(QStringLiteral("t")), 2);
        QCOMPARE(boxes.count(), 0);
    }

    void transactionRollsBack_data()
    {
        QTest::addColumn<bool>("bound");
        QTest::newRow("texts") << false;
        QTest::newRow("bound values") << true;
    }
    void transactionRollsBack()
    {
        // Runs the same failing batch twice: once as SQL texts and once as statements with bound
        // values.
        QFETCH(bool, bound);
        MsgBoxRecorder boxes;
        MyTools tools;
        bool ok;
        if (bound) {
            ok = tools.execTransaction(QList<SqlStatement>{
                {QStringLiteral("INSERT INTO t VALUES (?, ?)"), {1, QStringLiteral("a")}},
                {QStringLiteral("INSERT INTO t VALUES (?, ?)"), {1, QStringLiteral("dup")}},
                {QStringLiteral("INSERT INTO side VALUES (?)"), {3}}});
        } else {
            ok = tools.execTransaction(QStringList{QStringLiteral("INSERT INTO t VALUES (1, 'a')"),
                                                   QStringLiteral("INSERT INTO t VALUES (1, 'dup')"),
                                                   QStringLiteral("INSERT INTO side VALUES (3)")});
        }
        QVERIFY(!ok);
        // The second insert repeats key 1. t stays empty, so the first insert was rolled back.
        QCOMPARE(count(QStringLiteral("t")), 0);
        // side is MyISAM and ignores the rollback. Its count of 0 shows that the third statement
        // never ran.
        QCOMPARE(count(QStringLiteral("side")), 0);
        // A failure shows exactly one critical box, titled 错误, with only an Ok button. Its text
        // begins with the duplicate-value sentence for 1.
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().icon, QMessageBox::Critical);
        QCOMPARE(boxes.last().title, QStringLiteral("错误"));
        QCOMPARE(boxes.last().buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QVERIFY2(boxes.last().text.startsWith(QStringLiteral("数据“1”")), qPrintable(boxes.last().text));
    }

    void transactionBindsValues()
    {
        MsgBoxRecorder boxes;
        MyTools tools;
        // The apostrophe must be stored as it is, which requires a bound value rather than pasting
        // it into the SQL text.
        const QString tricky = QStringLiteral("a'b");
        QVERIFY(tools.execTransaction(QList<SqlStatement>{
            {QStringLiteral("INSERT INTO t VALUES (?, ?)"), {7, tricky}},
            {QStringLiteral("INSERT INTO t VALUES (?, ?)"), {8, QVariant(QVariant::String)}}}));
        QSqlQuery q(QSqlDatabase::database(QStringLiteral("check")));
        QVERIFY(q.exec(QStringLiteral("SELECT v FROM t ORDER BY id")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), tricky);
        QVERIFY(q.next());
        QVERIFY(q.value(0).isNull());
        QCOMPARE(boxes.count(), 0);
    }

    // The connection dies after the statements ran and before the commit: nothing is written
    // and the caller hears false, even though the driver reconnects on its own.
    void killedBeforeCommit_data()
    {
        QTest::addColumn<bool>("bound");
        QTest::newRow("texts") << false;
        QTest::newRow("bound values") << true;
    }
    void killedBeforeCommit()
    {
        QFETCH(bool, bound);
        QSqlQuery idq;
        // The server's id for the default connection, which execTransaction uses.
        QVERIFY(idq.exec(QStringLiteral("SELECT CONNECTION_ID()")) && idq.next());
        const qlonglong id = idq.value(0).toLongLong();
        // The hook kills that session from the "check" connection after the statements have run
        // and before the commit.
        MyTools::beforeCommitHook() = [id] {
            QSqlQuery kill(QSqlDatabase::database(QStringLiteral("check")));
            // A failing QVERIFY here only leaves the lambda and marks the test failed.
            QVERIFY(kill.exec(QStringLiteral("KILL CONNECTION %1").arg(id)));
        };
        MsgBoxRecorder boxes;
        MyTools tools;
        bool ok;
        if (bound)
            ok = tools.execTransaction(QList<SqlStatement>{
                {QStringLiteral("INSERT INTO t VALUES (?, ?)"), {1, QStringLiteral("a")}},
                {QStringLiteral("INSERT INTO t VALUES (?, ?)"), {2, QStringLiteral("b")}}});
        else
            ok = tools.execTransaction(QStringList{QStringLiteral("INSERT INTO t VALUES (1, 'a')"),
                                                   QStringLiteral("INSERT INTO t VALUES (2, 'b')")});
        // The hook is cleared before any check. A failing QVERIFY returns at once and would
        // otherwise leave the kill installed, though cleanupTestCase clears it again.
        MyTools::beforeCommitHook() = nullptr;
        QVERIFY(!ok);
        // The killed session's uncommitted rows are gone, and execTransaction reports false with
        // one error box, even though the driver reconnects.
        QCOMPARE(count(QStringLiteral("t")), 0);
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QStringLiteral("错误"));
        // The connection is usable again for the next business.
        QVERIFY(tools.execTransaction(QStringList{QStringLiteral("INSERT INTO t VALUES (5, 'e')")}));
        QCOMPARE(count(QStringLiteral("t")), 1);
    }

    // The connection dies between two statements: the first one's row must not survive.
    void killedBetweenStatements()
    {
        QSqlQuery idq;
        QVERIFY(idq.exec(QStringLiteral("SELECT CONNECTION_ID()")) && idq.next());
        // The id is read before the transaction starts, so the second statement can kill the
        // session that is running it.
        const qlonglong id = idq.value(0).toLongLong();
        MsgBoxRecorder boxes;
        MyTools tools;
        // The second statement kills its own connection.
        const bool ok = tools.execTransaction(QStringList{
            QStringLiteral("INSERT INTO t VALUES (1, 'a')"),
            QStringLiteral("KILL CONNECTION %1").arg(id),
            QStringLiteral("INSERT INTO t VALUES (2, 'b')")});
        // A count of 0 rules out both outcomes: the first row surviving the kill, and the third
        // row being committed on a new connection.
        QVERIFY(!ok);
        QCOMPARE(count(QStringLiteral("t")), 0);
        QCOMPARE(boxes.count(), 1);
    }
};

VARNEK_TEST_MAIN(TestMyTools)
#include "tst_mytools.moc"
