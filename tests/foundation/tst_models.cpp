// The formatting models, the query-to-table loader and the column sums, on a small table of
// the real server: what views show, what editors get, and that failures are not empty results.
#include "testdb.h"
#include "testenv.h"

#include "foundation/columnsummer.h"
#include "foundation/mysqlquery.h"
#include "foundation/mysqlquerymodel.h"
#include "foundation/mysqltablemodel.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStyledItemDelegate>
#include <QTableWidget>

namespace {
// The expected alignments are kept as plain ints because TextAlignmentRole data and
// QTableWidgetItem::textAlignment() are both compared as ints; kLeft is also what
// setColumnAlignment is given.
const int kRight = int(Qt::AlignRight | Qt::AlignVCenter);
const int kCentre = int(Qt::AlignCenter);
const int kLeft = int(Qt::AlignLeft | Qt::AlignVCenter);

// The text a view paints for a display value (doubles get six significant digits there).
QString painted(const QVariant &value)
{
    // Going through the delegate compares what a user sees, not the variant. At six significant
    // digits a double 12345.67 would paint as 12345.7, so an expected 12345.67 also shows the
    // value did not reach the view as that double.
    return QStyledItemDelegate().displayText(value, QLocale());
}
}

class TestModels : public QObject
{
    Q_OBJECT

    QString m_db;

    // Row 1: amounts; row 2: zeros; row 3: NULLs.
    static int rowOf(const QAbstractItemModel &m, int id)
    {
        // Rows are found by the id in column 0 because the table model's select has no ORDER BY.
        // EditRole is read so that display formatting of the cell cannot interfere. An absent id
        // gives -1, which yields an invalid index.
        for (int r = 0; r < m.rowCount(); ++r)
            if (m.index(r, 0).data(Qt::EditRole).toInt() == id)
                return r;
        return -1;
    }

private slots:
    void initTestCase()
    {
        QString error;
        // First connect without a database so one can be created under a code from uniqueCode,
        // then reconnect onto it.
        QVERIFY2(TestDb::openDefault(QString(), &error), qPrintable(error));
        m_db = QStringLiteral("md_") + TestDb::uniqueCode();
        QVERIFY2(TestDb::exec(QStringLiteral("CREATE DATABASE `%1`").arg(m_db), &error), qPrintable(error));
        QVERIFY2(TestDb::openDefault(m_db, &error), qPrintable(error));
        // Row 1 holds ordinary values. Row 2 holds a zero in every column, with the text '0' in
        // 名称. Row 3 holds NULL in every column but id. The display tests pick among these rows by
        // id.
        const QStringList sql = {
            QStringLiteral("CREATE TABLE fee (id INT PRIMARY KEY, `金额` BIGINT, `分` INT, `单价` DECIMAL(12,2), "
                           "`数量` INT, `名称` VARCHAR(10), `日期` DATE) ENGINE=InnoDB"),
            QStringLiteral("INSERT INTO fee VALUES (1, 123456, 57, 12345.67, 3, '水费', '2024-03-01'), "
                           "(2, 0, 0, 0, 0, '0', '2024-03-02'), (3, NULL, NULL, NULL, NULL, NULL, NULL)"),
        };
        for (const QString &s : sql)
            QVERIFY2(TestDb::exec(s, &error), qPrintable(error));
    }
    // Drops the database created in initTestCase.
    void cleanupTestCase() { TestDb::dropDatabase(m_db); }

    // ---- MySqlTableModel ----

