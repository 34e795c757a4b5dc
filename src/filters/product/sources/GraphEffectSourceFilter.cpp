/*
 * Streams a picture, an animation or a Flash movie as 32-bit frames with the bottom row first.
 * SetSource picks the kind by file extension and settles size, transparency and window rectangles
 * before it binds the pin. While streaming, FillBuffer asks NextFrameIndex for a frame, which
 * LoadEffectFrame decodes when its pixels are not in memory and Keep may later drop. An empty
 * m_frames means the Flash path, which sends black until there is a drawn movie. Empty pixels in a
 * slot mean that the frame has to be decoded again.
 */
#include "filters/product/sources/GraphEffectSourceFilter.h"

#include "content/ProductContext.h"
#include "filters/product/sources/GraphFlashSourceFilter.h"

#include <QFileInfo>

#include <cstring>

namespace {

using namespace std::chrono_literals;

// While the length of an animation is unknown the loop wraps here, so later frames are not
// reached.
constexpr size_t kMostFrames = 900;
constexpr auto kDefaultDelay = 50ms;
constexpr size_t kMostHoles = 12;
/// Alpha above this is solid; below it a pixel belongs to a window.
constexpr int kSolidAlpha = 249;
constexpr int kHolePadding = 2;
/// Percentages of the picture.
constexpr int kKeyedShare = 20;
constexpr QRgb kMagenta = 0xffff00ff;

bool IsMovie(const QString& path)
{
    return QFileInfo(path).suffix().compare("swf", Qt::CaseInsensitive) == 0;
}

/// The colour of a palette entry that is wholly transparent, which a GIF names as its transparent colour. Other
/// formats' palettes with transparency count as an alpha channel.
std::optional<QRgb> TransparentPaletteColour(const QImage& picture, bool gif)
{
    if (!gif)
        return std::nullopt;
    if (picture.format() != QImage::Format_Indexed8 && picture.format() != QImage::Format_Mono &&
        picture.format() != QImage::Format_MonoLSB)
        return std::nullopt;
    for (const QRgb entry : picture.colorTable())
        if (qAlpha(entry) == 0)
            return entry;
    return std::nullopt;
}

// Alpha is ignored in the comparison, because a transparent palette entry has alpha 0 while the
// RGB32 pixels made from it are opaque.
size_t CountColour(const QImage& rgb, QRgb colour)
{
    size_t count = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        count += size_t(std::count_if(row, row + rgb.width(),
                                      [colour](QRgb pixel) { return (pixel & 0xffffff) == (colour & 0xffffff); }));
    }
    return count;
}

// The result is rounded down, so 20.9 percent counts as 20. The picture must not be empty, as its
// area is the divisor.
size_t Percent(size_t count, const QImage& picture)
{
    return count * 100 / (size_t(picture.width()) * size_t(picture.height()));
}

/// BGRA rows, the bottom one first.
Bytes BottomUpPixels(const QImage& argb)
{
    Bytes pixels(size_t(argb.width()) * size_t(argb.height()) * kFramePixelBytes);
    const size_t rowBytes = size_t(argb.width()) * kFramePixelBytes;
    for (int y = 0; y < argb.height(); ++y)
        std::memcpy(pixels.data() + size_t(y) * rowBytes, argb.constScanLine(argb.height() - 1 - y), rowBytes);
    return pixels;
}

} // namespace

