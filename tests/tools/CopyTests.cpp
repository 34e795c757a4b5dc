// graph-probe's `copy`: the graph of File > Save As.

#include "support/Fixtures.h"
#include "support/Process.h"
#include "support/ScriptedServer.h"

#include <gmock/gmock.h>

#include "platform/base/Paths.h"
#include <QDir>
#include <QRandomGenerator>

#include <sys/stat.h>
#include <thread>

namespace {

QByteArray Noise(qsizetype size)
{
    QByteArray bytes(size, '\0');
    QRandomGenerator generator(26);
    for (char& byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

} // namespace

TEST(Copy, AFileAndAnHttpAddressAreCopiedByteForByte)
{
    // Larger than a block, and not a multiple of one.
    const QByteArray contents = Noise(1'000'000 + 123);
    const QString source = ScratchFile("source.bin", AsBytes(contents));
    const ScriptedServer server(FileAnswer(contents));
    for (const QString& from : {source, server.Url("/film.bin")}) {
        const QString target = ScratchPath("copy.bin");
        const ProcessResult result = RunProcess({"graph-probe", from, "copy", target});
        ASSERT_EQ(result.exitCode, 0) << result.errors.toStdString();
        EXPECT_EQ(RunProcess({"cmp", source, target}).exitCode, 0) << from.toStdString();
    }
}

TEST(Copy, WaitsForADownloadThatHasNotFinished)
{
    const QByteArray contents = Noise(400'000);
    // Half at once, the rest a second later: the copy must not end with what had arrived when it caught up.
    const ScriptedServer server([&](int client, const QByteArray&) {
        ScriptedServer::Send(client, "HTTP/1.0 200 OK\r\nContent-Length: " + QByteArray::number(contents.size()) +
                                         "\r\n\r\n" + contents.left(200'000));
        std::this_thread::sleep_for(std::chrono::seconds(1));
        ScriptedServer::Send(client, contents.mid(200'000));
    });
    const QString target = ScratchPath("downloaded.bin");
    ASSERT_EQ(RunProcess({"graph-probe", server.Url("/slow.bin"), "copy", target}).exitCode, 0);
    EXPECT_EQ(FileContents(target), ToBytes(AsBytes(contents)));
}

TEST(Copy, WaitsForADownloadOfUnknownLengthToEnd)
{
    const QByteArray contents = Noise(400'000);
    // Without a length the server ends the file by hanging up, a second after the first half, which comes a while
    // after the header.
    const ScriptedServer server([&](int client, const QByteArray&) {
        ScriptedServer::Send(client, "HTTP/1.0 200 OK\r\n\r\n");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ScriptedServer::Send(client, contents.left(200'000));
        std::this_thread::sleep_for(std::chrono::seconds(1));
        ScriptedServer::Send(client, contents.mid(200'000));
    });
    const QString target = ScratchPath("unknown-length.bin");
    ASSERT_EQ(RunProcess({"graph-probe", server.Url("/live.bin"), "copy", target}).exitCode, 0);
    EXPECT_EQ(FileContents(target), ToBytes(AsBytes(contents)));
}

TEST(Copy, FailsWhenTheDownloadBreaksOff)
{
    const QByteArray contents = Noise(400'000);
    // Half of what the length promises, then a reset: the copy ends in a failure, not in a wait for ever.
    const ScriptedServer server([&](int client, const QByteArray&) {
        ScriptedServer::Send(client, "HTTP/1.0 200 OK\r\nContent-Length: " + QByteArray::number(contents.size()) +
                                         "\r\n\r\n" + contents.left(200'000));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ScriptedServer::Reset(client);
    });
    const QString target = ScratchPath("broken-off.bin");
    const ProcessResult result =
        RunProcess({"timeout", "30", BinaryFolder() + "/graph-probe", server.Url("/cut.bin"), "copy", target});
    EXPECT_EQ(result.exitCode, 1) << result.errors.toStdString();
}

TEST(Copy, FailsIntoAnUnwritableFolderOrWhenAWriteFailsPartWay)
{
    const QString source = ScratchFile("large.bin", AsBytes(Noise(3'000'000)));
    QString locked = ScratchPath("locked");
    QDir().mkpath(locked);
    chmod(QFile::encodeName(locked).constData(), 0500);
    // The superuser writes into any folder of a file system that takes files.
    if (access(QFile::encodeName(locked).constData(), W_OK) == 0)
        locked = "/sys";
    EXPECT_EQ(RunProcess({"graph-probe", source, "copy", locked + "/copy.bin"}).exitCode, 1);

    // A file size limit of 1 MB, with the signal that would kill the writer ignored, fails the write after 1 MB.
    const QString target = ScratchPath("cut.bin");
    const ProcessResult cut = RunProcess({"sh", "-c", "trap '' XFSZ; ulimit -f 1024; exec \"$0\" \"$1\" copy \"$2\"",
                                          BinaryFolder() + "/graph-probe", source, target});
    EXPECT_EQ(cut.exitCode, 1);
    EXPECT_THAT(cut.errors.toStdString(), testing::HasSubstr("copying failed"));
}

TEST(Copy, RefusesToCopyAFileOntoItself)
{
    const QByteArray contents = Noise(100'000);
    const QString source = ScratchFile("self.bin", AsBytes(contents));
    const QString otherSpelling = QFileInfo(source).absolutePath() + "/./../" +
                                  QFileInfo(QFileInfo(source).absolutePath()).fileName() + "/self.bin";
    EXPECT_EQ(RunProcess({"graph-probe", source, "copy", otherSpelling}).exitCode, 1);
    EXPECT_EQ(FileContents(source), ToBytes(AsBytes(contents)));
}
