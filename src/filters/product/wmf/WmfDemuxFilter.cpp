/*
 * Splits an ASF file into one output pin per usable stream, with libavformat doing the parsing.
 * AddWindowsMediaSource puts a reader and the filter into a graph and joins them; CreateOutputs
 * then opens the container over that reader and makes the pins. DemuxLoop reads packets and hands
 * them to the pins by stream index. DemuxSeek and DemuxLoop use the container unchecked, so they
 * may run only between a successful CreateOutputs and DeleteOutputs.
 */
#include "filters/product/wmf/WmfDemuxFilter.h"

#include "platform/graph/ClassRegistry.h"
#include "platform/stock/ffmpeg/CodecTypes.h"
#include "platform/stock/ffmpeg/Container.h"
#include "util/GraphHelpers.h"

namespace {

/// Streams are interleaved loosely, so one of them may pass a stop position this long before the others reach it.
constexpr REFERENCE_TIME kInterleaveSlack = kUnitsPerSecond;

bool IsVideo(const AVStream* stream)
{
    return stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
}

/// In the order of their numbers. Several video streams are one film at several bit rates, or else a cover picture.
std::vector<const AVStream*> SelectStreams(std::span<AVStream* const> all)
{
    std::vector<const AVStream*> streams(all.begin(), all.end());
    std::erase_if(streams, [](const AVStream* stream) { return stream->disposition & AV_DISPOSITION_ATTACHED_PIC; });
    // Tuples compare from left to right: any video ranks above any other stream, then the bit rate
    // decides, then the picture area. With equal bit rates, 1280x720 (921600) beats 640x480
    // (307200).
    const auto quality = [](const AVStream* stream) {
        const AVCodecParameters& codec = *stream->codecpar;
        return std::tuple(IsVideo(stream), codec.bit_rate, int64_t(codec.width) * codec.height);
    };
    // Without a video stream this is some other stream, which does no harm, as the next step
    // erases video only.
    const AVStream* best = streams.empty() ? nullptr : std::ranges::max(streams, {}, quality);
    std::erase_if(streams, [best](const AVStream* stream) { return IsVideo(stream) && stream != best; });
    std::ranges::stable_sort(streams, {}, &AVStream::id);
    return streams;
}

QString NameOf(const AVStream& stream)
{
    const AVDictionaryEntry* title = av_dict_get(stream.metadata, "title", nullptr, 0);
    return title ? title->value : QString::asprintf("%s %d", IsVideo(&stream) ? "Video" : "Audio", stream.id);
}

HRESULT LoadAndConnect(IFilterGraph& graph, IBaseFilter& reader, const QString& readerName, IBaseFilter& demultiplexer,
                       const QString& path)
{
    RETURN_IF_FAILED(graph.AddFilter(demultiplexer, "AsfDemuxFilter"));
    RETURN_IF_FAILED(graph.AddFilter(reader, readerName));
    const CMediaType type{MEDIATYPE_Stream, MEDIASUBTYPE_WindowsMedia};
    RETURN_IF_FAILED(ComQuery<IFileSourceFilter>(&reader)->Load(path, &type));
    return graph.ConnectDirect(*FindPinByDirection(&reader, PinDirection::Output),
                               *FindPinByDirection(&demultiplexer, PinDirection::Input), nullptr);
}

} // namespace

WMFDemuxFilter::WMFDemuxFilter() : CBaseSplitterFilter(kClsid, SplitterRole::Splitter) {}

WMFDemuxFilter::~WMFDemuxFilter() = default;

std::vector<CBasePin*> WMFDemuxFilter::Pins()
{
    std::vector<CBasePin*> pins = CBaseSplitterFilter::Pins();
    std::ranges::reverse(pins);
    return pins;
}

Result<REFERENCE_TIME> WMFDemuxFilter::GetStopPosition()
{
    return RequestedStop().value_or(Duration());
}

std::optional<MediaTypePair> WMFDemuxFilter::InputType() const
{
    return MediaTypePair{MEDIATYPE_Stream, MEDIASUBTYPE_WindowsMedia};
}

HRESULT WMFDemuxFilter::CreateOutputs(IAsyncReader& reader)
{
    constexpr std::string_view kFormats[] = {"asf"};
    auto container = ffmpeg::Container::Open(reader, kFormats);
    if (!container)
        return container.Code();
    m_container = *std::move(container);

    for (const AVStream* stream : SelectStreams(m_container->Streams())) {
        // A stream that has no media type here gets no pin. The pin's number is the container's
        // index, not the id that sorts and names the streams, because DemuxLoop labels its packets
        // with that index.
        if (const std::optional<CMediaType> type = ffmpeg::MediaTypeOf(*stream)) {
            AddOutputPin(uint32_t(stream->index),
                         std::make_unique<CBaseSplitterOutputPin>(*this, NameOf(*stream), std::vector{*type}));
        }
    }
    SetDuration(m_container->Duration().value_or(0));
    return HasOutputs() ? S_OK : E_INVALIDARG;
}

HRESULT WMFDemuxFilter::DeleteOutputs()
{
    // If the base class fails, the container stays open.
    RETURN_IF_FAILED(CBaseSplitterFilter::DeleteOutputs());
    m_container.reset();
    return S_OK;
}

void WMFDemuxFilter::DemuxSeek(REFERENCE_TIME time)
{
    m_container->Seek(time);
}

bool WMFDemuxFilter::DemuxLoop()
{
    // Without a requested stop the reading has no time limit, while GetStopPosition reports the
    // duration.
    const REFERENCE_TIME stop = RequestedStop().value_or(kMaxTime);
    const ffmpeg::Owned<AVPacket> read(av_packet_alloc());
    HRESULT result = S_OK;
    while (!CheckRequest() && (result = m_container->Read(*read)) == S_OK) {
        const SampleProperties properties = m_container->PropertiesOf(*read);
        Packet packet{.track = uint32_t(read->stream_index),
                      .start = properties.start.value_or(kNoTime),
                      .stop = properties.stop.value_or(kNoTime),
                      .syncPoint = properties.syncPoint,
                      .data = ToBytes({read->data, size_t(read->size)})};
        // With a stop at 10 s, a packet at 10.5 s is skipped but reading goes on, since another
        // stream may still have earlier ones; a packet at 11.5 s ends the loop.
        if (packet.start > AddTimes(stop, kInterleaveSlack))
            break;
        if (packet.start < stop && Failed(DeliverPacket(std::move(packet))))
            break;
    }
    // Only a failed read is reported: a refused delivery leaves the result at S_OK, and a pending
    // request silences the error.
    if (Failed(result) && !CheckRequest())
        NotifyEvent(EC_ERRORABORT, result);
    return true;
}

Result<ComPtr<IBaseFilter>> AddWindowsMediaSource(IFilterGraph& graph, const QString& path)
{
    const auto reader = CreateFilter(CLSID_AsyncReader);
    if (!reader)
        return reader;
    return AddWindowsMediaSource(graph, path, **reader, QStringLiteral("AsyncReader"));
}

Result<ComPtr<IBaseFilter>> AddWindowsMediaSource(IFilterGraph& graph, const QString& path, IBaseFilter& reader,
                                                  const QString& readerName)
{
    const ComPtr<IBaseFilter> demultiplexer = MakeCom<WMFDemuxFilter>();
    const HRESULT result = LoadAndConnect(graph, reader, readerName, *demultiplexer, path);
    if (Succeeded(result))
        return demultiplexer;
    // Any step may have failed, so both filters are removed, whichever of them had been added.
    graph.RemoveFilter(*demultiplexer);
    graph.RemoveFilter(reader);
    return Failure{result};
}
