/*
 * Runs the real program with files on its command line and judges it by two things: the colour in
 * its window and the text of the playlist file in the user data folder. Films of one plain colour
 * each let the picture tell which item plays. The playlist file is the state that players share,
 * whether they run one after another or side by side, so tests wait for a picture, a sound, a
 * stored name or the program's end before they rely on its text. Expected entries are matched with
 * their numbers and line ends, which fixes the order of items too.
 */
#include "e2e/Player.h"
#include "platform/base/Paths.h"
#include "support/Fixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gmock/gmock.h>

using testing::HasSubstr;

namespace {

/// Ten seconds of one colour.
QString Film(const QString& name, QRgb colour)
{
    // The mask drops the alpha byte that qRgb sets, and the padding keeps six digits: kRed becomes
    // 0xc81e1e. With alpha left in, eight digits would reach ffmpeg and be read as another colour.
    return FfmpegFixture(name, QString("-f lavfi -i color=c=0x%1:s=320x240:r=25 -t 10 -c:v libx264 -pix_fmt yuv420p")
                                   .arg(colour & 0xFFFFFF, 6, 16, QChar('0')));
}

bool Shows(const QImage& picture, QRgb colour)
{
    // In a 320 by 240 picture this is 160 by 80 pixels at (40, 60), away from the controls under
    // the film and the bar at its right.
    const QRect left(picture.width() / 8, picture.height() / 4, picture.width() / 2, picture.height() / 3);
    return ShareNear(picture, left, colour) > 0.9;
}

std::string StoredPlaylist()
{
    // A file that cannot be opened reads as an empty string, so a caller can poll before the first
    // write.
    QFile file(UserDataFolder() + "/Playlist/default.orvpl");
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

// Any two of these differ by at least 120 in some channel, far beyond the default tolerance of 40,
// so no film passes for another.
constexpr QRgb kRed = qRgb(200, 30, 30);
constexpr QRgb kBlue = qRgb(30, 60, 200);
constexpr QRgb kGreen = qRgb(30, 180, 60);

/// What the program stores is read back, so each test starts with nothing stored.
class Playlist : public testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so this runs before the test starts a player.
    Playlist() { ForgetStoredState(); }
};

} // namespace

TEST_F(Playlist, SurvivesAKillAndARestart)
{
    const QString red = Film("red.mp4", kRed);
    const QString blue = Film("blue.mp4", kBlue);
    {
        PlayerProcess player({red, blue});
        player.WaitForWindow();
        // Each file is an item, and the last one added plays.
        EXPECT_TRUE(player.WaitForPicture([](const QImage& picture) { return Shows(picture, kBlue); }));
        // The player ends here with SIGKILL.
    }
    // Read after the kill, so whatever stands here was written while the program ran and not on an
    // orderly exit.
    const std::string stored = StoredPlaylist();
    // With the header in the pattern, red must be the very first item.
    EXPECT_THAT(stored, HasSubstr("ORVPLAYLIST\r\n1,type,0\r\n1,filename," + red.toStdString() + "\r\n"));
    EXPECT_THAT(stored, HasSubstr("2,type,0\r\n2,filename," + blue.toStdString() + "\r\n"));

    PlayerProcess player({red});
    player.WaitForWindow();
    // A file that is listed already is not added again; it becomes the current item.
    EXPECT_TRUE(player.WaitForPicture([](const QImage& picture) { return Shows(picture, kRed); }));
    EXPECT_EQ(player.Close().exitCode, 0);
    // Equal byte for byte: a second entry for red would have added an item 3.
    EXPECT_EQ(StoredPlaylist(), stored);
}

