#pragma once
// The meter replacements of one meter kind within a period: per property and position the last
// replacement with the old meter's reading just before it and the new meter's first reading.
// The opener may preset cbxMeter, date1 and date2; the list is made by the button only.
#include <QWidget>

class QComboBox;
class QDateEdit;
class QPushButton;
class QTableView;
class MySqlQueryModel;

class WgtViewMeterChanged : public QWidget
{
    Q_OBJECT
public:
    explicit WgtViewMeterChanged(QWidget *parent);

    QTableView *tableView = nullptr;
    QDateEdit *date1 = nullptr;
    QDateEdit *date2 = nullptr;
    QComboBox *cbxMeter = nullptr;
    QPushButton *pbViewChanged = nullptr;
    QPushButton *pbExit = nullptr;
    MySqlQueryModel *model = nullptr;

private slots:
    void pbExitClicked();
    void pbViewChangedClicked();
};
