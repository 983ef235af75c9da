/*
 * Builds a form with one labelled field per column of a table, from the table's schema and, when
 * loadForeignKeys is set, its foreign keys. It can fill the fields from one record and turn them
 * back into an INSERT. buildForm must run first: it creates the layout fl, the widget lists that
 * loadRecord reads in order, and tableColumns, which fieldValues consults. Each field's kind
 * travels in its object-name prefix (line, sbx, cbx, date), and its column name in its form label.
 * loadRecord and fieldValues both dispatch on these. insertStatement binds the values as
 * parameters, while insertSql writes them inline as literals.
 */
#include "foundation/myedittablebyformview.h"

#include "foundation/mydateedit.h"
#include "connection/sqlnames.h"

#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <limits>

namespace {

// Saturates instead of wrapping, so column ranges and values wider than int stay in order. For
// example, 3000000000 gives 2147483647 and -3000000000 gives -2147483648.
int clampToInt(qint64 v)
{
    if (v < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    if (v > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    return int(v);
}

// A value as the text of a line edit: dates and times in the server's own notation.
QString fieldText(const QVariant &value)
{
    // A NULL shows as empty text, which fieldValues later reads as an empty field.
    if (value.isNull())
        return QString();
    switch (value.type()) {
    case QVariant::Date:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QVariant::DateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QVariant::Time:
        return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    default:
        return value.toString();
    }
}

} // namespace

MyEditTableByFormView::MyEditTableByFormView(QWidget *parent, QString tableName)
    : QFrame(parent), tableName(tableName)
{
}

MyEditTableByFormView::~MyEditTableByFormView() = default;

// Linear search by exact name. The pointer points into tableColumns and stays valid only until
// buildForm reads the schema again.
const ColumnSchema *MyEditTableByFormView::columnSchema(const QString &name) const
{
    for (const ColumnSchema &c : tableColumns)
        if (c.name == name)
            return &c;
    return nullptr;
}

void MyEditTableByFormView::buildForm()
{
    // With no table name no layout is made, so loadRecord finds no widgets and columnNameOf
    // returns empty for everything.
    if (tableName.isEmpty())
        return;
    fl = new QFormLayout(this);
    fl->setObjectName(QStringLiteral("fl"));

    QMap<QString, QString> foreign;
    if (loadForeignKeys)
        foreign = MyTools().getForeignKeys(tableName);
    tableColumns = readTableSchema(tableName);
    // Excluded columns get no row at all, so they are never selected or written.
    const QStringList excluded = parseNameList(excludedColumns);

    for (const ColumnSchema &c : qAsConst(tableColumns)) {
        if (excluded.contains(c.name))
            continue;
        const QString label = c.name + QStringLiteral("：");
        // Custom widgets and layouts take precedence over skipPrimaryKey, so a key column supplied
        // here is still shown. Custom widgets join columnWidgets, but custom layouts join neither
        // list, so loadRecord never fills them.
        if (customWidgets.contains(c.name)) {
            QWidget *w = customWidgets.value(c.name);
            fl->addRow(label, w);
            columnWidgets << w;
            continue;
        }
        if (customLayouts.contains(c.name)) {
            fl->addRow(label, customLayouts.value(c.name));
            continue;
        }
        if (skipPrimaryKey && c.primaryKey)
            continue;

        QWidget *field = nullptr;
        if (loadForeignKeys && foreign.contains(c.name)) {
            const QPair<QString, QString> target = foreignKeyTarget(foreign.value(c.name));
            auto *box = new QComboBox(this);
            box->setObjectName(QStringLiteral("cbx") + c.name);
            box->addItems(distinctColumnValues(target.first, target.second));
            box->setCurrentIndex(box->count() > 0 ? 0 : -1);
            field = box;
        } else if (c.isEnum()) {
            auto *box = new QComboBox(this);
            box->setObjectName(QStringLiteral("cbx") + c.name);
            box->setToolTip(c.comment);
            box->addItems(c.choiceValues());
            // The literal default is preselected only on an exact, case-sensitive match; otherwise
            // the first choice is used. With no choices the index stays -1, and fieldValues then
            // leaves the column out.
            int at = c.defaultKind == ColumnSchema::LiteralDefault
                ? box->findText(c.defaultText, Qt::MatchExactly | Qt::MatchCaseSensitive) : -1;
            if (at < 0 && box->count() > 0)
                at = 0;
            box->setCurrentIndex(at);
            field = box;
        } else if (c.isInteger()) {
            auto *spin = new QSpinBox(this);
            spin->setObjectName(QStringLiteral("sbx") + c.name);
            spin->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            spin->setToolTip(c.comment);
            // The column's own range: a stored value is shown and written back unchanged.
            spin->setRange(clampToInt(c.minimum()), clampToInt(c.maximum()));
            // A default that is not a number parses as 0, and QSpinBox bounds the value to the
            // range set above.
            spin->setValue(c.defaultKind == ColumnSchema::LiteralDefault ? clampToInt(c.defaultText.toLongLong()) : 0);
            field = spin;
        } else if (c.isDate()) {
            auto *date = new MyDateEdit(this);
            date->setObjectName(QStringLiteral("date") + c.name);
            date->setNullable(true);
            date->setToolTip(c.comment);
            // Date defaults are ignored here. An empty date is resolved by fieldValues through the
            // column's default or nullability.
            date->setDate(QDate());   // no value preset: the field starts empty
            field = date;
        } else {
            auto *line = new QLineEdit(this);
            line->setObjectName(QStringLiteral("line") + c.name);
            // Columns that may not be NULL show the warning instead of their comment.
            line->setToolTip(c.nullable ? c.comment : QStringLiteral("不允许空"));
            const int length = c.charLength();
            if (length > 0)
                line->setMaxLength(length);
            if (c.type.startsWith(QLatin1String("double")))
                line->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // An expression default is the server's business, never text of the field.
            if (c.defaultKind == ColumnSchema::LiteralDefault)
                line->setText(c.defaultText);
            field = line;
        }
        fl->addRow(label, field);
        // Key fields go first, so loadRecord selects them before the other columns.
        if (c.primaryKey)
            keyColumnWidgets << field;
        else
            columnWidgets << field;
    }
}

// Recovers the column from the row label by stripping one trailing full-width or ASCII colon, so
// "price：" gives "price". A widget outside a form row gives an empty name.
QString MyEditTableByFormView::columnNameOf(QWidget *field)
{
    if (!fl || !field)
        return QString();
    auto *label = qobject_cast<QLabel *>(fl->labelForField(field));
    if (!label)
        return QString();
    QString text = label->text();
    if (text.endsWith(QStringLiteral("：")) || text.endsWith(QLatin1Char(':')))
        text.chop(1);
    return text;
}

bool MyEditTableByFormView::loadRecord(QString whereCondition)
{
    return loadRecord(whereCondition, QVariantList());
}

bool MyEditTableByFormView::loadRecord(const QString &whereCondition, const QVariantList &boundValues)
{
    // Cleared first, so a failed read leaves no record from an earlier call.
    m_loaded = QSqlRecord();
    const QList<QWidget *> widgets = keyColumnWidgets + columnWidgets;
    if (widgets.isEmpty())
        return false;
    QStringList names;
    for (QWidget *w : widgets)
        names << sqlIdent(columnNameOf(w));
    // The column list follows the widget list exactly, so q.value(i) belongs to widgets.at(i).
    QString sql = QStringLiteral("SELECT ") + names.join(QLatin1Char(',')) + QStringLiteral(" FROM ")
                + tableIdentifier(tableName);
    if (!whereCondition.isEmpty())
        sql += QStringLiteral(" WHERE ") + whereCondition;

    // whereCondition is inserted as written, and its ? placeholders take boundValues in order.
    // Only the first row found is used. On any failure, or when no row is found, the fields keep
    // their contents.
    QSqlQuery q(QSqlDatabase::database());
    // Decimals as the server writes them (12.50 stays 12.50).
    q.setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (!q.prepare(sql))
        return false;
    for (const QVariant &v : boundValues)
        q.addBindValue(v);
    if (!q.exec() || !q.next())
        return false;
    m_loaded = q.record();

    for (int i = 0; i < widgets.size(); ++i) {
        QWidget *w = widgets.at(i);
        const QVariant value = q.value(i);
        const QString name = w->objectName();
        // Widgets without one of the four prefixes, such as custom ones, are left as they are.
        if (name.startsWith(QLatin1String("line"))) {
            if (auto *line = qobject_cast<QLineEdit *>(w))
                line->setText(fieldText(value));
        } else if (name.startsWith(QLatin1String("sbx"))) {
            if (auto *spin = qobject_cast<QSpinBox *>(w))
                spin->setValue(clampToInt(value.toLongLong()));
        } else if (name.startsWith(QLatin1String("cbx"))) {
            // A stored value missing from the list gives index -1, so the box shows nothing and
            // fieldValues omits the column.
            if (auto *box = qobject_cast<QComboBox *>(w))
                box->setCurrentIndex(value.isNull() ? -1
                    : box->findText(value.toString(), Qt::MatchExactly | Qt::MatchCaseSensitive));
        } else if (name.startsWith(QLatin1String("date"))) {
            // A NULL date empties the field; it never keeps the previous record's date.
            if (auto *date = qobject_cast<MyDateEdit *>(w))
                date->setDate(value.toDate());
            else if (auto *plain = qobject_cast<QDateEdit *>(w))
                plain->setDate(value.toDate());
        }
    }
    return true;
}

QList<QPair<QString, QVariant>> MyEditTableByFormView::fieldValues()
{
    QList<QPair<QString, QVariant>> values;
    // Reset on each call; it collects one notice per named, labelled widget of an unexpected kind.
    messageText.clear();
    // This walks every descendant in child order, not in form order. Inner parts of compound
    // editors have names but no form label, so the label check below drops them.
    const QList<QWidget *> widgets = findChildren<QWidget *>();
    for (QWidget *w : widgets) {
        const QString name = w->objectName();
        if (name.isEmpty())
            continue;
        const QString column = columnNameOf(w);
        if (column.isEmpty())
            continue;
        const ColumnSchema *schema = columnSchema(column);
        // An empty field: the column's default when it has one, else NULL when allowed.
        auto emptyValue = [&](bool *skip) {
            *skip = false;
            // An expression default is left for the server, so the column is omitted.
            if (schema && schema->defaultKind == ColumnSchema::ExpressionDefault) {
                *skip = true;
                return QVariant();
            }
            // A typed null QVariant is written as NULL.
            if (schema && schema->nullable)
                return QVariant(QVariant::String);
            // For a NOT NULL column with a literal default the column is omitted, so the server
            // applies its default. With neither a default nor NULL allowed, the invalid result
            // becomes '' on the line-edit path.
            if (schema && schema->defaultKind == ColumnSchema::LiteralDefault) {
                *skip = true;
                return QVariant();
            }
            return QVariant();
        };

        if (name.startsWith(QLatin1String("line")) && qobject_cast<QLineEdit *>(w)) {
            const QString text = static_cast<QLineEdit *>(w)->text();
            if (text.isEmpty()) {
                bool skip = false;
                const QVariant v = emptyValue(&skip);
                if (!skip)
                    values << qMakePair(column, v.isValid() ? v : QVariant(QString(QLatin1String(""))));
            } else {
                values << qMakePair(column, QVariant(text));
            }
        } else if (name.startsWith(QLatin1String("sbx")) && qobject_cast<QSpinBox *>(w)) {
            // A spin box always yields a value, so integer columns are never omitted or NULL.
            values << qMakePair(column, QVariant(static_cast<QSpinBox *>(w)->value()));
        } else if (name.startsWith(QLatin1String("cbx")) && qobject_cast<QComboBox *>(w)) {
            auto *box = static_cast<QComboBox *>(w);
            if (box->currentIndex() >= 0)
                values << qMakePair(column, QVariant(box->currentText()));
        } else if (name.startsWith(QLatin1String("date")) && qobject_cast<QDateEdit *>(w)) {
            auto *my = qobject_cast<MyDateEdit *>(w);
            const QDate date = my ? my->date() : static_cast<QDateEdit *>(w)->date();
            if (date.isValid()) {
                values << qMakePair(column, QVariant(date.toString(QStringLiteral("yyyy-MM-dd"))));
            } else {
                bool skip = false;
                const QVariant v = emptyValue(&skip);
                // Unlike the line-edit path, an empty date that is not skipped is always written
                // as NULL.
                if (!skip)
                    values << qMakePair(column, QVariant(QVariant::String));
            }
        } else {
            messageText += QStringLiteral("不能识别") + name + QStringLiteral("控件，生成保存语句可能错误。");
        }
    }
    return values;
}

// The result has the form INSERT INTO t SET a=?,b=?, with the bound values in the same order as
// the placeholders.
SqlStatement MyEditTableByFormView::insertStatement()
{
    const QList<QPair<QString, QVariant>> values = fieldValues();
    QStringList sets;
    QVariantList bound;
    for (const auto &v : values) {
        sets << sqlIdent(v.first) + QStringLiteral("=?");
        bound << v.second;
    }
    return SqlStatement(QStringLiteral("INSERT INTO ") + tableIdentifier(tableName) + QStringLiteral(" SET ")
                            + sets.join(QLatin1Char(',')),
                        bound);
}

// Same columns and order as insertStatement, but each value is rendered inline by sqlValueLiteral.
QString MyEditTableByFormView::insertSql()
{
    const QList<QPair<QString, QVariant>> values = fieldValues();
    QStringList sets;
    for (const auto &v : values)
        sets << sqlIdent(v.first) + QLatin1Char('=') + sqlValueLiteral(v.second);
    return QStringLiteral("INSERT INTO ") + tableIdentifier(tableName) + QStringLiteral(" SET ")
         + sets.join(QLatin1Char(','));
}

void MyEditTableByFormView::myClearLineEdit()
{
    // Only fields named with the line prefix are cleared, so the line edits inside spin boxes and
    // date editors, and all combo boxes, keep their values.
    for (QLineEdit *line : findChildren<QLineEdit *>())
        if (line->objectName().startsWith(QLatin1String("line")))
            line->clear();
}
