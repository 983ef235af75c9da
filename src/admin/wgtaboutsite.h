#pragma once
// The current site's settings (every row of its `variable` table, name and value, in the order
// of 序号) as a read-only list. Read once when the window opens.
#include <QWidget>

class HeldRowsModel;
class QTableView;

class WgtAboutSite : public QWidget
{
    Q_OBJECT

public:
    explicit WgtAboutSite(QWidget *parent);

    // The statement that lists the settings of a site database.
    static QString settingsQuery(const QString &database);

private slots:
    void pbOkClicked();

private:
    HeldRowsModel *model = nullptr;
    QTableView *tableView = nullptr;
};
