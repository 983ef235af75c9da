#pragma once
// Where sub-windows go in the MDI area: the arithmetic of the placement helper, kept apart
// from the widgets so that it can be checked with plain numbers.
#include <QPoint>
#include <QSize>

// The top-left corner that centres a window of size `window` horizontally in an area of size
// `area` and puts it 50 px above the vertical centre; never negative.
QPoint centredSubWindowPos(const QSize &area, const QSize &window);

// The size `wanted` capped to the area: each side the smaller of the two.
QSize cappedSubWindowSize(const QSize &area, const QSize &wanted);
