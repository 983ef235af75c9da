/*
 * Shows the current site's `variable` rows, name and value in 序号 order, in a read-only table with
 * no headers. The table is filled once, in the constructor, and only when a site database is set.
 * A failed read leaves the table empty and puts the translated error in the status line for five
 * seconds. OK closes the enclosing window if there is one, otherwise this widget.
 */
#include "admin/wgtaboutsite.h"

#include "foundation/appstate.h"
#include "foundation/heldrowsmodel.h"
#include "connection/sqlerrortext.h"
#include "connection/sqlnames.h"
#include "foundation/statusline.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

QString WgtAboutSite::settingsQuery(const QString &database)
{
    // sqlIdent builds the qualified `variable` table name for the given database, so the same
    // statement serves any site database passed in.
    return QStringLiteral("SELECT `变量名`,`变量值` FROM %1 ORDER BY `序号`")
        .arg(sqlIdent(database, QStringLiteral("variable")));
}

WgtAboutSite::WgtAboutSite(QWidget *parent)
    : QWidget(parent)
{
    // The model holds the rows it read, so the table does not go back to the database after
    // construction.
    model = new HeldRowsModel(this);   // read once, held
    tableView = new QTableView(this);
    tableView->setObjectName(QStringLiteral("tableView"));
    tableView->setModel(model);
    tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableView->horizontalHeader()->hide();
    tableView->verticalHeader()->hide();
    // With both headers hidden, the value column stretches to the view's right edge while the name
    // column keeps the fixed width set below.
    tableView->horizontalHeader()->setStretchLastSection(true);
    tableView->setMinimumSize(600, 280);

    auto *pbOk = new QPushButton(QStringLiteral("&OK"), this);
    pbOk->setObjectName(QStringLiteral("pbOk"));
    connect(pbOk, &QPushButton::clicked, this, &WgtAboutSite::pbOkClicked);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tableView);
    auto *row = new QHBoxLayout;
    row->addStretch(3);
    row->addWidget(pbOk, 8);
    layout->addLayout(row);

    // Without a current site there is nothing to list.
    if (!siteDb.isEmpty()) {
        model->setQuery(settingsQuery(siteDb));
        if (model->lastError().isValid())
            showStatusMessage(QStringLiteral("读取小区设置失败：") + sqlErrorText(model->lastError()), 5000);
    }
    // The width is set after the query so that it applies to the columns the query produced, with
    // names at 150 pixels and values taking the rest.
    tableView->setColumnWidth(0, 150);
}

void WgtAboutSite::pbOkClicked()
{
    // When the widget is embedded, closing the parent closes the whole window rather than leaving
    // an empty frame.
    if (parentWidget())
        parentWidget()->close();
    else
        close();
}
