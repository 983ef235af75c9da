#pragma once
// The query plans of the report statements on a generated site: every statement a report or
// meter view runs for a period (the cash journal and its checks, the business ledger, the
// prepayment and deposit lists, the log, the meter views) or for one fee's or account's history
// (arrears reminders, yearly grid, collection progress, the monthly notice, the balances) is
// explained as the server would run it on the site, and each step that reads one of the large
// tables (money, feelist, precharge, meterbalance, log, deposit) in full, by its rows or a whole
// index, is named. Given two sites of the same size, of five and of ten years, each statement of
// a period is also run (ANALYZE, without index condition pushdown) for one year on both: one
// that walks clearly more rows of a large table on the older site reads it by something that
// grows with all years (every undeleted business, say) and is named too.
#include <QStringList>

namespace ReportPlans {

struct FullRead
{
    QString statement;   // which report statement
    QString table;       // the table read in full
    QString how;         // the plan's access type and estimated rows
    bool growsWithYears = false;   // not read in full, but by more than its period
};

// Explains every statement on the default connection (the site in use); false with *error when
// a statement could not be explained. *statements: how many were explained.
// growthSites: the site of five years and the one of ten (none: no such check).
bool fullReads(QList<FullRead> *reads, int *statements, QString *error,
               const QStringList &growthSites = QStringList());

} // namespace ReportPlans
