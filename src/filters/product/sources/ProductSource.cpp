#include "filters/product/sources/ProductSource.h"

#include "util/MediaTypes.h"

namespace {

constexpr int kBufferCount = 2;
/// Keeps the pitch and the size of a sample far from overflowing.
constexpr int kWidestOutput = 1 << 16;

const BITMAPINFOHEADER& BitmapOf(const CMediaType& type)
{
    return type.Format<VIDEOINFOHEADER>()->bmiHeader;
}

size_t SampleBytes(const BITMAPINFOHEADER& bitmap)
{
    return size_t(bitmap.biWidth) * kFramePixelBytes * size_t(std::abs(bitmap.biHeight));
}

} // namespace

void CProductSourcePin::Bind(SourceRecord record, QSize frameSize, const GUID& subtype)
{
    m_record = std::move(record);
    m_frameSize = frameSize;
    m_subtype = subtype;
}

std::vector<CMediaType> CProductSourcePin::EnumMediaTypes()
{
    if (!m_record)
        return {};
    const float rate = m_record->fFrameRate;
    const RECT whole{0, 0, m_frameSize.width(), m_frameSize.height()};
    VIDEOINFOHEADER format{
        .rcSource = whole,
        .rcTarget = whole,
        .AvgTimePerFrame = rate >= 1 ? REFERENCE_TIME(double(kUnitsPerSecond) / rate) : kUnitsPerSecond,
        .bmiHeader = RgbBitmapHeader(m_frameSize),
    };
    format.bmiHeader.biXPelsPerMeter = m_frameSize.width();
    format.bmiHeader.biYPelsPerMeter = m_frameSize.height();

    CMediaType type{MEDIATYPE_Video, m_subtype};
    type.SetFormat(format);
    type.SetSampleSize(format.bmiHeader.biSizeImage);
    NormalizeVideoFormatBlock(type);
    return {type};
}

HRESULT CProductSourcePin::CheckMediaType(const CMediaType& type)
{
    if (!m_record || type.majortype != MEDIATYPE_Video || !type.Format<VIDEOINFOHEADER>())
        return E_FAIL;
    const BITMAPINFOHEADER& bitmap = BitmapOf(type);
    const bool fits = bitmap.biBitCount == 32 && bitmap.biWidth >= m_frameSize.width() &&
                      bitmap.biWidth <= kWidestOutput && std::abs(int64_t(bitmap.biHeight)) == m_frameSize.height();
    return fits ? S_OK : E_FAIL;
}

AllocatorProperties CProductSourcePin::DecideBufferSize()
{
    return {kBufferCount, SampleBytes(BitmapOf(CurrentMediaType()))};
}

HRESULT CProductSourcePin::CopyFrameRows(IMediaSample& sample, ConstFrame frame)
{
    // A type that the frame does not fit is refused: the sample goes on in the connected one, and so does the stream.
    if (std::optional<CMediaType>& changed = sample.Properties().mediaType) {
        if (CheckMediaType(*changed) == S_OK)
            RETURN_IF_FAILED(SetMediaType(*changed));
        else
            changed.reset();
    }

    const BITMAPINFOHEADER& bitmap = BitmapOf(CurrentMediaType());
    const Plane output{sample.Resize(SampleBytes(bitmap)).data(), bitmap.biWidth * kFramePixelBytes};
    const ConstPlane rows = bitmap.biHeight < 0 ? frame.RowsFromTop() : frame.Rows();
    for (int y = 0; y < frame.height; ++y)
        std::copy_n(rows.Row(y), frame.width * kFramePixelBytes, output.Row(y));
    sample.Properties().syncPoint = true;
    return S_OK;
}

HRESULT CTimerPacedSourcePin::SetSource(SourceRecord record)
{
    const QSize size(record->nWidth, record->nHeight);
    if (size.isEmpty())
        return E_INVALIDARG;
    Bind(std::move(record), size);
    m_frame.assign(RgbBitmapHeader(size).biSizeImage, 0);
    return S_OK;
}

HRESULT CTimerPacedSourcePin::OnThreadCreate()
{
    if (const std::optional<REFERENCE_TIME> grid = TickGrid())
        m_timer.StartOnGrid(FramePeriod(Record().fFrameRate), *grid);
    else
        m_timer.Start(FramePeriod(Record().fFrameRate));
    return S_OK;
}

HRESULT CTimerPacedSourcePin::FillBuffer(IMediaSample& sample)
{
    // The tick comes first, so that a frame leaves as soon as it is drawn, with the newest pictures in it.
    // A wait that the stream's stop or pause ended has no tick to draw for: nothing goes out then.
    const Frame frame = Frame::Packed(m_frame.data(), FrameSize());
    if (DrawDueFrame(frame)) {
        RETURN_IF_FAILED(CopyFrameRows(sample, frame));
        m_due = DueBetweenTicks();
        return S_OK;
    }
    if (!m_timer.WaitForTick(RequestEvent()))
        return S_OK;
    DrawFrame(frame, m_timer.Tick());
    RETURN_IF_FAILED(CopyFrameRows(sample, frame));
    m_due = DueBetweenTicks();
    return S_OK;
}

bool CTimerPacedSourcePin::DrawDueFrame(Frame frame)
{
    const std::optional<REFERENCE_TIME> due = std::exchange(m_due, std::nullopt);
    if (!due || *due >= m_timer.Tick() + m_timer.Period())
        return false;
    const REFERENCE_TIME early = *due - SteadyTime();
    if (early > 0 && RequestEvent().Wait(RefDuration(early)))
        return false;
    return DrawBetweenTicks(frame);
}
