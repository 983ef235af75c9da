#pragma once
// The seeded site with what the fee desk needs on top (check ok()):
//
//   管理费        面积 常规 月, 12 by default, 顺序 1 like 物业费, versions 2020-01-01 (1.2) and
//                 2024-07-01 (1.5), activity 1/12 半显; 手工优惠 Y
//   管理费[调整]  面积 常规 月, 顺序 1, 0.3 from 2020-01-01
//   电梯费        按户 常规 月, 顺序 5, tiers 0 / 5 / 10 -> 10 / 20 / 30
//   装修管理费    按户 临时 月, 3 by default, 顺序 6, 100
//   有线电视      按户 代收 年, 顺序 7, 300
//   电费          (seeded, counter fee of 电表) gets the surcharge 公摊费
//   1-1-0301 has a second 电表 "二楼"; both of its 电表 are in reading group "A" and have an
//   uncharged reading of 2026-02-20: "" 2000 -> 2030 (30, 105.00 + 24.00), "二楼" 200 -> 220
//   (20, 70.00 + 16.00): one meter row 电费#A of 50, 175.00 + 40.00, end reading 2250.
#include "seededsite.h"

class FeeSite : public SeededSite
{
public:
    explicit FeeSite(const QString &prefix = QStringLiteral("fs"));

private:
    bool seedFees();
};
