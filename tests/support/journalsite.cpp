#include "journalsite.h"

#include <QDateTime>

namespace {
const QString CodeColumn = QStringLiteral("房产编号");
const QString D = QStringLiteral("收取日期");
const QString S = QStringLiteral("流水号");
}

bool JournalSite::add(const QString &table, const Row &row)
{
    if (!m_buildError.isEmpty())
        return false;
    if (!insert(table, row)) {
        m_buildError = table + QStringLiteral(": ") + error();
        return false;
    }
    return true;
}

bool JournalSite::money(const QDate &date, int serial, int cents, const QString &type,
                        const QString &code, const QString &cashier, const QVariant &bank,
                        const QVariant &deletedAt)
{
    Row row{{D, date}, {S, serial}, {QStringLiteral("金额"), cents}, {QStringLiteral("业务类型"), type},
            {CodeColumn, code}, {QStringLiteral("收取人"), cashier}, {QStringLiteral("代收银行"), bank},
            {QStringLiteral("代收流水"), bank.isNull() ? QVariant() : QVariant(QStringLiteral("B123"))}};
    if (deletedAt.isValid())
        row << qMakePair(QStringLiteral("删除时间"), deletedAt) << qMakePair(QStringLiteral("删除人"), QVariant(QStringLiteral("管理员")))
            << qMakePair(QStringLiteral("删除原因"), QVariant(QStringLiteral("错误收取")));
    return add(QStringLiteral("money"), row);
}

