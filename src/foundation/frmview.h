#pragma once
// Common frame of the report views: a table on the left; on the right a column with the
// property-code pattern field and its help button, and the buttons 查询, 统计 and 退出.
// What 查询 and 统计 do is each view's own (pbViewClicked, pbSumClicked); each runs as one
// operation for the waiting user, named after the view ("查询“现金流水账”").
//
// The pattern field restricts a view to the properties whose code matches the typed text as a
// regular expression anchored at the start of the code; an empty field means no restriction.
// Views take the condition from patternCondition() and bind patternValue() to it.
#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTableWidget;
class QVBoxLayout;

class FrmView : public QWidget
{
    Q_OBJECT
public:
    FrmView(bool useTableView, QWidget *parent = nullptr);
    ~FrmView() override;

    // True when the pattern field holds text.
    bool hasPattern() const;
    // "<column> RLIKE ?" while the field holds text, else empty. The column is quoted here.
    QString patternCondition(const QString &column = QStringLiteral("房产编号")) const;
    // The value to bind to patternCondition(): "^" followed by the typed text.
    QString patternValue() const;

protected slots:
    virtual void pbViewClicked() {}
    virtual void pbSumClicked() {}

private slots:
    void pbExitClicked();
    void pbHlepClicked();

private:
    // Runs a view's 查询 or 统计 as one operation named after the view (dbwait.h).
    void runReport(const QString &action, void (FrmView::*slot)());

protected:
    QLineEdit *lineEdit = nullptr;
    QVBoxLayout *myLayPB = nullptr;
    QVBoxLayout *leftLayout = nullptr;
    QLabel *labPattern = nullptr;
    QTableWidget *tableWidget = nullptr;   // when built without a table view
    QTableView *tableView = nullptr;       // when built with a table view
    QPushButton *pbView = nullptr;
    QPushButton *pbSum = nullptr;
    QPushButton *pbHelp = nullptr;
};
