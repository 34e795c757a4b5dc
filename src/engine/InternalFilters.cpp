#include "engine/FilterTables.h"

#include "filters/containers/avi2ac3/AVI2AC3Filter.h"
#include "filters/containers/cdda/CDDAReader.h"
#include "filters/containers/d2v/D2VSource.h"
#include "filters/containers/dtsac3/DTSAC3Source.h"
#include "filters/containers/flic/FLICSource.h"
#include "filters/containers/matroska/MatroskaSplitterFilter.h"
#include "filters/containers/vts/VTSReader.h"
#include "filters/decoders/audio/MpaDecFilter.h"
#include "filters/decoders/mpeg2/Mpeg2DecFilter.h"
#include "filters/decoders/real/RealAudioDecoder.h"
#include "filters/decoders/real/RealVideoDecoder.h"
#include "filters/decoders/roq/RoQDecoders.h"
#include "filters/decoders/video/ORVVideoDecFilter.h"
#include "filters/decoders/video/VideoDecoders.h"
#include "filters/splitters/dsm/DSMSplitterFilter.h"
#include "filters/splitters/flv/FLVSplitterFilter.h"
#include "filters/splitters/mp4/MP4SplitterFilter.h"
#include "filters/splitters/mpa/MpaSplitterFilter.h"
#include "filters/splitters/mpeg/MpegSplitterFilter.h"
#include "filters/splitters/ogg/OggSplitterFilter.h"
#include "filters/splitters/realmedia/RealMediaSplitterFilter.h"
#include "filters/splitters/realmedia/RealMediaTypes.h"
#include "filters/splitters/roq/RoQSplitterFilter.h"
#include "filters/splitters/shoutcast/ShoutcastSource.h"
#include "filters/splitters/udp/UDPReader.h"
#include "platform/ui/UiString.h"
#include "settings/Settings.h"
#include "util/NullRenderers.h"

namespace {

/// Where the AVI-to-AC3/DTS filter stands among the transforms.
constexpr Merit64 kMeritAvi2Ac3 = 0x0000006800000001;
constexpr CLSID kWmAsfReaderClsid = "187463A0-5BB7-11D3-ACBE-0080C75E246E"_guid;

constexpr UiString kLowMeritText{"%1 (low merit)", "%1（低优先级）", "%1（低優先權）"};

/// Adds rows as the settings switch them: a source that is off is left out, and a splitter or decoder that is off
/// drops to the lowest merit.
class Rows {
public:
    Rows(FilterTables& tables, const AppSettings& settings) : m_tables(tables), m_settings(settings) {}

    template <class Filter>
    void Source(InternalSource bit, SourceCriteria criteria)
    {
        if (m_settings.SrcFilters.testFlag(bit))
            m_tables.sources.emplace_back(std::make_shared<CFGFilterInternal<Filter>>())->criteria =
                std::move(criteria);
    }

    /// A splitter is tried on bytes of no stated kind too.
    template <class Filter>
    void Splitter(InternalSource bit, const QString& name, std::initializer_list<GUID> subtypes)
    {
        std::vector<MediaTypePair> types;
        for (const GUID& subtype : subtypes)
            types.push_back({MEDIATYPE_Stream, subtype});
        types.push_back({MEDIATYPE_Stream});
        const bool on = m_settings.SrcFilters.testFlag(bit);
        Transform<Filter>(on, on ? name : name + " (low merit)", std::move(types));
    }

    template <class Filter>
    void Decoder(InternalDecoder bit, const UiString& name, std::vector<MediaTypePair> types)
    {
        const bool on = m_settings.TraFilters.testFlag(bit);
        Transform<Filter>(on, on ? Tr(name) : Tr(kLowMeritText).arg(Tr(name)), std::move(types));
    }

    /// The software video decoder's formats are switched one by one. These rows stand in for its registration, which
    /// would otherwise still put it ahead of the stock decoder for a format that is off.
    void SoftwareVideoDecoder()
    {
        const QString name = ORVVideoDecSettings::kFilterName;
        auto [on, off] = CORVVideoDecFilter::InputTypes(m_settings.FFmpegFilters);
        m_tables.transforms.push_back(Blocked(CORVVideoDecFilter::kClsid));
        Transform<CORVVideoDecFilter>(true, name, std::move(on));
        if (!off.empty())
            Transform<CORVVideoDecFilter>(false, Tr(kLowMeritText).arg(name), std::move(off));
    }

private:
    template <class Filter>
    void Transform(bool on, const QString& name, std::vector<MediaTypePair> types)
    {
        m_tables.transforms.push_back(Internal<Filter>(name, on ? kMeritAboveRegistry : kMeritUse, std::move(types)));
    }

