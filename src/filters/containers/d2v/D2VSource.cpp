/*
 * Serves a D2V project as a stream of uncompressed YUY2 pictures. Open parses the project, opens
 * the files it names and hands both to a decoder, whose index gives the frame duration and the
 * stream length. FillFrame then decodes a frame by number into the scratch buffer m_frame and
 * copies its rows into the sample, fitting them to the row length of the negotiated type. The
 * decoder stays null until Open has passed its last check, and the methods that use it test for
 * that.
 */
#include "filters/containers/d2v/D2VSource.h"

#include "platform/graph/MediaGuids.h"
#include "util/MediaTypes.h"

#include <QFileInfo>

namespace {

constexpr int kOutputBits = 16;
/// Frames per 1000 s, in 100 ns units.
constexpr int64_t kRateUnits = 10'000'000'000;
constexpr int64_t kProjectLimit = int64_t(256) << 20;
/// Lateness beyond this is not made up by skipping.
constexpr REFERENCE_TIME kMaxSkippedLateness = 100'000'000;

} // namespace

CD2VStream::~CD2VStream()
{
    std::lock_guard lock(m_lock);
    m_decoder.reset();
}

HRESULT CD2VStream::Open(const QString& path)
{
    const Result<Bytes> text = ReadWholeFile(path, kProjectLimit);
    if (!text)
        return text.Error().code == E_OUTOFMEMORY ? E_OUTOFMEMORY : E_FAIL;
    std::optional<d2v::Project> project = d2v::ReadProject(*text, QFileInfo(path).absolutePath());
    if (!project)
        return E_FAIL;
    std::vector<std::shared_ptr<ReadableFile>> files;
    for (const QString& name : project->files) {
        Result<std::shared_ptr<ReadableFile>> file = OpenFileForReading(name);
        if (!file)
            return E_FAIL;
        files.push_back(*std::move(file));
    }
    auto decoder = std::make_unique<d2v::CD2VDecoder>();
    if (!decoder->Open(*std::move(project), std::move(files)))
        return E_FAIL;
    const d2v::Project& index = decoder->Index();
    // The rate counts frames per 1000 s, so 25000 gives 10,000,000,000 / 25000 = 400,000 units, or
    // 40 ms. An index without frames ends in a duration of zero and is refused below.
    const REFERENCE_TIME sampleDuration = kRateUnits / index.frameRate;
    const REFERENCE_TIME duration = REFERENCE_TIME(index.frames.size()) * sampleDuration;
    if (sampleDuration <= 0 || duration <= 0)
        return E_FAIL;
    // Twice the picture, as the frame buffer of a packed picture with wider rows may need.
    m_frame.resize(decoder->OutputRowBytes() * size_t(decoder->OutputHeight()) * 2);
    m_decoder = std::move(decoder);
    SetTiming(sampleDuration, duration);
    return S_OK;
}

std::vector<CMediaType> CD2VStream::EnumMediaTypes()
{
    std::lock_guard lock(m_lock);
    if (!m_decoder)
        return {};
    const int width = m_decoder->OutputWidth();
    const int height = m_decoder->OutputHeight();
    const uint32_t imageSize = uint32_t(width * height * kOutputBits / 8);
    VIDEOINFOHEADER info{.AvgTimePerFrame = SampleDuration()};
    info.bmiHeader = {.biWidth = width,
                      .biHeight = height,
                      .biPlanes = 1,
                      .biBitCount = kOutputBits,
                      .biCompression = FourCC("YUY2"),
                      .biSizeImage = imageSize};
    CMediaType type{.majortype = MEDIATYPE_Video, .subtype = MEDIASUBTYPE_YUY2};
    type.SetFormat(info);
    type.bTemporalCompression = false;
    type.SetSampleSize(imageSize);
    return {type};
}

HRESULT CD2VStream::CheckMediaType(const CMediaType& type)
{
    return type.majortype == MEDIATYPE_Video && type.subtype == MEDIASUBTYPE_YUY2 && type.Format<VIDEOINFOHEADER>()
               ? S_OK
               : E_INVALIDARG;
}

HRESULT CD2VStream::SetMediaType(const CMediaType& type)
{
    if (m_decoder && type.subtype != MEDIASUBTYPE_YUY2)
        return E_FAIL;
    return CBaseStream::SetMediaType(type);
}

AllocatorProperties CD2VStream::DecideBufferSize()
{
    // The negotiated width may exceed the picture's, and a negative height marks top-down rows,
    // hence the absolute value; it is widened first because the lowest 32-bit value has no
    // positive counterpart.
    const BITMAPINFOHEADER* bitmap = PictureBitmapHeader(CurrentMediaType());
    if (!bitmap || bitmap->biWidth <= 0)
        return {};
    return {.bufferCount = 1,
            .bufferSize =
                size_t(bitmap->biWidth) * size_t(std::abs(int64_t(bitmap->biHeight))) * bitmap->biBitCount / 8};
}

HRESULT CD2VStream::Notify(const Quality& quality)
{
    // Only whole frames are skipped: at 400,000 units a frame, a lateness of 1,000,000 skips 2
    // frames, or 800,000 units.
    if (quality.late >= 1 && quality.late < kMaxSkippedLateness) {
        std::lock_guard lock(m_lock);
        if (SampleDuration() > 0)
            SkipAhead(quality.late / SampleDuration() * SampleDuration());
    }
    return S_OK;
}

HRESULT CD2VStream::FillFrame(IMediaSample& sample, int64_t index, MutableByteSpan data, size_t& length)
{
    if (!m_decoder)
        return S_FALSE;
    // A sample may bring a new type with it, which must be adopted before the header below is
    // read, since that header sets the target's row length.
    if (const std::optional<CMediaType>& changed = sample.Properties().mediaType)
        SetMediaType(*changed);
    const BITMAPINFOHEADER* bitmap = PictureBitmapHeader(CurrentMediaType());
    if (!bitmap || bitmap->biWidth <= 0 || bitmap->biBitCount == 0 || index < 0 || index > UINT32_MAX)
        return S_FALSE;
    const ptrdiff_t sourceRow = ptrdiff_t(m_decoder->OutputRowBytes());
    if (!m_decoder->GetFrame(uint32_t(index), m_frame.data(), sourceRow))
        return S_FALSE;
    const ptrdiff_t targetRow = ptrdiff_t(bitmap->biWidth) * bitmap->biBitCount / 8;
    const int rows = int(std::min<int64_t>(std::abs(int64_t(bitmap->biHeight)), m_decoder->OutputHeight()));
    if (int64_t(data.size()) < targetRow * rows)
        return E_FAIL;
    // With a picture 720 wide and a target 768 wide, rows of 1440 bytes go into rows of 1536, and
    // the last 96 bytes of each are left as they were.
    const size_t bytes = size_t(std::min(sourceRow, targetRow));
    for (int row = 0; row < rows; ++row)
        std::memcpy(data.data() + row * targetRow, m_frame.data() + row * sourceRow, bytes);
    length = size_t(targetRow * rows);
    return S_OK;
}