TEST_F(Playlist, APlayerBesideAnotherKeepsWhatThatOneAdded)
{
    const QString red = Film("red.mp4", kRed);
    const QString blue = Film("blue.mp4", kBlue);
    const QString green = Film("green.mp4", kGreen);
    const auto stored = [](const QString& name) {
        // Polled, because another process writes the file in its own time.
        return WaitUntil([&] { return StoredPlaylist().find(name.toStdString()) != std::string::npos; });
    };
    PlayerProcess first({red});
    first.WaitForWindow();
    // These waits fix the numbering checked below: red is stored before the second player starts,
    // and blue before green is handed over.
    ASSERT_TRUE(stored(red));
    // A player of its own beside the first one adds its file to the shared list.
    ChildProcess beside({"Melodra", "/new", blue});
    ASSERT_TRUE(stored(blue)) << beside.Errors().constData();
    // A later start hands its file to the first player, which has not seen the other one's.
    EXPECT_EQ(ChildProcess({"Melodra", green}).Finish().exitCode, 0);
    ASSERT_TRUE(stored(green));
    // One unbroken string shows that the first player took in blue before it added green. Had it
    // written only the items it knew, blue would be gone and green would be item 2.
    EXPECT_THAT(StoredPlaylist(),
                HasSubstr("1,filename," + red.toStdString() + "\r\n2,type,0\r\n2,filename," + blue.toStdString() +
                          "\r\n3,type,0\r\n3,filename," + green.toStdString() + "\r\n"));
    EXPECT_EQ(first.Close().exitCode, 0);
}

TEST_F(Playlist, ADamagedListIsReplaced)
{
    // The data folder was just emptied and no player has run yet, so the test makes the subfolder
    // itself.
    QDir().mkpath(UserDataFolder() + "/Playlist");
    QFile damaged(UserDataFolder() + "/Playlist/default.orvpl");
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(QByteArray("ORVPLAYLIST\r\n1,type,0\r\n1,filename,\xff\xfe\x00\x01garbage\r\n9,type") +
                  QByteArray(5000, '\x07'));
    // Closing flushes the bytes to disk before the player starts and reads them.
    damaged.close();

    const QString red = Film("red.mp4", kRed);
    PlayerProcess player({red});
    player.WaitForWindow();
    EXPECT_TRUE(player.WaitForPicture([](const QImage& picture) { return Shows(picture, kRed); }));
    EXPECT_EQ(player.Close().exitCode, 0);
    // The new file is expected as item 2, behind the item 1 that the damaged text began.
    EXPECT_THAT(StoredPlaylist(), HasSubstr("2,filename," + red.toStdString() + "\r\n"));
}

TEST_F(Playlist, AFileThatFailsIsMarkedAndTheNextOnePlays)
{
    const QString red = Film("red.mp4", kRed);
    // Ten bytes are the text without its terminating zero.
    const QString broken = ScratchFile("broken.mp4", ByteSpan(reinterpret_cast<const uint8_t*>("not a film"), 10));
    // The last file given is tried first, so red can show only when the player moves on from the
    // failure by itself.
    PlayerProcess player({red, broken});
    player.WaitForWindow();
    EXPECT_TRUE(player.WaitUntilSaid("Cannot render the file (no splitter takes its data)"));
    EXPECT_TRUE(player.WaitForPicture([](const QImage& picture) { return Shows(picture, kRed); }));
}

TEST_F(Playlist, NamesGivenFromTheWorkingFolderAreStoredWhole)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString film = folder.filePath("film.mp4");
    const QString subtitle = folder.filePath("other.srt");
    const QString dub = folder.filePath("dub DELAY 500ms.mp3");
    ASSERT_TRUE(QFile::copy(Film("red.mp4", kRed), film));
    ASSERT_TRUE(QFile::copy(FfmpegFixture("dub.mp3", "-f lavfi -i sine=f=440:d=3 -c:a libmp3lame"), dub));
    QFile text(subtitle);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("1\r\n00:00:00,500 --> 00:00:05,000\r\nOther subtitle\r\n");
    text.close();

    // The program is started from the folder, with the names as a user types them there.
    const QString before = QDir::currentPath();
    // A child process inherits the working folder, which is what gives the bare names below their
    // meaning.
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    {
        PlayerProcess player({"film.mp4", "/sub", "other.srt", "/dubdelay", "dub DELAY 500ms.mp3"});
        // The running program keeps its own working folder, so this process can go back at once.
        QDir::setCurrent(before);
        player.WaitForWindow();
        EXPECT_TRUE(player.WaitForPicture([](const QImage& picture) { return Shows(picture, kRed); }));
        EXPECT_EQ(player.Close().exitCode, 0);
    }
    const std::string stored = StoredPlaylist();
    // Film and dub both stand as filename under number 1: the dub is a second file of the same
    // item, not an item 2.
    EXPECT_THAT(stored, HasSubstr("1,filename," + film.toStdString() + "\r\n1,filename," + dub.toStdString() +
                                  "\r\n1,subtitle," + subtitle.toStdString() + "\r\n"));
}

