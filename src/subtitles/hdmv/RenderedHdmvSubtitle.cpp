#include "subtitles/hdmv/RenderedHdmvSubtitle.h"

#include "platform/base/ByteReader.h"
#include "subtitles/hdmv/PresentationObjects.h"
#include "subtitles/subpic/RecordPositions.h"

#include <QFile>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

constexpr size_t kSupHeaderSize = 13;
constexpr uint8_t kEndOfDisplaySet = 0x80;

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
    AVCodecContext* context = m_decoder->context;
    if (!context || segments.empty() || segments.size() > INT_MAX)
        return;
    // The decoder places each whole object and leaves its cropping to us. A stream may bring each segment of a
    // display set in a sample of its own, and the decoder keeps the composition until the next.
    DisplaySetSegments read = ReadDisplaySetSegments(segments);
    if (read.objects) {
        m_decoder->objects = *std::move(read.objects);
        m_decoder->start = start;
    }
    AVSubtitle subtitle{};
    const bool got = Decode(*context, segments, subtitle);
    if (!got && !read.ended)
        return;
    // A display set without a presentation segment of its own shows when its end came.
    Composition composition{
        .start = m_decoder->start.value_or(start), .stop = kMaxTime, .frame = {context->width, context->height}};
    m_decoder->start.reset();
    if (got) {
        if (subtitle.end_display_time != UINT32_MAX)
            composition.stop = composition.start + REFERENCE_TIME(subtitle.end_display_time) * 10000;
        const std::vector<PresentationObject>& objects = m_decoder->objects;
        for (unsigned i = 0; i < subtitle.num_rects; ++i) {
            const std::optional<QRect> crop = i < objects.size() ? objects[i].crop : std::nullopt;
            if (std::optional<Window> window = ShownPart(*subtitle.rects[i], crop))
                composition.windows.push_back(*std::move(window));
        }
        avsubtitle_free(&subtitle);
    }
    Append(std::move(composition));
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

void CRenderedHdmvSubtitle::Append(Composition composition)
{
    const std::lock_guard lock(m_listLock);
    // Every display set ends the one before it, also one that clears the screen or could not be read.
    while (!m_compositions.empty() && m_compositions.back().start >= composition.start)
        m_compositions.pop_back();
    if (!m_compositions.empty() && m_compositions.back().stop > composition.start)
        m_compositions.back().stop = composition.start;
    if (composition.windows.empty())
        return;
    composition.id = m_nextId++;
    m_compositions.push_back(std::move(composition));
}

std::optional<CRenderedHdmvSubtitle::Window> CRenderedHdmvSubtitle::ShownPart(const AVSubtitleRect& rect,
                                                                              std::optional<QRect> crop)
{
    if (rect.type != SUBTITLE_BITMAP || rect.w <= 0 || rect.h <= 0 || !rect.data[0] || !rect.data[1])
        return std::nullopt;
    // The cropped part shows at the object's place.
    const QRect part = QRect(0, 0, rect.w, rect.h) & crop.value_or(QRect(0, 0, rect.w, rect.h));
    if (part.isEmpty())
        return std::nullopt;
    Window window{.place = QRect(QPoint(rect.x, rect.y), part.size()),
                  .forced = (rect.flags & AV_SUBTITLE_FLAG_FORCED) != 0};
    window.pixels.reserve(size_t(part.width()) * size_t(part.height()));
    const auto* palette = reinterpret_cast<const uint32_t*>(rect.data[1]);
    for (int y = part.top(); y <= part.bottom(); ++y) {
        const uint8_t* row = rect.data[0] + ptrdiff_t(y) * rect.linesize[0];
        for (int x = part.left(); x <= part.right(); ++x)
            window.pixels.push_back(int(row[x]) < rect.nb_colors ? palette[row[x]] : 0);
    }
    return window;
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
    if (!file.open(QIODevice::ReadOnly))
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
    const QSize frame = it->frame.isEmpty() ? QSize(target.width, target.height) : it->frame;
    for (const Window& window : it->windows) {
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
                const uint32_t pixel = window.pixels[size_t(sy) * size_t(window.place.width()) + size_t(sx)];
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
