#include "subtitles/vobsub/VobSubFile.h"

#include <QFile>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <memory>

namespace {

/// A .sub larger than this is not a subtitle.
constexpr la_int64_t kMostSubSize = la_int64_t(1) << 30;
/// What is set aside before the data comes: the size that an entry's header states is the archive's word alone.
constexpr la_int64_t kMostReserved = la_int64_t(16) << 20;

struct ArchiveCloser {
    void operator()(archive* reader) const { archive_read_free(reader); }
};
using Archive = std::unique_ptr<archive, ArchiveCloser>;

/// Reads the first entry whose name ends in ".sub", in any case. Each call has a reader of its own.
std::optional<Bytes> ReadFirstSub(archive* reader)
{
    archive_entry* entry = nullptr;
    for (int status; (status = archive_read_next_header(reader, &entry)) != ARCHIVE_EOF;) {
        if (status < ARCHIVE_WARN)
            return std::nullopt;
        const char* name = archive_entry_pathname(entry);
        if (!name || !QString::fromUtf8(name).endsWith(u".sub", Qt::CaseInsensitive))
            continue;
        const la_int64_t size = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : 0;
        if (size < 0 || size > kMostSubSize)
            return std::nullopt;
        Bytes contents;
        contents.reserve(size_t(std::min(size, kMostReserved)));
        // What comes beyond the size that the header states is refused.
        char block[65536];
        for (la_ssize_t count; (count = archive_read_data(reader, block, sizeof block)) != 0;) {
            if (count < 0 || la_int64_t(contents.size()) + count > kMostSubSize ||
                (size > 0 && la_int64_t(contents.size()) + count > size))
                return std::nullopt;
            contents.insert(contents.end(), block, block + count);
        }
        return contents;
    }
    return std::nullopt;
}

Archive MakeReader()
{
    Archive reader(archive_read_new());
    if (reader) {
        archive_read_support_format_rar(reader.get());
        archive_read_support_format_rar5(reader.get());
    }
    return reader;
}

} // namespace

std::optional<Bytes> ReadSubFromArchive(const QString& path)
{
    const Archive reader = MakeReader();
    const QByteArray name = QFile::encodeName(path);
    if (!reader || archive_read_open_filename(reader.get(), name.constData(), 65536) != ARCHIVE_OK)
        return std::nullopt;
    return ReadFirstSub(reader.get());
}

std::optional<Bytes> ReadSubFromArchive(ByteSpan bytes)
{
    const Archive reader = MakeReader();
    if (!reader || archive_read_open_memory(reader.get(), bytes.data(), bytes.size()) != ARCHIVE_OK)
        return std::nullopt;
    return ReadFirstSub(reader.get());
}
