/*
 * Builds the property registration screen: a property form and a customer form side by side, a
 * meter grid below them, and a code area that holds the typed property code and the property type.
 * Finishing the code looks the property up and, when it exists, fills both forms and the meter
 * grid, and keeps snapshots (loadedRealty, loadedMeters, loadedCustomer) that a later edit is
 * checked against. Changing the type empties the meter grid and reloads the meter names the grid
 * offers. Saving gathers the screen into one SaveInput, runs checkBeforeSave and then save, and on
 * success reads back what was stored so the next edit starts from the server's state.
 */
#include "property/wgtrealtyregist.h"

#include "foundation/appstate.h"
#include "connection/dbsession.h"
#include "foundation/msgbox.h"
#include "foundation/mydateedit.h"
#include "foundation/myedittablebyformview.h"
#include "foundation/myitemdelegatecombobox.h"
#include "foundation/myitemdelegatedate.h"
#include "foundation/myitemdelegatedoublespinbox.h"
#include "foundation/heldrowsmodel.h"
#include "connection/sqlerrorkind.h"
#include "property/boxlayoutrealtycode.h"
#include "property/customerchange.h"
#include "property/realtycode.h"
#include "property/realtylookup.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStatusBar>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace RealtyRegist;

namespace {

// Column order of the meter grid; MeterColumns is the count (6) that sizes the table, and the
// header labels in the constructor follow the same order.
enum MeterColumn { ColKind, ColLocation, ColGroup, ColReading, ColDate, ColBalance, MeterColumns };
// Data kept on the kind cell of a row read from a registered meter.
constexpr int RegisteredRole = Qt::UserRole + 1;
// The registered meter's enabled flag as read, which meterRows returns unchanged in
// MeterRow::enabled.
constexpr int EnabledRole = Qt::UserRole + 2;
// The registered meter's sort key as read, carried on the kind cell so meterRows returns it with
// the row.
constexpr int SortKeyRole = Qt::UserRole + 3;
// Kept on the balance cell that shows a stored opening balance: fee, date, serial and cents of
// its precharge row, which an edit replaces.
constexpr int StoredBalanceRole = Qt::UserRole + 4;
// Blank rows the meter grid starts with and returns to on every reset.
constexpr int StartRows = 4;

// Shows the wait cursor while it lives.
struct WaitCursor
{
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    // Each construction pushes one override cursor and each destruction pops one, so a WaitCursor
    // on the stack restores the cursor on every return path.
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// Returns an item with no owner; each caller here hands it to setItem, and the table then owns it.
QTableWidgetItem *cell(const QString &text, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(int(alignment));
    return item;
}

} // namespace

WgtRealtyRegist::WgtRealtyRegist(QWidget *parent, bool buttonsBelow) : MyInputWgt(parent, buttonsBelow)
{
    setObjectName(QStringLiteral("WgtRealtyRegist"));

    tableWgtMeter = new QTableWidget(0, MeterColumns, this);
    tableWgtMeter->setObjectName(QStringLiteral("tableWgtMeter"));
    tableWgtMeter->setHorizontalHeaderLabels({QStringLiteral("仪表名称"), QStringLiteral("安装位置"), QStringLiteral("抄表分组"),
                                              QStringLiteral("抄表数字"), QStringLiteral("起费日期"), QStringLiteral("预存余额")});
    tableWgtMeter->verticalHeader()->hide();
    tableWgtMeter->horizontalHeader()->setStretchLastSection(true);
    // With 84 per column, the minimum width below is six columns (504) plus 4.
    tableWgtMeter->horizontalHeader()->setDefaultSectionSize(84);   // all six columns in view
    tableWgtMeter->setMinimumWidth(6 * 84 + 4);
    tableWgtMeter->setRowCount(StartRows);

    pbAddMeter = new QPushButton(QStringLiteral("＋"), this);
    pbAddMeter->setObjectName(QStringLiteral("pbAddMeter"));
    pbAddMeter->setMaximumWidth(30);
    pbAddMeter->setToolTip(QStringLiteral("增加表格行"));

    // Both forms must exist before the layout below adds realtyForm and customerForm.
    buildRealtyForm();
    buildCustomerForm();

    auto *inputLayout = new QVBoxLayout(inputFrame);
    auto *forms = new QHBoxLayout;
    forms->addWidget(realtyForm, 4);
    forms->addWidget(customerForm, 5);
    inputLayout->addLayout(forms);
    inputLayout->addSpacing(10);
    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("仪表情况"), this), 0, 0);
    grid->addWidget(pbAddMeter, 0, 1);
    grid->addWidget(tableWgtMeter, 1, 0, 1, 3);
    grid->setColumnStretch(2, 10);
    inputLayout->addLayout(grid);
    auto *note = new QLabel(QStringLiteral("  说明：1、起费日期只起辅助作用，初次收取时可以修改；\r\n"
                                           "       2、仪表名称和安装位置不能重。一表只能有一个有效(>0)的预存；\r\n"
                                           "       3、抄表分组一般空，若有住宅电表、车库电表，且抄表日期不一致时就可利用抄表分组。"),
                            this);
    note->setEnabled(false);
    inputLayout->addWidget(note);

    labHint->hide();
    // buildCodeArea creates lineRealCode, cbxRealType and codeFrame, which the lists and
    // connections below use.
    buildCodeArea();
    // With a side layout the code frame goes above the buttons at their fixed width of 250;
    // otherwise it heads the main layout.
    if (sideLayout) {
        buttonFrame->setFixedWidth(250);
        codeFrame->setFixedWidth(250);
        sideLayout->insertWidget(0, codeFrame);
        sideLayout->insertSpacing(1, 30);
    } else {
        mainLayout->insertWidget(0, codeFrame);
    }

    // The type combo is listed with the editing widgets, while the code field and its frame are
    // listed as the key widgets.
    inputWidgets << realtyForm << customerForm << tableWgtMeter << pbAddMeter << cbxRealType;
    keyWidgets << lineRealCode << codeFrame;
    noCurrentMessage = QStringLiteral("房产编号空或不存在！");

    // The kind column's choices; cbxRealTypeIndexChanged fills them for each property type.
    meterNameDelegate = new MyItemDelegateComboBox(this, false);
    tableWgtMeter->setItemDelegateForColumn(ColKind, meterNameDelegate);
    tableWgtMeter->setItemDelegateForColumn(ColDate, new MyItemDelegateDate(this, true));
    auto *readingDelegate = new MyItemDelegateDoubleSpinBox(this);
    readingDelegate->allowZero = true;
    // A reading such as 1234567 is kept as that text, not in exponent form.
    readingDelegate->storeAsText = true;   // the cell keeps "1234567", never "1.23457e+06"
    readingDelegate->decimals = 0;         // readings are whole numbers, as everywhere
    readingDelegate->maximum = 999999999;
    tableWgtMeter->setItemDelegateForColumn(ColReading, readingDelegate);

    // The first type's rule, floor settings and meter names are loaded by hand, because the
    // currentIndexChanged connection below is made only afterwards.
    if (cbxRealType->count() > 0)
        cbxRealTypeIndexChanged(0);

    setMode(ModeBrowse);
    connect(lineRealCode, &QLineEdit::editingFinished, this, &WgtRealtyRegist::lineRealCodeFinished);
    connect(cbxRealType, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &WgtRealtyRegist::cbxRealTypeIndexChanged);
    connect(pbAddMeter, &QPushButton::clicked, this, &WgtRealtyRegist::slotAddMeter);
    // Of the grid's edits only the kind column matters to tableWgtMeterChanged; fillMeterTable and
    // resetMeterTable block this signal.
    connect(tableWgtMeter, &QTableWidget::cellChanged, this, &WgtRealtyRegist::tableWgtMeterChanged);
}

