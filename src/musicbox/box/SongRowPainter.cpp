/*
 * Turns one song record into the pixels of its row and supplies the texts and icons this needs.
 * Painting fetches the song, its texts, its icon index and its state first, then lays down
 * background, thumbnail and texts in that order, each over the last. Icons live in one
 * process-wide cache behind a mutex; rows hold only an index into it, which is turned back into an
 * icon at drawing time. The size formatter and the note drawing at the end stand alone and touch
 * neither the list nor the cache.
 */
#include "musicbox/box/SongRowPainter.h"

#include "musicbox/box/SongList.h"
#include "skin/Skin.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>

#include <map>
#include <mutex>

namespace {

constexpr int kThumbSize = 32;
/// Where the thumbnail box starts in a skin that does not place it.
constexpr int kDefaultThumbLeft = 4;
/// Right of the thumbnail and of the hover buttons beside it.
constexpr int kTextLeft = 60;
/// An artist list has no thumbnails.
constexpr int kArtistTextLeft = 8;
/// The Record button at the right edge of a row.
constexpr int kRecordButtonWidth = 22;
constexpr int kStatusPadding = 2;
constexpr int kColumnGap = 4;
/// The dot that marks a song whose file is here, at the thumbnail's lower right corner.
constexpr int kLocalDotSize = 9;
// With the dot size of 9 this ends the dot flush with the box: `QRect::right()` is left + 31, so
// the dot runs from left + 23 to left + 32.
constexpr int kLocalDotInset = 8;
constexpr QColor kLocalDotColour(0x22, 0xc5, 0x5e);
/// The artist and size line: smaller than the title, and darker (in percent).
constexpr double kSmallTextScale = 0.85;
constexpr double kSmallestPointSize = 6.0;
constexpr int kSmallTextDarker = 115;

// `byExtension` holds positions in `icons`. Icons are only ever appended, so an index that a row
// has kept stays valid; removing or reordering entries would give rows the wrong picture.
struct IconCache {
    std::mutex lock;
    std::map<QString, int> byExtension;
    std::vector<QIcon> icons;
};

IconCache& Icons()
{
    static IconCache cache;
    return cache;
}

/// A note on a rounded square, for files whose kind the desktop has no icon for.
QIcon NoteIcon(bool audio)
{
    QImage image(kThumbSize, kThumbSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(audio ? QColor(0x3b, 0x82, 0xf6) : QColor(0x64, 0x74, 0x8b));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(2, 2, 28, 28), 6, 6);
    DrawNotePair(painter, kThumbSize);
    return QIcon(QPixmap::fromImage(image));
}

// The shadow fills `rect` itself and the text goes one pixel up and left of it. The shadow must
// come first, or it would cover the text.
void DrawShadowedText(QPainter& painter, const QRect& rect, int flags, const QString& text, QColor shadow,
                      QColor colour)
{
    painter.setPen(shadow);
    painter.drawText(rect, flags, text);
    painter.setPen(colour);
    painter.drawText(rect.translated(-1, -1), flags, text);
}

/// The file's icon in the thumbnail box, with a green dot when the song's file is here.
void PaintThumb(QPainter& painter, const QRect& row, int icon, bool local)
{
    const QRect box(row.left() + SongRowPainter::ThumbBoxLeft(), row.top() + (row.height() - kThumbSize) / 2,
                    kThumbSize, kThumbSize);
    SongRowPainter::IconAt(icon).paint(&painter, box);
    // The hint, pen and brush set here are not put back; the caller's save and restore around the
    // whole row does that.
    if (local) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kLocalDotColour);
        painter.drawEllipse(
            QRectF(box.right() - kLocalDotInset, box.bottom() - kLocalDotInset, kLocalDotSize, kLocalDotSize));
    }
}

struct RowTexts {
    QString title, artist, size, status;
};

struct RowColumns {
    QRect text, status;
};

/// The status leaves room for the Record button at the right edge; in a narrow list it takes from the texts.
RowColumns LayOutColumns(const QPainter& painter, const QRect& row, const QString& status, bool artistList)
{
    // For a row 300 wide at x = 0 and a status text 40 wide: the quarter is 75, so the status gets
    // max(75 - 22, 40 + 2) = 53 pixels, from 225 to 277. The last 22 stay free for the button, and
    // the texts of a list with thumbnails run from 60 to 220.
    const auto widths = SongRowPainter::ColumnWidths(row.width());
    const int textLeft = artistList ? kArtistTextLeft : kTextLeft;
    // Measured in bold even for a plain row, because the playing row is drawn bold: its status
    // must fit, and the columns must not shift when a song starts.
    QFont widest = painter.font();
    widest.setBold(true);
    const int statusWidth =
        std::max(widths[2] - kRecordButtonWidth, QFontMetrics(widest).horizontalAdvance(status) + kStatusPadding);
    const QRect statusColumn(row.right() - kRecordButtonWidth - statusWidth + 1, row.top(), statusWidth, row.height());
    const QRect textColumn(row.left() + textLeft, row.top(), statusColumn.left() - textLeft - kColumnGap, row.height());
    return {textColumn, statusColumn};
}

