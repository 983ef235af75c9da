/*
 * Runs the user management window: a read-only table of users beside a form, driven by a mode
 * number that applyMode sets (0 browse, 1 add, 2 edit, 3 delete). 增加, 修改 and 删除 only switch the
 * mode; pbSaveClicked builds the change and writes it through UserAdmin::save, while 放弃 returns to
 * browsing and reads the list again. The list is read with UserAdmin's query on the default
 * connection, and after each reading the user that was current is found again by site and name,
 * since a new query leaves no current row. Choosing a row copies its values into the form through
 * tvSelectionChanged.
 */
#include "admin/wgtmanageuser.h"

#include "admin/adminnames.h"
#include "admin/useradmin.h"
#include "foundation/appstate.h"
#include "connection/dbsession.h"
#include "foundation/installsettings.h"
#include "foundation/msgbox.h"
#include "foundation/mytools.h"
#include "foundation/sitenames.h"
#include "foundation/statusline.h"

#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

QVariant UserSqlQueryModel::data(const QModelIndex &index, int role) const
{
    // Only the displayed rank column is turned into a name; EditRole and the other columns pass
    // through, which is how rowData reads the stored rank value.
    if (role == Qt::DisplayRole && index.column() == 2)
        return UserAdmin::rankName(HeldRowsModel::data(index, role));
    return HeldRowsModel::data(index, role);
}

WgtManageUser::WgtManageUser(QComboBox *siteCombo, QWidget *parent)
    : QWidget(parent)
{
    // The window is deleted when closed, so pbExitClicked ends its life.
    setAttribute(Qt::WA_DeleteOnClose);
    MyTools tools;
    // Hashed once here; every added user is saved with this hash of the initial password that the
    // note shows.
    initialPasswordHash = tools.md5Hex(installSettings().initialUserPassword);
    setupUi();

    if (siteCombo) {
        // Each site is copied with its UserRole data as a string; tvSelectionChanged and
        // pbSaveClicked turn that data into a site code with SiteNames::siteCodeOf.
        for (int i = 0; i < siteCombo->count(); ++i)
            cbxSite->addItem(siteCombo->itemText(i), siteCombo->itemData(i, Qt::UserRole).toString());
    }
    // A site-level login gets no all-sites entry and cannot grant the company manager rank.
    const bool siteLogin = UserAdmin::isSiteLogin(userRank);
    if (!siteLogin)
        cbxSite->addItem(UserAdmin::allSites(), UserAdmin::allSitesItemData());
    radRank1->setEnabled(!siteLogin);

    // The list is read when the window opens, after every change and after 放弃.
    model = new UserSqlQueryModel(this);
    tableView->setModel(model);
    connect(tableView->selectionModel(), &QItemSelectionModel::currentChanged, this, &WgtManageUser::tvSelectionChanged);
    connect(pbAdd, &QPushButton::clicked, this, &WgtManageUser::pbAddClicked);
    connect(pbDele, &QPushButton::clicked, this, &WgtManageUser::pbDeleClicked);
    connect(pbEdit, &QPushButton::clicked, this, &WgtManageUser::pbEditClicked);
    connect(pbSave, &QPushButton::clicked, this, &WgtManageUser::pbSaveClicked);
    connect(pbCancel, &QPushButton::clicked, this, &WgtManageUser::pbCancelClicked);
    connect(pbExit, &QPushButton::clicked, this, &WgtManageUser::pbExitClicked);
    connect(cbxSite, SIGNAL(currentIndexChanged(int)), this, SLOT(cbxSiteChanged()));
    // The signal was connected after the combo box was filled, so the rank labels for the first
    // entry are set by this direct call.
    cbxSiteChanged();
    // Starts in browse mode and reads the list; with no current row yet, the form is cleared and
    // the first site chosen.
    pbCancelClicked();
}

