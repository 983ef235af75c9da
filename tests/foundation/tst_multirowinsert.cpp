// Single-row inserts folded into multi-row ones: rows of one text joined in order, texts kept
// apart, a statement split where it would bind too many values, anything else left alone. A
// group written from one bound document stores exactly what the same rows bound one by one
// store, whatever the texts hold, and a refused group is undone to its savepoint.
#include "testdb.h"
#include "testenv.h"

#include "foundation/multirowinsert.h"
#include "foundation/sqlnames.h"

#include <QSqlQuery>

Q_DECLARE_METATYPE(SqlStatementList)

namespace {
const QString a = QStringLiteral("INSERT INTO `t` (`x`,`y`) VALUES (?,?)");
const QString b = QStringLiteral("INSERT INTO `u` (`x`,`k`) VALUES (?, '登记')");
const QString other = QStringLiteral("SAVEPOINT s");

// "text: values" per folded statement, the values joined by commas.
QStringList shown(const SqlStatementList &list)
{
    QStringList out;
    for (const SqlStatement &s : list) {
        QStringList values;
        for (const QVariant &v : s.values)
            values << v.toString();
        out << s.sql + QStringLiteral(": ") + values.join(QLatin1Char(','));
    }
    return out;
}
} // namespace

class TestMultiRowInsert : public QObject
{
    Q_OBJECT
private slots:
    void fold_data()
    {
        QTest::addColumn<SqlStatementList>("in");
        QTest::addColumn<int>("maxValues");
        QTest::addColumn<QStringList>("out");
        SqlStatementList three;
        three << SqlStatement(a, {1, 2}) << SqlStatement(a, {3, 4}) << SqlStatement(a, {5, 6});
        QTest::newRow("one text") << three << 65535
                                  << QStringList{a + ",(?,?),(?,?): 1,2,3,4,5,6"};
        QTest::newRow("split at the limit") << three << 4
                                            << QStringList{a + ",(?,?): 1,2,3,4", a + ": 5,6"};
        QTest::newRow("limit below one row") << three << 1
                                             << QStringList{a + ": 1,2", a + ": 3,4", a + ": 5,6"};
        SqlStatementList mixed;
        mixed << SqlStatement(a, {1, 2}) << SqlStatement(b, {7}) << SqlStatement(other) << SqlStatement(a, {3, 4})
              << SqlStatement(b, {8});
        QTest::newRow("texts kept apart, in first-row order")
            << mixed << 65535
            << QStringList{a + ",(?,?): 1,2,3,4", b + ",(?, '登记'): 7,8", other + ": "};
        QTest::newRow("nothing") << SqlStatementList() << 65535 << QStringList();
    }
    void fold()
    {
        QFETCH(SqlStatementList, in);
        QFETCH(int, maxValues);
        QFETCH(QStringList, out);
        QCOMPARE(shown(MultiRowInsert::fold(in, maxValues)), out);
    }