void WgtRealtyRegist::buildRealtyForm()
{
    realtyForm = new MyEditTableByFormView(this, QStringLiteral("realty"));
    realtyForm->setObjectName(QStringLiteral("realtyForm"));
    realtyForm->setFrameStyle(QFrame::Panel | QFrame::Raised);
    // The form leaves out the four listed columns; code and type are entered in the code area
    // instead.
    realtyForm->excludedColumns = QStringLiteral("'房产编号','房产类型','登记日期','打印分页'");
    realtyForm->buildForm();
    realtyForm->setMinimumWidth(210);
    // Every date field of the form starts on the first of the work date's month, so a work date on
    // the 17th gives the 1st of that month.
    const QDate firstOfMonth(workDate.year(), workDate.month(), 1);
    for (MyDateEdit *d : realtyForm->findChildren<MyDateEdit *>()) {
        d->setDate(firstOfMonth);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
        // The date field whose object name contains 起费日期 becomes startDateEdit, from which
        // tableWgtMeterChanged dates new meters; if none matches it stays null.
        if (d->objectName().contains(QStringLiteral("起费日期"))) {
            startDateEdit = d;
            d->setToolTip(QStringLiteral("如果空，首次收取物业管理等费用时，可以修改“起”日。"));
        }
    }
}