void WgtManageUser::setupUi()
{
    auto *outer = new QFrame(this);
    tableView = new QTableView(outer);
    tableView->setObjectName(QStringLiteral("tableView"));
    tableView->setMinimumWidth(350);
    tableView->setAlternatingRowColors(true);
    tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableView->setSelectionMode(QAbstractItemView::SingleSelection);
    tableView->horizontalHeader()->setStretchLastSection(true);

    formFrame = new QFrame(outer);
    formFrame->setObjectName(QStringLiteral("formFrame"));
    auto *form = new QFormLayout(formFrame);
    cbxSite = new QComboBox(formFrame);
    cbxSite->setObjectName(QStringLiteral("cbxSite"));
    linUser = new QLineEdit(formFrame);
    linUser->setObjectName(QStringLiteral("linUser"));

    auto *rankFrame = new QFrame(formFrame);
    rankFrame->setFrameStyle(QFrame::Box | QFrame::Sunken);
    auto *rankLayout = new QVBoxLayout(rankFrame);
    radRank1 = new QRadioButton(QStringLiteral("公司管理员"), rankFrame);
    // checkedRank reads the rank from the last character of these object names (radRank1 gives 1),
    // so they must keep that form.
    radRank1->setObjectName(QStringLiteral("radRank1"));
    radRank1->setToolTip(QStringLiteral("物业公司的管理人员，可以管理所有小区"));
    radRank2 = new QRadioButton(QStringLiteral("小区管理员"), rankFrame);
    radRank2->setObjectName(QStringLiteral("radRank2"));
    radRank3 = new QRadioButton(QStringLiteral("小区收费员"), rankFrame);
    radRank3->setObjectName(QStringLiteral("radRank3"));
    radRank4 = new QRadioButton(QStringLiteral("小区查询员"), rankFrame);
    radRank4->setObjectName(QStringLiteral("radRank4"));
    radRank4->setChecked(true);
    for (QRadioButton *r : {radRank1, radRank2, radRank3, radRank4})
        rankLayout->addWidget(r);

    auto *pauseFrame = new QFrame(formFrame);
    pauseFrame->setFrameStyle(QFrame::Box | QFrame::Sunken);
    auto *pauseLayout = new QHBoxLayout(pauseFrame);
    radYes = new QRadioButton(QStringLiteral("是"), pauseFrame);
    radYes->setObjectName(QStringLiteral("radYes"));
    radNo = new QRadioButton(QStringLiteral("否"), pauseFrame);
    radNo->setObjectName(QStringLiteral("radNo"));
    radNo->setChecked(true);
    pauseLayout->addWidget(radYes);
    pauseLayout->addWidget(radNo);

    form->addRow(QStringLiteral("小区："), cbxSite);
    form->addRow(QStringLiteral("姓名："), linUser);
    form->addRow(QStringLiteral("权限："), rankFrame);
    form->addRow(QStringLiteral("暂停："), pauseFrame);

    auto *outerLayout = new QHBoxLayout(outer);
    outerLayout->addWidget(tableView, 3);
    outerLayout->addWidget(formFrame, 1);

    auto *note = new QLabel(QStringLiteral("  说明：新建立用户初始密码为“") + installSettings().initialUserPassword
                                + QStringLiteral("”。"),
                            this);
    note->setWordWrap(true);
    note->setEnabled(false);

    pbAdd = new QPushButton(QStringLiteral("增加(&A)"), this);
    pbAdd->setObjectName(QStringLiteral("pbAdd"));
    pbDele = new QPushButton(QStringLiteral("删除(&D"), this);
    pbDele->setObjectName(QStringLiteral("pbDele"));
    pbEdit = new QPushButton(QStringLiteral("修改(&E)"), this);
    pbEdit->setObjectName(QStringLiteral("pbEdit"));
    pbSave = new QPushButton(QStringLiteral("确定(&S)"), this);
    pbSave->setObjectName(QStringLiteral("pbSave"));
    pbCancel = new QPushButton(QStringLiteral("放弃(&C)"), this);
    pbCancel->setObjectName(QStringLiteral("pbCancel"));
    pbExit = new QPushButton(QStringLiteral("退出(&E)"), this);
    pbExit->setObjectName(QStringLiteral("pbExit"));
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {pbAdd, pbDele, pbEdit, pbSave, pbCancel, pbExit})
        buttons->addWidget(b);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(outer, 1);
    layout->addWidget(note);
    layout->addLayout(buttons);
}

bool WgtManageUser::refreshList()
{
    // The statement and its positional values come from UserAdmin, filtered by company, the
    // login's rank and its site; they are bound in the order given.
    const UserAdmin::Query query = UserAdmin::listQuery(companyDb, userRank, siteDb);
    QSqlQuery q(QSqlDatabase::database());
    q.prepare(query.sql);
    for (const QVariant &v : query.values)
        q.addBindValue(v);
    q.exec();
    // Setting the query drops the current row; callers that need it back save site and name first,
    // as pbCancelClicked does.
    model->setQuery(q);
    // Narrow columns, so that all four (暂停 last) fit the list without scrolling sideways.
    tableView->resizeColumnsToContents();
    return !model->lastError().isValid();
}

