#include "reports/progressquery.h"

#include "connection/sqlnames.h"
#include "reports/accountviewsql.h"

#include <functional>

namespace ProgressQuery {

SqlStatement feeNames(const QString &siteDb)
{
    return SqlStatement(QStringLiteral(
        "SELECT `费用名称`,IFNULL(`仪表名称`,'') FROM %1 WHERE `启用`='Y' AND `费用性质`='常规' "
        "ORDER BY `计费方式`,`顺序`").arg(sqlIdent(siteDb, QStringLiteral("feetype"))));
}

SqlStatement typeNames(const QString &siteDb)
{
    return SqlStatement(QStringLiteral("SELECT t.`房产类型`,IFNULL(c.`n`,0) FROM %1 t LEFT JOIN (SELECT `房产类型`,COUNT(*) AS `n` "
                                       "FROM %2 GROUP BY `房产类型`) c ON c.`房产类型`=t.`房产类型` ORDER BY t.`序号`")
                            .arg(sqlIdent(siteDb, QStringLiteral("realtype")), sqlIdent(siteDb, QStringLiteral("realty"))));
}

SqlStatement meterProgress(const QString &siteDb, const QStringList &meters, const QDate &date)
{
    const QDate first(date.year(), date.month(), 1);
    QVariantList values{first, first.addMonths(1)};
    for (const QString &m : meters)
        values << m;
    return SqlStatement(QStringLiteral(
        "SELECT `仪表名称`,COUNT(DISTINCT `房产编号`),"
        "COUNT(DISTINCT IF(`收取日期` IS NULL,NULL,`房产编号`)),"
        "SUM(`费用金额`),SUM(IF(`收取日期` IS NULL,NULL,`费用金额`)) "
        "FROM %1 WHERE `抄表日期`>=? AND `抄表日期`<? AND `仪表名称` IN (%2) GROUP BY `仪表名称`")
                            .arg(sqlIdent(siteDb, QStringLiteral("meterbalance")),
                                 AccountViewSql::placeholders(meters.size())),
                        values);
}

// A probe of a property (for the target's side and the rest's) costs about three times what a
// charge of the range looked up costs (for the reaching side), and five times what looking it up
// costs more than counting it (for the charged side): some 5, 1.6 and 0.5 µs at 20 000
// properties. The reaching side reads least while fewer charges reach the date than these
// multiples of the target and of the rest.
qint64 reachingCap(qint64 target, qint64 site)
{
    const qint64 rest = qMax<qint64>(0, site - target);
    return qMax<qint64>(0, qMin(3 * target, 5 * rest));
}

DoneSide doneSide(const SideCounts &c)
{
    const qint64 rest = qMax<qint64>(0, c.site - c.target);
    if (c.reaching < qMin(reachingCap(c.target, c.site), c.counted))
        return DoneSide::Reaching;
    return c.target <= rest ? DoneSide::Target : DoneSide::Charged;
}

SqlStatement ratedTypes(const QString &siteDb)
{
    return SqlStatement(QStringLiteral("SELECT DISTINCT `费用名称`,`房产类型` FROM %1")
                            .arg(sqlIdent(siteDb, QStringLiteral("feerate"))));
}

SideChoice sideChoice(const SiteShape &shape, const QStringList &fees, bool allTypes, const QStringList &types)
{
    SideChoice choice;
    qint64 site = 0;
    for (qint64 n : shape.properties)
        site += n;
    for (const QString &fee : fees) {
        SideCounts c;
        c.site = site;
        for (const QString &type : shape.rated.values(fee))
            if (allTypes || types.contains(type))
                c.target += shape.properties.value(type);
        c.counted = c.reaching = reachingCap(c.target, site);   // as if every charge counted reached it
        choice.sides.insert(fee, doneSide(c));
        if (c.counted > 0)
            choice.limits.insert(fee, c.counted);
    }
    return choice;
}

namespace {

// A statement made in the order of its text: each piece with the values of its marks.
struct Sql {
    QString text;
    QVariantList values;
    Sql &operator<<(const QString &piece)
    {
        text += piece;
        return *this;
    }
    Sql &operator<<(const Sql &piece)
    {
        text += piece.text;
        values << piece.values;
        return *this;
    }
    // A mark bound to the value.
    Sql &bind(const QVariant &value)
    {
        text += QLatin1Char('?');
        values << value;
        return *this;
    }
};

// The pieces of the fees' statement.
class FeeParts
{
public:
    FeeParts(const QString &siteDb, const QStringList &fees, const QDate &date, bool allTypes, const QStringList &types)
        : m_fees(fees), m_date(date), m_allTypes(allTypes), m_types(types),
          m_feerate(sqlIdent(siteDb, QStringLiteral("feerate"))), m_realty(sqlIdent(siteDb, QStringLiteral("realty"))),
          m_feelist(sqlIdent(siteDb, QStringLiteral("feelist"))), m_realtype(sqlIdent(siteDb, QStringLiteral("realtype")))
    {
    }

