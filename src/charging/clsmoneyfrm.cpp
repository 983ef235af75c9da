#include "charging/clsmoneyfrm.h"

#include "charging/businessnumber.h"
#include "charging/receiptdocument.h"
#include "charging/heldsessionnotices.h"
#include "charging/unsettledbusinesses.h"
#include "charging/wgtunsettledbusinesses.h"
#include "connection/dbwait.h"
#include "connection/threadedmysql.h"
#include "foundation/appstate.h"
#include "foundation/msgbox.h"
#include "printing/printercharge.h"
#include "printing/printseam.h"
#include "printing/tablereportprinter.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QHeaderView>
#include <QElapsedTimer>
#include <QLabel>
#include <QMdiArea>
#include <QPointer>
#include <QPrinter>
#include <QTableWidget>
#include <QTextDocument>
#include <QTextEdit>

namespace {

void processEventsFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
}

Receipt::Align alignOf(const QTableWidgetItem *item)
{
    const int a = item->textAlignment();
    if ((a & Qt::AlignHorizontal_Mask) == Qt::AlignHCenter && (a & Qt::AlignVertical_Mask) == Qt::AlignVCenter)
        return Receipt::Align::Centre;
    if ((a & Qt::AlignHorizontal_Mask) == Qt::AlignRight && (a & Qt::AlignVertical_Mask) == Qt::AlignVCenter)
        return Receipt::Align::Right;
    return Receipt::Align::Left;
}

} // namespace

ClsMoneyFrm::LiveWait &ClsMoneyFrm::liveWait()
{
    static LiveWait wait = processEventsFor;
    return wait;
}

