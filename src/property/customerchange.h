#pragma once
// The customer change: the property shown for a typed code, and the save that replaces the
// property's customer row. UI-free.
#include "foundation/money.h"
#include "foundation/transactionrunner.h"

#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QString>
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

// Replaces the customer row of the code (as stored) with the form's fields and writes the log
// row "修改" + code + "客户信息"; one transaction, stopping at the first failure.
TxResult save(const QString &code, const QList<QPair<QString, QVariant>> &customerFields, const QString &user,
              const QString &module, const QSqlDatabase &db = QSqlDatabase::database());

} // namespace CustomerChange
