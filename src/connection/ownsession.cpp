#include "connection/ownsession.h"

#include "connection/dbsession.h"
#include "connection/dbwait.h"
#include "connection/serveridentity.h"
#include "connection/sqlerrortext.h"
#include "connection/threadedmysql.h"

#include <QAtomicInt>
#include <QSqlError>

namespace {

// How long the clean-up waits for the stopped session to go once it was told to end.
constexpr int endWaitSeconds = 15;

QAtomicInt serial;

} // namespace

OwnSession::OwnSession(const QSqlDatabase &of, const QString &what, Stopped stopped)
    : m_cleanUp(new DbWait::CleanUp(what)),
      m_name(QStringLiteral("own-session-%1").arg(serial.fetchAndAddRelaxed(1) + 1))
{
    QSqlDatabase db = QSqlDatabase::cloneDatabase(of, m_name);
    QSqlError error;
    if (!DbSession::open(db, &error)) {
        m_stoppedAgain = DbWait::stopped();
        m_why = m_stoppedAgain ? QStringLiteral("清除时又停止了等待。")
                               : QStringLiteral("清除时没有能连接服务器：") + sqlErrorText(error);
        return;
    }
    m_reached = true;
    const ServerIdentity target = ThreadedMysql::sessionIdentity(of);
    if (stopped == Stopped::End && target.isValid()) {
        QString why;
        const ServerSessions::End end = ServerSessions::endSession(db, target, endWaitSeconds, &why);
        if (end != ServerSessions::End::Gone) {
            m_stoppedAgain = DbWait::stopped();
            if (m_stoppedAgain)
                m_why = QStringLiteral("清除时又停止了等待。");
            else if (end == ServerSessions::End::OtherServer)
                m_why = QStringLiteral("清除时连接到的是另一台服务器（%1），停止等待时的会话在%2上，它的语句可能仍在执行。")
                            .arg(ServerIdentity::read(db).describe(), target.describe());
            else if (end == ServerSessions::End::StillThere)
                m_why = QStringLiteral("停止等待时的会话（%1上的%2号）在%3秒内没有结束，它的语句可能仍在执行。")
                            .arg(target.describe())
                            .arg(target.session)
                            .arg(endWaitSeconds);
            else
                m_why = QStringLiteral("没有能结束停止等待时的会话：") + why;
            return;
        }
    }
    m_ready = true;
}

OwnSession::~OwnSession()
{
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (db.isValid())
            db.close();
    }
    if (QSqlDatabase::contains(m_name))
        QSqlDatabase::removeDatabase(m_name);
    m_cleanUp.reset();
}

QSqlDatabase OwnSession::db() const
{
    return QSqlDatabase::database(m_name, false);
}

bool OwnSession::stopped() const
{
    return DbWait::stopped();
}