    // " AND <column> IN (<the checked types>)" (after `word`), nothing when every type is checked.
    Sql checked(const QString &column, const QString &word = QStringLiteral("AND")) const
    {
        Sql s;
        if (m_allTypes)
            return s;
        s << QStringLiteral(" %1 %2 IN (").arg(word, column);
        for (int i = 0; i < m_types.size(); ++i) {
            if (i > 0)
                s << QStringLiteral(",");
            s.bind(m_types.at(i));
        }
        return s << QStringLiteral(")");
    }
    Sql list(const QStringList &values) const
    {
        Sql s;
        for (int i = 0; i < values.size(); ++i) {
            if (i > 0)
                s << QStringLiteral(",");
            s.bind(values.at(i));
        }
        return s;
    }
    // Every fee's target types: the checked types with a rate of it, each pair once (as a table
    // of its own, so that each type's properties are read once).
    Sql targetPairs() const
    {
        return Sql() << QStringLiteral("SELECT DISTINCT `费用名称`,`房产类型` FROM ") << m_feerate
                     << QStringLiteral(" WHERE `费用名称` IN (") << list(m_fees) << QStringLiteral(")")
                     << checked(QStringLiteral("`房产类型`"));
    }
    // Whether the property r has a charge of the fee t whose period reaches the date (its
    // 计费日期, the first day after the period, on or after it): a probe of the fee's charges by
    // property.
    Sql reached() const
    {
        return (Sql() << QStringLiteral("EXISTS (SELECT 1 FROM ") << m_feelist
                      << QStringLiteral(" f WHERE f.`费用名称`=t.`费用名称` AND f.`房产编号`=r.`房产编号` AND f.`计费日期`>="))
                   .bind(m_date)
               << QStringLiteral(")");
    }
    // Per fee, one of `each` (the fee bound in it): picked by the fee t, so that only the fee's
    // own is read (uncorrelated, each runs once, bounded by its own fee and date), and only when
    // its branch is taken.
    Sql perFee(const QStringList &fees, const std::function<Sql(const QString &fee)> &each) const
    {
        Sql s;
        s << QStringLiteral("CASE t.`费用名称`");
        for (const QString &fee : fees) {
            s << QStringLiteral(" WHEN ");
            s.bind(fee) << QStringLiteral(" THEN ") << each(fee);
        }
        return s << QStringLiteral(" END");
    }

    // Per fee with a target type, the target: per target type its properties less those not
    // started by the date (start date later or none), each counted from the index by type (of
    // the checked types only) or by start date.
    Sql target() const
    {
        Sql s;
        s << QStringLiteral("SELECT g.`费用名称`,SUM(a.`n`-IFNULL(b.`n`,0)) AS `n` FROM (") << targetPairs()
          << QStringLiteral(") g JOIN (SELECT `房产类型`,COUNT(*) AS `n` FROM ") << m_realty
          << checked(QStringLiteral("`房产类型`"), QStringLiteral("WHERE"))
          << QStringLiteral(" GROUP BY `房产类型`) a ON a.`房产类型`=g.`房产类型` LEFT JOIN (SELECT `房产类型`,COUNT(*) AS `n` FROM ")
          << m_realty << QStringLiteral(" WHERE `起费日期` IS NULL OR `起费日期`>");
        s.bind(m_date) << QStringLiteral(" GROUP BY `房产类型`) b ON b.`房产类型`=g.`房产类型` GROUP BY g.`费用名称`");
        return s;
    }

