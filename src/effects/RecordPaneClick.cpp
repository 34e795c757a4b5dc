#include "effects/RecordPaneClick.h"

#include <chrono>
#include <cmath>
#include <numbers>
#include <utility>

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
/// How often a click that plays is looked at.
constexpr int kWatchMs = 2;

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
    // Often enough that what follows the click comes within a few milliseconds of its end.
    m_watching.setInterval(kWatchMs);
    m_watching.setSingleShot(true);
    m_watching.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_watching, &QTimer::timeout, &m_watching, [this] { Watch(); });
    m_following.setSingleShot(true);
    m_following.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_following, &QTimer::timeout, &m_following, [this] { Follow(); });
}

void RecordPaneClick::Play(std::function<void()> then)
{
    Drop();
    m_then = std::move(then);
    m_player.StartToEnd(m_tick, kLongestWait, kLongestOpening);
    m_closing.start(kKeepOpenMs);
    Watch();
}

void RecordPaneClick::PlayAndWait()
{
    Drop();
    m_player.PlayToEnd(m_tick, kLongestWait, kLongestOpening);
    m_closing.start(kKeepOpenMs);
}

void RecordPaneClick::Drop()
{
    m_watching.stop();
    m_following.stop();
    m_then = nullptr;
}

void RecordPaneClick::Watch()
{
    const std::optional<std::chrono::steady_clock::time_point> heard = m_player.EndOfSound();
    if (!heard) {
        m_watching.start();
        return;
    }
    m_watching.stop();
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*heard - std::chrono::steady_clock::now());
    if (left.count() > 0)
        m_following.start(left);
    else
        Follow();
}

void RecordPaneClick::Follow()
{
    m_following.stop();
    // What follows may well play the next click.
    const std::function<void()> then = std::exchange(m_then, nullptr);
    if (then)
        then();
}

void RecordPaneClick::OpenAhead()
{
    m_player.OpenAhead(m_tick);
    m_closing.start(kKeepOpenMs);
}
