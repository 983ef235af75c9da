#include "reports/wgtviewfeeinfo.h"

#include "foundation/appstate.h"
#include "connection/dbsession.h"
#include "foundation/msgbox.h"
#include "foundation/mytabletools.h"
#include "foundation/waitwindow.h"
#include "reports/accountviewsql.h"
#include "reports/feeinfoquery.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTableWidget>

namespace {
const int MonthColumn = 4;   // column of month m is MonthColumn + m
const char *const Titles[] = {"房产编号", "客户姓名", "联系电话", "备用电话", "欠", "1月", "2月", "3月", "4月",
                               "5月", "6月", "7月", "8月", "9月", "10月", "11月", "12月"};
const int OwesRole = Qt::UserRole + 1;

QFrame *panel(QWidget *parent)
{
    auto *f = new QFrame(parent);
    f->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    return f;
}
} // namespace

WgtViewFeeInfo::WgtViewFeeInfo(QWidget *parent) : QWidget(parent)
{
    setupUi();
    tableTools = new MyTableTools(tableWidget, this, QStringLiteral("ViewFeeInfo"));
    tableTools->printFontAction = false;
    tableTools->allowPaste = false;
    tableTools->allowRemoveRow = false;
    tableTools->initTools();

    QStringList titles;
    for (const char *t : Titles)
        titles << QString::fromUtf8(t);
    tableWidget->setColumnCount(titles.size());
    tableWidget->setHorizontalHeaderLabels(titles);
    // Narrow month columns so that a whole year fits; widths the user saved win.
    tableWidget->setColumnWidth(MonthColumn, 36);
    for (int m = 1; m <= 12; ++m)
        tableWidget->setColumnWidth(MonthColumn + m, 44);
    tableTools->mySetColumnsWidth();

    QSqlQuery q(QSqlDatabase::database());
    QString error;
    if (AccountViewSql::exec(q, FeeInfoQuery::feeNames(), &error)) {
        while (q.next())
            cbxFeeName->addItem(q.value(0).toString());
    } else {
        MsgBox::critical(this, QStringLiteral("错误"), error);
    }

    connect(pbView, &QPushButton::clicked, this, &WgtViewFeeInfo::pbViewClicked);
    connect(pbExit, &QPushButton::clicked, this, &WgtViewFeeInfo::pbExitClicked);
    connect(cbxFeeName, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &WgtViewFeeInfo::cbxFeeChanged);
    connect(chbNormal, &QCheckBox::stateChanged, this, &WgtViewFeeInfo::chbChanged);
    connect(chbQF, &QCheckBox::stateChanged, this, &WgtViewFeeInfo::chbChanged);
}

WgtViewFeeInfo::~WgtViewFeeInfo() = default;

void WgtViewFeeInfo::setupUi()
{
    auto *yearFrame = panel(this);
    sbxYear = new QSpinBox(yearFrame);
    sbxYear->setRange(2010, 2050);
    sbxYear->setValue(workDate.year());
    auto *yl = new QHBoxLayout(yearFrame);
    yl->addWidget(new QLabel(QStringLiteral("年度"), yearFrame));
    yl->addWidget(sbxYear);

    cbxFeeName = new QComboBox(this);
    cbxFeeName->setObjectName(QStringLiteral("cbxFeeName"));
    cbxFeeName->setMinimumWidth(100);

    auto *chbFrame = panel(this);
    chbNormal = new QCheckBox(QStringLiteral("正常"), chbFrame);
    chbNormal->setObjectName(QStringLiteral("chbNormal"));
    chbNormal->setChecked(true);
    chbQF = new QCheckBox(QStringLiteral("欠费"), chbFrame);
    chbQF->setObjectName(QStringLiteral("chbQF"));
    chbQF->setChecked(true);
    auto *cl = new QHBoxLayout(chbFrame);
    cl->addWidget(chbNormal);
    cl->addWidget(chbQF);

    auto *patternFrame = panel(this);
    lineEdit = new QLineEdit(patternFrame);
    lineEdit->setMinimumWidth(110);
    auto *pl = new QHBoxLayout(patternFrame);
    pl->addWidget(new QLabel(QStringLiteral("房号模板"), patternFrame));
    pl->addWidget(lineEdit);

    pbView = new QPushButton(QStringLiteral("查  询(&V)"), this);
    pbView->setObjectName(QStringLiteral("pbView"));
    pbExit = new QPushButton(QStringLiteral("退  出(&E)"), this);
    pbExit->setObjectName(QStringLiteral("pbExit"));
    tableWidget = new QTableWidget(this);
    tableWidget->setAlternatingRowColors(true);
    tableWidget->setEditTriggers(QAbstractItemView::NoEditTriggers);

    auto *note = new QLabel(QStringLiteral(
        "  说明：只概览年度发生的常规收费项目，代收和临时收取不包括。按表计费时，数字为当月已收费用金额，"
        "单元注释为收取流水号，“欠”列显示灯图标，表示欠费，并注释累欠信息。按面积、户计费时，X欠费,o不欠,"
        "●收取信息（鼠标放上两秒弹出）。"), this);
    note->setWordWrap(true);
    note->setEnabled(false);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(patternFrame);
    bottom->addWidget(yearFrame);
    bottom->addWidget(chbFrame);
    bottom->addSpacing(10);
    bottom->addWidget(cbxFeeName);
    bottom->addSpacing(10);
    bottom->addWidget(pbView, 5);
    bottom->addWidget(pbExit, 5);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tableWidget);
    layout->addWidget(note);
    layout->addLayout(bottom);
}

