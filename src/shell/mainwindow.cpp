#include "shell/mainwindow.h"

#include "foundation/appstate.h"
#include "foundation/installsettings.h"
#include "foundation/lazyicon.h"
#include "foundation/logrow.h"
#include "foundation/msgbox.h"
#include "foundation/sitesettings.h"
#include "connection/sqlerrortext.h"
#include "connection/sqlnames.h"
#include "connection/threadedmysql.h"
#include "foundation/statusline.h"
#include "shell/dlgsetdate.h"
#include "foundation/placement.h"
#include "foundation/unfinishedfiles.h"
#include "connection/dbwait.h"
#include "foundation/waitwindow.h"
#include "charging/businesswriter.h"
#include "charging/unsettledbusinesses.h"
#include "charging/wgtunsettledbusinesses.h"
#include "shell/rights.h"
#include "shell/sessiontools.h"
#include "shell/wgtlogin.h"
#include "shell/windowopening.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include "admin/wgtbackup.h"
#include "admin/wgtcleardata.h"
#include "admin/wgtmanagecompany.h"
#include "admin/wgtmanagesite.h"
#include "admin/wgtmanageuser.h"
#include "admin/wgtsoftdownload.h"
#include "admin/wgtuserchangepwd.h"
#include "reports/wgtviewlog.h"
#include "shell/wgtmenus.h"
#include "version.h"

static QObject *hubObject(WgtMenus *hub) { return hub; }

namespace {

bool defaultConnectionOpen()
{
    return QSqlDatabase::contains(QSqlDatabase::defaultConnection)
           && QSqlDatabase::database(QSqlDatabase::defaultConnection, false).isOpen();
}

// Businesses this desk saved on the site whose outcome stayed unknown (its store of unsettled
// businesses) are looked up as soon as the site is selected, and the user is told what became
// of each; those that still cannot be told are shown in the window of the desk's unsettled
// businesses.
void settleUnsettledBusinesses()
{
    BusinessWriter writer(QSqlDatabase::database());
    const QString site = UnsettledBusinesses::siteOf(writer.database());
    if (site.isEmpty())
        return;   // useSite() read it: not reached
    const UnsettledBusinesses::Settled settled = UnsettledBusinesses().settleAll(writer, site);
    if (settled.isEmpty())
        return;
    QString text = QStringLiteral("本收费台上次保存时没有得到服务器答复的业务：");
    if (!settled.text().isEmpty())
        text += QLatin1Char('\n') + settled.text();
    if (!settled.stored.isEmpty())
        text += QStringLiteral("\n已经保存的业务，可以在现金流水账中找到它补打收据。");
    if (!settled.unknown.isEmpty()) {
        WgtUnsettledBusinesses::open(site, text + QLatin1Char('\n') + UnsettledBusinesses::stillUnknownText(), settled.unknown);
        return;
    }
    if (settled.error.isEmpty() && settled.setAside.isEmpty())
        MsgBox::information(nullptr, QStringLiteral("提示"), text);
    else
        MsgBox::warning(nullptr, QStringLiteral("错误"), text);
}

} // namespace

MainWindow::MainWindow()
{
    Q_INIT_RESOURCE(shell);
    setObjectName(QStringLiteral("MainWindow"));
    processRunning = false;
    baseTitle = QStringLiteral("Varnek（Ver %1）").arg(QStringLiteral(VARNEK_VERSION));
    setWindowTitle(baseTitle);
    setWindowIcon(lazyIcon(QStringLiteral(":/my.ico")));

    mdiArea = new QMdiArea(this);
    mdiArea->setObjectName(QStringLiteral("mdiArea"));
    // A window opened while another is maximised opens as itself, framed and placed where its
    // opener puts it, not maximised at the size its opener gives it (which drew it frameless).
    mdiArea->setOption(QMdiArea::DontMaximizeSubWindowOnActivation);
    setCentralWidget(mdiArea);
    mainMdiArea = mdiArea;

    createActions();
    createMenus();
    createToolBars();
    createStatusBar();
    DbSession::notifier() = [this](DbSession::Check c) { connectionChecked(c); };
    // The program waits for the server with a window that lets the user stop waiting.
    WaitWindow::install();
    // Nothing that needs a connection or a rank works before a login has succeeded.
    userRank = RankFailed;
    updateMenuByRank();

    // Part files of backups that a killed run of the program left behind go now.
    for (const QString &path : UnfinishedFiles::removeLeftovers())
        qWarning("%s", qUtf8Printable(QStringLiteral("已删除上次中断的备份留下的不完整文件：%1").arg(path)));

    showMaximized();

    auto *login = new WgtLogin(this);
    loginSubWindow = mdiArea->addSubWindow(login);
    loginSubWindow->setWindowIcon(login->windowIcon());
    login->show();
    centerSubWindow();
    // The area gets its real size only when the window system has maximised the window: the
    // login stays centred until then.
    mdiArea->installEventFilter(this);
    connect(login, &QObject::destroyed, this, &MainWindow::afterLogin);
    // 退出 in the login box ends the program (without a login nothing but the window's own
    // close would be left to end it).
    connect(login, &WgtLogin::quitRequested, this, &QWidget::close, Qt::QueuedConnection);

    // Ctrl+F4 closes the active sub-window wherever the focus is in the window (a combo box
    // takes F4 for its list otherwise). Qt binds it to the sub-windows itself only where the
    // platform's close key is Ctrl+F4 (under X11 that key is Ctrl+W); there a second binding
    // would make the key ambiguous. (Ctrl+Tab is the MDI area's own.)
    const QKeySequence ctrlF4(Qt::CTRL | Qt::Key_F4);
    if (!QKeySequence::keyBindings(QKeySequence::Close).contains(ctrlF4)) {
        auto *closeSub = new QShortcut(ctrlF4, this);
        closeSub->setContext(Qt::WindowShortcut);
        connect(closeSub, &QShortcut::activated, mdiArea, &QMdiArea::closeActiveSubWindow);
    }
}

