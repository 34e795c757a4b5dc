/*
 * Decodes compressed video with libavcodec and delivers the pictures to the next filter. The
 * input's subtype picks a row of `kCodecs`, from which `SetMediaType` opens the decoder.
 * `Transform` wraps a sample in a packet, `Decode` sends it and fetches the frames that are ready,
 * and `DeliverPicture` turns a frame into I420 and has the base class supply and fill the output
 * sample. Start times travel beside the packets in `m_times`, so decoder and times are emptied
 * together whenever streaming starts, a segment begins or the stream ends.
 */
#include "filters/decoders/video/ORVVideoDecFilter.h"

#include "filters/decoders/FilterSettings.h"
#include "filters/decoders/pages/ORVVideoDecSettingsWnd.h"
#include "filters/splitters/mpeg/MpegSplitterFilter.h"
#include "platform/base/ByteReader.h"
#include "platform/stock/ffmpeg/CodecTypes.h"
#include "util/GraphHelpers.h"

#include <QDir>
#include <QFileInfo>

namespace {

struct Codec {
    AVCodecID id;
    /// Separated by spaces, the usual one first. Each is taken in capitals, and unless said otherwise in small letters.
    std::string_view codes;
    /// The player's switch for these codes; those without one are always taken.
    std::optional<SoftwareVideoFormat> format;
    bool smallLettersToo = true;
};

using enum SoftwareVideoFormat;

// A codec may have several rows, so that its codes can follow different switches: for MSMPEG4V3,
// DIV3 goes with the DivX switch while MP43 is always on. The first code of a row must be one that
// FFmpeg knows, as `OpenDecoder` describes the stream by it.
constexpr Codec kCodecs[] = {
    {AV_CODEC_ID_FLV1, "FLV1", Flv},
    {AV_CODEC_ID_VP6F, "FLV4 VP6F", Flv},
    {AV_CODEC_ID_VP5, "VP50", Vp6},
    {AV_CODEC_ID_VP6, "VP60 VP61 VP62", Vp6},
    {AV_CODEC_ID_VP6A, "VP6A", Vp6},
    {AV_CODEC_ID_MPEG4,
     "XVID XVIX MP4V M4S2 MP4S 3IV1 3IV2 3IVX BLZ0 DM4V FFDS FVFW DXGM FMP4 HDX4 LMP4 NDIG RMP4 SMP4 "
     "SEDG UMP4 WV1F",
     Xvid},
    {AV_CODEC_ID_MPEG4, "DIVX DX50", DivX},
    {AV_CODEC_ID_WMV1, "WMV1"},
    {AV_CODEC_ID_WMV2, "WMV2"},
    {AV_CODEC_ID_WMV3, "WMV3"},
    {AV_CODEC_ID_MSMPEG4V3, "DIV3 DVX3 DIV4 DIV5 DIV6", DivX},
    {AV_CODEC_ID_MSMPEG4V3, "MP43 COL1 AP41 MPG3"},
    {AV_CODEC_ID_MSMPEG4V2, "DIV2 MP42"},
    {AV_CODEC_ID_MSMPEG4V1, "MPG4 DIV1 MP41"},
    {AV_CODEC_ID_AMV, "AMVV", Amv, false},
    {AV_CODEC_ID_SVQ3, "SVQ3", Svq, false},
    {AV_CODEC_ID_SVQ1, "SVQ1", Svq, false},
    {AV_CODEC_ID_H263, "H263", H263},
    {AV_CODEC_ID_THEORA, "THEO", Theora},
};

/// These stamp each packet with its own picture's time.
constexpr CLSID kMpegSplitters[] = {CMpegSplitterFilter::kClsid, CMpegSourceFilter::kClsid};

constexpr int kSizeUnit = 16;

std::vector<GUID> SubtypesOf(const Codec& codec)
{
    // The four letters are read as a little-endian number, the first letter lowest: WMV1 becomes
    // 0x31564D57. Each code must therefore have four characters.
    const auto subtype = [](const QByteArray& code) { return FourCCGuid(ByteReader(AsBytes(code)).U32LE()); };
    std::vector<GUID> subtypes;
    for (const QByteArray& code : ToByteArray(AsBytes(codec.codes)).split(' ')) {
        subtypes.push_back(subtype(code));
        if (codec.smallLettersToo)
            subtypes.push_back(subtype(code.toLower()));
    }
    return subtypes;
}

const Codec* FindCodec(const GUID& subtype)
{
    // The first matching row wins. The result points into the constant table, so it stays valid.
    const auto* found = std::ranges::find_if(
        kCodecs, [&](const Codec& codec) { return std::ranges::count(SubtypesOf(codec), subtype); });
    return found == std::end(kCodecs) ? nullptr : found;
}

int ErrorRecognitionFlags(int level)
{
    // The levels add up: 2 gives careful and compliant, 0 or less gives none, and above 3 nothing
    // more is added.
    return (level >= 1 ? AV_EF_CAREFUL : 0) | (level >= 2 ? AV_EF_COMPLIANT : 0) | (level >= 3 ? AV_EF_AGGRESSIVE : 0);
}

} // namespace

