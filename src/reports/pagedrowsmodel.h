#pragma once
// The rows of a long result, held a window at a time. The result lies numbered in a work table
// on the server; this model says how many rows it has and reads the window of rows around the
// one asked for (a few pages) into the query model it stands before, which formats them. So a
// view over a year's ledger keeps a few hundred rows, not the year.
//
// A view that paints asks only for rows the window holds when it follows the model
// (PagedRowsView); a row outside it asked for while painting is read right after the paint, and
// its view told. Everyone else (a test) is answered at once. Every read of rows is an operation
// for the waiting user (dbwait.h), named by operationName unless an enclosing operation names
// it (a 查询, a copy). A window that cannot be read (the connection busy or lost, a node of a
// cluster that cannot serve) leaves its rows blank and the last window as it was, and the model
// says why (readFailed); it is tried again when asked for again, at most once a second. When the
// session is replaced the query model lets go of its rows (SessionModels), and so does this
// model: it is empty until the owner gives it rows again (rowsDropped() says so meanwhile).
//
// copyText() reads any number of rows as text, a few pages at a time, the thread handling events
// between the pages: either every row it was asked for, or nothing and why.
#include "connection/transactionrunner.h"

#include <QAbstractProxyModel>
#include <QElapsedTimer>
#include <QSqlRecord>
#include <QStringList>

#include <functional>

class QSqlQueryModel;

class PagedRowsModel : public QAbstractProxyModel
{
    Q_OBJECT
public:
    // The statement of `count` rows from row `first` (0-based), in their order.
    using PageStatement = std::function<SqlStatement(int first, int count)>;

    // window: the query model that holds and formats the rows read; it stays the caller's.
    explicit PagedRowsModel(QSqlQueryModel *window, QObject *parent = nullptr);

    // Rows in a page; a window holds the page of the row asked for and the one on each side.
    int pageRows = 200;

    // What a read of rows is called for the waiting user ("读取“……”"); empty: unnamed.
    std::function<QString()> operationName;

    // `total` rows read by `page`: the first window is read at once (also with no rows, for the
    // columns). False, with the error, when it cannot be: the model is then empty.
    bool setRows(int total, const PageStatement &page, QString *error);
    // Empty, without columns.
    void clear();
    // Whether the session that held the rows was replaced since they were given: the model is
    // empty and its rows are gone from the server.
    bool rowsDropped() const { return m_dropped; }

    // Reads the window of rows first..last unless it holds them already; false when they could
    // not be read (or are more than a window).
    bool fetchRows(int first, int last);
    // A row's values as read (unformatted); empty when it cannot be read.
    QSqlRecord record(int row);

    // The cells of rows first..last and columns left..right as the model shows them (a blank
    // cell empty), tab-separated, one line a row: read a few pages at a time, the calling
    // thread's waiter getting it between the pages as during any wait of an operation. False
    // with the reason when a row cannot be read or the user stopped waiting: *text is then
    // empty. The window held before is held again afterwards.
    bool copyText(int first, int last, int left, int right, QString *text, QString *error);

    int windowFirst() const { return m_first; }
    int windowCount() const { return m_count; }

    // Set by the view's delegate around its painting: rows are not read meanwhile.
    void setPainting(bool painting) const { m_painting = painting; }

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QMap<int, QVariant> itemData(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QModelIndex buddy(const QModelIndex &index) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;
    QModelIndex mapToSource(const QModelIndex &proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex &sourceIndex) const override;

signals:
    // A window of rows was read: its view may lay them out (spans of equal cells).
    void windowRead(int first, int count);
    // Rows asked for could not be read, and why: told once when reads begin to fail (again only
    // after a read succeeded or new rows were given), after the event that asked for them.
    void readFailed(const QString &why);

private:
    bool inWindow(int row) const { return row >= m_first && row < m_first + m_count; }
    bool readAround(int first, int last, QString *error);
    bool readWindow(int start, int count, QString *error);
    bool read(int first, int last);
    void readLater(int row) const;
    void readPending();
    void whenNoWait(const std::function<void()> &work);

    QSqlQueryModel *m_window;
    PageStatement m_page;
    int m_total = 0;
    int m_first = 0, m_count = 0;
    QStringList m_headers;
    bool m_reading = false;            // the window model's reset is this model's own
    bool m_dropped = false;
    bool m_failing = false;            // reads fail since the last one that succeeded
    mutable bool m_painting = false;
    mutable bool m_readPending = false;
    mutable int m_pendingRow = 0;
    int m_failedFirst = -1;            // the window that could not be read, and when
    QElapsedTimer m_failedAt;
};
