#include "charging/worktable.h"

#include "connection/sqlnames.h"
#include "connection/threadedmysql.h"

#include <QAtomicInt>
#include <QSqlQuery>

namespace {
QAtomicInt counter;
}

WindowWorkTable::WindowWorkTable(const QString &base, const QSqlDatabase &db)
    : m_name(QStringLiteral("%1_w%2").arg(base).arg(counter.fetchAndAddOrdered(1) + 1)), m_db(db)
{
}

WindowWorkTable::~WindowWorkTable()
{
    // The window's widgets are going: no wait here (a wait hands out events, and one reaching a
    // widget being destroyed crashes the program).
    ThreadedMysql::sendUnawaited(m_db, QStringLiteral("DROP TEMPORARY TABLE IF EXISTS %1").arg(ident()));
}

QString WindowWorkTable::ident() const
{
    return sqlIdent(m_name);
}

bool WindowWorkTable::drop()
{
    if (!m_db.isValid() || !m_db.isOpen())
        return true;
    QSqlQuery q(m_db);
    return q.exec(QStringLiteral("DROP TEMPORARY TABLE IF EXISTS %1").arg(ident()));
}
