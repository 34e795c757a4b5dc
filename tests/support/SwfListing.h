#pragma once

// Writes movie files field by field, each field under the name and width that the published record layouts give it,
// so that a reader can hold the listing against them. Bit fields are written most significant bit first and padded
// to a whole byte before the next byte field, as the layouts say.

#include "platform/base/Bytes.h"

#include <QByteArray>
#include <QRect>

#include <utility>
#include <vector>

class SwfListing {
public:
    /// UI8, UI16, UI32: little-endian unsigned integers.
    SwfListing& UI8(uint32_t value);
    SwfListing& UI16(uint32_t value);
    SwfListing& UI32(uint32_t value);
    SwfListing& SI16(int value);
    /// UB[n] and SB[n]: bit fields, unsigned and two's complement.
    SwfListing& UB(int bits, uint32_t value);
    SwfListing& SB(int bits, int value);
    /// FB[n]: a 16.16 fixed-point bit field.
    SwfListing& FB(int bits, double value) { return SB(bits, int(std::lround(value * 65536))); }
    SwfListing& Align();
    SwfListing& Raw(const Bytes& bytes);
    SwfListing& Append(const SwfListing& other) { return Raw(other.Done()); }

    /// The bytes so far, the last bit field padded.
    Bytes Done() const;

private:
    Bytes m_bytes;
    uint32_t m_bitBuffer = 0;
    int m_bitCount = 0;
};

/// RECORDHEADER and body: the short form below 63 bytes, else the long one.
Bytes SwfTag(int code, const Bytes& body);
/// The file: the "FWS" or "CWS" header around the tags, the frame size in pixels.
QByteArray SwfFile(bool packed, int version, QSize pixels, double rate, int frameCount, const Bytes& tags);

/// Where the movies of the tests put their shapes, in pixels of a 400 x 300 stage.
namespace SwfScene {
inline constexpr QSize kStage(400, 300);
inline const QRect kRedBox(40, 40, 80, 60);     ///< A solid fill with straight edges.
inline const QRect kBitmapBox(200, 40, 80, 80); ///< Filled with a 4 x 4 green bitmap, 20 pixels a texel.
/// The part of a yellow 200 x 100 box, from the same corner, that a grey mask lets through: the mask reaches
/// `kMaskReach` pixels further left and up, where nothing may show, as a mask is not drawn itself.
inline const QRect kMaskedBox(40, 160, 60, 40);
inline const int kMaskReach = 20;
inline const uint32_t kMaskColour = 0x808080;
inline const QRect kMorphStart(240, 160, 40, 40); ///< The morph at ratio 0; at 65535 it lies 80 pixels right.
inline const int kMorphShift = 80;
inline const QRect kRoundBox(320, 40, 40, 40); ///< The bounds of a round shape of four curves.
inline const QRect kSpriteBox(0, 240, 20, 20); ///< The sprite's square in its first frame; 5 pixels right a frame.
inline const int kSpriteStep = 5;
inline const int kSpriteFrames = 40;
inline const QRect kClippedBox(40, 200, 160, 40); ///< A clipped fill of a red and a blue texel, 20 pixels each.

// The styled movie's shapes.
inline const int kLineWidth = 10;
inline const QRect kOutlinedBox(20, 20, 100, 60); ///< Only a magenta line of round joins along its edges.
inline const QRect kStrokedBox(160, 20, 100, 60); ///< Green, with a white line of mitred joins (the newest shape).
inline const QRect kLinearBox(20, 120, 160, 60);  ///< A gradient from red on the left to blue on the right.
inline const QRect kRadialBox(220, 120, 60, 60);  ///< White in the middle to black on its circle and beyond.
/// As the radial one, but white at the focal point, half the radius right of the middle.
inline const QRect kFocalBox(300, 120, 60, 60);
inline const double kFocalPoint = 0.5;
/// Three 40 x 40 JPEG pictures, red in their left 16 columns, dark blue (0, 0, 128) from column 32 and blue between:
/// of the tag that shares its tables, of one whose data holds its own tables before the picture, and of one with an
/// alpha plane that clears the red and halves the dark blue's alpha, which makes it full blue at half alpha.
inline const QRect kJpegBoxes[3] = {{20, 220, 40, 40}, {100, 220, 40, 40}, {180, 220, 40, 40}};
inline const int kJpegRedColumns = 16;
inline const int kJpegDarkColumn = 32;
inline const int kJpegDarkAlpha = 128;
/// One morph of a focal gradient placed at the ratios 0, 32768 and 65535: its focal point goes from half the radius
/// left of the box's middle to half right, and its colour there from white to yellow; black on its circle throughout.
inline const QRect kMorphFocalBoxes[3] = {{240, 220, 40, 40}, {295, 220, 40, 40}, {350, 220, 40, 40}};
inline const int kMorphFocalRatios[3] = {0, 32768, 65535};
inline const double kMorphFocalStart = -0.5;
inline const double kMorphFocalEnd = 0.5;

// The transform movie's boxes: white, but for their colour transforms.
inline const QRect kMultipliedBox(20, 20, 60, 40); ///< Red kept, green halved, blue quartered, alpha halved.
inline const QRect kAddedBox(100, 20, 60, 40);     ///< 128 taken from red; removed in the second frame.
inline const QRect kThirdBox(180, 20, 60, 40);     ///< Placed by the third placement tag, which moves it there.
/// A bitmap of premultiplied alpha, 20 pixels a texel: opaque red, then full green at half alpha.
inline const QRect kPremultipliedBox(20, 100, 40, 20);
/// Colour-mapped bitmaps of 3 x 2 texels, 20 pixels each: red, green, blue over blue, green, red; of RGB colours and
/// of RGBA ones, whose blue has half alpha.
inline const QRect kMappedBoxes[2] = {{100, 100, 60, 40}, {180, 100, 60, 40}};
} // namespace SwfScene

/// Where the test movie's shapes lie in a frame of its 40, each by its colour (0xRRGGBB): the red box, the bitmap, the
/// round shape, what the mask lets through, the morph and the sprite's square.
std::vector<std::pair<uint32_t, QRect>> SceneShapes(int frame);
/// The test movie: one shape of each kind, a mask, a morph and a sprite of 40 frames; with a script tag or without.
QByteArray SceneMovie(bool packed, bool withActions);
/// A main timeline of `mainFrames` frames whose first places the sprite of `SceneMovie`, which then stands on every
/// frame.
QByteArray SpriteMovie(int mainFrames);
/// A movie of one frame whose one box is filled with a clipped bitmap far smaller than the box.
QByteArray ClippedBitmapMovie();
/// A movie of one frame with the shapes above: lines of both styles, the three gradients, the three kinds of JPEG tag,
/// which take `jpeg`, a file of 40 x 40 pixels with its tables, apart, and the morph of a focal gradient.
QByteArray StyledMovie(const Bytes& jpeg);
/// A movie of two frames: boxes placed with colour transforms, by the second and the third placement tag, a bitmap
/// with alpha and two colour-mapped ones; the second frame removes the box with the added terms.
QByteArray TransformMovie();
/// A movie of one frame, whose one shape is a glyph of a font in a static text.
QByteArray TextMovie();
