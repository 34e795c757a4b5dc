#include "subtitles/hdmv/RenderedHdmvSubtitle.h"

#include "platform/base/ByteReader.h"
#include "subtitles/hdmv/PresentationObjects.h"
#include "subtitles/subpic/RecordPositions.h"

#include <QFile>

#include <map>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

constexpr size_t kSupHeaderSize = 13;
constexpr uint8_t kEndOfDisplaySet = 0x80;
/// The most of a display set that a stream may bring before its end segment; more is a stream that never ends one.
constexpr size_t kMostPendingSet = size_t(64) << 20;

REFERENCE_TIME FromTicks(int64_t ticks)
{
    return ticks * 1000 / 9;
}

} // namespace

struct CRenderedHdmvSubtitle::Decoder {
    Decoder()
    {
        if (const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_HDMV_PGS_SUBTITLE)) {
            context = avcodec_alloc_context3(codec);
            if (context && avcodec_open2(context, codec, nullptr) < 0)
                avcodec_free_context(&context);
        }
    }
    ~Decoder() { avcodec_free_context(&context); }

    AVCodecContext* context = nullptr;
    /// The objects of the composition that the decoder holds.
    std::vector<PresentationObject> objects;
    /// When the display set being read shows: the time of its presentation composition segment, which a stream may
    /// bring in a sample before the others.
    std::optional<REFERENCE_TIME> start;
    /// The windows of the epoch, by id.
    std::map<uint8_t, QRect> windows;
    /// The segments of the display set being read, and whether it makes the decoder forget the sets before it.
    Bytes pending;
    bool refresh = false;
};

CRenderedHdmvSubtitle::CRenderedHdmvSubtitle(CCritSec* lock, QString name)
    : ISubPicProviderImpl(lock), m_name(std::move(name)), m_decoder(std::make_unique<Decoder>())
{}

CRenderedHdmvSubtitle::~CRenderedHdmvSubtitle() = default;

void* CRenderedHdmvSubtitle::NonDelegatingQueryInterface(const IID& iid)
{
    if (void* found = FindInterface<IPersist, ISubStream>(this, iid))
        return found;
    return ISubPicProviderImpl::NonDelegatingQueryInterface(iid);
}

void CRenderedHdmvSubtitle::Add(REFERENCE_TIME start, ByteSpan segments)
{
    const std::lock_guard decoderLock(m_decoderLock);
    Decoder& decoder = *m_decoder;
    AVCodecContext* context = decoder.context;
    if (!context || segments.empty() || segments.size() > INT_MAX)
        return;
    // The decoder places each whole object and leaves its cropping and its window to us. A stream may bring each
    // segment of a display set in a sample of its own, and the decoder keeps the composition until the next.
    DisplaySetSegments read = ReadDisplaySetSegments(segments);
    if (read.objects) {
        decoder.objects = *std::move(read.objects);
        decoder.start = start;
        if (read.refresh) {
            decoder.refresh = true;
            decoder.windows.clear();
        }
    }
    for (const PresentationWindow& window : read.windows)
        decoder.windows[window.windowId] = window.area;
    if (decoder.pending.size() + segments.size() > kMostPendingSet)
        decoder.pending.clear();
    decoder.pending.insert(decoder.pending.end(), segments.begin(), segments.end());
    AVSubtitle subtitle{};
    const bool got = Decode(*context, segments, subtitle);
    if (!got && !read.ended)
        return;
    // A display set without a presentation segment of its own shows when its end came.
    Composition composition{
        .start = decoder.start.value_or(start), .stop = kMaxTime, .frame = {context->width, context->height}};
    decoder.start.reset();
    if (got) {
        if (subtitle.end_display_time != UINT32_MAX)
            composition.stop = composition.start + REFERENCE_TIME(subtitle.end_display_time) * 10000;
        const std::vector<PresentationObject>& objects = decoder.objects;
        for (unsigned i = 0; i < subtitle.num_rects; ++i) {
            std::optional<QRect> crop, window;
            if (i < objects.size()) {
                crop = objects[i].crop;
                // An object in a window that was never defined shows whole.
                if (const auto found = decoder.windows.find(objects[i].windowId); found != decoder.windows.end())
                    window = found->second;
            }
            if (std::optional<Window> shown = ShownPart(*subtitle.rects[i], i, crop, window))
                composition.windows.push_back(*shown);
        }
        avsubtitle_free(&subtitle);
    }
    Append(std::move(composition), std::exchange(decoder.pending, {}), std::exchange(decoder.refresh, false));
}

