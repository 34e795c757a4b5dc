#pragma once

#include "filters/decoders/switcher/DownsamplingResampler.h"
#include "filters/decoders/switcher/SoundEffects.h"
#include "filters/decoders/switcher/SpectrumSampler.h"
#include "filters/decoders/switcher/StreamSwitcherFilter.h"

/// The stream switcher for uncompressed sound. The active stream goes through the channel mode, the spectrum sampler,
/// the speaker map, down-sampling and the level settings, in this order; S/PDIF bursts are only shifted in time.
class CAudioSwitcherFilter : public CStreamSwitcherFilter, public IAudioSwitcherFilter {
public:
    static constexpr CLSID kClsid = CLSID_AudioSwitcher;

    CAudioSwitcherFilter() : CStreamSwitcherFilter(kClsid) {}

    void* NonDelegatingQueryInterface(const IID& iid) override;

    Result<uint32_t> GetInputChannelMask() const override;
    SpeakerMapping GetSpeakerMap() const override { return Read(m_speakerMap); }
    void SetSpeakerMap(const SpeakerMapping& map) override;
    int GetInputChannelCount() const override;
    bool IsDownsamplingTo44100() const override { return m_downsamples; }
    void EnableDownsamplingTo44100(bool enable) override;
    REFERENCE_TIME GetTimeShift() const override { return m_timeShift; }
    void SetTimeShift(REFERENCE_TIME shift) override { m_timeShift = shift; }
    LevelSettings GetLevelSettings() const override { return Read(m_levels); }
    void SetLevelSettings(const LevelSettings& levels) override;
    void SetChannelMode(ChannelMode mode, SpectrumRing ring) override;

private:
    HRESULT CheckMediaType(const CMediaType& type) override;
    CMediaType MakeOutputMediaType(const CMediaType& input) override;
    void OnOutputMediaTypeChanged() override { ForgetPeak(); }
    HRESULT Transform(const CStreamSwitcherInputPin& from, IMediaSample& input, IMediaSample& output) override;
    HRESULT DeliverEndFlush() override;
    HRESULT DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

    template <class T>
    T Read(const T& setting) const
    {
        std::lock_guard lock(m_transformMutex);
        return setting;
    }

    void ForgetPeak();
    void Stamp(SampleProperties& properties, REFERENCE_TIME duration);
    /// Turns the sample's sound into the output's format.
    void Convert(IMediaSample& sample, const PcmFormat& from, const PcmFormat& to);

    std::atomic<bool> m_downsamples = false;
    std::atomic<REFERENCE_TIME> m_timeShift = 0;

    mutable std::mutex m_transformMutex; ///< Innermost; guards the members below.
    SpeakerMapping m_speakerMap;
    LevelSettings m_levels;
    ChannelMode m_mode = ChannelMode::Stereo;
    SpectrumRing m_ring;

    /// The input channels of each speaker of the output type; empty when the channels pass as they are.
    std::vector<uint32_t> m_speakerSources;
    Bytes m_scratch;
    std::optional<SpectrumSampler> m_spectrum;
    std::optional<DownsamplingResampler> m_resampler;
    Leveller m_leveller;
    /// The times for a sample that has none.
    REFERENCE_TIME m_nextStart = 0;
    REFERENCE_TIME m_nextStop = 1;
};
