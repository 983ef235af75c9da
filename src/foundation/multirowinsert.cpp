/*
 * Turns runs of single-row INSERT statements into far fewer statements. fold() appends the row
 * tuples of identical texts to the first statement of that text. jsonRows() instead packs every
 * row of one text into a JSON array bound to a single placeholder and read back through
 * JSON_TABLE. writeGroup() groups a batch by statement text, tries jsonRows() for each group and
 * falls back to fold(). It then runs the results under a savepoint, so a refused statement undoes
 * only the group. Both rewrites find the row part at the first " VALUES " in the text.
 */
#include "foundation/multirowinsert.h"

#include <QHash>
#include <QVector>

namespace MultiRowInsert {

namespace {
// The surrounding spaces are part of the match; only the first occurrence in a text is used to
// split head from row.
const QString valuesWord = QStringLiteral(" VALUES ");
} // namespace

SqlStatementList fold(const SqlStatementList &inserts, int maxValues)
{
    SqlStatementList folded;
    // For each text: the index in `folded` of the statement that still takes rows.
    QHash<QString, int> open;
    for (const SqlStatement &s : inserts) {
        const int at = s.sql.indexOf(valuesWord);
        if (at < 0) {
            folded << s;
            continue;
        }
        // Keyed by the original single-row text, not the growing folded text, so every later row
        // of that text still finds its statement.
        const auto it = open.constFind(s.sql);
        if (it != open.constEnd()) {
            SqlStatement &target = folded[it.value()];
            // Example with 3 values per row and maxValues 65535: the statement takes 21845 rows
            // (65535 values); the next row would make 65538, so it starts a new statement.
            if (target.values.size() + s.values.size() <= maxValues) {
                target.sql += QLatin1Char(',');
                // Only what follows " VALUES " (the row's own tuple) is appended, giving "… VALUES
                // (a),(b)".
                target.sql += s.sql.midRef(at + valuesWord.size());
                target.values += s.values;
                continue;
            }
        }
        // When the open statement is full, its entry is overwritten: later rows of that text go to
        // the new statement, and the full one takes no more.
        open.insert(s.sql, folded.size());
        folded << s;
    }
    return folded;
}

namespace {

// The items of a row's parenthesised VALUES list, split at the commas outside quotes and
// parentheses, trimmed.
QStringList rowItems(const QString &tuple)
{
    QStringList items;
    QString text = tuple.trimmed();
    if (!text.startsWith(QLatin1Char('(')) || !text.endsWith(QLatin1Char(')')))
        return items;
    // Text not wrapped in parentheses gives an empty list, which jsonRows rejects because it finds
    // no placeholder.
    text = text.mid(1, text.size() - 2);
    QString item;
    int depth = 0;
    QChar quote;
    for (int i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        // Inside quotes, commas and parentheses are plain characters until the same quote char
        // comes again; a doubled quote closes and at once reopens, so the text stays quoted.
        if (!quote.isNull()) {
            if (ch == quote)
                quote = QChar();
        } else if (ch == QLatin1Char('\'') || ch == QLatin1Char('"') || ch == QLatin1Char('`')) {
            quote = ch;
        } else if (ch == QLatin1Char('(')) {
            ++depth;
        } else if (ch == QLatin1Char(')')) {
            --depth;
        } else if (ch == QLatin1Char(',') && depth == 0) {
            items << item.trimmed();
            item.clear();
            continue;
        }
        // Quotes and parentheses are kept in the item, so a literal keeps its exact text; only the
        // splitting commas are dropped.
        item += ch;
    }
    items << item.trimmed();
    return items;
}

// Appends a value to a JSON array as a JSON string (or null); false when it cannot go as text
// that the server reads back unchanged. *longest: the longest text so far.
bool appendJson(QString *json, const QVariant &value, int *longest)
{
    // A null of any type becomes JSON null and does not count toward the column's longest text.
    if (value.isNull()) {
        *json += QLatin1String("null");
        return true;
    }
    QString text;
    switch (value.type()) {
    case QVariant::String:
        text = value.toString();
        break;
    case QVariant::Int:
    case QVariant::UInt:
    case QVariant::LongLong:
    case QVariant::ULongLong:
        // Integers go as their decimal text, to be converted by the server like any bound text.
        text = value.toString();
        break;
    case QVariant::Date:
        // An invalid date cannot be written as yyyy-MM-dd, so the whole group falls back to bound
        // rows.
        if (!value.toDate().isValid())
            return false;
        text = value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
        break;
    // Doubles, booleans, date-times and every other type are refused rather than risk a text that
    // reads back differently.
    default:
        return false;
    }
    *longest = qMax(*longest, int(text.size()));
    *json += QLatin1Char('"');
    // Most texts need no escape and go in whole.
    bool plain = true;
    for (const QChar ch : qAsConst(text)) {
        // A quick scan: a control character, a quote, a backslash or any surrogate half sends the
        // text to the escaping loop below. A valid pair also goes there and is kept.
        if (ch.unicode() < 0x20 || ch == QLatin1Char('"') || ch == QLatin1Char('\\') || ch.isSurrogate()) {
            plain = false;
            break;
        }
    }
    if (plain) {
        *json += text;
        *json += QLatin1Char('"');
        return true;
    }
    for (int i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        // A complete surrogate pair is copied whole. A lone half makes the call return false with
        // json half written; jsonRows then drops json along with the statement.
        if (ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            *json += ch;
            *json += text.at(++i);
        } else if (ch.isSurrogate()) {
            return false;
        } else if (ch == QLatin1Char('"') || ch == QLatin1Char('\\')) {
            *json += QLatin1Char('\\');
            *json += ch;
        } else if (ch.unicode() < 0x20) {
            *json += QStringLiteral("\\u%1").arg(ch.unicode(), 4, 16, QLatin1Char('0'));
        } else {
            *json += ch;
        }
    }
    *json += QLatin1Char('"');
    return true;
}

} // namespace

bool jsonRows(const SqlStatementList &rows, SqlStatement *statement)
{
    if (rows.isEmpty())
        return false;
    const QString &sql = rows.first().sql;
    const int at = sql.indexOf(valuesWord);
    if (at < 0)
        return false;
    // Items come from the first row's text only; every other row must carry that exact text, which
    // the row loop checks.
    const QStringList items = rowItems(sql.mid(at + valuesWord.size()));
    QStringList select;
    int count = 0;
    for (const QString &item : items) {
        // Each placeholder becomes the next JSON column and each literal stays as written.
        // Example: VALUES (?, 0, ?) gives the select list j.`v0`,0,j.`v1` and a count of 2.
        if (item == QLatin1String("?"))
            select << QStringLiteral("j.`v%1`").arg(count++);
        else
            select << item;
    }
    // A text without any placeholder has nothing to bind per row, so it is left to fold().
    if (count == 0)
        return false;
    QVector<int> longest(count, 0);
    QString json;
    // A rough preallocation of 16 characters per cell, to limit reallocations while the array
    // grows.
    json.reserve(rows.size() * count * 16);
    json += QLatin1Char('[');
    for (int r = 0; r < rows.size(); ++r) {
        const SqlStatement &row = rows.at(r);
        // Comparing the data pointers first skips the full text comparison when rows share one
        // implicitly shared string. A row with another text, or with a value count other than the
        // placeholder count, refuses the whole group.
        if ((row.sql.constData() != sql.constData() && row.sql != sql) || row.values.size() != count)
            return false;
        json += r ? QStringLiteral(",[") : QStringLiteral("[");
        for (int v = 0; v < row.values.size(); ++v) {
            if (v)
                json += QLatin1Char(',');
            // longest[v] follows column v across all rows, so the column type fits the widest
            // cell.
            if (!appendJson(&json, row.values.at(v), &longest[v]))
                return false;
        }
        json += QLatin1Char(']');
    }
    json += QLatin1Char(']');
    // Each column a string column as long as its longest text (never shorter: a text is never
    // cut), which the server handles faster than a long text; a long text where it is long.
    QStringList columns;
    // Example: longest text 12 gives VARCHAR(12); only nulls or empty texts give VARCHAR(1)
    // through qMax; 256 or more gives LONGTEXT. sql.left(at) keeps "INSERT INTO t (…)", and the
    // whole array is the one bound value.
    for (int v = 0; v < count; ++v)
        columns << QStringLiteral("`v%1` %2 CHARACTER SET utf8mb4 PATH '$[%1]'")
                       .arg(v)
                       .arg(longest.at(v) <= 255 ? QStringLiteral("VARCHAR(%1)").arg(qMax(1, longest.at(v)))
                                                   : QStringLiteral("LONGTEXT"));
    *statement = SqlStatement(QStringLiteral("%1 SELECT %2 FROM JSON_TABLE(?, '$[*]' COLUMNS (%3)) AS j")
                                  .arg(sql.left(at), select.join(QLatin1Char(',')), columns.join(QLatin1Char(','))),
                              {json});
    return true;
}

GroupResult writeGroup(TxContext &tx, const SqlStatementList &inserts, const QString &savepoint)
{
    // The savepoint is set before anything is written, so a refusal rolls back only this group's
    // rows.
    if (!tx.exec(QStringLiteral("SAVEPOINT ") + savepoint))
        return GroupResult::Failed;
    // The rows by text, each text where its first row stood.
    QList<SqlStatementList> texts;
    QHash<QString, int> textAt;
    // Groups keep the order of their first row, and rows keep their order within a group. The
    // data-pointer check catches consecutive rows cheaply; other texts are looked up in the hash.
    for (const SqlStatement &s : inserts) {
        // Rows of one text mostly follow each other, sharing the text itself.
        if (!texts.isEmpty() && texts.last().last().sql.constData() == s.sql.constData()) {
            texts.last() << s;
            continue;
        }
        const auto it = textAt.constFind(s.sql);
        if (it != textAt.constEnd()) {
            texts[it.value()] << s;
            continue;
        }
        textAt.insert(s.sql, texts.size());
        texts << SqlStatementList{s};
    }
    SqlStatementList statements;
    for (const SqlStatementList &rows : qAsConst(texts)) {
        SqlStatement one;
        // A group that jsonRows refuses goes through fold(), which still splits at the bind limit.
        if (rows.first().sql.contains(valuesWord) && jsonRows(rows, &one))
            statements << one;
        else
            statements << fold(rows);
    }
    for (const SqlStatement &s : qAsConst(statements)) {
        if (tx.exec(s))
            continue;
        // When tx reports the transaction ended, or the rollback itself fails, nothing can be
        // redone here. Otherwise the group is undone and the remaining statements are not run.
        if (tx.ended() || !tx.exec(QStringLiteral("ROLLBACK TO SAVEPOINT ") + savepoint))
            return GroupResult::Failed;
        return GroupResult::Undone;
    }
    return GroupResult::Written;
}

} // namespace MultiRowInsert
