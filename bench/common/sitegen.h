#pragma once
// A large site generated deterministically from a seed, for the benchmarks and the soak.
//
// The site is made from the real template (company "varnek!<company>", site <code>) and filled
// with: 3 property types (住宅 栋-单元-室 with the floor in the room number, 商铺, 车位) over
// a few dozen buildings; one customer per property; 6 fee types (物业费 by area, 卫生费 per
// household, 水费 and 电费 on meters, 有线电视 collected for an agent once a year, 装修管理费 a
// temporary fee) whose rates change on three dates and by floor; water meters on most
// properties and electricity meters on most homes, read monthly; every year a fee business per
// property (the year's 物业费 and 卫生费 plus the previous year's water readings), an agent
// business on some, prepayments of electricity with their deductions, deposits taken and some
// refunded, about one business in a hundred deleted with a reason, and a log row per business.
// Idle properties, when asked for, follow with their customers: registered, never charged.
// Rows go in as prepared multi-row inserts of up to 1000 rows.
#include <QDate>
#include <QSqlDatabase>
#include <QString>

namespace SiteGen {

struct Options
{
    int properties = 20000;
    int years = 5;              // of readings and businesses, ending with lastYear
    int idle = 0;               // more properties after those, registered but never charged
    int lastYear = 2025;
    quint32 seed = 1;
    QString company;            // company code; default "bench" + properties
    QString site = QStringLiteral("s1");
};

struct Result
{
    bool ok = false;
    QString error;
    QString siteDb;             // the site database's name
    qint64 rows = 0;            // rows inserted
    qint64 milliseconds = 0;
};

// Creates (dropping first) and fills the site. Leaves the default connection alone; works on a
// connection of its own.
Result generate(const Options &options);

// The property codes the generator makes, in order (the first n).
QString propertyCode(int index);

// Opens the default connection on a generated site and sets the program's state as a cashier
// of it would have it: company and site databases, user "管理员" of rank 102, working date
// 2026-03-15. False, with the reason in *error, when the site cannot be opened.
bool useSite(const QString &siteDb, QString *error);

} // namespace SiteGen
