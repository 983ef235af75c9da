// 房产入住登记 and 客户信息变更 opened from their menu entries on a seeded site and used as a
// user would: register a property with a meter and an opening balance, change its customer.
#include "mainwindowtest.h"
#include "seededsite.h"
#include "testenv.h"

#include "foundation/appstate.h"
#include "property/wgtchangecustomer.h"
#include "property/wgtrealtyregist.h"
#include "shell/mainwindow.h"

#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTableWidget>

using MainWindowTest::openFromMenu;

namespace {

QPushButton *button(QWidget *w, const QString &name)
{
    for (QPushButton *b : w->findChildren<QPushButton *>()) {
        if (b->objectName() == name || (name == QLatin1String("save") && b->text().contains(QLatin1String("(&S"))))
            return b;
    }
    return nullptr;
}

void typeCode(QWidget *w, const QString &code)
{
    auto *line = w->findChild<QLineEdit *>(QStringLiteral("lineRealCode"));
    line->setFocus();
    line->selectAll();
    QTest::keyClicks(line, code);
    QTest::keyClick(line, Qt::Key_Tab);
    if (line->isModified())   // offscreen focus changes do not always finish the edit
        emit line->editingFinished();
}

} // namespace

class TestPropertyScreens : public QObject
{
    Q_OBJECT
private slots:
    void registerAndChangeCustomerFromTheMenu()
    {
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        SeededSite site(QStringLiteral("pm"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        MainWindow w;
        w.show();

        QMdiSubWindow *sub = openFromMenu(w, QStringLiteral("房产入住登记"));
        QVERIFY(sub);
        auto *regist = qobject_cast<WgtRealtyRegist *>(sub->widget());
        QVERIFY(regist);
        button(regist, "pbAdd")->click();
        typeCode(regist, QStringLiteral("2-2-0601"));
        regist->findChild<QLineEdit *>(QStringLiteral("line计费面积"))->setText(QStringLiteral("96.5"));
        regist->findChild<QLineEdit *>(QStringLiteral("line客户姓名"))->setText(QStringLiteral("孙八"));
        auto *table = regist->findChild<QTableWidget *>(QStringLiteral("tableWgtMeter"));
        table->setItem(0, 0, new QTableWidgetItem(QStringLiteral("水表")));
        table->setItem(0, 3, new QTableWidgetItem(QStringLiteral("321")));
        table->setItem(0, 5, new QTableWidgetItem(QStringLiteral("88.80")));
        button(regist, "save")->click();
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("房产2-2-0601增加保存成功！")});
        boxes.clear();
        QCOMPARE(site.rows("SELECT 楼层,CAST(计费面积 AS CHAR) FROM realty WHERE 房产编号='2-2-0601'"), QStringList{"6|96.50"});
        QCOMPARE(site.rows("SELECT 余额 FROM precharge WHERE 房产编号='2-2-0601'"), QStringList{"8880"});
        QCOMPARE(site.rows("SELECT 模块,描述 FROM log WHERE 描述 LIKE '%2-2-0601'"), QStringList{"房产入住登记|增加2-2-0601"});

        sub = openFromMenu(w, QStringLiteral("客户信息变更"));
        QVERIFY(sub);
        auto *change = qobject_cast<WgtChangeCustomer *>(sub->widget());
        QVERIFY(change);
        typeCode(change, QStringLiteral("2-2-0601"));
        button(change, "pbEdit")->click();
        change->findChild<QLineEdit *>(QStringLiteral("line客户姓名"))->setText(QStringLiteral("周九"));
        button(change, "save")->click();
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(site.rows("SELECT 客户姓名 FROM customer WHERE 房产编号='2-2-0601'"), QStringList{"周九"});
        QCOMPARE(site.rows("SELECT 模块 FROM log WHERE 描述='修改2-2-0601客户信息'"), QStringList{"客户信息变更"});
    }
};

VARNEK_TEST_MAIN(TestPropertyScreens)
#include "tst_propertyscreens.moc"
