#include "property/realtyimportrules.h"

#include "foundation/money.h"
#include "connection/multirowinsert.h"
#include "connection/sqlerrortext.h"
#include "connection/sqlnames.h"
#include "property/realtyarea.h"
#include "property/realtycode.h"
#include "property/txlog.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

#include <future>
#include <system_error>
#include <thread>
#include <vector>

namespace RealtyImport {

namespace {

const QString CodeTitle = QStringLiteral("房产编号");
const QString TypeTitle = QStringLiteral("房产类型");
const QString FloorTitle = QStringLiteral("楼层");
const QString AreaTitle = QStringLiteral("计费面积");
const QString StartTitle = QStringLiteral("起费日期");
const QString DateTitle = QStringLiteral("登记日期");
const QString ClerkTitle = QStringLiteral("登记员工");
// Rows written together as multi-row inserts.
constexpr int saveGroupRows = 1000;
// Rows checked on one thread at least: fewer are checked faster than a thread starts.
constexpr int checkRowsPerThread = 1000;

QString cell(const QStringList &cells, int column)
{
    return column >= 0 && column < cells.size() ? cells.at(column) : QString();
}

// A date typed as yyyy-M-d (invalid when it is none). Its usual form, four digits, then one or
// two, then one or two, is read here; any other text as QDate::fromString reads it, which gives
// the same date for the usual form but costs a look-up of the time zone per cell.
QDate startDate(const QString &text)
{
    const QVector<QStringRef> parts = text.splitRef(QLatin1Char('-'));
    auto digits = [](const QStringRef &part, int least, int most) {
        if (part.size() < least || part.size() > most)
            return false;
        for (const QChar ch : part)
            if (ch < QLatin1Char('0') || ch > QLatin1Char('9'))
                return false;
        return true;
    };
    if (parts.size() == 3 && digits(parts.at(0), 4, 4) && digits(parts.at(1), 1, 2) && digits(parts.at(2), 1, 2))
        return QDate(parts.at(0).toInt(), parts.at(1).toInt(), parts.at(2).toInt());
    return QDate::fromString(text, QStringLiteral("yyyy-M-d"));
}

// A date as yyyy-MM-dd (years 1000 to 9999), written without a format to read: one per row.
QString dayText(const QDate &date)
{
    int y = 0, m = 0, d = 0;
    date.getDate(&y, &m, &d);
    if (y < 1000 || y > 9999)
        return date.toString(QStringLiteral("yyyy-MM-dd"));
    const QChar text[10] = {QChar('0' + y / 1000), QChar('0' + y / 100 % 10), QChar('0' + y / 10 % 10), QChar('0' + y % 10),
                            QLatin1Char('-'), QChar('0' + m / 10), QChar('0' + m % 10),
                            QLatin1Char('-'), QChar('0' + d / 10), QChar('0' + d % 10)};
    return QString(text, 10);
}

const ColumnInfo *findColumn(const QList<ColumnInfo> &columns, const QString &name)
{
    for (const ColumnInfo &c : columns) {
        if (c.name == name)
            return &c;
    }
    return nullptr;
}

SqlStatement insertInto(const QString &table, const QStringList &names, const QVariantList &values)
{
    QStringList marks;
    for (int i = 0; i < names.size(); ++i)
        marks << QStringLiteral("?");
    return SqlStatement(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                            .arg(table, names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                        values);
}

} // namespace

QList<ColumnInfo> tableColumns(const QString &table, const QSqlDatabase &db, QSqlError *error)
{
    QList<ColumnInfo> list;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT COLUMN_NAME, IS_NULLABLE, COLUMN_DEFAULT, EXTRA FROM information_schema.COLUMNS "
                             "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = ? ORDER BY ORDINAL_POSITION"));
    q.addBindValue(table);
    if (!q.exec()) {
        if (error)
            *error = q.lastError();
        return list;
    }
    while (q.next()) {
        ColumnInfo c;
        c.name = q.value(0).toString();
        c.nullable = q.value(1).toString() == QLatin1String("YES");
        // The server reports a NULL default as the text NULL (or as SQL NULL on older ones).
        const QVariant def = q.value(2);
        c.hasDefault = (!def.isNull() && def.toString() != QLatin1String("NULL"))
                       || q.value(3).toString().contains(QLatin1String("auto_increment"), Qt::CaseInsensitive);
        list << c;
    }
    return list;
}

