/*
 * Sits between a video source and the next presenter, and blends the current subtitle into each
 * frame that carries a sample before passing it on. InitializeDevice must come first, as it sets
 * the video size and creates the subpicture queue. For a frame, the clock plus the next
 * presenter's delay gives the time, the queue gives the subpicture for it, and the result is
 * scaled into a scratch buffer and mixed in the frame's own pixel format. Along the way the
 * preview is told which area the subtitle covers. The clock and the disc timeline are guarded by
 * one mutex.
 */
#include "apps/orvid/frame/SourcePresenter.h"

#include "platform/graph/Seeking.h"
#include "preview/Preview.h"
#include "subtitles/subpic/MemSubPic.h"

namespace {

struct YuvContribution {
    int y, u, v, keep; ///< `keep` is the share of the picture left, in 1/256.
};

/// The contribution of one premultiplied pixel, in 1/256 of a level.
YuvContribution ContributionOf(uint32_t pixel)
{
    // The alpha byte is inverted: 0 is opaque, 255 fully transparent. Adding 1 above 127 stretches
    // it to 0..256, so that 255 keeps the picture exactly. Opaque white gives y = 16 * 256 + 220 *
    // 255 = 60196, which Mix turns into 235, the top of the video range; its u and v come out as
    // 128.
    const int b = int(pixel & 0xFF);
    const int g = int((pixel >> 8) & 0xFF);
    const int r = int((pixel >> 16) & 0xFF);
    const int keep = int(pixel >> 24) + (pixel >> 24 > 127 ? 1 : 0);
    const int cover = 256 - keep;
    return {16 * cover + 66 * r + 129 * g + 25 * b, 128 * cover - 38 * r - 74 * g + 112 * b,
            128 * cover + 112 * r - 94 * g - 18 * b, keep};
}

uint8_t Mix(int contribution, int keep, uint8_t old)
{
    // The 128 rounds to the nearest level. The clamp is needed because the bytes of a
    // premultiplied pixel may add up to slightly more than its cover.
    return uint8_t(std::clamp((contribution + keep * old + 128) >> 8, 0, 255));
}

void BlendPlanar(const ffmpeg::PictureView& picture, QRect area, const uint32_t* pixels, int pixelPitch, bool nv12)
{
    for (int y = area.top(); y <= area.bottom(); ++y) {
        uint8_t* luma = picture.planes[0] + ptrdiff_t(y) * picture.pitches[0];
        const uint32_t* row = pixels + ptrdiff_t(y - area.top()) * pixelPitch;
        for (int x = area.left(); x <= area.right(); ++x) {
            const YuvContribution c = ContributionOf(row[x - area.left()]);
            luma[x] = Mix(c.y, c.keep, luma[x]);
        }
    }
    // Each chroma sample takes the top left pixel of its square.
    const int firstX = (area.left() + 1) & ~1;
    const int firstY = (area.top() + 1) & ~1;
    for (int y = firstY; y <= area.bottom(); y += 2) {
        const uint32_t* row = pixels + ptrdiff_t(y - area.top()) * pixelPitch;
        for (int x = firstX; x <= area.right(); x += 2) {
            const YuvContribution c = ContributionOf(row[x - area.left()]);
            if (nv12) {
                // In NV12 the u and v bytes alternate, so for an even x the pair starts at byte x;
                // separate planes take x / 2.
                uint8_t* uv = picture.planes[1] + ptrdiff_t(y / 2) * picture.pitches[1] + x;
                uv[0] = Mix(c.u, c.keep, uv[0]);
                uv[1] = Mix(c.v, c.keep, uv[1]);
            } else {
                uint8_t* u = picture.planes[1] + ptrdiff_t(y / 2) * picture.pitches[1] + x / 2;
                uint8_t* v = picture.planes[2] + ptrdiff_t(y / 2) * picture.pitches[2] + x / 2;
                *u = Mix(c.u, c.keep, *u);
                *v = Mix(c.v, c.keep, *v);
            }
        }
    }
}

void BlendYuy2(const ffmpeg::PictureView& picture, QRect area, const uint32_t* pixels, int pixelPitch)
{
    for (int y = area.top(); y <= area.bottom(); ++y) {
        uint8_t* line = picture.planes[0] + ptrdiff_t(y) * picture.pitches[0];
        const uint32_t* row = pixels + ptrdiff_t(y - area.top()) * pixelPitch;
        for (int x = area.left(); x <= area.right(); ++x) {
            const YuvContribution c = ContributionOf(row[x - area.left()]);
            // Two pixels share four bytes: luma, u, luma, v. For x = 5 the pair starts at byte 8
            // and the luma is byte 10; the chroma is written by the even pixel alone, so it is not
            // blended twice.
            uint8_t* pair = line + (x & ~1) * 2;
            pair[(x & 1) * 2] = Mix(c.y, c.keep, pair[(x & 1) * 2]);
            if ((x & 1) == 0) {
                pair[1] = Mix(c.u, c.keep, pair[1]);
                pair[3] = Mix(c.v, c.keep, pair[3]);
            }
        }
    }
}

void BlendRgb32(const ffmpeg::PictureView& picture, QRect area, const uint32_t* pixels, int pixelPitch)
{
    for (int y = area.top(); y <= area.bottom(); ++y) {
        uint8_t* line = picture.planes[0] + ptrdiff_t(y) * picture.pitches[0];
        const uint32_t* row = pixels + ptrdiff_t(y - area.top()) * pixelPitch;
        for (int x = area.left(); x <= area.right(); ++x) {
            const uint32_t pixel = row[x - area.left()];
            const int keep = int(pixel >> 24) + (pixel >> 24 > 127 ? 1 : 0);
            uint8_t* target = line + ptrdiff_t(x) * 4;
            // The colour is already premultiplied and just needs the scale of 256 that Mix
            // expects. The fourth byte of the target stays as it was.
            for (int channel = 0; channel < 3; ++channel)
                target[channel] = Mix(int((pixel >> (8 * channel)) & 0xFF) << 8, keep, target[channel]);
        }
    }
}

} // namespace

