#pragma once
// The table model of the editable tables: a MySqlTableModel whose pending changes (edited,
// inserted and deleted rows) are written all or nothing, each row by the key it was read with.
// The statements bind every value; empty texts of nullable columns are written as NULL. Inside
// the saving transaction every row that is changed or deleted is first read again with a locking
// read and compared with the values it was read with: a row that another user changed or
// deleted since refuses the whole save, naming the row. When a statement fails or a row refuses,
// the whole transaction is rolled back and the pending changes stay in the model exactly as they
// were, so the user can correct the failing row (or let the changes go and read the rows again)
// and save again.
#include "foundation/mysqltablemodel.h"
#include "foundation/mytools.h"
#include "foundation/shownrows.h"
#include "connection/transactionrunner.h"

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
    // The rows those statements change or delete, as they were read (row -> what was shown).
    QList<QPair<int, ShownRows::Row>> rowsToRecheck() const;

    struct Failure {
        int row = -1;       // the row whose statement failed or that refused (-1: begin, commit or the guard)
        QSqlError error;
        QString refusal;    // a row changed since it was read, or the guard's refusal (empty: neither)
        // COMMIT's answer was lost: the changes may be written or not (the edits stay pending).
        // message is then the text to show.
        bool outcomeUnknown = false;
        QString message;
    };
    // Runs inside the saving transaction after the rows are checked and before the pending
    // statements: an owner re-checks there, with locking reads, what it checked before the
    // changes were made pending. It returns the refusal ("" to go on); a failed statement of its
    // own fails the save as any statement does.
    std::function<QString(TxContext &tx)> saveGuard;
    // Writes the pending changes in one transaction and selects the table again. True only when
    // every pending change was stored (or none was pending). On failure nothing is written, the
    // changes stay pending and *failure tells which row failed or refused. A deadlock or a
    // cluster conflict runs the checks, the guard and the statements again, up to the
    // transaction runner's limit (TransactionRunner::runAgainOnConflict()).
    bool submitAllInOneTransaction(Failure *failure = nullptr);

private:
    QVariant boundValue(const QSqlRecord &record, int i) const;
    ShownRows::Values keyValues(int row) const;
};
