// The intro card of a song with a long title on a mixed picture of 1280 x 720, as a viewer sees it: the film's frame
// recorded off the screen together with the song's sound, so that each picture is dated in the song's own time.

#include "content/VCamConfig.h"
#include "e2e/Languages.h"
#include "e2e/Player.h"
#include "e2e/WindowPlaces.h"
#include "musicbox/KaraokePane.h"
#include "platform/base/KeyStore.h"
#include "platform/base/Paths.h"
#include "support/Fixtures.h"
#include "support/TracedWidgets.h"

#include <QFile>

#include <cstring>

#include <gmock/gmock.h>

#include <thread>

using namespace std::chrono_literals;

namespace {

constexpr QRgb kDimFilm = qRgb(24, 40, 96);
/// Grey levels of the recording (ffmpeg's, 16 to 235): the dim film lies near 52, the card's white edges far above.
constexpr int kInk = 110;
/// The song is silent but for a beep at this second, which dates the recorded pictures in the song's time.
constexpr double kBeepSecond = 9;
constexpr double kSongSeconds = 20;
constexpr auto kRecording = 11s;

// The card of a long title is its whole text in one outline, on a curve or a globe. From the middle of the intro on
// each form stands whole in the frame: the curve has straightened and shrinks about the frame's middle, the globe
// rises within the frame or rolls across it. Before the middle the curve is stretched past the edges and the globe
// rises from below, by design. The pictures judged start a little after the middle: a picture stays on the screen
// for a frame of the preview, 40 ms, and may come a few milliseconds before or after its sound.
constexpr double kJudgedFrom = 5.1;
constexpr double kJudgedUntil = 9.5;
/// Until then the card spans most of the frame; the picture kept to be looked at is the one nearest this second.
constexpr double kWideUntil = 6, kKeptSecond = 5.5;
/// Nearly five seconds at the grab's 50 pictures a second; a busy machine grabs fewer, and the card fades at the end.
constexpr int kFewestJudged = 40;
/// The other form of the curve scrolls the text along it, in from the right and out to the left: it stands whole at
/// no time. It is known by its text at the frame's left edge throughout this second, where every other form has
/// drawn in from the edges.
constexpr double kScrollingFrom = 6.5, kScrollingUntil = 7.5;
/// Each opening draws the card's form anew, the scrolling one a time in four.
constexpr int kMostOpenings = 8;

/// The pixels of the window that show the dim film, in the window's left part where the picture lies. The scaling's
/// soft border round them is the black bars' and the film's blend, which is not near the film.
QRect FilmFrame(const QImage& window)
{
    QRect frame;
    for (int y = 0; y < window.height(); ++y)
        for (int x = 0; x < window.width() * 3 / 4; ++x)
            if (IsNear(window.pixel(x, y), kDimFilm, 6))
                frame |= QRect(x, y, 1, 1);
    return frame;
}

/// One recorded picture of the film's frame, at the song's time at which it was seen, and where the card's ink lies
/// in it.
struct SeenCard {
    double songTime = 0;
    QByteArrayView picture;
    QRect ink;
};

/// Whether the ink reaches an edge of the frame: the card runs past it there.
bool Cut(const SeenCard& card, QSize frame)
{
    return !card.ink.isEmpty() && (card.ink.left() == 0 || card.ink.top() == 0 ||
                                   card.ink.right() == frame.width() - 1 || card.ink.bottom() == frame.height() - 1);
}

QRect FindInk(QByteArrayView picture, QSize size)
{
    QRect ink;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            if (uint8_t(picture[qsizetype(y) * size.width() + x]) > kInk)
                ink |= QRect(x, y, 1, 1);
    return ink;
}

/// The recorded pictures, dated by the song's beep; empty when the recording did not hear it.
std::vector<SeenCard> SeenCards(const PlayerProcess::PictureAndSound& recorded)
{
    std::vector<SeenCard> seen;
    const std::vector<double> beeps = recorded.LoudStarts(1);
    if (beeps.empty())
        return seen;
    const qsizetype bytes = qsizetype(recorded.size.width()) * recorded.size.height();
    const qsizetype count = std::min(recorded.frames.size() / bytes, qsizetype(recorded.frameTimes.size()));
    for (qsizetype i = 0; i < count; ++i) {
        SeenCard card;
        card.songTime = kBeepSecond + recorded.frameTimes[size_t(i)] - beeps.front();
        card.picture = QByteArrayView(recorded.frames).sliced(i * bytes, bytes);
        card.ink = FindInk(card.picture, recorded.size);
        seen.push_back(card);
    }
    return seen;
}

bool Scrolls(const std::vector<SeenCard>& seen)
{
    int atLeft = 0, inked = 0;
    for (const SeenCard& card : seen)
        if (card.songTime >= kScrollingFrom && card.songTime <= kScrollingUntil && !card.ink.isEmpty()) {
            ++inked;
            atLeft += card.ink.left() == 0;
        }
    return inked > 0 && atLeft * 2 > inked;
}

void SavePicture(const SeenCard& card, QSize size, const QString& path)
{
    QImage image(size, QImage::Format_Grayscale8);
    for (int y = 0; y < size.height(); ++y)
        std::memcpy(image.scanLine(y), card.picture.data() + qsizetype(y) * size.width(), size_t(size.width()));
    image.save(path);
}

QString LongTitleSong()
{
    const QString song = FfmpegFixture(
        "long title song.wav",
        QString("-f lavfi -i \"aevalsrc=0.5*sin(2*PI*1000*t)*between(t\\,%1\\,%2):s=44100:d=%3\" -ac 2 -c:a pcm_s16le")
            .arg(kBeepSecond)
            .arg(kBeepSecond + 0.3)
            .arg(kSongSeconds));
    // The card shows the lyrics' title and singer; their only line comes long after the card.
    const QByteArray lyrics = "[ti:My First Song In The Evening Light]\n[ar:Somebody]\n[00:16.00]Late line\n";
    QFile file(song.chopped(4) + ".lrc");
    if (!file.open(QIODevice::WriteOnly) || file.write(lyrics) != lyrics.size())
        throw std::runtime_error("Cannot write the lyrics");
    return song;
}

class IntroCard : public testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        ForgetStoredState();
        // The mixed picture at its largest, as the options store it.
        const VCamConfig wide{.width = 1280, .height = 720};
        Bytes stored(sizeof(wide));
        std::memcpy(stored.data(), &wide, sizeof(wide));
        ASSERT_TRUE(
            Succeeded(KeyStore(UserDataFolder() + "/Melodra.keys").Set(CameraSettingsKey(), "Configs", stored)));
        // A singer's name puts the program's own label for the singer on the card, in the interface language.
        QFile ini(UserDataFolder() + "/Melodra.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QString("[Settings]\nInterfaceLanguage=%1\n%2=Jo\n")
                      .arg(GetParam())
                      .arg(KtvSettings::kSingerName)
                      .toUtf8());
        ini.close();
        m_tracePath = ScratchPath("intro widgets " + LanguageName(GetParam()) + ".txt");
        QFile::remove(m_tracePath);
        m_savedTrace = qgetenv("MELODRA_WIDGET_TRACE");
        qputenv("MELODRA_WIDGET_TRACE", m_tracePath.toUtf8());
    }

    void TearDown() override { qputenv("MELODRA_WIDGET_TRACE", m_savedTrace); }

    /// Opens the song through the pane's "Open Song...", which plays it at once; false when its dialog did not come
    /// or go.
    bool OpenSong(const PlayerProcess& player, const QString& song) const
    {
        const QString title = "^" + Tr(kKtvOpenSongText, UiLanguage(GetParam())).remove(QStringLiteral("..."));
        bool shown = false;
        // A busy machine can show the pane after the click on its button, which is then lost: it is clicked again.
        for (int attempt = 0; attempt < 3 && !shown; ++attempt) {
            const auto button = ReadTracedWidgets(m_tracePath).Named(QStringLiteral("ktvOpenSong"));
            if (!button.empty())
                ClickOnScreen(button.front().rect.center());
            shown = WaitUntil([&] { return !player.VisibleWindows(title).isEmpty(); }, 10s);
        }
        if (!shown)
            return false;
        std::this_thread::sleep_for(300ms);
        OutputOf({"xdotool", "type", "--delay", "10", song});
        OutputOf({"xdotool", "key", "Return"});
        return WaitUntil([&] { return player.VisibleWindows(title).isEmpty(); });
    }

    /// Keeps a picture in the folder that LOOK_SCREENSHOTS names, to be looked at.
    void Keep(const SeenCard& card, QSize size, const QString& what) const
    {
        if (const QString keep = qEnvironmentVariable("LOOK_SCREENSHOTS"); !keep.isEmpty())
            SavePicture(card, size, QString("%1/intro card %2 %3.png").arg(keep, LanguageName(GetParam()), what));
    }

    QString m_tracePath;
    QByteArray m_savedTrace;
};

} // namespace

