/*
 * Builds small imitations of DVD, Video CD and Blu-ray folders in scratch space and checks how
 * they are recognised and read. Files are added step by step, and the same drive, reader or parser
 * is asked again after each change. The order of the steps is therefore part of each test, as are
 * the results that an object keeps or loses after a failed call.
 */
#include "platform/base/ByteWriter.h"
#include "support/DiscFixtures.h"
#include "support/Fixtures.h"
#include "support/Printers.h"
#include "util/Disc.h"
#include "util/HdmvClipInfo.h"
#include "util/VobFile.h"

#include <gmock/gmock.h>

#include <QDir>

using testing::ElementsAre;
using testing::FieldsAre;

namespace {

QString DiscFile(const QString& name, ByteSpan contents = {})
{
    // The folder has to exist before the file can be written. Without contents the file is empty,
    // which is enough where just its name counts.
    QDir().mkpath(QFileInfo(ScratchPath(name)).path());
    return ScratchFile(name, contents);
}

/// Each sector is filled with its mark.
Bytes Sectors(std::string_view marks)
{
    Bytes bytes;
    for (const char mark : marks)
        bytes.insert(bytes.end(), CVobFile::kSectorSize, uint8_t(mark));
    return bytes;
}

std::string ReadToEnd(CVobFile& vob)
{
    std::string marks;
    // Reads until Read() fails. One byte stands for its sector, since Sectors() fills each with a
    // single mark.
    for (std::array<uint8_t, CVobFile::kSectorSize> sector; vob.Read(sector);)
        marks += char(sector.back());
    return marks;
}

} // namespace

TEST(Disc, IsKnownByItsFilesInAnyCase)
{
    const Drive drive{"/dev/null", ScratchPath("disc"), true};
    EXPECT_EQ(ClassifyDisc(drive).kind, DiscKind::Other);
    const QString ifo = DiscFile("disc/video_ts/VIDEO_TS.IFO");
    EXPECT_THAT(ClassifyDisc(drive), FieldsAre(DiscKind::Dvd, ElementsAre(ifo)));
    const QString music = DiscFile("disc/MPEGAV/MUSIC01.DAT");
    const QString film = DiscFile("disc/MPEG2/AVSEQ01.MPG");
    // The Video CD files take precedence over the VIDEO_TS.IFO that is still there, and the film
    // is listed before the music although it was made later.
    EXPECT_THAT(ClassifyDisc(drive), FieldsAre(DiscKind::VideoCd, ElementsAre(film, music)));
    EXPECT_THAT(ClassifyDisc(DriveOf(film)), FieldsAre(DiscKind::NotOptical, ElementsAre()));
}

