/*
 * Wires a decoder into a graph between a source whose pins the test pushes into and a sink that
 * records the output. Inputs are added first, then Start connects the sink and runs the graph,
 * Send delivers samples and Finish ends the stream and returns what was captured. The free
 * functions build input types and reduce captured samples to lists that tests can compare.
 */
#include "DecoderRig.h"

#include "platform/graph/MemAllocator.h"

#include <deque>

namespace {

class PushedPin final : public CBaseOutputPin {
public:
    explicit PushedPin(CBaseFilter& filter) : CBaseOutputPin(filter, "Out") {}

    HRESULT CheckMediaType(const CMediaType&) override { return S_OK; }
    AllocatorProperties DecideBufferSize() override { return {}; }
};

// Turns a failed set-up step into an exception, so a test can't go on with a half-built graph.
void Require(HRESULT result)
{
    if (Failed(result))
        throw std::runtime_error(DescribeResult(result).toStdString());
}

} // namespace

class DecoderRig::Source final : public CBaseFilter {
public:
    using CBaseFilter::CBaseFilter;

    std::vector<CBasePin*> Pins() override
    {
        std::vector<CBasePin*> pins;
        for (PushedPin& output : outputs)
            pins.push_back(&output);
        return pins;
    }

    // A deque, because adding a pin must not move the earlier ones: the graph and the callers of
    // AddInput hold references to them.
    std::deque<PushedPin> outputs;
};

DecoderRig::DecoderRig(ComPtr<IBaseFilter> decoder, const CLSID& sourceClass) : m_decoder(std::move(decoder))
{
    const auto source = MakeCom<Source>(sourceClass);
    // A plain pointer. The graph keeps the source alive once this function's own reference is
    // gone.
    m_source = source;
    m_graph->AddFilter(*source, "Source");
    m_graph->AddFilter(*m_decoder, "Decoder");
}

CBaseOutputPin& DecoderRig::AddInput(const CMediaType& type, size_t index)
{
    PushedPin& output = m_source->outputs.emplace_back(*m_source);
    Require(m_graph->ConnectDirect(output, Pin(index), &type));
    return output;
}

HRESULT DecoderRig::AddOutput(IBaseFilter& filter, size_t index)
{
    m_graph->AddFilter(filter, "Sink");
    // Expects the first pin of the filter to be its input.
    return m_graph->ConnectDirect(Pin(index), *filter.EnumPins().front(), nullptr);
}

void DecoderRig::Start(const GUID& subtype)
{
    m_sink = MakeCom<CCaptureSink>(MediaTypePair{MEDIATYPE_Video, subtype});
    Require(AddOutput(*m_sink));
    Run();
}

void DecoderRig::Run()
{
    // Without a clock, samples aren't held back until their start times.
    ComQuery<IMediaFilter>(m_graph)->SetSyncSource(nullptr);
    Require(ComQuery<IMediaControl>(m_graph)->Run());
}

CBaseOutputPin& DecoderRig::Input()
{
    return m_source->outputs.front();
}

HRESULT DecoderRig::Send(ByteSpan data, const SampleProperties& properties)
{
    return Input().Deliver(*MakeSample(data, properties));
}

std::vector<CapturedSample> DecoderRig::Finish()
{
    // Ends the first input alone. The sink exists only after Start, so Finish can't follow a bare
    // AddOutput.
    Input().DeliverEndOfStream();
    return m_sink->Samples();
}

CMediaType VideoType(const MediaTypePair& kind, QSize size, ByteSpan privateData)
{
    CMediaType type{kind.major, kind.sub};
    type.SetFormat(VIDEOINFOHEADER{.AvgTimePerFrame = kFrameTime,
                                   .bmiHeader = {.biWidth = size.width(), .biHeight = size.height()}},
                   privateData);
    return type;
}

std::vector<Bytes> PicturesOf(const std::vector<CapturedSample>& samples)
{
    std::vector<Bytes> pictures;
    std::ranges::transform(samples, std::back_inserter(pictures), &CapturedSample::data);
    return pictures;
}

std::vector<REFERENCE_TIME> StartsOf(const std::vector<CapturedSample>& samples)
{
    std::vector<REFERENCE_TIME> starts;
    // A sample without a start still gets an entry, so positions match those of the samples.
    for (const CapturedSample& sample : samples)
        starts.push_back(sample.properties.start.value_or(kNoTime));
    return starts;
}

std::vector<REFERENCE_TIME> EvenTimes(size_t count, REFERENCE_TIME step)
{
    std::vector<REFERENCE_TIME> times;
    for (size_t i = 0; i < count; ++i)
        times.push_back(REFERENCE_TIME(i) * step);
    return times;
}