TEST_F(Playlist, ADiscImageOnTheCommandLineListsAndPlaysItsAudioTracks)
{
    // Three tracks of five seconds of a tone, the middle one data, under a sheet with CD-Text; and the same tracks as
    // a file each, as rippers write them.
    const QString bin = Fixture("tones.bin", "ffmpeg -v error -f lavfi -i sine=frequency=440:d=15 -ac 2 -ar 44100 "
                                             "-f s16le \"$OUT\"");
    const QString folder = ScratchPath("disc");
    QDir().mkpath(folder);
    QFile::copy(bin, folder + "/tones.bin");
    QFile tones(bin);
    ASSERT_TRUE(tones.open(QIODevice::ReadOnly));
    const QByteArray samples = tones.readAll();
    // 15 s of 16-bit stereo at 44100 Hz are 2,646,000 bytes, so a third is 882,000 bytes: 5 s, or
    // 375 whole sectors of 2352 bytes.
    const qsizetype third = samples.size() / 3;
    for (int i = 0; i < 3; ++i) {
        QFile track(folder + QString("/%1.raw").arg(i + 1));
        ASSERT_TRUE(track.open(QIODevice::WriteOnly));
        track.write(samples.mid(i * third, third));
    }
    // In the first sheet the INDEX times are offsets into the one file, at its thirds; in the
    // second each track starts at zero in its own file.
    const std::pair<const char*, const char*> sheets[] = {
        {"tones.cue", "TITLE \"Tones\"\nFILE \"tones.bin\" BINARY\n  TRACK 01 AUDIO\n    TITLE \"Low\"\n"
                      "    INDEX 01 00:00:00\n  TRACK 02 MODE1/2352\n    INDEX 01 00:05:00\n  TRACK 03 AUDIO\n"
                      "    TITLE \"High\"\n    INDEX 01 00:10:00\n"},
        {"ripped.cue", "TITLE \"Tones\"\nFILE \"1.raw\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                       "FILE \"2.raw\" BINARY\n  TRACK 02 MODE1/2352\n    INDEX 01 00:00:00\nFILE \"3.raw\" BINARY\n"
                       "  TRACK 03 AUDIO\n    TITLE \"High\"\n    INDEX 01 00:00:00\n"},
    };
    for (const auto& [name, text] : sheets) {
        SCOPED_TRACE(name);
        const QString cue = folder + "/" + name;
        QFile sheet(cue);
        ASSERT_TRUE(sheet.open(QIODevice::WriteOnly));
        sheet.write(text);
        sheet.close();
        // The fixture empties the data once per test, not per sheet. With the first sheet's two
        // items left, the second sheet's tracks could not be items 1 and 2.
        QFile::remove(UserDataFolder() + "/Playlist/default.orvpl");

        PlayerProcess player({cue});
        player.WaitForWindow();
        // The image's first audio track plays, and its tracks take the image's place in the playlist.
        EXPECT_TRUE(WaitUntil([&] { return player.LoudnessOfLast(400) > 1000; }, std::chrono::seconds(15)));
        player.Screenshot().save(ScratchPath(QString(name) + ".png"));
        // The variable's value is a path prefix: /tmp/shot gives /tmp/shot.tones.cue.png.
        if (const QByteArray kept = qgetenv("MELODRA_KEEP_SCREENSHOT"); !kept.isEmpty())
            player.Screenshot().save(QString::fromLocal8Bit(kept) + "." + name + ".png");
        const std::string stored = StoredPlaylist();
        EXPECT_THAT(stored, HasSubstr("1,filename," + cue.toStdString() + "/track01.cda\r\n"));
        // Items count on without a gap while track names keep the disc's numbers, so item 2 is
        // track03.
        EXPECT_THAT(stored, HasSubstr("2,filename," + cue.toStdString() + "/track03.cda\r\n"));
        EXPECT_THAT(stored, testing::Not(HasSubstr("track02")));
    }
}
