// A disc that dvdauthor and spumux write, played as a user plays it: a blue root menu with two buttons, a red title 1
// and a green title 2 of 12 s and three chapters each (at 0, 4 and 8 s), English sound at 440 Hz and German at 880 Hz,
// and a white caption from 1 to 3 s of each title; as a folder and as an image that xorriso writes.

#include "e2e/Player.h"
#include "platform/base/Paths.h"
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

QString DiscFolder()
{
    const QString ifo = Fixture("disc/dvd/VIDEO_TS/VIDEO_TS.IFO", R"(
set -e
mkdir -p disc && cd disc
convert -size 720x576 xc:transparent -fill white -draw "rectangle 100,200 300,210" \
    -draw "rectangle 400,200 600,210" PNG32:normal.png
convert -size 720x576 xc:transparent -fill yellow -draw "rectangle 100,200 300,280" \
    -draw "rectangle 400,200 600,280" PNG32:highlight.png
convert -size 720x576 xc:transparent -fill red -draw "rectangle 100,200 300,280" \
    -draw "rectangle 400,200 600,280" PNG32:select.png
convert -size 300x60 xc:transparent -fill white -draw "rectangle 0,0 299,59" PNG32:caption.png
cat > menu.xml <<X
<subpictures format="PAL"><stream><spu start="00:00:00.00" force="yes" image="normal.png"
  highlight="highlight.png" select="select.png">
<button name="b1" x0="100" y0="200" x1="300" y1="280" right="b2" down="b2"/>
<button name="b2" x0="400" y0="200" x1="600" y1="280" left="b1" up="b1"/>
</spu></stream></subpictures>
X
cat > captions.xml <<X
<subpictures format="PAL"><stream><spu start="00:00:01.00" end="00:00:03.00" image="caption.png"
  xoffset="200" yoffset="450"/></stream></subpictures>
X
ffmpeg -v error -f lavfi -i color=c=0x203080:s=720x576:r=25:d=1 -f lavfi -i anullsrc=r=48000:cl=stereo -t 1 \
    -target pal-dvd menu.mpg
spumux menu.xml < menu.mpg > menu_spu.mpg 2>/dev/null
for t in 1 2; do
  colour=$([ $t = 1 ] && echo 0xC02020 || echo 0x20C020)
  ffmpeg -v error -f lavfi -i color=c=$colour:s=720x576:r=25:d=12 -f lavfi -i sine=f=440:r=48000:d=12 \
      -f lavfi -i sine=f=880:r=48000:d=12 -map 0 -map 1 -map 2 -target pal-dvd -b:v 1M -c:a ac3 -b:a 128k -ac 2 \
      title$t.mpg
  spumux captions.xml < title$t.mpg > title${t}_spu.mpg 2>/dev/null
done
cat > disc.xml <<X
<dvdauthor dest="dvd">
 <vmgm>
  <fpc>jump vmgm menu 1;</fpc>
  <menus>
   <video format="pal"/>
   <pgc entry="title">
    <vob file="menu_spu.mpg" pause="inf"/>
    <button name="b1">jump title 1;</button>
    <button name="b2">jump title 2;</button>
   </pgc>
  </menus>
 </vmgm>
 <titleset>
  <titles>
   <video format="pal"/>
   <audio lang="en"/>
   <audio lang="de"/>
   <subpicture lang="en"/>
   <pgc><vob file="title1_spu.mpg" chapters="0,4,8"/><post>call vmgm menu 1;</post></pgc>
   <pgc><vob file="title2_spu.mpg" chapters="0,4,8"/><post>call vmgm menu 1;</post></pgc>
  </titles>
 </titleset>
</dvdauthor>
X
VIDEO_FORMAT=PAL dvdauthor -x disc.xml 2>/dev/null
mkdir -p image/AUDIO_TS && cp -r dvd/VIDEO_TS image/
xorriso -as mkisofs -V MELODRA_TEST -o disc.iso image 2>/dev/null
)");
    return QFileInfo(ifo).dir().path();
}

QString DiscImage()
{
    return QDir(DiscFolder()).absoluteFilePath("../../disc.iso");
}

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
    bool Shows(QRgb colour, double share = 0.3) const
    {
        return player->WaitForPicture(
            [&](const QImage& picture) { return ShareNear(picture, picture.rect(), colour) > share; });
    }

    int port = FreeLocalPort();
    std::optional<PlayerProcess> player;
};

} // namespace

TEST_F(Disc, PlaysItsMenuTitlesChaptersSoundAndSubtitlesByKeysClicksAndTheWebRemote)
{
    player.emplace(QStringList{"/dvd", DiscFolder()});
    player->WaitForWindow();
    ASSERT_TRUE(Shows(kMenuColour)) << "The disc's menu did not show";
    const QRect box = PictureBox(player->WindowPicture(), kMenuColour);

    // The second button by the keys, then pressed: title 2.
    player->Keys({"alt+Right", "ctrl+alt+space"});
    ASSERT_TRUE(Shows(kTitle2Colour)) << "Title 2 did not start";

    // The root menu comes back from the web remote, and a click on the first button starts title 1.
    Command(923);
    ASSERT_TRUE(Shows(kMenuColour)) << "The root menu did not return";
    const QPoint button(box.left() + kFirstButton.x() * box.width() / kDiscPicture.width(),
                        box.top() + kFirstButton.y() * box.height() / kDiscPicture.height());
    player->Click(button);
    ASSERT_TRUE(Shows(kTitle1Colour)) << "A click on the first button did not start title 1, at " << button.x() << ", "
                                      << button.y() << " in " << box.x() << ", " << box.y() << ", " << box.width()
                                      << " x " << box.height();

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

TEST_F(Disc, ResumesTheTitleWhereItWasLeftAfterARestart)
{
    player.emplace(QStringList{"/dvd", DiscFolder()});
    player->WaitForWindow();
    ASSERT_TRUE(Shows(kMenuColour));
    player->Keys({"alt+Right", "ctrl+alt+space"});
    ASSERT_TRUE(Shows(kTitle2Colour));
    ASSERT_TRUE(WaitUntil([&] { return Position() >= 3000; }, 8s));
    const int left = Position();
    player->Close();
    player.reset();

    player.emplace(QStringList{"/dvd", DiscFolder()});
    player->WaitForWindow();
    ASSERT_TRUE(Shows(kTitle2Colour)) << "The disc did not come back to title 2";
    EXPECT_NEAR(Position(), left, 2000);
}

TEST_F(Disc, PlaysAnImageOfTheFolder)
{
    player.emplace(QStringList{"/dvd", DiscImage()});
    player->WaitForWindow();
    ASSERT_TRUE(Shows(kMenuColour)) << "The image's menu did not show";
    player->Keys({"ctrl+alt+space"});
    EXPECT_TRUE(Shows(kTitle1Colour));
}