ClsMoneyFrm::ClsMoneyFrm(const QString &modeName, QPrinter *printer, QWidget *parent)
    : QFrame(parent), operatorName(curUser), modeName(modeName), printer(printer)
{
    setObjectName(QStringLiteral("wgtMoney"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameStyle(QFrame::Box | QFrame::Raised);
    if (!this->printer) {
        m_ownPrinter = new QPrinter(QPrinter::ScreenResolution);
        m_ownPrinter->setPageMargins(QMarginsF(10, 10, 2, 10), QPageLayout::Millimeter);
        this->printer = m_ownPrinter;
    }
    labHeader = new QLabel(QString(receiptTitle).replace(QStringLiteral("[收取方式]"), modeName));
    labHeader->setObjectName(QStringLiteral("labHeader"));
    labHeader->setStyleSheet(QStringLiteral("font:16px;font: bold;text-decoration:underline;"));
    labLSH = new QLabel(QStringLiteral("№："));
    labLSH->setObjectName(QStringLiteral("labLSH"));
    labLSH->setStyleSheet(QStringLiteral("color:red; font:14px;"));
    labRealInfo = new QLabel(QStringLiteral("业主："));
    labRealInfo->setObjectName(QStringLiteral("labRealInfo"));
    labRealInfo->setStyleSheet(labLSH->styleSheet());
    labRealInfo->setTextFormat(Qt::PlainText);
    labLSH->setTextFormat(Qt::PlainText);
    labHeader->setTextFormat(Qt::PlainText);
    connect(UnsettledBusinessEvents::instance(), &UnsettledBusinessEvents::settled, this, &ClsMoneyFrm::businessSettled);
}

ClsMoneyFrm::~ClsMoneyFrm()
{
    // Labels a subclass never placed have no parent.
    for (QLabel *l : {labHeader, labLSH, labRealInfo})
        if (l && !l->parent())
            delete l;
    delete m_ownPrinter;
}

void ClsMoneyFrm::load(QString, QString) {}

bool ClsMoneyFrm::save()
{
    return true;
}

bool ClsMoneyFrm::loadByBusinessNo(QString &)
{
    return true;
}

QString ClsMoneyFrm::nextLsh(const QDate &date)
{
    return BusinessNumber::nextSerialPreview(date, lshDateFormat);
}

QString ClsMoneyFrm::nextLshForKey(const QString &key)
{
    const BusinessNumber::Period period = BusinessNumber::periodOfKey(key, lshDateFormat);
    if (!period.isValid())
        return QString();
    return BusinessNumber::nextSerialPreview(period.first, lshDateFormat);
}

void ClsMoneyFrm::setItemEditable(QTableWidgetItem *item, bool editable)
{
    if (!item)
        return;
    if (editable) {
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        item->setData(Qt::BackgroundRole, QBrush(Qt::white));
    } else {
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        item->setData(Qt::BackgroundRole, QBrush(QColor(QStringLiteral("#e0e0e0"))));
    }
}

QString ClsMoneyFrm::shownNumber() const
{
    return labLSH ? QString(labLSH->text()).remove(QStringLiteral("№：")) : QString();
}

void ClsMoneyFrm::startLoad()
{
    m_lostAtLoad = ThreadedMysql::lostStatements();
}

bool ClsMoneyFrm::loadBroken() const
{
    return DbWait::stopped() || ThreadedMysql::lostStatements() != m_lostAtLoad;
}

Receipt::Source ClsMoneyFrm::receiptSource() const
{
    Receipt::Source s;
    s.skipSpannedColumns = skipSpannedColumns;
    if (!tableWgtFee)
        return s;
    const QTableWidget *t = tableWgtFee;
    for (int i = 0; i < t->columnCount(); ++i) {
        const QTableWidgetItem *h = t->horizontalHeaderItem(i);
        s.headers << (h ? h->text() : t->model()->headerData(i, Qt::Horizontal).toString());
        s.columnHidden << t->isColumnHidden(i);
    }
    for (int j = 0; j < t->rowCount(); ++j) {
        Receipt::SourceRow row;
        const QTableWidgetItem *first = t->item(j, 0);
        const QVariant state = first ? first->data(Qt::CheckStateRole) : QVariant();
        row.checked = state.isValid() && state.toInt() != Qt::Unchecked;
        row.hidden = t->isRowHidden(j);
        for (int i = 0; i < t->columnCount(); ++i) {
            Receipt::SourceCell cell;
            if (const QTableWidgetItem *item = t->item(j, i)) {
                cell.present = true;
                cell.text = item->data(Qt::DisplayRole).toString();
                cell.align = alignOf(item);
            }
            cell.rowSpan = t->rowSpan(j, i);
            cell.columnSpan = t->columnSpan(j, i);
            row.cells << cell;
        }
        s.rows << row;
    }
    return s;
}

Receipt::Head ClsMoneyFrm::receiptHead(bool reprint) const
{
    Receipt::Head h;
    h.title = labHeader->text();
    h.owner = labRealInfo->text();
    h.number = labLSH->text();
    h.date = workDate;
    h.reprint = reprint;
    h.attribution = copyAttribution;
    h.reminder = siteReminder;
    h.operatorName = operatorName;
    return h;
}

QFont ClsMoneyFrm::receiptFont() const
{
    QFont f = font();
    const int width = printer ? printer->pageLayout().paintRectPixels(printer->resolution()).width() : 0;
    f.setPointSize(Receipt::fontPointSize(width));
    return f;
}

BusinessResult ClsMoneyFrm::saveBusiness(const BusinessWriter::Body &guard, const BusinessWriter::Body &body,
                                         TxMode mode)
{
    // What became of the business is told first; a notice of the session renewed meanwhile
    // after it.
    HeldSessionNotices sessionNotices;
    BusinessWriter writer(QSqlDatabase::database());
    QString identityError;
    const QString site = UnsettledBusinesses::siteOf(writer.database(), &identityError);
    if (site.isEmpty()) {
        BusinessResult r;
        r.message = QStringLiteral("这次的业务没有保存：无法确定当前的小区（%1）。").arg(identityError);
        MsgBox::critical(this, QStringLiteral("错误"), r.message);
        return r;
    }
    const UnsettledBusinesses desk;
    // The business this frame holds since its outcome stayed unknown: when it is found stored
    // now, the frame shows it (businessSettled()) and this press saves nothing.
    const QString heldToken = m_keptToken;
    UnsettledBusinesses::Settled earlier;
    BusinessResult r;
    QString keepError;
    bool saved = false;
    {
        // One operation from the look-up of the earlier businesses to the save: the wait window
        // names it, and 停止等待 ends all of it.
        const DbWait::Scope waiting(QStringLiteral("保存业务"));
        // The businesses of this desk whose outcome stayed unknown (saved by any frame, before
        // the program last ended as well) are settled first, whatever the cashier saves now.
        earlier = desk.settleAll(writer, site);
        if (earlier.unknown.isEmpty() && earlier.error.isEmpty() && earlier.stored.isEmpty() && earlier.deleted.isEmpty()
            && !earlier.othersStored()) {
            r = writer.save(workDate, lshDateFormat, guard, body, mode);
            saved = true;
            // Kept for the desk's next save (and the next login to this site). The program
            // itself knows it whatever becomes of the store's file: the next press settles it
            // first, also when it could not be written there. The message promises only what was
            // kept.
            if (r.outcomeUnknown) {
                desk.add(site, r, &keepError);
                m_keptToken = r.token;
            }
        }
    }
    if (!earlier.unknown.isEmpty()) {
        // Not known yet: nothing is saved, and the window of the desk's unsettled businesses
        // shows the way on.
        BusinessResult refused = earlier.unknown.last().business;
        refused.ok = false;
        const QString found = earlier.text();
        refused.message = (found.isEmpty() ? QString() : found + QLatin1Char('\n'))
                          + QStringLiteral("这次的业务没有保存：") + UnsettledBusinesses::stillUnknownText();
        WgtUnsettledBusinesses::open(site, refused.message, earlier.unknown);
        return refused;
    }
    if (!saved && earlier.stored.isEmpty() && earlier.deleted.isEmpty() && earlier.othersStored()) {
        // Another program of the desk saved a business that was found stored: this press saves
        // nothing, so that the cashier sees it before taking the same money again.
        BusinessResult refused;
        refused.message = earlier.text()
                          + QStringLiteral("\n这次的业务没有保存：请核对上面已经保存的业务，确实还要再办理时，请再次保存。");
        MsgBox::information(this, QStringLiteral("提示"), refused.message);
        return refused;
    }
    if (!saved && earlier.stored.isEmpty() && earlier.deleted.isEmpty()) {
        BusinessResult refused;
        refused.message = earlier.text() + QStringLiteral("\n这次的业务没有保存，请稍后再试。");
        MsgBox::critical(this, QStringLiteral("错误"), refused.message);
        return refused;
    }
    if (!saved)
        return showEarlierFound(earlier, heldToken);

    if (r.outcomeUnknown) {
        if (keepError.isEmpty())
            r.message += UnsettledBusinesses::promise();
        else
            r.message += QStringLiteral("（程序没能把这笔业务记入本收费台的记录文件：%1本程序运行期间，下次保存任何业务之前仍会先查找它；"
                                        "程序退出以后就不会了，请务必在现金流水账中核对后再收取。）")
                             .arg(keepError);
    }
    // An earlier business found not stored is named with whether its money is still owed: not
    // when the business saved now is the same one.
    QStringList told;
    if (r.ok)
        labLSH->setText(noBusinessNumber + r.number.siteText());
    if (r.ok && (!earlier.notStored.isEmpty() || !earlier.othersFound.isEmpty()))
        told << QStringLiteral("这次的业务已经保存，业务号%1。").arg(r.number.siteText());
    for (const BusinessResult &b : earlier.notStored)
        told << b.notice + UnsettledBusinesses::owedText(b, r.ok ? r.written : MoneyRow());
    for (const BusinessResult &b : earlier.othersFound)
        told << QStringLiteral("本收费台同时运行的另一个程序保存的业务：") + b.notice;
    // A store that could not be read was set aside (by the look-up first or by the keeping of
    // this business): what to check.
    const QString setAside = desk.setAsideNotice();
    if (r.ok) {
        if (!r.notice.isEmpty())
            told << r.notice;
        if (!setAside.isEmpty())
            told << setAside;
        if (!told.isEmpty())
            MsgBox::information(this, QStringLiteral("提示"), told.join(QLatin1Char('\n')));
    } else {
        told << r.message;
        if (!setAside.isEmpty())
            told << setAside;
        // A business stored and deleted since is no error of the save's: it is told, and the
        // business stays open.
        if (r.deleted)
            MsgBox::warning(this, QStringLiteral("提示"), told.join(QLatin1Char('\n')));
        else
            MsgBox::critical(this, QStringLiteral("错误"), told.join(QLatin1Char('\n')));
    }
    return r;
}

BusinessResult ClsMoneyFrm::showEarlierFound(const UnsettledBusinesses::Settled &earlier, const QString &heldToken)
{
    // Stored (or stored and deleted since): this press saves nothing more. The frame that held
    // the business has taken the outcome already (businessSettled()): it shows the stored one,
    // or, deleted, holds it unsaved. Else the frame shows the stored business when it is of its
    // own type (the cashier may have given it up and entered it again), and its receipt may be
    // printed; otherwise the business at hand stays open, unsaved, for the cashier to save
    // deliberately or give up.
    QString notice = earlier.text() + QStringLiteral("\n这次的业务没有保存：请核对已经保存的业务，要再办理业务，请重新办理。");
    BusinessResult shown;
    bool held = false;
    for (const BusinessResult &b : earlier.stored + earlier.deleted)
        if (!heldToken.isEmpty() && b.token == heldToken) {
            shown = b;
            held = true;
        }
    if (!held)
        shown = earlier.stored.isEmpty() ? earlier.deleted.last() : earlier.stored.last();
    shown.ok = false;
    if (shown.deleted) {
        labLSH->setText(noBusinessNumber);
        notice += QStringLiteral("\n它已被删除，不能打印它的收据。");
    } else if (held && !shownNumber().isEmpty()) {
        shown.ok = true;
        notice += QStringLiteral("\n现在显示的是已经保存的业务№%1，可以打印它的收据。").arg(shown.number.siteText());
    } else {
        QString number = shown.number.logText();
        if (!held && shown.written.type == modeName && loadByBusinessNo(number)) {
            labLSH->setText(noBusinessNumber + shown.number.siteText());
            shown.ok = true;
            notice += QStringLiteral("\n现在显示的是已经保存的业务№%1，可以打印它的收据。").arg(shown.number.siteText());
        } else {
            labLSH->setText(noBusinessNumber);
            notice += QStringLiteral("\n已经保存的业务№%1的收据，请在现金流水账中找到它补打。").arg(shown.number.siteText());
        }
    }
    receiptPrepared = false;
    MsgBox::information(this, QStringLiteral("提示"), notice);
    return shown;
}

void ClsMoneyFrm::businessSettled(const QString &token, int settledAs, const QDate &date, int serial)
{
    if (token.isEmpty() || token != m_keptToken)
        return;
    m_keptToken.clear();
    if (SettledAs(settledAs) != SettledAs::Stored) {
        // Not stored, or deleted since: the business stays open to be saved.
        labLSH->setText(noBusinessNumber);
        emit signalBusinessSettled(false);
        return;
    }
    // Stored: the frame shows it under its number, its receipt ready to print, and the business
    // is closed.
    const DrawnNumber number{date, serial, lshDateFormat};
    QString logNumber = number.logText();
    labLSH->setText(noBusinessNumber + (loadByBusinessNo(logNumber) ? number.siteText() : QString()));
    receiptPrepared = false;
    emit signalBusinessSettled(true);
}

BusinessResult ClsMoneyFrm::saveStatements(const SqlStatementList &guard,
                                           const std::function<SqlStatementList(const DrawnNumber &)> &statements)
{
    auto run = [](TxContext &tx, const SqlStatementList &list) {
        for (const SqlStatement &s : list)
            if (!tx.exec(s))
                return false;
        return true;
    };
    return saveBusiness([&](TxContext &tx, const DrawnNumber &) { return run(tx, guard); },
                        [&](TxContext &tx, const DrawnNumber &number) { return run(tx, statements(number)); });
}

QHBoxLayout *ClsMoneyFrm::receiptHeadRow()
{
    auto *head = new QHBoxLayout;
    head->addSpacing(20);
    head->addWidget(labRealInfo);
    head->addStretch(1);
    head->addWidget(labLSH);
    head->addSpacing(40);
    return head;
}

void ClsMoneyFrm::createItemTable(const QString &objectName)
{
    tableWgtFee = new QTableWidget(this);
    tableWgtFee->setObjectName(objectName);
    tableWgtFee->setTextElideMode(Qt::ElideNone);
    tableWgtFee->verticalHeader()->hide();
}

QTableWidgetItem *ClsMoneyFrm::cell(int row, int column)
{
    QTableWidgetItem *item = tableWgtFee->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        tableWgtFee->setItem(row, column, item);
    }
    return item;
}

QString ClsMoneyFrm::cellText(int row, int column) const
{
    const QTableWidgetItem *item = tableWgtFee->item(row, column);
    if (!item)
        return QString();
    const QVariant v = item->data(Qt::DisplayRole);
    if (v.type() == QVariant::Date)
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    return v.toString();
}

void ClsMoneyFrm::print(bool reprint)
{
    if (m_printing)
        return;
    m_lastPrintError.clear();
    if (!tableWgtFee) {
        m_lastPrintError = QStringLiteral("没有收费项目，不能打印收据。");
        MsgBox::warning(this, QStringLiteral("警告"), m_lastPrintError);
        return;
    }
    const Receipt::Grid grid = Receipt::layoutReceipt(receiptSource());
    if (!grid.ok) {
        m_lastPrintError = grid.error;
        MsgBox::warning(this, QStringLiteral("警告"), grid.error);
        return;
    }
    QScopedPointer<QTextDocument> doc(buildReceiptDocument(receiptHead(reprint), grid, receiptFont()));
    printDocument(doc.data(), 2000);
}

void ClsMoneyFrm::closeEvent(QCloseEvent *event)
{
    if (m_printing) {
        event->ignore();
        return;
    }
    QFrame::closeEvent(event);
}

bool ClsMoneyFrm::printDocument(QTextDocument *document, int waitMs)
{
    if (m_printing || !document)
        return false;
    m_printing = true;
    m_lastPrintError.clear();

    // The receipt printer as it is set now: a printer chosen or added since the frame opened is
    // the one used ("PDF 文件" may first ask for its folder).
    auto *receiptPrinter = dynamic_cast<PrinterCharge *>(printer);
    const QString documentName = QStringLiteral("%1-%2").arg(modeName, labLSH->text().section(QStringLiteral("№："), 1));
    const bool prepared = receiptPrinter ? receiptPrinter->prepare(documentName, this, &m_lastPrintError)
                                         : PrintSeam::preparePrint(printer, QString(), documentName, this, &m_lastPrintError);
    if (!prepared) {
        MsgBox::warning(this, QStringLiteral("警告"), QStringLiteral("收据没有打印：") + m_lastPrintError);
        m_printing = false;
        return false;
    }

    // No input while the document is out: the frame and whoever hosts it.
    QPointer<QWidget> blocked = parentWidget() ? parentWidget() : static_cast<QWidget *>(this);
    const bool wasEnabled = blocked->isEnabled();
    blocked->setEnabled(false);

    QPointer<QTextEdit> shown;
    if (mainMdiArea) {
        shown = new QTextEdit(mainMdiArea);
        shown->setReadOnly(true);
        shown->setDocument(document->clone(shown));   // the preview may restyle its copy
        shown->resize(mainMdiArea->width() - 300, 350);
        shown->setFrameShape(QFrame::Panel);
        shown->move(150, mainMdiArea->height() / 2 - shown->height() / 2 - 30);
        shown->show();
    }

    TableReportPrinter out(true);
    out.setPageNumberStyle(0);
    const bool ok = out.printTable(printer, document);
    if (!ok) {
        m_lastPrintError = out.errorText();
        MsgBox::warning(this, QStringLiteral("警告"), QStringLiteral("收据没有打印：") + m_lastPrintError);
    } else if (liveWait()) {
        const QPointer<ClsMoneyFrm> self(this);
        liveWait()(waitMs);
        if (!self) {   // the program went away while the document was shown
            delete shown;
            return ok;
        }
    }
    delete shown;
    if (blocked)
        blocked->setEnabled(wasEnabled);
    m_printing = false;
    return ok;
}
