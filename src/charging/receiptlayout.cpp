/*
 * Maps the frame's item table onto the receipt's fixed 8-row grid. layoutReceipt picks the visible
 * columns, gives each printed source row a receipt row, and refuses more than maxItemRows item
 * rows. It then writes the header cells in row 0 and walks the printed rows from left to right. An
 * owner map from each (row, column) to the covering cell's index is kept current as cells are
 * added or widened, so later positions see the spans placed before them.
 */
#include "charging/receiptlayout.h"

#include <QHash>

namespace Receipt {

const Cell *Grid::at(int row, int column) const
{
    for (const Cell &c : cells)
        if (c.row == row && c.column == column)
            return &c;
    return nullptr;
}

QString Grid::rowText(int row) const
{
    QStringList texts;
    for (int c = 0; c < columns; ++c)
        if (const Cell *cell = at(row, c))
            texts << cell->text;
    return texts.join(QLatin1Char('|'));
}

QString dateLine(const QDate &date, bool reprint)
{
    return (reprint ? QStringLiteral("补打：") : QStringLiteral("打印："))
           + date.toString(QStringLiteral("yyyy年M月d日"));
}

Grid layoutReceipt(const Source &source)
{
    Grid grid;
    const int tableColumns = source.headers.size();
    auto hidden = [&source](int i) { return source.columnHidden.value(i, false); };
    QList<int> visible;
    for (int i = 0; i < tableColumns; ++i)
        if (!hidden(i))
            visible << i;
    grid.columns = visible.size();

    // Receipt row of every printed table row.
    const int last = source.rows.size() - 1;
    QList<int> receiptRow;
    int r = 1;
    int itemRows = 0;
    // Unchecked or hidden rows get −1. Example: five rows with the second unchecked map to 1, −1,
    // 2, 3, 7, and itemRows is 3.
    for (int j = 0; j <= last; ++j) {
        const SourceRow &row = source.rows.at(j);
        if (!row.checked || row.hidden) {
            receiptRow << -1;
            continue;
        }
        if (j == last) {
            receiptRow << rowCount - 1;
        } else {
            receiptRow << r++;
            ++itemRows;
        }
    }
    // Counted before anything is placed, so a refused grid has no cells and ok stays false.
    if (itemRows > maxItemRows) {
        grid.error = QStringLiteral("收据最多打印%1行项目，本次有%2行，不能打印。请减少收费项目后分次办理。")
                         .arg(maxItemRows)
                         .arg(itemRows);
        return grid;
    }

    for (int k = 0; k < visible.size(); ++k)
        grid.cells << Cell{0, k, 1, 1, source.headers.at(visible.at(k)), Align::Centre};

    // owner[(row, column)] = index of the cell covering that position.
    QHash<QPair<int, int>, int> owner;
    auto cover = [&owner, &grid](int index) {
        const Cell &c = grid.cells.at(index);
        for (int y = c.row; y < c.row + c.rowSpan; ++y)
            for (int x = c.column; x < c.column + c.columnSpan; ++x)
                owner.insert({y, x}, index);
    };
    for (int i = 0; i < grid.cells.size(); ++i)
        cover(i);

    for (int j = 0; j <= last; ++j) {
        const int rr = receiptRow.at(j);
        if (rr < 0)
            continue;
        const SourceRow &row = source.rows.at(j);
        int c = 0;
        for (int i = 0; i < tableColumns; ++i) {
            if (hidden(i))
                continue;
            const SourceCell cell = row.cells.value(i);
            const auto pos = qMakePair(rr, c);
            // The covered position's text is put before the covering cell's own: a span "元" over a
            // position "12" reads "12元".
            if (owner.contains(pos)) {
                // A position an earlier span covers: its text goes into that cell.
                if (cell.present && !cell.text.isEmpty()) {
                    Cell &o = grid.cells[owner.value(pos)];
                    o.text = cell.text + o.text;
                }
                ++c;
                continue;
            }
            // The one-row cell starting at column 1 is widened to span c columns, over columns 1
            // to c. For example, a missing item at c = 3 gives it columnSpan 3.
            if (!cell.present) {
                // A missing item widens the cell that starts at column 1 over it.
                const auto firstPos = qMakePair(rr, 1);
                if (c >= 2 && owner.contains(firstPos)) {
                    const int idx = owner.value(firstPos);
                    Cell &o = grid.cells[idx];
                    if (o.row == rr && o.column == 1 && o.rowSpan == 1) {
                        o.columnSpan = c;
                        cover(idx);
                    }
                }
                ++c;
                continue;
            }
            Cell out{rr, c, 1, 1, cell.text, cell.align};
            int advance = 0;
            if (cell.columnSpan > 1) {
                int covered = 0;
                // Only visible table columns count toward the span, which is then clipped to the
                // receipt columns left. A 3-column span over one hidden column becomes 2.
                for (int x = i; x < qMin(tableColumns, i + cell.columnSpan); ++x)
                    if (!hidden(x))
                        ++covered;
                out.columnSpan = qBound(1, covered, grid.columns - c);
                // Without skipping, the covered table columns are still visited, reach the owner
                // branch above and have their texts put into this cell.
                if (source.skipSpannedColumns) {
                    advance = out.columnSpan - 1;
                    i += cell.columnSpan - 1;
                }
            }
            if (cell.rowSpan > 1 && rr < rowCount - 1) {
                // Only the printed item rows the span covers, never into the total row.
                int span = 1;
                // Only later rows that print as item rows count, and the loop stops before the
                // total row. The span is also clipped to the rows above row 7.
                for (int y = j + 1; y < qMin(last, j + cell.rowSpan); ++y)
                    if (receiptRow.at(y) > 0)
                        ++span;
                out.rowSpan = qMin(span, rowCount - 1 - rr);
            }
            grid.cells << out;
            cover(grid.cells.size() - 1);
            c += 1 + advance;
        }
    }
    grid.ok = true;
    return grid;
}

} // namespace Receipt
