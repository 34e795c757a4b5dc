/*
 * Lists optical drives and works out what can be played from a drive or a disc image.
 * `ClassifyDisc` sends an image to `ImageTracks`; for a drive it searches the mounted volume for
 * Video CD and DVD files, then asks the drive itself for audio tracks. `ImageTracks` relies on the
 * cue sheet reader when the tracks lie in separate files and otherwise on libcdio through
 * `OpenAudioDisc`. Audio tracks are not real files: `AudioTrackPath` makes their names from the
 * source and the track number.
 */
#include "util/Disc.h"

#include "platform/base/Paths.h"
#include "util/CueSheet.h"
#include "util/Files.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStorageInfo>

#include <cdio/cdio.h>
#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

constexpr const char* kVideoCdTracks[] = {
    "mpegav/avseq??.dat", "mpegav/avseq??.mpg", "mpeg2/avseq??.dat", "mpeg2/avseq??.mpg",
    "mpegav/music??.dat", "mpegav/music??.mpg", "mpeg2/music??.dat", "mpeg2/music??.mpg",
};

Drive DriveOfVolume(const QStorageInfo& volume)
{
    const QByteArray format = volume.fileSystemType();
    return {QFile::decodeName(volume.device()), volume.rootPath(), format == "iso9660" || format == "udf"};
}

QStringList FindOnDisc(const Drive& drive, const QString& pattern)
{
    // A drive that is not mounted has no folder to search, so it matches nothing.
    return drive.root.isEmpty() ? QStringList() : FindFilesByPattern(ResolveLooseName(drive.root, pattern));
}

driver_id_t ImageDriver(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == u"cue")
        return DRIVER_BINCUE;
    if (suffix == u"toc")
        return DRIVER_CDRDAO;
    if (suffix == u"nrg")
        return DRIVER_NRG;
    return DRIVER_UNKNOWN;
}

QStringList ImageTracks(const QString& image)
{
    // Has to come before `OpenAudioDisc`, which refuses such a sheet.
    if (ImageDriver(image) == DRIVER_BINCUE) {
        if (const std::optional<CueSheet> sheet = ReadSeparateFileSheet(image)) {
            QStringList tracks;
            for (const CueTrack& track : sheet->tracks) {
                // A track whose data cannot be read is left out, and the others keep their
                // numbers.
                if (track.audio && ReadCueTrackData(*sheet, track.number))
                    tracks += AudioTrackPath(image, track.number);
            }
            return tracks;
        }
    }
    const std::unique_ptr<_CdIo, decltype(&cdio_destroy)> cd(OpenAudioDisc(image), &cdio_destroy);
    if (!cd)
        return {};
    QStringList tracks;
    const track_t first = cdio_get_first_track_num(cd.get());
    const track_t count = cdio_get_num_tracks(cd.get());
    // Both calls report failure by this special value, which must not be used as a bound for the
    // loop.
    if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK)
        return {};
    // The first track need not be 1: first 3 and count 4 give tracks 3 to 6. An `int` counter
    // cannot wrap as the narrow `track_t` could, and 99 is the highest track number on a CD.
    for (int track = first; track < first + count && track <= 99; ++track) {
        if (cdio_get_track_format(cd.get(), track_t(track)) == TRACK_FORMAT_AUDIO)
            tracks += AudioTrackPath(image, track);
    }
    return tracks;
}

QStringList AudioTracks(const QString& device)
{
    // Without O_NONBLOCK, opening a drive closes its tray and waits for a disc.
    const int descriptor = open(QFile::encodeName(device), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return {};
    const auto closer = qScopeGuard([&] { close(descriptor); });

    cdrom_tochdr contents{};
    if (ioctl(descriptor, CDROMREADTOCHDR, &contents) != 0)
        return {};
    QStringList tracks;
    // Both numbers from the header are inclusive.
    for (int track = contents.cdth_trk0; track <= contents.cdth_trk1; ++track) {
        cdrom_tocentry entry{.cdte_track = uint8_t(track), .cdte_format = CDROM_LBA};
        // A disc may mix data and audio; data tracks and entries that cannot be read are skipped
        // without giving up the rest.
        if (ioctl(descriptor, CDROMREADTOCENTRY, &entry) == 0 && !(entry.cdte_ctrl & CDROM_DATA_TRACK))
            tracks += AudioTrackPath(device, track);
    }
    return tracks;
}

} // namespace

