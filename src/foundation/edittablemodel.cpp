#include "foundation/edittablemodel.h"

#include "connection/sqlnames.h"

#include <QSqlRecord>

EditTableModel::EditTableModel(QObject *parent) : MySqlTableModel(parent) {}

EditTableModel::~EditTableModel() = default;

QVariant EditTableModel::boundValue(const QSqlRecord &record, int i) const
{
    const QVariant v = record.value(i);
    if (v.isNull())
        return QVariant(v.type() == QVariant::Invalid ? QVariant::String : v.type());
    if (v.type() == QVariant::String && v.toString().isEmpty() && emptyAsNull.contains(record.fieldName(i)))
        return QVariant(QVariant::String);
    return v;
}

ShownRows::Values EditTableModel::keyValues(int row) const
{
    ShownRows::Values key;
    const QSqlRecord stored = storedKey(row);
    for (int i = 0; i < stored.count(); ++i)
        key << qMakePair(stored.fieldName(i), stored.value(i));
    return key;
}

QList<QPair<int, ShownRows::Row>> EditTableModel::rowsToRecheck() const
{
    QList<QPair<int, ShownRows::Row>> rows;
    const QVector<Row> &held = heldRows();
    for (int row = 0; row < held.size(); ++row) {
        const Row &r = held.at(row);
        if (r.state == Row::Inserted || (r.state == Row::Stored && !r.edited.contains(true)))
            continue;
        ShownRows::Row shown;
        shown.key = keyValues(row);
        const QSqlRecord stored = storedRecord(row);
        for (int i = 0; i < stored.count(); ++i)
            shown.columns << qMakePair(stored.fieldName(i), stored.value(i));
        rows << qMakePair(row, shown);
    }
    return rows;
}

QList<EditTableModel::PendingStatement> EditTableModel::pendingStatements() const
{
    QList<PendingStatement> deletes, updates, inserts;
    const QString table = tableIdentifier(tableName());
    const QVector<Row> &held = heldRows();

    // The row as it was read: its key's stored values, never what is shown now (a pending
    // rename changes the row it was read as).
    auto whereOf = [this](int row, QVariantList *values) {
        QStringList parts;
        for (const auto &k : keyValues(row)) {
            if (k.second.isNull()) {
                parts << sqlIdent(k.first) + QStringLiteral(" IS NULL");
            } else {
                parts << sqlIdent(k.first) + QStringLiteral(" = ?");
                *values << k.second;
            }
        }
        return parts.isEmpty() ? QString() : QStringLiteral(" WHERE ") + parts.join(QStringLiteral(" AND "));
    };

    for (int row = 0; row < held.size(); ++row) {
        const Row &r = held.at(row);
        PendingStatement p;
        p.row = row;
        if (r.state == Row::Removed) {
            QVariantList values;
            const QString where = whereOf(row, &values);
            p.statement = SqlStatement(QStringLiteral("DELETE FROM ") + table + where, values);
            deletes << p;
            continue;
        }
        if (r.state == Row::Stored && !r.edited.contains(true))
            continue;
        const QSqlRecord rec = record(row);
        QStringList names, marks, sets;
        QVariantList values;
        for (int i = 0; i < rec.count(); ++i) {
            // An inserted row writes the cells that were written (the others take the
            // column's default); an edited row the cells that were changed.
            if (!r.edited.value(i))
                continue;
            names << sqlIdent(rec.fieldName(i));
            marks << QStringLiteral("?");
            sets << sqlIdent(rec.fieldName(i)) + QStringLiteral(" = ?");
            values << boundValue(rec, i);
        }
        if (r.state == Row::Inserted) {
            p.statement = SqlStatement(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (")
                                           + names.join(QLatin1Char(',')) + QStringLiteral(") VALUES (")
                                           + marks.join(QLatin1Char(',')) + QLatin1Char(')'),
                                       values);
            inserts << p;
            continue;
        }
        const QString where = whereOf(row, &values);
        p.statement = SqlStatement(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ")
                                       + sets.join(QStringLiteral(", ")) + where,
                                   values);
        updates << p;
    }
    return deletes + updates + inserts;
}

bool EditTableModel::submitAllInOneTransaction(Failure *failure)
{
    Failure local;
    Failure &f = failure ? *failure : local;
    f = Failure();
    const QList<PendingStatement> statements = pendingStatements();
    if (statements.isEmpty())
        return select();
    const QList<QPair<int, ShownRows::Row>> shown = rowsToRecheck();

    int failedStatement = -1;
    int refusedRow = -1;
    QString refusal;
    // Rows are checked and written by key and a save guard locks what it reads (READ
    // COMMITTED: nothing beside it); a deadlock or a cluster conflict runs the whole submission
    // again.
    TransactionRunner runner(database());
    runner.setReadCommitted(true);
    const TxResult r = runner.runAgainOnConflict([&](TxContext &tx) {
        // Nothing of an earlier run that lost a conflict is kept.
        failedStatement = -1;
        refusedRow = -1;
        refusal.clear();
        // Each row changed or deleted is still the row the user saw, and stays so until the
        // save ends (it is locked).
        for (const auto &s : shown) {
            const QString changed = ShownRows::recheck(tx, tableName(), s.second);
            if (tx.failed())
                return false;
            if (!changed.isEmpty()) {
                refusedRow = s.first;
                refusal = changed;
                tx.fail(refusal);
                return false;
            }
        }
        if (saveGuard) {
            const QString guardRefusal = saveGuard(tx);
            if (tx.failed())
                return false;
            if (!guardRefusal.isEmpty()) {
                refusal = guardRefusal;
                tx.fail(refusal);
                return false;
            }
        }
        for (int i = 0; i < statements.size(); ++i) {
            if (!tx.exec(statements.at(i).statement)) {
                failedStatement = i;
                return false;
            }
        }
        return true;
    });
    if (!r.ok) {
        f.row = failedStatement >= 0 ? statements.at(failedStatement).row : refusedRow;
        f.error = r.error;
        f.outcomeUnknown = r.outcomeUnknown;
        f.message = r.message;
        f.refusal = r.outcomeUnknown ? QString() : refusal;
        return false;
    }
    // Written: nothing is pending any more, and the rows are read again as they are stored now
    // (the server's defaults in new rows). When that read fails, the rows show what was saved.
    acceptPending();
    if (!select())
        f.error = lastError();
    return true;
}
