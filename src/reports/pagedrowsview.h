#pragma once
// A table view that shows a PagedRowsModel follows it: the rows that scrolling or a larger
// window brings into sight are read before they are painted, and a paint never waits for the
// server (a row outside the window is painted blank and read right after).
class PagedRowsModel;
class QTableView;

namespace PagedRowsView {

// Sets the view's item delegate and follows its scrolling and size; the view owns what it adds.
void follow(PagedRowsModel *model, QTableView *view);

} // namespace PagedRowsView
