/*
 * Overrides data() of a QSqlQueryModel to format what views show, keyed by column number; unlisted
 * roles and columns get the base model's value. Registering with SessionModels in the constructor
 * is what makes the model let go of its rows when the session is replaced.
 */
#include "foundation/mysqlquerymodel.h"

#include "foundation/displayformat.h"
#include "foundation/money.h"
#include "foundation/sessionmodels.h"

#include <QColor>
#include <QSqlField>
#include <QSqlRecord>

MySqlQueryModel::MySqlQueryModel(QObject *parent)
    : QSqlQueryModel(parent)
{
    SessionModels::watch(this);
}

MySqlQueryModel::~MySqlQueryModel() = default;

QVariant MySqlQueryModel::data(const QModelIndex &index, int role) const
{
    // Fetched first so that invalid indexes and unhandled roles pass through unchanged.
    const QVariant base = QSqlQueryModel::data(index, role);
    if (!index.isValid())
        return base;
    const qint16 column = qint16(index.column());

    switch (role) {
    case Qt::TextAlignmentRole:
        // Centre is tested first, so a column listed both here and among money columns is centred.
        if (centreColumns.contains(column))
            return int(Qt::AlignCenter);
        if (rightColumns.contains(column) || moneyColumns.contains(column))
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return base;
    case Qt::ForegroundRole:
        if (greyColumns.contains(column))
            return QColor(Qt::darkGray);
        return base;
    case Qt::DisplayRole: {
        if (base.isNull())
            return base;
        const bool numeric = DisplayFormat::isNumericType(int(base.type()));
        // Numeric values compare as numbers, so 0, 0.0 and 0.00 all count as zero; other types
        // only when their text is exactly "0".
        const bool zero = numeric ? base.toDouble() == 0 : base.toString() == QLatin1String("0");
        if (zero && !showZero)
            return QVariant(QVariant::Int);
        const bool money = moneyColumns.contains(column);
        // Cents are tested before money; the money flag only chooses grouping for centsToYuanText.
        // A stored 12345 stands for 123.45 yuan.
        if (centsColumns.contains(column))
            return centsToYuanText(DisplayFormat::centsOf(base), money);
        if (money)
            return centsToYuanText(yuanToCents(base.toDouble()), true);
        if (base.type() == QVariant::Double)
            return DisplayFormat::fixedText(base.toDouble(), record().field(index.column()).precision());
        return base;
    }
    default:
        return base;
    }
}
