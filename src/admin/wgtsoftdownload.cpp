/*
 * Shows a download address that DownloadAddress remembered, in a field that stays disabled until
 * the repair button enables it. A finished edit is stored through DownloadAddress, and the restore
 * button puts back the built-in default and forgets the stored address. Opening runs the text
 * through DownloadAddress::openableUrl, opens the result only when it is valid, and then closes
 * the parent, or this widget when it has none.
 */
#include "admin/wgtsoftdownload.h"

#include "admin/downloadaddress.h"
#include "foundation/msgbox.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

WgtSoftDownload::WgtSoftDownload(QWidget *parent)
    : QWidget(parent)
{
    // Read once here, so restoring always uses the default as it was when this widget was built.
    defaultUrl = DownloadAddress::defaultUrl();

    lineUrl = new QLineEdit(this);
    lineUrl->setObjectName(QStringLiteral("lineUrl"));
    lineUrl->setMinimumWidth(450);
    lineUrl->setEnabled(false);

    pbFixLineEdit = new QPushButton(this);
    pbFixLineEdit->setObjectName(QStringLiteral("pbFixLineEdit"));
    pbFixLineEdit->setFlat(true);
    pbFixLineEdit->setIcon(QIcon(QStringLiteral(":/image/repair.png")));
    pbFixLineEdit->setStyleSheet(QStringLiteral("border:none; background-color: rgb(255, 255, 255);"));

    auto *pbDefault = new QPushButton(QStringLiteral("还原"), this);
    pbDefault->setObjectName(QStringLiteral("pbDefault"));
    pbDefault->setToolTip(QStringLiteral("取消记忆，还原缺省地址"));
    auto *pbOpen = new QPushButton(QStringLiteral("打开"), this);
    pbOpen->setObjectName(QStringLiteral("pbOpen"));

    auto *layout = new QVBoxLayout(this);
    layout->addSpacing(10);
    auto *urlRow = new QHBoxLayout;
    urlRow->addWidget(new QLabel(QStringLiteral("网址："), this));
    urlRow->addWidget(lineUrl);
    urlRow->addWidget(pbFixLineEdit);
    layout->addLayout(urlRow);
    layout->addSpacing(10);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(pbDefault, 1);
    buttons->addWidget(pbOpen, 2);
    layout->addLayout(buttons);

    // setText leaves isModified false, and this runs before the editingFinished connection, so the
    // loaded address is never stored back as if it had been typed.
    lineUrl->setText(DownloadAddress::remembered());

    connect(pbOpen, &QPushButton::clicked, this, &WgtSoftDownload::slotOpenUrl);
    connect(pbDefault, &QPushButton::clicked, this, &WgtSoftDownload::slotDefaulURL);
    connect(pbFixLineEdit, &QPushButton::clicked, this, &WgtSoftDownload::slotSetLineEditEnabled);
    connect(lineUrl, &QLineEdit::editingFinished, this, &WgtSoftDownload::slotRememberURL);
}

void WgtSoftDownload::slotSetLineEditEnabled()
{
    lineUrl->setEnabled(true);
}

void WgtSoftDownload::slotRememberURL()
{
    // editingFinished also fires when focus leaves without any change; the modified flag keeps
    // untouched text from being stored.
    if (!lineUrl->isModified())
        return;
    DownloadAddress::remember(lineUrl->text());
    // Cleared so that a later editingFinished with no new typing does not store the same text
    // again.
    lineUrl->setModified(false);
}

void WgtSoftDownload::slotDefaulURL()
{
    lineUrl->setText(defaultUrl);
    lineUrl->setModified(false);
    DownloadAddress::forget();
}

void WgtSoftDownload::slotOpenUrl()
{
    // Only web addresses go to the desktop: anything else could start a local program or open
    // a local file.
    const QUrl url = DownloadAddress::openableUrl(lineUrl->text());
    if (!url.isValid()) {
        MsgBox::warning(this, QStringLiteral("提示"),
                        QStringLiteral("网址无效：只能打开以 http:// 或 https:// 开头的网址。"));
        return;
    }
    DownloadAddress::open(url);
    // When this widget is hosted in a window, that window is closed instead of just this widget.
    if (parentWidget())
        parentWidget()->close();
    else
        close();
}
