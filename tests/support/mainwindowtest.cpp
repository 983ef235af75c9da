/*
 * Helpers that drive a MainWindow from a test through its MDI area: the login is taken to be the
 * first sub-window, its boxes are found by object name, and a screen counts as opened when
 * triggering its action adds exactly one sub-window.
 */
#include "mainwindowtest.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPair>
#include <QPointer>
#include <QtTest>

#include "shell/mainwindow.h"

namespace MainWindowTest {

void closeLogin(MainWindow &w)
{
    // QPointer turns null once the widget is deleted, so the wait below ends only when closing
    // really destroyed the login, not merely hid it.
    QPointer<QWidget> login = w.mdi()->subWindowList().first()->widget();
    w.mdi()->subWindowList().first()->close();
    QTRY_VERIFY(login.isNull());
}

void fillLogin(QWidget *login, const QString &host, const QString &company, const QString &site,
               const QString &user, const QString &password)
{
    const QList<QPair<const char *, QString>> texts = {
        {"cbxHost", host}, {"cbxComp", company}, {"cbxSite", site}, {"cbxUser", user}};
    for (const auto &t : texts) {
        auto *c = login->findChild<QComboBox *>(QLatin1String(t.first));
        QVERIFY(c);
        c->setEditable(true);
        c->setEditText(t.second);
    }
    login->findChild<QLineEdit *>(QStringLiteral("linePassword"))->setText(password);
}

QMdiSubWindow *openFromMenu(MainWindow &w, const QString &text)
{
    QAction *a = w.findAction(text);
    if (!a)
        return nullptr;
    const int before = w.mdi()->subWindowList().size();
    a->setEnabled(true);
    a->trigger();
    const QList<QMdiSubWindow *> subs = w.mdi()->subWindowList();
    return subs.size() == before + 1 ? subs.last() : nullptr;
}

} // namespace MainWindowTest
