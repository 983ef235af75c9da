#include "reports/cashjournalsql.h"

#include "charging/businessnumber.h"
#include "foundation/money.h"
#include "reports/accountviewsql.h"

#include <QTime>

namespace CashJournalSql {

namespace {

QString andPattern(const QString &column, const QString &pattern, QVariantList &values)
{
    const QString cond = AccountViewSql::patternCondition(column, pattern, values);
    return cond.isEmpty() ? QString() : QStringLiteral(" AND ") + cond;
}

// The columns both modes share (0..5).
const char *const commonColumns =
    "SELECT m.`收取日期` AS `日期`,m.`流水号`,m.`房产编号`,c.`客户姓名`,"
    "IF(m.`业务类型` LIKE '押_','押金',m.`业务类型`) AS `类型`,"
    "IF(m.`金额`>=0,m.`金额`,0) AS `收取金额`,";

} // namespace

SqlStatement journal(const QDate &from, const QDate &to, const Channels &channels,
                     const QString &pattern)
{
    QVariantList values{from, to, from, to};
    QString sql = QString::fromUtf8(commonColumns) + QStringLiteral(
        "IF(m.`金额`<0,-m.`金额`,0) AS `退付金额`,p.`扣划` AS `其中扣划`,"
        "m.`收取人` AS `经办人`,m.`代收流水` "
        "FROM `money` m LEFT JOIN `customer` c ON c.`房产编号`=m.`房产编号` "
        "LEFT JOIN (SELECT `房产编号`,`收取日期`,`流水号`,SUM(IFNULL(`扣费金额`,0)) AS `扣划` "
        "FROM `precharge` WHERE `收取日期` BETWEEN ? AND ? GROUP BY `房产编号`,`收取日期`,`流水号`) p "
        "ON p.`房产编号`=m.`房产编号` AND p.`收取日期`=m.`收取日期` AND p.`流水号`=m.`流水号` "
        "WHERE m.`收取日期` BETWEEN ? AND ? AND ") + AccountViewSql::standingBusiness(QStringLiteral("m"));
    if (channels.online && !channels.desk)
        sql += QStringLiteral(" AND IFNULL(m.`代收银行`,'')<>''");
    else if (!channels.online && channels.desk)
        sql += QStringLiteral(" AND IFNULL(m.`代收银行`,'')=''");
    else if (!channels.online && !channels.desk)
        sql += QStringLiteral(" AND 1=0");
    sql += andPattern(QStringLiteral("m.`房产编号`"), pattern, values);
    sql += QStringLiteral(" ORDER BY m.`收取日期`,m.`流水号`");
    return SqlStatement(sql, values);
}

SqlStatement deletedJournal(const QDate &from, const QDate &to, const QString &pattern)
{
    QVariantList values{QDateTime(from, QTime(0, 0, 0)), QDateTime(to, QTime(23, 59, 59))};
    QString sql = QString::fromUtf8(commonColumns) + QStringLiteral(
        "m.`删除原因`,m.`删除人`,m.`删除时间` "
        "FROM `money` m LEFT JOIN `customer` c ON c.`房产编号`=m.`房产编号` "
        "WHERE m.`删除时间` BETWEEN ? AND ?");
    sql += andPattern(QStringLiteral("m.`房产编号`"), pattern, values);
    sql += QStringLiteral(" ORDER BY m.`收取日期`,m.`流水号`");
    return SqlStatement(sql, values);
}

SqlStatement createTable(const QString &tableIdent, const SqlStatement &select)
{
    return SqlStatement(QStringLiteral("CREATE TEMPORARY TABLE ") + tableIdent + QStringLiteral(" AS ")
                            + select.sql,
                        select.values);
}

SqlStatement dropTable(const QString &tableIdent)
{
    return SqlStatement(QStringLiteral("DROP TEMPORARY TABLE IF EXISTS ") + tableIdent);
}

SqlStatement summary(const QString &t)
{
    // The transfer moves the deducted part of the prepayments onto the fee line; it is added
    // only when there is something to move.
    return SqlStatement(QStringLiteral(
        "SELECT u.`类型`,u.`项目优后额`,u.`内部扣划`,u.`退付金额`,u.`实际收款` FROM ("
        "SELECT 0 AS `o`,x.`类型`,SUM(x.r)-SUM(x.k) AS `项目优后额`,SUM(x.k) AS `内部扣划`,"
        "SUM(x.b) AS `退付金额`,SUM(x.r)-SUM(x.b) AS `实际收款` FROM ("
        "SELECT `类型`,`收取金额` AS r,`退付金额` AS b,IFNULL(`其中扣划`,0) AS k FROM %1 "
        "UNION ALL SELECT '收费',0,0,-SUM(IFNULL(`其中扣划`,0)) FROM %1 "
        "HAVING SUM(IFNULL(`其中扣划`,0))<>0) x GROUP BY x.`类型` "
        "UNION ALL SELECT 1,'合计',IFNULL(SUM(`收取金额`),0),0,IFNULL(SUM(`退付金额`),0),"
        "IFNULL(SUM(`收取金额`)-SUM(`退付金额`),0) FROM %1"
        ") u ORDER BY u.`o`,u.`类型`").arg(t));
}

void TypeTotals::add(const QString &type, qint64 received, qint64 refunded, qint64 transfer)
{
    Sums &s = m_sums[type];
    s.received += received;
    s.refunded += refunded;
    s.transfer += transfer;
    ++s.rows;
}

void TypeTotals::remove(const QString &type, qint64 received, qint64 refunded, qint64 transfer)
{
    auto it = m_sums.find(type);
    if (it == m_sums.end())
        return;
    if (--it->rows <= 0) {
        m_sums.erase(it);
        return;
    }
    it->received -= received;
    it->refunded -= refunded;
    it->transfer -= transfer;
}

SqlStatementList TypeTotals::fill(const QString &t) const
{
    SqlStatementList list{dropTable(t),
                          SqlStatement(QStringLiteral(
                              "CREATE TEMPORARY TABLE %1 (`类型` VARCHAR(20) CHARACTER SET utf8mb4 "
                              "COLLATE utf8mb4_general_ci NOT NULL,`收取金额` BIGINT NOT NULL,"
                              "`退付金额` BIGINT NOT NULL,`其中扣划` BIGINT NOT NULL)").arg(t))};
    if (m_sums.isEmpty())
        return list;
    QStringList rows;
    QVariantList values;
    for (auto it = m_sums.constBegin(); it != m_sums.constEnd(); ++it) {
        rows << QStringLiteral("(?,?,?,?)");
        values << it.key() << it.value().received << it.value().refunded << it.value().transfer;
    }
    list << SqlStatement(QStringLiteral("INSERT INTO %1 (`类型`,`收取金额`,`退付金额`,`其中扣划`) VALUES ").arg(t)
                             + rows.join(QLatin1Char(',')),
                         values);
    return list;
}

SqlStatement balanceCheck(const QDate &from, const QDate &to, const QString &pattern)
{
    QVariantList values{from, to, from, to, from, to, from, to, from, to, from, to};
    QString sql = QStringLiteral(
        "SELECT IFNULL(SUM(m.`金额`),0),IFNULL(SUM(dt.a),0),-IFNULL(SUM(dr.a),0),"
        "IFNULL(SUM(f.fm+IF(m.`业务类型`='预存',0,f.fy)),0),"
        "IFNULL(SUM(IF(m.`业务类型`='收费',mb.mm,0)+mb.my),0),"
        "IFNULL(SUM(IF(m.`业务类型`='收费',mb.mf,0)),0),"
        "IFNULL(SUM(p.pm),0) "
        "FROM `money` m "
        "LEFT JOIN (SELECT `收取日期` AS d,`流水号收` AS s,SUM(`押金金额`) AS a FROM `deposit` "
        "WHERE `收取日期` BETWEEN ? AND ? GROUP BY `收取日期`,`流水号收`) dt "
        "ON dt.d=m.`收取日期` AND dt.s=m.`流水号` "
        "LEFT JOIN (SELECT `退还日期` AS d,`流水号退` AS s,SUM(`押金金额`) AS a FROM `deposit` "
        "WHERE `退还日期` BETWEEN ? AND ? GROUP BY `退还日期`,`流水号退`) dr "
        "ON dr.d=m.`收取日期` AND dr.s=m.`流水号` "
        "LEFT JOIN (SELECT `收取日期` AS d,`流水号` AS s,SUM(`费用金额`) AS fm,"
        "SUM(IFNULL(`优惠金额`,0)) AS fy FROM `feelist` WHERE `收取日期` BETWEEN ? AND ? "
        "GROUP BY `收取日期`,`流水号`) f ON f.d=m.`收取日期` AND f.s=m.`流水号` "
        "LEFT JOIN (SELECT `收取日期` AS d,`流水号` AS s,SUM(IFNULL(`费用金额`,0)) AS mm,"
        "SUM(IFNULL(`附加金额`,0)) AS mf,SUM(IFNULL(`优惠金额`,0)) AS my FROM `meterbalance` "
        "WHERE `收取日期` BETWEEN ? AND ? GROUP BY `收取日期`,`流水号`) mb "
        "ON mb.d=m.`收取日期` AND mb.s=m.`流水号` "
        "LEFT JOIN (SELECT `收取日期` AS d,`流水号` AS s,SUM(`收取金额`) AS pm FROM `precharge` "
        "WHERE `收取日期` BETWEEN ? AND ? GROUP BY `收取日期`,`流水号`) p "
        "ON p.d=m.`收取日期` AND p.s=m.`流水号` "
        "WHERE m.`收取日期` BETWEEN ? AND ? AND ") + AccountViewSql::standingBusiness(QStringLiteral("m"));
    sql += andPattern(QStringLiteral("m.`房产编号`"), pattern, values);
    return SqlStatement(sql, values);
}

QString balanceMessage(const QList<qint64> &sums)
{
    const qint64 cash = sums.value(0);
    qint64 business = 0;
    for (int i = 1; i < 7; ++i)
        business += sums.value(i);
    QString text = QStringLiteral("现金流水账：") + centsToYuanText(cash) + QStringLiteral("元，收费总额：")
                   + centsToYuanText(business) + QStringLiteral("元，\t\n");
    if (cash == business)
        return text + QStringLiteral("核对一致。");
    return text + QStringLiteral("差额：") + centsToYuanText(cash - business) + QStringLiteral("元。");
}

SqlStatement mismatch(const QDate &from, const QDate &to)
{
    const QString key = QStringLiteral("`房产编号`,`收取日期`,`流水号`");
    const QString on = QStringLiteral(" ON %1.`房产编号`=m.`房产编号` AND %1.`收取日期`=m.`收取日期` "
                                      "AND %1.`流水号`=m.`流水号` ");
    const QString inner = QStringLiteral(
        "SELECT m.`房产编号`,m.`收取日期`,m.`流水号`,m.`业务类型`,m.`金额` AS `现金台账金额`,"
        "IF(m.`业务类型`='收费',m.`金额`-(IFNULL(f.fm,0)+IFNULL(f.fy,0)+IFNULL(b.mm,0)+IFNULL(b.mf,0)"
        "+IFNULL(b.my,0)+IFNULL(p.pm,0)),0) AS `收费差额`,"
        "IFNULL(f.fm,0) AS `非表费用`,IFNULL(f.fy,0) AS `非表优惠`,IFNULL(b.mm,0) AS `仪表费用`,"
        "IFNULL(b.mf,0) AS `仪表附加`,IFNULL(b.my,0) AS `仪表优惠`,"
        "IF(m.`业务类型`='预存',m.`金额`-IFNULL(p.pm,0)-IFNULL(f.fm,0),0) AS `预存差额`,"
        "IFNULL(p.pm,0) AS `收取预存`,"
        "IF(m.`业务类型`='预存',IFNULL(b.mm,0)+IFNULL(b.mf,0)-IFNULL(p.pk,0),0) AS `扣费差额`,"
        "IFNULL(p.pk,0) AS `预存扣费` "
        "FROM `money` m "
        "LEFT JOIN (SELECT %1,SUM(`费用金额`) AS fm,SUM(IFNULL(`优惠金额`,0)) AS fy FROM `feelist` "
        "WHERE `收取日期` BETWEEN ? AND ? GROUP BY %1) f%2"
        "LEFT JOIN (SELECT %1,SUM(IFNULL(`费用金额`,0)) AS mm,SUM(IFNULL(`附加金额`,0)) AS mf,"
        "SUM(IFNULL(`优惠金额`,0)) AS my FROM `meterbalance` WHERE `收取日期` BETWEEN ? AND ? "
        "GROUP BY %1) b%3"
        "LEFT JOIN (SELECT %1,SUM(`收取金额`) AS pm,SUM(IFNULL(`扣费金额`,0)) AS pk FROM `precharge` "
        "WHERE `收取日期` BETWEEN ? AND ? GROUP BY %1) p%4"
        "WHERE m.`收取日期` BETWEEN ? AND ? AND %5 AND m.`业务类型` IN ('收费','预存')")
        .arg(key, on.arg(QStringLiteral("f")), on.arg(QStringLiteral("b")), on.arg(QStringLiteral("p")))
        .arg(AccountViewSql::standingBusiness(QStringLiteral("m")));
    return SqlStatement(QStringLiteral("SELECT * FROM (") + inner + QStringLiteral(
                            ") x WHERE x.`收费差额`<>0 OR x.`预存差额`<>0 OR x.`扣费差额`<>0 "
                            "ORDER BY x.`房产编号`,x.`收取日期`,x.`流水号`"),
                        {from, to, from, to, from, to, from, to});
}

SqlStatement prepaymentCheck(const QDate &from, const QDate &to)
{
    // The balances before and at the end of the range come from one probe of the key's latest
    // row on or before the day each (the primary key read backwards from the day): a key's
    // earlier years are never read, however many the site holds.
    const auto balanceOn = [](const QString &alias) {
        return QStringLiteral("(SELECT `x`.`余额` FROM `precharge` `x` WHERE `x`.`房产编号`=b.`房产编号` "
                              "AND `x`.`费用名称`=b.`费用名称` AND `x`.`收取日期`<=? "
                              "ORDER BY `x`.`收取日期` DESC,`x`.`流水号` DESC LIMIT 1) AS `%1`")
            .arg(alias);
    };
    const QString sql = QStringLiteral(
        "SELECT * FROM (SELECT y.`房产编号`,y.`费用名称`,y.`期初余额`,y.`累收`,y.`累退`,y.`累扣`,y.`期末余额`,"
        "IFNULL(y.`期初余额`,0)+y.`累收`-y.`累退`-y.`累扣`-IFNULL(y.`期末余额`,0) AS `误差` "
        "FROM (SELECT b.`房产编号`,b.`费用名称`,%1,b.`累收`,b.`累退`,b.`累扣`,%2 "
        "FROM (SELECT `房产编号`,`费用名称`,SUM(IF(`收取金额`>0,`收取金额`,0)) AS `累收`,"
        "SUM(IF(`收取金额`<0,-`收取金额`,0)) AS `累退`,SUM(IFNULL(`扣费金额`,0)) AS `累扣` "
        "FROM `precharge` WHERE `收取日期` BETWEEN ? AND ? GROUP BY `房产编号`,`费用名称`) b) y) x "
        "WHERE x.`误差`<>0 ORDER BY x.`房产编号`,x.`费用名称`")
                            .arg(balanceOn(QStringLiteral("期初余额")), balanceOn(QStringLiteral("期末余额")));
    return SqlStatement(sql, {from.addDays(-1), to, from, to});
}

SqlStatement noMoneyCheck(const QDate &from, const QDate &to)
{
    // The business looked for among the period's money rows: every row checked lies in the
    // period, and the server may read the money rows once for all of them (as a set) instead of
    // once per row; limited so, that set is the period's rows, not the whole table.
    auto orphan = [](const QString &d, const QString &s) {
        return QStringLiteral("NOT EXISTS (SELECT 1 FROM `money` m WHERE m.`收取日期` BETWEEN ? AND ? "
                              "AND m.`收取日期`=%1 AND m.`流水号`=%2)")
            .arg(d, s);
    };
    const QString sql = QStringLiteral(
        "SELECT '仪表' AS `类型`,`房产编号`,MIN(`仪表名称`) AS `费用名称`,`收取日期`,`流水号`,"
        "SUM(IFNULL(`费用金额`,0)) AS `收取金额`,SUM(IFNULL(`附加金额`,0)) AS `收取附加` "
        "FROM `meterbalance` t WHERE `收取日期` BETWEEN ? AND ? AND IFNULL(`流水号`,0)>0 "
        "AND (IFNULL(`费用金额`,0)<>0 OR IFNULL(`附加金额`,0)<>0) AND %1 "
        "GROUP BY `房产编号`,`收取日期`,`流水号` "
        "UNION ALL SELECT '非表',`房产编号`,MIN(`费用名称`),`收取日期`,`流水号`,SUM(`费用金额`),0 "
        "FROM `feelist` t WHERE `收取日期` BETWEEN ? AND ? AND `流水号`>0 AND `费用金额`<>0 AND %1 "
        "GROUP BY `房产编号`,`收取日期`,`流水号` "
        "UNION ALL SELECT '预存',`房产编号`,MIN(`费用名称`),`收取日期`,`流水号`,SUM(`收取金额`),0 "
        "FROM `precharge` t WHERE `收取日期` BETWEEN ? AND ? AND `流水号`>0 AND %1 "
        "GROUP BY `房产编号`,`收取日期`,`流水号` "
        "UNION ALL SELECT '押收',`房产编号`,MIN(`项目名称`),`收取日期`,`流水号收`,SUM(`押金金额`),0 "
        "FROM `deposit` t WHERE `收取日期` BETWEEN ? AND ? AND `流水号收`>0 AND %2 "
        "GROUP BY `房产编号`,`收取日期`,`流水号收` "
        "UNION ALL SELECT '押退',`房产编号`,MIN(`项目名称`),`退还日期`,`流水号退`,SUM(`押金金额`),0 "
        "FROM `deposit` t WHERE `退还日期` BETWEEN ? AND ? AND IFNULL(`流水号退`,0)>0 AND %3 "
        "GROUP BY `房产编号`,`退还日期`,`流水号退`")
        .arg(orphan(QStringLiteral("t.`收取日期`"), QStringLiteral("t.`流水号`")),
             orphan(QStringLiteral("t.`收取日期`"), QStringLiteral("t.`流水号收`")),
             orphan(QStringLiteral("t.`退还日期`"), QStringLiteral("t.`流水号退`")));
    // Per part: its range, then the money rows' range.
    QVariantList values;
    for (int part = 0; part < 5; ++part)
        values << from << to << from << to;
    return SqlStatement(sql, values);
}

Reprint reprintFor(const QString &type, qint64 receivedCents, qint64 refundedCents)
{
    Reprint r;
    if (type == QStringLiteral("预存")) {
        r.kind = ReprintKind::Prepayment;
        r.modeName = type;
    } else if (type == QStringLiteral("收费") || type == QStringLiteral("代收")) {
        r.kind = ReprintKind::Fee;
        r.modeName = type;
    } else if (type == QStringLiteral("押金")) {
        if (receivedCents != 0) {
            r.kind = ReprintKind::DepositTaken;
            r.modeName = QStringLiteral("押收");
        } else if (refundedCents != 0) {
            r.kind = ReprintKind::DepositRefunded;
            r.modeName = QStringLiteral("押退");
        } else {
            r.kind = ReprintKind::DepositBothZero;
            r.refusal = QStringLiteral("怎么回事，押金收取金额和退还金额都为0？");
        }
    } else {
        r.refusal = QStringLiteral("读取异常，不能打印。这是什么类型？啊，是") + type;
    }
    return r;
}

QString reprintNumber(const QDate &date, int serial)
{
    return BusinessNumber::logNumber(date, serial);
}

bool mayUseActions(int userRank)
{
    const int rank = userRank >= 100 ? userRank - 100 : userRank;
    return rank <= 3;
}

bool mayDelete(const QDate &businessDate, const QDate &serverToday, int userRank)
{
    if (userRank % 100 <= 2)
        return true;
    if (!mayUseActions(userRank) || !businessDate.isValid() || !serverToday.isValid())
        return false;
    const QDate monthStart(serverToday.year(), serverToday.month(), 1);
    return businessDate >= monthStart;
}

} // namespace CashJournalSql
