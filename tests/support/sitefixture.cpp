/*
 * Sets up a throwaway company and site database, then a uniquely named fixture connection, then
 * the default connection and the application globals. Each step that fails stores a prefixed
 * message in m_error and returns, so the steps after it never run. The destructor closes the
 * fixture connection and drops the company. The helpers run statements on the fixture connection.
 * exec, insert and value record failures in m_error; rows and snapshot return them as an "<error>"
 * line instead.
 */
#include "sitefixture.h"

#include "fixtures.h"
#include "testdb.h"

#include "foundation/appstate.h"
#include "connection/sqlnames.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

// The site code is kept lowercased whatever case it was given in.
SiteFixture::SiteFixture(const QString &prefix, const QString &siteCode) : m_siteCode(siteCode.toLower())
{
    QString err;
    const QString code = TestDb::uniqueCode(prefix, 10);
    m_companyDb = TestDb::createCompany(code, QStringLiteral("测试公司"), &err);
    if (m_companyDb.isEmpty()) {
        m_error = QStringLiteral("company: ") + err;
        return;
    }
    m_siteDb = TestDb::createSite(m_companyDb, m_siteCode, &err);
    if (m_siteDb.isEmpty()) {
        m_error = QStringLiteral("site: ") + err;
        return;
    }
    // Qt connection names must be unique, so a UUID fragment lets several fixtures live at once.
    m_connection = QStringLiteral("site_fixture_") + QUuid::createUuid().toString(QUuid::Id128).left(8);
    QSqlDatabase fx = TestDb::openNamed(m_connection, m_siteDb);
    if (!fx.isOpen()) {
        m_error = QStringLiteral("fixture connection: ") + fx.lastError().text();
        return;
    }
    // reopenDefault() sets m_error itself.
    if (!reopenDefault())
        return;
    resetSiteFields();
    ::companyDb = m_companyDb;
    ::siteDb = m_siteDb;
    siteName = QStringLiteral("测试小区");
    curUser = QStringLiteral("测试员");
    userRank = 102;
    workDate = QDate(2026, 3, 15);
}

SiteFixture::~SiteFixture()
{
    if (!m_connection.isEmpty()) {
        {
            QSqlDatabase fx = QSqlDatabase::database(m_connection, false);
            fx.close();
        }
        QSqlDatabase::removeDatabase(m_connection);
    }
    if (!m_companyDb.isEmpty())
        TestDb::dropCompany(m_companyDb);
    // The global is cleared only if it still names this fixture's site, so a newer fixture's
    // setting survives.
    if (::siteDb == m_siteDb)
        ::siteDb.clear();
}

QSqlDatabase SiteFixture::db() const
{
    // Passing false keeps database() from reopening a connection a test has closed.
    return QSqlDatabase::database(m_connection, false);
}

bool SiteFixture::reopenDefault()
{
    QString err;
    if (!TestDb::openDefault(m_siteDb, &err)) {
        m_error = QStringLiteral("default connection: ") + err;
        return false;
    }
    return true;
}

bool SiteFixture::addPauseList()
{
    QString err;
    if (!TestDb::createPauseList(m_siteDb, &err)) {
        m_error = QStringLiteral("pauselist: ") + err;
        return false;
    }
    hasPauseList = true;
    return true;
}

// Names go through sqlIdent() and values are bound by position. For {{"房产类型","住宅"},{"序号",1}} this
// gives two quoted columns and VALUES (?,?).
bool SiteFixture::insert(const QString &table, const Row &row)
{
    QStringList columns;
    QStringList marks;
    QVariantList values;
    for (const auto &cell : row) {
        columns << sqlIdent(cell.first);
        marks << QStringLiteral("?");
        values << cell.second;
    }
    return exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                     .arg(sqlIdent(table), columns.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                 values);
}

bool SiteFixture::exec(const QString &sql, const QVariantList &values)
{
    QSqlQuery q(db());
    bool ok;
    // Without values the statement runs unprepared, so SQL with no placeholders needs no binding.
    if (values.isEmpty()) {
        ok = q.exec(sql);
    } else {
        ok = q.prepare(sql);
        for (const QVariant &v : values)
            q.addBindValue(v);
        // A failed prepare is kept in ok, so exec() is skipped.
        ok = ok && q.exec();
    }
    if (!ok)
        m_error = QStringLiteral("%1\n-- in: %2").arg(q.lastError().text(), sql.left(300));
    return ok;
}

QVariant SiteFixture::value(const QString &sql, const QVariantList &values)
{
    QSqlQuery q(db());
    bool ok = values.isEmpty() ? q.exec(sql) : q.prepare(sql);
    if (!values.isEmpty() && ok) {
        for (const QVariant &v : values)
            q.addBindValue(v);
        ok = q.exec();
    }
    // Only a failure sets m_error; a query with no rows also returns an invalid QVariant, so
    // callers cannot tell the two apart from the result.
    if (!ok) {
        m_error = QStringLiteral("%1\n-- in: %2").arg(q.lastError().text(), sql.left(300));
        return QVariant();
    }
    return q.next() ? q.value(0) : QVariant();
}

QStringList SiteFixture::rows(const QString &sql, const QVariantList &values)
{
    QSqlQuery q(db());
    bool ok = values.isEmpty() ? q.exec(sql) : q.prepare(sql);
    if (!values.isEmpty() && ok) {
        for (const QVariant &v : values)
            q.addBindValue(v);
        ok = q.exec();
    }
    // The error comes back as one row rather than through m_error, so a comparison against
    // expected rows fails and shows the message.
    if (!ok)
        return {QStringLiteral("<error> ") + q.lastError().text()};
    return TestDb::rowsOf(q);
}

QStringList SiteFixture::snapshot(const QString &table)
{
    QSqlQuery q(db());
    if (!q.exec(QStringLiteral("SELECT * FROM %1").arg(sqlIdent(table))))
        return {QStringLiteral("<error> ") + q.lastError().text()};
    QStringList out = TestDb::rowsOf(q);
    // Sorted as text so two snapshots compare equal whatever order the server returns rows in.
    out.sort();
    return out;
}

bool SiteFixture::setVariable(const QString &name, const QString &value, const QString &category)
{
    // If the count fails the invalid result reads as 0 and an insert is tried; category is used
    // only for a new row.
    const QVariant n = this->value(QStringLiteral("SELECT COUNT(*) FROM `variable` WHERE `变量名`=?"), {name});
    if (n.toInt() > 0)
        return exec(QStringLiteral("UPDATE `variable` SET `变量值`=? WHERE `变量名`=?"), {value, name});
    return exec(QStringLiteral("INSERT INTO `variable` (`类别`,`变量名`,`变量值`) VALUES (?,?,?)"),
                {category, name, value});
}