void WgtRealtyRegist::buildCustomerForm()
{
    cbxCertType = new QComboBox(this);
    cbxCertType->setObjectName(QStringLiteral("cbx证件类型"));
    cbxCertType->setEditable(true);
    cbxCertType->setInsertPolicy(QComboBox::InsertAtBottom);
    cbxCertType->setToolTip(QStringLiteral("可以选择，以可以手工输入，具有记忆功能"));
    // 身份证 is always the first entry; the query then appends each other type already used in
    // customer rows once, and a failed query adds nothing.
    cbxCertType->addItem(QStringLiteral("身份证"));
    QSqlQuery q;
    if (q.exec(QStringLiteral("SELECT DISTINCT `证件类型` FROM customer WHERE `证件类型`<>'' AND `证件类型`<>'身份证'"))) {
        while (q.next())
            cbxCertType->addItem(q.value(0).toString());
    }
    customerForm = new MyEditTableByFormView(this, QStringLiteral("customer"));
    customerForm->setObjectName(QStringLiteral("customerForm"));
    customerForm->setFrameStyle(QFrame::Panel | QFrame::Raised);
    customerForm->skipPrimaryKey = true;
    // The editable combo stands in for the form's own editor of 证件类型, and with InsertAtBottom a
    // typed type is added to its list.
    customerForm->customWidgets.insert(QStringLiteral("证件类型"), cbxCertType);
    customerForm->buildForm();
}

void WgtRealtyRegist::buildCodeArea()
{
    codeFrame = new QFrame(this);
    codeFrame->setObjectName(QStringLiteral("codeFrame"));
    codeFrame->setFrameStyle(QFrame::Panel | QFrame::Raised);
    codeFrame->setFixedHeight(130);
    auto *grid = new QGridLayout(codeFrame);
    lineRealCode = new QLineEdit(codeFrame);
    lineRealCode->setObjectName(QStringLiteral("lineRealCode"));
    lineRealCode->setMaxLength(20);
    // The prompt is shown while the field is empty and is never part of its text.
    lineRealCode->setPlaceholderText(RealtyCode::codePrompt());
    // The tooltip names the separator that is in effect for codeSeparator.
    lineRealCode->setToolTip(QStringLiteral("可对照上面要素进行录入，之间用“") + RealtyCode::effectiveSeparator(codeSeparator)
                             + QStringLiteral("”符号间隔"));
    auto *labCode = new QLabel(QStringLiteral("房产编号(&B)："), codeFrame);
    labCode->setBuddy(lineRealCode);
    cbxRealType = new QComboBox(codeFrame);
    cbxRealType->setObjectName(QStringLiteral("cbxRealType"));
    // Read by position: 0 房产类型, 1 编码规则, 2 楼层节位, 3 楼层位数. Held: a lost session replaced
    // underneath changes neither the choices nor the one chosen (whose change empties the meters).
    realTypeModel = new HeldRowsModel(this);
    // The column order must match the reads by position in cbxRealTypeIndexChanged: 1 is the rule,
    // 2 the floor position, 3 the floor digits.
    realTypeModel->setQuery(QStringLiteral("SELECT `房产类型`,`编码规则`,`楼层节位`,`楼层位数` FROM realtype ORDER BY `序号`"));
    cbxRealType->setModel(realTypeModel);
    cbxRealType->setModelColumn(0);
    auto *labType = new QLabel(QStringLiteral("房产类型(&T)："), codeFrame);
    labType->setBuddy(cbxRealType);
    // boxCode has no parent; addLayout below makes the grid its owner.
    boxCode = new BoxlayoutRealtyCode(QBoxLayout::LeftToRight);
    grid->addWidget(labCode, 0, 0);
    grid->addWidget(lineRealCode, 0, 1);
    grid->addWidget(labType, 2, 0);
    grid->addWidget(cbxRealType, 2, 1);
    grid->addLayout(boxCode, 4, 0, 1, 2);
    // Rows 1, 3 and 5 stay empty and share the spare height evenly around the three filled rows.
    grid->setRowStretch(1, 1);
    grid->setRowStretch(3, 1);
    grid->setRowStretch(5, 1);
}