QStringList templateTitles(const QList<ColumnInfo> &realty, const QList<ColumnInfo> &customer)
{
    static const QStringList skipped = {QStringLiteral("打印分页"), DateTitle, ClerkTitle, QStringLiteral("暂停状态")};
    QStringList titles;
    for (const ColumnInfo &c : realty) {
        if (!skipped.contains(c.name))
            titles << c.name;
    }
    for (const ColumnInfo &c : customer) {
        if (c.name != CodeTitle)
            titles << c.name;
    }
    titles << PrepayTitle;
    return titles;
}

Columns Columns::find(const QStringList &titles)
{
    Columns c;
    c.code = titles.indexOf(CodeTitle);
    c.type = titles.indexOf(TypeTitle);
    c.floor = titles.indexOf(FloorTitle);
    c.area = titles.indexOf(AreaTitle);
    c.start = titles.indexOf(StartTitle);
    c.prepay = titles.indexOf(PrepayTitle);
    return c;
}

QStringList Columns::missingRequired() const
{
    QStringList missing;
    if (code < 0)
        missing << CodeTitle;
    if (type < 0)
        missing << TypeTitle;
    if (floor < 0)
        missing << FloorTitle;
    if (area < 0)
        missing << AreaTitle;
    return missing;
}

QStringList unknownTitles(const QStringList &titles, const QList<ColumnInfo> &realty, const QList<ColumnInfo> &customer)
{
    QStringList unknown;
    for (const QString &t : titles) {
        if (t != PrepayTitle && !findColumn(realty, t) && !findColumn(customer, t) && !unknown.contains(t))
            unknown << t;
    }
    return unknown;
}

QStringList repeatedTitles(const QStringList &titles)
{
    QStringList repeated;
    for (int i = 0; i < titles.size(); ++i) {
        if (titles.indexOf(titles.at(i)) != i && !repeated.contains(titles.at(i)))
            repeated << titles.at(i);
    }
    return repeated;
}

QString titleProblem(const QStringList &titles, const QList<ColumnInfo> &realty, const QList<ColumnInfo> &customer)
{
    const QStringList missing = Columns::find(titles).missingRequired();
    if (!missing.isEmpty())
        return QStringLiteral("表格缺少必需的标题：%1，导入中止!").arg(missing.join(QStringLiteral("、")));
    const QStringList unknown = unknownTitles(titles, realty, customer);
    if (!unknown.isEmpty())
        return QStringLiteral("表格中以下标题不是房产或客户信息的字段：%1，导入中止!")
            .arg(unknown.join(QStringLiteral("、")));
    const QStringList repeated = repeatedTitles(titles);
    if (!repeated.isEmpty())
        return QStringLiteral("表格中以下标题重复：%1，导入中止!").arg(repeated.join(QStringLiteral("、")));
    return QString();
}

TypeRules readTypeRules(const QSqlDatabase &db)
{
    TypeRules rules;
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT `房产类型`, `编码规则` FROM realtype ORDER BY `序号`")))
        return rules;
    while (q.next())
        rules.insert(q.value(0).toString(), q.value(1).toString());
    return rules;
}

bool RowCheck::isBad(int column) const
{
    for (const CellMark &m : marks) {
        if (m.column == column)
            return m.bad;
    }
    return false;
}

QString RowCheck::reason(int column) const
{
    for (const CellMark &m : marks) {
        if (m.column == column)
            return m.reason;
    }
    return QString();
}

