/*
 * Finds the movie box among the top-level boxes and reads samples by their offsets. Init must
 * succeed before the movie is of use.
 */
#include "filters/splitters/mp4/MP4SplitterFile.h"

using namespace mp4;

HRESULT CMP4SplitterFile::Init()
{
    RETURN_IF_FAILED(Attach(SourceNeed::WholeFile));
    for (;;) {
        ByteReader in(Peek(kLongBoxHeaderSize));
        const std::optional<BoxHeader> header = ReadBoxHeader(in, uint64_t(GetRemaining()));
        if (!header)
            return E_FAIL;
        // Peeking has not moved the position, so the header is skipped by the 8 or 16 bytes it
        // really took.
        Skip(int64_t(in.Position()));
        if (header->type == FourCCBE("moov")) {
            const Result<Bytes> boxes = ReadBytes(header->bodySize);
            if (boxes)
                m_movie = ReadMovie(*boxes, GetLength());
            return boxes.Code();
        }
        Skip(int64_t(header->bodySize));
    }
}

Result<Bytes> CMP4SplitterFile::ReadSample(const Sample& sample, Bytes buffer)
{
    Seek(sample.offset);
    // A seek that stops short of the offset would otherwise deliver bytes from the wrong place.
    if (GetPos() != sample.offset)
        return Failure{E_FAIL};
    return ReadBytes(sample.size, std::move(buffer));
}
