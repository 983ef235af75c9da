#include "foundation/sqlerrortext.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QTextCodec>

namespace {

const QString kQueryDriverText = QStringLiteral("QMYSQL: Unable to execute query");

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

// The rules, applied to a text whose driver part (if any) reads "QMYSQL: Unable to execute
// query"; the first rule that holds gives the result.
QString translateNormalised(const QString &input)
{
    QString text = input;

    static const QString truncated = QStringLiteral("Data truncated for column '");
    if (text.startsWith(truncated)) {
        const int start = truncated.size();
        const int end = text.indexOf(QLatin1Char('\''), start);
        const QString column = end < 0 ? text.mid(start) : text.mid(start, end - start);
        return QStringLiteral("失败：“") + column + QStringLiteral("”列已存在数据，不能对此同步修改或删除。");
    }

    static const QRegularExpression syntax(QStringLiteral(
        "^You have an error in your SQL syntax; check the manual that corresponds to your "
        "(?:MySQL|MariaDB) server version for the right syntax to use near '"));
    const QRegularExpressionMatch sm = syntax.match(text);
    if (sm.hasMatch()) {
        text.remove(0, sm.capturedLength());
        text.remove(QStringLiteral("' at line 1 ") + kQueryDriverText);
        return QStringLiteral("句法错误，请检查“") + text + QStringLiteral("”。");
    }

    static const QRegularExpression notNull(QStringLiteral("^Column '(.*)' cannot be null "));
    const QRegularExpressionMatch nm = notNull.match(text);
    if (nm.hasMatch())
        return QStringLiteral("【失败】“") + nm.captured(1) + QStringLiteral("”不能为空，请填写后再保存。");
    static const QRegularExpression lost(QStringLiteral(
        "^(?:Lost connection to (?:MySQL|MariaDB)? ?server|(?:MySQL|MariaDB) server has gone away)"));
    if (lost.match(text).hasMatch())
        return QStringLiteral("与服务器的连接已断开，本次操作没有完成。");
    if (text.startsWith(QLatin1String("Deadlock found when trying to get lock"))
        || text.startsWith(QLatin1String("Lock wait timeout exceeded")))
        return QStringLiteral("数据正被其他用户同时修改，本次操作没有完成，数据没有改变，请重试。");

    if (text == QStringLiteral("Invalid use of NULL value ") + kQueryDriverText)
        return QStringLiteral("现有存量数据中有空值，“不许空”失败，保存中止！");

    struct Prefixed { const char *prefix; const char *ending; };
    static const Prefixed prefixed[] = {
        {"Invalid default value for ", " 列缺省值无效， 保存中止！"},
        {"Display width out of range for ", " 列长宽度超过范围要求，保存中止！"},
        {"Column length too big for column ", "，列长宽度太大，保存中止！"},
    };
    for (const Prefixed &p : prefixed) {
        const QString prefix = QString::fromUtf8(p.prefix);
        if (text.startsWith(prefix)) {
            text.remove(0, prefix.size());
            text.replace(kQueryDriverText, QString::fromUtf8(p.ending));
            return text;
        }
    }

    if (text.startsWith(QLatin1String("Duplicate entry"))) {
        text.replace(QStringLiteral("Duplicate entry"), QStringLiteral("数据"));
        text.replace(kQueryDriverText, QStringLiteral("已经存在，不允许重复。运行失败！"));
        return text;
    }

    static const QString missing = QStringLiteral("doesn't exist ") + kQueryDriverText;
    if (text.endsWith(missing)) {
        text.replace(missing, QStringLiteral("不存在，运行失败！"));
        text.replace(QStringLiteral("Table"), QStringLiteral("数据表"));
        return text;
    }

    static const std::pair<const char *, const char *> replacements[] = {
        {"Incorrect integer value:", "【失败】错误整数值："},
        {"Cannot delete or update a parent row: a foreign key constraint fails",
         "【失败】不能删除或者更新数据，因为有其它数据对之对应。"},
        {"Duplicate entry", "【失败】主键数据已存在"},
        {"Data too long for column", "【失败】数据太长："},
        {"Cannot add or update a child row: a foreign key constraint fails",
         "【失败】主键项目不存在，不能增加或者更新数据"},
        {"Out of range value for column", "【失败】数据超出取值范围："},
    };
    for (const auto &r : replacements)
        text.replace(QString::fromUtf8(r.first), QString::fromUtf8(r.second));
    // MySQL's old regexp library said "Got error '...' from regexp", MariaDB's PCRE says
    // "Regex error '...'"; both are a bad pattern typed by the user.
    static const QRegularExpression regexpError(
        QStringLiteral("Got error '.*' from regexp|Regex error '.*'"));
    text.replace(regexpError, QStringLiteral("【失败】正则匹配错误,"));
    text.replace(QStringLiteral("Access denied for user"), QStringLiteral("【失败】用户无权访问。"));
    text.replace(QStringLiteral("Unknown column"), QStringLiteral("【错误】不知道的列"));
    return text;
}

} // namespace

QString translateSqlError(const QString &errorText)
{
    const QString text = repairLatin1Utf8(errorText);
    // The driver part of the text differs between plain queries ("QMYSQL: Unable to execute
    // query") and prepared statements ("QMYSQL3: Unable to execute statement" and kin). The
    // rules are written against the first; others are put back where the rules keep them.
    static const QRegularExpression driverPart(QStringLiteral("QMYSQL3?: Unable to [^\\n]*$"));
    const QRegularExpressionMatch m = driverPart.match(text);
    if (!m.hasMatch())
        return translateNormalised(text);
    const QString driver = m.captured(0);
    QString result = translateNormalised(text.left(m.capturedStart(0)) + kQueryDriverText);
    if (driver != kQueryDriverText)
        result.replace(kQueryDriverText, driver);
    return result;
}

QString sqlErrorText(const QSqlError &error)
{
    return translateSqlError(error.text());
}
