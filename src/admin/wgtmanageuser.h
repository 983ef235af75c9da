#pragma once
// User management: the users of the current company (for a site-level login only those of its
// site) with their site, name, rank and suspension. Adds a user with the initial password,
// changes rank and suspension, deletes a user; every change writes a log row. The rules and
// statements live in useradmin.h.
#include "foundation/heldrowsmodel.h"

#include <QWidget>

class QComboBox;
class QFrame;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableView;

// The user list, held (a lost session replaced underneath changes neither the list nor the
// chosen user); shows the stored rank by its name.
class UserSqlQueryModel : public HeldRowsModel
{
    Q_OBJECT
public:
    using HeldRowsModel::HeldRowsModel;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
};

class WgtManageUser : public QWidget
{
    Q_OBJECT
public:
    WgtManageUser(QComboBox *siteCombo, QWidget *parent);

private slots:
    void pbExitClicked();
    void pbAddClicked();
    void pbDeleClicked();
    void pbEditClicked();
    void pbSaveClicked();
    void pbCancelClicked();
    void tvSelectionChanged(const QModelIndex &current, const QModelIndex &previous);
    void cbxSiteChanged();

private:
    void setupUi();
    void applyMode(int newMode);
    bool refreshList();
    int checkedRank() const;
    QRadioButton *checkedRankRadio() const;
    QString rowValue(int column) const;
    QVariant rowData(int column) const;
    int rowOfUser(const QString &site, const QString &name) const;
    void chooseUser(const QString &site, const QString &name);

    int mode = 0;
    QString initialPasswordHash;
    QComboBox *cbxSite = nullptr;
    QFrame *formFrame = nullptr;
    QLineEdit *linUser = nullptr;
    QRadioButton *radRank1 = nullptr;
    QRadioButton *radRank2 = nullptr;
    QRadioButton *radRank3 = nullptr;
    QRadioButton *radRank4 = nullptr;
    QRadioButton *radYes = nullptr;
    QRadioButton *radNo = nullptr;
    QPushButton *pbAdd = nullptr;
    QPushButton *pbDele = nullptr;
    QPushButton *pbEdit = nullptr;
    QPushButton *pbSave = nullptr;
    QPushButton *pbCancel = nullptr;
    QPushButton *pbExit = nullptr;
    UserSqlQueryModel *model = nullptr;
    QTableView *tableView = nullptr;
};
