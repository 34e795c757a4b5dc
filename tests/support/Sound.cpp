/*
 * Synthesises test tones and measures them again; both directions share one phase formula, so a
 * tone is measured at the very frequency it was made with.
 */
#include "support/Sound.h"

#include <complex>
#include <numbers>

namespace {

double PhaseOf(double hertz, size_t frame, int sampleRate)
{
    return 2 * std::numbers::pi * hertz * double(frame) / sampleRate;
}

} // namespace

Bytes StereoTones(int sampleRate, const std::vector<Tone>& tones)
{
    std::vector<int16_t> samples;
    for (int frame = 0; frame < sampleRate; ++frame) {
        for (const auto side : {&Tone::left, &Tone::right}) {
            double level = 0;
            for (const Tone& tone : tones)
                level += tone.*side * std::sin(PhaseOf(tone.hertz, frame, sampleRate));
            // The levels of all tones on one side must add up to no more than 1, or the sum does
            // not fit 16 bits.
            samples.push_back(int16_t(std::lround(level * INT16_MAX)));
        }
    }
    return BytesOfValues(samples);
}

double LeftAmplitudeAt(double hertz, ByteSpan sound, int sampleRate)
{
    const auto samples = ValuesOf<int16_t>(sound);
    const size_t frames = samples.size() / 2;
    std::complex<double> sum;
    // Correlates the left samples with a rotating unit vector. Over whole periods, a sine of
    // amplitude A adds up to A * frames / 2, hence the factor 2 / frames below.
    for (size_t frame = 0; frame < frames; ++frame)
        sum += double(samples[2 * frame]) * std::polar(1.0, PhaseOf(hertz, frame, sampleRate));
    return 2 * std::abs(sum) / double(frames) / INT16_MAX;
}

std::vector<CapturedSample> PacketsOf(ByteSpan bytes, size_t packetSize)
{
    std::vector<CapturedSample> packets;
    // The last packet may be shorter: 10 bytes in packets of 4 give 4, 4 and 2. The packet size
    // must be above 0 for the loop to advance.
    for (size_t at = 0; at < bytes.size(); at += packetSize) {
        packets.push_back({ToBytes(bytes.subspan(at, std::min(packetSize, bytes.size() - at)))});
        if (at == 0)
            packets.back().properties.start = 0;
    }
    return packets;
}
