#include "platform/audio/WaveSound.h"

#include "platform/audio/AudioOutput.h"
#include "platform/audio/PortAudioSession.h"
#include "platform/base/ByteReader.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>

namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;
constexpr int kMostChannels = 8;
// A skin's sound is outside input: its rate and length bound what converting it to the device's rate allocates.
constexpr int kLowestRate = 4000;
constexpr int kHighestRate = 384000;
constexpr int kLongestSeconds = 30;

struct WaveFormat {
    uint16_t tag = 0;
    int channels = 0;
    int sampleRate = 0;
    int bits = 0;
};

std::optional<WaveFormat> ReadFormatChunk(ByteSpan chunk)
{
    ByteReader in(chunk);
    WaveFormat format;
    format.tag = in.U16LE();
    format.channels = in.U16LE();
    format.sampleRate = int(in.U32LE());
    in.Skip(4 + 2); // bytes a second, block alignment
    format.bits = in.U16LE();
    if (format.tag == kFormatExtensible) {
        // The sub-format's first two bytes are the plain format tag.
        in.Skip(2 + 2 + 4);
        format.tag = in.U16LE();
    }
    if (in.Overrun() || format.channels < 1 || format.channels > kMostChannels || format.sampleRate < kLowestRate ||
        format.sampleRate > kHighestRate)
        return std::nullopt;
    const bool integer =
        format.tag == kFormatPcm && (format.bits == 8 || format.bits == 16 || format.bits == 24 || format.bits == 32);
    const bool floating = format.tag == kFormatFloat && format.bits == 32;
    if (!integer && !floating)
        return std::nullopt;
    return format;
}

float SampleAt(const uint8_t* bytes, const WaveFormat& format)
{
    switch (format.bits) {
    case 8:
        return (int(bytes[0]) - 128) / 128.0f;
    case 16:
        return int16_t(bytes[0] | bytes[1] << 8) / 32768.0f;
    case 24:
        return float(int32_t(uint32_t(bytes[0]) << 8 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 24)) /
               2147483648.0f;
    default:
        if (format.tag == kFormatFloat) {
            float value = 0;
            std::memcpy(&value, bytes, sizeof value);
            return std::isfinite(value) ? std::clamp(value, -1.0f, 1.0f) : 0.0f;
        }
        return float(int32_t(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t(bytes[3]) << 24)) / 2147483648.0f;
    }
}

} // namespace

std::optional<WaveSound> ParseWaveFile(ByteSpan file)
{
    ByteReader in(file);
    const ByteSpan riff = in.Take(4);
    in.Skip(4);
    const ByteSpan wave = in.Take(4);
    if (in.Overrun() || std::memcmp(riff.data(), "RIFF", 4) != 0 || std::memcmp(wave.data(), "WAVE", 4) != 0)
        return std::nullopt;
    std::optional<WaveFormat> format;
    while (in.Remaining() >= 8) {
        const ByteSpan id = in.Take(4);
        const uint32_t size = in.U32LE();
        const bool isData = std::memcmp(id.data(), "data", 4) == 0;
        // A data chunk that claims more than the file holds is read to the file's end.
        const ByteSpan chunk = in.Take(isData ? std::min<uint64_t>(size, in.Remaining()) : size);
        if (in.Overrun())
            return std::nullopt;
        if (std::memcmp(id.data(), "fmt ", 4) == 0) {
            format = ReadFormatChunk(chunk);
            if (!format)
                return std::nullopt;
        } else if (isData) {
            if (!format)
                return std::nullopt;
            const size_t width = size_t(format->bits / 8);
            WaveSound sound{format->sampleRate, format->channels, {}};
            const size_t frames = std::min(chunk.size() / (width * size_t(format->channels)),
                                           size_t(format->sampleRate) * kLongestSeconds);
            sound.samples.resize(frames * size_t(format->channels));
            for (size_t i = 0; i < sound.samples.size(); ++i)
                sound.samples[i] = SampleAt(chunk.data() + i * width, *format);
            return sound;
        }
        // Chunks are padded to an even length.
        if (size % 2 != 0)
            in.Skip(1);
    }
    return std::nullopt;
}

/// What the device's thread reads: the sound at the device's rate and channels, and how far it has got.
struct WaveSoundPlayer::Playing {
    std::mutex mutex;
    std::vector<float> samples;
    size_t position = 0;
    /// The device's rate and channels once it is open; 0 before. Until then a sound waits as it was read.
    int rate = 0;
    int channels = 0;
    std::optional<WaveSound> waiting;
    std::atomic<bool> busy = false;
    /// The steady time at which the sound's last sample is heard, once it has been handed to the device.
    std::atomic<REFERENCE_TIME> heardBy = 0;
};

/// A device opening beside the player, who may leave before it has.
struct WaveSoundPlayer::Opening {
    std::mutex mutex;
    bool finished = false;
    bool givenUp = false;
    std::unique_ptr<AudioOutput> output;
};

