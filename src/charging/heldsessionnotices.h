#pragma once
// Holds what the program tells the user about a session that was renewed or could not be opened
// again (DbSession's notifier) while the desk saves a business, and tells it afterwards: the
// box that says what became of the business comes first, and the session's notice ("断开时正在
// 进行的操作，其结果以当时的提示为准") after it, not before a message it points to. A renewal whose
// session the save has given up since (the cashier stopped waiting, or it was lost too) is not
// told as one: no new session stands by then, and the next action's renewal tells it. GUI thread
// only.
#include "connection/dbsession.h"
#include "connection/threadedmysql.h"

#include <QList>
#include <QSqlDatabase>

class HeldSessionNotices
{
public:
    HeldSessionNotices() : m_previous(DbSession::notifier())
    {
        DbSession::notifier() = [this](DbSession::Check c) { m_held << c; };
    }
    ~HeldSessionNotices() { release(); }
    HeldSessionNotices(const HeldSessionNotices &) = delete;
    HeldSessionNotices &operator=(const HeldSessionNotices &) = delete;

    // Puts the notifier back and tells it what was held.
    void release()
    {
        if (m_released)
            return;
        m_released = true;
        DbSession::notifier() = m_previous;
        const bool renewedStands = !ThreadedMysql::isLost(QSqlDatabase::database(QSqlDatabase::defaultConnection, false));
        if (m_previous)
            for (DbSession::Check c : m_held)
                if (c != DbSession::Check::Reconnected || renewedStands)
                    m_previous(c);
    }

private:
    DbSession::Notifier m_previous;
    QList<DbSession::Check> m_held;
    bool m_released = false;
};
