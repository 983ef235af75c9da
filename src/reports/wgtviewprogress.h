#pragma once
// Collection progress of the regular fees on a date: target and done households (and, for
// meter fees, the amounts billed and collected in the month), with the share done as a bar.
// Fees and property types are narrowed with a check tree.
#include <QStringList>
#include <QWidget>

class MyTreeWidget;
class QDateEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QTreeWidgetItem;

class WgtViewProgress : public QWidget
{
    Q_OBJECT
public:
    explicit WgtViewProgress(QWidget *parent);
    ~WgtViewProgress() override;

    // What the view says when it is opened (or asked to count) with no site selected.
    static QString noSiteMessage();

    QStringList typeList;
    bool allTypes = true;
    MyTreeWidget *myTreeWgt = nullptr;
    QTreeWidgetItem *allFeesItem = nullptr;
    QTreeWidgetItem *allTypesItem = nullptr;
    QTableWidget *tableWgt = nullptr;
    QDateEdit *dateEdit = nullptr;
    QPushButton *pbView = nullptr;
    QPushButton *pbExit = nullptr;
    QRadioButton *radio1 = nullptr;
    QRadioButton *radio2 = nullptr;

private slots:
    void pbViewClicked();
    void pbExitClicked();
    void tableWgtInsertRow(int row);

private:
    void setupUi();
};
