#pragma once
// Small services of the shell: the program's INI file.
#include <QString>
#include <memory>

class QSettings;

namespace Session {

// The program's INI file: the application name + ".ini" in the working directory, INI
// format, codec gb2312.
std::unique_ptr<QSettings> openIni();

} // namespace Session
