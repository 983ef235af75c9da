/*
 * Site management on MyInputWgt's modes. The settings form is built from one site database's
 * `variable` rows of category 物业: a combo box for rows with 枚举值, a line edit otherwise, plus the
 * pause combo. Widgets carry dynamic properties: auto marks generated setting fields, default
 * holds their reset value, isModified marks changed combos, and shownStored/shownValue record what
 * loadSite read. Selecting a list entry loads that site and clears the change marks. Add collects
 * every field and edit only the changed ones, each named by its object name minus the line/cbx
 * prefix, for SiteAdmin. Successful saves keep the list and the site combo box in step.
 */
#include "admin/wgtmanagesite.h"

#include "admin/adminnames.h"
#include "foundation/appstate.h"
#include "connection/dbsession.h"
#include "foundation/msgbox.h"
#include "foundation/mytools.h"
#include "foundation/ranks.h"
#include "foundation/sitenames.h"
#include "connection/sqlnames.h"
#include "foundation/statusline.h"

#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStatusBar>

namespace {

// Names of dynamic properties set on the settings widgets; they are read back with property().
const char *const autoProperty = "auto";
const char *const defaultProperty = "default";
const char *const modifiedProperty = "isModified";
// What loadSite() read for a field: whether its row was stored, and its value. An edit's save
// checks that the row is still so.
const char *const shownStoredProperty = "shownStored";
const char *const shownValueProperty = "shownValue";

// A field whose row was missing is noted as not stored, with an empty value.
void noteShown(QWidget *w, bool stored, const QString &value)
{
    w->setProperty(shownStoredProperty, stored);
    w->setProperty(shownValueProperty, value);
}

// Only auto fields are settings: lineSiteName has the property and lineSiteCode does not, so the
// code is never saved as a setting.
bool isAuto(const QObject *o)
{
    return o->property(autoProperty).toBool();
}

} // namespace

WgtManageSite::WgtManageSite(QComboBox *siteCombo, SiteAdmin::ScriptRunner runScript, bool buttonsBelow,
                             QWidget *parent)
    : MyInputWgt(parent, buttonsBelow), siteCombo(siteCombo), runScript(std::move(runScript))
{
    setupUi();
    // With no current site nothing is built: the form has only code and name, and the pause combo
    // stays hidden.
    buildSettingsForm(siteDb);

    if (siteCombo) {
        for (int i = 0; i < siteCombo->count(); ++i)
            addSiteItem(siteCombo->itemText(i), siteCombo->itemData(i, Qt::UserRole).toString());
        const QString current = siteCombo->currentText();
        for (int i = 0; i < listWgt->count(); ++i) {
            // The entry whose text equals the combo's current text is selected, the first match
            // only. currentRowChanged is not connected yet at this point, so listWgtSelected is
            // called explicitly to load the site.
            if (siteCombo->currentIndex() >= 0 && listWgt->item(i)->text() == current) {
                listWgt->setCurrentRow(i);
                listWgtSelected();
                break;
            }
        }
    }
    // The code comes from siteDb even when no list entry matched.
    lineSiteCode->setText(SiteNames::siteCodeOf(siteDb));

    MyTools tools;
    const int width = tools.getColumnLength(companyDb + QStringLiteral(".user"), QStringLiteral("小区"));
    // A non-positive column width falls back to SiteAdmin::defaultCodeLength.
    lineSiteCode->setMaxLength(width > 0 ? width : SiteAdmin::defaultCodeLength);

    // Site-level logins may only edit their site, so adding and deleting are hidden.
    if (isSiteRank(userRank)) {
        pbAdd->hide();
        pbDele->hide();
    }
    browseWidgets << listWgt;
    inputWidgets << settingsFrame;
    addOnlyWidgets << lineSiteCode;
    noCurrentMessage = QStringLiteral("小区编码不能空。请先选择小区，然后再行操作。");
    setMode(ModeBrowse);

    // Connecting clicked as well reloads the site when the current row is clicked again; a click
    // that changes the row loads it twice.
    connect(listWgt, &QListWidget::clicked, this, &WgtManageSite::listWgtSelected);
    connect(listWgt, &QListWidget::currentRowChanged, this, &WgtManageSite::listWgtSelected);
    // Marks the pause combo as changed, so pauseChoice(false) reports the user's choice.
    connect(cbxPause, SIGNAL(currentIndexChanged(int)), this, SLOT(cbxSetModified()));
    // The base captions the save button when it enters add mode; a new site is "built".
    connect(pbAdd, &QPushButton::clicked, this, [this] {
        // The caption changes only when the click really entered add mode.
        if (mode == ModeAdd)
            pbSave->setText(QStringLiteral("确定建立(&Y)"));
    });
}

