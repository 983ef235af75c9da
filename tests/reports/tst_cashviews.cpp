// The cash journal and the business ledger windows on a real site: querying, modes and ranks,
// summaries printed to PDF, checks, reprint through a frame and deletion through the deletion
// record, each window with its own work table.
#include "journalsite.h"
#include "killpoint.h"
#include "linkproxy.h"
#include "waitwatch.h"
#include "sitefixture.h"
#include "testdb.h"
#include "testenv.h"
#include "../printing/pdftext.h"

#include "charging/clsdelebusiness.h"
#include "foundation/appstate.h"
#include "connection/dbsession.h"
#include "foundation/frmlistcheck.h"
#include "foundation/mygroupboxdate.h"
#include "foundation/mysqlquerymodel.h"
#include "foundation/mytabletools.h"
#include "foundation/waitwindow.h"
#include "printing/myprintframe.h"
#include "printing/printseam.h"
#include "reports/wgtviewcashlist.h"
#include "reports/pagedrowsmodel.h"
#include "reports/wgtviewworklist.h"
#include "reports/workledgersql.h"

#include <QtTest>
#include <QtWidgets>

namespace {
void setRange(MyGroupBoxDate *box, const QDate &from, const QDate &to)
{
    box->dateFrom->setDate(from);
    box->dateTo->setDate(to);
}

QList<MyPrintFrame *> summaries()
{
    QList<MyPrintFrame *> out;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *f = qobject_cast<MyPrintFrame *>(w))
            out << f;
    return out;
}

QStringList printed(MyPrintFrame *frame, const QString &pdf)
{
    PrintSeam::setRedirect([pdf](const QString &) { return pdf; });
    frame->resize(1400, 700);
    QApplication::processEvents();
    frame->pbPrint->click();
    PrintSeam::setRedirect(PrintSeam::Redirect());
    QString error;
    return pdfPages(pdf, &error);
}
} // namespace


class TestCashViews : public QObject
{
    Q_OBJECT

private:
    JournalSite *site = nullptr;

private slots:
    void initTestCase()
    {
        site = new JournalSite;
        QVERIFY2(site->built(), qPrintable(site->error() + site->buildError()));
    }
    void cleanupTestCase() { delete site; }
    void init() { PrintSeam::setPrinterList({QStringLiteral("Office")}, QStringLiteral("Office")); }
    void cleanup()
    {
        for (MyPrintFrame *f : summaries())
            delete f;
        userRank = 102;
    }

    void journalSummaryAndModes()
    {
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        WgtViewCashList v(nullptr);
        v.show();
        setRange(v.dateBox, QDate(2026, 2, 1), QDate(2026, 2, 28));
        // 统计 before any query.
        QMetaObject::invokeMethod(&v, "pbSumClicked");
        QCOMPARE(boxes.last().text, QStringLiteral("请先查询，然后再进行统计！"));
        QMetaObject::invokeMethod(&v, "pbViewClicked");
        QCOMPARE(v.queryModel->rowCount(), 2);
        // A second journal queries another range; the first one's summary stays its own.
        WgtViewCashList other(nullptr);
        QVERIFY(other.workTableName() != v.workTableName());
        setRange(other.dateBox, QDate(2026, 3, 1), QDate(2026, 3, 15));
        QMetaObject::invokeMethod(&other, "pbViewClicked");
        QCOMPARE(other.queryModel->rowCount(), 7);
        // The date box changed after the query: the label keeps the query's range.
        setRange(v.dateBox, QDate(2026, 3, 1), QDate(2026, 3, 15));
        boxes.clear();
        QMetaObject::invokeMethod(&v, "pbSumClicked");
        QCOMPARE(boxes.count(), 0);
        QList<MyPrintFrame *> frames = summaries();
        QCOMPARE(frames.size(), 1);
        QCOMPARE(frames.first()->labRight->text(), QStringLiteral("日期:2026-02-01 至 2026-02-28 "));
        const QStringList pages = printed(frames.first(), dir.filePath("sum.pdf"));
        QCOMPARE(pages.size(), 1);
        for (const char *part : {"现金台账业务统计", "220.00", "-120.00", "380.00", "合计", "600.00"})
            QVERIFY2(pages.first().contains(QString::fromUtf8(part)), qPrintable(QString::fromUtf8(part) + "\n" + pages.first()));
        // Deleted mode: a summary is refused.
        v.radioDele->setChecked(true);
        QVERIFY(!v.actDeleLSH->isEnabled());
        QMetaObject::invokeMethod(&v, "pbViewClicked");
        QCOMPARE(v.queryModel->rowCount(), 2);
        QMetaObject::invokeMethod(&v, "pbSumClicked");
        QCOMPARE(boxes.last().text, QStringLiteral("请先查询，然后再进行统计！"));
        // Amounts shown in yuan with grouping.
        v.radioNorm->setChecked(true);
        QMetaObject::invokeMethod(&v, "pbViewClicked");
        QCOMPARE(v.queryModel->index(2, 5).data().toString(), QStringLiteral("500.00"));
        QCOMPARE(v.queryModel->index(2, 7).data().toString(), QStringLiteral("30.00"));
    }

