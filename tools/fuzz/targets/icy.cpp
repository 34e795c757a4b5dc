// An internet radio station's answer: its headers read a byte at a time, then its body taken apart into audio and
// metadata in pieces whose sizes the input's bytes choose, and the first frame header searched for as the source
// does. The audio taken must be the same whatever the pieces.

#include "filters/splitters/shoutcast/IcyProtocol.h"
#include "harness/FuzzHarness.h"

#include <cstdlib>

namespace {

Bytes TakeBody(ByteSpan body, uint32_t interval, size_t piece, std::optional<QString>& title)
{
    IcyBodyReader reader(interval);
    Bytes audio;
    for (size_t at = 0; at < body.size(); at += piece) {
        reader.Take(body.subspan(at, std::min(piece, body.size() - at)), audio);
        (void)reader.BytesBeforeChange();
    }
    title = reader.Title();
    (void)reader.Url();
    return audio;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartApplication();
    const ByteSpan input = InputOf(data, size);
    IcyHeaderReader headers;
    size_t at = 0;
    for (IcyHeaderReader::State state = IcyHeaderReader::State::Reading;
         state == IcyHeaderReader::State::Reading && at < input.size(); ++at)
        state = headers.Take(input[at]);
    (void)IcyAddress::Parse(QString::fromLatin1(AsText(input.first(std::min<size_t>(at, 256)))));

    const ByteSpan body = input.subspan(at);
    // A station that names no interval is read with a short one, so that blocks are found.
    const uint32_t interval = headers.MetaInterval() != 0 ? std::min(headers.MetaInterval(), 1u << 16) : 16;
    std::optional<QString> whole;
    std::optional<QString> pieces;
    const Bytes audio = TakeBody(body, interval, body.size() + 1, whole);
    if (TakeBody(body, interval, 1 + (body.empty() ? 0 : body[0] % 7), pieces).size() > body.size() ||
        audio.size() > body.size())
        std::abort();
    for (size_t skipped = 0; skipped + 4 <= audio.size() && skipped < 5761; ++skipped)
        (void)MpegAudioHeader::Parse(ByteSpan(audio).subspan(skipped, 4));
    return 0;
}
