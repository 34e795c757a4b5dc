/*
 * Joins the streams of one or more source files into a single multiplexer and writes its output to
 * a file. Each appended source is connected through whatever filters it needs, then recorded as a
 * tree of filters, streams, resources and chapters. That tree is what later calls work on: streams
 * are switched on and off through it, and starting the output copies its resources and chapters
 * into the multiplexer. Sources have to be appended before the output starts, and the output
 * starts only while the graph is stopped.
 */
#include "engine/ConvertGraph.h"

#include "engine/FGManagerKinds.h"
#include "engine/GraphBuilder2.h"
#include "filters/containers/dsm/DSMMuxerFilter.h"
#include "filters/containers/matroska/muxer/MatroskaMuxer.h"
#include "filters/containers/muxer/BaseMuxerPins.h"
#include "platform/graph/ClassIds.h"
#include "platform/graph/ClassRegistry.h"
#include "platform/graph/FileSink.h"
#include "platform/graph/Seeking.h"
#include "platform/graph/Topology.h"
#include "util/DSMPropertyBag.h"
#include "util/GraphHelpers.h"

#include <QFileInfo>

namespace {

// Pairs a lower-case file extension with the function that makes its multiplexer; a new output
// format needs only another row in the table below.
struct MuxerKind {
    QStringView extension;
    ComPtr<IBaseFilter> (*make)();
};

const MuxerKind kMuxers[] = {
    {u"mkv", [] { return ComPtr<IBaseFilter>(MakeCom<CMatroskaMuxerFilter>()); }},
    {u"dsm", [] { return ComPtr<IBaseFilter>(MakeCom<CDSMMuxerFilter>(false, false)); }},
};

/// "folder/http://host/x" as a file dialog makes it becomes "http://host/x"; the protocol is given apart.
QString BareName(const QString& name, QString* protocol)
{
    const qsizetype scheme = name.indexOf(u"://");
    if (scheme <= 0)
        return name;
    QString before = name.left(scheme);
    before = before.mid(std::max(before.lastIndexOf(u'/'), before.lastIndexOf(u'\\')) + 1);
    *protocol = before;
    return before + name.mid(scheme);
}

std::unique_ptr<ConvertTreeItem> MakeItem(ConvertTreeItem::Kind kind)
{
    auto item = std::make_unique<ConvertTreeItem>();
    item->kind = kind;
    return item;
}

} // namespace

// Compares the last suffix in lower case, so "Film.MKV" gets the Matroska multiplexer. Other
// extensions give null, which Create answers with E_POINTER.
ComPtr<IBaseFilter> CConvertGraph::MakeMuxerFor(const QString& outputName)
{
    const QString extension = QFileInfo(outputName).suffix().toLower();
    for (const MuxerKind& kind : kMuxers) {
        if (kind.extension == extension)
            return kind.make();
    }
    return nullptr;
}

// The multiplexer joins the graph before the object exists, so every other method can count on it
// being there.
Result<std::unique_ptr<CConvertGraph>> CConvertGraph::Create(ComPtr<IBaseFilter> muxer)
{
    if (!muxer)
        return Failure{E_POINTER};
    ComPtr<IGraphBuilder2> graph = MakeCom<CFGManagerMuxer>();
    if (const HRESULT added = graph->AddFilter(*muxer, "Mux"); Failed(added))
        return Failure{added};
    return std::unique_ptr<CConvertGraph>(new CConvertGraph(std::move(graph), std::move(muxer)));
}

CConvertGraph::CConvertGraph(ComPtr<IGraphBuilder2> graph, ComPtr<IBaseFilter> muxer)
    : m_graph(std::move(graph)), m_muxer(std::move(muxer))
{}

CConvertGraph::~CConvertGraph()
{
    Stop();
}

// Gives true only if at least one stream reached the multiplexer; otherwise the graph and the file
// list stay without the source.
bool CConvertGraph::AppendSourceFile(const QString& name)
{
    QString protocol;
    const QString fileName = BareName(name, &protocol);
    const auto source = m_graph->AddSourceFilter(fileName, fileName);
    if (!source)
        return false;
    // The attempt may have brought splitters into the graph, so the whole branch is removed and
    // not just the source.
    if (ConnectToMuxer(**source) == 0) {
        RemoveBranch(**source);
        return false;
    }
    // The first file starts a new set of properties. The clearing has to come before
    // PopulateBranch, which only fills in keys that the multiplexer does not have yet.
    if (m_files.empty()) {
        if (const auto bag = ComQuery<IDSMPropertyBag>(m_muxer.Get()))
            bag->RemoveAllProperties();
        const QFileInfo info(fileName);
        const bool remuxed = info.suffix().compare(u"dsm", Qt::CaseInsensitive) == 0;
        // "/a/film.mkv" proposes "/a/film.dsm", while "/a/film.dsm" proposes "/a/film
        // (remuxed).dsm" so that the output does not take the source's own name. An "http" source
        // proposes "http.dsm".
        m_proposedName = !protocol.isEmpty()
                             ? protocol + QStringLiteral(".dsm")
                             : info.path() + u'/' + info.completeBaseName() +
                                   (remuxed ? QStringLiteral(" (remuxed).dsm") : QStringLiteral(".dsm"));
    }
    auto file = MakeItem(ConvertTreeItem::Kind::File);
    file->filter = *source;
    file->fileName = fileName;
    PopulateBranch(*file, **source);
    m_files.push_back(std::move(file));
    return true;
}

