#include "shell/wgtmenus.h"

#include "foundation/appstate.h"
#include "foundation/msgbox.h"
#include "shell/mainwindow.h"
#include "shell/rights.h"
#include "shell/tableeditors.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QHash>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QRadioButton>

// The screens behind the menus join the program one by one; a slot opens its screen once the
// screen's header is there, and its action stays disabled until then.
#include "reports/wgtviewfeeinfo.h"
#define HUB_VIEWFEEINFO 1
#include "reports/wgtviewattention.h"
#define HUB_VIEWATTENTION 1
#include "reports/wgtviewpublicity.h"
#define HUB_VIEWPUBLICITY 1
#include "reports/wgtviewworklist.h"
#define HUB_VIEWWORKLIST 1
#include "reports/wgtviewcashlist.h"
#define HUB_VIEWCASHLIST 1
#include "reports/wgtviewprecharge.h"
#define HUB_VIEWPRECHARGE 1
#include "reports/wgtviewdeposit.h"
#define HUB_VIEWDEPOSIT 1
#include "reports/wgtviewprogress.h"
#define HUB_VIEWPROGRESS 1
// Built screens are included plainly: a compiler cache may hand back an object compiled while
// a screen tested by __has_include was still missing.
#include "meters/wgtmanagemeters.h"
#include "meters/wgtreadmeters.h"
#include "meters/wgtmeterbook.h"
#define HUB_METERBOOK 1
#include "meters/wgtmetersimport.h"
#define HUB_METERSIMPORT 1
#include "meters/wgtviewmeterchanged.h"
#define HUB_VIEWMETERCHANGED 1
#include "meters/wgtsummetersused.h"
#define HUB_SUMMETERSUSED 1
#include "meters/wgtviewmeterbalanceyear.h"
#define HUB_VIEWMETERBALANCEYEAR 1
#include "meters/wgtviewmeterdata.h"
#define HUB_VIEWMETERDATA 1
#define HUB_READMETERS 1
#define HUB_MANAGEMETERS 1
#include "property/wgtviewpauselist.h"
#define HUB_VIEWPAUSELIST 1
#if __has_include("property/wgtviewrealties.h")
#include "property/wgtviewrealties.h"
#define HUB_VIEWREALTIES 1
#endif
#if __has_include("property/wgtrealtyregist.h")
#include "property/wgtrealtyregist.h"
#define HUB_REALTYREGIST 1
#endif
#include "property/wgtrealtyimport.h"
#define HUB_REALTYIMPORT 1
#include "property/wgtpause.h"
#define HUB_PAUSE 1
#if __has_include("property/wgtchangecustomer.h")
#include "property/wgtchangecustomer.h"
#define HUB_CHANGECUSTOMER 1
#endif
#if __has_include("property/wgtturnonebankcharge.h")
#include "property/wgtturnonebankcharge.h"
#define HUB_TURNONEBANKCHARGE 1
#endif
#if __has_include("property/wgtmanagefeetype.h")
#include "property/wgtmanagefeetype.h"
#define HUB_MANAGEFEETYPE 1
#endif
#if __has_include("property/wgtmanagefeerate.h")
#include "property/wgtmanagefeerate.h"
#define HUB_MANAGEFEERATE 1
#endif
#if __has_include("charging/wgtmoneycenter.h")
#include "charging/wgtmoneycenter.h"
#define HUB_MONEYCENTER 1
#endif
#if __has_include("printing/wgtsetdefaultprint.h")
#include "printing/wgtsetdefaultprint.h"
#define HUB_SETDEFAULTPRINT 1
#endif

