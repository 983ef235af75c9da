/*
 * Holds every row of one table in memory as Row entries, each with its values as read, its values
 * as shown and a flag per edited cell, and serves them to views with formatting by field name.
 * setTable() reads the columns and primary key and drops the rows. select() reads all rows with a
 * prepared statement built from the column list, filter and sort. setData(), insertRows(),
 * removeRows() and the revert methods change only the held rows; nothing in this model writes to
 * the table, and acceptPending() takes the pending rows as saved. Each change to the row list is
 * told to views through reset, insert or remove notifications.
 */
#include "foundation/mysqltablemodel.h"

#include "connection/dbsession.h"
#include "foundation/displayformat.h"
#include "foundation/money.h"
#include "foundation/shownrows.h"
#include "connection/sqlnames.h"

#include <QSqlField>
#include <QSqlQuery>

// The connection is captured once here; setTable() and select() make sure its session is alive
// before each use.
MySqlTableModel::MySqlTableModel(QObject *parent)
    : QAbstractTableModel(parent), m_db(QSqlDatabase::database())
{
}

MySqlTableModel::~MySqlTableModel() = default;

void MySqlTableModel::setTable(const QString &tableName)
{
    // Before the metadata reads: with no session they give an empty record and key, and select()
    // then tries them again.
    DbSession::ensure(m_db);
    // The reset spans dropping the rows so views let go of every index into them.
    beginResetModel();
    m_table = tableName;
    m_rows.clear();
    m_error = QSqlError();
    m_record = m_db.record(tableName);
    m_key = m_db.primaryIndex(tableName);
    m_filter.clear();
    m_sortColumn = -1;
    endResetModel();
}

// Only stored: the order takes effect at the next select(), and no view is notified.
void MySqlTableModel::setSort(int column, Qt::SortOrder order)
{
    m_sortColumn = column;
    m_sortOrder = order;
}

// Columns are named in record order, so q.value(c) lines up with m_record field c. Columns a and
// b, filter x=1 and sort column 1 descending give SELECT a,b FROM t WHERE (x=1) ORDER BY b DESC,
// with names as sqlIdent and tableIdentifier write them; the parentheses keep an OR inside the
// filter together.
QString MySqlTableModel::selectStatement() const
{
    QStringList names;
    for (int i = 0; i < m_record.count(); ++i)
        names << sqlIdent(m_record.fieldName(i));
    QString sql = QStringLiteral("SELECT ") + names.join(QLatin1Char(',')) + QStringLiteral(" FROM ")
                + tableIdentifier(m_table);
    if (!m_filter.isEmpty())
        sql += QStringLiteral(" WHERE (") + m_filter + QLatin1Char(')');
    if (m_sortColumn >= 0 && m_sortColumn < m_record.count())
        sql += QStringLiteral(" ORDER BY ") + sqlIdent(m_record.fieldName(m_sortColumn))
             + (m_sortOrder == Qt::DescendingOrder ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));
    return sql;
}

