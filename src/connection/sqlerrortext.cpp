#include "connection/sqlerrortext.h"

#include "connection/dbwait.h"
#include "connection/sqlerrorkind.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QTextCodec>

namespace {

// The driver decodes the error texts of prepared statements as Latin-1, so a server message
// that quotes a Chinese column name arrives as UTF-8 bytes spread over Latin-1 characters.
// Such a text is decoded again; anything else is left alone.
QString repairLatin1Utf8(const QString &text)
{
    bool high = false;
    for (const QChar c : text) {
        if (c.unicode() > 0xFF)
            return text;
        if (c.unicode() >= 0x80)
            high = true;
    }
    if (!high)
        return text;
    const QByteArray bytes = text.toLatin1();
    QTextCodec::ConverterState state;
    const QString decoded = QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    return state.invalidChars == 0 && state.remainingChars == 0 ? decoded : text;
}

// The server's message without the driver's part that QSqlError::text() appends to it
// ("QMYSQL: Unable to execute query", "QMYSQL3: Unable to execute statement" …).
QString withoutDriverPart(const QString &text, bool *hadDriverPart = nullptr)
{
    static const QRegularExpression driverPart(QStringLiteral("\\s*QMYSQL3?: Unable to [^\\n]*$"));
    const QRegularExpressionMatch m = driverPart.match(text);
    if (hadDriverPart)
        *hadDriverPart = m.hasMatch();
    return m.hasMatch() ? text.left(m.capturedStart(0)).trimmed() : text;
}

// The native number that a message without one stands for, read from its wording; 0 when the
// wording is not known. MySQL's and MariaDB's (and their client libraries') wordings.
int codeOfWording(const QString &s)
{
    struct Start { const char *text; int code; };
    static const Start starts[] = {
        {"Duplicate entry", 1062},
        {"Data truncated for column", 1265},
        {"You have an error in your SQL syntax", 1064},
        {"Invalid use of NULL value", 1138},
        {"Invalid default value for", 1067},
        {"Display width out of range for", 1439},
        {"Column length too big for column", 1074},
        {"Cannot delete or update a parent row", 1451},
        {"Cannot add or update a child row", 1452},
        {"Data too long for column", 1406},
        {"Out of range value for column", 1264},
        {"Truncated incorrect", 1292},
        {"Access denied for user", 1045},
        {"Unknown column", 1054},
        {"Unknown database", 1049},
        {"Lock wait timeout exceeded", 1205},
        {"Deadlock found when trying to get lock", 1213},
        {"Can't connect to", 2002},
        {"Incorrect database name", 1102},
    };
    for (const Start &st : starts)
        if (s.startsWith(QLatin1String(st.text)))
            return st.code;

    // Wordings that name what they quote in the middle. libmariadb says "Server has gone away"
    // and "Lost connection to server …", the MySQL library "MySQL server has gone away" and
    // "Lost connection to MySQL server …".
    struct Pattern { QRegularExpression re; int code; };
    static const Pattern patterns[] = {
        {QRegularExpression(QStringLiteral("^Incorrect (?:date|datetime|time|timestamp) value: ")), 1292},
        {QRegularExpression(QStringLiteral("^Incorrect \\S+ value: ")), 1366},
        {QRegularExpression(QStringLiteral("^(?:Got error '.*' from regexp|Regex error )")), 1139},
        {QRegularExpression(QStringLiteral("^Column '.*' cannot be null$")), 1048},
        {QRegularExpression(QStringLiteral("^Field '.*' doesn't have a default value$")), 1364},
        {QRegularExpression(QStringLiteral("^Table '.*' doesn't exist$")), 1146},
        {QRegularExpression(QStringLiteral("^\\S+ command denied to user ")), 1142},
        {QRegularExpression(QStringLiteral("^(?:MySQL |MariaDB )?server has gone away"), QRegularExpression::CaseInsensitiveOption), 2006},
        {QRegularExpression(QStringLiteral("^Lost connection to (?:MySQL |MariaDB )?server"), QRegularExpression::CaseInsensitiveOption), 2013},
    };
    for (const Pattern &p : patterns)
        if (p.re.match(s).hasMatch())
            return p.code;
    return 0;
}

QString quoted(const QString &text)
{
    return QStringLiteral("“") + text + QStringLiteral("”");
}

QString unknownNumberText(int code)
{
    return QStringLiteral("数据库操作失败（错误号%1），本次操作没有完成。").arg(code);
}

// The first capture of a pattern in the message, empty when it does not match.
QString captured(const QString &s, const QString &pattern, int group = 1)
{
    const QRegularExpressionMatch m = QRegularExpression(pattern).match(s);
    return m.hasMatch() ? m.captured(group) : QString();
}

// The value a duplicate-key message quotes (null when the message is not one).
QString duplicateEntryValue(const QString &s)
{
    return captured(s, QStringLiteral("^Duplicate entry '(.*)' for key"));
}

// The last part of a name the server writes as `db`.`table`.`column`, 'table.column' or 'column'.
QString lastPart(QString name)
{
    if (name.startsWith(QLatin1Char('`'))) {
        const int dot = name.lastIndexOf(QStringLiteral("`.`"));
        if (dot >= 0)
            name = name.mid(dot + 2);
        name = name.mid(1, name.size() - 2);
        return name.replace(QStringLiteral("``"), QStringLiteral("`"));
    }
    return name;
}

// The column a message names after "for column".
QString columnOf(const QString &s)
{
    static const QRegularExpression re(QStringLiteral("for column ((?:`(?:[^`]|``)*`\\.)*`(?:[^`]|``)*`|'[^']*')"));
    const QRegularExpressionMatch m = re.match(s);
    if (!m.hasMatch())
        return QString();
    const QString name = m.captured(1);
    return name.startsWith(QLatin1Char('\'')) ? name.mid(1, name.size() - 2) : lastPart(name);
}

// What a value of a column type must be, for the "Incorrect … value" messages.
QString kindOfValue(const QString &type)
{
    const QString t = type.toLower();
    if (t == QLatin1String("integer"))
        return QStringLiteral("整数");
    if (t == QLatin1String("decimal") || t == QLatin1String("double") || t == QLatin1String("float"))
        return QStringLiteral("数值");
    if (t == QLatin1String("date"))
        return QStringLiteral("日期");
    if (t == QLatin1String("datetime") || t == QLatin1String("timestamp"))
        return QStringLiteral("日期时间");
    if (t == QLatin1String("time"))
        return QStringLiteral("时间");
    return QStringLiteral("值");
}

// "`a`, `b`" as 「a、b」.
QString columnList(const QString &s)
{
    QStringList names;
    static const QRegularExpression re(QStringLiteral("`((?:[^`]|``)*)`"));
    QRegularExpressionMatchIterator it = re.globalMatch(s);
    while (it.hasNext())
        names << it.next().captured(1).replace(QStringLiteral("``"), QStringLiteral("`"));
    return names.join(QStringLiteral("、"));
}

// The message for an error of a known number, the details taken from the server's message s.
// Empty when the number has no message of its own.
QString messageFor(int code, const QString &s)
{
    const QString failed = QStringLiteral("【失败】");
    switch (code) {
    case 1062:
    case 1586: {
        const QString value = duplicateEntryValue(s);
        if (value.isNull())
            return QStringLiteral("数据已经存在，不允许重复。运行失败！");
        return QStringLiteral("数据") + quoted(value) + QStringLiteral("已经存在，不允许重复。运行失败！");
    }
    case 1146: {
        const QString table = captured(s, QStringLiteral("^Table '(.*)' doesn't exist"));
        const QString name = table.mid(table.lastIndexOf(QLatin1Char('.')) + 1);
        return QStringLiteral("数据表") + quoted(name) + QStringLiteral("不存在，运行失败！");
    }
    case 1265:
        // A value the column cannot take whole, such as a text outside an enum's list.
        return failed + quoted(columnOf(s)) + QStringLiteral("的值不是这一列允许的值，不能保存。");
    case 1064: {
        static const QRegularExpression syntax(QStringLiteral(
            "^You have an error in your SQL syntax; check the manual that corresponds to your "
            "(?:MySQL|MariaDB) server version for the right syntax to use near '(.*)' at line (\\d+)$"),
            QRegularExpression::DotMatchesEverythingOption);
        const QRegularExpressionMatch m = syntax.match(s);
        if (!m.hasMatch())
            return QStringLiteral("句法错误，请检查输入。");
        const QString line = m.captured(2) == QLatin1String("1") ? QString()
                                                                  : QStringLiteral("（第%1行）").arg(m.captured(2));
        return QStringLiteral("句法错误，请检查") + quoted(m.captured(1)) + line + QStringLiteral("。");
    }
    case 1138:
        return QStringLiteral("现有存量数据中有空值，“不许空”失败，保存中止！");
    case 1067:
        return quoted(captured(s, QStringLiteral("^Invalid default value for '(.*)'"))) + QStringLiteral("列缺省值无效，保存中止！");
    case 1439:
    case 1074: {
        const QString column = captured(s, QStringLiteral("'([^']*)'"));
        const QString max = captured(s, QStringLiteral("\\(max = (\\d+)\\)"));
        const QString limit = max.isEmpty() ? QString() : QStringLiteral("（最大%1）").arg(max);
        return quoted(column) + (code == 1439 ? QStringLiteral("列长宽度超过范围要求") : QStringLiteral("列长宽度太大"))
               + limit + QStringLiteral("，保存中止！");
    }
    case 1451:
    case 1217: {
        const QString table = captured(s, QStringLiteral("\\(`(?:[^`]|``)*`\\.`((?:[^`]|``)*)`, CONSTRAINT"));
        const QString columns = columnList(captured(s, QStringLiteral("FOREIGN KEY \\(([^)]*)\\) REFERENCES")));
        const QString where = table.isEmpty() ? QString()
                              : QStringLiteral("（数据表") + quoted(table)
                                    + (columns.isEmpty() ? QString() : QStringLiteral("的") + quoted(columns))
                                    + QStringLiteral("）");
        return failed + QStringLiteral("不能删除或者更新数据，因为有其它数据与之对应") + where + QStringLiteral("。");
    }
    case 1452:
    case 1216: {
        const QString columns = columnList(captured(s, QStringLiteral("FOREIGN KEY \\(([^)]*)\\) REFERENCES")));
        const QString parent = captured(s, QStringLiteral("REFERENCES `((?:[^`]|``)*)`"));
        if (columns.isEmpty() || parent.isEmpty())
            return failed + QStringLiteral("主键项目不存在，不能增加或者更新数据。");
        return failed + quoted(columns) + QStringLiteral("的值在数据表") + quoted(parent)
               + QStringLiteral("中不存在，不能增加或者更新数据。");
    }
    case 1406:
        return failed + quoted(columnOf(s)) + QStringLiteral("数据太长，超过了允许的长度。");
    case 1264:
        return failed + quoted(columnOf(s)) + QStringLiteral("数据超出取值范围。");
    case 1366:
    case 1292: {
        static const QRegularExpression value(QStringLiteral("^(?:Truncated )?[Ii]ncorrect (\\S+) value: '(.*)'(?: for column |$)"));
        const QRegularExpressionMatch m = value.match(s);
        const QString column = columnOf(s);
        if (!m.hasMatch())
            return failed + (column.isEmpty() ? QString() : quoted(column)) + QStringLiteral("数据不正确。");
        if (m.captured(1).toLower() == QLatin1String("string"))
            return failed + (column.isEmpty() ? QStringLiteral("数据") : quoted(column))
                   + QStringLiteral("中有不能保存的字符。");
        return failed + (column.isEmpty() ? QString() : quoted(column) + QStringLiteral("的"))
               + QStringLiteral("值") + quoted(m.captured(2)) + QStringLiteral("不是有效的")
               + kindOfValue(m.captured(1)) + QStringLiteral("。");
    }
    case 1048:
        return failed + quoted(captured(s, QStringLiteral("^Column '(.*)' cannot be null"))) + QStringLiteral("不能为空，请填写后再保存。");
    case 1364:
        return failed + quoted(captured(s, QStringLiteral("^Field '(.*)' doesn't have a default value"))) + QStringLiteral("不能为空，请填写后再保存。");
    case 1054:
        return QStringLiteral("【错误】不知道的列") + quoted(captured(s, QStringLiteral("^Unknown column '(.*)' in "))) + QStringLiteral("。");
    case 1049:
        return QStringLiteral("数据库") + quoted(captured(s, QStringLiteral("^Unknown database '(.*)'"))) + QStringLiteral("不存在。");
    case 1102:
        return QStringLiteral("没有选择小区或公司，数据库名称不正确。");
    case 1205:
        // A statement that waited its whole lock wait for rows or a table another session holds
        // (a save of the same property at another desk; DbSession::lockWaitSeconds for rows).
        return QStringLiteral("数据正由其他用户保存，等待超时，本次操作没有完成，数据没有改变，请稍后重试。");
    case 1644:
        // A refusal that a trigger of the database raised (SIGNAL): its text is written for the
        // people who use the site.
        return s.isEmpty() ? QString() : failed + s;
    case 1180:
        // The node's COMMIT failed, typically because it lost the other nodes of its cluster
        // while it replicated the transaction: the rest of the cluster may have committed it.
        return QStringLiteral("这台数据库服务器没有能完成提交（它在提交时与数据库集群中的其他服务器失去了联系），"
                              "无法确定本次操作是否已经保存：集群中的其他服务器可能已经保存了它。请稍后再试，"
                              "或者退出后在登录框中改用集群中的另一台服务器登录，查看刚才修改的数据：已经改好的不要重做，"
                              "仍是原样的再操作一次。");
    default:
        break;
    }
    switch (sqlErrorKindOfCode(code)) {
    case SqlErrorKind::ConnectionLost:
        return QStringLiteral("与服务器的连接已断开，本次操作没有完成。");
    case SqlErrorKind::Deadlock:
        return QStringLiteral("数据正被其他用户同时修改，本次操作没有完成，数据没有改变，请重试。");
    case SqlErrorKind::NodeUnavailable:
        return QStringLiteral("这台数据库服务器暂时不能提供服务（它与数据库集群中的其他服务器失去了联系，或者还没有同步完成），"
                              "本次操作没有完成，数据没有改变。请稍后再试，或者退出后在登录框中改用集群中的另一台服务器登录。");
    case SqlErrorKind::AccessDenied:
        return failed + QStringLiteral("用户无权访问。");
    case SqlErrorKind::CannotConnect:
        return QStringLiteral("无法连接服务器，请检查服务器是否已启动、网络是否连通。");
    case SqlErrorKind::BadPattern:
        return failed + QStringLiteral("正则匹配错误，请检查输入的搜索模式。");
    default:
        return QString();
    }
}

} // namespace

