// The generated row form on the schema the editable table uses too: fields derived from the
// columns, records loaded with bound or escaped values, and inserts that write the values back
// unchanged (integers over their whole range, NULL dates, empty nullable fields, quotes).
#include "edittable_fixture.h"
#include "testdb.h"
#include "testenv.h"

#include "foundation/mydateedit.h"
#include "foundation/myedittablebyformview.h"
#include "connection/sqlnames.h"
#include "foundation/tableschema.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSpinBox>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// Reads one row of `item` by its key, with the values in the order of `columns`. On a failed
// statement or no matching row the list is empty, so a caller that checks the size (as with 9
// below) fails there rather than on an index. The column list goes into the text as given; the key
// is bound.
QVariantList dbRow(const QString &columns, const QString &key)
{
    QSqlQuery q;
    q.prepare(QStringLiteral("SELECT %1 FROM item WHERE `编号` = ?").arg(columns));
    q.addBindValue(key);
    QVariantList row;
    if (!q.exec() || !q.next())
        return row;
    for (int i = 0; i < q.record().count(); ++i)
        row << q.value(i);
    return row;
}

// Runs a generated statement with its values bound by position, in list order. `error` must not be
// null. It gets the driver's text, and the statement is appended when execution (not preparation)
// fails.
bool run(const SqlStatement &s, QString *error)
{
    QSqlQuery q;
    if (!q.prepare(s.sql)) {
        *error = q.lastError().text();
        return false;
    }
    for (const QVariant &v : s.values)
        q.addBindValue(v);
    if (!q.exec()) {
        *error = q.lastError().text() + QStringLiteral(" in ") + s.sql;
        return false;
    }
    return true;
}

} // namespace

// Each test function works on a database of its own. init makes it under a fresh unique name with
// the fixture's tables and rows, and cleanup drops it, so rows inserted in one function are never
// seen by another.
class TestRowForm : public QObject
{
    Q_OBJECT

    QString m_db;

private slots:
    void init()
    {
        m_db = QStringLiteral("rf_") + TestDb::uniqueCode();
        QString error;
        QVERIFY2(EditFixture::create(m_db, &error), qPrintable(error));
    }
    void cleanup() { TestDb::dropDatabase(m_db); }

