#pragma once
// What the arrears reminder and the monthly notice screens share: the threshold group and the
// showing of their statement.
#include "connection/transactionrunner.h"

#include <QString>

class MySqlQueryModel;
class QGroupBox;
class QPushButton;
class QSpinBox;
class QTableView;
class QWidget;

namespace ArrearsView {

// The threshold group: a checkable group box (checked) titled title, holding the threshold's
// spin box (the setting's range, the stored value; a box "错误" when it cannot be read) and the
// 记忆 button (off).
struct Threshold {
    QGroupBox *box = nullptr;
    QSpinBox *spin = nullptr;
    QPushButton *save = nullptr;
};
Threshold makeThreshold(QWidget *owner, const QString &title);

// Stores the spin box's value (a note for logins that may not); the button goes off when stored,
// a box "错误" says why it was not.
void storeThreshold(QWidget *owner, QSpinBox *spin, QPushButton *save);

// Runs the statement into the model, shows it in the view from the top, puts the cursor back
// (the caller set the wait cursor) and reports on the status line; a box "错误" on failure.
bool showStatement(QWidget *owner, MySqlQueryModel *model, QTableView *view, const SqlStatement &statement);

} // namespace ArrearsView
