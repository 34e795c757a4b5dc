#include "capture/AvClock.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

int32_t ToInt32(int64_t value)
{
    return int32_t(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

} // namespace

bool AvClock::TakeVideoFrame()
{
    if (const std::optional<double> place = std::exchange(NextFramePlace, std::nullopt))
        return TakePlacedFrame(double(VideoFrameIndex) - *place);
    if (UnplacedDrops > 0) {
        --UnplacedDrops;
        ++DroppedFrames;
        return false;
    }
    // A picture taken without its place breaks the step that the recent ones kept.
    Aheads.Clear();
    if (FrameAdjust < -kFrameTolerance) {
        ++FrameAdjust;
        ++DroppedFrames;
        return false;
    }
    if (FrameAdjust > kFrameTolerance) {
        ++VideoFrameIndex;
        --FrameAdjust;
    }
    return true;
}

bool AvClock::TakePlacedFrame(double ahead)
{
    // The slot that keeps this picture where the recent ones stood against theirs, or the nearest at the start.
    const double stood = Aheads.Middle();
    if (ahead - stood > kOwnSlot) {
        // A picture for a time that a kept one already shows, or the sound's line stepped back: the next takes this
        // slot.
        FrameAdjust = std::min(FrameAdjust + 1, 0);
        ++DroppedFrames;
        return false;
    }
    if (ahead - stood < -kOwnSlot) {
        // The preview missed pictures: their slots stay empty.
        const auto skipped = int64_t(std::lround(stood - ahead));
        VideoFrameIndex += skipped;
        FrameAdjust = int32_t(std::max<int64_t>(FrameAdjust - skipped, 0));
        ahead += double(skipped);
    }
    Aheads.Add(ahead);
    // The sound's clock and the preview's run apart: once the recent pictures as a whole stand too far from their
    // slots, all move by one.
    const double middle = Aheads.Middle();
    if (middle > kPlaceTolerance) {
        Aheads.Move(-1);
        FrameAdjust = std::min(FrameAdjust + 1, 0);
        ++DroppedFrames;
        return false;
    }
    if (middle < -kPlaceTolerance) {
        Aheads.Move(1);
        FrameAdjust = std::max(FrameAdjust - 1, 0);
        ++VideoFrameIndex;
    }
    return true;
}

void AvClock::RecentAheads::Add(double ahead)
{
    m_aheads[m_next] = ahead;
    m_next = (m_next + 1) % m_aheads.size();
    m_count = std::min(m_count + 1, m_aheads.size());
}

void AvClock::RecentAheads::Move(double frames)
{
    for (size_t i = 0; i < m_count; ++i)
        m_aheads[(m_next + m_aheads.size() - 1 - i) % m_aheads.size()] += frames;
}

double AvClock::RecentAheads::Middle() const
{
    const size_t count = m_count;
    std::array<double, kPlaceWindow> sorted{};
    for (size_t i = 0; i < count; ++i)
        sorted[i] = m_aheads[(m_next + m_aheads.size() - 1 - i) % m_aheads.size()];
    const auto end = sorted.begin() + ptrdiff_t(count);
    const auto middle = sorted.begin() + ptrdiff_t(count / 2);
    std::nth_element(sorted.begin(), middle, end);
    return count > 0 ? *middle : 0;
}

void AvClock::AwaitPlaces(int32_t drops)
{
    UnplacedDrops = drops;
}

void AvClock::AfterAudio(size_t stagedBytes)
{
    if (!HasAudio())
        return;
    // Slots that no frame took are skipped now, unless the pictures are placed: a picture that comes late holds the
    // sound ahead for a moment, and a slot that the preview missed is left empty by the place rule.
    if (FrameAdjust > kFrameTolerance && Aheads.Empty())
        VideoFrameIndex += FrameAdjust - kFrameTolerance;
    const int64_t audio = AudioFrames + int64_t(stagedBytes / BlockAlign);
    const int64_t adjust = audio * int64_t(FrameRate) / int64_t(SampleRate) - VideoFrameIndex;
    FrameAdjust = ToInt32(adjust);
}

AvBalance AvClock::Balance(size_t stagedBytes)
{
    const int64_t pending = BlockAlign != 0 ? int64_t(stagedBytes / BlockAlign) : 0;
    const int64_t rate = std::max<int64_t>(FrameRate, 1);
    const int64_t missing = int64_t(SampleRate) * VideoFrameIndex / rate - AudioFrames - pending;
    const int64_t adjust = (pending + AudioFrames) * rate / int64_t(SampleRate) - VideoFrameIndex;
    FrameAdjust = ToInt32(adjust);
    return {.frameAdjust = FrameAdjust,
            .missingAudioFrames = ToInt32(missing),
            .channels = Channels,
            .blockAlign = BlockAlign};
}

bool SoundTimeline::AfterSound(Clock::time_point at, int64_t frames, uint32_t rate)
{
    if (rate == 0)
        return false;
    const Clock::duration start =
        at.time_since_epoch() -
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(double(frames) / double(rate)));
    // After a gap the sound that came before tells nothing of where this one lies.
    const std::optional<Clock::time_point> last = std::exchange(m_lastAt, at);
    // Unless the line was given up already, for a pause.
    const bool fresh = last && at - *last > kWindow && m_current;
    if (fresh) {
        m_current.reset();
        m_previous.reset();
        m_later.reset();
        m_holds = false;
    }
    // Within a millisecond of the line, the piece came in time.
    constexpr auto kInTime = std::chrono::milliseconds(1);
    const std::optional<Clock::duration> line = Start();
    m_holds = m_holds || (line && start >= *line - kInTime);
    if (FollowLater(at, start, line))
        return fresh;
    if (!m_current || at - m_windowStart >= kWindow) {
        m_previous = m_current;
        m_current = start;
        m_windowStart = at;
        return fresh;
    }
    m_current = std::min(*m_current, start);
    return fresh;
}

