#pragma once
// Row filters and statements of the property lists, free of widgets: the property browser's
// statement (chosen columns, property types, a pattern anchored at the start of one column),
// its column and type choices, the bank-collection switch's filter and the fee-rate screen's
// type filter. Typed and stored texts are bound, or, where a table model takes its filter as
// text, written as literals by the connection's driver; column names go through sqlIdent.
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace RealtyFilters {

extern const QString CodeColumn;   // 房产编号, the column realty and customer are joined on

struct BrowserRequest {
    QStringList realtyColumns;     // the server's column list of realty
    QStringList customerColumns;   // the server's column list of customer
    QStringList selectedFields;    // the columns to show, in display order
    QStringList typeFilter;        // the property types to list; empty: no type condition
    QString searchColumn;          // the column the pattern applies to
    QString pattern;               // a regular expression matched from the column's start
};

struct Statement {
    bool ok = false;
    QString error;          // why nothing is to run
    QString sql;
    QVariantList values;    // bound in order
};

// SELECT the chosen columns FROM realty LEFT JOIN customer USING (房产编号), properties
// without a customer row included, ordered by property code. A search column that is not
// exactly a column of realty or customer, or a selected column that is neither, gives no
// statement.
Statement browserStatement(const BrowserRequest &request);

// The shown columns after a column box was ticked (appended at the end) or unticked (removed).
QStringList toggledFields(const QStringList &selected, const QString &column, bool checked);

// The type condition from the type boxes (text, ticked) in box order: all ticked -> empty (no
// condition), else the ticked texts; none ticked -> one empty text, which no type matches.
QStringList typeFilterFor(const QList<QPair<QString, bool>> &boxes);

// The bank-collection switch's filter text for a table model.
enum class BankChoice { None, On, Off, All };
QString bankChargeFilter(BankChoice choice, const QString &codePrefix);

// The fee-rate screen's filter text: the rows of one property type.
QString feeRateTypeFilter(const QString &type);

} // namespace RealtyFilters
