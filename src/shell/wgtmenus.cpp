#include "shell/wgtmenus.h"

#include "foundation/appstate.h"
#include "foundation/lazyicon.h"
#include "foundation/msgbox.h"
#include "foundation/sitesettings.h"
#include "shell/mainwindow.h"
#include "shell/rights.h"
#include "shell/tableeditors.h"
#include "shell/windowopening.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QHash>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QRadioButton>

#include "charging/wgtmoneycenter.h"
#include "charging/wgtunsettledbusinesses.h"
#include "meters/wgtmanagemeters.h"
#include "meters/wgtmeterbook.h"
#include "meters/wgtmetersimport.h"
#include "meters/wgtreadmeters.h"
#include "meters/wgtsummetersused.h"
#include "meters/wgtviewmeterbalanceyear.h"
#include "meters/wgtviewmeterchanged.h"
#include "meters/wgtviewmeterdata.h"
#include "printing/wgtsetdefaultprint.h"
#include "property/wgtchangecustomer.h"
#include "property/wgtmanagefeerate.h"
#include "property/wgtmanagefeetype.h"
#include "property/wgtpause.h"
#include "property/wgtrealtyimport.h"
#include "property/wgtrealtyregist.h"
#include "property/wgtturnonebankcharge.h"
#include "property/wgtviewpauselist.h"
#include "property/wgtviewrealties.h"
#include "reports/wgtviewattention.h"
#include "reports/wgtviewcashlist.h"
#include "reports/wgtviewdeposit.h"
#include "reports/wgtviewfeeinfo.h"
#include "reports/wgtviewprecharge.h"
#include "reports/wgtviewprogress.h"
#include "reports/wgtviewpublicity.h"
#include "reports/wgtviewworklist.h"

