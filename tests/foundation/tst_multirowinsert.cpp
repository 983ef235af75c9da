// Single-row inserts folded into multi-row ones: rows of one text joined in order, texts kept
// apart, a statement split where it would bind too many values, anything else left alone.
#include "testenv.h"

#include "foundation/multirowinsert.h"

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
};

VARNEK_TEST_MAIN(TestMultiRowInsert)
#include "tst_multirowinsert.moc"
