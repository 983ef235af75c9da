#pragma once
// The application state: process-wide values that every screen reads. They get their defaults
// before main() runs, are filled by the shell at login and at site selection, and change
// afterwards only through the working-date dialog and the current site's settings.
// Everything runs on the GUI thread; no locking.
#include <QDate>
#include <QMap>
#include <QString>

class QStatusBar;
class QMdiArea;

extern QString curUser;             // logged-in user's name as typed at login
extern QString loginUserSite;      // 小区 of the user row the login took (所有小区 or a site code)
extern int userRank;                // 0 superuser, 1..4 company-level, +100 site login, 6 failed
extern QString companyDb;           // "varnek!" + company code
extern QString siteDb;              // companyDb + "!" + site code; empty until a site is known
extern QString siteName;
extern QString receiptTitle;
extern QString sitePhone;
extern QString siteReminder;
extern QString codeSeparator;       // "-"
extern bool hasPauseList;
extern bool chargerMaySetDate;
extern QString extraFeePrintMode;   // "主附同行", "主附分行" or "主附分页"
extern QString lshDateFormat;       // "yyMMdd" or "yyyyMM"
extern QString copyAttribution;
extern QString meterSummaryColumn;
extern QDate workDate;              // today at start
extern QStatusBar *mainStatusBar;
extern QMap<QString, QString> meterFeeMap;   // meter name -> fee name
extern QMdiArea *mainMdiArea;
extern int mysqlVersion;            // major*10000 + minor*100 + patch; 50510 at start
extern int meterMonthDay;           // 20

// Puts the site fields (site name, receipt title, phone, reminder, code separator, suspension
// flag, cashier date flag, surcharge layout, business-number date format, copy attribution,
// meter summary column, meter-to-fee map, meter month day) back to their start-up defaults.
// Opening a site calls it first, so no setting of the previous site carries over.
void resetSiteFields();
