#include "charging/frmpauseform.h"

#include "charging/businesswriter.h"
#include "foundation/appstate.h"
#include "foundation/msgbox.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>
#include <QVBoxLayout>

FrmPauseForm::FrmPauseForm(const QString &realtyCode, QWidget *parent) : QWidget(parent), m_code(realtyCode)
{
    setObjectName(QStringLiteral("FrmPauseForm"));
    auto *layout = new QVBoxLayout(this);
    labState = new QLabel;
    labState->setObjectName(QStringLiteral("labState"));
    labState->setTextFormat(Qt::PlainText);
    layout->addWidget(labState);
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("日期：")));
    dateEdit = new QDateEdit(workDate);
    dateEdit->setObjectName(QStringLiteral("dateEdit"));
    dateEdit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    dateEdit->setCalendarPopup(true);
    row->addWidget(dateEdit);
    row->addStretch(1);
    layout->addLayout(row);
    layout->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    pbPause = new QPushButton(QStringLiteral("暂停"));
    pbPause->setObjectName(QStringLiteral("pbPause"));
    pbResume = new QPushButton(QStringLiteral("恢复"));
    pbResume->setObjectName(QStringLiteral("pbResume"));
    buttons->addWidget(pbPause);
    buttons->addWidget(pbResume);
    layout->addLayout(buttons);
    connect(pbPause, &QPushButton::clicked, this, &FrmPauseForm::pbPauseClicked);
    connect(pbResume, &QPushButton::clicked, this, &FrmPauseForm::pbResumeClicked);
    readState();
}

void FrmPauseForm::readState()
{
    QSqlQuery q;
    q.prepare(QStringLiteral("SELECT `暂停日期`, `恢复日期` FROM `pauselist` WHERE `房产编号` = ? ORDER BY `暂停日期` DESC LIMIT 1"));
    q.addBindValue(m_code);
    m_suspended = false;
    QString text = QStringLiteral("房产编号：%1，正常").arg(m_code);
    if (q.exec() && q.next()) {
        if (q.isNull(1)) {
            m_suspended = true;
            text = QStringLiteral("房产编号：%1，%2起暂停").arg(m_code, q.value(0).toDate().toString(QStringLiteral("yyyy-MM-dd")));
        } else {
            text = QStringLiteral("房产编号：%1，%2恢复").arg(m_code, q.value(1).toDate().toString(QStringLiteral("yyyy-MM-dd")));
        }
    }
    labState->setText(text);
    pbPause->setEnabled(!m_suspended);
    pbResume->setEnabled(m_suspended);
}

void FrmPauseForm::pbPauseClicked()
{
    const QDate date = dateEdit->date();
    const TxResult r = BusinessWriter().run([&](TxContext &tx) {
        return tx.exec(QStringLiteral("INSERT INTO `pauselist` (`房产编号`, `暂停日期`, `暂停经办`) VALUES (?,?,?)"),
                       {m_code, date, BusinessWriter::personName(curUser)})
               && tx.exec(BusinessWriter::logRow(curUser, windowTitle(),
                                                 QStringLiteral("%1于%2暂停").arg(m_code, date.toString(QStringLiteral("yyyy-MM-dd")))));
    });
    if (!r.ok) {
        MsgBox::critical(this, QStringLiteral("错误"), r.message);
        return;
    }
    readState();
    emit signalPauseChange();
}

void FrmPauseForm::pbResumeClicked()
{
    const QDate date = dateEdit->date();
    const TxResult r = BusinessWriter().run([&](TxContext &tx) {
        if (!tx.exec(QStringLiteral("UPDATE `pauselist` SET `恢复日期` = ? WHERE `房产编号` = ? AND `恢复日期` IS NULL AND `暂停日期` <= ?"),
                     {date, m_code, date}))
            return false;
        if (tx.query().numRowsAffected() < 1) {
            tx.fail(QStringLiteral("恢复日期不能早于暂停日期。"));
            return false;
        }
        return tx.exec(BusinessWriter::logRow(curUser, windowTitle(),
                                              QStringLiteral("%1于%2恢复").arg(m_code, date.toString(QStringLiteral("yyyy-MM-dd")))));
    });
    if (!r.ok) {
        MsgBox::critical(this, QStringLiteral("错误"), r.message);
        return;
    }
    readState();
    emit signalPauseChange();
}
