#pragma once
// The frame of the business type 押退: held deposits listed by a reference pattern and refund
// state, the chosen one refunded once (its own amount, checked and marked inside the refund's
// transaction) and a refund voucher printed for the customer to sign.
#include "charging/clsmoneyfrm.h"

#include <QModelIndex>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSqlQueryModel;
class QTableView;

class FrmDepositOut : public ClsMoneyFrm
{
    Q_OBJECT

public:
    FrmDepositOut(const QString &modeName, QPrinter *printer, QWidget *parent);

    void load(QString realtyCode, QString pauseStatus) override;
    bool save() override;
    void print(bool reprint) override;
    bool loadByBusinessNo(QString &number) override;

    QTableView *tableView = nullptr;
    QSqlQueryModel *depositModel = nullptr;
    QLineEdit *lineLSHS = nullptr;
    QLineEdit *lineFCBH = nullptr;
    QLineEdit *lineCust = nullptr;
    QLineEdit *lineDepoName = nullptr;
    QLineEdit *lineMoney = nullptr;
    QCheckBox *chbHeld = nullptr;
    QCheckBox *chbRefunded = nullptr;
    QLineEdit *lineModel = nullptr;
    QPushButton *pbView = nullptr;

    // Queries the list has run (a test reads it to see that an unchanged pattern runs none).
    int browseCount = 0;

private slots:
    void pbViewClicked();
    void tableViewCurrentRowChanged(const QModelIndex &current);

private:
    void setupUi();
    // The amount shown in lineMoney, in cents.
    qint64 shownCents() const;
};