RowCheck checkRow(const QStringList &cells, const Columns &columns, const TypeRules &types, const QString &separator)
{
    RowCheck r;
    QString code = halfWidthText(cell(cells, columns.code));
    code.remove(QLatin1Char(' '));
    code = code.trimmed();   // other blanks (tabs) as well
    if (code.isEmpty()) {
        r.noCode = true;
        r.ok = false;
        return r;
    }
    r.code = RealtyCode::typedCode(code);
    r.marks.reserve(6);   // 房产编号, 房产类型, 楼层, 计费面积, 起费日期, 预存余额
    auto mark = [&r](int column, bool bad, const QString &reason = QString()) {
        if (column < 0)
            return;
        r.marks << CellMark{column, bad, reason};
        if (bad)
            r.ok = false;
    };
    // A line feed, tab or NUL from a cell would be stored with the code and break every list
    // and receipt that prints it.
    const bool unprintable = RealtyCode::hasControlCharacters(r.code);

    const QString type = cell(cells, columns.type);
    if (!types.contains(type)) {
        mark(columns.type, true, QStringLiteral("无此类型"));
        if (unprintable)
            mark(columns.code, true, RealtyCode::controlCharactersText());
    } else {
        const QString sep = RealtyCode::effectiveSeparator(separator);
        const QString rule = types.value(type);
        // As many sections as the rule has (satisfiesRule), none of them empty; the code split
        // once.
        const int sections = RealtyCode::sectionCount(rule);
        bool sectionsRight = r.code.count(sep) == sections - 1;
        if (sectionsRight) {
            const QVector<QStringRef> parts = r.code.splitRef(sep, Qt::KeepEmptyParts, Qt::CaseSensitive);
            sectionsRight = parts.size() >= sections;
            for (const QStringRef &part : parts)
                sectionsRight = sectionsRight && !part.isEmpty();
        }
        if (unprintable) {
            mark(columns.type, false);
            mark(columns.code, true, RealtyCode::controlCharactersText());
        } else if (sectionsRight) {
            mark(columns.type, false);
            mark(columns.code, false);
        } else {
            mark(columns.type, true);
            mark(columns.code, true, QStringLiteral("房产编号位数错误"));
        }
    }

    // Floors and areas under the rules of every typed number (money.h): full-width digits, and
    // a comma between groups of three digits, read as such. Each refusal says what is wrong:
    // empty, no number, or not above 0; an area also too large for its column, or written with
    // an exponent.
    const QString floorText = cell(cells, columns.floor).trimmed();
    bool isInt = false;
    const qint64 floor = wholeNumberFromText(floorText, &isInt, nullptr, 9);
    r.floor = isInt ? int(floor) : 0;
    QString floorFault;
    if (floorText.isEmpty()) {
        floorFault = QStringLiteral("楼层为空");
    } else if (!isInt) {
        bool number = false;
        const Decimal d = decimalFromText(floorText, &number);
        floorFault = number && d.units <= 0 ? QStringLiteral("楼层<=0") : QStringLiteral("楼层不是整数");
    } else if (r.floor < 1) {
        floorFault = QStringLiteral("楼层<=0");
    }
    mark(columns.floor, !floorFault.isEmpty(), floorFault);

    const RealtyArea::Area area = RealtyArea::read(cell(cells, columns.area));
    r.area = area.value;
    mark(columns.area, area.fault != RealtyArea::Fault::None, RealtyArea::cellMark(area.fault));

    if (columns.start >= 0) {
        QString start = cell(cells, columns.start).trimmed();
        start.replace(QLatin1Char('/'), QLatin1Char('-'));
        QString fault;
        if (!start.isEmpty()) {
            r.start = startDate(start);
            if (!r.start.isValid())
                fault = QStringLiteral("起费日期不是日期（如2016-01-01）");
            else if (r.start < QDate(2000, 1, 1))
                fault = QStringLiteral("起费日期早于2000-01-01");
        }
        mark(columns.start, !fault.isEmpty(), fault);
    }

    if (columns.prepay >= 0) {
        // A typed amount that is no amount would be stored as 0 and lost; one of more than two
        // decimals is refused rather than rounded.
        const QString amount = cell(cells, columns.prepay).trimmed();
        bool ok = true;
        QString why;
        if (!amount.isEmpty())
            yuanTextToCents(amount, &ok, &why);
        mark(columns.prepay, !ok, ok ? QString() : QStringLiteral("预存余额") + why);
    }
    return r;
}

