/*
 * Writes a subtitle set out as an index with its packs, as a timing list with bitmaps, or as one
 * of two kinds of script with bitmaps. Save first makes a compacted Copy and runs the chosen
 * writer on that, so the writers may decode frames and swap palettes while the saved object stays
 * unchanged. The two bitmap writers go through the current language with GetFrame, which leaves
 * its result in the shared `image`, and read slots, rectangle and pixels from there before the
 * next call. WritePair takes its index from IndexText and its packs from the compacted image.
 */
#include "subtitles/vobsub/VobSubFile.h"

#include "platform/base/Paths.h"
#include "subtitles/text/TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cmath>

namespace {

// The start code of an MPEG program stream pack header.
constexpr uint8_t kPackStart[] = {0x00, 0x00, 0x01, 0xBA};

bool IsPack(ByteSpan pack)
{
    return pack.size() >= CVobSubFile::kPackSize &&
           std::equal(std::begin(kPackStart), std::end(kPackStart), pack.begin());
}

// The values go through C varargs, so each must have exactly the type that its conversion names;
// this is why callers cast to int.
QString Format(const char* format, auto... values)
{
    return QString::asprintf(format, values...);
}

/// A file's name as the 8-bit text of a list or script carries it: the bytes that the file system knows it by, one
/// to a unit, which the text file writes back as they are.
QString FileNameText(const QString& name)
{
    return QString::fromLatin1(QFile::encodeName(name));
}

constexpr int kMostScriptFrameSide = 8192;

/// `base`, an underscore and the number in `digits` digits, of a bitmap.
QString BitmapName(const QString& base, int number, int digits)
{
    return QStringLiteral("%1_%2.bmp").arg(base).arg(number, digits, 10, QChar(u'0'));
}

/// Little-endian words of a bitmap.
void Put16(Bytes& out, uint32_t value)
{
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

void Put32(Bytes& out, uint32_t value)
{
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

/// A 4-bit bitmap of `width` by `height`, rows bottom-up, with its colour table; false when the file cannot be made.
bool WriteBitmap(const QString& path, int width, int height, int pitch, const std::array<uint32_t, 4>& colours,
                 ByteSpan rows)
{
    // The pixels follow a 14-byte file header, a 40-byte info header and 16 colours of 4 bytes: 14
    // + 40 + 64 = 118.
    constexpr uint32_t kPixelOffset = 118;
    const uint32_t imageSize = uint32_t(pitch) * uint32_t(height);
    Bytes out;
    out.reserve(kPixelOffset + imageSize);
    out.push_back('B');
    out.push_back('M');
    Put32(out, kPixelOffset + imageSize);
    Put32(out, 0);
    Put32(out, kPixelOffset);
    Put32(out, 40);
    Put32(out, uint32_t(width));
    Put32(out, uint32_t(height));
    Put16(out, 1);
    Put16(out, 4);
    Put32(out, 0);
    Put32(out, imageSize);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 16);
    Put32(out, 4);
    // Written low byte first, 0x00RRGGBB comes out as blue, green, red, 0, the order that a
    // bitmap's colour table needs. The twelve unused entries are black.
    for (size_t i = 0; i < 16; ++i)
        Put32(out, i < 4 ? colours[i] & 0xFFFFFF : 0);
    out.insert(out.end(), rows.begin(), rows.begin() + ptrdiff_t(std::min<size_t>(imageSize, rows.size())));
    // QSaveFile puts the file in place only on commit, so a failed write does not leave half a
    // bitmap under this name.
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) &&
           file.write(reinterpret_cast<const char*>(out.data()), qint64(out.size())) == qint64(out.size()) &&
           file.commit();
}

/// The DVD palette as sixteen entries of red, green, blue and 0.
bool WritePaletteFile(const QString& path, const std::array<uint32_t, 16>& palette)
{
    QByteArray entries;
    for (const uint32_t colour : palette) {
        const char entry[4] = {char(colour >> 16), char(colour >> 8), char(colour), 0};
        entries.append(entry, 4);
    }
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(entries) == entries.size() && file.commit();
}

// The first slot with contrast 0, or 4 when there is none. Callers mask the result with 3, which
// turns "none" into slot 0.
int FirstTransparentSlot(const CVobSubImage& image)
{
    for (int i = 0; i < 4; ++i) {
        if ((image.slots[size_t(i)] >> 4) == 0)
            return i;
    }
    return 4;
}

/// Hours, minutes, seconds and frames.
struct FrameTime {
    int h = 0, m = 0, s = 0, f = 0;
    bool operator==(const FrameTime&) const = default;
};

// `ms` must not be negative; callers clamp or skip such times. Frames are rounded down: at 25 per
// second, 1540 ms is second 1, frame 13 (540 × 25 / 1000 = 13.5).
FrameTime ToFrameTime(int64_t ms, double rate)
{
    return {int(ms / 3600000), int(ms / 60000 % 60), int(ms / 1000 % 60), int(double(ms % 1000) * rate / 1000)};
}

// Carries upwards: at 25 frames, 00:59:59:24 becomes 01:00:00:00.
void StepForward(FrameTime& t, int framesPerSecond)
{
    if (++t.f < framesPerSecond)
        return;
    t.f = 0;
    if (++t.s < 60)
        return;
    t.s = 0;
    if (++t.m < 60)
        return;
    t.m = 0;
    ++t.h;
}

// Borrows downwards, and stays at zero when there is nothing left to borrow from.
void StepBack(FrameTime& t, int framesPerSecond)
{
    if (--t.f >= 0)
        return;
    t.f = framesPerSecond - 1;
    if (--t.s >= 0)
        return;
    t.s = 59;
    if (--t.m >= 0)
        return;
    t.m = 59;
    if (--t.h < 0)
        t = {};
}

} // namespace