// Finds the connected see-through regions by flood fill and returns their padded boxes. Right and
// bottom are inclusive, and y counts from the bottom row. Regions come in the order of their
// lowest row, then from the left; neighbours connect by their sides, not diagonally.
std::vector<RECT> FindAlphaHoles(const QImage& picture)
{
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    const int width = argb.width();
    const int height = argb.height();
    const size_t area = size_t(width) * size_t(height);
    // Rows counted from the bottom, as the frames have them. A pixel is marked once it is solid or in a region.
    std::vector<uint8_t> marked(area);
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(height - 1 - y));
        uint8_t* marks = marked.data() + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x)
            marks[x] = qAlpha(row[x]) > kSolidAlpha;
    }
    // Regions are filled a run of a row at a time, which makes a large window cost its rows rather than its pixels.
    const auto rowOf = [&](int y) { return marked.data() + size_t(y) * size_t(width); };
    const auto find = [](uint8_t* from, uint8_t* to, uint8_t mark) {
        void* found = std::memchr(from, mark, size_t(to - from));
        return found ? static_cast<uint8_t*>(found) : to;
    };
    std::vector<RECT> holes;
    std::vector<QPoint> seeds;
    for (int y0 = 0; y0 < height; ++y0) {
        uint8_t* const row0 = rowOf(y0);
        for (uint8_t* start = find(row0, row0 + width, 0); start < row0 + width; start = find(start, row0 + width, 0)) {
            RECT box{width, height, -1, -1};
            double count = 0;
            seeds.assign(1, QPoint(int(start - row0), y0));
            while (!seeds.empty()) {
                const QPoint seed = seeds.back();
                seeds.pop_back();
                uint8_t* const row = rowOf(seed.y());
                // A run can be seeded from the rows on both sides of it, and the second seed finds
                // it already filled.
                if (row[seed.x()])
                    continue;
                // Widens the seed to its whole run. With solid pixels at x = 2 and x = 8 and a
                // seed at 5, left becomes 3 and right 8, so five pixels are marked and the box
                // reaches x = 7.
                const void* before = memrchr(row, 1, size_t(seed.x()));
                const int left = before ? int(static_cast<const uint8_t*>(before) - row) + 1 : 0;
                const int right = int(find(row + seed.x(), row + width, 1) - row); // past the run
                std::memset(row + left, 1, size_t(right - left));
                count += right - left;
                box = {std::min(box.left, left), std::min(box.top, seed.y()), std::max(box.right, right - 1),
                       std::max(box.bottom, seed.y())};
                for (const int y : {seed.y() - 1, seed.y() + 1}) {
                    if (y < 0 || y >= height)
                        continue;
                    uint8_t* const next = rowOf(y);
                    // One seed for each open run that touches this one is enough, since the seed
                    // is widened when it is taken. The inner search skips the rest of the open
                    // run, the outer one finds the next.
                    for (uint8_t* open = find(next + left, next + right, 0); open < next + right;
                         open = find(find(open, next + right, 1), next + right, 0))
                        seeds.emplace_back(int(open - next), y);
                }
            }
            const RECT padded{std::max(box.left - kHolePadding, 0), std::max(box.top - kHolePadding, 0),
                              std::min(box.right + kHolePadding, width - 1),
                              std::min(box.bottom + kHolePadding, height - 1)};
            // Specks and nearly whole pictures are no windows: in a 1000x1000 picture a region
            // needs more than 1,000 and fewer than 999,000 pixels. The count is of the region
            // itself, not of its padded box. The other two tests drop boxes in pictures one pixel
            // wide or high.
            if (count * 100 > 0.1 * double(area) && count * 100 < 99.9 * double(area) && padded.left < padded.right &&
                padded.top < padded.bottom)
                holes.push_back(padded);
        }
    }
    return holes;
}

// A picture brings its own size; a movie, or a file that cannot be read, uses the record's, and
// fails if that is empty. Old state is cleared first so that nothing of the previous file, its
// windows included, carries over.
HRESULT CGraphEffectSourceFilterPin::SetSource(SourceRecord record)
{
    m_frames.clear();
    m_decodedOrder.clear();
    m_frameCount.reset();
    m_reader.reset();
    m_keyColour.reset();
    m_alpha = false;
    m_gif = false;
    m_flash.reset();
    m_frameCounter = 0;
    m_streamClock = 0;

    SOURCE_GRAPH_PARAM& fields = *record;
    QSize size(fields.nWidth, fields.nHeight);
    fields.holeRects.Set({});
    if (GetImageFormatFromExt(fields.pszFile) != ImageFormat::Unknown) {
        if (OpenPicture(fields) && !m_frames.front().pixels.empty())
            size = m_size;
        else
            m_frames.clear(); // black frames, as for a file that cannot be read
    } else if (IsMovie(fields.pszFile)) {
        fields.nKind = SourceKind::PackageMovie;
        OpenEffectFlash(fields);
    }
    if (size.isEmpty())
        return E_INVALIDARG;
    // Binding comes last because the media subtype depends on m_alpha, which OpenPicture decides.
    Bind(std::move(record), size, m_alpha ? MEDIASUBTYPE_ARGB32 : MEDIASUBTYPE_RGB32);
    return S_OK;
}