MainWindow::~MainWindow()
{
    shuttingDown = true;
    for (QAction *a : menuBar()->actions())
        if (QMenu *m = a->menu())
            disconnect(m, nullptr, this, nullptr);
    DbSession::notifier() = nullptr;
    if (passwordScreen) {
        disconnect(passwordScreen, nullptr, this, nullptr);
        delete passwordScreen;
    }
    if (keepAliveTimer)
        keepAliveTimer->stop();
    // The screens go first, while the connection is still open, so that their own database
    // work is done: what they do as they close, while they are whole, and the drops of their
    // work tables, which their destructors hand to the connection's thread unawaited (the
    // session's close below runs after them). The exit row is written with the main window
    // still whole, its screens gone.
    deleteSubWindows();

    if (defaultConnectionOpen()) {
        // A company-wide login writes into the company's log, a site login into the site's.
        QSqlError error;
        if (!LogRow::write(!isSiteRank(userRank) ? companyDb : QString(), curUser, QString(), QStringLiteral("退出系统"), &error))
            MsgBox::warning(nullptr, QStringLiteral("错误"), QStringLiteral("退出系统时，") + sqlErrorText(error));
        QSqlDatabase::database(QSqlDatabase::defaultConnection, false).close();
    }
    mainMdiArea = nullptr;
    mainStatusBar = nullptr;
}

QAction *MainWindow::makeAction(const QString &text, const char *objectName, const QString &icon, int rank)
{
    auto *a = new QAction(text, this);
    if (objectName)
        a->setObjectName(QLatin1String(objectName));
    if (!icon.isEmpty())
        a->setIcon(lazyIcon(icon));
    a->setData(rank);
    return a;
}

void MainWindow::connectScreen(QAction *action, void (MainWindow::*open)())
{
    connect(action, &QAction::triggered, this, [this, action, open]() {
        // Every way into the window (its menu entry, a shortcut, a tool button) replaces a lost
        // session before the window reads anything; a window that could not read what it is
        // built from does not stay open, and the box says why.
        WindowOpening opening(this, action->text());
        if (!opening.ready())
            return;
        const QList<QMdiSubWindow *> before = mdiArea->subWindowList();
        (this->*open)();
        if (opening.readWhole())
            return;
        for (QMdiSubWindow *sub : mdiArea->subWindowList())
            if (!before.contains(sub))
                delete sub;
    });
}

void MainWindow::connectMaintenance(QAction *action, void (MainWindow::*run)())
{
    connect(action, &QAction::triggered, this, [this, run]() {
        checkConnection();
        (this->*run)();
    });
}

