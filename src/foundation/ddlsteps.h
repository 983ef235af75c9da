#pragma once
// The steps of a creation that the server commits one statement at a time (CREATE DATABASE,
// CREATE TABLE, CREATE USER, GRANT …), so that it cannot be one transaction. They run outside
// any transaction on one connection, each with the statements that undo what it makes. When a
// later step fails, undo() removes what was made, newest first: on a new session with the same
// login when the failure was a lost connection (the old session is gone), on a session of its
// own when the user stopped waiting (OwnSession: the stop forbids the creation a new session for
// its work, not its clean-up), and it says what could not be removed, so that the caller can tell
// the user what is left.
#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

class OwnSession;
struct TxResult;

class DdlSteps
{
public:
    explicit DdlSteps(const QSqlDatabase &db = QSqlDatabase::database());

    // Runs one statement with its bound values (the first one after making sure the session is
    // alive, DbSession::ensure()). `undo` removes what the statement makes and must be harmless
    // when there is nothing to remove (DROP … IF EXISTS); `what` names that for the user
    // ("数据库“varnek!ab”"). The undo is kept when the statement succeeded and also
    // when it met a lost connection (the server may have run it before the session went); an
    // ordinary refusal made nothing, and its undo is dropped.
    bool exec(const QString &sql, const QVariantList &values = QVariantList(),
              const QStringList &undo = QStringList(), const QString &what = QString());

    // The query of the last exec (the rows of a look-up).
    QSqlQuery &query() { return m_query; }
    QSqlError lastError() const { return m_error; }
    // Whether the last failure was a lost connection.
    bool connectionLost() const;

    struct Undone {
        QStringList removed;   // the names of what was removed (or was not there)
        QStringList left;      // what is still on the server, or may be: it could not be removed
        // Whether a session on the server could be had for the removal: when not, what is left
        // waits for the connection to come back; else the server answers (the user stopped
        // waiting for the clean-up as well, or the stopped statement could not be ended).
        bool serverReached = true;
        QString why;           // why something is left, when not for want of a connection

        // The sentence that follows the reason of a failed creation: what was cleared, or what
        // is left followed by advice (what the user can do about it: leftAdvice while the server
        // cannot be reached, reachableAdvice when it can); empty when nothing had been made.
        QString describe(const QString &leftAdvice, const QString &reachableAdvice = QString()) const;
    };
    // Whether the creation was stopped by the user: at one of these steps, or (rows) in the
    // transaction that followed them.
    bool stopped(const TxResult *rows = nullptr) const;
    // Removes what the steps made, newest first, and forgets it. A session that is gone is first
    // replaced by a new one with the same login; the notifier is not told (the caller reports).
    // After a stop (stopped(rows)) it runs on a session of its own, once the stopped session
    // has ended (or, stopped at the rows' COMMIT, its transaction's locks are awaited).
    Undone undo(const TxResult *rows = nullptr);
    // The same on a session of its own that the caller opened (it looked something up on it).
    Undone undo(OwnSession &session);

    // Test seam: called with k before the k-th statement (0-based) of these steps is sent (the
    // undo statements are not counted). A test kills the session from there.
    using StatementHook = std::function<void(int k, const QSqlDatabase &db)>;
    static StatementHook &statementHook();

private:
    struct Undo {
        QStringList statements;
        QString what;
    };
    // Runs the undo statements newest first on db (none when !ok) into done; after a failed
    // statement, stoppedAgain (when given) says whether the user stopped the clean-up itself,
    // and nothing more is removed then.
    Undone runUndo(const QSqlDatabase &db, bool ok, Undone done, const std::function<bool()> &stoppedAgain);

    QSqlDatabase m_db;
    QSqlQuery m_query;
    QSqlError m_error;
    QList<Undo> m_undo;
    int m_index = 0;
};
