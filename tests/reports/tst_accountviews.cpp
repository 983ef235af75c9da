// The account report views on a small real site, driven as a user would: what they list and
// sum, what they print (to PDF through the printing seam), the threshold and its rights, the
// end-date rule, the yearly grid's marks and filters, the progress table and the log browser.
#include "../printing/pdftext.h"
#include "reportsite.h"
#include "testenv.h"

#include "foundation/appstate.h"
#include "foundation/frmlistcheck.h"
#include "foundation/mygroupboxdate.h"
#include "foundation/mysqlquerymodel.h"
#include "printing/printseam.h"
#include "reports/wgtviewattention.h"
#include "reports/wgtviewdeposit.h"
#include "reports/wgtviewfeeinfo.h"
#include "reports/wgtviewlog.h"
#include "reports/wgtviewprecharge.h"
#include "reports/wgtviewprogress.h"
#include "reports/wgtviewpublicity.h"

#include <QtTest>
#include <QtWidgets>

namespace {

QStringList column(QAbstractItemModel *model, int c)
{
    QStringList out;
    for (int r = 0; r < model->rowCount(); ++r) {
        const QVariant v = model->index(r, c).data();
        out << (v.isNull() ? QString() : v.toString());   // a null value shows blank
    }
    return out;
}

QStringList headers(QAbstractItemModel *model)
{
    QStringList out;
    for (int c = 0; c < model->columnCount(); ++c)
        out << model->headerData(c, Qt::Horizontal).toString();
    return out;
}

QStringList tableColumn(QTableWidget *t, int c, bool visibleOnly = false)
{
    QStringList out;
    for (int r = 0; r < t->rowCount(); ++r)
        if (!visibleOnly || !t->isRowHidden(r))
            out << (t->item(r, c) ? t->item(r, c)->text() : QString());
    return out;
}

void check(QWidget *w, const QString &box, bool on)
{
    auto *chb = w->findChild<QCheckBox *>(QStringLiteral("chb") + box);
    QVERIFY2(chb, qPrintable(box));
    chb->setChecked(on);
}

} // namespace

class TestAccountViews : public QObject
{
    Q_OBJECT

private:
    ReportSite *site = nullptr;
    TempWorkDir *workDir = nullptr;   // the INI file of the table layouts lives here

private slots:
    void init()
    {
        workDir = new TempWorkDir;
        site = new ReportSite;
        QVERIFY2(site->built(), qPrintable(site->error() + site->buildError()));
    }
    void cleanup()
    {
        delete site;
        delete workDir;
        PrintSeam::setRedirect({});
        PrintSeam::clearPrinterList();
    }