namespace {

/// Lets the device go beside the caller. Ready once it has.
std::shared_future<void> CloseBeside(std::unique_ptr<AudioOutput> output)
{
    std::promise<void> closed;
    std::shared_future<void> done = closed.get_future().share();
    RunBeside([output = std::move(output), closed = std::move(closed)]() mutable {
        output.reset();
        closed.set_value();
    });
    return done;
}

} // namespace

WaveSoundPlayer::WaveSoundPlayer() : m_playing(std::make_shared<Playing>()) {}

WaveSoundPlayer::~WaveSoundPlayer()
{
    {
        // A device that opens later plays nothing that was asked of this player. Cleared before the opening learns that
        // the player has gone, so that no sound is left for a device that has opened meanwhile to begin.
        const std::lock_guard lock(m_playing->mutex);
        m_playing->waiting.reset();
        m_playing->samples.clear();
        m_playing->position = 0;
    }
    if (m_opening) {
        const std::lock_guard lock(m_opening->mutex);
        m_opening->givenUp = true;
        m_output = std::move(m_opening->output);
    }
    // The device's thread ends with the output.
    if (m_output)
        CloseBeside(std::move(m_output));
}

namespace {

/// The sound at another rate and channel count: linear between neighbours; a mono sound goes to every channel, and
/// channels the sound lacks are silent.
std::vector<float> Convert(const WaveSound& sound, int rate, int channels)
{
    const size_t inFrames = sound.samples.size() / size_t(sound.channels);
    if (inFrames == 0)
        return {};
    const double step = double(sound.sampleRate) / rate;
    const auto outFrames = size_t(double(inFrames) / step);
    std::vector<float> out(outFrames * size_t(channels), 0.0f);
    for (size_t frame = 0; frame < outFrames; ++frame) {
        const double at = frame * step;
        const auto first = std::min(size_t(at), inFrames - 1);
        const size_t second = std::min(first + 1, inFrames - 1);
        const auto share = float(at - double(first));
        for (int channel = 0; channel < channels; ++channel) {
            const int from = sound.channels == 1 ? 0 : channel;
            if (from >= sound.channels)
                continue;
            const float a = sound.samples[first * size_t(sound.channels) + size_t(from)];
            const float b = sound.samples[second * size_t(sound.channels) + size_t(from)];
            out[frame * size_t(channels) + size_t(channel)] = a + (b - a) * share;
        }
    }
    return out;
}

} // namespace

void WaveSoundPlayer::Play(const WaveSound& sound)
{
    if (sound.samples.empty() || sound.channels < 1)
        return;
    // A device that plays only to its silent stand-in is none: the next one to open may be heard.
    if (TakeOpenedDevice() && m_output && !m_output->HasDevice())
        CloseDevice();
    {
        const std::lock_guard lock(m_playing->mutex);
        m_playing->busy = true;
        if (m_playing->rate > 0) {
            m_playing->samples = Convert(sound, m_playing->rate, m_playing->channels);
            m_playing->position = 0;
            m_playing->busy = !m_playing->samples.empty();
            return;
        }
        m_playing->waiting = sound;
    }
    if (!m_output && !m_opening)
        OpenDevice(sound.sampleRate, sound.channels);
}

void WaveSoundPlayer::OpenAhead(const WaveSound& sound)
{
    if (sound.channels >= 1 && TakeOpenedDevice() && !m_output)
        OpenDevice(sound.sampleRate, sound.channels);
}

void WaveSoundPlayer::OpenDevice(int rate, int channels)
{
    // Opening a sound device can take a good part of a second: it happens beside the caller, after any closing.
    m_opening = std::make_shared<Opening>();
    RunBeside([opening = m_opening, playing = m_playing, closing = std::move(m_closing), rate, channels] {
        if (closing.valid())
            closing.wait();
        auto output = std::make_unique<AudioOutput>(rate, channels, AudioOutput::MissingDevice::Quiet);
        const auto wanted = [&] {
            const std::lock_guard lock(opening->mutex);
            return !opening->givenUp;
        };
        if (output->HasDevice() && wanted()) {
            output->Start([playing, channels = output->Channels(), rate = output->SampleRate()](std::span<float> out,
                                                                                                REFERENCE_TIME delay) {
                std::fill(out.begin(), out.end(), 0.0f);
                // The device's thread never waits: while the sound is being replaced this period stays silent.
                const std::unique_lock lock(playing->mutex, std::try_to_lock);
                if (!lock.owns_lock() || playing->position >= playing->samples.size())
                    return;
                const size_t count = std::min(out.size(), playing->samples.size() - playing->position);
                std::copy_n(playing->samples.begin() + std::ptrdiff_t(playing->position), count, out.begin());
                playing->position += count;
                if (playing->position >= playing->samples.size()) {
                    playing->heardBy =
                        SteadyTime() + delay + REFERENCE_TIME(count / size_t(channels)) * kUnitsPerSecond / rate;
                    playing->busy = false;
                }
            });
        }
        std::unique_lock lock(opening->mutex);
        opening->finished = true;
        // A player that left while the device opened wants nothing from it: it closes without a sound. Without a
        // device the sound that waited is silent, and the next sound opens afresh.
        if (opening->givenUp || !output->HasDevice()) {
            if (!opening->givenUp) {
                const std::lock_guard sound(playing->mutex);
                playing->waiting.reset();
                playing->busy = false;
            }
            lock.unlock();
            output.reset();
            return;
        }
        {
            const std::lock_guard sound(playing->mutex);
            playing->rate = output->SampleRate();
            playing->channels = output->Channels();
            if (playing->waiting) {
                playing->samples = Convert(*playing->waiting, playing->rate, playing->channels);
                playing->position = 0;
                playing->busy = !playing->samples.empty();
                playing->waiting.reset();
            }
        }
        opening->output = std::move(output);
    });
}