// Counts the connections newly made in the filter's branch; pins that were already connected are
// followed but not counted.
int CConvertGraph::ConnectToMuxer(IBaseFilter& filter)
{
    int connected = 0;
    for (IPin* pin : PinsOf(filter, PinDirection::Output)) {
        if (!pin->ConnectedTo() && Succeeded(m_graph->ConnectOutputToFilter(*pin, *m_muxer)))
            ++connected;
        // A reader's one stream reaches the multiplexer through a splitter, whose other streams are its file's too.
        const ComPtr<IPin> peer = pin->ConnectedTo();
        if (IBaseFilter* next = PinOwnerFilter(peer.Get()); next && !IsSameObject(next, m_muxer.Get()))
            connected += ConnectToMuxer(*next);
    }
    return connected;
}

// Records what is connected now, so a pin that found no way to the multiplexer gets no entry.
// Downstream filters are handled first, and their properties therefore win over those of the
// filters before them.
void CConvertGraph::PopulateBranch(ConvertTreeItem& parent, IBaseFilter& filter)
{
    for (IPin* pin : PinsOf(filter, PinDirection::Output)) {
        const ComPtr<IPin> peer = pin->ConnectedTo();
        if (!peer)
            continue;
        IBaseFilter* next = PinOwnerFilter(peer.Get());
        // A pin that feeds the multiplexer directly is a stream that can be switched; any other
        // peer is a filter in between, whose own outputs are walked in turn.
        if (IsSameObject(next, m_muxer.Get())) {
            auto item = MakeItem(ConvertTreeItem::Kind::Pin);
            item->pin = pin;
            parent.children.push_back(std::move(item));
        } else if (next) {
            auto item = MakeItem(ConvertTreeItem::Kind::Filter);
            item->filter = next;
            PopulateBranch(*item, *next);
            parent.children.push_back(std::move(item));
        }
    }

    // The first source to offer a property gives it.
    const auto muxerBag = ComQuery<IDSMPropertyBag>(m_muxer.Get());
    if (const auto bag = ComQuery<IDSMPropertyBag>(&filter); bag && muxerBag) {
        const QStringList names = bag->GetPropertyInfo(0, bag->CountProperties());
        for (const QString& key : names) {
            if (const auto value = bag->GetProperty(key); value && !muxerBag->GetProperty(key))
                muxerBag->SetProperty(key, *value);
        }
    }

    // The Resources and Chapters entries are added for each filter, even when they stay empty.
    auto resources = MakeItem(ConvertTreeItem::Kind::Resources);
    if (const auto bag = ComQuery<IDSMResourceBag>(&filter)) {
        for (int i = 0; i < bag->GetResourceCount(); ++i) {
            if (auto resource = bag->GetResource(i); resource && !resource->data.empty()) {
                auto item = MakeItem(ConvertTreeItem::Kind::Resource);
                resource->tag = 0;
                item->resource = std::move(*resource);
                resources->children.push_back(std::move(item));
            }
        }
    }
    parent.children.push_back(std::move(resources));

    auto chapters = MakeItem(ConvertTreeItem::Kind::Chapters);
    if (const auto bag = ComQuery<IDSMChapterBag>(&filter)) {
        for (int i = 0; i < bag->GetChapterCount(); ++i) {
            if (auto chapter = bag->GetChapter(i)) {
                auto item = MakeItem(ConvertTreeItem::Kind::Chapter);
                item->chapter = std::move(*chapter);
                chapters->children.push_back(std::move(item));
            }
        }
    }
    parent.children.push_back(std::move(chapters));
}

// Works from the far end back to the given filter, because the connections are what lead to the
// next filter and must still exist when they are followed. The multiplexer itself stays.
void CConvertGraph::RemoveBranch(IBaseFilter& filter)
{
    for (IPin* pin : PinsOf(filter, PinDirection::Output)) {
        IBaseFilter* next = PinOwnerFilter(pin->ConnectedTo().Get());
        if (next && !IsSameObject(next, m_muxer.Get()))
            RemoveBranch(*next);
    }
    m_graph->RemoveFilter(filter);
}

void CConvertGraph::RemoveFile(ConvertTreeItem& file)
{
    const auto found = std::ranges::find(m_files, &file, &std::unique_ptr<ConvertTreeItem>::get);
    if (found == m_files.end())
        return;
    // The branch goes first, since erasing the entry destroys `file` and with it the filter
    // reference; the caller's reference is dead afterwards.
    RemoveBranch(*file.filter);
    m_files.erase(found);
}

