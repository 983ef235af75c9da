#pragma once
// The table model of the editable tables: a MySqlTableModel whose pending changes (edited,
// inserted and deleted rows) are written all or nothing. The statements bind every value;
// empty texts of nullable columns are written as NULL. When a statement fails the whole
// transaction is rolled back and the pending changes stay in the model exactly as they were,
// so the user can correct the failing row and save again.
#include "foundation/mysqltablemodel.h"
#include "foundation/mytools.h"
#include "foundation/transactionrunner.h"

#include <QSet>
#include <QSqlError>
#include <QSqlRecord>

#include <functional>

class EditTableModel : public MySqlTableModel
{
    Q_OBJECT
public:
    explicit EditTableModel(QObject *parent = nullptr);
    ~EditTableModel() override;

    // Columns (by name) in which an empty text is stored as NULL.
    QSet<QString> emptyAsNull;

    struct PendingStatement {
        int row = -1;
        SqlStatement statement;
    };
    // The statements that write the pending changes: deletions, then updates, then
    // insertions, each group in row order.
    QList<PendingStatement> pendingStatements() const;

    struct Failure {
        int row = -1;       // the row whose statement failed (-1: begin, commit or the guard failed)
        QSqlError error;
        QString refusal;    // the guard's refusal (empty when the guard let the save run)
        // COMMIT's answer was lost: the changes may be written or not (the edits stay pending).
        // message is then the text to show.
        bool outcomeUnknown = false;
        QString message;
    };
    // Runs inside the saving transaction before the pending statements: an owner re-checks there,
    // with locking reads, what it checked before the changes were made pending. It returns the
    // refusal ("" to go on); a failed statement of its own fails the save as any statement does.
    std::function<QString(TxContext &tx)> saveGuard;
    // Writes the pending changes in one transaction and selects the table again. On failure
    // nothing is written, the changes stay pending and *failure tells which row failed. A
    // deadlock or a cluster conflict runs the guard and the statements again, up to the
    // transaction runner's limit (TransactionRunner::runAgainOnConflict()).
    bool submitAllInOneTransaction(Failure *failure = nullptr);

    // The primary-key values stored for `row` before its pending edits (empty for a row
    // inserted and not saved yet): what a pending rename renames.
    QSqlRecord storedKey(int row) const { return primaryValues(row); }
    // Pending state of a row: inserted ("*"), removed ("!") or neither.
    bool isInsertedRow(int row) const;
    bool isRemovedRow(int row) const;

private:
    QVariant boundValue(const QSqlRecord &record, int i) const;
};