bool WaveSoundPlayer::TakeOpenedDevice()
{
    if (!m_opening)
        return true;
    // The opening outlives its lock.
    const std::shared_ptr<Opening> opening = m_opening;
    const std::lock_guard lock(opening->mutex);
    if (!opening->finished)
        return false;
    m_output = std::move(opening->output);
    m_opening.reset();
    return true;
}

bool WaveSoundPlayer::IsOpen()
{
    return TakeOpenedDevice() && m_output && m_output->HasDevice();
}

void WaveSoundPlayer::PlayToEnd(const WaveSound& sound, std::chrono::milliseconds longest,
                                std::chrono::milliseconds opening)
{
    constexpr auto kPoll = std::chrono::milliseconds(2);
    StartToEnd(sound, longest, opening);
    std::optional<std::chrono::steady_clock::time_point> end;
    while (!(end = EndOfSound()))
        std::this_thread::sleep_for(kPoll);
    std::this_thread::sleep_until(*end);
}

void WaveSoundPlayer::StartToEnd(const WaveSound& sound, std::chrono::milliseconds longest,
                                 std::chrono::milliseconds opening)
{
    // An opening already under way may have begun while the server did not answer, and fail after it has answered.
    const bool joined = !TakeOpenedDevice();
    Play(sound);
    m_ending = Ending{&sound, longest, std::chrono::steady_clock::now() + opening, joined};
}

std::optional<std::chrono::steady_clock::time_point> WaveSoundPlayer::EndOfSound()
{
    // A sound server may hold more than the device says it has queued, the more so while another stream plays.
    constexpr auto kSoundServerMargin = std::chrono::milliseconds(150);
    const auto now = std::chrono::steady_clock::now();
    if (!m_ending)
        return now;
    Ending& ending = *m_ending;
    if (!ending.deadline) {
        // A live server opens a device in a few tenths of a second; one that does not answer may take any time, and a
        // sound it played then would come long after the moment it was meant for. While the sound library is known
        // to be held up, it is waited for only as long as a session waits for the call that holds it up to finish:
        // after a server that has just answered again, the opening goes on then.
        if (TakeOpenedDevice()) {
            if (!IsOpen() && ending.joined && now < ending.openBy) {
                // The opening that this sound joined found no device; one of its own may, once. While the library is
                // still held up, its session waits for the call that holds it up.
                ending.joined = false;
                Play(*ending.sound);
                return std::nullopt;
            }
        } else {
            if (!PortAudioSession::HeldUp())
                ending.heldUpSince.reset();
            else if (!ending.heldUpSince)
                ending.heldUpSince = now;
            const bool heldUpTooLong =
                ending.heldUpSince && now - *ending.heldUpSince >= PortAudioSession::kLongestTail;
            if (now < ending.openBy && !heldUpTooLong)
                return std::nullopt;
        }
        if (!IsOpen()) {
            const std::lock_guard lock(m_playing->mutex);
            if (m_playing->waiting) {
                m_playing->waiting.reset();
                m_playing->busy = false;
                m_ending.reset();
                return now;
            }
        }
        ending.deadline = now + ending.longest;
    }
    const auto deadline = *ending.deadline;
    if (IsPlaying() && now < deadline)
        return std::nullopt;
    m_ending.reset();
    if (IsPlaying()) {
        // A device that has not begun it by now may be waiting for a server that does not answer: dropped too.
        const std::lock_guard lock(m_playing->mutex);
        if (m_playing->position == 0) {
            m_playing->samples.clear();
            m_playing->busy = false;
        }
        return now;
    }
    const auto heard =
        std::chrono::steady_clock::time_point(RefDuration(m_playing->heardBy.load())) + kSoundServerMargin;
    return std::min(heard, deadline);
}

bool WaveSoundPlayer::IsPlaying() const
{
    return m_playing->busy;
}

bool WaveSoundPlayer::CloseWhenQuiet()
{
    if (IsPlaying() || !TakeOpenedDevice())
        return false;
    if (m_output)
        CloseDevice();
    return true;
}

void WaveSoundPlayer::CloseDevice()
{
    {
        const std::lock_guard lock(m_playing->mutex);
        m_playing->rate = 0;
        m_playing->channels = 0;
        m_playing->samples.clear();
        m_playing->position = 0;
        m_playing->busy = false;
    }
    // Closing takes as long as opening, so it too happens beside the caller.
    m_closing = CloseBeside(std::move(m_output));
}
