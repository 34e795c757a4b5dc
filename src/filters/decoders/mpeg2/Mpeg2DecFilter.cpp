/*
 * Joins the stream decoder to the filter graph. Transform feeds each sample to m_decoder, and
 * DecodeInput then runs the parser until it asks for more data, sending user data to the caption
 * pin and timing each picture before Display gets it. The decoder exists from StartStreaming to
 * StopStreaming, and ResetDecoder replaces it after a discontinuity or a flush. Settings can
 * change meanwhile from another thread, so their setters write them and rebuild the colour tables
 * under m_settingsMutex.
 */
#include "filters/decoders/mpeg2/Mpeg2DecFilter.h"

#include "filters/decoders/FilterSettings.h"
#include "filters/decoders/mpeg2/Mpeg2Dec.h"
#include "filters/decoders/pages/Mpeg2DecSettingsWnd.h"
#include "platform/graph/ClassIds.h"
#include "util/OutsideFilters.h"

namespace {

constexpr REFERENCE_TIME kTolerableLateness = 100 * kUnitsPerMillisecond;

/// What a subtitle filter answers that may sit between the decoder and the renderer.
struct ISubtitleFilterVersion : virtual IUnknown {
    static constexpr IID kIid = "A0DD28E1-61C0-4539-A7E6-14544AFF092E"_guid;

    virtual uint32_t GetVersion() = 0;
};

/// Whether the filter copes with the stills, repeats and changes of size that a DVD brings.
bool CanShowDvd(IBaseFilter& filter)
{
    constexpr CLSID kCapable[] = {
        CLSID_OverlayMixer,
        CLSID_VideoMixingRenderer,
        CLSID_VideoMixingRenderer9,
        CLSID_EnhancedVideoRenderer,
        kGreedyDecoderClsid,
        "9CBCDBD8-0F13-41E8-A5C3-BB007EBC0D90"_guid,
        "AC8D509A-ABB3-46A2-B80F-182B6CF151C0"_guid,
        "760A8F35-97E7-479D-AAF5-DA9EFF95D751"_guid,
    };
    constexpr CLSID kSubtitleFilters[] = {"93A22E7A-5091-45EF-BA61-6DA26156A5D0"_guid, kAutoLoadingSubtitleFilterClsid};
    constexpr uint32_t kFirstCapableVersion = 0x234;

    // These two are judged by version, not by class alone; one that does not answer the version
    // interface is refused like one that is too old.
    if (std::ranges::count(kSubtitleFilters, filter.GetClassID())) {
        const auto version = ComQuery<ISubtitleFilterVersion>(&filter);
        return version && version->GetVersion() >= kFirstCapableVersion;
    }
    return std::ranges::count(kCapable, filter.GetClassID()) != 0;
}

template <class Block>
ByteSpan SequenceHeaderIn(const CMediaType& type)
{
    // The declared length is cut to the bytes that really follow the block: 100 declared with 40
    // present gives 40. Returning early on an empty span also keeps the format pointer from being
    // read when nothing follows.
    const ByteSpan after = type.BytesAfter<Block>();
    return after.empty() ? after : after.first(std::min<size_t>(type.Format<Block>()->cbSequenceHeader, after.size()));
}

} // namespace

std::vector<MediaTypePair> CMpeg2DecFilter::Mpeg1Types()
{
    return {{MEDIATYPE_Video, MEDIASUBTYPE_MPEG1Packet}, {MEDIATYPE_Video, MEDIASUBTYPE_MPEG1Payload}};
}

std::vector<MediaTypePair> CMpeg2DecFilter::Mpeg2Types()
{
    std::vector<MediaTypePair> types;
    for (const GUID& major : kMpegMajorTypes)
        types.push_back({major, MEDIASUBTYPE_MPEG2_VIDEO});
    return types;
}

