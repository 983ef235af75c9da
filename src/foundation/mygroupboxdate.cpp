/*
 * Builds a date-range group box: three buttons sit in a row above or beside a from-date edit and a
 * to-date edit, and both edits start at the reference day. Each button calls setRange() with a
 * range that ends at the reference day and starts at that day, at the first of its month or at the
 * first of its year. The reference date is read when the button is clicked, so changing the member
 * later moves the ranges.
 */
#include "foundation/mygroupboxdate.h"

#include <QBoxLayout>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>

MyGroupBoxDate::MyGroupBoxDate(QDate referenceDate, bool vertical, QWidget *parent)
    : QGroupBox(QStringLiteral("日期"), parent), referenceDate(referenceDate)
{
    pbDay = new QPushButton(QStringLiteral("天"), this);
    pbDay->setToolTip(QStringLiteral("今天"));
    pbMon = new QPushButton(QStringLiteral("月"), this);
    pbMon->setToolTip(QStringLiteral("本月"));
    pbYear = new QPushButton(QStringLiteral("年"), this);
    pbYear->setToolTip(QStringLiteral("今年"));
    // The fixed width keeps the one-character buttons narrow, and the stretches between them
    // spread the buttons across the row.
    for (QPushButton *b : {pbDay, pbMon, pbYear})
        b->setFixedWidth(35);

    auto *buttonRow = new QHBoxLayout;
    buttonRow->addWidget(pbDay);
    buttonRow->addStretch(1);
    buttonRow->addWidget(pbMon);
    buttonRow->addStretch(1);
    buttonRow->addWidget(pbYear);

    dateFrom = new QDateEdit(referenceDate, this);
    dateTo = new QDateEdit(referenceDate, this);
    for (QDateEdit *e : {dateFrom, dateTo}) {
        e->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        e->setCalendarPopup(true);
    }
    auto *between = new QLabel(vertical ? QStringLiteral("|") : QStringLiteral("-"), this);

    // With vertical set, the button row, the from-date, the separator and the to-date are stacked;
    // otherwise they sit in one row, and the separator is a dash instead of a bar.
    QBoxLayout *layout = vertical ? static_cast<QBoxLayout *>(new QVBoxLayout(this))
                                  : static_cast<QBoxLayout *>(new QHBoxLayout(this));
    layout->addLayout(buttonRow);
    layout->addSpacing(10);
    layout->addWidget(dateFrom);
    layout->addWidget(between, 0, Qt::AlignCenter);
    layout->addWidget(dateTo);

    connect(pbDay, &QPushButton::clicked, this, &MyGroupBoxDate::pbDayClicked);
    connect(pbMon, &QPushButton::clicked, this, &MyGroupBoxDate::pbMonClicked);
    connect(pbYear, &QPushButton::clicked, this, &MyGroupBoxDate::pbYearClicked);
}

// Sets only the edits whose date differs, so an unchanged edit sends no change signal.
void MyGroupBoxDate::setRange(const QDate &from, const QDate &to)
{
    if (dateFrom->date() != from)
        dateFrom->setDate(from);
    if (dateTo->date() != to)
        dateTo->setDate(to);
}

void MyGroupBoxDate::pbDayClicked()
{
    setRange(referenceDate, referenceDate);
}

void MyGroupBoxDate::pbMonClicked()
{
    // Example: a reference day on the 15th gives a range from the 1st of that month to the 15th.
    setRange(QDate(referenceDate.year(), referenceDate.month(), 1), referenceDate);
}

void MyGroupBoxDate::pbYearClicked()
{
    setRange(QDate(referenceDate.year(), 1, 1), referenceDate);
}
