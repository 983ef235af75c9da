#pragma once
// The three generic table editors of the 内部管理 menu, each a MyEditDataTable configured for
// a table of the current site database: property types (realtype), discount activities
// (inexpensive) and the data-fix tool over the business tables. The menu hub adds the editor
// to the MDI area, titles, sizes and centres it. None of them writes log rows.
#include "foundation/myeditdatatable.h"

#include <QMap>
#include <QSize>
#include <QString>

// The data-fix tool's radio captions -> tables for a login's rank: the superuser, company and
// site managers (rank modulo 100 at most 2) may edit the business tables, every other login
// sees them read-only ("(只读）" in the caption). The cash journal `money` is read-only for
// everyone; the suspension table, when the site has it, is editable for everyone.
QMap<QString, QString> fixDataToolTables(int rank, bool hasPauseList);

// Property types: no filter, the two-line delete warning, the coding-rule notes as help.
MyEditDataTable *createRealTypeEditor(QWidget *parent);
// Discount activities: fee names of regular fees not billed by meter, applicable property
// types as a check list.
MyEditDataTable *createInexpensiveEditor(QWidget *parent);
// The data-fix tool: one radio button per table, a property-code pattern filter; no table is
// loaded before a radio button is clicked.
MyEditMoreDataTable *createFixDataTool(QWidget *parent, int rank, bool hasPauseList);

// Sub-window sizes of the three editors.
inline QSize realTypeEditorSize() { return QSize(750, 450); }
inline QSize inexpensiveEditorSize() { return QSize(920, 350); }
inline QSize fixDataToolSize() { return QSize(950, 550); }