void MainWindow::createActions()
{
    backupAct = makeAction(QStringLiteral("备份数据"), nullptr, QStringLiteral(":/image/filesave.png"), 103);
    backupAct->setShortcut(QKeySequence(QStringLiteral("Ctrl+B")));
    connectScreen(backupAct, &MainWindow::backup);

    restoreDataAct = makeAction(QStringLiteral("恢复备份数据"), nullptr, QStringLiteral(":/image/open.png"), 102);
    restoreDataAct->setShortcut(QKeySequence(QStringLiteral("Ctrl+R")));
    connectMaintenance(restoreDataAct, &MainWindow::restoreData);

    updateDatabaseAct = makeAction(QStringLiteral("升级当前小区数据库"), nullptr, QString(), 102);
    connectMaintenance(updateDatabaseAct, &MainWindow::updateDatabase);

    clearDataAct = makeAction(QStringLiteral("清理当前小区数据、日志"), nullptr, QStringLiteral(":/image/ljl.png"), 101);
    clearDataAct->setStatusTip(QStringLiteral("要求公司管理员"));
    connectScreen(clearDataAct, &MainWindow::clearData);

    backupLogAct = makeAction(QStringLiteral("备份当前小区日志"), nullptr, QString(), 103);
    connectMaintenance(backupLogAct, &MainWindow::backupLog);

    restoreLogAct = makeAction(QStringLiteral("恢复小区备份日志"), nullptr, QString(), 102);
    connectMaintenance(restoreLogAct, &MainWindow::restoreLog);

    manageSiteAct = makeAction(QStringLiteral("物业公司管理所辖小区"), nullptr, QStringLiteral(":/image/repair.png"), 102);
    connectScreen(manageSiteAct, &MainWindow::manageSite);

    exitAct = makeAction(QStringLiteral("退    出"), nullptr, QStringLiteral(":/image/exit.png"), 104);
    exitAct->setShortcut(QKeySequence(tr("Ctrl+Q")));
    connect(exitAct, &QAction::triggered, this, &QWidget::close);

    viewCommLogAct = makeAction(QStringLiteral("浏览小区日志"), "viewCommLogAct", QStringLiteral(":/image/search.png"), 104);
    connectScreen(viewCommLogAct, &MainWindow::viewLog);

    viewCompLogAct = makeAction(QStringLiteral("浏览管理公司日志"), "viewCompLogAct", QStringLiteral(":/image/search.png"), 4);
    connectScreen(viewCompLogAct, &MainWindow::viewLog);

    userChangePWDAct = makeAction(QStringLiteral("用户修改密码"), nullptr, QStringLiteral(":/image/keys.png"), 104);
    connectScreen(userChangePWDAct, &MainWindow::userChangePWD);

    manageUserAct = makeAction(QStringLiteral("管理用户"), nullptr, QStringLiteral(":/image/Users.png"), 102);
    connectScreen(manageUserAct, &MainWindow::manageUser);

    setBackgroundAct = makeAction(QStringLiteral("设置背景图片"), nullptr, QStringLiteral(":/image/picture.png"), 104);
    connect(setBackgroundAct, &QAction::triggered, this, &MainWindow::setBackground);

    manageServerAct = makeAction(QStringLiteral("配置本地服务器"), nullptr, QString(), 102);
    connect(manageServerAct, &QAction::triggered, this, &MainWindow::manageServer);

    manageCompanyAct = makeAction(QStringLiteral("管理物业公司"), "manageCompanyAct", QString(), 0);
    manageCompanyAct->setStatusTip(QStringLiteral("非常重要，系统初始时建立数据库环境，一般由root用户完成"));
    connectScreen(manageCompanyAct, &MainWindow::manageCompany);

    aboutAct = makeAction(QStringLiteral("关于") + baseTitle, nullptr, QStringLiteral(":/my.ico"), 104);
    aboutAct->setStatusTip(tr("Show the application's About box"));
    connect(aboutAct, &QAction::triggered, this, &MainWindow::about);

    helpAct = makeAction(QStringLiteral("帮助说明"), nullptr, QStringLiteral(":/image/help.png"), 104);
    helpAct->setShortcut(QKeySequence(QStringLiteral("F1")));
    connect(helpAct, &QAction::triggered, this, &MainWindow::help);

    aboutCurrentSiteAct = makeAction(QStringLiteral("关于当前小区"), nullptr, QString(), 104);
    connectScreen(aboutCurrentSiteAct, &MainWindow::aboutCurrentSite);

    softDownloadAct = makeAction(QStringLiteral("软件升级下载"), "softDownloadAct", QString(), 103);
    connect(softDownloadAct, &QAction::triggered, this, &MainWindow::softDownload);

    setScreenAvailable(viewCommLogAct, true);
    setScreenAvailable(viewCompLogAct, true);
    initMaintenanceActions();
    // Before the login nothing that needs a connection can be used.
    const QList<QAction *> all = findChildren<QAction *>(QString(), Qt::FindDirectChildrenOnly);
    for (QAction *a : all) {
        if (!screenAvailable(a))
            a->setEnabled(false);
    }
}

QMenu *MainWindow::hubMenu(const char *objectName) const
{
    QObject *hub = hubObject(wgtMenus);
    return hub ? hub->findChild<QMenu *>(QLatin1String(objectName)) : nullptr;
}

QAction *MainWindow::findAction(const QString &objectNameOrText) const
{
    QList<QAction *> candidates = findChildren<QAction *>();
    if (QObject *hub = hubObject(wgtMenus))
        candidates += hub->findChildren<QAction *>();
    for (QAction *a : candidates) {
        if (a->objectName() == objectNameOrText)
            return a;
    }
    for (QAction *a : candidates) {
        if (a->text() == objectNameOrText)
            return a;
    }
    return nullptr;
}

void MainWindow::createMenus()
{
    fileMenu = new QMenu(tr("文件数据(&1)"), this);
    fileMenu->addAction(backupAct);
    fileMenu->addAction(restoreDataAct);
    fileMenu->addSeparator();
    fileMenu->addAction(backupLogAct);
    fileMenu->addAction(restoreLogAct);
    fileMenu->addSeparator();
    fileMenu->addAction(clearDataAct);
    fileMenu->addSeparator();
    fileMenu->addAction(viewCommLogAct);
    fileMenu->addAction(viewCompLogAct);

    systemMenu = new QMenu(tr("系统管理(&5)"), this);
    systemMenu->addAction(manageCompanyAct);
    systemMenu->addSeparator();
    systemMenu->addAction(manageSiteAct);
    systemMenu->addAction(manageServerAct);
    systemMenu->addSeparator();
    systemMenu->addAction(manageUserAct);
    systemMenu->addAction(userChangePWDAct);
    systemMenu->addSeparator();
    systemMenu->addAction(setBackgroundAct);
    systemMenu->addSeparator();
    systemMenu->addAction(aboutCurrentSiteAct);
    systemMenu->addSeparator();
    systemMenu->addAction(softDownloadAct);
    systemMenu->addAction(updateDatabaseAct);
    systemMenu->addSeparator();
    systemMenu->addAction(aboutAct);
    systemMenu->addAction(helpAct);
    systemMenu->addSeparator();
    systemMenu->addAction(exitAct);

    // ---- The menu hub plugs in here: it builds the menus 统计查询 (menuTJCX), 客户中心
    // (menuKHZX) and 内部管理 (menuNBGL) with their actions; the bar takes them between the
    // window's own two menus. ----
    wgtMenus = new WgtMenus(this);

    menuBar()->addMenu(fileMenu);
    for (const char *name : {"menuTJCX", "menuKHZX", "menuNBGL"}) {
        if (QMenu *m = hubMenu(name))
            menuBar()->addMenu(m);
    }
    menuBar()->addMenu(systemMenu);
    // The next action: opening a menu checks the session first (menuOpening()).
    for (QAction *a : menuBar()->actions()) {
        if (QMenu *m = a->menu()) {
            connect(m, &QMenu::aboutToShow, this, &MainWindow::menuOpening);
            connect(m, &QMenu::aboutToHide, this, &MainWindow::menuClosed);
        }
    }
}

