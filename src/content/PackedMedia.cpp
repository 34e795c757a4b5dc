#include "content/PackedMedia.h"

#include "content/DataFiles.h"
#include "content/MemoryFile.h"
#include "content/Packages.h"
#include "platform/base/File.h"
#include "util/Ed2kHash.h"

#include <QFileInfo>

#include <map>
#include <mutex>

namespace {

/// The memory files of the packages open now, by name.
struct OpenPackages {
    std::mutex lock;
    std::map<QString, std::pair<std::weak_ptr<CMemoryFile>, std::weak_ptr<ReadableFile>>> files;
};

OpenPackages& Packages()
{
    static OpenPackages packages;
    return packages;
}

} // namespace

PackedMediaName PackedMediaNameOf(const QString& path)
{
    if (GetFileSize64(path) <= 0)
        return {};
    const bool extension = HasPackageExtension(path);
    if (!extension && !IsDuvPackage(path))
        return {path, false};
    const QString hash = ComputeEd2kHashHex(path);
    if (hash.isEmpty())
        return {};
    const QFileInfo file(path);
    const QString name = extension ? file.completeBaseName() : file.fileName();
    return {"/" + hash + file.absolutePath() + "/" + name, true};
}

PackedMedia OpenPackedMediaFile(const QString& path)
{
    const PackedMediaName media = PackedMediaNameOf(path);
    if (!media.packed)
        return {media.name, nullptr, nullptr};
    OpenPackages& packages = Packages();
    const std::lock_guard lock(packages.lock);
    std::erase_if(packages.files, [](const auto& entry) { return entry.second.first.expired(); });
    auto& [weakFile, weakContents] = packages.files[media.name];
    PackedMedia opened{media.name, weakFile.lock(), weakContents.lock()};
    if (opened.memoryFile && opened.contents)
        return opened;
    Result<Bytes> contents = ReadPackage(path);
    if (!contents)
        return {};
    opened.contents = MakeFileFromBytes(std::move(*contents));
    Result<std::unique_ptr<CMemoryFile>> registered = CMemoryFile::Register(media.name, opened.contents);
    if (!registered)
        return {};
    opened.memoryFile = std::move(*registered);
    weakFile = opened.memoryFile;
    weakContents = opened.contents;
    return opened;
}
