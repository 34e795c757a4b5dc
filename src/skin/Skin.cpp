/*
 * Reads the measures, colours and pictures of a skin file into a `CSkin` and keeps the one skin in
 * use. The constructor reads it all at once, so painters work from memory afterwards. `Skin` makes
 * the skin on demand and hands it to `SetSkin`, which also passes the right bar's width to the
 * product context. From the stored values `Palette` derives the colours of stock controls, and
 * `ApplyWindowShape` the window's mask.
 */
#include "skin/Skin.h"

#include "content/ProductContext.h"
#include "skin/SkinFile.h"

#include <QBitmap>
#include <QRegion>
#include <QWidget>

namespace {

constexpr int kTaskBarWidth = 138;
constexpr int kMinimumPreviewWidth = 320;
constexpr int kMinimumPreviewHeight = 240;
/// Holds the transport buttons, the status lines and the seek bar when the skin has no strip picture.
constexpr int kFallbackPlayerHeight = 64;

// The slot stays empty until the first `SetSkin`; `Skin` and `SetSkin` are its two users.
std::unique_ptr<CSkin>& SkinSlot()
{
    static std::unique_ptr<CSkin> skin;
    return skin;
}

/// The region of `corner`'s pixels that are neither see-through nor `transparent`, counted from the left of each row.
QRegion OpaqueRegion(const QImage& corner, QRgb transparent)
{
    const auto isClear = [&](QRgb pixel) {
        // Alpha is masked out of the comparison, so the key colour matches by its red, green and
        // blue alone.
        return qAlpha(pixel) == 0 || (pixel & 0xFFFFFF) == (transparent & 0xFFFFFF);
    };
    QRegion region;
    for (int y = 0; y < corner.height(); ++y) {
        int x = 0;
        // The scan stops at the first opaque pixel, and the rest of the row counts as opaque
        // whatever it holds. In a row of 8 with 3 clear pixels in front, x ends at 3 and the
        // rectangle is 5 wide; a wholly clear row gives width 0 and adds nothing.
        while (x < corner.width() && isClear(corner.pixel(x, y)))
            ++x;
        region += QRect(x, y, corner.width() - x, 1);
    }
    return region;
}

} // namespace

// `m_path` is worked out from `m_name`, not from the parameter, which has been moved from by then.
// This relies on `m_name` being declared before `m_path` in the class.
CSkin::CSkin(QString skinName) : m_name(std::move(skinName)), m_path(SkinFileFullPath(m_name))
{
    const QString globals = QStringLiteral("Globals");
    m_previewWidth = std::max(ReadSkinInt(m_path, globals, "PlayerPreviewWidth", 704), kMinimumPreviewWidth);
    m_previewHeight = std::max(ReadSkinInt(m_path, globals, "PlayerPreviewHeight", 576), kMinimumPreviewHeight);
    m_borderWidth = std::max(ReadSkinInt(m_path, globals, "PlayerPreviewBorderWidth", 0), 0);
    m_borderHeight = std::max(ReadSkinInt(m_path, globals, "PlayerPreviewBorderHeight", 0), 0);
    // The file's number is raised to at least 0 before the task bar is added, so the sum is never
    // below 138; without the key it is 200 + 138 = 338.
    m_rightToolbarWidth = std::max(ReadSkinInt(m_path, globals, "RightToolbarWidth", 200), 0) + kTaskBarWidth;
    // The text and accent colours have to be read before the `ReadListLook` calls below, which use
    // them as defaults for the lists' own colours.
    m_textColour = ReadSkinColour(m_path, globals, "TextColor", QColor(230, 232, 240));
    m_backgroundColour = ReadSkinColour(m_path, globals, "BackgroundColor", QColor(30, 32, 40));
    m_accentColour = ReadSkinColour(m_path, globals, "AccentColor", QColor(139, 92, 246));
    m_transparentColour = ReadSkinColour(m_path, globals, "TransparentColor", QColor(255, 0, 255));

    m_framePlayer = ReadPart("Window.FramePlayer");
    m_frameClient = ReadPart("Window.FrameClient");
    m_frameCaption = ReadPart("Window.FrameCaption");
    m_frameTopbar = ReadPart("Window.FrameTopbar");
    m_frameLeft = ReadPart("Window.FrameLeft");
    m_frameRight = ReadPart("Window.FrameRight");
    m_frameBottom = ReadPart("Window.FrameBottom");
    m_shapeCorner = LoadSkinBitmap(m_path, "Window.Shape", "Corner", 32);

    m_playlistLook = ReadListLook("Ctrl.Playlist");
    m_musicListLook = ReadListLook("Ctrl.MusicList");
    m_thumbListLook = ReadListLook("Ctrl.ThumbList");
}

// Picture and zone are read independently, so a part can have a picture with an empty zone, or a
// zone with a null picture.
SkinPart CSkin::ReadPart(const QString& section) const
{
    SkinPart part;
    part.image = LoadSkinBitmap(m_path, section, "Image", 32);
    part.zone = ReadSkinRect(m_path, section, "ImagePos");
    return part;
}