void MainWindow::menuOpening()
{
    // Along the menu bar from one menu to the next: what the first one held waits on.
    if (m_menuNotices.open)
        return;
    m_menuNotices.open = true;
    if (m_menuNotices.held.isEmpty())
        m_menuNotices.toldBefore = m_sessionNoticesTold;
    if (userRank != RankFailed && QSqlDatabase::contains(QSqlDatabase::defaultConnection)) {
        // A renewal is told at once, before the menu shows.
        const DbSession::Check c = DbSession::ensureQuietly(QSqlDatabase::database(QSqlDatabase::defaultConnection, false));
        if (c == DbSession::Check::Reconnected)
            connectionChecked(c);
        else if (c == DbSession::Check::Lost)
            m_menuNotices.held << c;
    }
    m_menuNotices.previous = DbSession::notifier();
    DbSession::notifier() = [this](DbSession::Check c) { m_menuNotices.held << c; };
}

void MainWindow::menuClosed()
{
    if (!m_menuNotices.open)
        return;
    m_menuNotices.open = false;
    DbSession::notifier() = m_menuNotices.previous;
    // The entry chosen runs right after the menu hides.
    if (!m_menuNotices.held.isEmpty())
        QTimer::singleShot(0, this, &MainWindow::tellMenuNotices);
}

void MainWindow::tellMenuNotices()
{
    if (m_menuNotices.open || m_menuNotices.held.isEmpty())
        return;
    const DbSession::Check last = m_menuNotices.held.last();
    m_menuNotices.held.clear();
    if (m_sessionNoticesTold == m_menuNotices.toldBefore && !shuttingDown)
        connectionChecked(last);
}

void MainWindow::createToolBars()
{
    // Hub actions by object name (当月水电费公示 by its text); an entry whose action is not
    // there yet is left out.
    auto addHub = [this](QToolBar *bar, const QStringList &names) {
        for (const QString &name : names) {
            if (name == QLatin1String("|")) {
                bar->addSeparator();
            } else if (QObject *hub = hubObject(wgtMenus)) {
                QAction *a = hub->findChild<QAction *>(name);
                if (!a) {
                    for (QAction *c : hub->findChildren<QAction *>()) {
                        if (c->text() == name) { a = c; break; }
                    }
                }
                if (a)
                    bar->addAction(a);
            }
        }
    };
    feeToolBar = addToolBar(tr("常用工具栏"));
    feeToolBar->setObjectName(QStringLiteral("feeToolBar"));
    addHub(feeToolBar, {QStringLiteral("moneyCentreAct"), QStringLiteral("|"), QStringLiteral("readMetersAct"),
                        QStringLiteral("|"), QStringLiteral("realtyRegistAct"), QStringLiteral("|"),
                        QStringLiteral("viewAttentionAct"), QStringLiteral("|"), QStringLiteral("当月水电费公示"),
                        QStringLiteral("|"), QStringLiteral("viewWorkListAct"), QStringLiteral("|"),
                        QStringLiteral("viewCashListAct"), QStringLiteral("|")});
    viewToolBar = addToolBar(tr("浏览工具栏"));
    viewToolBar->setObjectName(QStringLiteral("viewToolBar"));
    addHub(viewToolBar, {QStringLiteral("viewYearMeterBalanceAct"), QStringLiteral("|"), QStringLiteral("viewFeeInfoAct"),
                         QStringLiteral("|"), QStringLiteral("viewPrechargeAct"), QStringLiteral("|"),
                         QStringLiteral("depositViewAct"), QStringLiteral("|"), QStringLiteral("viewRealtiesAct")});
    dataToolBar = addToolBar(QStringLiteral("数据工具栏"));
    dataToolBar->setObjectName(QStringLiteral("dataToolBar"));
    dataToolBar->addAction(backupAct);
    dataToolBar->addSeparator();
    dataToolBar->addAction(restoreDataAct);
}

