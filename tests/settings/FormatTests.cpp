/*
 * Checks which engine a path or address is given to, how extension lists are filtered and stored,
 * and how the container of a file is told. CMediaFormats holds the categories with their
 * extensions and the RTSP handler, and both go through Save and Load. SniffMediaContainer looks at
 * the content first and falls back on the extension.
 */
#include "platform/base/Profile.h"
#include "settings/MediaContainer.h"
#include "settings/MediaFormats.h"
#include "support/Fixtures.h"
#include "support/Printers.h"

#include <gtest/gtest.h>

using namespace std::string_view_literals;

TEST(MediaFormats, ChoosesTheEngine)
{
    using enum PlaybackEngine;
    // For a local file the extension decides, without regard to case or outer blanks, and a dot in
    // a folder name does not count. For RTSP the flag lets the rm and mov extensions come before
    // the handler, while avi stays with the handler.
    const struct {
        QString path;
        bool extensionFirst;
        PlaybackEngine engine;
    } cases[] = {
        {" /films/Intro.SWF ", true, ShockWave}, {"/films/a.mov", false, QuickTime},
        {"/films.rm/a", true, DirectShow},       {"/films/a.unknown", true, DirectShow},
        {"rtsp://host/a.rm", true, RealMedia},   {"rtsp://host/a.MOV", true, QuickTime},
        {"rtsp://host/a.rm", false, ShockWave},  {"RTSP://host/live", true, ShockWave},
        {"rtsp://host/a.avi", true, ShockWave},
    };
    CMediaFormats formats;
    for (const auto& expected : cases) {
        formats.SetRtspHandler({ShockWave, expected.extensionFirst});
        EXPECT_EQ(formats.GetEngine(expected.path), expected.engine) << qPrintable(expected.path);
    }
}

TEST(MediaFormats, AnswersForExtensionsAndDialogs)
{
    const CMediaFormats formats;
    EXPECT_TRUE(formats.FindExt(".MP3", true));
    EXPECT_TRUE(formats.FindExt("avi"));
    EXPECT_FALSE(formats.FindExt(".avi", true));
    EXPECT_FALSE(formats.FindExt(".."));

    const auto all = formats.GetFilter();
    ASSERT_EQ(all.size(), 40u);
    EXPECT_TRUE(all.front().mask.startsWith("*.wmv;*.wmp;*.wm;*.asf;*.wma;"));
    // The DVD category is number 6 in the store test but 7 here, since one entry stands before the
    // categories.
    EXPECT_EQ(all[7].NameFilter(), "DVD file (*.vob *.ifo)");
    EXPECT_EQ(all.back().NameFilter(), "All files (*)");

    const auto audio = formats.GetAudioFilter();
    EXPECT_EQ(audio.size(), 17u);
    // The semicolon belongs to the search: without it a longer extension such as ram would match
    // too.
    EXPECT_FALSE(audio.front().mask.contains("*.ra;"));
}

TEST(MediaFormats, ChangesSurviveEitherStore)
{
    constexpr size_t kDvd = 6;
    constexpr size_t kMpeg4 = 18;
    for (Profile profile : {Profile::InKeyStore(), Profile::InIniFile(ScratchPath("Melodra.ini"))}) {
        CMediaFormats saved;
        // The "\2" at the end of the list names its engine, here QuickTime for mp4. The empty DVD
        // list has to come back empty as well, not be taken for a missing value and replaced by
        // the defaults.
        saved.Categories()[kMpeg4].SetExts(" .MP4  m4v \\2");
        saved.Categories()[kDvd].SetExts("");
        saved.SetRtspHandler({PlaybackEngine::DirectShow, false});
        ASSERT_EQ(saved.Save(profile), S_OK);
        EXPECT_EQ(profile.ReadString("FileFormats", "Real Media file"), "rm ram rpm rmm \\1");

        CMediaFormats loaded;
        loaded.Load(profile);
        EXPECT_EQ(loaded.GetEngine("a.mp4"), PlaybackEngine::QuickTime);
        EXPECT_EQ(loaded.GetEngine("rtsp://host/a.rm"), PlaybackEngine::DirectShow);
        EXPECT_FALSE(loaded.FindExt("3gp"));
        EXPECT_FALSE(loaded.FindExt("vob"));

        loaded.Categories()[kMpeg4].RestoreDefaultExts();
        EXPECT_EQ(loaded.Categories()[kMpeg4].GetExtsWithPeriod(true), ".mp4 .m4v .hdmov .3gp .3gpp \\2");
    }
}

TEST(MediaContainer, ContentWinsOverTheExtension)
{
    using enum MediaContainerKind;
    const std::pair<QString, MediaContainerKind> muxers[] = {
        {"asf", Asf},       {"avi", Avi}, {"wav", Wave}, {"matroska", Matroska}, {"mp4", Mp4},
        {"mov", QuickTime}, {"ogg", Ogg}, {"flv", Flv},  {"rm", RealMedia},      {"mpeg", MpegTransportStream},
    };
    // The .ts name contradicts the content, which wins except in the mpeg row: that program stream
    // gets the kind its name implies.
    for (const auto& [muxer, kind] : muxers) {
        const QString path = FfmpegFixture(muxer + ".ts", "-f lavfi -i sine=d=0.1 -f " + muxer);
        EXPECT_EQ(SniffMediaContainer(path), kind) << qPrintable(muxer);
    }
}

TEST(MediaContainer, TheExtensionDecidesWhenTheContentSaysNothing)
{
    using enum MediaContainerKind;
    // The Ogg signature counts in the 17-byte file but not in the 16-byte one. The box header
    // claims 256 bytes in an 18-byte file and is passed over. The sv suffix keeps the leading zero
    // bytes, at which a plain literal would end at once.
    const struct {
        QString name;
        std::string_view contents;
        MediaContainerKind kind;
    } cases[] = {
        {"sixteen.avi", "OggS............", Avi},          {"seventeen.avi", "OggS.............", Ogg},
        {"long-box.flv", "\0\0\1\0ftypisom......"sv, Flv}, {"cursor.wav", "RIFF....ACON......", Wave},
        {"track.dat", "RIFF....CDXA......", Cdxa},         {"notes.txt", "nothing that plays", Unknown},
    };
    for (const auto& expected : cases) {
        const QString path = ScratchFile(expected.name, AsBytes(expected.contents));
        EXPECT_EQ(SniffMediaContainer(path), expected.kind) << qPrintable(expected.name);
    }
    EXPECT_EQ(SniffMediaContainer("/missing/film.VOB"), MpegProgramStream);
}
