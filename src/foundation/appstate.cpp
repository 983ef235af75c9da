/*
 * Defines the shared state with its start-up values. resetSiteFields() writes the same defaults
 * back to the site fields, so a site default changed here must also change there. It leaves alone
 * the login fields, the two databases, the work date, mysqlVersion and the two widget pointers.
 */
#include "foundation/appstate.h"

QString curUser;
QString loginUserSite;
int userRank = 4;
QString companyDb;
QString siteDb;
QString siteName;
QString receiptTitle;
QString sitePhone;
QString siteReminder;
QString codeSeparator = QStringLiteral("-");
bool hasPauseList = false;
bool chargerMaySetDate = false;
QString extraFeePrintMode = QStringLiteral("主附同行");
QString lshDateFormat = QStringLiteral("yyMMdd");
QString copyAttribution;
QString meterSummaryColumn;
QDate workDate = QDate::currentDate();
QStatusBar *mainStatusBar = nullptr;
QMap<QString, QString> meterFeeMap;
QMdiArea *mainMdiArea = nullptr;
// By the header's encoding, 50510 reads as 5*10000 + 5*100 + 10, that is 5.5.10.
int mysqlVersion = 50510;
int meterMonthDay = 20;

void resetSiteFields()
{
    siteName.clear();
    receiptTitle.clear();
    sitePhone.clear();
    siteReminder.clear();
    codeSeparator = QStringLiteral("-");
    hasPauseList = false;
    chargerMaySetDate = false;
    extraFeePrintMode = QStringLiteral("主附同行");
    lshDateFormat = QStringLiteral("yyMMdd");
    copyAttribution.clear();
    meterSummaryColumn.clear();
    meterFeeMap.clear();
    meterMonthDay = 20;
}
