#pragma once
// Editable table model that formats what the views show and leaves the stored values alone:
// amounts kept in cents are shown in yuan, money with two decimals and digit grouping, zeros
// may be blanked, columns aligned, shaded or read-only. Columns are named by field name.
#include <QColor>
#include <QList>
#include <QModelIndexList>
#include <QSqlTableModel>
#include <QStringList>
#include <QVariant>

class MySqlTableModel : public QSqlTableModel
{
    Q_OBJECT
public:
    explicit MySqlTableModel(QObject *parent = nullptr);
    ~MySqlTableModel() override;

    bool showZero = true;           // false: a zero in a numeric column is shown blank
    bool alignNumbersRight = true;  // numeric field types right-aligned
    bool centreDates = true;        // date and date-time fields centred
    bool centreEnums = true;        // read by the editable table framework
    QStringList rightColumns;
    QStringList centreColumns;
    QStringList moneyColumns;       // two decimals, digit grouping, right-aligned
    QStringList centsColumns;       // stored in cents, shown in yuan
    QStringList shadedColumns;      // painted with background
    QStringList readOnlyColumns;    // selectable, not editable
    QModelIndexList readOnlyCells;  // selectable, not editable, dark grey text
    QColor background = QColor(QStringLiteral("#e3edf9"));
    QList<QVariant::Type> numericTypes = {QVariant::Int, QVariant::Double, QVariant::LongLong,
                                          QVariant::UInt, QVariant::ULongLong};
    QList<QVariant::Type> dateTypes = {QVariant::Date, QVariant::DateTime};

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Both make sure the session is alive first (DbSession::ensure()): a table opened, filtered
    // or read again after a lost connection is read on a new session. Never inside a
    // transaction.
    void setTable(const QString &tableName) override;
    bool select() override;

    bool isReadOnlyColumn(int column) const;
};
