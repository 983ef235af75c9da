// The item delegates: which cells get an editor, how values travel between cell and editor,
// and that opening and closing an editor without a change never alters the cell (a NULL stays
// NULL, a value outside the list or range is kept), also through a table model on the server.
#include "testdb.h"
#include "testenv.h"
#include "foundation/myitemdelegatecombobox.h"
#include "foundation/myitemdelegatedate.h"
#include "foundation/myitemdelegatedoublespinbox.h"
#include "foundation/myitemdelegatereadonly.h"
#include "foundation/mydelegate_table_progress.h"
#include "foundation/mydateedit.h"
#include "foundation/xcombobox.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QStandardItemModel>

// Makes QList<QVariant> usable as a QTest data column and with QFETCH.
Q_DECLARE_METATYPE(QList<QVariant>)

namespace {

// One cell with the given value.
struct Cell
{
    // A one-by-one model holds the single cell that the delegate under test reads and writes.
    QStandardItemModel model{1, 1};
    // Editors are created as children of this widget, so they are deleted together with the Cell.
    QWidget parent;
    QModelIndex index;
    explicit Cell(const QVariant &value)
    {
        // An invalid value leaves the cell unset, so data() returns an invalid QVariant, which the
        // tests treat as a NULL cell.
        if (value.isValid())
            model.setData(model.index(0, 0), value, Qt::EditRole);
        index = model.index(0, 0);
    }
    QVariant value() const { return model.data(index, Qt::EditRole); }
    // Does what a view does when editing starts: create the editor, then load the cell into it. A
    // null editor means the delegate refuses editing, and loading is skipped.
    QWidget *open(QAbstractItemDelegate &d)
    {
        QWidget *editor = d.createEditor(&parent, QStyleOptionViewItem(), index);
        if (editor)
            d.setEditorData(editor, index);
        return editor;
    }
};

// The same lookup of the spin box's inner line edit as in the date edit tests.
QLineEdit *innerEdit(QWidget *w) { return w->findChild<QLineEdit *>(QStringLiteral("qt_spinbox_lineedit")); }

// A sentinel in the "typed" column: rows holding it commit the editor exactly as it was loaded.
const QVariant unchanged = QStringLiteral("<unchanged>");

} // namespace

class TestDelegates : public QObject
{
    Q_OBJECT
private slots:
    // lockValues maps column 1 to values. A row whose column-1 value is in that list gets no
    // editor. With no entry at all, the "no watched column" row expects no editor either.
    void readonlyRows_data()
    {
        QTest::addColumn<QList<QVariant>>("locked");
        QTest::addColumn<QString>("rowValue");
        QTest::addColumn<bool>("editable");
        QTest::newRow("no watched column") << QList<QVariant>() << "按户" << false;
        QTest::newRow("locked value") << QList<QVariant>{QStringLiteral("仪表")} << "仪表" << false;
        QTest::newRow("other value") << QList<QVariant>{QStringLiteral("仪表")} << "按户" << true;
        QTest::newRow("one of several") << QList<QVariant>{QStringLiteral("按户"), QStringLiteral("面积")}
                                        << "面积" << false;
        QTest::newRow("none of several") << QList<QVariant>{QStringLiteral("按户"), QStringLiteral("面积")}
                                         << "仪表" << true;
    }
    void readonlyRows()
    {
        QFETCH(QList<QVariant>, locked);
        QFETCH(QString, rowValue);
        QFETCH(bool, editable);
        // Row 1 holds the value under test and row 0 holds "其它". Column 1 is the watched column.
        QStandardItemModel model(2, 3);
        model.setData(model.index(1, 1), rowValue);
        model.setData(model.index(0, 1), QStringLiteral("其它"));
        MyItemDelegateReadonly d(nullptr);
        if (!locked.isEmpty())
            d.lockValues.insert(1, locked);
        QWidget parent;
        // All three columns are tried, so the lock applies to the whole row, not only to the
        // watched column.
        for (int col = 0; col < 3; ++col) {
            QWidget *e = d.createEditor(&parent, QStyleOptionViewItem(), model.index(1, col));
            QCOMPARE(e != nullptr, editable);
            // The other row's fate depends only on its own value.
            QWidget *other = d.createEditor(&parent, QStyleOptionViewItem(), model.index(0, col));
            // Row 0 is editable only when a lock list exists and does not contain "其它". With no
            // list it is read-only like row 1.
            QCOMPARE(other != nullptr, !locked.isEmpty() && !locked.contains(QStringLiteral("其它")));
        }
    }

