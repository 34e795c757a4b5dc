#include "effects/RecordPaneClick.h"

#include <cmath>
#include <numbers>

namespace {

constexpr int kSampleRate = 44100;
constexpr double kSeconds = 0.012;
/// Well above the band of a voice, so that a recording hears it as a tick.
constexpr double kHertz = 2400;
constexpr double kLevel = 0.3;
/// How quickly it dies away, per second.
constexpr double kDecay = 400;
/// A device that takes longer than this to play it is not waited for.
constexpr auto kLongestWait = std::chrono::milliseconds(400);
/// A device that takes longer than this to open drops the click: one heard later would land in what the command began.
/// The first open of the sound library looks at every device, which takes a good part of a second on a busy machine.
constexpr auto kLongestOpening = std::chrono::seconds(3);
/// How long the device stays open after a click, or after the pane has ended its recording.
constexpr int kKeepOpenMs = 5000;
/// How soon a device that was not quiet yet is asked again.
constexpr int kRetryCloseMs = 500;

} // namespace

RecordPaneClick::RecordPaneClick(std::function<bool()> keepOpen) : m_tick{kSampleRate, 1, {}}
{
    const auto count = size_t(kSeconds * kSampleRate);
    m_tick.samples.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const double t = double(i) / kSampleRate;
        m_tick.samples.push_back(float(kLevel * std::exp(-kDecay * t) * std::sin(2 * std::numbers::pi * kHertz * t)));
    }
    m_closing.setSingleShot(true);
    QObject::connect(&m_closing, &QTimer::timeout, &m_closing, [this, keepOpen = std::move(keepOpen)] {
        if (keepOpen && keepOpen())
            m_closing.start(kKeepOpenMs);
        else if (!m_player.CloseWhenQuiet())
            m_closing.start(kRetryCloseMs);
    });
}

void RecordPaneClick::Play() const
{
    m_player.PlayToEnd(m_tick, kLongestWait, kLongestOpening);
    m_closing.start(kKeepOpenMs);
}

void RecordPaneClick::OpenAhead() const
{
    m_player.OpenAhead(m_tick);
    m_closing.start(kKeepOpenMs);
}