CMpeg2DecFilter::CMpeg2DecFilter() : CBaseVideoFilter(kClsid, 1), m_settings(LoadFilterSettings<Mpeg2DecSettings>())
{
    m_input = std::make_unique<CMpeg2DecInputPin>(*this, "Video");
    // The tables must match the loaded settings before the first picture arrives.
    m_colours.BuildLumaTable(m_settings.brightness, m_settings.contrast);
    m_colours.BuildChromaTables(m_settings.hue, m_settings.saturation);
}

CMpeg2DecFilter::~CMpeg2DecFilter()
{
    SaveFilterSettings(m_settings);
}

void* CMpeg2DecFilter::NonDelegatingQueryInterface(const IID& iid)
{
    if (void* found = FindInterface<IMpeg2DecFilter, ISpecifyPropertyPages, ISpecifyPropertyPages2>(this, iid))
        return found;
    return CBaseVideoFilter::NonDelegatingQueryInterface(iid);
}

std::vector<CLSID> CMpeg2DecFilter::GetPages()
{
    return {CMpeg2DecSettingsWnd::kClsid};
}

ComPtr<IPropertyPage> CMpeg2DecFilter::CreatePage(const CLSID& page)
{
    return page == CMpeg2DecSettingsWnd::kClsid ? MakeCom<CInternalPropertyPageTempl<CMpeg2DecSettingsWnd>>() : nullptr;
}

Mpeg2DecSettings CMpeg2DecFilter::Settings() const
{
    std::lock_guard lock(m_settingsMutex);
    return m_settings;
}

void CMpeg2DecFilter::ChangeLuma(float& setting, float value)
{
    // One table depends on brightness and contrast together, so it is rebuilt from both, under the
    // same lock as the write. `setting` has to refer to a member of m_settings.
    std::lock_guard lock(m_settingsMutex);
    setting = value;
    m_colours.BuildLumaTable(m_settings.brightness, m_settings.contrast);
}

void CMpeg2DecFilter::ChangeChroma(float& setting, float value)
{
    std::lock_guard lock(m_settingsMutex);
    setting = value;
    m_colours.BuildChromaTables(m_settings.hue, m_settings.saturation);
}

HRESULT CMpeg2DecFilter::CheckInputType(const CMediaType& type)
{
    // A header is optional, but one that is present must open with the start code prefix 00 00 01.
    const ByteSpan header = SequenceHeaderIn<MPEG2VIDEOINFO>(type);
    if (!header.empty() && ByteReader(header).U24BE() != 1)
        return VFW_E_TYPE_NOT_ACCEPTED;
    const bool known = std::ranges::count(Mpeg1Types(), type.Pair()) || std::ranges::count(Mpeg2Types(), type.Pair());
    return known ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CMpeg2DecFilter::CheckTransform(const CMediaType& input, const CMediaType& output)
{
    // The base class has to accept the pair first, because the result of FindVideoFormat is used
    // without a null test.
    RETURN_IF_FAILED(CBaseVideoFilter::CheckTransform(input, output));
    return FindVideoFormat(output.subtype)->IsPlanar() && !GetPlanarYUV() ? VFW_E_TYPE_NOT_ACCEPTED : S_OK;
}

HRESULT CMpeg2DecFilter::CheckConnect(PinDirection direction, IPin& peer)
{
    return direction == PinDirection::Output && IsBehindDvdNavigator() && !CanShowDvd(peer.Filter()) ? E_FAIL : S_OK;
}

HRESULT CMpeg2DecFilter::StartStreaming()
{
    ResetDecoder();
    return S_OK;
}

void CMpeg2DecFilter::StopStreaming()
{
    m_decoder.reset();
    m_frameBuffer.reset();
    m_subpictureCopy.reset();
}

HRESULT CMpeg2DecFilter::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    m_captions.DeliverNewSegment(start, stop, rate);
    m_late = false;
    // Pictures without a time of their own continue from m_stop, so in a new segment they count
    // from zero.
    m_stop = 0;
    m_rateStart = 0;
    return CBaseVideoFilter::NewSegment(start, stop, rate);
}

