#pragma once
// The charging frame of the business type "预存": a property's prepaid meter accounts (one per
// meter fee) with their open readings, and the fees tied to the electricity account. The rules
// (ticking, amounts, balances, distribution, what a save writes) live in prechargerules.h and
// the statements that fill the table in prechargeload.h; this class reads its cells into
// PreCharge::Row values, calls them and writes the results back.
#include "charging/clsmoneyfrm.h"

#include <QDate>
#include <QList>
#include <QMap>

#include "charging/prechargerules.h"
#include "charging/worktable.h"

class RealtyLookup;

class FrmPreCharge : public ClsMoneyFrm
{
    Q_OBJECT

public:
    FrmPreCharge(QString modeName, QPrinter *printer, QWidget *parent);
    ~FrmPreCharge() override;

    void load(QString realtyCode, QString pauseStatus) override;
    bool save() override;
    void print(bool reprint) override;
    bool loadByBusinessNo(QString &number) override;

    int baseElectricUsage = 0;             // site setting 是否入驻的基础用电量
    int electricRow = -1;                  // the electricity row, -1 when there is none
    QMap<QString, QString> surchargeNames; // meter name -> surcharge name
    RealtyLookup *realtyInfo = nullptr;

    // The rows of the item table as the rules see them.
    QList<PreCharge::Row> rows() const;

private slots:
    void tableWgtFeeItemChanged(int row, int column);
    void slotAssignCharge(qint64 chargeMoney);
    void slotSumAllCharged(int row);

private:
    void setupUi();
    void loadMeterRows(const QString &realtyCode, const QDate &date, int serial);
    void fillMeterReadings(int row);
    void loadTiedRows();
    void appendTotalRow();
    void splitSurchargeRows();
    bool specialSite() const;
    bool separateSurcharges() const;

    // cells
    void setText(int row, int column, const QString &text);
    void lockCell(int row, int column, bool locked);
    bool isChecked(int row) const;
    void setChecked(int row, bool checked);
    int appendRow(const QStringList &texts);
    // Writes back what the rules change: check states, 费用/小计 of fee rows, 收款 and 新存.
    void writeRows(const QList<PreCharge::Row> &before, const QList<PreCharge::Row> &after);
    // A typed 收款 that is an amount (or empty) is taken: true. One that is none is refused:
    // named in a warning, and the cell shows its last amount again: false.
    bool acceptPaidText(int row);
    // A fee row's amount, quantity cell and 收款 cell after its check state or quantity changed.
    void updateFeeRow(QList<PreCharge::Row> &rows, int row);

    WindowWorkTable m_workTable;   // the readings of one load, a table of this window's own
    FeeSave::Loaded m_loaded;      // the tied fees' latest businesses as loaded, for the save's check
};
