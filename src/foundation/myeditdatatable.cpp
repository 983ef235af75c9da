/*
 * Builds an editing frame around a QTableView bound to an EditTableModel: a filter line, a
 * zero-display checkbox and append, insert, delete, save, cancel and exit buttons beside or below
 * the table. setTable reads a table's schema, picks column delegates and new-row defaults, and
 * selects rows through the filter. Edits stay pending in the model until save submits them all in
 * one transaction, or cancel reverts them. Every action that would drop pending edits first asks
 * through confirmPendingEdits. MyEditMoreDataTable adds radio buttons that switch between several
 * tables.
 */
#include "foundation/myeditdatatable.h"
#include "connection/transactionrunner.h"

#include "connection/dbsession.h"
#include "foundation/edittablemodel.h"
#include "foundation/msgbox.h"
#include "foundation/myitemdelegatecombobox.h"
#include "foundation/myitemdelegatedate.h"
#include "foundation/mytools.h"
#include "connection/sqlerrortext.h"
#include "connection/sqlerrorkind.h"
#include "connection/sqlnames.h"
#include "foundation/waitwindow.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPersistentModelIndex>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSqlError>
#include <QTableView>

namespace {

// Fixed texts for the two refusals that pbSaveClicked recognises; other errors use the general
// translation.
const QString kForeignKeyFailure = QStringLiteral("有其它数据与该数据相对应，操作失败");
const QString kDuplicateFailure = QStringLiteral("关键数据项目已存在，操作失败！");

QPushButton *makeButton(QWidget *parent, const char *name, const QString &caption)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    // autoDefault lets Enter press whichever of these buttons has the focus.
    b->setAutoDefault(true);
    return b;
}

// A foreign key refused a delete or update because rows still refer to the row (a missing
// referenced row, 1452/1216, is reported through the general translation).
bool isParentRowInUse(const QSqlError &error)
{
    // A code that is not a number parses to 0 and never matches, and the error must also be of the
    // ForeignKey kind.
    const int code = error.nativeErrorCode().trimmed().toInt();
    return sqlErrorKind(error) == SqlErrorKind::ForeignKey && (code == 1451 || code == 1217);
}

} // namespace

