// Single-row inserts folded into multi-row ones: rows of one text joined in order, texts kept
// apart, a statement split where it would bind too many values, anything else left alone. A
// group written in bulk, or from one bound document, stores exactly what the same rows bound one
// by one store, whatever the texts hold, and a refused group is undone to its savepoint.
#include "testdb.h"
#include "testenv.h"

#include "connection/multirowinsert.h"
#include "connection/sqlnames.h"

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

// A group written as writeGroup() writes it, in bulk or (bulk false) from documents.
MultiRowInsert::GroupResult writeGroupAs(TxContext &tx, bool bulk, const SqlStatementList &rows, const QString &savepoint,
                                         MultiRowInsert::Oversized *oversized = nullptr)
{
    const qint64 budget = MultiRowInsert::statementBudget(tx);
    if (budget <= 0)
        return MultiRowInsert::GroupResult::Failed;
    return MultiRowInsert::runGroup(tx, MultiRowInsert::prepareGroup(rows, budget, bulk), savepoint, oversized);
}

// How many bulk executions a prepared group holds.
int bulkSteps(const MultiRowInsert::PreparedGroup &group)
{
    int n = 0;
    for (const MultiRowInsert::PreparedGroup::Step &step : group.steps)
        n += step.bulk.rowCount() > 0 ? 1 : 0;
    return n;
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

    // Values go in bulk as the texts the server converts to their columns; a row with a value
    // that cannot go so, or with another count of values, is refused whole and leaves the rows
    // before it as they were.
    void bulkRowsTakeTheirValues()
    {
        BulkInsert::Rows rows(3);
        QVERIFY(rows.append({QStringLiteral("汉字 😀"), 42, QDate(2026, 2, 28)}));
        QVERIFY(rows.append({QVariant(QVariant::String), qint64(-9007199254740993LL), QVariant(QVariant::Date)}));
        QVERIFY(!rows.append({QStringLiteral("x"), 1.5, QDate(2026, 1, 1)}));      // a fraction
        QVERIFY(!rows.append({QStringLiteral("x"), 1, QTime(12, 0)}));            // a time
        QVERIFY(!rows.append({QStringLiteral("x"), 1, QDate(10000, 1, 1)}));      // a year of five digits
        QVERIFY(!rows.append({QStringLiteral("x"), 1, QDate(2026, 1, 1), 4}));     // four values
        QVERIFY(!rows.append({QByteArray("x"), 1, QDate(2026, 1, 1)}));           // bytes
        QVERIFY(rows.append({QString(QLatin1String("")), 0u, QDate(1, 1, 1)}));
        QVERIFY(rows.append({QStringLiteral("y"), quint64(18446744073709551615ULL), QDate(9999, 12, 31)}));
        QCOMPARE(rows.rowCount(), 4);
        QStringList shown;
        for (int r = 0; r < rows.rowCount(); ++r)
            for (int c = 0; c < rows.columnCount(); ++c)
                shown << (rows.isNull(r, c) ? QStringLiteral("NULL") : QString::fromUtf8(rows.data(r, c), rows.size(r, c)));
        QCOMPARE(shown, (QStringList{QStringLiteral("汉字 😀"), QStringLiteral("42"), QStringLiteral("2026-02-28"),
                                     QStringLiteral("NULL"), QStringLiteral("-9007199254740993"), QStringLiteral("NULL"),
                                     QString(), QStringLiteral("0"), QStringLiteral("0001-01-01"),
                                     QStringLiteral("y"), QStringLiteral("18446744073709551615"), QStringLiteral("9999-12-31")}));
    }

    // The same rows written as a group (in bulk, or from one document) and one by one (bound)
    // into two tables alike: the same rows, value for value, also a text with half of a
    // surrogate pair (which cannot go in a document: that text's rows go bound); a group the
    // server refuses (a repeated key) leaves nothing of itself.
    void groupStoresWhatRowsStore_data()
    {
        QTest::addColumn<bool>("bulk");
        QTest::newRow("in bulk") << true;
        QTest::newRow("from documents") << false;
    }
    void groupStoresWhatRowsStore()
    {
        QFETCH(bool, bulk);
        QString error;
        // (the connection keeps the database of the case before, dropped since)
        QVERIFY2(TestDb::openDefault(QStringLiteral("information_schema"), &error), qPrintable(error));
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
            // a row that leaves out a column with a default, and one with half of a surrogate
            // pair: a text of their own
            const QString short_ = QStringLiteral("INSERT INTO `%1` (`k`,`s`) VALUES (?,?)").arg(table);
            list << SqlStatement(short_, {QStringLiteral("L"), QStringLiteral("x")})
                 << SqlStatement(short_, {QStringLiteral("M"), QString(QChar(0xD83D))});
            return list;
        };
        SqlStatement one;
        SqlStatementList grouped = rows(QStringLiteral("g"));
        QVERIFY(MultiRowInsert::jsonRows(grouped.mid(0, texts.size()), &one));
        QCOMPARE(one.values.size(), 1);
        QVERIFY(!one.sql.contains(QStringLiteral("引号")));   // the texts travel bound, not in the statement

        QVERIFY(!MultiRowInsert::jsonRows(grouped.mid(texts.size()), &one));   // half a surrogate pair

        QSqlDatabase conn = QSqlDatabase::database();
        const TxResult written = TransactionRunner(conn).run([&](TxContext &tx) {
            if (bulk) {
                // the server takes rows in bulk, and every text goes so
                if (!MultiRowInsert::bulkAvailable(tx))
                    return false;
                const MultiRowInsert::PreparedGroup prepared = MultiRowInsert::prepareGroup(grouped, 1 << 20, true);
                if (bulkSteps(prepared) != 2 || prepared.steps.size() != 2)
                    return false;
            }
            return writeGroupAs(tx, bulk, grouped, QStringLiteral("g1")) == MultiRowInsert::GroupResult::Written;
        });
        QVERIFY2(written.ok, qPrintable(written.message));
        const TxResult single = TransactionRunner(conn).run(rows(QStringLiteral("r")));
        QVERIFY2(single.ok, qPrintable(single.message));
        const QString columns = QStringLiteral("`k`,HEX(`t`),`t` IS NULL,`n`,`c`,`d`,HEX(`s`),`z`");
        const QStringList stored = TestDb::rows(QStringLiteral("SELECT %1 FROM `g` ORDER BY `k`").arg(columns));
        QCOMPARE(stored.size(), texts.size() + 2);
        QCOMPARE(stored, TestDb::rows(QStringLiteral("SELECT %1 FROM `r` ORDER BY `k`").arg(columns)));

        // A repeated key refuses the group; nothing of it stays, and the run goes on.
        SqlStatementList again{SqlStatement(QStringLiteral("INSERT INTO `g` (`k`,`s`) VALUES (?,?)"), {QStringLiteral("N"), QStringLiteral("x")}),
                               SqlStatement(QStringLiteral("INSERT INTO `g` (`k`,`s`) VALUES (?,?)"), {QStringLiteral("K1"), QStringLiteral("x")})};
        MultiRowInsert::GroupResult result = MultiRowInsert::GroupResult::Written;
        const TxResult refused = TransactionRunner(conn).run([&](TxContext &tx) {
            result = writeGroupAs(tx, bulk, again, QStringLiteral("g2"));
            return tx.exec(QStringLiteral("INSERT INTO `g` (`k`,`s`) VALUES ('O', 'y')"));
        }, TxMode::RunOn);
        QVERIFY(result == MultiRowInsert::GroupResult::Undone);
        QCOMPARE(refused.kind, SqlErrorKind::Duplicate);
        QCOMPARE(TestDb::rows(QStringLiteral("SELECT COUNT(*) FROM `g` WHERE `k`='N'")), QStringList{QStringLiteral("0")});
        TestDb::dropDatabase(db);
    }

    // A group's rows split into documents that each stay within the bytes given, counted as
    // the server counts them (UTF-8, after escaping), also when every text needs escapes or
    // takes three or four bytes a character; no row is lost or repeated on the way.
    void documentsStayWithinTheirBytes()
    {
        const QStringList texts = {QStringLiteral("\"\"\"\"\"\"\"\"\"\""), QStringLiteral("\\\\\\\\"),
                                   QString(12, QChar(1)), QStringLiteral("汉字汉字汉字汉字"), QStringLiteral("😀😀😀😀"),
                                   QStringLiteral("plain")};
        SqlStatementList rows;
        for (int i = 0; i < 60; ++i)
            rows << SqlStatement(a, {texts.at(i % texts.size()), qint64(i)});
        for (const qint64 maxBytes : {qint64(600), qint64(1000), qint64(5000)}) {
            SqlStatementList documents;
            QVERIFY(MultiRowInsert::jsonRows(rows, maxBytes, &documents));
            int count = 0;
            for (const SqlStatement &d : qAsConst(documents)) {
                QVERIFY2(d.sql.toUtf8().size() + d.values.first().toString().toUtf8().size() <= maxBytes,
                         qPrintable(QStringLiteral("a document over %1 bytes").arg(maxBytes)));
                count += d.values.first().toString().count(QStringLiteral("],["))
                         + (d.values.first().toString().size() > 2 ? 1 : 0);
            }
            QCOMPARE(count, rows.size());
        }
    }

    // What the server would take wrong or not at all, in bulk and from documents: a group
    // larger than max_allowed_packet goes in several statements; a row larger than it is named
    // and not sent (the server would end the connection); a text longer than a TEXT column is
    // refused as a bound row is refused, never stored cut.
    void groupWithinWhatTheServerTakes_data()
    {
        QTest::addColumn<bool>("bulk");
        QTest::newRow("in bulk") << true;
        QTest::newRow("from documents") << false;
    }
    void groupWithinWhatTheServerTakes()
    {
        QFETCH(bool, bulk);
        QString error;
        // (the connection keeps the database of the test before, dropped since)
        QVERIFY2(TestDb::openDefault(QStringLiteral("information_schema"), &error), qPrintable(error));
        const QString db = QStringLiteral("mr") + TestDb::uniqueCode(QStringLiteral("p"), 8);
        QVERIFY2(TestDb::exec(QStringLiteral("CREATE DATABASE %1 DEFAULT CHARACTER SET utf8mb4").arg(sqlIdent(db)), &error),
                 qPrintable(error));
        QVERIFY2(TestDb::openDefault(db, &error), qPrintable(error));
        QVERIFY2(TestDb::exec(QStringLiteral("CREATE TABLE `w` (`k` INT NOT NULL PRIMARY KEY, `a` VARCHAR(255) NULL, `b` VARCHAR(255) NULL, "
                                             "`t` TEXT NULL, `tt` TINYTEXT NULL, `l` LONGTEXT NULL) ENGINE=InnoDB"), &error),
                 qPrintable(error));
        QSqlDatabase conn = QSqlDatabase::database();
        const qint64 packet = TestDb::rows(QStringLiteral("SELECT @@max_allowed_packet")).value(0).toLongLong();
        QVERIFY(packet > 0);
        auto write = [&](const SqlStatementList &rows, MultiRowInsert::Oversized *oversized) {
            MultiRowInsert::GroupResult result = MultiRowInsert::GroupResult::Failed;
            const TxResult tx = TransactionRunner(conn).run([&](TxContext &t) {
                result = writeGroupAs(t, bulk, rows, QStringLiteral("w1"), oversized);
                return true;
            }, TxMode::RunOn);
            return qMakePair(result, tx);
        };
        const QString insertAB = QStringLiteral("INSERT INTO `w` (`k`,`a`,`b`) VALUES (?,?,?)");

        // a group of rows whose one document would be larger than the packet
        SqlStatementList big;
        const QString text = QString(250, QLatin1Char('x'));
        const int count = int(packet / 500) + 2000;
        for (int i = 0; i < count; ++i)
            big << SqlStatement(insertAB, {i, text, text});
        const MultiRowInsert::PreparedGroup prepared
            = MultiRowInsert::prepareGroup(big, packet - MultiRowInsert::packetOverhead, bulk);
        QVERIFY(prepared.steps.size() >= 2);
        QCOMPARE(bulkSteps(prepared), bulk ? int(prepared.steps.size()) : 0);
        const auto written = write(big, nullptr);
        QVERIFY2(written.second.ok, qPrintable(written.second.message));
        QVERIFY(written.first == MultiRowInsert::GroupResult::Written);
        QCOMPARE(TestDb::rows(QStringLiteral("SELECT COUNT(*), SUM(LENGTH(`a`) + LENGTH(`b`)) FROM `w`")),
                 QStringList{QStringLiteral("%1|%2").arg(count).arg(qint64(count) * 500)});

        // a row larger than the packet: not sent, named; the connection stays
        MultiRowInsert::Oversized oversized;
        const SqlStatementList huge{SqlStatement(insertAB, {count + 1, QStringLiteral("y"), QStringLiteral("y")}),
                                    SqlStatement(QStringLiteral("INSERT INTO `w` (`k`,`a`,`l`) VALUES (?,?,?)"),
                                                 {count + 2, QStringLiteral("z"), QString(int(packet), QLatin1Char('z'))})};
        const auto refused = write(huge, &oversized);
        QVERIFY(refused.first == MultiRowInsert::GroupResult::TooLarge);
        QCOMPARE(oversized.statement, 1);
        QCOMPARE(oversized.column, QStringLiteral("l"));
        QVERIFY(oversized.bytes > packet);
        QCOMPARE(oversized.limit, packet);
        QCOMPARE(TestDb::rows(QStringLiteral("SELECT COUNT(*) FROM `w` WHERE `k` > %1").arg(count)), QStringList{QStringLiteral("0")});

        // texts longer than their TEXT column: refused, never stored cut
        for (const auto &c : {qMakePair(QStringLiteral("t"), 70000), qMakePair(QStringLiteral("tt"), 300)}) {
            const SqlStatementList rows{SqlStatement(QStringLiteral("INSERT INTO `w` (`k`,`%1`) VALUES (?,?)").arg(c.first),
                                                     {-c.second, QString(c.second, QLatin1Char('t'))})};
            QVERIFY(write(rows, nullptr).first == MultiRowInsert::GroupResult::Undone);
            QCOMPARE(TestDb::rows(QStringLiteral("SELECT COUNT(*) FROM `w` WHERE `k` = %1").arg(-c.second)), QStringList{QStringLiteral("0")});
        }
        // and as long as the column holds, stored whole
        const SqlStatementList fits{SqlStatement(QStringLiteral("INSERT INTO `w` (`k`,`t`,`tt`) VALUES (?,?,?)"),
                                                 {-1, QString(65535, QLatin1Char('t')), QString(255, QLatin1Char('u'))})};
        QVERIFY(write(fits, nullptr).first == MultiRowInsert::GroupResult::Written);
        QCOMPARE(TestDb::rows(QStringLiteral("SELECT LENGTH(`t`), LENGTH(`tt`) FROM `w` WHERE `k` = -1")),
                 QStringList{QStringLiteral("65535|255")});
        TestDb::dropDatabase(db);
    }
};

VARNEK_TEST_MAIN(TestMultiRowInsert)
#include "tst_multirowinsert.moc"
