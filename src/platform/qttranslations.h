#pragma once
// Qt's own Chinese translations (standard dialogs, message-box buttons, context menus of text
// fields), from the distribution's Qt translation package.
class QCoreApplication;

namespace QtTranslations {

// Installs the simplified-Chinese translations of Qt on the application. False (and a warning
// in the log) when they are not installed; the program then shows Qt's English texts.
bool install(QCoreApplication &app);

} // namespace QtTranslations
