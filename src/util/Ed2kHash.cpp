/*
 * Computes the hash of a file by taking the MD4 of each chunk and, when there is more than one,
 * the MD4 of those digests in sequence.
 */
#include "util/Ed2kHash.h"

#include "platform/base/File.h"

#include <QCoreApplication>

std::optional<Md4Digest> ComputeEd2kHash(const ReadableFile& file)
{
    constexpr int64_t kChunkSize = 9'728'000;
    const int64_t size = file.Size();
    if (size <= 0)
        return std::nullopt;

    // A size that is a multiple of the chunk size gets no digest for an empty last chunk: the services expect none.
    Bytes chunk;
    Md4Digest digest{};
    Md4Context digests = Md4Init();
    for (int64_t position = 0; position < size; position += kChunkSize) {
        QCoreApplication::processEvents();
        chunk.resize(size_t(std::min(kChunkSize, size - position)));
        // A failed read counts as 0 bytes and never equals the chunk, which is not empty here.
        if (file.ReadAt(position, chunk).ValueOr(0) != chunk.size())
            return std::nullopt;
        digest = ComputeMd4(chunk);
        Md4Update(digests, digest);
    }
    // A single chunk's digest is the result itself. A file of 20,000,000 bytes has chunks of
    // 9,728,000, 9,728,000 and 544,000, and their three digests are hashed again.
    return size <= kChunkSize ? digest : Md4Final(digests);
}

std::optional<Md4Digest> ComputeEd2kHash(const QString& path)
{
    const auto file = OpenFileForReading(path);
    return file ? ComputeEd2kHash(**file) : std::nullopt;
}

QString ComputeEd2kHashHex(const QString& path)
{
    const auto hash = ComputeEd2kHash(path);
    return hash ? QString::fromLatin1(BinToHexLower(*hash)) : QString();
}
