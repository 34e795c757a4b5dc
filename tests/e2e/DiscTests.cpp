// A disc that dvdauthor and spumux write, played as a user plays it: a blue root menu with two buttons, a red title 1
// and a green title 2 of 12 s and three chapters each (at 0, 4 and 8 s), English sound at 440 Hz and German at 880 Hz,
// and a white caption from 1 to 3 s of each title; as a folder and as an image that xorriso writes.

#include "e2e/InStep.h"
#include "e2e/Player.h"
#include "platform/base/Paths.h"
#include "platform/stock/dvd/DvdTexts.h"
#include "subtitles/vobsub/VobSubFile.h"
#include "support/DiscFixtures.h"
#include "support/Fixtures.h"
#include "support/NullSink.h"
#include "support/Ports.h"
#include "support/Process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <thread>

using namespace std::chrono_literals;

namespace {

constexpr QRgb kMenuColour = qRgb(0x20, 0x30, 0x80);
constexpr QRgb kTitle1Colour = qRgb(0xC0, 0x20, 0x20);
constexpr QRgb kTitle2Colour = qRgb(0x20, 0xC0, 0x20);
constexpr QRgb kCaptionColour = qRgb(255, 255, 255);
/// The highlighted button.
constexpr QRgb kHighlightColour = qRgb(245, 245, 0);
/// The disc's pictures, and the centre of its first button in them.
constexpr QSize kDiscPicture{720, 576};
constexpr QPoint kFirstButton{200, 240};
/// Long enough for the chapters, the caption and a resume to be told apart by the web remote's clock.
constexpr int kTitleSeconds = 12;

/// Where the disc's picture lies in the window: the columns and rows that are mostly of the menu's colour.
QRect PictureBox(const QImage& picture, QRgb colour)
{
    std::vector<int> columns(size_t(picture.width())), rows(size_t(picture.height()));
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (IsNear(picture.pixel(x, y), colour, 30)) {
                ++columns[size_t(x)];
                ++rows[size_t(y)];
            }
    const auto span = [](const std::vector<int>& counts) {
        const int most = *std::ranges::max_element(counts);
        int first = -1;
        int last = -1;
        for (int i = 0; i < int(counts.size()); ++i)
            if (counts[size_t(i)] > most / 2) {
                first = first < 0 ? i : first;
                last = i;
            }
        return std::pair{first, last};
    };
    const auto [left, right] = span(columns);
    const auto [top, bottom] = span(rows);
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

/// How the menu's two buttons look in the window: each "lit" in the highlight's colour, "plain" as its white bar over
/// the menu's blue, or "missing"; the first button first.
std::string ButtonsShown(const QImage& picture, const QRect& box)
{
    const auto inBox = [&](int x, int y, int width, int height) {
        return QRect(box.left() + x * box.width() / kDiscPicture.width(),
                     box.top() + y * box.height() / kDiscPicture.height(), width * box.width() / kDiscPicture.width(),
                     height * box.height() / kDiscPicture.height());
    };
    std::string looks;
    for (const int left : {100, 400}) {
        // Each button's box spans rows 200 to 280, with its bar on the rows 200 to 210.
        const QRect inside = inBox(left + 20, 225, 160, 45);
        const QRect bar = inBox(left + 20, 202, 160, 6);
        const bool lit = ShareNear(picture, inside, kHighlightColour) > 0.5;
        const bool plain =
            ShareNear(picture, inside, kMenuColour) > 0.5 && ShareNear(picture, bar, kCaptionColour) > 0.5;
        looks += std::string(looks.empty() ? "" : " ") + (lit ? "lit" : plain ? "plain" : "missing");
    }
    return looks;
}

/// Whether the seek bar's thumb shows white, as the bar does while it can seek, anywhere along the bar.
bool SeekThumbLit(const PlayerProcess& player)
{
    const QImage picture = player.WindowPicture();
    const QPoint start = MainSeekBarAt(player, 0);
    const QPoint end = MainSeekBarAt(player, 1);
    constexpr int kThumbHalf = 7;
    for (int y = start.y() - 2; y <= start.y() + 2; ++y)
        for (int x = start.x() - kThumbHalf; x <= end.x() + kThumbHalf; ++x)
            if (IsNear(picture.pixel(x, y), qRgb(255, 255, 255), 25))
                return true;
    return false;
}

/// The power of a tone in the left channel over the last half second heard (Goertzel's filter).
double TonePower(const std::vector<int16_t>& heard, double frequency)
{
    const size_t frames = NullSink::kRate / 2;
    const size_t total = heard.size() / NullSink::kChannels;
    if (total < frames)
        return 0;
    const double coefficient = 2 * std::cos(2 * M_PI * frequency / NullSink::kRate);
    double previous = 0;
    double earlier = 0;
    for (size_t i = total - frames; i < total; ++i) {
        const double now = heard[i * NullSink::kChannels] + coefficient * previous - earlier;
        earlier = previous;
        previous = now;
    }
    return previous * previous + earlier * earlier - coefficient * previous * earlier;
}

/// Whether the tone is heard, ten times stronger than the other.
bool Hears(const PlayerProcess& player, double tone, double other)
{
    const std::vector<int16_t> heard = player.Heard();
    return TonePower(heard, tone) > 10 * TonePower(heard, other) && TonePower(heard, tone) > 0;
}

class Disc : public testing::Test {
protected:
    void SetUp() override
    {
        ForgetStoredState();
        QFile ini(UserDataFolder() + "/Melodra.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QString("[Settings]\nEnableWebServer=1\nWebServerPort=%1\nRemember DVD Pos=1\n").arg(port).toUtf8());
    }

    QString Url(const QString& target) const { return QString("http://127.0.0.1:%1%2").arg(port).arg(target); }
    QByteArray Curl(const QString& target) const
    {
        return RunProcess({"curl", "--silent", "--max-time", "20", Url(target)}).output;
    }
    void Command(int id) const { Curl(QString("/command.html?wm_command=%1").arg(id)); }
    /// In milliseconds, as the web remote's status line gives it: the number before the position's clock. The status
    /// text before it may hold commas of its own.
    int Position() const
    {
        static const QRegularExpression kPosition(R"(, (\d+), '\d+:\d\d:\d\d')");
        return kPosition.match(QString::fromUtf8(Curl("/status.html"))).captured(1).toInt();
    }
    /// The title's length, the number after the position's clock.
    int Duration() const
    {
        static const QRegularExpression kDuration(R"('\d+:\d\d:\d\d', (\d+), ')");
        return kDuration.match(QString::fromUtf8(Curl("/status.html"))).captured(1).toInt();
    }
    /// The status line as the web remote gives it.
    QString StatusText() const
    {
        static const QRegularExpression kStatus(R"(^OnStatus\('.*?', '(.*?)', -?\d+, ')");
        return kStatus.match(QString::fromUtf8(Curl("/status.html"))).captured(1);
    }
    bool Shows(QRgb colour, double share = 0.3) const
    {
        return player->WaitForPicture(
            [&](const QImage& picture) { return ShareNear(picture, picture.rect(), colour) > share; });
    }

    /// Starts the disc, plays title 2 for 3 s and closes the player; where the title was left, in milliseconds.
    int LeaveTitle2Playing()
    {
        player.emplace(QStringList{"/dvd", DiscFolder(kTitleSeconds)});
        player->WaitForWindow();
        EXPECT_TRUE(Shows(kMenuColour));
        player->Keys({"alt+Right", "ctrl+alt+space"});
        EXPECT_TRUE(Shows(kTitle2Colour));
        EXPECT_TRUE(WaitUntil([&] { return Position() >= 3000; }, 8s));
        const int left = Position();
        player->Close();
        player.reset();
        return left;
    }

    int port = FreeLocalPort();
    std::optional<PlayerProcess> player;
};

} // namespace

TEST_F(Disc, PlaysItsMenuTitlesChaptersSoundAndSubtitlesByKeysClicksAndTheWebRemote)
{
    player.emplace(QStringList{"/dvd", DiscFolder(kTitleSeconds)});
    player->WaitForWindow();
    ASSERT_TRUE(Shows(kMenuColour)) << "The disc's menu did not show";
    const QRect box = PictureBox(player->WindowPicture(), kMenuColour);
    const auto buttonsShown = [&](const std::set<std::string>& looks) {
        return player->WaitForPicture([&](const QImage& picture) { return looks.contains(ButtonsShown(picture, box)); },
                                      10s);
    };
    EXPECT_TRUE(buttonsShown({"lit plain"})) << ButtonsShown(player->WindowPicture(), box);

    // The second button by the keys, then pressed: title 2.
    player->Keys({"alt+Right"});
    EXPECT_TRUE(buttonsShown({"plain lit"})) << ButtonsShown(player->WindowPicture(), box);
    player->Keys({"ctrl+alt+space"});
    ASSERT_TRUE(Shows(kTitle2Colour)) << "Title 2 did not start";
    // Played a while, so that the stream times run well on before the jumps that follow.
    ASSERT_TRUE(WaitUntil([&] { return Position() >= 2000; }, 8s));
    EXPECT_TRUE(SeekThumbLit(*player));

    // The root menu comes back from the web remote with a button lit and no length to seek in; then a click on the
    // first button starts title 1, whose seek bar is enabled again.
    Command(923);
    ASSERT_TRUE(Shows(kMenuColour)) << "The root menu did not return";
    EXPECT_TRUE(buttonsShown({"lit plain", "plain lit"})) << ButtonsShown(player->WindowPicture(), box);
    EXPECT_TRUE(WaitUntil([&] { return Duration() == 0; }, 5s)) << Position() << " of " << Duration();
    EXPECT_TRUE(StatusText().endsWith(" - Menu")) << StatusText().toStdString();
    EXPECT_FALSE(SeekThumbLit(*player));
    const QPoint button(box.left() + kFirstButton.x() * box.width() / kDiscPicture.width(),
                        box.top() + kFirstButton.y() * box.height() / kDiscPicture.height());
    player->Click(button);
    ASSERT_TRUE(Shows(kTitle1Colour)) << "A click on the first button did not start title 1, at " << button.x() << ", "
                                      << button.y() << " in " << box.x() << ", " << box.y() << ", " << box.width()
                                      << " x " << box.height();
    EXPECT_TRUE(WaitUntil([&] { return SeekThumbLit(*player); }, 5s)) << "The title's seek bar is not enabled";

    // Next chapter lands at the second chapter's start, 4 s into the title, sooner than playing would get there.
    Command(2400);
    ASSERT_TRUE(WaitUntil([&] { return Position() < 1000; }, 5s));
    const auto sent = std::chrono::steady_clock::now();
    Command(921);
    int landed = 0;
    ASSERT_TRUE(WaitUntil([&] { return (landed = Position()) >= 4000; }, 5s));
    EXPECT_LT(std::chrono::steady_clock::now() - sent, 2500ms);
    EXPECT_LT(landed, 5500);

    // English is heard in title 2, then German after the next audio stream is chosen.
    Command(2401);
    ASSERT_TRUE(Shows(kTitle2Colour));
    ASSERT_TRUE(WaitUntil([&] { return Hears(*player, 440, 880); }, 5s));
    Command(962);
    EXPECT_TRUE(WaitUntil([&] { return Hears(*player, 880, 440); }, 9s)) << "at " << Position();

    // The caption of title 1 shows from 1 to 3 s while the subtitles are on; the toggle switches it over.
    const auto captionShown = [&] {
        Command(2400);
        bool shown = false;
        const QRect caption(box.left() + 230 * box.width() / 720, box.top() + 460 * box.height() / 576,
                            240 * box.width() / 720, 40 * box.height() / 576);
        const bool sampled = WaitUntil(
            [&] {
                const int at = Position();
                if (at < 1400 || at > 2600)
                    return false;
                shown = ShareNear(player->WindowPicture(), caption, kCaptionColour) > 0.5;
                return true;
            },
            8s);
        EXPECT_TRUE(sampled) << "Title 1 did not play its second second";
        return shown;
    };
    const bool shownAtFirst = captionShown();
    Command(966);
    const bool after = captionShown();
    EXPECT_NE(shownAtFirst, after) << "The subtitles did not toggle";
    Command(966);
    EXPECT_EQ(captionShown(), shownAtFirst);
}

namespace {

/// A VobSub pair of the window's own, beside the disc's: a box at 100, 350 to 300, 400 for the first minute.
QString OwnCaptions()
{
    return VobSubBox("own captions.idx", QRect(QPoint(100, 350), QPoint(300, 400)), "white", 60);
}

} // namespace

TEST_F(Disc, ASubtitleOfTheWindowsOwnShowsOverTheTitlesAndNotOverTheMenus)
{
    player.emplace(QStringList{"/dvd", DiscFolder(kTitleSeconds), "/sub", OwnCaptions()});
    player->WaitForWindow();
    ASSERT_TRUE(Shows(kMenuColour)) << "The disc's menu did not show";
    const QRect box = PictureBox(player->WindowPicture(), kMenuColour);
    const QRect caption(box.left() + 120 * box.width() / 720, box.top() + 360 * box.height() / 576,
                        160 * box.width() / 720, 30 * box.height() / 576);
    // Where the caption shows, it hides the picture's own colour, whatever the colours that the pair draws it in.
    const auto captionOver = [&](const QImage& picture, QRgb ground) {
        return ShareNear(picture, box, ground) > 0.3 && ShareNear(picture, caption, ground) < 0.2;
    };
    // The menu runs on for a while, its time with it, and never shows the caption.
    const auto shownOverMenu = [&] {
        bool shown = false;
        for (int i = 0; i < 15; ++i) {
            shown = shown || captionOver(player->WindowPicture(), kMenuColour);
            std::this_thread::sleep_for(200ms);
        }
        return shown;
    };
    EXPECT_FALSE(shownOverMenu()) << "The caption shows over the disc's menu";

    player->Keys({"ctrl+alt+space"});
    ASSERT_TRUE(Shows(kTitle1Colour)) << "Title 1 did not start";
    const auto shownOverTitle = [&](const QImage& picture) { return captionOver(picture, kTitle1Colour); };
    EXPECT_TRUE(player->WaitForPicture(shownOverTitle, 10s)) << "The caption does not show over the title";

    // Back in the root menu it goes, and in the title it comes again.
    Command(923);
    ASSERT_TRUE(Shows(kMenuColour)) << "The root menu did not return";
    EXPECT_FALSE(shownOverMenu()) << "The caption shows over the root menu";
    Command(934);
    ASSERT_TRUE(Shows(kTitle1Colour)) << "The title did not resume";
    EXPECT_TRUE(player->WaitForPicture(shownOverTitle, 10s)) << "The caption does not come back with the title";
}

TEST_F(Disc, ResumesTheTitleWhereItWasLeftAfterARestart)
{
    const int left = LeaveTitle2Playing();
    ASSERT_FALSE(HasFailure());

    player.emplace(QStringList{"/dvd", DiscFolder(kTitleSeconds)});
    player->WaitForWindow();
    ASSERT_TRUE(Shows(kTitle2Colour)) << "The disc did not come back to title 2";
    const int resumed = Position();
    EXPECT_NEAR(resumed, left, 2000);
    EXPECT_EQ(Duration(), kTitleSeconds * 1000);
    // And plays on from there at once, rather than once the graph gives up waiting for its sound.
    EXPECT_TRUE(WaitUntil([&] { return Position() >= resumed + 2000; }, 3500ms)) << "still at " << Position();
}

TEST_F(Disc, StartsAtItsMenuAfterARestartWithRememberDvdPosOff)
{
    LeaveTitle2Playing();
    ASSERT_FALSE(HasFailure());

    // The place stays stored; only the setting is turned off.
    QFile ini(UserDataFolder() + "/Melodra.ini");
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(ini.readAll());
    ini.close();
    static const QRegularExpression kStoredPlace(R"(DVD Position 0=[0-9a-f]+)");
    ASSERT_TRUE(kStoredPlace.match(text).hasMatch()) << text.toStdString();
    ASSERT_TRUE(text.contains("Remember DVD Pos=1")) << text.toStdString();
    text.replace("Remember DVD Pos=1", "Remember DVD Pos=0");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ini.write(text.toUtf8());
    ini.close();

    player.emplace(QStringList{"/dvd", DiscFolder(kTitleSeconds)});
    player->WaitForWindow();
    ASSERT_TRUE(Shows(kMenuColour)) << "The disc did not start at its menu";
    // A resume would have left the menu for title 2 by now; the menu holds until a button is pressed.
    EXPECT_FALSE(player->WaitForPicture(
        [](const QImage& picture) { return ShareNear(picture, picture.rect(), kTitle2Colour) > 0.3; }, 4s))
        << "The disc resumed title 2 with Remember DVD Pos off";
    EXPECT_TRUE(Shows(kMenuColour));
}

namespace {

/// The back of the on-screen display's notes.
constexpr QRgb kOsdNoteColour = qRgb(0x00, 0x60, 0xB7);

/// Whether a note of the on-screen display stands at the top left of the picture.
bool ShowsOsdNote(const QImage& picture)
{
    return ShareNear(picture, QRect(0, 0, picture.width() / 2, picture.height() / 2), kOsdNoteColour, 20) > 0.02;
}

class DiscInLanguage : public Disc, public testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        Disc::SetUp();
        QFile ini(UserDataFolder() + "/Melodra.ini");
        ASSERT_TRUE(ini.open(QIODevice::Append));
        ini.write(QString("InterfaceLanguage=%1\n").arg(GetParam()).toUtf8());
    }
    void KeepScreenshot(const QString& name) const
    {
        if (const QByteArray folder = qgetenv("LOOK_SCREENSHOTS"); !folder.isEmpty())
            player->Screenshot().save(QDir(folder).filePath(QString("%1 %2.png").arg(name).arg(GetParam())));
    }
};

} // namespace

