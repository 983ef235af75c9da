#include "shell/tableeditors.h"

#include "foundation/dbtools.h"
#include "foundation/myeditdatatable.h"
#include "foundation/myitemdelegatecombobox.h"
#include "foundation/mysqltablemodel.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableView>

namespace {
QStringList firstColumn(const QString &sql)
{
    QStringList values;
    QSqlQuery q(QSqlDatabase::database());
    if (!q.exec(sql))
        return values;   // an empty choice list, no message
    while (q.next())
        values << q.value(0).toString();
    return values;
}
} // namespace

QMap<QString, QString> fixDataToolTables(int rank, bool hasPauseList)
{
    const bool editable = rank % 100 <= 2;
    const QString readOnly = QStringLiteral("(只读）");
    auto caption = [&](const char *text) {
        const QString c = QString::fromUtf8(text);
        return editable ? c : c + readOnly;
    };
    QMap<QString, QString> tables;
    tables.insert(caption("客户信息"), QStringLiteral("customer"));
    tables.insert(caption("仪表余额"), QStringLiteral("meterbalance"));
    tables.insert(caption("仪表信息"), QStringLiteral("meter"));
    tables.insert(caption("预存费用"), QStringLiteral("precharge"));
    tables.insert(caption("押金数据"), QStringLiteral("deposit"));
    tables.insert(caption("房产信息"), QStringLiteral("realty"));
    tables.insert(caption("历史账单"), QStringLiteral("feelist"));
    tables.insert(QStringLiteral("现金台账") + readOnly, QStringLiteral("money"));
    if (hasPauseList)
        tables.insert(QStringLiteral("暂停记录"), QStringLiteral("pauselist"));
    return tables;
}

MyEditDataTable *createRealTypeEditor(QWidget *parent)
{
    auto *editor = new MyEditDataTable(parent, false, true);
    editor->deleteNote = QStringLiteral(
        "   非常重要！将同步删除对应类型的所有费率和房产，以及客户信息、仪表、费用清单和收款记录，要慎重,再慎重！\n"
        "   删除之前，建议备份数据。若想备份，请先放弃，备份后再行运行！！\n");
    const QString hint = QStringLiteral(" 注：") + columnNote(QStringLiteral("realtype"), QStringLiteral("编码规则"))
                       + columnNote(QStringLiteral("realtype"), QStringLiteral("楼层节位"));
    editor->labFilterFiledname->hide();
    editor->lineEditFilter->hide();
    editor->labHint->setText(hint);
    editor->labHint->setWordWrap(true);
    editor->labHint->show();
    editor->chbZero->hide();
    editor->setTable(QStringLiteral("realtype"), -1, 0);
    editor->tableView->setColumnWidth(0, 80);
    editor->tableView->setColumnWidth(1, 180);
    return editor;
}

MyEditDataTable *createInexpensiveEditor(QWidget *parent)
{
    auto *editor = new MyEditDataTable(parent, false, true);
    editor->labHint->show();
    editor->labHint->setWordWrap(true);
    editor->labHint->setText(QStringLiteral("说明：") + columnNote(QStringLiteral("inexpensive"), QStringLiteral("优惠活动"))
                             + columnNote(QStringLiteral("inexpensive"), QStringLiteral("显示方式")));
    editor->chbZero->hide();
    editor->labFilterFiledname->hide();
    editor->lineEditFilter->hide();
    editor->setTable(QStringLiteral("inexpensive"), -1, 0);
    if (!editor->model)
        return editor;   // not read (the window has said why)

    // Regular fees that are not billed by meter.
    auto *fees = new MyItemDelegateComboBox(editor, false);
    fees->items = firstColumn(QStringLiteral("SELECT `费用名称` FROM feetype WHERE `计费方式` != '仪表' AND `费用性质` = '常规'"));
    const int feeColumn = editor->model->fieldIndex(QStringLiteral("费用名称"));
    if (feeColumn >= 0) {
        editor->tableView->setItemDelegateForColumn(feeColumn, fees);
        editor->tableView->setColumnWidth(feeColumn, 180);
    }
    // Several property types at once.
    auto *types = new MyItemDelegateComboBox(editor, true);
    types->items = firstColumn(QStringLiteral("SELECT `房产类型` FROM realtype"));
    types->nullable = true;
    const int typeColumn = editor->model->fieldIndex(QStringLiteral("适用房型"));
    if (typeColumn >= 0) {
        editor->tableView->setItemDelegateForColumn(typeColumn, types);
        editor->tableView->setColumnWidth(typeColumn, 300);
    }
    const int showColumn = editor->model->fieldIndex(QStringLiteral("显示方式"));
    if (showColumn >= 0)
        editor->tableView->setColumnWidth(showColumn, 70);
    const int onColumn = editor->model->fieldIndex(QStringLiteral("启用"));
    if (onColumn >= 0)
        editor->tableView->setColumnWidth(onColumn, 50);
    return editor;
}

MyEditMoreDataTable *createFixDataTool(QWidget *parent, int rank, bool hasPauseList)
{
    auto *editor = new MyEditMoreDataTable(parent, true);
    editor->labHint->setText(QStringLiteral("说明：注意金额单位为分。"));
    editor->labHint->show();
    editor->chbZero->hide();
    editor->filterOperator = QStringLiteral("RLIKE");
    const QString tip = QStringLiteral("房号模板，模板格式请参考“浏览业务台账”中的帮助");
    editor->labFilterFiledname->setText(QStringLiteral("房产编号"));
    editor->labFilterFiledname->setToolTip(tip);
    editor->labFilterFiledname->show();
    editor->lineEditFilter->setMaximumWidth(120);
    editor->lineEditFilter->setToolTip(tip);
    editor->lineEditFilter->show();
    editor->barLayout->insertStretch(2, 1);
    editor->tables = fixDataToolTables(rank, hasPauseList);
    editor->createTableRadios();
    return editor;
}
