#include "filters/product/sources/SlideTransitionSourceFilter.h"

#include "content/Packages.h"
#include "content/ProductContext.h"
#include "platform/base/File.h"
#include "platform/base/Paths.h"

#include <cmath>
#include <numbers>

namespace {

using namespace std::chrono_literals;

constexpr size_t kMostFrames = 900;
/// Decoded frames of an animation kept at the output size; the rest are decoded again as the loop reaches them.
constexpr size_t kKeptFrames = 32;
constexpr auto kDefaultDelay = 50ms;
constexpr int64_t kFramesBeforeRelease = 3;
constexpr int kTransitionChoices = 28;
constexpr int kEasings = 4;
/// Of the mask: above it a pixel is still wholly covered, and 255 levels later wholly uncovered.
constexpr int kWipeEdge = 191;
constexpr int kWipeReach = 510;
constexpr float kSpeedPerFrameRate = 1.25f / 15;

RandomGenerator& Random()
{
    return RandomGenerator::Shared();
}

float KneeCurve(float p, float k)
{
    if (k > 0 && k < 1)
        return p < k ? p * (1 - k) / k : (1 - k) + k * (p - k) / (1 - k);
    return std::atan(k * p) * 2 / std::numbers::pi_v<float>;
}

/// A picture with transparency laid on black, opaque, the bottom row first.
QImage Flattened(QImage picture)
{
    picture = std::move(picture).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    picture.convertTo(QImage::Format_RGB32);
    return std::move(picture).mirrored();
}

} // namespace

std::atomic<SlideHold>& SlideTransitionHold()
{
    static std::atomic<SlideHold> hold = SlideHold::Released;
    return hold;
}

float EaseSlideMovement(SlideEasing easing, float p)
{
    switch (easing) {
    case SlideEasing::FastStart:
        return KneeCurve(p, 0.35f);
    case SlideEasing::Steep:
        return KneeCurve(p, 9);
    case SlideEasing::Sine:
        return std::sin(p * std::numbers::pi_v<float> / 2);
    case SlideEasing::Linear:
        break;
    }
    return p;
}

QRect CropToOutputAspect(QSize picture, QSize output)
{
    const uint64_t w = uint64_t(picture.width());
    const uint64_t h = uint64_t(picture.height());
    const uint64_t wo = uint64_t(output.width());
    const uint64_t ho = uint64_t(output.height());
    if (wo == 0 || ho == 0)
        return {QPoint(), picture};
    if (h * wo < w * ho) {
        const uint64_t kept = h * wo / ho;
        return {int((w - kept) / 2), 0, int(kept), int(h)};
    }
    if (w * ho < h * wo) {
        const uint64_t kept = w * ho / wo;
        return {0, int((h - kept) / 2), int(w), int(kept)};
    }
    return {QPoint(), picture};
}

// Sources

HRESULT CSlideTransitionSourceFilterPin::SetSource(SourceRecord record)
{
    if (!record)
        return E_POINTER;
    std::lock_guard lock(m_lock);
    const bool slideLayer = record->nKind == SourceKind::Slide;
    // What the layer showed last is where a drawn transition starts from.
    const Bytes shown = m_output;

    FreePicture();
    m_source = record;
    m_streamClock = 0;
    m_delivered = 0;
    m_due = std::chrono::steady_clock::now();
    m_transitionStart = 0;
    m_wipe = (Random().Next() & 1) != 0;
    record->nChangePending = 0;

    if (m_size.isEmpty()) {
        m_size = QSize(record->nWidth, record->nHeight);
        if (m_size.isEmpty() || m_size.width() > VCamConfig::kLargest.width() * 4 ||
            m_size.height() > VCamConfig::kLargest.height() * 4)
            return E_INVALIDARG;
        const bool masked = !slideLayer && !record->pszMaskFile.isEmpty();
        Bind(record, m_size, masked ? MEDIASUBTYPE_ARGB32 : MEDIASUBTYPE_RGB32);
        m_alpha.assign(size_t(m_size.width()) * size_t(m_size.height()), 0);
        m_output.assign(m_alpha.size() * 4, 0);
        m_drawer =
            std::make_unique<SlideTransitionDrawer>(m_size, std::max(1.0f, kSpeedPerFrameRate * record->fFrameRate));
    }

    m_currentPath = record->pszFile;
    if (slideLayer || record->frozenFrame.Get().pixels.empty())
        LoadSlidePicture();

    if (!slideLayer && !record->pszMaskFile.isEmpty()) {
        LoadTransitionMask();
    } else if (slideLayer) {
        m_easing = SlideEasing(Random().Next() % kEasings);
        const bool moving = Product().Preview.imageMoving && m_frameCount < 2;
        int transition = moving ? Random().Next() % kTransitionChoices : kStillSlide;
        if (const std::optional<int> fixed = std::exchange(m_fixedTransition, std::nullopt)) {
            transition = *fixed;
            m_easing = SlideEasing::Linear;
        }
        record->nTransition = transition;
        m_drawer->Begin(transition, shown.empty() ? ConstFrame() : ConstFrame::Packed(shown.data(), m_size), Random());
    }
    if (record->nKind == SourceKind::SlideMask)
        SlideTransitionHold() = SlideHold::Held;
    m_previousPath = m_currentPath;
    return S_OK;
}

