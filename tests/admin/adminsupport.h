#pragma once
// Small helpers shared by the administration tests: reading values back, opening the default
// connection as another account, a working directory that holds the site template, and typing
// into the input forms.
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

#include "foundation/dbmaintenance.h"
#include "foundation/installsettings.h"
#include "foundation/mytools.h"
#include "testdb.h"
#include "testpaths.h"

namespace AdminTest {

// Every row of a query as "a|b|c" (NULL as <null>), or one "<error> …" entry.
inline QStringList rows(const QString &sql, const QVariantList &values = {},
                        const QString &connection = QString())
{
    QSqlQuery q(connection.isEmpty() ? QSqlDatabase::database() : QSqlDatabase::database(connection));
    q.prepare(sql);
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec())
        return {QStringLiteral("<error> ") + q.lastError().text()};
    return TestDb::rowsOf(q);
}

inline QString scalar(const QString &sql, const QVariantList &values = {})
{
    const QStringList r = rows(sql, values);
    return r.isEmpty() ? QString() : r.first();
}

inline bool databaseThere(const QString &name)
{
    return rows(QStringLiteral("SELECT SCHEMA_NAME FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = ?"), {name})
        .contains(name);
}

// Hosts of the accounts with this user name.
inline QStringList accountHosts(const QString &user)
{
    QStringList r = rows(QStringLiteral("SELECT Host FROM mysql.user WHERE User = ? ORDER BY Host"), {user});
    return r;
}

// Reopens the default connection as another account (the test server's root when user is
// empty), with SET NAMES utf8mb4.
inline bool reopenDefault(const QString &user, const QString &password, const QString &database,
                          QString *error)
{
    if (user.isEmpty())
        return TestDb::openDefault(database, error);
    // Another account starts on exactly the database asked for, none when it is empty.
    QSqlDatabase::database(QSqlDatabase::defaultConnection, false).setDatabaseName(database);
    return TestDb::openDefaultAs(user, password, database, error);
}

// Whether a fresh connection logs in with these credentials.
inline bool canLogIn(const QString &user, const QString &password, const QString &database = QString(),
                     QString *error = nullptr)
{
    const QString name = QStringLiteral("login-check");
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
        const TestDb::Facts &f = TestDb::facts();
        db.setHostName(f.host);
        db.setPort(f.port);
        db.setUserName(user);
        db.setPassword(password);
        db.setDatabaseName(database);
        ok = db.open();
        if (!ok && error)
            *error = db.lastError().text();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// Installation settings with a known account-password prefix.
inline void useAccountPrefix(const QString &prefix)
{
    InstallSettings s;
    s.accountPasswordPrefix = prefix;
    setInstallSettings(s);
}

// Puts the site template into <dir>/model/model25.sql.
inline bool placeTemplate(const QString &dir)
{
    QDir(dir).mkpath(QStringLiteral("model"));
    const QString target = dir + QStringLiteral("/model/model25.sql");
    QFile::remove(target);
    return QFile::copy(QStringLiteral(VARNEK_SOURCE_DIR "/model/model25.sql"), target);
}

// The input forms' save button: the one without object name that is not the exit button.
inline QPushButton *saveButton(QWidget *form)
{
    for (QPushButton *b : form->findChildren<QPushButton *>())
        if (b->objectName().isEmpty() && !b->text().startsWith(QStringLiteral("退")))
            return b;
    return nullptr;
}

// As typed: the text and the edit's modified flag (key clicks carry no Chinese).
inline void typeInto(QLineEdit *edit, const QString &text)
{
    edit->setText(text);
    edit->setModified(true);
}

// A password as the user tables store it.
inline QString md5(const QString &text)
{
    MyTools t;
    return t.md5Hex(text);
}

// Runs a site template into a database as the administration screens do, without processing
// events while it runs.
inline bool runTemplate(const QString &file, const QString &database, QString *error)
{
    DbMaintenance m;
    m.setProcessEvents(false);
    return m.runSqlScript(file, database, error);
}

} // namespace AdminTest
