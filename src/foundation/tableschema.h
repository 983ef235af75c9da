#pragma once
// What the server declares about a table's columns, read once and parsed for the schema-driven
// editors (editable tables and generated row forms): enumeration and set values, integer
// ranges, char lengths, nullability, keys, comments and the kind of each declared default.
// Also the few text helpers those editors share for SQL that must be handed on as text.
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "connection/sqlnames.h"   // tableIdentifier()

struct ColumnSchema
{
    enum DefaultKind {
        NoDefault,          // no default, or DEFAULT NULL
        LiteralDefault,     // a constant: defaultText holds its value
        ExpressionDefault   // an expression the server evaluates (current_timestamp() ...)
    };

    QString name;
    QString type;           // the declared type, e.g. "enum('是','否')", "int(11) unsigned"
    QString dataType;       // the bare type name, lower case: "enum", "int", "varchar" ...
    QString comment;
    bool nullable = false;
    bool primaryKey = false;
    DefaultKind defaultKind = NoDefault;
    QString defaultText;    // the literal default (unquoted); empty otherwise

    bool isEnum() const { return dataType == QLatin1String("enum"); }
    bool isSet() const { return dataType == QLatin1String("set"); }
    bool isDate() const { return dataType == QLatin1String("date"); }
    bool isInteger() const;
    // The values of an enum or set column, in declared order.
    QStringList choiceValues() const;
    // Declared length of char/varchar columns, else -1.
    int charLength() const;
    // Range of an integer column (tinyint .. bigint, signed or unsigned).
    qint64 minimum() const;
    qint64 maximum() const;
    // A non-empty constant default (what new rows and fields are preset with).
    bool hasLiteralValue() const { return defaultKind == LiteralDefault && !defaultText.isEmpty(); }
};

// The columns of `table` ("table" or "database.table") in declared order, on the default
// connection. Empty when the table cannot be read (*error says why).
QList<ColumnSchema> readTableSchema(const QString &table, QString *error = nullptr);

// The values of an "enum(...)" or "set(...)" type text, quotes and doubled quotes undone.
QStringList parseChoiceValues(const QString &columnType);

// Reads a COLUMN_DEFAULT of the server's column list (quoted literals, bare numbers, NULL,
// or an expression) into kind and value.
ColumnSchema::DefaultKind parseColumnDefault(const QVariant &columnDefault, QString *literal);

// Column names written as an SQL list ("'房产编号','房产类型'"), as owners of the row forms
// give them; bare names separated by commas are read as well.
QStringList parseNameList(const QString &listText);


// A foreign-key target as MyTools::getForeignKeys gives it ("realtype` (`房产类型") split into
// referenced table and column; empty parts when it cannot be read.
QPair<QString, QString> foreignKeyTarget(const QString &reference);

// The distinct values of a column (first column of SELECT DISTINCT), as text, in the order the
// server returns them; empty when the query fails.
QStringList distinctColumnValues(const QString &table, const QString &column);
