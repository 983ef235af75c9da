#pragma once
// Query models and the session they were read on. A query model reads its rows from the
// statement that produced them, at every repaint; once that statement's session is closed, the
// client library crashes on it. So when DbSession replaces a lost session (any action, the
// keep-alive), every watched model lets go of its statement before the old session is closed, and
// then, by its owner's choice:
//  - Drop:   it stays empty, and every view that shows it says so over its rows, until its owner
//            gives it a query again (查询 and the like);
//  - Reload: its statement runs again on the new session (lists that their window cannot read
//            again otherwise: a combo's choices, a window's fixed list). When that fails the
//            model stays empty as with Drop, and is read again at the next renewal.
// A table model (MySqlTableModel) is watched by itself: it reads its table again and keeps the
// changes not yet saved.
#include <QSqlDatabase>
#include <QString>
#include <functional>

class QAbstractItemModel;
class QSqlQueryModel;

namespace SessionModels {

enum class OnRenewal { Drop, Reload };

// Watches a query model of the connection for as long as the model lives (watching it again
// replaces the earlier choice).
void watch(QSqlQueryModel *model, OnRenewal what = OnRenewal::Drop,
           const QString &connectionName = QLatin1String(QSqlDatabase::defaultConnection));

// For a model that lets go and reads again in a way of its own (a table model with changes not
// yet saved): release() lets go of its statement and says whether it held one; renew(), called
// once a new session is open, reads again and says whether the rows are back. While they are not,
// the model's views say so.
void watchWith(QAbstractItemModel *model, const QString &connectionName, const std::function<bool()> &release,
               const std::function<bool()> &renew);

// What a view says over the rows it can no longer show.
QString droppedNotice();

} // namespace SessionModels