std::vector<MediaTypePair> CORVVideoDecFilter::InputTypes()
{
    // With all switches set nothing lands in `off`, so `on` is the whole table.
    return InputTypes(~QFlags<SoftwareVideoFormat>()).on;
}

CORVVideoDecFilter::SwitchedTypes CORVVideoDecFilter::InputTypes(QFlags<SoftwareVideoFormat> formats)
{
    SwitchedTypes types;
    for (const Codec& codec : kCodecs) {
        auto& side = !codec.format || formats.testFlag(*codec.format) ? types.on : types.off;
        for (const GUID& subtype : SubtypesOf(codec))
            side.push_back({MEDIATYPE_Video, subtype});
    }
    return types;
}

CORVVideoDecFilter::CORVVideoDecFilter()
    : CBaseVideoFilter(kClsid, 1), m_settings(LoadFilterSettings<ORVVideoDecSettings>())
{}

void* CORVVideoDecFilter::NonDelegatingQueryInterface(const IID& iid)
{
    if (void* found = FindInterface<IORVVideoDecFilter, ISpecifyPropertyPages, ISpecifyPropertyPages2>(this, iid))
        return found;
    return CBaseVideoFilter::NonDelegatingQueryInterface(iid);
}

std::vector<CLSID> CORVVideoDecFilter::GetPages()
{
    return {CORVVideoDecSettingsWnd::kClsid};
}

ComPtr<IPropertyPage> CORVVideoDecFilter::CreatePage(const CLSID& page)
{
    return page == CORVVideoDecSettingsWnd::kClsid ? MakeCom<CInternalPropertyPageTempl<CORVVideoDecSettingsWnd>>()
                                                   : nullptr;
}

ORVVideoDecSettings CORVVideoDecFilter::Settings() const
{
    // Hands out a copy, so that the lock is not held while a caller such as `SaveSettings` writes
    // it or a decoder is opened with it.
    std::lock_guard lock(m_settingsMutex);
    return m_settings;
}

void CORVVideoDecFilter::SaveSettings()
{
    SaveFilterSettings(Settings());
}

std::optional<GUID> CORVVideoDecFilter::GetDxvaDecoderId() const
{
    return Graph() ? std::optional(GUID_NULL) : std::nullopt;
}

QString CORVVideoDecFilter::GetVideoCardText() const
{
    // The pattern takes card0 but not the longer names of its connectors. The first card with a
    // readable vendor file is reported; base 0 lets a text such as 0x1002 be read as 4098.
    for (const QFileInfo& card : QDir("/sys/class/drm").entryInfoList({"card?"})) {
        QFile vendor(card.filePath() + "/device/vendor");
        const QString driver = QFileInfo(QFile::symLinkTarget(card.filePath() + "/device/driver")).fileName();
        if (vendor.open(QIODevice::ReadOnly))
            return QString("%1 (%2)").arg(driver).arg(vendor.readAll().trimmed().toUInt(nullptr, 0));
    }
    return {};
}

