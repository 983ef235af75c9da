#pragma once
// Settings of one installation that must live neither in the program nor in the repository:
// the secret prefix of the company accounts' passwords, the administrator login name and the
// password that new users get. They are read from one INI file that only its owner may read.
//
// Where the file is looked for, first match wins:
//   1. the path in the environment variable VARNEK_SETTINGS,
//   2. varnek-install.conf in the working directory,
//   3. varnek-install.conf beside the executable.
//
// The prefix is a secret: it is never logged, shown or written anywhere by the program.
#include <QString>

struct InstallSettings
{
    QString accountPasswordPrefix;                       // [General] accountPasswordPrefix
    QString adminLoginName = QStringLiteral("VKADMIN");  // [General] adminLoginName
    QString initialUserPassword = QStringLiteral("802413"); // [General] initialUserPassword
    // [General] depositRuleSiteSuffix: sites whose database name ends with it charge the
    // pressurisation surcharge against a held deposit; empty switches the rule off.
    QString depositRuleSiteSuffix;
    QString serverHost;                                  // [server] host (a login suggestion)
    int serverPort = 0;                                  // [server] port, 0 when not given
    // [General] specialSiteSuffix: the site whose database name ends with it gets the wide
    // remark column and the deposit note of the prepayment frame; empty marks no site.
    QString specialSiteSuffix;
    QString filePath;                                    // the file read; empty when none found
    // Why the secret prefix is not available: no file, the file is readable by others, or the
    // key is missing. Empty when the prefix was read. Never contains the prefix itself.
    QString problem;

    bool hasAccountPrefix() const { return !accountPasswordPrefix.isEmpty(); }

    // Reads the file at `path`. A file that group or others may read gives up its secret
    // prefix (left empty, with `problem` saying why); its other values are still taken.
    static InstallSettings fromFile(const QString &path);
    // The path the program uses (see above); empty when no file exists at any of them.
    static QString locate();
};

// The installation's settings, read once on first use from locate().
const InstallSettings &installSettings();
// Replaces the settings in use (tests; a later reload).
void setInstallSettings(const InstallSettings &settings);

// The MariaDB password of a company account: the installation's prefix followed by the
// account name. Company creation and the login use this one derivation. Empty when the
// installation has no prefix, so that no caller ever derives a guessable password.
QString companyAccountPassword(const QString &accountName);
