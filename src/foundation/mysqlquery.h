#pragma once
// A query on the default connection that also copies its result into a QTableWidget with the
// formatting of the models: money with two decimals and digit grouping, blank zeros, fixed
// alignments and read-only (optionally shaded) columns.
#include <QColor>
#include <QMap>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

class QTableWidget;

class MySqlQuery : public QSqlQuery
{
public:
    MySqlQuery();
    ~MySqlQuery();

    QStringList columnLabels;        // column names of the last result loaded, in order
    QStringList &headerNames = columnLabels;   // the same list under its other name
    QColor background = QColor(QStringLiteral("#e3edf9"));   // shade of read-only columns
    bool showZero = false;           // false: a value whose text is "0" is shown blank
    bool insertAtTop = true;         // each row inserted at row 0 (result ends bottom-up)
    bool setHeaders = true;          // a fill sets the column count and header labels
    bool shadeReadOnly = false;      // read-only columns (and their headers) get background
    bool firstColumnAsRowHeader = false;   // first column fills the vertical header
    QString sql;                     // what the fill executes
    QVariantList boundValues;        // values for the "?" placeholders of sql, in order
    QMap<QString, int> columnAlignment;
    QMap<QString, int> columnDecimals;
    QStringList moneyColumns;        // two decimals, digit grouping, right-aligned
    QStringList readOnlyColumns;     // cells not editable
    QMap<int, QVariant> columnTypes; // a typed null value per result column of the last fill

    void setColumnAlignment(const QString &columnName, int alignment);
    void setColumnDecimals(const QString &columnName, int decimals);
    // Adds a name to readOnlyColumns unless it is there already (case-sensitive).
    void addColumnOnce(const QString &name);

    // Runs sql and adds its rows to the table. A failing statement adds no rows (with
    // setHeaders the table is left without columns), shows the translated error in a box
    // titled "错误" and returns false; lastError() keeps the error.
    bool fillTableWidget(QTableWidget *table);

private:
    MySqlQuery(const MySqlQuery &) = delete;
    MySqlQuery &operator=(const MySqlQuery &) = delete;
};
