#include "foundation/frmlistcheck.h"

#include "connection/sqlnames.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QSqlQuery>
#include <QSqlRecord>

FrmListCheck::FrmListCheck(QWidget *parent, const QString &sql, bool vertical, bool checked)
    : QFrame(parent), initialChecked(checked)
{
    boxLayout = vertical ? static_cast<QBoxLayout *>(new QVBoxLayout)
                         : static_cast<QBoxLayout *>(new QHBoxLayout);
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLayout(boxLayout);
    reload(sql);
}

void FrmListCheck::reload(const QString &sql)
{
    // The old boxes leave the frame at once (so nothing counts them any more) and are deleted
    // later: a reload may run inside a handler of one of their own signals.
    for (QCheckBox *box : qAsConst(boxes)) {
        boxLayout->removeWidget(box);
        box->hide();
        box->setParent(nullptr);
        box->deleteLater();
    }
    boxes.clear();

    if (!sql.isEmpty()) {
        QSqlQuery q;
        if (q.exec(sql)) {
            const bool hasTip = q.record().count() >= 2;
            while (q.next()) {
                const QString text = q.value(0).toString();
                auto *box = new QCheckBox(text, this);
                box->setObjectName(QStringLiteral("chb") + text);
                if (hasTip)
                    box->setToolTip(q.value(1).toString());
                box->setAttribute(Qt::WA_DeleteOnClose);
                box->setChecked(initialChecked);
                connect(box, &QCheckBox::stateChanged, this, &FrmListCheck::chbChanged);
                boxLayout->addWidget(box);
                boxes << box;
            }
        }
    }
    recomputeAllChecked();
}

void FrmListCheck::recomputeAllChecked()
{
    allChecked = true;
    for (QCheckBox *box : qAsConst(boxes)) {
        if (!box->isChecked()) {
            allChecked = false;
            break;
        }
    }
}

void FrmListCheck::chbChanged()
{
    recomputeAllChecked();
    emit chbChange();
}

QStringList FrmListCheck::checkedList() const
{
    QStringList texts;
    for (QCheckBox *box : boxes) {
        if (box->isChecked())
            texts << box->text();
    }
    return texts;
}

QString FrmListCheck::checkedTexts(const QString &quote) const
{
    const QStringList texts = checkedList();
    if (quote.isEmpty())
        return texts.join(QLatin1Char(','));

    // Each text becomes a string literal of the program's sessions (sqlLiteral(): quoted, with
    // the quote and backslash escaped), single-quoted whichever quote the caller names.
    QStringList literals;
    for (const QString &text : texts)
        literals << sqlLiteral(text);
    return literals.join(QLatin1Char(','));
}

void FrmListCheck::setAllChecked(bool state)
{
    for (QCheckBox *box : qAsConst(boxes)) {
        if (box->isChecked() != state)
            box->setChecked(state);
    }
}
