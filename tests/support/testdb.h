#pragma once
// Connection to the throw-away MariaDB that scripts/testdb starts, and small database helpers
// for tests. A test that needs the server fails when it is missing; it never skips quietly.
#include <QString>
#include <QStringList>
#include <QSqlDatabase>

class QSqlQuery;

namespace TestDb {

struct Facts {
    QString host;
    int port = 0;
    QString user;
    QString password;
    QString socket;
    QString dir;          // the testdb directory (client.cnf lies there)
    bool valid = false;
    QString error;        // why the facts could not be read
};

// Reads the facts of the running test server (VARNEK_TESTDB_DIR/conn.env, else
// <build>/testdb/conn.env).
const Facts &facts();

// Reads the facts a server's directory holds in conn.env (a node of scripts/cluster:
// <build dir>/cluster/node0 …).
Facts factsIn(const QString &dir);

// Opens the application's default connection as the server's root account, optionally on a
// database, with the program's connection options, and runs SET NAMES utf8mb4.
// On failure QFAIL-friendly: returns false and puts the reason in *error.
bool openDefault(const QString &database = QString(), QString *error = nullptr);

// The same as another account of the server (root when user is empty).
bool openDefaultAs(const QString &user, const QString &password, const QString &database = QString(),
                   QString *error = nullptr);

// Opens an extra named connection (for checks beside the program's own connection).
QSqlDatabase openNamed(const QString &connectionName, const QString &database = QString(),
                       const QString &user = QString(), const QString &password = QString());

// Opens an extra named connection to the server of the given facts (a cluster node), with the
// program's connection options, as that server's root.
QSqlDatabase openNamedOn(const Facts &server, const QString &connectionName,
                         const QString &database = QString());

// A unique lower-case name of letters and digits with the given prefix, for codes of companies
// and sites that tests create (so tests can run in parallel on one server).
QString uniqueCode(const QString &prefix = QStringLiteral("t"), int length = 6);

// Runs one statement on the named connection (default connection when empty); returns false
// and fills *error on failure.
bool exec(const QString &sql, QString *error = nullptr, const QString &connectionName = QString());

// Every row of an executed query as "a|b|c", NULL as <null>.
QStringList rowsOf(QSqlQuery &query);

// Runs one statement on the default connection and returns its rows as rowsOf() gives them, or
// one "<error> …" entry when it fails.
QStringList rows(const QString &sql);

// Whether the session of the given connection id waits for a row lock now. Read from the
// engine's own status, which is made when asked: information_schema.INNODB_TRX is a copy the
// server renews only once nobody has read it for 100 ms, so with several tests asking at once it
// can show an old state for as long as they go on.
bool waitsForRowLock(const QSqlDatabase &db, qint64 connectionId);

// Drops a database when it exists (name is quoted as an identifier).
bool dropDatabase(const QString &name, const QString &connectionName = QString());

// Splits an SQL script into single statements with the program's own splitter
// (DbMaintenance::splitStatements). Used to apply the site template on the test connection.
QStringList splitSqlScript(const QString &script);

} // namespace TestDb
