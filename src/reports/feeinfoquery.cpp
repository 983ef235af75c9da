#include "reports/feeinfoquery.h"

#include "reports/accountviewsql.h"
#include "reports/latestrow.h"

namespace FeeInfoQuery {

SqlStatement feeNames()
{
    return SqlStatement(QStringLiteral(
        "SELECT `费用名称` FROM `feetype` WHERE `费用性质`='常规' AND `启用`='Y' "
        "AND `计费方式`!='仪表' ORDER BY `顺序`"));
}

SqlStatement grid(const QString &fee, int year, const QString &pattern)
{
    // One pass over the fee's rows, grouped by property: the first period (the row of the
    // earliest 计费日期, then 收取日期 and 流水号), the latest charge (greatest 收取日期, then
    // 流水号 as numbers) and the periods that began in the year, each taken from its row by
    // ordering text (latestOrderText) put in front of the value.
    QVariantList values{year, fee};
    QString where = QStringLiteral("`费用名称`=?");
    const QString cond = AccountViewSql::patternCondition(QStringLiteral("`房产编号`"), pattern, values);
    if (!cond.isEmpty())
        where += QStringLiteral(" AND ") + cond;
    const QString start = QStringLiteral("DATE_SUB(`计费日期`,INTERVAL ROUND(IFNULL(`数量`,0)) MONTH)");
    const QString order = latestOrderText();
    const QString sql = QStringLiteral(
        "SELECT f.`房产编号`,c.`客户姓名`,c.`电话号码`,c.`备用电话`,f.`firDay`,f.`endDay`,f.`缴费信息` FROM ("
        "SELECT `房产编号`,SUBSTRING(MIN(CONCAT(`计费日期`,%2,DATE_FORMAT(%1,'%Y%m'))),31) AS `firDay`,"
        "DATE_FORMAT(DATE_SUB(CAST(SUBSTRING(MAX(CONCAT(%2,`计费日期`)),21) AS DATE),INTERVAL 1 DAY),'%Y%m') AS `endDay`,"
        "GROUP_CONCAT(IF(YEAR(%1)=?,CONCAT_WS('_',MONTH(%1),`收取日期`,`流水号`),NULL) "
        "ORDER BY `收取日期`,`流水号` SEPARATOR ',') AS `缴费信息` "
        "FROM `feelist` WHERE %3 GROUP BY `房产编号`) AS f "
        "LEFT JOIN `customer` c ON c.`房产编号`=f.`房产编号` ORDER BY f.`房产编号`")
                            .arg(start, order, where);
    return SqlStatement(sql, values);
}

Row row(int year, int firDay, int endDay, const QDate &workDate, const QString &info)
{
    Row r;
    const int cur = workDate.year() * 100 + workDate.month();
    for (int m = 1; m <= 12; ++m) {
        const int ym = year * 100 + m;
        Mark mark = Mark::None;
        if (ym < firDay)
            mark = Mark::BeforeFirst;
        else if (ym <= endDay)
            mark = Mark::Paid;
        else if (ym <= cur) {
            mark = Mark::Owed;
            r.owes = true;
        }
        r.marks[m - 1] = mark;
        r.starts[m - 1] = false;
    }
    if (!info.isEmpty()) {
        for (const QString &entry : info.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const int cut = entry.indexOf(QLatin1Char('_'));
            bool ok = false;
            int month = entry.left(cut).toInt(&ok);
            if (!ok || cut < 0)
                continue;
            if (month == 0)
                month = 12;
            if (month < 1 || month > 12)
                continue;
            r.starts[month - 1] = true;
            QString &tip = r.tips[month - 1];
            if (!tip.isEmpty())
                tip += QLatin1Char('\n');
            tip += QStringLiteral("流水号:") + entry.mid(cut + 1);
        }
    }
    return r;
}

QString markText(Mark mark)
{
    switch (mark) {
    case Mark::BeforeFirst: return QStringLiteral("－");
    case Mark::Paid: return QStringLiteral("o");
    case Mark::Owed: return QStringLiteral("X");
    case Mark::None: break;
    }
    return QString();
}

} // namespace FeeInfoQuery
