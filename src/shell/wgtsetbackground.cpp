#include "shell/wgtsetbackground.h"

#include "foundation/inisettings.h"
#include "foundation/msgbox.h"
#include "shell/desktopsettings.h"
#include "foundation/filedialog.h"
#include "shell/mainwindow.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QVBoxLayout>

WgtSetBackground::WgtSetBackground(QWidget *parent)
    : QWidget(parent), mainWindow(qobject_cast<MainWindow *>(parent))
{
    Q_ASSERT(mainWindow);
    setObjectName(QStringLiteral("WgtSetBackground"));
    chbox = new QCheckBox(QStringLiteral("显示背景"));
    rbStretch = new QRadioButton(QStringLiteral("拉伸    "));
    rbTile = new QRadioButton(QStringLiteral("平铺"));
    pbOpen = new QPushButton(QStringLiteral("文件(&O)"));
    pbSave = new QPushButton(QStringLiteral("保存(&S)"));
    pbExit = new QPushButton(QStringLiteral("退出(&E)"));
    for (QPushButton *b : {pbOpen, pbSave, pbExit})
        b->setAutoDefault(true);

    auto *modeFrame = new QFrame;
    modeFrame->setFrameStyle(QFrame::Box | QFrame::Raised);
    auto *modeLayout = new QHBoxLayout(modeFrame);
    modeLayout->addWidget(rbStretch);
    modeLayout->addWidget(rbTile);

    auto *top = new QHBoxLayout;
    top->addWidget(chbox);
    top->addWidget(modeFrame);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(pbOpen);
    buttons->addWidget(pbSave);
    buttons->addWidget(pbExit);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
    setWindowTitle(QStringLiteral("设置背景"));

    fileName = mainWindow->backgroundFileName;
    chbox->setChecked(mainWindow->backgroundDisplay);
    rbStretch->setChecked(mainWindow->backgroundFillTo);
    rbTile->setChecked(!mainWindow->backgroundFillTo);
    for (QWidget *w : std::initializer_list<QWidget *>{rbStretch, rbTile, pbOpen})
        w->setEnabled(chbox->isChecked());
    pbSave->setEnabled(false);

    connect(pbExit, &QPushButton::clicked, this, &WgtSetBackground::pbExitClicked);
    connect(pbOpen, &QPushButton::clicked, this, &WgtSetBackground::pbOpenClicked);
    connect(pbSave, &QPushButton::clicked, this, &WgtSetBackground::pbSaveClicked);
    connect(chbox, &QCheckBox::stateChanged, this, &WgtSetBackground::chboxStateChanged);
    connect(rbStretch, &QRadioButton::toggled, this, &WgtSetBackground::rbStateChanged);
}

void WgtSetBackground::pbExitClicked()
{
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        sub->close();
    else
        close();
}

void WgtSetBackground::chboxStateChanged()
{
    const bool on = chbox->isChecked();
    for (QWidget *w : std::initializer_list<QWidget *>{rbStretch, rbTile, pbOpen})
        w->setEnabled(on);
    mainWindow->backgroundDisplay = on;
    setPbSaveEnabled();
}

void WgtSetBackground::rbStateChanged()
{
    mainWindow->backgroundFillTo = rbStretch->isChecked();
    setPbSaveEnabled();
}

void WgtSetBackground::pbOpenClicked()
{
    const QString chosen = FileDialog::getOpenFileName(this, QStringLiteral("打开图片"), QString(),
                                                     QStringLiteral("图片文件 (*.png *.jpg *.bmp)"));
    if (chosen.isEmpty())
        return;
    fileName = chosen;
    mainWindow->backgroundFileName = chosen;
    setPbSaveEnabled();
}

void WgtSetBackground::setPbSaveEnabled()
{
    mainWindow->applyBackground();
    pbSave->setEnabled(true);
}

void WgtSetBackground::pbSaveClicked()
{
    IniSettings ini;
    Desktop::Background b;
    b.fileName = fileName;
    b.display = chbox->isChecked();
    b.fillTo = rbStretch->isChecked();
    Desktop::writeBackground(ini, b);
    QString error;
    if (!IniSettings::writeOut(ini, &error)) {
        MsgBox::warning(this, QStringLiteral("错误"), error);
        return;
    }
    pbSave->setEnabled(false);
    mainWindow->statusBar()->showMessage(QStringLiteral("设置已保存"), 2000);
}
