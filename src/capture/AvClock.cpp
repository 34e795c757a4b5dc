#include "capture/AvClock.h"

#include <algorithm>
#include <limits>

bool AvClock::TakeVideoFrame()
{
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

void AvClock::AfterAudio(size_t stagedBytes)
{
    if (!HasAudio())
        return;
    // Slots that no frame took are skipped now.
    if (FrameAdjust > kFrameTolerance)
        VideoFrameIndex += FrameAdjust - kFrameTolerance;
    const int64_t audio = AudioFrames + int64_t(stagedBytes / BlockAlign);
    const int64_t adjust = audio * int64_t(FrameRate) / int64_t(SampleRate) - VideoFrameIndex;
    FrameAdjust =
        int32_t(std::clamp<int64_t>(adjust, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

AvBalance AvClock::Balance(size_t stagedBytes)
{
    const int64_t pending = BlockAlign != 0 ? int64_t(stagedBytes / BlockAlign) : 0;
    const int64_t rate = std::max<int64_t>(FrameRate, 1);
    const int64_t missing = int64_t(SampleRate) * VideoFrameIndex / rate - AudioFrames - pending;
    const int64_t adjust = (pending + AudioFrames) * rate / int64_t(SampleRate) - VideoFrameIndex;
    FrameAdjust =
        int32_t(std::clamp<int64_t>(adjust, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    return {.frameAdjust = FrameAdjust,
            .missingAudioFrames = int32_t(
                std::clamp<int64_t>(missing, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max())),
            .channels = Channels,
            .blockAlign = BlockAlign};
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
