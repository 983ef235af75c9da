#pragma once
// A session of its own beside the program's connection, for the clean-up of an action the user
// stopped (what a creation made half-way: a database, accounts, a log row). The stop gave the
// program's session up, and nothing of the stopped action opens a new one for its work (the next
// action does, and says why); its clean-up is no work of the action, so it runs on a session of
// its own, with the same login, opened and closed here, as an operation of its own for the
// waiting user (DbWait::CleanUp), which the user may stop in turn.
//
// A statement of the stopped session may still be on its way to the server (a slow link, a
// frozen server) and make what the clean-up has just removed. So, when asked, the stopped session
// is ended first (KILL CONNECTION, sent only from a session of the same server process:
// ServerSessions::endSession()) and the clean-up waits until it is gone; a session that cannot
// be ended, or a server that cannot tell, leaves the session not ready, and the caller tells the
// user what is left. A stopped COMMIT is never killed (on a cluster that can hold the commits of
// every node): what follows it waits for its transaction's locks instead.
#include <QSqlDatabase>
#include <QString>

#include <memory>

namespace DbWait {
class CleanUp;
}

class OwnSession
{
public:
    enum class Stopped {
        End,    // end the stopped session first (a statement of it may still make something)
        Leave   // leave it (its COMMIT may be on its way)
    };
    // of: the connection whose session the user stopped; what: the operation's name for the
    // waiting user ("清除建立到一半的公司").
    OwnSession(const QSqlDatabase &of, const QString &what, Stopped stopped);
    ~OwnSession();
    OwnSession(const OwnSession &) = delete;
    OwnSession &operator=(const OwnSession &) = delete;

    // Open, and the stopped session ended when that was asked: the clean-up may run on db().
    bool ready() const { return m_ready; }
    QSqlDatabase db() const;
    // Whether the server answered at all (a session could be opened), and whether the user
    // stopped waiting for this clean-up as well.
    bool serverReached() const { return m_reached; }
    bool stoppedAgain() const { return m_stoppedAgain; }
    // Why it is not ready, a sentence for the user; empty when it is.
    QString why() const { return m_why; }
    // Whether the user stopped this clean-up's waits (after ready(), while it runs).
    bool stopped() const;

private:
    std::unique_ptr<DbWait::CleanUp> m_cleanUp;
    QString m_name;
    bool m_ready = false;
    bool m_reached = false;
    bool m_stoppedAgain = false;
    QString m_why;
};
