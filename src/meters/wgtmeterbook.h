#pragma once
// The yearly reading book of one meter kind and reading group: every enabled meter with its
// opening reading and twelve empty month columns, to be copied out and printed. Writes nothing.
#include <QWidget>

class QComboBox;
class QDateEdit;
class QPushButton;
class QTableView;
class MyTableTools;
class MySqlQueryModel;

class WgtMeterBook : public QWidget
{
    Q_OBJECT
public:
    explicit WgtMeterBook(QWidget *parent);

    QTableView *tableView = nullptr;
    MyTableTools *tableTools = nullptr;
    QComboBox *cbxMeters = nullptr;     // item data: meter name (UserRole), group (UserRole + 1)
    QDateEdit *dateEnd = nullptr;
    QPushButton *pbMake = nullptr;
    QPushButton *pbExit = nullptr;
    MySqlQueryModel *model = nullptr;

private slots:
    void pbMakeClicked();
    void pbExitClicked();

private:
    void setupUi();
};