namespace {

// One line per screen behind the menus: the action that opens it and how it is made. A screen
// still to come has no factory yet and its entry stays disabled; the day it lands, its header
// is included above and the line gets the factory named in its comment, so a wrong constructor
// call fails to compile instead of leaving the entry quietly disabled.
using ScreenFactory = QWidget *(*)(MainWindow *main, QAction *action, const QString &houseCode);
struct ScreenEntry
{
    QAction *WgtMenus::*action;
    ScreenFactory factory;
    // A screen of this computer's settings reads nothing from the server: it opens also while
    // the server cannot be reached.
    bool local = false;
};

const ScreenEntry screenTable[] = {
    // 统计查询
    {&WgtMenus::viewFeeInfoAct,
     [](MainWindow *main, QAction *, const QString &) -> QWidget * { return new WgtViewFeeInfo(main); }},
    {&WgtMenus::viewAttentionAct,
     [](MainWindow *main, QAction *, const QString &) -> QWidget * { return new WgtViewAttention(true, main); }},
    {&WgtMenus::viewPublicityAct,
     [](MainWindow *main, QAction *, const QString &) -> QWidget * { return new WgtViewPublicity(true, main); }},
    {&WgtMenus::viewWorkListAct,
     [](MainWindow *main, QAction *, const QString &) -> QWidget * { return new WgtViewWorkList(true, main); }},
    {&WgtMenus::viewCashListAct,
     [](MainWindow *main, QAction *, const QString &) -> QWidget * { return new WgtViewCashList(main); }},
    {&WgtMenus::viewPrechargeAct,
     [](MainWindow *main, QAction *, const QString &) -> QWidget * { return new WgtViewPrecharge(main); }},
    {&WgtMenus::depositViewAct,
     [](MainWindow *main, QAction *, const QString &) -> QWidget * { return new WgtViewDeposit(main); }},
    {&WgtMenus::viewProgressAct,
     [](MainWindow *main, QAction *, const QString &) -> QWidget * { return new WgtViewProgress(main); }},
    {&WgtMenus::viewMeterDataAct,
     [](MainWindow *main, QAction *, const QString &) -> QWidget * { return new WgtViewMeterData(main); }},
    {&WgtMenus::viewYearMeterBalanceAct,
     [](MainWindow *main, QAction *, const QString &) -> QWidget * { return new WgtViewMeterBalanceYear(main); }},
    {&WgtMenus::sumMetersUsedAct,
     [](MainWindow *main, QAction *, const QString &) -> QWidget * { return new WgtSumMetersUsed(main); }},
    {&WgtMenus::viewMeterChangedAct,
     [](MainWindow *main, QAction *, const QString &) -> QWidget * { return new WgtViewMeterChanged(main); }},
    {&WgtMenus::viewPauseListAct,
     [](MainWindow *main, QAction *, const QString &) -> QWidget * { return new WgtViewPauseList(main); }},
    {&WgtMenus::viewRealtiesAct,
     [](MainWindow *main, QAction *, const QString &) -> QWidget * { return new WgtViewRealties(main); }},
    // 客户中心
    {&WgtMenus::moneyCentreAct,
     [](MainWindow *main, QAction *action, const QString &) -> QWidget * {
         return new WgtMoneyCenter(action->text(), main);
     }},
    {&WgtMenus::readMetersAct,
     [](MainWindow *main, QAction *, const QString &) -> QWidget * { return new WgtReadMeters(main, true); }},
    {&WgtMenus::realtyRegistAct,
     [](MainWindow *main, QAction *, const QString &) -> QWidget * { return new WgtRealtyRegist(main, false); }},
    {&WgtMenus::realtyImportAct,
     [](MainWindow *main, QAction *, const QString &) -> QWidget * { return new WgtRealtyImport(main); }},
    {&WgtMenus::pauseAct,
     [](MainWindow *, QAction *, const QString &houseCode) -> QWidget * { return new WgtPause(houseCode, nullptr, true); }},
    {&WgtMenus::changeCustomerAct,
     [](MainWindow *, QAction *, const QString &) -> QWidget * { return new WgtChangeCustomer(nullptr, false); }},
    {&WgtMenus::metersManageAct,
     [](MainWindow *, QAction *, const QString &) -> QWidget * { return new WgtManageMeters(nullptr); }},
    {&WgtMenus::metersImportAct,
     [](MainWindow *, QAction *, const QString &) -> QWidget * { return new WgtMetersImport(nullptr); }},
    {&WgtMenus::openBankChargeOneAct,
     [](MainWindow *main, QAction *, const QString &) -> QWidget * { return new WgtTurnOneBankCharge(main, false); }},
    // 内部管理
    {&WgtMenus::manageFeeTypeAct,
     [](MainWindow *main, QAction *, const QString &) -> QWidget * { return new WgtManageFeeType(main); }},
    {&WgtMenus::manageFeeRateAct,
     [](MainWindow *main, QAction *, const QString &) -> QWidget * { return new WgtManageFeeRate(main, true, false); }},
    {&WgtMenus::meterBookMakeAct,
     [](MainWindow *main, QAction *, const QString &) -> QWidget * { return new WgtMeterBook(main); }},
    {&WgtMenus::actSetDefultPrint,
     [](MainWindow *main, QAction *, const QString &) -> QWidget * { return new WgtSetDefaultPrint(main); }, true},
};

const QString BankChargeText = QStringLiteral("银行代收按户开关");
const QString PauseTitle = QStringLiteral("暂停与恢复");

} // namespace

