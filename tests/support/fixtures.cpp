#include "fixtures.h"
#include "testdb.h"
#include "testpaths.h"

#include "foundation/companyschema.h"
#include "connection/sqlnames.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace TestDb {

namespace {

const char *const fixtureConnection = "varnek_test_fixtures";

// The fixtures' own connection, opened on first use (no current database).
QSqlDatabase connection(QString *err)
{
    const QString name = QString::fromLatin1(fixtureConnection);
    if (QSqlDatabase::contains(name)) {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isOpen())
            return db;
    }
    QSqlDatabase db = openNamed(name);
    if (!db.isOpen() && err)
        *err = QStringLiteral("cannot open the fixture connection: %1")
                   .arg(db.lastError().isValid() ? db.lastError().text() : facts().error);
    return db;
}

bool run(QSqlDatabase &db, const QString &sql, QString *err)
{
    QSqlQuery q(db);
    if (q.exec(sql))
        return true;
    if (err)
        *err = QStringLiteral("%1\n-- in: %2").arg(q.lastError().text(), sql.left(300));
    return false;
}

} // namespace

QStringList siteTemplateStatements(QString *err)
{
    static QStringList statements;
    static QString error;
    static bool loaded = false;
    if (!loaded) {
        loaded = true;
        QFile f(QStringLiteral(VARNEK_SOURCE_DIR "/model/model25.sql"));
        if (f.open(QIODevice::ReadOnly))
            statements = splitSqlScript(QString::fromUtf8(f.readAll()));
        else
            error = QStringLiteral("cannot read %1: %2").arg(f.fileName(), f.errorString());
        if (statements.isEmpty() && error.isEmpty())
            error = QStringLiteral("the site template holds no statement");
    }
    if (err && !error.isEmpty())
        *err = error;
    return statements;
}

QString createCompany(const QString &code, const QString &displayName, QString *err)
{
    QSqlDatabase db = connection(err);
    if (!db.isOpen())
        return QString();
    const QString name = QStringLiteral("varnek!") + code.trimmed().toLower();
    if (!run(db, QStringLiteral("DROP DATABASE IF EXISTS %1").arg(sqlIdent(name)), err)
        || !run(db, QStringLiteral("CREATE DATABASE %1 DEFAULT CHARACTER SET utf8mb4").arg(sqlIdent(name)), err))
        return QString();
    bool ok = true;
    for (const QString &s : CompanySchema::tableStatements(name)) {
        if (!run(db, s, err)) {
            ok = false;
            break;
        }
    }
    if (ok) {
        QSqlQuery q(db);
        ok = q.prepare(QStringLiteral("INSERT INTO %1 (`name`) VALUES (?)")
                           .arg(sqlIdent(name, QStringLiteral("name"))));
        if (ok) {
            q.addBindValue(displayName);
            ok = q.exec();
        }
        if (!ok && err)
            *err = q.lastError().text();
    }
    if (!ok) {
        run(db, QStringLiteral("DROP DATABASE IF EXISTS %1").arg(sqlIdent(name)), nullptr);
        return QString();
    }
    return name;
}

QString createSite(const QString &companyDb, const QString &siteCode, QString *err)
{
    const QStringList statements = siteTemplateStatements(err);
    if (statements.isEmpty())
        return QString();
    QSqlDatabase db = connection(err);
    if (!db.isOpen())
        return QString();
    const QString name = companyDb + QLatin1Char('!') + siteCode.trimmed().toLower();
    if (!run(db, QStringLiteral("DROP DATABASE IF EXISTS %1").arg(sqlIdent(name)), err)
        || !run(db, QStringLiteral("CREATE DATABASE %1 DEFAULT CHARACTER SET utf8mb4").arg(sqlIdent(name)), err))
        return QString();
    // The template names no database: apply it with the new one current on the fixture
    // connection only.
    bool ok = run(db, QStringLiteral("USE %1").arg(sqlIdent(name)), err);
    for (int i = 0; ok && i < statements.size(); ++i)
        ok = run(db, statements.at(i), err);
    if (!ok) {
        run(db, QStringLiteral("DROP DATABASE IF EXISTS %1").arg(sqlIdent(name)), nullptr);
        return QString();
    }
    return name;
}

bool createPauseList(const QString &siteDb, QString *err)
{
    QSqlDatabase db = connection(err);
    return db.isOpen() && run(db, CompanySchema::pauseListCreateStatement(siteDb), err);
}

bool dropCompany(const QString &companyDb, QString *err)
{
    if (companyDb.isEmpty())
        return true;
    QSqlDatabase db = connection(err);
    if (!db.isOpen())
        return false;
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SHOW DATABASES LIKE %1")
                    .arg(sqlLiteral(likeEscape(companyDb + QLatin1Char('!')) + QLatin1Char('%'))))) {
        if (err) *err = q.lastError().text();
        return false;
    }
    QStringList names;
    while (q.next())
        names << q.value(0).toString();
    names << companyDb;
    bool ok = true;
    for (const QString &n : names)
        ok = run(db, QStringLiteral("DROP DATABASE IF EXISTS %1").arg(sqlIdent(n)), err) && ok;
    return ok;
}

} // namespace TestDb