    // `detail` means what each widget needs. An int is a line edit's max length with empty text,
    // and a string is a line edit's expected text. A string list is a combo's items with its
    // current text last, three numbers are a spin box's minimum, maximum and value, and a date
    // only marks the date edit.
    void fieldsFollowTheColumns_data()
    {
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("tooltip");
        QTest::addColumn<QVariant>("detail");   // items + current text, range, max length ...
        QTest::newRow("key text") << "line编号" << "不允许空" << QVariant(20);
        QTest::newRow("foreign key") << "cbx类别" << "" << QVariant(QStringList{"商铺", "住宅", "车位"});
        QTest::newRow("enum, first selected") << "cbx状态" << "是否有效" << QVariant(QStringList{"是", "否", "是"});
        QTest::newRow("enum, default selected") << "cbx标志" << "" << QVariant(QStringList{"Y", "N", "Y"});
        // The minimum is written as -2147483647 - 1 because the literal 2147483648 does not fit an
        // int, so -2147483648 would not be an int.
        QTest::newRow("int: its own range, default") << "sbx数量" << "数量说明"
                                                     << QVariant(QVariantList{-2147483647 - 1, 2147483647, 3});
        QTest::newRow("smallint range") << "sbx楼层" << "" << QVariant(QVariantList{-32768, 32767, 0});
        QTest::newRow("date starts empty") << "date日期" << "起始日期" << QVariant(QDate());
        QTest::newRow("nullable text, empty default") << "line备注" << "" << QVariant(8);
        QTest::newRow("not null text") << "line姓名" << "不允许空" << QVariant(5);
        QTest::newRow("set as text") << "line选项" << "" << QVariant(32767);
        // The field starts empty. The empty QString sends the check down the text branch rather
        // than the max-length one.
        QTest::newRow("expression default not copied") << "line登记时间" << "" << QVariant(QString());
    }
    void fieldsFollowTheColumns()
    {
        QFETCH(QString, object);
        QFETCH(QString, tooltip);
        QFETCH(QVariant, detail);
        MyEditTableByFormView form(nullptr, QStringLiteral("item"));
        form.buildForm();
        QWidget *w = form.findChild<QWidget *>(object);
        QVERIFY2(w, qPrintable(object));
        QCOMPARE(w->toolTip(), tooltip);
        // The column is the object name less its prefix: four characters for "date" and "line",
        // three for "cbx" and "sbx". For example "sbx数量" gives "数量" and "line编号" gives "编号".
        QCOMPARE(form.columnNameOf(w), object.mid(object.startsWith(QLatin1String("date")) ? 4 : 3 + object.startsWith(QLatin1String("line"))));
        if (auto *line = qobject_cast<QLineEdit *>(w)) {
            if (detail.type() == QVariant::Int) {
                QCOMPARE(line->maxLength(), detail.toInt());
                QCOMPARE(line->text(), QString());
            } else {
                QCOMPARE(line->text(), detail.toString());
            }
        } else if (auto *box = qobject_cast<QComboBox *>(w)) {
            QStringList expected = detail.toStringList();
            QStringList items;
            for (int i = 0; i < box->count(); ++i)
                items << box->itemText(i);
            // The foreign key's items are compared as sets, with the first item selected; their
            // order is not checked.
            if (object == QStringLiteral("cbx类别")) {
                items.sort();
                expected.sort();
                QCOMPARE(items, expected);
                QCOMPARE(box->currentIndex(), 0);
            } else {
                // takeLast splits off the current text, e.g. {"是","否","是"} expects current text
                // "是" and items {"是","否"}.
                QCOMPARE(box->currentText(), expected.takeLast());
                QCOMPARE(items, expected);
            }
        } else if (auto *spin = qobject_cast<QSpinBox *>(w)) {
            const QVariantList v = detail.toList();
            QCOMPARE(spin->minimum(), v.at(0).toInt());
            QCOMPARE(spin->maximum(), v.at(1).toInt());
            QCOMPARE(spin->value(), v.at(2).toInt());
        } else if (auto *date = qobject_cast<MyDateEdit *>(w)) {
            QVERIFY(date->isNullable());
            QVERIFY(date->isEmpty());
        } else {
            QFAIL("unexpected widget");
        }
    }

    void exclusionsAndKeys()
    {
        MyEditTableByFormView form(nullptr, QStringLiteral("item"));
        form.excludedColumns = QStringLiteral("'登记时间','选项'");
        form.buildForm();
        // With two columns excluded, nine rows remain. The counts below add up to them: one key
        // field and eight other column widgets.
        QCOMPARE(form.fl->rowCount(), 9);
        QVERIFY(!form.findChild<QWidget *>(QStringLiteral("line登记时间")));
        QCOMPARE(form.keyColumnWidgets.size(), 1);
        QCOMPARE(form.keyColumnWidgets.first()->objectName(), QStringLiteral("line编号"));
        QCOMPARE(form.columnWidgets.size(), 8);

        MyEditTableByFormView noKey(nullptr, QStringLiteral("item"));
        noKey.skipPrimaryKey = true;
        noKey.buildForm();
        QVERIFY(!noKey.findChild<QWidget *>(QStringLiteral("line编号")));
        // Skipping only the key gives ten rows: the nine above, plus the two excluded columns
        // back, less the key.
        QCOMPARE(noKey.fl->rowCount(), 10);
    }

