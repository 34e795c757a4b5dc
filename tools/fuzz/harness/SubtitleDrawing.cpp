/*
 * Renders a script into a fresh transparent 320 by 180 buffer at three times taken from its
 * entries, and drops the pixels: what counts is that the drawing code runs.
 */
#include "SubtitleDrawing.h"

#include "subtitles/render/RenderedTextSubtitle.h"

#include <numeric>

namespace {

constexpr QSize kPicture(320, 180);
constexpr double kFramesPerSecond = 25;

void DrawAt(CRenderedTextSubtitle& script, int64_t milliseconds)
{
    std::vector<uint32_t> pixels(size_t(kPicture.width() * kPicture.height()), kTransparentSubPixel);
    const SubPicBufferDesc target{kPicture.width(), kPicture.height(), kPicture.width() * 4,
                                  reinterpret_cast<uint8_t*>(pixels.data()), QRect({}, kPicture)};
    QRect bounds;
    script.Render(target, milliseconds * kUnitsPerMillisecond, kFramesPerSecond, bounds);
}

} // namespace

void DrawThreeTimes(CRenderedTextSubtitle& script)
{
    const int count = int(script.entries.size());
    if (count == 0)
        return;
    const int entry = count / 2;
    const int64_t start = script.EntryStartTime(entry, kFramesPerSecond);
    const int64_t end = script.EntryEndTime(entry, kFramesPerSecond);
    DrawAt(script, start);
    DrawAt(script, std::midpoint(start, end));
    // One millisecond before the end, while the last entry still shows. A lone entry from 0 to
    // 4000 ms is drawn at 0, 2000 and 3999.
    DrawAt(script, int64_t{script.EntryEndTime(count - 1, kFramesPerSecond)} - 1);
}