bool MySqlTableModel::select()
{
    DbSession::ensure(m_db);
    if (m_record.isEmpty()) {
        // The table's columns could not be read when it was bound (no session then, or no
        // such table): they are read now.
        m_record = m_db.record(m_table);
        m_key = m_db.primaryIndex(m_table);
    }
    if (m_record.isEmpty()) {
        // Said as the server says it (no such table …), or as a statement on a closed
        // connection fails when there is no session.
        QSqlQuery probe(m_db);
        // No server text exists without a session, so the error is made here.
        if (!m_db.isOpen())
            m_error = QSqlError(QStringLiteral("no session"), QString(), QSqlError::ConnectionError);
        else if (!probe.exec(QStringLiteral("SELECT * FROM ") + tableIdentifier(m_table) + QStringLiteral(" LIMIT 0")))
            m_error = probe.lastError();
        else
            m_error = QSqlError(QStringLiteral("the table has no columns"), QString(), QSqlError::StatementError);
        // On every failure path m_rows and its pending changes are left untouched.
        return false;
    }
    // A prepared statement, as the saving transaction reads the rows again: both get the values
    // in the same types, so that a row compares equal to itself.
    QSqlQuery q(m_db);
    // Rows are read once, in order, so the result need not be kept for scrolling back.
    q.setForwardOnly(true);
    if (!q.prepare(selectStatement()) || !q.exec()) {
        m_error = q.lastError();
        return false;
    }
    // Read into a local vector first, so a failure part way through leaves the rows held as they
    // were.
    QVector<Row> rows;
    const int columns = m_record.count();
    while (q.next()) {
        Row r;
        r.stored.resize(columns);
        for (int c = 0; c < columns; ++c)
            r.stored[c] = q.value(c);
        // A fresh row shows what was read and has no edited cell.
        r.values = r.stored;
        r.edited.fill(false, columns);
        rows << r;
    }
    // next() returns false both at the end and on a failed fetch; the error tells the two apart.
    if (q.lastError().isValid()) {
        m_error = q.lastError();
        return false;
    }
    // The reset happens only after a complete read.
    beginResetModel();
    m_rows = rows;
    m_error = QSqlError();
    endResetModel();
    return true;
}

QSqlRecord MySqlTableModel::record(int row) const
{
    // A row out of range gives the column list with no values.
    QSqlRecord r = m_record;
    if (row < 0 || row >= m_rows.size())
        return r;
    for (int c = 0; c < r.count(); ++c)
        r.setValue(c, m_rows.at(row).values.value(c));
    return r;
}

QSqlRecord MySqlTableModel::storedRecord(int row) const
{
    // An inserted row has no values as read, so it gives an empty record.
    if (row < 0 || row >= m_rows.size() || m_rows.at(row).state == Row::Inserted)
        return QSqlRecord();
    QSqlRecord r = m_record;
    for (int c = 0; c < r.count(); ++c)
        r.setValue(c, m_rows.at(row).stored.value(c));
    return r;
}

QSqlRecord MySqlTableModel::keyFields() const
{
    // A table without a primary key is keyed by all of its columns.
    return m_key.isEmpty() ? m_record : QSqlRecord(m_key);
}

QSqlRecord MySqlTableModel::storedKey(int row) const
{
    if (row < 0 || row >= m_rows.size() || m_rows.at(row).state == Row::Inserted)
        return QSqlRecord();
    QSqlRecord key = keyFields();
    // Key fields are found by name; QVector::value() gives a null variant for a name not in
    // m_record.
    for (int i = 0; i < key.count(); ++i)
        key.setValue(i, m_rows.at(row).stored.value(m_record.indexOf(key.fieldName(i))));
    return key;
}

QSqlRecord MySqlTableModel::shownKey(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return QSqlRecord();
    QSqlRecord key = keyFields();
    for (int i = 0; i < key.count(); ++i)
        key.setValue(i, m_rows.at(row).values.value(m_record.indexOf(key.fieldName(i))));
    return key;
}

// A linear scan that compares values as read with ShownRows::sameValue and returns the first
// match. Inserted rows are skipped because they have no stored values, and a key field missing
// from the table never matches.
int MySqlTableModel::rowOfKey(const QSqlRecord &key) const
{
    if (key.isEmpty())
        return -1;
    for (int row = 0; row < m_rows.size(); ++row) {
        if (m_rows.at(row).state == Row::Inserted)
            continue;
        bool same = true;
        for (int i = 0; i < key.count() && same; ++i) {
            const int c = m_record.indexOf(key.fieldName(i));
            same = c >= 0 && ShownRows::sameValue(m_rows.at(row).stored.value(c), key.value(i));
        }
        if (same)
            return row;
    }
    return -1;
}

int MySqlTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows.size();
}

int MySqlTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_record.count();
}

bool MySqlTableModel::isInsertedRow(int row) const
{
    return row >= 0 && row < m_rows.size() && m_rows.at(row).state == Row::Inserted;
}