void WgtManageUser::applyMode(int newMode)
{
    mode = newMode;
    const bool browse = newMode == 0;
    pbAdd->setEnabled(browse);
    pbDele->setEnabled(browse);
    pbEdit->setEnabled(browse);
    tableView->setEnabled(browse);
    pbSave->setEnabled(!browse);
    pbCancel->setEnabled(!browse);
    // In edit mode only rank and suspension can change, as site and name stay disabled; in delete
    // mode the whole form is read-only and 确定 confirms.
    formFrame->setEnabled(newMode == 1 || newMode == 2);
    cbxSite->setEnabled(newMode == 1);
    linUser->setEnabled(newMode == 1);
}

void WgtManageUser::pbExitClicked()
{
    // With WA_DeleteOnClose the window is deleted after this; the parent widget, if there is one,
    // is closed too.
    close();
    if (QWidget *p = parentWidget())
        p->close();
}

void WgtManageUser::pbAddClicked()
{
    // The site combo box keeps its current entry; name, rank and suspension go back to their
    // defaults (查询员, not suspended).
    linUser->clear();
    radRank4->setChecked(true);
    radNo->setChecked(true);
    applyMode(1);
    linUser->setFocus();
}

void WgtManageUser::pbEditClicked()
{
    if (!tableView->currentIndex().isValid()) {
        MsgBox::warning(this, QStringLiteral("提示"), QStringLiteral("请选择一位用户，然后再行修改"));
        return;
    }
    applyMode(2);
}

void WgtManageUser::pbDeleClicked()
{
    // Both a current row and a name in the form are needed; nothing is deleted until 确定.
    if (linUser->text().trimmed().isEmpty() || !tableView->currentIndex().isValid()) {
        MsgBox::information(this, QStringLiteral("信息"), QStringLiteral("请选择操作员"));
        return;
    }
    applyMode(3);
    // Focus on 确定 so the deletion is confirmed there, or 放弃 backs out.
    pbSave->setFocus();
}

void WgtManageUser::pbCancelClicked()
{
    applyMode(0);
    // Nothing is pending now: the list is read again (another desk may have changed it; a save
    // refused for that says to come here), keeping the chosen user.
    const QString site = rowValue(0);
    const QString name = rowValue(1);
    refreshList();
    chooseUser(site, name);
}

int WgtManageUser::rowOfUser(const QString &site, const QString &name) const
{
    // Linear search on the raw site and name columns; the first match wins and -1 means none.
    for (int row = 0; row < model->rowCount(); ++row)
        if (model->HeldRowsModel::data(model->index(row, 0)).toString() == site
            && model->HeldRowsModel::data(model->index(row, 1)).toString() == name)
            return row;
    return -1;
}

void WgtManageUser::chooseUser(const QString &site, const QString &name)
{
    const int row = rowOfUser(site, name);
    // setCurrentIndex emits currentChanged, which fills the form through tvSelectionChanged; with
    // no match the form is cleared the same way.
    if (row >= 0)
        tableView->setCurrentIndex(model->index(row, 0));
    else
        tvSelectionChanged(QModelIndex(), QModelIndex());
}

QVariant WgtManageUser::rowData(int column) const
{
    const QModelIndex current = tableView->currentIndex();
    if (!current.isValid())
        return QVariant();
    // EditRole through the base class gives the stored value, e.g. the rank number rather than its
    // name.
    return model->HeldRowsModel::data(model->index(current.row(), column), Qt::EditRole);
}

QString WgtManageUser::rowValue(int column) const
{
    // An empty string when no row is current.
    return rowData(column).toString();
}