    FilterTables& m_tables;
    const AppSettings& m_settings;
};

void AddSources(Rows& rows, FilterTables& tables)
{
    rows.Source<CShoutcastSource>(InternalSource::Shoutcast, {.protocols = {"http"}});
    tables.sources.emplace_back(std::make_shared<CFGFilterInternal<CUDPReader>>())->criteria.protocols = {"udp"};
    rows.Source<CMP4SourceFilter>(
        InternalSource::Mp4, {.checkBytes = {"4,4,,66747970", "4,4,,6d6f6f76", "4,4,,6d646174", "4,4,,736b6970",
                                             "4,12,ffffffff00000000ffffffff,77696465027fe3706d646174", "3,3,,000001"},
                              .extensions = {".mov"}});
    rows.Source<CFLVSourceFilter>(InternalSource::Flv, {.checkBytes = {"0,4,,464C5601"}});
    rows.Source<CMatroskaSourceFilter>(InternalSource::Matroska, {.checkBytes = {"0,4,,1A45DFA3"}});
    rows.Source<CRealMediaSourceFilter>(InternalSource::RealMedia, {.checkBytes = {"0,4,,2E524D46"}});
    rows.Source<CDSMSourceFilter>(InternalSource::Dsm, {.checkBytes = {"0,4,,44534D53"}});
    rows.Source<CFLICSource>(InternalSource::Flic,
                             {.checkBytes = {"4,2,,11AF", "4,2,,12AF"}, .extensions = {".fli", ".flc"}});
    rows.Source<CCDDAReader>(InternalSource::Cdda, {.extensions = {".cda"}});
    rows.Source<CVTSReader>(InternalSource::Vts, {.checkBytes = {"0,12,,445644564944454F2D565453"}});
    rows.Source<CD2VSource>(InternalSource::D2v,
                            {.checkBytes = {"0,18,,4456443241564950726F6A65637446696C65"}, .extensions = {".d2v"}});
    rows.Source<CRoQSourceFilter>(InternalSource::Roq, {.checkBytes = {"0,8,,8410FFFFFFFF1E00"}});
    rows.Source<COggSourceFilter>(InternalSource::Ogg, {.checkBytes = {"0,4,,4F676753"}});
    rows.Source<CMpegSourceFilter>(
        InternalSource::Mpeg,
        {.checkBytes = {"0,16,FFFFFFFFF100010001800001FFFFFFFF,000001BA2100010001800001000001BB",
                        "0,5,FFFFFFFFC0,000001BA40", "0,1,,47,188,1,,47,376,1,,47", "4,1,,47,196,1,,47,388,1,,47",
                        "0,4,,54467263,1660,1,,47", "0,8,fffffc00ffe00000,4156000055000000",
                        // MPEG-1 and MPEG-2 video without a container, which no stock demultiplexer claims
                        "0,4,,000001B3"}});
    rows.Source<CDTSAC3Source>(InternalSource::DtsAc3, {.checkBytes = {"0,4,,7FFE8001", "0,2,,0B77", "0,2,,770B"},
                                                        .extensions = {".ac3", ".dts"}});
    rows.Source<CMpaSourceFilter>(InternalSource::MpegAudio,
                                  {.checkBytes = {"0,2,FFE0,FFE0", "0,10,FFFFFF00000080808080,49443300000000000000"}});
}

void AddSplitters(Rows& rows)
{
    rows.Splitter<CMatroskaSplitterFilter>(InternalSource::Matroska, "Matroska Splitter", {MEDIASUBTYPE_Matroska});
    rows.Splitter<CRealMediaSplitterFilter>(InternalSource::RealMedia, "RealMedia Splitter",
                                            {rm::MEDIASUBTYPE_RealMedia});
    rows.Splitter<CRoQSplitterFilter>(InternalSource::Roq, "RoQ Splitter", {MEDIASUBTYPE_RoQ});
    rows.Splitter<COggSplitterFilter>(InternalSource::Ogg, "Ogg Splitter", {MEDIASUBTYPE_Ogg});
    rows.Splitter<CMpegSplitterFilter>(
        InternalSource::Mpeg, "Mpeg Splitter",
        {MEDIASUBTYPE_MPEG1System, MEDIASUBTYPE_MPEG2_PROGRAM, MEDIASUBTYPE_MPEG2_TRANSPORT, MEDIASUBTYPE_MPEG2_PVA});
    rows.Splitter<CMpaSplitterFilter>(InternalSource::MpegAudio, "Mpa Splitter", {MEDIASUBTYPE_MPEG1Audio});
    rows.Splitter<CDSMSplitterFilter>(InternalSource::Dsm, "DSM Splitter", {dsm::MEDIASUBTYPE_DSM});
    rows.Splitter<CMP4SplitterFilter>(InternalSource::Mp4, "MP4 Splitter", {MEDIASUBTYPE_MP4});
    rows.Splitter<CFLVSplitterFilter>(InternalSource::Flv, "FLV Splitter", {MEDIASUBTYPE_FLV});
}

void AddVideoDecoders(Rows& rows)
{
    RegisterVideoDecoders();
    rows.Decoder<CMpeg2DecFilter>(InternalDecoder::Mpeg1Video,
                                  {"MPEG-1 Video Decoder", "MPEG-1 视频解码器", "MPEG-1 視訊解碼器"},
                                  CMpeg2DecFilter::Mpeg1Types());
    rows.Decoder<CMpeg2DecFilter>(InternalDecoder::Mpeg2Video,
                                  {"MPEG-2 Video Decoder", "MPEG-2 视频解码器", "MPEG-2 視訊解碼器"},
                                  CMpeg2DecFilter::Mpeg2Types());
    rows.SoftwareVideoDecoder();
}

/// Each audio subtype in packs, in packets and bare, then the types that only come bare.
std::vector<MediaTypePair> AudioTypes(std::initializer_list<GUID> alsoInPackets, std::initializer_list<GUID> bare = {})
{
    std::vector<MediaTypePair> types;
    for (const GUID& subtype : alsoInPackets) {
        for (const GUID& major :
             {MEDIATYPE_DVD_ENCRYPTED_PACK, MEDIATYPE_MPEG2_PACK, MEDIATYPE_MPEG2_PES, MEDIATYPE_Audio})
            types.push_back({major, subtype});
    }
    for (const GUID& subtype : bare)
        types.push_back({MEDIATYPE_Audio, subtype});
    return types;
}

void AddAudioDecoders(Rows& rows)
{
    const auto add = std::bind_front(&Rows::Decoder<CMpaDecFilter>, &rows);
    add(InternalDecoder::MpegAudio, UiString{"MPEG-1 Audio Decoder", "MPEG-1 音频解码器", "MPEG-1 音訊解碼器"},
        AudioTypes({}, {MEDIASUBTYPE_MP3, MEDIASUBTYPE_MPEG1AudioPayload, MEDIASUBTYPE_MPEG1Payload,
                        MEDIASUBTYPE_MPEG1Packet}));
    add(InternalDecoder::MpegAudio, UiString{"MPEG-2 Audio Decoder", "MPEG-2 音频解码器", "MPEG-2 音訊解碼器"},
        AudioTypes({MEDIASUBTYPE_MPEG2_AUDIO}));
    add(InternalDecoder::Lpcm, UiString{"LPCM Audio Decoder", "LPCM 音频解码器", "LPCM 音訊解碼器"},
        AudioTypes({MEDIASUBTYPE_DVD_LPCM_AUDIO}, {MEDIASUBTYPE_HDMV_LPCM_AUDIO}));
    add(InternalDecoder::Ac3, UiString{"AC3 Audio Decoder", "AC3 音频解码器", "AC3 音訊解碼器"},
        AudioTypes({MEDIASUBTYPE_DOLBY_AC3}, {MEDIASUBTYPE_WAVE_DOLBY_AC3}));
    add(InternalDecoder::Dts, UiString{"DTS Decoder", "DTS 解码器", "DTS 解碼器"},
        AudioTypes({MEDIASUBTYPE_DTS}, {MEDIASUBTYPE_WAVE_DTS}));
    add(InternalDecoder::Aac, UiString{"AAC Decoder", "AAC 解码器", "AAC 解碼器"},
        AudioTypes({MEDIASUBTYPE_AAC, MEDIASUBTYPE_MP4A, MEDIASUBTYPE_mp4a}));
    add(InternalDecoder::Ps2Audio, UiString{"PS2 Audio Decoder", "PS2 音频解码器", "PS2 音訊解碼器"},
        AudioTypes({MEDIASUBTYPE_PS2_PCM, MEDIASUBTYPE_PS2_ADPCM}));
    const auto fourCCs = [](const GUID& major, std::initializer_list<std::string_view> codes) {
        std::vector<MediaTypePair> types;
        for (const std::string_view code : codes)
            types.push_back({major, FourCCGuid(ByteReader(AsBytes(code)).U32LE())});
        return types;
    };
    rows.Decoder<CRealVideoDecoder>(InternalDecoder::RealVideo,
                                    {"RealVideo Decoder", "RealVideo 视频解码器", "RealVideo 視訊解碼器"},
                                    fourCCs(MEDIATYPE_Video, {"RV10", "RV20", "RV30", "RV40"}));
    rows.Decoder<CRealAudioDecoder>(InternalDecoder::RealAudio,
                                    {"RealAudio Decoder", "RealAudio 音频解码器", "RealAudio 音訊解碼器"},
                                    fourCCs(MEDIATYPE_Audio, {"14_4", "28_8", "ATRC", "COOK", "DNET", "SIPR", "RAAC"}));
    add(InternalDecoder::Vorbis, UiString{"Vorbis Audio Decoder", "Vorbis 音频解码器", "Vorbis 音訊解碼器"},
        AudioTypes({}, {MEDIASUBTYPE_Vorbis2}));
}

/// RoQ's decoders go with the RealMedia ones' switches.
void AddRoQDecoders(Rows& rows)
{
    rows.Decoder<CRoQVideoDecoder>(InternalDecoder::RealVideo,
                                   {"RoQ Video Decoder", "RoQ 视频解码器", "RoQ 視訊解碼器"},
                                   {{MEDIATYPE_Video, FourCCGuid(FourCC("RoQV"))}});
    rows.Decoder<CRoQAudioDecoder>(InternalDecoder::RealAudio,
                                   {"RoQ Audio Decoder", "RoQ 音频解码器", "RoQ 音訊解碼器"},
                                   {{MEDIATYPE_Audio, FourCCGuid(FourCC("RoQA"))}});
}

} // namespace

