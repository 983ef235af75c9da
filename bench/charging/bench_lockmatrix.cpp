// Which saves wait for which, and what the second one then does. Every kind of save (savepairs.h)
// is held right before its COMMIT on the middle one of three neighbour properties (5-1-0102)
// while every kind runs on a connection of its own:
//
//   default   on the property before (5-1-0101) and the one after (5-1-0103) in every table's
//             key order, with a lock wait of one second. A cell gives the two: "·" went through,
//             "×" refused by its own check, "W" waited for the held save (gave up after the
//             second). A business waits for another business at the period's numbering row
//             (marked with a trailing "n": by design, site-wide numbers are drawn one at a time);
//             any other "W" is a fault.
//   --same    on the same property, on a thread of its own; the held save commits once the other
//             one waits for it (or ended, or 3 s passed). A cell: "w·" waited, then saved on
//             what the first one committed; "w×" waited, then refused (its check saw the first
//             one's change); "·" and "×" without a wait; "n/a" when the held save could not run
//             with the other's preparation (a suspension to resume is no suspension to make).
//
// In both, "UNDONE" marks a pair in which the second save changed what the first one had
// saved (read by the held save inside its transaction and again after both): a fault. Every
// pair gets a fresh copy of the seed. Prints a Markdown table; exits 1 on a fault.
//
//   bench_charging_lockmatrix [--same] [--only A] [--verbose]
#include "savepairs.h"
#include "testenv.h"

#include <QCoreApplication>
#include <QTextStream>

namespace {

QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

QString mark(const SavePairs::Outcome &o)
{
    if (o.waited)
        return QStringLiteral("W");
    return o.ok ? QStringLiteral("·") : QStringLiteral("×");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    initTestEnvironment();
    const QStringList args = app.arguments();
    const bool same = args.contains(QStringLiteral("--same"));
    const bool verbose = args.contains(QStringLiteral("--verbose"));
    const int only = args.indexOf(QStringLiteral("--only"));
    const QString onlyKind = only > 0 && only + 1 < args.size() ? args.at(only + 1) : QString();
    SavePairs::setLockWaitSeconds(same ? 5 : 1);
    SavePairs::Site site;
    if (!site.ok()) {
        out() << "site failed: " << site.error() << "\n";
        return 1;
    }
    const QList<SavePairs::Kind> list = SavePairs::kinds();

    out() << QString::fromUtf8("| A held before COMMIT \\ B on ")
          << QString::fromUtf8(same ? "the same property" : "the property before · after") << " |";
    for (const SavePairs::Kind &b : list)
        out() << " " << b.name << " |";
    out() << "\n|---|";
    for (int i = 0; i < list.size(); ++i)
        out() << "---|";
    out() << "\n";
    out().flush();

    QStringList faults;
    int numberingWaits = 0;
    for (const SavePairs::Kind &a : list) {
        if (!onlyKind.isEmpty() && a.name != onlyKind)
            continue;
        out() << "| " << a.name << " |";
        for (const SavePairs::Kind &b : list) {
            QString cell;
            QString detail;
            if (same) {
                const SavePairs::Together r = SavePairs::runTogether(site, a, b);
                if (!r.note.isEmpty()) {
                    cell = QStringLiteral("n/a");
                    detail = r.note;
                } else if (!r.ran || !r.a.ok) {
                    cell = QStringLiteral("n/a");
                    detail = QStringLiteral("A: ") + r.a.message;
                } else {
                    cell = (r.bWaited ? QStringLiteral("w") : QString()) + (r.b.ok ? QStringLiteral("·") : QStringLiteral("×"));
                    detail = QStringLiteral("B %1 in %2 ms: %3").arg(r.b.ok ? "saved" : "failed").arg(r.b.ms).arg(r.b.message);
                    if (r.b.waited && !r.bWaited)
                        cell = QStringLiteral("W");   // waited its whole lock wait for something else
                }
                if (r.aUndone) {
                    cell = QStringLiteral("UNDONE");
                    faults << QStringLiteral("%1 / %2: the second save undid the first (%3)").arg(a.name, b.name, detail);
                }
            } else {
                const SavePairs::Apart r = SavePairs::runApart(site, a, b);
                if (!r.note.isEmpty() || !r.ran || !r.a.ok) {
                    cell = QStringLiteral("A failed");
                    detail = r.note.isEmpty() ? r.a.message : r.note;
                    faults << QStringLiteral("%1 / %2: %3").arg(a.name, b.name, detail);
                } else {
                    cell = mark(r.onBefore) + (b.siteWide ? QString() : mark(r.onAfter));
                    detail = QStringLiteral("before %1 ms %2; after %3 ms %4")
                                 .arg(r.onBefore.ms).arg(r.onBefore.message).arg(r.onAfter.ms).arg(r.onAfter.message);
                    const bool waited = r.onBefore.waited || (!b.siteWide && r.onAfter.waited);
                    if (waited && a.business && b.business) {
                        cell += QStringLiteral("n");
                        ++numberingWaits;
                    } else if (waited) {
                        faults << QStringLiteral("%1 / %2: waited for another property (%3)").arg(a.name, b.name, detail);
                    }
                    if (r.aUndone) {
                        cell = QStringLiteral("UNDONE");
                        faults << QStringLiteral("%1 / %2: the second save undid the first").arg(a.name, b.name);
                    }
                }
            }
            out() << " " << cell << " |";
            if (verbose)
                qWarning("%s / %s: %s", qPrintable(a.name), qPrintable(b.name), qPrintable(detail));
            out().flush();
        }
        out() << "\n";
        out().flush();
    }
    out() << "\n";
    if (!same)
        out() << numberingWaits << " pairs of businesses waited at the numbering row.\n";
    out() << faults.size() << " faults\n";
    for (const QString &f : qAsConst(faults))
        out() << "- " << f << "\n";
    return faults.isEmpty() ? 0 : 1;
}
