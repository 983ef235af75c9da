#pragma once
// Frame that turns the columns of one table into a form: one row per column, labelled with
// the column's name, whose field follows from the column's type (combo box for enumerations
// and foreign keys, spin box over the column's own integer range, nullable date edit for
// dates, line edit for everything else), with the column's comment as tooltip and its declared
// constant default as start value. Fields are found by object name: "cbx", "sbx", "date" or
// "line" followed by the column name.
//
// loadRecord() shows one row; insertSql() / insertStatement() give the INSERT that writes the
// form back. Values are kept intact both ways: NULL empties a field and an empty field of a
// nullable column is written as NULL; an empty field whose column has a default (a constant or
// an expression such as current_timestamp()) is left out so the server applies it; dates are
// written as yyyy-MM-dd whatever the display format.
#include "foundation/mytools.h"
#include "foundation/tableschema.h"

#include <QFrame>
#include <QList>
#include <QMap>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

class QFormLayout;
class QLayout;

class MyEditTableByFormView : public QFrame
{
    Q_OBJECT
public:
    MyEditTableByFormView(QWidget *parent, QString tableName);
    ~MyEditTableByFormView() override;

    QString tableName;
    // Columns left out of the form, as an SQL list text: '房产编号','房产类型'.
    QString excludedColumns;
    bool skipPrimaryKey = false;    // primary-key columns get no row (unless custom)
    bool loadForeignKeys = true;    // foreign-key columns become combo boxes of the references
    QMap<QString, QWidget *> customWidgets;   // column -> the owner's field widget
    QMap<QString, QLayout *> customLayouts;   // column -> the owner's field layout
    QFormLayout *fl = nullptr;
    QList<QWidget *> keyColumnWidgets;   // generated fields of primary-key columns
    QList<QWidget *> columnWidgets;      // the other generated fields and the custom widgets
    QList<ColumnSchema> tableColumns;    // the table's columns, read by buildForm()
    // Notes of insertSql() about fields it could not read ("不能识别…控件，生成保存语句可能错误。").
    QString messageText;

    void buildForm();

    // Loads the first row matching the condition into the fields. The condition's values
    // are bound: write "?" for each and give the values in order. False, with every field
    // left as it was, when no row matches or the query fails.
    bool loadRecord(const QString &whereCondition, const QVariantList &boundValues);
    // The same with a condition whose values are already written as literals (sqlLiteral()).
    bool loadRecord(QString whereCondition);
    // The fields' columns with the values the last loadRecord() read (empty when it read no
    // row): what an owner's save checks is still stored before it writes the form back.
    QSqlRecord loadedRecord() const { return m_loaded; }

    // "INSERT INTO table SET `col`=?,…" with the values of the form's fields; owners append
    // assignments and values of their own before executing it.
    SqlStatement insertStatement();
    // The same statement as text, every value written as a literal (sqlValueLiteral()).
    QString insertSql();

    // The form's fields as column -> value, as insertStatement() assigns them (for owners that
    // write an UPDATE or add assignments of their own).
    QList<QPair<QString, QVariant>> fieldAssignments() { return fieldValues(); }

    // The column of a field widget (its row label without the colon); empty for other widgets.
    QString columnNameOf(QWidget *field);

public slots:
    void myClearLineEdit();

private:
    const ColumnSchema *columnSchema(const QString &name) const;
    // The assignments of the fields: column name -> value (null for NULL).
    QList<QPair<QString, QVariant>> fieldValues();

    QSqlRecord m_loaded;
};
