/*
 * Writes pictures of the video to disk and composes thumbnail sheets. Images travel either as
 * packed bitmaps, a header followed by its rows, or as borrowed frames that DibFrame makes from
 * such bytes. A sheet starts from MakeThumbnailLayout, which fixes the size that the cell
 * geometry, the pixel buffer and the text renderer share; thumbnails and header are then drawn
 * into one top-down buffer, and Dib flips it into a bottom-up bitmap. The cache functions derive a
 * stable place from a media file's name and size.
 */
#include "apps/orvid/frame/Snapshots.h"

#include "content/DataFiles.h"
#include "content/Pictures.h"
#include "platform/base/Paths.h"
#include "platform/base/Sync.h"
#include "platform/graph/FormatBlocks.h"
#include "subtitles/render/RenderedTextSubtitle.h"
#include "util/Md4.h"
#include "util/images/JpegEncoder.h"
#include "util/images/PngWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <cstring>

namespace {

constexpr int kMaxCells = 8;
constexpr int kMinWidth = 256;
constexpr int kMaxWidth = 2048;
constexpr int kHeaderHeight = 75;
constexpr uint32_t kWhite = 0x00ffffff;

// The header is copied out because the bytes need not be aligned for it. Just the length is
// checked here; the fields are up to the caller.
std::optional<BITMAPINFOHEADER> HeaderOf(ByteSpan dib)
{
    if (dib.size() < sizeof(BITMAPINFOHEADER))
        return std::nullopt;
    BITMAPINFOHEADER header;
    std::memcpy(&header, dib.data(), sizeof header);
    return header;
}

QString WriteBmp(const QString& path, ByteSpan dib)
{
    const auto header = HeaderOf(dib);
    if (!header)
        return Tr(kCannotCreateFileText);
    // The palette lies between header and pixels, so its entries shift the pixel offset. An 8-bit
    // bitmap with biClrUsed 0 has 256 colours, and its pixels start at 54 + 4 * 256 = 1078.
    const uint32_t colours = header->biClrUsed         ? header->biClrUsed
                             : header->biBitCount <= 8 ? 1u << header->biBitCount
                                                       : 0;
    Bytes file = {'B', 'M'};
    const auto put32 = [&](uint32_t value) {
        for (int i = 0; i < 4; ++i)
            file.push_back(uint8_t(value >> (8 * i)));
    };
    // The file header takes 14 bytes, written low byte first: "BM", the file's size, a reserved
    // zero and the offset of the pixels. 54 is those 14 plus the 40 of the bitmap header.
    put32(uint32_t(dib.size() + 14));
    put32(0);
    put32(54 + 4 * colours);
    Append(file, dib);
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) ||
        out.write(reinterpret_cast<const char*>(file.data()), qint64(file.size())) != qint64(file.size()) ||
        !out.commit())
        return Tr(kCannotCreateFileText);
    return {};
}

/// hh:mm:ss.
QString ClockText(REFERENCE_TIME time)
{
    // Fractions of a second are dropped, and hours are not wrapped into days: 3661 seconds give
    // 01:01:01.
    const int64_t seconds = time / kUnitsPerSecond;
    return QString("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QChar('0'))
        .arg(seconds / 60 % 60, 2, 10, QChar('0'))
        .arg(seconds % 60, 2, 10, QChar('0'));
}

} // namespace

QString MakeSnapshotFileName(const QString& prefix, const QString& extension, const QDateTime& now)
{
    return prefix + now.toString("yyyyMMddHHmmss") + extension;
}

QString WriteImageFile(const QString& path, ByteSpan dib)
{
    const QString extension = LowerCaseExtension(path);
    if (extension == ".bmp")
        return WriteBmp(path, dib);
    if (extension == ".png") {
        CPngWriter writer;
        writer.SetDib(dib);
        writer.SetFileName(path);
        writer.SetGamma(true, 0.45455);
        const PngWriteResult result = writer.Run();
        if (result == PngWriteResult::Success)
            return {};
        return QString("%1\n%2 (%3)").arg(Tr(kCannotCreateFileText), writer.Error()).arg(int(result));
    }
    if (extension == ".jpg" || extension == ".jpeg")
        return CJpegEncoderFile(path).Encode(dib) ? QString() : Tr(kCannotCreateFileText);
    return Tr(kCannotCreateFileText);
}