TEST_P(DiscInLanguage, TheAudioStepsAreNotedOnTheOnScreenDisplay)
{
    player.emplace(QStringList{"/dvd", DiscFolder(kTitleSeconds)});
    player->WaitForWindow();
    ASSERT_TRUE(Shows(kMenuColour));
    player->Keys({"alt+Right", "ctrl+alt+space"});
    ASSERT_TRUE(Shows(kTitle2Colour)) << "Title 2 did not start";
    ASSERT_TRUE(WaitUntil([&] { return Position() >= 1000; }, 8s));
    ASSERT_FALSE(ShowsOsdNote(player->WindowPicture()));
    Command(962);
    EXPECT_TRUE(player->WaitForPicture(ShowsOsdNote, 5s)) << "no note of the audio stream";
    KeepScreenshot("disc audio step");
    // The note goes after its five seconds, and the step back brings another.
    EXPECT_TRUE(player->WaitForPicture([](const QImage& picture) { return !ShowsOsdNote(picture); }, 10s));
    Command(963);
    EXPECT_TRUE(player->WaitForPicture(ShowsOsdNote, 5s)) << "no note of the step back";
}

INSTANTIATE_TEST_SUITE_P(Languages, DiscInLanguage, testing::Values(0, 13, 14));

TEST_P(DiscInLanguage, ADamagedDiscSaysInTheStatusBarWhatCouldNotBeReadAndPlaysOn)
{
    // The title set's video ends in the middle of the second title.
    const QString cut = ScratchPath("cut disc/VIDEO_TS");
    QDir(cut).removeRecursively();
    QDir().mkpath(cut);
    const QDir whole(DiscFolder(kTitleSeconds));
    for (const QString& file : whole.entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(whole.filePath(file), QDir(cut).filePath(file)));
    QFile vob(QDir(cut).filePath("VTS_01_1.VOB"));
    ASSERT_TRUE(vob.resize(vob.size() * 3 / 4 / 2048 * 2048));

    player.emplace(QStringList{"/dvd", cut});
    player->WaitForWindow();
    ASSERT_TRUE(Shows(kMenuColour)) << "The damaged disc's menu did not show";
    player->Keys({"alt+Right", "ctrl+alt+space"});
    // The reader's own words follow the sentence, in English.
    const QString told = Tr(kDvdReadFailedText, UiLanguage(GetParam())).section("%1", 0, 0);
    EXPECT_TRUE(WaitUntil([&] { return StatusText().contains(told); }, 20s)) << StatusText().toStdString();
    KeepScreenshot("damaged disc");
    // What can be read still plays.
    Command(2400);
    EXPECT_TRUE(Shows(kTitle1Colour)) << "Title 1 of the damaged disc did not play";
}