HRESULT CORVVideoDecFilter::CheckInputType(const CMediaType& type)
{
    const bool described = type.majortype == MEDIATYPE_Video && ffmpeg::VideoBlock::Of(type);
    return described && FindCodec(type.subtype) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CORVVideoDecFilter::SetMediaType(PinDirection direction, const CMediaType& type)
{
    if (direction == PinDirection::Input) {
        // A new type with the same subtype keeps the open decoder, and with it the pictures that
        // later ones refer to.
        if (!m_decoder || type.subtype != m_subtype)
            RETURN_IF_FAILED(OpenDecoder(type));
        // At least one unit, so that the frame time is never zero or negative.
        m_frameTime = std::max<REFERENCE_TIME>(GetVideoFrameDuration(type).value_or(0), 1);
        // The base class takes the aspect from the new type next. Starting again from square
        // pixels means that a frame with any other pixel shape sets the aspect anew.
        m_pixelAspect = {1, 1};
    }
    return CBaseVideoFilter::SetMediaType(direction, type);
}

HRESULT CORVVideoDecFilter::OpenDecoder(const CMediaType& type)
{
    // FFmpeg does not know every code of the table.
    const Codec& codec = *FindCodec(type.subtype);
    // The type is described by the row's usual code, then the real codec and code are put back.
    // For DX50 the description is made as DIVX, while the tag still tells the decoder DX50. The
    // subtype must have passed `CheckInputType`, as the row is used unchecked.
    CMediaType usualType = type;
    usualType.subtype = SubtypesOf(codec).front();
    const auto parameters = ffmpeg::CodecParametersOf(usualType);
    if (!parameters || !avcodec_find_decoder(codec.id))
        return VFW_E_UNSUPPORTED_VIDEO;
    parameters->codec_id = codec.id;
    parameters->codec_tag = type.subtype.Data1;

    // The settings are read just here, so a change takes effect when a decoder is next opened.
    auto decoder = ffmpeg::OpenDecoder(*parameters, [settings = Settings()](AVCodecContext& context) {
        context.workaround_bugs = FF_BUG_AUTODETECT;
        context.error_concealment = FF_EC_GUESS_MVS | FF_EC_DEBLOCK;
        context.err_recognition = ErrorRecognitionFlags(settings.errorRecognition);
        context.idct_algo = settings.idctAlgo;
        context.skip_loop_filter = AVDiscard(std::clamp<int>(settings.discardMode, AVDISCARD_NONE, AVDISCARD_ALL));
    });
    if (!decoder)
        return VFW_E_INVALIDMEDIATYPE;
    // Replaced only after success: a type that cannot be opened leaves the old decoder in place.
    // The times waiting belong to the old one's packets and go with it.
    m_decoder = std::move(decoder);
    m_subtype = type.subtype;
    m_times.Clear();
    return S_OK;
}

HRESULT CORVVideoDecFilter::CompleteConnect(PinDirection direction, IPin& peer)
{
    if (direction == PinDirection::Output)
        return S_OK;
    // Packets from these splitters already carry the right time for their picture. For other
    // sources the start times are collected in `m_times`, to be matched to pictures as they come
    // out.
    m_reordersTimes = !std::ranges::count(kMpegSplitters, QueryPinOwnerClsid(&peer));
    // With the output connected first, its type still describes the earlier input, so it is
    // brought to the new size now.
    if (m_output->IsConnected())
        RETURN_IF_FAILED(RenegotiateOutputSize({CurrentSize().width, CurrentSize().height}));
    return S_OK;
}

void CORVVideoDecFilter::BreakConnect(PinDirection direction)
{
    if (direction == PinDirection::Input)
        m_decoder.reset();
}

VideoFrameSize CORVVideoDecFilter::AdjustOutputSize(const VideoFrameSize& input) const
{
    // 1080 becomes 1088, and 576 stays. This is for the announced type and for converted pictures;
    // `DeliverPicture` asks for a buffer of the frame's own size.
    const auto roundUp = [](int side) { return (side + kSizeUnit - 1) / kSizeUnit * kSizeUnit; };
    return {roundUp(input.width), roundUp(input.height), input.aspectX, input.aspectY};
}

std::span<const VideoOutputFormat> CORVVideoDecFilter::GetOutputFormats() const
{
    return std::span(kVideoOutputFormats).first(kYuvOutputFormatCount);
}

void CORVVideoDecFilter::FlushDecoder()
{
    // There is no decoder until an input type is set. After the drain at the end of a stream, the
    // flush is also what lets it take packets again.
    if (m_decoder)
        avcodec_flush_buffers(m_decoder.get());
    m_times.Clear();
}

HRESULT CORVVideoDecFilter::StartStreaming()
{
    FlushDecoder();
    return S_OK;
}

HRESULT CORVVideoDecFilter::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    FlushDecoder();
    return CBaseVideoFilter::NewSegment(start, stop, rate);
}

HRESULT CORVVideoDecFilter::EndOfStream()
{
    // No packet means drain: the decoder gives up the pictures it still holds, which must go out
    // before the end is passed on. A failed delivery does not hold the end back.
    if (m_output->IsConnected())
        Decode(nullptr, true);
    FlushDecoder();
    return CBaseVideoFilter::EndOfStream();
}

