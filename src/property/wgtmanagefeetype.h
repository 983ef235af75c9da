#pragma once
// The site's fee types (feetype) in a table editor: a new row starts without a charging method;
// choosing a method clears the columns that do not apply to it and locks their cells; Save
// refuses a meter-charged fee without a meter name of its own and the rename of a fee that has
// charges or prepayments; Delete refuses a fee type still in use, checked at 删除 and again,
// under lock, inside the saving transaction. Writes no log row.
#include "foundation/myeditdatatable.h"
#include "property/feetyperules.h"

class MyItemDelegateReadonly;

class WgtManageFeeType : public MyEditDataTable
{
    Q_OBJECT
public:
    explicit WgtManageFeeType(QWidget *parent);
    ~WgtManageFeeType() override;

    // The grid column of a feetype column (-1 when the table has none of that name).
    int column(const QString &name) const;

protected slots:
    void pbDeleClicked() override;
    void slotDataChanged(QModelIndex topLeft, QModelIndex bottomRight) override;

protected:
    bool checkSave() override;

private slots:
    void slotInsertNewRow(int row);

private:
    QString shown(int row, const QString &columnName) const;
    // Whether a row holds an edit the coming save writes.
    bool rowChanged(int row) const;
    // The stored fee types removed from the grid and not saved yet, under their shown and
    // stored names.
    QList<FeeTypeRules::FeeNames> removedFees() const;

    MyItemDelegateReadonly *quantityDelegate = nullptr;
    MyItemDelegateReadonly *meterDelegate = nullptr;
    bool applyingRule = false;
};
