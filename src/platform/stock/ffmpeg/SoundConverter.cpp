/*
 * Resamples PCM through libswresample into interleaved floats of a fixed rate and channel count.
 * Speed is applied by declaring a scaled input rate, so a new speed rebuilds the resampler just as
 * a new format does, while calls that agree with the last ones go on with the same filter state.
 * The result points into a buffer that the next call overwrites.
 */
#include "platform/stock/ffmpeg/SoundConverter.h"

#include <cmath>

extern "C" {
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace ffmpeg {
namespace {

/// Bounds on the rate at which sound is read, which keep the filter and the output within reason.
constexpr double kLowestRate = 500;
constexpr double kHighestRate = 8'000'000;

AVSampleFormat SampleFormatOf(const PcmFormat& format)
{
    if (format.isFloat)
        return format.bitsPerSample == 32 ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_DBL;
    if (format.bitsPerSample == 8)
        return AV_SAMPLE_FMT_U8;
    // 24 bits count as 32 here, since `Widen24` has unpacked them by the time they are read.
    return format.bitsPerSample == 16 ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_S32;
}

/// For channels that have no places: mono goes to both front speakers at its full level, more go to each in turn.
std::vector<double> AlternatingMatrix(int inputs, int outputs)
{
    std::vector<double> matrix(size_t(inputs * outputs));
    // Rows are outputs and columns inputs. Mono takes two turns at 1 / (3 / 2) = 1, one for each
    // side; three inputs take three at 1/2, so that the first and third share the left and cannot
    // add up past full level.
    const int turns = std::max(inputs, 2);
    for (int turn = 0; turn < turns; ++turn)
        matrix[size_t(turn % 2 * inputs + turn % inputs)] = 1.0 / ((turns + 1) / 2);
    return matrix;
}

} // namespace

bool SoundConverter::Configure(const PcmFormat& format)
{
    SilenceLog();
    AVChannelLayout from = ChannelLayoutOf(format.channels, format.channelMask);
    AVChannelLayout to = ChannelLayoutOf(m_channels, 0);
    SwrContext* resampler = nullptr;
    if (swr_alloc_set_opts2(&resampler, &to, AV_SAMPLE_FMT_FLT, m_sampleRate, &from, SampleFormatOf(format),
                            format.sampleRate, 0, nullptr) < 0)
        return false;
    m_resampler.reset(resampler);
    m_format = format;
    // For float output the library would otherwise let a downmix add up to more than 1.
    av_opt_set_double(resampler, "rematrix_maxval", 1, 0);
    av_opt_set_sample_fmt(resampler, "internal_sample_fmt", AV_SAMPLE_FMT_FLTP, 0);

    const bool hasPlaces = format.channels > 1 && from.order == AV_CHANNEL_ORDER_NATIVE;
    if (hasPlaces && swr_init(resampler) >= 0)
        return true;
    // The library takes a matrix only while the resampler is not initialized.
    swr_close(resampler);
    swr_set_matrix(resampler, AlternatingMatrix(format.channels, m_channels).data(), format.channels);
    if (swr_init(resampler) < 0)
        m_resampler.reset();
    return m_resampler != nullptr;
}

ByteSpan SoundConverter::Widen24(ByteSpan pcm)
{
    constexpr size_t kPacked = 3;
    // The lowest byte of each sample stays zero: 0x123456 becomes 0x12345600, which keeps full
    // scale.
    m_widened.assign(pcm.size() / kPacked * sizeof(int32_t), 0);
    for (size_t i = 0; i < pcm.size() / kPacked; ++i)
        std::memcpy(&m_widened[i * sizeof(int32_t) + 1], &pcm[i * kPacked], kPacked);
    return m_widened;
}

Result<std::span<const float>> SoundConverter::Convert(ByteSpan pcm, const PcmFormat& format, double speed)
{
    PcmFormat sped = format;
    // 48000 Hz at speed 2 is read as 96000 Hz, which leaves half as many samples at twice the
    // pitch.
    sped.sampleRate = int(std::lround(std::clamp(format.sampleRate * speed, kLowestRate, kHighestRate)));
    if ((!m_resampler || sped != m_format) && !Configure(sped))
        return Failure{VFW_E_UNSUPPORTED_AUDIO};

    const auto frames = int(pcm.size() / format.FrameSize());
    const uint8_t* in = (format.bitsPerSample == 24 ? Widen24(pcm) : pcm).data();
    const int room = std::max(swr_get_out_samples(m_resampler.get(), frames), 1);
    m_converted.resize(size_t(room) * m_channels);
    auto* out = reinterpret_cast<uint8_t*>(m_converted.data());
    // Without frames the call is left out, as a null input would flush the filter.
    const int made = frames > 0 ? swr_convert(m_resampler.get(), &out, room, &in, frames) : 0;
    if (made < 0)
        return Failure{VFW_E_UNSUPPORTED_AUDIO};
    return std::span<const float>(m_converted).first(size_t(made) * m_channels);
}

} // namespace ffmpeg