namespace {

#ifdef HUB_VIEWFEEINFO
constexpr bool haveViewFeeInfo = true;
#else
constexpr bool haveViewFeeInfo = false;
#endif
#ifdef HUB_VIEWATTENTION
constexpr bool haveViewAttention = true;
#else
constexpr bool haveViewAttention = false;
#endif
#ifdef HUB_VIEWPUBLICITY
constexpr bool haveViewPublicity = true;
#else
constexpr bool haveViewPublicity = false;
#endif
#ifdef HUB_VIEWWORKLIST
constexpr bool haveViewWorkList = true;
#else
constexpr bool haveViewWorkList = false;
#endif
#ifdef HUB_VIEWCASHLIST
constexpr bool haveViewCashList = true;
#else
constexpr bool haveViewCashList = false;
#endif
#ifdef HUB_VIEWPRECHARGE
constexpr bool haveViewPrecharge = true;
#else
constexpr bool haveViewPrecharge = false;
#endif
#ifdef HUB_VIEWDEPOSIT
constexpr bool haveViewDeposit = true;
#else
constexpr bool haveViewDeposit = false;
#endif
#ifdef HUB_VIEWPROGRESS
constexpr bool haveViewProgress = true;
#else
constexpr bool haveViewProgress = false;
#endif
#ifdef HUB_VIEWMETERDATA
constexpr bool haveViewMeterData = true;
#else
constexpr bool haveViewMeterData = false;
#endif
#ifdef HUB_VIEWMETERBALANCEYEAR
constexpr bool haveViewMeterBalanceYear = true;
#else
constexpr bool haveViewMeterBalanceYear = false;
#endif
#ifdef HUB_SUMMETERSUSED
constexpr bool haveSumMetersUsed = true;
#else
constexpr bool haveSumMetersUsed = false;
#endif
#ifdef HUB_VIEWMETERCHANGED
constexpr bool haveViewMeterChanged = true;
#else
constexpr bool haveViewMeterChanged = false;
#endif
#ifdef HUB_READMETERS
constexpr bool haveReadMeters = true;
#else
constexpr bool haveReadMeters = false;
#endif
#ifdef HUB_MANAGEMETERS
constexpr bool haveManageMeters = true;
#else
constexpr bool haveManageMeters = false;
#endif
#ifdef HUB_METERSIMPORT
constexpr bool haveMetersImport = true;
#else
constexpr bool haveMetersImport = false;
#endif
#ifdef HUB_METERBOOK
constexpr bool haveMeterBook = true;
#else
constexpr bool haveMeterBook = false;
#endif
#ifdef HUB_VIEWPAUSELIST
constexpr bool haveViewPauseList = true;
#else
constexpr bool haveViewPauseList = false;
#endif
#ifdef HUB_VIEWREALTIES
constexpr bool haveViewRealties = true;
#else
constexpr bool haveViewRealties = false;
#endif
#ifdef HUB_REALTYREGIST
constexpr bool haveRealtyRegist = true;
#else
constexpr bool haveRealtyRegist = false;
#endif
#ifdef HUB_REALTYIMPORT
constexpr bool haveRealtyImport = true;
#else
constexpr bool haveRealtyImport = false;
#endif
#ifdef HUB_PAUSE
constexpr bool havePause = true;
#else
constexpr bool havePause = false;
#endif
#ifdef HUB_CHANGECUSTOMER
constexpr bool haveChangeCustomer = true;
#else
constexpr bool haveChangeCustomer = false;
#endif
#ifdef HUB_TURNONEBANKCHARGE
constexpr bool haveTurnOneBankCharge = true;
#else
constexpr bool haveTurnOneBankCharge = false;
#endif
#ifdef HUB_MANAGEFEETYPE
constexpr bool haveManageFeeType = true;
#else
constexpr bool haveManageFeeType = false;
#endif
#ifdef HUB_MANAGEFEERATE
constexpr bool haveManageFeeRate = true;
#else
constexpr bool haveManageFeeRate = false;
#endif
#ifdef HUB_MONEYCENTER
constexpr bool haveMoneyCenter = true;
#else
constexpr bool haveMoneyCenter = false;
#endif
#ifdef HUB_SETDEFAULTPRINT
constexpr bool haveSetDefaultPrint = true;
#else
constexpr bool haveSetDefaultPrint = false;
#endif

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