WgtMenus::Placement WgtMenus::placementFor(const QAction *action)
{
    using P = Placement;
    struct Rule {
        P::Size size;
        int w, h;
        bool centred, icon;
    };
    static const QHash<QString, Rule> rules = {
        {QStringLiteral("viewWorkListAct"), {P::Cap, 1500, 600, true, true}},
        {QStringLiteral("viewCashListAct"), {P::Cap, 1150, 700, true, true}},
        {QStringLiteral("viewFeeInfoAct"), {P::Cap, 1200, 550, true, true}},
        {QStringLiteral("viewYearMeterBalanceAct"), {P::Cap, 1200, 550, true, true}},
        {QStringLiteral("viewMeterDataAct"), {P::Cap, 1250, 600, true, true}},
        {QStringLiteral("viewAttentionAct"), {P::Cap, 1000, 600, true, true}},
        {QStringLiteral("sumMetersUsedAct"), {P::Default, 0, 0, true, true}},
        {QStringLiteral("viewMeterChangedAct"), {P::Exact, 880, 500, true, true}},
        {QStringLiteral("viewPublicityAct"), {P::Cap, 1000, 500, true, true}},
        {QStringLiteral("viewProgressAct"), {P::Cap, 1000, 450, true, true}},
        {QStringLiteral("viewPrechargeAct"), {P::Exact, 950, 500, true, true}},
        {QStringLiteral("depositViewAct"), {P::Cap, 1150, 600, true, true}},
        {QStringLiteral("viewPauseListAct"), {P::Cap, 1070, 550, false, true}},
        {QStringLiteral("viewRealtiesAct"), {P::Cap, 1500, 600, true, true}},
        {QStringLiteral("moneyCentreAct"), {P::Cap, 1360, 610, true, true}},
        {QStringLiteral("readMetersAct"), {P::Cap, 1140, 600, true, true}},
        {QStringLiteral("realtyRegistAct"), {P::Default, 0, 0, true, true}},
        {QStringLiteral("realtyImportAct"), {P::Cap, 1100, 500, true, true}},
        {QStringLiteral("pauseAct"), {P::Cap, 1000, 500, true, false}},
        {QStringLiteral("changeCustomerAct"), {P::Default, 0, 0, true, false}},
        {QStringLiteral("metersManageAct"), {P::Default, 0, 0, true, true}},
        {QStringLiteral("metersImportAct"), {P::Exact, 990, 500, true, true}},
        {BankChargeText, {P::Cap, 1000, 600, false, true}},
        {QStringLiteral("manageFeeTypeAct"), {P::Cap, 1250, 610, true, true}},
        {QStringLiteral("manageFeeRateAct"), {P::Exact, 880, 600, true, true}},
        {QStringLiteral("meterBookMakeAct"), {P::Cap, 1200, 610, false, true}},
        {QStringLiteral("actSetDefultPrint"), {P::Default, 0, 0, false, true}},
    };
    Placement p;
    if (!action)
        return p;
    const QString key = action->objectName().isEmpty() ? action->text() : action->objectName();
    const auto it = rules.constFind(key);
    if (it == rules.constEnd())
        return p;
    p.size = it->size;
    p.extent = QSize(it->w, it->h);
    p.centred = it->centred;
    p.icon = it->icon;
    return p;
}

