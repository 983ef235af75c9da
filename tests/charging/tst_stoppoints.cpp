// 停止等待 at every statement of every save of the desk (the readings of each kind and group, the
// meter management's change, add and edit, the meter import, the property import, the
// registration's edit, the customer change, suspension and resumption, every business, the
// deletion of a business and of a fee type), as its screen makes it: the save ends there, says
// that the user stopped waiting, and leaves nothing of itself. Only a COMMIT that reached the
// server may have saved it whole; then the message says that the outcome is not known (or, a
// business looked up by its token, that it was saved), and that the user stopped. The next save
// renews the session and runs whole.
#include "killpoint.h"
#include "linkproxy.h"
#include "savepairs.h"
#include "testdb.h"
#include "testenv.h"

#include "connection/dbsession.h"

class TestStopPoints : public QObject
{
    Q_OBJECT

    SavePairs::Site *m_site = nullptr;

    bool prepared(const SavePairs::Kind &kind)
    {
        return m_site->reset() && (!kind.prepare || kind.prepare(m_site->fixture(), SavePairs::held));
    }

private slots:
    void initTestCase()
    {
        m_site = new SavePairs::Site;
        QVERIFY2(m_site->ok(), qPrintable(m_site->error()));
        QString error;
        QVERIFY2(TestDb::openDefault(m_site->siteDb(), &error), qPrintable(error));
        SavePairs::setLockWaitSeconds(20);
    }
    void cleanupTestCase() { delete m_site; }

    void everySaveAtEveryStatement_data()
    {
        QTest::addColumn<int>("index");
        const QList<SavePairs::Kind> kinds = SavePairs::kinds();
        for (int i = 0; i < kinds.size(); ++i)
            QTest::newRow(qPrintable(kinds.at(i).name)) << i;
    }
    void everySaveAtEveryStatement()
    {
        QFETCH(int, index);
        const SavePairs::Kind kind = SavePairs::kinds().at(index);
        const QString code = SavePairs::held;
        QSqlDatabase fixture = m_site->fixture().db();
        QVERIFY2(prepared(kind), qPrintable(m_site->error()));
        const QStringList before = kind.effect(fixture, code, 0);
        QSqlDatabase db = QSqlDatabase::database();
        {
            const SavePairs::Outcome whole = kind.save(db, code, 0);
            QVERIFY2(whole.ok, qPrintable(whole.message));
        }
        const QStringList after = kind.effect(fixture, code, 0);
        QVERIFY(after != before);

        StopLink stopLink;
        QVERIFY2(stopLink.ok(), qPrintable(stopLink.error()));
        // Every stop point is tried; what each did wrong is listed at the end.
        QStringList halfMade, untold;
        int n = 0;
        for (;; ++n) {
            QVERIFY2(prepared(kind), qPrintable(m_site->error()));
            QCOMPARE(kind.effect(fixture, code, 0), before);
            DbSession::ensure(db);
            SavePairs::Outcome o;
            bool fired = false;
            {
                StopPoint stop(stopLink.link(), n);
                o = kind.save(db, code, 0);
                fired = stop.fired();
            }
            const QStringList now = kind.effect(fixture, code, 0);
            if (!fired) {
                QVERIFY2(o.ok, qPrintable(o.message));
                QCOMPARE(now, after);
                break;
            }
            const QString where = QStringLiteral("%1, stopped at statement %2: %3").arg(kind.name).arg(n).arg(o.message);
            // Nothing of it stays; or its COMMIT reached the server: saved whole, and not told
            // as a failure that changed nothing.
            if (now == before ? o.ok : now != after || (!o.ok && o.message.contains(QStringLiteral("没有改变"))))
                halfMade << where + QStringLiteral("\n  ") + now.join(QStringLiteral("\n  "));
            if (!saysStopped(o.message))
                untold << where;
        }
        qInfo("%s: stopped at %d statements, %lld left something, %lld did not say so", qPrintable(kind.name), n,
              qlonglong(halfMade.size()), qlonglong(untold.size()));
        QVERIFY2(halfMade.isEmpty(), qPrintable(halfMade.join(QLatin1Char('\n'))));
        QVERIFY2(untold.isEmpty(), qPrintable(untold.join(QLatin1Char('\n'))));
        QVERIFY(n >= 3);
    }
};

VARNEK_TEST_MAIN(TestStopPoints)
#include "tst_stoppoints.moc"
