#pragma once
// The statements that fill the prepayment item table of one property and rebuild a saved
// prepayment for a reprint. Every value is bound; the meter grouping column (a site setting)
// and the work table's name enter SQL only as quoted identifiers, the column after it was
// found among the real columns of `meter` (FeeLoad::isMeterColumn).
#include <QDate>
#include <QString>

#include "connection/transactionrunner.h"   // SqlStatement

namespace PreChargeLoad {

// 仪表名称 -> 附加费名 of the meter fees that have a surcharge.
SqlStatement surchargeNamesStatement();
// The site setting 是否入驻的基础用电量.
SqlStatement baseUsageStatement();
// The setting as a whole number: missing or not a whole number gives 0.
int baseUsageFromSetting(const QVariant &value);

// The non-meter fees collected through prepayment for a property type and floor, one row per fee
// and rate version (the highest floor tier at or below the floor), ordered by 顺序, 费用名称 and
// 日期: 费用名称, 缺省数量 (text), 费率, 计量单位, 计费方式, 保留小数, 日期.
SqlStatement tiedFeeRowsStatement(const QString &realtyType, int floor);

// The prepaid meter fees of a property type in 顺序 order (费用名称).
SqlStatement prepaidMeterFeesStatement(const QString &realtyType);

// Fills the work table with the readings of a property that are open (date invalid) or that
// one business paid (date and serial): every `meterbalance` column, the group value as `分组`
// and 费用金额 + 附加金额 as `费用小计`. One statement; drop the table before.
SqlStatement fillWorkTableStatement(const QString &workTableIdent, const QString &meterColumn,
                                    const QString &realtyCode, const QDate &date, int serial);

// The rows of one meter in the work table, by rate and group: 分组, 更换 (1 when a reading of
// the group is a meter change), 用量, 费率, 费用金额, 附加费率, 附加金额, 费用小计 (cents),
// 最大抄表, 最小抄表.
SqlStatement meterGroupsStatement(const QString &workTableIdent, const QString &meterName);

// The balance of the account's latest `precharge` row.
SqlStatement latestBalanceStatement(const QString &realtyCode, const QString &feeName);
// 原存, 收取金额 and 余额 (cents) of the account's row of one business.
SqlStatement businessBalanceStatement(const QString &dateText, int serial, const QString &feeName);
// The first held "二次加压" deposit of a property (cents).
SqlStatement pressureDepositStatement(const QString &realtyCode);

// 房产编号, 业务类型, 收取人 and 金额 (cents) of a business, deleted or not.
SqlStatement businessHeadStatement(const QString &dateText, int serial);
// The business's account rows that deducted nothing: 费用名称, 原存, 收取金额, 余额 (cents).
SqlStatement topUpRowsStatement(const QString &dateText, int serial);
// The business's fee periods: 费用名称, 计费日期, 数量, 费用金额, 优惠金额, 计量单位.
SqlStatement businessFeesStatement(const QString &dateText, int serial);

} // namespace PreChargeLoad
