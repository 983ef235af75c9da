/*
 * Counts the collection progress of the site's regular fees on a chosen date. The constructor
 * fills a check tree once from the site: fees with their meter name and rated property types, and
 * property types with their number of properties. Each 统计 turns the checked items into meter and
 * non-meter fee lists plus a type filter. It then builds one counting statement, whose side for
 * each fee comes from the shape read at opening, and files each result row under its meter or fee
 * name. The table is refilled with one row per checked fee, showing household targets and done
 * counts, amounts billed and collected, and the share done. Without a selected site, both the
 * constructor and 统计 stop with a message.
 */
#include "reports/wgtviewprogress.h"

#include "foundation/appstate.h"
#include "connection/dbsession.h"
#include "foundation/money.h"
#include "foundation/msgbox.h"
#include "foundation/mydelegate_table_progress.h"
#include "foundation/mytreewidget.h"
#include "foundation/waitwindow.h"
#include "reports/accountviewsql.h"
#include "reports/progressquery.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDateEdit>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTableWidget>

namespace {
// What the tree's items keep besides their texts: a type's properties, a fee's types with a rate.
constexpr int PropertiesRole = Qt::UserRole + 1;
// Same value as PropertiesRole. They never meet, because this one is set only on fee items and
// that one only on property-type items.
constexpr int RatedTypesRole = Qt::UserRole + 1;
// One result row of the counting statement, kept per meter or per fee name until the table is
// filled.
struct FeeCounts {
    ProgressQuery::Counts households;
    bool hasBilled = false, hasCharged = false;   // false: the amount's cell stays empty
    // Amounts are in cents and are turned into yuan text only when shown.
    qint64 billed = 0, charged = 0;
};
} // namespace

WgtViewProgress::WgtViewProgress(QWidget *parent) : QWidget(parent)
{
    setupUi();
    // A session lost since the last action is replaced before the view's own query runs
    // (connected first, so it runs first).
    connect(pbView, &QPushButton::clicked, this, [] { DbSession::ensureDefault(); });
    connect(pbView, &QPushButton::clicked, this, &WgtViewProgress::pbViewClicked);
    connect(pbExit, &QPushButton::clicked, this, &WgtViewProgress::pbExitClicked);
    // Returning here leaves only the two root items in the tree; a later 统计 stops at its own site
    // check.
    if (siteDb.isEmpty()) {
        // Without a site there are no fees to list and nothing to count.
        MsgBox::critical(this, QStringLiteral("错误"), noSiteMessage());
        return;
    }
    QString error;
    QSqlQuery q(QSqlDatabase::database());
    if (AccountViewSql::exec(q, ProgressQuery::feeNames(siteDb), &error)) {
        while (q.next()) {
            // Column 0 is the fee name shown and column 1 its meter. An empty meter marks a fee
            // not charged by meter, and such fees are dropped when counting by amount.
            auto *item = new QTreeWidgetItem(allFeesItem, {q.value(0).toString()});
            item->setData(0, Qt::UserRole, q.value(1).toString());
            item->setCheckState(0, Qt::Checked);
        }
    }
    // Each later read runs only while no earlier one has reported an error, so one failure gives
    // one message.
    if (error.isEmpty() && AccountViewSql::exec(q, ProgressQuery::typeNames(siteDb), &error)) {
        while (q.next()) {
            auto *item = new QTreeWidgetItem(allTypesItem, {q.value(0).toString()});
            // The number of properties of the type, read back at each count to build the site
            // shape.
            item->setData(0, PropertiesRole, q.value(1).toLongLong());
            item->setCheckState(0, Qt::Checked);
        }
    }
    // The types with a rate of each fee (with the properties of each type, only to bound what the
    // count reads to choose its side).
    if (error.isEmpty() && AccountViewSql::exec(q, ProgressQuery::ratedTypes(siteDb), &error)) {
        // Rows are (fee, type) pairs grouped by fee: (F, A) and (F, B) give F → [A, B]. A fee with
        // no row gets an empty list from value().
        QMap<QString, QStringList> rated;
        while (q.next())
            rated[q.value(0).toString()] << q.value(1).toString();
        for (int i = 0; i < allFeesItem->childCount(); ++i)
            allFeesItem->child(i)->setData(0, RatedTypesRole, rated.value(allFeesItem->child(i)->text(0)));
    }
    if (!error.isEmpty())
        MsgBox::critical(this, QStringLiteral("错误"), error);
    myTreeWgt->expandAll();
}

QString WgtViewProgress::noSiteMessage()
{
    return QStringLiteral("当前没有选择小区，不能统计收费进度。请先选择小区。");
}

WgtViewProgress::~WgtViewProgress() = default;

