#include "filters/product/sources/CxImageSourceFilter.h"

namespace {

using namespace std::chrono_literals;

constexpr size_t kMostFrames = 900;
constexpr auto kDefaultDelay = 50ms;

/// What is wholly transparent becomes black, since the stream has no transparency.
void BlackenTransparentPixels(QImage& image)
{
    const std::span pixels(reinterpret_cast<QRgb*>(image.bits()), size_t(image.sizeInBytes()) / sizeof(QRgb));
    std::ranges::replace_if(
        pixels, [](QRgb pixel) { return qAlpha(pixel) == 0; }, 0);
}

} // namespace

HRESULT CCxImageSourceFilterPin::SetSource(SourceRecord record)
{
    auto reader = PictureReader::Open(record->pszFile);
    if (!reader)
        return reader.Code();
    std::optional<PictureReader::Picture> first = (*reader)->Next();
    if (!first)
        return VFW_E_INVALID_FILE_FORMAT;

    record->nKind = SourceKind::Player;
    Bind(std::move(record), first->image.size());
    m_reader = *std::move(reader);
    m_frames.clear();
    StoreFrame(*std::move(first));
    // A picture that could not be turned into a frame, for want of memory, opens nothing.
    if (m_frames.empty()) {
        m_reader = nullptr;
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

void CCxImageSourceFilterPin::StoreFrame(PictureReader::Picture picture)
{
    QImage image = std::move(picture.image);
    if (image.size() != FrameSize()) {
        // Centred: what a copy takes from outside the picture is black.
        image.convertTo(QImage::Format_ARGB32);
        image = image.scaled(FrameSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        const QSize margins = (FrameSize() - image.size()) / 2;
        image = image.copy({QPoint(-margins.width(), -margins.height()), FrameSize()});
    }
    image.convertTo(QImage::Format_ARGB32);
    if (image.isNull())
        return;
    BlackenTransparentPixels(image);
    m_frames.push_back({std::move(image).mirrored(), picture.delay > 0ms ? picture.delay : kDefaultDelay});
}

void CCxImageSourceFilterPin::LoadNextFrame()
{
    std::optional<PictureReader::Picture> picture = m_frames.size() < kMostFrames ? m_reader->Next() : std::nullopt;
    if (picture)
        StoreFrame(*std::move(picture));
    else
        m_reader = nullptr;
}

/// A sample leaves after its wait, so that wait is the time for which the frame before it stays on show.
std::chrono::milliseconds CCxImageSourceFilterPin::DelayBefore(size_t index) const
{
    if (m_frames.size() == 1)
        return FramePeriod(Record().fFrameRate);
    if (index > 0)
        return m_frames[index - 1].delay;
    return m_reader ? kDefaultDelay : m_frames.back().delay;
}

HRESULT CCxImageSourceFilterPin::OnThreadCreate()
{
    m_next = 0;
    m_streamClock = 0;
    return S_OK;
}

HRESULT CCxImageSourceFilterPin::FillBuffer(IMediaSample& sample)
{
    const auto begun = std::chrono::steady_clock::now();
    // One frame ahead, which tells a single picture from an animation and where the loop ends.
    while (m_reader && m_frames.size() < m_next + 2)
        LoadNextFrame();
    if (m_frames.empty())
        return E_UNEXPECTED;
    const size_t index = std::exchange(m_next, (m_next + 1) % m_frames.size());
    RETURN_IF_FAILED(CopyFrameRows(sample, ConstFrame::Packed(m_frames[index].pixels.constBits(), FrameSize())));

    const std::chrono::milliseconds delay = DelayBefore(index);
    const REFERENCE_TIME start = std::exchange(m_streamClock, m_streamClock + RefDuration(delay).count());
    sample.Properties().SetTime(start, m_streamClock);
    RequestEvent().Wait(begun + delay - std::chrono::steady_clock::now());
    return S_OK;
}