QList<RowCheck> checkRows(const QList<QStringList> &rows, const Columns &columns, const TypeRules &types,
                          const QString &separator)
{
    const int n = rows.size();
    std::vector<RowCheck> checked(static_cast<size_t>(n));
    const auto checkSome = [&](int from, int to) {
        for (int i = from; i < to; ++i)
            checked[size_t(i)] = checkRow(rows.at(i), columns, types, separator);
    };
    // Each thread checks a share of the rows of its own (nothing they read changes meanwhile).
    const int most = int(qBound(1u, std::thread::hardware_concurrency(), 4u));
    const int threads = qBound(1, n / checkRowsPerThread, most);
    const int share = (n + threads - 1) / threads;
    std::vector<std::thread> others;
    for (int t = 1; t < threads; ++t) {
        const int from = t * share, to = qMin(n, from + share);
        try {
            others.emplace_back(checkSome, from, to);
        } catch (const std::system_error &) {
            checkSome(from, to);   // no thread to be had: here
        }
    }
    checkSome(0, qMin(n, share));
    for (std::thread &t : others)
        t.join();
    QList<RowCheck> out;
    out.reserve(n);
    for (const RowCheck &c : checked)
        out << c;
    return out;
}

namespace {

// A bad cell in words: its row (from 1), its title, its text and what is wrong with it.
QString namedRefusal(int row, const QString &title, const QString &text, const QString &reason)
{
    // The reason names the column first ("计费面积多于两位小数"): what follows is what is wrong.
    QString fault = reason.startsWith(title) ? reason.mid(title.size()) : reason;
    if (fault == QLatin1String("<=0"))
        fault = QStringLiteral("不大于0");
    else if (fault == QStringLiteral("无此类型"))
        fault = QStringLiteral("不是已有的房产类型");
    else if (fault.isEmpty())
        fault = QStringLiteral("有误");
    if (text.isEmpty())
        return QStringLiteral("第%1行%2为空").arg(row + 1).arg(title);
    return QStringLiteral("第%1行%2“%3”%4").arg(row + 1).arg(title, text, fault);
}

} // namespace

QString firstNamedRefusal(const QList<QStringList> &rows, const QList<RowCheck> &checks, const Columns &columns,
                          int *row, int *column)
{
    const QPair<int, QString> titled[] = {{columns.code, CodeTitle},   {columns.type, TypeTitle},
                                          {columns.floor, FloorTitle}, {columns.area, AreaTitle},
                                          {columns.start, StartTitle}, {columns.prepay, PrepayTitle}};
    const auto titleOf = [&titled](int c) {
        for (const auto &t : titled)
            if (t.first == c)
                return t.second;
        return QString();
    };
    for (int i = 0; i < qMin(rows.size(), checks.size()); ++i) {
        // The row's first bad cell in the order of the sheet, one that says why before one that
        // was marked only beside it (the type of a code that does not fit it).
        const CellMark *first = nullptr;
        for (const CellMark &m : checks.at(i).marks) {
            if (!m.bad || titleOf(m.column).isEmpty())
                continue;
            const bool better = !first || (first->reason.isEmpty() && !m.reason.isEmpty())
                                || (first->reason.isEmpty() == m.reason.isEmpty() && m.column < first->column);
            if (better)
                first = &m;
        }
        if (!first)
            continue;
        if (row)
            *row = i;
        if (column)
            *column = first->column;
        return namedRefusal(i, titleOf(first->column), cell(rows.at(i), first->column).trimmed(), first->reason);
    }
    if (row)
        *row = -1;
    if (column)
        *column = -1;
    return QString();
}

