#pragma once
// The program's message line (the main window's status bar, mainStatusBar of the application
// state). Screens report short results there; nothing happens while there is no main window.
#include <QString>

void showStatusMessage(const QString &text, int timeoutMs = 0);