QRect ThumbnailLayout::Cell(int k) const
{
    // The columns share the width less 5 pixels at either side, the rows the height less the
    // header and 5 pixels below. With width 1024 and 4 columns a cell is 1014 / 4 = 253 wide;
    // thumbnail 6 is in the second column, whose cell starts at 253 + 5 = 258, and its picture is
    // 243 wide. QRect's far corner is inclusive, hence the point subtracted.
    const int cellWidth = (width - 10) / columns;
    const int cellHeight = (height - 80) / rows;
    const int left = ((k - 1) % columns) * cellWidth + 5;
    const int top = ((k - 1) / columns) * cellHeight + kHeaderHeight;
    return QRect(QPoint(left, top), QPoint(left + cellWidth, top + cellHeight) - QPoint(1, 1)).adjusted(5, 5, -5, -5);
}

REFERENCE_TIME ThumbnailLayout::TimeOf(int k, REFERENCE_TIME duration) const
{
    // Divided first, so that the product cannot overflow.
    const REFERENCE_TIME parts = Count() + 1;
    // The second term restores what the first division dropped. For a duration of 103, 4
    // thumbnails and k = 2 this is 20 * 2 + 3 * 2 / 5 = 41, the same as 103 * 2 / 5.
    return duration / parts * k + duration % parts * k / parts;
}

std::optional<ThumbnailLayout> MakeThumbnailLayout(int rows, int columns, int width, QSize displaySize)
{
    if (displaySize.width() < 1 || displaySize.height() < 1)
        return std::nullopt;
    ThumbnailLayout layout;
    layout.rows = std::clamp(rows, 1, kMaxCells);
    layout.columns = std::clamp(columns, 1, kMaxCells);
    layout.width = std::clamp(width, kMinWidth, kMaxWidth);
    // The height of the rows if the cells kept the film's shape: 4 by 4 at width 1024 for a
    // 1920x1080 film gives 4 * 576 / 4 = 576, and a sheet 646 high. It is worked out in 64 bits so
    // that an extreme shape meets the limit below instead of overflowing.
    const int64_t picture =
        int64_t(layout.rows) * (int64_t(displaySize.height()) * layout.width / displaySize.width()) / layout.columns;
    if (picture > 16384)
        return std::nullopt;
    layout.height = int(picture) + 70;
    // Flat cells fail here: one row of 8 at width 256 for 1920x1080 gives a height of 18 + 70 =
    // 88, which leaves 8 pixels for the cell, less than its frame of 5 on both sides.
    const QRect cell = layout.Cell(1);
    if (cell.width() < 1 || cell.height() < 1)
        return std::nullopt;
    return layout;
}

QString FileSizeLine(std::optional<int64_t> bytes)
{
    if (!bytes)
        return {};
    int64_t shown = *bytes;
    const char* unit = "B";
    // The unit moves up while the number is above 10240, which keeps some precision without
    // decimals: 5000000 bytes are shown as 4882KB, with the exact count behind. The "\\N" at the
    // end is the subtitle script's line break.
    for (const char* next : {"KB", "MB", "GB"}) {
        if (shown <= 10240)
            break;
        shown /= 1024;
        unit = next;
    }
    return QString("File Size: %1%2 (%3 bytes)\\N").arg(shown).arg(unit).arg(*bytes);
}

ThumbnailSheet::ThumbnailSheet(const ThumbnailLayout& layout)
    : m_layout(layout), m_pixels(size_t(layout.width) * layout.height, kWhite)
{
    const int W = layout.width;
    const int H = layout.height;
    for (int i = 0; i < H; ++i)
        for (int j = 0; j < W; ++j) {
            // The grey runs from 248 at the top left to 224 at the top right and gains up to 7
            // towards the bottom, so the bottom left reaches 255.
            const uint32_t grey = uint32_t(std::min(255, (W - j) * 24 / W + i * 8 / H + 224));
            m_pixels[size_t(i) * W + j] = grey << 16 | grey << 8 | grey;
        }
}

