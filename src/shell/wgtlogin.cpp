#include "connection/dbsession.h"
#include "connection/dbwait.h"
#include "shell/wgtlogin.h"

#include "foundation/appstate.h"
#include "foundation/dbtools.h"
#include "foundation/installsettings.h"
#include "foundation/logrow.h"
#include "foundation/inisettings.h"
#include "foundation/lazyicon.h"
#include "foundation/msgbox.h"
#include "foundation/sitenames.h"
#include "connection/sqlerrortext.h"
#include "connection/sqlnames.h"
#include "foundation/statusline.h"
#include "shell/loginrules.h"
#include "shell/sessiontools.h"
#include "version.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QVBoxLayout>

namespace {
const QString allSites = QStringLiteral("所有小区");
const QString clientVersion = QStringLiteral(VARNEK_VERSION);
}

WgtLogin::WgtLogin(QWidget *parent)
    : QWidget(parent)
{
    // A connection of an earlier session is closed; a new one is added only when a login is
    // tried: the window shows without the database driver and its client library loaded.
    if (QSqlDatabase::contains(QSqlDatabase::defaultConnection)) {
        db = QSqlDatabase::database(QSqlDatabase::defaultConnection, false);
        db.close();
    }
    m_triesLeft = 5;
    setObjectName(QStringLiteral("WgtLogin"));
    setWindowTitle(tr("操作员登录"));
    setWindowIcon(lazyIcon(QStringLiteral(":/image/keys.png")));

    auto *frame = new QFrame(this);
    frame->setFrameStyle(QFrame::Box | QFrame::Raised);
    auto *form = new QFormLayout(frame);
    form->setContentsMargins(40, 10, 40, 10);
    form->setSpacing(10);

    auto makeCombo = [this](const char *name) {
        auto *c = new QComboBox(this);
        c->setObjectName(QLatin1String(name));
        c->setContextMenuPolicy(Qt::CustomContextMenu);
        return c;
    };
    cbxHost = makeCombo("cbxHost");
    cbxHost->setMinimumWidth(220);
    cbxHost->setToolTip(QStringLiteral("格式：标签:服务器地址[:端口]，例如 本机:localhost 或 机房:192.168.1.10"));
    cbxComp = makeCombo("cbxComp");
    cbxSite = makeCombo("cbxSite");
    cbxUser = makeCombo("cbxUser");
    cbxUser->setEditable(true);
    linePassword = new QLineEdit(this);
    linePassword->setObjectName(QStringLiteral("linePassword"));
    linePassword->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("数据服务地址："), cbxHost);
    form->addRow(QStringLiteral("物业公司简码："), cbxComp);
    form->addRow(QStringLiteral("登录小区简码："), cbxSite);
    form->addRow(QStringLiteral("登录人员姓名："), cbxUser);
    form->addRow(QStringLiteral("登录人员密码："), linePassword);

    pbLogin = new QPushButton(tr("登录(&L)"), this);
    pbLogin->setObjectName(QStringLiteral("pbLogin"));
    pbLogin->setAutoDefault(true);
    pbExit = new QPushButton(tr("退出(&E)"), this);
    pbExit->setObjectName(QStringLiteral("pbExit"));
    pbExit->setAutoDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(pbLogin);
    buttons->addWidget(pbExit);
    auto *main = new QVBoxLayout(this);
    main->addWidget(frame);
    main->addLayout(buttons);

    editableAct = new QAction(lazyIcon(QStringLiteral(":/image/edit.jpg")), QStringLiteral("允许修改"), this);
    separatorAct = new QAction(this);
    separatorAct->setSeparator(true);
    rememberAct = new QAction(QStringLiteral("记忆当前"), this);
    forgetAct = new QAction(lazyIcon(QStringLiteral(":/image/delete.png")), QStringLiteral("删除记忆"), this);
    contentMenu = new QMenu(this);
    contentMenu->addAction(editableAct);
    contentMenu->addAction(separatorAct);
    contentMenu->addAction(rememberAct);
    contentMenu->addAction(forgetAct);

    loadLoginHistory();

    connect(pbLogin, &QPushButton::clicked, this, &WgtLogin::pbLoginClicked);
    connect(pbExit, &QPushButton::clicked, this, &WgtLogin::pbExitClicked);
    for (QComboBox *c : {cbxHost, cbxComp, cbxSite, cbxUser})
        connect(c, &QWidget::customContextMenuRequested, this, &WgtLogin::slotCustomContext);
    connect(editableAct, &QAction::triggered, this, &WgtLogin::editableActClicked);
    connect(rememberAct, &QAction::triggered, this, &WgtLogin::rememberActClicked);
    connect(forgetAct, &QAction::triggered, this, &WgtLogin::forgetActClicked);
}

