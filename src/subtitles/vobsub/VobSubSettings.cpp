/*
 * Holds the placement and colour settings and draws the decoded image by them. Render gets its
 * rectangle from GetDestRect, which scales the image's own edges, aligns them about the origin and
 * maps frame co-ordinates to the target. StretchImage then fills that rectangle with filtered
 * pixels from SampleAt. The rectangle reaches StretchImage unclipped, because its full size fixes
 * the step through the source; clipping it earlier would change the scale.
 */
#include "subtitles/vobsub/VobSubSettings.h"

#include "platform/base/Time.h"

#include <algorithm>

void CVobSubSettings::InitSettings()
{
    frameSize = kDefaultFrameSize;
    originRead = origin = {};
    scaleX = scaleY = 100;
    alpha = 100;
    smoothing = 0;
    fadeIn = fadeOut = 50;
    alignmentOn = false;
    horizontalAlignment = verticalAlignment = 0;
    timeOffset = 0;
    forcedOnly = false;
    customPaletteOn = false;
    transparencyMask = 0;
    dvdPalette = {};
    customColours = {};
    image = CVobSubImage();
}

// The percentages are of the current frame: 50 and 90 in 720 x 480 put the origin at 360, 432. It
// is worked out once, so a later SetFrameSize does not move it. Turning alignment off brings back
// the origin that was read and leaves both alignment values as they are.
void CVobSubSettings::SetAlignment(bool on, int xPercent, int yPercent, int horizontal, int vertical)
{
    alignmentOn = on;
    if (on) {
        origin = {int(MulDiv(frameSize.width(), xPercent, 100)), int(MulDiv(frameSize.height(), yPercent, 100))};
        horizontalAlignment = std::clamp(horizontal, 0, 2);
        verticalAlignment = std::clamp(vertical, 0, 2);
    } else {
        origin = originRead;
    }
}

void CVobSubSettings::SetCustomPal(const std::array<uint32_t, 4>& colours, int mask)
{
    customColours = colours;
    transparencyMask = mask & 0xF;
    // Colour i becomes transparent when bit i of the mask is set: 0x123456 is then stored as
    // 0x00123456, otherwise as 0xFF123456. Alpha bits from the caller are dropped.
    for (size_t i = 0; i < 4; ++i)
        customColours[i] = (customColours[i] & 0xFFFFFF) | ((transparencyMask >> i & 1) ? 0 : 0xFF000000u);
    // The colours are an input to decoding, so pixels made with the old ones no longer match.
    image.Invalidate();
}

void CVobSubSettings::SetFrameSize(QSize size)
{
    if (size.width() >= 1 && size.height() >= 1)
        frameSize = size;
}

namespace {

/// The near and far edge of one axis placed by an alignment.
std::pair<int, int> Align(int alignment, int size, int nearEdge, int farEdge)
{
    switch (alignment) {
    case 0:
        return {0, size};
    case 1:
        // The two halves always add up to `size`: 101 gives -50 and 51.
        return {-(size >> 1), size - (size >> 1)};
    case 2:
        return {-size, 0};
    default:
        return {nearEdge, farEdge};
    }
}

} // namespace

VobSubRect CVobSubSettings::GetDestRect() const
{
    const VobSubRect& in = image.rect;
    const int w = int(MulDiv(in.Width(), scaleX, 100));
    const int h = int(MulDiv(in.Height(), scaleY, 100));
    VobSubRect r{int(MulDiv(in.left, scaleX, 100)), int(MulDiv(in.top, scaleY, 100)),
                 int(MulDiv(in.right, scaleX, 100)), int(MulDiv(in.bottom, scaleY, 100))};
    // Alignment replaces the image's own position with one relative to the origin, and only the
    // scaled size survives. Edges 100 and 300 at 50% are 100 wide; centred they become -50 and 50,
    // which an origin of 360 moves to 310 and 410.
    if (alignmentOn) {
        std::tie(r.left, r.right) = Align(horizontalAlignment, w, r.left, r.right);
        std::tie(r.top, r.bottom) = Align(verticalAlignment, h, r.top, r.bottom);
    }
    return {r.left + origin.x(), r.top + origin.y(), r.right + origin.x(), r.bottom + origin.y()};
}

VobSubRect CVobSubSettings::GetDestRect(int width, int height) const
{
    const VobSubRect r = GetDestRect();
    // The frame size is a divisor here and a public field, so it is held to at least 1. A left
    // edge of 360 in a frame 720 wide becomes 960 in a target 1920 wide.
    const int fw = std::max(frameSize.width(), 1);
    const int fh = std::max(frameSize.height(), 1);
    return {int(MulDiv(r.left, width, fw)), int(MulDiv(r.top, height, fh)), int(MulDiv(r.right, width, fw)),
            int(MulDiv(r.bottom, height, fh))};
}

HRESULT CVobSubSettings::Render(const SubPicBufferDesc& target, QRect& bounds) const
{
    const VobSubRect r = GetDestRect(target.width, target.height);
    StretchImage(target, r, image);
    // StretchImage clips its own copy of the rectangle, so the visible part is worked out again
    // here for `bounds`.
    const int left = std::max(r.left, 0);
    const int top = std::max(r.top, 0);
    const int right = std::min(r.right, target.width);
    const int bottom = std::min(r.bottom, target.height);
    if (right <= left || bottom <= top) {
        bounds = QRect();
        return S_FALSE;
    }
    // This QRect constructor takes the bottom right corner as inclusive, hence the - 1.
    bounds = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
    return S_OK;
}

