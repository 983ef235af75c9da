#include "charging/wgtunsettledbusinesses.h"

#include "foundation/appstate.h"
#include "foundation/money.h"
#include "foundation/msgbox.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The number, and how the cash journal shows it (its date and serial in columns of their own).
QString numberText(const BusinessResult &b)
{
    if (!b.number.date.isValid() || b.number.serial <= 0)
        return QStringLiteral("（不详）");
    return QStringLiteral("%1（现金流水账中日期%2、流水号%3）")
        .arg(b.number.siteText(), b.number.date.toString(QStringLiteral("yyyy-MM-dd")))
        .arg(b.number.serial);
}

// A kept business as the boxes name it: its number, and its type, property and amount when kept.
QString entryText(const BusinessResult &b)
{
    const MoneyRow &m = b.written;
    return QStringLiteral("业务号%1%2").arg(numberText(b), m.isValid() ? QStringLiteral("（%1业务，房产%2，金额%3元）")
                                                                          .arg(m.type, m.realtyCode, centsToYuanText(m.amountCents))
                                                                    : QString());
}

QString whyText(const BusinessResult &b)
{
    return b.unknownWhy.isEmpty() ? b.message : b.unknownWhy;
}

QPointer<WgtUnsettledBusinesses> &shownWindow()
{
    static QPointer<WgtUnsettledBusinesses> window;
    return window;
}

// The server's date: a cashier's right goes by the server's month, as in the cash journal.
QDate serverToday()
{
    QSqlQuery q;
    if (q.exec(QStringLiteral("SELECT CURDATE()")) && q.next() && q.value(0).toDate().isValid())
        return q.value(0).toDate();
    return QDate::currentDate();
}

// The kept entries still unknown (those another program found for its owner are told there).
QList<UnsettledBusinesses::Kept> stillUnknown(const QList<UnsettledBusinesses::Kept> &kept)
{
    QList<UnsettledBusinesses::Kept> unknown;
    for (const UnsettledBusinesses::Kept &k : kept)
        if (k.outcome.isEmpty())
            unknown << k;
    return unknown;
}

} // namespace

WgtUnsettledBusinesses::Shown &WgtUnsettledBusinesses::shown()
{
    static Shown told;
    return told;
}