TEST_P(DiscInLanguage, AnIndexWithALineThatDoesNotReadNamesTheLine)
{
    const QString index = ScratchFile(
        "bad line.idx", AsBytes(std::string_view("# VobSub index file, v7 (do not modify this line!)\nsize: 720x576\n"
                                                 "scale: 90%\n")));
    player.emplace(QStringList{"/dvd", DiscFolder(kTitleSeconds), "/sub", index});
    player->WaitForWindow();
    const QString told =
        Tr(CVobSubFile::kBadIndexLineText, UiLanguage(GetParam())).arg("bad line.idx", "3", "scale: 90%");
    EXPECT_TRUE(WaitUntil([&] { return StatusText().contains(told); }, 20s)) << StatusText().toStdString();
    KeepScreenshot("bad index line");
}

TEST_F(Disc, PlaysAnImageOfTheFolder)
{
    player.emplace(QStringList{"/dvd", DiscImage(kTitleSeconds)});
    player->WaitForWindow();
    ASSERT_TRUE(Shows(kMenuColour)) << "The image's menu did not show";
    player->Keys({"ctrl+alt+space"});
    EXPECT_TRUE(Shows(kTitle1Colour));
}

namespace {

/// An image that xorriso writes of a folder without a VIDEO_TS.
QString DataImage()
{
    return Fixture("data-image.iso", R"(
        mkdir -p files && echo "no disc here" > files/readme.txt
        xorriso -as mkisofs -V MELODRA_DATA -o "$OUT" files 2>/dev/null)");
}

/// Types a path into the Open dialog and opens it.
void OpenThroughOpenFile(const PlayerProcess& player, const QString& path)
{
    player.Keys({"ctrl+o"});
    ASSERT_TRUE(WaitUntil([&] { return !player.VisibleWindow("^Open$").isEmpty(); }, 10s))
        << "The Open dialog did not show";
    RunProcess({"xdotool", "type", "--delay", "10", path});
    RunProcess({"xdotool", "key", "Return"});
}

} // namespace

