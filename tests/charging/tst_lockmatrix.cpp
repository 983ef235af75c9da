// No save waits for a save of another property: every kind of save (the readings of each kind and
// group, the meter management's change, add and edit, the meter import, the property import, the
// registration's edit, the customer change, suspension and resumption, every business, the
// deletion of a business and of a fee type) is held right before its COMMIT on a property while
// every kind runs on the property before it and on the one after it in every table's key order,
// on a connection of its own with a lock wait of one second: none of them waits for it (a wait
// would last the whole second), and none changes what the held save wrote. Two businesses wait
// for each other at the period's numbering row by design (site-wide numbers are drawn one at a
// time): those pairs are left out here (bench_charging_lockmatrix shows them).
#include "savepairs.h"
#include "testenv.h"

class TestLockMatrix : public QObject
{
    Q_OBJECT

private slots:
    void noSaveWaitsForAnotherProperty()
    {
        SavePairs::setLockWaitSeconds(1);
        SavePairs::Site site;
        QVERIFY2(site.ok(), qPrintable(site.error()));
        QStringList faults;
        int pairs = 0;
        for (const SavePairs::Kind &a : SavePairs::kinds()) {
            for (const SavePairs::Kind &b : SavePairs::kinds()) {
                if (a.business && b.business)
                    continue;
                ++pairs;
                const SavePairs::Apart r = SavePairs::runApart(site, a, b);
                const QString pair = a.name + QStringLiteral(" / ") + b.name;
                if (!r.note.isEmpty() || !r.ran || !r.a.ok) {
                    faults << pair + QStringLiteral(": the held save failed: ") + (r.note.isEmpty() ? r.a.message : r.note);
                    continue;
                }
                if (r.onBefore.waited)
                    faults << pair + QStringLiteral(": the property before waited (%1 ms: %2)").arg(r.onBefore.ms).arg(r.onBefore.message);
                if (!b.siteWide && r.onAfter.waited)
                    faults << pair + QStringLiteral(": the property after waited (%1 ms: %2)").arg(r.onAfter.ms).arg(r.onAfter.message);
                if (r.aUndone)
                    faults << pair + QStringLiteral(": the second save changed what the held one wrote");
            }
        }
        QVERIFY(pairs > 250);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }
};

VARNEK_TEST_MAIN(TestLockMatrix)
#include "tst_lockmatrix.moc"