WgtUnsettledBusinesses::WgtUnsettledBusinesses(const QString &site, const QString &header,
                                               const QList<UnsettledBusinesses::Kept> &entries, const QDate &today,
                                               QWidget *parent)
    : QWidget(parent), m_site(site), m_entries(entries), m_today(today)
{
    setObjectName(QStringLiteral("WgtUnsettledBusinesses"));
    setWindowTitle(QStringLiteral("未查明的业务"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(960, 420);
    auto *layout = new QVBoxLayout(this);
    labHeader = new QLabel(header);
    labHeader->setObjectName(QStringLiteral("labHeader"));
    labHeader->setWordWrap(true);
    labHeader->setTextFormat(Qt::PlainText);
    layout->addWidget(labHeader);

    twBusinesses = new QTableWidget(0, 6);
    twBusinesses->setObjectName(QStringLiteral("twBusinesses"));
    twBusinesses->setHorizontalHeaderLabels({QStringLiteral("业务号"), QStringLiteral("业务类型"), QStringLiteral("房产编号"),
                                             QStringLiteral("金额"), QStringLiteral("保存时间"), QStringLiteral("无法查明的原因")});
    twBusinesses->setEditTriggers(QAbstractItemView::NoEditTriggers);
    twBusinesses->setSelectionBehavior(QAbstractItemView::SelectRows);
    twBusinesses->setSelectionMode(QAbstractItemView::SingleSelection);
    twBusinesses->verticalHeader()->hide();
    twBusinesses->horizontalHeader()->setStretchLastSection(true);
    twBusinesses->setWordWrap(true);
    twBusinesses->setTextElideMode(Qt::ElideNone);
    connect(twBusinesses->horizontalHeader(), &QHeaderView::sectionResized, twBusinesses,
            &QTableWidget::resizeRowsToContents);
    layout->addWidget(twBusinesses, 1);

    labRight = new QLabel;
    labRight->setObjectName(QStringLiteral("labRight"));
    labRight->setWordWrap(true);
    layout->addWidget(labRight);

    auto *buttons = new QHBoxLayout;
    auto button = [buttons](const QString &text, const QString &name, const QString &tip) {
        auto *b = new QPushButton(text);
        b->setObjectName(name);
        b->setToolTip(tip);
        buttons->addWidget(b);
        return b;
    };
    pbLookUp = button(QStringLiteral("重新查找(&R)"), QStringLiteral("pbLookUp"), QStringLiteral("再向服务器查找一次这些业务"));
    buttons->addStretch(1);
    pbStored = button(QStringLiteral("已经保存(&Y)"), QStringLiteral("pbStored"),
                      QStringLiteral("在现金流水账中找到了这笔业务：确认它已经保存"));
    pbNotStored = button(QStringLiteral("没有保存(&N)"), QStringLiteral("pbNotStored"),
                         QStringLiteral("在现金流水账中没有这笔业务：确认它没有保存"));
    pbRelease = button(QStringLiteral("释放(&F)"), QStringLiteral("pbRelease"),
                       QStringLiteral("它保存时的服务器已经无法连接（服务器迁移、数据在别处恢复）：在现在的服务器上作废它，"
                                      "不再等待原来的服务器"));
    buttons->addStretch(1);
    pbClose = button(QStringLiteral("关闭(&C)"), QStringLiteral("pbClose"), QString());
    layout->addLayout(buttons);

    connect(pbLookUp, &QPushButton::clicked, this, &WgtUnsettledBusinesses::pbLookUpClicked);
    connect(pbStored, &QPushButton::clicked, this, &WgtUnsettledBusinesses::pbStoredClicked);
    connect(pbNotStored, &QPushButton::clicked, this, &WgtUnsettledBusinesses::pbNotStoredClicked);
    connect(pbRelease, &QPushButton::clicked, this, &WgtUnsettledBusinesses::pbReleaseClicked);
    connect(pbClose, &QPushButton::clicked, this, &WgtUnsettledBusinesses::closeWindow);
    connect(twBusinesses, &QTableWidget::itemSelectionChanged, this, &WgtUnsettledBusinesses::currentRowChanged);
    fill();
}

WgtUnsettledBusinesses *WgtUnsettledBusinesses::current()
{
    return shownWindow().data();
}

WgtUnsettledBusinesses *WgtUnsettledBusinesses::open(const QString &site, const QString &header,
                                                     const QList<UnsettledBusinesses::Kept> &entries)
{
    const QDate today = serverToday();
    WgtUnsettledBusinesses *window = current();
    if (window) {
        window->m_site = site;
        window->m_today = today;
        window->labHeader->setText(header);
        window->m_entries = entries;
        window->fill();
    } else {
        // Not modal, and owned by no frame: the cash journal opens beside it, and it outlives the
        // press that showed it.
        window = new WgtUnsettledBusinesses(site, header, entries, today);
        shownWindow() = window;
        if (mainMdiArea) {
            QMdiSubWindow *sub = mainMdiArea->addSubWindow(window);
            sub->setAttribute(Qt::WA_DeleteOnClose);
            sub->resize(qMin(960, qMax(480, mainMdiArea->width() - 40)), qMin(420, qMax(300, mainMdiArea->height() - 40)));
        }
    }
    QWidget *frame = window->parentWidget() ? window->parentWidget() : window;
    frame->show();
    frame->raise();
    if (auto *sub = qobject_cast<QMdiSubWindow *>(frame))
        mainMdiArea->setActiveSubWindow(sub);
    else
        window->activateWindow();
    if (shown())
        shown()(window);
    return window;
}

WgtUnsettledBusinesses *WgtUnsettledBusinesses::openKept()
{
    QString error;
    const QString site = UnsettledBusinesses::siteOf(QSqlDatabase::database(), &error);
    QList<UnsettledBusinesses::Kept> kept;
    if (!site.isEmpty())
        kept = stillUnknown(UnsettledBusinesses().of(site, &error));
    QString header;
    if (site.isEmpty())
        header = QStringLiteral("无法确定当前的小区（%1），不能列出本收费台未查明的业务。").arg(error);
    else if (!error.isEmpty())
        header = QStringLiteral("本收费台记录未查明业务的文件出错：") + error;
    else if (kept.isEmpty())
        header = QStringLiteral("本收费台在这个小区没有未查明的业务。");
    else
        header = UnsettledBusinesses::stillUnknownText();
    return open(site, header, kept);
}

void WgtUnsettledBusinesses::closeWindow()
{
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        sub->close();
    else
        close();
}

void WgtUnsettledBusinesses::readKept()
{
    QString error;
    m_entries = stillUnknown(UnsettledBusinesses().of(m_site, &error));
    fill();
}

void WgtUnsettledBusinesses::fill()
{
    twBusinesses->setRowCount(0);
    for (const UnsettledBusinesses::Kept &k : m_entries) {
        const BusinessResult &b = k.business;
        const MoneyRow &m = b.written;
        const int row = twBusinesses->rowCount();
        twBusinesses->insertRow(row);
        const QStringList cells{numberText(b),
                                m.isValid() ? m.type : QString(),
                                m.isValid() ? m.realtyCode : QString(),
                                m.isValid() ? centsToYuanText(m.amountCents) : QString(),
                                b.savedAt.isValid() ? b.savedAt.toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QStringLiteral("（不详）"),
                                whyText(b)};
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells.at(c));
            if (c == 3)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (c == 5)
                item->setToolTip(b.message);
            twBusinesses->setItem(row, c, item);
        }
    }
    // The reason takes the rest of the width, wrapped.
    for (int c = 0; c < 5; ++c)
        twBusinesses->resizeColumnToContents(c);
    twBusinesses->resizeRowsToContents();
    if (twBusinesses->rowCount() > 0)
        twBusinesses->selectRow(0);
    currentRowChanged();
}

