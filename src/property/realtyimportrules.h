#pragma once
// The property import, on the texts of its grid: where the named columns stand, which titles
// the server does not know, the check of one row (each checked cell good, or bad with its
// reason), the statements that write one row, and the save of all rows in one transaction.
// UI-free: the screen only copies texts out of its grid and colours the cells it is told.
#include "connection/transactionrunner.h"

#include <QDate>
#include <QByteArray>
#include <QHash>
#include <QPair>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVector>

namespace RealtyImport {

const QString PrepayTitle = QStringLiteral("预存余额");

// A column of a table as the server describes it.
struct ColumnInfo
{
    QString name;
    bool nullable = false;
    bool hasDefault = false;
};

// The columns of a table of the current database, in table order (empty on failure, with
// *error when the read itself failed).
QList<ColumnInfo> tableColumns(const QString &table, const QSqlDatabase &db = QSqlDatabase::database(),
                               QSqlError *error = nullptr);

// The template's titles: `realty` without 打印分页, 登记日期, 登记员工, 暂停状态; `customer`
// without 房产编号; then 预存余额.
QStringList templateTitles(const QList<ColumnInfo> &realty, const QList<ColumnInfo> &customer);

// Grid positions of the columns read by name (-1 when absent), found by exact title.
struct Columns
{
    int code = -1, type = -1, floor = -1, area = -1, start = -1, prepay = -1;
    static Columns find(const QStringList &titles);
    // The required titles that are absent (房产编号, 房产类型, 楼层, 计费面积), in that order.
    QStringList missingRequired() const;
};

// Titles that are neither 预存余额 nor a column of `realty` or `customer`, and titles that
// stand twice; the import is refused while there are any.
QStringList unknownTitles(const QStringList &titles, const QList<ColumnInfo> &realty,
                          const QList<ColumnInfo> &customer);
QStringList repeatedTitles(const QStringList &titles);

// The message naming what is wrong with the titles, empty when they are fine.
QString titleProblem(const QStringList &titles, const QList<ColumnInfo> &realty, const QList<ColumnInfo> &customer);

// Property types and their coding rules (realtype.房产类型 -> 编码规则).
using TypeRules = QHash<QString, QString>;
TypeRules readTypeRules(const QSqlDatabase &db = QSqlDatabase::database());

// One checked cell.
struct CellMark
{
    int column = -1;
    bool bad = false;
    QString reason;   // the tooltip of a bad cell (may be empty)
};

struct RowCheck
{
    bool noCode = false;      // the code is empty once spaces are removed: the row is dropped
    bool ok = true;
    QString code;             // spaces removed, full-width forms as ASCII, upper-cased: the code stored
    QDate start;              // 起费日期 read (invalid when empty)
    int floor = 0;            // 楼层 read (stored as read)
    QString area;             // 计费面积 read, as the decimal text stored ("1234.50")
    QVector<CellMark> marks;  // the cells examined, each good or bad
    bool isBad(int column) const;
    QString reason(int column) const;
};

// Checks one row. separator: the site's code separator setting.
RowCheck checkRow(const QStringList &cells, const Columns &columns, const TypeRules &types,
                  const QString &separator);
// checkRow() of every row, in order; a large sheet's rows on a few threads at once.
QList<RowCheck> checkRows(const QList<QStringList> &rows, const Columns &columns, const TypeRules &types,
                          const QString &separator);

// The first bad cell, row by row (in a row the first in the order of the sheet that has a
// reason), named with its row, its title, its text and what is wrong ("第2行计费面积“80.125”多于
// 两位小数", "第2行预存余额“100.505”多于两位小数（金额只到分）", "第3行楼层为空"), its row in *row
// and its column in *column; empty and -1 when there is none. (On a long sheet the red cell is
// not easily found.)
QString firstNamedRefusal(const QList<QStringList> &rows, const QList<RowCheck> &checks, const Columns &columns,
                          int *row = nullptr, int *column = nullptr);

// The statements of one checked row: the `realty` insert, the `customer` insert and, when the
// sheet has 预存余额, the `precharge` insert. Empty cells are left out where the column has a
// default and written as NULL where it allows it; 起费日期 is written as the date read.
struct RowStatements
{
    SqlStatement realty;
    SqlStatement customer;
    bool hasPrepay = false;
    SqlStatement prepay;
};
RowStatements rowStatements(const QStringList &titles, const QStringList &cells, const RowCheck &check,
                            const QList<ColumnInfo> &realty, const QList<ColumnInfo> &customer,
                            const QString &user, const QDate &workDate);

// The same for many rows of one sheet: what the titles say about the columns is worked out once,
// and rows that leave out the same columns share one statement text.
class RowWriter
{
public:
    RowWriter(const QStringList &titles, const QList<ColumnInfo> &realty, const QList<ColumnInfo> &customer,
              const QString &user, const QDate &workDate);
    RowStatements statements(const QStringList &cells, const RowCheck &check) const;

private:
    enum class Target { None, Realty, Customer, Start };
    struct Title
    {
        Target target = Target::None;
        ColumnInfo column;
        QString name;   // quoted
    };
    QVector<Title> m_titles;
    int m_prepay = -1;
    int m_floor = -1;   // written as checkRow read them
    int m_area = -1;
    QString m_day, m_user;
    // The columns a row writes -> the texts of its realty and customer statements.
    mutable QHash<QByteArray, QPair<QString, QString>> m_texts;
};

// The message for a failed statement: a duplicate key names the code as the sheet has it
// (sheetCode, the failing row's 房产编号 cell; the server's value when empty): "'a-1' 已经存在，
// 不能保存！"; anything else is translated.
QString failureMessage(const TxResult &result, const QString &sheetCode = QString());

struct SaveResult
{
    TxResult tx;
    int failedRow = -1;          // the row whose realty or customer insert failed (-1: none)
    QString message;             // empty when ok
};

// Writes every row (all checked good) and the log row in one transaction, up to a thousand
// rows at a time as multi-row inserts. The first row that fails stops it (failedRow names the
// row when its realty or customer insert failed); nothing stays written then.
SaveResult save(const QStringList &titles, const QList<QStringList> &rows, const QList<RowCheck> &checks,
                const QString &user, const QString &module, const QDate &workDate,
                const QSqlDatabase &db = QSqlDatabase::database());

} // namespace RealtyImport