QTableWidgetItem *WgtViewFeeInfo::newFeeInfoItem(int column, bool centred) const
{
    auto *item = new QTableWidgetItem;
    if (column > MonthColumn)
        item->setTextAlignment(centred ? Qt::AlignCenter : int(Qt::AlignRight | Qt::AlignVCenter));
    return item;
}

void WgtViewFeeInfo::addFeeInfoRow(int row, bool centred)
{
    tableWidget->insertRow(row);
    for (int c = 0; c < tableWidget->columnCount(); ++c)
        tableWidget->setItem(row, c, newFeeInfoItem(c, centred));
}

void WgtViewFeeInfo::pbExitClicked()
{
    if (QWidget *p = parentWidget())
        p->close();
    else
        close();
}

void WgtViewFeeInfo::pbViewClicked()
{
    const DbWait::Scope waiting(WaitWindow::operationName(QStringLiteral("查询"), this));   // one operation for the waiting user
    DbSession::ensureDefault();   // a session lost since the last action is replaced first
    if (cbxFeeName->currentIndex() < 0 || (!chbNormal->isChecked() && !chbQF->isChecked()))
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (mainStatusBar)
        mainStatusBar->showMessage(QStringLiteral("正在查询……"), 0);
    tableWidget->setRowCount(0);
    const int year = sbxYear->value();
    QSqlQuery q(QSqlDatabase::database());
    QString error;
    const bool ok = AccountViewSql::exec(q, FeeInfoQuery::grid(cbxFeeName->currentText(), year, lineEdit->text()), &error);
    const QIcon lamp(QStringLiteral(":/image/lamp.ico"));
    // Every row is made in full before the grid takes the rows at once: a grid that grows row
    // by row, cell by cell, has its view and headers follow every change.
    const int columns = tableWidget->columnCount();
    QVector<QTableWidgetItem *> items;
    while (ok && q.next()) {
        const int first = items.size();
        for (int c = 0; c < columns; ++c)
            items << newFeeInfoItem(c, true);
        for (int c = 0; c < 4; ++c)
            items.at(first + c)->setText(q.value(c).toString());
        const FeeInfoQuery::Row marks = FeeInfoQuery::row(year, q.value(4).toInt(), q.value(5).toInt(),
                                                          workDate, q.value(6).toString());
        for (int m = 1; m <= 12; ++m) {
            QTableWidgetItem *item = items.at(first + MonthColumn + m);
            const FeeInfoQuery::Mark mark = marks.marks[m - 1];
            item->setText(marks.starts[m - 1] ? QStringLiteral("■") : FeeInfoQuery::markText(mark));
            if (mark == FeeInfoQuery::Mark::Paid)
                item->setForeground(QColor(Qt::darkGreen));
            else if (mark == FeeInfoQuery::Mark::Owed)
                item->setForeground(QColor(Qt::red));
            if (marks.starts[m - 1])
                item->setToolTip(marks.tips[m - 1]);
        }
        QTableWidgetItem *owes = items.at(first + MonthColumn);
        owes->setData(OwesRole, marks.owes);
        if (marks.owes)
            owes->setIcon(lamp);
    }
    const int rows = columns > 0 ? items.size() / columns : 0;
    tableWidget->setRowCount(rows);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            tableWidget->setItem(r, c, items.at(r * columns + c));
    chbChanged();
    tableWidget->scrollToTop();
    QApplication::restoreOverrideCursor();
    if (ok) {
        if (mainStatusBar)
            mainStatusBar->showMessage(QStringLiteral("查询完成!"), 1000);
    } else {
        if (mainStatusBar)
            mainStatusBar->clearMessage();
        MsgBox::critical(this, QStringLiteral("错误"), error);
    }
}

void WgtViewFeeInfo::cbxFeeChanged()
{
    tableWidget->setRowCount(0);
}

void WgtViewFeeInfo::chbChanged()
{
    if (tableWidget->rowCount() == 0)
        return;
    const bool normal = chbNormal->isChecked();
    const bool owing = chbQF->isChecked();
    int number = 0;
    for (int r = 0; r < tableWidget->rowCount(); ++r) {
        const bool owes = tableWidget->item(r, MonthColumn)->data(OwesRole).toBool();
        const bool show = (owes && owing) || (!owes && normal);
        // Only what changes: every call makes the view and its headers follow.
        if (tableWidget->isRowHidden(r) == show)
            tableWidget->setRowHidden(r, !show);
        const QString text = show ? QString::number(++number) : QString();
        if (QTableWidgetItem *header = tableWidget->verticalHeaderItem(r)) {
            if (header->text() != text)
                header->setText(text);
        } else {
            tableWidget->setVerticalHeaderItem(r, new QTableWidgetItem(text));
        }
    }
    tableWidget->scrollToBottom();
}
