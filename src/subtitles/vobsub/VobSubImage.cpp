/*
 * Turns a DVD sub-picture packet into 32-bit pixels. WalkSequences steps through the control
 * sequences that follow the picture data, and GetPacketInfo and Decode each pass it a handler for
 * the commands they need. Decode lets GetPacketInfo set the forced flag and duration, then gathers
 * colours, contrasts, area and field offsets in a second walk, because the pixels need them
 * together. DecodeField then fills every other line from the run-length data, once per field, and
 * Trim cuts the picture down when asked.
 */
#include "subtitles/vobsub/VobSubImage.h"

#include "platform/base/ByteReader.h"
#include "subtitles/vobsub/DvdRunLength.h"

#include <algorithm>
#include <new>

namespace {

enum Command : uint8_t {
    kForcedStart = 0x00,
    kStart = 0x01,
    kStop = 0x02,
    kSetColours = 0x03,
    kSetContrasts = 0x04,
    kSetArea = 0x05,
    kSetFieldOffsets = 0x06,
    kEnd = 0xFF,
};

constexpr int kTicksPerDelay = 1024;
constexpr int kTicksPerMillisecond = 90;
/// Larger than any television picture; a rectangle beyond it is damage.
constexpr int kMostEdge = 4096;

// Index 0 is the lowest nibble: of 0x3210, index 3 gives 3.
int Nibble(uint32_t value, int index)
{
    return int(value >> (4 * index) & 0xF);
}

/// Walks the sequences from `dataSize` on, calling `command` with each command and a reader at its arguments.
/// `command` returns false for a command that it does not know, which ends the sequence.
template <typename Visit>
void WalkSequences(ByteSpan packet, int dataSize, Visit&& command)
{
    size_t position = size_t(dataSize);
    for (int walked = 0; position + 4 <= packet.size() && walked < 256; ++walked) {
        ByteReader in(packet);
        in.Seek(position);
        const int delay = in.U16BE();
        const size_t next = in.U16BE();
        while (!in.AtEnd()) {
            const uint8_t code = in.U8();
            // An unknown command has arguments of unknown length, so the rest of its sequence
            // cannot be read. This leaves the inner loop alone; the walk still goes on to the next
            // sequence.
            if (code == kEnd || !command(code, delay, in) || in.Overrun())
                break;
        }
        // The offset must move forward and stay inside the packet, so a sequence that points at
        // itself ends the walk and a backward offset cannot loop.
        if (next <= position || next >= packet.size())
            return;
        position = next;
    }
}

} // namespace

CVobSubImage& CVobSubImage::operator=(const CVobSubImage& other)
{
    // Without this test, self-assignment would throw the pixels away below.
    if (this == &other)
        return *this;
    language = other.language;
    index = other.index;
    forced = other.forced;
    start = other.start;
    duration = other.duration;
    rect = other.rect;
    slots = other.slots;
    decodedWithCustomPalette = other.decodedWithCustomPalette;
    dvdPalette = other.dvdPalette;
    customColours = other.customColours;
    // `rect` is copied but the pixels are not, so a copy must be decoded before `rect` may be used
    // to index them.
    pixels.clear();
    return *this;
}

void CVobSubImage::GetPacketInfo(ByteSpan packet, int packetSize, int dataSize)
{
    forced = false;
    // On a bad size, and also when no stop command follows, `duration` keeps its former value;
    // only `forced` is reset.
    if (packetSize < 4 || dataSize < 4 || dataSize > packetSize || size_t(packetSize) > packet.size())
        return;
    WalkSequences(packet.first(size_t(packetSize)), dataSize, [&](uint8_t code, int delay, ByteReader& in) {
        switch (code) {
        case kForcedStart:
            forced = true;
            return true;
        case kStart:
            forced = false;
            return true;
        case kStop:
            // The delay counts units of 1024 ticks of a 90 kHz clock: 100 gives 102400 / 90 = 1137
            // ms.
            duration = int64_t(delay) * kTicksPerDelay / kTicksPerMillisecond;
            return true;
        case kSetColours:
        case kSetContrasts:
            in.Skip(2);
            return true;
        case kSetArea:
            in.Skip(6);
            return true;
        case kSetFieldOffsets:
            in.Skip(4);
            return true;
        default:
            return false;
        }
    });
}