/// The title over the artist and the size, so that a narrow list still shows them; the status at the right.
void PaintSongTexts(QPainter& painter, const QRect& row, const RowColumns& columns, const RowTexts& texts,
                    QColor shadow, QColor text, QColor statusColour)
{
    const QFont font = painter.font();
    const int middle = row.top() + row.height() / 2;
    const QRect& textColumn = columns.text;
    // The title sits at the bottom of the upper half and the artist at the top of the lower, so
    // both meet at the middle. In a row of 38 the halves cover 1 to 19 and 20 to 36.
    const QRect upper(textColumn.left(), row.top() + 1, textColumn.width(), middle - row.top());
    const QRect lower(textColumn.left(), middle + 1, textColumn.width(), row.bottom() - middle - 1);
    DrawShadowedText(painter, upper, Qt::AlignBottom | Qt::AlignLeft,
                     painter.fontMetrics().elidedText(texts.title, Qt::ElideRight, upper.width()), shadow, text);
    QFont small = font;
    small.setBold(false);
    // A font of 10 points gives 8.5. The minimum also catches a font set in pixels, whose point
    // size Qt reports as -1.
    small.setPointSizeF(std::max(kSmallestPointSize, font.pointSizeF() * kSmallTextScale));
    painter.setFont(small);
    const QString sizeText = QStringLiteral("  ") + texts.size;
    const int sizeWidth = painter.fontMetrics().horizontalAdvance(sizeText);
    // The size is never cut: the artist gives way, down to no width at all in a very narrow list.
    const QString artistText =
        painter.fontMetrics().elidedText(texts.artist, Qt::ElideRight, std::max(0, lower.width() - sizeWidth));
    DrawShadowedText(painter, lower, Qt::AlignTop | Qt::AlignLeft, artistText + sizeText, shadow,
                     text.darker(kSmallTextDarker));
    // The status is drawn in the row's own font, the one its column was measured for.
    painter.setFont(font);
    DrawShadowedText(painter, columns.status, Qt::AlignVCenter | Qt::AlignRight, texts.status, shadow, statusColour);
}

} // namespace

int SongRowPainter::ThumbBoxLeft()
{
    const QRect box = Skin().MusicListLook().iconBox;
    return box.isNull() ? kDefaultThumbLeft : box.left();
}

std::array<int, 3> SongRowPainter::ColumnWidths(int width)
{
    // The title takes what the division leaves over, so the three always add up to `width`: 303
    // gives 153, 75 and 75.
    const int quarter = width / 4;
    return {width - 2 * quarter, quarter, quarter};
}

int SongRowPainter::GetExtensionIcon(const QString& path)
{
    IconCache& cache = Icons();
    const QString extension = QFileInfo(path).suffix().toLower();
    // Held until the new icon is stored, so two callers cannot add the same extension twice. The
    // mutex is not recursive: `IconAt` must not be called from here.
    std::lock_guard lock(cache.lock);
    if (const auto found = cache.byExtension.find(extension); found != cache.byExtension.end())
        return found->second;
    // Only the name is matched, so the file need not exist; "x." merely makes a file name of the
    // extension.
    const QMimeType type = QMimeDatabase().mimeTypeForFile("x." + extension, QMimeDatabase::MatchExtension);
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull())
        icon = NoteIcon(type.name().startsWith("audio/") || type.name().startsWith("video/"));
    cache.icons.push_back(icon);
    cache.byExtension[extension] = int(cache.icons.size() - 1);
    return int(cache.icons.size() - 1);
}

QIcon SongRowPainter::IconAt(int index)
{
    IconCache& cache = Icons();
    std::lock_guard lock(cache.lock);
    // Returns a copy made under the lock, since an append may move the vector's storage. An index
    // out of range gives a null icon, which paints nothing.
    return index >= 0 && size_t(index) < cache.icons.size() ? cache.icons[size_t(index)] : QIcon();
}

