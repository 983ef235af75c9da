#include "meters/readingbook.h"

#include "connection/lockedread.h"
#include "foundation/logrow.h"
#include "meters/meterrules.h"
#include "property/realtyguard.h"

#include <QHash>
#include <QSet>
#include <QSqlQuery>
#include <QVariant>

namespace ReadingBook {

using MeterRules::meterLabel;
using MeterRules::notNull;

namespace {
const int chunkRows = 500;   // rows per multi-row statement (bound values stay far below 65535)
const QString dateFormat = QStringLiteral("yyyy-MM-dd");
} // namespace

DateProposal proposeDate(const QDate &lastRegular, const QDate &workDate, const QDate &shown)
{
    DateProposal p;
    p.minimum = workDate.addYears(-10);
    if (lastRegular.isValid()) {
        p.minimum = lastRegular;
        p.toolTip = QStringLiteral("上次抄表日期：") + lastRegular.toString(QStringLiteral("yyyy-M-d"));
        const QDate sameDay(workDate.year(), workDate.month(), lastRegular.day());
        p.date = sameDay.isValid() ? sameDay : shown;
    } else {
        p.toolTip = QStringLiteral("本次为第一次抄表。抄表日可以修改，系统有记忆功能，下次自动为上月最后抄表日（不含换表）。");
        p.date = QDate(workDate.year(), workDate.month(), 6);
    }
    if (!p.date.isValid() || p.date < p.minimum)
        p.date = p.minimum;
    return p;
}

QDate lastRegularReading(const QSqlDatabase &db, const QString &meterName, const QString &group, bool *ok)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral(
        "SELECT MAX(b.`抄表日期`) FROM `meterbalance` b JOIN `meter` m"
        " ON m.`房产编号` = b.`房产编号` AND m.`仪表名称` = b.`仪表名称` AND m.`安装位置` = b.`安装位置`"
        " WHERE b.`仪表名称` = ? AND IFNULL(m.`抄表分组`, '') = ? AND b.`抄表方式` = '抄表'"));
    q.addBindValue(notNull(meterName));
    q.addBindValue(notNull(group));
    const bool done = q.exec() && q.next();
    if (ok)
        *ok = done;
    return done ? q.value(0).toDate() : QDate();
}

QStringList columnLabels()
{
    return {QStringLiteral("房产编号"), QStringLiteral("客户姓名"), QStringLiteral("类型"), QStringLiteral("楼层"),
            QStringLiteral("安装位置"), QStringLiteral("上期数"), QStringLiteral("本期数"), QStringLiteral("用量"),
            QStringLiteral("费率"), QStringLiteral("费用金额"), QStringLiteral("附加费率"),
            QStringLiteral("附加金额"), QStringLiteral("排序"), QStringLiteral("收取日"), QStringLiteral("流水号"),
            QStringLiteral("上期用量"), QStringLiteral("抄表方式"), QStringLiteral("上期日期")};
}

