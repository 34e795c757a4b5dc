/*
 * Reads FLI and FLC files: the header, an index of the frames, and the chunks that change a
 * palette picture. `IndexFrames` walks the file once and marks the frames that decoding can start
 * from; `Picture::DecodeFrame` later goes back to the file for the chunks of one frame. Most
 * chunks are differences, so frames must be decoded in order from a marked one. Both walks check
 * each chunk against the frame's end, and damaged data cuts the work short instead of raising an
 * error. Pixels stay palette indices here, and the colours are kept apart from them.
 */
#include "filters/containers/flic/FlicFile.h"

#include "platform/base/ByteReader.h"

#include <bitset>

namespace flic {
namespace {

constexpr uint16_t kFrameType = 0xF1FA;
constexpr uint16_t kPrefixType = 0xF100;
constexpr uint16_t kSupportedDepth = 8;
constexpr int kFliTicksPerSecond = 70;
constexpr int kFlcTicksPerSecond = 1000;
// The top two bits of a word in `DecodeWordDelta`, 11 and 10; any other value there makes the word
// a packet count.
constexpr int kWordDeltaSkipLines = 3;
constexpr int kWordDeltaLastPixel = 2;

// A failed read gives no bytes and a short one gives fewer than `count`, so callers must look at
// the size or let a `ByteReader` overrun.
Bytes ReadBytes(const ReadableFile& file, int64_t position, size_t count)
{
    Bytes bytes(count);
    const Result<size_t> read = file.ReadAt(position, bytes);
    bytes.resize(read ? *read : 0);
    return bytes;
}

// The kinds that do not build on the previous picture. Only the type is judged, not what the
// payload covers.
bool IsFullImage(uint16_t type)
{
    return type == uint16_t(ChunkType::Black) || type == uint16_t(ChunkType::ByteRun) ||
           type == uint16_t(ChunkType::Copy);
}

struct ChunkHeader {
    uint32_t size = 0;
    uint16_t type = 0;
};

std::optional<ChunkHeader> ReadChunkHeader(const ReadableFile& file, int64_t position)
{
    const Bytes bytes = ReadBytes(file, position, kChunkHeaderBytes);
    ByteReader in(bytes);
    // Values in braces are evaluated from left to right, so the size is read before the type, as
    // in the file.
    ChunkHeader chunk{in.U32LE(), in.U16LE()};
    if (in.Overrun())
        return std::nullopt;
    return chunk;
}

/// Walks the frame's chunks; empty when one of them passes the frame's end.
std::optional<FrameEntry> ReadFrame(const ReadableFile& file, int64_t start, uint32_t size, uint16_t chunkCount,
                                    bool isFirst)
{
    FrameEntry frame{start + int64_t(kFrameHeaderBytes), start + size, chunkCount, isFirst};
    bool hasImage = false;
    bool hasPalette = false;
    int64_t position = frame.position;
    for (uint16_t i = 0; i < chunkCount; ++i) {
        const std::optional<ChunkHeader> chunk = ReadChunkHeader(file, position);
        // The size includes the chunk's own header. A smaller one is refused, since a size of 0
        // would keep the walk on the same spot.
        if (!chunk || chunk->size < kChunkHeaderBytes || position + chunk->size > frame.end)
            return std::nullopt;
        hasImage |= IsFullImage(chunk->type);
        if (chunk->type == uint16_t(ChunkType::Palette256) || chunk->type == uint16_t(ChunkType::Palette64)) {
            const Bytes payload = ReadBytes(file, position + kChunkHeaderBytes, chunk->size - kChunkHeaderBytes);
            // Nothing is stored here, only counted. One chunk has to set all 256 entries by
            // itself; two chunks of 128 do not add up.
            hasPalette |= ApplyPalette(payload, 0, nullptr) == 256;
        }
        position += chunk->size;
    }
    // Frame 0 is a key whatever it holds, because the picture is cleared before it. Later frames
    // need a full image and a full palette, so that nothing of the earlier picture shows through.
    frame.isKey |= hasImage && hasPalette;
    return frame;
}

/// A run of pixels into a row, cut where the row ends.
void Fill(std::span<uint8_t> row, int& x, int count, uint8_t value)
{
    for (; count > 0 && x >= 0 && x < int(row.size()); --count)
        row[size_t(x++)] = value;
    // The part that was cut still moves `x`, so later packets of the row stay in step. In a row of
    // 320, five pixels from 318 write two and leave `x` at 323.
    x += count;
}

void Copy(std::span<uint8_t> row, int& x, ByteSpan bytes)
{
    size_t i = 0;
    for (; i < bytes.size() && x >= 0 && x < int(row.size()); ++i)
        row[size_t(x++)] = bytes[i];
    // As in `Fill`, bytes beyond the row's end count as passed.
    x += int(bytes.size() - i);
}

} // namespace

std::optional<FileHeader> ReadFileHeader(ByteSpan bytes)
{
    ByteReader in(bytes);
    in.Skip(4); // file size
    const auto magic = Magic(in.U16LE());
    in.Skip(2); // frame count
    FileHeader header{.magic = magic, .width = in.U16LE(), .height = in.U16LE()};
    const uint16_t depth = in.U16LE();
    in.Skip(2); // flags
    const uint16_t speed = in.U16LE();
    // The fields so far take 18 bytes. Skipping the rest makes `Overrun` report any header that is
    // not complete.
    in.Skip(kFileHeaderBytes - 18);
    if (in.Overrun() || (magic != Magic::Fli && magic != Magic::Flc) || depth != kSupportedDepth)
        return std::nullopt;
    // Bounds the memory that a picture of this size will take. The product is formed in 64 bits,
    // as 65535 * 65535 does not fit in an `int`.
    if (header.width == 0 || header.height == 0 || int64_t(header.width) * header.height > kMostPixels)
        return std::nullopt;
    const int ticks = magic == Magic::Fli ? kFliTicksPerSecond : kFlcTicksPerSecond;
    // The speed is in ticks whose length depends on the format: 5 in an FLI gives 714285 units, 40
    // in an FLC gives 400000. A speed of 0 counts as one tick, so that no frame has a duration of
    // zero.
    header.frameDuration = std::max<int>(speed, 1) * kUnitsPerSecond / ticks;
    return header;
}

// Relies on the frames it finds, not on the count in the file header. The first thing that is not
// a whole, well-formed frame ends the index, so a truncated file keeps the frames before the cut.
std::vector<FrameEntry> IndexFrames(const ReadableFile& file, int64_t fileSize)
{
    std::vector<FrameEntry> frames;
    int64_t position = kFileHeaderBytes;
    if (const std::optional<ChunkHeader> prefix = ReadChunkHeader(file, position);
        prefix && prefix->type == kPrefixType)
        position += prefix->size;
    for (;;) {
        const Bytes header = ReadBytes(file, position, kFrameHeaderBytes);
        ByteReader in(header);
        const uint32_t size = in.U32LE();
        const uint16_t type = in.U16LE();
        const uint16_t chunkCount = in.U16LE();
        // A frame shorter than its own header would be found again and again.
        if (in.Overrun() || type != kFrameType || size < kFrameHeaderBytes || position + size > fileSize)
            return frames;
        // An empty list means that this is the first frame, which becomes a key.
        const std::optional<FrameEntry> frame = ReadFrame(file, position, size, chunkCount, frames.empty());
        if (!frame)
            return frames;
        frames.push_back(*frame);
        position += size;
    }
}

// Returns how many different entries were set, and with a null `palette` does nothing else. A
// payload that ends early keeps the entries written so far.
int ApplyPalette(ByteSpan payload, int shift, std::array<uint32_t, 256>* palette)
{
    ByteReader in(payload);
    // Packets may overlap, and the set counts an entry once however often it is written.
    std::bitset<256> set;
    int index = 0;
    for (int packets = in.U16LE(); packets > 0 && !in.Overrun(); --packets) {
        // The skip counts from where the last packet stopped, and the mask keeps the index within
        // the table.
        index = (index + in.U8()) & 0xFF;
        const uint8_t stated = in.U8();
        // A count of 0 stands for all entries that are left: 256 from index 0, 240 from index 16.
        const int count = stated == 0 ? 256 - index : stated;
        for (int i = 0; i < count; ++i) {
            const ByteSpan rgb = in.Take(3);
            if (rgb.empty())
                return int(set.count());
            if (palette)
                (*palette)[size_t(index)] = uint32_t(rgb[0] << shift & 0xFF) << 16 |
                                            uint32_t(rgb[1] << shift & 0xFF) << 8 | uint32_t(rgb[2] << shift & 0xFF);
            set.set(size_t(index));
            index = (index + 1) & 0xFF;
        }
    }
    return int(set.count());
}

Picture::Picture(int width, int height) : m_width(width), m_height(height), m_indices(size_t(width) * size_t(height)) {}

void Picture::Clear()
{
    std::fill(m_indices.begin(), m_indices.end(), 0);
    m_palette.fill(0);
}

// A damaged chunk ends the frame, and what the chunks before it drew stays in the picture.
void Picture::DecodeFrame(const ReadableFile& file, const FrameEntry& frame)
{
    int64_t position = frame.position;
    for (uint16_t i = 0; i < frame.chunkCount; ++i) {
        const std::optional<ChunkHeader> chunk = ReadChunkHeader(file, position);
        if (!chunk || chunk->size < kChunkHeaderBytes || position + chunk->size > frame.end)
            return;
        const size_t payloadSize = chunk->size - kChunkHeaderBytes;
        const Bytes payload = ReadBytes(file, position + kChunkHeaderBytes, payloadSize);
        if (payload.size() < payloadSize)
            return;
        DecodeChunk(ChunkType(chunk->type), payload);
        // Chunks of a type that `DecodeChunk` does not list have no effect and are stepped over
        // here by their size.
        position += chunk->size;
    }
}

void Picture::DecodeChunk(ChunkType type, ByteSpan payload)
{
    switch (type) {
    case ChunkType::Palette256:
        ApplyPalette(payload, 0, &m_palette);
        return;
    case ChunkType::Palette64:
        // These components have 6 bits, and the shift brings them to 8: 63 becomes 252.
        ApplyPalette(payload, 2, &m_palette);
        return;
    case ChunkType::ByteDelta:
        DecodeByteDelta(payload);
        return;
    case ChunkType::WordDelta:
        DecodeWordDelta(payload);
        return;
    case ChunkType::Black:
        std::fill(m_indices.begin(), m_indices.end(), 0);
        return;
    case ChunkType::ByteRun:
        DecodeByteRun(payload);
        return;
    case ChunkType::Copy:
        DecodeCopy(payload);
        return;
    }
}

/// Lines from a first one; in each, packets of a column skip and a run: a positive count copies that many bytes, a
/// negative one repeats one byte.
void Picture::DecodeByteDelta(ByteSpan payload)
{
    ByteReader in(payload);
    const int first = in.U16LE();
    const int lines = in.U16LE();
    for (int y = first; y < first + lines && y < m_height && !in.Overrun(); ++y) {
        const std::span<uint8_t> row = Row(y);
        int x = 0;
        for (int packets = in.U8(); packets > 0 && !in.Overrun(); --packets) {
            x += in.U8();
            // The byte is signed: 3 copies the next three bytes, 0xFD is -3 and repeats the next
            // byte three times.
            const auto count = int8_t(in.U8());
            if (count >= 0)
                Copy(row, x, in.Take(uint64_t(count)));
            else
                Fill(row, x, -count, in.U8());
        }
    }
}

/// Per line a word: skip lines, set the line's last pixel, or count its packets; each packet a column skip and a run
/// of words, copied when positive and one word repeated when negative.
void Picture::DecodeWordDelta(ByteSpan payload)
{
    ByteReader in(payload);
    int y = 0;
    // Counts only lines that have packets; the words that skip lines are read inside and do not
    // use it up.
    for (int lines = in.U16LE(); lines > 0 && y < m_height && !in.Overrun(); --lines) {
        uint16_t word = in.U16LE();
        for (; !in.Overrun(); word = in.U16LE()) {
            // The word is a negative line count in 16 bits: 0xFFFE skips two lines.
            if (word >> 14 == kWordDeltaSkipLines)
                y += 0x10000 - word;
            else if (word >> 14 == kWordDeltaLastPixel && y < m_height)
                Row(y).back() = uint8_t(word);
            else
                break;
            // Keeps `y` inside the picture, on which both calls of `Row` depend.
            if (y >= m_height)
                return;
        }
        const std::span<uint8_t> row = Row(y);
        int x = 0;
        for (int packets = word; packets > 0 && !in.Overrun(); --packets) {
            x += in.U8();
            const auto count = int8_t(in.U8());
            if (count >= 0) {
                // The count is in words of two pixels, so 3 takes six bytes.
                Copy(row, x, in.Take(2 * uint64_t(count)));
                continue;
            }
            const ByteSpan pair = in.Take(2);
            for (int i = 0; i < -count && !pair.empty(); ++i) {
                // The pair is written pixel by pixel, so a word that straddles the row's end is
                // cut in the middle. A count of -2 with 12 and 34 gives 12 34 12 34.
                Fill(row, x, 1, pair[0]);
                Fill(row, x, 1, pair[1]);
            }
        }
        ++y;
    }
}

/// Each row packet by packet until it is full: a positive count repeats one byte, a negative one copies bytes.
void Picture::DecodeByteRun(ByteSpan payload)
{
    ByteReader in(payload);
    for (int y = 0; y < m_height && !in.Overrun(); ++y) {
        const std::span<uint8_t> row = Row(y);
        in.Skip(1); // a packet count that wide images overflow
        // The width ends the row, not the skipped count. A count of 0 leaves `x` where it is but
        // still uses up input, so the loop comes to an end.
        for (int x = 0; x < m_width && !in.Overrun();) {
            const auto count = int8_t(in.U8());
            // The sign means the opposite of what it does in `DecodeByteDelta`.
            if (count >= 0)
                Fill(row, x, count, in.U8());
            else
                Copy(row, x, in.Take(uint64_t(-count)));
        }
    }
}

void Picture::DecodeCopy(ByteSpan payload)
{
    // A short payload leaves the remaining pixels as they were, and a long one is cut at the
    // picture's size.
    const size_t count = std::min(payload.size(), m_indices.size());
    std::copy(payload.begin(), payload.begin() + ptrdiff_t(count), m_indices.begin());
}

} // namespace flic
