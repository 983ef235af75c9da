#include "connection/lockedread.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// Bound values stay far below the server's 65535, and a list stays below the 1000 items at
// which the server plans an IN list as a join with a table of its values instead of look-ups.
const int keysPerRead = 500;

QString tail(const LockedRead &read, bool withLimit)
{
    QString text;
    if (!read.order.isEmpty())
        text += QLatin1Char(' ') + read.order;
    if (withLimit && read.limit > 0)
        text += QStringLiteral(" LIMIT %1").arg(read.limit);
    return text;
}

QString lockClause(const LockedRead &read)
{
    return read.share ? QStringLiteral(" LOCK IN SHARE MODE") : QStringLiteral(" FOR UPDATE");
}

void collect(QSqlQuery &q, int columns, QList<QVariantList> *rows)
{
    while (q.next()) {
        QVariantList row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c)
            row << q.value(c);
        *rows << row;
    }
}

} // namespace

bool lockedRead(TxContext &tx, const LockedRead &read, QList<QVariantList> *rows)
{
    rows->clear();
    const QString plainFrom = read.plainFrom.isEmpty() ? read.from : read.plainFrom;
    if (!tx.readCommitted()) {
        if (!tx.exec(QStringLiteral("SELECT %1 FROM %2 WHERE (%3)").arg(read.columns, plainFrom, read.where)
                         + tail(read, true) + lockClause(read),
                     read.values))
            return false;
        collect(tx.query(), tx.query().record().count(), rows);
        return true;
    }

    // 1. The keys, by a plain read (it waits for no lock).
    if (!tx.exec(QStringLiteral("SELECT %1 FROM %2 WHERE (%3)").arg(read.key.join(QStringLiteral(", ")), plainFrom, read.where)
                     + tail(read, true),
                 read.values))
        return false;
    QList<QVariantList> keys;
    collect(tx.query(), read.key.size(), &keys);

    // 2. Exactly those rows, locked by their whole key, as they are now. The keys go as one list
    // of rows, "(a, b) IN ((?, ?), …)": the server looks each one up in the primary key as it
    // does a chain of "(a = ? AND b = ?) OR …", but plans the list in a fraction of the time
    // (the chain's planning grows faster than its length: some 20 ms for 500 keys of four
    // columns, against 5 for the list).
    const QString keyRow = QLatin1Char('(') + read.key.join(QStringLiteral(", ")) + QLatin1Char(')');
    QString marks = QStringLiteral("(?");
    for (int c = 1; c < read.key.size(); ++c)
        marks += QStringLiteral(", ?");
    marks += QLatin1Char(')');
    const QString select = QStringLiteral("SELECT %1 FROM %2 WHERE (%3)")
                               .arg(read.columns, read.from, read.whereAgain ? read.where : QStringLiteral("TRUE"));
    for (int start = 0; start < keys.size(); start += keysPerRead) {
        const int end = qMin(int(keys.size()), start + keysPerRead);
        QStringList matches;
        QVariantList values = read.whereAgain ? read.values : QVariantList();
        for (int i = start; i < end; ++i) {
            matches << marks;
            values << keys.at(i);
        }
        if (!tx.exec(select + QStringLiteral(" AND %1 IN (%2)").arg(keyRow, matches.join(QStringLiteral(", "))) + tail(read, false)
                         + lockClause(read),
                     values))
            return false;
        collect(tx.query(), tx.query().record().count(), rows);
    }
    return true;
}
