#pragma once
// The cells of an import screen's grid: a worksheet's cells as the workbook reader handed them
// over, kept as they came (their texts shared, not copied into an item each, and never
// changed), beside them the texts a user typed over them and the marks a check leaves on them
// (a background, and the reason of a bad cell as its tool tip). Rows and columns are added and
// removed as in a table widget; a removed row costs the rows below it nothing.
#include "platform/workbook.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QStringList>
#include <QVector>

#include <functional>
#include <vector>

class ImportGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit ImportGridModel(QObject *parent = nullptr);

    // The most of a cell's text the grid shows (a wide cell's line of it).
    static constexpr int kShownCharacters = 512;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    // Edit: the text. Display: the text, of a longer one its first kShownCharacters followed by
    // "…". Alignment: centred or right as the workbook has it. Background and tool tip: the
    // check's mark.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // A typed text replaces the cell's text (setText()).
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // A column without a title is numbered from 1, as a table widget numbers it.
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // The title (display or edit role) and its tool tip of a column.
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                       int role = Qt::EditRole) override;
    bool insertRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    bool insertColumns(int column, int count, const QModelIndex &parent = QModelIndex()) override;
    bool removeColumns(int column, int count, const QModelIndex &parent = QModelIndex()) override;

    // Rows added at the end are empty; rows removed go from the end. The same for columns,
    // which keep their titles.
    void setRowCount(int rows);
    void setColumnCount(int columns);
    // The titles of the first columns (the grid gets as many columns as it lacks).
    void setHorizontalHeaderLabels(const QStringList &labels);
    // A column's title; empty for a column without one.
    QString title(int column) const;
    QStringList titles() const;

    // The rows of a sheet as read, from its row firstRow (0-based within the used range) on, in
    // its first `columns` columns, below the rows the grid holds; the grid gets `columns`
    // columns. Into an empty grid the sheet's cells are taken as they are.
    void appendSheet(Workbook::Sheet &&sheet, int firstRow, int columns);

    QString text(int row, int column) const;
    // Replaces the text of a cell, as a user types it; the views are told of the cell. A cell
    // read from a workbook given back the text it was read with is the cell read again.
    void setText(int row, int column, const QString &text);
    // The texts of one column from the first row on (as many rows as there are texts); the
    // views are told once.
    void setColumnTexts(int column, const QStringList &texts);

    // The text an import reads as a number or date: for a number cell read from a workbook and
    // not typed over since, the number as the workbook shows it, written plainly ("520" for a
    // reading shown as "520.00", "100.5" for "¥100.50", "2024-03-05" for "2024年3月5日");
    // otherwise the cell's text.
    QString valueText(int row, int column) const;
    // For a number cell read from a workbook and not typed over since whose stored number
    // differs from the number it shows (1234.5 in a "#,##0" cell shown "1,235"): the refusal of
    // it as an amount, a reading or an area, naming the cell (place() gives it, asked only for a
    // refusal), the number stored and what it shows. Empty for every other cell.
    QString notAsShown(int row, int column, const std::function<QString()> &place) const;

    // A check's finding on a cell: bad shows red with the reason (if any) as its tool tip, good
    // shows white without one.
    struct Mark
    {
        int row = -1, column = -1;
        bool bad = false;
        QString reason;
    };
    // Marks the cells; the views are told once, for the rows marked.
    void setMarks(const QVector<Mark> &marks);
    // Whether a cell is marked, and how: the background a check gave it (none when unmarked).
    bool isMarked(int row, int column) const;
    bool isMarkedBad(int row, int column) const;

private:
    int at(int row, int column) const { return m_rows.at(row) * m_stride + column; }
    // Lays the cells out anew with the shown rows only and the given columns (-1: a new empty
    // one), the marks with them.
    void relayout(const QVector<int> &columns);
    // Stored rows for `count` new empty rows; their indexes.
    QVector<int> newRows(int count);

    // The text a cell shows: typed, or else as read.
    const QString &shown(int i) const;

    QVector<Workbook::Cell> m_cells; // stored row by row, m_stride cells a row
    int m_stride = 0;
    int m_columns = 0;
    QVector<int> m_rows;        // the stored row of each row of the grid
    QVector<QVariant> m_titles; // invalid: numbered
    QVector<QString> m_titleTips;
    enum : quint8 { Unmarked, Good, Bad };
    std::vector<quint8> m_marks;   // by stored cell; empty while nothing is marked
    QHash<int, QString> m_reasons; // of the bad cells that have one, by stored cell
    QHash<int, QString> m_typed;   // the texts typed over the cells, by stored cell
};