QString translateSqlError(const QString &errorText)
{
    const QString text = repairLatin1Utf8(errorText);
    bool driver = false;
    const QString server = withoutDriverPart(text, &driver);
    const int code = codeOfWording(server);
    const QString message = code ? messageFor(code, server) : QString();
    if (!message.isEmpty())
        return message;
    if (!driver)
        return text;
    // The server's own wording is never shown: it is English and may name a database.
    return QStringLiteral("数据库操作失败，本次操作没有完成。");
}

QString sqlErrorText(const QSqlError &error)
{
    if (error.type() == QSqlError::NoError)
        return QString();
    // The user stopped waiting: said so, not as a connection that broke by itself.
    if (DbWait::isStoppedError(error))
        return DbWait::stoppedText() + QStringLiteral("本次操作没有完成。");
    bool ok = false;
    const int code = error.nativeErrorCode().trimmed().toInt(&ok);
    if (!ok || code == 0) {
        // No number: Qt's own errors (a statement on a closed connection) and texts the
        // program made itself.
        if (sqlErrorKind(error) == SqlErrorKind::ConnectionLost)
            return messageFor(2006, QString());
        return translateSqlError(error.text());
    }
    QString server = sqlServerText(error);
    if (server.isEmpty())
        server = withoutDriverPart(repairLatin1Utf8(error.text()));
    const QString message = messageFor(code, server);
    if (!message.isEmpty())
        return message;
    // A number without a sentence of its own: told by its number, never by the server's own
    // wording (English, and it may name a database).
    return unknownNumberText(code);
}

