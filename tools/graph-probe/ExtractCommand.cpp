#include "Commands.h"
#include "Probe.h"
#include "filters/containers/dsm/DSMMuxerFilter.h"
#include "platform/stock/FileWriter.h"
#include "util/DemuxExtension.h"
#include "util/GraphHelpers.h"

#include <QDir>

void ExtractStreams(const Request& request)
{
    Probe probe(request.file, Probe::Streams::Undecoded);
    IGraphBuilder2& graph = probe.Graph();
    const std::vector<ComPtr<IPin>> outputs = probe.SplitterOutputs();
    IBaseFilter& splitter = outputs.front()->Filter();
    for (IBaseFilter* filter : graph.EnumFilters()) {
        if (filter != &splitter && !AnyUpstream(splitter, [&](IBaseFilter& other) { return &other == filter; }))
            graph.RemoveFilter(*filter);
    }
    if (!QDir().mkpath(request.output))
        throw ProbeError("cannot make " + request.output);

    // The muxer writes no container here: only the raw outputs are connected.
    const auto muxer = MakeCom<CDSMMuxerFilter>(false, false);
    Check(graph.AddFilter(*muxer, "Demuxer"), "cannot add the muxer");
    std::vector<ComPtr<CFileWriter>> writers;
    for (size_t n = 0; n < outputs.size(); ++n) {
        const std::optional<CMediaType> type =
            outputs[n]->EnumMediaTypes().empty() ? std::nullopt : std::optional(outputs[n]->EnumMediaTypes().front());
        IPin* input = FindFreePin(muxer.Get(), PinDirection::Input);
        if (!input || Failed(graph.ConnectDirect(*outputs[n], *input, nullptr)))
            throw ProbeError("cannot take stream " + QString::number(n));
        const auto related = ComQuery<IBaseMuxerRelatedPin>(input);
        IPin* raw = related ? related->GetPairedPin() : nullptr;
        const auto connected = input->ConnectionMediaType();
        const QString path =
            QDir(request.output).filePath(QStringLiteral("%1.%2").arg(n).arg(DemuxExtension(*connected)));
        const auto writer = writers.emplace_back(MakeCom<CFileWriter>());
        writer->SetFileName(path);
        writer->SetMode(AM_FILE_OVERWRITE);
        Check(graph.AddFilter(*writer, "Writer"), "cannot add a writer");
        if (!raw || Failed(graph.ConnectDirect(*raw, *writer->Pins()[0], nullptr)))
            throw ProbeError("cannot write stream " + QString::number(n));
        (void)type;
    }

    Check(ComQuery<IMediaFilter>(&graph)->SetSyncSource(nullptr), "cannot remove the clock");
    const auto control = ComQuery<IMediaControl>(&graph);
    Check(control->Run(), "cannot run");
    const auto events = ComQuery<IMediaEventEx>(&graph);
    const HRESULT outcome = events->WaitForCompletion(std::chrono::days(1));
    control->Stop();
    Check(outcome, "extraction failed");
}