bool CVobSubFile::Copy(const CVobSubFile& source)
{
    // `source` must be another object, since this one is emptied before `source` is read.
    Close();
    static_cast<CVobSubSettings&>(*this) = source;
    image.Invalidate();
    m_title = source.m_title;
    m_currentLanguage = source.m_currentLanguage;
    m_subImage.clear();
    m_subImage.reserve(source.m_subImage.size());
    // A view of the source's image, not of the one being filled, so it stays valid while
    // m_subImage grows.
    const ByteSpan from(source.m_subImage);
    for (int language = 0; language < kLanguageCount; ++language) {
        const SubLanguage& in = source.m_languages[size_t(language)];
        SubLanguage& out = m_languages[size_t(language)];
        out.id = in.id;
        out.name = in.name;
        out.alternativeName = in.alternativeName;
        for (const SubEntry& entry : in.entries) {
            // Invalid entries and those whose first pack is not wholly inside the image are
            // dropped, so later entries move to lower indices.
            if (!entry.valid || entry.filePosition < 0 || uint64_t(entry.filePosition) + kPackSize > from.size())
                continue;
            size_t at = size_t(entry.filePosition);
            ByteSpan pack = from.subspan(at, kPackSize);
            SubEntry copied = entry;
            // Taken before the insert, this is where the entry's first pack lands in the new
            // image.
            copied.filePosition = int64_t(m_subImage.size());
            m_subImage.insert(m_subImage.end(), pack.begin(), pack.end());
            // Byte 22 holds the length of the packet's optional header. The stream number follows
            // that header at 23 + h, and the sub-picture begins at 24 + h with its own size in two
            // bytes, high byte first.
            const size_t h = pack[22];
            const int64_t needed = 24 + h + 1 < kPackSize ? int64_t(pack[24 + h] << 8 | pack[25 + h]) - 4 : 0;
            // What a pack contributes. With 5 header bytes and the 0x80 flag, which marks a time
            // stamp, it is 2048 − 29 − 4 = 2015; with neither it is 2024. A size of 5000 needs
            // 4996, so two further packs follow the first: 2015, 4039, 6063.
            const auto room = [](ByteSpan p) {
                return int64_t(kPackSize) - int64_t(p[22] + 24) - ((p[21] & 0x80) ? 4 : 0);
            };
            // The packs still missing stop the copy of this entry's packs where the image ends.
            for (int64_t gathered = room(pack); gathered < needed;) {
                at += kPackSize;
                if (at + kPackSize > from.size())
                    break;
                pack = from.subspan(at, kPackSize);
                const size_t ph = pack[22];
                // A time stamp marks the start of another sub-picture, and 0x20 plus the language
                // is the stream number, 0x23 for language 3. Other packs are passed over without
                // being copied, so an entry's packs end up side by side even where streams were
                // interleaved.
                if ((pack[21] & 0x80) != 0 || 23 + ph >= kPackSize || pack[23 + ph] != (0x20 | language))
                    continue;
                m_subImage.insert(m_subImage.end(), pack.begin(), pack.end());
                gathered += room(pack);
            }
            out.entries.push_back(copied);
        }
    }
    return true;
}

