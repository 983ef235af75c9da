#pragma once
// Company management: lists the companies of the main window's company combo box, creates a
// company (database, tables, display name, connection account), renames and deletes it. The
// statements live in companyadmin.h; this form gathers the input and keeps the list and the
// combo box in step.
#include "foundation/myinputwgt.h"

class QComboBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;

class WgtManageCompany : public MyInputWgt
{
    Q_OBJECT
public:
    WgtManageCompany(QComboBox *companyCombo, QWidget *parent, bool buttonsBelow);

signals:
    void signalCompChanged();

private slots:
    void listWgtSelected(int row);

protected:
    bool checkAdd() override;
    bool saveData() override;
    void cancelInput() override;
    void checkCurrent() override;

private:
    void setupUi();
    void addCompanyItem(const QString &displayName, const QString &database);
    // The company of the list entry is called `name`: the entry and its combo item say so.
    void showName(QListWidgetItem *item, const QString &name);
    // The company list changed: tells the shell and the user (done: what was done).
    void changed(const QString &done);

    QComboBox *companyCombo = nullptr;
    QListWidget *listWgt = nullptr;
    QLineEdit *lineCode = nullptr;
    QLineEdit *lineName = nullptr;
};
