#pragma once
// The working-date dialog: a date edit, "确定" and "放弃" ("放弃" is the default button, so
// Enter cancels). "确定" emits the chosen date and closes the dialog.
#include <QDate>
#include <QDialog>

class QDateEdit;
class QPushButton;

class DlgSetDate : public QDialog
{
    Q_OBJECT
public:
    explicit DlgSetDate(QWidget *parent = nullptr);

signals:
    void mySignalDateChanged(QDate date);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void pbOkClicked();

private:
    QDateEdit *dateEdit = nullptr;
    QPushButton *pbOk = nullptr;
    QPushButton *pbCancel = nullptr;
};
