#pragma once
// An icon from an image file (a resource) that reads the image only when it is first drawn or
// measured. QIcon(fileName) reads and decodes every image of the file at once, so a window that
// builds its actions (menus, tool bars, context menus) decodes every icon before it can show,
// most of them for menus nobody has opened yet.
#include <QIcon>
#include <QString>

QIcon lazyIcon(const QString &fileName);
