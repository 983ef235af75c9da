#include "foundation/importgridmodel.h"

#include <QBrush>

#include <algorithm>

ImportGridModel::ImportGridModel(QObject *parent)
    : QAbstractTableModel(parent)
{}

int ImportGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows.size();
}

int ImportGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

QVariant ImportGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= m_columns)
        return QVariant();
    const int i = at(index.row(), index.column());
    switch (role) {
    case Qt::DisplayRole: {
        // A view lays out every character of what it is given to show, on the GUI thread, to
        // show the first line of it: 32 767 of them in every cell in sight froze the window for
        // seconds. A cell shows the beginning of a long text.
        const QString &text = shown(i);
        if (text.size() <= kShownCharacters)
            return text;
        return QString(text.constData(), kShownCharacters) + QChar(0x2026);
    }
    case Qt::EditRole:
        return shown(i);
    case Qt::TextAlignmentRole:
        switch (m_cells.at(i).align) {
        case Workbook::HAlign::Center:
            return int(Qt::AlignCenter);
        case Workbook::HAlign::Right:
            return int(Qt::AlignRight | Qt::AlignVCenter);
        default:
            return QVariant();
        }
    case Qt::BackgroundRole: {
        // made once: a brush made for every cell painted or asked costs more than the asking
        static const QVariant red = QBrush(Qt::red), white = QBrush(Qt::white);
        const quint8 mark = size_t(i) < m_marks.size() ? m_marks[size_t(i)] : quint8(Unmarked);
        return mark == Bad ? red : mark == Good ? white : QVariant();
    }
    case Qt::ToolTipRole: {
        const auto it = m_reasons.constFind(i);
        return it == m_reasons.constEnd() ? QVariant() : QVariant(it.value());
    }
    default:
        return QVariant();
    }
}

bool ImportGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= m_columns
        || (role != Qt::EditRole && role != Qt::DisplayRole))
        return false;
    setText(index.row(), index.column(), value.toString());
    return true;
}

Qt::ItemFlags ImportGridModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled;
}

QVariant ImportGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && section >= 0 && section < m_columns) {
        if ((role == Qt::DisplayRole || role == Qt::EditRole) && m_titles.at(section).isValid())
            return m_titles.at(section);
        if (role == Qt::ToolTipRole)
            return m_titleTips.at(section).isEmpty() ? QVariant() : QVariant(m_titleTips.at(section));
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool ImportGridModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role)
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns)
        return false;
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        m_titles[section] = value.toString();
    else if (role == Qt::ToolTipRole)
        m_titleTips[section] = value.toString();
    else
        return false;
    emit headerDataChanged(orientation, section, section);
    return true;
}

QVector<int> ImportGridModel::newRows(int count)
{
    QVector<int> rows;
    rows.reserve(count);
    const int first = m_stride > 0 ? m_cells.size() / m_stride : 0;
    if (m_stride == 0)
        m_stride = m_columns;
    m_cells.resize((first + count) * m_stride);
    for (int r = 0; r < count; ++r)
        rows << first + r;
    return rows;
}

bool ImportGridModel::insertRows(int row, int count, const QModelIndex &parent)
{
    if (parent.isValid() || row < 0 || row > m_rows.size() || count < 1)
        return false;
    beginInsertRows(QModelIndex(), row, row + count - 1);
    const QVector<int> rows = newRows(count);
    m_rows.insert(row, count, 0);
    std::copy(rows.begin(), rows.end(), m_rows.begin() + row);
    endInsertRows();
    return true;
}

bool ImportGridModel::removeRows(int row, int count, const QModelIndex &parent)
{
    if (parent.isValid() || row < 0 || count < 1 || row + count > m_rows.size())
        return false;
    beginRemoveRows(QModelIndex(), row, row + count - 1);
    m_rows.remove(row, count);
    if (m_rows.isEmpty()) {
        // nothing shown: nothing kept
        m_cells.clear();
        m_marks.clear();
        m_reasons.clear();
        m_typed.clear();
        m_stride = m_columns;
    }
    endRemoveRows();
    return true;
}