    void prechargeView()
    {
        MsgBoxRecorder boxes;
        WgtViewPrecharge v(nullptr);
        QCOMPARE(v.cbxType->count(), 2);
        v.cbxType->setCurrentText(QStringLiteral("水费"));
        v.dateBox->dateFrom->setDate(QDate(2026, 1, 1));
        v.dateBox->dateTo->setDate(QDate(2026, 3, 15));
        v.findChild<QPushButton *>("pbSum")->click();
        QCOMPARE(headers(v.queryModel), (QStringList{"房产编号", "客户姓名", "收取额", "退还额", "扣费额", "余额", "收取日期", "流水号"}));
        QCOMPARE(v.queryModel->rowCount(), 6);
        // The refund shows under 退还额 as a positive amount, blank under 收取额.
        QCOMPARE(column(v.queryModel, 2).at(5), QString());
        QCOMPARE(v.queryModel->index(5, 3).data().toString(), QStringLiteral("10.00"));
        QCOMPARE(v.labResult->text(), QStringLiteral("收:       180.00\t\n退:        10.00\t\n扣:        40.00"));

        v.findChild<QPushButton *>("pbView")->click();
        QCOMPARE(column(v.queryModel, 0), (QStringList{"1-1-101", "2-1-101", "2-1-102"}));
        QCOMPARE(column(v.queryModel, 3), (QStringList{"60.00", "50.00", "20.00"}));
        QVERIFY(v.queryModel->centredColumns.isEmpty());
        QCOMPARE(v.labResult->text(), QStringLiteral("130.00"));
        // The from date plays no part.
        v.dateBox->dateFrom->setDate(QDate(2026, 3, 14));
        v.findChild<QPushButton *>("pbView")->click();
        QCOMPARE(v.labResult->text(), QStringLiteral("130.00"));
        v.cbxType->setCurrentText(QStringLiteral("电费"));
        QCOMPARE(v.queryModel->rowCount(), 0);
        v.dateBox->dateTo->setDate(QDate(2026, 4, 1));
        v.findChild<QPushButton *>("pbView")->click();
        QCOMPARE(v.labResult->text(), QStringLiteral("1,234.56"));

        // A pattern the server rejects is reported, not shown as an empty result.
        v.findChild<QLineEdit *>("lineEdit")->setText(QStringLiteral("("));
        v.findChild<QPushButton *>("pbView")->click();
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QStringLiteral("错误"));
        QCOMPARE(v.labResult->text(), QString());
    }

    void depositView()
    {
        MsgBoxRecorder boxes;
        WgtViewDeposit v(nullptr);
        v.dateBox->dateFrom->setDate(QDate(2026, 3, 1));
        v.findChild<QPushButton *>("pbView")->click();
        QCOMPARE(column(v.queryModel, 1), QStringList{"1"});
        QCOMPARE(column(v.queryModel, 4), QStringList{"1234.50"});
        v.findChild<QPushButton *>("pbSum")->click();
        QCOMPARE(boxes.last().title, QStringLiteral("信息"));
        QCOMPARE(boxes.last().text, QStringLiteral("合计金额：1,234.50元   "));

        v.chbRefunded->setChecked(true);
        QCOMPARE(v.queryModel->rowCount(), 0);   // toggling empties the table
        v.findChild<QPushButton *>("pbView")->click();
        QCOMPARE(column(v.queryModel, 2), (QStringList{"装修押金", "钥匙押金"}));
        QCOMPARE(column(v.queryModel, 7), (QStringList{"", "2026-03-10"}));
        check(&v, QStringLiteral("装修押金"), false);
        v.findChild<QPushButton *>("pbView")->click();
        QCOMPARE(column(v.queryModel, 2), QStringList{"钥匙押金"});
        check(&v, QStringLiteral("钥匙押金"), false);
        v.findChild<QPushButton *>("pbView")->click();
        QCOMPARE(v.queryModel->rowCount(), 0);

        v.chbRefunded->setChecked(false);
        v.chbHeld->setChecked(false);
        v.findChild<QPushButton *>("pbSum")->click();
        QCOMPARE(boxes.last().text, QStringLiteral("合计金额：0.00元   "));
    }

    void depositViewOpenedOnAnEmptyTable()
    {
        // Opened before the site took any deposit: no item to choose, so no item excludes
        // anything, and deposits taken while the window is open are listed.
        MsgBoxRecorder boxes;
        QVERIFY(site->exec("DELETE FROM deposit"));
        WgtViewDeposit v(nullptr);
        QVERIFY(v.listItems->findChildren<QCheckBox *>().isEmpty());
        v.dateBox->dateFrom->setDate(QDate(2026, 3, 1));
        v.findChild<QPushButton *>("pbView")->click();
        QCOMPARE(v.queryModel->rowCount(), 0);
        QVERIFY(site->insert(QStringLiteral("deposit"), {{QStringLiteral("收取日期"), QDate(2026, 3, 2)},
                                                      {QStringLiteral("流水号收"), 7},
                                                      {QStringLiteral("项目名称"), QStringLiteral("装修押金")},
                                                      {QStringLiteral("押金金额"), 20000},
                                                      {QStringLiteral("房产编号"), QStringLiteral("1-1-101")}}));
        v.findChild<QPushButton *>("pbView")->click();
        QCOMPARE(column(v.queryModel, 1), QStringList{"7"});
        v.findChild<QPushButton *>("pbSum")->click();
        QCOMPARE(boxes.last().text, QStringLiteral("合计金额：200.00元   "));
        QCOMPARE(boxes.count(), 1);
    }

    void reminders()
    {
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        WgtViewAttention v(true, nullptr);
        v.setWindowTitle(QStringLiteral("欠费提醒"));
        QCOMPARE(v.dateEdit->date(), workDate);
        QCOMPARE(v.sbx->value(), 50);
        QCOMPARE(v.sbx->minimum(), -9999);
        QVERIFY(!v.gbx->isVisibleTo(&v));
        // No fee: nothing listed.
        v.findChild<QPushButton *>("pbView")->click();
        QCOMPARE(v.queryModel->rowCount(), 0);

        check(&v, QStringLiteral("水费"), true);
        QVERIFY(v.gbx->isVisibleTo(&v));
        v.dateEdit->setDate(QDate(2026, 3, 31));
        v.findChild<QPushButton *>("pbView")->click();
        QCOMPARE(headers(v.queryModel), (QStringList{"房产编号", "客户姓名", "电话号码", "备用电话", "水费", "预存", "扣后预存"}));
        QCOMPARE(column(v.queryModel, 0), (QStringList{"1-1-101", "1-1-102", "1-1-103", "2-1-102"}));
        QCOMPARE(column(v.queryModel, 6), (QStringList{"5.00", "-15.00", "", "20.00"}));
        v.gbx->setChecked(false);
        v.findChild<QPushButton *>("pbView")->click();
        QCOMPARE(column(v.queryModel, 0), QStringList{"1-1-102"});

        // One row prints.
        PrintSeam::setPrinterList({QStringLiteral("Office")}, QStringLiteral("Office"));
        const QString pdf = dir.filePath("attention.pdf");
        PrintSeam::setRedirect([&](const QString &) { return pdf; });
        v.findChild<QPushButton *>("pbSum")->click();
        QCOMPARE(boxes.count(), 0);
        QString error;
        const QStringList pages = pdfPages(pdf, &error);
        QVERIFY2(!pages.isEmpty(), qPrintable(error));
        QVERIFY(pages.first().contains(QStringLiteral("欠费提醒")));
        QVERIFY(pages.first().contains(QStringLiteral("1-1-102")));
        QVERIFY(pages.first().contains(QStringLiteral("-15.00")));
        QVERIFY(pages.first().contains(QStringLiteral("1/1")));

        // Meter fee plus another: one 预存 column against 0, the threshold hidden.
        check(&v, QStringLiteral("卫生费"), true);
        QVERIFY(!v.gbx->isVisibleTo(&v));
        v.findChild<QPushButton *>("pbView")->click();
        QCOMPARE(headers(v.queryModel).mid(4), (QStringList{"卫生费", "预存水费"}));
        QCOMPARE(column(v.queryModel, 4), (QStringList{"2026-02-01", "无记录", "无记录"}));

        // The threshold: stored, then read back by the notice.
        v.sbx->setValue(-5000);
        QVERIFY(v.pbSaveSbx->isEnabled());
        v.pbSaveSbx->click();
        QVERIFY(!v.pbSaveSbx->isEnabled());
        QCOMPARE(site->value("SELECT `变量值` FROM `variable` WHERE `变量名`='预存提醒阀值'").toString(), QStringLiteral("-5000"));
        WgtViewPublicity notice(true, nullptr);
        QCOMPARE(notice.sbx->value(), -5000);
        WgtViewAttention again(true, nullptr);
        QCOMPARE(again.sbx->value(), -5000);

        // A failing statement is reported.
        v.findChild<QLineEdit *>("lineEdit")->setText(QStringLiteral("("));
        v.findChild<QPushButton *>("pbView")->click();
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QStringLiteral("错误"));
    }

    void readOnlyThreshold()
    {
        MsgBoxRecorder boxes;
        userRank = 104;
        WgtViewAttention v(true, nullptr);
        v.sbx->setValue(70);
        QVERIFY(!v.pbSaveSbx->isEnabled());
        QMetaObject::invokeMethod(&v, "pbSaveSbxClicked");
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(site->value("SELECT `变量值` FROM `variable` WHERE `变量名`='预存提醒阀值'").toString(), QStringLiteral("50"));
        WgtViewPublicity n(true, nullptr);
        n.sbx->setValue(70);
        QVERIFY(!n.pbSaveSbx->isEnabled());
        userRank = 102;
    }

    void endDateRule_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QDate>("work");
        QTest::addColumn<QDate>("end");
        QTest::newRow("End, February") << "End" << QDate(2026, 2, 10) << QDate(2026, 2, 28);
        QTest::newRow("End, leap February") << "End" << QDate(2028, 2, 10) << QDate(2028, 2, 29);
        QTest::newRow("Begin") << "Begin" << QDate(2026, 2, 10) << QDate(2026, 2, 1);
        QTest::newRow("Cur") << "Cur" << QDate(2026, 2, 10) << QDate(2026, 2, 10);
        QTest::newRow("unknown") << "end" << QDate(2026, 2, 10) << QDate(2026, 2, 10);
    }
    void endDateRule()
    {
        QFETCH(QString, rule);
        QFETCH(QDate, work);
        QFETCH(QDate, end);
        TempWorkDir dir;
        {
            QSettings ini(PrintSeam::iniFileName(), QSettings::IniFormat);
            ini.setValue("WgtViewAttention/AutoDay", rule);
        }
        workDate = work;
        WgtViewAttention v(true, nullptr);
        QCOMPARE(v.dateEdit->date(), end);
        workDate = QDate(2026, 3, 15);
        // Remembering a rule from the date's menu.
        QAction *act = v.dateEdit->findChild<QAction *>("Begin");
        QVERIFY(act);
        act->trigger();
        QSettings ini(PrintSeam::iniFileName(), QSettings::IniFormat);
        QCOMPARE(ini.value("WgtViewAttention/AutoDay").toString(), QStringLiteral("Begin"));
    }

    void notice()
    {
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        workDate = QDate(2026, 6, 3);
        WgtViewPublicity v(true, nullptr);
        workDate = QDate(2026, 3, 15);
        v.setWindowTitle(QStringLiteral("当月水电费公示"));
        QCOMPARE(v.dateEdit->date().month(), 5);
        check(&v, QStringLiteral("水费"), false);
        check(&v, QStringLiteral("电费"), false);
        v.findChild<QPushButton *>("pbView")->click();
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text, QStringLiteral("没有选择费用项目。"));

        check(&v, QStringLiteral("水费"), true);
        v.dateEdit->setDate(QDate(2026, 3, 1));
        v.findChild<QPushButton *>("pbView")->click();
        QCOMPARE(headers(v.queryModel), (QStringList{"房产编号", "当月水费", "扣水费后预存"}));
        QCOMPARE(column(v.queryModel, 1), (QStringList{"25.00", "15.00", "", ""}));
        QCOMPARE(column(v.queryModel, 2), (QStringList{"5.00", "-15.00", "", "20.00"}));

        v.dateEdit->setDate(QDate(2026, 5, 1));
        const QString pdf = dir.filePath("notice.pdf");
        PrintSeam::setPrinterList({QStringLiteral("Office")}, QStringLiteral("Office"));
        PrintSeam::setRedirect([&](const QString &) { return pdf; });
        v.findChild<QPushButton *>("pbSum")->click();
        const QStringList pages = pdfPages(pdf);
        QVERIFY(!pages.isEmpty());
        QVERIFY2(pages.first().contains(QStringLiteral("(2026年5月)当月水电费公示")), qPrintable(pages.first()));
        QVERIFY(pages.first().contains(QStringLiteral("1-1-101")));
    }

    void feeGrid()
    {
        workDate = QDate(2026, 9, 15);
        WgtViewFeeInfo v(nullptr);
        QCOMPARE(v.cbxFeeName->currentText(), QStringLiteral("物业费"));
        v.pbView->click();
        QTableWidget *t = v.tableWidget;
        QCOMPARE(tableColumn(t, 0), (QStringList{"1-1-101", "1-1-102", "2-1-101"}));
        auto months = [&](int row) {
            QStringList m;
            for (int c = 5; c < 17; ++c)
                m << t->item(row, c)->text();
            return m.join(QString());
        };
        QCOMPARE(months(0), QStringLiteral("■ooooo") + QStringLiteral("XXX"));
        QCOMPARE(t->item(0, 11)->foreground().color(), QColor(Qt::red));
        QCOMPARE(t->item(0, 5)->toolTip(), QStringLiteral("流水号:2026-01-10_10"));
        QCOMPARE(months(1), QStringLiteral("－－■ooXXXX"));
        QCOMPARE(months(2), QStringLiteral("ooooooooooo■"));
        QVERIFY(!t->item(0, 4)->icon().isNull());
        QVERIFY(t->item(2, 4)->icon().isNull());

        // A charge saved between two queries shows at once.
        QVERIFY(site->charge("1-1-102", "物业费", QDate(2026, 9, 15), 1, QDate(2026, 10, 1), 4));
        v.pbView->click();
        QCOMPARE(months(1), QStringLiteral("－－■oo■ooo"));

        // Filters renumber the rows shown.
        v.chbNormal->setChecked(false);
        QCOMPARE(tableColumn(t, 0, true), QStringList{"1-1-101"});
        QCOMPARE(t->verticalHeaderItem(0)->text(), QStringLiteral("1"));
        v.chbNormal->setChecked(true);
        v.chbQF->setChecked(false);
        QCOMPARE(tableColumn(t, 0, true), (QStringList{"1-1-102", "2-1-101"}));
        QCOMPARE(t->verticalHeaderItem(1)->text(), QStringLiteral("1"));
        QCOMPARE(t->verticalHeaderItem(2)->text(), QStringLiteral("2"));
        v.cbxFeeName->setCurrentIndex(1);
        QCOMPARE(t->rowCount(), 0);
        workDate = QDate(2026, 3, 15);
    }

    void progress()
    {
        WgtViewProgress v(nullptr);
        v.dateEdit->setDate(QDate(2026, 3, 15));
        QCOMPARE(v.allFeesItem->childCount(), 5);
        v.pbView->click();
        QTableWidget *t = v.tableWgt;
        // Newest row on top: the reverse of the tree order.
        QCOMPARE(tableColumn(t, 0), (QStringList{"商铺卫生费", "卫生费", "物业费", "电费", "水费"}));
        QCOMPARE(tableColumn(t, 1), (QStringList{"1", "2", "3", "1", "3"}));
        QCOMPARE(tableColumn(t, 3), (QStringList{"0", "0", "3", "0", "1"}));
        QCOMPARE(tableColumn(t, 2), (QStringList{"", "", "", "10.00", "1,235.00"}));
        // 电费 has no charged reading in March: its 完成金额 stays empty, as no amount was charged.
        QCOMPARE(tableColumn(t, 4), (QStringList{"", "", "", "", "1,200.00"}));
        QCOMPARE(tableColumn(t, 5), (QStringList{"0.00", "0.00", "100.00", "0.00", "33.33"}));

        // Only the homes: done never exceeds the target.
        for (int i = 0; i < v.allTypesItem->childCount(); ++i)
            if (v.allTypesItem->child(i)->text(0) == QStringLiteral("商铺"))
                v.allTypesItem->child(i)->setCheckState(0, Qt::Unchecked);
        v.pbView->click();
        QCOMPARE(tableColumn(t, 1), (QStringList{"0", "2", "2", "1", "3"}));
        QCOMPARE(tableColumn(t, 5), (QStringList{"", "0.00", "100.00", "0.00", "33.33"}));

        // By amount: meter fees only, amounts over a thousand yuan.
        v.radio2->setChecked(true);
        v.pbView->click();
        QCOMPARE(tableColumn(t, 0), (QStringList{"电费", "水费"}));
        QCOMPARE(tableColumn(t, 5), (QStringList{"0.00", "97.17"}));

        // No type checked: no target for other fees.
        v.radio1->setChecked(true);
        v.allTypesItem->setCheckState(0, Qt::Unchecked);
        v.pbView->click();
        QCOMPARE(tableColumn(t, 1), (QStringList{"", "", "", "1", "3"}));
        v.allFeesItem->setCheckState(0, Qt::Unchecked);
        v.pbView->click();
        QCOMPARE(t->rowCount(), 0);

        // A count that fails is reported, never shown as a number.
        MsgBoxRecorder boxes;
        v.allFeesItem->setCheckState(0, Qt::Checked);
        const QString db = siteDb;
        siteDb += QStringLiteral("_gone");
        v.pbView->click();
        siteDb = db;
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QStringLiteral("错误"));
        QCOMPARE(t->rowCount(), 0);

        // Opened with no site selected: one message in Chinese, and counting says the same.
        siteDb.clear();
        {
            WgtViewProgress none(nullptr);
            QCOMPARE(boxes.count(), 2);
            QCOMPARE(boxes.last().text, QStringLiteral("当前没有选择小区，不能统计收费进度。请先选择小区。"));
            QCOMPARE(none.allFeesItem->childCount(), 0);
            none.pbView->click();
            QCOMPARE(boxes.count(), 3);
            QCOMPARE(boxes.last().text, WgtViewProgress::noSiteMessage());
        }
        siteDb = db;
    }

    void logBrowser()
    {
        MsgBoxRecorder boxes;
        WgtViewLog siteLog(siteDb, nullptr);
        QCOMPARE(siteLog.dateBox->dateFrom->date(), QDate(2025, 3, 15));
        QCOMPARE(siteLog.dateBox->dateTo->date(), workDate);
        siteLog.pbView->click();
        QCOMPARE(column(siteLog.logModel, 3), (QStringList{"预存 2-1-102 退款 50%", "收费 1-1-101 流水号10"}));
        QCOMPARE(headers(siteLog.logModel), (QStringList{"日期", "用户", "模块", "描述"}));

        WgtViewLog companyLog(companyDb, nullptr);
        companyLog.pbView->click();
        QCOMPARE(column(companyLog.logModel, 3), QStringList{"登录 公司"});

        WgtViewLog missing(companyDb + QStringLiteral("_none"), nullptr);
        missing.pbView->click();
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QStringLiteral("错误"));
    }
};

VARNEK_TEST_MAIN(TestAccountViews)
#include "tst_accountviews.moc"