    // What is not part of the program yet stays disabled whatever the rank.
    const QList<QPair<QAction *, bool>> availability = {
        {viewFeeInfoAct, haveViewFeeInfo},
        {viewAttentionAct, haveViewAttention},
        {viewPublicityAct, haveViewPublicity},
        {viewWorkListAct, haveViewWorkList},
        {viewCashListAct, haveViewCashList},
        {viewPrechargeAct, haveViewPrecharge},
        {depositViewAct, haveViewDeposit},
        {viewMeterDataAct, haveViewMeterData},
        {viewYearMeterBalanceAct, haveViewMeterBalanceYear},
        {sumMetersUsedAct, haveSumMetersUsed},
        {viewMeterChangedAct, haveViewMeterChanged},
        {viewPauseListAct, haveViewPauseList},
        {viewRealtiesAct, haveViewRealties},
        {viewProgressAct, haveViewProgress},
        {moneyCentreAct, haveMoneyCenter},
        {readMetersAct, haveReadMeters},
        {realtyRegistAct, haveRealtyRegist},
        {realtyImportAct, haveRealtyImport},
        {pauseAct, havePause},
        {changeCustomerAct, haveChangeCustomer},
        {metersManageAct, haveManageMeters},
        {metersImportAct, haveMetersImport},
        {openBankChargeOneAct, haveTurnOneBankCharge},
        {manageFeeTypeAct, haveManageFeeType},
        {manageFeeRateAct, haveManageFeeRate},
        {meterBookMakeAct, haveMeterBook},
        {actSetDefultPrint, haveSetDefaultPrint},
        // The three generic table editors are configured in place by their own slots.
        {manageRealTypeAct, true},
        {manageInexpensiveAct, true},
        {fixDataToolsAct, true},
    };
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
        a->setIcon(QIcon(QLatin1String(icon)));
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

// ---- 统计查询 ----

void WgtMenus::viewFeeInfo()
{
#ifdef HUB_VIEWFEEINFO
    open(new WgtViewFeeInfo(mainWindow), triggering(viewFeeInfoAct));
#endif
}

void WgtMenus::viewAttention()
{
#ifdef HUB_VIEWATTENTION
    open(new WgtViewAttention(true, mainWindow), triggering(viewAttentionAct));
#endif
}

void WgtMenus::viewPublicity()
{
#ifdef HUB_VIEWPUBLICITY
    open(new WgtViewPublicity(true, mainWindow), triggering(viewPublicityAct));
#endif
}

void WgtMenus::viewWorkList()
{
#ifdef HUB_VIEWWORKLIST
    open(new WgtViewWorkList(true, mainWindow), triggering(viewWorkListAct));
#endif
}

void WgtMenus::viewCashList()
{
#ifdef HUB_VIEWCASHLIST
    open(new WgtViewCashList(mainWindow), triggering(viewCashListAct));
#endif
}

void WgtMenus::viewPrecharge()
{
#ifdef HUB_VIEWPRECHARGE
    open(new WgtViewPrecharge(mainWindow), triggering(viewPrechargeAct));
#endif
}

void WgtMenus::depositView()
{
#ifdef HUB_VIEWDEPOSIT
    open(new WgtViewDeposit(mainWindow), triggering(depositViewAct));
#endif
}

void WgtMenus::viewMeterData()
{
#ifdef HUB_VIEWMETERDATA
    open(new WgtViewMeterData(mainWindow), triggering(viewMeterDataAct));
#endif
}

void WgtMenus::viewYearMeterBalance()
{
#ifdef HUB_VIEWMETERBALANCEYEAR
    open(new WgtViewMeterBalanceYear(mainWindow), triggering(viewYearMeterBalanceAct));
#endif
}

void WgtMenus::sumMetersUsed()
{
#ifdef HUB_SUMMETERSUSED
    auto *screen = new WgtSumMetersUsed(mainWindow);
    open(screen, triggering(sumMetersUsedAct));
    connect(screen, SIGNAL(signalViewMeterChanged(QString, QString, QString)), this,
            SLOT(viewMeterChanged(QString, QString, QString)));
#endif
}

void WgtMenus::viewMeterChanged(QString meter, QString date1, QString date2)
{
#ifdef HUB_VIEWMETERCHANGED
    // Title and icon are those of 浏览仪表更换记录 whoever asked.
    Placement placement = placementFor(viewMeterChangedAct);
    placement.centred = false;
    auto *screen = new WgtViewMeterChanged(mainWindow);
    QMdiSubWindow *sub = openScreen(screen, viewMeterChangedAct, placement);
    if (!meter.isEmpty())
        screen->cbxMeter->setCurrentIndex(screen->cbxMeter->findText(meter, Qt::MatchExactly | Qt::MatchCaseSensitive));
    if (!date1.isEmpty())
        screen->date1->setDate(QDate::fromString(date1, screen->date1->displayFormat()));
    if (date2.isEmpty()) {
        mainWindow->centerSubWindow(sub);
        return;
    }
    screen->date2->setDate(QDate::fromString(date2, screen->date2->displayFormat()));
#else
    Q_UNUSED(meter)
    Q_UNUSED(date1)
    Q_UNUSED(date2)
#endif
}

void WgtMenus::viewPauseList()
{
#ifdef HUB_VIEWPAUSELIST
    auto *screen = new WgtViewPauseList(mainWindow);
    open(screen, triggering(viewPauseListAct));
    // The list offers the suspension screen only to those who may use it.
    screen->actPaush->setEnabled(mayPause());
    connect(screen, SIGNAL(signalPaush(QString)), this, SLOT(pause(QString)));
#endif
}

void WgtMenus::viewRealties()
{
#ifdef HUB_VIEWREALTIES
    open(new WgtViewRealties(mainWindow), triggering(viewRealtiesAct));
#endif
}

void WgtMenus::viewProgress()
{
#ifdef HUB_VIEWPROGRESS
    open(new WgtViewProgress(mainWindow), triggering(viewProgressAct));
#endif
}

// ---- 客户中心 ----

void WgtMenus::moneyCenter()
{
#ifdef HUB_MONEYCENTER
    QAction *action = triggering(moneyCentreAct);
#ifdef HUB_PAUSE
    // The centre opens the suspension screen of the property it shows.
    WgtMoneyCenter::pauseFormFactory() = [](const QString &code, QWidget *parent) -> QWidget * {
        return new WgtPause(code, parent, true);
    };
#endif
    // The charging centre titles itself from its first argument.
    auto *screen = new WgtMoneyCenter(action->text(), mainWindow);
    const QString ownTitle = screen->windowTitle();
    openScreen(screen, action, placementFor(moneyCentreAct), ownTitle.isEmpty() ? action->text() : ownTitle);
#endif
}

void WgtMenus::readMeters()
{
#ifdef HUB_READMETERS
    QAction *action = triggering(readMetersAct);
    auto *screen = new WgtReadMeters(mainWindow, true);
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
#endif
}

void WgtMenus::realtyRegist()
{
    if (siteDb.isEmpty()) {
        MsgBox::warning(nullptr, QStringLiteral("警告"), QStringLiteral("目前尚没有选择小区，无法办理入住登记！"));
        return;
    }
#ifdef HUB_REALTYREGIST
    open(new WgtRealtyRegist(mainWindow, false), triggering(realtyRegistAct));
#endif
}

void WgtMenus::realtyImport()
{
#ifdef HUB_REALTYIMPORT
    open(new WgtRealtyImport(mainWindow), triggering(realtyImportAct));
#endif
}

bool WgtMenus::mayPause() const
{
    return rankAllows(pauseAct->data().toInt(), userRank);
}

void WgtMenus::pause(QString housecode)
{
#ifdef HUB_PAUSE
    // Reached from the menu and from the suspension list, which a browsing login may open.
    if (!mayPause()) {
        MsgBox::warning(nullptr, QStringLiteral("警告"), QStringLiteral("您没有暂停与恢复房产的权限！"));
        return;
    }
    auto *fromAction = qobject_cast<QAction *>(sender());
    const bool fromMenu = fromAction && fromAction->objectName() == QLatin1String("pauseAct");
    auto *screen = new WgtPause(housecode, nullptr, true);
    openScreen(screen, pauseAct, placementFor(pauseAct), fromMenu ? fromAction->text() : PauseTitle);
    // The screen's 记录浏览 opens a new suspension list exactly as the menu entry does.
    connect(screen, SIGNAL(signalViewPauseList()), viewPauseListAct, SIGNAL(triggered()));
#else
    Q_UNUSED(housecode)
#endif
}

void WgtMenus::changeCustomer()
{
#ifdef HUB_CHANGECUSTOMER
    open(new WgtChangeCustomer(nullptr, false), triggering(changeCustomerAct));
#endif
}

void WgtMenus::metersManage()
{
#ifdef HUB_MANAGEMETERS
    open(new WgtManageMeters(nullptr), triggering(metersManageAct));
#endif
}

void WgtMenus::metersImport()
{
#ifdef HUB_METERSIMPORT
    open(new WgtMetersImport(nullptr), triggering(metersImportAct));
#endif
}

void WgtMenus::openBankChargeOne()
{
#ifdef HUB_TURNONEBANKCHARGE
    open(new WgtTurnOneBankCharge(mainWindow, false), triggering(openBankChargeOneAct));
#endif
}

// ---- 内部管理 ----

void WgtMenus::manageRealType()
{
    Placement placement;
    placement.size = Placement::Exact;
    placement.extent = realTypeEditorSize();
    placement.icon = false;
    openScreen(createRealTypeEditor(mainWindow), triggering(manageRealTypeAct), placement);
}

void WgtMenus::manageFeeType()
{
#ifdef HUB_MANAGEFEETYPE
    open(new WgtManageFeeType(mainWindow), triggering(manageFeeTypeAct));
#endif
}

void WgtMenus::manageFeeRate()
{
#ifdef HUB_MANAGEFEERATE
    open(new WgtManageFeeRate(mainWindow, true, false), triggering(manageFeeRateAct));
#endif
}

void WgtMenus::manageInexpensive()
{
    Placement placement;
    placement.size = Placement::Exact;
    placement.extent = inexpensiveEditorSize();
    placement.icon = false;
    openScreen(createInexpensiveEditor(mainWindow), triggering(manageInexpensiveAct), placement);
}

void WgtMenus::fixDataTools()
{
    Placement placement;
    placement.size = Placement::Exact;
    placement.extent = fixDataToolSize();
    openScreen(createFixDataTool(mainWindow, userRank, hasPauseList), triggering(fixDataToolsAct), placement);
}

void WgtMenus::meterBookMake()
{
#ifdef HUB_METERBOOK
    open(new WgtMeterBook(mainWindow), triggering(meterBookMakeAct));
#endif
}

void WgtMenus::setDefultPrint()
{
#ifdef HUB_SETDEFAULTPRINT
    open(new WgtSetDefaultPrint(mainWindow), triggering(actSetDefultPrint));
#endif
}
