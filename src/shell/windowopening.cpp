#include "shell/windowopening.h"

#include "connection/threadedmysql.h"
#include "foundation/appstate.h"
#include "foundation/ranks.h"
#include "foundation/msgbox.h"
#include "foundation/statusline.h"
#include "shell/mainwindow.h"

#include <QSqlDatabase>

namespace {

// Whether a login stands. Without one the window reads nothing and says so itself, as always.
bool loggedIn()
{
    return userRank != RankFailed && QSqlDatabase::contains(QSqlDatabase::defaultConnection);
}

// Whether the login has no session to stand behind what the window read: given up (the user
// stopped waiting, a ROLLBACK that failed) or closed. A statement on either fails, on a closed
// connection without any error.
bool sessionGone()
{
    if (!loggedIn())
        return false;
    const QSqlDatabase db = QSqlDatabase::database(QSqlDatabase::defaultConnection, false);
    return !db.isOpen() || ThreadedMysql::isLost(db);
}

} // namespace

WindowOpening::WindowOpening(MainWindow *main, const QString &title)
    : m_waiting(QStringLiteral("打开“%1”").arg(title)), m_main(main), m_title(title),
      m_previous(DbSession::notifier())
{
    DbSession::notifier() = [this](DbSession::Check c) { m_held << c; };
}

WindowOpening::~WindowOpening()
{
    DbSession::notifier() = m_previous;
    if (m_held.isEmpty() || !m_previous)
        return;
    // What stands now is told once: not a lost session the opening's box has said already, nor
    // a renewal whose session is gone again (the next action's renewal tells that).
    const DbSession::Check last = m_held.last();
    if (last == DbSession::Check::Lost && m_toldLost)
        return;
    if (last == DbSession::Check::Reconnected
        && ThreadedMysql::isLost(QSqlDatabase::database(QSqlDatabase::defaultConnection, false)))
        return;
    m_previous(last);
}

bool WindowOpening::ready()
{
    const QString lead = QStringLiteral("“%1”没有打开。").arg(m_title);
    if (loggedIn()) {
        // A connection closed under the login (the login window closes the one it finds) would
        // be opened again by the window's first statement, telling nobody, and a statement on
        // one that cannot be opened fails without an error: the window would stand empty. It
        // is opened here, with the same login, before the window reads anything.
        QSqlDatabase db = QSqlDatabase::database(QSqlDatabase::defaultConnection, false);
        if (!db.isOpen() && !DbWait::actionStopped() && !DbSession::open(db)) {
            m_main->connectionChecked(DbSession::Check::Lost, lead);
            m_toldLost = true;
            return false;
        }
    }
    const DbSession::Check c = m_main->checkConnection(lead);
    m_lostBefore = ThreadedMysql::lostStatements();
    m_toldLost = c == DbSession::Check::Lost;
    return !m_toldLost;
}

bool WindowOpening::readWhole() const
{
    const bool stopped = DbWait::stopped();
    if (!stopped && ThreadedMysql::lostStatements() == m_lostBefore && !sessionGone())
        return true;
    QString text = QStringLiteral("“%1”没有打开：%2请稍后再打开它。")
                       .arg(m_title, stopped ? DbWait::stoppedText()
                                             : QStringLiteral("读取它的数据时与服务器的连接断开了，它没有读全。"));
    // A renewal that the window's reading made, or could not make, is said in the same box.
    if (!m_held.isEmpty()) {
        const DbSession::Check last = m_held.last();
        m_held.clear();
        if (last == DbSession::Check::Lost) {
            showStatusMessage(QStringLiteral("与服务器的连接已断开"));
            text += DbSession::lostMessage();
        } else if (last == DbSession::Check::Reconnected && !sessionGone()) {
            showStatusMessage(QStringLiteral("已重新连接服务器"), 5000);
            text += DbSession::reconnectedMessage();
        }
    }
    m_toldLost = true;
    MsgBox::warning(nullptr, QStringLiteral("错误"), text);
    return false;
}