    // A query over a link with 500 ms round trips: a few statements, each shorter than a
    // second. The query is one operation: the desk keeps handling events, and after a second
    // the window names the report.
    void queryOverASlowLink()
    {
        LinkProxy link(TestDb::facts().host, TestDb::facts().port);
        QVERIFY(link.start());
        QSqlDatabase db = QSqlDatabase::database(QSqlDatabase::defaultConnection, false);
        const int port = db.port();
        db.close();
        db.setPort(link.port());
        QVERIFY(DbSession::open(db));
        MsgBoxRecorder boxes;
        WgtViewCashList v(nullptr);
        v.setWindowTitle(QStringLiteral("现金流水账"));
        setRange(v.dateBox, QDate(2026, 2, 1), QDate(2026, 2, 28));
        link.setDelayMs(250);
        WaitWindow::install();
        GuiStallProbe stall;
        WaitWindowWatch window;
        QElapsedTimer t;
        t.start();
        v.findChild<QPushButton *>(QStringLiteral("pbView"))->click();
        const qint64 took = t.elapsed();
        const qint64 longest = stall.longestMs();
        WaitWindow::uninstall();
        link.setDelayMs(0);
        db.close();
        db.setPort(port);
        QVERIFY(DbSession::open(db));
        qInfo("the cash journal's query over 500 ms round trips: %lld ms, longest GUI stall %lld ms, window first shown "
              "at %lld ms",
              took, longest, window.firstShownMs);
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(v.queryModel->rowCount(), 2);
        QVERIFY2(took > 1250, qPrintable(QString::number(took)));
        QVERIFY2(longest < 600, qPrintable(QString::number(longest)));
        QVERIFY(window.wasShown());
        QVERIFY2(window.firstShownOwnMs < 1500, qPrintable(QString::number(window.firstShownOwnMs)));
        QVERIFY2(window.text.contains(QStringLiteral("查询“现金流水账”")), qPrintable(window.text));
    }