bool SoundTimeline::FollowLater(Clock::time_point at, Clock::duration start, std::optional<Clock::duration> line)
{
    if (!line || start <= *line + kLater) {
        m_later.reset();
        return false;
    }
    if (!m_later) {
        m_later = Later{.since = at, .soonest = start};
        return false;
    }
    m_later->soonest = std::min(m_later->soonest, start);
    if (at - m_later->since < kFollowLater)
        return false;
    m_previous.reset();
    m_current = m_later->soonest;
    m_windowStart = m_later->since;
    m_later.reset();
    return true;
}

void SoundTimeline::Restart()
{
    if (const std::optional<Clock::duration> start = Start())
        m_resumedFrom = start;
    m_current.reset();
    m_previous.reset();
    m_later.reset();
    m_holds = false;
}

int64_t SoundTimeline::ResumeSilence(Clock::time_point at, int64_t frames, uint32_t rate, uint32_t frameRate)
{
    const std::optional<Clock::duration> from = std::exchange(m_resumedFrom, std::nullopt);
    if (!from || rate == 0 || frameRate == 0)
        return 0;
    const double cut = std::chrono::duration<double>(at.time_since_epoch() - *from).count() - double(frames) / rate;
    const double frame = 1.0 / frameRate;
    const auto silence = int64_t(std::llround((cut - std::floor(cut / frame) * frame) * rate));
    const auto perFrame = int64_t(std::llround(frame * rate));
    if (silence >= perFrame)
        return 0;
    return silence * 2 > perFrame ? silence - perFrame : silence;
}

std::optional<SoundTimeline::Clock::duration> SoundTimeline::Start() const
{
    if (!m_current)
        return std::nullopt;
    return m_previous ? std::min(*m_previous, *m_current) : *m_current;
}

std::optional<double> SoundTimeline::SecondsAt(Clock::time_point at) const
{
    if (!m_holds)
        return std::nullopt;
    return SoonestSecondsAt(at);
}

std::optional<double> SoundTimeline::SoonestSecondsAt(Clock::time_point at) const
{
    const std::optional<Clock::duration> start = Start();
    if (!start)
        return std::nullopt;
    return std::chrono::duration<double>(at.time_since_epoch() - *start).count();
}

bool AudioStager::Stage(ByteSpan data, const EncodeBlock& encode)
{
    const size_t block = m_staging.size();
    if (data.empty() || block == 0)
        return false;
    if (m_staged > 0) {
        const size_t room = block - m_staged;
        if (data.size() < room) {
            std::copy(data.begin(), data.end(), m_staging.begin() + ptrdiff_t(m_staged));
            m_staged += data.size();
            return false;
        }
        std::copy_n(data.begin(), room, m_staging.begin() + ptrdiff_t(m_staged));
        m_staged = 0;
        encode(m_staging);
        data = data.subspan(room);
    }
    while (data.size() >= block) {
        encode(data.first(block));
        data = data.subspan(block);
    }
    std::copy(data.begin(), data.end(), m_staging.begin());
    m_staged = data.size();
    return true;
}

void AudioStager::Finish(const EncodeBlock& encode)
{
    if (m_staged == 0)
        return;
    const size_t staged = std::exchange(m_staged, 0);
    encode(ByteSpan(m_staging).first(staged));
}
