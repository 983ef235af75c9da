#pragma once
// Shows the download address of new program versions, opens it in the desktop's browser,
// lets the user change it (remembered in the INI file) and go back to the built-in address.
#include <QString>
#include <QWidget>

class QLineEdit;
class QPushButton;

class WgtSoftDownload : public QWidget
{
    Q_OBJECT

public:
    explicit WgtSoftDownload(QWidget *parent);

private slots:
    void slotOpenUrl();
    void slotSetLineEditEnabled();
    void slotRememberURL();
    void slotDefaulURL();

private:
    QString defaultUrl;
    QLineEdit *lineUrl = nullptr;
    QPushButton *pbFixLineEdit = nullptr;
};
