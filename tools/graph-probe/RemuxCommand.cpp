/*
 * Converts the requested file and any added ones into a single output. The multiplexer is chosen
 * from the output's name, a converter graph is built round it, the sources are appended, and the
 * unwanted streams are disabled before output starts. A step that fails throws ProbeError, which
 * ends the command there.
 */
#include "Commands.h"
#include "Probe.h"

#include "engine/ConvertGraph.h"
#include "engine/GraphBuilder2.h"
#include "platform/stock/StockFilters.h"
#include "util/GraphHelpers.h"

#include <QFileInfo>

void Remux(const Request& request)
{
    RegisterStockFilters();
    ComPtr<IBaseFilter> muxer = CConvertGraph::MakeMuxerFor(request.output);
    if (!muxer)
        throw ProbeError("no multiplexer writes ." + QFileInfo(request.output).suffix() + " files");
    auto made = CConvertGraph::Create(std::move(muxer));
    Check(made.Code(), "cannot make the converter's graph");
    CConvertGraph& graph = **made;

    for (const QString& file : QStringList{request.file} + request.added) {
        if (!graph.AppendSourceFile(file))
            throw ProbeError("no stream of " + file + " connects to the multiplexer");
    }
    // Taken after the last source is appended and before any stream is disabled, so that each
    // index refers to the same list. With two streams, 0 and 1 can be dropped and 2 throws.
    const std::vector<ConvertTreeItem*> streams = graph.Streams();
    for (const int index : request.dropped) {
        if (index < 0 || size_t(index) >= streams.size())
            throw ProbeError(QStringLiteral("there is no stream %1").arg(index));
        Check(graph.EnableStream(*streams[size_t(index)], false), QStringLiteral("cannot drop stream %1").arg(index));
    }
    // As the dialog's Start waits for a connected stream: a run without one would write an empty file.
    if (TallyPins(&graph.Muxer()).connectedInputs == 0)
        throw ProbeError("no stream connects to the multiplexer");
    Check(graph.StartOutput(request.output), "cannot write " + request.output);
    const HRESULT outcome = ComQuery<IMediaEventEx>(&graph.Graph())->WaitForCompletion(std::chrono::days(1));
    // Comes before the outcome is checked, because Check throws and the graph would otherwise not
    // be stopped here after a failed wait.
    graph.Stop();
    Check(outcome, "the conversion failed");
}