JournalSite::JournalSite() : SiteFixture(QStringLiteral("cj"))
{
    if (!ok())
        return;
    struct Fee { const char *name, *meter, *extra, *kind; int order; };
    const Fee fees[] = {{"物业费", nullptr, nullptr, "常规", 1}, {"物业费[调整]", nullptr, nullptr, "常规", 2},
                        {"卫生费", nullptr, nullptr, "常规", 3}, {"水费", "水表", "污水费", "常规", 4},
                        {"有线电视", nullptr, nullptr, "代收", 5}};
    for (const Fee &f : fees)
        add(QStringLiteral("feetype"), {{QStringLiteral("费用名称"), QString::fromUtf8(f.name)},
                                        {QStringLiteral("计费方式"), f.meter ? QStringLiteral("仪表") : QStringLiteral("按户")},
                                        {QStringLiteral("仪表名称"), f.meter ? QVariant(QString::fromUtf8(f.meter)) : QVariant()},
                                        {QStringLiteral("附加费名"), f.extra ? QVariant(QString::fromUtf8(f.extra)) : QVariant()},
                                        {QStringLiteral("启用"), QStringLiteral("Y")}, {QStringLiteral("顺序"), f.order},
                                        {QStringLiteral("费用性质"), QString::fromUtf8(f.kind)},
                                        {QStringLiteral("保留小数"), 2}});
    add(QStringLiteral("realtype"), {{QStringLiteral("房产类型"), QStringLiteral("住宅")},
                                     {QStringLiteral("编码规则"), QStringLiteral("楼号-单元-房号")}, {QStringLiteral("序号"), 1}});
    const char *const names[][2] = {{"1-1-101", "张三"}, {"1-1-102", "李四"}, {"1-1-103", "钱七"},
                                    {"2-1-101", "王五"}, {"2-1-102", nullptr}};
    for (const auto &c : names) {
        add(QStringLiteral("realty"), {{CodeColumn, QString::fromUtf8(c[0])}, {QStringLiteral("房产类型"), QStringLiteral("住宅")},
                                       {QStringLiteral("楼层"), 1}, {QStringLiteral("计费面积"), 100}});
        add(QStringLiteral("meter"), {{CodeColumn, QString::fromUtf8(c[0])}, {QStringLiteral("仪表名称"), QStringLiteral("水表")}});
        if (c[1])
            add(QStringLiteral("customer"), {{CodeColumn, QString::fromUtf8(c[0])}, {QStringLiteral("客户姓名"), QString::fromUtf8(c[1])}});
    }

    auto fee = [&](const char *code, const char *name, int cents, QVariant disc, const QDate &d, int s,
                   QVariant period, QVariant count) {
        add(QStringLiteral("feelist"), {{CodeColumn, QString::fromUtf8(code)}, {QStringLiteral("费用名称"), QString::fromUtf8(name)},
                                        {QStringLiteral("费用金额"), cents}, {QStringLiteral("优惠金额"), disc},
                                        {D, d}, {S, s},
                                        {QStringLiteral("计费日期"), period.isValid() ? period : QVariant(QDate(1000, 1, 1))},
                                        {QStringLiteral("数量"), count}});
    };
    auto reading = [&](const char *code, const QDate &read, int cents, QVariant extra, QVariant disc,
                       const QDate &d, int s) {
        add(QStringLiteral("meterbalance"), {{CodeColumn, QString::fromUtf8(code)}, {QStringLiteral("仪表名称"), QStringLiteral("水表")},
                                             {QStringLiteral("抄表日期"), read}, {QStringLiteral("用量"), 10},
                                             {QStringLiteral("费用金额"), cents}, {QStringLiteral("附加金额"), extra},
                                             {QStringLiteral("优惠金额"), disc}, {D, d}, {S, s}});
    };
    auto pre = [&](const char *code, const char *name, const QDate &d, int s, int paid, int deducted, int balance) {
        add(QStringLiteral("precharge"), {{CodeColumn, QString::fromUtf8(code)}, {QStringLiteral("费用名称"), QString::fromUtf8(name)},
                                          {D, d}, {S, s}, {QStringLiteral("收取金额"), paid},
                                          {QStringLiteral("扣费金额"), deducted}, {QStringLiteral("余额"), balance}});
    };

    // 收费 with an adjustment line and a discounted meter amount.
    money(QDate(2026, 3, 2), 1, 12300, QStringLiteral("收费"), QStringLiteral("1-1-101"));
    fee("1-1-101", "物业费", 10000, QVariant(), QDate(2026, 3, 2), 1, QDate(2026, 4, 1), 1);
    fee("1-1-101", "物业费[调整]", -500, QVariant(), QDate(2026, 3, 2), 1, QDate(2026, 4, 1), 1);
    reading("1-1-101", QDate(2026, 2, 20), 3000, QVariant(), -200, QDate(2026, 3, 2), 1);
    // 收费 of a negative meter amount with a discount: 12.00 paid back.
    money(QDate(2026, 3, 3), 2, -1200, QStringLiteral("收费"), QStringLiteral("1-1-102"));
    reading("1-1-102", QDate(2026, 2, 20), -1000, QVariant(), -200, QDate(2026, 3, 3), 2);
    // 预存 paying a reading and a tied fee below its computed amount.
    money(QDate(2026, 3, 4), 1, 50000, QStringLiteral("预存"), QStringLiteral("1-1-101"));
    pre("1-1-101", "水费", QDate(2026, 3, 4), 1, 40000, 3000, 37000);
    reading("1-1-101", QDate(2026, 3, 1), 3000, QVariant(), QVariant(), QDate(2026, 3, 4), 1);
    fee("1-1-101", "卫生费", 10000, 2000, QDate(2026, 3, 4), 1, QDate(2026, 4, 1), 1);
    // A deposit taken and refunded in the range.
    money(QDate(2026, 3, 5), 1, 30000, QStringLiteral("押收"), QStringLiteral("2-1-101"));
    money(QDate(2026, 3, 10), 1, -30000, QStringLiteral("押退"), QStringLiteral("2-1-101"));
    add(QStringLiteral("deposit"), {{D, QDate(2026, 3, 5)}, {QStringLiteral("流水号收"), 1},
                                    {QStringLiteral("项目名称"), QStringLiteral("装修押金")},
                                    {QStringLiteral("押金金额"), 30000}, {CodeColumn, QStringLiteral("2-1-101")},
                                    {QStringLiteral("客户姓名"), QStringLiteral("王五")},
                                    {QStringLiteral("退还日期"), QDate(2026, 3, 10)}, {QStringLiteral("流水号退"), 1}});
    // 代收.
    money(QDate(2026, 3, 6), 1, 5000, QStringLiteral("代收"), QStringLiteral("1-1-102"));
    fee("1-1-102", "有线电视", 5000, QVariant(), QDate(2026, 3, 6), 1, QVariant(), QVariant());
    // Online.
    money(QDate(2026, 3, 7), 1, 8000, QStringLiteral("收费"), QStringLiteral("2-1-101"), QStringLiteral("收银乙"),
          QStringLiteral("工行"));
    fee("2-1-101", "物业费", 8000, QVariant(), QDate(2026, 3, 7), 1, QDate(2026, 5, 1), 2);
    // Deleted businesses (their detail rows are gone).
    money(QDate(2026, 3, 8), 1, 2000, QStringLiteral("收费"), QStringLiteral("1-1-103"), QStringLiteral("测试员"),
          QVariant(), QDateTime(QDate(2026, 3, 9), QTime(10, 0)));
    money(QDate(2025, 12, 1), 1, 7000, QStringLiteral("收费"), QStringLiteral("1-1-103"), QStringLiteral("测试员"),
          QVariant(), QDateTime(QDate(2026, 3, 12), QTime(23, 59, 59)));
    money(QDate(2026, 3, 11), 1, 900, QStringLiteral("收费"), QStringLiteral("1-1-103"), QStringLiteral("测试员"),
          QVariant(), QDateTime(QDate(2026, 3, 20), QTime(9, 0)));
    // An opening balance (serial 0, no business).
    pre("2-1-102", "水费", QDate(2026, 3, 1), 0, 5000, 0, 5000);

    // The worked summary example in February.
    money(QDate(2026, 2, 10), 1, 10000, QStringLiteral("收费"), QStringLiteral("1-1-102"));
    fee("1-1-102", "物业费", 10000, QVariant(), QDate(2026, 2, 10), 1, QDate(2026, 3, 1), 1);
    money(QDate(2026, 2, 11), 1, 50000, QStringLiteral("预存"), QStringLiteral("1-1-102"));
    pre("1-1-102", "水费", QDate(2026, 2, 11), 1, 50000, 12000, 38000);
    reading("1-1-102", QDate(2026, 2, 1), 12000, QVariant(), QVariant(), QDate(2026, 2, 11), 1);
}
