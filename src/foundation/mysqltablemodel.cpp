#include "foundation/mysqltablemodel.h"

#include "foundation/dbsession.h"
#include "foundation/displayformat.h"
#include "foundation/money.h"
#include "foundation/sessionmodels.h"

#include <QSqlDatabase>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <memory>

MySqlTableModel::MySqlTableModel(QObject *parent)
    : QSqlTableModel(parent, QSqlDatabase::database())
{
    // When the session is replaced, the rows of the old one go before it is closed and the table
    // is read again on the new one. Only the rows read from the server are replaced: the changes
    // not yet saved stay as they are (they name their rows by key when they are saved).
    // The statement is taken while the model still knows its columns: letting go of the rows
    // forgets them, and reading the statement again brings them back.
    auto statement = std::make_shared<QString>();
    SessionModels::watchWith(
        this, database().connectionName(),
        [this, statement]() {
            if (!query().isActive())
                return false;
            *statement = selectStatement();
            QSqlQueryModel::setQuery(QSqlQuery(database()));
            return true;
        },
        [this, statement]() {
            QSqlQuery q(database());
            if (statement->isEmpty() || !q.exec(*statement))
                return false;
            QSqlQueryModel::setQuery(q);
            return true;
        });
}

MySqlTableModel::~MySqlTableModel() = default;

void MySqlTableModel::setTable(const QString &tableName)
{
    DbSession::ensure(database());
    QSqlTableModel::setTable(tableName);
}

bool MySqlTableModel::select()
{
    DbSession::ensure(database());
    return QSqlTableModel::select();
}

QVariant MySqlTableModel::data(const QModelIndex &index, int role) const
{
    const QVariant base = QSqlTableModel::data(index, role);
    if (!index.isValid())
        return base;
    const QSqlField field = record().field(index.column());
    const QString name = field.name();
    const QVariant::Type type = field.type();
    const bool numeric = numericTypes.contains(type);

    switch (role) {
    case Qt::TextAlignmentRole:
        if (alignNumbersRight && numeric)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        if (rightColumns.contains(name) || moneyColumns.contains(name))
            return int(Qt::AlignRight | Qt::AlignVCenter);
        if (centreColumns.contains(name))
            return int(Qt::AlignCenter);
        if (centreDates && dateTypes.contains(type))
            return int(Qt::AlignCenter);
        return base;
    case Qt::ForegroundRole:
        if (readOnlyCells.contains(index))
            return QColor(Qt::darkGray);
        return base;
    case Qt::BackgroundRole:
        if (shadedColumns.contains(name))
            return background;
        return base;
    case Qt::DisplayRole: {
        if (!numeric || base.isNull())
            return base;
        if (!showZero && base.toDouble() == 0)
            return QVariant(QVariant::Int);
        const bool money = moneyColumns.contains(name);
        if (centsColumns.contains(name))
            return centsToYuanText(DisplayFormat::centsOf(base), money);
        if (money)
            return centsToYuanText(yuanToCents(base.toDouble()), true);
        if (base.type() == QVariant::Double)
            return DisplayFormat::fixedText(base.toDouble(), field.precision());
        return base;
    }
    default:
        return base;
    }
}

Qt::ItemFlags MySqlTableModel::flags(const QModelIndex &index) const
{
    if (index.isValid()
        && (readOnlyColumns.contains(record().fieldName(index.column())) || readOnlyCells.contains(index)))
        return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    return QSqlTableModel::flags(index);
}

bool MySqlTableModel::isReadOnlyColumn(int column) const
{
    return readOnlyColumns.contains(record().fieldName(column));
}
