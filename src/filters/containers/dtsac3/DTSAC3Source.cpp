/*
 * Turns a raw DTS, AC-3 or E-AC-3 file into samples of a fixed number of bytes, each with the DVD
 * headers that the connected type calls for. `Open` takes the layout from the first frame, and the
 * offered types, the buffer size and the samples all follow from it. Sample `index` maps straight
 * to a file offset, so a seek needs no walk through the frames. Until a layout is set, no types
 * are offered and `FillFrame` returns S_FALSE.
 */
#include "filters/containers/dtsac3/DTSAC3Source.h"

#include "filters/containers/avi2ac3/PrivateStream.h"
#include "platform/graph/MediaGuids.h"

using namespace dtsac3;

namespace {

// The positions that `MediaType` tells apart, 0 to 5; one more needs its own case there.
constexpr int kTypeCount = 6;

WAVEFORMATEX DvdWaveFormat(const StreamLayout& layout)
{
    return {.wFormatTag = WAVE_FORMAT_PCM,
            .nChannels = 6,
            .nSamplesPerSec = layout.sampleRate,
            .nAvgBytesPerSec = layout.bytesPerSecond};
}

WAVEFORMATEX TaggedWaveFormat(const StreamLayout& layout)
{
    return {.wFormatTag = layout.formatTag,
            .nChannels = 2,
            .nSamplesPerSec = layout.sampleRate,
            .nAvgBytesPerSec = layout.bytesPerSecond,
            .nBlockAlign = 1};
}

// E-AC-3 has no subtype of its own here and goes out as AC-3.
GUID SubtypeOf(Coding coding)
{
    return coding == Coding::Dts ? MEDIASUBTYPE_DTS : MEDIASUBTYPE_DOLBY_AC3;
}

} // namespace

HRESULT CDTSAC3Stream::Open(const QString& path)
{
    Result<std::shared_ptr<ReadableFile>> file = OpenFileForReading(path);
    if (!file)
        return E_FAIL;
    Bytes header(kStreamHeaderBytes);
    const Result<size_t> read = (*file)->ReadAt(0, header);
    if (!read)
        return E_FAIL;
    header.resize(*read);
    const std::optional<StreamLayout> layout = ReadStreamLayout(header);
    if (!layout)
        return E_FAIL;
    // The members change only after every check has passed, so a file that is turned down leaves
    // them as they were.
    m_file = *std::move(file);
    m_layout = layout;
    // The length is in proportion to the size: ten and a half chunks of 960000 units give
    // 10080000, so a short last chunk counts for its share.
    SetTiming(layout->chunkDuration, MulDiv(m_file->Size(), layout->chunkDuration, layout->chunkSize));
    return S_OK;
}

// Reads `m_layout` without a check, so a layout must be there; the loop in `EnumMediaTypes` tests
// for it.
CMediaType CDTSAC3Stream::MediaType(int position) const
{
    CMediaType type;
    type.majortype = position == 0 || position == 5 ? MEDIATYPE_Audio
                     : position <= 2                ? MEDIATYPE_MPEG2_PES
                                                    : MEDIATYPE_DVD_ENCRYPTED_PACK;
    type.subtype = position == 5 ? FourCCGuid(m_layout->formatTag) : SubtypeOf(m_layout->coding);
    if (position == 5)
        type.SetFormat(TaggedWaveFormat(*m_layout));
    else if (position % 2 == 0)
        type.SetFormat(DvdWaveFormat(*m_layout));
    else
        type.formattype = FORMAT_None;
    return type;
}

std::vector<CMediaType> CDTSAC3Stream::EnumMediaTypes()
{
    std::lock_guard lock(m_lock);
    std::vector<CMediaType> types;
    for (int position = 0; m_layout && position < kTypeCount; ++position)
        types.push_back(MediaType(position));
    return types;
}

HRESULT CDTSAC3Stream::CheckMediaType(const CMediaType& type)
{
    const bool isDvdMajor = type.majortype == MEDIATYPE_Audio || type.majortype == MEDIATYPE_MPEG2_PES ||
                            type.majortype == MEDIATYPE_DVD_ENCRYPTED_PACK;
    if (isDvdMajor && (type.subtype == MEDIASUBTYPE_DTS || type.subtype == MEDIASUBTYPE_DOLBY_AC3))
        return S_OK;
    const WAVEFORMATEX* format = type.Format<WAVEFORMATEX>();
    // The wave types of both tags: each is offered for its own kind of file.
    if (type.majortype == MEDIATYPE_Audio && format &&
        ((type.subtype == MEDIASUBTYPE_WAVE_DTS && format->wFormatTag == WAVE_FORMAT_DTS) ||
         (type.subtype == MEDIASUBTYPE_WAVE_DOLBY_AC3 && format->wFormatTag == WAVE_FORMAT_DOLBY_AC3)))
        return S_OK;
    return E_INVALIDARG;
}

AllocatorProperties CDTSAC3Stream::DecideBufferSize()
{
    std::lock_guard lock(m_lock);
    // `FillFrame` asks for the headers plus a whole chunk, even when the last chunk of the file is
    // shorter.
    return {.bufferCount = 1, .bufferSize = (m_layout ? m_layout->chunkSize : 0) + dvd::kWrappingBytes};
}

HRESULT CDTSAC3Stream::FillFrame(IMediaSample&, int64_t index, MutableByteSpan data, size_t& length)
{
    if (!m_layout)
        return S_FALSE;
    const GUID major = CurrentMediaType().majortype;
    const size_t header = dvd::HeaderBytes(major);
    if (data.size() < header + m_layout->chunkSize)
        return E_FAIL;
    // The last chunk of the file is delivered too, however short.
    const Result<size_t> read =
        m_file->ReadAt(index * int64_t(m_layout->chunkSize), data.subspan(header, m_layout->chunkSize));
    if (!read)
        return read.Code();
    // Nothing is left at this offset: the end of the stream, not an error.
    if (*read == 0)
        return S_FALSE;
    // The payload was read to its place behind the headers first, because they are written with
    // the number of bytes that really came.
    dvd::WriteHeaders(major, *read, m_layout->substreamId, data);
    length = header + *read;
    return S_OK;
}