bool CVobSubFile::Save(QString path, int kind) const
{
    path = TrimVobSubExtension(path);
    // The writers change the object they run on, which a const method could not allow on itself.
    // The copy also holds valid entries alone, so the indices that the writers use count just
    // those.
    CVobSubFile copy(nullptr);
    copy.Copy(*this);
    switch (kind) {
    case kIndexAndSub:
        // A pair that is there already is replaced in the case of its own extensions.
        return copy.WritePair(VobSubPartPath(path, ".idx"), VobSubPartPath(path, ".sub"));
    case kTimingList:
        // The list is named like the pair's own .sub, which it must not replace, by whatever way to it.
        if (!m_title.isEmpty() && IsSameFile(VobSubPartPath(path, ".sub"), VobSubPartPath(m_title, ".sub")))
            return false;
        return copy.WriteTimingList(path);
    case kSstScript:
    case kSonScript:
        return copy.WriteScript(path, kind);
    default:
        return false;
    }
}

bool CVobSubFile::WritePair(const QString& indexPath, const QString& subPath) const
{
    // Both are written beside their places first and put in place only once both are whole, the .sub first: a
    // failure while writing leaves the former pair as it was. Only a failure to put the index in place after the .sub
    // is, a rename in the same folder, leaves the new .sub beside the former index.
    QSaveFile index(indexPath);
    QSaveFile sub(subPath);
    if (!index.open(QIODevice::WriteOnly) || !sub.open(QIODevice::WriteOnly))
        return false;
    const QByteArray text = IndexText().replace(u'\n', QStringLiteral("\r\n")).toLatin1();
    if (index.write(text) != text.size())
        return false;
    const ByteSpan image(m_subImage);
    // Copies whole packs from the start and ends at the first block without a pack start code or
    // at an incomplete tail.
    for (size_t at = 0; at + kPackSize <= image.size() && IsPack(image.subspan(at)); at += kPackSize)
        if (sub.write(reinterpret_cast<const char*>(image.data() + at), qint64(kPackSize)) != qint64(kPackSize))
            return false;
    // Flushing both files first brings out late write errors, such as a full disk, while neither
    // file has been replaced.
    return index.flush() && sub.flush() && sub.commit() && index.commit();
}

