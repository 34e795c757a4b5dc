/*
 * Plays a file through a source or splitter into one CCaptureSink for each output, and asks
 * ffprobe and ffmpeg about the same streams for comparison. A DemuxRun builds and connects its
 * graph once, on construction; each Play then seeks and runs it. Times that ffprobe gives in
 * seconds are turned into REFERENCE_TIME, as the samples use.
 */
#include "support/Demux.h"

#include "support/Fixtures.h"
#include "support/Process.h"

#include <cmath>
#include <stdexcept>

namespace {

void Require(HRESULT result, const char* what)
{
    if (Failed(result))
        throw std::runtime_error(what + DescribeResult(result).prepend(": ").toStdString());
}

} // namespace

DemuxRun::DemuxRun(const ComPtr<IBaseFilter>& source, const QString& path)
    : DemuxRun([&](IFilterGraph& graph) {
          graph.AddFilter(*source, "Source");
          Require(ComQuery<IFileSourceFilter>(source)->Load(path, nullptr), "Cannot load");
          return source;
      })
{}

DemuxRun::DemuxRun(const std::function<ComPtr<IBaseFilter>(IFilterGraph&)>& add)
{
    // The outputs are listed once, after `add` returns, so they must exist by then. That is why
    // the other constructor loads the file inside its callback.
    for (IPin* output : PinsOf(*add(*m_graph), PinDirection::Output)) {
        CCaptureSink& sink = *m_sinks.emplace_back(MakeCom<CCaptureSink>());
        m_graph->AddFilter(sink, "Sink");
        Require(m_graph->ConnectDirect(*output, sink.Input(), nullptr), "Cannot connect");
    }
    ComQuery<IMediaFilter>(m_graph)->SetSyncSource(nullptr);
}

std::vector<std::vector<CapturedSample>> DemuxRun::Play(REFERENCE_TIME from, SeekPosition stop)
{
    // Play empties no sink itself. PlayToEnd leaves the graph running, so a second Play seeks a
    // running graph, and the samples of the first go only when that resets the sinks.
    Require(ComQuery<IMediaSeeking>(m_graph)->SetPositions(SeekPosition::At(from), stop), "Cannot seek");
    Require(PlayToEnd(*m_graph), "Cannot play");
    std::vector<std::vector<CapturedSample>> streams;
    for (const CCaptureSink* sink : m_sinks)
        streams.push_back(sink->Samples());
    return streams;
}

std::vector<ProbedPacket> ProbedPackets(const QString& path, const QString& stream, const QStringList& inputOptions)
{
    const QStringList command{"ffprobe", "-v",      "error",         "-select_streams",           stream,
                              "-of",     "csv=p=0", "-show_entries", "packet=pts_time,size,flags"};
    std::vector<ProbedPacket> packets;
    for (const QByteArray& line : OutputOf(command + inputOptions + QStringList{path}).split('\n')) {
        const QByteArrayList fields = line.split(',');
        if (fields.size() < 3)
            continue;
        // A packet without a time has "N/A" here, which does not parse and leaves the start empty.
        // "0.040000" becomes 400000.
        bool hasTime = false;
        const REFERENCE_TIME start = std::llround(fields[0].toDouble(&hasTime) * kUnitsPerSecond);
        packets.push_back(
            {hasTime ? std::optional(start) : std::nullopt, fields[1].toUInt(), fields[2].startsWith('K')});
    }
    return packets;
}

REFERENCE_TIME StreamStartTime(const QString& path, const QString& stream)
{
    const QByteArray seconds = OutputOf({"ffprobe", "-v", "error", "-select_streams", stream, "-show_entries",
                                         "stream=start_time", "-of", "csv=p=0", path})
                                   .trimmed();
    // Text that is no number parses as 0, so a start that ffprobe does not know reads as zero.
    return REFERENCE_TIME(std::llround(seconds.toDouble() * kUnitsPerSecond));
}

Bytes CopiedPayload(const QString& path, const QString& stream, const QString& inputOptions)
{
    // The options stand before -i and so apply to the input. The specifier gets the number of that
    // input in front: "v:0" becomes "0:v:0".
    return ToBytes(
        AsBytes(FfmpegOutput(inputOptions + " -i " + Quoted(path) + " -map 0:" + stream + " -c copy -f data")));
}

Bytes PayloadOf(const std::vector<CapturedSample>& samples)
{
    Bytes payload;
    for (const CapturedSample& sample : samples)
        Append(payload, sample.data);
    return payload;
}
