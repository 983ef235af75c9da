#pragma once
// Businesses as a desk's frames save them from what they loaded on the desk's connection, for
// the tests where several desks save at once (on one server or on the nodes of a cluster).
#include "seededsite.h"

#include "charging/businesswriter.h"
#include "charging/feeloadsql.h"
#include "charging/feesaveplan.h"
#include "charging/prechargerules.h"

#include <QDate>
#include <QSqlDatabase>
#include <QSqlQuery>

// A fee business of a property (1-1-0301 unless told) as the fee frame saves it from what it
// loaded on `db`: 垃圾费 for the month after the last one charged.
inline BusinessResult saveFee(const QSqlDatabase &db, const QDate &day, const QString &format, const QString &user,
                              const QString &code = Seed::flatWithMeters)
{
    FeeSave::Loaded loaded;
    loaded.charges = FeeLoad::lastCharges(code, nullptr, db);
    const FeeLoad::LastCharge last = loaded.charges.value(Seed::householdFee);
    const QDate from = last.found() && last.next.isValid() && last.next.year() >= 2000 ? last.next : QDate(2026, 1, 1);
    FeeSave::ItemRow row;
    row.name = Seed::householdFee;
    row.selected = row.checked = true;
    row.method = QStringLiteral("按户");
    row.nature = QStringLiteral("常规");
    row.start = from;
    row.startText = from.toString(QStringLiteral("yyyy-MM-dd"));
    row.nextStart = from.addMonths(1);
    row.quantity = QStringLiteral("1");
    row.amount = QStringLiteral("10.00");
    const FeeSave::Business business{code, QStringLiteral("收费"), user, QStringLiteral("收费"), day, QString()};
    const FeeSave::Plan plan = FeeSave::plan({row}, business, loaded);
    if (!plan.ok) {
        BusinessResult refused;
        refused.message = plan.message;
        return refused;
    }
    return FeeSave::save(plan, business, format, db);
}

// A prepayment of 水费 into a property's account (1-1-0301 unless told), with the balance the
// frame shows read on `db`; with tiedFee also 垃圾费 for the month after the last one charged,
// paid out of the amount.
inline BusinessResult savePrepayment(const QSqlDatabase &db, const QDate &day, const QString &format, qint64 cents,
                                     bool tiedFee = false, const QString &code = Seed::flatWithMeters)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT `余额` FROM `precharge` WHERE `房产编号` = ? AND `费用名称` = ? "
                             "ORDER BY `收取日期` DESC, `流水号` DESC LIMIT 1"));
    q.addBindValue(code);
    q.addBindValue(Seed::waterFee);
    const qint64 opening = q.exec() && q.next() ? q.value(0).toLongLong() : 0;
    PreChargeSave::Business business;
    business.realtyCode = code;
    business.user = QStringLiteral("收费员");
    business.module = QStringLiteral("预存");
    business.workDate = day;
    business.receivedCents = cents;
    PreChargeSave::Plan plan;
    plan.ok = true;
    qint64 toAccount = cents;
    if (tiedFee) {
        PreChargeSave::FeeItem fee;
        fee.name = Seed::householdFee;
        fee.loaded = FeeLoad::lastCharges(code, nullptr, db).value(Seed::householdFee);
        const QDate from = fee.loaded.found() && fee.loaded.next.year() >= 2000 ? fee.loaded.next : QDate(2026, 1, 1);
        fee.feeCents = fee.paidCents = 1000;
        fee.quantity = 1;
        fee.end = from.addMonths(1);
        plan.fees << fee;
        toAccount -= fee.paidCents;
    }
    plan.accounts << PreChargeSave::Account{Seed::waterFee, opening, toAccount, 0};
    return PreChargeSave::save(plan, business, format, db);
}
