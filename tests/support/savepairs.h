#pragma once
// Every kind of save of the program, as its screen makes it, on a small site of three neighbour
// properties, and a run of two of them at once: save A of the middle property is held right
// before its COMMIT while save B runs on a connection of its own, on the property before or after
// it in every table's key order, or on the same one. The lock matrix (bench/charging) prints the
// table of all pairs; charging.lockmatrix checks that no save waits for a save of another
// property.
//
// Each property (5-1-0101, 5-1-0102, 5-1-0103) starts without business: a customer, a water meter
// without position in reading group 一组, one at 车库 in group 二组 and an electricity meter, all
// opened on 2025-12-31, and an opening prepayment of 水费. A kind may prepare its property first
// (an open reading for a business to charge, a suspension to resume, a deposit to refund, a
// business to delete), committed before the pair runs.
#include "sitefixture.h"

#include "connection/transactionrunner.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>

namespace SavePairs {

extern const QString before;   // 5-1-0101
extern const QString held;     // 5-1-0102, the property of save A
extern const QString after;    // 5-1-0103

// What a save came to.
struct Outcome
{
    bool ok = false;
    bool waited = false;       // gave up waiting for a lock (or took the whole lock wait)
    QString message;
    qint64 ms = 0;
};

struct Kind
{
    QString name;
    bool business = false;     // draws a business number (waits at the period's numbering row)
    bool siteWide = false;     // works on no property of its own (a fee type, new properties)
    // Run on the fixture's connection before the pair, for the property the save works on.
    std::function<bool(SiteFixture &site, const QString &code)> prepare;
    // The save itself, loaded and saved on db as its screen would; side 0 for A, 1 for B (the
    // site-wide kinds work on different rows by side).
    std::function<Outcome(const QSqlDatabase &db, const QString &code, int side)> save;
    // What the save wrote, as rows of text: read where A holds (on its own connection) and after
    // both, it must not have changed in between (no save undone by another).
    std::function<QStringList(const QSqlDatabase &db, const QString &code, int side)> effect;
};
QList<Kind> kinds();

// The seconds a save of B waits for a lock (the session's lock wait and the business writer's).
void setLockWaitSeconds(int seconds);

// A site with the seed; reset() puts it back before every pair.
class Site
{
public:
    Site();
    bool ok() const { return m_site.ok() && m_error.isEmpty(); }
    QString error() const { return m_error.isEmpty() ? m_site.error() : m_error; }
    QString siteDb() const { return m_site.siteDb(); }
    SiteFixture &fixture() { return m_site; }
    bool reset();

private:
    SiteFixture m_site;
    QString m_error;
};

// One pair on different properties: A on `held` is held before its COMMIT while B runs on
// `before`, then on `after` (once for a site-wide B), each on a connection whose lock wait is the
// one set (setLockWaitSeconds()); a wait for A lasts until that wait gives up.
struct Apart
{
    bool ran = false;          // A reached its COMMIT (else aOutcome says why not)
    Outcome a;
    Outcome onBefore, onAfter; // onAfter only for a B with a property
    bool aUndone = false;      // what A wrote changed while B ran
    QString note;              // why the pair could not run (a preparation failed)
};
Apart runApart(Site &site, const Kind &a, const Kind &b);

// One pair on the same property: B runs on a thread of its own; A commits once B waits for a
// lock (or ended, or 3 s passed), and B then goes on.
struct Together
{
    bool ran = false;
    Outcome a;
    Outcome b;
    bool bWaited = false;      // B was seen waiting for A
    bool aUndone = false;
    QString note;
};
Together runTogether(Site &site, const Kind &a, const Kind &b);

} // namespace SavePairs
