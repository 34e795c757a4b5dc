// The key store's file and the .ini profile: each layout is read, written and read again, and the second reading
// must give what the first gave.

#include "harness/FuzzHarness.h"
#include "platform/base/KeyStore.h"

#include <cstdlib>

namespace {

void RoundTrip(ByteSpan input, const KeyFileFormat& format)
{
    const KeyTree tree = format.parse(input);
    const Bytes written = format.serialize(tree);
    if (format.serialize(format.parse(written)) != written)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const ByteSpan input = InputOf(data, size);
    RoundTrip(input, kTypedKeyFormat);
    RoundTrip(input, kIniKeyFormat);
    return 0;
}
