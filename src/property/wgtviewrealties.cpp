#include "property/wgtviewrealties.h"

#include "foundation/appstate.h"
#include "connection/dbsession.h"
#include "foundation/msgbox.h"
#include "foundation/myregexphelp.h"
#include "foundation/mysqlquerymodel.h"
#include "foundation/mytabletools.h"
#include "foundation/mytools.h"
#include "connection/sqlerrorkind.h"
#include "connection/sqlerrortext.h"
#include "connection/sqlnames.h"
#include "property/realtyfilters.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

namespace {

QStringList columnsOf(const QString &table)
{
    QStringList names;
    QSqlQuery q(QSqlDatabase::database());
    if (q.exec(QStringLiteral("SHOW COLUMNS FROM ") + sqlIdent(table)))
        while (q.next())
            names << q.value(0).toString();
    return names;
}

void statusMessage(const QString &text, int ms)
{
    if (mainStatusBar)
        mainStatusBar->showMessage(text, ms);
}

} // namespace

WgtViewRealties::WgtViewRealties(QWidget *parent) : QWidget(parent)
{
    tableView = new QTableView(this);
    tableView->setObjectName(QStringLiteral("tableView"));
    tableView->setAlternatingRowColors(true);

    realtyColumns = columnsOf(QStringLiteral("realty"));
    customerColumns = columnsOf(QStringLiteral("customer"));
    selectedFields << RealtyFilters::CodeColumn;

    auto fieldPanel = [this](const QStringList &columns, QList<QCheckBox *> *boxes) {
        auto *panel = new QFrame(this);
        panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
        auto *lay = new QVBoxLayout(panel);
        for (const QString &c : columns) {
            if (c == RealtyFilters::CodeColumn)
                continue;
            auto *box = new QCheckBox(c, panel);
            box->setObjectName(c);
            box->setChecked(true);
            lay->addWidget(box);
            *boxes << box;
            selectedFields << c;
            connect(box, SIGNAL(stateChanged(int)), this, SLOT(fieldsSelected(int)));
        }
        return panel;
    };
    QFrame *realtyPanel = fieldPanel(realtyColumns, &realtyFieldBoxes);
    QFrame *customerPanel = fieldPanel(customerColumns, &customerFieldBoxes);

    auto *row = new QHBoxLayout;
    QSqlQuery types(QSqlDatabase::database());
    if (types.exec(QStringLiteral("SELECT `房产类型`, `编码规则` FROM `realtype`"))) {
        while (types.next()) {
            const QString type = types.value(0).toString();
            auto *box = new QCheckBox(type, this);
            box->setObjectName(type);
            box->setChecked(true);
            row->addWidget(box);
            typeBoxes << box;
            connect(box, SIGNAL(stateChanged(int)), this, SLOT(typesSelected(int)));
        }
    }
    row->addSpacing(80);
    cbxField = new QComboBox(this);
    cbxField->setObjectName(QStringLiteral("cbxField"));
    cbxField->setEditable(true);
    cbxField->addItems({QStringLiteral("房产编号"), QStringLiteral("客户姓名"), QStringLiteral("电话号码"),
                        QStringLiteral("开户银行"), QStringLiteral("登记日期"), QStringLiteral("起费日期")});
    cbxField->setCurrentIndex(0);
    lineEdit = new QLineEdit(this);
    lineEdit->setObjectName(QStringLiteral("lineEdit"));
    lineEdit->setToolTip(QStringLiteral("支持模糊查询，请点击使用“帮助”"));
    pbView = new QPushButton(QStringLiteral("查  询(&V)"), this);
    pbView->setObjectName(QStringLiteral("pbView"));
    pbView->setMinimumWidth(100);
    pbView->setToolTip(QStringLiteral("可以通过客户姓名、电话号码、房产编号等进行查询"));
    pbHelp = new QPushButton(QStringLiteral("帮  助(&H)"), this);
    pbHelp->setObjectName(QStringLiteral("pbHelp"));
    pbExit = new QPushButton(QStringLiteral("退  出(&E)"), this);
    pbExit->setObjectName(QStringLiteral("pbExit"));
    row->addWidget(cbxField);
    row->addWidget(lineEdit);
    row->addWidget(pbView);
    row->addWidget(pbHelp);

    auto *grid = new QGridLayout(this);
    grid->addWidget(tableView, 0, 0, 2, 1);
    grid->addWidget(realtyPanel, 0, 1, Qt::AlignLeft);
    grid->addWidget(customerPanel, 1, 1, Qt::AlignLeft);
    grid->addWidget(pbExit, 2, 1, Qt::AlignLeft);
    grid->addLayout(row, 2, 0);
    grid->setColumnStretch(0, 1);

    tableTools = new MyTableTools(tableView, this, QStringLiteral("ViewRealties"));
    tableTools->printFontAction = false;
    tableTools->initTools();

    connect(pbView, SIGNAL(clicked()), this, SLOT(pbViewClicked()));
    connect(pbHelp, SIGNAL(clicked()), this, SLOT(pbHlepClicked()));
    connect(pbExit, SIGNAL(clicked()), this, SLOT(pbExitClicked()));
}

