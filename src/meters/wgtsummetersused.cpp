/*
 * Sums the readings of one meter kind over a period chosen by two day edits, optionally limited to
 * property types ticked in a checklist. The sum button packs the dates, the meter kind and the
 * type selection into a MeterViews::SummaryRequest, runs MeterViews::summarize on the default
 * connection and writes the five results into read-only fields. Readings are shown as summary
 * numbers and money as yuan text converted from cents. The replacement button only emits a signal
 * carrying the meter kind and the period; the exit button closes the hosting window.
 */
#include "meters/wgtsummetersused.h"

#include "foundation/appstate.h"
#include "connection/dbsession.h"
#include "foundation/frmlistcheck.h"
#include "foundation/money.h"
#include "foundation/msgbox.h"
#include "foundation/waitwindow.h"
#include "meters/dayedit.h"
#include "meters/meterviews.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

WgtSumMetersUsed::WgtSumMetersUsed(QWidget *parent)
    : QWidget(parent)
{
    // Both period ends are derived from workDate by MeterViews helpers, so the screen opens on the
    // default summary period of the working date.
    date1 = makeDayEdit(this, "date1", MeterViews::summaryDefaultStart(workDate));
    date2 = makeDayEdit(this, "date2", MeterViews::summaryDefaultEnd(workDate));
    cbxMeter = new QComboBox(this);
    cbxMeter->setObjectName(QStringLiteral("cbxMeter"));
    cbxMeter->setMinimumWidth(100);
    // The meter kinds offered are the keys of meterFeeMap; the kind text itself goes into the
    // request and the signal.
    cbxMeter->addItems(meterFeeMap.keys());
    // The checklist is filled from the property types of realtype in their 序号 order.
    frmFeeName = new FrmListCheck(this, QStringLiteral("SELECT `房产类型` FROM `realtype` ORDER BY `序号`"), true, true);
    frmFeeName->setObjectName(QStringLiteral("frmFeeName"));
    frmFeeName->setToolTip(QStringLiteral("来源于房产类型"));

    // All five result fields share a 12-point copy of the widget font and right alignment, so the
    // figures line up.
    QFont big = font();
    big.setPointSize(12);
    const auto figure = [&](const char *name) {
        auto *line = new QLineEdit(this);
        line->setObjectName(QLatin1String(name));
        line->setAlignment(Qt::AlignRight);
        line->setFont(big);
        return line;
    };
    lineYu1 = figure("lineYu1");
    lineYu2 = figure("lineYu2");
    lineSum = figure("lineSum");
    lineFee = figure("lineFee");
    lineExtra = figure("lineFee");
    auto *figures = new QFrame(this);
    figures->setFrameStyle(QFrame::Box | QFrame::Sunken);
    // Disabling the frame disables every field inside it, so the figures can be read but not typed
    // into.
    figures->setEnabled(false);
    auto *form = new QFormLayout(figures);
    form->addRow(QStringLiteral("期初表数："), lineYu1);
    form->addRow(QStringLiteral("期末表数："), lineYu2);
    form->addRow(QStringLiteral("统计用量："), lineSum);
    form->addRow(QStringLiteral("统计费用："), lineFee);
    form->addRow(QStringLiteral("附加费用："), lineExtra);
    // lineYu1..lineExtra reparented into the frame by the form layout
    auto *note = new QLabel(QStringLiteral("注：若期末-期初≠用量，可能因为换表。"), this);
    note->setEnabled(false);
    note->setWordWrap(true);

    pbSum = new QPushButton(QStringLiteral("统计查询 (&S)"), this);
    pbSum->setObjectName(QStringLiteral("pbSum"));
    pbViewChanged = new QPushButton(QStringLiteral("浏览换表 (&L)"), this);
    pbViewChanged->setObjectName(QStringLiteral("pbViewChanged"));
    pbExit = new QPushButton(QStringLiteral("退    出 (&E)"), this);
    pbExit->setObjectName(QStringLiteral("pbExit"));

    auto *left = new QVBoxLayout;
    left->addWidget(frmFeeName);
    left->addWidget(figures);
    left->addWidget(note);
    auto *right = new QVBoxLayout;
    right->addSpacing(10);
    right->addWidget(date1);
    right->addWidget(new QLabel(QStringLiteral("|"), this), 0, Qt::AlignCenter);
    right->addWidget(date2);
    right->addSpacing(20);
    right->addWidget(new QLabel(QStringLiteral("请选择："), this));
    right->addWidget(cbxMeter);
    right->addStretch(1);
    right->addWidget(pbSum);
    right->addWidget(pbViewChanged);
    right->addWidget(pbExit);
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(left);
    layout->addLayout(right);

    connect(pbSum, SIGNAL(clicked()), this, SLOT(pbSumClicked()));
    connect(pbViewChanged, SIGNAL(clicked()), this, SLOT(pbViewChangedClicked()));
    connect(pbExit, SIGNAL(clicked()), this, SLOT(pbExitClicked()));
}

// All five fields are always written together, so each sum replaces every earlier figure, and a
// failed sum blanks them all.
void WgtSumMetersUsed::showFigures(const QString &opening, const QString &closing, const QString &usage,
                                   const QString &fee, const QString &extra)
{
    lineYu1->setText(opening);
    lineYu2->setText(closing);
    lineSum->setText(usage);
    lineFee->setText(fee);
    lineExtra->setText(extra);
}

void WgtSumMetersUsed::pbSumClicked()
{
    const DbWait::Scope waiting(WaitWindow::operationName(QStringLiteral("统计"), this));   // one operation for the waiting user
    DbSession::ensureDefault();   // a session lost since the last action is replaced first
    MeterViews::SummaryRequest request;
    request.meter = cbxMeter->currentText();
    request.date1 = date1->date();
    request.date2 = date2->date();
    // Both the all-ticked flag and the ticked list are passed on; summarize decides how they limit
    // the sum.
    request.allTypes = frmFeeName->allChecked;
    request.types = frmFeeName->checkedList();
    MeterViews::Summary s;
    QSqlError error;
    // summarize returns false and fills error when the server refuses the statement.
    if (!MeterViews::summarize(QSqlDatabase::database(), request, &s, &error)) {
        // A refused query shows no figures rather than zeros.
        showFigures(QString(), QString(), QString(), QString(), QString());
        MsgBox::warning(this, QStringLiteral("错误"), MeterViews::queryErrorText(error));
        return;
    }
    using MeterViews::summaryNumber;
    // The amount and the surcharge arrive in cents and are turned into yuan text only here, for
    // display.
    showFigures(summaryNumber(s.opening), summaryNumber(s.closing), summaryNumber(s.usage),
                centsToYuanText(s.amountCents, true), centsToYuanText(s.surchargeCents, true));
}

void WgtSumMetersUsed::pbViewChangedClicked()
{
    // The dates are sent as yyyy-MM-dd text, so the receiver gets exactly the period shown on this
    // screen.
    emit signalViewMeterChanged(cbxMeter->currentText(), date1->date().toString(QStringLiteral("yyyy-MM-dd")),
                                date2->date().toString(QStringLiteral("yyyy-MM-dd")));
}

void WgtSumMetersUsed::pbExitClicked()
{
    // When embedded, the hosting parent window is closed; a standalone widget closes itself.
    if (QWidget *p = parentWidget())
        p->close();
    else
        close();
}
