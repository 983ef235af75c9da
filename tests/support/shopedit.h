#pragma once
// An edit of a seeded shop as the registration screen saves it once it has looked the property
// up: its meters and customer as they stand now, and the form's own fields.

#include "foundation/appstate.h"
#include "property/customerchange.h"
#include "property/realtyregistsave.h"
#include "seededsite.h"

#include <QSqlDatabase>

// False when the meters or the customer could not be read.
inline bool shopEditInput(const QString &code, RealtyRegist::SaveInput *in)
{
    using namespace RealtyRegist;
    in->mode = Edit;
    in->code = code;
    in->type = Seed::shopType;
    in->rule = QStringLiteral("区-号");
    in->separator = QStringLiteral("-");
    in->exists = true;
    in->realtyFields = {{QStringLiteral("楼层"), 1}, {QStringLiteral("计费面积"), QStringLiteral("41.00")},
                        {QStringLiteral("银行代收"), QStringLiteral("关")}};
    in->customerFields = {{QStringLiteral("客户姓名"), QStringLiteral("王五")}};
    QList<MeterRow> rows;
    QSqlError error;
    if (!loadMeters(code, meterFeeMap, &rows, &error))
        return false;
    in->meters = in->loadedMeters = rows;
    in->loadedCustomer = CustomerChange::customerState(code, QSqlDatabase::database(), &in->customerLoaded);
    if (!in->customerLoaded)
        return false;
    in->user = curUser;
    in->workDate = workDate;
    in->meterFeeMap = meterFeeMap;
    in->module = QStringLiteral("房产入住登记");
    return true;
}