QString CVobSubFile::IndexText() const
{
    QString text;
    text += Format("# VobSub index file, v%d (do not modify this line!)\n", 7);
    text += "# \n"
            "# To repair desyncronization, you can insert gaps this way:\n"
            "# (it usually happens after vob id changes)\n"
            "# \n"
            "#\t delay: [sign]hh:mm:ss:ms\n"
            "# \n"
            "# Where:\n"
            "#\t [sign]: +, - (optional)\n"
            "#\t hh: hours (0 <= hh)\n"
            "#\t mm/ss: minutes/seconds (0 <= mm/ss <= 59)\n"
            "#\t ms: milliseconds (0 <= ms <= 999)\n"
            "# \n"
            "#\t Note: You can't position a sub before the previous with a negative value.\n"
            "# \n"
            "# You can also modify timestamps or delete a few subs you don't like.\n"
            "# Just make sure they stay in increasing order.\n"
            "\n\n";
    static const char* const kSmooth[] = {"OFF", "ON", "OLD"};
    static const char* const kHorizontal[] = {"LEFT", "CENTER", "RIGHT"};
    static const char* const kVertical[] = {"TOP", "CENTER", "BOTTOM"};
    // A value outside 0 to 2 is written as an empty word instead of reading past the table.
    const auto pick = [](const char* const* names, int value) { return value >= 0 && value < 3 ? names[value] : ""; };
    text += "# Settings\n\n# Original frame size\n";
    text += Format("size: %dx%d\n\n", frameSize.width(), frameSize.height());
    text += "# Origin, relative to the upper-left corner, can be overloaded by aligment\n";
    text += Format("org: %d, %d\n\n", originRead.x(), originRead.y());
    text += "# Image scaling (hor,ver), origin is at the upper-left corner or at the alignment coord (x, y)\n";
    text += Format("scale: %d%%, %d%%\n\n", scaleX, scaleY);
    text += "# Alpha blending\n";
    text += Format("alpha: %d%%\n\n", alpha);
    text += "# Smoothing for very blocky images (use OLD for no filtering)\n";
    text += Format("smooth: %s\n\n", pick(kSmooth, smoothing));
    text += "# In millisecs\n";
    text += Format("fadein/out: %d, %d\n\n", fadeIn, fadeOut);
    text += "# Force subtitle placement relative to (org.x, org.y)\n";
    text += Format("align: %s %s %s\n\n", alignmentOn ? "ON at" : "OFF at", pick(kHorizontal, horizontalAlignment),
                   pick(kVertical, verticalAlignment));
    text += "# For correcting non-progressive desync. (in millisecs or hh:mm:ss:ms)\n";
    text += "# Not applied to any time: use \"delay:\" lines below the language instead\n";
    text += Format("time offset: %d\n\n", timeOffset);
    text += "# ON: displays only forced subtitles, OFF: shows everything\n";
    text += Format("forced subs: %s\n\n", forcedOnly ? "ON" : "OFF");
    text += "# The original palette of the DVD\n";
    text += "palette: ";
    for (size_t i = 0; i < 16; ++i)
        text += Format(i < 15 ? "%06x, " : "%06x\n\n", dvdPalette[i] & 0xFFFFFF);
    const int mask = transparencyMask;
    // The mask's lowest bit becomes the leftmost digit, so that the digits stand in the order of
    // the colours: mask 5, colours 0 and 2, is written as 1010.
    const int tridx =
        ((mask & 1) ? 0x1000 : 0) | ((mask & 2) ? 0x100 : 0) | ((mask & 4) ? 0x10 : 0) | ((mask & 8) ? 1 : 0);
    text += "# Custom colors (transp idxs and the four colors)\n";
    text += Format("custom colors: %s, tridx: %04x, colors: %06x, %06x, %06x, %06x\n\n", customPaletteOn ? "ON" : "OFF",
                   tridx, customColours[0] & 0xFFFFFF, customColours[1] & 0xFFFFFF, customColours[2] & 0xFFFFFF,
                   customColours[3] & 0xFFFFFF);
    text += "# Language index in use\n";
    text += Format("langidx: %d\n\n", m_currentLanguage);

    for (int i = 0; i < kLanguageCount; ++i) {
        const SubLanguage& language = m_languages[size_t(i)];
        // A language that has an id is written even when it has no entries.
        if (language.entries.empty() && language.id == 0)
            continue;
        text += QStringLiteral("# %1\n").arg(language.name);
        // The id holds two letters: 0x656E splits into 'e' and 'n'. Id 0 is written as "--".
        const char first = language.id ? char(language.id >> 8 & 0xFF) : '-';
        const char second = language.id ? char(language.id & 0xFF) : '-';
        text += Format("id: %c%c, index: %d\n", first, second, i);
        text += "# Remove the '#' at the start of the next line to show the alternative name\n";
        // An alternative name that adds nothing is written commented out.
        text +=
            (language.alternativeName == language.name ? QStringLiteral("# alt: %1\n") : QStringLiteral("alt: %1\n"))
                .arg(language.alternativeName);
        // None is written as -1, which reads back as none.
        std::optional<uint8_t> vobId, cellId;
        for (const SubEntry& entry : language.entries) {
            if (!entry.valid)
                continue;
            // The comment is written only where the ids change, and holds for the timestamps after
            // it. Leading entries without ids get none.
            if (entry.vobId != vobId || entry.cellId != cellId) {
                vobId = entry.vobId;
                cellId = entry.cellId;
                text += Format("# Vob/Cell ID: %d, %d (PTS: %d)\n", vobId ? int(*vobId) : -1,
                               cellId ? int(*cellId) : -1, int(int32_t(entry.cellTimeStamp)));
            }
            // The sign is written apart, because the remainders of a negative time would be
            // negative too: −3723045 ms becomes -01:02:03:045.
            const int64_t t = std::abs(entry.start);
            text += Format("timestamp: %s%02d:%02d:%02d:%03d, filepos: %09llx\n", entry.start < 0 ? "-" : "",
                           int(t / 3600000), int(t / 60000 % 60), int(t / 1000 % 60), int(t % 1000),
                           static_cast<unsigned long long>(entry.filePosition));
        }
        text += "\n";
    }
    return text;
}