void ImportGridModel::relayout(const QVector<int> &columns)
{
    QVector<Workbook::Cell> cells(m_rows.size() * columns.size());
    std::vector<quint8> marks(m_marks.empty() ? 0 : cells.size());
    QHash<int, QString> reasons, typed;
    for (int r = 0; r < m_rows.size(); ++r) {
        for (int c = 0; c < columns.size(); ++c) {
            if (columns.at(c) < 0)
                continue;
            const int from = at(r, columns.at(c)), to = r * columns.size() + c;
            cells[to] = m_cells.at(from);
            if (!marks.empty() && size_t(from) < m_marks.size())
                marks[size_t(to)] = m_marks[size_t(from)];
            const auto reason = m_reasons.constFind(from);
            if (reason != m_reasons.constEnd())
                reasons.insert(to, reason.value());
            const auto text = m_typed.constFind(from);
            if (text != m_typed.constEnd())
                typed.insert(to, text.value());
        }
        m_rows[r] = r;
    }
    m_cells = std::move(cells);
    m_marks = std::move(marks);
    m_reasons = std::move(reasons);
    m_typed = std::move(typed);
    m_stride = columns.size();
}

bool ImportGridModel::insertColumns(int column, int count, const QModelIndex &parent)
{
    if (parent.isValid() || column < 0 || column > m_columns || count < 1)
        return false;
    beginInsertColumns(QModelIndex(), column, column + count - 1);
    QVector<int> columns;
    for (int c = 0; c < m_columns + count; ++c)
        columns << (c < column ? c : c < column + count ? -1 : c - count);
    relayout(columns);
    m_columns += count;
    m_titles.insert(column, count, QVariant());
    m_titleTips.insert(column, count, QString());
    endInsertColumns();
    return true;
}

bool ImportGridModel::removeColumns(int column, int count, const QModelIndex &parent)
{
    if (parent.isValid() || column < 0 || count < 1 || column + count > m_columns)
        return false;
    beginRemoveColumns(QModelIndex(), column, column + count - 1);
    QVector<int> columns;
    for (int c = 0; c < m_columns; ++c)
        if (c < column || c >= column + count)
            columns << c;
    relayout(columns);
    m_columns -= count;
    m_titles.remove(column, count);
    m_titleTips.remove(column, count);
    endRemoveColumns();
    return true;
}

void ImportGridModel::setRowCount(int rows)
{
    rows = qMax(0, rows);
    if (rows > m_rows.size())
        insertRows(m_rows.size(), rows - m_rows.size());
    else if (rows < m_rows.size())
        removeRows(rows, m_rows.size() - rows);
}

void ImportGridModel::setColumnCount(int columns)
{
    columns = qMax(0, columns);
    if (columns > m_columns)
        insertColumns(m_columns, columns - m_columns);
    else if (columns < m_columns)
        removeColumns(columns, m_columns - columns);
}

void ImportGridModel::setHorizontalHeaderLabels(const QStringList &labels)
{
    if (labels.size() > m_columns)
        setColumnCount(labels.size());
    for (int c = 0; c < labels.size(); ++c)
        m_titles[c] = labels.at(c);
    if (!labels.isEmpty())
        emit headerDataChanged(Qt::Horizontal, 0, labels.size() - 1);
}

QString ImportGridModel::title(int column) const
{
    return column >= 0 && column < m_columns ? m_titles.at(column).toString() : QString();
}

QStringList ImportGridModel::titles() const
{
    QStringList list;
    list.reserve(m_columns);
    for (int c = 0; c < m_columns; ++c)
        list << title(c);
    return list;
}

void ImportGridModel::appendSheet(Workbook::Sheet &&sheet, int firstRow, int columns)
{
    columns = qBound(0, columns, sheet.columnCount);
    firstRow = qMax(0, firstRow);
    const int rows = qMax(0, sheet.rowCount - firstRow);
    if (m_rows.isEmpty()) {
        // The cells stay where the reader put them: the grid's rows point into the sheet.
        beginResetModel();
        m_cells = std::move(sheet.cells);
        m_stride = sheet.columnCount;
        m_marks.clear();
        m_reasons.clear();
        m_typed.clear();
        m_rows.resize(rows);
        for (int r = 0; r < rows; ++r)
            m_rows[r] = firstRow + r;
        m_columns = columns;
        m_titles.resize(columns);
        m_titleTips.resize(columns);
        endResetModel();
        return;
    }
    setColumnCount(columns);
    if (rows == 0)
        return;
    const int first = m_rows.size();
    insertRows(first, rows);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            m_cells[at(first + r, c)] = std::move(sheet.cells[(firstRow + r) * sheet.columnCount + c]);
    if (columns > 0)
        emit dataChanged(index(first, 0), index(first + rows - 1, columns - 1));
}