void SongRowPainter::Paint(CChildViewMusicBoxViewCenterReportCtrl& list, QPainter& painter, const QRect& row, int index,
                           bool selected)
{
    const SongRecord song = list.GetSongAt(index);
    if (!song)
        return;
    const int icon = list.IsArtistList() ? -1 : RowIcon(list, index, *song);
    const auto [title, artist] = GetSongTitleAndArtist(*song);
    const RowTexts texts{title, artist, FormatSongSizeText(*song), list.Entries().GetStatusText(index)};
    const bool hot = index == list.HotRow();
    const bool local = song->State() == SongState::Local;
    const bool playing = index == list.PlayingRow();

    const SkinListLook& look = Skin().MusicListLook();
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    PaintBackground(list, painter, row, look, selected, hot);
    if (icon >= 0)
        PaintThumb(painter, row, icon, local);
    // A song without a title gets its background and icon but no text, even if it has an artist.
    if (!title.isEmpty()) {
        // Selection wins over playing, so that the text stays readable on the selected background;
        // a selected playing row still shows in bold.
        const QColor text = selected ? look.highlightText : playing ? look.current : look.text;
        QFont font = painter.font();
        font.setBold(playing);
        const RowColumns columns = LayOutColumns(painter, row, texts.status, list.IsArtistList());
        painter.setFont(font);
        if (list.IsArtistList()) {
            DrawShadowedText(painter, columns.text, Qt::AlignVCenter | Qt::AlignLeft, artist.isEmpty() ? title : artist,
                             look.shadow, text);
        } else {
            const QColor statusColour = song->State() == SongState::Local ? text : look.busyText;
            PaintSongTexts(painter, row, columns, texts, look.shadow, text, selected ? text : statusColour);
        }
    }
    painter.restore();
}

int SongRowPainter::RowIcon(CChildViewMusicBoxViewCenterReportCtrl& list, int index, MY_MUSIC_ITEM& song)
{
    int icon = list.Entries().Icon(index);
    // A negative index means that the row has no icon yet.
    if (icon < 0) {
        icon = GetExtensionIcon(GetSongPathText(song));
        list.Entries().SetIcon(index, icon);
    }
    return icon;
}

void SongRowPainter::PaintBackground(const CChildViewMusicBoxViewCenterReportCtrl& list, QPainter& painter,
                                     const QRect& row, const SkinListLook& look, bool selected, bool hot)
{
    // Source and target are the same rectangle, so each row shows its own slice of one picture
    // spanning the rows, and the picture does not repeat from row to row.
    if (!list.m_rowBackground.isNull())
        painter.drawImage(row, list.m_rowBackground, row);
    const QImage& picture = selected ? look.selected : hot ? look.hot : look.normal;
    if (!picture.isNull())
        painter.drawImage(row, picture);
    else
        painter.fillRect(row, selected ? look.selectedColour : hot ? look.hotColour : QColor(0, 0, 0, 0));
}

QString FormatSongSizeText(const MY_MUSIC_ITEM& song)
{
    const auto format = [](double value, char unit) {
        return QString::number(double(float(value)), 'f', 1) + QLatin1Char(unit);
    };
    // A torrent file's size is in the first eight bytes of `fileHash`, lowest byte first, hence
    // the loop from 7 down. Bytes 00 00 50 followed by zeros give 0x500000 = 5242880, shown as
    // "5.0M".
    if (song.HasFlag(SongFlag::kTorrentFile)) {
        uint64_t size = 0;
        for (int i = 7; i >= 0; --i)
            size = size << 8 | song.fileHash[size_t(i)];
        if (size >> 32 != 0 || size > 0x3FFFFFFF)
            return format(double(size) / double(1 << 30), 'G');
        if (size < 1048576)
            return format(double(size) / 1024.0, 'K');
        return format(double(size) / double(1 << 20), 'M');
    }
    // Other songs have a 32-bit size and no G step: 1536 bytes show as "1.5K", 1048576 as "1.0M"
    // and 2 GiB as "2048.0M".
    const uint32_t size = song.SizeOrIndex();
    if (size > 0xFFFFF)
        return format(double(size) / double(1 << 20), 'M');
    return format(double(size) / 1024.0, 'K');
}

void DrawNotePair(QPainter& painter, int side)
{
    // Drawn on a grid of 32 by 32.
    constexpr qreal kGrid = 32;
    // The scale, brush and pen are undone at the end, so the caller can go on drawing in its own
    // units. The stems' width scales too: at a side of 16 they are one pixel wide.
    painter.save();
    painter.scale(side / kGrid, side / kGrid);
    painter.setBrush(Qt::white);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(8, 19, 8, 6));
    painter.drawEllipse(QRectF(17, 16, 8, 6));
    painter.setPen(QPen(Qt::white, 2));
    painter.drawLine(QPointF(15.5, 22), QPointF(15.5, 8));
    painter.drawLine(QPointF(24.5, 19), QPointF(24.5, 6));
    painter.drawLine(QPointF(15.5, 8), QPointF(24.5, 6));
    painter.restore();
}
