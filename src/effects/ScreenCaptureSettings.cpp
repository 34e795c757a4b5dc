/*
 * Turns the numbers stored in one profile section into capture settings within their ranges, and
 * reads and writes the frame's rectangle. A value out of range is never rejected: indexes are
 * wrapped or masked, widths and sizes are clamped, and a flag counts as set when it is not 0. The
 * right and bottom edges are stored exclusive while `QRect` holds them inclusive, so the reader
 * and the writer must keep the same shift by one.
 */
#include "effects/ScreenCaptureSettings.h"

#include "platform/base/Profile.h"
#include "settings/Persistence.h"

namespace {

constexpr int kCursorStyleCount = 13;
constexpr int kDrawToolCount = 6;
constexpr int kColourMask = 7;
constexpr int kFourCcMask = 3;
constexpr int kQualityCount = 3;

// The second addition lifts C++'s negative remainder: -1 with a count of 6 gives 5. `count` must
// be positive.
int Modulo(int value, int count)
{
    return (value % count + count) % count;
}

} // namespace

int CaptureSizeIndex(int value)
{
    // 6 wraps to 0 and so becomes 2, while 7 becomes 1 and -1 becomes 5.
    const int index = Modulo(value, int(kCaptureSizes.size()));
    return index == 0 ? kDefaultCaptureSizeIndex : index;
}

ScreenCaptureSettings ScreenCaptureSettings::Read(const Profile& profile, const QString& drawColourName)
{
    using namespace screen_settings;
    const auto read = [&](const QString& name, int fallback) {
        return profile.ReadInt(kSettingsSection, name, fallback);
    };
    ScreenCaptureSettings settings;
    settings.cursorStyle = Modulo(read(kCursorStyle, 0), kCursorStyleCount);
    settings.drawTool = Modulo(read(kDrawTool, 0), kDrawToolCount);
    // With eight colours the mask works as a modulo, for negative values too: 9 gives 1, -1 gives
    // 7.
    settings.drawColour = read(drawColourName, 0) & kColourMask;
    settings.highlightColour = read(kHighlightColour, 5) & kColourMask;
    settings.hideCursor = read(kHideCursor, 0) != 0;
    settings.moveAround = read(kMoveAround, 0) != 0;
    settings.hideFrame = read(kHideFrame, 0) != 0;
    settings.highlight = read(kHighlight, 1) != 0;
    settings.sizeIndex = CaptureSizeIndex(read(kSize, 0));
    // A mask would turn the largest values, which the grid offers, into 0.
    settings.drawWidth = std::clamp(read(kDrawWidth, 2), kThinnestDrawWidth, kThickestDrawWidth);
    settings.highlightSize = std::clamp(read(kHighlightSize, 32), kSmallestHighlight, kLargestHighlight);
    settings.fourCc = read(kFourCc, 3) & kFourCcMask;
    settings.quality = Modulo(read(kQuality, 1), kQualityCount);
    return settings;
}

QRect ReadFrameRect(const Profile& profile, QRect fallback, QRect screen)
{
    using namespace screen_settings;
    const QRect stored(QPoint(profile.ReadInt(kSettingsSection, kLeft, fallback.left()),
                              profile.ReadInt(kSettingsSection, kTop, fallback.top())),
                       QPoint(profile.ReadInt(kSettingsSection, kRight, fallback.right() + 1) - 1,
                              profile.ReadInt(kSettingsSection, kBottom, fallback.bottom() + 1) - 1));
    // Edges that are crossed or equal, such as left 50 and right 50, leave no area and count as
    // nothing stored.
    if (stored.isEmpty())
        return fallback;
    if (screen.contains(stored) || screen.isEmpty())
        return stored;
    // Onto the screen, as near to where it was as it fits.
    QRect moved(stored.topLeft(), stored.size().boundedTo(screen.size()));
    // The size was bounded first, so the upper limit is never below the lower, which `std::clamp`
    // requires. A frame 400 wide at 3000, on a screen from 0 to 1919, lands at 1520.
    moved.moveLeft(std::clamp(moved.left(), screen.left(), screen.right() + 1 - moved.width()));
    moved.moveTop(std::clamp(moved.top(), screen.top(), screen.bottom() + 1 - moved.height()));
    return moved;
}

void WriteFrameRect(Profile& profile, QRect rect)
{
    using namespace screen_settings;
    profile.WriteInt(kSettingsSection, kLeft, rect.left());
    profile.WriteInt(kSettingsSection, kTop, rect.top());
    profile.WriteInt(kSettingsSection, kRight, rect.right() + 1);
    profile.WriteInt(kSettingsSection, kBottom, rect.bottom() + 1);
}
