// The script data of a Flash video file: one AMF0 value of the kind its first byte names, read, then written and
// read again, which must give the same bytes and the size the value states.

#include "capture/Amf0.h"
#include "harness/FuzzHarness.h"

#include <cstdlib>

namespace {

std::optional<Bytes> ReadAndWrite(ByteSpan input)
{
    if (input.empty())
        return std::nullopt;
    const Flash::ValuePtr value = Flash::AS_Value::CreateValue(Flash::Marker(input[0]));
    ByteReader in(input);
    if (!value || !value->Read(in))
        return std::nullopt;
    Bytes written;
    ByteWriter out(written);
    if (!value->Write(out) || written.size() != value->Size())
        std::abort();
    return written;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartApplication();
    const std::optional<Bytes> written = ReadAndWrite(InputOf(data, size));
    if (written && ReadAndWrite(*written) != written)
        std::abort();
    return 0;
}
