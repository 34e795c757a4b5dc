// RoQ files: through the RoQ source and both its decoders, and chunk by chunk straight through the decoding.

#include "filters/decoders/roq/RoQDecoders.h"
#include "filters/splitters/roq/RoQChunk.h"
#include "filters/splitters/roq/RoQSplitterFilter.h"
#include "harness/GraphSampling.h"
#include "harness/SplitterHarness.h"
#include "platform/base/ByteReader.h"
#include "platform/graph/Topology.h"
#include "platform/stock/NullRenderer.h"

namespace {

/// Connects the first of the source's outputs that the decoder takes; null when it takes none.
ComPtr<IBaseFilter> AddDecoder(IFilterGraph& graph, IBaseFilter& source, ComPtr<IBaseFilter> decoder)
{
    graph.AddFilter(*decoder, "Decoder");
    const ComPtr<IPin> input = PinsOf(*decoder, PinDirection::Input).front();
    for (const ComPtr<IPin>& output : PinsOf(source, PinDirection::Output)) {
        if (!output->ConnectedTo() && Succeeded(graph.ConnectDirect(*output, *input, nullptr)))
            return decoder;
    }
    return nullptr;
}

/// The harness connects one filter's outputs: those of the picture decoder, or of the sound decoder alone.
ComPtr<IBaseFilter> AddDecodingSource(IFilterGraph& graph, const QString& path)
{
    const auto source = MakeCom<CRoQSourceFilter>();
    graph.AddFilter(*source, "Source");
    if (Failed(source->Load(path, nullptr)))
        return nullptr;
    const ComPtr<IBaseFilter> video = AddDecoder(graph, *source, MakeCom<CRoQVideoDecoder>());
    const ComPtr<IBaseFilter> audio = AddDecoder(graph, *source, MakeCom<CRoQAudioDecoder>());
    if (!video)
        return audio ? audio : ComPtr<IBaseFilter>(source);
    if (audio) {
        const auto sink = MakeCom<CDiscardingRenderer>();
        graph.AddFilter(*sink, "Sound");
        graph.ConnectDirect(*PinsOf(*audio, PinDirection::Output).front(), *PinsOf(*sink, PinDirection::Input).front(),
                            nullptr);
    }
    return video;
}

/// The decoders' work on each chunk, without the graph.
void DecodeEveryChunk(ByteSpan input)
{
    ByteReader in(input);
    in.Skip(roq::kHeaderBytes);
    std::optional<roq::PictureDecoder> pictures;
    bool isFirst = true;
    for (auto chunk = roq::ReadChunkHeader(in.Take(roq::kHeaderBytes)); chunk;
         chunk = roq::ReadChunkHeader(in.Take(roq::kHeaderBytes))) {
        const ByteSpan payload = in.Take(std::min<uint64_t>(chunk->size, in.Remaining()));
        if (chunk->id == roq::ChunkId::Info) {
            ByteReader info(payload);
            const int width = info.U16LE();
            const int height = info.U16LE();
            // The stream's picture size is that of its first info chunk, as the splitter's type says.
            if (!pictures && roq::PictureDecoder::IsDecodable(width, height))
                pictures.emplace(width, height);
        } else if (chunk->id == roq::ChunkId::Codebook && pictures) {
            pictures->ReadCodebook(chunk->argument, payload);
        } else if (chunk->id == roq::ChunkId::Frame && pictures) {
            pictures->DecodeFrame(chunk->argument, payload, std::exchange(isFirst, false));
        } else if (roq::IsSound(chunk->id)) {
            (void)roq::DecodeSound(roq::ChannelsOf(chunk->id), chunk->argument, payload);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DecodeEveryChunk(InputOf(data, size));
    if (!GoesThroughGraph(size))
        return 0;
    StartApplication();
    FeedSplitter(InputOf(data, size), ".roq", AddDecodingSource);
    return 0;
}
