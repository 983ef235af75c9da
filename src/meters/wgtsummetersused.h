#pragma once
// Sums the readings of one meter kind over a period: usage, amount and surcharge of the
// readings in the period and the totals of the opening and closing readings, optionally for
// chosen property types only. Opens the replacement list for the same meter and period.
#include <QWidget>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class FrmListCheck;

class WgtSumMetersUsed : public QWidget
{
    Q_OBJECT
public:
    explicit WgtSumMetersUsed(QWidget *parent);

    QDateEdit *date1 = nullptr;
    QDateEdit *date2 = nullptr;
    QComboBox *cbxMeter = nullptr;
    FrmListCheck *frmFeeName = nullptr;
    QLineEdit *lineYu1 = nullptr;
    QLineEdit *lineYu2 = nullptr;
    QLineEdit *lineSum = nullptr;
    QLineEdit *lineFee = nullptr;
    QLineEdit *lineExtra = nullptr;    // 附加费用
    QPushButton *pbSum = nullptr;
    QPushButton *pbViewChanged = nullptr;
    QPushButton *pbExit = nullptr;

signals:
    void signalViewMeterChanged(QString argMeter, QString argDate1, QString argDate2);

private slots:
    void pbSumClicked();
    void pbViewChangedClicked();
    void pbExitClicked();

private:
    void showFigures(const QString &opening, const QString &closing, const QString &usage, const QString &fee,
                     const QString &extra);
};
