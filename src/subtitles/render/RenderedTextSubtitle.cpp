#include "subtitles/render/RenderedTextSubtitle.h"

#include "subtitles/render/SubtitleBuilder.h"

#include <QFileInfo>

namespace {

/// Layouts are kept for entries within this many milliseconds of the rendered time.
constexpr int kCacheWindow = 30'000;
/// Entries with a mask as large as the picture, a clip or a fade, in one picture; those after them are not drawn.
constexpr int kMostMasks = 16;
/// The overlays and outlines drawn in one picture may take this many bytes for each of its pixels.
constexpr int64_t kMostOverlayBytesPerPixel = 16;
constexpr int64_t kFewestOverlayBytes = 1 << 22;
/// And their rendering may take this much work for each pixel (`Rasterizer::RenderOverlay`): at most about a fifth of
/// a second at 1920 x 1080 in the optimised build, many frames' time, so that what a frame has time for is drawn whole.
/// Overlays that are kept cost nothing again, so the words that a picture left out come in the next ones.
constexpr int64_t kMostOverlayWorkPerPixel = 256;
constexpr int64_t kFewestOverlayWork = 1 << 24;

int Milliseconds(REFERENCE_TIME time)
{
    return int(std::clamp<int64_t>(time / kUnitsPerMillisecond, INT_MIN, INT_MAX));
}

Box InEighths(const QRect& rect)
{
    const auto scaled = [](int64_t pixels) { return pixels * kEighthsPerPixel; };
    return {scaled(rect.left()), scaled(rect.top()), scaled(rect.right() + 1), scaled(rect.bottom() + 1)};
}

} // namespace

/// All that holds for one frame size and one state of the model.
struct CRenderedTextSubtitle::Layout {
    CSubtitle& BuildSubtitle(const CSimpleTextSubtitle& model, int entry, EntryTime time)
    {
        const auto cached = subtitles.find(entry);
        if (cached != subtitles.end() && !cached->second.animated)
            return cached->second;
        return subtitles[entry] = LayOutEntry(model, entry, frame, time, words);
    }

    SubtitleFrame frame;
    WordCache words;
    std::map<int, CSubtitle> subtitles; ///< By entry.
    CScreenLayoutAllocator places;
};

CRenderedTextSubtitle::CRenderedTextSubtitle(CCritSec* lock) : ISubPicProviderImpl(lock) {}

CRenderedTextSubtitle::~CRenderedTextSubtitle() = default;

void* CRenderedTextSubtitle::NonDelegatingQueryInterface(const IID& iid)
{
    if (void* found = FindInterface<IPersist, ISubStream>(this, iid))
        return found;
    return ISubPicProviderImpl::NonDelegatingQueryInterface(iid);
}

void CRenderedTextSubtitle::Clear()
{
    Deinit();
    CSimpleTextSubtitle::Clear();
}

void CRenderedTextSubtitle::Deinit()
{
    m_layout = nullptr;
}

SubPosition CRenderedTextSubtitle::GetStartPosition(REFERENCE_TIME time, double fps)
{
    return GetNextPosition(std::max(SearchSegment(Milliseconds(time), fps).index, 0));
}

SubPosition CRenderedTextSubtitle::GetNextPosition(SubPosition position)
{
    for (int index = int(position); const STSTimeSegment* segment = GetSegment(index); ++index) {
        if (!segment->entries.empty())
            return index + 1;
    }
    return kNoSubPosition;
}

REFERENCE_TIME CRenderedTextSubtitle::GetStart(SubPosition position, double fps)
{
    return SegmentStartTime(int(position) - 1, fps) * kUnitsPerMillisecond;
}

REFERENCE_TIME CRenderedTextSubtitle::GetStop(SubPosition position, double fps)
{
    return SegmentEndTime(int(position) - 1, fps) * kUnitsPerMillisecond;
}

HRESULT CRenderedTextSubtitle::Render(const SubPicBufferDesc& target, REFERENCE_TIME time, double fps, QRect& bounds)
{
    bounds = {};
    const int64_t now = Milliseconds(time);
    const SegmentSearch found = SearchSegment(int(now), fps);
    if (!found.segment || target.Bounds().isEmpty())
        return S_FALSE;
    SetFrameSize(target);
    TrimCache(now, fps);

    // At most `STSTimeSegment::kMostEntries`, which bounds the work and memory of a picture.
    std::vector<int> shown = found.segment->entries;
    m_layout->places.KeepSegment(found.index, shown);
    std::ranges::stable_sort(shown, {}, [&](int i) { return std::pair(entries[i].layer, entries[i].readOrder); });
    Canvas canvas{target};
    const int64_t pixels = int64_t(target.width) * target.height;
    canvas.allowance = std::max(pixels * kMostOverlayBytesPerPixel, kFewestOverlayBytes);
    canvas.work = std::max(pixels * kMostOverlayWorkPerPixel, kFewestOverlayWork);
    int masks = 0;
    for (const int entry : shown) {
        const int64_t start = EntryStartTime(entry, fps);
        const EntryTime moment{now - start, EntryEndTime(entry, fps) - start};
        CSubtitle& subtitle = m_layout->BuildSubtitle(*this, entry, moment);
        if (subtitle.clipper && ++masks > kMostMasks) {
            m_layout->subtitles.erase(entry);
            continue;
        }
        const Box rect = AvoidsCollisions(subtitle)
                             ? m_layout->places.PlaceRect(subtitle, found.index, entry, entries[entry].layer)
                             : subtitle.rect;
        PaintSubtitle(subtitle, rect, moment, m_layout->frame, canvas);
    }
    bounds = canvas.bounds;
    return bounds.isEmpty() ? S_FALSE : S_OK;
}

void CRenderedTextSubtitle::SetFrameSize(const SubPicBufferDesc& target)
{
    const SubtitleFrame frame{InEighths(target.Bounds()), InEighths(target.videoRect)};
    if (!m_layout || m_layout->frame != frame) {
        m_layout = std::make_unique<Layout>();
        m_layout->frame = frame;
    }
}

void CRenderedTextSubtitle::TrimCache(int64_t now, double fps)
{
    std::erase_if(m_layout->subtitles, [&](const auto& cached) {
        const auto& [entry, subtitle] = cached;
        // A mask is as large as the picture, and a script may have a new one for each frame.
        const int window = subtitle.clipper ? 0 : kCacheWindow;
        return EntryEndTime(entry, fps) <= now - window || EntryStartTime(entry, fps) > now + window;
    });
}

Result<SubStreamInfo> CRenderedTextSubtitle::GetStreamInfo(int index)
{
    if (index != 0)
        return Failure{E_INVALIDARG};
    return SubStreamInfo{name};
}

HRESULT CRenderedTextSubtitle::Reload()
{
    return QFileInfo::exists(path) && Open(QString(path)) ? S_OK : E_FAIL;
}
