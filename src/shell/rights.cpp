#include "shell/rights.h"

#include <QAction>
#include <QVariant>

static const char *const notBuiltProperty = "varnekScreenMissing";

void setScreenAvailable(QAction *action, bool available)
{
    if (action)
        action->setProperty(notBuiltProperty, available ? QVariant() : QVariant(true));
}

bool screenAvailable(const QAction *action)
{
    return action && !action->property(notBuiltProperty).toBool();
}
