#pragma once
// The query plans of the report statements on a generated site: every statement a report or
// meter view runs for a period (the cash journal and its checks, the business ledger, the
// prepayment and deposit lists, the log, the meter views) or for one fee's or account's history
// (arrears reminders, yearly grid, collection progress, the monthly notice, the balances) is
// explained as the server would run it on the site, and each step that reads one of the large
// tables (money, feelist, precharge, meterbalance, log, deposit) in full, by its rows or a whole
// index, is named.
#include <QStringList>

namespace ReportPlans {

struct FullRead
{
    QString statement;   // which report statement
    QString table;       // the table read in full
    QString how;         // the plan's access type and estimated rows
};

// Explains every statement on the default connection (the site in use); false with *error when
// a statement could not be explained. *statements: how many were explained.
bool fullReads(QList<FullRead> *reads, int *statements, QString *error);

} // namespace ReportPlans