bool MySqlTableModel::isRemovedRow(int row) const
{
    return row >= 0 && row < m_rows.size() && m_rows.at(row).state == Row::Removed;
}

bool MySqlTableModel::isDirty() const
{
    // An inserted or removed row counts as dirty even with no edited cell.
    for (const Row &r : m_rows)
        if (r.state != Row::Stored || r.edited.contains(true))
            return true;
    return false;
}

bool MySqlTableModel::isDirty(const QModelIndex &index) const
{
    // Columns past the end give false through edited.value(), which returns false out of range.
    if (!index.isValid() || index.row() >= m_rows.size())
        return false;
    const Row &r = m_rows.at(index.row());
    return r.state != Row::Stored || r.edited.value(index.column());
}

QVariant MySqlTableModel::data(const QModelIndex &index, int role) const
{
    // Bounds checked against the rows held and the table's columns.
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= m_record.count())
        return QVariant();
    const QVariant base = m_rows.at(index.row()).values.value(index.column());
    const QSqlField field = m_record.field(index.column());
    const QString name = field.name();
    const QVariant::Type type = field.type();
    // Decided by the field's declared type, not by the type of the value in the cell.
    const bool numeric = numericTypes.contains(type);

    switch (role) {
    case Qt::EditRole:
        return base;
    case Qt::TextAlignmentRole:
        // Tested first, so with alignNumbersRight a numeric column listed in centreColumns is
        // still right-aligned.
        if (alignNumbersRight && numeric)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        if (rightColumns.contains(name) || moneyColumns.contains(name))
            return int(Qt::AlignRight | Qt::AlignVCenter);
        if (centreColumns.contains(name))
            return int(Qt::AlignCenter);
        if (centreDates && dateTypes.contains(type))
            return int(Qt::AlignCenter);
        return QVariant();
    case Qt::ForegroundRole:
        // Matched by row and column, so after rows are inserted or removed a listed index refers
        // to whichever row is then at that position.
        if (readOnlyCells.contains(index))
            return QColor(Qt::darkGray);
        return QVariant();
    case Qt::BackgroundRole:
        if (shadedColumns.contains(name))
            return background;
        return QVariant();
    case Qt::DisplayRole: {
        // Non-numeric fields are shown raw, so money and cents settings on them have no effect.
        if (!numeric || base.isNull())
            return base;
        if (!showZero && base.toDouble() == 0)
            return QVariant(QVariant::Int);
        const bool money = moneyColumns.contains(name);
        // Cents are tested before money; the money flag only chooses grouping. A stored 12345 is
        // shown as 123.45 yuan.
        if (centsColumns.contains(name))
            return centsToYuanText(DisplayFormat::centsOf(base), money);
        if (money)
            return centsToYuanText(yuanToCents(base.toDouble()), true);
        if (base.type() == QVariant::Double)
            return DisplayFormat::fixedText(base.toDouble(), field.precision());
        return base;
    }
    default:
        return QVariant();
    }
}

bool MySqlTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Only EditRole is accepted, and flags() turns away removed rows, read-only columns and
    // read-only cells.
    if (role != Qt::EditRole || !index.isValid() || index.row() >= m_rows.size()
        || index.column() >= m_record.count() || !(flags(index) & Qt::ItemIsEditable))
        return false;
    Row &r = m_rows[index.row()];
    const int c = index.column();
    // isNull is compared too, so that putting NULL in place of a value that compares equal to it,
    // or the other way, still counts as a change.
    const QVariant &now = r.values.at(c);
    // The same value again changes nothing of a row read from the table; in a new row it is
    // a value written (the INSERT names its column) and told like any other.
    if (value == now && value.isNull() == now.isNull() && r.state != Row::Inserted)
        return true;
    r.values[c] = value;
    // The flag is never cleared by editing back: read 5, set 7, set 5 again, and the cell stays
    // edited because 5 is compared with the shown 7.
    r.edited[c] = true;
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags MySqlTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= m_record.count())
        return Qt::NoItemFlags;
    const Qt::ItemFlags shown = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    // Removed rows and read-only cells stay selectable so they can still be copied.
    if (m_rows.at(index.row()).state == Row::Removed || readOnlyColumns.contains(m_record.fieldName(index.column()))
        || readOnlyCells.contains(index))
        return shown;
    return shown | Qt::ItemIsEditable;
}

