/*
 * Decides whether a request should open as something else, by its dynamic type and by what its
 * path holds on the disk. File requests are examined for disc images, disc requests for folders
 * and loose files of a disc. An empty result means that the request opens as it is, and the
 * caller's request is never changed.
 */
#include "apps/orvid/frame/DiscOpening.h"

#include "platform/stock/dvd/DiscImage.h"
#include "util/Disc.h"
#include "util/HdmvClipInfo.h"

#include <QFileInfo>

namespace {

std::unique_ptr<OpenDVDData> DvdImageRequest(const OpenFileData& request)
{
    auto disc = std::make_unique<OpenDVDData>();
    disc->title = request.title;
    disc->subtitleFiles = request.subtitleFiles;
    disc->path = request.files.first();
    return disc;
}

/// The track plays alone: the dubs and subtitles of the image's item have nothing to play with, and its title names
/// the image.
std::unique_ptr<OpenFileData> AudioTrackRequest(const OpenFileData& request, const QString& track)
{
    auto file = std::make_unique<OpenFileData>();
    file->files = {track};
    file->startTime = request.startTime;
    return file;
}

DiscOpening OpenFileOfRequest(const OpenFileData& request)
{
    if (request.files.isEmpty())
        return {};
    const QString& first = request.files.first();
    if (IsDvdImage(first))
        return {DvdImageRequest(request), {}, {}};
    // The DVD check stands before this one, so just the remaining images are classified as a
    // possible audio CD.
    if (!IsDiscImage(first))
        return {};
    Disc disc = ClassifyDisc({.device = first});
    if (disc.kind != DiscKind::AudioCd || disc.files.isEmpty())
        return {};
    // The braces are evaluated from left to right, so the first track is copied into the request
    // before the track list is moved away.
    return {AudioTrackRequest(request, disc.files.first()), first, std::move(disc.files)};
}

/// Whether the file holds a file system that the DVD reader reads.
bool HoldsDiscFileSystem(const QString& path)
{
    if (IsDvdImage(path))
        return true;
    const std::unique_ptr<ImageSource> image = OpenImageFile(path);
    return image && HasUdfFileSystem(*image);
}

DiscOpening OpenFolderOfRequest(const OpenDVDData& request)
{
    const QFileInfo file(request.path);
    if (file.isDir()) {
        // A folder without a playlist, or whose playlist has no clips, opens as an ordinary disc
        // folder.
        const auto playlist = CHdmvClipInfoFile::FindLongestPlaylist(request.path);
        if (!playlist || playlist->clips.isEmpty())
            return {};
        return {.clips = playlist->clips};
    }
    if (!file.isFile() || HoldsDiscFileSystem(request.path))
        return {};
    auto folder = std::make_unique<OpenDVDData>();
    folder->title = request.title;
    folder->subtitleFiles = request.subtitleFiles;
    folder->state = request.state;
    // The file's name is dropped and a slash added: D:/VIDEO_TS/VIDEO_TS.IFO opens as
    // D:/VIDEO_TS/.
    folder->path = file.absolutePath() + u'/';
    return {std::move(folder), {}, {}};
}

} // namespace

DiscOpening OpenDiscOfRequest(const OpenMediaData& request)
{
    if (const auto* file = dynamic_cast<const OpenFileData*>(&request))
        return OpenFileOfRequest(*file);
    if (const auto* disc = dynamic_cast<const OpenDVDData*>(&request))
        return OpenFolderOfRequest(*disc);
    return {};
}
