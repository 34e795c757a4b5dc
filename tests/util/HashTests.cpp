/*
 * Checks MD4 and ed2k hashes against the rhash program and Base64 against Qt, on generated bytes.
 * Where ed2k deliberately differs from rhash, the expected value is put together from rhash's
 * plain MD4 digests instead.
 */
#include "platform/base/File.h"
#include "support/Fixtures.h"
#include "support/Printers.h"
#include "support/Process.h"
#include "util/Base64.h"
#include "util/Ed2kHash.h"

#include <gmock/gmock.h>

#include <random>

namespace {

constexpr size_t kChunk = 9'728'000;

Bytes Noise(size_t size)
{
    Bytes bytes(size);
    // The generator starts anew with the same seed in each call, so shorter noise is a prefix of
    // longer noise.
    std::ranges::generate(bytes, [random = std::minstd_rand()]() mutable { return uint8_t(random()); });
    return bytes;
}

QString Rhash(const QString& format, ByteSpan contents)
{
    return OutputOf({"rhash", "--printf=" + format, ScratchFile("judged", contents)});
}

} // namespace

TEST(Md4, EqualsRhashAroundTheBlockSizeAndInPieces)
{
    // Padding adds at least one byte and an 8-byte length: 55 bytes still fit one block of 64,
    // while 56 need a second.
    for (const size_t size : {0, 3, 55, 56, 63, 64, 65, 1000}) {
        const Bytes data = Noise(size);
        Md4Context context = Md4Init();
        Md4Update(context, ByteSpan(data).first(size / 3));
        Md4Update(context, ByteSpan(data).subspan(size / 3));
        EXPECT_EQ(Md4Final(context), ComputeMd4(data));
        EXPECT_EQ(QString(BinToHexLower(ComputeMd4(data))), Rhash("%x{md4}", data)) << size;
    }
}

TEST(Ed2k, EqualsRhashButHasNoEmptyLastChunk)
{
    const Bytes data = Noise(2 * kChunk);
    const auto ours = [&](size_t size) { return ComputeEd2kHashHex(ScratchFile("song", {data.data(), size})); };
    for (const size_t size : {size_t(1), kChunk + 1})
        EXPECT_EQ(ours(size), Rhash("%x{ed2k}", {data.data(), size}));

    const QString first = Rhash("%x{md4}", {data.data(), kChunk});
    const QString second = Rhash("%x{md4}", {data.data() + kChunk, kChunk});
    EXPECT_EQ(ours(kChunk), first);
    // Two full chunks give the MD4 of their two raw digests, 32 bytes, with no digest of an empty
    // third chunk.
    EXPECT_EQ(ours(2 * kChunk), Rhash("%x{md4}", AsBytes(QByteArray::fromHex((first + second).toLatin1()))));
    EXPECT_EQ(ours(0), "");
}

TEST(Ed2k, GivesNothingAfterAReadError)
{
    struct FailingFile : ReadableFile {
        // One byte more than a chunk forces a read beyond position 0, and that read fails.
        int64_t Size() const override { return kChunk + 1; }
        Result<size_t> ReadAt(int64_t position, MutableByteSpan buffer) const override
        {
            return position == 0 ? Result<size_t>(buffer.size()) : Failure{STG_E_READFAULT};
        }
    };
    EXPECT_FALSE(ComputeEd2kHash(FailingFile()));
}

TEST(Base64, EqualsQtsAndForgivesSpacingAndPadding)
{
    for (const size_t size : {0, 1, 2, 3, 100, 200}) {
        const Bytes data = Noise(size);
        EXPECT_EQ(Base64Encode(data), ToByteArray(data).toBase64());
        EXPECT_EQ(Base64Decode(Base64Encode(data).toStdString()), data);
    }
    // Unpadded text and line breaks are accepted; a single left-over character holds just 6 bits
    // and yields no byte.
    for (const auto& [text, plain] : {std::pair{"YQ", "a"}, {"YW Jj\r\nYWI", "abcab"}, {"Y", ""}, {"YWJjY", "abc"}})
        EXPECT_EQ(AsText(Base64Decode(text)), plain);
}
