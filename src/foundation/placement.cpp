/*
 * Plain placement arithmetic. Each size is halved before subtracting, so an area of 1000×800 and a
 * window of 401×300 give the position (300, 200).
 */
#include "foundation/placement.h"

#include <algorithm>

QPoint centredSubWindowPos(const QSize &area, const QSize &window)
{
    const int x = area.width() / 2 - window.width() / 2;
    const int y = area.height() / 2 - window.height() / 2 - 50;
    return QPoint(std::max(0, x), std::max(0, y));
}

QSize cappedSubWindowSize(const QSize &area, const QSize &wanted)
{
    return QSize(std::min(wanted.width(), area.width()), std::min(wanted.height(), area.height()));
}