QString sqlStructureErrorText(const QSqlError &error)
{
    QString server = sqlServerText(error);
    if (server.isEmpty())
        server = withoutDriverPart(repairLatin1Utf8(error.text()));
    bool ok = false;
    int code = error.nativeErrorCode().trimmed().toInt(&ok);
    if (!ok || code == 0)
        code = codeOfWording(server);
    if (error.type() == QSqlError::NoError || code != 1265)
        return sqlErrorText(error);
    return QStringLiteral("失败：") + quoted(columnOf(server)) + QStringLiteral("列已存在数据，不能对此同步修改或删除。");
}

QString sqlServerText(const QSqlError &error)
{
    return repairLatin1Utf8(error.databaseText());
}

QString sqlDuplicateValue(const QSqlError &error)
{
    if (sqlErrorKind(error) != SqlErrorKind::Duplicate)
        return QString();
    return duplicateEntryValue(sqlServerText(error));
}

QString sqlLookupErrorText(const QSqlError &error)
{
    switch (sqlErrorKind(error)) {
    case SqlErrorKind::ConnectionLost:
        return QStringLiteral("与服务器的连接又断开了。");
    case SqlErrorKind::Deadlock:
        return QStringLiteral("等待服务器上正在进行的其他操作超时。");
    case SqlErrorKind::NodeUnavailable:
        return QStringLiteral("这台数据库服务器暂时不能提供服务（它与数据库集群中的其他服务器失去了联系，或者还没有同步完成）。");
    default:
        break;
    }
    const QString text = sqlErrorText(error);
    return text.contains(QStringLiteral("没有改变")) ? QStringLiteral("数据库操作失败。") : text;
}
