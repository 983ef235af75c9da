#pragma once
// A site with one business of each kind from 2026-03-01 to 2026-03-15 (cents):
//   2026-03-02 #1 收费 1-1-101 12300: 物业费 10000, 物业费[调整] -500, 水表 3000 with discount -200
//   2026-03-03 #2 收费 1-1-102 -1200: 水表 -1000 with discount -200
//   2026-03-04 #1 预存 1-1-101 50000: 水费 account 40000 of which 3000 paid a 水表 reading, and the
//                 tied 卫生费 paid 10000 of 12000 computed (2000 kept in 优惠金额)
//   2026-03-05 #1 押收 2-1-101 30000 装修押金, refunded 2026-03-10 #1 押退 -30000
//   2026-03-06 #1 代收 1-1-102 5000 有线电视
//   2026-03-07 #1 收费 2-1-101 8000 物业费, online (工行, B123), cashier 收银乙
//   2026-03-08 #1 收费 1-1-103 2000 deleted 2026-03-09; 2025-12-01 #1 收费 deleted 2026-03-12;
//   2026-03-11 #1 收费 deleted 2026-03-20
//   an opening balance of 2-1-102 水费 (serial 0) on 2026-03-01.
// And for the worked summary example: 2026-02-10 #1 收费 10000; 2026-02-11 #1 预存 50000 of
// which 12000 paid fees.
// Every business but the online one is taken by 测试员.
#include "sitefixture.h"

class JournalSite : public SiteFixture
{
public:
    JournalSite();
    QString buildError() const { return m_buildError; }
    bool built() const { return ok() && m_buildError.isEmpty(); }

    bool money(const QDate &date, int serial, int cents, const QString &type, const QString &code,
               const QString &cashier = QStringLiteral("测试员"), const QVariant &bank = QVariant(),
               const QVariant &deletedAt = QVariant());
    bool add(const QString &table, const Row &row);

private:
    QString m_buildError;
};