bool CVobSubFile::WriteTimingList(const QString& path)
{
    CTextFile list;
    if (!list.Save(path + ".sub", TextEncoding::Plain))
        return false;
    // Without a current language the list is left empty, which counts as success.
    if (m_currentLanguage < 0 || m_currentLanguage >= kLanguageCount)
        return list.Close();
    bool allWritten = true;
    const size_t count = m_languages[size_t(m_currentLanguage)].entries.size();
    for (size_t i = 0; i < count; ++i) {
        // Decodes entry i into `image`; an entry that gives no frame is left out of the list.
        if (!GetFrame(int(i)))
            continue;
        const int slot = FirstTransparentSlot(image);
        std::array<int, 4> order = {0, 1, 2, 3};
        // Brings the transparent slot to position 0, the index written for transparent pixels
        // below. Slot 3 gives the order 3, 1, 2, 0; without a transparent slot nothing moves.
        std::swap(order[0], order[size_t(slot & 3)]);
        std::array<int, 4> contrasts{};
        std::array<uint32_t, 4> colours{};
        for (size_t k = 0; k < 4; ++k) {
            const uint8_t value = image.slots[size_t(order[k])];
            contrasts[k] = value >> 4;
            colours[k] = (customPaletteOn ? customColours[size_t(order[k])] : dvdPalette[value & 0xF]) & 0xFFFFFF;
        }
        // When several slots share a colour the last one wins; a colour that matches none maps to
        // 0.
        const auto mapped = [&](uint32_t colour) {
            int index = 0;
            for (int k = 0; k < 4; ++k) {
                if (colours[size_t(k)] == colour)
                    index = k;
            }
            return index;
        };
        // The bitmap leaves out the outermost pixel on each side: a 102 by 32 rectangle gives 100
        // by 30.
        const int w = image.rect.Width() - 2;
        const int h = image.rect.Height() - 2;
        const int64_t t2 = image.start + image.duration;
        if (t2 <= 0 || w <= 0 || h <= 0)
            continue;
        // Two pixels to a byte, each row rounded up to 4 bytes as bitmaps require: 101 pixels need
        // 51 bytes and take 52.
        const int pitch = ((w + 1) / 2 + 3) & ~3;
        Bytes picture;
        try {
            // The loop below sets each pixel, so this fill remains only in the padding at the ends
            // of the rows.
            picture.assign(size_t(pitch) * size_t(h), uint8_t((slot & 3) << 4 | (slot & 3)));
        } catch (const std::bad_alloc&) {
            // One bitmap too large for memory does not stop the others, but makes the whole save
            // report failure.
            allWritten = false;
            continue;
        }
        const int iw = image.rect.Width();
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // The + 1 on both axes steps over the border that was left out.
                const uint32_t pixel = image.pixels[size_t(y + 1) * size_t(iw) + size_t(x + 1)];
                const int index = (pixel >> 24) == 0 ? 0 : mapped(pixel & 0xFFFFFF);
                // Rows are stored bottom-up, so y = 0 goes to the last one. The left pixel of each
                // pair takes the high nibble.
                uint8_t& byte = picture[size_t(h - y - 1) * size_t(pitch) + size_t(x / 2)];
                byte = (x & 1) ? uint8_t((byte & 0xF0) | index) : uint8_t((byte & 0x0F) | index << 4);
            }
        }
        const int64_t t1 = std::max<int64_t>(image.start, 0);
        // Numbered by entry, so skipped entries leave gaps in the numbers.
        const QString bitmap = BitmapName(path, int(i) + 1, 6);
        // The last field is hundredths of a second: 3723450 ms is 01:02:03:45.
        const auto clock = [](int64_t ms) {
            return Format("%02d:%02d:%02d:%02d", int(ms / 3600000), int(ms / 60000 % 60), int(ms / 1000 % 60),
                          int(ms % 1000 / 10));
        };
        // Width, height and position describe the full rectangle with its border, so they are
        // larger than the bitmap by two.
        list.WriteString(FileNameText(bitmap) + u'\t' + clock(t1) + u' ' + clock(t2) +
                         Format("\t%03d %03d %03d %03d %d %d %d %d\n", image.rect.Width(), image.rect.Height(),
                                image.rect.left, image.rect.top, contrasts[0] * 17, contrasts[1] * 17,
                                contrasts[2] * 17, contrasts[3] * 17));
        // Entry 0 of the colour table is always pure blue, standing for transparent, whatever the
        // slot's own colour. `&=` does not short-circuit, so later bitmaps are still written after
        // a failure.
        allWritten &= WriteBitmap(bitmap, w, h, pitch, {0x0000FF, colours[1], colours[2], colours[3]}, picture);
    }
    // Close comes first so that it runs even when a bitmap has failed.
    return list.Close() && allWritten;
}

