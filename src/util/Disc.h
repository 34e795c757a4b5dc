#pragma once

#include <QStringList>

#include <vector>

struct Drive {
    QString device; ///< Such as "/dev/sr0".
    QString root;   ///< Where it is mounted; empty when it is not, as with an audio CD.
    bool isOptical = false;
};

/// The machine's optical drives and mounted disc images, in order of their devices.
std::vector<Drive> OpticalDrives();
/// The drive that holds a file, a folder or an audio track.
Drive DriveOf(const QString& path);

/// Empty when the volume has no label or is not mounted.
QString QueryVolumeLabel(const Drive& drive);

struct _CdIo;

/// Whether a file is a disc image whose audio tracks can play: .cue with its .bin, .toc or .nrg.
bool IsDiscImage(const QString& path);
/// libcdio's handle on a drive or a disc image; null when it does not open, or for a sheet whose tracks lie in files
/// that the library does not read (see CueSheet.h). Free it with `cdio_destroy`.
_CdIo* OpenAudioDisc(const QString& source);
/// The name of an audio track below its drive or image: "/dev/sr0/track01.cda", "/x/disc.cue/track03.cda".
QString AudioTrackPath(const QString& source, int track);

enum class DiscKind { NotOptical, AudioCd, VideoCd, Dvd, Other };

struct Disc {
    DiscKind kind = DiscKind::NotOptical;
    /// What to play, in order. An audio track is named below its device: "/dev/sr0/track01.cda".
    QStringList files;
};

/// A drive whose device is a disc image gives the image's audio tracks.
Disc ClassifyDisc(const Drive& drive);
