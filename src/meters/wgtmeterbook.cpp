/*
 * Builds the yearly reading book screen: the constructor lays out a table, a combo of book choices
 * and an end date, and fills the combo from MeterViews::bookChoices. Generating installs a fresh
 * query model, asks MeterViews for the statement of the chosen meter name, group and end date,
 * runs it and hands the finished query to the model. Exit closes the parent widget, or this widget
 * when there is none.
 */
#include "meters/wgtmeterbook.h"

#include "foundation/appstate.h"
#include "connection/dbsession.h"
#include "foundation/msgbox.h"
#include "foundation/mysqlquerymodel.h"
#include "foundation/mytabletools.h"
#include "foundation/waitwindow.h"
#include "meters/meterviews.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>

WgtMeterBook::WgtMeterBook(QWidget *parent)
    : QWidget(parent)
{
    setupUi();
    // The tools take tableView, so they can only be built after setupUi; the print font action is
    // switched off before initTools runs.
    tableTools = new MyTableTools(tableView, this, QStringLiteral("MakeMeterBook"));
    tableTools->printFontAction = false;
    tableTools->initTools();

    QList<MeterViews::BookChoice> choices;
    MeterViews::bookChoices(QSqlDatabase::database(), &choices);
    for (const MeterViews::BookChoice &c : choices) {
        // addItem stores the meter name under Qt::UserRole, and the group goes under UserRole + 1
        // on the item just added; pbMakeClicked reads both back from there.
        cbxMeters->addItem(c.text, c.meter);
        cbxMeters->setItemData(cbxMeters->count() - 1, c.group, Qt::UserRole + 1);
    }
    connect(pbMake, SIGNAL(clicked()), this, SLOT(pbMakeClicked()));
    connect(pbExit, SIGNAL(clicked()), this, SLOT(pbExitClicked()));
}

void WgtMeterBook::setupUi()
{
    tableView = new QTableView(this);
    tableView->setObjectName(QStringLiteral("tableView"));
    tableView->setAlternatingRowColors(true);
    cbxMeters = new QComboBox(this);
    cbxMeters->setObjectName(QStringLiteral("cbxMeters"));
    cbxMeters->setFixedWidth(120);
    dateEnd = new QDateEdit(this);
    dateEnd->setObjectName(QStringLiteral("dateEnd"));
    dateEnd->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    dateEnd->setCalendarPopup(true);
    // The end date starts at the working date and is only read when the book is generated.
    dateEnd->setDate(workDate);
    dateEnd->setCurrentSection(QDateTimeEdit::DaySection);
    pbMake = new QPushButton(QStringLiteral("生成(&M)"), this);
    pbMake->setObjectName(QStringLiteral("pbMake"));
    pbExit = new QPushButton(QStringLiteral("退  出(&E)"), this);
    pbExit->setObjectName(QStringLiteral("pbExit"));

    auto *note = new QLabel(QStringLiteral("说明：右击表格全选、复制，粘贴到WPS表格，然后编辑打印。"), this);
    note->setEnabled(false);
    auto *row = new QHBoxLayout;
    row->addWidget(note);
    row->addSpacing(30);
    row->addWidget(new QLabel(QStringLiteral("请选择："), this));
    row->addWidget(cbxMeters);
    row->addSpacing(20);
    row->addWidget(new QLabel(QStringLiteral("止日："), this));
    row->addWidget(dateEnd);
    row->addSpacing(20);
    row->addWidget(pbMake, 1);
    row->addWidget(pbExit, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tableView);
    layout->addLayout(row);
}

void WgtMeterBook::pbMakeClicked()
{
    const DbWait::Scope waiting(WaitWindow::operationName(QStringLiteral("生成"), this));   // one operation for the waiting user
    DbSession::ensureDefault();   // a session lost since the last action is replaced first
    // The old model is deleted only after the view holds the new one, so the view never points at
    // a freed model. Because the swap comes before every check, the grid is emptied even when
    // nothing is generated.
    MySqlQueryModel *previous = model;
    model = new MySqlQueryModel(this);
    tableView->setModel(model);
    delete previous;
    const int i = cbxMeters->currentIndex();
    // An empty combo has no index, and the view stays on the empty new model.
    if (i < 0)
        return;
    // Name and group come from the item's data: a name may itself hold parentheses.
    const SqlStatement s = MeterViews::bookStatement(cbxMeters->itemData(i).toString(),
                                                     cbxMeters->itemData(i, Qt::UserRole + 1).toString(),
                                                     dateEnd->date());
    QSqlQuery q(QSqlDatabase::database());
    // On failure the error is shown and the view keeps the empty model.
    if (!MeterViews::execStatement(&q, s)) {
        MsgBox::warning(this, QStringLiteral("错误"), MeterViews::queryErrorText(q.lastError()));
        return;
    }
    model->setQuery(q);
    // Widths are set after the query so they fit the rows just loaded.
    tableTools->mySetColumnsWidth();
}

void WgtMeterBook::pbExitClicked()
{
    // When embedded, the container is closed rather than only this widget.
    if (QWidget *p = parentWidget())
        p->close();
    else
        close();
}