bool IsDiscImage(const QString& path)
{
    return ImageDriver(path) != DRIVER_UNKNOWN && QFileInfo(path).isFile();
}

_CdIo* OpenAudioDisc(const QString& source)
{
    const QFileInfo info(source);
    // A regular file must be a known image type. A device node is not a regular file and goes on
    // to the device driver below.
    if (!info.exists() || (info.isFile() && !IsDiscImage(source)))
        return nullptr;
    if (info.isFile() && ImageDriver(source) == DRIVER_BINCUE &&
        (!CueSheetWithinLimits(source) || ReadSeparateFileSheet(source)))
        return nullptr;
    return cdio_open(QFile::encodeName(source).constData(), info.isFile() ? ImageDriver(source) : DRIVER_DEVICE);
}

QString AudioTrackPath(const QString& source, int track)
{
    return source + QString::asprintf("/track%02d.cda", track);
}

std::vector<Drive> OpticalDrives()
{
    std::vector<Drive> drives;
    // Mounted volumes come first because they know their root and also include mounted images,
    // which have no "sr" device.
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (Drive drive = DriveOfVolume(volume); drive.isOptical)
            drives.push_back(std::move(drive));
    }
    // Adds the drives that are empty or hold an audio CD and so are not mounted. With /dev/sr0
    // mounted and /dev/sr1 not, only the second is added here, with an empty root.
    for (const QString& name : QDir("/sys/block").entryList({"sr*"}, QDir::Dirs)) {
        if (const QString device = "/dev/" + name; !std::ranges::count(drives, device, &Drive::device))
            drives.push_back({.device = device, .isOptical = true});
    }
    // The order is that of text, so "/dev/sr10" comes before "/dev/sr2".
    std::ranges::sort(drives, {}, &Drive::device);
    return drives;
}

Drive DriveOf(const QString& path)
{
    for (const Drive& drive : OpticalDrives()) {
        // The added slash keeps "/dev/sr1" from claiming "/dev/sr10/track01.cda".
        if (path == drive.device || path.startsWith(drive.device + u'/'))
            return drive;
    }
    // For other paths this is the volume they lie on, which need not be optical.
    return DriveOfVolume(QStorageInfo(StripToRoot(path)));
}

QString QueryVolumeLabel(const Drive& drive)
{
    return drive.root.isEmpty() ? QString() : QStorageInfo(drive.root).name();
}

Disc ClassifyDisc(const Drive& drive)
{
    // Comes before the `isOptical` test, as an image is recognised by its path in `device` alone.
    if (IsDiscImage(drive.device)) {
        QStringList tracks = ImageTracks(drive.device);
        // Braces evaluate from left to right, so the list is tested before it is moved away.
        return {tracks.isEmpty() ? DiscKind::Other : DiscKind::AudioCd, std::move(tracks)};
    }
    if (!drive.isOptical)
        return {};

    // Matches of all patterns are gathered in the table's order, so a disc with several kinds of
    // track files plays them group by group.
    QStringList files;
    for (const char* pattern : kVideoCdTracks)
        files += FindOnDisc(drive, pattern);
    if (!files.isEmpty())
        return {DiscKind::VideoCd, files};

    files = FindOnDisc(drive, "VIDEO_TS/video_ts.ifo");
    if (!files.isEmpty())
        return {DiscKind::Dvd, files};

    // Reads the table of contents from the device, so it needs no mounted root. A drive without a
    // readable disc ends as `Other`.
    files = AudioTracks(drive.device);
    return {files.isEmpty() ? DiscKind::Other : DiscKind::AudioCd, files};
}
