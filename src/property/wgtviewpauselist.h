#pragma once
// 浏览暂停记录: the suspensions whose 暂停日期 lies in a date range, still suspended, resumed or
// both, optionally of the codes matching a pattern. The table's context menu opens the
// suspension screen on the chosen row (through signalPaush, connected by the menu hub).
#include "foundation/frmview.h"

class MainWindow;
class MyGroupBoxDate;
class MySqlQueryModel;
class QAction;
class QCheckBox;

class WgtViewPauseList : public FrmView
{
    Q_OBJECT

public:
    explicit WgtViewPauseList(MainWindow *mainWindow);
    ~WgtViewPauseList() override;

    MyGroupBoxDate *dateBox = nullptr;
    QCheckBox *chbPausing = nullptr;
    QCheckBox *chbRestored = nullptr;
    MySqlQueryModel *listModel = nullptr;
    QAction *actPaush = nullptr;

signals:
    void signalPaush(QString houseCode);

protected slots:
    void pbViewClicked() override;

private slots:
    void actPaushClicked();
};
