/*
 * Tests how lists of downloadable packages are read, how a record becomes a local path and a web
 * address, and which downloads are kept. The helpers build the binary format by hand: Record()
 * makes one entry, and ListFile() compresses a run of them behind a length. The tests can
 * therefore plant damage at a known place. The download test serves fixed bytes from a local
 * server and varies only the size and hash that the record claims.
 */
#include "content/DataFiles.h"
#include "content/ProductContext.h"
#include "effects/ContentPackages.h"
#include "musicbox/BtEngine.h"
#include "platform/base/ByteWriter.h"
#include "support/Fixtures.h"
#include "support/Process.h"
#include "support/ScriptedServer.h"
#include "util/Ed2kHash.h"

#include <gmock/gmock.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <zlib.h>

using testing::ElementsAre;

namespace {

/// One record: state, counter, hash and unused bytes as given, then the size, the name length and the name.
Bytes Record(const std::string& name, int32_t size, std::array<uint8_t, 16> hash = {},
             std::optional<int32_t> nameLength = {})
{
    // The fixed part is 40 bytes: 13 filler bytes, two single bytes, 16 of hash, one zero and two
    // 32-bit numbers. The name and its closing zero follow, so "Snow.swf" makes a record of 49
    // bytes.
    Bytes out(13, 0x11);
    ByteWriter writer(out);
    writer.U8(7);
    writer.U8(9);
    writer.Put(hash);
    writer.U8(0);
    writer.U32LE(uint32_t(size));
    // The length normally counts the closing zero, 9 for "Snow.swf". Passing `nameLength` makes
    // the record claim something else while its bytes stay the same.
    writer.U32LE(uint32_t(nameLength.value_or(int32_t(name.size() + 1))));
    writer.Put(AsBytes(name));
    writer.U8(0);
    return out;
}

QString ListFile(const QString& name, ByteSpan records)
{
    // compressBound gives the worst case, and compress then lowers packedSize to the bytes really
    // used; only those go into the file, after the unpacked length in little-endian order.
    uLongf packedSize = compressBound(uLong(records.size()));
    Bytes packed(packedSize);
    compress(packed.data(), &packedSize, records.data(), uLong(records.size()));
    Bytes file;
    ByteWriter(file).U32LE(uint32_t(records.size()));
    Append(file, std::span(packed).first(packedSize));
    return ScratchFile(name, file);
}

/// Keeps what a download tells it.
class Receiver : public QObject, public IPackageDownloadReceiver {
public:
    // A percentage is unsigned, so -1 cannot be confused with one and marks the start in the same
    // sequence.
    void OnDownloadStarted(const std::shared_ptr<PackageDownload>&) override { told.push_back(-1); }
    void OnDownloadProgress(const std::shared_ptr<PackageDownload>&, uint8_t percent) override
    {
        told.push_back(percent);
    }
    void OnDownloadEnded(const std::shared_ptr<PackageDownload>&, bool stored) override { result = stored; }

    std::vector<int> told;
    // Empty until the download ends, which lets a waiting test tell "not finished" from "finished
    // but not stored".
    std::optional<bool> result;
};

} // namespace

TEST(PackageList, WalksTheRecordsUpToTheFirstThatDoesNotFit)
{
    Bytes records = Record("Snow.swf", 1234);
    const size_t second = records.size();
    Append(records, Record("雪.png", 99));
    Bytes damaged = records;
    // Each damaged list begins with the same two good records. The third then claims a name far
    // past the end, a negative length, or a length of 3 that leaves no room for the zero after
    // "abc".
    Append(damaged, Record("long.png", 5, {}, 4000));
    Bytes negative = records;
    Append(negative, Record("minus.png", 5, {}, -7));
    Bytes unterminated = records;
    Append(unterminated, Record("abc", 5, {}, 3));
    // A sound record behind the damaged one must not be found either: the walk stops and does not
    // look for the next good place.
    Append(unterminated, Record("after.png", 5));
    for (const Bytes* list : {&records, &damaged, &negative, &unterminated})
        EXPECT_THAT(SplitPackageRecords(*list), ElementsAre(0u, second)) << list->size();

    const CProductContext product;
    const std::vector<PackageRecord> loaded = LoadPackageListFile(ListFile("lists/mask.lst", records));
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0].Name(), "Snow.swf");
    EXPECT_EQ(loaded[0].Size(), 1234);
    EXPECT_EQ(loaded[0].State(), PackageState::kOnline);
    // The bytes before the hash are 0x11, 7 and 9, yet the counter must read 0 after loading, so
    // none of them may be passed on.
    EXPECT_EQ(loaded[0].ThumbnailCounter(), 0);
    EXPECT_TRUE(
        LoadPackageListFile(ScratchFile("lists/bad.lst", AsBytes(std::string_view("\x10\0\0\0junk", 8)))).empty());
    // A stream that breaks off before its length is a damaged file, not a shorter list.
    const Bytes whole = FileContents(ListFile("lists/whole.lst", records));
    // A zlib stream ends in a four-byte checksum, so cutting six bytes also removes the last two
    // of the compressed data.
    EXPECT_TRUE(LoadPackageListFile(ScratchFile("lists/cut.lst", ByteSpan(whole).first(whole.size() - 6))).empty());
}

