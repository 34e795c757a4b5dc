/*
 * Prints a GUID in the braced form that `GUID::Parse` reads back to the same value.
 */
#include "platform/base/Guid.h"

QString GUID::ToString() const
{
    return QString::asprintf("{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", Data1, Data2, Data3, Data4[0],
                             Data4[1], Data4[2], Data4[3], Data4[4], Data4[5], Data4[6], Data4[7]);
}
