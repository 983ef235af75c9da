#include "foundation/logrow.h"
#include "connection/sqlerrorkind.h"
#include "connection/sqlnames.h"
#include "connection/transactionrunner.h"

#include <QSqlQuery>

namespace LogRow {

namespace {

// The first `width` UTF-16 units of text, one fewer when that would split a surrogate pair.
// The server counts characters, of which a surrogate pair is one, so the result always fits.
QString cut(const QString &text, int width)
{
    if (text.size() <= width)
        return text;
    int n = width;
    if (n > 0 && text.at(n - 1).isHighSurrogate())
        --n;
    return text.left(n);
}

bool isDuplicateKey(const QSqlError &e)
{
    return sqlErrorKind(e) == SqlErrorKind::Duplicate;
}

// A lock wait time-out (1205).
bool isLockWaitTimeout(const QSqlError &e)
{
    return e.nativeErrorCode().trimmed() == QLatin1String("1205");
}

const int maxRepeats = 99;

} // namespace

QString insertStatement(const QString &database)
{
    const QString table = database.isEmpty() ? sqlIdent(QStringLiteral("log"))
                                             : sqlIdent(database, QStringLiteral("log"));
    return QStringLiteral("INSERT INTO %1 (`日期`,`用户`,`模块`,`描述`) VALUES (NOW(),?,?,?)").arg(table);
}

QVariantList values(const QString &user, const QString &module, const QString &text)
{
    const QString m = cut(module, moduleWidth);
    return {cut(user, userWidth), m.isEmpty() ? QVariant(QVariant::String) : QVariant(m),
            cut(text, textWidth)};
}

QString repeatedText(const QString &text, int n)
{
    const QString suffix = QStringLiteral("（%1）").arg(n);
    return cut(text, textWidth - suffix.size()) + suffix;
}

bool write(const QString &database, const QString &user, const QString &module,
           const QString &text, QSqlError *error, const QSqlDatabase &connection)
{
    // Whether a lock wait time-out ends only the statement (and not the caller's transaction):
    // then the insert does not wait for a row with its key that another save has not committed.
    QSqlQuery q(connection);
    const bool noWait = q.exec(QStringLiteral("SELECT @@innodb_rollback_on_timeout = 0")) && q.next()
                        && q.value(0).toInt() == 1;
    if (!q.prepare((noWait ? QStringLiteral("SET STATEMENT innodb_lock_wait_timeout = 0 FOR ") : QString())
                   + insertStatement(database))) {
        if (error) *error = q.lastError();
        return false;
    }
    const QVariantList v = values(user, module, text);
    for (int n = 1; n <= maxRepeats; ++n) {
        q.bindValue(0, v.at(0));
        q.bindValue(1, v.at(1));
        q.bindValue(2, n == 1 ? v.at(2) : QVariant(repeatedText(text, n)));
        if (q.exec())
            return true;
        if (!isDuplicateKey(q.lastError()) && !(noWait && isLockWaitTimeout(q.lastError())))
            break;
    }
    if (error) *error = q.lastError();
    return false;
}

bool write(TxContext &tx, const QString &database, const QString &user, const QString &module,
           const QString &text)
{
    QSqlError e;
    if (write(database, user, module, text, &e, tx.database()))
        return true;
    tx.fail(e);
    return false;
}

} // namespace LogRow