    void tableModelDisplay_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<int>("id");
        QTest::addColumn<bool>("showZero");
        QTest::addColumn<QVariant>("display");   // invalid: the cell shows blank (null)
        // 金额 is in both lists, so the stored 123456 is read as cents: 1234.56 yuan, grouped as
        // 1,234.56.
        QTest::newRow("cents money") << "金额" << 1 << true << QVariant("1,234.56");
        // 分 is only in centsColumns, yet 57 cents still shows two decimals, 0.57.
        QTest::newRow("cents only, two decimals") << "分" << 1 << true << QVariant("0.57");
        QTest::newRow("money zero shown") << "金额" << 2 << true << QVariant("0.00");
        QTest::newRow("money zero blank") << "金额" << 2 << false << QVariant();
        QTest::newRow("int zero shown") << "数量" << 2 << true << QVariant(0);
        QTest::newRow("int zero blank") << "数量" << 2 << false << QVariant();
        // The text '0' in a VARCHAR stays even with showZero off; the query model and
        // fillTableWidget both blank the same text.
        QTest::newRow("text zero kept") << "名称" << 2 << false << QVariant("0");
        // Painting 12345.67 in full shows that the DECIMAL keeps its two places instead of
        // becoming a six-digit double.
        QTest::newRow("decimal keeps its scale") << "单价" << 1 << true << QVariant("12345.67");
        QTest::newRow("null money blank") << "金额" << 3 << true << QVariant();
        QTest::newRow("plain int") << "数量" << 1 << true << QVariant(3);
    }
    void tableModelDisplay()
    {
        QFETCH(QString, column);
        QFETCH(int, id);
        QFETCH(bool, showZero);
        QFETCH(QVariant, display);
        MySqlTableModel model;
        model.setTable(QStringLiteral("fee"));
        // Here the lists name columns by field name, whereas MySqlQueryModel takes column numbers.
        model.moneyColumns << QStringLiteral("金额");
        model.centsColumns << QStringLiteral("金额") << QStringLiteral("分");
        model.showZero = showZero;
        QVERIFY2(model.select(), qPrintable(model.lastError().text()));
        const QModelIndex index = model.index(rowOf(model, id), model.fieldIndex(column));
        const QVariant shown = index.data(Qt::DisplayRole);
        // A blank cell must be a null variant, not merely text that happens to paint empty.
        if (!display.isValid())
            QVERIFY2(shown.isNull(), qPrintable(shown.toString()));
        else
            QCOMPARE(painted(shown), display.toString());
    }

    void tableModelEditsStoredValue()
    {
        MySqlTableModel model;
        model.setTable(QStringLiteral("fee"));
        model.moneyColumns << QStringLiteral("金额");
        model.centsColumns << QStringLiteral("金额");
        model.showZero = false;
        QVERIFY(model.select());
        // Column 1 is 金额. Editors get the stored 123456 cents rather than the formatted 1,234.56,
        // and the zero stays 0 even though showZero off blanks its display.
        QCOMPARE(model.index(rowOf(model, 1), 1).data(Qt::EditRole).toLongLong(), 123456LL);
        QCOMPARE(model.index(rowOf(model, 2), 1).data(Qt::EditRole).toLongLong(), 0LL);
    }

    void tableModelAlignment_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<bool>("numbersRight");
        QTest::addColumn<QString>("list");   // which list the column is put in
        QTest::addColumn<QVariant>("alignment");
        // 数量 is INT, so alignNumbersRight alone puts it right.
        QTest::newRow("numeric right") << "数量" << true << "" << QVariant(kRight);
        QTest::newRow("numeric not forced") << "数量" << false << "" << QVariant();
        // For a numeric column the type decides, and the centre list does not move it.
        QTest::newRow("numeric centred list loses to type") << "数量" << true << "centre" << QVariant(kRight);
        QTest::newRow("text in right list") << "名称" << true << "right" << QVariant(kRight);
        // Being in moneyColumns right-aligns even a VARCHAR.
        QTest::newRow("text in money list") << "名称" << true << "money" << QVariant(kRight);
        QTest::newRow("text centred") << "名称" << true << "centre" << QVariant(kCentre);
        // The DATE column is centred without being in any list.
        QTest::newRow("date centred") << "日期" << true << "" << QVariant(kCentre);
        // Text outside every list gets no alignment at all, an invalid variant.
        QTest::newRow("plain text") << "名称" << true << "" << QVariant();
    }
    void tableModelAlignment()
    {
        QFETCH(QString, column);
        QFETCH(bool, numbersRight);
        QFETCH(QString, list);
        QFETCH(QVariant, alignment);
        MySqlTableModel model;
        model.setTable(QStringLiteral("fee"));
        model.alignNumbersRight = numbersRight;
        if (list == QLatin1String("right")) model.rightColumns << column;
        if (list == QLatin1String("centre")) model.centreColumns << column;
        if (list == QLatin1String("money")) model.moneyColumns << column;
        QVERIFY(model.select());
        // Row 0 is taken whatever id it holds, since the expected alignments are per column.
        const QVariant got = model.index(0, model.fieldIndex(column)).data(Qt::TextAlignmentRole);
        if (alignment.isValid())
            QCOMPARE(got.toInt(), alignment.toInt());
        else
            QVERIFY(!got.isValid());
    }

    void tableModelReadOnlyAndShading()
    {
        MySqlTableModel model;
        model.setTable(QStringLiteral("fee"));
        model.readOnlyColumns << QStringLiteral("名称");
        model.shadedColumns << QStringLiteral("数量");
        QVERIFY(model.select());
        const QModelIndex cell = model.index(0, model.fieldIndex(QStringLiteral("日期")));
        // readOnlyCells holds model indexes, so the cell can only be named after select() has
        // produced the rows.
        model.readOnlyCells << cell;

        const QModelIndex name = model.index(0, model.fieldIndex(QStringLiteral("名称")));
        // A read-only column and a single read-only cell both lose ItemIsEditable, keeping only
        // selectable and enabled.
        QCOMPARE(model.flags(name), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        QCOMPARE(model.flags(cell), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        // The read-only cell also gets a greyed foreground.
        QCOMPARE(cell.data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::darkGray));
        // Other cells of the same row stay editable, so the rule applies per cell, not per row.
        QVERIFY(model.flags(model.index(0, model.fieldIndex(QStringLiteral("单价")))) & Qt::ItemIsEditable);
        QVERIFY(model.isReadOnlyColumn(model.fieldIndex(QStringLiteral("名称"))));
        // shadedColumns paint a fixed background colour, the same one fillTableWidget gives shaded
        // read-only columns.
        QCOMPARE(model.index(0, model.fieldIndex(QStringLiteral("数量"))).data(Qt::BackgroundRole).value<QColor>(),
                 QColor(QStringLiteral("#e3edf9")));
    }

    // ---- MySqlQueryModel ----

    void queryModel_data()
    {
        QTest::addColumn<int>("column");   // of "SELECT id, 金额, 分, 单价, 数量, 名称 FROM fee ORDER BY id"
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("showZero");
        QTest::addColumn<QVariant>("display");
        QTest::newRow("cents money") << 1 << 0 << true << QVariant("1,234.56");
        QTest::newRow("cents only") << 2 << 0 << true << QVariant("0.57");
        // 单价 is money without cents: 12345.67 is already in yuan and only gains grouping.
        QTest::newRow("yuan money") << 3 << 0 << true << QVariant("12,345.67");
        QTest::newRow("money zero") << 1 << 1 << true << QVariant("0.00");
        QTest::newRow("money zero blank") << 1 << 1 << false << QVariant();
        // Unlike the table model, the query model also blanks the text '0' when showZero is off.
        QTest::newRow("text zero blank") << 5 << 1 << false << QVariant();
        QTest::newRow("text zero shown") << 5 << 1 << true << QVariant("0");
        QTest::newRow("null blank") << 4 << 2 << false << QVariant();
        QTest::newRow("plain") << 4 << 0 << false << QVariant(3);
    }
    void queryModel()
    {
        QFETCH(int, column);
        QFETCH(int, row);
        QFETCH(bool, showZero);
        QFETCH(QVariant, display);
        MySqlQueryModel model;
        model.showZero = showZero;
        // Columns are given by number here: 1 is money in cents, 2 is cents only, 3 is money in
        // yuan.
        model.moneyColumns << 1 << 3;
        model.centsColumns << 1 << 2;
        model.setQuery(QStringLiteral("SELECT id, `金额`, `分`, `单价`, `数量`, `名称` FROM fee ORDER BY id"));
        // setQuery returns nothing, so a failed query is caught through lastError before any index
        // is read.
        QVERIFY2(!model.lastError().isValid(), qPrintable(model.lastError().text()));
        const QVariant shown = model.index(row, column).data(Qt::DisplayRole);
        if (!display.isValid())
            QVERIFY2(shown.isNull(), qPrintable(shown.toString()));
        else
            QCOMPARE(painted(shown), display.toString());
    }

    void queryModelAlignmentAndGrey()
    {
        MySqlQueryModel model;
        model.centredColumns << 1;   // the other name of centreColumns
        model.moneyColumns << 1 << 2;
        model.rightColumns << 3;
        model.greyColumns << 0;
        model.setQuery(QStringLiteral("SELECT id, `金额`, `单价`, `名称`, `日期` FROM fee ORDER BY id"));
        // Column 1 is both money and centred, and here the centre list outranks the money rule.
        QCOMPARE(model.index(0, 1).data(Qt::TextAlignmentRole).toInt(), kCentre);
        QCOMPARE(model.index(0, 2).data(Qt::TextAlignmentRole).toInt(), kRight);
        // The text column 3 is right-aligned only because it is in rightColumns.
        QCOMPARE(model.index(0, 3).data(Qt::TextAlignmentRole).toInt(), kRight);
        // The DATE column gets no alignment in the query model, whereas the table model centres
        // dates.
        QVERIFY(!model.index(0, 4).data(Qt::TextAlignmentRole).isValid());
        // greyColumns give darkGray text, while other columns have no foreground set.
        QCOMPARE(model.index(0, 0).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::darkGray));
        QVERIFY(!model.index(0, 1).data(Qt::ForegroundRole).isValid());
    }

    // ---- MySqlQuery::fillTableWidget ----

    void fillInsertsAtTop()
    {
        // The table starts with one row so the test can see where that old row ends up.
        QTableWidget table(1, 1);
        table.setItem(0, 0, new QTableWidgetItem(QStringLiteral("old")));
        MySqlQuery q;
        q.setHeaders = false;
        q.showZero = true;
        q.sql = QStringLiteral("SELECT `名称` FROM fee WHERE id < 3 ORDER BY id");
        // Each fetched row goes in at row 0, so rows come out reversed. After id 1 the column
        // reads 水费, old; after id 2 it reads 0, 水费, old.
        QVERIFY(q.fillTableWidget(&table));
        QCOMPARE(table.rowCount(), 3);
        QCOMPARE(table.item(0, 0)->text(), QStringLiteral("0"));
        QCOMPARE(table.item(1, 0)->text(), QStringLiteral("水费"));
        QCOMPARE(table.item(2, 0)->text(), QStringLiteral("old"));
    }

    void fillAppendsAndFormats()
    {
        QTableWidget table;
        table.setSortingEnabled(true);
        MySqlQuery q;
        // Rows are appended in query order, so row 0 is id 1.
        q.insertAtTop = false;
        // Money columns are named by result label here, and 标记 is a text column placed in that
        // list.
        q.moneyColumns << QStringLiteral("元") << QStringLiteral("标记");
        q.readOnlyColumns << QStringLiteral("名称");
        // addColumnOnce leaves 名称 listed once and appends 数量, as the readOnlyColumns comparison
        // below shows.
        q.addColumnOnce(QStringLiteral("名称"));
        q.addColumnOnce(QStringLiteral("数量"));
        // shadeReadOnly gives the read-only columns, cells and header alike, the shaded
        // background.
        q.shadeReadOnly = true;
        // 元 is set left and 数量 centred; the money rule overrides the first setting, while the
        // second one holds.
        q.setColumnAlignment(QStringLiteral("元"), kLeft);
        q.setColumnAlignment(QStringLiteral("数量"), kCentre);
        // Dividing 金额 by 100 yields yuan, so 元 is money that is not in cents; 标记 is the constant
        // text '-0-'.
        q.sql = QStringLiteral("SELECT id, `金额` / 100 AS `元`, '-0-' AS `标记`, `单价`, `数量`, `名称`, `日期` "
                               "FROM fee WHERE id < 3 ORDER BY id");
        QVERIFY(q.fillTableWidget(&table));
        QVERIFY(table.isSortingEnabled());
        QCOMPARE(q.columnLabels, (QStringList{"id", "元", "标记", "单价", "数量", "名称", "日期"}));
        QCOMPARE(q.headerNames, q.columnLabels);
        QCOMPARE(q.readOnlyColumns, (QStringList{"名称", "数量"}));
        QCOMPARE(table.columnCount(), 7);
        QCOMPARE(table.horizontalHeaderItem(5)->text(), QStringLiteral("名称"));
        QCOMPARE(table.horizontalHeaderItem(5)->background().color(), QColor(QStringLiteral("#e3edf9")));
        QCOMPARE(table.rowCount(), 2);

        QCOMPARE(table.item(0, 1)->text(), QStringLiteral("1,234.56"));
        QCOMPARE(table.item(0, 1)->textAlignment(), kRight);   // the money rule wins over the set one
        // Money formatting leaves text that is not a number unchanged.
        QCOMPARE(table.item(0, 2)->text(), QStringLiteral("-0-"));
        QCOMPARE(painted(table.item(0, 3)->data(Qt::DisplayRole)), QStringLiteral("12345.67"));
        QCOMPARE(table.item(0, 3)->textAlignment(), kRight);
        QCOMPARE(table.item(0, 4)->textAlignment(), kCentre);
        QCOMPARE(table.item(0, 4)->data(Qt::DisplayRole).type(), QVariant::Int);   // numbers stay numbers
        // Text is given left alignment explicitly, and the date is centred.
        QCOMPARE(table.item(0, 5)->textAlignment(), kLeft);
        QCOMPARE(table.item(0, 6)->textAlignment(), kCentre);
        // 名称 is read-only, so it is not editable and is shaded.
        QVERIFY(!(table.item(0, 5)->flags() & Qt::ItemIsEditable));
        QCOMPARE(table.item(0, 5)->background().color(), QColor(QStringLiteral("#e3edf9")));
        // 单价 is in no read-only list and stays editable.
        QVERIFY(table.item(0, 3)->flags() & Qt::ItemIsEditable);

        // Row 2: zeros blank with showZero false.
        QCOMPARE(table.item(1, 1)->text(), QString());
        QCOMPARE(table.item(1, 4)->text(), QString());
        QCOMPARE(table.item(1, 5)->text(), QString());   // the name is the text "0"
    }

    void fillShowsZeroMoney()
    {
        QTableWidget table;
        MySqlQuery q;
        q.showZero = true;
        q.moneyColumns << QStringLiteral("金额");
        // No cents list is set, so the stored 0 in 金额 shows as 0.00 yuan and 数量 as a plain 0.
        q.sql = QStringLiteral("SELECT `金额`, `数量` FROM fee WHERE id = 2");
        QVERIFY(q.fillTableWidget(&table));
        QCOMPARE(table.item(0, 0)->text(), QStringLiteral("0.00"));
        QCOMPARE(table.item(0, 1)->text(), QStringLiteral("0"));
    }

    void fillReportsFailure()
    {
        // boxes records each message box raised, so the failure report can be read back.
        MsgBoxRecorder boxes;
        // Starting with two rows and three columns shows that a failure clears the table instead
        // of leaving old content.
        QTableWidget table(2, 3);
        MySqlQuery q;
        q.sql = QStringLiteral("SELECT nocolumn FROM fee");
        // A failed statement returns false with lastError set, empties the table to no columns and
        // clears columnLabels. It also raises exactly one box whose title and text are checked.
        QVERIFY(!q.fillTableWidget(&table));
        QVERIFY(q.lastError().isValid());
        QCOMPARE(table.columnCount(), 0);
        QVERIFY(q.columnLabels.isEmpty());
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QStringLiteral("错误"));
        QVERIFY2(boxes.last().text.startsWith(QStringLiteral("【错误】不知道的列")), qPrintable(boxes.last().text));

        // The same object works again afterwards.
        q.sql = QStringLiteral("SELECT id FROM fee");
        // The same MySqlQuery with new sql succeeds and sets one column, so nothing from the
        // failure sticks.
        QVERIFY(q.fillTableWidget(&table));
        QCOMPARE(table.columnCount(), 1);
    }

    void fillWithBoundValues()
    {
        // A typed value reaches the statement as a bound value, never as SQL text.
        QTableWidget table;
        MySqlQuery q;
        q.insertAtTop = false;
        q.sql = QStringLiteral("SELECT `名称` FROM fee WHERE `名称` = ? OR `名称` = ?");
        // If pasted into the SQL text, the second value would make the WHERE hold for all three
        // rows. Bound, it matches none, so one row comes back.
        q.boundValues = {QStringLiteral("水费"), QStringLiteral("x' OR '1'='1")};
        QVERIFY(q.fillTableWidget(&table));
        QCOMPARE(table.rowCount(), 1);
        QCOMPARE(table.item(0, 0)->text(), QStringLiteral("水费"));
    }

    void fillFirstColumnAsRowHeader()
    {
        QTableWidget table;
        MySqlQuery q;
        // The first result column fills the vertical header and is left out of both columnLabels
        // and the table's columns.
        q.firstColumnAsRowHeader = true;
        q.insertAtTop = false;
        q.sql = QStringLiteral("SELECT `名称`, `数量` FROM fee WHERE id = 1");
        QVERIFY(q.fillTableWidget(&table));
        QCOMPARE(q.columnLabels, QStringList{QStringLiteral("数量")});
        QCOMPARE(table.columnCount(), 1);
        QCOMPARE(table.verticalHeaderItem(0)->text(), QStringLiteral("水费"));
        QCOMPARE(table.item(0, 0)->text(), QStringLiteral("3"));
    }

    // ---- ColumnSummer ----

    void sumOfModelMoney()
    {
        MySqlQueryModel model;
        model.moneyColumns << 0;
        // There are three rows, 1234.5, 10 and NULL; the NULL adds nothing to the sums.
        model.setQuery(QStringLiteral("SELECT 1234.5 UNION ALL SELECT 10 UNION ALL SELECT NULL"));
        QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("1,234.50"));
        ColumnSummer summer(&model);
        // The display is formatted money text, yet sum gives 1244.5 yuan and sumCents the same
        // total as 124450 whole cents.
        QCOMPARE(summer.sum(0), 1244.5);
        QCOMPARE(summer.sumCents(0), qint64(124450));
    }

    void sumOfTableWidget()
    {
        QTableWidget table(5, 2);
        // These are texts as users see them: grouped, negative, one that is not a number and one
        // empty. The last two add nothing, and column 0 has no items at all.
        table.setItem(0, 1, new QTableWidgetItem(QStringLiteral("1,000.10")));
        table.setItem(1, 1, new QTableWidgetItem(QStringLiteral("0.20")));
        table.setItem(2, 1, new QTableWidgetItem(QStringLiteral("abc")));
        table.setItem(3, 1, new QTableWidgetItem(QString()));
        table.setItem(4, 1, new QTableWidgetItem(QStringLiteral("-0.30")));
        ColumnSummer summer(&table);
        // In doubles, 1000.10 + 0.20 - 0.30 is not exactly 1000, hence the tolerance; sumCents
        // counts whole cents and is exact.
        QVERIFY(qAbs(summer.sum(1) - 1000.0) < 1e-9);
        QCOMPARE(summer.sumCents(1), qint64(100000));
        QCOMPARE(summer.sum(0), 0.0);
    }
};

VARNEK_TEST_MAIN(TestModels)
#include "tst_models.moc"