QString WgtRealtyRegist::typedCode() const
{
    // Look-ups, code drawing, floor derivation and saving all use this normalized form, never the
    // raw field text.
    return RealtyCode::normalizeTypedCode(lineRealCode->text());
}

QString WgtRealtyRegist::moduleTitle() const
{
    // The screen's own title, else its parent's title, else empty; saveInput passes it on as the
    // module.
    if (!windowTitle().isEmpty())
        return windowTitle();
    return parentWidget() ? parentWidget()->windowTitle() : QString();
}

void WgtRealtyRegist::resetMeterTable()
{
    // Dropping to zero rows deletes every item, so the StartRows rows that follow are blank; the
    // blocker keeps tableWgtMeterChanged from running for them.
    const QSignalBlocker block(tableWgtMeter);
    tableWgtMeter->setRowCount(0);
    tableWgtMeter->setRowCount(StartRows);
}

void WgtRealtyRegist::cbxRealTypeIndexChanged(int index)
{
    DbSession::ensureDefault();   // a session lost since the last action is replaced first
    // Every change of type empties the grid, because the meter names offered depend on the type.
    resetMeterTable();
    int pos = 0;
    int left = 0;
    currentRule.clear();
    // An index out of range, such as -1 for an empty combo, leaves an empty rule and a floor
    // position and digit count of 0.
    if (index >= 0 && index < realTypeModel->rowCount()) {
        const QSqlRecord r = realTypeModel->record(index);
        currentRule = r.value(1).toString();
        pos = r.value(2).toInt();
        left = r.value(3).toInt();
    }
    boxCode->setRule(currentRule);
    // The floor position and digit count ride as dynamic properties on boxCode, and
    // setFloorFromCode reads them back from there.
    boxCode->setProperty("posOfRule", pos);
    boxCode->setProperty("left", left);
    const QString code = typedCode();
    // A code already typed is drawn again under the new rule.
    if (!code.isEmpty())
        boxCode->setCode(code);

    meterNameDelegate->items.clear();
    if (index >= 0) {
        QSqlQuery q;
        // Offers the meter names of enabled, regular, meter-billed fee types that have a rate for
        // this property type, each once; a failed query leaves only the blank entry.
        q.prepare(QStringLiteral("SELECT DISTINCT t.`仪表名称` FROM feetype t WHERE t.`计费方式`='仪表' AND t.`启用`='Y' "
                                 "AND t.`费用性质`='常规' AND t.`仪表名称` IS NOT NULL AND EXISTS (SELECT 1 FROM feerate f "
                                 "WHERE f.`费用名称`=t.`费用名称` AND f.`房产类型`=?)"));
        q.addBindValue(cbxRealType->itemText(index));
        if (q.exec()) {
            while (q.next())
                meterNameDelegate->items << q.value(0).toString();
        }
    }
    // A blank choice follows the names on every call; saveInput leaves it out when it lists
    // meterKinds.
    meterNameDelegate->items << QString();
    // The floor is derived again because the rule that splits the code may have changed.
    setFloorFromCode();
}

void WgtRealtyRegist::setFloorFromCode()
{
    auto *floorBox = realtyForm->findChild<QSpinBox *>(QStringLiteral("sbx楼层"));
    // A property form without a 楼层 spin box has no floor to set.
    if (!floorBox)
        return;
    floorBox->setValue(RealtyCode::floorFromCode(typedCode(), currentRule, codeSeparator,
                                                 boxCode->property("posOfRule").toInt(), boxCode->property("left").toInt()));
}

void WgtRealtyRegist::clearInput()
{
    // Forgets the snapshots of the last shown property, so a following save has nothing loaded to
    // compare with; the property form itself is not emptied here.
    loadedMeters.clear();
    loadedCustomer.clear();
    customerLoaded = false;
    loadedRealty = ShownRows::Row();
    customerForm->myClearLineEdit();
    resetMeterTable();
    // A type is chosen only when none is, and that change reloads the meter names through the
    // signal.
    if (cbxRealType->count() > 0 && cbxRealType->currentIndex() < 0)
        cbxRealType->setCurrentIndex(0);
    // Back to the first entry, 身份证.
    cbxCertType->setCurrentIndex(0);
}

void WgtRealtyRegist::slotAddMeter()
{
    // The new row has no items until a cell is edited.
    tableWgtMeter->setRowCount(tableWgtMeter->rowCount() + 1);
}