void WgtUnsettledBusinesses::currentRowChanged()
{
    const int row = twBusinesses->currentRow();
    const bool chosen = row >= 0 && row < m_entries.size();
    const bool may = chosen && UnsettledBusinesses::maySettleByHand(userRank, m_entries.at(row).business.number.date, m_today);
    pbStored->setEnabled(may);
    pbNotStored->setEnabled(may);
    pbRelease->setEnabled(may);
    if (!chosen)
        labRight->setText(QString());
    else if (may)
        labRight->setText(QStringLiteral("请先在现金流水账中按日期和流水号查找选中的业务，核对房产和金额，再选择“已经保存”或“没有保存”。"
                                         "程序会先再查找一次，并结束它保存时在服务器上的会话；只有那以后仍然查不明，"
                                         "才由您确认。它保存时的服务器已经无法连接时，可以“释放”它。您的选择将记入小区日志。"));
    else
        labRight->setText(QStringLiteral("您没有删除这笔业务的权限，不能在这里确认它：请小区管理员（本月的业务也可以是收费员）"
                                         "在本收费台登录，核对现金流水账后确认。"));
}

void WgtUnsettledBusinesses::pbLookUpClicked()
{
    BusinessWriter writer(QSqlDatabase::database());
    const UnsettledBusinesses desk;
    const UnsettledBusinesses::Settled s = desk.settleAll(writer, m_site);
    m_entries = s.unknown;
    fill();
    QStringList told;
    if (!s.text().isEmpty())
        told << s.text();
    if (m_entries.isEmpty() && s.error.isEmpty())
        told << QStringLiteral("本收费台在这个小区已经没有未查明的业务，可以继续保存业务。");
    else if (!m_entries.isEmpty())
        told << QStringLiteral("仍有%1笔业务无法查明。").arg(m_entries.size());
    MsgBox::information(this, QStringLiteral("提示"), told.join(QLatin1Char('\n')));
    if (m_entries.isEmpty() && s.error.isEmpty())
        closeWindow();
}

void WgtUnsettledBusinesses::pbStoredClicked()
{
    settleByHand(true);
}

void WgtUnsettledBusinesses::pbNotStoredClicked()
{
    settleByHand(false);
}

bool WgtUnsettledBusinesses::chosenEntry(UnsettledBusinesses::Kept *entry) const
{
    const int row = twBusinesses->currentRow();
    if (row < 0 || row >= m_entries.size())
        return false;
    *entry = m_entries.at(row);
    return UnsettledBusinesses::maySettleByHand(userRank, entry->business.number.date, m_today);
}

void WgtUnsettledBusinesses::tellFoundAgain(const UnsettledBusinesses::HandCheck &check, const QString &noNeed)
{
    const QString found = check.found.text();
    MsgBox::information(this, QStringLiteral("提示"),
                        found.isEmpty() ? QStringLiteral("这笔业务已经查明或确认，不在本收费台未查明的业务中了。")
                                        : QStringLiteral("重新查找后已经查明，%1：\n").arg(noNeed) + found);
}

