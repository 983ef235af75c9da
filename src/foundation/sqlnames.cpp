#include "foundation/sqlnames.h"

#include <QSqlQuery>

QString sqlIdent(const QString &name)
{
    QString s = name;
    s.replace(QLatin1Char('`'), QStringLiteral("``"));
    return QLatin1Char('`') + s + QLatin1Char('`');
}

QString sqlIdent(const QString &db, const QString &table)
{
    return sqlIdent(db) + QLatin1Char('.') + sqlIdent(table);
}

QString tableIdentifier(const QString &table)
{
    QString plain = table;
    plain.remove(QLatin1Char('`'));
    const int dot = plain.indexOf(QLatin1Char('.'));
    if (dot > 0)
        return sqlIdent(plain.left(dot), plain.mid(dot + 1));
    return sqlIdent(plain);
}

QString likeEscape(const QString &text)
{
    QString out;
    out.reserve(text.size() + 4);
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

QString sqlLiteral(const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('\'');
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\': out += QStringLiteral("\\\\"); break;
        case '\'': out += QStringLiteral("\\'"); break;
        case 0: out += QStringLiteral("\\0"); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        case 26: out += QStringLiteral("\\Z"); break;
        default: out += c;
        }
    }
    out += QLatin1Char('\'');
    return out;
}

bool execBound(QSqlQuery &q, const QString &sql, const QVariantList &values)
{
    if (values.isEmpty())
        return q.exec(sql);
    if (!q.prepare(sql))
        return false;
    for (const QVariant &v : values)
        q.addBindValue(v);
    return q.exec();
}