void WgtManageUser::tvSelectionChanged(const QModelIndex &current, const QModelIndex &)
{
    const QString name = current.isValid() ? rowValue(1) : QString();
    const QString site = current.isValid() ? rowValue(0) : QString();
    const QString pause = current.isValid() ? rowValue(3) : QString();
    // The rank is matched below by its displayed name, so it is read through the override.
    const QString rankText = current.isValid() ? model->data(model->index(current.row(), 2)).toString() : QString();

    linUser->setText(name);
    (pause == QLatin1String("Yes") ? radYes : radNo)->setChecked(true);
    // With no row the first site is chosen; with a row the first entry whose site code equals the
    // row's site is sought, and if none matches the combo box stays as it was.
    int index = current.isValid() ? -1 : 0;
    for (int i = 0; i < cbxSite->count() && index < 0; ++i)
        if (SiteNames::siteCodeOf(cbxSite->itemData(i).toString()) == site)
            index = i;
    if (index >= 0)
        cbxSite->setCurrentIndex(index);
    // The rank is set after the site because changing the site runs cbxSiteChanged, which checks
    // radRank4 again; any other name also checks radRank4.
    if (rankText == QStringLiteral("公司管理员"))
        radRank1->setChecked(true);
    else if (rankText == QStringLiteral("小区管理员"))
        radRank2->setChecked(true);
    else if (rankText == QStringLiteral("小区收费员"))
        radRank3->setChecked(true);
    else
        radRank4->setChecked(true);
}

void WgtManageUser::cbxSiteChanged()
{
    // Both text and data must match the added all-sites entry, so a site that happened to carry
    // the same text is not taken for it.
    const bool allSites = cbxSite->currentText() == UserAdmin::allSites()
                       && cbxSite->currentData().toString() == UserAdmin::allSitesItemData();
    // For all sites the site manager rank is unavailable and ranks 3 and 4 are named as company
    // ranks; resetting to radRank4 keeps a disabled radRank2 from staying checked.
    radRank2->setEnabled(!allSites);
    radRank3->setText(allSites ? QStringLiteral("公司收费员") : QStringLiteral("小区收费员"));
    radRank4->setText(allSites ? QStringLiteral("公司查询员") : QStringLiteral("小区查询员"));
    radRank4->setChecked(true);
}

QRadioButton *WgtManageUser::checkedRankRadio() const
{
    for (QRadioButton *r : {radRank1, radRank2, radRank3})
        if (r->isChecked())
            return r;
    // radRank4 is the fallback even if nothing is checked.
    return radRank4;
}

int WgtManageUser::checkedRank() const
{
    // E.g. "radRank3" gives "3", which gives 3.
    return checkedRankRadio()->objectName().right(1).toInt();
}

void WgtManageUser::pbSaveClicked()
{
    DbSession::ensureDefault();   // a session lost since the last action is replaced first
    UserAdmin::Change change;
    change.rank = checkedRank();
    change.suspended = radYes->isChecked();
    if (mode == 1) {
        change.action = UserAdmin::Action::Add;
        change.name = linUser->text();
        // Rank 1 is stored with the all-sites value whatever entry is chosen; other ranks take the
        // site code of the chosen entry.
        change.site = change.rank == 1 ? UserAdmin::allSites()
                                       : SiteNames::siteCodeOf(cbxSite->currentData().toString());
    } else {
        // A change or deletion concerns the selected row, site and name alike.
        change.action = mode == 2 ? UserAdmin::Action::Edit : UserAdmin::Action::Delete;
        change.site = rowValue(0);
        change.name = rowValue(1);
        // The rank and suspension as the list showed them go with the change alongside the new
        // values.
        change.shownRank = rowData(2);
        change.shownPause = rowData(3);
    }
    // The log text uses the labels on screen, such as the chosen entry's name and the rank label
    // as currently worded.
    const QString description = UserAdmin::logText(change.action, change.name, cbxSite->currentText(),
                                                   checkedRankRadio()->text(), change.suspended);
    const UserAdmin::Result r = UserAdmin::save(change, initialPasswordHash, companyDb, userRank, siteDb, curUser,
                                                windowTitle(), description);
    // On failure the mode and the input stay, so the user can correct and retry, or press 放弃.
    if (!r.ok) {
        MsgBox::warning(this, QStringLiteral("错误"), r.error);
        return;
    }

    QItemSelectionModel *selection = tableView->selectionModel();
    if (change.action == UserAdmin::Action::Delete) {
        refreshList();
        // The deleted row is gone, so the form is cleared and the first site chosen.
        tvSelectionChanged(QModelIndex(), QModelIndex());
    } else {
        // The form keeps what was typed; the saved row becomes the current one.
        const bool blocked = selection->blockSignals(true);
        refreshList();
        const int row = rowOfUser(change.site, change.name);
        if (row >= 0)
            tableView->setCurrentIndex(model->index(row, 0));
        selection->blockSignals(blocked);
    }
    // Back to browsing: the list and the add, edit and delete buttons are enabled again.
    applyMode(0);
    showStatusMessage(QStringLiteral("保存OK!"), 3000);
}
