#pragma once

// What the slide show's lists hold: the packed records of a catalogue's slide list, the texts of their rows, and the
// recent pictures of the local list in the profile.

#include "platform/base/Bytes.h"
#include "platform/base/Profile.h"

#include <QStringList>

#include <optional>
#include <vector>

/// The download state of a catalogue picture.
namespace SlideState {
inline constexpr uint8_t kOnDisk = 100;
inline constexpr uint8_t kFailed = 253;
inline constexpr uint8_t kOnLine = 254;
inline constexpr uint8_t kDownloading = 255;
} // namespace SlideState

/// One record of a slide list, as it is stored: 40 bytes and the name.
struct SlideListRecord {
    static constexpr size_t kFixedBytes = 40;

    uint8_t state = SlideState::kOnLine;
    int8_t thumbnailTries = 0;
    std::array<uint8_t, 16> hash{};
    int32_t size = 0;
    QString name;
};

/// The records up to the first whose length is negative or that does not fit; each arrives on line, thumbnails untried.
std::vector<SlideListRecord> ParseSlideListRecords(ByteSpan records);
/// The records of a list file: a 4-byte length, then a zlib stream of that many bytes. Empty when it cannot be read.
std::vector<SlideListRecord> ReadSlideListFile(const QString& path);

/// Where a catalogue picture is kept: the data folder's "slideshow" folder, its name and ".duv". Empty for a name that
/// is no plain file name.
QString SlidePackagePath(const QString& name);

/// The two lines of a row: "N#SIZEKB(STATE)" or in MB from 1 MiB on, then the file name (without ".duv").
QString FormatSlideItemText(int index, int64_t size, const QString& state, const QString& fileName);
/// The same with the download's percentage in place of the state.
QString FormatSlideItemPercent(int index, int64_t size, int percent, const QString& fileName);

/// Whether the file's extension is that of a picture that the local list takes.
bool IsSlideImageFile(const QString& path);

/// The local list's pictures as the profile keeps them: up to the first missing entry, however many "Count" says.
QStringList LoadRecentSlides(const Profile& profile);
/// Replaces the stored list in one write.
HRESULT SaveRecentSlides(Profile& profile, const QStringList& paths);
