#include "foundation/ddlsteps.h"

#include "connection/dbsession.h"
#include "connection/dbwait.h"
#include "connection/ownsession.h"
#include "connection/sqlerrorkind.h"
#include "connection/sqlnames.h"
#include "connection/transactionrunner.h"

DdlSteps::DdlSteps(const QSqlDatabase &db) : m_db(db), m_query(db)
{
}

DdlSteps::StatementHook &DdlSteps::statementHook()
{
    static StatementHook hook;
    return hook;
}

bool DdlSteps::exec(const QString &sql, const QVariantList &values, const QStringList &undo, const QString &what)
{
    // A session lost since the last action is replaced before the first step, as a transaction
    // does before its BEGIN.
    if (m_index == 0)
        DbSession::ensure(m_db);
    if (statementHook())
        statementHook()(m_index, m_db);
    ++m_index;
    // A fresh query each time: the connection may have been opened again since the last one.
    m_query = QSqlQuery(m_db);
    const bool ok = execBound(m_query, sql, values);
    m_error = ok ? QSqlError() : m_query.lastError();
    if (!undo.isEmpty() && (ok || connectionLost()))
        m_undo << Undo{undo, what};
    return ok;
}

bool DdlSteps::connectionLost() const
{
    return sqlErrorKind(m_error) == SqlErrorKind::ConnectionLost;
}

QString DdlSteps::Undone::describe(const QString &leftAdvice, const QString &reachableAdvice) const
{
    if (!left.isEmpty())
        return QStringLiteral("以下内容没有能删除，还留在服务器上：") + left.join(QStringLiteral("、")) + QStringLiteral("。")
               + why + (serverReached && !reachableAdvice.isEmpty() ? reachableAdvice : leftAdvice);
    if (!removed.isEmpty())
        return QStringLiteral("建立到一半的") + removed.join(QStringLiteral("、")) + QStringLiteral("已经清除。");
    return QString();
}

bool DdlSteps::stopped(const TxResult *rows) const
{
    return DbWait::actionStopped() || DbWait::isStoppedError(m_error) || (rows && DbWait::isStoppedError(rows->error));
}

DdlSteps::Undone DdlSteps::undo(const TxResult *rows)
{
    if (m_undo.isEmpty())
        return Undone();
    if (stopped(rows)) {
        // Stopped at COMMIT, the rows may be on their way: their locks are awaited, and the
        // session that may still commit them is not killed. Else a statement of the stopped
        // session may still make something: it is ended first.
        const bool atCommit = rows && rows->outcomeUnknown && DbWait::isStoppedError(rows->error)
                              && !DbWait::isStoppedError(m_error);
        OwnSession own(m_db, QStringLiteral("清除建立到一半的内容"),
                       atCommit ? OwnSession::Stopped::Leave : OwnSession::Stopped::End);
        return undo(own);
    }
    Undone done;
    const bool alive = DbSession::ensureQuietly(m_db) != DbSession::Check::Lost;
    done.serverReached = alive;
    return runUndo(m_db, alive, done, nullptr);
}

DdlSteps::Undone DdlSteps::undo(OwnSession &session)
{
    Undone done;
    done.serverReached = session.serverReached();
    const bool ready = session.ready();
    if (!ready)
        done.why = session.why();
    return runUndo(ready ? session.db() : QSqlDatabase(), ready, done, [&session]() { return session.stopped(); });
}

DdlSteps::Undone DdlSteps::runUndo(const QSqlDatabase &db, bool ok, Undone done, const std::function<bool()> &stoppedAgain)
{
    const QList<Undo> steps = m_undo;
    m_undo.clear();
    for (int i = steps.size() - 1; i >= 0; --i) {
        const Undo &u = steps.at(i);
        bool removed = ok;
        for (const QString &sql : u.statements) {
            if (!removed)
                break;
            QSqlQuery q(db);
            removed = q.exec(sql);
            if (!removed && stoppedAgain && stoppedAgain()) {
                // Stopped again: nothing more is removed.
                ok = false;
                done.why = QStringLiteral("清除时又停止了等待。");
            }
        }
        QStringList &list = removed ? done.removed : done.left;
        if (!u.what.isEmpty() && !list.contains(u.what))
            list << u.what;
    }
    return done;
}