// The pointers belong to the file trees and end with RemoveFile of their file.
std::vector<ConvertTreeItem*> CConvertGraph::Streams() const
{
    std::vector<ConvertTreeItem*> streams;
    const std::function<void(ConvertTreeItem&)> walk = [&](ConvertTreeItem& item) {
        if (item.kind == ConvertTreeItem::Kind::Pin)
            streams.push_back(&item);
        for (const auto& child : item.children)
            walk(*child);
    };
    for (const auto& file : m_files)
        walk(*file);
    return streams;
}

// S_FALSE means that the stream already was in the wanted state. A stream that is switched off
// keeps its entry, so it can be connected again later.
HRESULT CConvertGraph::EnableStream(ConvertTreeItem& stream, bool enable)
{
    if (!stream.pin)
        return E_INVALIDARG;
    if (const ComPtr<IPin> peer = stream.pin->ConnectedTo()) {
        if (enable)
            return S_FALSE;
        // Each end holds its own side of the connection, so both have to be disconnected.
        RETURN_IF_FAILED(m_graph->Disconnect(*peer));
        RETURN_IF_FAILED(m_graph->Disconnect(*stream.pin));
        return S_OK;
    }
    if (!enable)
        return S_FALSE;
    IPin* input = FindFreePin(m_muxer.Get(), PinDirection::Input);
    return input ? m_graph->ConnectDirect(*stream.pin, *input, nullptr) : VFW_E_NO_ACCEPTABLE_TYPES;
}

void CConvertGraph::CollectItems(const ConvertTreeItem& item, ConvertTreeItem::Kind kind,
                                 std::vector<const ConvertTreeItem*>& found) const
{
    if (item.kind == kind)
        found.push_back(&item);
    for (const auto& child : item.children)
        CollectItems(*child, kind, found);
}

// Without `muxerInput` the multiplexer's own output is written; with it, the output paired with
// that input.
HRESULT CConvertGraph::StartOutput(const QString& fileName, IPin* muxerInput)
{
    const auto control = ComQuery<IMediaControl>(m_graph.Get());
    if (!control || control->GetState(std::chrono::milliseconds(0)).state != FilterState::Stopped)
        return VFW_E_NOT_STOPPED;
    // Takes away the writer of an earlier run, which would otherwise still occupy the output.
    RETURN_IF_FAILED(m_graph->RemoveDownstream(*m_muxer));

    const auto writer = CreateFilter(CLSID_FileWriter);
    RETURN_IF_FAILED(writer.Code());
    const auto sink = ComQuery<IFileSinkFilter2>(writer->Get());
    if (!sink)
        return E_NOINTERFACE;

    IPin* output = FindPinByDirection(m_muxer.Get(), PinDirection::Output);
    if (muxerInput) {
        const auto related = ComQuery<IBaseMuxerRelatedPin>(muxerInput);
        if (!related)
            return E_NOINTERFACE;
        output = related->GetPairedPin();
    }
    if (!output)
        return E_FAIL;

    const auto connect = [&]() -> HRESULT {
        RETURN_IF_FAILED(m_graph->AddFilter(**writer, "File Writer"));
        RETURN_IF_FAILED(sink->SetFileName(fileName));
        RETURN_IF_FAILED(sink->SetMode(AM_FILE_OVERWRITE));
        IPin* input = FindPinByDirection(writer->Get(), PinDirection::Input);
        return input ? m_graph->ConnectDirect(*output, *input, nullptr) : E_FAIL;
    };
    // A writer that could not be set up or connected does not stay in the graph.
    if (const HRESULT result = connect(); Failed(result)) {
        m_graph->RemoveFilter(**writer);
        return result;
    }

    // Returns to the start, so that a repeated run does not go on from where the last one stopped.
    if (const auto seeking = ComQuery<IMediaSeeking>(m_muxer.Get()))
        (void)seeking->SetPositions(SeekPosition::At(0), {});
    if (const auto properties = ComQuery<IDSMPropertyBag>(m_muxer.Get()))
        properties->SetProperty("APPL", "Melodra");
    // Gathered in the order the files were appended, whether or not their streams are switched on.
    std::vector<const ConvertTreeItem*> resources;
    std::vector<const ConvertTreeItem*> chapters;
    for (const auto& file : m_files) {
        CollectItems(*file, ConvertTreeItem::Kind::Resource, resources);
        CollectItems(*file, ConvertTreeItem::Kind::Chapter, chapters);
    }
    if (const auto bag = ComQuery<IDSMResourceBag>(m_muxer.Get())) {
        // Emptied before filling, as a second run would otherwise add everything twice; the
        // chapters below are treated alike.
        bag->RemoveResources(0);
        for (const ConvertTreeItem* item : resources)
            bag->AddResource(item->resource->name, item->resource->desc, item->resource->mime, item->resource->data);
    }
    if (const auto bag = ComQuery<IDSMChapterBag>(m_muxer.Get())) {
        bag->RemoveAllChapters();
        for (const ConvertTreeItem* item : chapters)
            bag->AddChapter(item->chapter->start, item->chapter->name);
    }
    return control->Run();
}

HRESULT CConvertGraph::Stop()
{
    const auto control = ComQuery<IMediaControl>(m_graph.Get());
    return control ? control->Stop() : E_NOINTERFACE;
}
