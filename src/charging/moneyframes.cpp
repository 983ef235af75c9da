#include "charging/moneyframes.h"

#include "charging/clsmoneyfrm.h"
#include "foundation/msgbox.h"

#include <QLabel>
#include <QVBoxLayout>

#if __has_include("charging/frmfeecharge.h")
#include "charging/frmfeecharge.h"
#define HAVE_FEE_FRAME 1
#endif
#if __has_include("charging/frmprecharge.h")
#include "charging/frmprecharge.h"
#define HAVE_PRECHARGE_FRAME 1
#endif
#if __has_include("charging/frmdepositcharge.h")
#include "charging/frmdepositcharge.h"
#define HAVE_DEPOSIT_FRAME 1
#endif
#if __has_include("charging/frmdepositout.h")
#include "charging/frmdepositout.h"
#define HAVE_DEPOSIT_OUT_FRAME 1
#endif

namespace {

// The frame of a business type that is not available in this build.
class FrmUnavailable : public ClsMoneyFrm
{
public:
    FrmUnavailable(const QString &modeName, QPrinter *printer, QWidget *parent)
        : ClsMoneyFrm(modeName, printer, parent)
    {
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
    bool save() override
    {
        MsgBox::information(this, QStringLiteral("提示"),
                            QStringLiteral("“%1”业务在本版本中尚不能办理。").arg(modeName));
        return false;
    }
};

} // namespace

ClsMoneyFrm *createMoneyFrame(const QString &modeName, QPrinter *printer, QWidget *parent)
{
#ifdef HAVE_FEE_FRAME
    if (modeName == QStringLiteral("收费") || modeName == QStringLiteral("代收"))
        return new FrmFeeCharge(modeName, printer, parent);
#endif
#ifdef HAVE_PRECHARGE_FRAME
    if (modeName == QStringLiteral("预存"))
        return new FrmPreCharge(modeName, printer, parent);
#endif
#ifdef HAVE_DEPOSIT_FRAME
    if (modeName == QStringLiteral("押收"))
        return new FrmDepositCharge(modeName, printer, parent);
#endif
#ifdef HAVE_DEPOSIT_OUT_FRAME
    if (modeName == QStringLiteral("押退"))
        return new FrmDepositOut(modeName, printer, parent);
#endif
    return new FrmUnavailable(modeName, printer, parent);
}
