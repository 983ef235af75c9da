#pragma once
// A site with what the fee desk needs: two flats (floor 3 and floor 12), periodic, adjustment,
// temporary, agent and meter fees, rate versions and floor tiers, a discount activity, and
// uncharged readings of two water meters in one reading group (one of them a meter change).
//
//   1-1-301   住宅, floor 3, 85.5 ㎡, customer 张三, 起费日期 NULL
//   1-1-1201  住宅, floor 12, 100 ㎡, 起费日期 2023-07-01
//   物业费 面积 常规 月, 12 by default, versions 2020-01-01 (1.2) and 2024-07-01 (1.5)
//   物业费[调整] 面积 常规 月, 0.3 from 2020-01-01
//   电梯费 按户 常规 月, tiers 0 / 5 / 10 -> 10 / 20 / 30
//   装修管理费 按户 临时 月; 有线电视 按户 代收 年
//   水费 仪表 (水表, surcharge 污水费); water meters 厨房 and 卫生间 of 1-1-301 in group "A"
#include "sitefixture.h"

bool seedFeeSite(SiteFixture &site);
