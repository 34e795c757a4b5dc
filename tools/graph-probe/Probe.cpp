#include "Probe.h"

#include "engine/FGManagerKinds.h"
#include "engine/RenderMedia.h"
#include "platform/stock/StockFilters.h"
#include "platform/stock/ffmpeg/PictureFormat.h"

namespace {

ComPtr<IGraphBuilder2> MakeGraph()
{
    RegisterStockFilters();
    return MakeCom<CFGManagerPlayer>();
}

/// Lets every stream be rendered: pictures without a window, and those that have no decoder, as a last resort unless
/// the streams are to stay undecoded.
void RegisterStandInRenderers(Probe::Streams streams)
{
    // Above every decoder's.
    constexpr uint32_t kBeforeDecoders = MERIT_PREFERRED + 0x100000;
    FilterRegistration sink{
        .clsid = CProbeSink::kClsid, .name = "Probe Sink", .hasOutput = false, .factory = MakeObject<CProbeSink>};
    sink.instance = "undecoded";
    // As "undecoded" the sink outranks the decoders, so streams end right behind the splitter.
    // Otherwise it ranks just above the merit at which filters are no longer tried.
    sink.merit = streams == Probe::Streams::Undecoded ? kBeforeDecoders : MERIT_DO_NOT_USE + 1;
    sink.inputTypes = {{MEDIATYPE_Video}, {MEDIATYPE_Audio}, {MEDIATYPE_Subtitle}, {MEDIATYPE_Text}};
    SystemFilterMapper().RegisterFilter(sink);

    // The same registration is changed and registered again under a second instance name, this
    // time for decoded pictures.
    sink.instance = "pictures";
    sink.merit = MERIT_PREFERRED;
    sink.inputTypes = ffmpeg::PictureFormat::TypePairs();
    SystemFilterMapper().RegisterFilter(sink);
}

// Judges by the first type offered; a pin that offers none, or a plain byte stream first, does not
// count.
bool OffersElementaryStream(IPin* output)
{
    const std::vector<CMediaType> types = output->EnumMediaTypes();
    return !types.empty() && types.front().majortype != MEDIATYPE_Stream;
}

} // namespace

void Check(HRESULT result, const QString& what)
{
    if (Failed(result))
        throw ProbeError(what + ": " + DescribeResult(result));
}

OutputFile::OutputFile(const QString& path) : m_file(path)
{
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw ProbeError("cannot write " + path + ": " + m_file.errorString());
}

HRESULT OutputFile::Write(ByteSpan bytes)
{
    // A short write counts as a failure too.
    return m_file.write(AsText(bytes).data(), std::ssize(bytes)) == std::ssize(bytes) ? S_OK : STG_E_WRITEFAULT;
}

// Leaves the file position behind the bytes written, so a following `Write` goes on from there.
HRESULT OutputFile::WriteAt(int64_t position, ByteSpan bytes)
{
    return m_file.seek(position) ? Write(bytes) : STG_E_WRITEFAULT;
}

Probe::Probe(const QString& file, Streams streams) : m_graph(MakeGraph())
{
    // Has to come before rendering, which chooses among the registered filters.
    RegisterStandInRenderers(streams);
    Check(RenderMedia(*m_graph, file), "cannot render " + file);
}

Probe::~Probe()
{
    // Also covers a `Play` that was left by an exception before its own stop, as when `Run` fails.
    ComQuery<IMediaControl>(m_graph)->Stop();
}

// Walks depth first from the filters that have something downstream but nothing upstream. Filters
// without connections are left out.
FilterList Probe::Filters() const
{
    FilterList filters;
    const std::function<void(IBaseFilter&)> addFrom = [&](IBaseFilter& filter) {
        // A filter reached by two paths, such as one fed by both audio and video, is listed only
        // once.
        if (std::ranges::count(filters, &filter, &ComPtr<IBaseFilter>::Get) != 0)
            return;
        filters.emplace_back(&filter);
        for (IBaseFilter* next : NeighboursOf(filter, PinDirection::Output))
            addFrom(*next);
    };
    for (IBaseFilter* filter : m_graph->EnumFilters()) {
        if (NeighboursOf(*filter, PinDirection::Input).empty() && !NeighboursOf(*filter, PinDirection::Output).empty())
            addFrom(*filter);
    }
    return filters;
}