void WgtUnsettledBusinesses::pbReleaseClicked()
{
    UnsettledBusinesses::Kept entry;
    if (!chosenEntry(&entry))
        return;
    const QString what = entryText(entry.business);
    BusinessWriter writer(QSqlDatabase::database());
    const UnsettledBusinesses desk;
    // What the server can still tell stands: a release is only for a business its own server
    // can no longer answer for.
    const UnsettledBusinesses::HandCheck check = desk.checkBeforeHand(writer, entry);
    if (check.what == UnsettledBusinesses::HandCheck::Told) {
        readKept();
        tellFoundAgain(check, QStringLiteral("不需要释放"));
        if (m_entries.isEmpty())
            closeWindow();
        return;
    }
    if (!check.mayRelease) {
        MsgBox::warning(this, QStringLiteral("提示"),
                        check.what == UnsettledBusinesses::HandCheck::MayChoose
                            ? QStringLiteral("%1可以在它保存时的服务器上核对，不需要释放：请核对现金流水账后选择“已经保存”或“没有保存”。")
                                  .arg(what)
                            : QStringLiteral("现在不能释放%1：%2").arg(what, check.why));
        return;
    }
    const QString question =
        QStringLiteral("%1保存在%2上，现在连接的是%3（%4）。\n"
                       "释放它：程序在%3上把它的保存标记作废，从此它不会再在%3上保存；如果它在%3上已经保存，"
                       "程序会查到并按已经保存处理；否则它在%3上算作没有保存，本收费台不再查找它。\n"
                       "只有确认%2已经不再使用（服务器已经迁移、数据已在别处恢复）时才释放：如果%2仍在使用，"
                       "它在那里可能已经保存，请改为连接%2后“重新查找”。释放将记入小区日志。\n确认释放这笔业务吗？")
            .arg(what, check.savedOn, check.here, check.why);
    if (MsgBox::question(this, QStringLiteral("对话"), question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        != QMessageBox::Yes)
        return;
    QString told, error;
    const bool done = desk.release(writer, entry, curUser, windowTitle(), &told, &error);
    readKept();
    if (!done) {
        MsgBox::warning(this, QStringLiteral("错误"), error);
        return;
    }
    MsgBox::information(this, QStringLiteral("提示"),
                        told + (m_entries.isEmpty() ? QStringLiteral("\n本收费台在这个小区已经没有未查明的业务，可以继续保存业务。")
                                                    : QString()));
    if (m_entries.isEmpty())
        closeWindow();
}

void WgtUnsettledBusinesses::settleByHand(bool stored)
{
    UnsettledBusinesses::Kept entry;
    if (!chosenEntry(&entry))
        return;
    const QString what = entryText(entry.business);
    // The last resort: what the server can still tell stands, and nothing is asked while anything
    // on the server may still change the answer.
    BusinessWriter writer(QSqlDatabase::database());
    const UnsettledBusinesses desk;
    const UnsettledBusinesses::HandCheck check = desk.checkBeforeHand(writer, entry);
    if (check.what != UnsettledBusinesses::HandCheck::MayChoose) {
        readKept();
        if (check.what == UnsettledBusinesses::HandCheck::Told) {
            tellFoundAgain(check, QStringLiteral("不需要您确认"));
        } else {
            MsgBox::warning(this, QStringLiteral("提示"),
                            QStringLiteral("现在不能确认%1：%2").arg(what, check.why)
                                + (check.mayRelease ? QStringLiteral("\n它保存时的服务器如果已经无法连接，可以“释放”它。") : QString()));
        }
        if (m_entries.isEmpty() && check.what == UnsettledBusinesses::HandCheck::Told)
            closeWindow();
        return;
    }
    const QString question =
        stored ? QStringLiteral("%1已经结束，服务器上已没有什么能改变它的结果，但仍然查不明它是否已经保存（%2）。\n"
                                "您在现金流水账中找到了%3，房产和金额都相符，确认这笔业务已经保存吗？\n"
                                "确认后程序不再查找它；这个选择将记入小区日志。")
                     .arg(QStringLiteral("它保存时的会话"), check.why, what)
               : QStringLiteral("%1已经结束，服务器上已没有什么能改变它的结果，但仍然查不明它是否已经保存（%2）。\n"
                                "您在现金流水账中没有找到%3，确认这笔业务没有保存吗？\n"
                                "确认后程序不再查找它，这笔钱算作没有收取；这个选择将记入小区日志。")
                     .arg(QStringLiteral("它保存时的会话"), check.why, what);
    if (MsgBox::question(this, QStringLiteral("对话"), question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        != QMessageBox::Yes)
        return;
    QString error;
    const bool done = desk.settleByHand(writer, entry, stored, curUser, windowTitle(), &error);
    readKept();
    if (!done) {
        MsgBox::warning(this, QStringLiteral("错误"), error);
        return;
    }
    if (m_entries.isEmpty()) {
        MsgBox::information(this, QStringLiteral("提示"),
                            QStringLiteral("已记入小区日志。本收费台在这个小区已经没有未查明的业务，可以继续保存业务。"));
        closeWindow();
    }
}