    // The same rows written as a group (from one document) and one by one (bound) into two
    // tables alike: the same rows, value for value; a text with half of a surrogate pair goes
    // bound, as before; a group the server refuses (a repeated key) leaves nothing of itself.
    void groupStoresWhatRowsStore()
    {
        QString error;
        QVERIFY2(TestDb::openDefault(QString(), &error), qPrintable(error));
        const QString db = QStringLiteral("mr") + TestDb::uniqueCode(QStringLiteral("g"), 8);
        QVERIFY2(TestDb::exec(QStringLiteral("CREATE DATABASE %1 DEFAULT CHARACTER SET utf8mb4").arg(sqlIdent(db)), &error),
                 qPrintable(error));
        QVERIFY2(TestDb::openDefault(db, &error), qPrintable(error));
        for (const char *table : {"g", "r"})
            QVERIFY2(TestDb::exec(QStringLiteral("CREATE TABLE `%1` (`k` VARCHAR(20) NOT NULL PRIMARY KEY, `t` VARCHAR(40) NULL, "
                                                 "`n` INT NULL, `c` BIGINT NOT NULL DEFAULT 0, `d` DATE NULL, `s` VARCHAR(10) NOT NULL, "
                                                 "`z` INT NOT NULL DEFAULT 7) ENGINE=InnoDB").arg(QString::fromUtf8(table)), &error),
                     qPrintable(error));
        const QStringList texts = {QStringLiteral("引号'和\"双引号"), QStringLiteral("反斜杠\\n不是换行"),
                                   QStringLiteral("换行\n制表\t回车\r"), QString(QStringLiteral("零")) + QChar(0) + QStringLiteral("字"),
                                   QStringLiteral("表情😀 "), QStringLiteral("  前后空格  "), QString(QLatin1String("")),
                                   QStringLiteral("\\u0041 不是A"), QStringLiteral("</script>&amp;")};
        auto rows = [&](const QString &table) {
            SqlStatementList list;
            for (int i = 0; i < texts.size(); ++i) {
                const QString text = QStringLiteral("INSERT INTO `%1` (`k`,`t`,`n`,`c`,`d`,`s`) VALUES (?,?,?,?,?,'登记')").arg(table);
                list << SqlStatement(text, {QStringLiteral("K%1").arg(i), texts.at(i), i % 3 ? QVariant(i - 5) : QVariant(),
                                            qint64(9007199254740993LL) + i, i % 2 ? QVariant(QDate(2026, 2, 28)) : QVariant()});
            }
            // a row that leaves out a column with a default: a text of its own
            list << SqlStatement(QStringLiteral("INSERT INTO `%1` (`k`,`s`) VALUES (?,?)").arg(table), {QStringLiteral("L"), QStringLiteral("x")});
            return list;
        };
        SqlStatement one;
        SqlStatementList grouped = rows(QStringLiteral("g"));
        QVERIFY(MultiRowInsert::jsonRows(grouped.mid(0, texts.size()), &one));
        QCOMPARE(one.values.size(), 1);
        QVERIFY(!one.sql.contains(QStringLiteral("引号")));   // the texts travel bound, not in the statement

        QSqlDatabase conn = QSqlDatabase::database();
        const TxResult written = TransactionRunner(conn).run([&](TxContext &tx) {
            return MultiRowInsert::writeGroup(tx, grouped, QStringLiteral("g1")) == MultiRowInsert::GroupResult::Written;
        });
        QVERIFY2(written.ok, qPrintable(written.message));
        const TxResult single = TransactionRunner(conn).run(rows(QStringLiteral("r")));
        QVERIFY2(single.ok, qPrintable(single.message));
        const QString columns = QStringLiteral("`k`,HEX(`t`),`t` IS NULL,`n`,`c`,`d`,`s`,`z`");
        const QStringList stored = TestDb::rows(QStringLiteral("SELECT %1 FROM `g` ORDER BY `k`").arg(columns));
        QCOMPARE(stored.size(), texts.size() + 1);
        QCOMPARE(stored, TestDb::rows(QStringLiteral("SELECT %1 FROM `r` ORDER BY `k`").arg(columns)));

        // Half of a surrogate pair cannot go in the document: that text's rows go bound.
        SqlStatementList lone{SqlStatement(QStringLiteral("INSERT INTO `g` (`k`,`s`) VALUES (?,?)"),
                                           {QStringLiteral("M"), QString(QChar(0xD83D))})};
        QVERIFY(!MultiRowInsert::jsonRows(lone, &one));

        // A repeated key refuses the group; nothing of it stays, and the run goes on.
        SqlStatementList again{SqlStatement(QStringLiteral("INSERT INTO `g` (`k`,`s`) VALUES (?,?)"), {QStringLiteral("N"), QStringLiteral("x")}),
                               SqlStatement(QStringLiteral("INSERT INTO `g` (`k`,`s`) VALUES (?,?)"), {QStringLiteral("K1"), QStringLiteral("x")})};
        MultiRowInsert::GroupResult result = MultiRowInsert::GroupResult::Written;
        TransactionRunner(conn).run([&](TxContext &tx) {
            result = MultiRowInsert::writeGroup(tx, again, QStringLiteral("g2"));
            return true;
        }, TxMode::RunOn);
        QVERIFY(result == MultiRowInsert::GroupResult::Undone);
        QCOMPARE(TestDb::rows(QStringLiteral("SELECT COUNT(*) FROM `g` WHERE `k`='N'")), QStringList{QStringLiteral("0")});
        TestDb::dropDatabase(db);
    }
};

VARNEK_TEST_MAIN(TestMultiRowInsert)
#include "tst_multirowinsert.moc"
