#include "foundation/mytools.h"

#include "foundation/msgbox.h"
#include "foundation/sqlnames.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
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

MyTools::~MyTools() = default;

QString MyTools::md5Hex(const QString &text)
{
    QTextCodec *codec = QTextCodec::codecForName("GB18030");
    const QByteArray bytes = codec ? codec->fromUnicode(text) : text.toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toUpper());
}

QFont MyTools::fontFromString(const QString &text)
{
    const QStringList f = text.split(QLatin1Char(','), Qt::KeepEmptyParts);
    auto whole = [&f](int i) {
        bool ok = false;
        const int v = f.at(i).trimmed().toInt(&ok, 10);
        return ok ? v : 0;
    };
    QFont font;
    font.setFamily(f.value(0));
    if (f.size() > 1) {
        // QFont::toString() writes the size as a decimal ("10.5" for a 五号 font).
        bool ok = false;
        const double size = f.at(1).trimmed().toDouble(&ok);
        if (ok && size > 0)
            font.setPointSizeF(size);
    } else {
        font.setPointSize(10);
    }
    font.setWeight(f.size() >= 5 ? whole(4) : 50);
    font.setItalic(f.size() >= 6 && whole(5) != 0);
    font.setUnderline(f.size() >= 7 && whole(6) != 0);
    font.setStrikeOut(f.size() >= 8 && whole(7) != 0);
    return font;
}

QString MyTools::periodText(const QDate &from, const QDate &to)
{
    const QString a = from.toString(QStringLiteral("yyyyMM"));
    const QString b = to.toString(QStringLiteral("yyyyMM"));
    if (a == b)
        return a;
    if (a.left(4) == b.left(4))
        return a + QLatin1Char('-') + b.right(2);
    return a + QLatin1Char('-') + b;
}

namespace {
bool firstColumnRow(const QString &table, const QString &field, QSqlQuery &q)
{
    q = QSqlQuery(QSqlDatabase::database());
    return q.exec(QStringLiteral("SHOW FULL COLUMNS FROM ") + tableIdentifier(table)
                  + QStringLiteral(" WHERE Field = ") + sqlLiteral(field))
        && q.next();
}
} // namespace

QMap<QString, QString> MyTools::getForeignKeys(const QString &table)
{
    QMap<QString, QString> keys;
    QSqlQuery q(QSqlDatabase::database());
    if (!q.exec(QStringLiteral("SHOW CREATE TABLE ") + tableIdentifier(table)) || !q.next())
        return keys;
    const QString create = q.value(1).toString();
    const int at = create.indexOf(QLatin1String(" FOREIGN KEY "));
    if (at < 0)
        return keys;
    static const QRegularExpression clause(
        QStringLiteral("FOREIGN KEY \\(`([^`]+)`\\) REFERENCES `(.*)`\\)"));
    const QStringList lines = create.mid(at + 1).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QRegularExpressionMatch m = clause.match(line);
        if (m.hasMatch())
            keys.insert(m.captured(1), m.captured(2));
    }
    return keys;
}

QString MyTools::getColumnComment(const QString &table, const QString &field)
{
    QSqlQuery q;
    if (!firstColumnRow(table, field, q))
        return QString();
    return q.value(8).toString();
}

int MyTools::getColumnLength(const QString &table, const QString &field)
{
    QSqlQuery q;
    if (!firstColumnRow(table, field, q))
        return -1;
    static const QRegularExpression charType(QStringLiteral("^(?:var)?char\\((\\d+)\\)"));
    const QRegularExpressionMatch m = charType.match(q.value(1).toString());
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QString MyTools::translateSqlError(const QString &errorText)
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

std::function<void()> &MyTools::beforeCommitHook()
{
    static std::function<void()> hook;
    return hook;
}

bool MyTools::runTransaction(const SqlStatementList &statements)
{
    // The old seam rides on the runner's: called once, right before COMMIT.
    TransactionRunner::StatementHook previous = TransactionRunner::statementHook();
    if (beforeCommitHook()) {
        const int n = statements.size();
        TransactionRunner::statementHook() = [previous, n](int k, const QSqlDatabase &db) {
            if (previous)
                previous(k, db);
            if (k == n && beforeCommitHook())
                beforeCommitHook()();
        };
    }
    const TxResult r = TransactionRunner().run(statements);
    TransactionRunner::statementHook() = previous;
    if (r.ok)
        return true;
    MsgBox::critical(nullptr, QStringLiteral("错误"), r.message, QMessageBox::Ok);
    return false;
}

bool MyTools::execTransaction(const QStringList &statements)
{
    SqlStatementList list;
    for (const QString &s : statements)
        list << SqlStatement(s);
    return runTransaction(list);
}

bool MyTools::execTransaction(const QList<SqlStatement> &statements)
{
    return runTransaction(statements);
}

QString MyTools::moneyToChinese(double amount)
{
    if (amount == 0)
        return QString();
    if (!(qAbs(amount) < 1e16)) {
        errorText = QStringLiteral("数目太大，无法换算！");
        return QString();
    }
    static const QString digits = QStringLiteral("零壹贰叁肆伍陆柒捌玖");
    static const QString inGroup[] = {QString(), QStringLiteral("拾"), QStringLiteral("佰"), QStringLiteral("仟")};

    const QString number = QString::number(qAbs(amount), 'f', 2);
    const int dot = number.indexOf(QLatin1Char('.'));
    const qint64 whole = number.left(dot).toLongLong();
    QString r = amount < 0 ? QStringLiteral("负") : QString();

    // The whole yuan in groups of four digits from the right: 元, 万, 亿, 万亿. Zeros inside a
    // group, and a group that starts with zeros (or is all zeros) after a higher non-zero
    // group, are read as one 零.
    if (whole > 0) {
        int groups[4];
        qint64 rest = whole;
        for (int &g : groups) {
            g = int(rest % 10000);
            rest /= 10000;
        }
        int top = 3;
        while (top > 0 && groups[top] == 0)
            --top;
        bool zeroPending = false;
        for (int gi = top; gi >= 0; --gi) {
            const int g = groups[gi];
            if (g == 0) {
                zeroPending = true;
            } else {
                for (int pos = 3; pos >= 0; --pos) {
                    int p10 = 1;
                    for (int i = 0; i < pos; ++i)
                        p10 *= 10;
                    const int d = (g / p10) % 10;
                    if (d == 0) {
                        if (gi != top || g >= p10 * 10) // a zero after something was written
                            zeroPending = true;
                        continue;
                    }
                    if (zeroPending && r.size() > (amount < 0 ? 1 : 0))
                        r += digits.at(0);
                    zeroPending = false;
                    // 10..19 yuan alone are read 拾…, everywhere else (and negative) 壹拾….
                    if (!(d == 1 && pos == 1 && gi == 0 && top == 0 && g < 20 && amount > 0))
                        r += digits.at(d);
                    r += inGroup[pos];
                }
            }
            if (gi == 1 && g != 0)
                r += QStringLiteral("万");
            if (gi == 3 && g != 0)
                r += QStringLiteral("万");
            if (gi == 2 && (g != 0 || groups[3] != 0))
                r += QStringLiteral("亿");
        }
        r += QStringLiteral("元");
    }
    const int jiao = number.at(dot + 1).digitValue();
    const int fen = number.at(dot + 2).digitValue();
    if (jiao == 0 && fen == 0) {
        r += QStringLiteral("整");
    } else {
        if (jiao != 0)
            r += digits.at(jiao) + QStringLiteral("角");
        if (fen != 0)
            r += digits.at(fen) + QStringLiteral("分");
    }
    return r;
}
