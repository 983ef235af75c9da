/*
 * Builds a report window with a table on the left (a QTableView, or a read-only QTableWidget) and,
 * on the right, a pattern field with a help button, plus view, sum and exit buttons. The view and
 * sum buttons call the slots pbViewClicked and pbSumClicked through runReport(). runReport() opens
 * a wait scope and replaces a lost default session first. The pattern text becomes an RLIKE
 * condition anchored at the start, with the pattern bound as a value.
 */
#include "foundation/frmview.h"

#include "foundation/appstate.h"
#include "connection/dbsession.h"
#include "connection/dbwait.h"
#include "foundation/myregexphelp.h"
#include "connection/sqlnames.h"
#include "foundation/waitwindow.h"

#include <QBoxLayout>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QTableWidget>

FrmView::FrmView(bool useTableView, QWidget *parent) : QWidget(parent)
{
    leftLayout = new QVBoxLayout;
    // Only one of the two table kinds is made, so code using this view must use the one that
    // matches useTableView.
    if (useTableView) {
        tableView = new QTableView(this);
        tableView->setObjectName(QStringLiteral("tableView"));
        tableView->setAlternatingRowColors(true);
        leftLayout->addWidget(tableView);
    } else {
        tableWidget = new QTableWidget(this);
        tableWidget->setObjectName(QStringLiteral("tableWidget"));
        tableWidget->setAlternatingRowColors(true);
        tableWidget->setEditTriggers(QAbstractItemView::NoEditTriggers);
        leftLayout->addWidget(tableWidget);
    }

    labPattern = new QLabel(QStringLiteral("房号模板："), this);
    lineEdit = new QLineEdit(this);
    lineEdit->setObjectName(QStringLiteral("lineEdit"));
    pbHelp = new QPushButton(this);
    pbHelp->setObjectName(QStringLiteral("pbHelp"));
    const QString iconPath = QStringLiteral(":/image/help.png");
    // Falls back to the style's standard help icon when the resource image is not built in.
    pbHelp->setIcon(QFile::exists(iconPath) ? QIcon(iconPath)
                                            : style()->standardIcon(QStyle::SP_DialogHelpButton));
    pbHelp->setFixedWidth(25);
    auto *patternRow = new QHBoxLayout;
    patternRow->addWidget(lineEdit, 1);
    patternRow->addWidget(pbHelp, 0);

    pbView = new QPushButton(QStringLiteral("查  询(&V)"), this);
    pbView->setObjectName(QStringLiteral("pbView"));
    pbSum = new QPushButton(QStringLiteral("统  计(&T)"), this);
    pbSum->setObjectName(QStringLiteral("pbSum"));
    auto *pbExit = new QPushButton(QStringLiteral("退  出(&E)"), this);
    pbExit->setObjectName(QStringLiteral("pbExit"));

    myLayPB = new QVBoxLayout;
    myLayPB->setObjectName(QStringLiteral("myLayPB"));
    myLayPB->addWidget(labPattern);
    myLayPB->addLayout(patternRow);
    myLayPB->addStretch(1);
    myLayPB->addWidget(pbView);
    myLayPB->addStretch(1);
    myLayPB->addWidget(pbSum);
    myLayPB->addStretch(1);
    myLayPB->addWidget(pbExit);

    auto *layout = new QHBoxLayout(this);
    layout->addLayout(leftLayout, 6);
    layout->addLayout(myLayPB, 1);

    connect(pbExit, &QPushButton::clicked, this, &FrmView::pbExitClicked);
    connect(pbView, &QPushButton::clicked, this, [this] { runReport(QStringLiteral("查询"), &FrmView::pbViewClicked); });
    connect(pbSum, &QPushButton::clicked, this, [this] { runReport(QStringLiteral("统计"), &FrmView::pbSumClicked); });
    connect(pbHelp, &QPushButton::clicked, this, &FrmView::pbHlepClicked);
}

FrmView::~FrmView() = default;

// The member-function pointer lets both buttons share the same wait scope and session check; the
// scope lasts until the slot returns.
void FrmView::runReport(const QString &action, void (FrmView::*slot)())
{
    // One operation for the waiting user, named after the view. A session lost since the last
    // action is replaced before the view's own query runs.
    const DbWait::Scope waiting(WaitWindow::operationName(action, this));
    DbSession::ensureDefault();
    (this->*slot)();
}

bool FrmView::hasPattern() const
{
    return !lineEdit->text().isEmpty();
}

QString FrmView::patternCondition(const QString &column) const
{
    if (!hasPattern())
        return QString();
    // Only the placeholder goes into the condition text. The caller must bind patternValue()
    // exactly when this text is non-empty.
    return sqlIdent(column) + QStringLiteral(" RLIKE ?");
}

QString FrmView::patternValue() const
{
    // The caret anchors the regular expression at the start, so a pattern 12 matches 1201 but not
    // 312.
    return QLatin1Char('^') + lineEdit->text();
}

void FrmView::pbExitClicked()
{
    // Closes the widget holding this view when there is one, else the view itself.
    if (QWidget *p = parentWidget())
        p->close();
    else
        close();
}

void FrmView::pbHlepClicked()
{
    auto *help = new MyRegExpHelp(nullptr);
    // Inside an MDI area the help becomes a subwindow; without one it deletes itself when closed.
    if (mainMdiArea) {
        mainMdiArea->addSubWindow(help);
    } else {
        help->setAttribute(Qt::WA_DeleteOnClose);
    }
    help->show();
}