void WgtManageSite::setupUi()
{
    listWgt = new QListWidget(inputFrame);
    listWgt->setObjectName(QStringLiteral("listWgt"));
    settingsFrame = new QFrame(inputFrame);
    settingsFrame->setObjectName(QStringLiteral("settingsFrame"));
    settingsFrame->setFrameStyle(QFrame::Box | QFrame::Sunken);
    settingsLayout = new QFormLayout(settingsFrame);

    lineSiteCode = new QLineEdit(settingsFrame);
    // The object name follows the line+name pattern, so mid(4) yields 小区编码.
    lineSiteCode->setObjectName(QStringLiteral("line小区编码"));
    lineSiteCode->setMinimumWidth(250);
    // Input methods are off for the code edit, so composed characters are not entered through it.
    lineSiteCode->setAttribute(Qt::WA_InputMethodEnabled, false);
    lineSiteCode->setToolTip(QStringLiteral("建议用3-5字母表示，必要时用数字补充"));
    lineSiteName = new QLineEdit(settingsFrame);
    lineSiteName->setObjectName(QStringLiteral("line小区名称"));
    lineSiteName->setProperty(autoProperty, true);
    settingsLayout->addRow(QStringLiteral("小区编码:"), lineSiteCode);
    settingsLayout->addRow(QStringLiteral("小区名称:"), lineSiteName);

    cbxPause = new QComboBox(settingsFrame);
    cbxPause->setObjectName(QStringLiteral("cbxPause"));
    cbxPause->addItems({QStringLiteral("Yes"), QStringLiteral("No")});
    cbxPause->setCurrentIndex(1);
    // The pause combo resets to index 1, "No".
    cbxPause->setProperty(defaultProperty, 1);
    cbxPause->setProperty(modifiedProperty, false);
    cbxPause->setToolTip(QStringLiteral("来源于系统自带（非variable表)。用于公租房、廉租房等租赁性住房小区。"));
    // Hidden until buildSettingsForm adds its row; its visibility is how the form tells that it
    // has been built.
    cbxPause->hide();

    auto *layout = new QHBoxLayout(inputFrame);
    layout->addWidget(listWgt, 1);
    layout->addWidget(settingsFrame, 3);

    // The edit button stands third, as "设置修改".
    buttonLayout->removeWidget(pbEdit);
    buttonLayout->insertWidget(2, pbEdit);
    pbEdit->setText(QStringLiteral("设置修改(&S)"));
}