TEST_F(Disc, AnImageOpensAsTheDiscFromADropAndFromOpenFile)
{
    const QString image = DiscImage(kTitleSeconds);
    player.emplace();
    player->WaitForWindow();
    ASSERT_TRUE(DropOntoPlayer(*player, image)) << "The player did not take the dropped image";
    ASSERT_TRUE(Shows(kMenuColour)) << "The dropped image's menu did not show";
    player->Keys({"ctrl+alt+space"});
    EXPECT_TRUE(Shows(kTitle1Colour)) << "The dropped image's first button did not start title 1";

    Command(803);
    ASSERT_TRUE(player->WaitForPicture([](const QImage& picture) {
        return ShareNear(picture, picture.rect(), kTitle1Colour) < 0.05;
    })) << "The disc did not close";
    OpenThroughOpenFile(*player, image);
    EXPECT_TRUE(Shows(kMenuColour)) << "The image opened through Open File showed no menu";

    // An image without a VIDEO_TS goes to the navigator too, which says that it finds no disc there.
    OpenThroughOpenFile(*player, DataImage());
    EXPECT_TRUE(player->WaitUntilSaid("Cannot find DVD directory")) << player->Said().join('\n').toStdString();

    // One whose name does not say what it is, too: the open looks into it, rather than failing on to the images
    // that the list still holds.
    const QString unnamed = ScratchPath("disc-image.img");
    QFile::remove(unnamed);
    ASSERT_TRUE(QFile::copy(image, unnamed));
    player.reset();
    player.emplace(QStringList{unnamed});
    player->WaitForWindow();
    EXPECT_TRUE(Shows(kMenuColour)) << "The image named .img showed no menu";
    EXPECT_TRUE(WaitUntil([&] { return StatusText().endsWith(" - Menu"); }, 10s))
        << "The image named .img did not play as the disc: " << StatusText().toStdString();
    EXPECT_FALSE(player->Said().join('\n').contains("Cannot render")) << player->Said().join('\n').toStdString();
}