WgtMenus::WgtMenus(MainWindow *mainWindow)
    : QWidget(mainWindow), mainWindow(mainWindow)
{
    Q_INIT_RESOURCE(menus);
    // 统计查询
    viewWorkListAct = makeAction(QStringLiteral("浏览业务台账"), "viewWorkListAct", ":/image/zhang.jpg", 104, "F5");
    viewCashListAct = makeAction(QStringLiteral("浏览现金流水账"), "viewCashListAct", ":/image/cash.png", 104);
    viewFeeInfoAct = makeAction(QStringLiteral("浏览年度分月（按户/面积）常规收费"), "viewFeeInfoAct",
                                ":/image/viewfei.jpg", 104, nullptr,
                                QStringLiteral("只包括常规收费，不能浏览临时、代收费用"));
    viewYearMeterBalanceAct = makeAction(QStringLiteral("浏览年度分月按表收费"), "viewYearMeterBalanceAct",
                                         ":/image/viewbiao.jpg", 104);
    viewMeterDataAct = makeAction(QStringLiteral("浏览仪表数据"), "viewMeterDataAct", ":/image/viewbiao.jpg", 104);
    viewAttentionAct = makeAction(QStringLiteral("欠费提醒"), "viewAttentionAct", ":/image/lamp.ico", 104, "F6",
                                  QStringLiteral("当只选择一种按仪表计费的项目时，自动会出现是否扣预存费用"));
    sumMetersUsedAct = makeAction(QStringLiteral("统计仪表用量"), "sumMetersUsedAct", nullptr, 104);
    viewMeterChangedAct = makeAction(QStringLiteral("浏览仪表更换记录"), "viewMeterChangedAct", nullptr, 104);
    viewPublicityAct = makeAction(QStringLiteral("当月水电费公示"), "viewPublicityAct", ":/image/graph.ico", 104,
                                  nullptr, QStringLiteral("水、电等每月按表收费，对外张贴公示"));
    viewProgressAct = makeAction(QStringLiteral("工作进度图表"), "viewProgressAct", nullptr, 105);
    viewPrechargeAct = makeAction(QStringLiteral("浏览预存费用"), "viewPrechargeAct", ":/image/viewyu.jpg", 104);
    depositViewAct = makeAction(QStringLiteral("查询押金"), "depositViewAct", ":/image/viewya.jpg", 104);
    viewPauseListAct = makeAction(QStringLiteral("浏览暂停记录"), "viewPauseListAct", nullptr, 104);
    viewRealtiesAct = makeAction(QStringLiteral("房产信息查询"), "viewRealtiesAct", ":/image/viewhouse.jpg", 104);

    menuTJCX = new QMenu(QStringLiteral("统计查询(&2)"), this);
    menuTJCX->setObjectName(QStringLiteral("menuTJCX"));
    menuTJCX->addAction(viewWorkListAct);
    menuTJCX->addAction(viewCashListAct);
    menuTJCX->addSeparator();
    menuTJCX->addAction(viewProgressAct);
    menuTJCX->addSeparator();
    menuTJCX->addAction(viewPublicityAct);
    menuTJCX->addAction(viewAttentionAct);
    menuTJCX->addSeparator();
    menuTJCX->addAction(viewFeeInfoAct);
    menuTJCX->addAction(viewYearMeterBalanceAct);
    menuTJCX->addAction(depositViewAct);
    menuTJCX->addAction(viewPrechargeAct);
    menuTJCX->addSeparator();
    menuTJCX->addAction(viewMeterDataAct);
    menuTJCX->addAction(sumMetersUsedAct);
    menuTJCX->addAction(viewMeterChangedAct);
    menuTJCX->addSeparator();
    menuTJCX->addAction(viewPauseListAct);
    menuTJCX->addAction(viewRealtiesAct);

    // 客户中心
    moneyCentreAct = makeAction(QStringLiteral("收费中心"), "moneyCentreAct", ":/image/fei.jpg", 103, "F3");
    unsettledAct = makeAction(QStringLiteral("未查明的业务"), "unsettledAct", nullptr, 103, nullptr,
                              QStringLiteral("本收费台保存时没有得到服务器答复、仍未查明是否已经保存的业务"));
    readMetersAct = makeAction(QStringLiteral("抄表计费"), "readMetersAct", ":/image/biao.jpg", 103, "F2",
                               QStringLiteral("比较每块表上期数字，计算其当期用量和费用，以备后用。收取费用时，"
                                              "按户汇总所有此种表未收费用，形成费用清单。"));
    realtyRegistAct = makeAction(QStringLiteral("房产入住登记"), "realtyRegistAct", ":/my.ico", 103, nullptr,
                                 QStringLiteral("新户主登记入住，没有发生抄表、收费的已登记房产可以修改。"));
    realtyImportAct = makeAction(QStringLiteral("房产信息批量导入"), "realtyImportAct", ":/image/xlsfile.png", 103,
                                 nullptr,
                                 QStringLiteral("从文件粘贴批量导入房产及客户基础信息，若有错误可通过“房产入住登记”进行管理。"));
    pauseAct = makeAction(QStringLiteral("房产暂停与恢复"), "pauseAct", nullptr, 103, nullptr,
                          QStringLiteral("用于公租、廉租房小区的退租"));
    changeCustomerAct = makeAction(QStringLiteral("客户信息变更"), "changeCustomerAct", ":/image/Users.png", 103,
                                   nullptr, QStringLiteral("房产转让、继承等，会造成客户信息变化。"));
    metersManageAct = makeAction(QStringLiteral("仪表管理"), "metersManageAct", ":/image/managemeter.jpg", 103,
                                 nullptr, QStringLiteral("新增、更换、停用、启用各种仪表"));
    metersImportAct = makeAction(QStringLiteral("仪表初始批量导入"), "metersImportAct", ":/image/xlsfile.png", 103,
                                 nullptr,
                                 QStringLiteral("房产入住登记、房产信息批量导入中，没有录入水电等表情况下，"
                                                "可以批量录入仪表初始数据"));
    openBankChargeOneAct = makeAction(BankChargeText, nullptr, nullptr, 103);

    menuKHZX = new QMenu(QStringLiteral("客户中心(&3)"), this);
    menuKHZX->setObjectName(QStringLiteral("menuKHZX"));
    menuKHZX->addAction(moneyCentreAct);
    menuKHZX->addAction(unsettledAct);
    menuKHZX->addSeparator();
    menuKHZX->addAction(readMetersAct);
    menuKHZX->addSeparator();
    menuKHZX->addAction(realtyRegistAct);
    menuKHZX->addAction(realtyImportAct);
    menuKHZX->addSeparator();
    menuKHZX->addAction(changeCustomerAct);
    menuKHZX->addAction(openBankChargeOneAct);
    menuKHZX->addAction(pauseAct);
    menuKHZX->addSeparator();
    menuKHZX->addAction(metersManageAct);
    menuKHZX->addAction(metersImportAct);

    // 内部管理
    manageRealTypeAct = makeAction(QStringLiteral("房产类型管理"), "manageRealTypeAct", nullptr, 102, nullptr,
                                   QStringLiteral("对房源进行归类，一般分为住宅、商铺、车位等"));
    manageFeeTypeAct = makeAction(QStringLiteral("费用类型管理"), "manageFeeTypeAct", nullptr, 102);
    manageFeeRateAct = makeAction(QStringLiteral("收费标准管理"), "manageFeeRateAct", ":/image/rate.png", 102);
    manageInexpensiveAct = makeAction(QStringLiteral("优惠活动管理"), "manageInexpensiveAct", ":/image/cheap.png", 102);
    meterBookMakeAct = makeAction(QStringLiteral("生成年度抄表本"), "meterBookMakeAct", ":/image/Printer.png", 103,
                                  nullptr,
                                  QStringLiteral("通过复制到WPS等电子表格中，然后编辑、打印《年度抄表簿》"));
    actSetDefultPrint = makeAction(QStringLiteral("设置缺省收费打印机"), "actSetDefultPrint", ":/image/Printer.png", 103);
    fixDataToolsAct = makeAction(QStringLiteral("数据修改工具"), "fixDataToolsAct", ":/image/repair.png", 103);

    menuNBGL = new QMenu(QStringLiteral("内部管理(&4)"), this);
    menuNBGL->setObjectName(QStringLiteral("menuNBGL"));
    menuNBGL->addAction(manageRealTypeAct);
    menuNBGL->addAction(manageFeeTypeAct);
    menuNBGL->addSeparator();
    menuNBGL->addAction(manageFeeRateAct);
    menuNBGL->addAction(manageInexpensiveAct);
    menuNBGL->addSeparator();
    menuNBGL->addAction(meterBookMakeAct);
    menuNBGL->addSeparator();
    menuNBGL->addAction(actSetDefultPrint);
    menuNBGL->addAction(fixDataToolsAct);

    connect(viewWorkListAct, SIGNAL(triggered()), this, SLOT(viewWorkList()));
    connect(viewCashListAct, SIGNAL(triggered()), this, SLOT(viewCashList()));
    connect(viewFeeInfoAct, SIGNAL(triggered()), this, SLOT(viewFeeInfo()));
    connect(viewYearMeterBalanceAct, SIGNAL(triggered()), this, SLOT(viewYearMeterBalance()));
    connect(viewMeterDataAct, SIGNAL(triggered()), this, SLOT(viewMeterData()));
    connect(viewAttentionAct, SIGNAL(triggered()), this, SLOT(viewAttention()));
    connect(sumMetersUsedAct, SIGNAL(triggered()), this, SLOT(sumMetersUsed()));
    connect(viewMeterChangedAct, SIGNAL(triggered()), this, SLOT(viewMeterChanged()));
    connect(viewPublicityAct, SIGNAL(triggered()), this, SLOT(viewPublicity()));
    connect(viewProgressAct, SIGNAL(triggered()), this, SLOT(viewProgress()));
    connect(viewPrechargeAct, SIGNAL(triggered()), this, SLOT(viewPrecharge()));
    connect(depositViewAct, SIGNAL(triggered()), this, SLOT(depositView()));
    connect(viewPauseListAct, SIGNAL(triggered()), this, SLOT(viewPauseList()));
    connect(viewRealtiesAct, SIGNAL(triggered()), this, SLOT(viewRealties()));
    connect(moneyCentreAct, SIGNAL(triggered()), this, SLOT(moneyCenter()));
    connect(unsettledAct, SIGNAL(triggered()), this, SLOT(unsettledBusinesses()));
    connect(readMetersAct, SIGNAL(triggered()), this, SLOT(readMeters()));
    connect(realtyRegistAct, SIGNAL(triggered()), this, SLOT(realtyRegist()));
    connect(realtyImportAct, SIGNAL(triggered()), this, SLOT(realtyImport()));
    connect(pauseAct, SIGNAL(triggered()), this, SLOT(pause()));
    connect(changeCustomerAct, SIGNAL(triggered()), this, SLOT(changeCustomer()));
    connect(metersManageAct, SIGNAL(triggered()), this, SLOT(metersManage()));
    connect(metersImportAct, SIGNAL(triggered()), this, SLOT(metersImport()));
    connect(openBankChargeOneAct, SIGNAL(triggered()), this, SLOT(openBankChargeOne()));
    connect(manageRealTypeAct, SIGNAL(triggered()), this, SLOT(manageRealType()));
    connect(manageFeeTypeAct, SIGNAL(triggered()), this, SLOT(manageFeeType()));
    connect(manageFeeRateAct, SIGNAL(triggered()), this, SLOT(manageFeeRate()));
    connect(manageInexpensiveAct, SIGNAL(triggered()), this, SLOT(manageInexpensive()));
    connect(meterBookMakeAct, SIGNAL(triggered()), this, SLOT(meterBookMake()));
    connect(actSetDefultPrint, SIGNAL(triggered()), this, SLOT(setDefultPrint()));
    connect(fixDataToolsAct, SIGNAL(triggered()), this, SLOT(fixDataTools()));

    // What is not part of the program yet stays disabled whatever the rank. The three generic
    // table editors are configured in place by their own slots.
    QList<QPair<QAction *, bool>> availability = {
        {manageRealTypeAct, true},
        {manageInexpensiveAct, true},
        {fixDataToolsAct, true},
    };
    for (const ScreenEntry &e : screenTable)
        availability.append({this->*e.action, e.factory != nullptr});
    for (const auto &a : availability) {
        setScreenAvailable(a.first, a.second);
        if (!a.second)
            a.first->setEnabled(false);
    }
}

