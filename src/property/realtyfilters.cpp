#include "property/realtyfilters.h"

#include "connection/sqlnames.h"

namespace RealtyFilters {

const QString CodeColumn = QStringLiteral("房产编号");

namespace {

// The column qualified by its table; the joined code column stays unqualified (USING makes it
// one column). Empty when the name is a column of neither table.
QString qualified(const BrowserRequest &r, const QString &column)
{
    if (column == CodeColumn)
        return sqlIdent(column);
    if (r.realtyColumns.contains(column))
        return sqlIdent(QStringLiteral("realty"), column);
    if (r.customerColumns.contains(column))
        return sqlIdent(QStringLiteral("customer"), column);
    return QString();
}

} // namespace

Statement browserStatement(const BrowserRequest &request)
{
    Statement s;
    QStringList columns;
    for (const QString &field : request.selectedFields) {
        const QString column = qualified(request, field);
        if (column.isEmpty()) {
            s.error = QStringLiteral("“%1”不是房产或客户信息的列，不能查询。").arg(field);
            return s;
        }
        columns << column;
    }
    if (columns.isEmpty())
        columns << sqlIdent(CodeColumn);

    QStringList conditions;
    if (!request.typeFilter.isEmpty()) {
        QStringList marks;
        for (const QString &type : request.typeFilter) {
            marks << QStringLiteral("?");
            s.values << type;
        }
        conditions << sqlIdent(QStringLiteral("realty"), QStringLiteral("房产类型")) + QStringLiteral(" IN (")
                          + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    if (!request.pattern.isEmpty()) {
        const QString column = qualified(request, request.searchColumn);
        if (column.isEmpty()) {
            s.error = QStringLiteral("“%1”不是房产或客户信息的列，请从列表中选择查询项目。").arg(request.searchColumn);
            s.values.clear();
            return s;
        }
        conditions << column + QStringLiteral(" RLIKE ?");
        s.values << QString(QStringLiteral("^") + request.pattern);
    }

    s.sql = QStringLiteral("SELECT ") + columns.join(QStringLiteral(", "))
          + QStringLiteral(" FROM `realty` LEFT JOIN `customer` USING (") + sqlIdent(CodeColumn) + QLatin1Char(')');
    if (!conditions.isEmpty())
        s.sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    s.sql += QStringLiteral(" ORDER BY ") + sqlIdent(CodeColumn);
    s.ok = true;
    return s;
}

QStringList toggledFields(const QStringList &selected, const QString &column, bool checked)
{
    QStringList fields = selected;
    fields.removeAll(column);
    if (checked)
        fields << column;
    return fields;
}

QStringList typeFilterFor(const QList<QPair<QString, bool>> &boxes)
{
    QStringList ticked;
    for (const auto &box : boxes)
        if (box.second)
            ticked << box.first;
    if (ticked.size() == boxes.size())
        return {};
    if (ticked.isEmpty())
        return {QString(QLatin1String(""))};
    return ticked;
}

QString bankChargeFilter(BankChoice choice, const QString &codePrefix)
{
    const QString bank = sqlIdent(QStringLiteral("银行代收"));
    QStringList conditions;
    if (choice == BankChoice::On)
        conditions << bank + QStringLiteral(" <> ") + sqlLiteral(QStringLiteral("关"));
    else if (choice == BankChoice::Off)
        conditions << bank + QStringLiteral(" = ") + sqlLiteral(QStringLiteral("关"));
    if (!codePrefix.isEmpty())
        conditions << sqlIdent(CodeColumn) + QStringLiteral(" RLIKE ")
                          + sqlLiteral(QString(QStringLiteral("^") + codePrefix));
    return conditions.join(QStringLiteral(" AND "));
}

QString feeRateTypeFilter(const QString &type)
{
    return sqlIdent(QStringLiteral("房产类型")) + QStringLiteral(" = ") + sqlLiteral(type);
}

} // namespace RealtyFilters
