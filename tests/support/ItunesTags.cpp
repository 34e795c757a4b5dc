/*
 * Adds an iTunes gapless tag to an M4A file by editing its bytes in memory. The tag is built from
 * the inside out as nested boxes, then the path moov, udta, meta, ilst is walked, each box on it
 * growing by the tag's size. The tag is inserted only after the walk, at the end of ilst.
 */
#include "support/ItunesTags.h"

#include "platform/base/ByteReader.h"
#include "platform/base/ByteWriter.h"
#include "support/Fixtures.h"

#include <QFileInfo>

#include <stdexcept>

namespace {

Bytes BoxOf(const char (&type)[5], ByteSpan body)
{
    Bytes box;
    ByteWriter out(box);
    // A box's size includes its own 8 bytes of size and type.
    out.U32BE(uint32_t(8 + body.size()));
    out.U32BE(FourCCBE(type));
    out.Put(body);
    return box;
}

Bytes Joined(std::initializer_list<Bytes> parts)
{
    Bytes joined;
    for (const Bytes& part : parts)
        Append(joined, part);
    return joined;
}

Bytes Text(std::string_view lead, std::string_view text)
{
    return Joined({ToBytes(AsBytes(lead)), ToBytes(AsBytes(text))});
}

} // namespace

QString WithItunesDelay(const QString& m4a, int64_t samples)
{
    using namespace std::string_view_literals;
    Bytes file = FileContents(m4a);
    // The sv literals keep their zero bytes, at which a plain C string would end. The count of
    // samples is 16 hex digits: 44100 becomes 000000000000AC44.
    const Bytes tag = BoxOf(
        "----",
        Joined(
            {BoxOf("mean", Text("\0\0\0\0"sv, "com.apple.iTunes")), BoxOf("name", Text("\0\0\0\0"sv, "iTunSMPB")),
             BoxOf("data",
                   Text("\0\0\0\1\0\0\0\0"sv,
                        QString::asprintf(" 00000000 00000840 000001C0 %016llX", (long long)samples).toStdString()))}));
    size_t from = 0;
    size_t end = file.size();
    // The second number is how far a box's children lie from its start; meta has 4 more bytes, for
    // version and flags.
    for (const auto& [name, headerSize] : {std::pair("moov", 8), {"udta", 8}, {"meta", 12}, {"ilst", 8}}) {
        size_t at = from;
        // Steps over sibling boxes by their sizes until the type at offset 4 matches or the parent
        // ends.
        while (at + 8 <= end && AsText(ByteSpan(file).subspan(at + 4, 4)) != name)
            at += ByteReader(ByteSpan(file).subspan(at)).U32BE();
        if (at + 8 > end)
            throw std::runtime_error("no box to tag in the M4A file");
        const uint32_t size = ByteReader(ByteSpan(file).subspan(at)).U32BE();
        const uint32_t grown = uint32_t(size + tag.size());
        // Box sizes are big-endian, so the bytes are swapped before they are stored.
        std::copy_n(BytesOf(__builtin_bswap32(grown)).begin(), 4, file.begin() + ptrdiff_t(at));
        from = at + size_t(headerSize);
        // The old size is right here, since nothing has been inserted yet.
        end = at + size;
    }
    file.insert(file.begin() + ptrdiff_t(end), tag.begin(), tag.end());
    return ScratchFile("tagged " + QFileInfo(m4a).fileName(), file);
}