void CSlideTransitionSourceFilterPin::FreePicture()
{
    m_frames.clear();
    m_frameCount = 0;
    m_animation = nullptr;
    m_streamed = {};
    m_streamedIndex = SIZE_MAX;
    m_mask.clear();
    m_masked = false;
}

QString CSlideTransitionSourceFilterPin::OpenPackedSlide(const QString& path)
{
    m_package = nullptr;
    if (!HasPackageExtension(path))
        return path;
    // Only the first kilobyte is scrambled; the inner extension says what the picture is.
    const QString inner = path.left(path.size() - 4);
    if (FindMemoryFile(inner))
        return inner;
    Result<Bytes> contents = ReadPackage(path);
    if (!contents)
        return path;
    auto registered = CMemoryFile::Register(inner, MakeFileFromBytes(*std::move(contents)));
    if (!registered)
        return path;
    m_package = *std::move(registered);
    return inner;
}

void CSlideTransitionSourceFilterPin::LoadSlidePicture()
{
    const QString path = OpenPackedSlide(m_currentPath);
    if (GetImageFormatFromExt(path) == ImageFormat::Unknown)
        return;
    auto reader = PictureReader::Open(path);
    if (!reader)
        return;
    std::optional<PictureReader::Picture> first = (*reader)->Next();
    if (!first)
        return;
    const QRect cropped = CropToOutputAspect(first->image.size(), m_size);
    m_source->nImageWidth = cropped.width();
    m_source->nImageHeight = cropped.height();
    std::optional<SlideFrame> frame = PrepareFrame(std::move(first->image), first->delay);
    if (!frame)
        return;
    m_frames.push_back(*std::move(frame));
    // An animation is known by its second frame; its length, once the loop has been through it.
    m_animation = *std::move(reader);
    m_animationNext = 1;
    m_frameCount = 1;
    if (AnimationFrame(1))
        m_frameCount = kMostFrames;
    else
        m_animation = nullptr;
}

std::optional<CSlideTransitionSourceFilterPin::SlideFrame>
CSlideTransitionSourceFilterPin::PrepareFrame(QImage picture, std::chrono::milliseconds delay) const
{
    picture = picture.copy(CropToOutputAspect(picture.size(), m_size));
    if (picture.isNull())
        return std::nullopt;
    // Near the output's aspect the picture is stretched over it; otherwise it keeps its own.
    const double outputAspect = double(m_size.width()) / m_size.height();
    const double aspect = double(picture.width()) / picture.height();
    const QSize target = aspect > 0.8 * outputAspect && aspect < 1.2 * outputAspect ? m_size : picture.size();
    QSize fitted;
    if (int64_t(m_size.width()) * target.height() > int64_t(m_size.height()) * target.width())
        fitted = {int(int64_t(m_size.height()) * target.width() / target.height()), m_size.height()};
    else
        fitted = {m_size.width(), int(int64_t(m_size.width()) * target.height() / target.width())};
    fitted = fitted.expandedTo({1, 1});
    if (picture.size() != fitted)
        picture = picture.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    picture = Flattened(std::move(picture));
    if (picture.isNull())
        return std::nullopt;

    SlideFrame frame{Bytes(size_t(m_size.width()) * size_t(m_size.height()) * 4, 0), delay};
    const int top = (m_size.height() - fitted.height()) / 2;
    const int left = (m_size.width() - fitted.width()) / 2;
    const size_t stride = size_t(m_size.width()) * 4;
    for (int y = 0; y < fitted.height(); ++y) {
        const auto* row = picture.constScanLine(y);
        uint8_t* out = frame.pixels.data() + size_t(top + y) * stride + size_t(left) * 4;
        std::copy_n(row, size_t(fitted.width()) * 4, out);
        for (int x = 0; x < fitted.width(); ++x)
            out[size_t(x) * 4 + 3] = 255;
    }
    return frame;
}