QAction *WgtMenus::makeAction(const QString &text, const char *objectName, const char *icon, int rank,
                              const char *shortcut, const QString &statusTip)
{
    auto *a = new QAction(text, this);
    if (objectName)
        a->setObjectName(QLatin1String(objectName));
    if (icon)
        a->setIcon(lazyIcon(QLatin1String(icon)));
    a->setData(rank);
    if (shortcut)
        a->setShortcut(QKeySequence(QLatin1String(shortcut)));
    if (!statusTip.isEmpty())
        a->setStatusTip(statusTip);
    return a;
}

QAction *WgtMenus::triggering(QAction *fallback) const
{
    if (auto *a = qobject_cast<QAction *>(sender()))
        return a;
    return fallback;
}

QMdiSubWindow *WgtMenus::openScreen(QWidget *screen, const QAction *action, const Placement &placement,
                                    const QString &title)
{
    QMdiArea *area = mainWindow->mdi();
    if (!title.isEmpty())
        screen->setWindowTitle(title);
    else if (action)
        screen->setWindowTitle(action->text());
    QMdiSubWindow *sub = area->addSubWindow(screen);
    if (placement.icon && action && !action->icon().isNull())
        sub->setWindowIcon(action->icon());
    screen->show();
    if (placement.size == Placement::Cap)
        MainWindow::capSubWindow(sub, placement.extent.width(), placement.extent.height());
    else if (placement.size == Placement::Exact)
        sub->resize(placement.extent);
    if (placement.centred)
        mainWindow->centerSubWindow(sub);
    return sub;
}