HRESULT CMpeg2DecFilter::EndOfStream()
{
    // The pictures still held in the decoder have to go out before the end of the stream is
    // announced. A failure to deliver them does not hold the announcement back.
    if (m_decoder) {
        m_decoder->FeedEnd();
        DecodeInput(std::nullopt);
    }
    m_captions.DeliverEndOfStream();
    return CBaseVideoFilter::EndOfStream();
}

HRESULT CMpeg2DecFilter::BeginFlush()
{
    m_captions.DeliverBeginFlush();
    return CBaseVideoFilter::BeginFlush();
}

HRESULT CMpeg2DecFilter::EndFlush()
{
    // Without this test, a flush while stopped would create a decoder.
    if (m_decoder)
        ResetDecoder();
    m_captions.DeliverEndFlush();
    return CBaseVideoFilter::EndFlush();
}

HRESULT CMpeg2DecFilter::AlterQuality(const Quality& quality)
{
    // Lateness between the two limits changes nothing, which keeps skipping from flickering on and
    // off: 150 ms starts it, 50 ms leaves it as it was, 0 ends it.
    if (quality.late > kTolerableLateness)
        m_late = true;
    else if (quality.late <= 0)
        m_late = false;
    return S_OK;
}

void CMpeg2DecFilter::ResetDecoder()
{
    m_decoder = std::make_unique<CMpeg2Dec>();
    m_waitingForKeyFrame = true;
    m_film = false;
    m_picture = {};

    const CMediaType& type = m_input->CurrentMediaType();
    m_decoder->Feed(type.Format<MPEG1VIDEOINFO>() ? SequenceHeaderIn<MPEG1VIDEOINFO>(type)
                                                  : SequenceHeaderIn<MPEG2VIDEOINFO>(type));
    // The header from the media type is parsed to its end here, so that the first sample finds the
    // sequence already known.
    while (m_decoder->Parse() != CMpeg2Dec::State::Buffer) {
    }
}

HRESULT CMpeg2DecFilter::Transform(IMediaSample& input)
{
    if (input.Properties().discontinuity)
        ResetDecoder();
    m_decoder->Feed(static_cast<CMpeg2DecInputPin&>(*m_input).StripPesHeaders(input.Data()));
    return DecodeInput(input.Properties().start);
}

HRESULT CMpeg2DecFilter::DecodeInput(std::optional<REFERENCE_TIME> start)
{
    using State = CMpeg2Dec::State;
    const CMpeg2Info& info = m_decoder->Info();
    for (State state; (state = m_decoder->Parse()) != State::Buffer;) {
        if (state == State::Gop) {
            m_captions.DeliverUserData(info.userData);
        } else if (state == State::Picture) {
            // The sample's time goes to one picture only. If three pictures begin in the sample,
            // the second and third get no time and follow on from m_stop.
            m_decoder->SetPictureStart(std::exchange(start, std::nullopt));
            // Only B pictures can be left out, since no other picture is predicted from them.
            m_decoder->Skip(m_late && m_decoder->CurrentPicture().type == mpeg2::CodingType::B);
        } else if (const mpeg2::Frame* frame = info.display) {
            // A skipped picture still takes its time, or those after it would come early and be late in their turn.
            m_start = frame->picture.start.value_or(m_stop);
            m_stop = AddTimes(m_start, DurationOf(*frame));
            if (!frame->picture.skipped)
                RETURN_IF_FAILED(Display(*frame));
        }
    }
    return S_OK;
}

REFERENCE_TIME CMpeg2DecFilter::DurationOf(const mpeg2::Frame& frame) const
{
    const int64_t period = m_decoder->Info().sequence.framePeriod;
    const REFERENCE_TIME frameTime = period ? MulDiv(period, kUnitsPerSecond, mpeg2::kTicksPerSecond)
                                            : GetVideoFrameDuration(m_input->CurrentMediaType()).value_or(0);
    // Two field pictures make up a whole frame, while a single picture may last longer through
    // repeated fields: with a frame time of 400000, three fields last 600000, and 300000 at double
    // rate.
    const int fields = frame.secondField ? 2 : frame.picture.fieldCount;
    return DivideByRate(MulDiv(frameTime, fields, 2), m_input->CurrentSegment().rate);
}
