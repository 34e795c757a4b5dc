/*
 * Reads disc images by byte offset, finds the VIDEO_TS folder through the ISO 9660 structures and
 * can copy its files to disk. The lookup goes from the volume descriptors to the root directory
 * and from there to the folder, whose records become the list that UnpackVideoFolder takes. That
 * list holds sector numbers, so it has to be used with the image it came from. Everything is read
 * through ImageSource, so a file and a block of memory go the same way. Sizes found in the image
 * are capped or checked against it before they are used.
 */
#include "platform/stock/dvd/DiscImage.h"

#include "platform/base/ByteReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr uint32_t kSectorSize = 2048;
constexpr uint32_t kIsoDescriptors = 16;
constexpr uint32_t kMostIsoDescriptors = 64;
constexpr uint32_t kMostDirectoryBytes = 1 << 20;
constexpr size_t kMostFiles = 512;
// The fixed part of a directory record, up to and including the length of the name; the reads in
// ReadDirectory add up to it.
constexpr size_t kDirectoryRecordHead = 33;

constexpr uint8_t kIsDirectory = 0x02;
constexpr uint32_t kAnchorSector = 256;
constexpr uint16_t kAnchorTag = 2;
constexpr uint32_t kMostFileBytes = (1u << 30) - 1;
constexpr size_t kCopyChunk = size_t(1) << 20;

// Owns the descriptor and closes it when destroyed. The size is the one found at opening and does
// not follow later changes of the file.
class FileSource final : public ImageSource {
public:
    FileSource(int descriptor, uint64_t size) : m_descriptor(descriptor), m_size(size) {}
    ~FileSource() override { ::close(m_descriptor); }

    uint64_t Size() const override { return m_size; }
    bool ReadAt(uint64_t offset, MutableByteSpan buffer) override
    {
        size_t done = 0;
        while (done < buffer.size()) {
            // pread may give fewer bytes than asked, hence the loop. It takes its own offset and
            // leaves the descriptor's position alone, so reads do not depend on their order. An
            // error and the end of the file both fail the whole read.
            const ssize_t read =
                ::pread(m_descriptor, buffer.data() + done, buffer.size() - done, off_t(offset + done));
            if (read <= 0)
                return false;
            done += size_t(read);
        }
        return true;
    }

private:
    const int m_descriptor;
    const uint64_t m_size;
};

class MemorySource final : public ImageSource {
public:
    explicit MemorySource(ByteSpan bytes) : m_bytes(bytes) {}

    uint64_t Size() const override { return m_bytes.size(); }
    bool ReadAt(uint64_t offset, MutableByteSpan buffer) override
    {
        // The offset is checked first, so that the subtraction cannot wrap below zero.
        if (offset > m_bytes.size() || buffer.size() > m_bytes.size() - offset)
            return false;
        if (!buffer.empty())
            std::memcpy(buffer.data(), m_bytes.data() + offset, buffer.size());
        return true;
    }

private:
    const ByteSpan m_bytes;
};

// All or nothing: a range that runs past the image's end gives no data. The byte count need not be
// a multiple of the sector size.
std::optional<Bytes> ReadSectors(ImageSource& image, uint32_t sector, uint32_t bytes)
{
    Bytes data(bytes);
    if (!image.ReadAt(uint64_t(sector) * kSectorSize, data))
        return std::nullopt;
    return data;
}

struct DirectoryRecord {
    QString name;
    uint32_t sector = 0;
    uint32_t size = 0;
    bool isDirectory = false;
};

/// The records of a directory, without "." and "..".
std::vector<DirectoryRecord> ReadDirectory(ImageSource& image, uint32_t sector, uint32_t size)
{
    // The size comes from the image, so the cap limits what a wrong one can allocate. A directory
    // that cannot be read gives the same empty list as one without records.
    const std::optional<Bytes> data = ReadSectors(image, sector, std::min(size, kMostDirectoryBytes));
    if (!data)
        return {};
    std::vector<DirectoryRecord> records;
    size_t position = 0;
    while (position + kDirectoryRecordHead <= data->size() && records.size() < kMostFiles) {
        const uint8_t length = (*data)[position];
        if (length == 0) { // The rest of the sector is empty.
            // Records do not cross sectors, so a length of 0 means going on at the next one: from
            // 2100 to (2100 / 2048 + 1) * 2048 = 4096.
            position = (position / kSectorSize + 1) * kSectorSize;
            continue;
        }
        ByteReader in(ByteSpan(*data).subspan(position, std::min<size_t>(length, data->size() - position)));
        in.Skip(2);
        DirectoryRecord record;
        record.sector = in.U32LE();
        // ISO 9660 stores these numbers twice, little-endian and then big-endian; the second copy
        // is skipped.
        in.Skip(4);
        record.size = in.U32LE();
        in.Skip(4);
        in.Skip(7); // Date.
        record.isDirectory = in.U8() & kIsDirectory;
        in.Skip(6);
        const uint8_t nameLength = in.U8();
        const QByteArray name(reinterpret_cast<const char*>(in.Take(nameLength).data()), nameLength);
        // Moves on before the checks, so that a record left out below cannot hold the loop in
        // place.
        position += length;
        // The directory itself and its parent are stored as one-byte names, 0 and 1.
        if (in.Overrun() || length < kDirectoryRecordHead || (nameLength == 1 && uint8_t(name[0]) <= 1))
            continue;
        // Cuts the version, so "video_ts.ifo;1" becomes "VIDEO_TS.IFO". A name without an
        // extension may keep its dot, which is dropped next.
        record.name = QString::fromLatin1(name.left(name.indexOf(';') < 0 ? name.size() : name.indexOf(';'))).toUpper();
        if (record.name.endsWith('.'))
            record.name.chop(1);
        records.push_back(record);
    }
    return records;
}

