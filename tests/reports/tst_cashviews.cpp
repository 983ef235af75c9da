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
#include "foundation/waitwindow.h"
#include "printing/myprintframe.h"
#include "printing/printseam.h"
#include "reports/wgtviewcashlist.h"
#include "reports/wgtviewworklist.h"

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
        QVERIFY2(window.firstShownMs < 1500, qPrintable(QString::number(window.firstShownMs)));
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
        QCOMPARE(w.queryModel->rowCount(), 10);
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
        QCOMPARE(w.queryModel->rowCount(), 0);
        w.pbViewClicked();
        QCOMPARE(w.queryModel->rowCount(), 9);
        // No cashier: a beep, nothing changed.
        w.chkCash->setChecked(false);
        w.pbViewClicked();
        QCOMPARE(w.queryModel->rowCount(), 0);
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
        QCOMPARE(w.queryModel->rowCount(), 10);
        setRange(w.dateBox, QDate(2027, 1, 1), QDate(2027, 1, 31));
        QVERIFY(w.listWorker->findChildren<QCheckBox *>().isEmpty());
        w.pbViewClicked();
        QCOMPARE(w.queryModel->rowCount(), 0);
        QCOMPARE(w.queryModel->columnCount(), 13);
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
            QVERIFY(w.findChild<QTableView *>()->model() == w.queryModel);
            QCOMPARE(w.queryModel->rowCount(), 0);
            QCOMPARE(w.queryModel->columnCount(), 13);
            QMetaObject::invokeMethod(&w, "pbSumClicked");
            QCOMPARE(summaries().size(), 1);
            QCOMPARE(summaries().first()->tableView->model()->rowCount(), 0);
            QCOMPARE(boxes.count(), 0);
            for (MyPrintFrame *f : summaries())
                delete f;
        }
        QVERIFY(site->reopenDefault());
    }
};

VARNEK_TEST_MAIN(TestCashViews)
#include "tst_cashviews.moc"