Statement gridStatement(const QString &meterName, const QString &group, const QDate &date, const QString &pattern,
                        bool allMeters)
{
    const QString day = date.toString(dateFormat);
    Statement s;
    // The previous reading is found through the key's index: the greatest date below the day.
    s.sql = QStringLiteral(
        "SELECT m.`房产编号`, c.`客户姓名`, r.`房产类型`, r.`楼层`, m.`安装位置`,"
        " sq.`表显数字` AS `上期数`, CAST(bq.`表显数字` AS CHAR) AS `本期数`, bq.`用量`, bq.`费率`,"
        " bq.`费用金额` / 100 AS `费用金额`, bq.`附加费率`, bq.`附加金额` / 100 AS `附加金额`,"
        " m.`排序编号`, bq.`收取日期`, bq.`流水号`, sq.`用量` AS `上期用量`, bq.`抄表方式`,"
        " sq.`抄表日期` AS `上期日期`"
        " FROM `meter` m"
        " %1 JOIN `meterbalance` bq ON bq.`房产编号` = m.`房产编号` AND bq.`仪表名称` = m.`仪表名称`"
        "   AND bq.`安装位置` = m.`安装位置` AND bq.`抄表日期` = ?"
        " LEFT JOIN `meterbalance` sq ON sq.`房产编号` = m.`房产编号` AND sq.`仪表名称` = m.`仪表名称`"
        "   AND sq.`安装位置` = m.`安装位置` AND sq.`抄表日期` = (SELECT MAX(x.`抄表日期`) FROM `meterbalance` x"
        "     WHERE x.`房产编号` = m.`房产编号` AND x.`仪表名称` = m.`仪表名称` AND x.`安装位置` = m.`安装位置`"
        "     AND x.`抄表日期` < ?)"
        " LEFT JOIN `customer` c ON c.`房产编号` = m.`房产编号`"
        " LEFT JOIN `realty` r ON r.`房产编号` = m.`房产编号`"
        " WHERE m.`启用` = 'Y' AND m.`仪表名称` = ? AND IFNULL(m.`抄表分组`, '') = ?")
                .arg(allMeters ? QStringLiteral("LEFT") : QString());
    s.values << day << day << notNull(meterName) << notNull(group);
    if (!pattern.isEmpty()) {
        s.sql += QStringLiteral(" AND m.`房产编号` REGEXP ?");
        s.values << QString(QLatin1Char('^') + pattern);
    }
    s.sql += QStringLiteral(" ORDER BY CHAR_LENGTH(IFNULL(m.`排序编号`, '')), IFNULL(m.`排序编号`, ''),"
                            " m.`房产编号`, m.`安装位置`");
    return s;
}

