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

enum class DiscKind { NotOptical, AudioCd, VideoCd, Dvd, Other };

struct Disc {
    DiscKind kind = DiscKind::NotOptical;
    /// What to play, in order. An audio track is named below its device: "/dev/sr0/track01.cda".
    QStringList files;
};

Disc ClassifyDisc(const Drive& drive);