void WgtRealtyRegist::tableWgtMeterChanged(int row, int column)
{
    // When a row's kind is set, its start date becomes one month before the form's start date (a
    // start of the 1st gives the 1st of the month before); an empty kind empties the date.
    if (column != ColKind)
        return;
    QTableWidgetItem *date = tableWgtMeter->item(row, ColDate);
    if (!date) {
        date = cell(QString(), Qt::AlignCenter);
        tableWgtMeter->setItem(row, ColDate, date);
    }
    QTableWidgetItem *kind = tableWgtMeter->item(row, ColKind);
    const bool hasKind = kind && !kind->text().trimmed().isEmpty();
    // Without a start-date field the date is invalid and the cell stays empty.
    const QDate start = startDateEdit ? startDateEdit->date() : QDate();
    // Writing the date cell raises cellChanged again for ColDate, which returns at the first
    // check.
    date->setData(Qt::DisplayRole, hasKind && start.isValid() ? start.addMonths(-1).toString(QStringLiteral("yyyy-MM-dd"))
                                                              : QString());
}

void WgtRealtyRegist::fillMeterTable(const QList<MeterRow> &rows)
{
    // Signals are blocked so the kind cells set here do not overwrite the stored dates through
    // tableWgtMeterChanged; the grid gets exactly one row per read meter, with no blank rows.
    const QSignalBlocker block(tableWgtMeter);
    tableWgtMeter->setRowCount(0);
    for (const MeterRow &m : rows) {
        const int row = tableWgtMeter->rowCount();
        tableWgtMeter->insertRow(row);
        auto *kind = cell(m.kind);
        // The flag and the two values on the kind cell mark a row read from a registered meter,
        // and meterRows reads them back.
        kind->setData(RegisteredRole, true);
        kind->setData(EnabledRole, m.enabled);
        kind->setData(SortKeyRole, m.sortKey);
        tableWgtMeter->setItem(row, ColKind, kind);
        tableWgtMeter->setItem(row, ColLocation, cell(m.location));
        tableWgtMeter->setItem(row, ColGroup, cell(m.group, Qt::AlignRight | Qt::AlignVCenter));
        tableWgtMeter->setItem(row, ColReading, cell(m.reading, Qt::AlignCenter));
        tableWgtMeter->setItem(row, ColDate, cell(m.date, Qt::AlignCenter));
        // A meter without a balance gets no balance item, which meterRows reads as hasBalance
        // false.
        if (m.hasBalance) {
            auto *balance = cell(m.balance, Qt::AlignRight | Qt::AlignVCenter);
            const StoredBalance &b = m.storedBalance;
            // Only a valid stored balance attaches the list, in the order fee, date, serial, cents
            // that meterRows expects.
            if (b.valid)
                balance->setData(StoredBalanceRole, QVariantList{b.fee, b.date, b.serial, b.cents});
            tableWgtMeter->setItem(row, ColBalance, balance);
        }
    }
}

QList<MeterRow> WgtRealtyRegist::meterRows() const
{
    QList<MeterRow> rows;
    // Every grid row is returned, blank ones included; a missing item gives empty text.
    for (int row = 0; row < tableWgtMeter->rowCount(); ++row) {
        auto text = [&](int column) {
            const QTableWidgetItem *item = tableWgtMeter->item(row, column);
            return item ? item->text() : QString();
        };
        MeterRow m;
        m.kind = text(ColKind);
        m.location = text(ColLocation);
        m.group = text(ColGroup);
        m.reading = text(ColReading);
        if (const QTableWidgetItem *d = tableWgtMeter->item(row, ColDate)) {
            const QVariant v = d->data(Qt::EditRole);
            // A date set through the date delegate may hold a QDate, which is written as
            // yyyy-MM-dd; any other value is taken as its text.
            m.date = v.type() == QVariant::Date ? v.toDate().toString(QStringLiteral("yyyy-MM-dd")) : v.toString();
        }
        const QTableWidgetItem *balance = tableWgtMeter->item(row, ColBalance);
        m.hasBalance = balance != nullptr;
        m.balance = text(ColBalance);
        const QVariantList stored = balance ? balance->data(StoredBalanceRole).toList() : QVariantList();
        // Only a list of exactly four values counts as a stored balance.
        if (stored.size() == 4) {
            m.storedBalance.valid = true;
            m.storedBalance.fee = stored.at(0).toString();
            m.storedBalance.date = stored.at(1).toDate();
            m.storedBalance.serial = stored.at(2).toInt();
            m.storedBalance.cents = stored.at(3).toLongLong();
        }
        // Rows typed by hand carry no roles, so registered is false and enabled and sortKey stay
        // null variants.
        if (const QTableWidgetItem *k = tableWgtMeter->item(row, ColKind)) {
            m.registered = k->data(RegisteredRole).toBool();
            m.enabled = k->data(EnabledRole);
            m.sortKey = k->data(SortKeyRole);
        }
        rows << m;
    }
    return rows;
}

