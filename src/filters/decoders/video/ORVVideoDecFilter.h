/*
 * Declares the libavcodec decoder as a transform filter that also carries its own settings
 * interface and property pages. Two groups of state live side by side under different locks. The
 * decoding members belong to the streaming path and are touched under the receive lock or while
 * stopped. The settings have their own mutex, so a property page can change them while pictures
 * are being decoded. Setters go through `Change`, and getters read from the copy that `Settings`
 * returns.
 */
#pragma once

#include "filters/decoders/video/BaseVideoFilter.h"
#include "filters/decoders/video/ORVVideoDecSettings.h"
#include "platform/graph/PropertyPages.h"
#include "platform/stock/PictureTimes.h"
#include "platform/stock/ffmpeg/PictureFormat.h"
#include "settings/SettingValues.h"

#include <QFlags>

/// The general software video decoder, over libavcodec.
class CORVVideoDecFilter final : public CBaseVideoFilter, public IORVVideoDecFilter, public ISpecifyPropertyPages2 {
public:
    static constexpr CLSID kClsid = "008BAC12-FBAF-497B-9670-BC6F6FBAE2C4"_guid;
    /// The types of the formats whose switch is on, and of the others.
    struct SwitchedTypes {
        std::vector<MediaTypePair> on;
        std::vector<MediaTypePair> off;
    };

    // Static, because the filter's registration needs the types before there is an instance to
    // ask.
    static std::vector<MediaTypePair> InputTypes();
    /// A code that no format names is always on.
    static SwitchedTypes InputTypes(QFlags<SoftwareVideoFormat> formats);

    CORVVideoDecFilter();

    void* NonDelegatingQueryInterface(const IID& iid) override;

    std::vector<CLSID> GetPages() override;
    ComPtr<IPropertyPage> CreatePage(const CLSID& page) override;

    void SaveSettings() override;
    void SetThreadNumber(int value) override { Change(m_settings.threadNumber, value); }
    void SetDiscardMode(int value) override { Change(m_settings.discardMode, value); }
    void SetErrorRecognition(int value) override { Change(m_settings.errorRecognition, value); }
    void SetIDCTAlgo(int value) override { Change(m_settings.idctAlgo, value); }
    void SetActiveCodecs(uint32_t value) override { Change(m_settings.activeCodecs, value); }
    void SetARMode(int value) override { Change(m_settings.arMode, value); }
    int GetThreadNumber() const override { return Settings().threadNumber; }
    int GetDiscardMode() const override { return Settings().discardMode; }
    int GetErrorRecognition() const override { return Settings().errorRecognition; }
    int GetIDCTAlgo() const override { return Settings().idctAlgo; }
    uint32_t GetActiveCodecs() const override { return Settings().activeCodecs; }
    int GetARMode() const override { return Settings().arMode; }
    std::optional<GUID> GetDxvaDecoderId() const override;
    QString GetVideoCardText() const override;

private:
    // Returns a copy, so that no reference to `m_settings` leaves the class and a caller that
    // needs several options can take them from one set.
    ORVVideoDecSettings Settings() const;
    // Both parameters deduce the same `Value`, so a setter whose argument type differs from its
    // field's does not compile instead of converting silently.
    template <class Value>
    void Change(Value& setting, Value value)
    {
        std::lock_guard lock(m_settingsMutex);
        setting = value;
    }

    HRESULT CheckInputType(const CMediaType& type) override;
    HRESULT SetMediaType(PinDirection direction, const CMediaType& type) override;
    HRESULT CompleteConnect(PinDirection direction, IPin& peer) override;
    void BreakConnect(PinDirection direction) override;
    VideoFrameSize AdjustOutputSize(const VideoFrameSize& input) const override;
    bool OutputInterlaced() const override { return true; }
    std::span<const VideoOutputFormat> GetOutputFormats() const override;
    HRESULT StartStreaming() override;
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
    HRESULT EndOfStream() override;
    HRESULT Transform(IMediaSample& input) override;

    HRESULT OpenDecoder(const CMediaType& type);
    void FlushDecoder();
    /// A null packet brings out the pictures that are still held.
    HRESULT Decode(const AVPacket* packet, bool deliver);
    HRESULT DeliverPicture(const AVFrame& frame, REFERENCE_TIME start);
    // The result holds plane pointers and owns no pixels, so it has to be used before the memory
    // behind it is written again or freed.
    Result<SourcePicture> AsI420(const AVFrame& frame);

    // Under the receive lock, or while stopped
    GUID m_subtype; ///< What the decoder was opened for.
    ffmpeg::Owned<AVCodecContext> m_decoder;
    // The packet and the frame are allocated once with the filter and the pointers are const, so
    // the same two objects serve as long as the filter lives.
    const ffmpeg::Owned<AVPacket> m_packet{av_packet_alloc()};
    const ffmpeg::Owned<AVFrame> m_frame{av_frame_alloc()};
    REFERENCE_TIME m_frameTime = 1;
    bool m_reordersTimes = true;
    PictureTimes m_times;
    // Square pixels until something else is known.
    AVRational m_pixelAspect{1, 1};
    ffmpeg::PictureConverter m_converter;
    Bytes m_converted;

    // Mutable, so that const methods can lock it too.
    mutable std::mutex m_settingsMutex; ///< Innermost.
    ORVVideoDecSettings m_settings;
};
