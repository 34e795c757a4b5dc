#pragma once

// The screen capture's settings as the profile keeps them, and what each stored value is taken as.

#include <QRect>
#include <QSize>
#include <QString>

#include <array>
#include <cstdint>

class Profile;

/// The eight colours of the cursor highlight and the drawing, as 0x00BBGGRR: black, blue, cyan, green, magenta, yellow,
/// white, red.
inline constexpr std::array<uint32_t, 8> kScreenColours = {0x000000, 0xFF0000, 0xFFFF00, 0x00FF00,
                                                           0xFF00FF, 0x00FFFF, 0xFFFFFF, 0x0000FF};
/// The capture sizes by index; index 0, "Default", is taken as 2.
inline constexpr std::array<QSize, 6> kCaptureSizes = {QSize(176, 144), QSize(160, 120), QSize(176, 144),
                                                       QSize(320, 240), QSize(352, 288), QSize(640, 480)};
inline constexpr int kDefaultCaptureSizeIndex = 2;

inline constexpr int kThinnestDrawWidth = 1;
inline constexpr int kThickestDrawWidth = 32;
inline constexpr int kSmallestHighlight = 8;
inline constexpr int kLargestHighlight = 128;

struct ScreenCaptureSettings {
    int cursorStyle = 0;     ///< 0 to 12.
    int drawTool = 0;        ///< 0 to 5.
    int drawColour = 0;      ///< Index into `kScreenColours`.
    int highlightColour = 5; ///< Index into `kScreenColours`: yellow.
    bool hideCursor = false;
    bool moveAround = false; ///< The frame follows the cursor.
    bool hideFrame = false;
    bool highlight = true;
    int sizeIndex = kDefaultCaptureSizeIndex; ///< 1 to 5.
    int drawWidth = 2;                        ///< 1 to 32.
    int highlightSize = 32;                   ///< 8 to 128.
    int fourCc = 3;                           ///< Index of the output format.
    int quality = 1;                          ///< 0 to 2.

    /// `drawColourName` is the label "Draw Color: " in the interface language, under which the colour is stored.
    static ScreenCaptureSettings Read(const Profile& profile, const QString& drawColourName);
};

/// A capture-size index as the grid or the profile gives it: modulo 6, 0 taken as 2.
int CaptureSizeIndex(int value);

/// The value names of the profile.
namespace screen_settings {
inline const QString kCursorStyle = QStringLiteral("CaptureCursorID");
inline const QString kDrawTool = QStringLiteral("DrawTool");
inline const QString kHighlightColour = QStringLiteral("HilightCursorColor");
inline const QString kHideCursor = QStringLiteral("HideCursorCheck");
inline const QString kMoveAround = QStringLiteral("MoveAround");
inline const QString kHideFrame = QStringLiteral("isHideCaptureWindow");
inline const QString kHighlight = QStringLiteral("HilightCursorCheck");
inline const QString kSize = QStringLiteral("SnapCaptureSize");
inline const QString kDrawWidth = QStringLiteral("DrawWidth");
inline const QString kHighlightSize = QStringLiteral("HilightCursorSize");
inline const QString kFourCc = QStringLiteral("CapFourCC");
inline const QString kQuality = QStringLiteral("RecQuality");
inline const QString kLeft = QStringLiteral("RecLeft");
inline const QString kTop = QStringLiteral("RecTop");
inline const QString kRight = QStringLiteral("RecRight");
inline const QString kBottom = QStringLiteral("RecBottom");
} // namespace screen_settings

/// The frame's stored window rectangle, or `fallback` without one. One that lies off `screen` (a monitor gone) is moved
/// onto it, keeping its size where that fits.
QRect ReadFrameRect(const Profile& profile, QRect fallback, QRect screen);
void WriteFrameRect(Profile& profile, QRect rect);
