#include "connection/sqlnames.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QtNumeric>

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

QString sqlValueLiteral(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QStringLiteral("NULL");
    switch (value.userType()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return value.toString();
    case QMetaType::Double:
    case QMetaType::Float:
        // NaN and the infinities have no literal: written as text ("nan", "inf") the server would
        // read a column of that name.
        if (!qIsFinite(value.toDouble()))
            return QString();
        return value.toString();
    case QMetaType::QDate:
        return sqlLiteral(value.toDate().toString(QStringLiteral("yyyy-MM-dd")));
    case QMetaType::QTime:
        return sqlLiteral(value.toTime().toString(QStringLiteral("HH:mm:ss.zzz")));
    case QMetaType::QDateTime:
        return sqlLiteral(value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return bytes.isEmpty() ? QStringLiteral("''") : QStringLiteral("X'%1'").arg(QString::fromLatin1(bytes.toHex()));
    }
    default:
        return sqlLiteral(value.toString());
    }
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
