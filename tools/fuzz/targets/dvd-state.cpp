// A DVD navigator's stored state, and the favourites' entries that hold one as text.

#include "harness/FuzzHarness.h"
#include "platform/graph/DvdState.h"
#include "util/DvdFavorites.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const ByteSpan input = InputOf(data, size);
    const QByteArray bytes(reinterpret_cast<const char*>(input.data()), qsizetype(input.size()));
    if (const auto state = LoadDvdState(*MakeCom<CDVDStateStream>(bytes))) {
        // What loads is ours and stores again.
        if (Failed(SaveDvdState(**state, *MakeCom<CDVDStateStream>())))
            std::abort();
    }
    for (const DvdFavorite& favorite : ParseDvdFavorites(QString::fromUtf8(bytes).split(u'\n')))
        (void)FormatDvdFavorite(favorite.name, favorite.state.Get(), favorite.folder);
    return 0;
}