HRESULT CORVVideoDecFilter::Transform(IMediaSample& input)
{
    // libavcodec takes a packet without data as the end of the stream.
    if (input.Data().empty())
        return S_OK;
    const SampleProperties& properties = input.Properties();
    // libavcodec makes a padded copy of a packet that does not own its data.
    m_packet->data = input.Data().data();
    m_packet->size = int(input.Data().size());
    m_packet->pts = properties.start.value_or(AV_NOPTS_VALUE);
    if (properties.start && m_reordersTimes)
        m_times.AddPacket(*properties.start);
    // Preroll samples and those with no start or one before zero are still decoded, since later
    // pictures may refer to them, but are not delivered. A missing start compares as less than 0.
    return Decode(m_packet.get(), !properties.preroll && properties.start >= 0);
}

HRESULT CORVVideoDecFilter::Decode(const AVPacket* packet, bool deliver)
{
    // The result is not looked at, so a damaged packet does not stop the stream. Fetching until
    // nothing is left makes room for the next packet.
    avcodec_send_packet(m_decoder.get(), packet);
    while (avcodec_receive_frame(m_decoder.get(), m_frame.get()) == 0) {
        if (m_frame->pts == AV_NOPTS_VALUE)
            continue;
        // Taken even for a picture that is not delivered, so that its time does not stay behind
        // for a later one.
        const REFERENCE_TIME start = m_times.TakeFor(m_frame->pts, m_decoder->has_b_frames);
        if (deliver)
            RETURN_IF_FAILED(DeliverPicture(*m_frame, start));
    }
    return S_OK;
}

HRESULT CORVVideoDecFilter::DeliverPicture(const AVFrame& frame, REFERENCE_TIME start)
{
    const QSize size(frame.width, frame.height);
    const AVRational pixel = frame.sample_aspect_ratio;
    // A pixel shape of 0 means unknown and leaves the aspect alone. Ratios are compared by value,
    // so 32:30 is no change from 16:15. The new aspect must be set before `GetDeliveryBuffer`,
    // which announces it.
    if (GetARMode() && pixel.num > 0 && pixel.den > 0 && av_cmp_q(pixel, m_pixelAspect) != 0) {
        m_pixelAspect = pixel;
        SetOutputAspect(ffmpeg::PictureAspect(size, pixel));
    }

    const Result<SourcePicture> picture = AsI420(frame);
    if (!picture)
        return picture.Code();
    const auto sample = GetDeliveryBuffer(size);
    if (!sample)
        return sample.Code();
    RETURN_IF_FAILED(CopyBuffer(**sample, *picture));

    SampleProperties& properties = (*sample)->Properties();
    // At 25 pictures a second the frame time is 400000 units; at double rate the sample lasts
    // 200000.
    properties.SetTime(start, AddTimes(start, DivideByRate(m_frameTime, m_input->CurrentSegment().rate)));
    properties.typeSpecificFlags = AM_VIDEO_FLAG_WEAVE;
    return m_output->Deliver(**sample);
}

Result<SourcePicture> CORVVideoDecFilter::AsI420(const AVFrame& frame)
{
    ffmpeg::PictureView view = ffmpeg::PictureView::Of(frame);
    // `SourcePicture` carries a single pitch, so the chroma pitches must be exactly half of it.
    // Pitches of 1920, 960 and 960 are used in place; 1984, 1024 and 1024 need a copy.
    const bool halfPitches = view.pitches[0] == 2 * view.pitches[1] && view.pitches[1] == view.pitches[2];
    if (view.format != AV_PIX_FMT_YUV420P || !halfPitches) {
        const VideoFrameSize stored = AdjustOutputSize({frame.width, frame.height});
        const ffmpeg::PictureFormat format{MEDIASUBTYPE_I420, view.size, {stored.width, stored.height}};
        m_converted.resize(format.ByteCount() + IMediaSample::kAlignment);
        const ffmpeg::PictureView converted = format.ViewOf(m_converted);
        if (const HRESULT result = m_converter.Convert(view, converted); Failed(result))
            return Failure{result};
        view = converted;
    }
    // Owns no pixels: the planes lie in the frame or in `m_converted`, so it must be used before
    // the next frame is fetched or converted.
    return SourcePicture{
        MEDIASUBTYPE_I420, view.size, {view.planes[0], view.planes[1], view.planes[2], view.pitches[0]}};
}
