/*
 * Small helpers: an MD5 of GB18030 text, a compact billing-period label, and column and
 * foreign-key details read on the default connection with SHOW statements.
 */
#include "foundation/dbtools.h"

#include "connection/sqlnames.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTextCodec>
#include <QVariant>

QString md5Hex(const QString &text)
{
    QTextCodec *codec = QTextCodec::codecForName("GB18030");
    // Without the GB18030 codec the UTF-8 bytes are hashed, which differs for non-ASCII text.
    const QByteArray bytes = codec ? codec->fromUnicode(text) : text.toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toUpper());
}

QString periodText(const QDate &from, const QDate &to)
{
    const QString a = from.toString(QStringLiteral("yyyyMM"));
    const QString b = to.toString(QStringLiteral("yyyyMM"));
    // Months 01 and 03 of one year give "yyyy01-03"; months in different years keep both full
    // "yyyyMM" values.
    if (a == b)
        return a;
    if (a.left(4) == b.left(4))
        return a + QLatin1Char('-') + b.right(2);
    return a + QLatin1Char('-') + b;
}

namespace {
// Leaves q on the column's row of SHOW FULL COLUMNS, where index 1 is the type and index 8 the
// comment.
bool firstColumnRow(const QString &table, const QString &field, QSqlQuery &q)
{
    q = QSqlQuery(QSqlDatabase::database());
    return q.exec(QStringLiteral("SHOW FULL COLUMNS FROM ") + tableIdentifier(table)
                  + QStringLiteral(" WHERE Field = ") + sqlLiteral(field))
        && q.next();
}
} // namespace

QMap<QString, QString> foreignKeysOf(const QString &table)
{
    QMap<QString, QString> keys;
    QSqlQuery q(QSqlDatabase::database());
    if (!q.exec(QStringLiteral("SHOW CREATE TABLE ") + tableIdentifier(table)) || !q.next())
        return keys;
    const QString create = q.value(1).toString();
    const int at = create.indexOf(QLatin1String(" FOREIGN KEY "));
    if (at < 0)
        return keys;
    static const QRegularExpression clause(
        QStringLiteral("FOREIGN KEY \\(`([^`]+)`\\) REFERENCES `(.*)`\\)"));
    // Each line is matched by itself; the greedy second group runs to the last "`)", so
    // "REFERENCES `t` (`id`)" yields "t` (`id". A key over several columns does not match and is
    // left out.
    const QStringList lines = create.mid(at + 1).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QRegularExpressionMatch m = clause.match(line);
        if (m.hasMatch())
            keys.insert(m.captured(1), m.captured(2));
    }
    return keys;
}

QString columnComment(const QString &table, const QString &field)
{
    QSqlQuery q;
    if (!firstColumnRow(table, field, q))
        return QString();
    return q.value(8).toString();
}

QString columnNote(const QString &table, const QString &field)
{
    QString note = columnComment(table, field).trimmed();
    if (note.isEmpty())
        return note;
    // A comment already starting with the field name and either a full-width or an ASCII colon
    // keeps it; others get the full-width colon.
    if (!note.startsWith(field + QStringLiteral("：")) && !note.startsWith(field + QLatin1Char(':')))
        note = field + QStringLiteral("：") + note;
    static const QString ends = QStringLiteral("。；！？.;!?");
    if (!ends.contains(note.at(note.size() - 1)))
        note += QStringLiteral("。");
    return note;
}

int columnLength(const QString &table, const QString &field)
{
    QSqlQuery q;
    if (!firstColumnRow(table, field, q))
        return -1;
    // "varchar(40)" gives 40 and "char(8)" gives 8; "int(11)" does not match and gives -1.
    static const QRegularExpression charType(QStringLiteral("^(?:var)?char\\((\\d+)\\)"));
    const QRegularExpressionMatch m = charType.match(q.value(1).toString());
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

