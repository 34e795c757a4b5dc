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
/// Right of the thumbnail and of the hover buttons beside it.
constexpr int kTextLeft = 60;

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

void DrawShadowedText(QPainter& painter, const QRect& rect, int flags, const QString& text, QColor shadow,
                      QColor colour)
{
    painter.setPen(shadow);
    painter.drawText(rect, flags, text);
    painter.setPen(colour);
    painter.drawText(rect.translated(-1, -1), flags, text);
}

} // namespace

int SongRowPainter::ThumbBoxLeft()
{
    const QRect box = Skin().MusicListLook().iconBox;
    return box.isNull() ? 4 : box.left();
}

std::array<int, 3> SongRowPainter::ColumnWidths(int width)
{
    const int quarter = width / 4;
    return {width - 2 * quarter, quarter, quarter};
}

int SongRowPainter::GetExtensionIcon(const QString& path)
{
    IconCache& cache = Icons();
    const QString extension = QFileInfo(path).suffix().toLower();
    std::lock_guard lock(cache.lock);
    if (const auto found = cache.byExtension.find(extension); found != cache.byExtension.end())
        return found->second;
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
    return index >= 0 && size_t(index) < cache.icons.size() ? cache.icons[size_t(index)] : QIcon();
}

void SongRowPainter::Paint(CChildViewMusicBoxViewCenterReportCtrl& list, QPainter& painter, const QRect& row, int index,
                           bool selected)
{
    const SongRecord song = list.GetSongAt(index);
    if (!song)
        return;
    int icon = -1;
    if (!list.IsArtistList()) {
        icon = list.Entries().Icon(index);
        if (icon < 0) {
            icon = GetExtensionIcon(GetSongPathText(*song));
            list.Entries().SetIcon(index, icon);
        }
    }
    const auto [title, artist] = GetSongTitleAndArtist(*song);
    const QString size = FormatSongSizeText(*song);
    const QString status = list.Entries().GetStatusText(index);
    const bool hot = index == list.HotRow();
    const bool local = song->State() == SongState::Local;
    const bool playing = index == list.PlayingRow();

    const SkinListLook& look = Skin().MusicListLook();
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (!list.m_rowBackground.isNull())
        painter.drawImage(row, list.m_rowBackground, row);
    const QImage& picture = selected ? look.selected : hot ? look.hot : look.normal;
    if (!picture.isNull())
        painter.drawImage(row, picture);
    else
        painter.fillRect(row, selected ? look.selectedColour : hot ? look.hotColour : QColor(0, 0, 0, 0));

    if (icon >= 0) {
        const QRect box(row.left() + ThumbBoxLeft(), row.top() + (row.height() - kThumbSize) / 2, kThumbSize,
                        kThumbSize);
        IconAt(icon).paint(&painter, box);
        if (local) {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0x22, 0xc5, 0x5e));
            painter.drawEllipse(QRectF(box.right() - 8, box.bottom() - 8, 9, 9));
        }
    }

    if (!title.isEmpty()) {
        const auto widths = ColumnWidths(row.width());
        const int textLeft = list.IsArtistList() ? 8 : kTextLeft;
        const QColor text = selected ? look.highlightText : playing ? look.current : look.text;
        // The status leaves room for the Record button at the right edge; in a narrow list it takes from the texts.
        QFont widest = painter.font();
        widest.setBold(true);
        const int statusWidth = std::max(widths[2] - 22, QFontMetrics(widest).horizontalAdvance(status) + 2);
        const QRect statusColumn(row.right() - 22 - statusWidth + 1, row.top(), statusWidth, row.height());
        const QRect textColumn(row.left() + textLeft, row.top(), statusColumn.left() - textLeft - 4, row.height());
        const int middle = row.top() + row.height() / 2;

        QFont font = painter.font();
        font.setBold(playing);
        painter.setFont(font);
        if (list.IsArtistList()) {
            DrawShadowedText(painter, textColumn, Qt::AlignVCenter | Qt::AlignLeft, artist.isEmpty() ? title : artist,
                             look.shadow, text);
        } else {
            // The title over the artist and the size, so that a narrow list still shows them.
            const QRect upper(textColumn.left(), row.top() + 1, textColumn.width(), middle - row.top());
            const QRect lower(textColumn.left(), middle + 1, textColumn.width(), row.bottom() - middle - 1);
            DrawShadowedText(painter, upper, Qt::AlignBottom | Qt::AlignLeft,
                             painter.fontMetrics().elidedText(title, Qt::ElideRight, upper.width()), look.shadow, text);
            QFont small = font;
            small.setBold(false);
            small.setPointSizeF(std::max(6.0, font.pointSizeF() * 0.85));
            painter.setFont(small);
            const QString sizeText = QStringLiteral("  ") + size;
            const int sizeWidth = painter.fontMetrics().horizontalAdvance(sizeText);
            const QString artistText =
                painter.fontMetrics().elidedText(artist, Qt::ElideRight, std::max(0, lower.width() - sizeWidth));
            DrawShadowedText(painter, lower, Qt::AlignTop | Qt::AlignLeft, artistText + sizeText, look.shadow,
                             text.darker(115));
            painter.setFont(font);
            const QColor statusColour = song->State() == SongState::Local ? text : look.busyText;
            DrawShadowedText(painter, statusColumn, Qt::AlignVCenter | Qt::AlignRight, status, look.shadow,
                             selected ? text : statusColour);
        }
    }
    painter.restore();
}

QString FormatSongSizeText(const MY_MUSIC_ITEM& song)
{
    const auto format = [](double value, char unit) {
        return QString::number(double(float(value)), 'f', 1) + QLatin1Char(unit);
    };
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
    const uint32_t size = song.SizeOrIndex();
    if (size > 0xFFFFF)
        return format(double(size) / double(1 << 20), 'M');
    return format(double(size) / 1024.0, 'K');
}

void DrawNotePair(QPainter& painter, int side)
{
    // Drawn on a grid of 32 by 32.
    constexpr qreal kGrid = 32;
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
