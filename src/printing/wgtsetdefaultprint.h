#pragma once
// Chooses the printer that receives receipts: the INI key "/ChargeMoney/DefaultPrint" holds its
// name; "不指定" removes the key, so receipts go to the system's default printer. Beside the
// system's printers the list offers "PDF 文件": saving it asks for the folder the receipts are
// written to.
#include <QWidget>

class QComboBox;
class QPushButton;

class WgtSetDefaultPrint : public QWidget
{
    Q_OBJECT
public:
    explicit WgtSetDefaultPrint(QWidget *parent = nullptr);

    QComboBox *cbxPrinter = nullptr;
    QPushButton *pbSave = nullptr;
    QPushButton *pbExit = nullptr;

private slots:
    void pbExitClicked();
    void pbSaveClicked();
    void cbxChanged();
};
