/*
 * Gives MyTools its behaviour, mostly by handing each call to the free functions of the database,
 * money and SQL-error helpers. fontFromString parses QFont::toString() text on its own. Both
 * execTransaction overloads turn their input into a SqlStatementList and pass it to
 * runTransaction. runTransaction runs that list through TransactionRunner::runAgainOnConflict and
 * shows the runner's message in a critical box when the run fails.
 */
#include "foundation/mytools.h"

#include "foundation/dbtools.h"
#include "foundation/money.h"
#include "foundation/msgbox.h"
#include "connection/sqlerrortext.h"

MyTools::~MyTools() = default;

QString MyTools::md5Hex(const QString &text)
{
    return ::md5Hex(text);
}

QString MyTools::periodText(const QDate &from, const QDate &to)
{
    return ::periodText(from, to);
}

QMap<QString, QString> MyTools::getForeignKeys(const QString &table)
{
    return foreignKeysOf(table);
}

QString MyTools::getColumnComment(const QString &table, const QString &field)
{
    return columnComment(table, field);
}

int MyTools::getColumnLength(const QString &table, const QString &field)
{
    return columnLength(table, field);
}

QString MyTools::moneyToChinese(double amount)
{
    return ::moneyToChinese(amount, &errorText);
}

QFont MyTools::fontFromString(const QString &text)
{
    // Empty fields are kept so that every field stays at its position, and index 4 is always the
    // weight even when an earlier field is blank; the lambda reads a blank or non-numeric field as
    // 0.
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
        // An unreadable or non-positive size leaves QFont's default size, so "宋体,abc" keeps the
        // family but not the size.
        if (ok && size > 0)
            font.setPointSizeF(size);
    } else {
        font.setPointSize(10);
    }
    // With fewer than five fields the weight is 50: "宋体,12" gives 宋体, 12 pt, weight 50, and no
    // italic, underline or strike-out.
    font.setWeight(f.size() >= 5 ? whole(4) : 50);
    font.setItalic(f.size() >= 6 && whole(5) != 0);
    font.setUnderline(f.size() >= 7 && whole(6) != 0);
    font.setStrikeOut(f.size() >= 8 && whole(7) != 0);
    return font;
}

QString MyTools::translateSqlError(const QString &errorText)
{
    return ::translateSqlError(errorText);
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
        // The wrapper captures the hook that was installed before, so that hook still runs for
        // every k; the test hook runs only when k equals the statement count, for example at k ==
        // 3 for three statements.
        TransactionRunner::statementHook() = [previous, n](int k, const QSqlDatabase &db) {
            if (previous)
                previous(k, db);
            if (k == n && beforeCommitHook())
                beforeCommitHook()();
        };
    }
    const TxResult r = TransactionRunner().runAgainOnConflict(statements);
    // The hook that was installed before is put back after every run, whether it succeeded or not,
    // so the wrapper never outlives this call.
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

