// The rows of a numbered work table held a window at a time: every row where it belongs, read
// from either end and by jumps, never more than a window held; rows in sight read before the
// paint and rows asked for during one read after it; a window that cannot be read; the session
// replaced under it.
#include "killpoint.h"
#include "sitefixture.h"
#include "testenv.h"

#include "connection/dbsession.h"
#include "foundation/mysqlquerymodel.h"
#include "foundation/sessionmodels.h"
#include "reports/pagedrowsmodel.h"
#include "reports/pagedrowsview.h"

#include <QtTest>
#include <QtWidgets>

namespace {

// Rows 1..total of the work table `pr`: 行<n>, n.
bool makeRows(int total)
{
    QSqlQuery q;
    return q.exec(QStringLiteral("DROP TEMPORARY TABLE IF EXISTS `pr`"))
           && q.exec(QStringLiteral("CREATE TEMPORARY TABLE `pr` (`n` INT NOT NULL PRIMARY KEY, `v` VARCHAR(12) NOT NULL) "
                                    "SELECT `seq` AS `n`,CONCAT('行',`seq`) AS `v` FROM `seq_1_to_1000` WHERE `seq`<=%1")
                         .arg(total));
}

SqlStatement pageOf(int first, int count)
{
    return SqlStatement(QStringLiteral("SELECT `v`,`n` FROM `pr` WHERE `n` BETWEEN ? AND ? ORDER BY `n`"),
                        {first + 1, first + count});
}

QString cell(const QAbstractItemModel &m, int row)
{
    return m.index(row, 0).data().toString();
}

} // namespace

class TestPagedRows : public QObject
{
    Q_OBJECT

private:
    SiteFixture *site = nullptr;

private slots:
    void initTestCase()
    {
        site = new SiteFixture(QStringLiteral("pr"));
        QVERIFY2(site->ok(), qPrintable(site->error()));
    }
    void cleanupTestCase() { delete site; }

    void readsEveryRow_data()
    {
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("page");
        QTest::newRow("no rows") << 0 << 3;
        QTest::newRow("one row") << 1 << 3;
        QTest::newRow("one page") << 3 << 3;
        QTest::newRow("pages and a part") << 10 << 3;
        QTest::newRow("whole pages") << 12 << 3;
        QTest::newRow("a row a page") << 5 << 1;
    }
    void readsEveryRow()
    {
        QFETCH(int, total);
        QFETCH(int, page);
        QVERIFY(makeRows(total));
        MySqlQueryModel window;
        PagedRowsModel m(&window);
        m.pageRows = page;
        QString error;
        QVERIFY2(m.setRows(total, pageOf, &error), qPrintable(error));
        QCOMPARE(m.rowCount(), total);
        QCOMPARE(m.columnCount(), 2);
        QCOMPARE(m.headerData(0, Qt::Horizontal).toString(), QStringLiteral("v"));
        QList<int> order;
        for (int r = 0; r < total; ++r)
            order << r;
        for (int r = total - 1; r >= 0; --r)
            order << r;
        order << total - 1 << 0 << total / 2 << total - 1 << 1;
        for (int r : qAsConst(order)) {
            if (r < 0 || r >= total)
                continue;
            QCOMPARE(cell(m, r), QStringLiteral("行%1").arg(r + 1));
            QCOMPARE(m.record(r).value(1).toInt(), r + 1);
            QVERIFY(window.rowCount() <= 3 * page);
            QVERIFY(m.windowFirst() <= r && r < m.windowFirst() + m.windowCount());
        }
        QVERIFY(!m.index(total, 0).isValid());
        QVERIFY(m.data(m.index(total, 0)).isNull());
        QVERIFY(m.record(total).isEmpty());
    }