void MainWindow::createStatusBar()
{
    statusBar()->addWidget(new QLabel(tr(" 信息：")), 0);
    auto *messageBar = new QStatusBar;
    messageBar->setObjectName(QStringLiteral("messageBar"));
    messageBar->setSizeGripEnabled(false);
    statusBar()->addWidget(messageBar, 1);
    mainStatusBar = messageBar;

    auto *compFrame = new QFrame;
    compFrame->setFrameStyle(0);
    compFrame->setContentsMargins(0, -8, 0, -8);
    auto *compLayout = new QHBoxLayout(compFrame);
    labComp = new QLabel(QStringLiteral("公司:"));
    cbxComp = new QComboBox;
    cbxComp->setObjectName(QStringLiteral("cbxComp"));
    cbxComp->setMinimumWidth(100);
    cbxSite = new QComboBox;
    cbxSite->setObjectName(QStringLiteral("cbxSite"));
    cbxSite->setMinimumWidth(cbxComp->minimumWidth());
    compLayout->addWidget(labComp);
    compLayout->addWidget(cbxComp);
    compLayout->addWidget(new QLabel(QStringLiteral("小区:")));
    compLayout->addWidget(cbxSite);
    statusBar()->addPermanentWidget(compFrame);

    dateFrame = new QFrame;
    dateFrame->setFrameStyle(0);
    dateFrame->setContentsMargins(0, -8, 0, -8);
    auto *dateLayout = new QHBoxLayout(dateFrame);
    pbSetDate = new QPushButton(workDate.toString(QStringLiteral("yyyy-MM-dd   ")));
    pbSetDate->setObjectName(QStringLiteral("pbSetDate"));
    pbSetDate->setFixedWidth(110);
    pbSetDate->setStyleSheet(QStringLiteral(
        "QPushButton{text-align : center; background-image: url(:/image/repair.png);"
        "background-position:right;background-repeat:no-repeat}"));
    dateLayout->addWidget(new QLabel(QStringLiteral("日期:")));
    dateLayout->addWidget(pbSetDate);
    statusBar()->addPermanentWidget(dateFrame);

    labUser = new QLabel(QStringLiteral("用户："));
    labUser->setObjectName(QStringLiteral("labUser"));
    labRank = new QLabel(QStringLiteral("权限："));
    labRank->setObjectName(QStringLiteral("labRank"));
    labServer = new QLabel(QStringLiteral("服务器："));
    labServer->setObjectName(QStringLiteral("labServer"));
    for (QLabel *l : {labUser, labRank, labServer}) {
        l->setContentsMargins(5, 0, 10, 0);
        statusBar()->addPermanentWidget(l);
    }

    connect(cbxComp, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &MainWindow::cbxCompSelected);
    connect(this, &MainWindow::signalHideLabComp, labComp, &QWidget::setHidden);
    connect(cbxSite, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &MainWindow::cbxSiteSelected);
    connect(pbSetDate, &QPushButton::clicked, this, &MainWindow::pbSetDateClicked);
}

void MainWindow::centerSubWindow(QWidget *window)
{
    if (!window)
        window = mdiArea->currentSubWindow();
    if (!window)
        return;
    // A screen inside a sub-window: move the sub-window.
    if (auto *sub = qobject_cast<QMdiSubWindow *>(window->parentWidget()))
        window = sub;
    window->move(centredSubWindowPos(mdiArea->size(), window->size()));
}

QMdiSubWindow *MainWindow::addScreen(QWidget *screen, const QAction *action, bool withIcon)
{
    if (action)
        screen->setWindowTitle(action->text());
    QMdiSubWindow *sub = mdiArea->addSubWindow(screen);
    if (action && withIcon && !action->icon().isNull())
        sub->setWindowIcon(action->icon());
    screen->show();
    return sub;
}

void MainWindow::capSubWindow(QMdiSubWindow *subWindow, int w, int h)
{
    if (!subWindow || !subWindow->mdiArea())
        return;
    subWindow->resize(cappedSubWindowSize(subWindow->mdiArea()->size(), QSize(w, h)));
}

void MainWindow::deleteSubWindows()
{
    // A closed sub-window leaves the area's list at once but is deleted only later: keep hold
    // of them all, close them in creation order, then delete every one still there.
    QList<QPointer<QMdiSubWindow>> subs;
    for (QMdiSubWindow *sub : mdiArea->subWindowList(QMdiArea::CreationOrder))
        subs << sub;
    for (const QPointer<QMdiSubWindow> &sub : subs) {
        if (sub)
            sub->close();
    }
    for (const QPointer<QMdiSubWindow> &sub : subs)
        delete sub.data();
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == mdiArea && event->type() == QEvent::Resize && loginSubWindow)
        centerSubWindow(loginSubWindow);
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::keyPressEvent(QKeyEvent *event)
{
    // Enter as Tab: a Return or Enter that no widget of a screen handled moves the focus on.
    // Every other key goes on to the window's own handling.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        QCoreApplication::postEvent(this, new QKeyEvent(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier));
        event->accept();
        return;
    }
    // Esc that no widget of a screen took closes the screen, as its 退出 does (a screen with
    // unsaved work asks first, as it does then). The login box stays: it has its own 退出.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        QMdiSubWindow *sub = mdiArea->activeSubWindow();
        if (sub && sub != loginSubWindow.data()) {
            sub->close();
            event->accept();
            return;
        }
    }
    QMainWindow::keyPressEvent(event);
}

void MainWindow::cmdFinished(int)
{
    processRunning = false;
}

void MainWindow::slotPopSubWindow(QWidget *widget)
{
    if (!widget)
        return;
    widget->setParent(this);
    mdiArea->addSubWindow(widget);
}

void MainWindow::slotSiteNameChanged(QVariant itemData, QString newItemText)
{
    for (int i = 0; i < cbxSite->count(); ++i) {
        if (cbxSite->itemData(i, Qt::UserRole).toString() == itemData.toString()) {
            cbxSite->setItemText(i, newItemText);
            return;
        }
    }
}

// ---------------------------------------------------------------- rights and after login

void MainWindow::updateMenuByRank()
{
    const auto ini = Session::openIni();
    const int r = userRank;
    const QList<QAction *> barActions = menuBar()->actions();
    for (QAction *menuAction : barActions) {
        QMenu *menu = menuAction->menu();
        if (!menu)
            continue;
        const QString value = ini->value(QStringLiteral("/Menu/") + menu->objectName(), QStringLiteral("true")).toString();
        menuAction->setVisible(value != QLatin1String("false"));
        const QList<QAction *> actions = menu->actions();
        for (QAction *a : actions) {
            if (a->isSeparator())
                continue;
            a->setEnabled(rankAllows(a->data().toInt(), r) && screenAvailable(a));
        }
    }
    emit signalHideLabComp(r != 0);
    cbxComp->setVisible(r == 0);
}

