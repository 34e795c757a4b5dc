/*
 * Declares the video decoder filter, whose state falls into two parts by thread. The decoder, the
 * picture times and the frame buffers belong to the streaming side and are used under the receive
 * lock, on the way from Transform through DecodeInput to Display. The settings and colour tables
 * can be reached from any thread through IMpeg2DecFilter and have a mutex of their own. m_late
 * stands between the two as an atomic.
 */
#pragma once

#include "filters/decoders/mpeg2/ColourControls.h"
#include "filters/decoders/mpeg2/Mpeg2DecSettings.h"
#include "filters/decoders/subpictures/SubpicInputPin.h"
#include "filters/decoders/video/BaseVideoFilter.h"
#include "platform/graph/PropertyPages.h"

// Only declared here, so whatever destroys or replaces m_decoder has to be defined where the class
// is complete; that is why the destructor lives in the source file.
class CMpeg2Dec;

/// The MPEG-1 and MPEG-2 video decoder, with sub-pictures, closed captions, deinterlacing and colour controls.
class CMpeg2DecFilter final : public CBaseVideoFilter, public IMpeg2DecFilter, public ISpecifyPropertyPages2 {
public:
    static constexpr CLSID kClsid = "39F498AF-1A09-4275-B193-673B0BA3D478"_guid;
    static std::vector<MediaTypePair> Mpeg1Types();
    static std::vector<MediaTypePair> Mpeg2Types();

    CMpeg2DecFilter();
    ~CMpeg2DecFilter() override;

    void* NonDelegatingQueryInterface(const IID& iid) override;
    std::vector<CBasePin*> Pins() override { return {m_input.get(), m_output.get(), &m_subpictures, &m_captions}; }

    std::vector<CLSID> GetPages() override;
    ComPtr<IPropertyPage> CreatePage(const CLSID& page) override;

    void SetDeinterlaceMethod(DeinterlaceMethod method) override { Change(m_settings.deinterlaceMethod, method); }
    // Forming the reference needs no lock; the member is first written inside ChangeLuma, which
    // takes it.
    void SetBrightness(float brightness) override { ChangeLuma(m_settings.brightness, brightness); }
    void SetContrast(float factor) override { ChangeLuma(m_settings.contrast, factor); }
    void SetHue(float degrees) override { ChangeChroma(m_settings.hue, degrees); }
    void SetSaturation(float factor) override { ChangeChroma(m_settings.saturation, factor); }
    void SetForcedSubtitles(bool on) override { Change(m_settings.forcedSubtitles, on); }
    void SetPlanarYUV(bool on) override { Change(m_settings.planarYuv, on); }
    void SetInterlaced(bool on) override { Change(m_settings.interlaced, on); }
    // Each getter copies the settings under the lock and picks one value. Two calls in a row may
    // see different states, so code that needs several values to agree should call Settings()
    // once.
    DeinterlaceMethod GetDeinterlaceMethod() const override { return Settings().deinterlaceMethod; }
    float GetBrightness() const override { return Settings().brightness; }
    float GetContrast() const override { return Settings().contrast; }
    float GetHue() const override { return Settings().hue; }
    float GetSaturation() const override { return Settings().saturation; }
    bool GetForcedSubtitles() const override { return Settings().forcedSubtitles; }
    bool GetPlanarYUV() const override { return Settings().planarYuv; }
    bool GetInterlaced() const override { return Settings().interlaced; }

private:
    Mpeg2DecSettings Settings() const;
    // For settings that nothing is derived from. The four colour values have to go through
    // ChangeLuma or ChangeChroma, or the tables would no longer match them. Both arguments must
    // have exactly the same type, as Value is deduced from each.
    template <class Value>
    void Change(Value& setting, Value value)
    {
        std::lock_guard lock(m_settingsMutex);
        setting = value;
    }
    void ChangeLuma(float& setting, float value);
    void ChangeChroma(float& setting, float value);

    HRESULT CheckInputType(const CMediaType& type) override;
    HRESULT CheckTransform(const CMediaType& input, const CMediaType& output) override;
    HRESULT CheckConnect(PinDirection direction, IPin& peer) override;
    bool OutputInterlaced() const override { return GetInterlaced(); }
    HRESULT StartStreaming() override;
    void StopStreaming() override;
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    HRESULT AlterQuality(const Quality& quality) override;
    HRESULT Transform(IMediaSample& input) override;

    void ResetDecoder();
    /// `start` goes to the first picture that begins in the data fed.
    HRESULT DecodeInput(std::optional<REFERENCE_TIME> start);
    // In reference time units, already divided by the rate of the current segment.
    REFERENCE_TIME DurationOf(const mpeg2::Frame& frame) const;

    // The output stage, in Mpeg2Output.cpp
    HRESULT Display(const mpeg2::Frame& frame);
    DeinterlaceMethod ChooseDeinterlace(const mpeg2::Picture& picture);
    bool RendererDeinterlaces() const;
    // A negative start lies before the segment, so the picture is decoded for the sake of later
    // ones but not shown. DecodeInput sets m_start before it calls Display.
    bool IsToBeShown() const { return m_start >= 0 && !m_waitingForKeyFrame; }
    /// S_FALSE when the picture has to go through the frame buffer.
    HRESULT DeliverDirect(const mpeg2::Frame& frame, DeinterlaceMethod method);
    HRESULT DeinterlaceAndDeliver(const mpeg2::Frame& frame, DeinterlaceMethod method);
    void ApplyColourControls(int firstRow = 0, int step = 1);
    /// Delivers the frame buffer as it stands, with the sub-pictures that are due.
    HRESULT DeliverFrame();
    void DeliverFrameAgain();
    HRESULT StampAndDeliver(IMediaSample& sample);
    uint32_t SampleFlags() const;

    // The callback uses members declared further down, which are constructed after this pin and
    // destroyed before it, so the pin must not call it from its constructor or destructor.
    CSubpicInputPin m_subpictures{*this, [this] { DeliverFrameAgain(); }};
    CClosedCaptionOutputPin m_captions{*this};
    // Written by AlterQuality and read by DecodeInput without a common lock.
    std::atomic<bool> m_late = false;

    // Under the receive lock
    std::unique_ptr<CMpeg2Dec> m_decoder; ///< While streaming.
    // Set again by each ResetDecoder; while it is true, IsToBeShown holds pictures back.
    bool m_waitingForKeyFrame = true;
    bool m_film = false;
    mpeg2::Picture m_picture; ///< The last one that reached the output stage.
    QSize m_pictureSize;
    REFERENCE_TIME m_start = 0;
    // Also the start of the next picture that brings no time of its own.
    REFERENCE_TIME m_stop = 0;
    int32_t m_rate = AM_SimpleRateChange::kNormalRate;
    REFERENCE_TIME m_rateStart = 0;
    std::optional<mpeg2::Frame> m_frameBuffer; ///< Only while it holds the last picture.
    std::optional<mpeg2::Frame> m_subpictureCopy;

    mutable std::mutex m_settingsMutex; ///< Innermost; guards the members below.
    Mpeg2DecSettings m_settings;
    // Derived from m_settings, so both change under one hold of the mutex.
    ColourControls m_colours;
};