    // The rows in sight are read once, before anything paints them; a paint that asks for a
    // row outside the window gets a blank cell, and the row is read right after and repainted.
    void rowsInSightAndRowsPainted()
    {
        QVERIFY(makeRows(40));
        MySqlQueryModel window;
        PagedRowsModel m(&window);
        m.pageRows = 4;
        QString error;
        QVERIFY2(m.setRows(40, pageOf, &error), qPrintable(error));
        QSignalSpy reads(&m, &PagedRowsModel::windowRead);
        QVERIFY(m.fetchRows(13, 18));
        QCOMPARE(reads.count(), 1);
        QVERIFY(m.windowFirst() <= 13 && 18 < m.windowFirst() + m.windowCount());
        QVERIFY(m.fetchRows(14, 17));
        QCOMPARE(reads.count(), 1);
        QVERIFY(!m.fetchRows(0, 39));   // more than a window

        QSignalSpy changes(&m, &QAbstractItemModel::dataChanged);
        m.setPainting(true);
        QVERIFY(m.index(35, 0).data().isNull());
        QVERIFY(m.index(36, 0).data().isNull());
        m.setPainting(false);
        QCOMPARE(reads.count(), 1);
        QTRY_COMPARE(changes.count(), 1);
        QCOMPARE(reads.count(), 2);
        const QModelIndex from = changes.first().at(0).toModelIndex(), to = changes.first().at(1).toModelIndex();
        QVERIFY(from.row() <= 35 && 36 <= to.row());
        QCOMPARE(cell(m, 36), QStringLiteral("行37"));

        // A view that follows the model: a scroll to the end reads the last rows before the
        // paint, which shows them.
        QTableView view;
        view.setModel(&m);
        PagedRowsView::follow(&m, &view);
        view.resize(300, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.scrollToBottom();
        QVERIFY(m.windowFirst() + m.windowCount() == 40);
        const int before = changes.count();
        QVERIFY(!view.grab().isNull());
        QApplication::processEvents();
        QCOMPARE(changes.count(), before);
        const QModelIndex last = view.indexAt(QPoint(5, view.viewport()->height() - 5));
        QCOMPARE(last.row(), 39);
    }

    // A window that cannot be read leaves its rows blank and the window before as it was; the
    // rows are read once the table is there again.
    void aWindowThatCannotBeRead()
    {
        QVERIFY(makeRows(30));
        MySqlQueryModel window;
        PagedRowsModel m(&window);
        m.pageRows = 3;
        QString error;
        QVERIFY2(m.setRows(30, pageOf, &error), qPrintable(error));
        QCOMPARE(cell(m, 1), QStringLiteral("行2"));
        QVERIFY(QSqlQuery().exec(QStringLiteral("DROP TEMPORARY TABLE `pr`")));
        QVERIFY(m.index(20, 0).data().isNull());
        QVERIFY(m.record(20).isEmpty());
        QCOMPARE(m.windowFirst(), 0);
        QCOMPARE(cell(m, 1), QStringLiteral("行2"));
        QCOMPARE(m.rowCount(), 30);
        QVERIFY(makeRows(30));
        QCOMPARE(cell(m, 12), QStringLiteral("行13"));
    }

    // Any stretch of rows and columns is copied as the model shows it, a few pages a statement,
    // within the window or past it; the window held before is held again.
    void copiesRowsAsShown_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("right");
        QTest::addColumn<int>("statements");
        QTest::newRow("every row and column") << 0 << 29 << 0 << 1 << 4;
        QTest::newRow("rows the window holds") << 1 << 3 << 0 << 0 << 0;
        QTest::newRow("past the window, one column") << 17 << 28 << 1 << 1 << 3;
        QTest::newRow("the last row") << 29 << 29 << 0 << 1 << 2;
        QTest::newRow("beyond the last row") << 25 << 40 << 0 << 1 << 2;
    }
    void copiesRowsAsShown()
    {
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(int, left);
        QFETCH(int, right);
        QFETCH(int, statements);
        QVERIFY(makeRows(30));
        MySqlQueryModel window;
        PagedRowsModel m(&window);
        m.pageRows = 2;
        int read = 0;
        QString error;
        QVERIFY2(m.setRows(30, [&read](int f, int c) { ++read; return pageOf(f, c); }, &error), qPrintable(error));
        const int heldFirst = m.windowFirst(), heldCount = m.windowCount();
        read = 0;
        QString text;
        QVERIFY2(m.copyText(first, last, left, right, &text, &error), qPrintable(error));
        QStringList lines;
        for (int r = first; r <= qMin(last, 29); ++r) {
            const QStringList cells{QStringLiteral("行%1").arg(r + 1), QString::number(r + 1)};
            lines << cells.mid(left, right - left + 1).join('\t');
        }
        QCOMPARE(text, lines.join('\n'));
        QCOMPARE(read, statements);
        QCOMPARE(m.windowFirst(), heldFirst);
        QCOMPARE(m.windowCount(), heldCount);
        QCOMPARE(cell(m, 1), QStringLiteral("行2"));
    }

