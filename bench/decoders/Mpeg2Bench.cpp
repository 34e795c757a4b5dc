/*
 * Decodes 500 pictures of 1920 x 1080 MPEG-2 through a filter graph and compares the processor
 * time with that of single-threaded ffmpeg. The file is cut into packets for a scripted source,
 * which feeds the decoder filter, which feeds a sink that only counts. The count is checked after
 * playing, so a run that drops pictures fails instead of looking fast.
 */
#include "filters/decoders/mpeg2/Mpeg2DecFilter.h"
#include "platform/graph/FilterGraph.h"
#include "support/Comparison.h"
#include "support/Fixtures.h"
#include "support/ScriptedSource.h"

namespace {

constexpr int kFrames = 500;
constexpr size_t kPacketSize = 64 * 1024;

/// Counts the pictures without copying them.
class CCountingSink final : public CBaseRenderer {
public:
    CCountingSink() : CBaseRenderer(CLSID()) {}

    // Atomic, so that samples can be counted on one thread and the total read on another.
    std::atomic<int> count = 0;

private:
    HRESULT CheckMediaType(const CMediaType&) override { return S_OK; }
    HRESULT DoRenderSample(IMediaSample&) override
    {
        ++count;
        return S_OK;
    }
};

/// Through the whole filter, so with the copy into the sample and any deinterlacing, which the peer is spared.
void DecodeFile(const QString& path)
{
    const Bytes stream = FileContents(path);
    std::vector<CapturedSample> packets;
    // Cuts at fixed sizes without regard to picture boundaries, so a picture may span packets. The
    // last packet takes what remains: 150,000 bytes give 65,536, 65,536 and 18,928.
    for (ByteReader in(stream); !in.AtEnd();)
        packets.push_back({ToBytes(in.Take(std::min(kPacketSize, in.Remaining())))});

    const auto source = MakeCom<CScriptedSource>(*BuildMpeg2VideoType(stream, 1920, 1080), std::move(packets));
    const auto decoder = MakeCom<CMpeg2DecFilter>();
    const auto sink = MakeCom<CCountingSink>();
    const auto graph = MakeCom<CFilterGraph>();
    for (IBaseFilter* filter : std::initializer_list<IBaseFilter*>{source, decoder, sink})
        graph->AddFilter(*filter, {});
    // The filters are connected only once all three are in the graph, which a direct connection
    // requires.
    graph->ConnectDirect(source->Output(), *decoder->Pins()[0], nullptr);
    graph->ConnectDirect(*decoder->Pins()[1], sink->Input(), nullptr);
    if (PlayToEnd(*graph) != S_OK || sink->count != kFrames)
        throw std::runtime_error("Pictures were lost");
}

void Mpeg2At1080Lines(benchmark::State& state, const QString& coding)
{
    const QString path = FfmpegFixture(
        "1080.m2v",
        QString("-f lavfi -i 'testsrc2=s=1920x1080:r=25,noise=alls=9,scroll=h=0.0013:v=0.0007' -frames:v %1 "
                "-c:v mpeg2video -b:v 15M -maxrate 15M -bufsize 9M -g 12 -bf 2 %2")
            .arg(kFrames)
            .arg(coding));
    CompareWithPeer(state, 1.5, CpuTimeOfCall([&] { DecodeFile(path); }),
                    CpuTimeOfCommand({"ffmpeg", "-v", "error", "-threads", "1", "-i", path, "-f", "null", "-"}));
}

BENCHMARK_CAPTURE(Mpeg2At1080Lines, progressive, "")->Iterations(3);
BENCHMARK_CAPTURE(Mpeg2At1080Lines, interlaced, "-flags +ildct+ilme")->Iterations(3);

} // namespace
