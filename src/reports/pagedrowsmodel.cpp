#include "reports/pagedrowsmodel.h"

#include "connection/dbwait.h"
#include "foundation/displayformat.h"
#include "reports/accountviewsql.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTimer>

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
        m_dropped = true;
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
    m_failing = false;
    m_dropped = false;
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
    m_failing = false;
    m_dropped = false;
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
    if (!readWindow(start, qMax(0, end - start), error)) {
        // The last window stays as it was, a statement of the session: when the session is
        // replaced, its model lets go of it and the view says so.
        m_failedFirst = start;
        m_failedAt.start();
        return false;
    }
    m_failedFirst = -1;
    return true;
}

bool PagedRowsModel::readWindow(int start, int count, QString *error)
{
    const DbWait::Scope waiting(operationName ? operationName() : QString(), DbWait::Scope::NamedUnlessEnclosed);
    QSqlQuery q(QSqlDatabase::database());
    if (!AccountViewSql::exec(q, m_page(start, count), error)) {
        if (DbWait::stopped() && error)
            *error = DbWait::stoppedText();
        return false;
    }
    m_reading = true;
    m_window->setQuery(q);
    while (m_window->canFetchMore())
        m_window->fetchMore();
    m_reading = false;
    m_first = start;
    m_count = m_window->rowCount();
    return true;
}

bool PagedRowsModel::read(int first, int last)
{
    if (!m_page)
        return false;
    // Not inside another operation's wait, whose waiter handles the event that asks: the
    // connection is busy with that operation's statement.
    if (DbWait::handlingEvents()) {
        readLater(first);
        return false;
    }
    QString why;
    if (!readAround(first, last, &why)) {
        if (!m_failing && !why.isEmpty()) {
            m_failing = true;
            whenNoWait([this, why] { emit readFailed(why); });
        }
        return false;
    }
    m_failing = false;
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

bool PagedRowsModel::copyText(int first, int last, int left, int right, QString *text, QString *error)
{
    text->clear();
    if (!m_page) {
        *error = QStringLiteral("没有可以读取的行。");
        return false;
    }
    first = qMax(0, first);
    last = qMin(last, m_total - 1);
    left = qMax(0, left);
    right = qMin(right, int(m_headers.size()) - 1);
    const int keptFirst = m_first, keptCount = m_count;
    // A few pages a statement: fewer round trips, still a few hundred rows held at a time.
    const int chunk = 5 * qMax(1, pageRows);
    QString out;
    QString why;
    bool ok = true;
    for (int start = first; ok && start <= last; start += chunk) {
        const int end = qMin(last, start + chunk - 1);
        if (!(inWindow(start) && inWindow(end))) {
            ok = readWindow(start, end - start + 1, &why);
            if (ok && !inWindow(end)) {
                ok = false;
                why = QStringLiteral("第%1行没有读出。").arg(m_first + m_count + 1);
            }
        }
        for (int r = start; ok && r <= end; ++r) {
            if (r > first)
                out += QLatin1Char('\n');
            for (int c = left; c <= right; ++c) {
                if (c > left)
                    out += QLatin1Char('\t');
                out += DisplayFormat::cellText(m_window->index(r - m_first, c).data());
            }
            // The thread's waiter gets the thread as during a wait once it is due; the user may
            // have stopped the operation meanwhile.
            if ((r - start) % 100 == 99 || r == end) {
                if (!DbWait::pause(0)) {
                    ok = false;
                    why = DbWait::stoppedText();
                }
            }
        }
    }
    if (m_first != keptFirst || m_count != keptCount) {
        // The window in sight before, held again (a stopped wait gave the connection up: its
        // rows are then read when they are painted next).
        QString ignored;
        if (keptCount > 0)
            readWindow(keptFirst, keptCount, &ignored);
        emit windowRead(m_first, m_count);
        if (m_total > 0 && !m_headers.isEmpty())
            emit dataChanged(index(0, 0), index(m_total - 1, int(m_headers.size()) - 1));
    }
    if (!ok) {
        // The caller tells why; rows in sight that cannot be read now are not told again.
        m_failing = true;
        *error = why;
        return false;
    }
    *text = out;
    return true;
}

void PagedRowsModel::readLater(int row) const
{
    m_pendingRow = row;
    if (m_readPending)
        return;
    m_readPending = true;
    auto *self = const_cast<PagedRowsModel *>(this);
    self->whenNoWait([self] { self->readPending(); });
}

void PagedRowsModel::readPending()
{
    m_readPending = false;
    const int row = m_pendingRow;
    if (row >= m_total || m_headers.isEmpty() || (!inWindow(row) && !read(row, row)))
        return;
    // Cells painted blank before the window was read are painted again.
    emit dataChanged(index(m_first, 0), index(m_first + m_count - 1, int(m_headers.size()) - 1));
}

void PagedRowsModel::whenNoWait(const std::function<void()> &work)
{
    // After the event under way, and once no operation waits on this thread: the waiter of a
    // wait handles this event too, and then the connection would refuse a statement, and a
    // message would come in the middle of another operation.
    QTimer::singleShot(DbWait::handlingEvents() ? 50 : 0, this, [this, work] {
        if (DbWait::handlingEvents())
            whenNoWait(work);
        else
            work();
    });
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