void WgtViewProgress::setupUi()
{
    myTreeWgt = new MyTreeWidget(this);
    myTreeWgt->setObjectName(QStringLiteral("myTreeWgt"));
    myTreeWgt->setHeaderHidden(true);
    allFeesItem = new QTreeWidgetItem(myTreeWgt, {QStringLiteral("所有费用")});
    allFeesItem->setCheckState(0, Qt::Checked);
    allTypesItem = new QTreeWidgetItem(myTreeWgt, {QStringLiteral("所有房产")});
    allTypesItem->setCheckState(0, Qt::Checked);

    auto *radios = new QFrame(this);
    radios->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    radio1 = new QRadioButton(QStringLiteral("按户数"), radios);
    radio1->setObjectName(QStringLiteral("radio1"));
    radio1->setChecked(true);
    radio2 = new QRadioButton(QStringLiteral("按金额"), radios);
    radio2->setObjectName(QStringLiteral("radio2"));
    auto *rl = new QHBoxLayout(radios);
    rl->addWidget(radio1);
    rl->addWidget(radio2);
    auto *note = new QLabel(QStringLiteral("  说明：按金额只用于按表计费项目。"), this);
    note->setWordWrap(true);
    note->setEnabled(false);
    auto *left = new QVBoxLayout;
    left->addWidget(myTreeWgt, 7);
    left->addSpacing(10);
    left->addWidget(radios);
    left->addWidget(note);

    tableWgt = new QTableWidget(0, 7, this);
    tableWgt->setObjectName(QStringLiteral("tableWgt"));
    tableWgt->setHorizontalHeaderLabels({QStringLiteral("费用名称"), QStringLiteral("目标户数"),
                                         QStringLiteral("目标金额"), QStringLiteral("完成户数"),
                                         QStringLiteral("完成金额"), QStringLiteral("进度(%)"),
                                         QStringLiteral("进度条")});
    tableWgt->setAlternatingRowColors(true);
    tableWgt->horizontalHeader()->setStretchLastSection(true);
    // The percentage column is hidden. Its number also goes into column 6 as display data, and the
    // delegate built for column 6 draws it.
    tableWgt->setColumnHidden(5, true);
    tableWgt->verticalHeader()->hide();
    tableWgt->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableWgt->setItemDelegate(new MyDelegate_Table_Progress(this, 6));

    auto *top = new QHBoxLayout;
    top->addLayout(left, 1);
    top->addWidget(tableWgt, 6);

    dateEdit = new QDateEdit(QDate::currentDate(), this);
    dateEdit->setObjectName(QStringLiteral("dateEdit"));
    dateEdit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    dateEdit->setCalendarPopup(true);
    pbView = new QPushButton(QStringLiteral("统计(&T"), this);
    pbView->setObjectName(QStringLiteral("pbView"));
    pbExit = new QPushButton(QStringLiteral("退出(&E"), this);
    pbExit->setObjectName(QStringLiteral("pbExit"));
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(dateEdit);
    bottom->addSpacing(40);
    bottom->addWidget(pbView, 1);
    bottom->addWidget(pbExit, 1);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(bottom);
}

void WgtViewProgress::tableWgtInsertRow(int row)
{
    // Every cell gets an item, so the filling code can call item(row, c)->setText without null
    // checks. Only the name column keeps the default alignment.
    tableWgt->insertRow(row);
    for (int c = 0; c < tableWgt->columnCount(); ++c) {
        auto *item = new QTableWidgetItem;
        if (c > 0)
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        tableWgt->setItem(row, c, item);
    }
}

void WgtViewProgress::pbExitClicked()
{
    if (QWidget *p = parentWidget())
        p->close();
    else
        close();
}