QMdiSubWindow *WgtMenus::open(QWidget *screen, QAction *action)
{
    return openScreen(screen, action, placementFor(action));
}

QWidget *WgtMenus::build(WindowOpening &opening, const std::function<QWidget *()> &make) const
{
    // Whichever way the screen is opened (its menu entry, a shortcut such as F3, a tool button,
    // another screen), a lost session is replaced before it reads anything; when that fails, or
    // the screen met a lost session (or 停止等待) while it read, it does not open and the box
    // says why.
    if (!opening.ready())
        return nullptr;
    // The screens read the meter fee types when they open: fee types set up during the session
    // (here or at another desk) are there without a new login.
    if (!siteDb.isEmpty())
        SiteSelection::reloadMeterFeeMap();
    QWidget *screen = make();
    if (screen && !opening.readWhole()) {
        delete screen;
        return nullptr;
    }
    return screen;
}

QWidget *WgtMenus::createScreen(WindowOpening &opening, QAction *entry, QAction *action, const QString &houseCode) const
{
    for (const ScreenEntry &e : screenTable) {
        if (this->*e.action == entry) {
            if (!e.factory)
                return nullptr;
            if (e.local)
                return e.factory(mainWindow, action, houseCode);
            return build(opening, [&]() { return e.factory(mainWindow, action, houseCode); });
        }
    }
    return nullptr;
}

void WgtMenus::keepIfWhole(const WindowOpening &opening, QMdiSubWindow *sub)
{
    if (!opening.readWhole())
        delete sub;
}

void WgtMenus::openEntry(QAction *entry)
{
    QAction *action = triggering(entry);
    WindowOpening opening(mainWindow, action->text());
    if (QWidget *screen = createScreen(opening, entry, action))
        open(screen, action);
}

