#pragma once
// A small site for the account report views, written as the charging frames write it:
//
//   types 住宅 (1-1-101, 1-1-102, 1-1-103 without 起费日期) and 商铺 (2-1-101; 2-1-102 whose
//   fees start after the working date);
//   fees 水费 (meter 水表) and 电费 (meter 电表) by meter, 物业费 by area, 卫生费 (住宅 only)
//   and 商铺卫生费 (商铺 only) per household, so 卫生费 is named inside another fee's name;
//   物业费 of 1-1-101 charged twice on 2026-01-10, serial 9 to 2026-01-01 and serial 10 to
//   2026-07-01; meter readings of February and March 2026, some charged; prepayments of 水费
//   with two rows on 2026-03-01 and a refund, and one 电费 row after the working date;
//   deposits held and refunded; rows in the site log and in the company log.
//
// The working date is 2026-03-15; meterFeeMap maps 水表 and 电表 to their fees.
#include "sitefixture.h"

#include "connection/transactionrunner.h"

class ReportSite : public SiteFixture
{
public:
    ReportSite();
    // Empty when every row went in; else what failed.
    QString buildError() const { return m_buildError; }
    bool built() const { return ok() && m_buildError.isEmpty(); }

    // A charged period of a periodic fee, with its money row when the business is new.
    bool charge(const QString &code, const QString &fee, const QDate &taken, int serial,
                const QDate &nextUnpaid, double months, int cents = 10000);

    // Runs a statement on the default connection (as the views do): every row as "a|b|c", NULL
    // as <null>, dates as yyyy-MM-dd. On failure one row "ERROR: ..." .
    static QStringList run(const SqlStatement &statement);

private:
    bool add(const QString &table, const Row &row);
    QString m_buildError;
};