bool CRenderedHdmvSubtitle::Decode(AVCodecContext& context, ByteSpan segments, AVSubtitle& subtitle)
{
    AVPacket* packet = av_packet_alloc();
    if (!packet)
        return false;
    // The decoder reads the segments in place, and needs its padding after them.
    Bytes padded(segments.begin(), segments.end());
    padded.resize(segments.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    packet->data = padded.data();
    packet->size = int(segments.size());
    int got = 0;
    const int used = avcodec_decode_subtitle2(&context, &subtitle, &got, packet);
    av_packet_free(&packet);
    if (used >= 0 && got)
        return true;
    if (got)
        avsubtitle_free(&subtitle);
    return false;
}

void CRenderedHdmvSubtitle::Append(Composition composition, Bytes set, bool refresh)
{
    const std::lock_guard lock(m_listLock);
    // Every display set ends the one before it, also one that clears the screen or could not be read.
    while (!m_compositions.empty() && m_compositions.back().start >= composition.start)
        m_compositions.pop_back();
    if (!m_compositions.empty() && m_compositions.back().stop > composition.start)
        m_compositions.back().stop = composition.start;
    // A set that shows nothing may still bring objects and palettes for the later sets of its epoch.
    if (refresh || !m_epoch)
        m_epoch = std::make_shared<Epoch>();
    m_epoch->sets.push_back(std::move(set));
    if (composition.windows.empty())
        return;
    composition.epoch = m_epoch;
    composition.sets = m_epoch->sets.size();
    composition.id = m_nextId++;
    m_compositions.push_back(std::move(composition));
}

std::optional<CRenderedHdmvSubtitle::Window> CRenderedHdmvSubtitle::ShownPart(const AVSubtitleRect& rect,
                                                                              unsigned index, std::optional<QRect> crop,
                                                                              std::optional<QRect> window)
{
    if (rect.type != SUBTITLE_BITMAP || rect.w <= 0 || rect.h <= 0 || !rect.data[0] || !rect.data[1])
        return std::nullopt;
    // The cropped part shows at the object's place, and only inside its window.
    const QRect whole(0, 0, rect.w, rect.h);
    QRect part = whole & crop.value_or(whole);
    if (part.isEmpty())
        return std::nullopt;
    QRect place(QPoint(rect.x, rect.y), part.size());
    if (window) {
        const QRect shown = place & *window;
        if (shown.isEmpty())
            return std::nullopt;
        part = QRect(part.topLeft() + (shown.topLeft() - place.topLeft()), shown.size());
        place = shown;
    }
    return Window{
        .picture = index, .part = part, .place = place, .forced = (rect.flags & AV_SUBTITLE_FLAG_FORCED) != 0};
}

const CRenderedHdmvSubtitle::Pictures* CRenderedHdmvSubtitle::PicturesOf(const Composition& composition)
{
    const auto kept = std::ranges::find(m_pictures, composition.id, &Pictures::id);
    if (kept != m_pictures.end()) {
        m_pictures.splice(m_pictures.begin(), m_pictures, kept);
        return &m_pictures.front();
    }
    if (!composition.epoch || composition.sets > composition.epoch->sets.size())
        return nullptr;
    // A decoder of its own reads the epoch up to the composition's set, as the stream's decoder read it.
    Decoder decoder;
    if (!decoder.context)
        return nullptr;
    AVSubtitle subtitle{};
    bool got = false;
    for (size_t i = 0; i < composition.sets; ++i) {
        if (got)
            avsubtitle_free(&subtitle);
        subtitle = {};
        got = Decode(*decoder.context, composition.epoch->sets[i], subtitle);
    }
    if (!got)
        return nullptr;
    Pictures pictures{.id = composition.id};
    for (const Window& window : composition.windows) {
        std::vector<uint32_t>& pixels = pictures.windows.emplace_back();
        pixels.reserve(size_t(window.part.width()) * size_t(window.part.height()));
        const AVSubtitleRect* rect = window.picture < subtitle.num_rects ? subtitle.rects[window.picture] : nullptr;
        if (rect && rect->type == SUBTITLE_BITMAP && rect->data[0] && rect->data[1] &&
            QRect(0, 0, rect->w, rect->h).contains(window.part)) {
            const auto* palette = reinterpret_cast<const uint32_t*>(rect->data[1]);
            for (int y = window.part.top(); y <= window.part.bottom(); ++y) {
                const uint8_t* row = rect->data[0] + ptrdiff_t(y) * rect->linesize[0];
                for (int x = window.part.left(); x <= window.part.right(); ++x)
                    pixels.push_back(int(row[x]) < rect->nb_colors ? palette[row[x]] : 0);
            }
        }
        pixels.resize(size_t(window.part.width()) * size_t(window.part.height()), 0);
    }
    avsubtitle_free(&subtitle);
    m_pictures.push_front(std::move(pictures));
    if (m_pictures.size() > kCachedPictures)
        m_pictures.pop_back();
    return &m_pictures.front();
}

bool CRenderedHdmvSubtitle::OpenSup(ByteSpan file)
{
    ByteReader in(file);
    Bytes set;
    REFERENCE_TIME start = 0;
    bool any = false;
    while (in.Remaining() >= kSupHeaderSize) {
        if (in.U8() != 'P' || in.U8() != 'G')
            return false;
        const uint32_t pts = in.U32BE();
        in.Skip(4);
        const ByteSpan header = in.Take(3);
        const uint8_t type = header[0];
        const size_t size = size_t(header[1]) << 8 | header[2];
        const ByteSpan segment = in.Take(size);
        if (in.Overrun())
            return false;
        if (set.empty())
            start = FromTicks(pts);
        set.insert(set.end(), header.begin(), header.end());
        set.insert(set.end(), segment.begin(), segment.end());
        if (type == kEndOfDisplaySet) {
            Add(start, set);
            set.clear();
            any = true;
        }
    }
    return any;
}

bool CRenderedHdmvSubtitle::OpenSupFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMostSupSize)
        return false;
    return OpenSup(AsBytes(file.readAll()));
}

