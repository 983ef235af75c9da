#pragma once
// Editable table model over one table of the default connection that formats what the views
// show and leaves the stored values alone: amounts kept in cents are shown in yuan, money with
// two decimals and digit grouping, zeros may be blanked, columns aligned, shaded or read-only.
// Columns are named by field name.
//
// The model holds the rows it shows: select() reads them to the end, and no statement of the
// model outlives the read, so a lost session replaced underneath (DbSession) leaves the rows and
// the changes not yet saved exactly as they are; nothing reads them again but the owner's own
// select(). Changes stay pending with their row until they are saved or reverted: an edited row
// keeps the values it was read with (its key among them), an inserted row is marked "*", a
// removed one "!" in the vertical header; a row inserted and removed again disappears.
#include <QAbstractTableModel>
#include <QColor>
#include <QList>
#include <QModelIndexList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlIndex>
#include <QSqlRecord>
#include <QStringList>
#include <QVariant>
#include <QVector>

class MySqlTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit MySqlTableModel(QObject *parent = nullptr);
    ~MySqlTableModel() override;

    bool showZero = true;           // false: a zero in a numeric column is shown blank
    bool alignNumbersRight = true;  // numeric field types right-aligned
    bool centreDates = true;        // date and date-time fields centred
    bool centreEnums = true;        // read by the editable table framework
    QStringList rightColumns;
    QStringList centreColumns;
    QStringList moneyColumns;       // two decimals, digit grouping, right-aligned
    QStringList centsColumns;       // stored in cents, shown in yuan
    QStringList shadedColumns;      // painted with background
    QStringList readOnlyColumns;    // selectable, not editable
    QModelIndexList readOnlyCells;  // selectable, not editable, dark grey text
    QColor background = QColor(QStringLiteral("#e3edf9"));
    QList<QVariant::Type> numericTypes = {QVariant::Int, QVariant::Double, QVariant::LongLong,
                                          QVariant::UInt, QVariant::ULongLong};
    QList<QVariant::Type> dateTypes = {QVariant::Date, QVariant::DateTime};

    QSqlDatabase database() const { return m_db; }

    // Binds the model to a table: its columns and primary key are read, its rows dropped (with
    // any pending change). Makes sure the session is alive first (DbSession::ensure()); never
    // inside a transaction.
    virtual void setTable(const QString &tableName);
    QString tableName() const { return m_table; }
    // A WHERE condition (SQL text, values written as literals) and the order of the next select().
    void setFilter(const QString &filter) { m_filter = filter; }
    QString filter() const { return m_filter; }
    void setSort(int column, Qt::SortOrder order);

    // Reads the table's rows (filter and order applied) to the end, replacing the rows held and
    // dropping every pending change: owners ask the user about pending changes first. Makes sure
    // the session is alive first. False with lastError() when the read failed; the rows held
    // are then left as they were.
    virtual bool select();
    QSqlError lastError() const { return m_error; }

    int fieldIndex(const QString &fieldName) const { return m_record.indexOf(fieldName); }
    QSqlRecord record() const { return m_record; }     // the table's columns, without values
    QSqlRecord record(int row) const;                    // a row's values as shown now
    QSqlIndex primaryKey() const { return m_key; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Inserts empty rows at `row` (0 … rowCount()); false for any other position.
    bool insertRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    // Marks stored rows removed; rows inserted and not saved go at once.
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;

    // Whether any change is pending; whether this cell's is (every cell of an inserted or
    // removed row).
    bool isDirty() const;
    bool isDirty(const QModelIndex &index) const;
    // Back to the rows as they were read: inserted rows go, edits and removals are undone.
    void revertAll();
    void revertRow(int row);

    bool isReadOnlyColumn(int column) const;

    // Pending state of a row: inserted ("*"), removed ("!") or neither.
    bool isInsertedRow(int row) const;
    bool isRemovedRow(int row) const;
    // A row's values as they were read (empty for a row inserted and not saved yet), and its
    // primary-key values as read: what a pending rename renames, the row a save changes.
    QSqlRecord storedRecord(int row) const;
    QSqlRecord storedKey(int row) const;
    // The primary-key values a row shows now (a new row's as typed, a pending rename's new key).
    QSqlRecord shownKey(int row) const;
    // The row read with this primary key (as storedKey() gives it); -1 when none is held.
    int rowOfKey(const QSqlRecord &key) const;

protected:
    // The rows held, with their pending state.
    struct Row {
        enum State { Stored, Inserted, Removed };
        State state = Stored;
        QVector<QVariant> stored;   // as read (empty for an inserted row)
        QVector<QVariant> values;   // as shown
        QVector<bool> edited;       // cells changed by setData (inserted rows: the cells written)
    };
    const QVector<Row> &heldRows() const { return m_rows; }
    // Called with the rows written when a save has stored every pending change: the rows then
    // hold what was saved and nothing is pending (until the next select() reads them again).
    void acceptPending();

private:
    QString selectStatement() const;
    QSqlRecord keyFields() const;

    QSqlDatabase m_db;
    QString m_table;
    QString m_filter;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    QSqlRecord m_record;
    QSqlIndex m_key;
    QVector<Row> m_rows;
    QSqlError m_error;
};
