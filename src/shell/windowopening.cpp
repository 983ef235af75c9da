#include "shell/windowopening.h"

#include "connection/dbsession.h"
#include "connection/threadedmysql.h"
#include "foundation/msgbox.h"
#include "shell/mainwindow.h"

#include <QSqlDatabase>

WindowOpening::WindowOpening(MainWindow *main, const QString &title)
    : m_waiting(QStringLiteral("打开“%1”").arg(title)), m_main(main), m_title(title)
{
}

bool WindowOpening::ready()
{
    // Without a session at all (no login) the window reads nothing and says so itself, as always.
    const bool session = QSqlDatabase::contains(QSqlDatabase::defaultConnection)
                         && QSqlDatabase::database(QSqlDatabase::defaultConnection, false).isOpen();
    const DbSession::Check c = m_main->checkConnection(QStringLiteral("“%1”没有打开。").arg(m_title));
    m_lostBefore = ThreadedMysql::lostStatements();
    return c != DbSession::Check::Lost || !session;
}

bool WindowOpening::readWhole() const
{
    const bool stopped = DbWait::stopped();
    if (!stopped && ThreadedMysql::lostStatements() == m_lostBefore)
        return true;
    MsgBox::warning(nullptr, QStringLiteral("错误"),
                    QStringLiteral("“%1”没有打开：%2请稍后再打开它。")
                        .arg(m_title, stopped ? DbWait::stoppedText()
                                              : QStringLiteral("读取它的数据时与服务器的连接断开了，它没有读全。")));
    return false;
}
