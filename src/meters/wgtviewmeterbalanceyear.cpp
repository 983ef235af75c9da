/*
 * Shows one year of readings for a meter kind as a grid: code, customer, position and an owing
 * marker, then one column for each month. The constructor adds a frame of group checkboxes for
 * every meter kind that has two or more reading groups, and only the selected kind's frame is
 * visible. A query records which visible groups are ticked, runs the year statement for the kind,
 * year and room pattern, folds the result cells into rows through MeterViews::yearRows and fills
 * the grid. Each row's group is kept as the tooltip of its position cell, which lets a checkbox
 * click hide or show rows without querying again.
 */
#include "meters/wgtviewmeterbalanceyear.h"

#include "foundation/appstate.h"
#include "connection/dbsession.h"
#include "foundation/msgbox.h"
#include "foundation/mytabletools.h"
#include "foundation/statusline.h"
#include "foundation/waitwindow.h"
#include "meters/meterviews.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlQuery>
#include <QTableWidget>

namespace {
// Month m (1 to 12) sits in column YearColFirstMonth + m - 1, so January is column 4 and December
// column 15; the header titles built below must keep this order.
constexpr int YearColCode = 0, YearColCustomer = 1, YearColPosition = 2, YearColOwing = 3, YearColFirstMonth = 4;
// A group checkbox is named prefix plus group name, so the group is recovered with mid(prefix
// size) and the boxes can be told apart from other checkboxes.
const QString checkPrefix = QStringLiteral("chb:");
} // namespace

WgtViewMeterBalanceYear::WgtViewMeterBalanceYear(QWidget *parent)
    : QWidget(parent)
{
    tableWgt = new QTableWidget(this);
    tableWgt->setObjectName(QStringLiteral("tableWgt"));
    tableWgt->setAlternatingRowColors(true);
    tableWgt->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableWgt->verticalHeader()->hide();
    QStringList titles{QStringLiteral("房产编号"), QStringLiteral("客户姓名"), QStringLiteral("位置"), QStringLiteral("欠")};
    // Four fixed titles plus twelve month titles give 16 columns.
    for (int m = 1; m <= 12; ++m)
        titles << QStringLiteral("%1月").arg(m);
    tableWgt->setColumnCount(titles.size());
    tableWgt->setHorizontalHeaderLabels(titles);
    tableTools = new MyTableTools(tableWgt, this, QStringLiteral("ViewMeterBalanceYear"));
    tableTools->printFontAction = false;
    tableTools->allowPaste = false;
    tableTools->allowRemoveRow = false;
    tableTools->initTools();

    auto *note = new QLabel(QStringLiteral("  说明：浏览年度分月抄表数，红色欠收，绿色已收"), this);
    note->setEnabled(false);

    auto *yearFrame = new QFrame(this);
    yearFrame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto *yl = new QHBoxLayout(yearFrame);
    yl->addWidget(new QLabel(QStringLiteral("年度"), yearFrame));
    sbxYear = new QSpinBox(yearFrame);
    sbxYear->setObjectName(QStringLiteral("sbxYear"));
    sbxYear->setRange(2010, 2050);
    sbxYear->setValue(MeterViews::yearFor(workDate));
    yl->addWidget(sbxYear);

    auto *patternFrame = new QFrame(this);
    patternFrame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto *pl = new QHBoxLayout(patternFrame);
    pl->addWidget(new QLabel(QStringLiteral("房号模板"), patternFrame));
    linePattern = new QLineEdit(patternFrame);
    linePattern->setObjectName(QStringLiteral("linePattern"));
    linePattern->setMinimumWidth(110);
    pl->addWidget(linePattern);

    cbxMeterName = new QComboBox(this);
    cbxMeterName->setObjectName(QStringLiteral("cbxMeterName"));
    cbxMeterName->setMinimumWidth(100);

    auto *groupRow = new QHBoxLayout;
    for (auto it = meterFeeMap.constBegin(); it != meterFeeMap.constEnd(); ++it) {
        QStringList groups;
        MeterViews::meterGroups(QSqlDatabase::database(), it.key(), &groups);
        // A kind with fewer than two groups gets no frame and no checkboxes, so its queries never
        // hide a row.
        if (groups.size() >= 2) {
            auto *frame = new QFrame(this);
            frame->setObjectName(QStringLiteral("frameGroup"));
            // The Group property holds the meter kind; every frame shares the name frameGroup, so
            // cbxMeterNameChanged can find them all and show only the matching one.
            frame->setProperty("Group", it.key());
            frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            auto *gl = new QHBoxLayout(frame);
            for (const QString &g : groups) {
                auto *box = new QCheckBox(g, frame);
                box->setObjectName(checkPrefix + g);
                box->setChecked(true);
                connect(box, SIGNAL(clicked(bool)), this, SLOT(chbChanged(bool)));
                gl->addWidget(box);
            }
            frame->hide();
            groupRow->addWidget(frame);
        }
        // Every meter kind is listed in the combo, with or without a group frame.
        cbxMeterName->addItem(it.key());
    }

    pbView = new QPushButton(QStringLiteral("查  询(&V)"), this);
    pbView->setObjectName(QStringLiteral("pbView"));
    pbExit = new QPushButton(QStringLiteral("退  出(&E)"), this);
    pbExit->setObjectName(QStringLiteral("pbExit"));

    auto *row = new QHBoxLayout;
    row->addWidget(patternFrame);
    row->addWidget(yearFrame);
    row->addSpacing(10);
    row->addWidget(cbxMeterName);
    row->addLayout(groupRow);
    row->addSpacing(10);
    row->addWidget(pbView, 5);
    row->addWidget(pbExit, 5);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tableWgt);
    layout->addWidget(note);
    layout->addLayout(row);

    connect(pbView, SIGNAL(clicked()), this, SLOT(pbViewClicked()));
    connect(pbExit, SIGNAL(clicked()), this, SLOT(pbExitClicked()));
    // The connection is made only after the combo is filled, so adding items above did not run the
    // slot.
    connect(cbxMeterName, SIGNAL(currentIndexChanged(int)), this, SLOT(cbxMeterNameChanged(int)));
    // The selected meter's groups are offered from the start.
    cbxMeterNameChanged(cbxMeterName->currentIndex());
}