void BlendSubPixels(const ffmpeg::PictureView& picture, QPoint at, QSize size, const uint32_t* pixels)
{
    const QRect area = QRect(at, size) & QRect(QPoint(), picture.size);
    if (area.isEmpty())
        return;
    // Clipping at the left or top must skip the same pixels in the source. A block 100 wide at
    // (-10, -4) starts 4 * 100 + 10 = 410 pixels in, while its pitch remains the unclipped width.
    const ptrdiff_t skip = ptrdiff_t(area.top() - at.y()) * size.width() + (area.left() - at.x());
    const uint32_t* first = pixels + skip;
    // A picture in another format passes without a subtitle.
    switch (picture.format) {
    case AV_PIX_FMT_YUV420P:
        BlendPlanar(picture, area, first, size.width(), false);
        break;
    case AV_PIX_FMT_NV12:
        BlendPlanar(picture, area, first, size.width(), true);
        break;
    case AV_PIX_FMT_YUYV422:
        BlendYuy2(picture, area, first, size.width());
        break;
    case AV_PIX_FMT_BGRA:
    case AV_PIX_FMT_BGR0:
        BlendRgb32(picture, area, first, size.width());
        break;
    default:
        break;
    }
}

CSourcePresenter::CSourcePresenter(ComPtr<IVMRSurfaceAllocator9> next, uintptr_t nextId)
    : ISubPicAllocatorPresenterImpl({}), m_next(std::move(next)), m_nextId(nextId)
{}

// The casts matter: with several bases, each interface has its own address within the object.
void* CSourcePresenter::NonDelegatingQueryInterface(const IID& iid)
{
    if (iid == IVMRSurfaceAllocator9::kIid)
        return static_cast<IVMRSurfaceAllocator9*>(this);
    if (iid == IVMRImagePresenter9::kIid)
        return static_cast<IVMRImagePresenter9*>(this);
    return ISubPicAllocatorPresenterImpl::NonDelegatingQueryInterface(iid);
}

HRESULT CSourcePresenter::InitializeDevice(uintptr_t, const ffmpeg::PictureFormat& format)
{
    SetVideoSize(format.size, format.aspect.isEmpty() ? format.size : format.aspect);
    if (format.frameTime > 0)
        SetFPS(double(kUnitsPerSecond) / double(format.frameTime));
    // The queue is replaced just when the size changes, so a restart with the same format keeps
    // it.
    if (format.size != m_allocatorSize) {
        // The queue renders on demand: a threaded one would freeze moving and fading karaoke text.
        CreateSubPicQueue(*MakeCom<CMemSubPicAllocator>(format.size), 0);
        m_allocatorSize = format.size;
    }
    // The next presenter is addressed by its own id; the id passed in belongs to this one.
    return m_next->InitializeDevice(m_nextId, format);
}

CSourcePresenter::~CSourcePresenter()
{
    // The area is shared with the preview and outlives this object, so it is cleared here as well
    // as in TerminateDevice; otherwise the preview would go on avoiding a subtitle that is gone.
    SetShownSubtitleArea({}, {});
}

