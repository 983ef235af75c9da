/*
 * Shows text on the main status bar; does nothing without one.
 */
#include "foundation/statusline.h"

#include "foundation/appstate.h"

#include <QStatusBar>

void showStatusMessage(const QString &text, int timeoutMs)
{
    if (mainStatusBar)
        mainStatusBar->showMessage(text, timeoutMs);
}
