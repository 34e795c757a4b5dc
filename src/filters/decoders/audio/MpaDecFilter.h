#pragma once

#include "filters/decoders/audio/FormatDecoder.h"
#include "platform/graph/PropertyPages.h"
#include "platform/graph/TransformFilter.h"

/// Decodes MPEG audio, AC-3, DTS, AAC, Vorbis, the LPCM of DVD and Blu-ray and PS2 sound, or passes AC-3 and DTS on as
/// S/PDIF bursts. Its settings come from the key store, and go back there when it is destroyed.
class CMpaDecFilter : public CTransformFilter,
                      public IMpaDecFilter,
                      public ISpecifyPropertyPages2,
                      private mpadec::Output {
public:
    static constexpr CLSID kClsid = "3D446B6F-71DE-4437-BE15-8CE47174340F"_guid;

    CMpaDecFilter();
    ~CMpaDecFilter() override;

    void* NonDelegatingQueryInterface(const IID& iid) override;

    void SetOutputSampleFormat(DecoderSampleFormat format) override;
    DecoderSampleFormat GetOutputSampleFormat() const override { return Settings().sampleFormat; }
    void SetNormalizing(bool normalize) override;
    bool IsNormalizing() const override { return Settings().normalize; }
    void SetSpeakerLayout(SurroundFormat format, int layout) override;
    int GetSpeakerLayout(SurroundFormat format) const override { return Settings().Of(format).layout; }
    void SetDynamicRangeFlag(SurroundFormat format, bool set) override;
    bool GetDynamicRangeFlag(SurroundFormat format) const override { return Settings().Of(format).dynamicRangeFlag; }
    void SetBoostFactor(float boost) override;
    float GetBoostFactor() const override { return Settings().boost; }

    std::vector<CLSID> GetPages() override;
    ComPtr<IPropertyPage> CreatePage(const CLSID& page) override;

private:
    /// Normalising amplifies by ten at most.
    static constexpr float kLowestPeak = 0.1f;

    HRESULT CheckInputType(const CMediaType& type) override;
    HRESULT CheckTransform(const CMediaType& input, const CMediaType& output) override;
    std::vector<CMediaType> GetOutputTypes() override;
    AllocatorProperties DecideBufferSize() override;
    HRESULT SetMediaType(PinDirection direction, const CMediaType& type) override;
    HRESULT StartStreaming() override;
    void StopStreaming() override;
    HRESULT Receive(IMediaSample& sample) override;
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
    HRESULT EndOfStream() override;
    HRESULT EndFlush() override;

    HRESULT DeliverPcm(const mpadec::PcmBlock& whole) override;
    HRESULT DeliverSpdifBurst(ByteSpan frame, int bitRate, mpadec::BurstType type) override;

    MpaDecSettings Settings() const;
    /// Forgets the undecoded input and the peak.
    void Restart();
    void FollowTimeOf(const SampleProperties& input);
    float NormalizingGain(std::span<const float> samples);
    mpadec::PcmBlock FromTimeZero(const mpadec::PcmBlock& block);
    /// What a block holds up to the end of the sound, where the input said where it ends.
    mpadec::PcmBlock UpToSoundEnd(const mpadec::PcmBlock& block) const;
    /// Gives the next `duration` of the output to a sample of `size` bytes, which `fill` writes.
    template <class Fill>
    HRESULT Deliver(const CMediaType& type, size_t size, REFERENCE_TIME duration, Fill fill);

    const MpaDecSettings m_loadedSettings = MpaDecSettings::Load();
    mutable std::mutex m_settingsMutex; ///< Innermost.
    MpaDecSettings m_settings = m_loadedSettings;
    std::atomic<float> m_peak = kLowestPeak;

    // Under the receive lock.
    mpadec::DecoderPtr m_decoder;
    Bytes m_undecoded;
    /// The start of the next output; empty from a discontinuity until the input has a time again.
    std::optional<REFERENCE_TIME> m_time;
    double m_rate = 1;
    bool m_discontinuity = false;
    /// Where the sound ends, as the input said; what decodes beyond is the encoder's padding.
    std::optional<REFERENCE_TIME> m_soundEnd;
};