RowStatements rowStatements(const QStringList &titles, const QStringList &cells, const RowCheck &check,
                            const QList<ColumnInfo> &realty, const QList<ColumnInfo> &customer,
                            const QString &user, const QDate &workDate)
{
    return RowWriter(titles, realty, customer, user, workDate).statements(cells, check);
}

RowWriter::RowWriter(const QStringList &titles, const QList<ColumnInfo> &realty, const QList<ColumnInfo> &customer,
                     const QString &user, const QDate &workDate)
    : m_day(workDate.toString(QStringLiteral("yyyy-MM-dd"))), m_user(user)
{
    m_titles.resize(titles.size());
    for (int i = 0; i < titles.size(); ++i) {
        const QString &title = titles.at(i);
        Title &t = m_titles[i];
        if (title == CodeTitle || title == PrepayTitle || title == DateTitle || title == ClerkTitle)
            continue;
        if (const ColumnInfo *c = findColumn(realty, title)) {
            t.target = title == StartTitle ? Target::Start : Target::Realty;
            t.column = *c;
        } else if (const ColumnInfo *c = findColumn(customer, title)) {
            t.target = Target::Customer;
            t.column = *c;
        }
        t.name = sqlIdent(title);
    }
    m_prepay = titles.indexOf(PrepayTitle);
    m_floor = titles.indexOf(FloorTitle);
    m_area = titles.indexOf(AreaTitle);
}

RowStatements RowWriter::statements(const QStringList &cells, const RowCheck &check) const
{
    RowStatements s;
    // Which columns the row writes (the code, 登记日期 and 登记员工 of realty and the code of
    // customer always): an empty cell is left out where its column has a default and written as
    // NULL where the column allows it; 起费日期 is written as the date read.
    QByteArray used(m_titles.size(), '\0');
    QVariantList realtyValues, customerValues;
    realtyValues.reserve(m_titles.size() + 3);
    customerValues.reserve(m_titles.size() + 1);
    realtyValues << check.code << m_day << m_user;
    customerValues << check.code;
    for (int i = 0; i < m_titles.size(); ++i) {
        const Title &t = m_titles.at(i);
        if (t.target == Target::None)
            continue;
        if (t.target == Target::Start) {
            used[i] = 1;
            realtyValues << (check.start.isValid() ? QVariant(dayText(check.start)) : QVariant());
            continue;
        }
        const QString text = i == m_floor ? QString::number(check.floor)
                             : i == m_area ? check.area
                                           : cell(cells, i).trimmed();
        QVariant value;
        if (text.isEmpty()) {
            if (t.column.hasDefault)
                continue;
            value = t.column.nullable ? QVariant() : QVariant(text);
        } else {
            value = text;
        }
        used[i] = 1;
        (t.target == Target::Customer ? customerValues : realtyValues) << value;
    }
    QPair<QString, QString> &texts = m_texts[used];
    if (texts.first.isEmpty()) {
        QStringList realtyNames = {sqlIdent(CodeTitle), sqlIdent(DateTitle), sqlIdent(ClerkTitle)};
        QStringList customerNames = {sqlIdent(CodeTitle)};
        for (int i = 0; i < m_titles.size(); ++i) {
            if (used.at(i))
                (m_titles.at(i).target == Target::Customer ? customerNames : realtyNames) << m_titles.at(i).name;
        }
        texts.first = insertInto(QStringLiteral("realty"), realtyNames, QVariantList()).sql;
        texts.second = insertInto(QStringLiteral("customer"), customerNames, QVariantList()).sql;
    }
    s.realty = SqlStatement(texts.first, realtyValues);
    s.customer = SqlStatement(texts.second, customerValues);
    if (m_prepay >= 0) {
        s.hasPrepay = true;
        const qint64 cents = yuanTextToCents(cell(cells, m_prepay).trimmed());
        s.prepay = SqlStatement(QStringLiteral("INSERT INTO precharge (`房产编号`,`收取日期`,`流水号`,`收取金额`,`扣费金额`,`余额`) "
                                               "VALUES (?,?,0,?,0,?)"),
                                {check.code, m_day, cents, cents});
    }
    return s;
}

