#pragma once
// How the rows of a fee business are laid out on its receipt, as plain data: adjustment fees
// merged into their base fee, surcharges of meter rows on the same line, on a line of their
// own or on a second receipt, and the total row. The frame reads its cells into lines, calls
// arrange() and writes the result back into its table.
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace FeeReceipt {

// Column numbers of the fee item table that the layout touches.
enum Column {
    ColName = 0, ColStart = 1, ColEnd = 2, ColPrice = 3, ColQuantity = 4, ColAmount = 5,
    ColRemark = 6, ColSurchargePrice = 7, ColSurcharge = 8, ColDiscount = 9, ColActivity = 10,
    ColMethod = 11, ColNature = 12, ColDecimals = 13, ColVersionDate = 14, ColMeterName = 15,
    ColSurchargeName = 16, ColOrder = 17, ColManualDiscount = 18, ColUnit = 19, ColShow = 20,
    ColumnCount = 21
};

extern const QString modeSameLine;   // 主附同行
extern const QString modeOwnLine;    // 主附分行
extern const QString modeOwnPage;    // 主附分页

// One table row as the layout reads it.
struct Line
{
    QStringList cells;        // display texts of the 21 columns
    bool checked = false;     // column 0 check state Checked
    bool selected = false;    // column 0 check state not Unchecked
    QString cell(int column) const { return column < cells.size() ? cells.at(column) : QString(); }
};

// One row of the arranged table.
struct ArrangedRow
{
    enum Kind { Item, Surcharge, Total };
    Kind kind = Item;
    int source = -1;                 // the input line it is (Item) or copies (Surcharge)
    QMap<int, QString> texts;        // cells whose text changes
    bool addedLine = false;          // a surcharge row of the second receipt (主附分页)
    int spanColumns = 0;             // column 1 spans this many columns (主附同行)
};

struct Arrangement
{
    QList<ArrangedRow> rows;         // the whole table after the layout, total row last
    bool knownMode = true;           // false: the surcharge layout is none of the three
    bool totalReusesLastLine = false;// the input's last line had an empty name and became the total
};

// Adjustments merged (base 单价 + adjustment 单价 with 3 decimals, 费用额 summed with the base's
// decimals), surcharges laid out by mode, the total row appended.
Arrangement arrange(const QList<Line> &lines, const QString &mode);

// The text of the 同行 layout's 起 cell: end-start=usage×rate=amount；name usage×price=surcharge.
QString sameLineText(const Line &line);

// The second receipt of 主附分页: the selected surcharge rows' 费用额 − 优惠额 in cents, and the
// remark a surcharge row with a discount shows there ("优惠5.50"; empty without one).
qint64 secondPageCents(const QList<Line> &addedLines);
QString secondPageRemark(const Line &addedLine);

// The total row's text after its name: the capitals, 18 spaces and "￥" with two decimals.
QString totalText(const QString &capitals, qint64 cents);

} // namespace FeeReceipt