const CSlideTransitionSourceFilterPin::SlideFrame* CSlideTransitionSourceFilterPin::AnimationFrame(size_t n)
{
    if (n < m_frames.size())
        return &m_frames[n];
    if (n == m_streamedIndex)
        return &m_streamed;
    if (m_animationNext > n) {
        // Round again: decode from the start, past the frames that are kept.
        auto reader = PictureReader::Open(OpenPackedSlide(m_currentPath));
        if (!reader)
            return nullptr;
        m_animation = *std::move(reader);
        m_animationNext = 0;
    }
    while (m_animation && m_animationNext <= n && m_animationNext < kMostFrames) {
        std::optional<PictureReader::Picture> picture = m_animation->Next();
        if (!picture) {
            m_animation = nullptr;
            break;
        }
        const size_t index = m_animationNext++;
        if (index < m_frames.size())
            continue;
        std::optional<SlideFrame> frame = PrepareFrame(std::move(picture->image), picture->delay);
        if (!frame)
            return nullptr;
        if (index < kKeptFrames) {
            m_frames.push_back(*std::move(frame));
        } else {
            m_streamed = *std::move(frame);
            m_streamedIndex = index;
        }
        if (index == n)
            return index < kKeptFrames ? &m_frames[index] : &m_streamed;
    }
    return nullptr;
}

