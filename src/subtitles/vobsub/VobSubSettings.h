#pragma once

#include "platform/base/Result.h"
#include "subtitles/subpic/SubPicBuffer.h"
#include "subtitles/vobsub/VobSubImage.h"

#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

/// The longest time that an index may state or sum its delays to, in milliseconds: about 34 years, far from where
/// the sums and differences of such times overflow.
inline constexpr int64_t kMostVobSubTime = int64_t(1) << 40;

/// "[sign]hh:mm:ss:ms" in milliseconds, its fields read as "%d%c%d%c%d%c%d" reads them; with `oneNumber`, a plain
/// number of milliseconds is taken too. Empty when a field leaves the 32-bit range or the time `kMostVobSubTime`.
std::optional<int64_t> ReadVobSubTime(QString value, bool oneNumber);

/// What a "key: value" line did to the settings.
enum class VobSubSettingLine {
    Other, ///< Its key names no setting.
    Read,
    Malformed, ///< A setting's key with a value that does not match its form; fields before the fault may be set.
};

/// Where and how VobSub images are shown, and their scaling into a subpicture buffer.
class CVobSubSettings {
public:
    static constexpr QSize kDefaultFrameSize{720, 480};

    CVobSubSettings() { InitSettings(); }
    virtual ~CVobSubSettings() = default;
    CVobSubSettings(const CVobSubSettings&) = default;
    CVobSubSettings& operator=(const CVobSubSettings&) = default;

    void InitSettings();
    void SetAlignment(bool on, int xPercent, int yPercent, int horizontal, int vertical);
    void SetCustomPal(const std::array<uint32_t, 4>& colours, int mask);
    /// A size below 1 either way keeps the one that is set.
    void SetFrameSize(QSize size);

    /// Reads one line of the settings that an index and a stream's header share. The key is in lower case, the value
    /// trimmed and not empty; `version` is the index's, and from 5 on the scale has two numbers.
    VobSubSettingLine ReadSettingLine(const QString& key, const QString& value, int version);

    /// In frame co-ordinates after scale and alignment.
    VobSubRect GetDestRect() const;
    /// Scaled from the frame size to `width` by `height`.
    VobSubRect GetDestRect(int width, int height) const;
    /// S_FALSE when nothing falls into the target.
    HRESULT Render(const SubPicBufferDesc& target, QRect& bounds) const;

    QSize frameSize;
    QPoint originRead; ///< The origin as read from the file.
    QPoint origin;     ///< The origin in effect.
    int scaleX = 100;
    int scaleY = 100;
    int alpha = 100;   ///< Kept and saved; not applied.
    int smoothing = 0; ///< 0 off, 1 on, 2 old. Kept and saved; not applied.
    int fadeIn = 50;   ///< Kept and saved; not applied.
    int fadeOut = 50;  ///< Kept and saved; not applied.
    bool alignmentOn = false;
    int horizontalAlignment = 0; ///< 0 left, 1 centre, 2 right.
    int verticalAlignment = 0;   ///< 0 top, 1 centre, 2 bottom.
    int timeOffset = 0;          ///< Kept and saved; not applied to any time.
    bool forcedOnly = false;
    bool customPaletteOn = false;
    int transparencyMask = 0;
    std::array<uint32_t, 16> dvdPalette{};
    std::array<uint32_t, 4> customColours{};
    CVobSubImage image;
};

/// Draws `image` into `target` at `destination` with a 2 x 2 supersampled bilinear filter, premultiplied, with the
/// transparency in the alpha byte.
void StretchImage(const SubPicBufferDesc& target, VobSubRect destination, const CVobSubImage& image);