QString failureMessage(const TxResult &result, const QString &sheetCode)
{
    // The code as the sheet has it: the server quotes the stored code (upper-cased, without
    // spaces), and in its own character set. Without the row, the server's value.
    if (sqlErrorKind(result.error) == SqlErrorKind::Duplicate) {
        const QString value = sheetCode.isEmpty() ? sqlDuplicateValue(result.error) : sheetCode;
        if (!value.isEmpty())
            return QLatin1Char('\'') + value + QStringLiteral("' 已经存在，不能保存！");
    }
    return result.message.isEmpty() ? sqlErrorText(result.error) : result.message;
}

namespace {

// One group of rows to save: each row's statements and those the server is sent for them.
struct Group
{
    QList<int> index;   // the row of each of the group's properties
    SqlStatementList realtyRows, customerRows, prepayRows;
    QVector<int> prepayOf;   // the group's property of each prepayment
    MultiRowInsert::PreparedGroup prepared;   // realty, then customer, then prepayment inserts
};

Group makeGroup(const RowWriter &writer, const QList<QStringList> &rows, const QList<RowCheck> &checks, int first,
                int end, qint64 budget, bool bulk)
{
    Group g;
    const int most = end - first;
    g.index.reserve(most);
    g.realtyRows.reserve(most);
    g.customerRows.reserve(most);
    g.prepayRows.reserve(most);
    for (int i = first; i < end; ++i) {
        if (checks.at(i).noCode)
            continue;
        const RowStatements s = writer.statements(rows.at(i), checks.at(i));
        if (s.hasPrepay) {
            g.prepayRows << s.prepay;
            g.prepayOf << g.index.size();
        }
        g.index << i;
        g.realtyRows << s.realty;
        g.customerRows << s.customer;
    }
    if (g.index.isEmpty())
        return g;
    SqlStatementList inserts;
    inserts.reserve(2 * g.index.size() + g.prepayRows.size());
    inserts << g.realtyRows << g.customerRows << g.prepayRows;
    g.prepared = MultiRowInsert::prepareGroup(inserts, budget, bulk);
    return g;
}

} // namespace

