#include "support/DtsStreams.h"

#include "platform/base/ByteReader.h"
#include "support/Fixtures.h"

#include <stdexcept>

namespace {

/// Bits, most significant first, as the DTS headers are written.
class BitWriter {
public:
    void Put(uint32_t value, int bits)
    {
        for (int bit = bits - 1; bit >= 0; --bit) {
            if (m_used % 8 == 0)
                m_bytes.push_back(0);
            m_bytes.back() |= uint8_t(((value >> bit) & 1) << (7 - m_used % 8));
            ++m_used;
        }
    }
    Bytes Done() { return m_bytes; }

private:
    Bytes m_bytes;
    size_t m_used = 0;
};

uint16_t Crc16(ByteSpan bytes)
{
    uint16_t crc = 0xFFFF;
    for (const uint8_t byte : bytes) {
        crc ^= uint16_t(byte << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = uint16_t(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

/// The descriptor of one lossless 5.1 asset at 48 kHz and 24 bits, whose core is the core stream's.
Bytes LosslessAssetDescriptor(size_t losslessSize)
{
    BitWriter d;
    d.Put(0, 9); // its size, set below
    d.Put(0, 3); // asset index
    d.Put(0, 3); // no type, language or text
    d.Put(24 - 1, 5);
    d.Put(12, 4); // 48000 Hz
    d.Put(6 - 1, 8);
    d.Put(1, 1); // one channel to one speaker
    d.Put(0, 1); // no embedded stereo
    d.Put(1, 1); // a speaker mask of 16 bits: centre, left and right, surrounds, LFE
    d.Put(3, 2);
    d.Put(0xF, 16);
    d.Put(0, 3);      // no remapping
    d.Put(0, 2);      // no dynamic range or dialogue level
    d.Put(0, 2);      // coded in components:
    d.Put(0x201, 12); // the core stream's core and a lossless extension
    d.Put(uint32_t(losslessSize - 1), 16);
    d.Put(0, 1); // no lossless sync
    d.Put(0, 3); // stream id
    Bytes bytes = d.Done();
    const size_t size = bytes.size() - 1;
    bytes[0] = uint8_t(size >> 1);
    bytes[1] |= uint8_t((size & 1) << 7);
    return bytes;
}

/// An extension substream of one lossless asset, whose data are these bytes.
Bytes ExtensionSubstream(ByteSpan lossless)
{
    const Bytes descriptor = LosslessAssetDescriptor(lossless.size());
    constexpr size_t kCrcSize = 2;
    for (size_t headerSize = 16;; ++headerSize) {
        BitWriter h;
        h.Put(0x64582025, 32);
        h.Put(0, 8); // user bits
        h.Put(0, 2); // substream index
        h.Put(0, 1); // short size fields
        h.Put(uint32_t(headerSize - 1), 8);
        h.Put(uint32_t(headerSize + lossless.size() - 1), 16);
        h.Put(1, 1); // static fields:
        h.Put(0, 6); // reference clock, 512 samples a frame, no time code
        h.Put(0, 6); // one presentation of one asset
        h.Put(1, 1);
        h.Put(1, 8);
        h.Put(0, 1); // no mixing data
        h.Put(uint32_t(lossless.size() - 1), 16);
        for (const uint8_t byte : descriptor)
            h.Put(byte, 8);
        h.Put(1, 1); // its core is asset 0 of substream 0
        h.Put(0, 5);
        Bytes header = h.Done();
        if (header.size() + kCrcSize != headerSize)
            continue;
        const uint16_t crc = Crc16(ByteSpan(header).subspan(5));
        header.push_back(uint8_t(crc >> 8));
        header.push_back(uint8_t(crc));
        Append(header, lossless);
        return header;
    }
}

} // namespace

QString HighDefinitionDts(const QString& core)
{
    const Bytes frames = FileContents(core);
    Bytes stream;
    uint32_t noise = 1;
    for (ByteReader in(frames); !in.AtEnd();) {
        ByteReader header(in.Rest());
        header.Skip(5);
        const uint32_t frameSize = (header.U24BE() >> 4 & 0x3FFF) + 1;
        const ByteSpan frame = in.Take(frameSize);
        if (frame.empty())
            throw std::runtime_error("a core frame ends early");
        Append(stream, frame);
        Bytes lossless(3000);
        for (uint8_t& byte : lossless) {
            noise = noise * 1103515245 + 12345;
            byte = uint8_t(noise >> 16);
        }
        Append(stream, ExtensionSubstream(lossless));
    }
    return ScratchFile("dtshd.dts", stream);
}