    void loadRecordShowsEachRowAsStored()
    {
        MyEditTableByFormView form(nullptr, QStringLiteral("item"));
        form.buildForm();
        auto *date = form.findChild<MyDateEdit *>(QStringLiteral("date日期"));
        auto *count = form.findChild<QSpinBox *>(QStringLiteral("sbx数量"));
        auto *floor = form.findChild<QSpinBox *>(QStringLiteral("sbx楼层"));
        auto *note = form.findChild<QLineEdit *>(QStringLiteral("line备注"));
        auto *state = form.findChild<QComboBox *>(QStringLiteral("cbx状态"));

        // The condition carries a placeholder and its value is bound.
        QVERIFY(form.loadRecord(QStringLiteral("`编号` = ?"), {QStringLiteral("A-1")}));
        QCOMPARE(date->date(), QDate(2024, 3, 1));
        QCOMPARE(count->value(), 150);
        QCOMPARE(floor->value(), -5);
        QCOMPARE(note->text(), QStringLiteral("x"));
        QCOMPARE(state->currentText(), QStringLiteral("是"));

        // NULLs after a record with values: nothing of the previous record stays.
        QVERIFY(form.loadRecord(QStringLiteral("`编号` = ?"), {QStringLiteral("A-2")}));
        QVERIFY(date->isEmpty());
        QCOMPARE(note->text(), QString());
        QCOMPARE(state->currentIndex(), -1);
        QCOMPARE(count->value(), 0);

        // No such row: false, every field as it was.
        QVERIFY(form.loadRecord(QStringLiteral("`编号` = ?"), {QStringLiteral("A-1")}));
        // The quote-laden text is bound as a value, so it matches no key and loadRecord returns
        // false.
        QVERIFY(!form.loadRecord(QStringLiteral("`编号` = ?"), {QStringLiteral("A-1' OR '1'='1")}));
        QCOMPARE(count->value(), 150);
        QCOMPARE(date->date(), QDate(2024, 3, 1));

        // A condition written with the driver's literal finds a code with quote and backslash.
        QVERIFY(form.loadRecord(QStringLiteral("`编号` = ") + sqlLiteral(QStringLiteral("O'B-1"))));
        QCOMPARE(note->text(), QStringLiteral("q'\\z"));
    }

    void insertWritesTheValuesBackUnchanged_data()
    {
        QTest::addColumn<bool>("asText");
        QTest::newRow("bound statement") << false;
        QTest::newRow("escaped text") << true;
    }
    void insertWritesTheValuesBackUnchanged()
    {
        QFETCH(bool, asText);
        MyEditTableByFormView form(nullptr, QStringLiteral("item"));
        form.buildForm();
        const QString columns = QStringLiteral("`类别`,`状态`,`标志`,`选项`,`日期`,`数量`,`楼层`,`备注`,`姓名`");
        // One form is reused for all three rows, so each pass also checks that loading a row
        // replaces what the previous pass left in the fields.
        for (const char *source : {"A-1", "A-2", "O'B-1"}) {
            const QString from = QString::fromUtf8(source);
            QVERIFY(form.loadRecord(QStringLiteral("`编号` = ?"), {from}));
            // Whatever the display format, dates go out as yyyy-MM-dd.
            form.findChild<MyDateEdit *>(QStringLiteral("date日期"))->setDisplayFormat(QStringLiteral("yyyy年M月d日"));
            // The copy's key, e.g. C\'A-1 (a backslash, then a quote), must come back intact from
            // both the bound and the escaped statement.
            const QString copy = QStringLiteral("C\\'") + from;
            form.findChild<QLineEdit *>(QStringLiteral("line编号"))->setText(copy);
            QString error;
            // The same form gives both kinds of statement; the data row chooses which one runs.
            const bool ok = asText ? TestDb::exec(form.insertSql(), &error) : run(form.insertStatement(), &error);
            QVERIFY2(ok, qPrintable(error));
            // An empty message means every widget was recognised while the statement was built.
            QVERIFY(form.messageText.isEmpty());
            QVariantList original = dbRow(columns, from);
            QVariantList written = dbRow(columns, copy);
            QCOMPARE(written.size(), 9);
            if (from == QLatin1String("A-2")) {
                // A NULL enum leaves its combo box without a choice and stays NULL; a spin box
                // cannot be empty, so an integer NULL is shown and written as 0.
                QVERIFY(written.at(1).isNull());
                // Index 6 is `楼层`, whose NULL in A-2 is compared as the 0 the spin box writes.
                // Index 1, `状态`, must stay NULL.
                original[6] = 0;
            }
            // A column passes when the values are equal or both are NULL.
            for (int i = 0; i < written.size(); ++i)
                QVERIFY2(written.at(i) == original.at(i) || (written.at(i).isNull() && original.at(i).isNull()),
                         qPrintable(QStringLiteral("%1: %2 vs %3").arg(i).arg(written.at(i).toString(), original.at(i).toString())));
        }
    }