void MainWindow::afterLogin()
{
    if (shuttingDown)
        return;
    // The companies and sites are read and the first site is opened: one operation for the
    // waiting user (the site's selection names itself inside it).
    const DbWait::Scope waiting(QStringLiteral("读取公司和小区"));
    if (defaultConnectionOpen()) {
        // A new login starts with no window of an earlier session open.
        for (QMdiSubWindow *sub : mdiArea->subWindowList(QMdiArea::CreationOrder)) {
            if (sub != loginSubWindow.data() && sub->widget())
                sub->close();
        }
        readSettings();
        labUser->setText(QStringLiteral("用户：<b>") + curUser.toHtmlEscaped() + QStringLiteral("</b>"));
        labRank->setText(QStringLiteral("权限：<b>") + rankName(userRank) + QStringLiteral("</b>"));
        const QString host = QSqlDatabase::database(QSqlDatabase::defaultConnection, false).hostName();
        labServer->setText(QStringLiteral("服务器:") + host.toHtmlEscaped());
        cbxCompUpdate();
        manageSiteAct->setText(QStringLiteral("管理设置当前小区"));
        // The keep-alive: an idle session is not timed out by the server, and a session that
        // was lost is replaced (and the user told) before the next action needs it.
        if (!keepAliveTimer) {
            keepAliveTimer = new QTimer(this);
            keepAliveTimer->setInterval(220000);
            connect(keepAliveTimer, &QTimer::timeout, this, &MainWindow::slotReopenDatabase);
        }
        keepAliveTimer->start();
        showStatusMessage(QStringLiteral("用户登录OK"), 2000);
    } else {
        userRank = RankFailed;
        statusBar()->showMessage(QStringLiteral("登录失败"), 3000);
    }
    applyBackground();
    updateMenuByRank();

    if (defaultConnectionOpen()) {
        QSqlQuery q;
        if (q.exec(QStringLiteral("SELECT VERSION()")) && q.next()) {
            const int v = serverVersionNumber(q.value(0).toString());
            if (v > 0)
                mysqlVersion = v;
        }
        // Last, so that the window is complete behind the forced change.
        forceInitialPasswordChange();
    }
}

void MainWindow::forceInitialPasswordChange()
{
    if (!SiteSelection::mustChangeInitialPassword(installSettings().initialUserPassword))
        return;
    auto *screen = new WgtUserChangePWD(this);
    screen->setWindowTitle(QStringLiteral("缺省密码强制修改"));
    screen->setWindowFlags(Qt::Dialog);
    screen->setWindowModality(Qt::WindowModal);
    screen->setAttribute(Qt::WA_DeleteOnClose);
    passwordScreen = screen;
    connect(screen, &QObject::destroyed, this, &MainWindow::passwordScreenClosed);
    // Changed: the forced window has done its work and goes.
    connect(screen, &WgtUserChangePWD::passwordChanged, screen, &QWidget::close);
    screen->show();
}

void MainWindow::passwordScreenClosed()
{
    passwordScreen = nullptr;
    if (shuttingDown || !defaultConnectionOpen())
        return;
    if (SiteSelection::mustChangeInitialPassword(installSettings().initialUserPassword))
        endSession(QStringLiteral("初始密码未修改，本次登录结束。"));
}

void MainWindow::endSession(const QString &message)
{
    deleteSubWindows();
    if (keepAliveTimer) {
        keepAliveTimer->stop();
        keepAliveTimer->deleteLater();
        keepAliveTimer = nullptr;
    }
    if (QSqlDatabase::contains(QSqlDatabase::defaultConnection))
        QSqlDatabase::database(QSqlDatabase::defaultConnection, false).close();
    userRank = RankFailed;
    cbxSite->blockSignals(true);
    cbxSite->clear();
    cbxSite->blockSignals(false);
    cbxComp->blockSignals(true);
    cbxComp->clear();
    cbxComp->blockSignals(false);
    m_compIndex = m_siteIndex = -1;
    clearSiteSelection();
    labUser->setText(QStringLiteral("用户："));
    labRank->setText(QStringLiteral("权限："));
    labServer->setText(QStringLiteral("服务器："));
    updateMenuByRank();
    MsgBox::warning(this, QStringLiteral("提示"), message);
    statusBar()->showMessage(QStringLiteral("登录失败"), 3000);
}

// ------------------------------------------------------------- company and site selection

void MainWindow::cbxCompUpdate()
{
    cbxComp->blockSignals(true);
    cbxComp->clear();
    QStringList withoutName;
    const QList<SiteSelection::DbEntry> companies = SiteSelection::listCompanies(userRank, companyDb, &withoutName);
    for (const QString &db : withoutName)
        MsgBox::warning(nullptr, QStringLiteral("错误"), db + QStringLiteral("库中未找到公司名称,不应该出现此问题"));
    for (const SiteSelection::DbEntry &e : companies)
        cbxComp->addItem(e.text, e.database);
    cbxComp->setCurrentIndex(-1);
    m_compIndex = -1;
    cbxComp->blockSignals(false);
    cbxComp->setCurrentIndex(0);
}

