// The format blocks that the Matroska multiplexer turns into track entries: the first byte chooses the kind of
// connection, the rest is its format block.

#include "filters/containers/matroska/muxer/MatroskaMuxer.h"
#include "platform/graph/FormatBlocks.h"

namespace {

struct Kind {
    GUID major;
    GUID subtype;
    GUID format;
};

// The first input byte modulo the table's length picks the row: 23 % 10 gives row 3, XVID with
// FORMAT_VideoInfo. Adding or reordering rows therefore changes what existing inputs test.
const Kind kKinds[] = {
    {MEDIATYPE_Video, FourCCGuid(FourCC("AVC1")), FORMAT_MPEG2Video},
    {MEDIATYPE_Video, FourCCGuid(FourCC("MP4V")), FORMAT_MPEG2Video},
    {MEDIATYPE_Video, FourCCGuid(FourCC("RV40")), FORMAT_VideoInfo2},
    {MEDIATYPE_Video, FourCCGuid(FourCC("XVID")), FORMAT_VideoInfo},
    {MEDIATYPE_Video, MEDIASUBTYPE_DiracVideo, FORMAT_DiracVideoInfo},
    {MEDIATYPE_Audio, MEDIASUBTYPE_AAC, FORMAT_WaveFormatEx},
    {MEDIATYPE_Audio, FourCCGuid(FourCC("COOK")), FORMAT_WaveFormatEx},
    {MEDIATYPE_Audio, MEDIASUBTYPE_Vorbis, FORMAT_VorbisFormat},
    {MEDIATYPE_Audio, MEDIASUBTYPE_Vorbis2, FORMAT_VorbisFormat2},
    {MEDIATYPE_Subtitle, MEDIASUBTYPE_ASS, FORMAT_SubtitleInfo},
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const Kind& kind = kKinds[data[0] % std::size(kKinds)];
    CMediaType type{kind.major, kind.subtype, kind.format};
    // The block is taken as it comes, so it can be shorter than the structure that the format GUID
    // names, and a one-byte input leaves it empty.
    type.format.assign(data + 1, data + size);
    // A type may yield no entry; one that does is also serialized, into memory, to exercise the
    // writing.
    if (const auto entry = MakeTrackEntry(type)) {
        MatroskaWriter::CMemoryStream stream;
        (void)entry->Write(stream);
    }
    return 0;
}
