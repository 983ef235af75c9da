/*
 * Settings page that lists "不指定" followed by PrintSeam's printer choices, shows the name stored
 * under the INI key, and writes the shown choice back on save. Showing a stored choice or saving
 * disables the save button, and any later change of selection enables it again.
 */
#include "printing/wgtsetdefaultprint.h"

#include "foundation/inisettings.h"
#include "foundation/msgbox.h"
#include "printing/printseam.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const char *const kNoPrinter = "不指定";
const char *const kKey = "/ChargeMoney/DefaultPrint";
}

WgtSetDefaultPrint::WgtSetDefaultPrint(QWidget *parent) : QWidget(parent)
{
    auto *frame = new QFrame(this);
    frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);   // 50
    frame->setMinimumSize(460, 80);
    auto *frameLayout = new QHBoxLayout(frame);
    frameLayout->addWidget(new QLabel(QStringLiteral("请选择缺省收费打印机："), frame), 0);
    cbxPrinter = new QComboBox(frame);
    cbxPrinter->setObjectName(QStringLiteral("cbxPrinter"));
    // Index 0 is "不指定"; the system's printers and "PDF 文件" follow in PrintSeam's order.
    cbxPrinter->addItem(QString::fromUtf8(kNoPrinter));
    cbxPrinter->addItems(PrintSeam::printerChoices());
    frameLayout->addWidget(cbxPrinter, 1);

    pbSave = new QPushButton(QStringLiteral("保  存(&S"), this);
    pbSave->setObjectName(QStringLiteral("pbSave"));
    pbExit = new QPushButton(QStringLiteral("退  出(&E)"), this);
    pbExit->setObjectName(QStringLiteral("pbExit"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(pbSave);
    buttons->addWidget(pbExit);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    layout->addLayout(buttons);

    IniSettings settings(PrintSeam::iniFileName());
    const QString stored = settings.value(QString::fromUtf8(kKey)).toString();
    // A stored name no longer in the list leaves "不指定" shown and Save enabled.
    if (!stored.isEmpty()) {
        const int index = cbxPrinter->findText(stored, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index >= 0 && index != cbxPrinter->currentIndex()) {
            cbxPrinter->setCurrentIndex(index);
            pbSave->setEnabled(false);
        }
    }

    // Connected only after the stored choice is shown, so that selection does not fire cbxChanged
    // and re-enable Save.
    connect(pbSave, &QPushButton::clicked, this, &WgtSetDefaultPrint::pbSaveClicked);
    connect(pbExit, &QPushButton::clicked, this, &WgtSetDefaultPrint::pbExitClicked);
    connect(cbxPrinter, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &WgtSetDefaultPrint::cbxChanged);
}

void WgtSetDefaultPrint::pbExitClicked()
{
    // Closes the window holding this page when there is one, otherwise this widget itself.
    if (parentWidget())
        parentWidget()->close();
    else
        close();
}

void WgtSetDefaultPrint::pbSaveClicked()
{
    // The PDF choice needs its folder; a cancelled folder dialog saves nothing.
    if (PrintSeam::isPdfChoice(cbxPrinter->currentText()) && PrintSeam::choosePdfFolder(this).isEmpty())
        return;
    {
        IniSettings settings(PrintSeam::iniFileName());
        // "不指定" removes the key instead of storing the text.
        if (cbxPrinter->currentText() == QString::fromUtf8(kNoPrinter))
            settings.remove(QString::fromUtf8(kKey));
        else
            settings.setValue(QString::fromUtf8(kKey), cbxPrinter->currentText());
        QString error;
        // A failed write keeps Save enabled, so saving can be tried again after the warning.
        if (!IniSettings::writeOut(settings, &error)) {
            MsgBox::warning(this, QStringLiteral("错误"), error);
            return;
        }
    }
    pbSave->setEnabled(false);
}

void WgtSetDefaultPrint::cbxChanged() { pbSave->setEnabled(true); }