void WgtManageSite::buildSettingsForm(const QString &database)
{
    // The form is built at most once. A missing database, or a failed query that leaves the pause
    // combo hidden, lets a later call try again.
    if (database.isEmpty() || cbxPause->isVisibleTo(this))
        return;
    QSqlQuery q(QSqlDatabase::database());
    // 小区名称 is excluded because lineSiteName already stands for it.
    if (!q.exec(QStringLiteral("SELECT `变量名`, `变量值`, `枚举值`, `枚举缺省`, `备注说明` FROM %1 "
                               "WHERE `类别` = '物业' AND `变量名` <> '小区名称' ORDER BY `序号`")
                    .arg(sqlIdent(database, QStringLiteral("variable")))))
        return;
    while (q.next()) {
        const QString name = q.value(0).toString();
        const QString value = q.value(1).toString();
        const QString choices = q.value(2).toString();
        const QString defaultValue = q.value(3).toString();
        QWidget *w = nullptr;
        if (!choices.isEmpty()) {
            auto *cbx = new QComboBox(settingsFrame);
            cbx->setObjectName(QStringLiteral("cbx") + name);
            cbx->addItems(choices.split(QLatin1Char(',')));
            // A stored value that is not among the choices gives index -1, an empty combo.
            cbx->setCurrentIndex(cbx->findText(value, Qt::MatchExactly | Qt::MatchCaseSensitive));
            // For combos the default is an index: with 枚举值 "Yes,No" and 枚举缺省 "1" a reset shows
            // "No"; a non-numeric default becomes 0.
            cbx->setProperty(defaultProperty, defaultValue.toInt());
            cbx->setProperty(modifiedProperty, false);
            connect(cbx, SIGNAL(currentIndexChanged(int)), this, SLOT(cbxSetModified()));
            w = cbx;
        } else {
            auto *line = new QLineEdit(settingsFrame);
            line->setObjectName(QStringLiteral("line") + name);
            line->setText(value);
            line->setProperty(defaultProperty, defaultValue);
            if (name == QStringLiteral("数据库版本"))
                line->setEnabled(false);
            w = line;
        }
        w->setProperty(autoProperty, true);
        w->setToolTip(q.value(4).toString());
        settingsLayout->addRow(name + QStringLiteral(":"), w);
    }
    settingsLayout->addRow(QStringLiteral("是否需要房产暂停:"), cbxPause);
    cbxPause->show();
    adjustSize();
}

void WgtManageSite::addSiteItem(const QString &name, const QString &database)
{
    auto *item = new QListWidgetItem(name, listWgt);
    item->setData(Qt::UserRole, database);
}

void WgtManageSite::cbxSetModified()
{
    // sender() is null when the slot is called directly, and then nothing is marked.
    if (QObject *s = sender())
        s->setProperty(modifiedProperty, true);
}

void WgtManageSite::listWgtSelected()
{
    DbSession::ensureDefault();   // a session lost since the last action is replaced first
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QListWidgetItem *item = listWgt->currentItem();
    // With no entry only the code is cleared; the other fields keep their contents.
    if (!item) {
        lineSiteCode->clear();
    } else {
        const QString database = item->data(Qt::UserRole).toString();
        lineSiteCode->setText(SiteNames::siteCodeOf(database));
        loadSite(database);
    }
    updateButtons();
    QApplication::restoreOverrideCursor();
}

void WgtManageSite::loadSite(const QString &database)
{
    // Index 0 ("Yes") when the site has a pause list.
    cbxPause->setCurrentIndex(SiteAdmin::pauseListExists(database) ? 0 : 1);

    struct Row { QString value; QString note; };
    QMap<QString, Row> rows;
    QSqlQuery q(QSqlDatabase::database());
    // A failed query leaves rows empty, so every field falls back to its default and is noted as
    // not stored.
    if (q.exec(QStringLiteral("SELECT `变量名`, `变量值`, `备注说明` FROM %1 WHERE `类别` = '物业'")
                   .arg(sqlIdent(database, QStringLiteral("variable"))))) {
        while (q.next())
            rows.insert(q.value(0).toString(), Row{q.value(1).toString(), q.value(2).toString()});
    }
    for (QLineEdit *line : settingsFrame->findChildren<QLineEdit *>()) {
        if (!isAuto(line))
            continue;
        // mid(4) strips "line": "line小区名称" looks up 小区名称.
        const auto it = rows.constFind(line->objectName().mid(4));
        noteShown(line, it != rows.constEnd(), it != rows.constEnd() ? it->value : QString());
        if (it != rows.constEnd()) {
            line->setText(it->value);
            line->setToolTip(it->note);
        } else {
            // Nothing of the previously shown site stays in the form.
            line->setText(line->property(defaultProperty).toString());
        }
    }
    for (QComboBox *cbx : settingsFrame->findChildren<QComboBox *>()) {
        if (!isAuto(cbx))
            continue;
        const auto it = rows.constFind(cbx->objectName().mid(3));
        noteShown(cbx, it != rows.constEnd(), it != rows.constEnd() ? it->value : QString());
        if (it != rows.constEnd()) {
            // A stored value missing from the choices leaves the combo at -1.
            cbx->setCurrentIndex(cbx->findText(it->value, Qt::MatchExactly | Qt::MatchCaseSensitive));
            cbx->setToolTip(it->note);
        } else {
            cbx->setCurrentIndex(cbx->property(defaultProperty).toInt());
        }
    }
    // What a reload shows is no change of the user's.
    clearMarks();
}

