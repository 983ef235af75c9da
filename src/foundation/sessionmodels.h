#pragma once
// Query models and the session they were read on. A query model reads its rows from the
// statement that produced them, at every repaint; once that statement's session is closed, the
// client library crashes on it. So when DbSession replaces a lost session (any action, a menu,
// the keep-alive), every watched model lets go of its statement before the old session is
// closed: it stays empty, and every view that shows it says so over its rows, until its owner
// gives it a query again (查询 and the like). Nothing is read again by the renewal itself, and
// nothing of the window runs: its slots see no reset of rows that the user is working on.
//
// Lists that a window edits or acts on hold their rows instead (HeldRowsModel, the table
// models of the editable tables): they keep no statement, and a renewal leaves them alone.
#include <QSqlDatabase>
#include <QString>

class QSqlQueryModel;

namespace SessionModels {

// Watches a query model of the connection for as long as the model lives.
void watch(QSqlQueryModel *model, const QString &connectionName = QLatin1String(QSqlDatabase::defaultConnection));

// What a view says over the rows it can no longer show.
QString droppedNotice();

} // namespace SessionModels
