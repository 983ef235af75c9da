#pragma once
// Site management: the sites of the current company with their settings (the `variable` rows
// of category '物业', built into a form at run time, and the suspension table switch). A
// company manager creates a site from the template, edits its name and settings, and deletes
// it with its users; a site-level login only edits. The statements live in siteadmin.h; this
// form gathers the input and keeps the list and the main window's site combo box in step.
#include "admin/siteadmin.h"
#include "foundation/myinputwgt.h"

#include <QVariant>

class QComboBox;
class QFormLayout;
class QFrame;
class QLineEdit;
class QListWidget;

class WgtManageSite : public MyInputWgt
{
    Q_OBJECT
public:
    // The form on a site combo box (the main window's, or a test's) and a template runner (the
    // main window's runs the template through its one maintenance client; runTemplate below
    // runs it directly).
    WgtManageSite(QComboBox *siteCombo, SiteAdmin::ScriptRunner runScript, bool buttonsBelow,
                  QWidget *parent = nullptr);

signals:
    void signalSiteNameChanged(QVariant lisWgtCurItemData, QString newName);

private slots:
    void listWgtSelected();
    void cbxSetModified();

protected:
    bool checkAdd() override;
    void checkCurrent() override;
    bool saveData() override;
    void cancelInput() override;

private:
    void setupUi();
    void buildSettingsForm(const QString &database);
    void addSiteItem(const QString &name, const QString &database);
    void loadSite(const QString &database);
    // The settings to write: every shown value when adding, else the changed ones.
    QList<SiteAdmin::Setting> collectSettings(bool all) const;
    SiteAdmin::Pause pauseChoice(bool all) const;
    void clearMarks();
    void showStatus(const QString &text, int ms);
    bool saveAdd();
    bool saveEdit();
    bool saveDelete();

    QComboBox *siteCombo = nullptr;
    SiteAdmin::ScriptRunner runScript;
    QListWidget *listWgt = nullptr;
    QFrame *settingsFrame = nullptr;
    QFormLayout *settingsLayout = nullptr;
    QLineEdit *lineSiteCode = nullptr;
    QLineEdit *lineSiteName = nullptr;
    QComboBox *cbxPause = nullptr;
};
