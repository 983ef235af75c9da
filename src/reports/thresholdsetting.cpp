/*
 * Reads and stores the threshold as text in the site's `variable` table under 预存提醒阀值, keeping it
 * within Minimum..Maximum both ways.
 */
#include "reports/thresholdsetting.h"

#include "connection/sqlerrortext.h"
#include "connection/transactionrunner.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace ThresholdSetting {

int read(bool *ok, QString *error)
{
    QSqlQuery q(QSqlDatabase::database());
    if (!q.exec(QStringLiteral("SELECT `变量值` FROM `variable` WHERE `变量名`='预存提醒阀值'"))) {
        if (ok)
            *ok = false;
        if (error)
            *error = sqlErrorText(q.lastError());
        return Default;
    }
    if (ok)
        *ok = true;
    // A missing row is not a failure: ok stays true and the default is returned.
    if (!q.next())
        return Default;
    const int value = q.value(0).toString().trimmed().toInt();
    // Out-of-range text is pulled in, so 12000 reads as 9999.
    return qBound(Minimum, value, Maximum);
}

bool mayStore(int userRank)
{
    // Only the last two digits count: ranks 102 and 2 may store, 105 may not, and a negative rank
    // never may.
    const int rank = userRank % 100;
    return userRank >= 0 && rank <= 3;
}

bool store(int value, QString *error)
{
    if (value < Minimum || value > Maximum) {
        if (error)
            *error = QStringLiteral("阀值超出范围：%1 至 %2。").arg(Minimum).arg(Maximum);
        return false;
    }
    // Through the runner, so that a lost connection is told as every save tells it.
    const TxResult r = TransactionRunner().runAgainOnConflict(SqlStatementList{SqlStatement(QStringLiteral(
        "INSERT INTO `variable` (`类别`,`变量名`,`变量值`) VALUES ('物业','预存提醒阀值',?) "
        "ON DUPLICATE KEY UPDATE `类别`='物业',`变量值`=VALUES(`变量值`)"), {QString::number(value)})});
    if (!r.ok && error)
        *error = r.message;
    return r.ok;
}

} // namespace ThresholdSetting