QList<SiteAdmin::Setting> WgtManageSite::collectSettings(bool all) const
{
    QList<SiteAdmin::Setting> out;
    for (QWidget *w : settingsFrame->findChildren<QWidget *>()) {
        // Fields that are not settings, or are disabled inside the frame, are neither collected
        // nor saved.
        if (!isAuto(w) || !w->isEnabledTo(settingsFrame))
            continue;
        // An edit names what the form showed, so that its save finds out whether another
        // user changed the setting since.
        auto shown = [all, w](SiteAdmin::Setting s) {
            // The shown value is checked only for an edit and only for fields loadSite has noted;
            // an add writes all values unchecked.
            s.checkShown = !all && w->property(shownStoredProperty).isValid();
            s.shownStored = w->property(shownStoredProperty).toBool();
            s.shown = w->property(shownValueProperty).toString();
            return s;
        };
        if (auto *line = qobject_cast<QLineEdit *>(w)) {
            // QLineEdit's modified flag is set by user edits and cleared by setText and
            // clearMarks, so loaded values count as unchanged.
            if (all || line->isModified()) {
                QString value = line->text();
                // Only the site name is trimmed; other values are saved exactly as typed.
                if (line == lineSiteName)
                    value = value.trimmed();
                out << shown(SiteAdmin::Setting{line->objectName().mid(4), value});
            }
        } else if (auto *cbx = qobject_cast<QComboBox *>(w)) {
            // An add takes every combo that has a current item; an edit takes only combos marked
            // changed, even if they are empty.
            if ((all && cbx->currentIndex() >= 0) || cbx->property(modifiedProperty).toBool())
                out << shown(SiteAdmin::Setting{cbx->objectName().mid(3), cbx->currentText()});
        }
    }
    return out;
}

SiteAdmin::Pause WgtManageSite::pauseChoice(bool all) const
{
    // Unchanged when the pause combo is not part of the form, or when an edit did not touch it.
    if (!cbxPause->isVisibleTo(this) || !(all || cbxPause->property(modifiedProperty).toBool()))
        return SiteAdmin::Pause::Unchanged;
    return cbxPause->currentIndex() == 0 ? SiteAdmin::Pause::On : SiteAdmin::Pause::Off;
}

void WgtManageSite::clearMarks()
{
    for (QLineEdit *line : settingsFrame->findChildren<QLineEdit *>())
        line->setModified(false);
    for (QComboBox *cbx : settingsFrame->findChildren<QComboBox *>())
        cbx->setProperty(modifiedProperty, false);
}

void WgtManageSite::showStatus(const QString &text, int ms)
{
    showStatusMessage(text, ms);
}

void WgtManageSite::cancelInput()
{
    // Abandoned input must neither stay on show as if it were the site's nor be written by a
    // later save with its marks still set: the site is read again (after an abandoned add, the
    // site that is current in the main window, else the first one).
    if (listWgt->currentItem()) {
        listWgtSelected();
        return;
    }
    // With an empty list there is nothing to reload, but the marks must not survive into a later
    // save.
    if (listWgt->count() == 0) {
        clearMarks();
        return;
    }
    int row = 0;
    // The last entry matching siteDb wins; without a match row 0 is used.
    for (int i = 0; i < listWgt->count(); ++i)
        if (listWgt->item(i)->data(Qt::UserRole).toString() == siteDb)
            row = i;
    // The new row differs from the empty current one, so currentRowChanged fires and loads the
    // site.
    listWgt->setCurrentRow(row);   // loads it
}