    // Worked rows: 150 with maximum 99.99 is shown clamped to 99.99, yet committed untouched it
    // stays 150. With storeAsText and two decimals, 12.5 is stored as the text "12.50". Without
    // allowZero, a typed 0 becomes NULL.
    void spinBox_data()
    {
        QTest::addColumn<bool>("allowZero");
        QTest::addColumn<bool>("storeAsText");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<double>("maximum");
        QTest::addColumn<QVariant>("in");
        QTest::addColumn<double>("shown");
        QTest::addColumn<QVariant>("typed");    // `unchanged`: committed as opened
        QTest::addColumn<QVariant>("out");      // invalid: NULL
        QTest::newRow("zero becomes NULL") << false << false << 2 << 99.99 << QVariant(5.0) << 5.0
                                           << QVariant(0.0) << QVariant();
        QTest::newRow("zero allowed") << true << false << 2 << 99.99 << QVariant(5.0) << 5.0
                                      << QVariant(0.0) << QVariant(0.0);
        QTest::newRow("three decimals") << false << false << 3 << 9999999.999 << QVariant() << 0.0
                                        << QVariant(0.001) << QVariant(0.001);
        QTest::newRow("as text") << false << true << 2 << 99.99 << QVariant(1.0) << 1.0
                                 << QVariant(12.5) << QVariant(QStringLiteral("12.50"));
        QTest::newRow("NULL unchanged") << false << false << 2 << 99.99 << QVariant() << 0.0
                                        << unchanged << QVariant();
        QTest::newRow("above maximum unchanged") << false << false << 2 << 99.99 << QVariant(150.0)
                                                 << 99.99 << unchanged << QVariant(150.0);
        QTest::newRow("above maximum changed") << false << false << 2 << 99.99 << QVariant(150.0)
                                               << 99.99 << QVariant(50.0) << QVariant(50.0);
        QTest::newRow("text above maximum") << true << true << 2 << 999999999.0
                                            << QVariant(QStringLiteral("1234567890.5")) << 999999999.0
                                            << unchanged << QVariant(QStringLiteral("1234567890.5"));
        QTest::newRow("not a number unchanged") << false << false << 2 << 99.99
                                                << QVariant(QStringLiteral("abc")) << 0.0
                                                << unchanged << QVariant(QStringLiteral("abc"));
    }
    void spinBox()
    {
        QFETCH(bool, allowZero);
        QFETCH(bool, storeAsText);
        QFETCH(int, decimals);
        QFETCH(double, maximum);
        QFETCH(QVariant, in);
        QFETCH(double, shown);
        QFETCH(QVariant, typed);
        QFETCH(QVariant, out);

        MyItemDelegateDoubleSpinBox d(nullptr);
        d.allowZero = allowZero;
        d.storeAsText = storeAsText;
        d.decimals = decimals;
        d.maximum = maximum;
        Cell cell(in);
        auto *spin = qobject_cast<QDoubleSpinBox *>(cell.open(d));
        QVERIFY(spin);
        QCOMPARE(spin->decimals(), decimals);
        QCOMPARE(spin->maximum(), maximum);
        // After loading, a NULL or a non-number shows 0, and a value above the maximum shows the
        // maximum.
        QCOMPARE(spin->value(), shown);
        // Only rows with a typed value change the box. The others commit the loaded editor, where
        // the cell must keep its original value and not the clamped one shown.
        if (typed != unchanged)
            spin->setValue(typed.toDouble());
        d.setModelData(spin, &cell.model, cell.index);
        const QVariant got = cell.value();
        if (!out.isValid()) {
            QVERIFY2(got.isNull(), qPrintable(got.toString()));
        } else {
            QCOMPARE(got.toString(), out.toString());
            // Beyond the text, the stored type must match: text stays text, as "abc" and
            // "1234567890.5" do, and numbers stay non-text unless storeAsText is set.
            QCOMPARE(got.type() == QVariant::String, out.type() == QVariant::String);
        }
    }

