#include "foundation/multirowinsert.h"

#include <QHash>

namespace MultiRowInsert {

SqlStatementList fold(const SqlStatementList &inserts, int maxValues)
{
    static const QString valuesWord = QStringLiteral(" VALUES ");
    SqlStatementList folded;
    // For each text: the index in `folded` of the statement that still takes rows.
    QHash<QString, int> open;
    for (const SqlStatement &s : inserts) {
        const int at = s.sql.indexOf(valuesWord);
        if (at < 0) {
            folded << s;
            continue;
        }
        const auto it = open.constFind(s.sql);
        if (it != open.constEnd()) {
            SqlStatement &target = folded[it.value()];
            if (target.values.size() + s.values.size() <= maxValues) {
                target.sql += QLatin1Char(',');
                target.sql += s.sql.midRef(at + valuesWord.size());
                target.values += s.values;
                continue;
            }
        }
        open.insert(s.sql, folded.size());
        folded << s;
    }
    return folded;
}

GroupResult writeGroup(TxContext &tx, const SqlStatementList &inserts, const QString &savepoint)
{
    if (!tx.exec(QStringLiteral("SAVEPOINT ") + savepoint))
        return GroupResult::Failed;
    for (const SqlStatement &s : fold(inserts)) {
        if (tx.exec(s))
            continue;
        if (tx.ended() || !tx.exec(QStringLiteral("ROLLBACK TO SAVEPOINT ") + savepoint))
            return GroupResult::Failed;
        return GroupResult::Undone;
    }
    return GroupResult::Written;
}

} // namespace MultiRowInsert