void WgtViewMeterBalanceYear::addYearRow(int row, bool centred)
{
    tableWgt->insertRow(row);
    for (int c = 0; c < tableWgt->columnCount(); ++c) {
        auto *item = new QTableWidgetItem;
        // The code, customer and position columns are always centred; the owing and month columns
        // are right-aligned unless centred is asked for.
        item->setTextAlignment(c <= YearColPosition || centred ? Qt::AlignCenter : (Qt::AlignRight | Qt::AlignVCenter));
        tableWgt->setItem(row, c, item);
    }
}

void WgtViewMeterBalanceYear::pbExitClicked()
{
    if (QWidget *p = parentWidget())
        p->close();
    else
        close();
}

void WgtViewMeterBalanceYear::pbViewClicked()
{
    const DbWait::Scope waiting(WaitWindow::operationName(QStringLiteral("查询"), this));   // one operation for the waiting user
    DbSession::ensureDefault();   // a session lost since the last action is replaced first
    if (cbxMeterName->currentIndex() < 0)
        return;
    groupChecked.clear();
    // isVisibleTo keeps only the boxes in the shown frame, so ticks belonging to other meter kinds
    // never enter groupChecked.
    for (QCheckBox *box : findChildren<QCheckBox *>()) {
        if (box->isVisibleTo(this) && box->objectName().startsWith(checkPrefix))
            groupChecked.insert(box->objectName().mid(checkPrefix.size()), box->isChecked());
    }
    tableWgt->setRowCount(0);
    // The cursor is restored after the grid is filled, whether the query succeeded or not.
    const QCursor previousCursor = cursor();
    setCursor(Qt::WaitCursor);
    showStatusMessage(QStringLiteral("正在查询……"));

    QSqlQuery q(QSqlDatabase::database());
    q.setForwardOnly(true);
    // When the statement fails, the read loop takes nothing, the grid stays empty and the error is
    // shown at the end.
    const bool ok = MeterViews::execStatement(
        &q, MeterViews::yearStatement(cbxMeterName->currentText(), sbxYear->value(), linePattern->text()));
    QList<MeterViews::YearCell> cells;
    while (ok && q.next()) {
        MeterViews::YearCell cell;
        // Columns 0 to 7 of the result must follow this order: code, customer, position, month,
        // reading, charge date, serial, group.
        cell.code = q.value(0).toString();
        cell.customer = q.value(1).toString();
        cell.position = q.value(2).toString();
        cell.month = q.value(3).toInt();
        cell.reading = q.value(4);
        cell.chargeDate = q.value(5).toDate();
        cell.serial = q.value(6);
        cell.group = q.value(7).toString();
        cells << cell;
    }
    const QList<MeterViews::YearRow> rows = MeterViews::yearRows(cells);
    const QIcon lamp(QStringLiteral(":/image/lamp.ico"));
    tableWgt->setRowCount(0);
    for (int r = 0; r < rows.size(); ++r) {
        const MeterViews::YearRow &row = rows.at(r);
        addYearRow(r, false);
        tableWgt->item(r, YearColCode)->setText(row.code);
        tableWgt->item(r, YearColCustomer)->setText(row.customer);
        tableWgt->item(r, YearColPosition)->setText(row.position);
        // chbChanged matches this tooltip against a checkbox's group, so it must hold exactly the
        // group name.
        tableWgt->item(r, YearColPosition)->setToolTip(row.group);
        // Owing is shown only by the lamp icon; the column gets no text.
        if (row.owing)
            tableWgt->item(r, YearColOwing)->setIcon(lamp);
        for (int m = 0; m < 12; ++m) {
            // A month without a reading stays blank and uncoloured.
            if (!row.readings[m].isValid())
                continue;
            QTableWidgetItem *cell = tableWgt->item(r, YearColFirstMonth + m);
            cell->setText(row.readings[m].toString());
            cell->setForeground(row.collected[m] ? QColor(Qt::darkGreen) : QColor(Qt::red));
            cell->setToolTip(row.toolTips[m]);
        }
        // With no group boxes every row is shown; otherwise a group missing from the map counts as
        // unticked, so its rows are hidden.
        if (!groupChecked.isEmpty())
            tableWgt->setRowHidden(r, !groupChecked.value(row.group, false));
    }
    setCursor(previousCursor);
    if (ok) {
        showStatusMessage(QStringLiteral("查询完成!"), 1000);
        return;
    }
    // The status line is cleared before the query's last error is shown.
    showStatusMessage(QString());
    MsgBox::warning(this, QStringLiteral("错误"), MeterViews::queryErrorText(q.lastError()));
}

void WgtViewMeterBalanceYear::cbxMeterNameChanged(int index)
{
    Q_UNUSED(index)
    tableWgt->setRowCount(0);
    const QString meter = cbxMeterName->currentText();
    for (QFrame *frame : findChildren<QFrame *>(QStringLiteral("frameGroup")))
        frame->setVisible(frame->property("Group").toString() == meter);
}

void WgtViewMeterBalanceYear::chbChanged(bool ticked)
{
    // sender is the clicked checkbox; when the slot is called directly it is null and nothing
    // changes.
    const QObject *box = sender();
    if (!box)
        return;
    const QString group = box->objectName().mid(checkPrefix.size());
    for (int r = 0; r < tableWgt->rowCount(); ++r) {
        const QTableWidgetItem *position = tableWgt->item(r, YearColPosition);
        // Only rows of the clicked group change; groupChecked is not updated here, because the
        // next query reads the boxes again.
        if (position && position->toolTip() == group)
            tableWgt->setRowHidden(r, !ticked);
    }
}
