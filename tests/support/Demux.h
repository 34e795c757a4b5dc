#pragma once

// What a splitter makes of a file, and what ffprobe says it should.

#include "platform/graph/FilterGraph.h"
#include "support/CaptureSink.h"

/// A source filter with a file loaded and a sink on each of its outputs. Throws when the file is refused.
class DemuxRun {
public:
    DemuxRun(const ComPtr<IBaseFilter>& source, const QString& path);

    /// For a splitter that `add` puts into the graph, with whatever feeds it.
    explicit DemuxRun(const std::function<ComPtr<IBaseFilter>(IFilterGraph&)>& add);

    /// The samples of each output from a position on. Their times count from that position.
    std::vector<std::vector<CapturedSample>> Play(REFERENCE_TIME from = 0, SeekPosition stop = {});

private:
    ComPtr<CFilterGraph> m_graph = MakeCom<CFilterGraph>();
    std::vector<ComPtr<CCaptureSink>> m_sinks;
};

struct ProbedPacket {
    std::optional<REFERENCE_TIME> start;
    size_t size = 0;
    bool isKeyFrame = false;
};

/// `stream` is an ffmpeg stream specifier such as "v:0"; `inputOptions` come before the file.
std::vector<ProbedPacket> ProbedPackets(const QString& path, const QString& stream,
                                        const QStringList& inputOptions = {});
/// When ffprobe says the stream starts: after the encoder's delay that it leaves out, for one.
REFERENCE_TIME StreamStartTime(const QString& path, const QString& stream);
/// The stream's packets in a row, as `ffmpeg -c copy` gives them.
Bytes CopiedPayload(const QString& path, const QString& stream, const QString& inputOptions = {});

Bytes PayloadOf(const std::vector<CapturedSample>& samples);
