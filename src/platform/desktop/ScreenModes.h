#pragma once

// The display modes of a monitor, through the X server's resize and rotate extension: what it offers, which one shows,
// and a switch to another.

#include <QString>

#include <optional>
#include <vector>

struct ScreenMode {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    int refreshRate = 0; ///< Hz, rounded; 0 where the server gives no timing.

    bool operator==(const ScreenMode&) const = default;
};

/// The modes of the monitor named `output` (a screen's name, such as "HDMI-1"; empty for the primary one), in the order
/// the server lists them, each once. Empty without an X server or the extension, or for an unknown name.
std::vector<ScreenMode> ListScreenModes(const QString& output = {});
/// The mode the monitor shows now; empty when it shows none or cannot be asked.
std::optional<ScreenMode> CurrentScreenMode(const QString& output = {});
/// Shows the listed mode equal to `mode` on the monitor, keeping its place and rotation. False when the monitor has no
/// such mode or the server refused; the monitor then keeps the mode it had.
bool SetScreenMode(const QString& output, const ScreenMode& mode);

/// Of `modes`, the one of `shown`'s size and depth whose refresh rate is a whole multiple of `framesPerSecond` (within
/// half a hertz, as rates are rounded), nearest to `shown`'s own rate; empty when none is or the frame rate is unknown.
std::optional<ScreenMode> ModeForFrameRate(const std::vector<ScreenMode>& modes, const ScreenMode& shown,
                                           double framesPerSecond);
