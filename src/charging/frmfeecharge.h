#pragma once
// The charging frame of the counter businesses "收费" (periodic, temporary and meter fees) and
// "代收" (fees collected on behalf of others). Its item table has 21 fixed columns (see
// FeeReceipt::Column); the rules that compute periods, amounts, discounts and the statements of
// the save live in feecalc.h, feesaveplan.h, feereceiptrows.h and feeloadsql.h, and this class
// reads the cells, calls them and writes the results back.
#include "charging/clsmoneyfrm.h"

#include <QDate>
#include <QList>

#include "charging/feesaveplan.h"
#include "charging/feereceiptrows.h"

class QCheckBox;
class QLabel;
class MySqlQuery;
class RealtyLookup;

class FrmFeeCharge : public ClsMoneyFrm
{
    Q_OBJECT

public:
    FrmFeeCharge(QString modeName, QPrinter *printer, QWidget *parent);
    ~FrmFeeCharge() override;

    void load(QString realtyCode, QString pauseStatus) override;
    bool save() override;
    void print(bool reprint) override;
    bool loadByBusinessNo(QString &number) override;

    RealtyLookup *realtyInfo = nullptr;
    QCheckBox *chbHiddenColumns = nullptr;
    // Over the table while the loaded property has periodic fees without a rate in force at
    // their period's start (unlistedNote): which, and what to set. Hidden otherwise.
    QLabel *labUnrated = nullptr;
    MySqlQuery *feeQuery = nullptr;
    bool endDayMinusOne = false;

    // The number of rows of one receipt (also in the foot note).
    static constexpr int itemLimit = FeeSave::itemLimit;

private slots:
    void mySlotHideColumns(bool checked);
    void tableWgtFeeItemChanged(int row, int column);

private:
    void computeRowAmount(int row);
    void computeEndDate(int row);
    void applyDiscount(int row);
    void chainNextVersion(int row);
    void sumSelected();
    void finishMeterRow(int row);
    void arrangeReceiptRows();

    // cell helpers
    QDate cellDate(int row, int column) const;
    void setCellText(int row, int column, const QString &text);
    void setCellDate(int row, int column, const QDate &date);
    bool isSelected(int row) const;
    bool isChecked(int row, int column) const;
    void setSelected(int row, bool selected);
    void lockCell(int row, int column, bool locked);
    bool isLocked(int row, int column) const;
    bool sameFeeAbove(int row) const;
    QDate nextStartOf(int row) const;
    // Fills the table with a statement through feeQuery; false (a box shown) when it fails.
    bool fill(const SqlStatement &statement, bool setHeaders = true);
    void showOwner(const QString &realtyCode);
    QList<FeeSave::ItemRow> itemRows() const;
    QList<FeeReceipt::Line> receiptLines(const QList<int> &rows) const;
    void prepareFeeRows(const QString &realtyCode, const QString &pauseStatus);
    void loadMeterRows(const QString &realtyCode);
    void showUnlisted(const QString &note);

    // What load() read for the property that the save relies on (and checks again).
    FeeSave::Loaded m_loaded;
};
