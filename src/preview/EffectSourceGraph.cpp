/*
 * Opens the media of an effect package and frees it again. Pictures and .swf movies get a source
 * graph of their own; other media is opened in the session and kept by its id. FreeEffectApply
 * releases either kind, and runs before each new opening and on destruction.
 */
#include "preview/EffectSourceGraph.h"

#include "content/DataFiles.h"
#include "content/Pictures.h"
#include "content/ProductContext.h"
#include "filters/product/sources/GraphEffectSourceFilter.h"
#include "platform/base/File.h"
#include "platform/base/Paths.h"
#include "platform/graph/FilterGraph.h"
#include "preview/Preview.h"
#include "util/Trace.h"

namespace {

QString FilterName(const char* format, const IGraphBuilder& graph)
{
    return QString::asprintf(format, size_t(&graph));
}

} // namespace

MY_EFFECT_LISTCTRL_APPLAY::~MY_EFFECT_LISTCTRL_APPLAY()
{
    FreeEffectApply(*this);
}

std::unique_ptr<CSourceGraph> CreateEffectSourceGraph(SourceRecord record)
{
    // Each failure below still returns this graph, not null, so a non-null result does not mean
    // that it runs.
    std::unique_ptr<CSourceGraph> graph(new CSourceGraph(MakeCom<CFilterGraph>(), record));
    const auto source = MakeCom<CGraphEffectSourceFilter>();
    record->pSourceFilter = source;
    if (Failed(source->SetSourceParam(record)))
        return graph;
    if (Failed(graph->Graph().AddFilter(*source, FilterName("SourceEffectFilter for %zx", graph->Graph()))))
        return graph;
    if (!AttachSourceGraphToSession(graph->Graph(), record))
        return graph;
    if (Failed(graph->Graph().Render(source->OutputPin()))) {
        DebugTrace("err:EffectSource Render");
        return graph;
    }
    ComQuery<IMediaControl>(graph->m_graph)->Run();
    return graph;
}

void OpenPackedMedia(MY_EFFECT_LISTCTRL_APPLAY& apply, std::shared_ptr<SourceOwner> item, const QString& path)
{
    FreeEffectApply(apply);
    PackedMedia media = OpenPackedMediaFile(path);
    // The old media is already freed here, so a package that gives no name leaves apply empty.
    if (media.name.isEmpty())
        return;
    // apply owns the file and contents from here until FreeEffectApply, whichever way the media is
    // opened.
    apply.memoryFile = std::move(media.memoryFile);
    apply.buffer = std::move(media.contents);
    const QString extension = LowerCaseExtension(media.name);
    const bool picture = GetImageFormatFromExt(media.name) != ImageFormat::Unknown;
    if (picture || extension == ".swf") {
        const SourceRecord record =
            MakeSourceRecord(picture ? SourceKind::PackageImage : SourceKind::PackageMovie, media.name);
        record->pKindData = std::move(item);
        apply.graph = CreateEffectSourceGraph(record);
        return;
    }
    const SourceRecord record = MakeSourceRecord(SourceKind::PackageMovie, media.name);
    record->pKindData = std::move(item);
    apply.sessionId = OpenSourceInSession(record);
}

void FreeEffectApply(MY_EFFECT_LISTCTRL_APPLAY& apply)
{
    // The id is zeroed before the detach, so a second call finds 0 and does not detach again.
    if (apply.sessionId != 0)
        DetachSessionGraphById(std::exchange(apply.sessionId, 0));
    // The graph is let go before the memory file and buffer that came with its media.
    apply.graph.reset();
    apply.memoryFile.reset();
    apply.buffer.reset();
}
