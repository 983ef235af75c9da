#pragma once
// The rows of one database's log (the site's or the company's) in a date range, optionally
// those whose description contains a keyword, oldest first. Read only.
#include <QWidget>

class MyGroupBoxDate;
class MyTableTools;
class QLineEdit;
class QPushButton;
class QSqlQueryModel;
class QTableView;

class WgtViewLog : public QWidget
{
    Q_OBJECT
public:
    WgtViewLog(const QString &database, QWidget *parent);
    ~WgtViewLog() override;

    QString database;
    QSqlQueryModel *logModel = nullptr;
    QTableView *tableView = nullptr;
    MyTableTools *tableTools = nullptr;
    MyGroupBoxDate *dateBox = nullptr;
    QLineEdit *lineKeyword = nullptr;
    QPushButton *pbView = nullptr;
    QPushButton *pbExit = nullptr;

private slots:
    void pbViewClicked();
    void pbExitClicked();

private:
    void setupUi();
};