void WgtLogin::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && linePassword->hasFocus()
        && pbLogin->isEnabled()) {
        event->accept();
        pbLogin->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void WgtLogin::loadLoginHistory()
{
    const auto ini = Session::openIni();
    const InstallSettings &install = installSettings();
    const QString suggested = install.serverHost.isEmpty()
                                  ? QString()
                                  : LoginRules::hostEntryFor(install.serverHost, install.serverPort);
    const QList<QPair<QComboBox *, QString>> combos = {
        {cbxHost, QStringLiteral("Host")}, {cbxComp, QStringLiteral("Comp")},
        {cbxSite, QStringLiteral("Site")}, {cbxUser, QStringLiteral("User")}};
    for (const auto &pair : combos) {
        QComboBox *combo = pair.first;
        const QString &suffix = pair.second;
        LoginRules::History h = LoginRules::loadHistory(*ini, suffix);
        const bool host = suffix == QLatin1String("Host");
        // The server of this installation is offered first when nothing else was chosen.
        const bool chosenBefore = ini->contains(QStringLiteral("Login/") + suffix);
        if (host && !suggested.isEmpty() && !h.items.contains(suggested)) {
            h.items.prepend(suggested);
            if (!chosenBefore)
                h.selected = suggested;
        }
        combo->addItems(h.items);
        const int index = combo->findText(h.selected, Qt::MatchExactly | Qt::MatchCaseSensitive);
        combo->setCurrentIndex(index >= 0 ? index : 0);
    }
}

QComboBox *WgtLogin::menuCombo() const
{
    if (contextCombo)
        return contextCombo;
    for (QComboBox *c : {cbxHost, cbxComp, cbxSite, cbxUser}) {
        if (c->hasFocus())
            return c;
    }
    return nullptr;
}

void WgtLogin::slotCustomContext()
{
    auto *combo = qobject_cast<QComboBox *>(sender());
    if (!combo)
        combo = menuCombo();
    if (!combo)
        return;
    contextCombo = combo;
    const QString name = combo->objectName();
    const bool user = name.endsWith(QLatin1String("User"));
    if (name.endsWith(QLatin1String("Host"))) {
        rememberAct->setText(QStringLiteral("记忆当前服务器"));
        rememberAct->setIcon(QIcon(QStringLiteral(":/image/pc.jpg")));
    } else if (name.endsWith(QLatin1String("Comp"))) {
        rememberAct->setText(QStringLiteral("记忆当前物业公司"));
        rememberAct->setIcon(QIcon(QStringLiteral(":/my.ico")));
    } else if (name.endsWith(QLatin1String("Site"))) {
        rememberAct->setText(QStringLiteral("记忆当前小区"));
        rememberAct->setIcon(QIcon(QStringLiteral(":/image/filesave.png")));
    } else {
        rememberAct->setText(QStringLiteral("记忆当前用户"));
        rememberAct->setIcon(QIcon(QStringLiteral(":/image/Users.png")));
    }
    editableAct->setVisible(!user);
    separatorAct->setVisible(!user);
    if (sender())
        contentMenu->popup(QCursor::pos());
}

void WgtLogin::editableActClicked()
{
    if (QComboBox *c = menuCombo())
        c->setEditable(true);
}

static QString suffixOf(const QComboBox *combo)
{
    return combo->objectName().mid(3);
}

void WgtLogin::rememberActClicked()
{
    QComboBox *c = menuCombo();
    if (!c || c->currentText().isEmpty())
        return;
    const auto ini = Session::openIni();
    LoginRules::rememberEntry(*ini, suffixOf(c), c->currentText());
    QString error;
    if (!IniSettings::writeOut(*ini, &error))
        MsgBox::warning(this, QStringLiteral("错误"), error);
    if (c->findText(c->currentText(), Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
        c->addItem(c->currentText());
}

void WgtLogin::forgetActClicked()
{
    QComboBox *c = menuCombo();
    if (!c || c->currentText().isEmpty())
        return;
    const QString text = c->currentText();
    const int index = c->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        c->removeItem(index);
    else if (c->isEditable())
        c->setEditText(QString());
    const auto ini = Session::openIni();
    LoginRules::forgetEntry(*ini, suffixOf(c), text, c->currentText());
    QString error;
    if (!IniSettings::writeOut(*ini, &error))
        MsgBox::warning(this, QStringLiteral("错误"), error);
}

void WgtLogin::pbExitClicked()
{
    emit quitRequested();
    finish();
}

void WgtLogin::finish()
{
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        sub->close();
    else
        close();
}

void WgtLogin::tryFailed()
{
    db.close();
    --m_triesLeft;
    if (m_triesLeft <= 0) {
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QSqlDatabase::defaultConnection);
        showStatusMessage(QStringLiteral("用户登录失败"), 4000);
        finish();
    }
}

void WgtLogin::pbLoginClicked()
{
    if (m_triesLeft <= 0) {
        finish();
        return;
    }
    showStatusMessage(QStringLiteral("正在登录数据服务器……"));
    const DbWait::Scope waiting(QStringLiteral("登录"));   // one operation for the waiting user
    if (!db.isValid())
        db = QSqlDatabase::contains(QSqlDatabase::defaultConnection)
                 ? QSqlDatabase::database(QSqlDatabase::defaultConnection, false)
                 : DbSession::addConnection();
    const InstallSettings &install = installSettings();

    const LoginRules::HostEntry host = LoginRules::parseHostEntry(cbxHost->currentText());
    const QString companyCode = cbxComp->currentText().trimmed();
    const QString siteCode = SiteNames::normalizeCode(cbxSite->currentText());
    const QString user = cbxUser->currentText();
    const bool superuser = SiteNames::isSuperuserName(user, install.adminLoginName);

    QString site = allSites;
    QString company;
    if (superuser) {
        company = SiteNames::companyDbPrefix();
        db.setDatabaseName(QString());
        db.setUserName(user);
        db.setPassword(linePassword->text());
    } else {
        QString problem;
        if (companyCode.isEmpty())
            problem = QStringLiteral("请输入物业公司编码，然后登录！");
        else if (!SiteNames::isValidCode(companyCode))
            problem = QStringLiteral("物业公司简码只能由字母、数字和下划线组成！");
        else if (!siteCode.isEmpty() && !SiteNames::isValidCode(siteCode))
            problem = QStringLiteral("小区简码只能由字母、数字和下划线组成！");
        else if (!install.hasAccountPrefix())
            problem = QStringLiteral("本机安装设置不完整，物业公司用户无法登录：") + install.problem;
        if (!problem.isEmpty()) {
            showStatusMessage(QString());
            MsgBox::warning(nullptr, QStringLiteral("错误"), problem);
            (siteCode.isEmpty() || companyCode.isEmpty() || !SiteNames::isValidCode(companyCode) ? cbxComp : cbxSite)
                ->setFocus();
            return;
        }
        company = SiteNames::companyDbFor(companyCode);
        if (!siteCode.isEmpty())
            site = siteCode;
        db.setDatabaseName(company);
        db.setUserName(company);
        db.setPassword(companyAccountPassword(company));
    }
    db.setHostName(host.host);
    db.setPort(host.port > 0 ? host.port : -1);
    curUser = user;
    loginUserSite.clear();
    companyDb = company;

    QSqlError error;
    if (!DbSession::open(db, &error)) {
        QApplication::beep();
        const LoginRules::Message m = LoginRules::connectFailure(error.nativeErrorCode(), superuser,
                                                                 sqlErrorText(error));
        showStatusMessage(m.text, m.timeoutMs);
        tryFailed();
        return;
    }
    if (superuser) {
        userRank = 0;
    } else {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT 密码,权限,暂停,小区 FROM user WHERE 姓名=? AND (小区=? OR 小区=?) ORDER BY 权限 DESC"));
        q.addBindValue(user);
        q.addBindValue(allSites);
        q.addBindValue(site);
        const QString chances = QString::number(m_triesLeft - 1) + QStringLiteral("次机会");
        QString failure;
        if (!q.exec()) {
            failure = sqlErrorText(q.lastError());
        } else if (!q.next()) {
            failure = QStringLiteral("此用户不存在！你还有") + chances;
        } else if (q.value(0).toString() != md5Hex(linePassword->text())) {
            failure = QStringLiteral("密码错误，你还有") + chances;
        } else {
            userRank = q.value(1).toInt();
            loginUserSite = q.value(3).toString();
            if (site != allSites && userRank > 1)
                userRank += 100;
            if (q.value(2).toString() == QLatin1String("Yes"))
                failure = QStringLiteral("此用户已被暂停，不能登录！你还有") + chances;
        }
        if (!failure.isEmpty()) {
            showStatusMessage(QString());
            MsgBox::warning(nullptr, QStringLiteral("提示"), failure);
            tryFailed();
            return;
        }
    }

    QString logTarget = companyDb;
    if (site != allSites) {
        siteDb = companyDb + QLatin1Char('!') + site;
        logTarget = siteDb;
    }
    if (!superuser) {
        // A failing log row does not stop the login.
        LogRow::write(logTarget, curUser, QString(), QStringLiteral("登录。客户端版本：") + clientVersion, nullptr, db);
        LogRow::write(companyDb, curUser, QString(), QStringLiteral("公司用户登录。客户端版本：") + clientVersion,
                      nullptr, db);
    }
    showStatusMessage(QString());
    finish();
}
