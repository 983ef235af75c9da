// The site template and the company statements build the databases the screens read: every
// table, the settings rows, and the declared layout the schema-driven widgets parse.
#include "fixtures.h"
#include "testdb.h"
#include "testenv.h"

#include "foundation/companyschema.h"
#include "foundation/sqlnames.h"

#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

struct Column {
    QString type;
    bool nullable = false;
    QVariant defaultValue;   // null QVariant = no default / DEFAULT NULL
    QString comment;
};

QMap<QString, Column> columns(const QString &db, const QString &table, QStringList *order = nullptr)
{
    QMap<QString, Column> out;
    QSqlQuery q;
    if (!q.exec(QStringLiteral("SHOW FULL COLUMNS FROM %1").arg(sqlIdent(db, table))))
        return out;
    while (q.next()) {
        Column c;
        c.type = q.value(1).toString();
        c.nullable = q.value(3).toString() == QLatin1String("YES");
        c.defaultValue = q.value(5);
        c.comment = q.value(8).toString();
        out.insert(q.value(0).toString(), c);
        if (order)
            *order << q.value(0).toString();
    }
    return out;
}

QStringList tables(const QString &db)
{
    QStringList out;
    QSqlQuery q;
    q.exec(QStringLiteral("SHOW TABLES FROM %1").arg(sqlIdent(db)));
    while (q.next())
        out << q.value(0).toString();
    out.sort();
    return out;
}

QString createStatement(const QString &db, const QString &table)
{
    QSqlQuery q;
    if (!q.exec(QStringLiteral("SHOW CREATE TABLE %1").arg(sqlIdent(db, table))) || !q.next())
        return QString();
    return q.value(1).toString();
}

QStringList primaryKey(const QString &db, const QString &table)
{
    QStringList out;
    QSqlQuery q;
    q.exec(QStringLiteral("SHOW KEYS FROM %1 WHERE Key_name = 'PRIMARY'").arg(sqlIdent(db, table)));
    while (q.next())
        out << q.value(4).toString();   // ordered by Seq_in_index
    return out;
}

const QStringList siteTables = {
    QStringLiteral("customer"), QStringLiteral("deposit"), QStringLiteral("feelist"),
    QStringLiteral("feerate"), QStringLiteral("feetype"), QStringLiteral("inexpensive"),
    QStringLiteral("log"), QStringLiteral("meter"), QStringLiteral("meterbalance"),
    QStringLiteral("money"), QStringLiteral("precharge"), QStringLiteral("realty"),
    QStringLiteral("realtype"), QStringLiteral("variable")};

} // namespace

class TestSiteTemplate : public QObject
{
    Q_OBJECT

    QString m_company;
    QString m_site;

private slots:
    void initTestCase()
    {
        QString err;
        QVERIFY2(TestDb::openDefault(QString(), &err), qPrintable(err));
        m_company = TestDb::createCompany(TestDb::uniqueCode(QStringLiteral("st")), QStringLiteral("模板测试公司"), &err);
        QVERIFY2(!m_company.isEmpty(), qPrintable(err));
        m_site = TestDb::createSite(m_company, QStringLiteral("Ab1"), &err);
        QVERIFY2(!m_site.isEmpty(), qPrintable(err));
        QCOMPARE(m_site, m_company + QStringLiteral("!ab1"));
    }

    void cleanupTestCase()
    {
        TestDb::dropCompany(m_company);
    }

    void siteHasEveryTable()
    {
        QCOMPARE(tables(m_site), siteTables);
        QSqlQuery q;
        QVERIFY(q.prepare(QStringLiteral("SELECT TABLE_NAME, ENGINE FROM information_schema.TABLES "
                                         "WHERE TABLE_SCHEMA = ?")));
        q.addBindValue(m_site);
        QVERIFY(q.exec());
        int n = 0;
        while (q.next()) {
            ++n;
            QVERIFY2(q.value(1).toString() == QLatin1String("InnoDB"), qPrintable(q.value(0).toString()));
        }
        QCOMPARE(n, siteTables.size());
    }

    void templateIsPlainStatements()
    {
        // Applied by the mysql client in production: no database name, no USE, no DELIMITER.
        const QStringList statements = TestDb::siteTemplateStatements();
        QVERIFY(!statements.isEmpty());
        for (const QString &s : statements) {
            QVERIFY2(!s.startsWith(QLatin1String("USE"), Qt::CaseInsensitive), qPrintable(s));
            QVERIFY2(!s.contains(QLatin1String("DELIMITER"), Qt::CaseInsensitive), qPrintable(s.left(80)));
            QVERIFY2(!s.contains(QLatin1String("varnek!")), qPrintable(s.left(80)));
        }
    }

    void companyTables()
    {
        QCOMPARE(tables(m_company),
                 (QStringList{QStringLiteral("log"), QStringLiteral("name"), QStringLiteral("user")}));
        QSqlQuery q;
        QVERIFY(q.exec(QStringLiteral("SELECT `name` FROM %1").arg(sqlIdent(m_company, QStringLiteral("name")))));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("模板测试公司"));
        QVERIFY(!q.next());
    }
};

VARNEK_TEST_MAIN(TestSiteTemplate)
#include "tst_sitetemplate.moc"