void MainWindow::cbxSiteUpdate()
{
    companyDb = cbxComp->currentIndex() >= 0 ? cbxComp->currentData(Qt::UserRole).toString() : QString();
    cbxSite->blockSignals(true);
    cbxSite->clear();
    const QList<SiteSelection::DbEntry> sites = SiteSelection::listSites(userRank, companyDb, siteDb);
    for (const SiteSelection::DbEntry &e : sites)
        cbxSite->addItem(e.text, e.database);
    cbxSite->setCurrentIndex(-1);
    m_siteIndex = -1;
    cbxSite->blockSignals(false);
    if (cbxSite->count() > 0) {
        cbxSite->setCurrentIndex(0);
    } else {
        // No site of this company: leave nothing of the previous site selected.
        clearSiteSelection();
        if (!companyDb.isEmpty() && companyDb.count(QLatin1Char('!')) == 1)
            SiteSelection::useSite(companyDb, nullptr);
    }
}

void MainWindow::clearSiteSelection()
{
    // A site login keeps its own site name for the next attempt; everyone else has none.
    if (userRank <= 99)
        siteDb.clear();
    resetSiteFields();
    receiptTitle.clear();
    meterFeeMap.clear();
    hasPauseList = false;
    setWindowTitle(baseTitle);
    for (const char *name : {"pauseAct", "viewPauseListAct"}) {
        if (QAction *a = findAction(QLatin1String(name)))
            a->setVisible(false);
    }
}

