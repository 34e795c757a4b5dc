#include "preview/EffectSourceGraph.h"

#include "content/DataFiles.h"
#include "content/GraphWiring.h"
#include "content/MemoryFile.h"
#include "content/Packages.h"
#include "content/Pictures.h"
#include "content/ProductContext.h"
#include "filters/product/sources/GraphEffectSourceFilter.h"
#include "platform/base/File.h"
#include "platform/base/Paths.h"
#include "platform/graph/ClassRegistry.h"
#include "platform/graph/FilterGraph.h"
#include "preview/Preview.h"
#include "util/Ed2kHash.h"
#include "util/Trace.h"

#include <QFileInfo>

#include <map>
#include <mutex>

namespace {

/// The memory files of the packages open now, by name, so that a package opened twice shares one.
struct OpenPackages {
    std::mutex lock;
    std::map<QString, std::weak_ptr<CMemoryFile>> files;
    std::map<QString, std::weak_ptr<ReadableFile>> contents;
};

OpenPackages& Packages()
{
    static OpenPackages packages;
    return packages;
}

/// The one memory file of that name, registered now unless it is open already. Null when the name is taken by a file
/// that is not a package's.
std::pair<std::shared_ptr<CMemoryFile>, std::shared_ptr<ReadableFile>> ShareMemoryFile(const QString& name,
                                                                                       Bytes contents)
{
    OpenPackages& packages = Packages();
    const std::lock_guard lock(packages.lock);
    std::shared_ptr<CMemoryFile> file = packages.files[name].lock();
    std::shared_ptr<ReadableFile> bytes = packages.contents[name].lock();
    if (file && bytes)
        return {file, bytes};
    bytes = MakeFileFromBytes(std::move(contents));
    Result<std::unique_ptr<CMemoryFile>> registered = CMemoryFile::Register(name, bytes);
    if (!registered)
        return {};
    file = std::move(*registered);
    packages.files[name] = file;
    packages.contents[name] = bytes;
    return {file, bytes};
}

QString FilterName(const char* format, const IGraphBuilder& graph)
{
    return QString::asprintf(format, size_t(&graph));
}

} // namespace

MY_EFFECT_LISTCTRL_APPLAY::~MY_EFFECT_LISTCTRL_APPLAY()
{
    FreeEffectApply(*this);
}

PackedMediaName PackedMediaNameOf(const QString& path)
{
    if (GetFileSize64(path) <= 0)
        return {};
    const QFileInfo file(path);
    const bool signed_ = !HasPackageExtension(path) && IsDuvPackage(path);
    if (!HasPackageExtension(path) && !signed_)
        return {path, false};
    const QString hash = ComputeEd2kHashHex(path);
    if (hash.isEmpty())
        return {};
    // A package's name keeps the extension of its media file, which stands before ".duv" when it has one.
    const QString name = HasPackageExtension(path) ? file.completeBaseName() : file.fileName();
    return {"/" + hash + file.absolutePath() + "/" + name, true};
}

std::unique_ptr<CSourceGraph> CreateEffectSourceGraph(SourceRecord record)
{
    std::unique_ptr<CSourceGraph> graph(new CSourceGraph(MakeCom<CFilterGraph>(), record));
    const Result<ComPtr<IBaseFilter>> filter = CreateFilter(CGraphEffectSourceFilter::kClsid);
    const ComPtr<IGraphEffectSourceFilter> source =
        filter ? ComQuery<IGraphEffectSourceFilter>(filter->Get()) : nullptr;
    if (!source)
        return graph;
    record->pSourceFilter = filter->Get();
    if (Failed(source->SetSourceParam(record)))
        return graph;
    if (Failed(graph->Graph().AddFilter(**filter, FilterName("SourceEffectFilter for %zx", graph->Graph()))))
        return graph;
    if (!AttachSourceGraphToSession(graph->Graph(), record))
        return graph;
    IPin* output = GetOutPin(**filter, 0);
    if (!output || Failed(graph->Graph().Render(*output))) {
        DebugTrace("err:EffectSource Render");
        return graph;
    }
    ComQuery<IMediaControl>(graph->m_graph)->Run();
    return graph;
}

void OpenPackedMedia(MY_EFFECT_LISTCTRL_APPLAY& apply, std::shared_ptr<SourceOwner> item, const QString& path)
{
    FreeEffectApply(apply);
    const PackedMediaName media = PackedMediaNameOf(path);
    if (media.name.isEmpty())
        return;
    if (media.packed) {
        Result<Bytes> contents = ReadPackage(path);
        if (!contents)
            return;
        std::tie(apply.memoryFile, apply.buffer) = ShareMemoryFile(media.name, std::move(*contents));
        if (!apply.memoryFile)
            return;
    }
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
    if (apply.sessionId != 0)
        DetachSessionGraphById(std::exchange(apply.sessionId, 0));
    apply.graph.reset();
    apply.memoryFile.reset();
    apply.buffer.reset();
}
