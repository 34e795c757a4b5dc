/*
 * Connects all streams of the file to one multiplexer, then runs the converter's graph once for
 * each stream, with that stream's raw output as the target. The files are numbered by the stream's
 * place in the list, from 0, and `DemuxExtension` picks the ending from the connected type.
 */
#include "Commands.h"
#include "Probe.h"
#include "engine/ConvertGraph.h"
#include "platform/stock/StockFilters.h"
#include "util/DemuxExtension.h"

#include <QDir>

/// "Demux..." of the converter, once for each stream: the stream alone through its raw output.
void ExtractStreams(const Request& request)
{
    RegisterStockFilters();
    if (!QDir().mkpath(request.output))
        throw ProbeError("cannot make " + request.output);
    auto made = CConvertGraph::Create(CConvertGraph::MakeMuxerFor("streams.dsm"));
    Check(made.Code(), "cannot make the converter's graph");
    CConvertGraph& graph = **made;
    if (!graph.AppendSourceFile(request.file))
        throw ProbeError("no stream of " + request.file + " connects to the multiplexer");

    const std::vector<ConvertTreeItem*> streams = graph.Streams();
    for (size_t n = 0; n < streams.size(); ++n) {
        const ComPtr<IPin> input = streams[n]->pin->ConnectedTo();
        // An input that is missing or has no type ends the command here; files of earlier streams
        // stay written.
        const std::optional<CMediaType> type = input ? input->ConnectionMediaType() : std::nullopt;
        if (!type)
            throw ProbeError(QStringLiteral("stream %1 does not connect").arg(n));
        const QString path = QDir(request.output).filePath(QStringLiteral("%1.%2").arg(n).arg(DemuxExtension(*type)));
        Check(graph.StartOutput(path, input.Get()), "cannot write " + path);
        const HRESULT outcome = ComQuery<IMediaEventEx>(&graph.Graph())->WaitForCompletion(std::chrono::days(1));
        // The graph has to be stopped before the next round starts another output on it.
        graph.Stop();
        Check(outcome, "the extraction of " + path + " failed");
    }
}