    // The side of the fee t0 as `choice` says: its side, or the reaching side when fewer of its
    // charges reach the date than its limit (counted from the fee's period marks from the date
    // on, no further than the limit).
    Sql side(const SideChoice &choice) const
    {
        Sql s;
        s << QStringLiteral("CASE t0.`费用名称`");
        for (const QString &fee : m_fees) {
            const int side = int(choice.sides.value(fee, DoneSide::Target));
            const qint64 limit = choice.limits.value(fee);
            s << QStringLiteral(" WHEN ");
            s.bind(fee) << QStringLiteral(" THEN ");
            if (limit <= 0) {
                s << QString::number(side);
                continue;
            }
            s << QStringLiteral("IF((SELECT COUNT(*) FROM (SELECT 1 FROM ") << m_feelist << QStringLiteral(" WHERE `费用名称`=");
            s.bind(fee) << QStringLiteral(" AND `计费日期`>=");
            s.bind(m_date) << QStringLiteral(" LIMIT %1) x)<%1,%2,%3)").arg(limit).arg(int(DoneSide::Reaching)).arg(side);
        }
        return s << QStringLiteral(" END");
    }

    // Done by the target's side: each of the target's properties probed.
    Sql targetDone() const
    {
        Sql s;
        s << QStringLiteral("IFNULL((SELECT SUM(") << reached() << QStringLiteral(") FROM (") << targetPairs()
          << QStringLiteral(") g JOIN ") << m_realty
          << QStringLiteral(" r ON r.`房产类型`=g.`房产类型` WHERE g.`费用名称`=t.`费用名称` AND r.`起费日期`<=");
        s.bind(m_date) << QStringLiteral("),0)");
        return s;
    }

    // Done by the charged side: every property with such a charge, read by the fee's period marks
    // from the date on, less those of them outside the target (not started by the date, or of a
    // type without a rate or not checked), each probed. Every charged property is a row of
    // realty (the foreign key). The probes are in select lists: as a semi-join the server may
    // read every charge of every fee to match them.
    Sql chargedDone(const QStringList &fees) const
    {
        Sql s;
        s << perFee(fees, [this](const QString &fee) {
            Sql c;
            c << QStringLiteral("(SELECT COUNT(DISTINCT `房产编号`) FROM ") << m_feelist << QStringLiteral(" WHERE `费用名称`=");
            c.bind(fee) << QStringLiteral(" AND `计费日期`>=");
            c.bind(m_date) << QStringLiteral(")");
            return c;
        });
        s << QStringLiteral("-IFNULL((SELECT SUM(") << reached() << QStringLiteral(") FROM (") << targetPairs()
          << QStringLiteral(") g JOIN ") << m_realty
          << QStringLiteral(" r ON r.`房产类型`=g.`房产类型` WHERE g.`费用名称`=t.`费用名称` AND (r.`起费日期` IS NULL OR "
                            "r.`起费日期`>");
        s.bind(m_date) << QStringLiteral(")),0)");
        s << QStringLiteral("-IFNULL((SELECT SUM(") << reached() << QStringLiteral(") FROM ") << m_realtype
          << QStringLiteral(" y JOIN ") << m_realty
          << QStringLiteral(" r ON r.`房产类型`=y.`房产类型` WHERE y.`房产类型` NOT IN (SELECT k.`房产类型` FROM ") << m_feerate
          << QStringLiteral(" k WHERE k.`费用名称`=t.`费用名称`") << checked(QStringLiteral("k.`房产类型`"))
          << QStringLiteral(")),0)");
        return s;
    }

