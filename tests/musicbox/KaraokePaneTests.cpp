/*
 * Opens real songs through the karaoke pane and its player, and checks what that does to the song
 * state, the lyrics and the drawn overlay. The players share one song state in the product
 * context, so opening a song in one closes it in the other. Settings are reset before each test,
 * and the pane's own values pass from one pane to the next through the profile.
 */
#include "content/ProductContext.h"
#include "engine/FGManagerKinds.h"
#include "karaoke/SongLyrics.h"
#include "musicbox/KaraokePane.h"
#include "musicbox/KaraokeSongPlayer.h"
#include "platform/stock/StockFilters.h"
#include "settings/Settings.h"
#include "support/Fixtures.h"
#include "support/Process.h"

#include <gmock/gmock.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>

namespace {

class KaraokePane : public testing::Test {
protected:
    void SetUp() override
    {
        // The settings outlive a test, so they are cleared first and the renderer is set on the
        // clean copy. The filters are registered before a test body opens its first song.
        CurrentSettings() = {};
        CurrentSettings().AudioRendererType = kNullUncompressedAudioRendererName.toString();
        RegisterStockFilters();
    }

    /// A song with its lyrics beside it, in a folder of its own.
    static QString SongWithLyrics()
    {
        const QString folder = ScratchPath("songs");
        QDir().mkpath(folder);
        const QString song = folder + "/Moon River.mp3";
        // QFile::copy does not overwrite, so a repeated call within a test keeps the song that is
        // already there. The lyrics share the song's base name and folder, which is how they are
        // found.
        QFile::copy(FfmpegFixture("song.mp3", "-f lavfi -i sine=f=440:d=4 -c:a libmp3lame -b:a 128k"), song);
        ScratchFile("songs/Moon River.lrc", AsBytes(std::string_view("[ti:Moon River]\n[00:00.00]Moon river\n")));
        return song;
    }

    int m_argumentCount = 0;
    // QApplication keeps a reference to the argument count, so the count is declared first and
    // outlives it.
    QApplication m_application{m_argumentCount, nullptr};
    CProductContext product{QStringLiteral("skins\\default\\default.ini"),
                            Profile::InIniFile(ScratchPath("karaoke-pane.ini"))};
};

TEST_F(KaraokePane, ASongOpensWithItsLyricsAndTheSongStateFollowsIt)
{
    myToolRightClientKTV pane;
    std::vector<bool> opened;
    // Connected before the song opens, or the signal would be missed. The list must hold exactly
    // one entry afterwards, so a second signal would fail the test too.
    QObject::connect(&pane.Player(), &CKaraokeSongPlayer::SongOpened,
                     [&](const QString&, bool hasLyrics) { opened.push_back(hasLyrics); });
    ASSERT_TRUE(pane.KtvOpenAudioFile(SongWithLyrics()));
    EXPECT_THAT(opened, testing::ElementsAre(true)) << "its lyrics were found";
    ASSERT_TRUE(CurrentLyrics());
    EXPECT_EQ(CurrentLyrics()->lines.front().text, "Moon river");
    const CKtvSongState& song = *product.Karaoke.song;
    EXPECT_EQ(song.title, "Moon River");
    EXPECT_TRUE(song.songLoaded);
    EXPECT_EQ(song.playState, SongPlayState::Playing);

    // The preview opens the song with its intro card once it has begun; the lyric line is off, to see the card alone.
    product.Karaoke.showLyrics = false;
    const QSize size(product.CameraConfig.width, product.CameraConfig.height);
    Bytes pixels(size_t(size.width()) * size.height() * 4);
    const Frame frame = Frame::Packed(pixels.data(), size);
    EXPECT_TRUE(WaitUntil(
        [&] {
            // Events are handled on each try, since the wait would otherwise hold up this thread's
            // event loop. The pixels are cleared each time, so a byte that is not zero comes from
            // this very frame.
            QCoreApplication::processEvents();
            std::ranges::fill(pixels, 0);
            DrawKaraokeOverlays(product, frame, SteadyTime());
            return std::ranges::any_of(pixels, [](uint8_t byte) { return byte != 0; });
        },
        std::chrono::seconds(3)));
    product.Karaoke.showLyrics = true;

    pane.Shutdown();
    EXPECT_FALSE(song.songLoaded);
    EXPECT_FALSE(CurrentLyrics());
}

TEST_F(KaraokePane, ASongOpenedInAnotherPlayerClosesTheOneBefore)
{
    CKaraokeSongPlayer first;
    CKaraokeSongPlayer second;
    ASSERT_TRUE(first.Open(SongWithLyrics()));
    ASSERT_TRUE(second.Open(SongWithLyrics()));
    EXPECT_FALSE(first.IsOpen()) << "two songs at once";
    EXPECT_TRUE(second.IsOpen());
    EXPECT_TRUE(product.Karaoke.song->songLoaded);
    // The song belongs to the second player by now, so this close must not mark it as unloaded.
    first.Close();
    EXPECT_TRUE(product.Karaoke.song->songLoaded) << "a player that no longer holds the song leaves its state alone";
    ASSERT_TRUE(first.Open(SongWithLyrics()));
    EXPECT_FALSE(second.IsOpen());
    first.Close();
    EXPECT_FALSE(product.Karaoke.song->songLoaded);
}

TEST_F(KaraokePane, AFileThatIsNoSongLeavesNothingPlaying)
{
    myToolRightClientKTV pane;
    EXPECT_FALSE(pane.KtvOpenAudioFile(ScratchFile("not a song.mp3", AsBytes(std::string_view("text")))));
    EXPECT_FALSE(pane.Player().IsOpen());
    EXPECT_FALSE(product.Karaoke.song->songLoaded);
}

TEST_F(KaraokePane, ItsValuesSurviveTheNextStart)
{
    {
        // The scope destroys the first pane before the next is built. Both values are then
        // overwritten by hand, so the second pane can only pass by loading what the first one
        // stored.
        myToolRightClientKTV pane;
        EXPECT_TRUE(product.Karaoke.showLyrics) << "lyrics are on at first";
        pane.findChild<QCheckBox*>()->setChecked(false);
        pane.findChild<QComboBox*>()->setCurrentIndex(2);
    }
    product.Karaoke.showLyrics = true;
    product.Karaoke.song->lyricMode = LyricDisplayMode::PreviewLine;
    myToolRightClientKTV pane;
    EXPECT_FALSE(product.Karaoke.showLyrics);
    EXPECT_EQ(product.Karaoke.song->lyricMode, LyricDisplayMode::TitleStyle2);
}

} // namespace
