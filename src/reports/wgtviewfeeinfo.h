#pragma once
// The yearly grid of one regular fee charged by area or per household: every property ever
// charged for it against the twelve months of a year (paid, owed up to the working month,
// before the first charge, start of a charged period), with a lamp on the rows that owe.
#include <QWidget>

class MyTableTools;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTableWidgetItem;

class WgtViewFeeInfo : public QWidget
{
    Q_OBJECT
public:
    explicit WgtViewFeeInfo(QWidget *parent);
    ~WgtViewFeeInfo() override;

    QSpinBox *sbxYear = nullptr;
    QComboBox *cbxFeeName = nullptr;
    QCheckBox *chbNormal = nullptr;
    QCheckBox *chbQF = nullptr;
    QLineEdit *lineEdit = nullptr;
    QPushButton *pbView = nullptr;
    QPushButton *pbExit = nullptr;
    QTableWidget *tableWidget = nullptr;
    MyTableTools *tableTools = nullptr;

    void addFeeInfoRow(int row, bool centred);
    // An empty cell of the grid's column, month columns aligned (centred or right).
    QTableWidgetItem *newFeeInfoItem(int column, bool centred) const;

private slots:
    void pbExitClicked();
    void pbViewClicked();
    void cbxFeeChanged();
    void chbChanged();

private:
    void setupUi();
};