void CSlideTransitionSourceFilterPin::LoadTransitionMask()
{
    const QString& path = m_source->pszMaskFile;
    if (GetImageFormatFromExt(path) == ImageFormat::Unknown)
        return;
    m_masked = true;
    auto reader = PictureReader::Open(path);
    std::optional<PictureReader::Picture> picture = reader ? (*reader)->Next() : std::nullopt;
    if (!picture)
        return; // A mask that cannot be read fades instead.
    QImage grey = picture->image.convertToFormat(QImage::Format_RGB32);
    if (grey.size() != m_size)
        grey = grey.scaled(m_size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    grey = std::move(grey).mirrored();
    if (grey.size() != m_size)
        return;
    m_mask.resize(size_t(m_size.width()) * size_t(m_size.height()));
    for (int y = 0; y < m_size.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(grey.constScanLine(y));
        uint8_t* out = m_mask.data() + size_t(y) * size_t(m_size.width());
        for (int x = 0; x < m_size.width(); ++x)
            out[x] = uint8_t((qRed(row[x]) * 306 + qGreen(row[x]) * 601 + qBlue(row[x]) * 117) >> 10);
    }
}

// Streaming

HRESULT CSlideTransitionSourceFilterPin::OnThreadCreate()
{
    return S_OK;
}

std::chrono::milliseconds CSlideTransitionSourceFilterPin::FramePeriodOfRecord() const
{
    const float rate = m_source->fFrameRate;
    return rate >= 1 ? std::chrono::milliseconds(int64_t(1000 / rate)) : 1000ms;
}

HRESULT CSlideTransitionSourceFilterPin::FillBuffer(IMediaSample& sample)
{
    std::chrono::milliseconds delay{0};
    std::chrono::nanoseconds wait{0};
    {
        std::lock_guard lock(m_lock);
        if (!m_source)
            return E_UNEXPECTED;
        FramePixels frozen;
        const SlideFrame* frame = nullptr;
        if (m_frameCount == 1) {
            frame = &m_frames.front();
            delay = FramePeriodOfRecord();
        } else if (m_frameCount > 1) {
            const size_t n = size_t(m_delivered) % m_frameCount;
            frame = AnimationFrame(n);
            if (!frame && !m_animation && n > 0) {
                // The animation ended before: its length is now known.
                m_frameCount = std::max<size_t>(n, 1);
                frame = AnimationFrame(size_t(m_delivered) % m_frameCount);
            }
            delay = frame && frame->delay > 0ms ? frame->delay : kDefaultDelay;
        } else if (frozen = m_source->frozenFrame.Get(); frozen.size == m_size && !frozen.pixels.empty()) {
            delay = FramePeriodOfRecord();
        } else {
            // Nothing to show: the layer goes on with what it showed last, at the frame rate, so that the hold ends.
            delay = FramePeriodOfRecord();
        }

        const float t = float(m_streamClock / 10'000);
        m_streamClock += delay.count() * 10'000;
        UpdateMoveProgress(t);
        if (frame && !frame->pixels.empty())
            DrawSlideFrame(Frame::Packed(const_cast<uint8_t*>(frame->pixels.data()), m_size));
        else if (!frozen.pixels.empty())
            DrawSlideFrame(Frame::Packed(frozen.pixels.data(), m_size));
        ApplyMaskAlpha(t);
        RETURN_IF_FAILED(CopyFrameRows(sample, Frame::Packed(m_output.data(), m_size)));
        sample.Properties().start.reset();
        sample.Properties().stop.reset();

        ++m_delivered;
        if (SlideTransitionHold() == SlideHold::Held && m_source->nKind == SourceKind::Slide &&
            m_delivered == kFramesBeforeRelease)
            SlideTransitionHold() =
                m_source->nTransition <= kStillSlide ? SlideHold::Released : SlideHold::ReleasedAfterDrawing;
        m_source->fProgress = m_progress;
        // Frames are due at the steady times that their delays add up to, so that a fade lasts as long as it says
        // however long each frame took to make.
        const auto now = std::chrono::steady_clock::now();
        m_due = std::max(m_due + delay, now);
        wait = m_due - now;
    }
    if (wait > 0ns)
        RequestEvent().Wait(wait);
    return S_OK;
}

void CSlideTransitionSourceFilterPin::UpdateMoveProgress(float t)
{
    if (m_masked)
        return;
    if (!Product().Preview.imageMoving || m_frameCount >= 2 || m_source->fMoveTime <= 0) {
        m_progress = 1;
        return;
    }
    const float p = std::clamp((t - m_transitionStart) / m_source->fMoveTime, 0.0f, 1.0f);
    m_progress = std::min(1.0f, 1.1f * EaseSlideMovement(m_easing, p));
}

void CSlideTransitionSourceFilterPin::DrawSlideFrame(ConstFrame source)
{
    if (m_source->nKind == SourceKind::Slide && IsDrawnTransition(m_source->nTransition)) {
        if (const std::optional<ConstFrame> drawn = m_drawer->Draw(m_progress, source))
            source = *drawn;
    }
    std::copy_n(source.pixels, m_output.size(), m_output.data());
}

void CSlideTransitionSourceFilterPin::ApplyMaskAlpha(float t)
{
    if (!m_masked)
        return;
    if (SlideTransitionHold() == SlideHold::Held) {
        m_transitionStart = t;
        std::ranges::fill(m_alpha, 255);
    } else {
        const float elapsed = t - m_transitionStart;
        const float fade = m_source->fFadeTime;
        if (elapsed >= fade) {
            std::ranges::fill(m_alpha, 0);
        } else if (m_wipe && !m_mask.empty()) {
            const int tau = int(elapsed * kWipeReach / fade);
            for (size_t i = 0; i < m_alpha.size(); ++i) {
                const int c = tau - m_mask[i];
                m_alpha[i] = uint8_t(c < kWipeEdge ? 255 : c <= 255 ? 255 - c : 0);
            }
        } else {
            std::ranges::fill(m_alpha, uint8_t(255 * std::clamp(1 - elapsed / fade, 0.0f, 1.0f)));
        }
    }
    // The alpha plane lies on the frame's rows, so it follows them into a sample of either order.
    for (size_t i = 0; i < m_alpha.size(); ++i)
        m_output[i * 4 + 3] = m_alpha[i];
}

void CSlideTransitionSourceFilterPin::FixNextTransition(int id)
{
    std::lock_guard lock(m_lock);
    m_fixedTransition = id;
}

int CSlideTransitionSourceFilterPin::FrameCount() const
{
    std::lock_guard lock(m_lock);
    return int(m_frameCount);
}
