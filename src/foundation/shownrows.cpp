/*
 * Checks a row inside a save's transaction against the values it had when shown. recheck reads the
 * row again by its key with SELECT … FOR UPDATE, takes its columns in the order of Row::columns
 * and compares each with sameValue. It returns the refusal that rowName and the two message
 * builders make, or an empty text.
 */
#include "foundation/shownrows.h"

#include "connection/sqlnames.h"
#include "connection/transactionrunner.h"

#include <QDateTime>
#include <QSqlRecord>
#include <QStringList>

namespace ShownRows {

namespace {

// True for the integral and floating QMetaTypes listed; text and every other type count as no
// number, so sameValue compares them otherwise.
bool isNumber(const QVariant &v)
{
    switch (int(v.userType())) {
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Float:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

bool isWhole(const QVariant &v)
{
    return isNumber(v) && v.userType() != QMetaType::Float && v.userType() != QMetaType::Double;
}

} // namespace

bool sameValue(const QVariant &a, const QVariant &b)
{
    // A NULL equals only another NULL; a NULL against any value is unequal.
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    if (a.userType() == b.userType())
        return a == b;
    // The same number read into another type (a tinyint as char or int).
    if (isWhole(a) && isWhole(b))
        return a.toLongLong() == b.toLongLong();
    // At least one side is Float or Double, so both are compared as doubles: int 3 equals double
    // 3.0.
    if (isNumber(a) && isNumber(b))
        return a.toDouble() == b.toDouble();
    // A decimal read as the text the server writes (12.50, high precision) and as a number.
    if (isNumber(a) != isNumber(b)) {
        // One side a number, the other text: the text "12.50" parses to 12.5 and equals the double
        // 12.5. Text that does not parse falls through to the text comparison below.
        bool ok = false;
        const double text = (isNumber(a) ? b : a).toString().toDouble(&ok);
        if (ok)
            return text == (isNumber(a) ? a : b).toDouble();
    }
    return a.toString() == b.toString();
}

QString rowName(const Values &key)
{
    QStringList parts;
    for (const auto &k : key) {
        const QVariant &v = k.second;
        QString text;
        // A NULL key value is named 空; dates and date-times are written with fixed formats.
        if (v.isNull())
            text = QStringLiteral("空");
        else if (v.type() == QVariant::Date)
            text = v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
        else if (v.type() == QVariant::DateTime)
            text = v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        else
            text = v.toString();
        parts << k.first + QStringLiteral("“") + text + QStringLiteral("”");
    }
    return parts.join(QStringLiteral("、"));
}

QString deletedMessage(const QString &rowName)
{
    return QStringLiteral("%1的一行在读取之后已被其他用户删除，本次没有保存任何修改。"
                          "请点“放弃”重新读取后再修改。")
        .arg(rowName);
}

QString changedMessage(const QString &rowName)
{
    return QStringLiteral("%1的一行在读取之后已被其他用户修改，本次没有保存任何修改。"
                          "请点“放弃”重新读取后再修改。")
        .arg(rowName);
}

QString recheck(TxContext &tx, const QString &table, const Row &row)
{
    QStringList names, where;
    QVariantList values;
    for (const auto &c : row.columns)
        names << sqlIdent(c.first);
    for (const auto &k : row.key) {
        // A NULL key part needs IS NULL, as = NULL matches no row; it binds no value, so values
        // stays aligned with the ? placeholders in order.
        if (k.second.isNull()) {
            where << sqlIdent(k.first) + QStringLiteral(" IS NULL");
        } else {
            where << sqlIdent(k.first) + QStringLiteral(" = ?");
            values << k.second;
        }
    }
    // With no column or no key part no statement is run, and the empty result reads as unchanged.
    if (names.isEmpty() || where.isEmpty())
        return QString();
    const QString sql = QStringLiteral("SELECT ") + names.join(QLatin1Char(',')) + QStringLiteral(" FROM ")
                      + tableIdentifier(table) + QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "))
                      + QStringLiteral(" FOR UPDATE");
    if (!tx.exec(sql, values))
        return QString();
    QSqlQuery &q = tx.query();
    // No row under the key means it was deleted since it was read; only the first row read is
    // compared.
    if (!q.next())
        return deletedMessage(rowName(row.key));
    // The SELECT lists row.columns in order, so index i pairs each value read with the value
    // shown.
    for (int i = 0; i < row.columns.size(); ++i)
        if (!sameValue(q.value(i), row.columns.at(i).second))
            return changedMessage(rowName(row.key));
    return QString();
}

} // namespace ShownRows
