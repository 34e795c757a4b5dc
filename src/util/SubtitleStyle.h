#pragma once

#include "platform/base/Color.h"

#include <QMargins>
#include <QString>

#include <array>

class QFont;

/// The character set number that stands for the ANSI code page.
inline constexpr int kDefaultCharSet = 1;

/// How a subtitle entry is drawn. Lengths are in the script's play resolution.
struct STSStyle {
    /// Indices of `colors` and `alphas`.
    enum ColorRole { kPrimary, kSecondary, kOutline, kShadow, kColorCount };
    /// Values of `borderStyle`.
    static constexpr int kBorderOutline = 0;
    static constexpr int kBorderOpaqueBox = 1;
    /// Values of `relativeTo`.
    static constexpr int kRelativeToPicture = 0;
    static constexpr int kRelativeToVideo = 1;
    static constexpr int kRelativeAsDefaultStyle = 2;
    /// Values of `weight`.
    static constexpr int kNormalWeight = 400;
    static constexpr int kBoldWeight = 700;

    QMargins margins{20, 20, 20, 20};
    int alignment = 2; ///< As on a numeric keypad: 1 is bottom left, 9 top right.
    int borderStyle = kBorderOutline;
    double outlineWidthX = 2;
    double outlineWidthY = 2;
    double shadowDepthX = 3;
    double shadowDepthY = 3;
    std::array<COLORREF, kColorCount> colors{0xFFFFFF, 0x00FFFF, 0, 0};
    std::array<uint8_t, kColorCount> alphas{0, 0, 0, 0x80}; ///< Transparency: 0 is opaque, 255 invisible.
    int charSet = kDefaultCharSet;                          ///< Selects the code page of text that is not Unicode.
    QString fontName = QStringLiteral("Arial");
    double fontSize = 18;
    double scaleX = 100; ///< Percent.
    double scaleY = 100;
    double spacing = 0;
    int weight = kBoldWeight;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    int edgeBlur = 0; ///< Number of softening passes.
    double gaussianBlur = 0;
    double angleZ = 0; ///< Degrees.
    double angleX = 0;
    double angleY = 0;
    double shearX = 0;
    double shearY = 0;
    int relativeTo = kRelativeAsDefaultStyle;

    bool operator==(const STSStyle&) const = default;
};

/// The one-line form in which the settings keep a style. It does not hold the shear.
QString StyleToString(const STSStyle& style);
/// The default style when the text is malformed.
STSStyle StringToStyle(const QString& text);

/// Copy the face, the size in whole points, the weight and the attributes; all else stays as it is.
void CopyStyleToLogFont(QFont& font, const STSStyle& style);
void CopyLogFontToStyle(STSStyle& style, const QFont& font);
