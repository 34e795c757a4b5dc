/*
 * Fills the same four texts from either kind of ID3 tag. Version 1 is a fixed block cut into
 * fields; version 2 is a header followed by frames, which are walked one by one and matched
 * against a table of identifiers. Frame headers are peeked at, and the file moves by computed
 * positions, so a text that is read badly cannot put the walk out of step.
 */
#include "filters/splitters/mpa/Id3Tags.h"

#include "platform/base/ByteReader.h"
#include "platform/base/CodePage.h"

namespace {

constexpr size_t kHeaderSize = 10;
constexpr uint8_t kNewestVersion = 4;
// Limits what is peeked for one text; the walk still steps over the frame's full size.
constexpr uint32_t kLargestText = 1 << 20;

enum class Encoding : uint8_t { Ansi, Utf16, Utf16BigEndian, Utf8 };

struct TextFrame {
    std::string_view id;
    std::string_view shortId; ///< In version 2.2.
    QString Id3Tags::*text;
};

constexpr TextFrame kTextFrames[] = {
    {"TIT2", "TT2", &Id3Tags::title},
    {"TPE1", "TP1", &Id3Tags::artist},
    {"TYER", "TYE", &Id3Tags::year},
    {"COMM", "COM", &Id3Tags::comment},
};

/// A number stored seven bits to the byte, so that it never looks like a sync word.
std::optional<uint32_t> SyncSafe(uint32_t stored)
{
    // A high bit in any byte shows that the number was not stored this way. Otherwise 0x00000201
    // gives 2 * 128 + 1 = 257.
    if (stored & 0x80808080)
        return std::nullopt;
    return (stored & 0x7F) | (stored >> 1 & 0x7F << 7) | (stored >> 2 & 0x7F << 14) | (stored >> 3 & 0x7F << 21);
}

ByteSpan UpToZero(ByteSpan bytes)
{
    // Without a zero, `find` gives `npos`, and the minimum keeps all the bytes.
    return bytes.first(std::min(AsText(bytes).find('\0'), bytes.size()));
}

/// Reads a text and the zero that may end it.
QString ReadText(ByteReader& in, Encoding encoding)
{
    const std::string_view mark = AsText(in.Rest()).substr(0, 2);
    const bool hasMark = encoding != Encoding::Ansi && (mark == "\xFF\xFE" || mark == "\xFE\xFF");
    // An empty UTF-16 text often lacks its mark.
    const bool isEmptyUtf16 = encoding == Encoding::Utf16 && mark == std::string_view("\0\0", 2);
    if (!hasMark && !isEmptyUtf16 && encoding != Encoding::Utf16BigEndian) {
        const ByteSpan bytes = UpToZero(in.Rest());
        // The extra byte is the zero, so that a comment's text is read from just after its
        // description.
        in.Skip(bytes.size() + 1);
        return (encoding == Encoding::Ansi ? DecodeUnmarkedText(bytes) : DecodeText(bytes, CodePage::Utf8)).trimmed();
    }

    // Without a mark the units are big-endian.
    const bool isLittleEndian = mark == "\xFF\xFE";
    in.Skip(hasMark ? mark.size() : 0);
    QString text;
    // Only a zero unit ends the loop, so it counts on the reader giving 0 once the bytes run out.
    while (const char16_t unit = isLittleEndian ? in.U16LE() : in.U16BE())
        text += unit;
    return text.trimmed();
}

QString ReadFrameText(ByteSpan body, bool isComment)
{
    constexpr size_t kLanguageSize = 3;
    ByteReader in(body);
    const auto encoding = Encoding(in.U8());
    if (isComment) {
        in.Skip(kLanguageSize);
        ReadText(in, encoding); // description
    }
    return ReadText(in, encoding);
}

void ReadFrames(CBaseSplitterFile& file, uint8_t version, int64_t end, Id3Tags& tags)
{
    const bool isShort = version <= 2;
    const size_t fieldSize = isShort ? 3 : 4;
    for (;;) {
        ByteReader in(file.Peek(kHeaderSize));
        const std::string_view id = AsText(in.Take(fieldSize));
        const auto stored = uint32_t(in.UIntBE(fieldSize));
        // Version 4 sizes should be sync-safe, but one with a high bit set is taken as a plain
        // number: 0x80 means 128.
        const uint32_t size = version == kNewestVersion ? SyncSafe(stored).value_or(stored) : stored;
        in.Skip(isShort ? 0 : 2); // flags
        // `Position()` is the header's real length: 6 bytes up to version 2.2, 10 after it.
        // Padding reads as size 0 and ends the walk.
        const int64_t next = file.GetPos() + int64_t(in.Position()) + size;
        if (in.Overrun() || size == 0 || next > end)
            return;

        const TextFrame* frame = std::ranges::find(kTextFrames, id, isShort ? &TextFrame::shortId : &TextFrame::id);
        if (frame != std::end(kTextFrames)) {
            file.Skip(int64_t(in.Position()));
            tags.*frame->text =
                ReadFrameText(file.Peek(std::min(size, kLargestText)), frame->text == &Id3Tags::comment);
        }
        file.Seek(next);
    }
}

} // namespace

bool Id3Tags::ReadVersion1(ByteSpan block)
{
    constexpr size_t kTextSize = 30;
    constexpr size_t kYearSize = 4;
    ByteReader in(block);
    if (AsText(in.Take(3)) != "TAG")
        return false;

    // Each call moves the reader on, so the calls must follow the order of the fields in the
    // block.
    const auto readField = [&](size_t size) { return DecodeUnmarkedText(UpToZero(in.Take(size))).trimmed(); };
    title = readField(kTextSize);
    artist = readField(kTextSize);
    in.Skip(kTextSize); // album
    year = readField(kYearSize);
    comment = readField(kTextSize);
    return true;
}

HRESULT Id3Tags::ReadVersion2(CBaseSplitterFile& file)
{
    ByteReader in(file.Peek(kHeaderSize));
    if (AsText(in.Take(3)) != "ID3")
        return S_FALSE;
    const uint8_t version = in.U8();
    in.Skip(2); // revision, flags
    const std::optional<uint32_t> size = SyncSafe(in.U32BE());
    if (!size || in.Overrun())
        return E_FAIL;

    file.Skip(kHeaderSize);
    // The stored size leaves out the header, so the end is counted from after the skip.
    const int64_t end = file.GetPos() + *size;
    if (version <= kNewestVersion)
        ReadFrames(file, version, end, *this);
    // Moves past the tag wherever the frames stopped, and also when its version is too new to be
    // read.
    file.Seek(end);
    return S_OK;
}
