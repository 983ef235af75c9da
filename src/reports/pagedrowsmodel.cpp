#include "reports/pagedrowsmodel.h"

#include "reports/accountviewsql.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlQueryModel>

PagedRowsModel::PagedRowsModel(QSqlQueryModel *window, QObject *parent)
    : QAbstractProxyModel(parent), m_window(window)
{
    setSourceModel(window);
    // The window model let go of its rows without this model reading them (its session was
    // replaced): the rows are gone from the server as well.
    connect(window, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        if (!m_reading)
            beginResetModel();
    });
    connect(window, &QAbstractItemModel::modelReset, this, [this] {
        if (m_reading)
            return;
        m_page = nullptr;
        m_total = m_first = m_count = 0;
        m_headers.clear();
        endResetModel();
    });
}

bool PagedRowsModel::setRows(int total, const PageStatement &page, QString *error)
{
    beginResetModel();
    m_page = page;
    m_total = qMax(0, total);
    m_first = m_count = 0;
    m_headers.clear();
    m_failedFirst = -1;
    QString why;
    const bool ok = m_page && readAround(0, 0, &why);
    if (ok) {
        const QSqlRecord columns = m_window->record();
        for (int c = 0; c < columns.count(); ++c)
            m_headers << columns.fieldName(c);
    } else {
        m_page = nullptr;
        m_total = 0;
        if (error)
            *error = why;
    }
    endResetModel();
    if (ok)
        emit windowRead(m_first, m_count);
    return ok;
}

void PagedRowsModel::clear()
{
    beginResetModel();
    m_reading = true;
    m_window->clear();
    m_reading = false;
    m_page = nullptr;
    m_total = m_first = m_count = 0;
    m_headers.clear();
    endResetModel();
}

bool PagedRowsModel::readAround(int first, int last, QString *error)
{
    // The page of `first` and the one before it, to the page after that of `last`.
    const int page = qMax(1, pageRows);
    const int start = qMax(0, (first / page - 1) * page);
    const int end = qMin(m_total, (last / page + 2) * page);
    if (m_failedFirst == start && m_failedAt.isValid() && m_failedAt.elapsed() < 1000)
        return false;
    QSqlQuery q(QSqlDatabase::database());
    QString why;
    if (!AccountViewSql::exec(q, m_page(start, qMax(0, end - start)), &why)) {
        // The last window stays as it was, a statement of the session: when the session is
        // replaced, its model lets go of it and the view says so.
        m_failedFirst = start;
        m_failedAt.start();
        if (error)
            *error = why;
        return false;
    }
    m_reading = true;
    m_window->setQuery(q);
    while (m_window->canFetchMore())
        m_window->fetchMore();
    m_reading = false;
    m_first = start;
    m_count = m_window->rowCount();
    m_failedFirst = -1;
    return true;
}

bool PagedRowsModel::read(int first, int last)
{
    if (!m_page || !readAround(first, last))
        return false;
    emit windowRead(m_first, m_count);
    return true;
}

bool PagedRowsModel::fetchRows(int first, int last)
{
    first = qMax(0, first);
    last = qMin(last, m_total - 1);
    if (first > last || (inWindow(first) && inWindow(last)))
        return true;
    if (last - first >= 3 * qMax(1, pageRows))
        return false;
    return read(first, last);
}

QSqlRecord PagedRowsModel::record(int row)
{
    if (row < 0 || row >= m_total || (!inWindow(row) && !read(row, row)))
        return QSqlRecord();
    return m_window->record(row - m_first);
}

void PagedRowsModel::readLater(int row) const
{
    m_pendingRow = row;
    if (m_readPending)
        return;
    m_readPending = true;
    auto *self = const_cast<PagedRowsModel *>(this);
    QMetaObject::invokeMethod(self, [self] {
        self->m_readPending = false;
        const int row = self->m_pendingRow;
        if (row >= self->m_total || self->m_headers.isEmpty() || (!self->inWindow(row) && !self->read(row, row)))
            return;
        // Cells painted blank before the window was read are painted again.
        emit self->dataChanged(self->index(self->m_first, 0),
                               self->index(self->m_first + self->m_count - 1, self->m_headers.size() - 1));
    }, Qt::QueuedConnection);
}

QModelIndex PagedRowsModel::index(int row, int column, const QModelIndex &parent) const
{
    if (parent.isValid() || row < 0 || column < 0 || row >= m_total || column >= m_headers.size())
        return QModelIndex();
    return createIndex(row, column);
}

QModelIndex PagedRowsModel::parent(const QModelIndex &) const
{
    return QModelIndex();
}

int PagedRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_total;
}

int PagedRowsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_headers.size();
}

bool PagedRowsModel::hasChildren(const QModelIndex &parent) const
{
    return !parent.isValid() && m_total > 0 && !m_headers.isEmpty();
}

QVariant PagedRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_total || index.column() >= m_headers.size())
        return QVariant();
    const int row = index.row();
    if (!inWindow(row)) {
        if (m_painting) {
            readLater(row);
            return QVariant();
        }
        if (!const_cast<PagedRowsModel *>(this)->read(row, row))
            return QVariant();
    }
    return m_window->data(m_window->index(row - m_first, index.column()), role);
}

QMap<int, QVariant> PagedRowsModel::itemData(const QModelIndex &index) const
{
    return QAbstractItemModel::itemData(index);
}

QVariant PagedRowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_headers.size())
        return m_headers.at(section);
    return QAbstractItemModel::headerData(section, orientation, role);
}

Qt::ItemFlags PagedRowsModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

QModelIndex PagedRowsModel::buddy(const QModelIndex &index) const
{
    return index;
}

bool PagedRowsModel::canFetchMore(const QModelIndex &) const
{
    return false;
}

void PagedRowsModel::fetchMore(const QModelIndex &)
{
}

QModelIndex PagedRowsModel::mapToSource(const QModelIndex &proxyIndex) const
{
    if (!proxyIndex.isValid() || !inWindow(proxyIndex.row()))
        return QModelIndex();
    return m_window->index(proxyIndex.row() - m_first, proxyIndex.column());
}

QModelIndex PagedRowsModel::mapFromSource(const QModelIndex &sourceIndex) const
{
    if (!sourceIndex.isValid())
        return QModelIndex();
    return index(sourceIndex.row() + m_first, sourceIndex.column());
}
