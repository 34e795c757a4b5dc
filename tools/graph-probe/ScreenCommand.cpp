// The screen-capture source's frames, as the screen capture grabs them with the cursor hidden.

#include "Commands.h"
#include "Probe.h"

#include "capture/ScreenGrabber.h"

#include <QFile>
#include <QRegularExpression>

#include <chrono>
#include <thread>

namespace {

/// The source's pace while no camera sets another.
constexpr auto kFramePeriod = std::chrono::milliseconds(40);

QRect ParseScreenAddress(const QString& address)
{
    static const QRegularExpression pattern(QStringLiteral("^screen://(-?\\d+),(-?\\d+),(\\d+),(\\d+)$"));
    const QRegularExpressionMatch match = pattern.match(address);
    const QRect rect = match.hasMatch() ? QRect(match.captured(1).toInt(), match.captured(2).toInt(),
                                                match.captured(3).toInt(), match.captured(4).toInt())
                                        : QRect();
    if (rect.isEmpty())
        throw ProbeError("not a screen area (screen://X,Y,W,H): " + address);
    return rect;
}

} // namespace

void GrabScreen(const Request& request)
{
    const QRect rect = ParseScreenAddress(request.file);
    if (!CanGrabScreen())
        throw ProbeError("no X display to grab");
    QFile out(request.output);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw ProbeError("cannot write " + request.output);
    auto next = std::chrono::steady_clock::now();
    for (int i = 0; i < request.frames; ++i) {
        std::this_thread::sleep_until(next);
        next += kFramePeriod;
        // Its fourth byte as the display server has it, as ffmpeg's grab gives it too.
        const QImage frame = GrabScreenRect(rect, true, false);
        if (frame.isNull())
            throw ProbeError("the display refused the grab");
        if (out.write(reinterpret_cast<const char*>(frame.constBits()), frame.sizeInBytes()) != frame.sizeInBytes())
            throw ProbeError("cannot write " + request.output);
    }
    std::printf("%dx%d\n", RoundedGrabSize(rect.size()).width(), RoundedGrabSize(rect.size()).height());
}