    void emptyFieldsGiveNullOrTheServerDefault()
    {
        MyEditTableByFormView form(nullptr, QStringLiteral("item"));
        form.buildForm();
        // Only the key is filled; every other field keeps what buildForm gave it.
        form.findChild<QLineEdit *>(QStringLiteral("line编号"))->setText(QStringLiteral("N-1"));
        QString error;
        QVERIFY2(run(form.insertStatement(), &error), qPrintable(error));
        const QVariantList row = dbRow(QStringLiteral("`日期`,`备注`,`姓名`,`登记时间`,`数量`,`标志`"), QStringLiteral("N-1"));
        QCOMPARE(row.size(), 6);
        QVERIFY(row.at(0).isNull());               // empty date
        QVERIFY(row.at(1).isNull());               // empty nullable text
        QVERIFY(!row.at(2).isNull());              // NOT NULL with default '': the default
        QCOMPARE(row.at(2).toString(), QString());
        QVERIFY(!row.at(3).isNull());              // current_timestamp() by the server
        // The spin box and the combo start at their column defaults (see fieldsFollowTheColumns),
        // so these values come from the form, not from the server.
        QCOMPARE(row.at(4).toInt(), 3);
        QCOMPARE(row.at(5).toString(), QStringLiteral("Y"));
    }

    void customFieldsAndClearing()
    {
        MyEditTableByFormView form(nullptr, QStringLiteral("item"));
        // Widgets given before buildForm take the place of generated ones for their columns. Here
        // that is a combo for 类别, a check box for 状态 that the form cannot read, and a layout
        // holding a line edit for 选项.
        auto *kind = new QComboBox(&form);
        kind->setObjectName(QStringLiteral("cbx类别"));
        kind->addItems({QStringLiteral("车位")});
        auto *flag = new QCheckBox(&form);
        flag->setObjectName(QStringLiteral("chb状态"));
        auto *row = new QHBoxLayout;
        auto *inner = new QLineEdit;
        inner->setObjectName(QStringLiteral("line选项"));
        row->addWidget(inner);
        form.customWidgets.insert(QStringLiteral("类别"), kind);
        form.customWidgets.insert(QStringLiteral("状态"), flag);
        form.customLayouts.insert(QStringLiteral("选项"), row);
        form.buildForm();
        QCOMPARE(form.columnNameOf(kind), QStringLiteral("类别"));
        // The line edit inside the custom layout is bound to no column, and 选项 is absent from the
        // statement below.
        QCOMPARE(form.columnNameOf(inner), QString());
        QVERIFY(form.columnWidgets.contains(kind));

        form.findChild<QLineEdit *>(QStringLiteral("line编号"))->setText(QStringLiteral("N-2"));
        const QString sql = form.insertSql();
        QVERIFY(sql.contains(QStringLiteral("`类别`='车位'")));
        QVERIFY(!sql.contains(QStringLiteral("`选项`")));
        // The unknown check box does not stop the statement from being built; it is only reported
        // in messageText.
        QCOMPARE(form.messageText, QStringLiteral("不能识别chb状态控件，生成保存语句可能错误。"));

        // A combo with no choice leaves its column out of the statement.
        kind->setCurrentIndex(-1);
        QVERIFY(!form.insertSql().contains(QStringLiteral("`类别`")));

        form.findChild<QSpinBox *>(QStringLiteral("sbx数量"))->setValue(9);
        // myClearLineEdit empties every line edit, the one in the custom layout too, and leaves
        // the spin box at 9.
        form.myClearLineEdit();
        QCOMPARE(form.findChild<QLineEdit *>(QStringLiteral("line编号"))->text(), QString());
        QCOMPARE(inner->text(), QString());
        QCOMPARE(form.findChild<QSpinBox *>(QStringLiteral("sbx数量"))->value(), 9);
    }