bool ThumbnailSheet::DrawThumbnail(int k, ByteSpan frame, REFERENCE_TIME time)
{
    const auto header = HeaderOf(frame);
    if (!header || header->biBitCount != 32)
        return false;
    const QRect cell = m_layout.Cell(k);
    // The white box with its shadow goes first, for the picture is copied over its inside. The
    // path needs outer edges, while QRect's right and bottom are the last pixels inside, hence the
    // + 1.
    DrawText(QString("{\\an7\\1c&Hffffff&\\4a&Hb0&\\bord1\\shad4\\be1}{\\p1}m %1 %2 l %3 %2 %3 %4 %1 %4{\\p}")
                 .arg(cell.left())
                 .arg(cell.top())
                 .arg(cell.right() + 1)
                 .arg(cell.bottom() + 1),
             {});

    const int sourceWidth = header->biWidth;
    const int sourceHeight = std::abs(header->biHeight);
    // The pixels start behind the header at the size it states, taken as no less than the basic
    // header.
    const size_t offset = std::max<size_t>(header->biSize, sizeof(BITMAPINFOHEADER));
    // Dividing the bytes that are there, instead of multiplying the dimensions, keeps a huge width
    // or height from overflowing the test.
    if (sourceWidth < 1 || sourceHeight < 1 ||
        (frame.size() - std::min(frame.size(), offset)) / 4 / size_t(sourceWidth) < size_t(sourceHeight))
        return false;
    // A positive height means that the bottom row is stored first; sourceAt hides this and counts
    // rows from the top.
    const bool bottomUp = header->biHeight > 0;
    const auto sourceAt = [&](int x, int y) {
        const int row = bottomUp ? sourceHeight - 1 - y : y;
        return frame.data() + offset + (size_t(row) * sourceWidth + x) * 4;
    };
    // Bilinear, in 8.8 fixed point.
    const int width = cell.width();
    const int height = cell.height();
    for (int y = 0; y < height; ++y) {
        // Pixel centres are mapped onto pixel centres, in 1/256 of a source row. At half size, row
        // 0 gives 128 * 2 - 128 = 128, halfway between source rows 0 and 1. When enlarging, the
        // first rows would fall below 0, so they are held there.
        const int sy = std::max(0, (y * 256 + 128) * sourceHeight / height - 128);
        const int y0 = std::min(sy >> 8, sourceHeight - 1);
        const int y1 = std::min(y0 + 1, sourceHeight - 1);
        const int fy = sy & 255;
        uint32_t* out = &m_pixels[size_t(cell.top() + y) * m_layout.width + cell.left()];
        for (int x = 0; x < width; ++x) {
            const int sx = std::max(0, (x * 256 + 128) * sourceWidth / width - 128);
            const int x0 = std::min(sx >> 8, sourceWidth - 1);
            const int x1 = std::min(x0 + 1, sourceWidth - 1);
            const int fx = sx & 255;
            uint32_t pixel = 0;
            for (int channel = 0; channel < 3; ++channel) {
                const int top = sourceAt(x0, y0)[channel] * (256 - fx) + sourceAt(x1, y0)[channel] * fx;
                const int bottom = sourceAt(x0, y1)[channel] * (256 - fx) + sourceAt(x1, y1)[channel] * fx;
                // The horizontal and the vertical weights each add up to 256, so the sum is scaled
                // by 65536 and the shift by 16 brings it back to 0..255. The top byte stays 0.
                pixel |= uint32_t((top * (256 - fy) + bottom * fy) >> 16) << (8 * channel);
            }
            out[x] = pixel;
        }
    }

    // The time comes after the picture, or the copy would cover it. It is anchored by its bottom
    // right corner, just inside the cell.
    DrawText(QString("{\\an3\\1c&Hffffff&\\3c&H000000&\\alpha&H80&\\fs16\\b1\\bord2\\shad0\\pos(%1,%2)}")
                     .arg(cell.right() + 1 - 5)
                     .arg(cell.bottom() + 1 - 3) +
                 ClockText(time),
             {});
    return true;
}

