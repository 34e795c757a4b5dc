#pragma once

#include <QColor>
#include <QImage>
#include <QPalette>
#include <QRect>
#include <QString>

class QWidget;

/// A picture of the skin with the rectangle that its section gives as "ImagePos": for a strip, the zone whose left and
/// right bound what stretches; for a nine-slice picture, the part that stretches both ways.
struct SkinPart {
    QImage image;
    QRect zone;

    bool IsNull() const { return image.isNull(); }
    int Width() const { return image.width(); }
    int Height() const { return image.height(); }
};

/// How a list of the skin draws its rows: the row pictures of the three looks, where the item picture, the icon and
/// the text go in them, and the colours.
struct SkinListLook {
    QImage normal;
    QImage hot;
    QImage selected;
    /// In the coordinates of the row pictures; lists scale the vertical measures to their row height.
    QRect itemRect;
    QRect iconBox;
    QRect iconBoxActive; ///< Of the hot and selected looks.
    QRect textRect;
    QColor shadow;
    QColor text;
    QColor highlightText;
    QColor busyText;
    QColor current;
    QColor selectedColour;
    QColor hotColour;
};

/// The skin: what the skin file says of the window's parts, its measures and its lists, read once. A skin that lacks a
/// picture or a key still gives a usable window: each measure has a sensible default, and a missing picture is null,
/// which its painter replaces by a plain fill.
class CSkin {
public:
    /// `skinName` is a loose name below the program's folders, such as "skins\default\default.ini".
    explicit CSkin(QString skinName);

    /// The loose name, as given.
    const QString& SkinName() const { return m_name; }
    /// The full path of the skin file; it need not exist.
    const QString& SkinPath() const { return m_path; }

    int PlayerPreviewWidth() const { return m_previewWidth; }
    int PlayerPreviewHeight() const { return m_previewHeight; }
    int PlayerPreviewBorderWidth() const { return m_borderWidth; }
    int PlayerPreviewBorderHeight() const { return m_borderHeight; }
    /// "RightToolbarWidth" with the width of the task bar, 138, added. The live width, which the right bar changes
    /// when its task bar hides or shows, is `CProductContext::Ui.rightBarWidth`.
    int RightToolbarWidth() const { return m_rightToolbarWidth; }

    /// The strip at the bottom of the player: the tool bar and the rectangles of its controls.
    const SkinPart& FramePlayer() const { return m_framePlayer; }
    /// The height of the player strip; a skin without its picture still gets a strip that holds the controls.
    int FramePlayerHeight() const;
    /// Drawn round the picture, nine-sliced by its zone.
    const SkinPart& FrameClient() const { return m_frameClient; }
    const SkinPart& FrameCaption() const { return m_frameCaption; }
    const SkinPart& FrameTopbar() const { return m_frameTopbar; }
    const SkinPart& FrameLeft() const { return m_frameLeft; }
    const SkinPart& FrameRight() const { return m_frameRight; }
    const SkinPart& FrameBottom() const { return m_frameBottom; }

    /// The colours of text on the frame's bars, of their background where a picture is missing, and of the accent.
    QColor TextColour() const { return m_textColour; }
    QColor BackgroundColour() const { return m_backgroundColour; }
    QColor AccentColour() const { return m_accentColour; }
    /// The colours of every window and stock control of the program, from the three above.
    QPalette Palette() const;

    const SkinListLook& PlaylistLook() const { return m_playlistLook; }
    const SkinListLook& MusicListLook() const { return m_musicListLook; }
    /// Of the lists of effects with thumbnails.
    const SkinListLook& ThumbListLook() const { return m_thumbListLook; }

    /// Cuts the window's corners where the skin's corner picture has the transparent colour; a skin without one keeps
    /// the window rectangular. Call it whenever the window's size changes.
    void ApplyWindowShape(QWidget& window) const;

private:
    SkinPart ReadPart(const QString& section) const;
    SkinListLook ReadListLook(const QString& section) const;

    QString m_name;
    QString m_path;
    int m_previewWidth = 704;
    int m_previewHeight = 576;
    int m_borderWidth = 0;
    int m_borderHeight = 0;
    int m_rightToolbarWidth = 138;
    SkinPart m_framePlayer;
    SkinPart m_frameClient;
    SkinPart m_frameCaption;
    SkinPart m_frameTopbar;
    SkinPart m_frameLeft;
    SkinPart m_frameRight;
    SkinPart m_frameBottom;
    QImage m_shapeCorner;
    QColor m_textColour;
    QColor m_backgroundColour;
    QColor m_accentColour;
    /// The colour that the window's shape cuts away.
    QColor m_transparentColour;
    SkinListLook m_playlistLook;
    SkinListLook m_musicListLook;
    SkinListLook m_thumbListLook;
};

/// The skin in use: the skin of `CProductContext`'s skin file, read at the first call. Needs the context. UI thread.
CSkin& Skin();
/// Replaces the skin in use, as a change of skin does.
void SetSkin(std::unique_ptr<CSkin> skin);

/// The height of the main window's top bar in pixels; 0 without one.
int GetTopbarHeight();
