/*
 * Maps a business type name to its charging frame: 收费 and 代收 share the fee frame, while 预存, 押收 and
 * 押退 each get their own. Every other name gets the local fallback frame. The fallback builds its
 * layout from the receipt head labels it inherits. It fills them on load with the bare property
 * code and an empty number, and it refuses every save.
 */
#include "charging/moneyframes.h"

#include "charging/clsmoneyfrm.h"
#include "foundation/msgbox.h"

#include <QLabel>
#include <QVBoxLayout>

#include "charging/frmdepositcharge.h"
#include "charging/frmdepositout.h"
#include "charging/frmfeecharge.h"
#include "charging/frmprecharge.h"

namespace {

// The frame of a business type the program does not know: shows the receipt head and refuses
// to save.
class FrmUnavailable : public ClsMoneyFrm
{
public:
    FrmUnavailable(const QString &modeName, QPrinter *printer, QWidget *parent)
        : ClsMoneyFrm(modeName, printer, parent)
    {
        // Only the note label is created here; the header, owner and number labels come from
        // ClsMoneyFrm.
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(labHeader, 0, Qt::AlignHCenter);
        auto *head = new QHBoxLayout;
        head->addWidget(labRealInfo, 1);
        head->addWidget(labLSH);
        layout->addLayout(head);
        auto *note = new QLabel(QStringLiteral("“%1”业务在本版本中尚不能办理。").arg(modeName));
        note->setObjectName(QStringLiteral("labUnavailable"));
        layout->addWidget(note, 1, Qt::AlignCenter);
    }
    void load(QString realtyCode, QString) override
    {
        labLSH->setText(QStringLiteral("№："));
        labRealInfo->setText(QStringLiteral("业主：") + realtyCode);
    }
    // Returns false after the message on every call, so nothing is saved through this frame.
    bool save() override
    {
        MsgBox::information(this, QStringLiteral("提示"),
                            QStringLiteral("“%1”业务在本版本中尚不能办理。").arg(modeName));
        return false;
    }
};

} // namespace

// Names are compared exactly, so any other spelling falls through to the fallback frame.
ClsMoneyFrm *createMoneyFrame(const QString &modeName, QPrinter *printer, QWidget *parent)
{
    if (modeName == QStringLiteral("收费") || modeName == QStringLiteral("代收"))
        return new FrmFeeCharge(modeName, printer, parent);
    if (modeName == QStringLiteral("预存"))
        return new FrmPreCharge(modeName, printer, parent);
    if (modeName == QStringLiteral("押收"))
        return new FrmDepositCharge(modeName, printer, parent);
    if (modeName == QStringLiteral("押退"))
        return new FrmDepositOut(modeName, printer, parent);
    return new FrmUnavailable(modeName, printer, parent);
}