    // A copy that cannot read one of its pages gives no text and says why; the window held
    // stays.
    void aCopyThatCannotReadEveryRow()
    {
        QVERIFY(makeRows(30));
        MySqlQueryModel window;
        PagedRowsModel m(&window);
        m.pageRows = 2;
        QString error;
        const auto failingPast20 = [](int first, int count) {
            return first >= 20 ? SqlStatement(QStringLiteral("SELECT `v`,`n` FROM `pr_missing`")) : pageOf(first, count);
        };
        QVERIFY2(m.setRows(30, failingPast20, &error), qPrintable(error));
        QString text = QStringLiteral("old");
        QVERIFY(!m.copyText(0, 29, 0, 1, &text, &error));
        QVERIFY(text.isEmpty());
        QVERIFY(!error.isEmpty());
        QCOMPARE(m.windowFirst(), 0);
        QCOMPARE(cell(m, 1), QStringLiteral("行2"));
    }

    // Reads that fail are told once, with the reason, after the event that asked for them, and
    // again only once they failed anew after a read succeeded.
    void failedReadsAreTold()
    {
        QVERIFY(makeRows(30));
        MySqlQueryModel window;
        PagedRowsModel m(&window);
        m.pageRows = 3;
        QString error;
        QVERIFY2(m.setRows(30, pageOf, &error), qPrintable(error));
        QSignalSpy told(&m, &PagedRowsModel::readFailed);
        QVERIFY(QSqlQuery().exec(QStringLiteral("DROP TEMPORARY TABLE `pr`")));
        QVERIFY(m.index(20, 0).data().isNull());
        QCOMPARE(told.count(), 0);
        QTRY_COMPARE(told.count(), 1);
        QVERIFY(!told.first().first().toString().isEmpty());
        QTest::qWait(1100);
        QVERIFY(m.index(25, 0).data().isNull());
        QVERIFY(m.record(12).isEmpty());
        QTest::qWait(50);
        QCOMPARE(told.count(), 1);
        QVERIFY(makeRows(30));
        QCOMPARE(cell(m, 16), QStringLiteral("行17"));
        QVERIFY(QSqlQuery().exec(QStringLiteral("DROP TEMPORARY TABLE `pr`")));
        QVERIFY(m.index(28, 0).data().isNull());
        QTRY_COMPARE(told.count(), 2);
    }

    // The session replaced: the work table went with it, so the model is empty and its view
    // says why, until rows are given again.
    void theSessionReplaced()
    {
        QVERIFY(makeRows(30));
        MySqlQueryModel window;
        PagedRowsModel m(&window);
        m.pageRows = 3;
        QString error;
        QVERIFY2(m.setRows(30, pageOf, &error), qPrintable(error));
        QTableView view;
        view.setModel(&m);
        view.resize(300, 200);
        view.show();
        QVERIFY(!view.grab().isNull());
        QVERIFY2(KillPoint::killSession(QSqlDatabase::database(), &error), qPrintable(error));
        QVERIFY(m.index(25, 0).data().isNull());
        QCOMPARE(DbSession::ensure(QSqlDatabase::database()), DbSession::Check::Reconnected);
        QCOMPARE(m.rowCount(), 0);
        QCOMPARE(m.columnCount(), 0);
        QVERIFY(!view.grab().isNull());
        const QList<QLabel *> labels = view.viewport()->findChildren<QLabel *>();
        QVERIFY(labels.size() == 1 && labels.first()->text() == SessionModels::droppedNotice());
        QVERIFY(makeRows(30));
        QVERIFY2(m.setRows(30, pageOf, &error), qPrintable(error));
        QCOMPARE(cell(m, 29), QStringLiteral("行30"));
        QVERIFY(view.viewport()->findChildren<QLabel *>().isEmpty());
    }
};

VARNEK_TEST_MAIN(TestPagedRows)
#include "tst_pagedrows.moc"