HRESULT CSourcePresenter::TerminateDevice(uintptr_t)
{
    SetShownSubtitleArea({}, {});
    return m_next->TerminateDevice(m_nextId);
}

HRESULT CSourcePresenter::PresentImage(uintptr_t, const VideoFrame& frame)
{
    // The blend writes into the frame itself, so it has to happen before the frame is handed on.
    if (frame.sample)
        DrawSubtitle(frame);
    return m_next->PresentImage(m_nextId, frame);
}

void CSourcePresenter::SetClock(IMediaSeeking* seeking)
{
    // DrawSubtitle asks the clock under this same lock, so once SetClock returns, no call on the
    // former clock is still running. Clearing the clock drops the disc timeline too.
    const std::lock_guard lock(m_clockMutex);
    m_clock = seeking;
    if (!seeking)
        m_domains = nullptr;
}

void CSourcePresenter::SetDiscDomains(ComPtr<IDvdDomainTimeline> domains)
{
    const std::lock_guard lock(m_clockMutex);
    m_domains = std::move(domains);
}

bool CSourcePresenter::TakesSubtitle(const VideoFrame& frame, REFERENCE_TIME now)
{
    // The pointer is copied under the lock and asked outside it, so a slow answer does not hold up
    // the setters. Without a timeline every frame takes subtitles; with one, just those of the
    // title domain. The frame must have a sample.
    ComPtr<IDvdDomainTimeline> domains;
    {
        const std::lock_guard lock(m_clockMutex);
        domains = m_domains;
    }
    return !domains || domains->DomainAt(frame.sample->Properties().start.value_or(now)) == DvdDomain::Title;
}

void CSourcePresenter::DrawSubtitle(const VideoFrame& frame)
{
    // Each early way out before the lookup clears the shown area, so that the last subtitle's
    // place does not linger.
    const ComPtr<ISubPicQueue> queue = SubPicQueue();
    if (!queue) {
        SetShownSubtitleArea({}, {});
        return;
    }
    REFERENCE_TIME now = 0;
    {
        const std::lock_guard lock(m_clockMutex);
        const Result<REFERENCE_TIME> position = m_clock ? m_clock->GetCurrentPosition() : Failure{E_UNEXPECTED};
        if (!position) {
            SetShownSubtitleArea({}, {});
            return;
        }
        // The subtitle is seen with the picture, which is handed over before its time.
        now = *position + std::max<REFERENCE_TIME>(m_next->GetPresentationDelay(m_nextId), 0);
    }
    SetTime(now);
    if (!TakesSubtitle(frame, now)) {
        SetShownSubtitleArea({}, {});
        return;
    }
    const ffmpeg::PictureView view = frame.View();
    const ComPtr<ISubPic> picture =
        queue->LookupSubPic(now - REFERENCE_TIME(GetSubtitleDelay()) * kUnitsPerMillisecond);
    const auto rects = picture ? picture->GetBlitRects(view.size) : std::nullopt;
    const QRect shown = rects ? rects->destination & QRect(QPoint(), view.size) : QRect();
    // Whatever the preview draws over the film keeps clear of its subtitle.
    SetShownSubtitleArea(shown.isEmpty()
                             ? QRectF()
                             : QRectF(double(shown.x()) / view.size.width(), double(shown.y()) / view.size.height(),
                                      double(shown.width()) / view.size.width(),
                                      double(shown.height()) / view.size.height()),
                         view.size);
    if (!rects || rects->destination.isEmpty())
        return;
    // The memory subpicture keeps its pixels premultiplied, with transparency in the alpha byte, which is what the
    // blend takes; it is read as it is, and scaled by nearest neighbour where the video's size is not its own.
    const auto* source = static_cast<const uint32_t*>(picture->GetDeviceObject());
    const int sourcePitch = picture->GetMaxSize().width();
    const QRect from = rects->source & QRect(QPoint(), picture->GetMaxSize());
    // Left unclipped so that the scaling stays true at the edges; BlendSubPixels cuts off what
    // lies outside the picture.
    const QRect to = rects->destination;
    if (!source || from.isEmpty())
        return;
    m_scratch.resize(size_t(to.width()) * to.height());
    for (int y = 0; y < to.height(); ++y) {
        // Multiplied before dividing, to pick the source row in whole numbers: from 480 rows to
        // 960, target row 5 reads source row 2.
        const uint32_t* row = source + ptrdiff_t(from.top() + y * from.height() / to.height()) * sourcePitch;
        for (int x = 0; x < to.width(); ++x)
            m_scratch[size_t(y) * to.width() + x] = row[from.left() + x * from.width() / to.width()];
    }
    BlendSubPixels(view, to.topLeft(), to.size(), m_scratch.data());
}