// Reads the property's row into the form, and as what an edit checks before it writes the form
// back.
void WgtRealtyRegist::showStoredRealty(const QString &code)
{
    // The snapshot is emptied first, so a failed load leaves no stale row.
    loadedRealty = ShownRows::Row();
    if (!realtyForm->loadRecord(QStringLiteral("`房产编号`=?"), {code}))
        return;
    const QSqlRecord read = realtyForm->loadedRecord();
    // The key is the code as passed; columns hold every field of the loaded record with its value.
    loadedRealty.key << qMakePair(QStringLiteral("房产编号"), QVariant(code));
    for (int i = 0; i < read.count(); ++i)
        loadedRealty.columns << qMakePair(read.fieldName(i), read.value(i));
}

// Reads the property's meters into the table (and as what an edit may replace) and whether it
// has business. A failed read counts as business: Edit and Delete stay refused.
void WgtRealtyRegist::showStoredMeters(const QString &code)
{
    QSqlError error;
    QList<MeterRow> rows;
    const bool metersOk = loadMeters(code, meterFeeMap, &rows, &error);
    fillMeterTable(rows);
    // After a failed read the grid shows whatever rows came back, but no meter snapshot is kept.
    loadedMeters = metersOk ? rows : QList<MeterRow>();
    loadedCustomer = CustomerChange::customerState(code, QSqlDatabase::database(), &customerLoaded);
    if (metersOk)
        hasBusiness = RealtyRegist::hasBusiness(code, &error);
    if (!metersOk || error.isValid()) {
        hasBusiness = true;
        // An error without a kind is shown as Other.
        const SqlErrorKind kind = sqlErrorKind(error);
        MsgBox::critical(this, QStringLiteral("错误"),
                         txErrorMessage(kind == SqlErrorKind::None ? SqlErrorKind::Other : kind, error));
    }
}

void WgtRealtyRegist::lineRealCodeFinished()
{
    // editingFinished also fires when focus leaves an unchanged field; the modified flag keeps
    // that from starting another look-up.
    if (!lineRealCode->isModified())
        return;
    DbSession::ensureDefault();   // a session lost since the last action is replaced first
    WaitCursor wait;
    const QString code = typedCode();
    boxCode->setCode(code);
    // Both flags are reset before the look-up, so an empty or unknown code leaves no current
    // property.
    hasBusiness = false;
    exists = false;
    if (!code.isEmpty()) {
        RealtyLookup look(this, code);
        exists = !look.invalid;
        if (exists) {
            // Switching the type empties the meter grid through cbxRealTypeIndexChanged, so it has
            // to happen before the stored meters are shown below.
            if (cbxRealType->currentText() != look.realtyType)
                cbxRealType->setCurrentIndex(cbxRealType->findText(look.realtyType, Qt::MatchExactly | Qt::MatchCaseSensitive));
            // A property without a customer row shows an empty customer form, not the last one's.
            if (!customerForm->loadRecord(QStringLiteral("`房产编号`=?"), {code})) {
                customerForm->myClearLineEdit();
                cbxCertType->setCurrentIndex(-1);
            }
            showStoredRealty(code);
            showStoredMeters(code);
        }
        // In add mode the floor is also taken from the typed code and focus moves to the property
        // form.
        if (mode == ModeAdd) {
            setFloorFromCode();
            realtyForm->setFocus();
        }
        // An unknown code empties the customer form and the meters but keeps what the property
        // form holds.
        if (!exists)
            clearInput();
    }
    hasCurrent = exists;
    // Marked unmodified, so leaving the field again does not repeat the look-up.
    lineRealCode->setModified(false);
}