    // The items are 甲, 乙, an empty item at index 2 and ABC. "abc" opens on -1 because matching is
    // case-sensitive. A value not in the list opens on -1 and is kept when committed unchanged. A
    // NULL cell opens on the empty item.
    void plainCombo_data()
    {
        QTest::addColumn<bool>("nullable");
        QTest::addColumn<QVariant>("in");
        QTest::addColumn<int>("openedRow");
        QTest::addColumn<int>("choose");       // -1: commit as opened
        QTest::addColumn<QVariant>("out");     // invalid: NULL
        const QVariant a = QStringLiteral("甲"), b = QStringLiteral("乙"), empty = QString();
        QTest::newRow("in list, unchanged") << false << a << 0 << -1 << a;
        QTest::newRow("in list, changed") << false << a << 0 << 1 << b;
        QTest::newRow("case differs: not in list") << false << QVariant("abc") << -1 << -1 << QVariant("abc");
        QTest::newRow("not in list is kept") << false << QVariant(QStringLiteral("丙")) << -1 << -1
                                             << QVariant(QStringLiteral("丙"));
        QTest::newRow("not in list, then chosen") << false << QVariant(QStringLiteral("丙")) << -1 << 1 << b;
        QTest::newRow("NULL opens on the empty item") << true << QVariant() << 2 << -1 << QVariant();
        QTest::newRow("empty choice of nullable is NULL") << true << a << 0 << 2 << QVariant();
        QTest::newRow("empty choice of non-nullable") << false << a << 0 << 2 << empty;
    }
    void plainCombo()
    {
        QFETCH(bool, nullable);
        QFETCH(QVariant, in);
        QFETCH(int, openedRow);
        QFETCH(int, choose);
        QFETCH(QVariant, out);

        // false selects the plain QComboBox editor. true, as in checkListCombo, selects the
        // XComboBox check list.
        MyItemDelegateComboBox d(nullptr, false);
        d.items = QStringList{QStringLiteral("甲"), QStringLiteral("乙"), QString(), QStringLiteral("ABC")};
        d.nullable = nullable;
        // The spy counts the delegate's change signal. Loading the editor must not emit it, only a
        // choice made afterwards.
        QSignalSpy changed(&d, &MyItemDelegateComboBox::mySignalCbxChanged);
        Cell cell(in);
        auto *box = qobject_cast<QComboBox *>(cell.open(d));
        QVERIFY(box);
        QVERIFY(!box->isEditable());
        QCOMPARE(box->count(), 4);
        QCOMPARE(box->currentIndex(), openedRow);
        QCOMPARE(changed.count(), 0);   // loading sends nothing
        // Choosing the row already current would emit nothing, so only a different row is set.
        if (choose >= 0 && choose != openedRow) {
            box->setCurrentIndex(choose);
            QCOMPARE(changed.count(), 1);
            // The signal's first argument carries the text of the chosen item.
            QCOMPARE(changed.first().first().toString(), box->itemText(choose));
        }
        d.setModelData(box, &cell.model, cell.index);
        const QVariant got = cell.value();
        if (!out.isValid())
            QVERIFY2(got.isNull(), qPrintable(got.toString()));
        else {
            QVERIFY(!got.isNull());
            QCOMPARE(got.toString(), out.toString());
        }
    }