void ThumbnailSheet::DrawHeader(const QString& fileName, std::optional<int64_t> fileSize, QSize videoSize,
                                QSize aspectRatio, REFERENCE_TIME duration)
{
    // The bottom margin reserves everything below the header band, so both header texts are laid
    // out within the top 75 pixels.
    const QMargins margins(10, 10, 10, m_layout.height - kHeaderHeight);
    DrawText(QString("{\\an9\\fs%1\\b1\\bord0\\shad0\\1c&Hffffff&}%2")
                 .arg(60)
                 .arg(m_layout.width >= 550 ? "Melodra" : "ORV"),
             margins);
    // The two sizes are compared as they are, not as ratios: 1920x1080 with an aspect of 16:9
    // shows "(16:9)", with an aspect of 1920:1080 nothing.
    const bool showAspect = aspectRatio.width() > 0 && aspectRatio.height() > 0 && aspectRatio != videoSize;
    QString escaped = fileName;
    // Braces would open override tags; their full-width forms read the same.
    escaped.replace('{', QChar(0xff5b)).replace('}', QChar(0xff5d));
    // Pieces are joined, not filled in, so that a name holding "%1" stays as it is.
    DrawText("{\\an7\\1c&H000000&\\fs16\\b0\\bord0\\shad0}File Name: " + escaped + "\\N" + FileSizeLine(fileSize) +
                 QString("Resolution: %1x%2 ").arg(videoSize.width()).arg(videoSize.height()) +
                 (showAspect ? QString("(%1:%2)").arg(aspectRatio.width()).arg(aspectRatio.height()) : QString()) +
                 "\\NDuration: " + ClockText(duration),
             margins);
}

void ThumbnailSheet::DrawText(const QString& text, QMargins margins)
{
    // Declared before the script, which is given its address, so that the lock is destroyed after
    // it.
    CCritSec lock;
    const auto script = MakeCom<CRenderedTextSubtitle>(&lock);
    // With the script's resolution equal to the sheet's, positions and font sizes in the tags are
    // sheet pixels.
    script->screenSize = {m_layout.width, m_layout.height};
    STSStyle style;
    style.margins = margins;
    script->AddStyle(kDefaultStyleName, style);
    STSEntry entry;
    entry.text = text;
    // The entry merely has to cover time 0, the moment rendered below.
    entry.start = 0;
    entry.end = 1000;
    script->Add(entry);

    // The renderer blends onto what the buffer holds, whose alpha byte 0 means opaque.
    const SubPicBufferDesc target{m_layout.width, m_layout.height, m_layout.width * 4,
                                  reinterpret_cast<uint8_t*>(m_pixels.data()),
                                  QRect(0, 0, m_layout.width, m_layout.height)};
    QRect bounds;
    CAutoLock locked(lock);
    script->Render(target, 0, 25, bounds);
    // Whatever the renderer left in the alpha bytes is cleared, since the next text blends onto
    // this buffer and Dib copies it out unchanged.
    for (uint32_t& pixel : m_pixels)
        pixel &= 0x00ffffff;
}

Bytes ThumbnailSheet::Dib() const
{
    BITMAPINFOHEADER header;
    header.biWidth = m_layout.width;
    header.biHeight = m_layout.height;
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biSizeImage = uint32_t(m_pixels.size() * 4);
    Bytes dib(sizeof header + m_pixels.size() * 4);
    std::memcpy(dib.data(), &header, sizeof header);
    // The sheet's top row goes last, as the positive height demands.
    for (int y = 0; y < m_layout.height; ++y)
        std::memcpy(dib.data() + sizeof header + size_t(m_layout.height - 1 - y) * m_layout.width * 4,
                    &m_pixels[size_t(y) * m_layout.width], size_t(m_layout.width) * 4);
    return dib;
}