// Colours that a list's section leaves out follow the skin's text and accent colours where they
// can, so a skin that sets only "AccentColor" still gets matching rows.
SkinListLook CSkin::ReadListLook(const QString& section) const
{
    SkinListLook look;
    look.normal = LoadSkinBitmap(m_path, section, "ItemNormal", 32);
    look.hot = LoadSkinBitmap(m_path, section, "ItemHot", 32);
    look.selected = LoadSkinBitmap(m_path, section, "ItemSelected", 32);
    look.itemRect = ReadSkinRect(m_path, section, "ItemRect");
    look.iconBox = ReadSkinRect(m_path, section, "IconRect");
    look.iconBoxActive = ReadSkinRect(m_path, section, "IconRectActive");
    look.textRect = ReadSkinRect(m_path, section, "TextRect");
    look.shadow = ReadSkinColour(m_path, section, "ShadowColor", QColor(0, 0, 0));
    look.text = ReadSkinColour(m_path, section, "TextColor", m_textColour);
    look.highlightText = ReadSkinColour(m_path, section, "HighlightTextColor", QColor(255, 255, 255));
    look.busyText = ReadSkinColour(m_path, section, "BusyTextColor", QColor(250, 204, 21));
    look.current = ReadSkinColour(m_path, section, "CurrentColor", m_accentColour.lighter(140));
    look.selectedColour = ReadSkinColour(m_path, section, "SelectedColor", m_accentColour);
    look.hotColour = ReadSkinColour(m_path, section, "HotColor", m_accentColour.darker(160));
    return look;
}

int CSkin::FramePlayerHeight() const
{
    return m_framePlayer.IsNull() ? kFallbackPlayerHeight : m_framePlayer.Height();
}

void CSkin::ApplyWindowShape(QWidget& window) const
{
    if (m_shapeCorner.isNull() || window.isFullScreen() || window.isMaximized()) {
        // A mask set at an earlier size would go on clipping the window once it fills the screen,
        // so it is removed, not just left alone.
        window.clearMask();
        return;
    }
    const QRegion corner = OpaqueRegion(m_shapeCorner, m_transparentColour.rgb());
    const int w = window.width();
    const int h = window.height();
    // Each corner gets at most half the window, so that the four cuts cannot overlap: a corner 20
    // wide in a window 30 wide is cut to 15.
    const int cw = std::min(m_shapeCorner.width(), w / 2);
    const int ch = std::min(m_shapeCorner.height(), h / 2);
    QRegion shape(0, 0, w, h);
    // What is to be removed is the corner's box less its opaque pixels.
    const QRegion cut = QRegion(0, 0, cw, ch) - corner;
    // Mirrors of the top-left cut give the other three corners.
    QRegion topRight, bottomLeft, bottomRight;
    for (const QRect& r : cut) {
        // Mirroring turns a rectangle's far edge into its near one, hence the width is subtracted
        // too: in a window 800 wide, a cut at x 0 that is 5 wide lands at 800 - 0 - 5 = 795 and
        // ends at the window's edge.
        topRight += QRect(w - r.x() - r.width(), r.y(), r.width(), r.height());
        bottomLeft += QRect(r.x(), h - r.y() - r.height(), r.width(), r.height());
        bottomRight += QRect(w - r.x() - r.width(), h - r.y() - r.height(), r.width(), r.height());
    }
    shape -= cut;
    shape -= topRight;
    shape -= bottomLeft;
    shape -= bottomRight;
    window.setMask(shape);
}

// The first call goes through `SetSkin`, so the right bar's width is set as well. `skin` refers to
// the slot itself and therefore sees the new object. The returned reference ends with the next
// `SetSkin`, so fetch it anew instead of storing it.
CSkin& Skin()
{
    std::unique_ptr<CSkin>& skin = SkinSlot();
    if (!skin)
        SetSkin(std::make_unique<CSkin>(Product().SkinFile));
    return *skin;
}

// `skin` must not be null. Its width is read before the move, which empties the pointer. The
// assignment destroys the previous skin, and the live right bar width is overwritten by the new
// skin's.
void SetSkin(std::unique_ptr<CSkin> skin)
{
    Product().Ui.rightBarWidth = skin->RightToolbarWidth();
    SkinSlot() = std::move(skin);
}

int GetTopbarHeight()
{
    return Product().Ui.topBarHeight;
}

// Every shade is the ground or the text scaled in brightness by a percentage, so the relations
// between the roles hold for other skins. With the default ground (30, 32, 40), whose brightness
// is 40, `lighter(135)` gives a field of brightness 54.
QPalette CSkin::Palette() const
{
    const QColor ground = m_backgroundColour;
    const QColor text = m_textColour;
    const QColor field = ground.lighter(135);
    QPalette palette;
    palette.setColor(QPalette::Window, ground);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, field);
    palette.setColor(QPalette::AlternateBase, ground.lighter(115));
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, ground.lighter(160));
    palette.setColor(QPalette::ButtonText, text);
    // Darker than the accent, so that white text on a selection reads.
    palette.setColor(QPalette::Highlight, m_accentColour.darker(130));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, field);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, text.darker(135));
    palette.setColor(QPalette::Light, ground.lighter(200));
    palette.setColor(QPalette::Midlight, ground.lighter(170));
    palette.setColor(QPalette::Mid, ground.lighter(120));
    palette.setColor(QPalette::Dark, ground.darker(130));
    palette.setColor(QPalette::Shadow, Qt::black);
    // A disabled control is told by its flat ground and its dimmer text, which still reads.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, text.darker(130));
    // The disabled colours must come after the calls without a group, since those write all groups
    // and would replace them.
    palette.setColor(QPalette::Disabled, QPalette::Button, ground.lighter(125));
    return palette;
}