MyEditDataTable::MyEditDataTable(QWidget *parent, bool buttonsRight, bool stretchButtons)
    : QFrame(parent), buttonsRight(buttonsRight), buttonStretch(stretchButtons ? 1 : 0)
{
    setStyleSheet(QStringLiteral(" QHeaderView::section {background-color: #e3edf9;} "));
    // Once a close is accepted by closeEvent, the frame deletes itself.
    setAttribute(Qt::WA_DeleteOnClose);

    tableView = new QTableView(this);
    tableView->setObjectName(QStringLiteral("tableView"));
    tableView->setAlternatingRowColors(true);
    tableView->horizontalHeader()->setStretchLastSection(true);

    labHint = new QLabel(this);
    labHint->setWordWrap(true);
    labHint->hide();

    labFilterFiledname = new QLabel(QStringLiteral("过滤："), this);
    labFilterFiledname->setObjectName(QStringLiteral("labFilterFiledname"));
    lineEditFilter = new QLineEdit(this);
    lineEditFilter->setObjectName(QStringLiteral("lineEditFilter"));
    chbZero = new QCheckBox(QStringLiteral("零值显示"), this);
    chbZero->setObjectName(QStringLiteral("chbZero"));

    pbAppe = makeButton(this, "pbAppe", QStringLiteral("追加(&A)"));
    pbInse = makeButton(this, "pbInse", QStringLiteral("插入(&I)"));
    pbDele = makeButton(this, "pbDele", QStringLiteral("删除(&D"));
    pbDele->setToolTip(QStringLiteral("删除选择表格行，注意是表格行。"));
    pbSave = makeButton(this, "pbSave", QStringLiteral("保存(&S )"));
    pbCancel = makeButton(this, "pbCancel", QStringLiteral("放弃(&C)"));
    pbExit = makeButton(this, "pbExit", QStringLiteral("退出(&E)"));
    pbSave->setEnabled(false);
    pbCancel->setEnabled(false);

    // With buttonsRight the bar sits right of the table with its widgets stacked; otherwise it
    // runs in a row below the table.
    mainLayout = new QBoxLayout(buttonsRight ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, this);
    tableLayout = new QVBoxLayout;
    tableLayout->addWidget(tableView);
    tableLayout->addWidget(labHint);
    barLayout = new QBoxLayout(buttonsRight ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    barLayout->addWidget(labFilterFiledname, 0);
    barLayout->addWidget(lineEditFilter, 0);
    barLayout->addWidget(chbZero, 0);
    // buttonStretch is 1 or 0, so stretched buttons share the bar's spare room and unstretched
    // ones keep their size.
    for (QPushButton *b : {pbAppe, pbInse, pbDele, pbSave, pbCancel, pbExit})
        barLayout->addWidget(b, buttonStretch);
    // The table takes all spare space (stretch 1); the bar keeps its natural size.
    mainLayout->addLayout(tableLayout, 1);
    mainLayout->addLayout(barLayout, 0);

    connect(pbAppe, SIGNAL(clicked()), this, SLOT(pbAppeClicked()));
    connect(pbInse, SIGNAL(clicked()), this, SLOT(pbInseClicked()));
    connect(pbDele, SIGNAL(clicked()), this, SLOT(pbDeleClicked()));
    connect(pbSave, SIGNAL(clicked()), this, SLOT(pbSaveClicked()));
    connect(pbCancel, SIGNAL(clicked()), this, SLOT(pbCancelClicked()));
    connect(pbExit, SIGNAL(clicked()), this, SLOT(pbExitClicked()));
    connect(lineEditFilter, SIGNAL(textChanged(QString)), this, SLOT(filterTextChanged()));
    connect(chbZero, SIGNAL(stateChanged(int)), this, SLOT(chbZeroChanged()));
}

MyEditDataTable::~MyEditDataTable() = default;

EditTableModel *MyEditDataTable::editModel() const
{
    // model is created as an EditTableModel in setTable.
    return static_cast<EditTableModel *>(model);
}

bool MyEditDataTable::hasPendingEdits() const
{
    return model && model->isDirty();
}

void MyEditDataTable::commitOpenEditor()
{
    // An editor still open in the view hands its value to the model when it loses the focus.
    QWidget *focus = QApplication::focusWidget();
    // Moving the focus to the view takes it from the editor, whose value then reaches the model
    // before isDirty is read.
    if (focus && tableView->isAncestorOf(focus) && focus != tableView)
        tableView->setFocus();
}

bool MyEditDataTable::confirmPendingEdits()
{
    if (!model)
        return true;
    commitOpenEditor();
    if (!model->isDirty())
        return true;
    // Index 0 saves, 1 discards, and 2 or a closed box (-1) cancels; saving is the default.
    const int choice = MsgBox::ask(this, QMessageBox::Question, QStringLiteral("对话"),
                                   QStringLiteral("表格中有尚未保存的修改，是否保存？"),
                                   {QStringLiteral("保存"), QStringLiteral("放弃"), QStringLiteral("取消")}, 0);
    if (choice == 0) {
        pbSaveClicked();
        // A save can be stopped by checkSave or refused by the server; the model stays dirty then,
        // and the caller is told not to go on.
        return !model->isDirty();
    }
    if (choice == 1) {
        discardPending();
        return !model->isDirty();
    }
    return false;
}

void MyEditDataTable::setTable(QString table, int sortColumn, int order)
{
    if (!confirmPendingEdits())
        return;
    // A session lost since the last action is replaced first; without one (the user has been
    // told that the reconnect failed) nothing of the table can be read, and the window says so.
    if (DbSession::ensureDefault() == DbSession::Check::Lost) {
        MsgBox::warning(this, QStringLiteral("错误"), notReadMessage());
        return;
    }
    newRowDefaults.clear();
    foreignKeys.clear();
    if (!model) {
        model = new EditTableModel(this);
        model->setObjectName(QStringLiteral("model"));
    } else if (tableView->model() == model) {
        tableView->setModel(nullptr);
    }
    model->setTable(table);
    if (sortColumn >= 0)
        model->setSort(sortColumn, Qt::SortOrder(order));

    tableColumns = readTableSchema(table);
    // ENUM and SET columns are left out of emptyAsNull even when nullable; every other nullable
    // column goes in.
    QSet<QString> emptyAsNull;
    for (const ColumnSchema &c : qAsConst(tableColumns))
        if (c.nullable && !c.isEnum() && !c.isSet())
            emptyAsNull.insert(c.name);
    editModel()->emptyAsNull = emptyAsNull;

    slotFilterChanged();
    // Remembered so that filterTextChanged can put this text back when the user keeps pending
    // edits.
    appliedFilterText = lineEditFilter->text();
    if (loadForeignKeys)
        foreignKeys = MyTools().getForeignKeys(table);
    if (autoDelegates)
        setColumnDelegates(table);

    // UniqueConnection keeps repeated setTable calls on the same model from connecting the slots
    // twice.
    connect(model, SIGNAL(dataChanged(QModelIndex,QModelIndex)), this, SLOT(setSaveEnabled()),
            Qt::UniqueConnection);
    connect(model, SIGNAL(dataChanged(QModelIndex,QModelIndex)), this,
            SLOT(slotDataChanged(QModelIndex,QModelIndex)), Qt::UniqueConnection);
}

void MyEditDataTable::setColumnDelegates(QString table)
{
    // The cached schema is reused for the model's own table; any other table is read again.
    const QList<ColumnSchema> columns = table == model->tableName() ? tableColumns : readTableSchema(table);
    // Editors of the previous table go now; none of them is in use (the model was rebound).
    for (const QPointer<QItemDelegate> &d : qAsConst(columnDelegates))
        if (d)
            d->deleteLater();
    columnDelegates.clear();

    for (int n = 0; n < columns.size(); ++n) {
        const ColumnSchema &c = columns.at(n);
        // Each column's delegate is cleared first, so a column that gets none falls back to the
        // view's default delegate.
        tableView->setItemDelegateForColumn(n, nullptr);
        QItemDelegate *delegate = nullptr;
        if (c.isEnum()) {
            auto *box = new MyItemDelegateComboBox(this, false);
            box->items = c.choiceValues();
            // A nullable ENUM gets an empty choice, added only if its values lack one.
            if (c.nullable && !box->items.contains(QString()))
                box->items << QString();
            box->nullable = c.nullable;
            delegate = box;
        } else if (c.isSet()) {
            auto *box = new MyItemDelegateComboBox(this, true);
            // Empty values are skipped for SET columns, and no empty choice is added.
            for (const QString &v : c.choiceValues())
                if (!v.isEmpty())
                    box->items << v;
            box->nullable = c.nullable;
            delegate = box;
        } else if (c.isDate()) {
            delegate = new MyItemDelegateDate(this, c.nullable);
        } else if (loadForeignKeys && foreignKeys.contains(c.name)) {
            const QPair<QString, QString> target = foreignKeyTarget(foreignKeys.value(c.name));
            auto *box = new MyItemDelegateComboBox(this, false);
            box->items = distinctColumnValues(target.first, target.second);
            box->nullable = c.nullable;
            delegate = box;
        }
        // With centreEnums on, each ENUM and SET column is added to centreColumns once.
        if ((c.isEnum() || c.isSet()) && model->centreEnums && !model->centreColumns.contains(c.name))
            model->centreColumns << c.name;
        if (delegate) {
            tableView->setItemDelegateForColumn(n, delegate);
            columnDelegates << delegate;
        }
        // Only constants preset new rows: an expression default (current_timestamp() ...) is
        // left to the server, which evaluates it when the row is inserted.
        if (c.hasLiteralValue())
            newRowDefaults.insert(n, c.defaultText);
    }
}

void MyEditDataTable::slotFilterChanged()
{
    if (!model)
        return;
    QString filter;
    const QString typed = lineEditFilter->text();
    if (!typed.isEmpty()) {
        // RLIKE matches anywhere in the value, so '^' anchors the typed text at the start: typing
        // ab gives RLIKE '^ab'. A label already holding backticks is used as written; otherwise it
        // is quoted with sqlIdent.
        const bool regexp = filterOperator.toUpper() == QLatin1String("RLIKE");
        QString column = labFilterFiledname->text();
        if (!column.contains(QLatin1Char('`')))
            column = sqlIdent(column);
        filter = column + QLatin1Char(' ') + filterOperator + QLatin1Char(' ')
               + sqlLiteral(regexp ? QStringLiteral("^") + typed : typed);
    } else {
        // An empty filter box falls back to baseFilter.
        filter = baseFilter;
    }
    selectWithFilter(filter);
}

MyEditDataTable::Chosen MyEditDataTable::chosenRow() const
{
    Chosen chosen;
    // While the view shows no model or another model (as during setTable), no row is remembered.
    const QModelIndex current = tableView->model() == model ? tableView->currentIndex() : QModelIndex();
    if (!current.isValid())
        return chosen;
    const QSqlRecord shown = model->shownKey(current.row());
    const QSqlRecord stored = model->storedKey(current.row());
    // Both keys are kept in this order, and choose() tries them in turn.
    if (!shown.isEmpty())
        chosen.keys << shown;
    if (!stored.isEmpty())
        chosen.keys << stored;
    chosen.column = current.column();
    chosen.selected = tableView->selectionModel() && tableView->selectionModel()->isRowSelected(current.row(), QModelIndex());
    return chosen;
}

void MyEditDataTable::choose(const Chosen &chosen)
{
    if (tableView->model() != model || !tableView->selectionModel())
        return;
    // The first key that still maps to a row wins; if none does, the current index stays as the
    // reload left it.
    for (const QSqlRecord &key : chosen.keys) {
        const int row = model->rowOfKey(key);
        if (row < 0)
            continue;
        const QModelIndex at = model->index(row, chosen.column);
        if (chosen.selected)
            tableView->selectionModel()->setCurrentIndex(
                at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        else
            tableView->setCurrentIndex(at);
        tableView->scrollTo(at);
        return;
    }
}

bool MyEditDataTable::selectWithFilter(const QString &filter)
{
    const Chosen chosen = chosenRow();
    model->setFilter(filter);
    // The view is bound only after a successful select; on failure it keeps whatever it showed
    // before.
    if (model->select()) {
        tableView->setModel(model);
        choose(chosen);
        return true;
    }
    const QSqlError error = model->lastError();
    // A bad pattern gets a message naming the filter column; a lost connection gets
    // notReadMessage; anything else gets the general translation.
    const QString text = sqlErrorIsBadPattern(error)
        ? labFilterFiledname->text() + QStringLiteral("输入错误，请修改后再试！")
        : sqlErrorKind(error) == SqlErrorKind::ConnectionLost ? notReadMessage()
                                                                : sqlErrorText(error);
    MsgBox::warning(this, QStringLiteral("错误"), text, QMessageBox::Ok);
    return false;
}

void MyEditDataTable::filterTextChanged()
{
    if (!model)
        return;
    if (!confirmPendingEdits()) {
        // The user keeps the pending edits: the filter box shows the rows' filter again.
        const QSignalBlocker quiet(lineEditFilter);
        lineEditFilter->setText(appliedFilterText);
        return;
    }
    slotFilterChanged();
    appliedFilterText = lineEditFilter->text();
}

void MyEditDataTable::pbExitClicked()
{
    // The parent window is closed when there is one, otherwise this frame.
    if (parentWidget())
        parentWidget()->close();
    else
        close();
}

void MyEditDataTable::closeEvent(QCloseEvent *event)
{
    if (!confirmPendingEdits()) {
        // Ignoring the event keeps the window open with its edits pending.
        event->ignore();
        return;
    }
    QFrame::closeEvent(event);
}

void MyEditDataTable::pbAppeClicked()
{
    if (!model)
        return;
    // Appending means inserting at rowCount, after the last row.
    insertNewRow(model->rowCount());
}

void MyEditDataTable::pbInseClicked()
{
    if (!model)
        return;
    // Insertion goes before the current row, and only when checkInsert agrees.
    if (checkInsert())
        insertNewRow(tableView->currentIndex().row());
}

void MyEditDataTable::insertNewRow(int row)
{
    if (!model)
        return;
    // slotDataChanged is detached while the row is inserted and its defaults are written, so those
    // writes do not reach it as user edits. It is attached again before the signals go out.
    disconnect(model, SIGNAL(dataChanged(QModelIndex,QModelIndex)), this,
               SLOT(slotDataChanged(QModelIndex,QModelIndex)));
    model->insertRows(row, 1, QModelIndex());
    applyNewRowDefaults(row);
    tableView->setCurrentIndex(model->index(row, 0));
    tableView->setFocus();
    pbSave->setEnabled(true);
    pbCancel->setEnabled(true);
    connect(model, SIGNAL(dataChanged(QModelIndex,QModelIndex)), this,
            SLOT(slotDataChanged(QModelIndex,QModelIndex)), Qt::UniqueConnection);
    emit mySignalNewRow(row);
    emit mySignalSaveEnabeldChange(true);
}

void MyEditDataTable::applyNewRowDefaults(int row)
{
    if (!model)
        return;
    // Keys are column indexes and values are the literal default texts taken from the schema.
    for (auto it = newRowDefaults.constBegin(); it != newRowDefaults.constEnd(); ++it)
        model->setData(model->index(row, it.key()), it.value(), Qt::EditRole);
}

void MyEditDataTable::pbDeleClicked()
{
    if (!model)
        return;
    // Whole rows only: a highlighted cell chooses no row. That nothing is chosen is said first,
    // never after a warning about what the deletion would take with it.
    QList<QPersistentModelIndex> rows;
    // selectedRows(0) lists only rows whose every column is selected, which is why a single
    // highlighted cell does not count.
    QItemSelectionModel *selection = tableView->selectionModel();
    if (selection)
        for (const QModelIndex &i : selection->selectedRows(0))
            rows << QPersistentModelIndex(i);
    if (rows.isEmpty()) {
        QString text = QStringLiteral("您没有选择表格行。请先选择目标行，再点击删除。");
        if (selection && selection->hasSelection())
            text += QStringLiteral("\n（选中单元格不算选择了行：请点击左侧的行号选中整行。）");
        MsgBox::warning(this, QStringLiteral("提醒"), text, QMessageBox::Ok);
        return;
    }
    if (!deleteNote.isEmpty())
        MsgBox::warning(this, QStringLiteral("注意"), deleteNote, QMessageBox::Ok);
    // Persistent indexes follow the moves caused by each removal, so later entries still point at
    // the rows that were chosen.
    for (const QPersistentModelIndex &i : qAsConst(rows)) {
        // A row inserted and removed before saving disappears and moves the rows after it;
        // the persistent indexes follow.
        if (!i.isValid())
            return;
        // The row becomes current, so that checkRemoveRow sees it.
        tableView->setCurrentIndex(model->index(i.row(), 0));
        // A refusal stops here: rows removed before it stay removed but pending, and this call
        // does not enable the save buttons.
        if (!checkRemoveRow())
            return;
        if (!model->removeRows(i.row(), 1, QModelIndex()))
            return;
    }
    pbSave->setEnabled(true);
    pbCancel->setEnabled(true);
    emit mySignalSaveEnabeldChange(true);
}

void MyEditDataTable::revertQuietly()
{
    // disconnect returns true only when a connection existed, so it is restored only then.
    // Meanwhile the dataChanged signals from revertAll do not re-enable save.
    const bool wasConnected = disconnect(model, SIGNAL(dataChanged(QModelIndex,QModelIndex)), this,
                                         SLOT(setSaveEnabled()));
    model->revertAll();
    if (wasConnected)
        connect(model, SIGNAL(dataChanged(QModelIndex,QModelIndex)), this, SLOT(setSaveEnabled()),
                Qt::UniqueConnection);
}

void MyEditDataTable::discardPending()
{
    revertQuietly();
    pbSave->setEnabled(false);
    pbCancel->setEnabled(false);
    emit mySignalSaveEnabeldChange(false);
}

void MyEditDataTable::pbCancelClicked()
{
    if (!model)
        return;
    discardPending();
    // Nothing is pending now: the rows are read again, as another user may have changed them
    // (a save refused for that says to come here).
    const Chosen chosen = chosenRow();
    // The row chosen before the reload is chosen again by its key, if it is still there.
    if (model->select())
        choose(chosen);
}

void MyEditDataTable::pbSaveClicked()
{
    if (!model)
        return;
    if (!checkSave())
        return;
    const QCursor previous = cursor();
    setCursor(Qt::WaitCursor);
    EditTableModel::Failure failure;
    // Taken before the save, so choose() can find the same row afterwards by its key.
    const Chosen chosen = chosenRow();
    bool saved = false;
    {
        // One operation for the waiting user, over before any message is shown.
        const DbWait::Scope waiting(WaitWindow::operationName(QStringLiteral("保存"), this));
        saved = editModel()->submitAllInOneTransaction(&failure);
    }
    if (saved) {
        choose(chosen);
        pbSave->setEnabled(false);
        pbCancel->setEnabled(false);
        setCursor(previous);
        emit mySiganlSavedOK(true);
        // Said where it is seen: a save that says nothing looks like one that did nothing. The
        // rows read again after it, unless the user stopped waiting for them.
        MsgBox::information(this, QStringLiteral("信息"),
                            DbWait::isStoppedError(failure.error)
                                ? QStringLiteral("保存成功！") + DbWait::stoppedText()
                                      + QStringLiteral("保存之后没有重新读取，表中显示的是刚才保存的内容。")
                                : QStringLiteral("保存成功！"),
                            QMessageBox::Ok);
        return;
    }
    // The cursor is restored before the messages, which block until the user answers.
    setCursor(previous);
    // Every edit is still pending (and, unless the outcome is not known, nothing was written):
    // show the row that failed or refused.
    showRow(failure.row);
    if (!failure.refusal.isEmpty()) {
        // A row changed since it was read, or the owner's guard found that what it checked no
        // longer holds.
        MsgBox::warning(this, QStringLiteral("警告"), failure.refusal, QMessageBox::Ok);
        emit mySiganlSavedOK(false);
        return;
    }
    QString text;
    // The outcome-unknown message comes first; then a parent row in use, a duplicate key, an error
    // that ends the transaction, and last the general translation.
    if (failure.outcomeUnknown)
        text = failure.message;
    else if (isParentRowInUse(failure.error))
        text = kForeignKeyFailure;
    else if (sqlErrorKind(failure.error) == SqlErrorKind::Duplicate)
        text = kDuplicateFailure;
    else if (sqlErrorEndsTransaction(sqlErrorKind(failure.error)))
        text = txErrorMessage(sqlErrorKind(failure.error), failure.error);
    else
        text = sqlErrorText(failure.error);
    MsgBox::critical(this, QStringLiteral("错误"), text, QMessageBox::Ok);
    emit mySiganlSavedOK(false);
}

void MyEditDataTable::showRow(int row)
{
    // A negative row, as when the failure names no row, leaves the view as it is.
    if (row < 0 || row >= model->rowCount())
        return;
    const QModelIndex at = model->index(row, 0);
    tableView->setCurrentIndex(at);
    tableView->selectRow(row);
    tableView->scrollTo(at);
}

QString MyEditDataTable::notReadMessage()
{
    return QStringLiteral("与服务器的连接已断开，表格中的数据没有读出。请在连接恢复后关闭本窗口，再重新打开。");
}

// Does nothing here; it is called for every dataChanged except while a new row is prefilled.
void MyEditDataTable::slotDataChanged(QModelIndex, QModelIndex) {}

// Removal, save and insert are all allowed here.
bool MyEditDataTable::checkRemoveRow() { return true; }
bool MyEditDataTable::checkSave() { return true; }
bool MyEditDataTable::checkInsert() { return true; }

void MyEditDataTable::chbZeroChanged()
{
    // The checkbox flag goes to the model, and the viewport is repainted so the change shows
    // without reading the rows again.
    if (model)
        model->showZero = chbZero->isChecked();
    tableView->viewport()->update();
}

void MyEditDataTable::setSaveEnabled()
{
    // Any edit enables save and cancel and announces it.
    pbSave->setEnabled(true);
    pbCancel->setEnabled(true);
    emit mySignalSaveEnabeldChange(true);
}

// ---- MyEditMoreDataTable ----

MyEditMoreDataTable::MyEditMoreDataTable(QWidget *parent, bool buttonsRight)
    : MyEditDataTable(parent, buttonsRight, true)
{
}

MyEditMoreDataTable::~MyEditMoreDataTable() = default;

// A separator with spacing goes at the head of the bar. Each radio is then inserted at index 0, so
// the radios appear in the reverse of the map's iteration order, ahead of the separator. A radio's
// caption is the key and its object name the table.
void MyEditMoreDataTable::createTableRadios()
{
    auto *line = new QFrame(this);
    line->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    barLayout->insertSpacing(0, 15);
    barLayout->insertWidget(1, line);
    barLayout->insertSpacing(2, 15);
    for (auto it = tables.constBegin(); it != tables.constEnd(); ++it) {
        auto *radio = new QRadioButton(it.key(), this);
        radio->setObjectName(it.value());
        connect(radio, SIGNAL(clicked()), this, SLOT(radioClicked()));
        barLayout->insertWidget(0, radio);
    }
}

// Only the change from read-only restores the buttons and editing; if append is already enabled,
// nothing changes.
void MyEditMoreDataTable::setReadOnly(bool readOnly)
{
    if (readOnly) {
        tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
        pbAppe->setEnabled(false);
        pbInse->setEnabled(false);
        pbDele->setEnabled(false);
    } else if (!pbAppe->isEnabled()) {
        pbAppe->setEnabled(true);
        pbInse->setEnabled(true);
        pbDele->setEnabled(true);
        tableView->setEditTriggers(QAbstractItemView::AllEditTriggers);
    }
}

void MyEditMoreDataTable::radioClicked()
{
    auto *radio = qobject_cast<QRadioButton *>(sender());
    if (!radio)
        return;
    // When the user keeps the pending edits, the previous radio is checked again.
    if (!confirmPendingEdits()) {
        // The pending edits stay, and so does their table.
        if (currentRadio)
            currentRadio->setChecked(true);
        return;
    }
    const QCursor previous = cursor();
    setCursor(Qt::WaitCursor);
    newRowDefaults.clear();
    foreignKeys.clear();
    // Read-only is decided by a marker text in the radio's caption.
    setReadOnly(radio->text().contains(QStringLiteral("只读")));
    setTable(radio->objectName(), -1, Qt::AscendingOrder);
    // setTable returns without binding when the session is lost; the model's table then differs
    // from the radio's, and the earlier state is put back.
    if (!model || model->tableName() != radio->objectName()) {
        // Not bound (no session): the radio of the table shown stays checked.
        if (currentRadio) {
            currentRadio->setChecked(true);
            setReadOnly(currentRadio->text().contains(QStringLiteral("只读")));
        } else {
            // A checked auto-exclusive radio cannot be unchecked directly, so exclusivity is
            // dropped just long enough to uncheck it.
            radio->setAutoExclusive(false);
            radio->setChecked(false);
            radio->setAutoExclusive(true);
        }
        setCursor(previous);
        return;
    }
    // Columns are sized to the new table's contents only after a successful switch, and that radio
    // becomes the current one.
    tableView->resizeColumnsToContents();
    currentRadio = radio;
    setCursor(previous);
}