    // The cell holds comma-separated parts. Output follows the order of the items, so "C,A" with B
    // checked becomes "A,B,C". A part not among the items, like X, is not shown checked but is
    // still kept in the output.
    void checkListCombo_data()
    {
        QTest::addColumn<QVariant>("in");
        QTest::addColumn<QStringList>("openedChecked");
        QTest::addColumn<int>("toggle");       // -1: commit as opened
        QTest::addColumn<QVariant>("out");     // invalid: NULL
        QTest::newRow("A,C round trip") << QVariant("A,C") << QStringList{"A", "C"} << -1 << QVariant("A,C");
        QTest::newRow("toggle keeps list order") << QVariant("C,A") << QStringList{"A", "C"} << 1
                                                 << QVariant("A,B,C");
        QTest::newRow("untoggle") << QVariant("A,C") << QStringList{"A", "C"} << 0 << QVariant("C");
        QTest::newRow("NULL stays NULL") << QVariant() << QStringList() << -1 << QVariant();
        QTest::newRow("unknown part kept") << QVariant("A,X") << QStringList{"A"} << -1 << QVariant("A,X");
    }
    void checkListCombo()
    {
        QFETCH(QVariant, in);
        QFETCH(QStringList, openedChecked);
        QFETCH(int, toggle);
        QFETCH(QVariant, out);

        MyItemDelegateComboBox d(nullptr, true);
        d.items = QStringList{"A", "B", "C"};
        Cell cell(in);
        auto *box = qobject_cast<XComboBox *>(cell.open(d));
        QVERIFY(box);
        QStringList checked;
        for (const XComboBoxItem &it : box->checkedItems())
            checked << it.text;
        QCOMPARE(checked, openedChecked);
        if (toggle >= 0) {
            // The toggle goes through the popup's list view with Space, as a user would do it,
            // rather than through an XComboBox setter.
            auto *view = box->findChild<QListView *>();
            view->setCurrentIndex(view->model()->index(toggle, 0));
            QTest::keyClick(view, Qt::Key_Space);
        }
        d.setModelData(box, &cell.model, cell.index);
        const QVariant got = cell.value();
        if (!out.isValid())
            QVERIFY2(got.isNull(), qPrintable(got.toString()));
        else
            QCOMPARE(got.toString(), out.toString());
    }

    // "NULL, non-nullable, unchanged" opens on a date but still commits NULL, because nothing was
    // changed. A date stored as text stays text.
    void dateEditor_data()
    {
        QTest::addColumn<bool>("nullable");
        QTest::addColumn<QVariant>("in");
        QTest::addColumn<bool>("opensEmpty");
        QTest::addColumn<QString>("action");   // "", "backspace" or a date "yyyy-MM-dd"
        QTest::addColumn<QVariant>("out");     // invalid: NULL
        const QVariant d1 = QDate(2024, 3, 5);
        QTest::newRow("NULL opens empty") << true << QVariant() << true << "" << QVariant();
        QTest::newRow("NULL, non-nullable, unchanged") << false << QVariant() << false << "" << QVariant();
        QTest::newRow("date unchanged") << true << d1 << false << "" << d1;
        QTest::newRow("text date unchanged") << true << QVariant("2024-03-05") << false << ""
                                             << QVariant("2024-03-05");
        QTest::newRow("backspace empties") << true << d1 << false << "backspace" << QVariant();
        QTest::newRow("backspace, non-nullable") << false << d1 << false << "backspace" << d1;
        QTest::newRow("NULL, then a date") << true << QVariant() << true << "2025-01-31"
                                           << QVariant(QDate(2025, 1, 31));
    }
    // The delegate's second argument decides whether Backspace may empty the editor. Only the
    // nullable editor carries the tooltip that says so.
    void dateEditor()
    {
        QFETCH(bool, nullable);
        QFETCH(QVariant, in);
        QFETCH(bool, opensEmpty);
        QFETCH(QString, action);
        QFETCH(QVariant, out);

        MyItemDelegateDate d(nullptr, nullable);
        Cell cell(in);
        auto *edit = qobject_cast<MyDateEdit *>(cell.open(d));
        QVERIFY(edit);
        QCOMPARE(edit->objectName(), QStringLiteral("myDateEditForIndex"));
        QCOMPARE(edit->toolTip(), nullable ? QStringLiteral("可以用退格键←清空日期") : QString());
        QCOMPARE(edit->isEmpty(), opensEmpty);
        QCOMPARE(edit->date().isNull(), opensEmpty);
        if (action == QLatin1String("backspace")) {
            innerEdit(edit)->selectAll();
            QTest::keyClick(edit, Qt::Key_Backspace);
        } else if (!action.isEmpty()) {
            // A date given as an action is parsed as ISO and set directly, the way a user would
            // pick it.
            edit->setDate(QDate::fromString(action, Qt::ISODate));
        }
        d.setModelData(edit, &cell.model, cell.index);
        const QVariant got = cell.value();
        if (!out.isValid()) {
            QVERIFY2(got.isNull(), qPrintable(got.toString()));
        } else {
            // Comparing types makes sure a text date comes back as QString and a QDate as QDate.
            QCOMPARE(got.type(), out.type());
            QCOMPARE(got, out);
        }
    }