bool sortCodeLess(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

QString operationWord(SaveMode mode)
{
    switch (mode) {
    case SaveMode::Entry:
        return QStringLiteral("录入");
    case SaveMode::Correction:
        return QStringLiteral("修改");
    case SaveMode::Delete:
        return QStringLiteral("删除");
    }
    return QString();
}

QString logText(SaveMode mode, const QDate &date)
{
    return operationWord(mode) + date.toString(dateFormat) + QStringLiteral("数据");
}

static QVariant decimalOrZero(const QString &text)
{
    return text.isEmpty() ? QVariant(QStringLiteral("0")) : QVariant(text);
}

// Whether a row of 录入 or 修改 deletes the reading stored for the date: it has no usage, and
// it is a row of 修改 or one over a reading the grid showed (in 录入 as in 修改, that reading
// goes).
static bool deletesReading(const SaveRequest &request, const EditedRow &row)
{
    return row.usage == 0 && (request.mode == SaveMode::Correction || row.stored);
}

SqlStatementList saveStatements(const SaveRequest &request)
{
    SqlStatementList list;
    const QString day = request.date.toString(dateFormat);
    if (request.mode == SaveMode::Delete) {
        for (int start = 0; start < request.loadedRows.size(); start += chunkRows) {
            const int end = qMin(request.loadedRows.size(), start + chunkRows);
            QStringList pairs;
            QVariantList values{request.meterName, day};
            for (int i = start; i < end; ++i) {
                pairs << QStringLiteral("(?, ?)");
                values << notNull(request.loadedRows.at(i).first) << notNull(request.loadedRows.at(i).second);
            }
            list << SqlStatement(QStringLiteral("DELETE FROM `meterbalance` WHERE `仪表名称` = ? AND `抄表日期` = ?"
                                                " AND `收取日期` IS NULL AND `抄表方式` = '抄表'"
                                                " AND (`房产编号`, `安装位置`) IN (%1)")
                                     .arg(pairs.join(QStringLiteral(", "))),
                                 values);
        }
        return list;
    }

    QList<const EditedRow *> valueRows;
    for (const EditedRow &row : request.rows) {
        if (row.usage != 0) {
            valueRows << &row;
        } else if (deletesReading(request, row)) {
            list << SqlStatement(QStringLiteral("DELETE FROM `meterbalance` WHERE `房产编号` = ? AND `仪表名称` = ?"
                                                " AND `安装位置` = ? AND `抄表日期` = ? AND `收取日期` IS NULL"
                                                " AND `抄表方式` = '抄表'"),
                                 {notNull(row.realtyCode), notNull(request.meterName), notNull(row.position), day});
        }
    }
    for (int start = 0; start < valueRows.size(); start += chunkRows) {
        const int end = qMin(valueRows.size(), start + chunkRows);
        QStringList tuples;
        QVariantList values;
        for (int i = start; i < end; ++i) {
            const EditedRow &r = *valueRows.at(i);
            tuples << QStringLiteral("(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, NULL, NULL)");
            values << notNull(r.realtyCode) << notNull(request.meterName) << notNull(r.position) << day << r.reading << decimalOrZero(r.rate)
                   << notNull(request.user) << r.usage << r.amountCents << decimalOrZero(r.surRate) << r.surchargeCents;
        }
        list << SqlStatement(QStringLiteral("REPLACE INTO `meterbalance` (`房产编号`, `仪表名称`, `安装位置`, `抄表日期`,"
                                            " `表显数字`, `费率`, `抄表员工`, `用量`, `费用金额`, `附加费率`, `附加金额`,"
                                            " `收取日期`, `流水号`) VALUES %1")
                                 .arg(tuples.join(QStringLiteral(", "))),
                             values);
    }
    return list;
}

namespace {

struct StoredRow
{
    QDate date;
    QString kind;
    QDate charged;
    int serial = 0;
    qint64 reading = 0;
};

// The primary key of `meterbalance`, for the locking reads by key (lockedread.h).
QStringList readingKey()
{
    return {QStringLiteral("`房产编号`"), QStringLiteral("`仪表名称`"), QStringLiteral("`安装位置`"), QStringLiteral("`抄表日期`")};
}

// The statements of a save, then its log row.
bool writeAll(TxContext &tx, const SqlStatementList &statements, const SaveRequest &request)
{
    for (const SqlStatement &s : statements)
        if (!tx.exec(s))
            return false;
    QSqlError error;
    if (!LogRow::write(QString(), request.user, request.module, logText(request.mode, request.date), &error,
                       tx.database())) {
        tx.fail(txErrorMessage(sqlErrorKind(error), error));
        return false;
    }
    return true;
}

// What changed about a meter's previous reading, for the refusal.
QString previousChange(const QDate &shownDate, qint64 shown, const QDate &nowDate, qint64 now)
{
    auto text = [](const QDate &date, qint64 reading) {
        return QStringLiteral("%1的读数%2").arg(date.toString(dateFormat)).arg(reading);
    };
    if (!shownDate.isValid())
        return QStringLiteral("读取时没有上期读数，现在有") + text(nowDate, now);
    if (!nowDate.isValid())
        return QStringLiteral("读取时上期为") + text(shownDate, shown) + QStringLiteral("，现在已被删除，没有上期读数");
    return QStringLiteral("读取时上期为") + text(shownDate, shown) + QStringLiteral("，现在为") + text(nowDate, now);
}

// A meter a save writes a reading of (value rows) or may delete one of (cleared rows; the
// loaded rows of 删除).
struct Touched
{
    QString code;
    QString position;
    bool writes;
    const EditedRow *row;
};

QString meterKey(const QString &code, const QString &position)
{
    return code + QChar(0) + position;
}

// The rows of the save's meters dated on or after the date, read with a locking read by key
// (lockedread.h: found per meter in its own range of the primary key, at most chunkRows meters a
// statement, then locked by their whole key): the row of the date of each meter (onDate) and its
// earliest row after the date (later). Only these rows are locked: the readings of other meters,
// groups, kinds and properties stay free for other desks, also the first row after a meter's
// range. False when a read failed (the run has its error).
bool lockFromDate(TxContext &tx, const SaveRequest &request, const QList<Touched> &touched,
                  QHash<QString, StoredRow> *onDate, QHash<QString, StoredRow> *later)
{
    const QString day = request.date.toString(dateFormat);
    QStringList keys;
    QSet<QString> seen;
    for (const Touched &t : touched) {
        const QString key = meterKey(t.code, t.position);
        if (!seen.contains(key)) {
            seen.insert(key);
            keys << key;
        }
    }
    for (int start = 0; start < keys.size(); start += chunkRows) {
        const int end = qMin(int(keys.size()), start + chunkRows);
        QStringList ranges;
        LockedRead read;
        for (int i = start; i < end; ++i) {
            ranges << QStringLiteral("(`房产编号` = ? AND `仪表名称` = ? AND `安装位置` = ? AND `抄表日期` >= ?)");
            read.values << keys.at(i).section(QChar(0), 0, 0) << notNull(request.meterName)
                        << keys.at(i).section(QChar(0), 1) << day;
        }
        read.from = QStringLiteral("`meterbalance` FORCE INDEX (PRIMARY)");
        read.key = readingKey();
        read.columns = QStringLiteral("`房产编号`, `安装位置`, `抄表日期`, `抄表方式`, `收取日期`, `流水号`, `表显数字`");
        read.where = ranges.join(QStringLiteral(" OR "));
        QList<QVariantList> rows;
        if (!lockedRead(tx, read, &rows))
            return false;
        for (const QVariantList &row : qAsConst(rows)) {
            const QString key = meterKey(row.at(0).toString(), row.at(1).toString());
            const StoredRow stored{row.at(2).toDate(), row.at(3).toString(), row.at(4).toDate(), row.at(5).toInt(),
                                   row.at(6).toLongLong()};
            if (stored.date == request.date) {
                onDate->insert(key, stored);
            } else {
                const auto it = later->find(key);
                if (it == later->end())
                    later->insert(key, stored);
                else if (stored.date < it->date)
                    *it = stored;
            }
        }
    }
    return true;
}

// The meter's latest row before the date as stored now (invalid date: none), read with a
// locking read by key.
bool latestBefore(TxContext &tx, const SaveRequest &request, const EditedRow &row, QDate *date, qint64 *reading)
{
    LockedRead read;
    read.from = QStringLiteral("`meterbalance` FORCE INDEX (PRIMARY)");
    read.key = readingKey();
    read.columns = QStringLiteral("`抄表日期`, `表显数字`");
    read.where = QStringLiteral("`房产编号` = ? AND `仪表名称` = ? AND `安装位置` = ? AND `抄表日期` < ?");
    read.values = {notNull(row.realtyCode), notNull(request.meterName), notNull(row.position),
                   request.date.toString(dateFormat)};
    read.order = QStringLiteral("ORDER BY `抄表日期` DESC");
    read.limit = 1;
    QList<QVariantList> rows;
    if (!lockedRead(tx, read, &rows))
        return false;
    *date = rows.isEmpty() ? QDate() : rows.first().at(0).toDate();
    *reading = rows.isEmpty() ? 0 : rows.first().at(1).toLongLong();
    return true;
}

// Inside the save's transaction: the previous reading each typed row's usage and amount were
// computed from is still the meter's latest row before the date, with the reading the grid
// showed. One locking read by key per chunk of rows takes, for every meter, its rows from the
// shown previous reading's date (from the beginning when the grid showed none) up to the date:
// that must be the shown row alone (nothing at all), and the row it locks keeps the reading from
// being corrected or deleted until the save ends (nothing can be put in between: every save
// that writes readings of the property waits for its guard row). Only those rows are locked,
// never the kind's whole history nor the row after a range (lockedread.h). False (tx.fail
// naming the property and meter, what the grid showed and what is stored now) at the first row
// whose previous reading changed.
bool recheckPrevious(TxContext &tx, const SaveRequest &request, const QList<const EditedRow *> &rows)
{
    const QString day = request.date.toString(dateFormat);
    for (int start = 0; start < rows.size(); start += chunkRows) {
        const int end = qMin(rows.size(), start + chunkRows);
        QStringList ranges;
        QVariantList values;
        for (int i = start; i < end; ++i) {
            const EditedRow &r = *rows.at(i);
            values << notNull(r.realtyCode) << notNull(request.meterName) << notNull(r.position) << day;
            if (r.previousDate.isValid()) {
                ranges << QStringLiteral("(`房产编号` = ? AND `仪表名称` = ? AND `安装位置` = ? AND `抄表日期` < ?"
                                         " AND `抄表日期` >= ?)");
                values << r.previousDate.toString(dateFormat);
            } else {
                ranges << QStringLiteral("(`房产编号` = ? AND `仪表名称` = ? AND `安装位置` = ? AND `抄表日期` < ?)");
            }
        }
        LockedRead read;
        read.from = QStringLiteral("`meterbalance` FORCE INDEX (PRIMARY)");
        read.key = readingKey();
        read.columns = QStringLiteral("`房产编号`, `安装位置`, `抄表日期`, `表显数字`");
        read.where = ranges.join(QStringLiteral(" OR "));
        read.values = values;
        QList<QVariantList> locked;
        if (!lockedRead(tx, read, &locked))
            return false;
        struct Found { QDate date; qint64 reading; };
        QHash<QString, QList<Found>> found;
        for (const QVariantList &row : qAsConst(locked))
            found[row.at(0).toString() + QChar(0) + row.at(1).toString()] << Found{row.at(2).toDate(), row.at(3).toLongLong()};
        for (int i = start; i < end; ++i) {
            const EditedRow &r = *rows.at(i);
            const QList<Found> f = found.value(notNull(r.realtyCode) + QChar(0) + notNull(r.position));
            if (r.previousDate.isValid() ? f.size() == 1 && f.first().date == r.previousDate
                                                   && f.first().reading == r.previousReading
                                         : f.isEmpty())
                continue;
            QDate date;
            qint64 reading = 0;
            for (const Found &x : f)
                if (!date.isValid() || x.date > date) {
                    date = x.date;
                    reading = x.reading;
                }
            // the shown previous reading is gone: say which one is the previous reading now
            if (!date.isValid() && !latestBefore(tx, request, r, &date, &reading))
                return false;
            tx.fail(QStringLiteral("%1的上期读数在读取之后有变化：%2，用量和金额需要重新计算。"
                                   "请重新读取后再保存，本次没有保存任何数据。")
                        .arg(meterLabel(notNull(r.realtyCode), request.meterName, notNull(r.position)),
                             previousChange(r.previousDate, r.previousReading, date, reading)));
            return false;
        }
    }
    return true;
}

} // namespace

TxResult save(const QSqlDatabase &db, const SaveRequest &request)
{
    const SqlStatementList statements = saveStatements(request);
    const QString day = request.date.toString(dateFormat);
    // At READ COMMITTED the locking reads below lock the rows of the save's own meters and
    // nothing beside them; a deadlock or a cluster conflict runs the save again, checks and all.
    TransactionRunner runner(db);
    runner.setReadCommitted(true);
    return runner.runAgainOnConflict(
        [&](TxContext &tx) {
            // The meters this save writes (value rows) or may delete (cleared rows; the loaded
            // rows of 删除).
            QList<Touched> touched;
            if (request.mode == SaveMode::Delete) {
                for (const auto &loaded : request.loadedRows)
                    touched << Touched{notNull(loaded.first), notNull(loaded.second), false, nullptr};
            } else {
                for (const EditedRow &row : request.rows)
                    if (row.usage != 0 || deletesReading(request, row))
                        touched << Touched{notNull(row.realtyCode), notNull(row.position), row.usage != 0, &row};
            }
            if (touched.isEmpty())
                return writeAll(tx, statements, request);

            // The guard rows of the properties, before anything is checked: a business of one of
            // them that marks these readings charged, a change of its registration or another
            // save of its readings waits here on one server and cannot commit beside this save
            // on a cluster (realtyguard.h).
            QStringList codes;
            for (const Touched &t : qAsConst(touched))
                codes << t.code;
            for (const SqlStatement &guard : RealtyGuard::touchAll(codes))
                if (!tx.exec(guard))
                    return false;

            // What is stored for the date and after it, for these meters only (by key), locked
            // until the end: a reading charged at the desk since the grid was loaded is never
            // overwritten. No reading, meter change or opening reading dated later can appear
            // meanwhile either: every save that writes readings of a property changes its guard
            // row above first.
            QHash<QString, StoredRow> onDate, later;   // later: the earliest row after the date
            if (!lockFromDate(tx, request, touched, &onDate, &later))
                return false;
            QList<const EditedRow *> typed;   // the rows whose previous reading is checked again
            for (const Touched &t : qAsConst(touched)) {
                const QString key = meterKey(t.code, t.position);
                const auto it = onDate.constFind(key);
                const bool present = it != onDate.constEnd();
                if (request.mode == SaveMode::Delete) {
                    // 删除 takes only the uncharged regular readings; the others stay as they are.
                    if (!present || it->charged.isValid() || it->kind != QStringLiteral("抄表"))
                        continue;
                } else {
                    // A cleared row deletes nothing where nothing is stored.
                    if (!t.writes && !present)
                        continue;
                    if (present && it->charged.isValid()) {
                        tx.fail(QStringLiteral("%1读数（%2）已经收费（收取日期%3，流水号%4），不能修改。"
                                               "请重新读取后再操作，本次没有保存任何数据。")
                                    .arg(meterLabel(t.code, request.meterName, t.position), day,
                                         it->charged.toString(dateFormat))
                                    .arg(it->serial));
                        return false;
                    }
                    if (present && it->kind != QStringLiteral("抄表")) {
                        tx.fail(QStringLiteral("%1在%2的记录是“%3”记录，不能在抄表中修改。本次没有保存任何数据。")
                                    .arg(meterLabel(t.code, request.meterName, t.position), day, it->kind));
                        return false;
                    }
                    // A 录入 over a reading of the date that the grid did not show: another desk
                    // saved it since, and written over it would be lost unseen. (修改 lists only
                    // the meters read on the date.)
                    if (request.mode == SaveMode::Entry && present && !t.row->stored) {
                        tx.fail(QStringLiteral("%1在%2已有读数%3（读取之后由其他用户录入），本次没有保存任何数据。"
                                               "请重新读取，核对该表的读数后再操作。")
                                    .arg(meterLabel(t.code, request.meterName, t.position), day)
                                    .arg(it->reading));
                        return false;
                    }
                }
                const auto after = later.constFind(key);
                if (after != later.constEnd()) {
                    // The usages are counted from one row to the next: a reading before a later
                    // row would count the same consumption twice, or lose it when deleted.
                    QString text = QStringLiteral("%1已有%2的“%3”记录，晚于抄表日期%4，%4的读数不能再录入、修改或删除。")
                                       .arg(meterLabel(t.code, request.meterName, t.position),
                                            after->date.toString(dateFormat), after->kind, day);
                    if (request.mode == SaveMode::Entry)
                        text += QStringLiteral("请清空该行的本期数后再保存。");
                    tx.fail(text + QStringLiteral("本次没有保存任何数据。"));
                    return false;
                }
                // A typed reading (also one typed back to the previous reading, which deletes the
                // stored one) relies on the previous reading; a cleared row does not.
                if (t.row && t.row->reading != 0)
                    typed << t.row;
            }
            if (!recheckPrevious(tx, request, typed))
                return false;
            return writeAll(tx, statements, request);
        },
        TxMode::StopAtFirst);
}

} // namespace ReadingBook
