#include "shell/sessiontools.h"

#include "foundation/inisettings.h"

#include <QSettings>

namespace Session {

std::unique_ptr<QSettings> openIni()
{
    return std::make_unique<IniSettings>();
}

} // namespace Session