void CRenderedHdmvSubtitle::RemoveAll()
{
    {
        // What comes after a seek is read by a decoder that holds nothing of what came before it.
        const std::lock_guard decoderLock(m_decoderLock);
        m_decoder = std::make_unique<Decoder>();
    }
    const std::lock_guard lock(m_listLock);
    m_compositions.clear();
    m_epoch.reset();
    m_pictures.clear();
}

SubPosition CRenderedHdmvSubtitle::GetStartPosition(REFERENCE_TIME time, double)
{
    const std::lock_guard lock(m_listLock);
    for (const Composition& composition : m_compositions) {
        if (time < composition.stop)
            return composition.id;
    }
    return kNoSubPosition;
}

SubPosition CRenderedHdmvSubtitle::GetNextPosition(SubPosition position)
{
    const std::lock_guard lock(m_listLock);
    return NextRecordPosition(m_compositions, position);
}

REFERENCE_TIME CRenderedHdmvSubtitle::GetStart(SubPosition position, double)
{
    const std::lock_guard lock(m_listLock);
    return RecordStart(m_compositions, position);
}

REFERENCE_TIME CRenderedHdmvSubtitle::GetStop(SubPosition position, double)
{
    const std::lock_guard lock(m_listLock);
    return RecordStop(m_compositions, position);
}

HRESULT CRenderedHdmvSubtitle::Render(const SubPicBufferDesc& target, REFERENCE_TIME time, double, QRect& bounds)
{
    bounds = QRect();
    if (!target.bits || target.pitch < 4 * target.width)
        return E_INVALIDARG;
    const std::lock_guard lock(m_listLock);
    const auto it =
        std::ranges::find_if(m_compositions, [&](const Composition& c) { return c.start <= time && time < c.stop; });
    if (it == m_compositions.end())
        return E_FAIL;
    const Pictures* pictures = PicturesOf(*it);
    if (!pictures)
        return E_FAIL;
    const QSize frame = it->frame.isEmpty() ? QSize(target.width, target.height) : it->frame;
    for (size_t w = 0; w < it->windows.size(); ++w) {
        const Window& window = it->windows[w];
        const std::vector<uint32_t>& pixels = pictures->windows[w];
        // Scaled from the composition's frame to the target, nearest pixel.
        const QRect place(int(int64_t(window.place.x()) * target.width / frame.width()),
                          int(int64_t(window.place.y()) * target.height / frame.height()),
                          std::max(1, int(int64_t(window.place.width()) * target.width / frame.width())),
                          std::max(1, int(int64_t(window.place.height()) * target.height / frame.height())));
        const QRect drawn = place & target.Bounds();
        for (int y = drawn.top(); y <= drawn.bottom(); ++y) {
            const int sy = int(int64_t(y - place.y()) * window.place.height() / place.height());
            uint32_t* row = target.Row(y);
            for (int x = drawn.left(); x <= drawn.right(); ++x) {
                const int sx = int(int64_t(x - place.x()) * window.place.width() / place.width());
                const uint32_t pixel = pixels[size_t(sy) * size_t(window.place.width()) + size_t(sx)];
                const uint32_t a = pixel >> 24;
                // Premultiplied, with the transparency in the alpha byte.
                const auto channel = [&](int shift) { return ((pixel >> shift & 0xFF) * a / 255) << shift; };
                row[x] = channel(16) | channel(8) | channel(0) | (255 - a) << 24;
            }
        }
        bounds |= drawn;
    }
    return bounds.isEmpty() ? S_FALSE : S_OK;
}

Result<SubStreamInfo> CRenderedHdmvSubtitle::GetStreamInfo(int)
{
    return SubStreamInfo{m_name, 0};
}