bool WgtManageSite::checkAdd()
{
    // Signals are blocked so that clearing the selection does not reload a site into the form.
    const bool blocked = listWgt->blockSignals(true);
    listWgt->setCurrentRow(-1);
    listWgt->clearSelection();
    listWgt->blockSignals(blocked);
    // Resetting the combos marks them changed through cbxSetModified; that does no harm, because
    // an add collects every field anyway.
    for (QComboBox *cbx : settingsFrame->findChildren<QComboBox *>())
        cbx->setCurrentIndex(cbx->property(defaultProperty).toInt());
    for (QLineEdit *line : settingsFrame->findChildren<QLineEdit *>())
        line->setText(line->property(defaultProperty).toString());
    lineSiteCode->clear();
    lineSiteName->clear();
    lineSiteCode->setFocus();
    return true;
}

void WgtManageSite::checkCurrent()
{
    // Only the code matters here: a new site's code typed in add mode also counts as current.
    hasCurrent = !lineSiteCode->text().isEmpty();
}

bool WgtManageSite::saveData()
{
    switch (mode) {
    case ModeAdd: return saveAdd();
    case ModeEdit: return saveEdit();
    case ModeDelete: return saveDelete();
    default: return true;
    }
}

bool WgtManageSite::saveAdd()
{
    const QString title = QStringLiteral("错误");
    const QString code = SiteNames::normalizeCode(lineSiteCode->text());
    // The limit passed is the edit's own maximum length; an empty problem string means the code is
    // acceptable.
    QString problem = SiteAdmin::checkCode(code, lineSiteCode->maxLength());
    if (!problem.isEmpty()) {
        MsgBox::critical(this, title, problem);
        lineSiteCode->setFocus();
        return false;
    }
    const QString name = lineSiteName->text().trimmed();
    if (name.isEmpty()) {
        MsgBox::critical(this, title, QStringLiteral("小区名称不能空！"));
        lineSiteName->setFocus();
        return false;
    }

    showStatus(QStringLiteral("正在建立小区，请稍等……"), 1000);
    const SiteAdmin::Result r = SiteAdmin::createSite(companyDb, code, collectSettings(true), pauseChoice(true),
                                                      curUser, runScript);
    if (!r.ok) {
        // BadInput and Exists return focus to the code edit; AccessDenied shows a short notice
        // before the error.
        switch (r.failure) {
        case SiteAdmin::Failure::BadInput:
        case SiteAdmin::Failure::Exists:
            MsgBox::critical(this, title, r.error);
            lineSiteCode->setFocus();
            break;
        case SiteAdmin::Failure::AccessDenied:
            MsgBox::warning(this, title, QStringLiteral("当前用户无管理权限"));
            MsgBox::critical(this, title, r.error);
            break;
        case SiteAdmin::Failure::TemplateMissing:
            MsgBox::warning(nullptr, title, r.error);
            break;
        default:
            MsgBox::critical(this, title, r.error);
            break;
        }
        return false;
    }

    const QString database = SiteNames::siteDbFor(companyDb, code);
    // When no form had been built yet (the first site), this builds it from the new site;
    // otherwise it does nothing.
    buildSettingsForm(database);
    addSiteItem(name, database);
    // Selecting row 0 when nothing is selected fires currentRowChanged, which loads that site.
    if (listWgt->currentRow() < 0)
        listWgt->setCurrentRow(0);
    if (siteCombo)
        siteCombo->addItem(name, database);
    clearMarks();
    const QString created = QStringLiteral("创建小区OK，请进行小区设置修改，和用户管理");
    // A notice from createSite goes above the standard confirmation.
    MsgBox::information(nullptr, QStringLiteral("信息"), r.notice.isEmpty() ? created : r.notice + QLatin1Char('\n') + created);
    return true;
}

