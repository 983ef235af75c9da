#include "foundation/heldrowsmodel.h"

#include <QSqlDatabase>
#include <QSqlQuery>

HeldRowsModel::HeldRowsModel(QObject *parent) : QAbstractTableModel(parent) {}

HeldRowsModel::~HeldRowsModel() = default;

void HeldRowsModel::setQuery(QSqlQuery &query)
{
    QSqlRecord fields;
    QVector<QVector<QVariant>> rows;
    QSqlError error = query.lastError();
    if (query.isActive() && query.isSelect()) {
        fields = query.record();
        const int columns = fields.count();
        while (query.next()) {
            QVector<QVariant> row(columns);
            for (int c = 0; c < columns; ++c)
                row[c] = query.value(c);
            rows << row;
        }
        error = query.lastError();
        if (error.isValid())
            rows.clear();
    } else if (!error.isValid()) {
        error = QSqlError(QStringLiteral("the statement returned no rows"), QString(), QSqlError::StatementError);
    }
    beginResetModel();
    m_record = fields;
    m_rows = rows;
    m_error = error;
    endResetModel();
}

void HeldRowsModel::setQuery(const QString &sql)
{
    QSqlQuery q(QSqlDatabase::database());
    q.setForwardOnly(true);
    q.exec(sql);
    setQuery(q);
}

QSqlRecord HeldRowsModel::record(int row) const
{
    QSqlRecord r = m_record;
    if (row >= 0 && row < m_rows.size())
        for (int c = 0; c < r.count(); ++c)
            r.setValue(c, m_rows.at(row).at(c));
    return r;
}

int HeldRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows.size();
}

int HeldRowsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_record.count();
}

QVariant HeldRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= m_record.count())
        return QVariant();
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return m_rows.at(index.row()).at(index.column());
    return QVariant();
}

QVariant HeldRowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_record.count())
        return m_record.fieldName(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}
