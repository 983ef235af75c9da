#include "foundation/edittablemodel.h"

#include "foundation/sqlnames.h"
#include "foundation/tableschema.h"

#include <QSqlDatabase>
#include <QSqlField>
#include <QSqlQuery>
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

bool EditTableModel::isInsertedRow(int row) const
{
    return QSqlTableModel::headerData(row, Qt::Vertical, Qt::DisplayRole).toString() == QLatin1String("*");
}

bool EditTableModel::isRemovedRow(int row) const
{
    return QSqlTableModel::headerData(row, Qt::Vertical, Qt::DisplayRole).toString() == QLatin1String("!");
}

QList<EditTableModel::PendingStatement> EditTableModel::pendingStatements() const
{
    QList<PendingStatement> deletes, updates, inserts;
    if (!isDirty())
        return deletes;
    const QString table = tableIdentifier(tableName());
    const int rows = rowCount();
    const int cols = columnCount();

    auto whereOf = [this](int row, QVariantList *values) {
        const QSqlRecord keys = primaryValues(row);
        QStringList parts;
        for (int i = 0; i < keys.count(); ++i) {
            if (keys.isNull(i)) {
                parts << sqlIdent(keys.fieldName(i)) + QStringLiteral(" IS NULL");
            } else {
                parts << sqlIdent(keys.fieldName(i)) + QStringLiteral(" = ?");
                *values << keys.value(i);
            }
        }
        return parts.isEmpty() ? QString() : QStringLiteral(" WHERE ") + parts.join(QStringLiteral(" AND "));
    };

    for (int row = 0; row < rows; ++row) {
        PendingStatement p;
        p.row = row;
        if (isRemovedRow(row)) {
            QVariantList values;
            const QString where = whereOf(row, &values);
            p.statement = SqlStatement(QStringLiteral("DELETE FROM ") + table + where, values);
            deletes << p;
            continue;
        }
        const QSqlRecord rec = record(row);
        if (isInsertedRow(row)) {
            QStringList names, marks;
            QVariantList values;
            for (int i = 0; i < rec.count(); ++i) {
                if (!rec.isGenerated(i))
                    continue;
                names << sqlIdent(rec.fieldName(i));
                marks << QStringLiteral("?");
                values << boundValue(rec, i);
            }
            p.statement = SqlStatement(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (")
                                           + names.join(QLatin1Char(',')) + QStringLiteral(") VALUES (")
                                           + marks.join(QLatin1Char(',')) + QLatin1Char(')'),
                                       values);
            inserts << p;
            continue;
        }
        bool dirtyRow = false;
        for (int c = 0; c < cols && !dirtyRow; ++c)
            dirtyRow = isDirty(index(row, c));
        if (!dirtyRow)
            continue;
        QStringList sets;
        QVariantList values;
        for (int i = 0; i < rec.count(); ++i) {
            if (!isDirty(index(row, i)))
                continue;
            sets << sqlIdent(rec.fieldName(i)) + QStringLiteral(" = ?");
            values << boundValue(rec, i);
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

    int failedStatement = -1;
    QString refusal;
    // Rows are written by key and a save guard locks what it reads (READ COMMITTED: nothing
    // beside it); a deadlock or a cluster conflict runs the whole submission again.
    TransactionRunner runner(database());
    runner.setReadCommitted(true);
    const TxResult r = runner.runAgainOnConflict([&](TxContext &tx) {
        // Nothing of an earlier run that lost a conflict is kept.
        failedStatement = -1;
        refusal.clear();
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
        f.row = failedStatement >= 0 ? statements.at(failedStatement).row : -1;
        f.error = r.error;
        f.outcomeUnknown = r.outcomeUnknown;
        f.message = r.message;
        f.refusal = refusal;
        return false;
    }
    // Written: the cache is cleared by selecting the table again.
    if (!select())
        f.error = lastError();
    return true;
}
