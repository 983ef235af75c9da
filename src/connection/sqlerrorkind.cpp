#include "connection/sqlerrorkind.h"

#include <QSqlError>

SqlErrorKind sqlErrorKindOfCode(int code)
{
    switch (code) {
    case 0:
        return SqlErrorKind::None;
    case 1062:
    case 1586:
        return SqlErrorKind::Duplicate;
    case 1216:
    case 1217:
    case 1451:
    case 1452:
        return SqlErrorKind::ForeignKey;
    case 1048:
    case 1364:
        return SqlErrorKind::NotNull;
    case 1264:
    case 1265:
    case 1292:
    case 1366:
    case 1406:
        return SqlErrorKind::Truncation;
    case 1044:
    case 1045:
    case 1142:
    case 1143:
    case 1227:
    case 1698:
        return SqlErrorKind::AccessDenied;
    case 2002:
    case 2003:
    case 2005:
        return SqlErrorKind::CannotConnect;
    case 1053:
    case 1927:
    case 2006:
    case 2013:
    case 2055:
        return SqlErrorKind::ConnectionLost;
    case 1205:
    case 1213:
        return SqlErrorKind::Deadlock;
    case 1047:
    case 1180:
        return SqlErrorKind::NodeUnavailable;
    case 1049:
        return SqlErrorKind::UnknownDatabase;
    case 1146:
        return SqlErrorKind::NoSuchTable;
    case 1139:
        return SqlErrorKind::BadPattern;
    default:
        // MySQL 8 reports a malformed pattern of its ICU library as 3685 .. 3698.
        return code >= 3685 && code <= 3698 ? SqlErrorKind::BadPattern : SqlErrorKind::Other;
    }
}

SqlErrorKind sqlErrorKind(const QSqlError &error)
{
    if (error.type() == QSqlError::NoError)
        return SqlErrorKind::None;
    bool ok = false;
    const int code = error.nativeErrorCode().trimmed().toInt(&ok);
    if (ok && code != 0)
        return sqlErrorKindOfCode(code);
    // Qt reports a statement on a closed connection without a server number.
    if (error.type() == QSqlError::ConnectionError)
        return SqlErrorKind::ConnectionLost;
    return SqlErrorKind::Other;
}

bool sqlErrorEndsTransaction(SqlErrorKind kind)
{
    return kind == SqlErrorKind::ConnectionLost || kind == SqlErrorKind::Deadlock
           || kind == SqlErrorKind::NodeUnavailable;
}

bool sqlErrorLeavesCommitUnknown(const QSqlError &error)
{
    return sqlErrorKind(error) == SqlErrorKind::ConnectionLost
           || (error.type() != QSqlError::NoError && error.nativeErrorCode().trimmed() == QLatin1String("1180"));
}

bool sqlErrorIsConflict(const QSqlError &error)
{
    return error.type() != QSqlError::NoError && error.nativeErrorCode().trimmed() == QLatin1String("1213");
}

bool sqlErrorIsBadPattern(const QSqlError &error)
{
    return sqlErrorKind(error) == SqlErrorKind::BadPattern;
}

QString sqlErrorKindName(SqlErrorKind kind)
{
    switch (kind) {
    case SqlErrorKind::None: return QStringLiteral("none");
    case SqlErrorKind::Duplicate: return QStringLiteral("duplicate");
    case SqlErrorKind::ForeignKey: return QStringLiteral("foreign key");
    case SqlErrorKind::NotNull: return QStringLiteral("not null");
    case SqlErrorKind::Truncation: return QStringLiteral("truncation");
    case SqlErrorKind::AccessDenied: return QStringLiteral("access denied");
    case SqlErrorKind::CannotConnect: return QStringLiteral("cannot connect");
    case SqlErrorKind::ConnectionLost: return QStringLiteral("connection lost");
    case SqlErrorKind::Deadlock: return QStringLiteral("deadlock");
    case SqlErrorKind::NodeUnavailable: return QStringLiteral("node unavailable");
    case SqlErrorKind::UnknownDatabase: return QStringLiteral("unknown database");
    case SqlErrorKind::NoSuchTable: return QStringLiteral("no such table");
    case SqlErrorKind::BadPattern: return QStringLiteral("bad pattern");
    case SqlErrorKind::Other: return QStringLiteral("other");
    }
    return QString();
}
