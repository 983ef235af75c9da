#pragma once
// A group box "日期" with a from-date and a to-date and three buttons that set the range to
// the reference day, its month so far or its year so far. Screens read the two edits.
#include <QDate>
#include <QGroupBox>

class QDateEdit;
class QPushButton;

class MyGroupBoxDate : public QGroupBox
{
    Q_OBJECT
public:
    // referenceDate: callers pass the working date. vertical stacks the two dates.
    MyGroupBoxDate(QDate referenceDate, bool vertical, QWidget *parent = nullptr);

    QDateEdit *dateFrom = nullptr;
    QDateEdit *dateTo = nullptr;
    QDate referenceDate;
    QPushButton *pbDay = nullptr;
    QPushButton *pbMon = nullptr;
    QPushButton *pbYear = nullptr;

private slots:
    void pbDayClicked();
    void pbMonClicked();
    void pbYearClicked();

private:
    void setRange(const QDate &from, const QDate &to);
};
