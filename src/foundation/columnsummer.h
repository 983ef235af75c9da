#pragma once
// Sums one displayed column of a table widget or a model: each cell's text with the digit
// grouping "," removed, read as a number; empty or non-numeric text counts 0.
#include <QtGlobal>

class QTableWidget;
class QAbstractItemModel;

class ColumnSummer
{
public:
    explicit ColumnSummer(QTableWidget *table) : table(table) {}
    explicit ColumnSummer(QAbstractItemModel *model) : model(model) {}

    QTableWidget *table = nullptr;
    QAbstractItemModel *model = nullptr;

    double sum(int column) const;
    // The same sum of a column of yuan amounts, exact in cents (each cell rounded to cents).
    qint64 sumCents(int column) const;
};
