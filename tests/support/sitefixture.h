#pragma once
// A company with one site built from the real site template on the test server, for tests
// that work on a site's tables. The default connection is opened on the site database and the
// application state points at it (companyDb, siteDb, curUser, a fixed workDate); everything is
// dropped when the fixture goes. Rows are added through a small builder:
//
//     SiteFixture site;
//     QVERIFY2(site.ok(), qPrintable(site.error()));
//     QVERIFY(site.insert("realtype", {{"房产类型", "住宅"}, {"序号", 1}}));
//
// The fixture's own statements run on a connection of their own ("site_fixture"), so they are
// never part of a transaction the code under test has open on the default connection.
#include <QDate>
#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

class SiteFixture
{
public:
    // prefix: the first letters of the company code (a unique code is made from it).
    explicit SiteFixture(const QString &prefix = QStringLiteral("sf"), const QString &siteCode = QStringLiteral("s1"));
    ~SiteFixture();
    SiteFixture(const SiteFixture &) = delete;
    SiteFixture &operator=(const SiteFixture &) = delete;

    bool ok() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }

    QString companyDb() const { return m_companyDb; }
    QString siteDb() const { return m_siteDb; }
    QString siteCode() const { return m_siteCode; }

    // The fixture's own connection, on the site database.
    QSqlDatabase db() const;

    // Adds the `pauselist` table (and sets hasPauseList).
    bool addPauseList();

    // Inserts one row: column name -> value (NULL for an invalid QVariant). Column order is
    // kept as given. False with error() set on failure.
    using Row = QList<QPair<QString, QVariant>>;
    bool insert(const QString &table, const Row &row);

    // Runs one statement with bound values on the fixture connection.
    bool exec(const QString &sql, const QVariantList &values = QVariantList());
    // The first column of the first row of a query (invalid when none or on failure).
    QVariant value(const QString &sql, const QVariantList &values = QVariantList());
    // Every row of a query as "a|b|c" (NULL as <null>), for comparisons.
    QStringList rows(const QString &sql, const QVariantList &values = QVariantList());
    // Rows of a table in a fixed order: the whole table's content, for "nothing changed" checks.
    QStringList snapshot(const QString &table);

    // Sets a site setting row of `variable` (inserting it when missing).
    bool setVariable(const QString &name, const QString &value, const QString &category = QStringLiteral("物业"));

    // Reopens the default connection on the site database (after a test closed or killed it).
    bool reopenDefault();

private:
    QString m_companyDb;
    QString m_siteDb;
    QString m_siteCode;
    QString m_error;
    QString m_connection;
};
