#pragma once
// Read-only query model that formats what the views show: money in yuan with two decimals and
// digit grouping, amounts stored in cents, blank zeros, alignment and grey columns. Columns are
// named by number. It lets go of its rows when the default connection's session is replaced
// (SessionModels) and its views say so until the owner reads them again.
#include <QList>
#include <QSqlQueryModel>

class MySqlQueryModel : public QSqlQueryModel
{
    Q_OBJECT
public:
    explicit MySqlQueryModel(QObject *parent = nullptr);
    ~MySqlQueryModel() override;

    bool showZero = true;            // false: a value equal to zero (or NULL) is shown blank
    QList<qint16> greyColumns;       // dark grey text
    QList<qint16> rightColumns;
    QList<qint16> centreColumns;     // tested before the right and money lists
    QList<qint16> &centredColumns = centreColumns;   // the same list under its other name
    QList<qint16> moneyColumns;      // two decimals, digit grouping, right-aligned
    QList<qint16> centsColumns;      // stored in cents, shown in yuan

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
};
