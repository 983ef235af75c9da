#pragma once
// A table view that shows a PagedRowsModel follows it: the rows that scrolling or a larger
// window brings into sight are read before they are painted, and a paint never waits for the
// server (a row outside the window is painted blank and read right after). Every read is an
// operation named after the window the table lies in ("读取“……”"); rows that cannot be read are
// said so in a box. The table's copy reads the rows it copies as one operation ("复制“……”"):
// every selected row on the clipboard, or nothing and why.
class MyTableTools;
class PagedRowsModel;
class QTableView;
class QWidget;

namespace PagedRowsView {

// Sets the view's item delegate, follows its scrolling and size and names the model's reads
// after the screen (the view itself when none is given); the view owns what it adds. With tools,
// their copy entry copies through copySelection().
void follow(PagedRowsModel *model, QTableView *view, const QWidget *screen = nullptr, MyTableTools *tools = nullptr);

// Puts the cells of the view's selection (the rectangle they span) on the clipboard as
// tab-separated lines, reading the rows from the server a few pages at a time, as one operation
// named after the screen. When a row cannot be read (the session replaced since the rows were
// given, the connection lost, a server that cannot serve, the user stopped waiting) a box says
// so and why, and the clipboard stays as it was. False when nothing was copied.
bool copySelection(PagedRowsModel *model, QTableView *view, const QWidget *screen);

} // namespace PagedRowsView
