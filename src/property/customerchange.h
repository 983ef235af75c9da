#pragma once
// The customer change: the property shown for a typed code, and the save that replaces the
// property's customer row. UI-free.
#include "foundation/money.h"
#include "connection/transactionrunner.h"

#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace CustomerChange {

struct Property
{
    bool found = false;
    QString code;         // as stored (a code typed in lower case finds it under the collation)
    QString rule;         // the type's coding rule (empty when the type has none)
    QString type;
    Decimal area;         // 计费面积
    QString address;      // code sections followed by the rule's labels
    bool hasCustomer = false;
};

// Looks the typed code up (bound, compared as the database compares text). A failed query
// counts as not found.
Property lookup(const QString &typedCode, const QString &separator, const QSqlDatabase &db = QSqlDatabase::database());

// The property's customer row as stored: one text per column in table order, NULL told apart
// from the empty text; an empty list when the property has no customer row. What the screen
// read, for a save to compare with what is stored when it saves. *ok false when the read failed.
QStringList customerState(const QString &code, const QSqlDatabase &db = QSqlDatabase::database(), bool *ok = nullptr);

// Inside a save's transaction, after the property's guard row was changed (realtyguard.h): the
// customer row, read with a locking read, is still `loaded` (customerState() when the screen
// read it). False (tx.fail: another desk changed the customer, look the property up again) when
// it changed, appeared or went.
bool recheckCustomer(TxContext &tx, const QString &code, const QStringList &loaded);

// Replaces the customer row of the code (as stored) with the form's fields and writes the log
// row "修改" + code + "客户信息"; one transaction, stopping at the first failure. The property's
// guard row comes first, then the customer row must still be `loaded` (customerState() at the
// look-up): a change another desk saved meanwhile (a customer change, a resumption with a new
// customer) is never written over unseen. A deadlock or a cluster conflict runs it again.
TxResult save(const QString &code, const QList<QPair<QString, QVariant>> &customerFields, const QStringList &loaded,
              const QString &user, const QString &module, const QSqlDatabase &db = QSqlDatabase::database());

} // namespace CustomerChange
