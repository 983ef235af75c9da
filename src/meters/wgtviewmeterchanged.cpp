/*
 * Builds the window for listing meter replacements: two day edits bound the period, a combo picks
 * the meter kind, and two buttons sit in a frame below the table. Nothing is queried until
 * pbViewChanged is clicked. Each click builds a fresh MySqlQueryModel, shows it in tableView, and
 * only then deletes the model held in `model`, so the view never points at a deleted model.
 */
#include "meters/wgtviewmeterchanged.h"

#include "foundation/appstate.h"
#include "connection/dbsession.h"
#include "foundation/msgbox.h"
#include "foundation/mysqlquerymodel.h"
#include "foundation/waitwindow.h"
#include "meters/dayedit.h"
#include "meters/meterviews.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>

WgtViewMeterChanged::WgtViewMeterChanged(QWidget *parent)
    : QWidget(parent)
{
    tableView = new QTableView(this);
    tableView->setObjectName(QStringLiteral("tableView"));
    tableView->setAlternatingRowColors(true);
    const auto dateEdit = [this](const char *name, const QDate &date) {
        auto *edit = makeDayEdit(this, name, date);
        edit->setMinimumWidth(100);
        return edit;
    };
    // The period runs from MeterViews::changeDefaultStart(workDate) to workDate itself; an opener
    // may overwrite both dates before the first click.
    date1 = dateEdit("date1", MeterViews::changeDefaultStart(workDate));
    date2 = dateEdit("date2", workDate);
    cbxMeter = new QComboBox(this);
    cbxMeter->setObjectName(QStringLiteral("cbxMeter"));
    cbxMeter->setMinimumWidth(100);
    // The choices are the keys of meterFeeMap, so they appear in QMap key order, not in any order
    // stored in the database.
    cbxMeter->addItems(meterFeeMap.keys());
    pbViewChanged = new QPushButton(QStringLiteral("浏览换表 (&L)"), this);
    pbViewChanged->setObjectName(QStringLiteral("pbViewChanged"));
    pbExit = new QPushButton(QStringLiteral("退    出 (&E)"), this);
    pbExit->setObjectName(QStringLiteral("pbExit"));

    auto *frame = new QFrame(this);
    frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
    auto *row = new QHBoxLayout(frame);
    row->addWidget(date1);
    row->addWidget(new QLabel(QStringLiteral("-"), frame));
    row->addWidget(date2);
    row->addStretch();
    row->addWidget(new QLabel(QStringLiteral("请选择："), frame));
    row->addWidget(cbxMeter);
    row->addStretch();
    row->addWidget(pbViewChanged, 10);
    row->addWidget(pbExit, 10);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tableView);
    layout->addWidget(frame);

    connect(pbExit, SIGNAL(clicked()), this, SLOT(pbExitClicked()));
    connect(pbViewChanged, SIGNAL(clicked()), this, SLOT(pbViewChangedClicked()));
}

void WgtViewMeterChanged::pbExitClicked()
{
    // When the widget sits inside a container, the container is closed with it; only a parentless
    // widget closes itself.
    if (QWidget *p = parentWidget())
        p->close();
    else
        close();
}

void WgtViewMeterChanged::pbViewChangedClicked()
{
    const DbWait::Scope waiting(WaitWindow::operationName(QStringLiteral("查询"), this));   // one operation for the waiting user
    DbSession::ensureDefault();   // a session lost since the last action is replaced first
    auto *next = new MySqlQueryModel(this);
    next->greyColumns << 4 << 6;
    QSqlQuery q(QSqlDatabase::database());
    const bool ok = MeterViews::execStatement(
        &q, MeterViews::changeStatement(cbxMeter->currentText(), date1->date(), date2->date()));
    // On a failed statement no query is set, so the view shows an empty model rather than the
    // previous rows.
    if (ok)
        next->setQuery(q);
    tableView->setModel(next);
    // Deleting the old model only after setModel() keeps the view from holding a dangling model in
    // between.
    delete model;
    model = next;
    tableView->show();
    if (!ok)
        MsgBox::warning(this, QStringLiteral("错误"), MeterViews::queryErrorText(q.lastError()));
}
