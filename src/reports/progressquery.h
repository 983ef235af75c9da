#pragma once
// Collection progress on a date, for all chosen fees at once (grouped statements, never one
// statement per fee):
// - a meter fee: the properties with a reading of its meter in the date's month (target) and
//   those whose reading of that month is charged (done), with the amounts billed and charged;
// - any other regular fee: the properties of the checked types whose 起费日期 is on or before
//   the date and whose type has a rate for the fee (target), and among them those with a
//   charge of the fee whose period reaches the date (计费日期, the first day after the period
//   it paid, on or after the date), read from the side of the site that costs least
//   (DoneSide): chosen by the site's shape as the window read it when it opened, and by how
//   many charges reach the date, which the statement counts itself.
#include "connection/transactionrunner.h"

#include <QDate>
#include <QMap>
#include <QMultiMap>
#include <QString>
#include <QStringList>

namespace ProgressQuery {

// Enabled regular fees: 费用名称, 仪表名称, by charging method, then order.
SqlStatement feeNames(const QString &siteDb);
// Property types in their order: 房产类型, how many properties it has.
SqlStatement typeNames(const QString &siteDb);
// The property types with a rate of each fee, each pair once: 费用名称, 房产类型.
SqlStatement ratedTypes(const QString &siteDb);

// Columns: 仪表名称, target households, done households, billed cents, charged cents; an
// amount is NULL where no reading has one (charged: where no reading of the month is charged),
// and its cell stays empty.
SqlStatement meterProgress(const QString &siteDb, const QStringList &meters, const QDate &date);

// How a fee's households done are counted. Every side gives the same count; what it reads
// differs, and so does its cost:
// - Target: each property of the target probed for a charge of the fee that reaches the date
//   (a look into the fee's charges by property): as many probes as the target has properties;
// - Charged: the properties with such a charge, counted from the range of the fee's period
//   marks from the date on, less those of them outside the target, each probed: as many probes
//   as the site has properties outside the target;
// - Reaching: each charge that reaches the date, read from that range, its property looked up
//   and kept when it is of the target: as many look-ups as charges reach the date (few early in
//   a period, when few have paid for it yet).
enum class DoneSide { Target = 0, Charged = 1, Reaching = 2 };
using Sides = QMap<QString, DoneSide>;   // by fee

// What chooses a fee's side: its target, the site's size, and the charges of the fee that
// reach the date, counted no further than `counted` (so that a count equal to it says "at
// least").
struct SideCounts {
    qint64 target = 0, site = 0, reaching = 0, counted = 0;
};
// Below how many charges reaching the date the reaching side reads least: a probe of a property
// costs about three times a charge looked up, and five times what looking a charge up costs
// more than counting it, so three times the target and five times the rest of the site.
qint64 reachingCap(qint64 target, qint64 site);
// The side that reads least: Reaching when fewer charges reach the date than reachingCap() (and
// than were counted: the count was whole); else Target when the target is no larger than the
// rest of the site, Charged when it is larger.
DoneSide doneSide(const SideCounts &counts);

// What the window reads of the site when it opens (typeNames(), ratedTypes()), to choose each
// fee's side: the properties of each type and the types with a rate of each fee.
struct SiteShape {
    QMap<QString, qint64> properties;     // by type
    QMultiMap<QString, QString> rated;    // fee -> type
};
// Each fee's side as the statement reads it: its side (Target when left out), unless it has a
// limit and fewer of its charges reach the date than the limit, which the statement counts
// itself (no further than the limit): then the reaching side.
struct SideChoice {
    Sides sides;
    QMap<QString, qint64> limits;
};
// doneSide() for each fee of the shape's site: the target as the shape has it (every property of
// a checked type with a rate, started or not) and the site's size; the charges that reach the
// date are left to the statement, up to reachingCap() (a fee whose cap is 0 has no limit).
SideChoice sideChoice(const SiteShape &shape, const QStringList &fees, bool allTypes, const QStringList &types);

// Columns: 费用名称, target households, done households, the side they were read from (DoneSide
// as a number), each fee read from its side as `choice` says. allTypes: no type condition; types
// must not be empty when allTypes is false.
SqlStatement feeProgress(const QString &siteDb, const QStringList &fees, const QDate &date, bool allTypes,
                         const QStringList &types, const SideChoice &choice = SideChoice());

// Both at once, in one statement: 0 and the columns of meterProgress per meter, then 1, the
// first three columns of feeProgress and two NULLs per fee. A part without meters, without
// fees, or (for the fees) without a type when not every type counts is left out; nothing left
// gives an empty statement (no SQL).
SqlStatement counts(const QString &siteDb, const QStringList &meters, const QStringList &fees, const QDate &date,
                    bool allTypes, const QStringList &types, const SideChoice &choice = SideChoice());

struct Counts {
    bool hasTarget = false;     // false: the target cell stays empty
    qint64 target = 0, done = 0;
};

// The share done in percent; false when the target is missing or 0.
bool percentage(const Counts &counts, double *percent);

} // namespace ProgressQuery
