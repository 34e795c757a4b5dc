// Packages of both forms, read as a player reads them, and the scrambler: scrambling what was unscrambled must give
// back the bytes of the package.

#include "content/Packages.h"
#include "content/ProductContext.h"
#include "harness/FuzzHarness.h"

#include <cstdlib>

namespace {

void ReadAs(ByteSpan input, const QString& extension, ByteSpan scrambled)
{
    const QString path = InputPath(extension);
    ServeInMemory(path, input);
    Result<Bytes> media = ReadPackage(path);
    ServeInMemory({}, {});
    if (!media)
        return;
    if (Failed(UnscrambleBuffer(*media, ScrambleDirection::Scramble)) || !std::ranges::equal(*media, scrambled))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartApplication();
    // The pass string comes from the product's settings, as the player's start makes them.
    static const CProductContext product;
    const ByteSpan input = InputOf(data, size);
    ReadAs(input, ".mp4.duv", input);
    constexpr size_t kSignatureBytes = 3;
    ReadAs(input, ".mp4", input.subspan(std::min(kSignatureBytes, input.size())));
    return 0;
}
