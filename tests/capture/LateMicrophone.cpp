/*
 * Simulates a sound input whose first block comes late, or never, so that waiting for a device can
 * be tested without hardware. Offer registers a provider whose factory builds the filter; its one
 * stream then announces a single 16-bit stereo format and produces blocks in FillBuffer. The block
 * counter drives everything there: zero means still silent, and afterwards it sets each block's
 * due time, tone phase and time stamps.
 */
#include "LateMicrophone.h"

#include "platform/graph/ClassIds.h"
#include "platform/graph/ClassRegistry.h"

#include <cmath>
#include <numbers>

namespace {

constexpr int kChannels = 2;
constexpr int kFrameBytes = kChannels * 2;

} // namespace

CLateMicrophone::CLateMicrophone(std::optional<std::chrono::milliseconds> silence, AfterSilence after)
    : CSource(kClsid), m_stream(*this, silence, after)
{}

void CLateMicrophone::Offer(const QString& name, std::optional<std::chrono::milliseconds> silence, AfterSilence after)
{
    // The lambdas capture by value because they can run after Offer has returned.
    SetDeviceProvider(CLSID_AudioInputDeviceCategory, [name, silence, after] {
        return std::vector<FilterRegistration>{
            {.clsid = kClsid,
             .name = name,
             .category = CLSID_AudioInputDeviceCategory,
             .instance = name,
             .factory = [silence, after]() -> ComPtr<IUnknown> { return MakeCom<CLateMicrophone>(silence, after); }}};
    });
}

CLateMicrophone::Stream::Stream(CSource& filter, std::optional<std::chrono::milliseconds> silence, AfterSilence after)
    : CSourceStream(filter, "Capture"), m_silence(silence), m_after(after)
{}

std::vector<CMediaType> CLateMicrophone::Stream::EnumMediaTypes()
{
    const WAVEFORMATEX wave{.wFormatTag = WAVE_FORMAT_PCM,
                            .nChannels = kChannels,
                            .nSamplesPerSec = kRate,
                            .nAvgBytesPerSec = kRate * kFrameBytes,
                            .nBlockAlign = kFrameBytes,
                            .wBitsPerSample = 16};
    CMediaType type{MEDIATYPE_Audio, MEDIASUBTYPE_PCM};
    type.SetFormat(wave);
    type.SetSampleSize(kFrameBytes);
    return {type};
}

AllocatorProperties CLateMicrophone::Stream::DecideBufferSize()
{
    // A buffer holds exactly the block that FillBuffer writes: 1024 frames of 4 bytes, 4096 bytes.
    return {.bufferCount = 4, .bufferSize = size_t(kBlockFrames) * kFrameBytes};
}

HRESULT CLateMicrophone::Stream::FillBuffer(IMediaSample& sample)
{
    // Each wait ends early for a command of the filter's, and the sample is then dropped.
    const auto blockTime = std::chrono::microseconds(int64_t(kBlockFrames) * 1'000'000 / kRate);
    // The counter stays 0 until a block is delivered, so a silence cut short by a command begins
    // again in full at the next call.
    if (m_blocks == 0) {
        if (!m_silence) {
            RequestEvent().Wait();
            return S_OK;
        }
        if (RequestEvent().Wait(*m_silence))
            return S_OK;
        // As a device that is gone fails its stream, which aborts the graph.
        if (m_after == AfterSilence::IsUnplugged)
            return E_FAIL;
        // Later blocks are timed from this one origin, block n being due n * 23219 µs after it, so
        // delays in single waits don't add up.
        m_soundingSince = std::chrono::steady_clock::now();
    } else if (RequestEvent().Wait(m_soundingSince + m_blocks * blockTime - std::chrono::steady_clock::now())) {
        return S_OK;
    }
    const MutableByteSpan data = sample.Resize(size_t(kBlockFrames) * kFrameBytes);
    for (int frame = 0; frame < kBlockFrames; ++frame) {
        // Counting frames from the first block keeps the sine's phase unbroken across blocks.
        const double at = double(m_blocks * kBlockFrames + frame) / kRate;
        const auto value = int16_t(std::lround(8000 * std::sin(2 * std::numbers::pi * kToneHertz * at)));
        for (int channel = 0; channel < kChannels; ++channel) {
            // Low byte first: -2 is stored as FE FF.
            data[size_t(frame * kFrameBytes + channel * 2)] = uint8_t(value & 0xFF);
            data[size_t(frame * kFrameBytes + channel * 2 + 1)] = uint8_t(uint16_t(value) >> 8);
        }
    }
    SampleProperties& properties = sample.Properties();
    // Stamps count sounding frames only, leaving out the silence. The stop uses the next block's
    // start formula, so neighbouring samples meet without a rounding gap.
    properties.start = m_blocks * kBlockFrames * kUnitsPerSecond / kRate;
    ++m_blocks;
    properties.stop = m_blocks * kBlockFrames * kUnitsPerSecond / kRate;
    properties.syncPoint = true;
    return S_OK;
}
