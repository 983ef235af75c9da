#pragma once
// The menus' side of the rights: which actions have a screen yet. The rank rules themselves
// live in foundation/ranks.h.
#include "foundation/ranks.h"

class QAction;

// An action whose screen is not part of the program yet stays disabled whatever the rank.
// The rights step reads this mark; connecting the screen removes it.
void setScreenAvailable(QAction *action, bool available);
bool screenAvailable(const QAction *action);