const QString &ImportGridModel::shown(int i) const
{
    const auto typed = m_typed.constFind(i);
    return typed == m_typed.constEnd() ? m_cells.at(i).text : typed.value();
}

QString ImportGridModel::text(int row, int column) const
{
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_columns)
        return QString();
    return shown(at(row, column));
}

void ImportGridModel::setText(int row, int column, const QString &text)
{
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_columns)
        return;
    const int i = at(row, column);
    if (shown(i) == text)
        return;
    if (m_cells.at(i).text == text)
        m_typed.remove(i);
    else
        m_typed.insert(i, text);
    const QModelIndex changed = index(row, column);
    emit dataChanged(changed, changed, {Qt::DisplayRole, Qt::EditRole});
}

void ImportGridModel::setColumnTexts(int column, const QStringList &texts)
{
    const int rows = qMin(texts.size(), m_rows.size());
    if (column < 0 || column >= m_columns || rows == 0)
        return;
    for (int r = 0; r < rows; ++r) {
        const int i = at(r, column);
        if (m_cells.at(i).text == texts.at(r))
            m_typed.remove(i);
        else
            m_typed.insert(i, texts.at(r));
    }
    emit dataChanged(index(0, column), index(rows - 1, column), {Qt::DisplayRole, Qt::EditRole});
}

QString ImportGridModel::valueText(int row, int column) const
{
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_columns)
        return QString();
    const int i = at(row, column);
    const auto typed = m_typed.constFind(i);
    if (typed != m_typed.constEnd())
        return typed.value();
    const Workbook::Cell &cell = m_cells.at(i);
    return cell.plain.isEmpty() ? cell.text : cell.plain;
}

QString ImportGridModel::notAsShown(int row, int column, const std::function<QString()> &place) const
{
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_columns)
        return QString();
    const int i = at(row, column);
    const Workbook::Cell &cell = m_cells.at(i);
    if (cell.value.isEmpty() || m_typed.contains(i))
        return QString();
    return QStringLiteral("%1的单元格存的数是 %2，显示的却是“%3”：金额、读数和面积不能按显示的数导入，"
                          "请在表格软件中让它显示完整的数（或改成显示的数）后再读取。")
        .arg(place(), cell.value, cell.text);
}

void ImportGridModel::setMarks(const QVector<Mark> &marks)
{
    int first = m_rows.size(), last = -1;
    for (const Mark &m : marks) {
        if (m.row < 0 || m.row >= m_rows.size() || m.column < 0 || m.column >= m_columns)
            continue;
        if (m_marks.size() < size_t(m_cells.size()))
            m_marks.resize(size_t(m_cells.size()), Unmarked);
        const int i = at(m.row, m.column);
        m_marks[size_t(i)] = m.bad ? Bad : Good;
        if (m.bad && !m.reason.isEmpty())
            m_reasons.insert(i, m.reason);
        else
            m_reasons.remove(i);
        first = qMin(first, m.row);
        last = qMax(last, m.row);
    }
    if (last >= 0 && m_columns > 0)
        emit dataChanged(index(first, 0), index(last, m_columns - 1), {Qt::BackgroundRole, Qt::ToolTipRole});
}

bool ImportGridModel::isMarked(int row, int column) const
{
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_columns)
        return false;
    const size_t i = size_t(at(row, column));
    return i < m_marks.size() && m_marks[i] != Unmarked;
}

bool ImportGridModel::isMarkedBad(int row, int column) const
{
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_columns)
        return false;
    const size_t i = size_t(at(row, column));
    return i < m_marks.size() && m_marks[i] == Bad;
}