SaveResult save(const QStringList &titles, const QList<QStringList> &rows, const QList<RowCheck> &checks,
                const QString &user, const QString &module, const QDate &workDate, const QSqlDatabase &db)
{
    SaveResult out;
    // A read that failed (the connection lost, the user stopped waiting) is told as such.
    QSqlError readError;
    const QList<ColumnInfo> realty = tableColumns(QStringLiteral("realty"), db, &readError);
    const QList<ColumnInfo> customer =
        readError.isValid() ? QList<ColumnInfo>() : tableColumns(QStringLiteral("customer"), db, &readError);
    const QString problem = readError.isValid() ? sqlErrorText(readError) + QStringLiteral("没有导入任何数据。")
                            : realty.isEmpty() || customer.isEmpty()
                                ? QStringLiteral("无法读取房产或客户表的字段，导入中止!")
                                : titleProblem(titles, realty, customer);
    bool checked = rows.size() == checks.size();
    for (const RowCheck &c : checks)
        checked = checked && (c.ok || c.noCode);
    if (!problem.isEmpty() || !checked) {
        const QString problemText = problem.isEmpty() ? QStringLiteral("数据检查发现错误，已经用红色标注，导入中止!") : problem;
        out.tx.kind = readError.isValid() ? sqlErrorKind(readError) : SqlErrorKind::Other;
        out.tx.error = readError;
        out.tx.message = out.message = problemText;
        return out;
    }
    // Rows go to the server in groups, each table's rows of a group as multi-row inserts. A
    // group that fails is undone to its savepoint and written again row by row, so the row at
    // fault and its message are those of a row-by-row save. The run goes on after a failing
    // statement only for that; the body itself stops at the first row that fails.
    // A deadlock or a cluster conflict (a property registered meanwhile) runs it again whole.
    const RowWriter writer(titles, realty, customer, user, workDate);
    const int count = qMin(rows.size(), checks.size());
    out.tx = TransactionRunner(db).runAgainOnConflict([&](TxContext &tx) {
        out.failedRow = -1;   // nothing of an earlier run that lost a conflict is kept
        const qint64 budget = MultiRowInsert::statementBudget(tx);
        if (budget <= 0)
            return false;
        const bool bulk = MultiRowInsert::bulkAvailable(tx);
        // The next group's statements are made on another thread while the server writes a
        // group (one group at a time: the writer keeps the texts it made). Leaving the body
        // waits for it.
        const auto make = [&](int first) {
            return makeGroup(writer, rows, checks, first, qMin(count, first + saveGroupRows), budget, bulk);
        };
        std::future<Group> next;
        Group g;   // the group being written
        for (int first = 0; first < count; first += saveGroupRows) {
            Group spent = std::move(g);
            g = first == 0 ? make(first) : next.get();
            if (first + saveGroupRows < count) {
                // The group written before is let go there as well, not on the thread that waits
                // for the server (a thousand rows' statements take as long to free as to make).
                next = std::async(std::launch::async | std::launch::deferred,
                                  [&make, first, spent = std::move(spent)]() mutable {
                                      spent = Group();
                                      return make(first + saveGroupRows);
                                  });
            }
            if (g.index.isEmpty())
                continue;
            const int n = g.index.size();
            MultiRowInsert::Oversized oversized;
            const MultiRowInsert::GroupResult written =
                MultiRowInsert::runGroup(tx, g.prepared, QStringLiteral("realty_import_group"), &oversized);
            if (written == MultiRowInsert::GroupResult::Written)
                continue;
            if (written == MultiRowInsert::GroupResult::TooLarge) {
                const int k = oversized.statement < 2 * n ? oversized.statement % n : g.prepayOf.value(oversized.statement - 2 * n);
                out.failedRow = g.index.at(k);
                tx.fail(QStringLiteral("第%1行“%2”的内容太长（%3 字节），超过了数据库服务器一次能接收的 %4 字节，导入中止!")
                            .arg(out.failedRow + 1)
                            .arg(oversized.column)
                            .arg(oversized.bytes)
                            .arg(oversized.limit));
                return false;
            }
            if (written == MultiRowInsert::GroupResult::Failed)
                return false;
            for (int k = 0, p = 0; k < n; ++k) {
                if (!tx.exec(g.realtyRows.at(k)) || !tx.exec(g.customerRows.at(k))) {
                    out.failedRow = g.index.at(k);
                    return false;
                }
                if (p < g.prepayOf.size() && g.prepayOf.at(p) == k && !tx.exec(g.prepayRows.at(p++)))
                    return false;
            }
            return false;   // the group failed although each of its rows went in alone
        }
        return writeLogInTransaction(tx, user, module, QStringLiteral("批量导入房产及客户信息"));
    }, TxMode::RunOn);
    if (!out.tx.ok) {
        const int code = titles.indexOf(CodeTitle);
        out.message = failureMessage(out.tx, out.failedRow >= 0 && out.failedRow < rows.size()
                                                 ? cell(rows.at(out.failedRow), code).trimmed()
                                                 : QString());
    }
    return out;
}

} // namespace RealtyImport
