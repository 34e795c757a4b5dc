#pragma once

// The packages of the content service that the effect and slide-show panels list: the records of their list files,
// where a package lies on disk and on the service, and the download of one package.

#include "platform/base/Bytes.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

/// The state byte of a record while the program runs.
namespace PackageState {
inline constexpr uint8_t kDone = 100;
inline constexpr uint8_t kFailed = 253;
inline constexpr uint8_t kOnline = 254;
inline constexpr uint8_t kStarted = 255;
} // namespace PackageState

/// The inflated bytes of one list file, which its rows point into for as long as any of them lives.
using PackageListBytes = std::shared_ptr<Bytes>;

/// One record of a list file: 13 bytes the panels do not use, the state, a thumbnail download counter, the 16 bytes
/// of the content's hash, one unused byte, the package's size and the length n of its name (int32 each), then the name
/// in n bytes, narrow text ending with a NUL, with the media file's own extension.
class PackageRecord {
public:
    static constexpr size_t kHeaderBytes = 40;

    PackageRecord() = default;
    PackageRecord(PackageListBytes list, size_t offset) : m_list(std::move(list)), m_offset(offset) {}

    bool IsNull() const { return !m_list; }
    /// Run-time state; written on the UI thread only.
    uint8_t State() const { return At(13); }
    void SetState(uint8_t state) { At(13) = state; }
    int8_t ThumbnailCounter() const { return int8_t(At(14)); }
    void SetThumbnailCounter(int8_t count) { At(14) = uint8_t(count); }
    ByteSpan Hash() const { return ByteSpan(*m_list).subspan(m_offset + 15, 16); }
    /// 32 lower-case digits.
    QString HashText() const;
    int32_t Size() const;
    /// Decoded from the interface's code page.
    QString Name() const;
    /// Whether the name may name a file: not empty, and no separator, drive or "..". Other names have no package.
    bool HasSafeName() const;

    bool operator==(const PackageRecord& other) const = default;

private:
    uint8_t& At(size_t field) const { return (*m_list)[m_offset + field]; }

    PackageListBytes m_list;
    size_t m_offset = 0;
};

/// The offsets of the records packed in inflated list bytes, up to the first whose name length is negative, whose
/// name does not fit, or whose name has no NUL.
std::vector<size_t> SplitPackageRecords(ByteSpan records);
/// The records of a list file (a 4-byte length and a zlib stream that inflates to it), their states set to
/// "on line" and their thumbnail counters to 0. Empty for a file that is missing or damaged.
std::vector<PackageRecord> LoadPackageListFile(const QString& path);

/// The extension of a path's last piece with its dot, as written; empty when there is none.
QString GetFileExtension(const QString& path);
/// Where the package of a record lies: "<kind>/<name>.duv" in the data folder. Empty for a record whose name is not
/// safe.
QString MakeLocalEffectPath(const QString& kind, const PackageRecord& record);
/// The package's address on the content service.
QString MakeContentUrl(const QString& kind, const PackageRecord& record, const QString& extension = ".zip");
/// The local package path, as `MakeLocalEffectPath`, and in `url` its address.
QString MakeContentFilePath(const QString& kind, const PackageRecord& record, QString& url);
/// Where a package's thumbnail picture is kept: in the folder "thumbs" beside it, with ".jpg" in place of ".duv".
QString PackageThumbnailPath(const QString& packagePath);

/// What a finished download does.
enum class DownloadMode {
    OpenInPlayer = 0,
    Activate = 1,
    SlideShow = -1,
};

/// One package download. It lives until the receiver has handled its last message.
struct PackageDownload {
    QString path;
    QString url;
    PackageRecord record;
    int row = -1;
    DownloadMode mode = DownloadMode::Activate;
};

/// Takes a download's messages on its own thread, which must be the UI thread.
class IPackageDownloadReceiver {
public:
    virtual ~IPackageDownloadReceiver() = default;
    /// The download has begun: the state becomes "started".
    virtual void OnDownloadStarted(const std::shared_ptr<PackageDownload>& download) = 0;
    /// A new percentage, 0..100.
    virtual void OnDownloadProgress(const std::shared_ptr<PackageDownload>& download, uint8_t percent) = 0;
    /// The end: the file is at its path, of the record's size and hash, or it failed and nothing is left there.
    virtual void OnDownloadEnded(const std::shared_ptr<PackageDownload>& download, bool stored) = 0;
};

/// Fetches the package on a thread of its own with the range downloader, while the product is busy. A package that
/// arrives of another size or hash than its record's counts as failed. `receiver` is a QObject on the UI thread; the
/// messages to one that has gone are dropped.
void StartEffectDownload(std::shared_ptr<PackageDownload> download, QObject* receiver);
/// Where the range downloader's fetch of a record is checked; for tests.
bool IsStoredPackage(const QString& path, const PackageRecord& record);