bool MainWindow::askSubWindowsToClose(bool keepAdministration)
{
    const QList<QMdiSubWindow *> subs = mdiArea->subWindowList(QMdiArea::CreationOrder);
    for (QMdiSubWindow *sub : subs) {
        const QString title = sub->windowTitle();
        if (keepAdministration && (title == manageCompanyAct->text() || title == manageSiteAct->text()))
            continue;
        // A window that refuses (pending edits answered 取消) stops the whole change.
        if (!sub->close())
            return false;
    }
    return true;
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (!askSubWindowsToClose(false)) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void MainWindow::cbxCompSelected(int index)
{
    // Only the company and site administration stay open over a change of company; a window
    // that refuses to close cancels the change.
    if (index != m_compIndex && m_compIndex >= 0 && !askSubWindowsToClose(true)) {
        cbxComp->blockSignals(true);
        cbxComp->setCurrentIndex(m_compIndex);
        cbxComp->blockSignals(false);
        return;
    }
    m_compIndex = index;
    const DbWait::Scope waiting(QStringLiteral("选择公司“%1”").arg(cbxComp->itemText(index)));
    cbxSiteUpdate();
}

void MainWindow::cbxSiteSelected(int index)
{
    if (index < 0) {
        // The current site went (deleted): no site stays selected, the connection goes back to
        // the company database.
        if (userRank <= 99 && !siteDb.isEmpty()) {
            siteDb.clear();
            clearSiteSelection();
            SiteSelection::useSite(companyDb, nullptr);
        }
        m_siteIndex = -1;
        return;
    }
    // Only the company and site administration stay open over a change of site; a window that
    // refuses to close cancels the change and the box shows the current site again.
    if (!askSubWindowsToClose(true)) {
        cbxSite->blockSignals(true);
        cbxSite->setCurrentIndex(m_siteIndex);
        cbxSite->blockSignals(false);
        return;
    }
    m_siteIndex = index;

    // The selection is one operation for the waiting user; it either reads the whole site or
    // leaves no site selected.
    const DbWait::Scope waiting(QStringLiteral("选择小区“%1”").arg(cbxSite->itemText(index)));
    const int lostBefore = ThreadedMysql::lostStatements();
    const QString site = cbxSite->itemData(index, Qt::UserRole).toString();
    const auto leave = [&](const QString &message) {
        // Nothing of a site stays selected: no site name, no site settings, and the connection
        // leaves the previous site for the company's own database (a session that replaces a
        // lost one as well).
        siteDb.clear();
        clearSiteSelection();
        if (!SiteSelection::useSite(companyDb, nullptr))
            QSqlDatabase::database(QSqlDatabase::defaultConnection, false).setDatabaseName(companyDb);
        cbxSite->blockSignals(true);
        cbxSite->setCurrentIndex(-1);
        cbxSite->blockSignals(false);
        m_siteIndex = -1;
        MsgBox::warning(nullptr, QStringLiteral("错误"), message);
    };
    const auto readWhole = [lostBefore]() {
        return !DbWait::stopped() && ThreadedMysql::lostStatements() == lostBefore;
    };
    const auto broken = [&]() {
        return QStringLiteral("小区“%1”没有打开：%2请重新选择小区。")
            .arg(cbxSite->itemText(index), DbWait::stopped() ? DbWait::stoppedText()
                                                            : QStringLiteral("读取它的数据时与服务器的连接断开了。"));
    };
    QString error;
    if (!SiteSelection::useSite(site, &error)) {
        leave(DbWait::stopped() ? broken() : QStringLiteral("无法打开小区数据库“") + site + QStringLiteral("”：") + error);
        return;
    }
    siteDb = site;

    const SiteSelection::LoadResult loaded = SiteSelection::loadSiteSettings();
    // Half a site's settings would go for the whole.
    if (!readWhole()) {
        leave(broken());
        return;
    }
    setWindowTitle(siteName.isEmpty() ? baseTitle : baseTitle + QStringLiteral(" \u2014 ") + siteName);
    if (loaded.hasVersion && loaded.versionOutdated)
        MsgBox::warning(nullptr, QStringLiteral("警告"),
                        QStringLiteral("当前小区数据库版本（Ver:") + loaded.versionText + QStringLiteral("）较低，提醒升级！"));
    for (const char *name : {"pauseAct", "viewPauseListAct"}) {
        if (QAction *a = findAction(QLatin1String(name)))
            a->setVisible(hasPauseList);
    }
    checkWorkDate();
    settleUnsettledBusinesses();
    if (!readWhole())
        leave(broken());
}

void MainWindow::checkWorkDate()
{
    const QString warning = SiteSelection::workDateWarning(SiteSelection::latestBusinessDate(), workDate);
    if (!warning.isEmpty())
        MsgBox::warning(nullptr, QStringLiteral("重要提醒"), warning);
}

void MainWindow::pbSetDateClicked()
{
    if (!SiteSelection::mayChangeWorkDate(userRank, chargerMaySetDate)) {
        MsgBox::warning(nullptr, QStringLiteral("提醒"), QStringLiteral("小区收费员设置无权修改日期！"));
        return;
    }
    auto *dlg = new DlgSetDate(this);
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    dlg->move(dateFrame->x() - 110, height() - 90);
    connect(dlg, &DlgSetDate::mySignalDateChanged, this, &MainWindow::slotSetDate);
    dlg->exec();
}

void MainWindow::slotSetDate(QDate date)
{
    workDate = date;
    pbSetDate->setText(date.toString(QStringLiteral("yyyy-MM-dd   ")));
    checkWorkDate();
}

void MainWindow::slotReopenDatabase()
{
    checkConnection();
}

DbSession::Check MainWindow::checkConnection(const QString &lostLead)
{
    // Only a logged-in session is kept alive; a closed connection is no business of ours here.
    if (userRank == RankFailed || !QSqlDatabase::contains(QSqlDatabase::defaultConnection))
        return DbSession::Check::Alive;
    QSqlDatabase db = QSqlDatabase::database(QSqlDatabase::defaultConnection, false);
    if (lostLead.isEmpty())
        return DbSession::ensure(db); // the notifier set in the constructor tells the user
    // Told here, so that a failed reconnect's box begins with what did not happen.
    const DbSession::Check c = DbSession::ensureQuietly(db);
    connectionChecked(c, lostLead);
    return c;
}

void MainWindow::connectionChecked(DbSession::Check c, const QString &lostLead)
{
    // The session replaced was given up because the user stopped waiting for the server: said
    // first, by this renewal only.
    const QString why = DbSession::takeRenewalAfterStop() ? DbWait::stoppedText() : QString();
    if (c != DbSession::Check::Alive)
        ++m_sessionNoticesTold;
    if (c == DbSession::Check::Reconnected) {
        showStatusMessage(QStringLiteral("已重新连接服务器"), 5000);
        MsgBox::warning(this, QStringLiteral("提示"), why + DbSession::reconnectedMessage());
    } else if (c == DbSession::Check::Lost) {
        showStatusMessage(QStringLiteral("与服务器的连接已断开"));
        MsgBox::warning(this, QStringLiteral("错误"), lostLead + why + DbSession::lostMessage());
    }
}

// ------------------------------------------------------------------- window-opening slots

void MainWindow::backup()
{
    auto *screen = new WgtBackup(cbxSite, this);
    if (auto *a = qobject_cast<QAction *>(sender()))
        screen->setWindowTitle(a->text());
    mdiArea->addSubWindow(screen);
    screen->show();
}

void MainWindow::clearData()
{
    auto *screen = new WgtClearData(this);
    addScreen(screen, qobject_cast<QAction *>(sender()), false);
    screen->setFocus(Qt::MenuBarFocusReason);
    centerSubWindow();
}

void MainWindow::manageSite()
{
    // The template runs through the main window's one maintenance client, which names the
    // client's failure itself.
    auto *screen = new WgtManageSite(
        cbxSite,
        [this](const QString &fileName, const QString &database, QString *) {
            return runSqlScript(fileName, database);
        },
        true);
    QMdiSubWindow *sub = addScreen(screen, qobject_cast<QAction *>(sender()), true);
    sub->resize(750, 650);
    connect(screen, SIGNAL(signalSiteNameChanged(QVariant,QString)), this,
            SLOT(slotSiteNameChanged(QVariant,QString)));
}

void MainWindow::viewLog()
{
    const QObject *s = sender();
    const QString database = s && s->objectName() == QLatin1String("viewCommLogAct") ? siteDb : companyDb;
    auto *screen = new WgtViewLog(database, this);
    QMdiSubWindow *sub = addScreen(screen, qobject_cast<QAction *>(sender()), false);
    capSubWindow(sub, 1100, 550);
}

void MainWindow::userChangePWD()
{
    auto *screen = new WgtUserChangePWD(this);
    addScreen(screen, qobject_cast<QAction *>(sender()), false);
    screen->setFocus(Qt::MenuBarFocusReason);
}

void MainWindow::manageUser()
{
    auto *screen = new WgtManageUser(cbxSite, this);
    addScreen(screen, qobject_cast<QAction *>(sender()), false);
}

void MainWindow::manageCompany()
{
    auto *screen = new WgtManageCompany(cbxComp, this, true);
    addScreen(screen, qobject_cast<QAction *>(sender()), false);
    connect(screen, SIGNAL(signalCompChanged()), this, SLOT(cbxSiteUpdate()));
}

void MainWindow::softDownload()
{
    auto *screen = new WgtSoftDownload(this);
    addScreen(screen, qobject_cast<QAction *>(sender()), false);
}