QVariant MySqlTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < m_record.count() ? QVariant(m_record.fieldName(section)) : QVariant();
    // A pending row shows its marker in place of the row number.
    if (isInsertedRow(section))
        return QStringLiteral("*");
    if (isRemovedRow(section))
        return QStringLiteral("!");
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool MySqlTableModel::insertRows(int row, int count, const QModelIndex &parent)
{
    // row equal to rowCount() appends; a model with no columns refuses, because it cannot give a
    // row any cells.
    if (parent.isValid() || row < 0 || row > m_rows.size() || count <= 0 || m_record.isEmpty())
        return false;
    const int columns = m_record.count();
    // Each new row is inserted at the same position, so the count rows occupy row … row + count -
    // 1.
    beginInsertRows(QModelIndex(), row, row + count - 1);
    for (int i = 0; i < count; ++i) {
        Row r;
        r.state = Row::Inserted;
        // Typed null values let editors know each field's type; stored stays empty and no cell is
        // marked edited.
        for (int c = 0; c < columns; ++c)
            r.values << QVariant(m_record.field(c).type());
        r.edited.fill(false, columns);
        m_rows.insert(row, r);
    }
    endInsertRows();
    return true;
}

bool MySqlTableModel::removeRows(int row, int count, const QModelIndex &parent)
{
    // Returns true even when every row in the range was already removed.
    if (parent.isValid() || row < 0 || count <= 0 || row + count > m_rows.size())
        return false;
    // From the last: an inserted row goes at once and moves those after it.
    for (int at = row + count - 1; at >= row; --at) {
        // An inserted row has no table row behind it, so it is dropped at once.
        if (m_rows.at(at).state == Row::Inserted) {
            beginRemoveRows(QModelIndex(), at, at);
            m_rows.remove(at);
            endRemoveRows();
        } else if (m_rows.at(at).state == Row::Stored) {
            m_rows[at].state = Row::Removed;
            // Only the vertical header changes, to show the "!" marker.
            emit headerDataChanged(Qt::Vertical, at, at);
        }
    }
    return true;
}

void MySqlTableModel::revertRow(int row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    Row &r = m_rows[row];
    // An inserted row has nothing to go back to, so reverting removes it.
    if (r.state == Row::Inserted) {
        beginRemoveRows(QModelIndex(), row, row);
        m_rows.remove(row);
        endRemoveRows();
        return;
    }
    // Views are told only when the row actually had something pending.
    const bool changed = r.state != Row::Stored || r.edited.contains(true);
    r.state = Row::Stored;
    r.values = r.stored;
    r.edited.fill(false);
    if (changed) {
        emit headerDataChanged(Qt::Vertical, row, row);
        emit dataChanged(index(row, 0), index(row, m_record.count() - 1));
    }
}

void MySqlTableModel::revertAll()
{
    // From the last row, because reverting an inserted row removes it and shifts the rows after
    // it.
    for (int row = m_rows.size() - 1; row >= 0; --row)
        revertRow(row);
}

void MySqlTableModel::acceptPending()
{
    // A reset, because removed rows can leave from any position at once.
    beginResetModel();
    QVector<Row> kept;
    for (Row r : qAsConst(m_rows)) {
        if (r.state == Row::Removed)
            continue;
        // Each kept row takes its shown values as its stored ones, so later storedKey() gives the
        // key as saved.
        r.state = Row::Stored;
        r.stored = r.values;
        r.edited.fill(false);
        kept << r;
    }
    m_rows = kept;
    endResetModel();
}

bool MySqlTableModel::isReadOnlyColumn(int column) const
{
    // Checks readOnlyColumns only, not readOnlyCells.
    return readOnlyColumns.contains(m_record.fieldName(column));
}