void AddInternalFilters(FilterTables& tables, const AppSettings& settings)
{
    Rows rows(tables, settings);
    AddSources(rows, tables);
    if (settings.UseWMASFReader) {
        tables.sources.push_back(std::make_shared<CFGFilterRegistry>(kWmAsfReaderClsid));
        tables.sources.back()->criteria.checkBytes = {"0,4,,3026B275", "0,4,,D129E2D6"};
    }

    tables.transforms.push_back(Internal<CAVI2AC3Filter>(
        "AVI<->AC3/DTS", kMeritAvi2Ac3,
        {{MEDIATYPE_Audio, MEDIASUBTYPE_WAVE_DOLBY_AC3}, {MEDIATYPE_Audio, MEDIASUBTYPE_WAVE_DTS}}));
    AddSplitters(rows);
    AddVideoDecoders(rows);
    AddAudioDecoders(rows);
    AddRoQDecoders(rows);
    tables.transforms.push_back(Internal<CNullTextRenderer>("NullTextRenderer", kMeritUse,
                                                            {{MEDIATYPE_Text},
                                                             {MEDIATYPE_ScriptCommand},
                                                             {MEDIATYPE_Subtitle},
                                                             {GUID_NULL, MEDIASUBTYPE_DVD_SUBPICTURE},
                                                             {GUID_NULL, MEDIASUBTYPE_CVD_SUBPICTURE},
                                                             {GUID_NULL, MEDIASUBTYPE_SVCD_SUBPICTURE}}));
}