    void ranksAndChecks()
    {
        MsgBoxRecorder boxes;
        for (int rank : {4, 104}) {
            userRank = rank;
            WgtViewCashList v(nullptr);
            setRange(v.dateBox, QDate(2026, 3, 1), QDate(2026, 3, 15));
            QMetaObject::invokeMethod(&v, "pbViewClicked");
            QVERIFY(!v.actDeleLSH->isEnabled());
            QVERIFY(!v.actPrintLSH->isEnabled());
            QVERIFY(!v.pbPrintProof->isEnabled());
        }
        userRank = 102;
        WgtViewCashList v(nullptr);
        setRange(v.dateBox, QDate(2026, 3, 1), QDate(2026, 3, 15));
        QMetaObject::invokeMethod(&v, "pbViewClicked");
        QVERIFY(v.actDeleLSH->isEnabled());
        boxes.clear();
        v.pbCheckData->click();
        QCOMPARE(boxes.last().text, QStringLiteral("现金流水账：741.00元，收费总额：741.00元，\t\n核对一致。"));
        v.pbViewNoMoneyItem->click();
        QCOMPARE(v.queryModel->rowCount(), 0);
        QVERIFY(!v.actDeleLSH->isEnabled());
        v.pbViewMismatch->click();
        QCOMPARE(v.queryModel->rowCount(), 0);
        // A failing statement: its message, no listing.
        boxes.clear();
        v.findChild<QLineEdit *>()->setText(QStringLiteral("("));
        v.pbCheckData->click();
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QStringLiteral("错误"));
        QMetaObject::invokeMethod(&v, "pbViewClicked");
        QCOMPARE(v.queryModel->rowCount(), 0);
        QCOMPARE(boxes.last().title, QStringLiteral("错误"));
    }

    // The journal's checks after a lost connection run on a new session; the reconnect is
    // told once.
    void checksAfterLostConnection()
    {
        MsgBoxRecorder boxes;
        QList<DbSession::Check> told;
        DbSession::notifier() = [&told](DbSession::Check c) { told << c; };
        WgtViewCashList v(nullptr);
        setRange(v.dateBox, QDate(2026, 3, 1), QDate(2026, 3, 15));
        QMetaObject::invokeMethod(&v, "pbViewClicked");
        told.clear();
        QString error;
        QVERIFY2(KillPoint::killSession(QSqlDatabase::database(), &error), qPrintable(error));
        v.pbCheckData->click();
        DbSession::notifier() = nullptr;
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("现金流水账：741.00元，收费总额：741.00元，\t\n核对一致。")});
        QCOMPARE(told, QList<DbSession::Check>{DbSession::Check::Reconnected});
    }

    // Three cells of the deposit taking and one of its refund: two vouchers.
    void reprintTwoRows()
    {
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        WgtViewCashList v(nullptr);
        v.show();
        setRange(v.dateBox, QDate(2026, 3, 1), QDate(2026, 3, 15));
        QMetaObject::invokeMethod(&v, "pbViewClicked");
        QTableView *table = v.findChild<QTableView *>();
        int n = 0;
        PrintSeam::setRedirect([&](const QString &) { return dir.filePath(QStringLiteral("r%1.pdf").arg(++n)); });
        auto *sel = table->selectionModel();
        for (int c : {1, 2, 3})
            sel->select(v.queryModel->index(3, c), QItemSelectionModel::Select);
        sel->select(v.queryModel->index(6, 1), QItemSelectionModel::Select);
        v.pbPrintProof->click();
        PrintSeam::setRedirect(PrintSeam::Redirect());
        QCOMPARE(n, 2);
        const QStringList first = pdfPages(dir.filePath("r1.pdf"));
        const QStringList second = pdfPages(dir.filePath("r2.pdf"));
        QVERIFY2(!first.isEmpty() && first.first().contains(QStringLiteral("2603050001")), qPrintable(first.join("\n") + boxes.texts().join("\n")));
        QVERIFY2(!second.isEmpty() && second.first().contains(QStringLiteral("2603100001")), qPrintable(second.join("\n")));
    }

    void deletion()
    {
        MsgBoxRecorder boxes;
        QString asked;
        bool answer = true;
        ClsDeleBusiness::reasonAsker() = [&](QWidget *, const QString &label, const QStringList &, QString *reason) {
            asked = label;
            *reason = QStringLiteral("业务测试");
            return answer;
        };
        WgtViewCashList v(nullptr);
        setRange(v.dateBox, QDate(2026, 3, 1), QDate(2026, 3, 15));
        QMetaObject::invokeMethod(&v, "pbViewClicked");
        QTableView *table = v.findChild<QTableView *>();
        // A cashier: the server's month is not March 2026, whatever the working date says.
        userRank = 103;
        table->setCurrentIndex(v.queryModel->index(4, 1));
        v.actDeleLSH->trigger();
        QCOMPARE(boxes.last().title, QStringLiteral("提醒"));
        QVERIFY(!site->value("SELECT 删除时间 FROM money WHERE 收取日期='2026-03-06'").toDateTime().isValid());
        // A site manager deletes the 代收: the question names it by its number as receipts print
        // it; cancelled, nothing is said and nothing changes.
        userRank = 102;
        answer = false;
        const int shown = boxes.count();
        v.actDeleLSH->trigger();
        QVERIFY2(asked.startsWith(QStringLiteral("准备删除代收№2603060001，")), qPrintable(asked));
        QCOMPARE(boxes.count(), shown);
        QVERIFY(!site->value("SELECT 删除时间 FROM money WHERE 收取日期='2026-03-06'").toDateTime().isValid());
        answer = true;
        v.actDeleLSH->trigger();
        QVERIFY(site->value("SELECT 删除时间 FROM money WHERE 收取日期='2026-03-06'").toDateTime().isValid());
        QCOMPARE(site->value("SELECT 删除原因 FROM money WHERE 收取日期='2026-03-06'").toString(), QStringLiteral("业务测试"));
        QVERIFY(table->indexWidget(v.queryModel->index(4, 2)));
        QCOMPARE(table->indexWidget(v.queryModel->index(4, 2))->objectName(), QStringLiteral("isDeleted"));
        // Undo for the other tests.
        ClsDeleBusiness::reasonAsker() = nullptr;
        QVERIFY(site->exec("UPDATE money SET 删除时间=NULL,删除人=NULL,删除原因=NULL WHERE 收取日期='2026-03-06'"));
        QVERIFY(site->exec("INSERT INTO feelist (房产编号,费用名称,费用金额,收取日期,流水号) SELECT '1-1-102','有线电视',5000,'2026-03-06',1 FROM DUAL WHERE NOT EXISTS (SELECT 1 FROM feelist WHERE 收取日期='2026-03-06')"));
        site->exec("DELETE FROM log");
    }

    // 统计 in the window that has just deleted a business counts it no more: the summary is that
    // of a new 查询 (the 代收 of 50.00 has no line, 合计 is 50.00 less).
    void summaryAfterADeletion()
    {
        MsgBoxRecorder boxes;
        ClsDeleBusiness::reasonAsker() = [](QWidget *, const QString &, const QStringList &, QString *reason) {
            *reason = QStringLiteral("业务测试");
            return true;
        };
        auto summaryLines = [] {
            QStringList lines;
            const QList<MyPrintFrame *> frames = summaries();
            if (frames.size() != 1)
                return QStringList{QStringLiteral("%1 summaries").arg(frames.size())};
            QAbstractItemModel *sum = frames.first()->tableView->model();
            for (int r = 0; r < sum->rowCount(); ++r) {
                QStringList cells;
                for (int c = 0; c < sum->columnCount(); ++c)
                    cells << sum->index(r, c).data().toString();
                lines << cells.join('|');
            }
            delete frames.first();
            return lines;
        };
        WgtViewCashList v(nullptr);
        setRange(v.dateBox, QDate(2026, 3, 1), QDate(2026, 3, 15));
        QMetaObject::invokeMethod(&v, "pbViewClicked");
        int agent = -1;
        for (int r = 0; r < v.queryModel->rowCount(); ++r)
            if (v.queryModel->index(r, 4).data().toString() == QStringLiteral("代收"))
                agent = r;
        QVERIFY(agent >= 0);
        v.findChild<QTableView *>()->setCurrentIndex(v.queryModel->index(agent, 1));
        v.actDeleLSH->trigger();
        QVERIFY(site->value("SELECT 删除时间 FROM money WHERE 收取日期='2026-03-06'").toDateTime().isValid());
        QMetaObject::invokeMethod(&v, "pbSumClicked");
        const QStringList afterDeletion = summaryLines();
        QMetaObject::invokeMethod(&v, "pbViewClicked");
        QMetaObject::invokeMethod(&v, "pbSumClicked");
        const QStringList queriedAgain = summaryLines();
        ClsDeleBusiness::reasonAsker() = nullptr;
        QVERIFY(site->exec("UPDATE money SET 删除时间=NULL,删除人=NULL,删除原因=NULL WHERE 收取日期='2026-03-06'"));
        QVERIFY(site->exec("INSERT INTO feelist (房产编号,费用名称,费用金额,收取日期,流水号) SELECT '1-1-102','有线电视',5000,'2026-03-06',1 FROM DUAL WHERE NOT EXISTS (SELECT 1 FROM feelist WHERE 收取日期='2026-03-06')"));
        site->exec("DELETE FROM log");
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(afterDeletion, queriedAgain);
        QVERIFY2(!afterDeletion.join('\n').contains(QStringLiteral("代收")), qPrintable(afterDeletion.join('\n')));
        QVERIFY2(afterDeletion.last().startsWith(QStringLiteral("合计|")) && afterDeletion.last().endsWith(QStringLiteral("|691.00")),
                 qPrintable(afterDeletion.join('\n')));
    }

    void ledgerAndSummary()
    {
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        WgtViewWorkList w(true, nullptr);
        w.show();
        QMetaObject::invokeMethod(&w, "pbSumClicked");
        QCOMPARE(boxes.last().text, QStringLiteral("没有业务数据，不能汇总！"));
        setRange(w.dateBox, QDate(2026, 3, 1), QDate(2026, 3, 15));
        QCOMPARE(w.findChildren<QCheckBox *>().size() >= 2, true);
        w.pbViewClicked();
        QCOMPARE(w.ledgerRows->rowCount(), 10);
        QTableView *table = w.findChild<QTableView *>();
        QCOMPARE(table->rowSpan(0, 0), 2);
        QCOMPARE(table->rowSpan(3, 1), 3);
        // A cash journal's check in between leaves the ledger's table alone.
        WgtViewCashList v(nullptr);
        setRange(v.dateBox, QDate(2026, 3, 1), QDate(2026, 3, 15));
        v.pbViewNoMoneyItem->click();
        QMetaObject::invokeMethod(&w, "pbSumClicked");
        const QList<MyPrintFrame *> frames = summaries();
        QCOMPARE(frames.size(), 1);
        const QStringList pages = printed(frames.first(), dir.filePath("ledger.pdf"));
        QCOMPARE(pages.size(), 1);
        QAbstractItemModel *sum = frames.first()->tableView->model();
        QCOMPARE(sum->index(sum->rowCount() - 1, 0).data().toString(), QStringLiteral("总计"));
        QCOMPARE(frames.first()->tableView->columnSpan(sum->rowCount() - 1, 0), 2);
        for (const char *part : {"物业收费业务统计", "小计", "1,065.00", "291.00"})
            QVERIFY2(pages.first().contains(QString::fromUtf8(part)), qPrintable(QString::fromUtf8(part) + "\n" + pages.first()));
        // Every column, the header and the foot lie on the page; the title stands above the
        // header labels; blank cells (the 户数 of 小计 and 总计, zero amounts) print blank.
        QString error;
        const QList<PdfWord> words = pdfWords(dir.filePath("ledger.pdf"), &error);
        QVERIFY2(!words.isEmpty(), qPrintable(error));
        QStringList texts;
        QRectF title, head;
        for (const PdfWord &word : words) {
            QVERIFY2(QRectF(QPointF(0, 0), word.pageSize).contains(word.box),
                     qPrintable(word.text + QStringLiteral(" lies off the page")));
            texts << word.text;
            if (word.text == QStringLiteral("物业收费业务统计"))
                title = word.box;
            if (word.text.startsWith(QStringLiteral("小区:")))
                head = word.box;
        }
        for (const QString &part : {QStringLiteral("类型"), QStringLiteral("户数"), QStringLiteral("总计"),
                                    QStringLiteral("小区:") + siteName, QStringLiteral("2026-03-15"),
                                    QStringLiteral("打印：") + curUser})
            QVERIFY2(texts.contains(part), qPrintable(part + QStringLiteral(" not printed: ") + texts.join(' ')));
        QVERIFY2(!texts.contains(QStringLiteral("0")), qPrintable(texts.join(' ')));
        QVERIFY(!title.isNull() && !head.isNull());
        QVERIFY2(title.bottom() <= head.top(), "the title overlaps the header labels");
        // Unchecking the online channel keeps only 测试员 and filters by cashier.
        w.chkAgent->setChecked(false);
        QCOMPARE(w.ledgerRows->rowCount(), 0);
        w.pbViewClicked();
        QCOMPARE(w.ledgerRows->rowCount(), 9);
        // No cashier: a beep, nothing changed.
        w.chkCash->setChecked(false);
        w.pbViewClicked();
        QCOMPARE(w.ledgerRows->rowCount(), 0);
    }

    void ledgerOfARangeWithoutBusinesses()
    {
        // No cashier to offer excludes no one: the ledger is empty, and so is its summary, which
        // names the new range (not the previous query's).
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        WgtViewWorkList w(true, nullptr);
        setRange(w.dateBox, QDate(2026, 3, 1), QDate(2026, 3, 15));
        w.pbViewClicked();
        QCOMPARE(w.ledgerRows->rowCount(), 10);
        setRange(w.dateBox, QDate(2027, 1, 1), QDate(2027, 1, 31));
        QVERIFY(w.listWorker->findChildren<QCheckBox *>().isEmpty());
        w.pbViewClicked();
        QCOMPARE(w.ledgerRows->rowCount(), 0);
        QCOMPARE(w.ledgerRows->columnCount(), 13);
        QMetaObject::invokeMethod(&w, "pbSumClicked");
        const QList<MyPrintFrame *> frames = summaries();
        QCOMPARE(frames.size(), 1);
        QCOMPARE(frames.first()->tableView->model()->rowCount(), 0);
        QCOMPARE(frames.first()->tableView->model()->columnCount(), 9);
        QCOMPARE(frames.first()->labRight->text(), QStringLiteral("日期:2027-01-01 至 2027-01-31 "));
        QCOMPARE(boxes.count(), 0);
    }

    // The summaries open inside a work area smaller than their size, print buttons included.
    void summariesOpenInsideTheWorkArea()
    {
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        QMdiArea area;
        area.resize(900, 420);
        area.show();
        mainMdiArea = &area;
        WgtViewCashList v(nullptr);
        setRange(v.dateBox, QDate(2026, 2, 1), QDate(2026, 2, 28));
        QMetaObject::invokeMethod(&v, "pbViewClicked");
        QMetaObject::invokeMethod(&v, "pbSumClicked");
        WgtViewWorkList w(true, nullptr);
        setRange(w.dateBox, QDate(2026, 3, 1), QDate(2026, 3, 15));
        w.pbViewClicked();
        QMetaObject::invokeMethod(&w, "pbSumClicked");
        mainMdiArea = nullptr;
        QCOMPARE(area.subWindowList().size(), 2);
        for (QMdiSubWindow *sub : area.subWindowList()) {
            QVERIFY2(QRect(QPoint(0, 0), area.viewport()->size()).contains(sub->geometry()),
                     qPrintable(sub->windowTitle()));
            auto *frame = qobject_cast<MyPrintFrame *>(sub->widget());
            QVERIFY(frame);
            const QPoint print = frame->pbPrint->mapTo(&area, QPoint(0, frame->pbPrint->height()));
            QVERIFY(print.y() <= area.height());
        }
        QCOMPARE(boxes.count(), 0);
    }

    void ledgerOnAnEmptySite()
    {
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        {
            SiteFixture empty(QStringLiteral("ev"));
            QVERIFY2(empty.ok(), qPrintable(empty.error()));
            WgtViewWorkList w(true, nullptr);
            w.pbViewClicked();
            QVERIFY(w.findChild<QTableView *>()->model() == w.ledgerRows);
            QCOMPARE(w.ledgerRows->rowCount(), 0);
            QCOMPARE(w.ledgerRows->columnCount(), 13);
            QMetaObject::invokeMethod(&w, "pbSumClicked");
            QCOMPARE(summaries().size(), 1);
            QCOMPARE(summaries().first()->tableView->model()->rowCount(), 0);
            QCOMPARE(boxes.count(), 0);
            for (MyPrintFrame *f : summaries())
                delete f;
        }
        QVERIFY(site->reopenDefault());
    }

    // A ledger of more rows than the table holds: it holds a window of them, and what the
    // window does goes over every row. Scrolled to the end as a user does, the last rows are on
    // screen; a row chosen there stays chosen and copies its own cells after the window moved
    // away; a business over a page's edge is merged; every row can be copied; the summary sums
    // every row, not those held. The session lost while paging leaves no rows that cannot be
    // read, and the next 查询 reads them all again.
    void ledgerPages()
    {
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        {
            SiteFixture big(QStringLiteral("lp"));
            QVERIFY2(big.ok(), qPrintable(big.error()));
            // 700 businesses, 50 a day from 2026-01-01, each 物业费 (its number × 1 yuan) and
            // 卫生费 (10 yuan); every seventh 装修管理费 (5 yuan) as well: 1500 ledger rows.
            const QString code = QStringLiteral("CONCAT('P',LPAD(`seq`,4,'0'))");
            const QString day = QStringLiteral("'2026-01-01'+INTERVAL (`seq`-1) DIV 50 DAY");
            const QString serial = QStringLiteral("(`seq`-1)%50+1");
            const QStringList fill = {
                QStringLiteral("INSERT INTO `realtype` (`房产类型`,`编码规则`,`序号`) VALUES ('住宅','楼号-单元-房号',1)"),
                QStringLiteral("INSERT INTO `realty` (`房产编号`,`房产类型`,`楼层`,`计费面积`,`起费日期`) "
                               "SELECT %1,'住宅',1,100,'2025-01-01' FROM `seq_1_to_700`").arg(code),
                QStringLiteral("INSERT INTO `customer` (`房产编号`,`客户姓名`) SELECT %1,CONCAT('客户',`seq`) FROM `seq_1_to_700`")
                    .arg(code),
                QStringLiteral("INSERT INTO `money` (`收取日期`,`流水号`,`金额`,`业务类型`,`房产编号`,`收取人`) "
                               "SELECT %2,%3,`seq`*100+1000+IF(`seq`%7=0,500,0),'收费',%1,'测试员' FROM `seq_1_to_700`")
                    .arg(code, day, serial),
                QStringLiteral("INSERT INTO `feelist` (`房产编号`,`费用名称`,`费用金额`,`收取日期`,`流水号`,`计费日期`,`数量`) "
                               "SELECT %1,'物业费',`seq`*100,%2,%3,'2027-01-01',12 FROM `seq_1_to_700`").arg(code, day, serial),
                QStringLiteral("INSERT INTO `feelist` (`房产编号`,`费用名称`,`费用金额`,`收取日期`,`流水号`,`计费日期`,`数量`) "
                               "SELECT %1,'卫生费',1000,%2,%3,'2027-01-01',12 FROM `seq_1_to_700`").arg(code, day, serial),
                QStringLiteral("INSERT INTO `feelist` (`房产编号`,`费用名称`,`费用金额`,`收取日期`,`流水号`) "
                               "SELECT %1,'装修管理费',500,%2,%3 FROM `seq_1_to_700` WHERE `seq`%7=0").arg(code, day, serial)};
            for (const QString &sql : fill)
                QVERIFY2(big.exec(sql), qPrintable(big.error()));

            WgtViewWorkList w(true, nullptr);
            w.resize(1200, 500);
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            setRange(w.dateBox, QDate(2026, 1, 1), QDate(2026, 1, 31));
            w.pbViewClicked();
            auto *table = w.findChild<QTableView *>(QStringLiteral("tableView"));
            QAbstractItemModel *m = table->model();
            QCOMPARE(m, w.ledgerRows);

            // Every row as the ledger's statement gives it, in its order.
            QSqlQuery q;
            const SqlStatement all = WorkLedgerSql::ledger(QStringLiteral("`%1`").arg(w.workTableName()), lshDateFormat, true, {});
            QVERIFY(q.prepare(all.sql));
            for (const QVariant &v : all.values)
                q.addBindValue(v);
            QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
            QStringList expected;
            while (q.next()) {
                QStringList cells;
                for (int c = 0; c < 13; ++c)
                    cells << q.value(c).toString();
                expected << cells.join('|');
            }
            QCOMPARE(expected.size(), 1500);
            QCOMPARE(m->rowCount(), 1500);
            auto rowText = [&](int r) {
                const QSqlRecord rec = w.ledgerRows->record(r);
                QStringList cells;
                for (int c = 0; c < rec.count(); ++c)
                    cells << rec.value(c).toString();
                return cells.join('|');
            };
            for (int r = 0; r < 1500; ++r)
                QCOMPARE(rowText(r), expected.at(r));
            QVERIFY(w.queryModel->rowCount() <= 3 * w.ledgerRows->pageRows);
            QVERIFY(w.ledgerRows->pageRows * 3 < 1500);

            // To the end as a user goes there: the last rows are read before they are painted.
            QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, table->visualRect(m->index(0, 3)).center());
            QTest::keyClick(table, Qt::Key_End, Qt::ControlModifier);
            QCOMPARE(table->currentIndex().row(), 1499);
            QCOMPARE(w.ledgerRows->windowFirst() + w.ledgerRows->windowCount(), 1500);
            table->horizontalScrollBar()->setValue(0);
            QVERIFY(!table->grab().isNull());
            const QModelIndex lastShown =
                table->indexAt(QPoint(table->columnViewportPosition(3) + 2, table->viewport()->height() - 5));
            QCOMPARE(lastShown.row(), 1499);
            QCOMPARE(lastShown.data().toString(), expected.last().section('|', 3, 3));

            // A row chosen there, from its item to its last cell (the cells before the item are
            // merged over the business's rows).
            const int chosen = 1490;
            const QModelIndex firstCell = m->index(chosen, 3), lastCell = m->index(chosen, 12);
            QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, table->visualRect(firstCell).center());
            QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::ShiftModifier, table->visualRect(lastCell).center());
            QVERIFY(w.tableTools->myCopyDataToClipoard());
            const QString copied = QApplication::clipboard()->text();
            const QStringList row = expected.at(chosen).split('|');
            QCOMPARE(copied.count('\t'), 9);
            QVERIFY2(copied.startsWith(row.at(3) + '\t') && copied.endsWith('\t' + row.at(12)), qPrintable(copied));
            QVERIFY(copied.contains('\t' + row.at(10) + '\t' + row.at(11) + '\t'));
            // The window moves to the top; the row stays chosen and copies the same cells.
            table->verticalScrollBar()->setValue(0);
            QCOMPARE(w.ledgerRows->windowFirst(), 0);
            QVERIFY(!table->grab().isNull());
            QCOMPARE(table->currentIndex().row(), chosen);
            QCOMPARE(table->selectionModel()->selectedIndexes().size(), 10);
            QVERIFY(w.tableTools->myCopyDataToClipoard());
            QCOMPARE(QApplication::clipboard()->text(), copied);

            // A business of three rows across the edge of the first window, once its rows are
            // in sight: one number over its three rows.
            int across = -1;
            const int edge = 3 * w.ledgerRows->pageRows;
            for (int r = edge - 2; r <= edge; ++r)
                if (expected.at(r).section('|', 0, 0) == expected.at(r + 2).section('|', 0, 0))
                    across = r;
            if (across < 0) {
                for (int r = edge; across < 0 && r + 2 < 1500; ++r)
                    if (expected.at(r).section('|', 0, 0) == expected.at(r + 2).section('|', 0, 0))
                        across = r;
            }
            QVERIFY(across >= 0);
            table->scrollTo(m->index(across, 0), QAbstractItemView::PositionAtCenter);
            QVERIFY(!table->grab().isNull());
            for (int c = 0; c < 3; ++c)
                QCOMPARE(table->rowSpan(across, c), 3);
            QCOMPARE(table->rowSpan(across, 3), 1);

            // Every row copied, in order.
            table->selectAll();
            QVERIFY(w.tableTools->myCopyDataToClipoard());
            const QStringList lines = QApplication::clipboard()->text().split('\n');
            QCOMPARE(lines.size(), 1500);
            QCOMPARE(lines.last().section('\t', 1, 1), expected.last().section('|', 1, 1));
            QCOMPARE(lines.at(800).section('\t', 3, 3), expected.at(800).section('|', 3, 3));
            QVERIFY(w.queryModel->rowCount() <= 3 * w.ledgerRows->pageRows);

            // The summary: every row summed (物业费 1 to 700 yuan, 700 × 10 yuan, 100 × 5 yuan).
            QMetaObject::invokeMethod(&w, "pbSumClicked");
            QCOMPARE(summaries().size(), 1);
            QAbstractItemModel *sum = summaries().first()->tableView->model();
            auto sumRow = [&](const QString &item) {
                for (int r = 0; r < sum->rowCount(); ++r)
                    if (sum->index(r, 1).data().toString() == item)
                        return r;
                return -1;
            };
            QCOMPARE(sum->index(sumRow(QStringLiteral("物业费")), 2).data().toString(), QStringLiteral("245,350.00"));
            QCOMPARE(sum->index(sumRow(QStringLiteral("物业费")), 8).data().toString(), QStringLiteral("700"));
            QCOMPARE(sum->index(sum->rowCount() - 1, 0).data().toString(), QStringLiteral("总计"));
            QCOMPARE(sum->index(sum->rowCount() - 1, 2).data().toString(), QStringLiteral("252,850.00"));
            for (MyPrintFrame *f : summaries())
                delete f;

            // The session lost while paging: rows not held cannot be read; once it is
            // replaced, the table has no rows and says why, and 查询 reads every row again.
            QString error;
            QVERIFY2(KillPoint::killSession(QSqlDatabase::database(), &error), qPrintable(error));
            table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum());
            QVERIFY(!table->grab().isNull());
            QCOMPARE(DbSession::ensure(QSqlDatabase::database()), DbSession::Check::Reconnected);
            QCOMPARE(m->rowCount(), 0);
            QVERIFY(!table->grab().isNull());
            w.pbViewClicked();
            QCOMPARE(m->rowCount(), 1500);
            QCOMPARE(rowText(1499), expected.last());
            QCOMPARE(boxes.count(), 0);
        }
        QVERIFY(site->reopenDefault());
    }
};

VARNEK_TEST_MAIN(TestCashViews)
#include "tst_cashviews.moc"
