/*
 * Exercises file-backed content code against real files, real tools and a real local connection
 * instead of mocks. Packages are encrypted by openssl and tagged songs are made by ffmpeg, so the
 * readers are compared with independent implementations. State reaches the code from outside its
 * arguments: through the key store, the registered memory files, the busy count and an environment
 * variable. A test therefore sets such state before the call that depends on it, and checks
 * results after a worker has been joined.
 */
#include "content/ContentDownload.h"
#include "content/DataFiles.h"
#include "content/Desktop.h"
#include "content/MediaTags.h"
#include "content/MemoryFile.h"
#include "content/Packages.h"
#include "content/ProductContext.h"
#include "content/RecordingGuard.h"
#include "support/Fixtures.h"
#include "support/Process.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>

#include <numeric>

namespace {

TEST(ProductContext, BringsTheStoredCameraFormatWithinItsLimits)
{
    // Pairs of stored and loaded settings. Out-of-range values are pulled to the nearest limit, so
    // 2000 becomes 1280, 40 becomes 60 and 120 becomes 50. A rate of 0.5, a rate that is not a
    // number or a width of 0 discards the whole record for the defaults.
    const std::pair<VCamConfig, VCamConfig> cases[] = {{{7, 2000, 40, 120}, {7, 1280, 60, 50}},
                                                       {{0, 640, 480, 0.5f}, {}},
                                                       {{0, 640, 480, std::nanf("")}, {}},
                                                       {{0, 0, 480, 30}, {}}};
    for (const auto& [stored, expected] : cases) {
        KeyStore::Current().Set(CameraSettingsKey(), "Configs", ToBytes(BytesOf(stored)));
        EXPECT_EQ(CProductContext().CameraConfig, expected);
    }
}

TEST(ProductContext, KeepsTheColourAdjustment)
{
    CProductContext().SetColourAdjust(MakeColorRef(255, 132, 163));
    EXPECT_EQ(CProductContext().Effects.colourAdjust, MakeColorRef(255, 132, 163));
}

TEST(Packages, BothFormsOpenWhenOpenSslHasScrambledTheirWholeBlocks)
{
    // Has to equal the word that the shell script below hashes into its key.
    Profile::InKeyStore().WriteString(kSettingsSection, "ContentPassString", "sesame");
    const CProductContext context;
    for (const int size : {5000, 21}) {
        Bytes plain(size);
        std::iota(plain.begin(), plain.end(), 0);
        // Only whole 8-byte blocks within the first 1024 bytes are encrypted. For 5000 bytes that
        // is 1024; for 21 it is 16, and the last 5 bytes stay plain.
        const int scrambled = std::min(size / 8 * 8, 1024);
        const QString script = "head -c %1 %3 | openssl enc -des-ecb -provider legacy -provider default -nopad "
                               "-K $(printf sesame | sha256sum | cut -c-16); tail -c +%2 %3";
        const QByteArray package =
            OutputOf({"sh", "-c", script.arg(scrambled).arg(scrambled + 1).arg(Quoted(ScratchFile("plain", plain)))});
        EXPECT_EQ(ReadPackage(ScratchFile("snow.png.DUV", AsBytes(package))).ValueOr({}), plain);
        // The second form is recognised by three leading bytes instead of by its extension.
        const QString marked = ScratchFile("snow.png", AsBytes("duv" + package));
        EXPECT_TRUE(IsDuvPackage(marked));
        EXPECT_EQ(ReadPackage(marked).ValueOr({}), plain);
    }
    EXPECT_EQ(ReadPackage(ScratchPath("plain")).Code(), VFW_E_INVALID_FILE_FORMAT);
}

TEST(MemoryFile, IsServedWhileItIsRegistered)
{
    auto file = *CMemoryFile::Register("/mask/snow.png", MakeFileFromBytes({1, 2, 3}));
    EXPECT_FALSE(CMemoryFile::Register("/mask/snow.png", MakeFileFromBytes({4})));
    EXPECT_EQ(GetFileSize64("/mask/snow.png"), 3);
    EXPECT_FALSE(FileExists("/mask/SNOW.png"));

    const auto opened = *OpenFileForReading("/mask/snow.png");
    // Dropping the registration removes the path at once, but a reader opened earlier keeps the
    // contents alive.
    file = nullptr;
    EXPECT_FALSE(FileExists("/mask/snow.png"));
    EXPECT_EQ(opened->Size(), 3);
}

TEST(RecordingGuard, LooksEveryTenSecondsHoweverOftenItIsAsked)
{
    const QString path = ScratchFile("take.AVI", {});
    RecordingGuard guard;
    EXPECT_FALSE(guard.MustStopRecording(path, 0));
    ASSERT_TRUE(QFile::resize(path, 2'000'000'001));
    // The file is already too large here, but the last look was 9 seconds ago, so the old answer
    // stands.
    EXPECT_FALSE(guard.MustStopRecording(path, 9 * kUnitsPerSecond));
    EXPECT_TRUE(guard.MustStopRecording(path, 10 * kUnitsPerSecond));

    ASSERT_TRUE(QFile::rename(path, path + ".wmv"));
    // A new guard has no earlier look to fall back on, so this answer is about the renamed file
    // itself.
    EXPECT_FALSE(RecordingGuard().MustStopRecording(path + ".wmv"));
}

TEST(MediaTags, TitleAndAuthorOfMp3WmaOggAndFlac)
{
    for (const QString name : {"tagged.mp3", "tagged.wma", "tagged.ogg", "tagged.flac"}) {
        const QString path = FfmpegFixture(name, "-f lavfi -i sine=d=0.5 -metadata title=月亮 -metadata artist=Zoé");
        EXPECT_EQ(ReadWmTagAttribute(path, "Title"), "月亮");
        EXPECT_EQ(ReadWmTagAttribute(path, "Author"), "Zoé");
        EXPECT_TRUE(HasReadableTags(path)) << name.toStdString();
    }
    EXPECT_FALSE(HasReadableTags("song.wav"));
    EXPECT_EQ(ReadWmTagAttribute(ScratchPath("none.mp3"), "Title"), "");
}

TEST(ContentDownload, StoresOnlyAFileOfTheExpectedSize)
{
    int argc = 0;
    const QCoreApplication application(argc, nullptr);
    const CProductContext context;
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const QUrl source(QString("http://127.0.0.1:%1/snow").arg(server.serverPort()));

    // The body is 4 bytes long. The matching size comes last, so no stored file is there yet when
    // the two mismatches are checked.
    for (const uint32_t expected : {3, 5, 4}) {
        const QString target = ScratchPath("mask/snow.duv");
        // Declared before the thread, so that it outlives it if an assertion leaves the loop
        // early.
        QString stored;
        std::jthread download =
            ContentDownloadThread({source, target, expected, [&](const QString& path) { stored = path; }});
        // The count is already raised when the call returns, before the server has answered.
        EXPECT_EQ(context.BusyCount, 1);
        ASSERT_TRUE(server.waitForNewConnection(30'000));
        QTcpSocket* client = server.nextPendingConnection();
        client->waitForReadyRead();
        client->write("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nsnow");
        client->waitForBytesWritten();
        download.join();

        EXPECT_EQ(context.BusyCount, 0);
        EXPECT_EQ(stored, expected == 4 ? target : QString());
        EXPECT_EQ(GetFileSize64(target), expected == 4 ? 4 : 0);
    }
}

TEST(Desktop, TrashesIntoADataFolderThatDidNotExistYet)
{
    const QString data = ScratchPath("new account/data");
    const QByteArray kept = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", data.toUtf8());
    const QString file = ScratchFile("to trash/song.flv", {});

    EXPECT_EQ(DeleteFileToRecycleBin(file), S_OK);
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(QFileInfo::exists(data + "/Trash/files/song.flv"));
    EXPECT_EQ(DeleteFileToRecycleBin(file), STG_E_FILENOTFOUND);
    // A variable that was unset comes back empty, which the XDG rules treat the same way.
    qputenv("XDG_DATA_HOME", kept);
}

} // namespace
