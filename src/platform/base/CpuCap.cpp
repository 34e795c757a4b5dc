/*
 * Turns the `MELODRA_CPU` environment variable into a cap by looking it up in a fixed table.
 */
#include "platform/base/CpuCap.h"

#include "platform/base/Notice.h"

#include <QString>

#include <array>
#include <cstdlib>
#include <string_view>
#include <utility>

CpuCap CpuCapFromEnvironment()
{
    const char* value = std::getenv("MELODRA_CPU");
    // Set but empty counts as unset and gives no notice.
    if (!value || !*value)
        return CpuCap::None;
    constexpr std::array<std::pair<std::string_view, CpuCap>, 3> kNames{{
        {"plain", CpuCap::Plain},
        {"sse2", CpuCap::Sse2},
        {"sse41", CpuCap::Sse41},
    }};
    for (const auto& [name, cap] : kNames) {
        // Compares the whole text, case included, so `SSE2` falls through to the notice.
        if (name == value)
            return cap;
    }
    NoticeOnce(QString("MELODRA_CPU=%1 is not plain, sse2 or sse41; every vector routine the processor allows is used")
                   .arg(QString::fromUtf8(value)));
    return CpuCap::None;
}
