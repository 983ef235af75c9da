// Forced into every source of a UI-free target. Every QtGui and QtWidgets class is declared with
// its module's export macro; once the macros are poisoned, including any header of those
// modules stops the compiler ("attempt to use poisoned ..."), whatever path names it.
#pragma GCC poison Q_GUI_EXPORT Q_WIDGETS_EXPORT Q_PRINTSUPPORT_EXPORT