    // ---- the schema reader itself ----

    void columnDefaults_data()
    {
        QTest::addColumn<QVariant>("raw");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("literal");
        // A null string (no default) and the bare word NULL both mean no default; only the quoted
        // 'NULL' is the text NULL.
        QTest::newRow("no default") << QVariant(QVariant::String) << int(ColumnSchema::NoDefault) << "";
        QTest::newRow("NULL") << QVariant("NULL") << int(ColumnSchema::NoDefault) << "";
        QTest::newRow("quoted text") << QVariant("'Y'") << int(ColumnSchema::LiteralDefault) << "Y";
        // Doubled quotes inside a quoted default become one. Numbers are kept as written, e.g.
        // "0.50" stays "0.50".
        QTest::newRow("doubled quote") << QVariant("'x''y'") << int(ColumnSchema::LiteralDefault) << "x'y";
        QTest::newRow("the text NULL") << QVariant("'NULL'") << int(ColumnSchema::LiteralDefault) << "NULL";
        QTest::newRow("empty text") << QVariant("''") << int(ColumnSchema::LiteralDefault) << "";
        QTest::newRow("negative number") << QVariant("-5") << int(ColumnSchema::LiteralDefault) << "-5";
        QTest::newRow("decimal") << QVariant("0.50") << int(ColumnSchema::LiteralDefault) << "0.50";
        // Unquoted text that is not a number is an expression, even with quotes inside as in
        // concat('a','b'), and gives no literal text.
        QTest::newRow("expression") << QVariant("current_timestamp()") << int(ColumnSchema::ExpressionDefault) << "";
        QTest::newRow("expression with quotes") << QVariant("concat('a','b')") << int(ColumnSchema::ExpressionDefault) << "";
    }
    void columnDefaults()
    {
        QFETCH(QVariant, raw);
        QFETCH(int, kind);
        QFETCH(QString, literal);
        QString text;
        QCOMPARE(int(parseColumnDefault(raw, &text)), kind);
        QCOMPARE(text, literal);
    }

    void choiceValuesAndNameLists()
    {
        // Choice values are split at their quotes, not at commas. 'a,b' stays one value, 'it''s'
        // becomes it's, parentheses are kept, and an empty '' is a value of its own.
        QCOMPARE(parseChoiceValues(QStringLiteral("enum('是','否')")), (QStringList{"是", "否"}));
        QCOMPARE(parseChoiceValues(QStringLiteral("enum('Y','')")), (QStringList{"Y", ""}));
        QCOMPARE(parseChoiceValues(QStringLiteral("set('a,b','it''s','(x)')")), (QStringList{"a,b", "it's", "(x)"}));
        // Name lists may be quoted, or bare with spaces after the commas; both give the same
        // names.
        QCOMPARE(parseNameList(QStringLiteral("'房产编号','房产类型'")), (QStringList{"房产编号", "房产类型"}));
        QCOMPARE(parseNameList(QStringLiteral("房产编号, 登记日期")), (QStringList{"房产编号", "登记日期"}));
        // The backquote, space and parenthesis between the two names only separate them. The text
        // gives the pair of table and column.
        QCOMPARE(foreignKeyTarget(QStringLiteral("realtype` (`房产类型")), qMakePair(QStringLiteral("realtype"), QStringLiteral("房产类型")));
    }
};

VARNEK_TEST_MAIN(TestRowForm)
#include "tst_rowform.moc"
