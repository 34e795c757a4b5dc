#include "engine/SaveCopyGraph.h"

#include "filters/containers/drivethru/StreamDriveThru.h"
#include "platform/graph/ClassIds.h"
#include "platform/graph/ClassRegistry.h"
#include "platform/graph/FileSink.h"
#include "platform/graph/FilterGraph.h"

#include <sys/stat.h>

namespace {

/// The first reader that loads the source, in the graph under the source's name.
ComPtr<IBaseFilter> AddSource(IGraphBuilder& graph, const QString& source)
{
    for (const CLSID& clsid : {CLSID_AsyncReader, CLSID_URLReader}) {
        const auto filter = CreateFilter(clsid);
        const auto loader = ComQuery<IFileSourceFilter>(filter.ValueOr(nullptr));
        if (!loader)
            continue;
        if (Failed(graph.AddFilter(**filter, source)))
            continue;
        if (Succeeded(loader->Load(source, nullptr)))
            return *filter;
        graph.RemoveFilter(**filter);
    }
    return nullptr;
}

IPin* FirstPin(IBaseFilter& filter, PinDirection direction)
{
    for (IPin* pin : filter.EnumPins()) {
        if (pin->Direction() == direction)
            return pin;
    }
    return nullptr;
}

bool Connect(IGraphBuilder& graph, IBaseFilter& from, IBaseFilter& to)
{
    IPin* output = FirstPin(from, PinDirection::Output);
    IPin* input = FirstPin(to, PinDirection::Input);
    return output && input && Succeeded(graph.Connect(*output, *input));
}

} // namespace

bool IsSameFile(const QString& first, const QString& second)
{
    struct stat a {};
    struct stat b {};
    return ::stat(QFile::encodeName(first).constData(), &a) == 0 &&
           ::stat(QFile::encodeName(second).constData(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::variant<SaveCopyGraph, SaveCopyFailure> BuildSaveCopyGraph(const QString& source, const QString& target)
{
    if (IsSameFile(source, target))
        return SaveCopyFailure::CannotSave;
    const ComPtr<IGraphBuilder> graph = MakeCom<CFilterGraph>();
    const ComPtr<IBaseFilter> reader = AddSource(*graph, source);
    if (!reader)
        return SaveCopyFailure::CannotSave;

    const auto driveThru = MakeCom<CStreamDriveThruFilter>();
    const auto writer = CreateFilter(CLSID_FileWriter);
    const auto sink = ComQuery<IFileSinkFilter2>(writer.ValueOr(nullptr));
    if (!sink || Failed(sink->SetFileName(target)) || Failed(sink->SetMode(AM_FILE_OVERWRITE)))
        return SaveCopyFailure::Error;
    if (Failed(graph->AddFilter(*driveThru, "StreamDriveThru")) || Failed(graph->AddFilter(**writer, "File Writer")))
        return SaveCopyFailure::Error;
    if (!Connect(*graph, *reader, *driveThru) || !Connect(*graph, *driveThru, **writer))
        return SaveCopyFailure::Error;
    return SaveCopyGraph{graph, ComQuery<IMediaSeeking>(driveThru)};
}