WgtViewRealties::~WgtViewRealties() = default;

void WgtViewRealties::pbExitClicked()
{
    if (parentWidget())
        parentWidget()->close();
    else
        close();
}

void WgtViewRealties::pbHlepClicked()
{
    auto *help = new MyRegExpHelp(nullptr);
    help->setAttribute(Qt::WA_DeleteOnClose);
    if (mainMdiArea)
        mainMdiArea->addSubWindow(help);
    help->show();
}

void WgtViewRealties::fieldsSelected(int state)
{
    if (sender())
        selectedFields = RealtyFilters::toggledFields(selectedFields, sender()->objectName(), state != 0);
}

void WgtViewRealties::typesSelected(int)
{
    QList<QPair<QString, bool>> boxes;
    for (QCheckBox *box : qAsConst(typeBoxes))
        boxes << qMakePair(box->text(), box->isChecked());
    typeFilter = RealtyFilters::typeFilterFor(boxes);
}

void WgtViewRealties::showResult(MySqlQueryModel *result)
{
    MySqlQueryModel *previous = resultModel;
    resultModel = result;
    tableView->setModel(result);
    delete previous;
}

void WgtViewRealties::pbViewClicked()
{
    DbSession::ensureDefault();   // a session lost since the last action is replaced first
    RealtyFilters::BrowserRequest request;
    request.realtyColumns = realtyColumns;
    request.customerColumns = customerColumns;
    request.selectedFields = selectedFields;
    request.typeFilter = typeFilter;
    request.searchColumn = cbxField->currentText();
    request.pattern = lineEdit->text();
    const RealtyFilters::Statement statement = RealtyFilters::browserStatement(request);
    if (!statement.ok) {
        showResult(new MySqlQueryModel(this));
        MsgBox::warning(this, QStringLiteral("错误"), statement.error, QMessageBox::Ok);
        return;
    }

    const QCursor previousCursor = cursor();
    setCursor(Qt::WaitCursor);
    statusMessage(QStringLiteral("正在查询……"), 0);
    QSqlQuery q(QSqlDatabase::database());
    bool ok = q.prepare(statement.sql);
    if (ok) {
        for (const QVariant &v : statement.values)
            q.addBindValue(v);
        ok = q.exec();
    }
    auto *result = new MySqlQueryModel(this);
    if (ok)
        result->setQuery(q);
    showResult(result);
    tableTools->mySetColumnsWidth();
    setCursor(previousCursor);
    if (ok) {
        statusMessage(QStringLiteral("查询OK"), 1000);
        return;
    }
    statusMessage(QString(), 0);
    const QSqlError error = q.lastError();
    const QString text = sqlErrorIsBadPattern(error)
        ? cbxField->currentText() + QStringLiteral("输入错误，请修改后再试！")
        : sqlErrorText(error);
    MsgBox::warning(this, QStringLiteral("错误"), text, QMessageBox::Ok);
}