bool WgtManageSite::saveEdit()
{
    const QString code = lineSiteCode->text();
    // Only changed fields are checked, so the empty-name check applies only when the name was
    // edited.
    const QList<SiteAdmin::Setting> values = collectSettings(false);
    for (const SiteAdmin::Setting &s : values) {
        if (s.name == QStringLiteral("小区名称") && s.value.isEmpty()) {
            MsgBox::critical(this, QStringLiteral("错误"), QStringLiteral("小区名称不能空！"));
            lineSiteName->setFocus();
            return false;
        }
    }
    const SiteAdmin::Result r = SiteAdmin::saveSite(companyDb, code, values, pauseChoice(false), curUser);
    if (!r.ok) {
        MsgBox::critical(this, QStringLiteral("错误"), r.error);
        return false;
    }
    // What is stored now is what the form shows.
    for (const SiteAdmin::Setting &s : values)
        for (const QString &prefix : {QStringLiteral("line"), QStringLiteral("cbx")})
            if (QWidget *w = settingsFrame->findChild<QWidget *>(prefix + s.name))
                noteShown(w, true, s.value);
    clearMarks();
    const QString database = SiteNames::siteDbFor(companyDb, code);
    const QString name = lineSiteName->text().trimmed();
    lineSiteName->setText(name);
    QListWidgetItem *item = listWgt->currentItem();
    if (item && item->text() != name) {
        item->setText(name);
        // The list entry's database name goes out with the new name, so the shell can rename the
        // matching site.
        emit signalSiteNameChanged(item->data(Qt::UserRole), name);
    }
    // The edited site is the selected one: selecting it again loads all its settings anew.
    if (siteCombo && database == siteDb && siteCombo->currentIndex() >= 0) {
        const int index = siteCombo->currentIndex();
        // Going through -1 makes the combo emit a change even though the index ends up the same.
        siteCombo->setCurrentIndex(-1);
        siteCombo->setCurrentIndex(index);
    }
    showStatus(QStringLiteral("修改") + code + QStringLiteral("小区OK."), 2000);
    return true;
}

bool WgtManageSite::saveDelete()
{
    const QString code = lineSiteCode->text();
    const QString database = SiteNames::siteDbFor(companyDb, code);
    const SiteAdmin::Result r = SiteAdmin::deleteSite(companyDb, code);
    // A Users failure still removes the site from the list and the combo box; its error is then
    // shown and false returned.
    if (!r.ok && r.failure != SiteAdmin::Failure::Users) {
        MsgBox::warning(nullptr, QStringLiteral("错误"), r.error);
        return false;
    }
    for (int i = 0; i < listWgt->count(); ++i) {
        if (listWgt->item(i)->data(Qt::UserRole).toString() == database) {
            delete listWgt->takeItem(i);
            break;
        }
    }
    // If the removed entry left no current row, listWgtSelected clears the code and refreshes the
    // buttons.
    if (!listWgt->currentItem())
        listWgtSelected();
    if (siteCombo) {
        const int index = siteCombo->findData(database, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index >= 0 && index == siteCombo->currentIndex()) {
            // The current site: the shell is told that no site is selected any more (index -1),
            // and no other site is chosen in its place.
            siteCombo->setCurrentIndex(-1);
            const bool blocked = siteCombo->blockSignals(true);
            siteCombo->removeItem(index);
            siteCombo->setCurrentIndex(-1);
            siteCombo->blockSignals(blocked);
        } else if (index >= 0) {
            // A non-current item is removed quietly while others remain. Example: with three sites
            // and the second current, removing the third sends no signal; with one item left and
            // none current, its removal is signalled.
            const bool quiet = index != siteCombo->currentIndex() && siteCombo->count() > 1;
            // blocked holds the state to restore; in the signalled case it is only read and never
            // changed.
            const bool blocked = quiet ? siteCombo->blockSignals(true) : siteCombo->signalsBlocked();
            siteCombo->removeItem(index);
            if (quiet)
                siteCombo->blockSignals(blocked);
        }
    }
    if (!r.ok) {
        MsgBox::warning(nullptr, QStringLiteral("错误"), r.error);
        return false;
    }
    showStatus(QStringLiteral("删除") + code + QStringLiteral("OK."), 2500);
    return true;
}
