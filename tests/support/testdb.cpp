#include "testdb.h"

#include "connection/dbsession.h"
#include "foundation/dbmaintenance.h"
#include "testpaths.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTextStream>

namespace TestDb {

Facts factsIn(const QString &dir)
{
    Facts r;
    r.dir = dir;
    QFile file(dir + QStringLiteral("/conn.env"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        r.error = QStringLiteral("test server facts not found in %1: start it with scripts/testdb start")
                      .arg(dir);
        return r;
    }
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QLatin1String("VARNEK_TESTDB_HOST")) r.host = value;
        else if (key == QLatin1String("VARNEK_TESTDB_PORT")) r.port = value.toInt();
        else if (key == QLatin1String("VARNEK_TESTDB_USER")) r.user = value;
        else if (key == QLatin1String("VARNEK_TESTDB_PASSWORD")) r.password = value;
        else if (key == QLatin1String("VARNEK_TESTDB_SOCKET")) r.socket = value;
    }
    r.valid = !r.host.isEmpty() && r.port > 0 && !r.user.isEmpty();
    if (!r.valid)
        r.error = QStringLiteral("incomplete test server facts in %1").arg(file.fileName());
    return r;
}

const Facts &facts()
{
    static Facts f = [] {
        QString dir = qEnvironmentVariable("VARNEK_TESTDB_DIR");
        if (dir.isEmpty())
            dir = QStringLiteral(VARNEK_BINARY_DIR "/testdb");
        return factsIn(dir);
    }();
    return f;
}

static bool configureOn(const Facts &f, QSqlDatabase &db, const QString &database, const QString &user,
                        const QString &password, QString *error)
{
    if (!f.valid) {
        if (error) *error = f.error;
        return false;
    }
    db.setHostName(f.host);
    db.setPort(f.port);
    db.setUserName(user.isEmpty() ? f.user : user);
    db.setPassword(user.isEmpty() ? f.password : password);
    if (!database.isEmpty())
        db.setDatabaseName(database);
    // The program's own session: no automatic reconnect, utf8mb4, its sql_mode.
    QSqlError e;
    if (!DbSession::open(db, &e)) {
        if (error) *error = e.text();
        return false;
    }
    return true;
}

bool openDefault(const QString &database, QString *error)
{
    return openDefaultAs(QString(), QString(), database, error);
}

bool openDefaultAs(const QString &user, const QString &password, const QString &database, QString *error)
{
    // The program's own connection (its statements on a thread of their own).
    QSqlDatabase db = QSqlDatabase::contains(QSqlDatabase::defaultConnection)
                          ? QSqlDatabase::database(QSqlDatabase::defaultConnection, false)
                          : DbSession::addConnection();
    if (db.isOpen())
        db.close();
    return configureOn(facts(), db, database, user, password, error);
}

static QSqlDatabase openNamedWith(const Facts &server, const QString &connectionName, const QString &database,
                                  const QString &user, const QString &password)
{
    QSqlDatabase db = QSqlDatabase::contains(connectionName)
                          ? QSqlDatabase::database(connectionName, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), connectionName);
    if (db.isOpen())
        db.close();
    QString error;
    if (!configureOn(server, db, database, user, password, &error))
        qWarning("openNamed(%s) on %s: %s", qPrintable(connectionName), qPrintable(server.dir), qPrintable(error));
    return db;
}

QSqlDatabase openNamed(const QString &connectionName, const QString &database, const QString &user,
                       const QString &password)
{
    return openNamedWith(facts(), connectionName, database, user, password);
}

QSqlDatabase openNamedOn(const Facts &server, const QString &connectionName, const QString &database)
{
    return openNamedWith(server, connectionName, database, QString(), QString());
}

QString uniqueCode(const QString &prefix, int length)
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString code = prefix.toLower();
    while (code.size() < length)
        code += QLatin1Char(alphabet[QRandomGenerator::global()->bounded(36)]);
    return code;
}

QStringList rowsOf(QSqlQuery &query)
{
    QStringList out;
    while (query.next()) {
        QStringList row;
        for (int i = 0; i < query.record().count(); ++i)
            row << (query.isNull(i) ? QStringLiteral("<null>") : query.value(i).toString());
        out << row.join(QLatin1Char('|'));
    }
    return out;
}

bool waitsForRowLock(const QSqlDatabase &db, qint64 connectionId)
{
    if (connectionId <= 0)
        return false;
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SHOW ENGINE INNODB STATUS")) || !q.next())
        return false;
    // One block per transaction: "---TRANSACTION …", a "LOCK WAIT …" line while it waits, and
    // "… thread id N, …" naming its session.
    const QString status = q.value(2).toString();
    const QString session = QStringLiteral(" thread id %1,").arg(connectionId);
    const QStringList blocks = status.split(QStringLiteral("\n---TRANSACTION "));
    for (const QString &block : blocks) {
        if (!block.contains(session))
            continue;
        for (const QStringRef &line : block.splitRef(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("LOCK WAIT ")))
                return true;
        return false;
    }
    return false;
}

QStringList rows(const QString &sql)
{
    QSqlQuery q;
    if (!q.exec(sql))
        return {QStringLiteral("<error> ") + q.lastError().text()};
    return rowsOf(q);
}

bool exec(const QString &sql, QString *error, const QString &connectionName)
{
    QSqlDatabase db = connectionName.isEmpty() ? QSqlDatabase::database()
                                               : QSqlDatabase::database(connectionName);
    QSqlQuery q(db);
    if (!q.exec(sql)) {
        if (error) *error = q.lastError().text();
        return false;
    }
    return true;
}

bool dropDatabase(const QString &name, const QString &connectionName)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('`'), QStringLiteral("``"));
    return exec(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(quoted), nullptr, connectionName);
}

QStringList splitSqlScript(const QString &script)
{
    return DbMaintenance::splitStatements(script);
}

} // namespace TestDb
