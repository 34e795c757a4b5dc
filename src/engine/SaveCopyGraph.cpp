/*
 * Builds the graph that copies a source to a file, and works out the names that such a copy uses.
 * BuildSaveCopyGraph refuses a target that is the source, has AddSource try the disc readers
 * before the stock ones, and then chains reader, drive-through filter and file writer. The IFO is
 * copied while the reader is being loaded, so that copy exists before the writer is set up and
 * stays if a later step fails.
 */
#include "engine/SaveCopyGraph.h"

#include "filters/containers/cdda/CDDAReader.h"
#include "filters/containers/drivethru/StreamDriveThru.h"
#include "filters/containers/vts/VTSReader.h"
#include "platform/graph/ClassIds.h"
#include "platform/graph/ClassRegistry.h"
#include "platform/graph/FileSink.h"
#include "platform/graph/FilterGraph.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

/// A copy of the title set's IFO beside the target; a file there already stays unless it may be replaced.
void CopyIfo(const QString& ifo, const QString& target, const MayReplaceFile& mayReplace)
{
    const QString copy = CopiedIfoName(target);
    // A target named like the copy takes the title set's VOBs: the copy would be written there and then overwritten.
    if (IsSameFile(ifo, copy) || QFileInfo(copy).absoluteFilePath() == QFileInfo(target).absoluteFilePath())
        return;
    // QFile::copy does not overwrite, so an existing file has to be removed first. An empty
    // `mayReplace` counts as a refusal.
    if (QFileInfo::exists(copy) && (!mayReplace || !mayReplace(copy) || !QFile::remove(copy)))
        return;
    QFile::copy(ifo, copy);
}

/// The audio-CD track reader for a ".cda" name, then the title-set reader, which copies the IFO when it loads it.
ComPtr<IBaseFilter> LoadedDiscReader(const QString& source, const QString& target, const MayReplaceFile& mayReplace)
{
    // A ".cda" name whose track does not load still goes on to the title-set reader below.
    if (QFileInfo(source).suffix().toLower() == u"cda") {
        const auto cdda = MakeCom<CCDDAReader>();
        if (Succeeded(cdda->Load(source, nullptr)))
            return cdda;
    }
    const auto vts = MakeCom<CVTSReader>();
    if (Succeeded(vts->Load(source, nullptr))) {
        CopyIfo(source, target, mayReplace);
        return vts;
    }
    return nullptr;
}

/// The first reader that loads the source, in the graph under the source's name.
ComPtr<IBaseFilter> AddSource(IGraphBuilder& graph, const QString& source, const QString& target,
                              const MayReplaceFile& mayReplace)
{
    // A disc reader is already loaded when it enters the graph. If the graph refuses it, the
    // result is null and the stock readers are not tried.
    if (const ComPtr<IBaseFilter> reader = LoadedDiscReader(source, target, mayReplace))
        return Succeeded(graph.AddFilter(*reader, source)) ? reader : nullptr;
    // The stock readers work the other way round: each is added first and loaded afterwards, so
    // one that fails to load must be taken out again before the next is tried.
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
    // Only the first pin of each direction is considered, whether or not it is connected already;
    // a filter without one makes this false.
    IPin* output = FirstPin(from, PinDirection::Output);
    IPin* input = FirstPin(to, PinDirection::Input);
    return output && input && Succeeded(graph.Connect(*output, *input));
}

} // namespace

QString ProposedCopyName(const QString& source)
{
    if (source.contains("://"))
        return {};
    const QString extension = source.right(4).toLower();
    if (extension == ".cda") {
        // A track of an image is named below the image's file: its copy is proposed in the image's folder.
        const QFileInfo track(source);
        const QFileInfo holder(track.path());
        // For "/music/disc.cue/Track01.cda", where disc.cue is a file, the folder is "/music" and
        // the proposal "/music/Track01.wav". If disc.cue were a folder, the copy would stay inside
        // it.
        const QString folder = holder.isFile() ? holder.path() : track.path();
        return QDir(folder).filePath(track.fileName().chopped(4) + ".wav");
    }
    // The test ignores case: "VTS_01_0.IFO" gives "VTS_01_0.vob".
    if (extension == ".ifo")
        return source.chopped(4) + ".vob";
    return source;
}

QString CopiedExtension(const QString& source)
{
    const QString extension = QFileInfo(source).suffix().toLower();
    if (extension == u"cda")
        return QStringLiteral("wav");
    if (extension == u"ifo")
        return QStringLiteral("vob");
    return extension;
}

QString CopiedIfoName(const QString& target)
{
    const QFileInfo file(target);
    // Only the last suffix is exchanged: "film.part1.vob" gives "film.part1.ifo", and "film" gives
    // "film.ifo".
    return file.dir().filePath((file.suffix().isEmpty() ? file.fileName() : file.completeBaseName()) + ".ifo");
}

QString CopyTarget(const QString& chosen, const QString& source)
{
    const QString extension = CopiedExtension(source);
    // For a ".cda" source, "song" becomes "song.wav" while "song.mp3" stays as chosen. Whatever
    // follows the last dot counts as an extension, so "My.Song" stays too.
    return QFileInfo(chosen).suffix().isEmpty() && !extension.isEmpty() ? chosen + '.' + extension : chosen;
}

bool IsSameFile(const QString& first, const QString& second)
{
    struct stat a {};
    struct stat b {};
    // Device and inode together identify a file, and stat follows symbolic links, so links to one
    // file compare equal where their paths differ.
    return ::stat(QFile::encodeName(first).constData(), &a) == 0 &&
           ::stat(QFile::encodeName(second).constData(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::variant<SaveCopyGraph, SaveCopyFailure> BuildSaveCopyGraph(const QString& source, const QString& target,
                                                                const MayReplaceFile& mayReplace)
{
    // This comes before anything is opened, because the writer is set to overwrite and would
    // destroy the source it reads from.
    if (IsSameFile(source, target))
        return SaveCopyFailure::CannotSave;
    const ComPtr<IGraphBuilder> graph = MakeCom<CFilterGraph>();
    const ComPtr<IBaseFilter> reader = AddSource(*graph, source, target, mayReplace);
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
    // Progress is asked of the drive-through filter, not of the graph.
    return SaveCopyGraph{graph, ComQuery<IMediaSeeking>(driveThru)};
}
