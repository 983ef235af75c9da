#include "connection/multirowinsert.h"

#include <QDate>
#include <QHash>
#include <QSqlQuery>
#include <QVariant>
#include <QVector>

namespace MultiRowInsert {

namespace {
const QString valuesWord = QStringLiteral(" VALUES ");

// The most bytes of a text sent through JSON_TABLE: the shortest TEXT column (TINYTEXT) holds
// that many, and the server cuts a longer text into a TEXT column from JSON_TABLE (modulo the
// column's size) where it refuses it bound.
constexpr int maxJsonTextBytes = 255;

qint64 utf8Bytes(const QString &text)
{
    qint64 n = 0;
    for (const QChar ch : text) {
        const ushort u = ch.unicode();
        n += u < 0x80 ? 1 : u < 0x800 ? 2 : ch.isSurrogate() ? 2 : 3;
    }
    return n;
}

qint64 valueBytes(const QVariant &value)
{
    constexpr qint64 perValue = 16;   // its type, length and null mark
    // Texts read in place: a copy of each value costs more than counting it.
    switch (value.userType()) {
    case QMetaType::QString: {
        const QString &text = *static_cast<const QString *>(value.constData());
        return text.isNull() ? perValue : perValue + utf8Bytes(text);
    }
    case QMetaType::QByteArray: {
        const QByteArray &bytes = *static_cast<const QByteArray *>(value.constData());
        return bytes.isNull() ? perValue : perValue + bytes.size();
    }
    default:
        return value.isNull() ? perValue : perValue + 16;
    }
}

qint64 valuesBytes(const QVariantList &values)
{
    qint64 n = 0;
    for (const QVariant &v : values)
        n += valueBytes(v);
    return n;
}

} // namespace

qint64 wireBytes(const SqlStatement &statement)
{
    return utf8Bytes(statement.sql) + valuesBytes(statement.values);
}

SqlStatementList fold(const SqlStatementList &inserts, int maxValues, qint64 maxBytes)
{
    SqlStatementList folded;
    QVector<qint64> bytes;   // of each statement in `folded`
    // For each text: the index in `folded` of the statement that still takes rows.
    QHash<QString, int> open;
    for (const SqlStatement &s : inserts) {
        const int at = s.sql.indexOf(valuesWord);
        if (at < 0) {
            folded << s;
            bytes << 0;
            continue;
        }
        const auto it = open.constFind(s.sql);
        if (it != open.constEnd()) {
            SqlStatement &target = folded[it.value()];
            const QStringRef tuple = s.sql.midRef(at + valuesWord.size());
            const qint64 more = 1 + utf8Bytes(tuple.toString()) + valuesBytes(s.values);
            if (target.values.size() + s.values.size() <= maxValues && bytes.at(it.value()) + more <= maxBytes) {
                target.sql += QLatin1Char(',');
                target.sql += tuple;
                target.values += s.values;
                bytes[it.value()] += more;
                continue;
            }
        }
        open.insert(s.sql, folded.size());
        folded << s;
        bytes << wireBytes(s);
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
    text = text.mid(1, text.size() - 2);
    QString item;
    int depth = 0;
    QChar quote;
    for (int i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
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
        item += ch;
    }
    items << item.trimmed();
    return items;
}

// Appends a value to a JSON array as a JSON string (or null); false when it cannot go as text
// that the server reads back unchanged. *longest: the longest text so far; *bytes grows by the
// bytes appended, in UTF-8.
bool appendJson(QString *json, const QVariant &value, int *longest, qint64 *bytes)
{
    if (value.isNull()) {
        *json += QLatin1String("null");
        *bytes += 4;
        return true;
    }
    QString converted;
    const QString *text = &converted;
    switch (value.userType()) {
    case QMetaType::QString:
        text = static_cast<const QString *>(value.constData());   // read in place, not copied
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        converted = value.toString();
        break;
    case QMetaType::QDate:
        if (!value.toDate().isValid())
            return false;
        converted = value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
        break;
    default:
        return false;
    }
    // One pass over the text: its bytes in UTF-8 (a longer text than a JSON_TABLE column may
    // take stops it) and whether it needs escapes.
    qint64 textBytes = 0;
    bool plain = true;
    for (const QChar ch : *text) {
        const ushort u = ch.unicode();
        if (u < 0x80) {
            ++textBytes;
            if (u < 0x20 || u == '"' || u == '\\')
                plain = false;
        } else if (u < 0x800) {
            textBytes += 2;
        } else if (ch.isSurrogate()) {
            textBytes += 2;
            plain = false;
        } else {
            textBytes += 3;
        }
        if (textBytes > maxJsonTextBytes)
            return false;
    }
    *longest = qMax(*longest, int(text->size()));
    *json += QLatin1Char('"');
    // Most texts need no escape and go in whole.
    if (plain) {
        *json += *text;
        *json += QLatin1Char('"');
        *bytes += textBytes + 2;
        return true;
    }
    for (int i = 0; i < text->size(); ++i) {
        const QChar ch = text->at(i);
        if (ch.isHighSurrogate() && i + 1 < text->size() && text->at(i + 1).isLowSurrogate()) {
            *json += ch;
            *json += text->at(++i);
        } else if (ch.isSurrogate()) {
            return false;
        } else if (ch == QLatin1Char('"') || ch == QLatin1Char('\\')) {
            *json += QLatin1Char('\\');
            *json += ch;
            ++textBytes;
        } else if (ch.unicode() < 0x20) {
            *json += QStringLiteral("\\u%1").arg(ch.unicode(), 4, 16, QLatin1Char('0'));
            textBytes += 5;
        } else {
            *json += ch;
        }
    }
    *json += QLatin1Char('"');
    *bytes += textBytes + 2;
    return true;
}

// jsonRows() on rows given by address (a group's rows of one text are not copied out of it).
bool jsonDocuments(const QVector<const SqlStatement *> &rows, qint64 maxBytes, SqlStatementList *statements)
{
    statements->clear();
    if (rows.isEmpty())
        return false;
    const QString &sql = rows.first()->sql;
    const int at = sql.indexOf(valuesWord);
    if (at < 0)
        return false;
    const QStringList items = rowItems(sql.mid(at + valuesWord.size()));
    QStringList select;
    int count = 0;
    for (const QString &item : items) {
        if (item == QLatin1String("?"))
            select << QStringLiteral("j.`v%1`").arg(count++);
        else
            select << item;
    }
    if (count == 0)
        return false;
    // The statement around a document: its text, and the columns (a few dozen bytes each).
    const qint64 head = utf8Bytes(sql) + 64 * qint64(count) + 64;
    QVector<int> longest(count, 0), rowLongest(count, 0);
    QString json, row;
    qint64 jsonBytes = 0;
    auto finish = [&] {
        json += QLatin1Char(']');
        // Each column a string column as long as its longest text (never shorter: a text is
        // never cut), which the server handles faster than a long text.
        QStringList columns;
        for (int v = 0; v < count; ++v)
            columns << QStringLiteral("`v%1` VARCHAR(%2) CHARACTER SET utf8mb4 PATH '$[%1]'").arg(v).arg(qMax(1, longest.at(v)));
        *statements << SqlStatement(QStringLiteral("%1 SELECT %2 FROM JSON_TABLE(?, '$[*]' COLUMNS (%3)) AS j")
                                        .arg(sql.left(at), select.join(QLatin1Char(',')), columns.join(QLatin1Char(','))),
                                    {json});
        json.clear();
        jsonBytes = 0;
        longest.fill(0);
    };
    for (const SqlStatement *one : rows) {
        if ((one->sql.constData() != sql.constData() && one->sql != sql) || one->values.size() != count)
            return false;
        row.resize(0);   // keeps its room for the next row
        row += QLatin1Char('[');
        rowLongest.fill(0);
        qint64 rowBytes = 3;   // the brackets, and the comma or bracket before the row
        for (int v = 0; v < count; ++v) {
            if (v) {
                row += QLatin1Char(',');
                ++rowBytes;
            }
            if (!appendJson(&row, one->values.at(v), &rowLongest[v], &rowBytes))
                return false;
        }
        row += QLatin1Char(']');
        if (head + rowBytes + 2 > maxBytes)
            return false;   // one row alone is too large
        if (!json.isEmpty() && head + jsonBytes + rowBytes + 1 > maxBytes)
            finish();
        json += json.isEmpty() ? QLatin1Char('[') : QLatin1Char(',');
        json += row;
        jsonBytes += rowBytes;
        for (int v = 0; v < count; ++v)
            longest[v] = qMax(longest.at(v), rowLongest.at(v));
    }
    finish();
    return true;
}

} // namespace

bool jsonRows(const SqlStatementList &rows, SqlStatement *statement)
{
    SqlStatementList statements;
    if (!jsonRows(rows, std::numeric_limits<qint64>::max(), &statements) || statements.size() != 1)
        return false;
    *statement = statements.first();
    return true;
}

bool jsonRows(const SqlStatementList &rows, qint64 maxBytes, SqlStatementList *statements)
{
    QVector<const SqlStatement *> addresses;
    addresses.reserve(rows.size());
    for (const SqlStatement &s : rows)
        addresses << &s;
    return jsonDocuments(addresses, maxBytes, statements);
}

QString columnOfValue(const QString &insert, int index)
{
    const int at = insert.indexOf(valuesWord);
    if (at < 0)
        return QString();
    const int close = insert.lastIndexOf(QLatin1Char(')'), at);
    int open = -1;
    for (int i = insert.indexOf(QLatin1Char('(')); i >= 0 && i < close; i = insert.indexOf(QLatin1Char('('), i + 1)) {
        open = i;
        break;
    }
    if (open < 0 || close < open)
        return QString();
    const QStringList columns = rowItems(insert.mid(open, close - open + 1));
    const QStringList items = rowItems(insert.mid(at + valuesWord.size()));
    int seen = -1;
    for (int i = 0; i < items.size() && i < columns.size(); ++i) {
        if (items.at(i) == QLatin1String("?") && ++seen == index) {
            QString name = columns.at(i);
            if (name.startsWith(QLatin1Char('`')) && name.endsWith(QLatin1Char('`')) && name.size() >= 2)
                name = name.mid(1, name.size() - 2).replace(QStringLiteral("``"), QStringLiteral("`"));
            return name;
        }
    }
    return QString();
}

namespace {

// The rows of one text (given by address) as bulk executions of the text, each of at most
// maxBytes (wireBytes()); false when they cannot go so: a text not of the form "INSERT INTO …
// VALUES (…)" with a "?" for every value, or a value that cannot go as text.
bool bulkSteps(const QVector<const SqlStatement *> &rows, qint64 maxBytes, std::vector<PreparedGroup::Step> *steps)
{
    steps->clear();
    const QString &sql = rows.first()->sql;
    const int at = sql.indexOf(valuesWord);
    if (at < 0)
        return false;
    const int count = rows.first()->values.size();
    if (count == 0 || rowItems(sql.mid(at + valuesWord.size())).count(QStringLiteral("?")) != count)
        return false;
    const qint64 head = utf8Bytes(sql);
    qint64 bytes = 0;
    for (const SqlStatement *one : rows) {
        if ((one->sql.constData() != sql.constData() && one->sql != sql) || one->values.size() != count)
            return false;
        const qint64 rowBytes = valuesBytes(one->values);
        if (steps->empty() || head + bytes + rowBytes > maxBytes) {
            steps->push_back({SqlStatement(sql), BulkInsert::Rows(count)});
            bytes = 0;
        }
        if (!steps->back().bulk.append(one->values))
            return false;
        bytes += rowBytes;
    }
    return true;
}

} // namespace

qint64 statementBudget(TxContext &tx)
{
    if (!tx.exec(QStringLiteral("SELECT @@max_allowed_packet")) || !tx.query().next())
        return 0;
    const qint64 packet = tx.query().value(0).toLongLong();
    return packet > 2 * packetOverhead ? packet - packetOverhead : packet / 2;
}

bool bulkAvailable(TxContext &tx)
{
    return BulkInsert::available(tx.database());
}

PreparedGroup prepareGroup(const SqlStatementList &inserts, qint64 budget, bool bulk)
{
    PreparedGroup out;
    // A row the server cannot take in one packet would end the connection: named, not sent.
    // The rows of one text share it: its bytes are counted once.
    const QChar *countedText = nullptr;
    qint64 textBytes = 0;
    for (int i = 0; i < inserts.size(); ++i) {
        const SqlStatement &s = inserts.at(i);
        if (s.sql.constData() != countedText) {
            countedText = s.sql.constData();
            textBytes = utf8Bytes(s.sql);
        }
        const qint64 bytes = textBytes + valuesBytes(s.values);
        if (bytes <= budget)
            continue;
        int largest = 0;
        for (int v = 1; v < s.values.size(); ++v)
            if (valueBytes(s.values.at(v)) > valueBytes(s.values.at(largest)))
                largest = v;
        out.tooLarge = true;
        out.oversized = Oversized{i, columnOfValue(s.sql, largest), bytes, budget + packetOverhead};
        return out;
    }
    // The rows by text, each text where its first row stood (by address: the rows are not
    // copied).
    QVector<QVector<const SqlStatement *>> texts;
    QHash<QString, int> textAt;
    for (const SqlStatement &s : inserts) {
        // Rows of one text mostly follow each other, sharing the text itself.
        if (!texts.isEmpty() && texts.last().last()->sql.constData() == s.sql.constData()) {
            texts.last() << &s;
            continue;
        }
        const auto it = textAt.constFind(s.sql);
        if (it != textAt.constEnd()) {
            texts[it.value()] << &s;
            continue;
        }
        textAt.insert(s.sql, texts.size());
        texts << QVector<const SqlStatement *>{&s};
    }
    std::vector<PreparedGroup::Step> bulkRows;
    for (const QVector<const SqlStatement *> &rows : qAsConst(texts)) {
        if (bulk && bulkSteps(rows, budget, &bulkRows)) {
            for (PreparedGroup::Step &step : bulkRows)
                out.steps.push_back(std::move(step));
            continue;
        }
        SqlStatementList statements;
        if (!rows.first()->sql.contains(valuesWord) || !jsonDocuments(rows, budget, &statements)) {
            SqlStatementList copies;
            for (const SqlStatement *s : rows)
                copies << *s;
            statements = fold(copies, maxBoundValues, budget);
        }
        for (const SqlStatement &statement : qAsConst(statements))
            out.steps.push_back({statement, BulkInsert::Rows()});
    }
    return out;
}

GroupResult runGroup(TxContext &tx, const PreparedGroup &group, const QString &savepoint, Oversized *oversized)
{
    if (group.tooLarge) {
        // Nothing of the group is sent.
        if (oversized)
            *oversized = group.oversized;
        return GroupResult::TooLarge;
    }
    if (!tx.exec(QStringLiteral("SAVEPOINT ") + savepoint))
        return GroupResult::Failed;
    for (const PreparedGroup::Step &step : group.steps) {
        if (step.bulk.rowCount() > 0 ? tx.execBulk(step.statement.sql, step.bulk) : tx.exec(step.statement))
            continue;
        if (tx.ended() || !tx.exec(QStringLiteral("ROLLBACK TO SAVEPOINT ") + savepoint))
            return GroupResult::Failed;
        return GroupResult::Undone;
    }
    return GroupResult::Written;
}

GroupResult writeGroup(TxContext &tx, const SqlStatementList &inserts, const QString &savepoint, Oversized *oversized)
{
    const qint64 budget = statementBudget(tx);
    if (budget <= 0)
        return GroupResult::Failed;
    return runGroup(tx, prepareGroup(inserts, budget, bulkAvailable(tx)), savepoint, oversized);
}

} // namespace MultiRowInsert