bool CVobSubImage::Decode(ByteSpan packet, int packetSize, int dataSize, bool customPalette, int transparencyMask,
                          const std::array<uint32_t, 16>& palette, const std::array<uint32_t, 4>& custom, bool trim)
{
    rect = {};
    pixels.clear();
    if (packetSize < 4 || dataSize < 4 || dataSize > packetSize || size_t(packetSize) > packet.size())
        return false;
    packet = packet.first(size_t(packetSize));
    GetPacketInfo(packet, packetSize, dataSize);

    uint32_t colours = 0;
    uint32_t contrasts = 0;
    m_fieldOffsets = {};
    WalkSequences(packet, dataSize, [&](uint8_t code, int, ByteReader& in) {
        switch (code) {
        case kForcedStart:
        case kStart:
        case kStop:
            return true;
        case kSetColours:
            colours = in.U16BE();
            return true;
        case kSetContrasts:
            contrasts = in.U16BE();
            return true;
        case kSetArea: {
            const uint32_t columns = in.U24BE();
            const uint32_t rows = in.U24BE();
            // Each 24-bit value packs two 12-bit edges, the last one inclusive, hence the + 1:
            // columns 0x0002CF give left 0 and right 720.
            rect = {int(columns >> 12), int(rows >> 12), int(columns & 0xFFF) + 1, int(rows & 0xFFF) + 1};
            return true;
        }
        case kSetFieldOffsets:
            m_fieldOffsets = {in.U16BE(), in.U16BE()};
            return true;
        default:
            return false;
        }
    });

    for (int i = 0; i < 4; ++i)
        slots[size_t(i)] = uint8_t(Nibble(contrasts, i) << 4 | Nibble(colours, i));
    decodedWithCustomPalette = customPalette;
    // Only the addresses are kept, so the caller's arrays must outlive any use of these pointers.
    dvdPalette = &palette;
    customColours = &custom;

    // A missing, empty or oversized area is not a failure: the call succeeds without pixels, and
    // the flag, duration and slots stay usable.
    if (rect.IsEmpty() || rect.right > kMostEdge || rect.bottom > kMostEdge) {
        rect = {};
        return true;
    }
    std::array<uint32_t, 4> inks{};
    for (int i = 0; i < 4; ++i) {
        const int contrast = Nibble(contrasts, i);
        if (customPalette) {
            const uint32_t colour = custom[size_t(i)];
            const bool transparent = (transparencyMask >> i & 1) != 0;
            // Multiplying by 17 spreads contrast 0 to 15 over alpha 0 to 255. A set mask bit
            // forces alpha 0 but keeps the colour bits.
            inks[size_t(i)] = (colour & 0xFFFFFF) | (transparent ? 0 : uint32_t(contrast * 17) << 24);
        } else {
            inks[size_t(i)] = (palette[size_t(Nibble(colours, i))] & 0xFFFFFF) | uint32_t(contrast * 17) << 24;
        }
    }
    try {
        pixels.assign(size_t(rect.Width()) * size_t(rect.Height()), 0);
    } catch (const std::bad_alloc&) {
        rect = {};
        return false;
    }
    DecodeField(packet.first(size_t(dataSize)), m_fieldOffsets[0], 0, inks);
    DecodeField(packet.first(size_t(dataSize)), m_fieldOffsets[1], 1, inks);
    if (trim)
        Trim();
    return true;
}

void CVobSubImage::DecodeField(ByteSpan data, size_t offset, int firstLine, const std::array<uint32_t, 4>& inks)
{
    // A field that starts outside the data leaves its lines at 0, fully transparent.
    if (offset >= data.size())
        return;
    BitReader field(data.subspan(offset));
    const int width = rect.Width();
    for (int y = firstLine; y < rect.Height() && field.BitsLeft(); y += 2) {
        uint32_t* row = pixels.data() + size_t(y) * size_t(width);
        for (int x = 0; x < width && field.BitsLeft();) {
            const DvdRun run = ReadDvdRun(field);
            // Length 0 means up to the end of the line; longer runs are clipped so that they
            // cannot spill into the next row.
            const int length = run.length ? std::min(run.length, width - x) : width - x;
            std::fill_n(row + x, length, inks[run.colour]);
            x += length;
        }
        // Each line's code starts on a byte boundary.
        field.AlignToByte();
    }
}

/// Shrinks the rectangle to the drawn pixels and a border of one around them, inside the rectangle.
void CVobSubImage::Trim()
{
    const int width = rect.Width();
    const int height = rect.Height();
    int left = width, top = height, right = -1, bottom = -1;
    for (int y = 0; y < height; ++y) {
        const uint32_t* row = pixels.data() + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x) {
            if (row[x] >> 24) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    // Nothing visible: the rectangle collapses to its top-left corner, which makes it empty.
    if (right < 0) {
        rect = {rect.left, rect.top, rect.left, rect.top};
        pixels.clear();
        return;
    }
    left = std::max(left - 1, 0);
    top = std::max(top - 1, 0);
    // `right` and `bottom` are still inclusive here, so + 2 makes them exclusive and adds the
    // border: drawn columns 10 to 20 become 9 to 22.
    right = std::min(right + 2, width);
    bottom = std::min(bottom + 2, height);
    std::vector<uint32_t> trimmed;
    trimmed.reserve(size_t(right - left) * size_t(bottom - top));
    for (int y = top; y < bottom; ++y) {
        const uint32_t* row = pixels.data() + size_t(y) * size_t(width);
        trimmed.insert(trimmed.end(), row + left, row + right);
    }
    pixels = std::move(trimmed);
    rect = {rect.left + left, rect.top + top, rect.left + right, rect.top + bottom};
}
