#pragma once
// One property's type, floor, billed area and customer name, read by its code from the current
// site database. A plain value record (not a Qt object): the registration screen makes one per
// look-up, a charging frame keeps one for its lifetime and calls load() per property.
//
//     RealtyLookup r(this, code);        // an empty code runs no query (invalid = true)
//     if (!r.invalid) use(r.realtyType, r.floor, r.area, r.customerName);
//
// After a successful load `code` is the code as stored (a code typed in lower case or in
// full-width forms finds the property and comes back as registered). After a load that finds nothing (or whose query fails) `invalid` is true, `message` reads
// "没有登记该房产编号", `code` is empty and type, customer, floor and area are empty and 0, so
// no field describes another property. Loading the empty code only sets `invalid` and leaves
// everything else as it was. UI-free.
#include "foundation/money.h"
#include "connection/transactionrunner.h"

#include <QSqlDatabase>
#include <QString>

class QObject;

class RealtyLookup
{
public:
    // owner: accepted and not used (callers pass themselves). db: the connection to read on,
    // the default connection when none is given.
    explicit RealtyLookup(QObject *owner = nullptr, const QString &realtyCode = QString(),
                          const QSqlDatabase &db = QSqlDatabase());

    void load(const QString &realtyCode);

    bool invalid = true;
    QString message;
    QString code;
    QString realtyType;
    int floor = 0;
    double area = 0;          // square metres, for display
    Decimal areaExact;        // the same area as the exact decimal the server holds (for fees)
    QString customerName;     // empty when the property has no customer row

    static QString notRegisteredMessage();   // "没有登记该房产编号"
    // The look-up load() runs: type, customer name, floor, billed area and stored code.
    static SqlStatement statement(const QString &realtyCode);

private:
    void reset();
    QSqlDatabase m_db;
};