TEST(VobFile, ReadsATitleAcrossItsFiles)
{
    const QString ifo = DiscFile("dvd/VTS_01_0.IFO", AsBytes(std::string_view("DVDVIDEO-VTS")));
    const QString menu = DiscFile("dvd/VTS_01_0.VOB", Sectors("mm"));
    DiscFile("dvd/VTS_01_1.VOB", Sectors("abc"));
    DiscFile("dvd/VTS_01_2.VOB", Sectors("de"));
    // Number 3 is missing, so the title ends after file 2 and "x" is not read.
    DiscFile("dvd/VTS_01_4.VOB", Sectors("x"));

    CVobFile vob;
    ASSERT_TRUE(vob.OpenIFO(ifo));
    // An IFO of the wrong kind is refused, and the title opened before stays open.
    EXPECT_FALSE(vob.OpenIFO(DiscFile("dvd/VIDEO_TS.IFO", AsBytes(std::string_view("DVDVIDEO-VMG")))));
    // The length counts a to e, without the two menu sectors, though the first read below starts
    // with them.
    EXPECT_EQ(vob.GetLength(), 5);
    EXPECT_EQ(ReadToEnd(vob), "mmabcde");
    // Positions are kept within the title, 0 to 4. Position 0 is the first sector after the menu,
    // so the next read gives no "mm".
    EXPECT_EQ(vob.Seek(10'000), 4);
    EXPECT_EQ(vob.Seek(-5), 0);
    EXPECT_EQ(ReadToEnd(vob), "abcde");

    QFile::remove(menu);
    ASSERT_TRUE(vob.OpenIFO(ifo));
    EXPECT_EQ(ReadToEnd(vob), "abcde");
    // Fills the gap with a file that is not a whole number of sectors. Opening now fails, and this
    // time no title is left to seek in.
    DiscFile("dvd/VTS_01_3.VOB", Bytes(5));
    EXPECT_FALSE(vob.OpenIFO(ifo));
    EXPECT_EQ(vob.Seek(3), 0);
}

TEST(Hdmv, TheLongestSoundPlaylistWinsWithAllItsItems)
{
    const QString clip = DiscFile("bd/BDMV/STREAM/00007.m2ts");
    Bytes cut = BluRayPlaylist({"00001", "00002"}, 500);
    // The lists of 500 s must lose: this one is cut short, and number 3 names a clip that is a
    // path. Number 2 then wins with 7 x 10 = 70 s against 60, and the clip it repeats is listed
    // seven times.
    cut.erase(cut.end() - 5, cut.end());
    DiscFile("bd/BDMV/PLAYLIST/1.mpls", BluRayPlaylist({"00001"}, 60));
    DiscFile("bd/BDMV/PLAYLIST/2.MPLS", BluRayPlaylist(std::vector<std::string>(7, "00007"), 10));
    DiscFile("bd/BDMV/PLAYLIST/3.mpls", BluRayPlaylist({"../.."}, 500));
    DiscFile("bd/BDMV/PLAYLIST/4.mpls", cut);

    // The search accepts the disc's folder, BDMV or the playlist folder itself, also with a slash
    // at its end.
    for (const char* folder : {"bd", "bd/BDMV", "bd/BDMV/PLAYLIST/"}) {
        EXPECT_THAT(CHdmvClipInfoFile::FindLongestPlaylist(ScratchPath(folder)).ValueOr({}),
                    FieldsAre(70 * kUnitsPerSecond, QStringList(7, clip)));
    }
    EXPECT_EQ(CHdmvClipInfoFile::ReadPlaylist(ScratchPath("bd/BDMV"), "4.mpls").Code(), VFW_E_INVALID_FILE_FORMAT);
    EXPECT_EQ(CHdmvClipInfoFile::FindLongestPlaylist(ScratchPath("none")).Code(), E_FAIL);
}

TEST(Hdmv, ReadsAnyNumberOfStreams)
{
    QByteArray file = "HDMV0200" + QByteArray::fromHex("00000000 00000010  00000000 00 01  00000000 0100 3d 00");
    for (int i = 0; i < 60; ++i)
        file += QByteArray::fromHex("1100 06 81 61") + "eng.";
    file += QByteArray::fromHex("1200 04 90") + "jpn";

    CHdmvClipInfoFile info;
    ASSERT_EQ(info.ReadInfo(DiscFile("a.clpi", AsBytes(file))), S_OK);
    // 1033 and 1041 are the Windows language identifiers for US English and Japanese.
    EXPECT_THAT(*info.FindStream(0x1100), FieldsAre(0x1100, 0x81, "eng", 1033));
    EXPECT_THAT(*info.FindStream(0x1200), FieldsAre(0x1200, 0x90, "jpn", 1041));
    EXPECT_EQ(info.GetStreamFormatName(info.Streams().back()), "PG");
    // Without its last byte the final stream's language is incomplete, and the whole file is
    // refused.
    EXPECT_EQ(info.ReadInfo(DiscFile("a.clpi", AsBytes(file.chopped(1)))), VFW_E_INVALID_FILE_FORMAT);
    EXPECT_EQ(info.ReadInfo(DiscFile("a.clpi", AsBytes(file.replace("0200", "0300")))), VFW_E_INVALID_FILE_FORMAT);
    // A failed read also discards what the successful one had set.
    EXPECT_FALSE(info.IsReady());
}
