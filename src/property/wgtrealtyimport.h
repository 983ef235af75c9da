#pragma once
// 房产信息批量导入: properties with their customers and an opening prepayment each, read from a
// workbook's first sheet (or typed into the template grid), checked cell by cell and written in
// one transaction. The checks and statements are in realtyimportrules.h.
#include "foundation/clsimportdatas.h"
#include "property/realtyimportrules.h"

#include <QHash>

class MyItemDelegateComboBox;

class WgtRealtyImport : public ClsImportDatas
{
    Q_OBJECT

public:
    explicit WgtRealtyImport(QWidget *parent);

    // Checks every row (rows without a code are removed) and colours the cells; true when no
    // row has an error.
    bool checkDatas();
    void setTypeDelegate();

    QTableView *grid() const { return tableWgt; }
    ImportGridModel *model() const { return gridModel; }

    RealtyImport::Columns columns;
    MyItemDelegateComboBox *typeDelegate = nullptr;
    RealtyImport::TypeRules typeRules;

private slots:
    void pbSaveClicked() override;
    void pbModelClicked() override;

private:
    QStringList rowTexts(int row) const;
    QList<RealtyImport::RowCheck> lastChecks;
    QList<QStringList> lastTexts;   // the rows' texts lastChecks were made on
};
