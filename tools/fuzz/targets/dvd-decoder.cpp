// A DVD's program stream through the MPEG source and our MPEG-2 decoder: its pictures, its sub-pictures, which the
// decoder draws onto them, and its closed captions, which it passes on.

#include "filters/decoders/mpeg2/Mpeg2DecFilter.h"
#include "filters/splitters/mpeg/MpegSplitterFilter.h"
#include "harness/DiscardingSink.h"
#include "harness/SplitterHarness.h"
#include "platform/graph/Topology.h"

namespace {

constexpr size_t kVideoInput = 0;
constexpr size_t kSubpictureInput = 2;
constexpr size_t kCaptionOutput = 3;

ComPtr<IBaseFilter> AddDecodingSource(IFilterGraph& graph, const QString& path)
{
    const auto source = MakeCom<CMpegSourceFilter>();
    graph.AddFilter(*source, "Source");
    if (Failed(source->Load(path, nullptr)))
        return nullptr;
    const auto decoder = MakeCom<CMpeg2DecFilter>();
    graph.AddFilter(*decoder, "Decoder");
    const std::vector<ComPtr<IPin>> pins = decoder->EnumPins();
    for (const ComPtr<IPin>& output : PinsOf(*source, PinDirection::Output)) {
        for (const size_t input : {kVideoInput, kSubpictureInput}) {
            if (!pins[input]->ConnectedTo() && Succeeded(graph.ConnectDirect(*output, *pins[input], nullptr)))
                break;
        }
    }
    if (!pins[kVideoInput]->ConnectedTo())
        return nullptr;
    // Captions may never come, and a renderer would hold up the start waiting for its first.
    const auto captions = MakeCom<CDiscardingSink>();
    graph.AddFilter(*captions, "Captions");
    graph.ConnectDirect(*pins[kCaptionOutput], captions->Input(), nullptr);
    return decoder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartApplication();
    FeedSplitter(InputOf(data, size), ".vob", AddDecodingSource);
    return 0;
}