bool CVobSubFile::WriteScript(const QString& path, int kind)
{
    // The bitmaps are frame-sized: a frame size that no picture has would take gigabytes for each.
    if (frameSize.width() > kMostScriptFrameSide || frameSize.height() > kMostScriptFrameSide)
        return false;
    CTextFile script;
    if (!script.Save(path + (kind == kSstScript ? ".sst" : ".son"), TextEncoding::Plain))
        return false;
    const QFileInfo info(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    QString directory = QDir::toNativeSeparators(info.absolutePath());
    // Stops at one character, so the root "/" survives.
    while (directory.size() > 1 && directory.endsWith(u'/'))
        directory.chop(1);
    if (directory.isEmpty())
        return false;
    const QString name = info.fileName();
    const int width = frameSize.width();
    const int height = frameSize.height();
    // Exactly 480 rows count as NTSC; any other height is treated as PAL.
    const bool ntsc = height == 480;

    QString header = "st_format\t2\n";
    header += Format("Display_Start\t%s\n", forcedOnly ? "forced" : "non_forced");
    header += Format("TV_Type\t\t%s\n", ntsc ? "NTSC" : "PAL");
    header += "Tape_Type\tNON_DROP\n";
    // The last row of a bitmap that is two rows shorter than the frame: 573 for a height of 576.
    header += Format("Pixel_Area\t(0 %d)\n", height - 3);
    header += "Directory\t" + FileNameText(directory) + u'\n';
    header += "Subtitle\t" + FileNameText(name) + u'\n';
    header += Format("Display_Area\t(0 2 %d %d)\n", width - 1, ntsc ? 479 : 574);
    header += "Contrast\t(15 15 15 0)\n\n";
    if (kind == kSstScript)
        header += "PA\t(0 0 255 - - - )\nE1\t(255 0 0 - - - )\nE2\t(0 0 0 - - - )\nBG\t(255 255 255 - - - )\n\n";
    header += "SP_NUMBER\tSTART\tEND\tFILE_NAME\n";
    script.WriteString(header);

    std::array<int, 16> colourNumbers{};
    bool allWritten = true;
    if (kind == kSstScript) {
        static constexpr int kTable[16][3] = {{0, 0, 255},     {255, 0, 0},     {0, 0, 0},     {255, 255, 255},
                                              {0, 255, 0},     {255, 0, 255},   {255, 255, 0}, {0, 125, 125},
                                              {125, 125, 125}, {225, 225, 225}, {125, 0, 0},   {0, 125, 0},
                                              {0, 0, 125},     {222, 0, 255},   {222, 125, 0}, {125, 0, 125}};
        // Each palette colour gets the number, from 1, of the nearest table colour by squared
        // distance; the first wins a tie. 0x101010 is 3 × 16² = 768 from black, the third entry,
        // and becomes 3.
        for (size_t i = 0; i < 16; ++i) {
            const int r = int(dvdPalette[i] >> 16 & 0xFF), g = int(dvdPalette[i] >> 8 & 0xFF),
                      b = int(dvdPalette[i] & 0xFF);
            int best = 0, bestDistance = INT_MAX;
            for (int j = 0; j < 16; ++j) {
                const int d = (r - kTable[j][0]) * (r - kTable[j][0]) + (g - kTable[j][1]) * (g - kTable[j][1]) +
                              (b - kTable[j][2]) * (b - kTable[j][2]);
                if (d < bestDistance) {
                    best = j;
                    bestDistance = d;
                    if (d == 0)
                        break;
                }
            }
            colourNumbers[i] = 1 + best;
        }
    } else {
        // This kind uses the palette's own indices, and the palette goes into a file beside the
        // script.
        for (size_t i = 0; i < 16; ++i)
            colourNumbers[i] = int(i);
        allWritten = WritePaletteFile(path + ".spf", dvdPalette);
    }

    // With four distinct marker colours as the custom palette, a decoded pixel's colour tells
    // which slot it came from. The real settings are put back after the loop, so the code in
    // between must not return early.
    const bool savedOn = customPaletteOn;
    const std::array<uint32_t, 4> savedColours = customColours;
    const int savedMask = transparencyMask;
    const std::array<uint32_t, 4> markers = {0x0000FF, 0xFF0000, 0x000000, 0xFFFFFF};
    customPaletteOn = true;
    SetCustomPal(markers, 0);

    // The bitmaps are the whole frame without two rows, each row padded to 4 bytes.
    const int rows = std::max(height - 2, 0);
    const int pitch = ((width + 1) / 2 + 3) & ~3;
    Bytes picture(size_t(pitch) * size_t(rows));
    // Times are converted at the true rate, while stepping by one frame needs the whole number of
    // frames in a second.
    const double rate = ntsc ? 29.97 : 25;
    const int framesPerSecond = ntsc ? 30 : 25;
    const std::array<int, 4> order = kind == kSstScript ? std::array{2, 1, 0, 3} : std::array{1, 2, 0, 3};
    std::array<int, 4> lastColours = {1, 1, 1, 1};
    // Matches the contrast line in the header, so a first picture with these values needs no line
    // of its own.
    std::array<int, 4> lastContrasts = {15, 15, 15, 0};
    int counter = 0;
    // Empty when no language is current; the script then consists of its header.
    const std::vector<SubEntry> entries = m_currentLanguage >= 0 && m_currentLanguage < kLanguageCount
                                              ? m_languages[size_t(m_currentLanguage)].entries
                                              : std::vector<SubEntry>{};
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!GetFrame(int(i)) || entries[i].stop <= 0)
            continue;
        const int slot = FirstTransparentSlot(image) & 3;
        // The whole frame starts as background; the loops below draw just the part inside the
        // picture's border.
        std::ranges::fill(picture, uint8_t(slot << 4 | slot));
        const VobSubRect& r = image.rect;
        const int iw = r.Width();
        // The frame's rows 0 and 1 have no place in the bitmap. At height 576, row 2 goes to
        // stored row 573, the last and so the topmost, and row 575 goes to 0.
        for (int j = std::max(r.top + 1, 2); j < r.bottom - 1 && j < height; ++j) {
            const int row = height - j - 1;
            if (row < 0 || row >= rows)
                continue;
            for (int k = r.left + 1; k < r.right - 1 && k < width; ++k) {
                if (k < 0)
                    continue;
                const uint32_t colour = image.pixels[size_t(j - r.top) * size_t(iw) + size_t(k - r.left)] & 0xFFFFFF;
                // Markers 0 to 2 are matched by colour and anything else is taken as slot 3. Alpha
                // is ignored, so a transparent pixel keeps its slot too.
                const int value = colour == 0x0000FF ? 0 : colour == 0xFF0000 ? 1 : colour == 0 ? 2 : 3;
                uint8_t& byte = picture[size_t(row) * size_t(pitch) + size_t(k / 2)];
                byte = (k & 1) ? uint8_t((byte & 0xF0) | value) : uint8_t((byte & 0x0F) | value << 4);
            }
        }
        std::array<int, 4> numbers{}, contrasts{};
        for (size_t k = 0; k < 4; ++k) {
            numbers[k] = colourNumbers[image.slots[size_t(order[k])] & 0xF];
            contrasts[k] = image.slots[size_t(order[k])] >> 4;
        }
        // Colour and contrast lines stay in force for the pictures after them, so they are written
        // only on a change.
        if (numbers != lastColours) {
            script.WriteString(Format("Color\t (%d %d %d %d)\n", numbers[0], numbers[1], numbers[2], numbers[3]));
            lastColours = numbers;
        }
        if (contrasts != lastContrasts) {
            script.WriteString(
                Format("Contrast (%d %d %d %d)\n", contrasts[0], contrasts[1], contrasts[2], contrasts[3]));
            lastContrasts = contrasts;
        }
        const FrameTime start = ToFrameTime(std::max<int64_t>(entries[i].start, 0), rate);
        FrameTime stop = ToFrameTime(entries[i].stop, rate);
        // A picture that starts and ends in the same frame is given one frame.
        if (stop == start)
            StepForward(stop, framesPerSecond);
        // A picture must not end in the frame where the next one starts. At 25 per second, 1000 to
        // 1020 ms is stretched to end in frame 1; if the next starts at 1040 ms, also frame 1, the
        // end steps back to the start and the picture is skipped below.
        if (i + 1 < entries.size() && stop == ToFrameTime(std::max<int64_t>(entries[i + 1].start, 0), rate))
            StepBack(stop, framesPerSecond);
        if (stop == start)
            continue;
        // Counted after the skips, so the numbers in the script and the bitmap names have no gaps.
        ++counter;
        const QString bitmap = BitmapName(name, counter, 4);
        script.WriteString(Format("%04d\t%02d:%02d:%02d:%02d\t%02d:%02d:%02d:%02d\t", counter, start.h, start.m,
                                  start.s, start.f, stop.h, stop.m, stop.s, stop.f) +
                           FileNameText(bitmap) + u'\n');
        // The script names the bitmap without its folder, which its Directory line gives.
        allWritten &= WriteBitmap(QFileInfo(path).absolutePath() + u'/' + bitmap, width, rows, pitch, markers, picture);
    }
    customPaletteOn = savedOn;
    SetCustomPal(savedColours, savedMask);
    return script.Close() && allWritten;
}