void WgtViewProgress::pbViewClicked()
{
    const DbWait::Scope waiting(WaitWindow::operationName(QStringLiteral("查询"), this));   // one operation for the waiting user
    // The table is cleared before the site check, so a refused count also leaves it empty.
    tableWgt->setRowCount(0);
    if (siteDb.isEmpty()) {
        MsgBox::critical(this, QStringLiteral("错误"), noSiteMessage());
        return;
    }
    typeList.clear();
    // allTypes ends true only when no type is unchecked, which includes a site that lists no types
    // at all.
    allTypes = true;
    for (int i = 0; i < allTypesItem->childCount(); ++i) {
        QTreeWidgetItem *child = allTypesItem->child(i);
        if (child->checkState(0) == Qt::Checked)
            typeList << child->text(0);
        else
            allTypes = false;
    }
    const bool byAmount = radio2->isChecked();
    const QDate date = dateEdit->date();
    // The pairs keep tree order for the rows. meters and others are the lists the statement
    // filters on: meter fees by meter name, and the rest by fee name.
    QList<QPair<QString, QString>> fees;   // fee, meter, in tree order
    QStringList meters, others;
    for (int i = 0; i < allFeesItem->childCount(); ++i) {
        QTreeWidgetItem *child = allFeesItem->child(i);
        if (child->checkState(0) != Qt::Checked)
            continue;
        const QString fee = child->text(0);
        const QString meter = child->data(0, Qt::UserRole).toString();
        // When counting by amount only meter fees remain, since only they have amounts.
        if (byAmount && meter.isEmpty())
            continue;
        fees.append({fee, meter});
        if (meter.isEmpty())
            others << fee;
        else
            meters << meter;
    }

    QApplication::setOverrideCursor(Qt::WaitCursor);
    QMap<QString, FeeCounts> byMeter, byFee;
    QString error;
    QSqlQuery q(QSqlDatabase::database());
    // False only when types are listed and none is checked; non-meter fees then get no household
    // target.
    const bool typesChosen = allTypes || !typeList.isEmpty();
    // Each fee's side to read, from the site's shape as the window read it when it opened (the
    // statement itself counts the charges that reach the date, as far as they could choose).
    ProgressQuery::SiteShape shape;
    for (int i = 0; i < allTypesItem->childCount(); ++i)
        shape.properties.insert(allTypesItem->child(i)->text(0), allTypesItem->child(i)->data(0, PropertiesRole).toLongLong());
    for (int i = 0; i < allFeesItem->childCount(); ++i)
        for (const QString &type : allFeesItem->child(i)->data(0, RatedTypesRole).toStringList())
            shape.rated.insert(allFeesItem->child(i)->text(0), type);
    // The side choice is worked out here from the shape, the non-meter fees and the type filter,
    // and then passed into the statement.
    const SqlStatement counts = ProgressQuery::counts(siteDb, meters, others, date, allTypes, typeList,
                                                      ProgressQuery::sideChoice(shape, others, allTypes, typeList));
    // An empty statement is not run. Both maps then stay empty, and every fee row falls back to a
    // default FeeCounts.
    if (!counts.sql.isEmpty() && AccountViewSql::exec(q, counts, &error)) {
        while (q.next()) {
            // Column 0 gives the kind. A value of 0 files the row under its meter name, anything
            // else under its fee name, matching the lookups below.
            FeeCounts &c = (q.value(0).toInt() == 0 ? byMeter : byFee)[q.value(1).toString()];
            c.households.target = q.value(2).toLongLong();
            c.households.done = q.value(3).toLongLong();
            // A NULL amount leaves the flag false, so its cell stays empty instead of showing
            // zero.
            c.hasBilled = !q.isNull(4);
            c.billed = q.value(4).toLongLong();
            c.hasCharged = !q.isNull(5);
            c.charged = q.value(5).toLongLong();
        }
    }
    // The cursor is restored before the error box. On error the table stays empty, because rows
    // are added only after this check.
    QApplication::restoreOverrideCursor();
    if (!error.isEmpty()) {
        MsgBox::critical(this, QStringLiteral("错误"), error);
        return;
    }

    for (const auto &fee : fees) {
        // Inserting at row 0 reverses tree order: fees A, B, C appear as C, B, A.
        tableWgtInsertRow(0);
        tableWgt->item(0, 0)->setText(fee.first);
        FeeCounts c;
        if (!fee.second.isEmpty()) {
            c = byMeter.value(fee.second);
            // Meter fees always show household counts; non-meter fees show them only when some
            // type is chosen.
            c.households.hasTarget = true;
        } else {
            c = byFee.value(fee.first);
            c.households.hasTarget = typesChosen;
        }
        if (c.households.hasTarget) {
            tableWgt->item(0, 1)->setText(QString::number(c.households.target));
            tableWgt->item(0, 3)->setText(QString::number(c.households.done));
        }
        if (c.hasBilled)
            tableWgt->item(0, 2)->setText(centsToYuanText(c.billed));
        if (c.hasCharged)
            tableWgt->item(0, 4)->setText(centsToYuanText(c.charged));
        ProgressQuery::Counts share = c.households;
        // By amount, the share compares collected cents with billed cents, and is offered only
        // where a billed amount was read.
        if (byAmount) {
            share.hasTarget = c.hasBilled;
            share.target = c.billed;
            share.done = c.charged;
        }
        double percent = 0;
        // percentage decides whether a share can be shown; when it returns false, both columns
        // stay empty.
        if (ProgressQuery::percentage(share, &percent)) {
            tableWgt->item(0, 5)->setText(QString::number(percent, 'f', 2));
            tableWgt->item(0, 6)->setData(Qt::DisplayRole, percent);
        }
    }
}
