/*
 * Reads list files into records, works out where each record's package lies on disk and on the
 * service, and fetches single packages in the background. Records of one list share its inflated
 * bytes, so a state set through one copy of a record shows in the others. MakeContentFilePath
 * gives the path and address that a PackageDownload carries into StartEffectDownload. That checks
 * the fetched file against the record and reports to the receiver through Post.
 */
#include "effects/ContentPackages.h"

#include "content/DataFiles.h"
#include "content/ProductContext.h"
#include "content/RangeDownloader.h"
#include "musicbox/Catalogue.h"
#include "musicbox/ContentService.h"
#include "platform/base/ByteReader.h"
#include "platform/base/CodePage.h"
#include "platform/base/File.h"
#include "platform/base/Thread.h"
#include "util/Ed2kHash.h"
#include "util/Inflate.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Follows from the header's layout: 13 + 1 + 1 + 16 + 1 bytes put the size at 32 and the name's
// length at 36, and the name itself starts at 40.
constexpr size_t kNameLengthField = 36;
// 64 MiB, applied both to the file as read and to the inflated length that it claims.
constexpr uint32_t kLargestListFile = 64 << 20;

void Post(const QPointer<QObject>& receiver, std::function<void(IPackageDownloadReceiver&)> call)
{
    // Posted through the application, which outlives the receiver.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [receiver, call = std::move(call)] {
            // Looked up on delivery, not on posting: a receiver that has gone, or that lacks the
            // interface, gives null and the message is dropped.
            if (auto* target = dynamic_cast<IPackageDownloadReceiver*>(receiver.data()))
                call(*target);
        },
        Qt::QueuedConnection);
}

} // namespace

QString PackageRecord::HashText() const
{
    QString text;
    for (const uint8_t byte : Hash())
        text += QString::asprintf("%02x", byte);
    return text;
}

int32_t PackageRecord::Size() const
{
    ByteReader in(ByteSpan(*m_list).subspan(m_offset + 32, 4));
    // A size of 2^31 or more turns negative here, and IsStoredPackage then refuses it.
    return int32_t(in.U32LE());
}

QString PackageRecord::Name() const
{
    ByteReader in(ByteSpan(*m_list).subspan(m_offset + kNameLengthField, 4));
    // The length is not checked again here; it relies on an offset from SplitPackageRecords, which
    // has made sure that the name fits and holds a NUL. Bytes after the first NUL are ignored.
    const auto length = size_t(in.U32LE());
    const ByteSpan name = ByteSpan(*m_list).subspan(m_offset + kHeaderBytes, length);
    const auto end = std::find(name.begin(), name.end(), 0);
    return DecodeText(ByteSpan(name.begin(), end), AnsiCodePage());
}

bool PackageRecord::HasSafeName() const
{
    // The name becomes part of a local path. The test for ".." is broad: "a..b" is refused as
    // well.
    const QString name = Name();
    return !name.isEmpty() && name != "." && !name.contains("..") && !name.contains('/') && !name.contains('\\') &&
           !name.contains(':');
}

std::vector<size_t> SplitPackageRecords(ByteSpan records)
{
    std::vector<size_t> offsets;
    size_t at = 0;
    // `at` never passes the end, so the unsigned subtraction cannot wrap.
    while (records.size() - at >= PackageRecord::kHeaderBytes) {
        ByteReader in(records.subspan(at + kNameLengthField, 4));
        const auto length = int32_t(in.U32LE());
        // Zero ends the walk as a negative length does, and the sign is settled before the cast to
        // size_t. A bad record ends the list, since the next one can only be found through its
        // length; the records before it are kept.
        if (length <= 0 || size_t(length) > records.size() - at - PackageRecord::kHeaderBytes)
            break;
        const ByteSpan name = records.subspan(at + PackageRecord::kHeaderBytes, size_t(length));
        if (std::find(name.begin(), name.end(), 0) == name.end())
            break;
        offsets.push_back(at);
        // A name of 10 bytes puts the next record 50 bytes further on.
        at += PackageRecord::kHeaderBytes + size_t(length);
    }
    return offsets;
}

