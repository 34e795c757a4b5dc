// The MPEG-1 and MPEG-2 video decoder's bitstream reader, fed in pieces of a size that the first byte chooses, then
// ended, as the decoder filter feeds it.

#include "filters/decoders/mpeg2/Mpeg2Dec.h"
#include "harness/FuzzHarness.h"
#include "platform/base/ByteReader.h"

namespace {

void ParseAll(CMpeg2Dec& decoder)
{
    using State = CMpeg2Dec::State;
    for (State state; (state = decoder.Parse()) != State::Buffer;) {
        if (state == State::Picture)
            decoder.SetPictureStart(0);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ByteReader in(InputOf(data, size));
    const size_t piece = 1 + size_t(in.U8()) * 64;
    CMpeg2Dec decoder;
    while (!in.AtEnd()) {
        decoder.Feed(in.Take(std::min(piece, in.Remaining())));
        ParseAll(decoder);
    }
    decoder.FeedEnd();
    ParseAll(decoder);
    return 0;
}