TEST_P(IntroCard, ALongTitleStandsWholeInAWideFrameFromTheMiddleOfTheIntro)
{
    const QString film =
        FfmpegFixture("dim wide film.mkv",
                      QString("-f lavfi -i color=c=0x%1:s=640x360:r=25:d=120 -f lavfi -i anullsrc=r=48000:cl=stereo "
                              "-t 120 -c:v libx264 -pix_fmt yuv420p -c:a aac")
                          .arg(kDimFilm & 0xFFFFFF, 6, 16, QChar('0')));
    const QString song = LongTitleSong();
    PlayerProcess player({film});
    player.WaitForWindow();
    ASSERT_TRUE(player.WaitForPicture(ShowsColour(kDimFilm, 6))) << "the film did not show";
    const QRect frame = FilmFrame(player.WindowPicture());
    // The film fills the mixed picture, which keeps its shape on the screen.
    ASSERT_NEAR(double(frame.width()) / frame.height(), 16.0 / 9, 0.03)
        << "the film shows in " << frame.width() << " x " << frame.height();
    player.Click(kKtvGroup);
    std::this_thread::sleep_for(1s);
    player.Click(kKtvItem);
    std::this_thread::sleep_for(1s);

    std::vector<SeenCard> seen;
    PlayerProcess::PictureAndSound recorded;
    for (int opening = 1; opening <= kMostOpenings; ++opening) {
        ASSERT_TRUE(OpenSong(player, song)) << "the song's dialog did not come or go";
        recorded = player.RecordPictureAndSound(frame.translated(player.WindowRect().topLeft()), kRecording);
        seen = SeenCards(recorded);
        ASSERT_FALSE(seen.empty()) << "the song's beep was not heard";
        ASSERT_LT(seen.front().songTime, kJudgedFrom) << "the recording began late";
        if (!Scrolls(seen))
            break;
        RecordProperty("ScrollingOpenings", opening);
        ASSERT_LT(opening, kMostOpenings) << "every opening drew the scrolling line";
    }

    const QSize size = recorded.size;
    int judged = 0, cut = 0, narrow = 0;
    const SeenCard* middle = nullptr;
    for (const SeenCard& card : seen) {
        if (card.songTime < kJudgedFrom || card.songTime > kJudgedUntil || card.ink.isEmpty())
            continue;
        ++judged;
        if (!middle || std::abs(card.songTime - kKeptSecond) < std::abs(middle->songTime - kKeptSecond))
            middle = &card;
        // Whole, the card spans most of the frame for a while; a card laid out for a smaller frame would not.
        if (card.songTime < kWideUntil && card.ink.width() <= size.width() / 2 && narrow++ == 0)
            ADD_FAILURE() << "at " << card.songTime << " s the card is " << card.ink.width() << " of " << size.width()
                          << " pixels wide";
        if (Cut(card, size) && cut++ == 0) {
            ADD_FAILURE() << "at " << card.songTime << " s the card runs past the frame's edge: its ink covers "
                          << card.ink.x() << ", " << card.ink.y() << ", " << card.ink.width() << " x "
                          << card.ink.height() << " of " << size.width() << " x " << size.height();
            Keep(card, size, QStringLiteral("cut"));
        }
    }
    EXPECT_EQ(cut, 0) << "pictures of the card cut, of " << judged;
    EXPECT_GT(judged, kFewestJudged) << "too few pictures of the card";
    if (middle)
        Keep(*middle, size, QStringLiteral("whole"));
    EXPECT_EQ(player.Close().exitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(Languages, IntroCard, testing::Values(0, 13, 14), LanguageTestName);
