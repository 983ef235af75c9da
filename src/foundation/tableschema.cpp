/*
 * Reads a table's columns from information_schema on the default connection into ColumnSchema
 * records. The methods of those records then derive choice values, char lengths and integer ranges
 * from the type and dataType fields. One quote reader undoes quoting for enum and set values,
 * quoted defaults and quoted name lists.
 */
#include "foundation/tableschema.h"

#include "connection/sqlnames.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <limits>

namespace {

// Reads quoted texts ('...' with '' or \' inside, "..." or `...`) from `text`, starting at
// each quote; used for enum/set values and name lists.
QStringList quotedTexts(const QString &text)
{
    // Text outside quotes is skipped, so separators such as commas never reach the result; e.g.
    // 'a''b','c' gives a'b and c.
    QStringList values;
    int i = 0;
    const int n = text.size();
    while (i < n) {
        const QChar quote = text.at(i);
        if (quote != QLatin1Char('\'') && quote != QLatin1Char('"') && quote != QLatin1Char('`')) {
            ++i;
            continue;
        }
        QString value;
        ++i;
        while (i < n) {
            const QChar c = text.at(i);
            // A backslash copies the next character as is, except inside backticks; a backslash at
            // the very end stays as an ordinary character.
            if (c == QLatin1Char('\\') && quote != QLatin1Char('`') && i + 1 < n) {
                value += text.at(i + 1);
                i += 2;
                continue;
            }
            if (c == quote) {
                if (i + 1 < n && text.at(i + 1) == quote) {
                    value += quote;
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            value += c;
            ++i;
        }
        // An unclosed quote still yields what was read up to the end of the text.
        values << value;
    }
    return values;
}

} // namespace

bool ColumnSchema::isInteger() const
{
    static const QStringList ints = {QStringLiteral("tinyint"), QStringLiteral("smallint"),
                                     QStringLiteral("mediumint"), QStringLiteral("int"),
                                     QStringLiteral("integer"), QStringLiteral("bigint")};
    return ints.contains(dataType);
}

QStringList ColumnSchema::choiceValues() const
{
    return (isEnum() || isSet()) ? parseChoiceValues(type) : QStringList();
}

int ColumnSchema::charLength() const
{
    // Matches case-sensitively at the start of the declared type: varchar(20) gives 20, while text
    // or char without a length gives -1.
    static const QRegularExpression charType(QStringLiteral("^(?:var)?char\\((\\d+)\\)"));
    const QRegularExpressionMatch m = charType.match(type);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

namespace {
// Any type not listed, int and integer included, counts as 32 bits.
int integerBits(const QString &dataType)
{
    if (dataType == QLatin1String("tinyint"))
        return 8;
    if (dataType == QLatin1String("smallint"))
        return 16;
    if (dataType == QLatin1String("mediumint"))
        return 24;
    if (dataType == QLatin1String("bigint"))
        return 64;
    return 32;
}
bool isUnsigned(const QString &type)
{
    return type.contains(QLatin1String("unsigned"), Qt::CaseInsensitive);
}
} // namespace

qint64 ColumnSchema::minimum() const
{
    if (!isInteger() || isUnsigned(type))
        return 0;
    const int bits = integerBits(dataType);
    // bigint takes the type's own minimum because shifting 1 by 63 would overflow; tinyint gives
    // -(1 << 7) = -128.
    return bits == 64 ? std::numeric_limits<qint64>::min() : -(qint64(1) << (bits - 1));
}

qint64 ColumnSchema::maximum() const
{
    if (!isInteger())
        return 0;
    const int bits = integerBits(dataType);
    if (bits == 64)
        return std::numeric_limits<qint64>::max();   // unsigned bigint beyond this is not kept
    // Unsigned smallint gives (1 << 16) - 1 = 65535, signed smallint (1 << 15) - 1 = 32767.
    return isUnsigned(type) ? (qint64(1) << bits) - 1 : (qint64(1) << (bits - 1)) - 1;
}

QStringList parseChoiceValues(const QString &columnType)
{
    // Reads between the first '(' and the last ')': enum('a','b') gives a and b; no such pair
    // gives an empty list.
    const int open = columnType.indexOf(QLatin1Char('('));
    const int close = columnType.lastIndexOf(QLatin1Char(')'));
    if (open < 0 || close <= open)
        return QStringList();
    return quotedTexts(columnType.mid(open + 1, close - open - 1));
}

ColumnSchema::DefaultKind parseColumnDefault(const QVariant &columnDefault, QString *literal)
{
    literal->clear();
    if (columnDefault.isNull())
        return ColumnSchema::NoDefault;
    const QString text = columnDefault.toString();
    if (text.isEmpty() || text.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0)
        return ColumnSchema::NoDefault;
    // Only a value wrapped in single quotes is unquoted, taking its first quoted piece: 'it''s'
    // gives it's; the size check rejects a lone quote.
    if (text.startsWith(QLatin1Char('\'')) && text.endsWith(QLatin1Char('\'')) && text.size() >= 2) {
        const QStringList parts = quotedTexts(text);
        *literal = parts.value(0);
        return ColumnSchema::LiteralDefault;
    }
    // Bare numbers such as -1.5, .5 or 3e2 are literals; 5. does not match and counts as an
    // expression.
    static const QRegularExpression number(QStringLiteral("^[-+]?[0-9]*\\.?[0-9]+(?:[eE][-+]?[0-9]+)?$"));
    if (number.match(text).hasMatch()) {
        *literal = text;
        return ColumnSchema::LiteralDefault;
    }
    return ColumnSchema::ExpressionDefault;
}

QList<ColumnSchema> readTableSchema(const QString &table, QString *error)
{
    QList<ColumnSchema> columns;
    // `db`.`t` gives schema db and name t; without a dot, or with one at the start, the whole text
    // is the name.
    QString plain = table;
    plain.remove(QLatin1Char('`'));
    const int dot = plain.indexOf(QLatin1Char('.'));
    const QString schema = dot > 0 ? plain.left(dot) : QString();
    const QString name = dot > 0 ? plain.mid(dot + 1) : plain;

    QSqlQuery q(QSqlDatabase::database());
    q.prepare(QStringLiteral(
        "SELECT COLUMN_NAME, COLUMN_TYPE, DATA_TYPE, IS_NULLABLE, COLUMN_KEY, COLUMN_DEFAULT, "
        "COLUMN_COMMENT FROM information_schema.COLUMNS "
        "WHERE TABLE_SCHEMA = COALESCE(?, DATABASE()) AND TABLE_NAME = ? ORDER BY ORDINAL_POSITION"));
    // An empty schema binds a null string, so COALESCE falls back to the connection's current
    // database.
    q.addBindValue(schema.isEmpty() ? QVariant(QVariant::String) : QVariant(schema));
    q.addBindValue(name);
    if (!q.exec()) {
        if (error)
            *error = q.lastError().text();
        return columns;
    }
    while (q.next()) {
        ColumnSchema c;
        c.name = q.value(0).toString();
        c.type = q.value(1).toString();
        c.dataType = q.value(2).toString().toLower();
        c.nullable = q.value(3).toString().compare(QLatin1String("YES"), Qt::CaseInsensitive) == 0;
        c.primaryKey = q.value(4).toString() == QLatin1String("PRI");
        c.defaultKind = parseColumnDefault(q.value(5), &c.defaultText);
        c.comment = q.value(6).toString();
        columns << c;
    }
    // A query that runs but returns no rows, such as for an unknown table, is reported as an error
    // too.
    if (columns.isEmpty() && error)
        *error = QStringLiteral("no columns: ") + table;
    return columns;
}

QStringList parseNameList(const QString &listText)
{
    // Any quote character switches to quoted reading; otherwise a, b,,c gives a, b and c.
    if (listText.contains(QLatin1Char('\'')) || listText.contains(QLatin1Char('"'))
        || listText.contains(QLatin1Char('`')))
        return quotedTexts(listText);
    QStringList names;
    for (const QString &part : listText.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString name = part.trimmed();
        if (!name.isEmpty())
            names << name;
    }
    return names;
}

QPair<QString, QString> foreignKeyTarget(const QString &reference)
{
    // realtype` (`x becomes realtype (x once backticks go, giving table realtype and column x; a
    // missing ')' leaves the rest as the column.
    QString plain = reference;
    plain.remove(QLatin1Char('`'));
    const int open = plain.indexOf(QLatin1Char('('));
    if (open < 0)
        return {};
    QString column = plain.mid(open + 1);
    const int close = column.indexOf(QLatin1Char(')'));
    if (close >= 0)
        column.truncate(close);
    return {plain.left(open).trimmed(), column.trimmed()};
}

QStringList distinctColumnValues(const QString &table, const QString &column)
{
    QStringList values;
    // Empty arguments skip the query; a failing query also returns an empty list, which looks the
    // same as a column with no values.
    if (table.isEmpty() || column.isEmpty())
        return values;
    QSqlQuery q(QSqlDatabase::database());
    if (!q.exec(QStringLiteral("SELECT DISTINCT ") + sqlIdent(column) + QStringLiteral(" FROM ")
                + tableIdentifier(table)))
        return values;
    while (q.next())
        values << q.value(0).toString();
    return values;
}
