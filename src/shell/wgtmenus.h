#pragma once
// The menu hub: the menus 统计查询, 客户中心 and 内部管理 with their thirty-one actions, and the
// slots that open the screens behind them as sub-windows of the main window's MDI area (titled and
// iconed after the action, sized and placed by the rules of placementFor()). Every trigger opens a
// new screen; none is looked up or reused, except the window of the desk's unsettled businesses
// (未查明的业务), of which the program has one. The main window puts the three menus into its menu
// bar and some of the actions on its toolbars; the rights step enables the actions by the rank
// stored in their data values.
//
// A screen that is not part of the program yet keeps its action disabled (setScreenAvailable);
// its slot opens nothing.
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>

class MainWindow;
class WindowOpening;
class QAction;
class QMdiSubWindow;
class QMenu;

class WgtMenus : public QWidget
{
    Q_OBJECT
public:
    explicit WgtMenus(MainWindow *mainWindow);

    // How a screen's sub-window is sized and placed.
    struct Placement {
        enum Size { Default, Cap, Exact };
        Size size = Default;
        QSize extent;          // W x H for Cap and Exact
        bool centred = true;
        bool icon = true;      // the sub-window takes the action's icon
    };
    // The rule for the screen of an action, by the action's object name (the 银行代收按户开关
    // action, which has none, by its text).
    static Placement placementFor(const QAction *action);

    // Adds the screen to the MDI area as a new sub-window titled after `action` (unless
    // `title` is given), with the action's icon, shown, sized and placed after `placement`.
    QMdiSubWindow *openScreen(QWidget *screen, const QAction *action, const Placement &placement,
                              const QString &title = QString());

    QMenu *menuTJCX = nullptr;
    QMenu *menuKHZX = nullptr;
    QMenu *menuNBGL = nullptr;

private:
    MainWindow *mainWindow = nullptr;

public:
    QAction *viewFeeInfoAct = nullptr;
    QAction *viewPublicityAct = nullptr;
    QAction *viewAttentionAct = nullptr;
    QAction *viewWorkListAct = nullptr;
    QAction *viewCashListAct = nullptr;
    QAction *viewPrechargeAct = nullptr;
    QAction *depositViewAct = nullptr;
    QAction *viewYearMeterBalanceAct = nullptr;
    QAction *viewMeterDataAct = nullptr;
    QAction *sumMetersUsedAct = nullptr;
    QAction *viewMeterChangedAct = nullptr;
    QAction *viewPauseListAct = nullptr;
    QAction *viewRealtiesAct = nullptr;
    QAction *viewProgressAct = nullptr;
    QAction *moneyCentreAct = nullptr;
    QAction *unsettledAct = nullptr;      // 未查明的业务: one window of the program, not a new screen
    QAction *readMetersAct = nullptr;
    QAction *realtyRegistAct = nullptr;
    QAction *realtyImportAct = nullptr;
    QAction *changeCustomerAct = nullptr;
    QAction *pauseAct = nullptr;
    QAction *metersManageAct = nullptr;
    QAction *metersImportAct = nullptr;
    QAction *openBankChargeOneAct = nullptr;
    QAction *manageFeeTypeAct = nullptr;
    QAction *manageFeeRateAct = nullptr;
    QAction *manageRealTypeAct = nullptr;
    QAction *manageInexpensiveAct = nullptr;
    QAction *meterBookMakeAct = nullptr;
    QAction *actSetDefultPrint = nullptr;
    QAction *fixDataToolsAct = nullptr;

private slots:
    void viewFeeInfo();
    void viewAttention();
    void viewPublicity();
    void viewWorkList();
    void viewCashList();
    void viewPrecharge();
    void depositView();
    void viewMeterData();
    void viewYearMeterBalance();
    void sumMetersUsed();
    void viewMeterChanged(QString meter = QString(), QString date1 = QString(), QString date2 = QString());
    void viewPauseList();
    void viewRealties();
    void viewProgress();
    void moneyCenter();
    void unsettledBusinesses();
    void readMeters();
    void realtyRegist();
    void realtyImport();
    void pause(QString housecode = QString());
    void changeCustomer();
    void metersManage();
    void metersImport();
    void openBankChargeOne();
    void manageRealType();
    void manageFeeType();
    void manageFeeRate();
    void manageInexpensive();
    void fixDataTools();
    void meterBookMake();
    void setDefultPrint();

private:
    QAction *makeAction(const QString &text, const char *objectName, const char *icon, int rank,
                        const char *shortcut = nullptr, const QString &statusTip = QString());
    // The action that triggered the running slot, else `fallback`.
    QAction *triggering(QAction *fallback) const;
    // Whether the login may use the suspension screen (the rank of its menu action).
    bool mayPause() const;
    QMdiSubWindow *open(QWidget *screen, QAction *action);
    // A screen made by make() within its opening: nullptr when the session could not be
    // replaced, or the screen could not read what it is built from (the box said why).
    QWidget *build(WindowOpening &opening, const std::function<QWidget *()> &make) const;
    // The screen of a menu entry, made by its line in the table of screens (build()); nullptr
    // also while the screen is still to come (its entry is disabled then). `action` is the
    // triggering action, `houseCode` what a suspension screen opens on.
    QWidget *createScreen(WindowOpening &opening, QAction *entry, QAction *action,
                          const QString &houseCode = QString()) const;
    // After the steps that follow a screen's showing (a first choice that reads): the sub-window
    // goes when they could not read whole (the box said why).
    static void keepIfWhole(const WindowOpening &opening, QMdiSubWindow *sub);
    // createScreen() and open() for an entry that needs nothing else.
    void openEntry(QAction *entry);
};