bool HasUdf(ImageSource& image)
{
    // UDF keeps an anchor descriptor at sector 256, and its tag number comes first. An image too
    // short to hold that sector counts as having no UDF.
    const std::optional<Bytes> anchor = ReadSectors(image, kAnchorSector, kSectorSize);
    return anchor && ByteReader(*anchor).U16LE() == kAnchorTag;
}

} // namespace

std::unique_ptr<ImageSource> OpenImageFile(const QString& path)
{
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return nullptr;
    const off_t size = ::lseek(descriptor, 0, SEEK_END);
    // No FileSource owns the descriptor yet, so it has to be closed here.
    if (size < 0) {
        ::close(descriptor);
        return nullptr;
    }
    return std::make_unique<FileSource>(descriptor, uint64_t(size));
}

std::unique_ptr<ImageSource> MemoryImage(ByteSpan bytes)
{
    return std::make_unique<MemorySource>(bytes);
}

std::optional<std::vector<IsoFile>> ReadIsoVideoFolder(ImageSource& image)
{
    std::optional<DirectoryRecord> root;
    for (uint32_t sector = kIsoDescriptors; sector < kIsoDescriptors + kMostIsoDescriptors && !root; ++sector) {
        const std::optional<Bytes> descriptor = ReadSectors(image, sector, kSectorSize);
        // Each descriptor carries "CD001" after its type byte. Type 255 ends the set, so meeting
        // it before a primary descriptor, type 1, means that there is no root to read.
        if (!descriptor || AsText(ByteSpan(*descriptor).subspan(1, 5)) != "CD001" || (*descriptor)[0] == 255)
            return std::nullopt;
        if ((*descriptor)[0] != 1)
            continue;
        // The root's directory record is embedded in the primary descriptor at byte 156, with the
        // same layout that ReadDirectory parses.
        ByteReader in(ByteSpan(*descriptor).subspan(156));
        in.Skip(2);
        const uint32_t rootSector = in.U32LE();
        in.Skip(4);
        root = DirectoryRecord{{}, rootSector, in.U32LE(), true};
    }
    if (!root)
        return std::nullopt;
    const std::vector<DirectoryRecord> top = ReadDirectory(image, root->sector, root->size);
    const auto folder =
        std::ranges::find_if(top, [](const auto& record) { return record.isDirectory && record.name == "VIDEO_TS"; });
    if (folder == top.end())
        return std::nullopt;
    std::vector<IsoFile> files;
    const uint64_t sectors = image.Size() / kSectorSize;
    for (const DirectoryRecord& record : ReadDirectory(image, folder->sector, folder->size)) {
        // The first sector after the file, rounded up and in 64 bits so that the sum cannot
        // overflow: 5000 bytes at sector 100 take 3 sectors and end at 103, which the image's
        // count of whole sectors must reach.
        const uint64_t end = uint64_t(record.sector) + (uint64_t(record.size) + kSectorSize - 1) / kSectorSize;
        if (!record.isDirectory && record.sector > 0 && record.size <= kMostFileBytes && end <= sectors)
            files.push_back({record.name, record.sector, record.size});
    }
    return files;
}

bool IsDvdImage(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return false;
    // The name is tried before the image is opened, so that an ".iso" file is accepted without
    // reading its contents.
    if (IsDvdImageName(path))
        return true;
    const std::unique_ptr<ImageSource> image = OpenImageFile(path);
    if (!image)
        return false;
    const std::optional<std::vector<IsoFile>> files = ReadIsoVideoFolder(*image);
    return files && std::ranges::any_of(*files, [](const IsoFile& file) { return file.name == u"VIDEO_TS.IFO"; });
}

bool IsDvdImageName(const QString& path)
{
    return path.endsWith(u".iso", Qt::CaseInsensitive);
}

bool HasUdfFileSystem(ImageSource& image)
{
    return HasUdf(image);
}

bool UnpackVideoFolder(ImageSource& image, const std::vector<IsoFile>& files, const QString& folder)
{
    const QString videoFolder = QDir(folder).filePath("VIDEO_TS");
    if (!QDir().mkpath(videoFolder))
        return false;
    Bytes chunk;
    for (const IsoFile& file : files) {
        const QString target = QDir(videoFolder).filePath(file.name);
        if (QFileInfo(target).size() == file.size)
            continue;
        // QSaveFile writes to a temporary file and puts it in place only on commit. A copy that
        // fails halfway therefore leaves no partial file under the target's name for the size
        // check above to meet next time.
        QSaveFile out(target);
        if (!out.open(QIODevice::WriteOnly))
            return false;
        for (uint64_t done = 0; done < file.size;) {
            // The last chunk is cut to what remains: 2500000 bytes go as 1048576, 1048576 and
            // 402848. Reading a full chunk there could run past the image's end and fail.
            chunk.resize(size_t(std::min<uint64_t>(kCopyChunk, file.size - done)));
            if (!image.ReadAt(uint64_t(file.sector) * kSectorSize + done, chunk) ||
                out.write(reinterpret_cast<const char*>(chunk.data()), qint64(chunk.size())) != qint64(chunk.size()))
                return false;
            done += chunk.size();
        }
        if (!out.commit())
            return false;
    }
    return true;
}
