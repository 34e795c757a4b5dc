// The UDP reader's stream: arrivals and reads that the input's bytes choose, against the rule that a read gives the
// bytes that arrived at its position and never more than it asked.

#include "filters/splitters/udp/UDPReader.h"
#include "harness/FuzzHarness.h"
#include "platform/base/ByteReader.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartApplication();
    const ByteSpan input = InputOf(data, size);
    (void)UdpAddress::Parse(QString::fromLatin1(AsText(input.first(std::min<size_t>(input.size(), 64)))));

    CUDPStream stream([] { return nullptr; });
    ByteReader in(input);
    Bytes buffer;
    int64_t arrived = 0;
    while (!in.Overrun() && in.Remaining() > 0) {
        const uint8_t command = in.U8();
        const uint32_t amount = in.U16LE() * (1u + (command >> 6));
        if (command & 1) {
            // Bytes of one value, so that what a read gives can be checked against its position.
            Bytes arrival(amount, uint8_t(arrived >> 16));
            stream.Append(arrival);
            arrived = stream.GetSize().available;
            continue;
        }
        std::lock_guard lock(stream.Lock());
        const int64_t position = (arrived * in.U8()) / 255;
        if (stream.SetPosition(position) != S_OK)
            continue;
        buffer.resize(amount);
        const auto outcome = stream.Read(buffer, false);
        if (!outcome || outcome->count > buffer.size() || int64_t(position + outcome->count) > arrived)
            std::abort();
    }
    return 0;
}
