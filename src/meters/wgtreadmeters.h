#pragma once
// The monthly meter-reading screen: pick a meter kind (and reading group) and a date, type each
// meter's current reading, see usage and amounts at once, save, correct or delete uncharged
// readings of the date. The arithmetic lives in meterrules.h, the statements in readingbook.h.
#include <QFont>
#include <QList>
#include <QPair>
#include <QPointer>

#include "foundation/myinputwgt.h"
#include "foundation/mysqlquery.h"
#include "meters/meterrules.h"

class QAbstractButton;
class QDateEdit;
class QFrame;
class QLineEdit;
class QPushButton;
class QTableWidget;
class MyTableTools;

class WgtReadMeters : public MyInputWgt
{
    Q_OBJECT
public:
    WgtReadMeters(QWidget *parent, bool buttonsBelow);
    ~WgtReadMeters() override;

    int inputMode() const { return mode; }

    // The state of a row, kept in an item role of its 本期数 cell beside the colour.
    enum RowState { RowLoaded = 0, RowEdited, RowAbnormal, RowLocked, RowSaved, RowInvalid };
    static constexpr int StateRole = Qt::UserRole + 1;   // on 本期数
    static constexpr int DepositRole = Qt::UserRole;     // on 附加金额: the held deposit in cents
    static constexpr int CentsRole = Qt::UserRole + 2;   // on 费用金额 and 附加金额: the amount in cents

    QAbstractButton *curRadio = nullptr;
    bool noSortNumber = true;
    bool dataModified = false;
    QString feeFJName;
    QFont boldFont;
    QLineEdit *linePattern = nullptr;
    QFrame *frmRadios = nullptr;
    QDateEdit *dateEdit = nullptr;
    QTableWidget *tableWgt = nullptr;
    MyTableTools *tableTools = nullptr;
    MySqlQuery myQuery;
    QList<MeterRules::RateRow> rates;   // the rate rows of the current meter kind's fee
    QPushButton *pbSum = nullptr;

    // Fills the grid: every enabled meter of the kind and group (allMeters) or only those read
    // on the date. False when the server refused the load (its error has been shown).
    bool loadReadings(bool allMeters);
    void computeAmounts(int row, qint64 usage);

protected:
    bool checkAdd() override;
    bool checkEdit() override;
    bool checkDele() override;
    bool saveData() override;
    void cancelInput() override;
    void updateButtons() override;
    void checkCurrent() override;

private slots:
    void radioMeterClicked(bool checked);
    void dateChanged();
    void tableWgtcellChanged(int row, int column);
    void slotMySum();

private:
    void setupUi();
    void setGridHeaders();
    void applyColumnVisibility();
    void markRow(int row, RowState state);
    RowState rowState(int row) const;
    QString cellText(int row, int column) const;
    void showStatus(const QString &text, int ms);
    int feeDecimals() const;

    QDate loadedDate;   // the date of the rows the grid shows
};
