#include "util/Trace.h"

#include "platform/base/Paths.h"

void DebugTrace(const QString&) {}

QString GetErrorLogPath()
{
    return UserDataFolder() + "/error.log";
}
