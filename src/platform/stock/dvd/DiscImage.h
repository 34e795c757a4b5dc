#pragma once

// Disc images: where their bytes come from, and the VIDEO_TS folder of one that has only an ISO 9660 file system,
// which the DVD reader cannot read (it reads images through UDF alone).

#include "platform/base/Bytes.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

/// Where the bytes of an image come from.
class ImageSource {
public:
    virtual ~ImageSource() = default;
    virtual uint64_t Size() const = 0;
    /// False when the bytes cannot all be read.
    virtual bool ReadAt(uint64_t offset, MutableByteSpan buffer) = 0;
};

/// The file's bytes; empty when it cannot be opened.
std::unique_ptr<ImageSource> OpenImageFile(const QString& path);
/// Bytes that must outlive the source.
std::unique_ptr<ImageSource> MemoryImage(ByteSpan bytes);

/// A file of the VIDEO_TS folder in an ISO 9660 file system.
struct IsoFile {
    QString name; ///< Without the version, in upper case.
    uint32_t sector = 0;
    uint32_t size = 0;
};

/// The files of the image's VIDEO_TS folder. Empty when the image has no ISO 9660 file system or no such folder;
/// files that leave the image are left out.
std::optional<std::vector<IsoFile>> ReadIsoVideoFolder(ImageSource& image);

/// Whether a file plays as a DVD's image: one whose ISO 9660 file system holds a VIDEO_TS folder with a VIDEO_TS.IFO,
/// or one named ".iso" whatever it holds, which the DVD reader then opens or refuses with its own reason. It reads
/// the file, which may wait as long as its mount does.
bool IsDvdImage(const QString& path);
/// Whether the name alone says that the file plays as a DVD's image: it is named ".iso". Reads nothing.
bool IsDvdImageName(const QString& path);

/// Whether the image has the UDF file system that the DVD reader reads. Most disc images made from a drive have;
/// those that image writers make from a folder often have only ISO 9660.
bool HasUdfFileSystem(ImageSource& image);

/// Copies the files into `folder`/VIDEO_TS, leaving those there that have their size already. False when a file
/// cannot be read or written.
bool UnpackVideoFolder(ImageSource& image, const std::vector<IsoFile>& files, const QString& folder);