TEST(PackageList, NamesThePackageOnDiskAndOnTheService)
{
    CProductContext product;
    product.Settings.WriteString(kMusicBoxSection, MusicBoxService::kServiceUrl, "http://content.example");
    std::array<uint8_t, 16> hash{};
    for (size_t i = 0; i < hash.size(); ++i)
        hash[i] = uint8_t(0xa0 + i);
    Bytes records = Record("MotionF46.swf", 5432, hash);
    // Names that climb out of the folder, contain either kind of slash, or are empty. All five
    // still load, which makes six records; they are refused only when a path is made.
    for (const char* name : {"../evil.swf", "a/b.swf", "c\\d.swf", "..", ""})
        Append(records, Record(name, 1));
    const std::vector<PackageRecord> loaded = LoadPackageListFile(ListFile("lists/names.lst", records));
    ASSERT_EQ(loaded.size(), 6u);

    QString url;
    const QString path = MakeContentFilePath("mask", loaded[0], url);
    EXPECT_EQ(QFileInfo(path).fileName(), "MotionF46.swf.duv");
    EXPECT_EQ(QFileInfo(path).dir().dirName(), "mask");
    EXPECT_EQ(QFileInfo(MakeLocalEffectPath("slideshow", loaded[0])).dir().dirName(), "slideshow");
    // The three folders are the first three hex digits of the hash, a, 0 and a. The file name is
    // the full hash, the size and the package's own extension, followed by .zip.
    EXPECT_EQ(url, "http://content.example/qdepot/mask/file/a/0/a/a0a1a2a3a4a5a6a7a8a9aaabacadaeaf.5432.swf.zip");
    // An address with escapes of its own keeps them as they stand.
    product.Settings.WriteString(kMusicBoxSection, MusicBoxService::kServiceUrl, "http://content.example/%7Eq%2F");
    EXPECT_EQ(MakeContentUrl("mask", loaded[0], ".jpg"),
              "http://content.example/%7Eq%2F/qdepot/mask/file/a/0/a/a0a1a2a3a4a5a6a7a8a9aaabacadaeaf.5432.swf.jpg");
    // A dot in a folder's name does not count, and of several dots in the file's name only the
    // last does, with its case kept.
    EXPECT_EQ(GetFileExtension("/a.b/name"), "");
    EXPECT_EQ(GetFileExtension("/a/name.Tar.GZ"), ".GZ");
    for (size_t i = 1; i < loaded.size(); ++i) {
        EXPECT_EQ(MakeContentFilePath("mask", loaded[i], url), "") << loaded[i].Name().toStdString();
        // `url` still holds the good address on the first pass, so this also shows that a refused
        // name clears it.
        EXPECT_EQ(url, "");
    }
}

TEST(PackageDownload, KeepsOnlyThePackageOfTheRecordsSizeAndHash)
{
    int argc = 0;
    QCoreApplication application(argc, nullptr);
    const CProductContext product;
    Bytes contents(40'000);
    for (size_t i = 0; i < contents.size(); ++i)
        contents[i] = uint8_t(i * 13);
    const ScriptedServer server(
        FileAnswer(QByteArray(reinterpret_cast<const char*>(contents.data()), qsizetype(contents.size()))));
    const QString source = ScratchFile("source.bin", contents);
    const std::optional<Md4Digest> hash = ComputeEd2kHash(source);
    ASSERT_TRUE(hash);
    std::array<uint8_t, 16> wrongHash = *hash;
    // Flipping a single bit gives a hash that is valid in form but belongs to other contents.
    wrongHash[5] ^= 1;

    struct Case {
        int32_t size;
        std::array<uint8_t, 16> hash;
        bool stored;
    };
    // The server sends the same 40,000 bytes each time; one record matches them, one is a byte too
    // long and one has the altered hash.
    for (const Case& row : {Case{40'000, *hash, true}, Case{40'001, *hash, false}, Case{40'000, wrongHash, false}}) {
        const std::vector<PackageRecord> records =
            LoadPackageListFile(ListFile("lists/one.lst", Record("flake.swf", row.size, row.hash)));
        ASSERT_EQ(records.size(), 1u);
        auto download = std::make_shared<PackageDownload>();
        download->path = ScratchPath("mask/flake.swf.duv");
        // The first case stores the file, so without this the refused cases would find it still
        // there.
        QFile::remove(download->path);
        download->url = server.Url("/flake.zip");
        download->record = records[0];
        Receiver receiver;
        StartEffectDownload(download, &receiver);
        // No event loop is running, so the wait itself has to process events for the receiver to
        // be told. It also keeps the local receiver alive until the download has ended.
        ASSERT_TRUE(WaitUntil([&] {
            QCoreApplication::processEvents();
            return receiver.result.has_value();
        }));
        EXPECT_EQ(*receiver.result, row.stored) << row.size;
        EXPECT_EQ(QFile::exists(download->path), row.stored);
        EXPECT_EQ(receiver.told.front(), -1);
        // Holds for the refused cases too: all bytes arrive before size and hash decide whether
        // they are kept.
        EXPECT_EQ(receiver.told.back(), 100);
        // The next case starts only once the busy count is back at zero, after refused downloads
        // as well as stored ones.
        EXPECT_TRUE(WaitUntil([&] { return product.BusyCount == 0; }));
    }
}
