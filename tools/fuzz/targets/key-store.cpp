// The key store's file and the .ini profile: each layout is read and written, and what was written must read and
// write again unchanged. (The first writing may change a name: an .ini file keeps each on one line.)

#include "harness/FuzzHarness.h"
#include "platform/base/KeyStore.h"

#include <cstdlib>

namespace {

void RoundTrip(ByteSpan input, const KeyFileFormat& format)
{
    const Bytes normal = format.serialize(format.parse(format.serialize(format.parse(input))));
    if (format.serialize(format.parse(normal)) != normal)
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