// Gives the outputs of the first filter that offers elementary streams; a file source that offers
// only a byte stream is passed over.
std::vector<ComPtr<IPin>> Probe::SplitterOutputs() const
{
    for (IBaseFilter* filter : Filters()) {
        std::vector<ComPtr<IPin>> outputs = PinsOf(*filter, PinDirection::Output);
        std::erase_if(outputs, std::not_fn(OffersElementaryStream));
        if (!outputs.empty())
            return outputs;
    }
    throw ProbeError("no filter splits the file");
}

// Returns the output pin that feeds the first renderer whose connected type passes the test, or
// null when there is none.
ComPtr<IPin> Probe::RenderedOutput(const CProbeSink::TypeTest& test) const
{
    for (IBaseFilter* filter : Filters()) {
        for (IPin* input : PinsOf(*filter, PinDirection::Input)) {
            if (const auto type = input->ConnectionMediaType(); type && IsRenderer(*filter) && test(*type))
                return input->ConnectedTo();
        }
    }
    return nullptr;
}

void Probe::Attach(IPin& output, const ComPtr<CProbeSink>& sink)
{
    m_graph->Disconnect(output);
    Check(m_graph->AddFilter(*sink, "Probe Sink"), "cannot add a sink");
    Check(m_graph->ConnectDirect(output, sink->Input(), nullptr), "cannot connect " + output.Name());
    // All sinks attached this way share one limit, which `Play` sets and watches.
    sink->SetLimit(m_limit);
    m_sinks.push_back(sink);
}

// For sinks of other classes: they get no limit, but still keep the filters that feed them in the
// graph.
void Probe::Attach(IPin& output, IBaseFilter& sink, IPin& input)
{
    m_graph->Disconnect(output);
    Check(m_graph->AddFilter(sink, "Probe Sink"), "cannot add a sink");
    Check(m_graph->ConnectDirect(output, input, nullptr), "cannot connect " + output.Name());
    m_sinks.push_back(ComPtr<IBaseFilter>(&sink));
}

void Probe::Play(REFERENCE_TIME from, std::optional<REFERENCE_TIME> until)
{
    // `until` is a length, not a time: from 10 s with 5 s given, the limit lies at 15 s.
    if (until)
        m_limit->until = from + *until;
    // Removes filters that feed none of the attached sinks, such as the renderers cut off by
    // `Attach`, so that they neither run nor hold up completion.
    for (IBaseFilter* filter : DownstreamFirst(m_graph->EnumFilters())) {
        const auto isFedByIt = [&](IBaseFilter* sink) {
            return AnyUpstream(*sink, [&](IBaseFilter& other) { return &other == filter; });
        };
        if (std::ranges::none_of(m_sinks, isFedByIt))
            m_graph->RemoveFilter(*filter);
    }

    // Without a clock the samples are not held back until their times, and the file plays as fast
    // as it can be processed.
    Check(ComQuery<IMediaFilter>(m_graph)->SetSyncSource(nullptr), "cannot remove the clock");
    if (from != 0)
        Check(ComQuery<IMediaSeeking>(m_graph)->SeekTo(from), "cannot seek");
    const auto control = ComQuery<IMediaControl>(m_graph);
    Check(control->Run(), "cannot run");
    const auto events = ComQuery<IMediaEventEx>(m_graph);
    constexpr auto kLookAgain = std::chrono::milliseconds(50);
    // Starts as a timeout to enter the loop. The wait is cut into slices of 50 ms because reaching
    // the limit is not a graph event and has to be looked for in between.
    HRESULT outcome = VFW_E_TIMEOUT;
    while (outcome == VFW_E_TIMEOUT && !m_limit->reached.IsSet())
        outcome = events->WaitForCompletion(kLookAgain);
    // Reaching the limit counts as success, whatever the last wait returned.
    if (m_limit->reached.IsSet())
        outcome = S_OK;
    // Comes before the check, so the graph is stopped on failure as well.
    control->Stop();
    Check(outcome, "playback failed");
}