    // barOption keeps the given rect and a 0 to 100 range. It rounds the value, so 44.6 gives 45,
    // and shows it with a percent sign. Text that is not a number and NULL both give 0.
    void progressBar_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("progress");
        QTest::addColumn<QString>("text");
        QTest::newRow("integer") << QVariant(45) << 45 << "45%";
        QTest::newRow("double rounds") << QVariant(44.6) << 45 << "45%";
        QTest::newRow("text number") << QVariant("100") << 100 << "100%";
        QTest::newRow("not a number") << QVariant("abc") << 0 << "0%";
        QTest::newRow("NULL") << QVariant() << 0 << "0%";
    }
    void progressBar()
    {
        QFETCH(QVariant, value);
        QFETCH(int, progress);
        QFETCH(QString, text);
        const QStyleOptionProgressBar bar = MyDelegate_Table_Progress::barOption(QRect(1, 2, 80, 20), value);
        QCOMPARE(bar.rect, QRect(1, 2, 80, 20));
        QCOMPARE(bar.minimum, 0);
        QCOMPARE(bar.maximum, 100);
        QCOMPARE(bar.progress, progress);
        QCOMPARE(bar.text, text);
        QVERIFY(bar.textVisible);
    }

    void progressPaintsOnlyItsColumn()
    {
        QStandardItemModel model(1, 2);
        model.setData(model.index(0, 0), 45);
        model.setData(model.index(0, 1), 45);
        // The second argument is the only column that gets a progress bar.
        MyDelegate_Table_Progress d(nullptr, 1);
        QStyleOptionViewItem opt;
        opt.rect = QRect(0, 0, 100, 20);
        QImage plain(100, 20, QImage::Format_ARGB32), bar(100, 20, QImage::Format_ARGB32);
        QImage reference(100, 20, QImage::Format_ARGB32);
        // The images are filled first because a new QImage is uninitialised, and a pixel
        // comparison needs equal backgrounds.
        for (QImage *img : {&plain, &bar, &reference})
            img->fill(Qt::white);
        {
            QPainter p(&plain);
            d.paint(&p, opt, model.index(0, 0));
        }
        {
            QPainter p(&bar);
            d.paint(&p, opt, model.index(0, 1));
        }
        {
            QPainter p(&reference);
            QStyledItemDelegate().paint(&p, opt, model.index(0, 0));
        }
        // Column 0 must look pixel for pixel like a plain QStyledItemDelegate. Column 1, with the
        // same value, must not.
        QCOMPARE(plain, reference);
        QVERIFY(bar != reference);
    }

    // The same rules through a table model on the server, whose strict mode refuses an empty
    // text in an enumeration column.
    void nullThroughTableModel()
    {
        QString error;
        QVERIFY2(TestDb::openDefault(QString(), &error), qPrintable(error));
        // A unique database name keeps separate runs apart. The Drop guard below removes the
        // database even when a QVERIFY returns early.
        const QString db = QStringLiteral("varnek_dlg_") + TestDb::uniqueCode();
        QVERIFY2(TestDb::exec(QStringLiteral("CREATE DATABASE `%1` CHARACTER SET utf8mb4").arg(db), &error),
                 qPrintable(error));
        struct Drop { QString name; ~Drop() { TestDb::dropDatabase(name); } } drop{db};
        QVERIFY(TestDb::exec(QStringLiteral("USE `%1`").arg(db), &error));
        QVERIFY2(TestDb::exec(QStringLiteral(
                     "CREATE TABLE t (id INT PRIMARY KEY, 日期 DATE NULL, 性质 ENUM('甲','乙') NULL, "
                     "类型 SET('A','B','C') NULL, 金额 DECIMAL(10,2) NULL)"), &error), qPrintable(error));
        QVERIFY(TestDb::exec(QStringLiteral("INSERT INTO t VALUES (1, NULL, NULL, NULL, NULL), "
                                            "(2, '2024-03-05', '乙', 'A,C', 150)"), &error));
        // The default connection is pointed at the new database so the table model uses it. It is
        // cleared again at the end of the test.
        QSqlDatabase::database().setDatabaseName(db);

        QSqlTableModel model;
        model.setTable(QStringLiteral("t"));
        // Manual submit keeps edits in the model cache. isDirty can then show whether any
        // unchanged round trip wrote something, and submitAll sends all edits at once.
        model.setEditStrategy(QSqlTableModel::OnManualSubmit);
        model.setSort(0, Qt::AscendingOrder);
        QVERIFY(model.select());

        MyItemDelegateDate date(nullptr, true);
        MyItemDelegateComboBox kind(nullptr, false);
        kind.items = QStringList{QStringLiteral("甲"), QStringLiteral("乙"), QString()};
        kind.nullable = true;
        MyItemDelegateComboBox types(nullptr, true);
        types.items = QStringList{"A", "B", "C"};
        MyItemDelegateDoubleSpinBox money(nullptr);
        QList<QAbstractItemDelegate *> delegates{&date, &kind, &types, &money};

        // Every editor opened and closed unchanged on both rows: nothing changes.
        QWidget parent;
        // Row 0 is all NULL and row 1 holds values, including amount 150. Columns 1 to 4 map in
        // order to the date, kind, types and money delegates. The id column is skipped.
        for (int row = 0; row < 2; ++row) {
            for (int col = 1; col <= 4; ++col) {
                QAbstractItemDelegate *d = delegates.at(col - 1);
                const QModelIndex index = model.index(row, col);
                QWidget *editor = d->createEditor(&parent, QStyleOptionViewItem(), index);
                d->setEditorData(editor, index);
                d->setModelData(editor, &model, index);
            }
        }
        // A clean model means no setModelData call wrote a value different from what the cell
        // held.
        QVERIFY(!model.isDirty());

        // The empty choice of the nullable enumeration stores NULL, which the server accepts.
        const QModelIndex kindIndex = model.index(1, 2);
        auto *box = qobject_cast<QComboBox *>(kind.createEditor(&parent, QStyleOptionViewItem(), kindIndex));
        kind.setEditorData(box, kindIndex);
        // Index 2 is the empty item. Because kind is nullable it stores NULL, which the strict
        // server accepts where an empty text in the ENUM would be refused.
        box->setCurrentIndex(2);
        kind.setModelData(box, &model, kindIndex);
        // Backspace empties the date of row 2.
        const QModelIndex dateIndex = model.index(1, 1);
        auto *edit = qobject_cast<MyDateEdit *>(date.createEditor(&parent, QStyleOptionViewItem(), dateIndex));
        date.setEditorData(edit, dateIndex);
        innerEdit(edit)->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        date.setModelData(edit, &model, dateIndex);
        QVERIFY2(model.submitAll(), qPrintable(model.lastError().text()));

        QSqlQuery q;
        // Columns 1 to 4 are IS NULL flags. Columns 5 and 6 give the set and the amount of row 2.
        QVERIFY(q.exec(QStringLiteral("SELECT id, 日期 IS NULL, 性质 IS NULL, 类型 IS NULL, 金额 IS NULL, "
                                      "IFNULL(类型,''), IFNULL(金额,0) FROM t ORDER BY id")));
        QVERIFY(q.next());
        // Row 1 stays entirely NULL after its round trips.
        for (int c = 1; c <= 4; ++c)
            QCOMPARE(q.value(c).toInt(), 1);
        QVERIFY(q.next());
        // Row 2 now has a NULL date and kind, while its set and amount are unchanged.
        QCOMPARE(q.value(1).toInt(), 1);
        QCOMPARE(q.value(2).toInt(), 1);
        QCOMPARE(q.value(5).toString(), QStringLiteral("A,C"));
        QCOMPARE(q.value(6).toDouble(), 150.0);
        QSqlDatabase::database().setDatabaseName(QString());
    }
};

VARNEK_TEST_MAIN(TestDelegates)
#include "tst_delegates.moc"
