#pragma once
// Small services of the shell: the program's INI file, the message line, the stored form of a
// password and the text of a database error.
#include <QString>
#include <memory>

class QSettings;
class QSqlError;

namespace Session {

// The program's INI file: the application name + ".ini" in the working directory, INI
// format, codec gb2312.
std::unique_ptr<QSettings> openIni();

// Shows a message in the message line (mainStatusBar); nothing when there is none.
void showMessage(const QString &text, int timeoutMs = 0);

// The stored form of a password: MD5 of its GB18030 bytes as 32 upper-case hex digits.
QString passwordHash(const QString &password);

// The message for a failed statement or connection, in Chinese where it is known.
QString errorText(const QSqlError &error);

} // namespace Session