    // Done by the reaching side: each charge of the fee from the date on (its period marks), in
    // that order, its property looked up and kept when it is of the fee's target.
    Sql reachingDone(const QStringList &fees) const
    {
        return perFee(fees, [this](const QString &fee) {
            Sql c;
            c << QStringLiteral("(SELECT STRAIGHT_JOIN COUNT(DISTINCT f.`房产编号`) FROM ") << m_feelist << QStringLiteral(" f JOIN ")
              << m_realty << QStringLiteral(" r ON r.`房产编号`=f.`房产编号` JOIN (SELECT DISTINCT `房产类型` FROM ") << m_feerate
              << QStringLiteral(" WHERE `费用名称`=");
            c.bind(fee) << checked(QStringLiteral("`房产类型`"))
                        << QStringLiteral(") g ON g.`房产类型`=r.`房产类型` WHERE f.`费用名称`=");
            c.bind(fee) << QStringLiteral(" AND f.`计费日期`>=");
            c.bind(m_date) << QStringLiteral(" AND r.`起费日期`<=");
            c.bind(m_date) << QStringLiteral(")");
            return c;
        });
    }

private:
    QStringList m_fees;
    QDate m_date;
    bool m_allTypes;
    QStringList m_types;
    QString m_feerate, m_realty, m_feelist, m_realtype;
};

} // namespace

SqlStatement feeProgress(const QString &siteDb, const QStringList &fees, const QDate &date, bool allTypes,
                         const QStringList &types, const SideChoice &choice)
{
    const FeeParts parts(siteDb, fees, date, allTypes, types);
    // Per fee, done on its side: only the side taken is read (CASE evaluates the branch it
    // takes). The server still prepares every branch written, so each side is written only for
    // the fees that may take it.
    QMap<DoneSide, QStringList> taking;
    for (const QString &fee : fees) {
        taking[choice.sides.value(fee, DoneSide::Target)] << fee;
        if (choice.limits.value(fee) > 0)
            taking[DoneSide::Reaching] << fee;
    }
    QList<Sql> branches;
    QList<DoneSide> sides;
    for (auto it = taking.cbegin(); it != taking.cend(); ++it) {
        sides << it.key();
        branches << (it.key() == DoneSide::Target    ? parts.targetDone()
                     : it.key() == DoneSide::Charged ? parts.chargedDone(it.value())
                                                     : parts.reachingDone(it.value()));
    }
    Sql s;
    s << QStringLiteral("SELECT t.`费用名称`,t.`n`,");
    if (branches.size() == 1) {
        s << branches.first();
    } else {
        s << QStringLiteral("CASE t.`side`");
        for (int i = 0; i < branches.size(); ++i) {
            if (i + 1 < branches.size())
                s << QStringLiteral(" WHEN %1 THEN ").arg(int(sides.at(i)));
            else
                s << QStringLiteral(" ELSE ");
            s << branches.at(i);
        }
        s << QStringLiteral(" END");
    }
    s << QStringLiteral(" AS `done`,t.`side` FROM (SELECT t0.`费用名称`,t0.`n`,") << parts.side(choice)
      << QStringLiteral(" AS `side` FROM (") << parts.target() << QStringLiteral(") t0) t");
    return SqlStatement(s.text, s.values);
}

SqlStatement counts(const QString &siteDb, const QStringList &meters, const QStringList &fees, const QDate &date,
                    bool allTypes, const QStringList &types, const SideChoice &choice)
{
    QStringList parts;
    QVariantList values;
    if (!meters.isEmpty()) {
        const SqlStatement m = meterProgress(siteDb, meters, date);
        parts << QStringLiteral("SELECT 0,m.* FROM (%1) m").arg(m.sql);
        values << m.values;
    }
    if (!fees.isEmpty() && (allTypes || !types.isEmpty())) {
        const SqlStatement f = feeProgress(siteDb, fees, date, allTypes, types, choice);
        parts << QStringLiteral("SELECT 1,f.`费用名称`,f.`n`,f.`done`,NULL,NULL FROM (%1) f").arg(f.sql);
        values << f.values;
    }
    if (parts.isEmpty())
        return SqlStatement();
    return SqlStatement(parts.join(QStringLiteral(" UNION ALL ")), values);
}

bool percentage(const Counts &c, double *percent)
{
    if (!c.hasTarget || c.target == 0)
        return false;
    *percent = double(c.done) * 100.0 / double(c.target);
    return true;
}

} // namespace ProgressQuery