bool WgtRealtyRegist::checkAdd()
{
    // An existing code or an empty field is cleared so the prompt shows; a typed code that does
    // not exist yet is kept for the new property.
    if (exists || lineRealCode->text().isEmpty()) {
        lineRealCode->clear();   // the prompt shows
        hasBusiness = false;
        exists = false;
        hasCurrent = false;
    }
    clearInput();
    // 登记员工 is filled with the current user.
    if (auto *user = realtyForm->findChild<QLineEdit *>(QStringLiteral("line登记员工")))
        user->setText(curUser);
    return true;
}

bool WgtRealtyRegist::warnIfBusiness()
{
    // Warns and returns true when the shown property has business; checkEdit and checkDele then
    // refuse.
    if (!hasBusiness)
        return false;
    MsgBox::warning(this, QStringLiteral("警告"), businessMessage());
    return true;
}

bool WgtRealtyRegist::checkEdit()
{
    return !warnIfBusiness();
}

bool WgtRealtyRegist::checkDele()
{
    return !warnIfBusiness();
}

SaveInput WgtRealtyRegist::saveInput() const
{
    SaveInput in;
    in.mode = mode;
    in.code = typedCode();
    in.codeText = lineRealCode->text();
    in.type = cbxRealType->currentText();
    in.rule = currentRule;
    in.separator = codeSeparator;
    in.exists = exists;
    in.realtyFields = realtyForm->fieldAssignments();
    in.customerFields = customerForm->fieldAssignments();
    in.meters = meterRows();
    in.loadedMeters = loadedMeters;
    in.customerLoaded = customerLoaded;
    in.loadedCustomer = loadedCustomer;
    in.loadedRealty = loadedRealty;
    in.user = curUser;
    in.workDate = workDate;
    in.meterFeeMap = meterFeeMap;
    // meterKinds receives the offered names without the blank entry.
    for (const QString &kind : meterNameDelegate->items)
        if (!kind.isEmpty())
            in.meterKinds << kind;
    in.module = moduleTitle();
    return in;
}

bool WgtRealtyRegist::saveData()
{
    const SaveInput in = saveInput();
    // The checks run on the screen's values before anything is written; a failure moves focus to
    // the field concerned and shows the check's own title and message.
    const Check check = checkBeforeSave(in);
    if (!check.ok) {
        switch (check.focus) {
        case Focus::Area:
            if (auto *w = realtyForm->findChild<QWidget *>(QStringLiteral("line计费面积"))) w->setFocus();
            break;
        case Focus::Floor:
            if (auto *w = realtyForm->findChild<QWidget *>(QStringLiteral("sbx楼层"))) w->setFocus();
            break;
        case Focus::Code:
            lineRealCode->setFocus();
            break;
        case Focus::Meters:
            tableWgtMeter->setFocus();
            break;
        case Focus::None:
            break;
        }
        MsgBox::warning(this, check.title, check.message);
        return false;
    }
    const TxResult r = save(in);
    if (!r.ok) {
        // A refusal for business says first what was found since the look-up.
        if (r.message == duplicateMeterMessage() || r.message.endsWith(businessMessage()))
            MsgBox::warning(this, QStringLiteral("警告"), r.message);
        else
            MsgBox::critical(this, QStringLiteral("错误"), r.message);
        return false;
    }
    // hasBusiness is reset; after an add or edit, showStoredMeters sets it again.
    hasBusiness = false;
    // After a delete the code, its drawing, the snapshots and both forms are emptied.
    if (in.mode == Delete) {
        lineRealCode->clear();
        boxCode->setCode(QString());
        clearInput();
        // Nothing of the deleted property stays for the next 增加 (its area, its floor).
        realtyForm->myClearLineEdit();
        if (auto *floor = realtyForm->findChild<QSpinBox *>(QStringLiteral("sbx楼层")))
            floor->setValue(0);
        exists = false;
    } else {
        exists = true;
        // The field shows the normalized code and is marked unmodified, so leaving it starts no
        // look-up.
        lineRealCode->setText(in.code);
        lineRealCode->setModified(false);
        // The form and the table show the property and its meters as they are stored now, and
        // an edit that follows checks against these.
        showStoredRealty(in.code);
        showStoredMeters(in.code);
    }
    hasCurrent = exists;
    // Said where it is seen, once the screen shows what was saved.
    MsgBox::information(this, QStringLiteral("信息"),
                        QStringLiteral("房产%1%2保存成功！").arg(in.code, actionWord(in.mode)));
    return true;
}
