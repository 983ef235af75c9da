/*
 * Sets up a browser for the stored readings of one meter kind. The model's column formats are
 * taken once from the column types of the `meterbalance` table, and the meter combo is filled from
 * enabled fee types. Each click of pbView builds a MeterViews::DataRequest from the combo, the
 * pattern, the date switch and the two dates, runs it, and loads the same model again. The model
 * has no Qt parent, so the destructor deletes it. A failed statement clears the model, restores
 * the cursor and shows the database error.
 */
#include "meters/wgtviewmeterdata.h"

#include "foundation/appstate.h"
#include "connection/dbsession.h"
#include "foundation/displayformat.h"
#include "foundation/msgbox.h"
#include "foundation/mysqlquerymodel.h"
#include "foundation/mytabletools.h"
#include "foundation/statusline.h"
#include "foundation/waitwindow.h"
#include "meters/dayedit.h"
#include "meters/meterviews.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStyledItemDelegate>
#include <QTableView>

WgtViewMeterData::WgtViewMeterData(QWidget *parent)
    : QWidget(parent)
{
    // Zeros are hidden (showZero false), and the formats below are fixed for the model's whole
    // life; they are not read again per query.
    model = new MySqlQueryModel;
    model->setObjectName(QStringLiteral("model"));
    model->showZero = false;
    // Column formats from the table's own columns: amounts in cents, numbers right, the rest centred.
    {
        QSqlQuery q(QSqlDatabase::database());
        // WHERE FALSE returns no rows, only the column layout, so the types are known without
        // reading any data. If the statement fails, no column list is filled and the model keeps
        // its default alignment.
        if (q.exec(QStringLiteral("SELECT * FROM `meterbalance` WHERE FALSE"))) {
            const QSqlRecord record = q.record();
            for (int c = 0; c < record.count(); ++c) {
                const QSqlField field = record.field(c);
                const int type = int(field.type());
                // Only integer and double types count as numbers; a date or text column falls to
                // the centred branch. For example, a Double column named with the 金额 suffix
                // becomes both a cents and a money column, and an Int column of any other name is
                // right-aligned.
                const bool number = type == QVariant::Int || type == QVariant::UInt || type == QVariant::LongLong
                    || type == QVariant::ULongLong || type == QVariant::Double;
                if (number && field.name().endsWith(QStringLiteral("金额"))) {
                    model->centsColumns << qint16(c);
                    model->moneyColumns << qint16(c);
                } else if (number) {
                    model->rightColumns << qint16(c);
                } else {
                    model->centreColumns << qint16(c);
                }
            }
        }
    }

    tableView = new QTableView(this);
    tableView->setObjectName(QStringLiteral("tableView"));
    tableView->setAlternatingRowColors(true);
    tableView->setItemDelegate(new QStyledItemDelegate(tableView));
    tableTools = new MyTableTools(tableView, this, QStringLiteral("ViewMeterData"));
    tableTools->printFontAction = false;
    tableTools->initTools();

    cbxMeterName = new QComboBox(this);
    cbxMeterName->setObjectName(QStringLiteral("cbxMeterName"));
    {
        QSqlQuery q(QSqlDatabase::database());
        // Each meter name appears once, ordered by the smallest 顺序 among its enabled fee types;
        // fee types with an empty meter name are left out.
        if (q.exec(QStringLiteral("SELECT `仪表名称` FROM `feetype` WHERE `启用` = 'Y' AND `仪表名称` <> ''"
                                  " GROUP BY `仪表名称` ORDER BY MIN(`顺序`)")))
            while (q.next())
                cbxMeterName->addItem(q.value(0).toString());
    }
    linePattern = new QLineEdit(this);
    linePattern->setObjectName(QStringLiteral("linePattern"));
    linePattern->setFixedWidth(110);
    chbDate = new QCheckBox(QStringLiteral("抄表日期"), this);
    chbDate->setObjectName(QStringLiteral("chbDate"));
    chbDate->setChecked(true);
    // For a work date in year Y, the default range starts on 1 January of Y−1 and ends on the work
    // date.
    dateEdit1 = makeDayEdit(this, "dateEdit1", QDate(workDate.year() - 1, 1, 1));
    dateEdit2 = makeDayEdit(this, "dateEdit2", workDate);
    pbView = new QPushButton(QStringLiteral("查  询(&V)"), this);
    pbView->setObjectName(QStringLiteral("pbView"));
    pbExit = new QPushButton(QStringLiteral("退  出(&E)"), this);
    pbExit->setObjectName(QStringLiteral("pbExit"));

    auto *frame = new QFrame(this);
    frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto *fl = new QHBoxLayout(frame);
    fl->addWidget(new QLabel(QStringLiteral("仪表"), frame));
    fl->addWidget(cbxMeterName);
    fl->addSpacing(30);
    fl->addWidget(new QLabel(QStringLiteral("房号模板"), frame));
    fl->addWidget(linePattern);
    fl->addSpacing(30);
    fl->addWidget(chbDate);
    fl->addWidget(dateEdit1);
    fl->addWidget(new QLabel(QStringLiteral("至"), frame));
    fl->addWidget(dateEdit2);
    auto *row = new QHBoxLayout;
    row->addWidget(frame);
    row->addWidget(pbView, 1);
    row->addWidget(pbExit, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tableView);
    layout->addLayout(row);

    connect(pbView, SIGNAL(clicked()), this, SLOT(pbViewClicked()));
    connect(pbExit, SIGNAL(clicked()), this, SLOT(pbExitClicked()));
}

WgtViewMeterData::~WgtViewMeterData()
{
    delete model;
}

void WgtViewMeterData::pbViewClicked()
{
    const DbWait::Scope waiting(WaitWindow::operationName(QStringLiteral("查询"), this));   // one operation for the waiting user
    DbSession::ensureDefault();   // a session lost since the last action is replaced first
    // The cursor is saved so that both the success and the failure paths can restore it before any
    // message box appears.
    const QCursor previousCursor = cursor();
    setCursor(Qt::WaitCursor);
    showStatusMessage(QStringLiteral("正在查询……"));
    MeterViews::DataRequest request;
    request.meter = cbxMeterName->currentText();
    request.pattern = linePattern->text();
    request.useDates = chbDate->isChecked();
    request.date1 = dateEdit1->date();
    request.date2 = dateEdit2->date();
    QSqlQuery q(QSqlDatabase::database());
    const bool ok = MeterViews::execStatement(&q, MeterViews::dataStatement(request));
    if (ok)
        model->setQuery(q);
    else
        model->clear();
    // The model is set on the view again after every query, and the widths are recomputed, because
    // the columns can change with the chosen meter kind.
    tableView->setModel(model);
    tableTools->mySetColumnsWidth();
    setCursor(previousCursor);
    if (ok) {
        showStatusMessage(QStringLiteral("查询完成!"), 1000);
        return;
    }
    // The "querying" status text is cleared before the warning, so it does not stay on screen
    // after a failure.
    showStatusMessage(QString());
    MsgBox::warning(this, QStringLiteral("错误"), MeterViews::queryErrorText(q.lastError()));
}

void WgtViewMeterData::pbExitClicked()
{
    if (QWidget *p = parentWidget())
        p->close();
    else
        close();
}