// ---- 统计查询 ----

void WgtMenus::viewFeeInfo() { openEntry(viewFeeInfoAct); }
void WgtMenus::viewAttention() { openEntry(viewAttentionAct); }
void WgtMenus::viewPublicity() { openEntry(viewPublicityAct); }
void WgtMenus::viewWorkList() { openEntry(viewWorkListAct); }
void WgtMenus::viewCashList() { openEntry(viewCashListAct); }
void WgtMenus::viewPrecharge() { openEntry(viewPrechargeAct); }
void WgtMenus::depositView() { openEntry(depositViewAct); }
void WgtMenus::viewMeterData() { openEntry(viewMeterDataAct); }
void WgtMenus::viewYearMeterBalance() { openEntry(viewYearMeterBalanceAct); }

void WgtMenus::sumMetersUsed()
{
    QAction *action = triggering(sumMetersUsedAct);
    WindowOpening opening(mainWindow, action->text());
    QWidget *screen = createScreen(opening, sumMetersUsedAct, action);
    if (!screen)
        return;
    open(screen, action);
    connect(screen, SIGNAL(signalViewMeterChanged(QString, QString, QString)), this,
            SLOT(viewMeterChanged(QString, QString, QString)));
}

void WgtMenus::viewMeterChanged(QString meter, QString date1, QString date2)
{
    // Title and icon are those of 浏览仪表更换记录 whoever asked.
    WindowOpening opening(mainWindow, viewMeterChangedAct->text());
    QWidget *screen = createScreen(opening, viewMeterChangedAct, viewMeterChangedAct);
    if (!screen)
        return;
    Placement placement = placementFor(viewMeterChangedAct);
    placement.centred = false;
    QMdiSubWindow *sub = openScreen(screen, viewMeterChangedAct, placement);
    // The screen's meter box and date fields are named cbxMeter, date1 and date2.
    auto *cbxMeter = screen->findChild<QComboBox *>(QStringLiteral("cbxMeter"));
    auto *from = screen->findChild<QDateEdit *>(QStringLiteral("date1"));
    auto *to = screen->findChild<QDateEdit *>(QStringLiteral("date2"));
    if (cbxMeter && !meter.isEmpty())
        cbxMeter->setCurrentIndex(cbxMeter->findText(meter, Qt::MatchExactly | Qt::MatchCaseSensitive));
    if (from && !date1.isEmpty())
        from->setDate(QDate::fromString(date1, from->displayFormat()));
    if (date2.isEmpty() || !to)
        mainWindow->centerSubWindow(sub);
    else
        to->setDate(QDate::fromString(date2, to->displayFormat()));
    keepIfWhole(opening, sub);
}

void WgtMenus::viewPauseList()
{
    QAction *action = triggering(viewPauseListAct);
    WindowOpening opening(mainWindow, action->text());
    QWidget *screen = createScreen(opening, viewPauseListAct, action);
    if (!screen)
        return;
    open(screen, action);
    // The list offers the suspension screen only to those who may use it.
    if (auto *list = qobject_cast<WgtViewPauseList *>(screen))
        list->actPaush->setEnabled(mayPause());
    connect(screen, SIGNAL(signalPaush(QString)), this, SLOT(pause(QString)));
}

void WgtMenus::viewRealties() { openEntry(viewRealtiesAct); }
void WgtMenus::viewProgress() { openEntry(viewProgressAct); }

// ---- 客户中心 ----

void WgtMenus::moneyCenter()
{
    QAction *action = triggering(moneyCentreAct);
    // The centre opens the suspension screen of the property it shows.
    WgtMoneyCenter::pauseFormFactory() = [](const QString &code, QWidget *parent) -> QWidget * {
        return new WgtPause(code, parent, true);
    };
    // The charging centre titles itself from the action's text.
    WindowOpening opening(mainWindow, action->text());
    QWidget *screen = createScreen(opening, moneyCentreAct, action);
    if (!screen)
        return;
    const QString ownTitle = screen->windowTitle();
    openScreen(screen, action, placementFor(moneyCentreAct), ownTitle.isEmpty() ? action->text() : ownTitle);
}

void WgtMenus::unsettledBusinesses()
{
    // One window of the program, not a new screen each time: brought up with what the desk keeps
    // for the site, beside the cash journal and the centre.
    mainWindow->checkConnection();
    WgtUnsettledBusinesses::openKept();
}