namespace {

struct Sample {
    uint32_t red = 0, green = 0, blue = 0, alpha = 0;
};

// Bilinear sample at `u`, `v` in 16.16 fixed point, its colours weighted by alpha so that
// transparent pixels lend none of theirs. It needs `iw` and `ih` of at least 1 and `iw` * `ih`
// pixels, which StretchImage checks beforehand.
Sample SampleAt(const uint32_t* p, int iw, int ih, int64_t u, int64_t v)
{
    const int x = std::clamp(int(u >> 16), 0, iw - 1);
    const int y = std::clamp(int(v >> 16), 0, ih - 1);
    // On the last column or row the neighbour is the border pixel itself, which keeps the reads
    // inside the image.
    const int x1 = std::min(x + 1, iw - 1);
    const size_t row0 = size_t(y) * size_t(iw);
    const size_t row1 = std::min(row0 + size_t(iw), size_t(ih - 1) * size_t(iw));
    const uint32_t c[4] = {p[row0 + size_t(x)], p[row0 + size_t(x1)], p[row1 + size_t(x)], p[row1 + size_t(x1)]};
    const uint64_t fu = uint64_t(u) & 0xFFFF;
    const uint64_t fv = uint64_t(v) & 0xFFFF;
    // Each weight is a 16-bit fraction times the pixel's alpha. The products need 64 bits, as
    // 0x10000 * 0x10000 is already 2^32.
    const uint64_t w[4] = {((0x10000 - fv) * (0x10000 - fu) >> 16) * (c[0] >> 24),
                           ((0x10000 - fv) * fu >> 16) * (c[1] >> 24), ((0x10000 - fu) * fv >> 16) * (c[2] >> 24),
                           (fu * fv >> 16) * (c[3] >> 24)};
    uint64_t red = 0, green = 0, blue = 0, alpha = 0;
    for (size_t i = 0; i < 4; ++i) {
        red += (c[i] >> 16 & 0xFF) * w[i];
        green += (c[i] >> 8 & 0xFF) * w[i];
        blue += (c[i] & 0xFF) * w[i];
        alpha += w[i];
    }
    // For opaque white the weights sum to 65536 * 255, so alpha comes out as 255, and red, at 255
    // times that sum, as 254.
    return {uint32_t(red >> 24), uint32_t(green >> 24), uint32_t(blue >> 24), uint32_t(alpha >> 16)};
}

} // namespace

void StretchImage(const SubPicBufferDesc& target, VobSubRect r, const CVobSubImage& image)
{
    const int iw = image.rect.Width();
    const int ih = image.rect.Height();
    if (r.IsEmpty() || iw <= 0 || ih <= 0 || image.pixels.size() < size_t(iw) * size_t(ih) || !target.bits)
        return;
    if (r.right <= 0 || r.bottom <= 0 || r.left >= target.width || r.top >= target.height)
        return;
    // Half a target pixel's step through the source, in 16.16. An image 360 wide drawn 720 wide
    // gives 32768 >> 1 = 16384, a quarter of a source pixel; the loops advance by twice that.
    const int64_t hx = ((int64_t(iw) << 16) / r.Width()) >> 1;
    const int64_t hy = ((int64_t(ih) << 16) / r.Height()) >> 1;
    int64_t uStart = 0, vStart = 0;
    // What is cut off on the left must be skipped in the source too: with `hx` 16384 and a left
    // edge of -10, `uStart` is 327680, five source pixels in.
    if (r.left < 0) {
        uStart = -2 * hx * r.left;
        r.left = 0;
    }
    if (r.top < 0) {
        vStart = -2 * hy * r.top;
        r.top = 0;
    }
    r.right = std::min(r.right, target.width);
    r.bottom = std::min(r.bottom, target.height);
    // Still possible when the target has no width or height and the rectangle began at a negative
    // edge.
    if (r.IsEmpty())
        return;
    const uint32_t* p = image.pixels.data();
    int64_t v = vStart;
    for (int y = r.top; y < r.bottom; ++y, v += 2 * hy) {
        uint8_t* out = target.bits + ptrdiff_t(y) * target.pitch + 4 * ptrdiff_t(r.left);
        int64_t u = uStart;
        for (int x = r.left; x < r.right; ++x, u += 2 * hx, out += 4) {
            // Four samples per target pixel, half a step apart both ways, which are averaged
            // below.
            const Sample s[4] = {SampleAt(p, iw, ih, u, v), SampleAt(p, iw, ih, u + hx, v),
                                 SampleAt(p, iw, ih, u, v + hy), SampleAt(p, iw, ih, u + hx, v + hy)};
            const uint32_t a = (s[0].alpha + s[1].alpha + s[2].alpha + s[3].alpha) >> 2;
            const auto channel = [&](uint32_t Sample::*field) {
                return uint8_t((((s[0].*field + s[1].*field + s[2].*field + s[3].*field) >> 2) * a) >> 8);
            };
            out[0] = channel(&Sample::blue);
            out[1] = channel(&Sample::green);
            out[2] = channel(&Sample::red);
            // Opaque is stored as 0 and fully clear as 255. The four bytes replace what the target
            // held, without blending.
            out[3] = uint8_t(255 - a);
        }
    }
}