std::optional<ConstFrame> DibFrame(ByteSpan dib)
{
    const auto header = HeaderOf(dib);
    if (!header || header->biBitCount != 32 || header->biCompression != BI_RGB || header->biWidth <= 0 ||
        header->biHeight == 0 || header->biSize < sizeof(BITMAPINFOHEADER) || header->biSize > dib.size())
        return std::nullopt;
    const int width = header->biWidth;
    const int height = header->biHeight > 0 ? header->biHeight : -header->biHeight;
    // The stated header size is used, so a longer header is skipped as a whole; it was checked
    // against the length above.
    const ByteSpan rows = dib.subspan(header->biSize);
    const size_t pitch = DibPitch(width, 32);
    if (rows.size() / pitch < size_t(height))
        return std::nullopt;
    ConstFrame frame = ConstFrame::Packed(rows.data(), {width, height});
    // A bitmap with its top row first is read from its end.
    if (header->biHeight < 0) {
        // The pointer moves to the last stored row and the pitch turns negative, so walking the
        // frame meets the bottom row first, as for the other kind.
        frame.pixels += ptrdiff_t(height - 1) * frame.pitch;
        frame.pitch = -frame.pitch;
    }
    return frame;
}

QString SavePhotoFrame(ConstFrame frame)
{
    // The count keeps two photos within the same second apart, also when they are saved from
    // different threads. It moves on even if saving fails.
    static std::atomic<long> photos = 0;
    const QDateTime now = QDateTime::currentDateTime();
    const QString path =
        MakeDataFilePath(now.toString("yyyyMMddHHmmss") + "_" + QString::number(photos.fetch_add(1) + 1) + ".jpg");
    const QImage image = FrameToImage(frame);
    if (image.isNull() || Failed(SaveImageFile(path, image, ImageFormat::Jpeg, 95)))
        return {};
    return path;
}

bool SaveThumbnailFrame(ConstFrame frame, const QString& title)
{
    // The title is taken as a path; one that names no file on disk, such as a stream's title, ends
    // here.
    const QFileInfo media(title);
    if (!media.isFile() || media.size() == 0)
        return false;
    const QImage image = FrameToImage(frame);
    return !image.isNull() &&
           Succeeded(SaveImageFileResized(title + ".jpg", image, ImageFormat::Jpeg, 95, QSize(120, 88)));
}

namespace {

/// The cache's folder and file name for a file of `size` bytes.
std::pair<QString, QString> ThumbnailCachePlace(const QString& path, int64_t size)
{
    const QFileInfo info(path);
    // A .duv file is keyed without that extension. The folder is not part of the key, so equal
    // names with equal sizes share one thumbnail wherever they lie.
    const QString name = LowerCaseExtension(path) == ".duv" ? info.completeBaseName() : info.fileName();
    const QString key = (name + "." + QString::number(size) + ".jpg").toLower();
    QByteArray utf16le;
    // The hash runs over UTF-16 with the low byte first, spelled out so that the key does not
    // depend on the machine's byte order. Changing this, the lower case or the layout of the key
    // would orphan thumbnails already stored.
    for (const QChar c : key) {
        utf16le += char(c.unicode() & 0xff);
        utf16le += char(c.unicode() >> 8);
    }
    const Md4Digest digest = ComputeMd4(AsBytes(utf16le));
    const QString hex = QString::fromLatin1(BinToHexLower(digest));
    // A hash starting with "a3" is kept under Thumb/a/3, which spreads the files over 256 folders.
    return {UserDataFolder() + "/Thumb/" + hex[0] + "/" + hex[1], hex + "." + QString::number(size) + ".jpg"};
}

} // namespace

QString GetThumbnailCachePath(const QString& path, int64_t size)
{
    if (size == 0)
        size = QFileInfo(path).size();
    const auto [folder, name] = ThumbnailCachePlace(path, size);
    QDir().mkpath(folder);
    return folder + "/" + name;
}

QString FindThumbnailCachePath(const QString& path)
{
    const QFileInfo info(path);
    if (IsUrl(path) || !info.isFile() || info.size() == 0)
        return {};
    const auto [folder, name] = ThumbnailCachePlace(path, info.size());
    return folder + "/" + name;
}

bool SaveThumbnailToCache(ConstFrame frame, const QString& path)
{
    // This lookup serves as the test for a usable file. The folder is made further down, after the
    // frame has become an image.
    if (FindThumbnailCachePath(path).isEmpty())
        return false;
    const QImage image = FrameToImage(frame);
    return !image.isNull() && Succeeded(SaveImageFileResized(GetThumbnailCachePath(path), image, ImageFormat::Jpeg,
                                                             kListThumbnailQuality, kListThumbnailSize));
}
