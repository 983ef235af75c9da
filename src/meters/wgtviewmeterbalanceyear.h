#pragma once
// One year of one meter kind by month: a row per property and meter position, each month the
// latest reading of that month, red while uncollected and dark green once collected, a lamp in
// 欠 when any month is uncollected; reading groups can be shown or hidden. Writes nothing.
#include <QMap>
#include <QWidget>

class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class MyTableTools;

class WgtViewMeterBalanceYear : public QWidget
{
    Q_OBJECT
public:
    explicit WgtViewMeterBalanceYear(QWidget *parent);

    void addYearRow(int row, bool centred);

    QSpinBox *sbxYear = nullptr;
    QComboBox *cbxMeterName = nullptr;
    QLineEdit *linePattern = nullptr;
    QPushButton *pbView = nullptr;
    QPushButton *pbExit = nullptr;
    QTableWidget *tableWgt = nullptr;
    MyTableTools *tableTools = nullptr;
    QMap<QString, bool> groupChecked;

private slots:
    void pbExitClicked();
    void pbViewClicked();
    void cbxMeterNameChanged(int index);
    void chbChanged(bool ticked);
};