std::vector<PackageRecord> LoadPackageListFile(const QString& path)
{
    const Result<Bytes> contents = ReadWholeFile(path, kLargestListFile);
    if (!contents)
        return {};
    ByteReader in(*contents);
    const uint32_t length = in.U32LE();
    // Overrun means a file shorter than the four length bytes.
    if (in.Overrun() || length > kLargestListFile)
        return {};
    // A stream that breaks off before its length is a damaged file, not a shorter list.
    std::optional<Bytes> inflated = Inflate(in.Rest(), length);
    if (!inflated || inflated->size() != length)
        return {};
    // One buffer for all the records, each of which holds a share of it and an offset.
    const auto bytes = std::make_shared<Bytes>(std::move(*inflated));
    std::vector<PackageRecord> records;
    for (const size_t offset : SplitPackageRecords(*bytes)) {
        PackageRecord record(bytes, offset);
        // Overwrites whatever state byte the file held.
        record.SetState(PackageState::kOnline);
        record.SetThumbnailCounter(0);
        records.push_back(record);
    }
    return records;
}

QString GetFileExtension(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf('.');
    // Only the last dot counts: "a.b.swf" gives ".swf".
    return dot < 0 ? QString() : name.mid(dot);
}

QString MakeLocalEffectPath(const QString& kind, const PackageRecord& record)
{
    if (record.IsNull() || !record.HasSafeName())
        return {};
    // Added after the name's own extension: "clip.swf" becomes "clip.swf.duv".
    return QDir(GetModuleFolderPath(kind)).filePath(record.Name() + ".duv");
}

QString MakeContentUrl(const QString& kind, const PackageRecord& record, const QString& extension)
{
    // Put together piece by piece: markers replaced one call after another would take the service address's own
    // escapes ("%7E") for markers too.
    const QString hash = record.HashText();
    // The first three hash digits are folders: hash "a1b2…", size 1234 and name "x.swf" end in
    // "/a/1/b/a1b2….1234.swf.zip".
    return ContentServiceUrl() + "/qdepot/" + kind + "/file/" + hash.mid(0, 1) + "/" + hash.mid(1, 1) + "/" +
           hash.mid(2, 1) + "/" + hash + "." + QString::number(record.Size()) + GetFileExtension(record.Name()) +
           extension;
}

QString MakeContentFilePath(const QString& kind, const PackageRecord& record, QString& url)
{
    const QString path = MakeLocalEffectPath(kind, record);
    // A refused name empties the address too, and StartEffectDownload ignores such a download.
    url = path.isEmpty() ? QString() : MakeContentUrl(kind, record);
    return path;
}

QString PackageThumbnailPath(const QString& packagePath)
{
    // Apart from the packages, so that the folder's scan does not take them for effects.
    const QFileInfo file(packagePath);
    // Drops only the last extension: "clip.swf.duv" gives "thumbs/clip.swf.jpg".
    return file.dir().filePath("thumbs/" + file.completeBaseName() + ".jpg");
}

bool IsStoredPackage(const QString& path, const PackageRecord& record)
{
    const std::optional<Md4Digest> hash = ComputeEd2kHash(path);
    return record.Size() > 0 && GetFileSize64(path) == record.Size() && hash &&
           std::equal(hash->begin(), hash->end(), record.Hash().begin(), record.Hash().end());
}

void StartEffectDownload(std::shared_ptr<PackageDownload> download, QObject* receiver)
{
    if (!download || download->path.isEmpty() || download->url.isEmpty())
        return;
    // The closure owns a share of the download and the busy scope, so both last as long as the
    // fetch. The receiver is held weakly and may go in the meantime.
    RunUnjoined(
        "package fetch", [download, receiver = QPointer<QObject>(receiver), busy = std::make_unique<BusyScope>()] {
            Post(receiver, [download](IPackageDownloadReceiver& target) { target.OnDownloadStarted(download); });
            CRangeDownloader downloader;
            downloader.Init(download->path, download->url, [&](uint8_t percent) {
                Post(receiver, [download, percent](IPackageDownloadReceiver& target) {
                    target.OnDownloadProgress(download, percent);
                });
            });
            // A package may be a movie that the player runs: it is kept only when it is the one the record names.
            const bool stored =
                downloader.Run() == RangeResult::kComplete && IsStoredPackage(download->path, download->record);
            downloader.Free();
            // Removed before the end is posted, so the file is already gone when the receiver
            // hears of the failure.
            if (!stored)
                QFile::remove(download->path);
            Post(receiver,
                 [download, stored](IPackageDownloadReceiver& target) { target.OnDownloadEnded(download, stored); });
        });
}
