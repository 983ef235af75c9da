#include "charging/wgtunsettledbusinesses.h"

#include "foundation/appstate.h"
#include "foundation/money.h"
#include "foundation/msgbox.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QString numberText(const BusinessResult &b)
{
    return b.number.date.isValid() && b.number.serial > 0 ? b.number.siteText() : QStringLiteral("（不详）");
}

QString whyText(const BusinessResult &b)
{
    return b.unknownWhy.isEmpty() ? b.message : b.unknownWhy;
}

} // namespace

WgtUnsettledBusinesses::Runner &WgtUnsettledBusinesses::runner()
{
    static Runner run = [](WgtUnsettledBusinesses *w) { return w->exec(); };
    return run;
}

WgtUnsettledBusinesses::WgtUnsettledBusinesses(const QString &site, const QString &header,
                                               const QList<UnsettledBusinesses::Kept> &entries, const QDate &today,
                                               QWidget *parent)
    : QDialog(parent), m_site(site), m_entries(entries), m_today(today)
{
    setObjectName(QStringLiteral("WgtUnsettledBusinesses"));
    setWindowTitle(QStringLiteral("未查明的业务"));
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
    buttons->addStretch(1);
    pbClose = button(QStringLiteral("关闭(&C)"), QStringLiteral("pbClose"), QString());
    layout->addLayout(buttons);

    connect(pbLookUp, &QPushButton::clicked, this, &WgtUnsettledBusinesses::pbLookUpClicked);
    connect(pbStored, &QPushButton::clicked, this, &WgtUnsettledBusinesses::pbStoredClicked);
    connect(pbNotStored, &QPushButton::clicked, this, &WgtUnsettledBusinesses::pbNotStoredClicked);
    connect(pbClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(twBusinesses, &QTableWidget::itemSelectionChanged, this, &WgtUnsettledBusinesses::currentRowChanged);
    fill();
}

void WgtUnsettledBusinesses::open(const QString &site, const QString &header,
                                  const QList<UnsettledBusinesses::Kept> &entries, QWidget *parent)
{
    // A cashier's right goes by the server's month, as in the cash journal.
    QDate today = QDate::currentDate();
    QSqlQuery q;
    if (q.exec(QStringLiteral("SELECT CURDATE()")) && q.next() && q.value(0).toDate().isValid())
        today = q.value(0).toDate();
    WgtUnsettledBusinesses window(site, header, entries, today, parent);
    runner()(&window);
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
    if (!chosen)
        labRight->setText(QString());
    else if (may)
        labRight->setText(QStringLiteral("请先在现金流水账中查找选中业务的业务号，核对房产和金额，再选择“已经保存”或“没有保存”；"
                                         "您的选择将记入小区日志。"));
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
        accept();
}

void WgtUnsettledBusinesses::pbStoredClicked()
{
    settleByHand(true);
}

void WgtUnsettledBusinesses::pbNotStoredClicked()
{
    settleByHand(false);
}

void WgtUnsettledBusinesses::settleByHand(bool stored)
{
    const int row = twBusinesses->currentRow();
    if (row < 0 || row >= m_entries.size())
        return;
    const UnsettledBusinesses::Kept entry = m_entries.at(row);
    if (!UnsettledBusinesses::maySettleByHand(userRank, entry.business.number.date, m_today))
        return;
    const MoneyRow &m = entry.business.written;
    const QString what = QStringLiteral("业务号%1%2").arg(numberText(entry.business),
                                                      m.isValid() ? QStringLiteral("（%1业务，房产%2，金额%3元）")
                                                                        .arg(m.type, m.realtyCode, centsToYuanText(m.amountCents))
                                                                  : QString());
    const QString question =
        stored ? QStringLiteral("您在现金流水账中找到了%1，房产和金额都相符，确认这笔业务已经保存吗？\n"
                                "确认后程序不再查找它；这个选择将记入小区日志。")
                     .arg(what)
               : QStringLiteral("您在现金流水账中没有找到%1，确认这笔业务没有保存吗？\n"
                                "确认后程序不再查找它，这笔钱算作没有收取；这个选择将记入小区日志。")
                     .arg(what);
    if (MsgBox::question(this, QStringLiteral("对话"), question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        != QMessageBox::Yes)
        return;
    BusinessWriter writer(QSqlDatabase::database());
    QString error;
    if (!UnsettledBusinesses().settleByHand(writer, entry, stored, curUser, windowTitle(), &error)) {
        MsgBox::warning(this, QStringLiteral("错误"), error);
        return;
    }
    m_entries.removeAt(row);
    fill();
    if (m_entries.isEmpty()) {
        MsgBox::information(this, QStringLiteral("提示"),
                            QStringLiteral("已记入小区日志。本收费台在这个小区已经没有未查明的业务，可以继续保存业务。"));
        accept();
    }
}