void WgtMenus::readMeters()
{
    QAction *action = triggering(readMetersAct);
    WindowOpening opening(mainWindow, action->text());
    QWidget *screen = createScreen(opening, readMetersAct, action);
    if (!screen)
        return;
    // Sized and placed before it is shown.
    screen->setWindowTitle(action->text());
    QMdiSubWindow *sub = mainWindow->mdi()->addSubWindow(screen);
    if (!action->icon().isNull())
        sub->setWindowIcon(action->icon());
    const Placement placement = placementFor(readMetersAct);
    MainWindow::capSubWindow(sub, placement.extent.width(), placement.extent.height());
    mainWindow->centerSubWindow(sub);
    screen->show();
    // The first meter kind is selected at once, as a click on its button would.
    const QList<QRadioButton *> buttons = screen->findChildren<QRadioButton *>();
    if (!buttons.isEmpty())
        buttons.first()->setChecked(true);
    keepIfWhole(opening, sub);
}

void WgtMenus::realtyRegist()
{
    if (siteDb.isEmpty()) {
        MsgBox::warning(nullptr, QStringLiteral("警告"), QStringLiteral("目前尚没有选择小区，无法办理入住登记！"));
        return;
    }
    openEntry(realtyRegistAct);
}

void WgtMenus::realtyImport() { openEntry(realtyImportAct); }

bool WgtMenus::mayPause() const
{
    return rankAllows(pauseAct->data().toInt(), userRank);
}

void WgtMenus::pause(QString housecode)
{
    // Reached from the menu and from the suspension list, which a browsing login may open.
    if (!mayPause()) {
        MsgBox::warning(nullptr, QStringLiteral("警告"), QStringLiteral("您没有暂停与恢复房产的权限！"));
        return;
    }
    auto *fromAction = qobject_cast<QAction *>(sender());
    const bool fromMenu = fromAction && fromAction->objectName() == QLatin1String("pauseAct");
    const QString title = fromMenu ? fromAction->text() : PauseTitle;
    WindowOpening opening(mainWindow, title);
    QWidget *screen = createScreen(opening, pauseAct, pauseAct, housecode);
    if (!screen)
        return;
    openScreen(screen, pauseAct, placementFor(pauseAct), title);
    // The screen's 记录浏览 opens a new suspension list exactly as the menu entry does.
    connect(screen, SIGNAL(signalViewPauseList()), viewPauseListAct, SIGNAL(triggered()));
}

void WgtMenus::changeCustomer() { openEntry(changeCustomerAct); }
void WgtMenus::metersManage() { openEntry(metersManageAct); }
void WgtMenus::metersImport() { openEntry(metersImportAct); }
void WgtMenus::openBankChargeOne() { openEntry(openBankChargeOneAct); }

// ---- 内部管理 ----

void WgtMenus::manageRealType()
{
    Placement placement;
    placement.size = Placement::Exact;
    placement.extent = realTypeEditorSize();
    placement.icon = false;
    QAction *action = triggering(manageRealTypeAct);
    WindowOpening opening(mainWindow, action->text());
    if (QWidget *screen = build(opening, [this]() { return createRealTypeEditor(mainWindow); }))
        openScreen(screen, action, placement);
}

void WgtMenus::manageFeeType() { openEntry(manageFeeTypeAct); }
void WgtMenus::manageFeeRate() { openEntry(manageFeeRateAct); }

void WgtMenus::manageInexpensive()
{
    Placement placement;
    placement.size = Placement::Exact;
    placement.extent = inexpensiveEditorSize();
    placement.icon = false;
    QAction *action = triggering(manageInexpensiveAct);
    WindowOpening opening(mainWindow, action->text());
    if (QWidget *screen = build(opening, [this]() { return createInexpensiveEditor(mainWindow); }))
        openScreen(screen, action, placement);
}

void WgtMenus::fixDataTools()
{
    Placement placement;
    placement.size = Placement::Exact;
    placement.extent = fixDataToolSize();
    QAction *action = triggering(fixDataToolsAct);
    WindowOpening opening(mainWindow, action->text());
    if (QWidget *screen = build(opening, [this]() { return createFixDataTool(mainWindow, userRank, hasPauseList); }))
        openScreen(screen, action, placement);
}

void WgtMenus::meterBookMake() { openEntry(meterBookMakeAct); }
void WgtMenus::setDefultPrint() { openEntry(actSetDefultPrint); }