bool CGraphEffectSourceFilterPin::OpenPicture(SOURCE_GRAPH_PARAM& record)
{
    auto reader = PictureReader::Open(record.pszFile);
    if (!reader)
        return false;
    std::optional<PictureReader::Picture> first = (*reader)->Next();
    if (!first || first->image.isNull())
        return false;
    m_reader = *std::move(reader);
    // Frame 0 has been read, so LoadEffectFrame(1) below carries on with this reader. It must not
    // reopen the file here, since that goes through Record(), which SetSource binds only
    // afterwards.
    m_readerNext = 1;
    m_size = first->image.size();
    m_gif = GetImageFormatFromExt(record.pszFile) == ImageFormat::Gif;

    const QImage& picture = first->image;
    // The palette is tested first because an indexed picture with a transparent entry also reports
    // an alpha channel and would otherwise end in the last branch.
    if (std::optional<QRgb> key = TransparentPaletteColour(picture, m_gif)) {
        m_keyColour = key;
    } else if (!picture.hasAlphaChannel()) {
        const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
        // Through the rounding this takes at least 21 percent: 2,099 magenta pixels of 10,000 are
        // not enough, 2,100 are. A magenta key therefore passes the test below as well, and only a
        // palette key can be dropped there.
        if (Percent(CountColour(rgb, kMagenta), rgb) > kKeyedShare)
            m_keyColour = kMagenta;
    } else {
        m_alpha = true;
    }
    if (m_keyColour) {
        // A key that leaves little transparent is dropped: those pixels turn black but stay solid.
        const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
        const bool wide = Percent(CountColour(rgb, *m_keyColour), rgb) >= kKeyedShare;
        m_alpha = wide;
    }
    if (m_alpha && !m_keyColour) {
        // Windows are looked for only with a real alpha channel, not with a key colour. Beyond the
        // limit, the regions that start highest in the picture are left out.
        std::vector<RECT> holes = FindAlphaHoles(picture);
        holes.resize(std::min(holes.size(), kMostHoles));
        record.holeRects.Set(std::move(holes));
    }
    record.nKind = m_alpha ? SourceKind::PackageImage : SourceKind::PackageMovie;
    // PrepareEffectFrame writes into an existing slot, so the slot for frame 0 has to be there
    // first.
    m_frames.resize(1);
    PrepareEffectFrame(std::move(first->image), first->delay, 0);
    // Trying the second frame now tells a single picture from an animation. A count of 1 makes
    // FillBuffer follow the record's frame rate instead of the file's delay.
    if (!LoadEffectFrame(1))
        m_frameCount = 1;
    return true;
}

// Brings a decoded picture to the stream's size, without keeping its proportions, and applies the
// transparency chosen from the first frame. If the conversion fails the slot keeps its empty
// pixels, which callers have to check.
void CGraphEffectSourceFilterPin::PrepareEffectFrame(QImage picture, std::chrono::milliseconds delay, size_t index)
{
    if (picture.size() != m_size)
        picture = picture.scaled(m_size);
    // Frames of a GIF can have palettes of their own, so this frame's transparent colour goes
    // before the one found in the first.
    const std::optional<QRgb> paletteKey = TransparentPaletteColour(picture, m_gif);
    QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    if (argb.isNull())
        return;
    if (m_keyColour) {
        // The key's pixels become black, and transparent unless the key was dropped.
        const QRgb key = paletteKey.value_or(*m_keyColour) & 0xffffff;
        for (int y = 0; y < argb.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(argb.scanLine(y));
            for (int x = 0; x < argb.width(); ++x)
                if ((row[x] & 0xffffff) == key || qAlpha(row[x]) == 0)
                    row[x] = m_alpha ? 0 : 0xff000000;
        }
    } else if (!m_alpha) {
        // Without transparency every pixel is made opaque and keeps its colour: 0x80ff0000 becomes
        // 0xffff0000.
        for (int y = 0; y < argb.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(argb.scanLine(y));
            std::transform(row, row + argb.width(), row, [](QRgb pixel) { return pixel | 0xff000000; });
        }
    }
    EffectFrame& frame = m_frames[index];
    frame.pixels = BottomUpPixels(argb);
    frame.delay = delay > 0ms ? delay : kDefaultDelay;
    Keep(index);
}

// Limits the decoded frames in memory, dropping the one decoded longest ago; showing a frame again
// does not renew it. kKeptFrames has to be at least 2: with 1, the order {0, 5} would drop frame 5
// just after it was decoded.
void CGraphEffectSourceFilterPin::Keep(size_t index)
{
    // An index may stand in the list only once, or its older entry would later empty pixels that
    // were decoded anew.
    std::erase(m_decodedOrder, index);
    m_decodedOrder.push_back(index);
    // Frame 0 stays: it gives the stream its first picture again at once.
    while (m_decodedOrder.size() > kKeptFrames) {
        const auto oldest = std::find_if(m_decodedOrder.begin(), m_decodedOrder.end(), [](size_t n) { return n != 0; });
        m_frames[*oldest].pixels = Bytes();
        m_decodedOrder.erase(oldest);
    }
}

// The reader only moves forward, so an earlier frame means opening the file again and decoding up
// to it. With m_readerNext at 8, asking for frame 3 reads 0 to 3, stores only the last and leaves
// m_readerNext at 4. False means the file could not be opened or gave no such frame.
bool CGraphEffectSourceFilterPin::LoadEffectFrame(size_t index)
{
    if (!m_reader || index < m_readerNext) {
        auto reader = PictureReader::Open(Record().pszFile);
        if (!reader)
            return false;
        m_reader = *std::move(reader);
        m_readerNext = 0;
    }
    while (m_readerNext <= index) {
        std::optional<PictureReader::Picture> picture = m_reader->Next();
        if (!picture)
            return false;
        if (m_readerNext++ == index) {
            if (m_frames.size() <= index)
                m_frames.resize(index + 1);
            PrepareEffectFrame(std::move(picture->image), picture->delay, index);
        }
    }
    return true;
}

// m_flash is set only once the movie has loaded; until then, or after a failure, the stream is
// black. The Flash lock is held from the player's creation to its last setting.
void CGraphEffectSourceFilterPin::OpenEffectFlash(const SOURCE_GRAPH_PARAM& record)
{
    const QSize size(record.nWidth, record.nHeight);
    if (size.isEmpty())
        return;
    CAutoLock lock(Product().FlashLock);
    auto player = std::make_shared<FlashPlayer>(size);
    if (!player->LoadMovie(record.pszFile))
        return;
    player->SetTransparent(true);
    player->SetBackgroundColor(0);
    m_flash = std::move(player);
}

HRESULT CGraphEffectSourceFilterPin::OnThreadCreate()
{
    m_frameCounter = 0;
    m_streamClock = 0;
    return S_OK;
}

void CGraphEffectSourceFilterPin::FillFlashFrame(IMediaSample& sample, REFERENCE_TIME next)
{
    Bytes black(size_t(RgbBitmapHeader(FrameSize()).biSizeImage), 0);
    const Frame frame = Frame::Packed(black.data(), FrameSize());
    if (m_flash && m_flash->ReadyState() > FlashReadyState::Loaded) {
        // The picture drawn earlier is copied before the next draw is requested, so a sample does
        // not wait for the player.
        m_flash->CopyFrame(frame);
        // One draw waits at a time; a frame not drawn yet goes out again.
        RequestFlashDraw(m_flash, next);
    }
    (void)CopyFrameRows(sample, frame);
}

// Maps the running counter to a frame and learns the animation's length on the way. With ten
// frames, counter 10 finds no frame 10, so the count becomes 10 and the index wraps to 0.
size_t CGraphEffectSourceFilterPin::NextFrameIndex(int64_t counter)
{
    if (m_frameCount == 1)
        return 0;
    size_t index = size_t(counter % int64_t(m_frameCount.value_or(kMostFrames)));
    if (index < m_frames.size() && !m_frames[index].pixels.empty())
        return index;
    if (!LoadEffectFrame(index) && !m_frameCount) {
        // The animation ended before this frame: now its length is known.
        m_frameCount = std::max<size_t>(index, 1);
        index = size_t(counter % int64_t(*m_frameCount));
        if (m_frames[index].pixels.empty())
            LoadEffectFrame(index);
    }
    return index;
}

HRESULT CGraphEffectSourceFilterPin::FillBuffer(IMediaSample& sample)
{
    const auto begun = std::chrono::steady_clock::now();
    const int64_t counter = m_frameCounter++;
    std::chrono::milliseconds delay = FramePeriod(Record().fFrameRate);
    if (m_frames.empty()) {
        FillFlashFrame(sample, m_streamClock + RefDuration(delay).count());
    } else {
        const size_t index = NextFrameIndex(counter);
        // The reference is taken after NextFrameIndex, which may resize m_frames and would leave
        // an earlier one dangling.
        const EffectFrame& frame = m_frames[index];
        if (frame.pixels.empty())
            delay = kDefaultDelay; // the sample goes out as it came
        else
            RETURN_IF_FAILED(CopyFrameRows(sample, ConstFrame::Packed(frame.pixels.data(), FrameSize())));
        if (m_frameCount != 1 && !frame.pixels.empty())
            delay = frame.delay;
    }
    // Times add up the nominal delays rather than measured time, so samples follow each other
    // without gaps: two of 40 ms run from 0 to 400,000 and on to 800,000 units of 100 ns.
    const REFERENCE_TIME start = std::exchange(m_streamClock, m_streamClock + RefDuration(delay).count());
    sample.Properties().SetTime(start, m_streamClock);
    // Time already spent on decoding and copying counts towards the delay: after 30 ms of work, a
    // 100 ms frame waits 70 ms more.
    RequestEvent().Wait(begun + delay - std::chrono::steady_clock::now());
    return S_OK;
}
