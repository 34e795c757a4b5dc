// The VMR-7, VMR-9 and EVR presenters in the real program: what the pane shows, grabbed from the screen, against
// ffmpeg's own pictures and the resizers' formulas.
#include "e2e/Player.h"
#include "platform/base/Paths.h"
#include "support/Fixtures.h"
#include "support/Ports.h"
#include "support/XServer.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;

/// A still test picture as an uncompressed RGB film of 20 seconds, with silence.
QString RgbFilm()
{
    const QString still = FfmpegFixture("presenter still.png", "-f lavfi -i testsrc2=s=160x120:r=25 -frames:v 1");
    return FfmpegFixture("presenter rgb.avi", "-loop 1 -i \"" + still +
                                                  "\" -f lavfi -i anullsrc=r=48000:cl=stereo -t 20 -c:v rawvideo "
                                                  "-pix_fmt bgr24 -c:a pcm_s16le");
}

/// An uncompressed film of 10 seconds whose every channel is its frame's number, 0 to 249, with silence.
QString CountingFilm()
{
    return FfmpegFixture("presenter counting.avi",
                         "-f lavfi -i color=c=black:s=160x120:r=25:d=10 -f lavfi -i anullsrc=r=48000:cl=stereo -t 10 "
                         "-vf format=gbrp,geq=r=N:g=N:b=N -c:v rawvideo -pix_fmt bgr24 -c:a pcm_s16le");
}

/// What ffmpeg makes of the film's first picture, through `filter`, as 24-bit RGB.
QImage FfmpegPicture(const QString& film, const QString& filter, QSize size)
{
    QStringList command{"ffmpeg", "-v", "error", "-i", film, "-frames:v", "1"};
    if (!filter.isEmpty())
        command << "-vf" << filter;
    command << "-f"
            << "rawvideo"
            << "-pix_fmt"
            << "rgb24"
            << "-";
    const QByteArray bytes = RunProcess(command).output;
    if (bytes.size() != size.width() * size.height() * 3)
        return {};
    return QImage(reinterpret_cast<const uchar*>(bytes.constData()), size.width(), size.height(), size.width() * 3,
                  QImage::Format_RGB888)
        .copy();
}

/// The screen as x11grab takes it.
QImage GrabScreen(QSize screen)
{
    // Without the pointer, which may stand over the picture.
    const QByteArray bytes = RunProcess(QStringList{"ffmpeg", "-v", "error", "-draw_mouse", "0"} +
                                        ScreenGrabInput(QRect(QPoint(), screen), 25) +
                                        QStringList{"-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"})
                                 .output;
    if (bytes.size() != screen.width() * screen.height() * 3)
        return {};
    return QImage(reinterpret_cast<const uchar*>(bytes.constData()), screen.width(), screen.height(),
                  screen.width() * 3, QImage::Format_RGB888)
        .copy();
}

/// Where `part` lies in `whole` with at most `tolerance` in any channel of any pixel; empty when nowhere.
std::optional<QPoint> Find(const QImage& whole, const QImage& part, int tolerance)
{
    const auto near = [&](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
               std::abs(qBlue(a) - qBlue(b)) <= tolerance;
    };
    const QPoint probe(part.width() / 3, part.height() / 2);
    for (int y = 0; y + part.height() <= whole.height(); ++y) {
        for (int x = 0; x + part.width() <= whole.width(); ++x) {
            if (!near(whole.pixel(x, y), part.pixel(0, 0)) ||
                !near(whole.pixel(x + probe.x(), y + probe.y()), part.pixel(probe)))
                continue;
            bool all = true;
            for (int py = 0; py < part.height() && all; ++py)
                for (int px = 0; px < part.width() && all; ++px)
                    all = near(whole.pixel(x + px, y + py), part.pixel(px, py));
            if (all)
                return QPoint(x, y);
        }
    }
    return std::nullopt;
}

/// Keys' cubic weight of a tap at distance `d`, or the linear one without `a`.
double Weight(std::optional<double> a, double d)
{
    d = std::abs(d);
    if (!a)
        return d < 1 ? 1 - d : 0;
    if (d < 1)
        return (*a + 2) * d * d * d - (*a + 3) * d * d + 1;
    if (d < 2)
        return *a * d * d * d - 5 * *a * d * d + 8 * *a * d - 4 * *a;
    return 0;
}

/// `picture` doubled along one axis, pixel centres on pixel centres and edges repeated, rounded to bytes.
QImage DoubleAlong(const QImage& picture, bool across, std::optional<double> a)
{
    const QSize size =
        across ? QSize(2 * picture.width(), picture.height()) : QSize(picture.width(), 2 * picture.height());
    QImage doubled(size, QImage::Format_RGB888);
    const int length = across ? picture.width() : picture.height();
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const double at = ((across ? x : y) + 0.5) / 2 - 0.5;
            const int base = int(std::floor(at));
            std::array<double, 3> sum{};
            for (int tap = base - 1; tap <= base + 2; ++tap) {
                const int i = std::clamp(tap, 0, length - 1);
                const QRgb pixel = across ? picture.pixel(i, y) : picture.pixel(x, i);
                const double weight = Weight(a, tap - at);
                sum[0] += weight * qRed(pixel);
                sum[1] += weight * qGreen(pixel);
                sum[2] += weight * qBlue(pixel);
            }
            const auto byte = [](double value) { return int(std::clamp(std::lround(value), 0L, 255L)); };
            doubled.setPixel(x, y, qRgb(byte(sum[0]), byte(sum[1]), byte(sum[2])));
        }
    }
    return doubled;
}

/// Whether the white words of a subtitle stand in the middle of the pane, where neither the on-screen display nor the
/// status line draws anything white.
bool ShowsWordsInThePane(const QImage& window)
{
    const QRect middle(window.width() / 20, window.height() / 4, window.width() * 6 / 10, window.height() * 55 / 100);
    return ShareNear(window, middle, qRgb(255, 255, 255), 30) > 0.001;
}

/// The player with the presenter of the renderer setting (6 the VMR-9, 11 the EVR) and its web remote, showing `film`.
class VideoPresenter : public testing::TestWithParam<int> {
protected:
    void Start(const QString& film, const QString& settings = {})
    {
        ForgetStoredState();
        QFile ini(UserDataFolder() + "/Melodra.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QString("[Settings]\nDSVidRen=%3\nAPSurfaceUsage=2\nEnableWebServer=1\nWebServerPort=%1\n%2")
                      .arg(port)
                      .arg(settings)
                      .arg(GetParam())
                      .toUtf8());
        ini.close();
        player.emplace(QStringList{film});
        player->WaitForWindow();
        ASSERT_TRUE(player->WaitUntilSaid("Ready"));
    }

    void Command(int id) const
    {
        RunProcess({"curl", "--silent", "--max-time", "20",
                    QString("http://127.0.0.1:%1/command.html?wm_command=%2").arg(port).arg(id)});
    }

    /// Sends the size command, which waits for the film to be loaded, and looks for `expected` on the screen while
    /// the window settles; sends it again if it does not show. Says where it shows.
    std::optional<QPoint> WaitToSee(int sizeCommand, const QImage& expected, int tolerance) const
    {
        QImage screen;
        for (int sent = 0; sent < 4; ++sent) {
            Command(sizeCommand);
            for (int look = 0; look < 12; ++look) {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                screen = GrabScreen(player->Screenshot().size());
                if (const auto at = Find(screen, expected, tolerance))
                    return at;
            }
        }
        // PRESENTER_SCREENSHOTS=folder keeps what was there instead.
        if (const QString folder = qEnvironmentVariable("PRESENTER_SCREENSHOTS"); !folder.isEmpty()) {
            screen.save(folder + "/screen.png");
            expected.save(folder + "/expected.png");
        }
        return std::nullopt;
    }

    /// At Normal Size an uncompressed RGB film is on the screen pixel for pixel, as x11grab takes it.
    void ExpectRgbPictureAtNormalSize()
    {
        const QString film = RgbFilm();
        Start(film);
        const QImage expected = FfmpegPicture(film, {}, {kWidth, kHeight});
        ASSERT_FALSE(expected.isNull());
        EXPECT_TRUE(WaitToSee(836, expected, 0)) << "the picture is not on the screen as it is";
    }

    int port = FreeLocalPort();
    std::optional<PlayerProcess> player;
};

/// The mixer's road (0), whose picture is the mix, at the camera's size (352 x 288 unless set).
class MixerRoad : public VideoPresenter {};

/// The presenters with a resizer choice and statistics.
class Direct3DPresenter : public VideoPresenter {};

/// The DirectDraw-7 presenter.
class DirectDrawPresenter : public VideoPresenter {};
/// One presenter, for what does not depend on which draws.
class OnePresenter : public VideoPresenter {};

/// The stock renderers' own windows (1, 3, 4 and 10), which have no presenter: the picture's size comes from the
/// renderer.
class StockWindow : public VideoPresenter {};

/// The renderers that blend the on-screen display over the picture: the pane's window on the mixer's road, the stock
/// renderer's own window, and the VMR-9 and EVR presenters.
class DisplayMixer : public VideoPresenter {};

TEST_P(VideoPresenter, NormalSizeShowsTheRgbPicturePixelForPixel)
{
    ExpectRgbPictureAtNormalSize();
}

// The renderer gives the picture's size and, apart, its shape as a ratio: Normal Size is that size.
TEST_P(StockWindow, NormalSizeShowsTheRgbPicturePixelForPixel)
{
    ExpectRgbPictureAtNormalSize();
}

// At Normal Size the mix shows at its own size: the film scaled into it as ffmpeg's bilinear scale makes it.
TEST_P(MixerRoad, NormalSizeShowsTheMixAtItsOwnSize)
{
    const QString film = RgbFilm();
    Start(film);
    const QImage expected = FfmpegPicture(film, "scale=352:288:flags=bilinear", {352, 288});
    ASSERT_FALSE(expected.isNull());
    EXPECT_TRUE(WaitToSee(836, expected, 2)) << "the mix is not on the screen at its size";
}

TEST_P(Direct3DPresenter, DoubleSizeWithResizerZeroIsFfmpegsNeighbourScale)
{
    const QString film = RgbFilm();
    Start(film, "DX9Resizer=0\n");
    const QImage expected = FfmpegPicture(film, "scale=320:240:flags=neighbor", {2 * kWidth, 2 * kHeight});
    ASSERT_FALSE(expected.isNull());
    EXPECT_TRUE(WaitToSee(837, expected, 0)) << "the doubled picture is not ffmpeg's";
}

TEST_P(Direct3DPresenter, DoubleSizeWithEachOtherResizerIsWithinTwoOfItsFormula)
{
    struct Case {
        int resizer;
        std::optional<double> a; ///< Bilinear without.
    };
    const Case cases[] = {{1, {}}, {2, {}}, {3, -0.60}, {4, -0.751}, {5, -1.00}};
    const QString film = RgbFilm();
    const QImage source = FfmpegPicture(film, {}, {kWidth, kHeight});
    ASSERT_FALSE(source.isNull());
    for (const Case& test : cases) {
        SCOPED_TRACE(test.resizer);
        Start(film, QString("DX9Resizer=%1\n").arg(test.resizer));
        const QImage expected = DoubleAlong(DoubleAlong(source, true, test.a), false, test.a);
        EXPECT_TRUE(WaitToSee(837, expected, 2)) << "the doubled picture is not the formula's";
        player.reset();
    }
}

TEST_P(VideoPresenter, PlanarFilmWithFlatChromaIsFfmpegsConversion)
{
    // A grey gradient: every chroma sample is 128.
    const QString still =
        FfmpegFixture("presenter grey.png", "-f lavfi -i gradients=s=160x120:c0=black:c1=white:n=2 -frames:v 1");
    const QString film = FfmpegFixture("presenter grey.avi", "-loop 1 -i \"" + still +
                                                                 "\" -t 20 -vf format=gray,format=yuv420p -c:v "
                                                                 "rawvideo -pix_fmt yuv420p");
    Start(film);
    const QImage expected = FfmpegPicture(film, {}, {kWidth, kHeight});
    ASSERT_FALSE(expected.isNull());
    EXPECT_TRUE(WaitToSee(836, expected, 2)) << "the picture is not within 2 of ffmpeg's";
}

TEST_P(VideoPresenter, SubtitleBesideTheFilmShows)
{
    const QString film = FfmpegFixture("presenter black.avi", "-f lavfi -i color=c=black:s=320x240:r=25 -f lavfi -i "
                                                              "anullsrc=r=48000:cl=stereo -t 20 -c:v mpeg4 -c:a "
                                                              "pcm_s16le");
    QFile subtitle(QString(film).replace(".avi", ".srt"));
    ASSERT_TRUE(subtitle.open(QIODevice::WriteOnly));
    subtitle.write("1\n00:00:00,000 --> 00:00:30,000\nWHITE WORDS\n");
    subtitle.close();
    Start(film);
    Command(836);
    EXPECT_TRUE(player->WaitForPicture(ShowsWordsInThePane)) << "no subtitle";
}

TEST_P(VideoPresenter, AssSubtitleInsideMatroskaShows)
{
    const QString film = Fixture("presenter ass.mkv", R"(
cat > lines.ass <<'END'
[Script Info]
ScriptType: v4.00+
PlayResX: 320
PlayResY: 240

[V4+ Styles]
Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding
Style: Default,Liberation Sans,40,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,1,0,0,0,100,100,0,0,1,0,0,5,10,10,10,1

[Events]
Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text
Dialogue: 0,0:00:00.00,0:00:30.00,Default,,0,0,0,,WHITE WORDS
END
ffmpeg -v error -f lavfi -i color=c=black:s=320x240:r=25 -f lavfi -i anullsrc=r=48000:cl=stereo -i lines.ass -t 20 \
    -map 0 -map 1 -map 2 -c:v mpeg4 -c:a pcm_s16le -c:s ass "$OUT"
)");
    Start(film);
    Command(836);
    EXPECT_TRUE(player->WaitForPicture(ShowsWordsInThePane)) << "no subtitle";
}

/// The pan-and-scan presets of these tests: name, pan x and y, zoom x and y.
constexpr const char* kPanScanPresets = "[Settings\\PnSPresets]\n"
                                        "Preset0=Wide,0.5,0.5,2.0,1.0\n"
                                        "Preset1=Right,0.55,0.5,1.0,1.0\n"
                                        "Preset2=Further,0.6,0.5,1.0,1.0\n";

TEST_P(VideoPresenter, PanAndScanZoomIsThePictureWidened)
{
    const QString film = RgbFilm();
    Start(film, QString("DX9Resizer=0\nDefaultVideoFrame=1\n") + kPanScanPresets);
    // The DirectDraw presenter filters its quad bilinearly whatever the resizer setting says.
    const QImage expected = GetParam() == 5
                                ? DoubleAlong(FfmpegPicture(film, {}, {kWidth, kHeight}), true, {})
                                : FfmpegPicture(film, "scale=320:120:flags=neighbor", {2 * kWidth, kHeight});
    ASSERT_FALSE(expected.isNull());
    EXPECT_TRUE(WaitToSee(4100, expected, GetParam() == 5 ? 2 : 0)) << "the picture is not twice as wide";
}

// The picture's left edge lies at pan x times (3 W - w) - W in a pane W wide: moving by 0.05 twice moves it twice as
// far, along the row alone.
TEST_P(VideoPresenter, PanAndScanMovesThePictureInProportion)
{
    const QString film = RgbFilm();
    Start(film, kPanScanPresets);
    const QImage expected = FfmpegPicture(film, {}, {kWidth, kHeight});
    ASSERT_FALSE(expected.isNull());
    const std::optional<QPoint> centred = WaitToSee(836, expected, 0);
    ASSERT_TRUE(centred);
    const std::optional<QPoint> moved = WaitToSee(4101, expected, 0);
    ASSERT_TRUE(moved) << "the moved picture is not the picture";
    const std::optional<QPoint> further = WaitToSee(4102, expected, 0);
    ASSERT_TRUE(further) << "the moved picture is not the picture";
    const int step = moved->x() - centred->x();
    EXPECT_GT(step, 10);
    EXPECT_NEAR(further->x() - centred->x(), 2 * step, 1);
    EXPECT_EQ(moved->y(), centred->y());
    EXPECT_EQ(further->y(), centred->y());
}

// A preset edited in its dialog is stored at once, and the next run applies it from the menu's command.
TEST_P(OnePresenter, APanAndScanPresetEditedInItsDialogOutlivesARestartAndZoomsThePicture)
{
    using namespace std::chrono_literals;
    const QString film = RgbFilm();
    Start(film, QString("DX9Resizer=0\nDefaultVideoFrame=1\n") + kPanScanPresets);
    ASSERT_TRUE(WaitToSee(836, FfmpegPicture(film, {}, {kWidth, kHeight}), 0)) << "the film does not show";
    // The command after the last preset's opens the dialog, which holds the command until it closes.
    ChildProcess opened({"curl", "--silent", "--max-time", "120",
                         QString("http://127.0.0.1:%1/command.html?wm_command=4103").arg(port)});
    QString dialog;
    ASSERT_TRUE(WaitUntil([&] { return !(dialog = player->VisibleWindow("^Pan&Scan Presets$")).isEmpty(); }, 20s))
        << "the dialog did not open";
    RunProcess({"xdotool", "windowactivate", "--sync", dialog});
    // The first preset is chosen and the list has the focus: its name, then both positions and both zooms follow.
    const auto typeInto = [](const QString& text) {
        RunProcess({"xdotool", "key", "Tab", "ctrl+a"});
        RunProcess({"xdotool", "type", "--delay", "20", text});
    };
    for (const char* field : {"Tall", "0.5", "0.5", "1.0", "2.0"})
        typeInto(field);
    // Return presses "&Save", which sets the chosen preset from the fields first.
    RunProcess({"xdotool", "key", "Return"});
    ASSERT_TRUE(WaitUntil([&] { return player->VisibleWindow("^Pan&Scan Presets$").isEmpty(); }, 10s))
        << "the dialog stayed";
    opened.Finish(20s);

    ASSERT_EQ(player->Close().exitCode, 0);
    player.reset();
    player.emplace(QStringList{film});
    player->WaitForWindow();
    ASSERT_TRUE(player->WaitUntilSaid("Ready"));
    const QImage taller = FfmpegPicture(film, "scale=160:240:flags=neighbor", {kWidth, 2 * kHeight});
    ASSERT_FALSE(taller.isNull());
    EXPECT_TRUE(WaitToSee(4100, taller, 0)) << "the first preset does not make the picture twice as tall";
}

// 45 steps of 2 degrees about the viewing axis stand the picture on its side, turned about its middle.
TEST_P(VideoPresenter, RotationTurnsThePictureAboutItsMiddle)
{
    const QString film = RgbFilm();
    Start(film, "DX9Resizer=0\n");
    const QImage upright = FfmpegPicture(film, {}, {kWidth, kHeight});
    ASSERT_FALSE(upright.isNull());
    const std::optional<QPoint> before = WaitToSee(836, upright, 0);
    ASSERT_TRUE(before);
    for (int step = 0; step < 45; ++step)
        Command(881);
    const QImage turned = FfmpegPicture(film, "transpose=cclock", {kHeight, kWidth});
    ASSERT_FALSE(turned.isNull());
    // Another size command would put the picture upright again; the last step repaints it.
    std::optional<QPoint> after;
    QImage screen;
    for (int look = 0; look < 20 && !after; ++look) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        screen = GrabScreen(player->Screenshot().size());
        after = Find(screen, turned, 2);
    }
    if (const QString folder = qEnvironmentVariable("PRESENTER_SCREENSHOTS"); !after && !folder.isEmpty())
        screen.save(folder + "/screen.png");
    ASSERT_TRUE(after) << "the picture is not turned a quarter";
    EXPECT_EQ(*after + QPoint(kHeight / 2, kWidth / 2), *before + QPoint(kWidth / 2, kHeight / 2));
}

TEST_P(Direct3DPresenter, D3DFullScreenShowsThePictureOverTheWholeScreenAndGivesItBack)
{
    Start(RgbFilm(), "D3DFullScreen=1\n");
    // The test picture's yellow bar, large on the screen.
    const auto yellowShare = [this] {
        const QImage screen = player->Screenshot();
        return ShareNear(screen, screen.rect(), qRgb(255, 255, 0), 30);
    };
    // The command waits for the film to be shown in the pane.
    ASSERT_TRUE(player->WaitForPicture([&](const QImage&) { return yellowShare() > 0.005; })) << "no picture";
    Command(830);
    EXPECT_TRUE(player->WaitForPicture([&](const QImage&) { return yellowShare() > 0.06; })) << "not full screen";
    Command(830);
    EXPECT_TRUE(player->WaitForPicture([&](const QImage&) { return yellowShare() < 0.04; })) << "still full screen";
}

TEST_P(Direct3DPresenter, D3DFullScreenSeekBarShowsUnderThePointerAtTheScreensFoot)
{
    Start(RgbFilm(), "D3DFullScreen=1\nShow OSD=1\n");
    const auto yellowShare = [this] {
        const QImage screen = player->Screenshot();
        return ShareNear(screen, screen.rect(), qRgb(255, 255, 0), 30);
    };
    ASSERT_TRUE(player->WaitForPicture([&](const QImage&) { return yellowShare() > 0.005; })) << "no picture";
    // The bar's groove is green; the test picture has none of that shade.
    const auto grooveIn = [](const QImage& shot) {
        return ShareNear(shot, QRect(0, shot.height() - 60, shot.width(), 60), qRgb(0x04, 0xC8, 0x0C), 12) > 0.05;
    };
    // Until full screen is asked for, the picture plays in the pane, where the player bar has its own seek bar: the
    // pointer crossing the pane's foot on its way there raises no second one.
    const QRect window = player->WindowRect();
    for (int y = window.top() + window.height() / 3; y < window.bottom() - 20; y += 20) {
        RunProcess({"xdotool", "mousemove", QString::number(window.left() + window.width() / 4), QString::number(y)});
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        const QImage shot = player->WindowPicture();
        ASSERT_LT(ShareNear(shot, shot.rect(), qRgb(0x04, 0xC8, 0x0C), 12), 0.002)
            << "a seek bar in the pane at " << y - window.top();
    }
    Command(830);
    ASSERT_TRUE(player->WaitForPicture([&](const QImage&) { return yellowShare() > 0.06; })) << "not full screen";
    const QSize screen = player->Screenshot().size();
    const auto grooveShown = [&] { return grooveIn(player->Screenshot()); };
    EXPECT_FALSE(grooveShown());
    for (const int x : {screen.width() / 2, screen.width() / 2 + 40})
        RunProcess({"xdotool", "mousemove", QString::number(x), QString::number(screen.height() - 25)});
    EXPECT_TRUE(WaitUntil(grooveShown, std::chrono::seconds(3))) << "no seek bar at the foot of the screen";
    // A click at two thirds of the groove seeks there: the thumb follows. (The film ends some seconds after that.)
    const int target = screen.width() * 2 / 3;
    RunProcess({"xdotool", "mousemove", QString::number(target), QString::number(screen.height() - 30), "click", "1"});
    // The thumb's blue is near that of an edge in the test picture, which shows at the foot while the bar is away: the
    // thumb is looked for in one picture of the bar, and only there. Its middle, with the halves it lies in.
    struct Thumb {
        int middle;
        bool left;
        bool right;
    };
    const auto thumbShown = [&]() -> std::optional<Thumb> {
        const QImage shot = player->Screenshot();
        if (!grooveIn(shot))
            return std::nullopt;
        int inHalf[2] = {};
        int first = shot.width();
        int last = -1;
        for (int y = shot.height() - 60; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (IsNear(shot.pixel(x, y), qRgb(0x17, 0x32, 0xF7), 24)) {
                    ++inHalf[x > shot.width() / 2];
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
        if (inHalf[0] + inHalf[1] <= 20)
            return std::nullopt;
        return Thumb{(first + last) / 2, inHalf[0] > 20, inHalf[1] > 20};
    };
    const auto thumbOnlyIn = [&](bool right) {
        const std::optional<Thumb> thumb = thumbShown();
        return thumb && (right ? thumb->right && !thumb->left : thumb->left && !thumb->right);
    };
    EXPECT_TRUE(WaitUntil([&] { return thumbOnlyIn(true); }, std::chrono::seconds(3))) << "the click did not seek";
    // The thumb stands where the last redraw put it, and the seek's message, when it goes, redraws it at the film's
    // time then: it is pressed where it shows once that has passed and it holds still.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    std::optional<int> held;
    EXPECT_TRUE(WaitUntil(
        [&] {
            const std::optional<Thumb> before = thumbShown();
            const std::optional<Thumb> after = thumbShown();
            if (before && after && before->middle == after->middle)
                held = after->middle;
            return held.has_value();
        },
        std::chrono::seconds(5)))
        << "the thumb did not hold still";
    // Dragging the thumb back to a quarter seeks there.
    RunProcess({"xdotool", "mousemove", QString::number(held.value_or(target)), QString::number(screen.height() - 30),
                "mousedown", "1", "mousemove", QString::number(screen.width() / 2),
                QString::number(screen.height() - 30), "mousemove", QString::number(screen.width() / 4),
                QString::number(screen.height() - 30), "mouseup", "1"});
    EXPECT_TRUE(WaitUntil([&] { return thumbOnlyIn(false); }, std::chrono::seconds(3))) << "the drag did not seek";
    // The seek's message goes after its time; the bar under the pointer stays.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    EXPECT_TRUE(thumbOnlyIn(false)) << "the bar went from under the pointer";
    player->Screenshot().save("d3d full screen seek bar.png");
    RunProcess({"xdotool", "mousemove", QString::number(screen.width() / 2), QString::number(screen.height() / 3)});
    EXPECT_TRUE(WaitUntil([&] { return !grooveShown(); }, std::chrono::seconds(3))) << "the bar stayed";
}

// Paused on a moving film, the snapshot is the very picture on the screen, not one queued behind it.
TEST_P(VideoPresenter, SnapshotIsThePictureOnTheScreen)
{
    const QString film = FfmpegFixture("presenter moving rgb.avi", "-f lavfi -i testsrc2=s=160x120:r=25 -t 10 "
                                                                   "-c:v rawvideo -pix_fmt bgr24");
    const QString pictures = ScratchPath("presenter snapshots");
    QDir(pictures).removeRecursively();
    QDir().mkpath(pictures);
    Start(film, QString("SnapShotPath=%1\nSnapShotExt=.png\n").arg(pictures));
    // A pause some seconds into the film, then the picture at its own size, where the screen shows it as it is.
    ASSERT_TRUE(player->WaitForPicture([](const QImage& picture) {
        return ShareNear(picture, picture.rect(), qRgb(255, 255, 0), 30) > 0.005;
    })) << "no picture";
    std::this_thread::sleep_for(std::chrono::seconds(2));
    Command(888);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    Command(807);
    ASSERT_TRUE(WaitUntil([&] { return !QDir(pictures).entryList({"snapshot*.png"}).isEmpty(); })) << "no snapshot";
    const QImage snapshot = QImage(QDir(pictures).filePath(QDir(pictures).entryList({"snapshot*.png"}).value(0)))
                                .convertToFormat(QImage::Format_RGB888);
    ASSERT_EQ(snapshot.size(), QSize(kWidth, kHeight));
    EXPECT_TRUE(WaitToSee(836, snapshot, 0)) << "the snapshot is not the picture on the screen";
    // And not the film's first picture, which a paused presenter might hand out instead.
    EXPECT_NE(snapshot, FfmpegPicture(film, {}, {kWidth, kHeight}));
}

// At twice the rate the pane's pictures go through the film twice as fast as the wall clock: 50 a second.
TEST_P(VideoPresenter, DoubleRateShowsTheFilmTwiceAsFast)
{
    Start(CountingFilm());
    // The number of the picture on show, in the pane, which the picture fills.
    const auto shown = [this] {
        const auto before = std::chrono::steady_clock::now();
        const QImage picture = player->WindowPicture();
        const auto after = std::chrono::steady_clock::now();
        return std::pair(before + (after - before) / 2,
                         qRed(picture.pixel(picture.width() * 3 / 10, picture.height() / 2)));
    };
    ASSERT_TRUE(WaitUntil([&] { return shown().second > 0; }, std::chrono::seconds(20))) << "no picture";
    Command(895);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto [startTime, startFrame] = shown();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const auto [endTime, endFrame] = shown();
    const double seconds = std::chrono::duration<double>(endTime - startTime).count();
    EXPECT_NEAR((endFrame - startFrame) / seconds, 50.0, 8.0)
        << startFrame << " to " << endFrame << " in " << seconds << " s";
}

// Paused, a seek shows the picture of its time and a frame step the next, as ffmpeg makes them, and the picture holds.
TEST_P(VideoPresenter, PausedSeekAndFrameStepShowFfmpegsPictures)
{
    const QString film = FfmpegFixture("presenter moving rgb.avi", "-f lavfi -i testsrc2=s=160x120:r=25 -t 10 "
                                                                   "-c:v rawvideo -pix_fmt bgr24");
    const auto frame = [&](int number) {
        return FfmpegPicture(film, QString("trim=start_frame=%1").arg(number), {kWidth, kHeight});
    };
    Start(film);
    ASSERT_TRUE(player->WaitForPicture([](const QImage& picture) {
        return ShareNear(picture, picture.rect(), qRgb(255, 255, 0), 30) > 0.005;
    })) << "no picture";
    Command(888);
    RunProcess({"curl", "--silent", "--max-time", "20",
                QString("http://127.0.0.1:%1/command.html?wm_command=-1&position=00:00:04.000").arg(port)});
    const QImage target = frame(100);
    ASSERT_FALSE(target.isNull());
    EXPECT_TRUE(WaitToSee(836, target, 0)) << "the seek's picture is not on the screen";
    Command(891);
    const QImage next = frame(101);
    const std::optional<QPoint> stepped = WaitToSee(836, next, 0);
    EXPECT_TRUE(stepped) << "the step's picture is not on the screen";
    std::this_thread::sleep_for(std::chrono::seconds(1));
    if (stepped) {
        const QImage screen = GrabScreen(player->Screenshot().size());
        EXPECT_EQ(screen.copy(QRect(*stepped, next.size())), next) << "the paused picture moved on";
    }
}

// The volume's message stands top left, the rate's top right, and each goes after its time: the volume's on a paused
// picture, which nothing else paints.
TEST_P(Direct3DPresenter, OsdMessagesStandInTheirTopCornersAndGoAfterTheirTime)
{
    Start(RgbFilm(), "Show OSD=1\n");
    ASSERT_TRUE(player->WaitForPicture([](const QImage& picture) {
        return ShareNear(picture, picture.rect(), qRgb(255, 255, 0), 30) > 0.005;
    })) << "no picture";
    // The message box's blue, which the test picture does not have, in the left and right halves of the pane's top.
    const auto boxIn = [](const QImage& picture, bool right) {
        const QRect top(right ? picture.width() / 2 : 0, 0, picture.width() / 2, picture.height() / 4);
        return ShareNear(picture, top, qRgb(0x00, 0x60, 0xB7), 10) > 0.005;
    };
    struct Case {
        const char* what;
        int command;
        bool right;
    };
    const Case cases[] = {{"volume, paused", 908, false}, {"rate", 895, true}};
    Command(888);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        Command(test.command);
        const bool shown = player->WaitForPicture(
            [&](const QImage& picture) { return boxIn(picture, test.right) && !boxIn(picture, !test.right); },
            std::chrono::seconds(4));
        player->WindowPicture().save(QString("osd message %1 %2.png").arg(GetParam()).arg(test.command).toUtf8());
        ASSERT_TRUE(shown) << "no message in its corner alone";
        EXPECT_TRUE(player->WaitForPicture([&](const QImage& picture) { return !boxIn(picture, test.right); },
                                           std::chrono::seconds(9)))
            << "the message stayed";
    }
}

// The play-state note of a pause stands clear of the rate's message top right: the box keeps its blue all over and
// the note's white words show beside it.
TEST_P(Direct3DPresenter, PauseNoteLeavesTheTopRightMessageReadable)
{
    const QString film = RgbFilm();
    Start(film, "Show OSD=1\n");
    // At its own size the picture stands in the middle of the pane, black around it.
    ASSERT_TRUE(WaitToSee(836, FfmpegPicture(film, {}, {kWidth, kHeight}), 0)) << "no picture";
    const QRgb boxBlue = qRgb(0x00, 0x60, 0xB7);
    const auto bothReadable = [&](const QImage& picture) {
        const QRect corner(picture.width() / 2, 0, picture.width() / 2, picture.height() / 3);
        QRect box;
        for (int y = corner.top(); y <= corner.bottom(); ++y)
            for (int x = corner.left(); x <= corner.right(); ++x)
                if (IsNear(picture.pixel(x, y), boxBlue, 10))
                    box |= QRect(x, y, 1, 1);
        if (box.width() < 20 || box.height() < 10)
            return false;
        // Within the box's border only its blue and the white text; a note over it would darken a part.
        const QRect inside = box.adjusted(1, 1, -1, -1);
        int plain = 0;
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x)
                plain += IsNear(picture.pixel(x, y), boxBlue, 10) || qGray(picture.pixel(x, y)) > 150;
        const bool boxClear = plain > inside.width() * inside.height() * 97 / 100;
        // The note's words, white on the black above the film, in the pane's top right outside the box; the box stands
        // 10 pixels from the pane's top and right edges.
        const QRect paneCorner = QRect(box.right() + 10 - 350, box.top() - 10, 350, 200) & picture.rect();
        int words = 0;
        for (int y = paneCorner.top(); y <= paneCorner.bottom(); ++y)
            for (int x = paneCorner.left(); x <= paneCorner.right(); ++x)
                words += !box.adjusted(-2, -2, 2, 2).contains(x, y) && qGray(picture.pixel(x, y)) > 200;
        return boxClear && words > 30;
    };
    // The rate's message stays five seconds, the note one and a half.
    Command(895);
    Command(888);
    const bool readable = player->WaitForPicture(bothReadable, std::chrono::seconds(3));
    player->WindowPicture().save(QString("pause note %1.png").arg(GetParam()).toUtf8());
    EXPECT_TRUE(readable) << "the note covers the message, or is not there";
}

// The tearing test's two red bars stand in the picture and move across it from one picture to the next, until the
// command takes them away again.
TEST_P(Direct3DPresenter, TearingTestBarsMoveAcrossThePicture)
{
    const QString film = FfmpegFixture("presenter grey.avi", "-f lavfi -i color=c=0x808080:s=160x120:r=25 -f lavfi -i "
                                                             "anullsrc=r=48000:cl=stereo -t 20 -c:v rawvideo -pix_fmt "
                                                             "bgr24 -c:a pcm_s16le");
    Start(film);
    ASSERT_TRUE(player->WaitForPicture(ShowsColour(qRgb(128, 128, 128), 4))) << "no picture";
    // The first red column along the middle of the pane, which the picture fills.
    const auto firstBar = [this]() -> std::optional<int> {
        const QImage picture = player->WindowPicture();
        for (int x = 0; x < picture.width() * 2 / 3; ++x)
            if (IsNear(picture.pixel(x, picture.height() / 2), qRgb(255, 0, 0), 40))
                return x;
        return std::nullopt;
    };
    EXPECT_FALSE(firstBar());
    Command(32769);
    std::optional<int> first;
    ASSERT_TRUE(WaitUntil([&] { return (first = firstBar()).has_value(); }, std::chrono::seconds(3))) << "no bars";
    player->WindowPicture().save(QString("tearing test %1.png").arg(GetParam()).toUtf8());
    EXPECT_TRUE(WaitUntil([&] { return firstBar() && firstBar() != first; }, std::chrono::seconds(3)))
        << "the bars stand still";
    Command(32769);
    EXPECT_TRUE(WaitUntil([&] { return !firstBar(); }, std::chrono::seconds(3))) << "the bars stayed";
}

// The text stands right of x = 700, past the pane of the default window: in Direct3D full screen, over a black film,
// the blue scale, the red curve left of the text and the red text show.
TEST_P(Direct3DPresenter, StatisticsDrawTheirScaleCurveAndText)
{
    const QString film = FfmpegFixture("presenter black.avi", "-f lavfi -i color=c=black:s=320x240:r=25 -f lavfi -i "
                                                              "anullsrc=r=48000:cl=stereo -t 20 -c:v mpeg4 -c:a "
                                                              "pcm_s16le");
    Start(film, "D3DFullScreen=1\n");
    // Full screen once the film is open: the whole screen is black.
    bool full = false;
    for (int sent = 0; sent < 4 && !full; ++sent) {
        Command(830);
        full = WaitUntil(
            [&] {
                const QImage shot = player->Screenshot();
                return ShareNear(shot, shot.rect(), qRgb(0, 0, 0), 4) > 0.95;
            },
            std::chrono::seconds(3));
    }
    ASSERT_TRUE(full) << "not full screen";
    Command(32784);
    const auto red = [](const QImage& shot, const QRect& area) { return ShareNear(shot, area, qRgb(255, 0, 0), 60); };
    QImage shot;
    const bool shown = WaitUntil(
        [&] {
            shot = player->Screenshot();
            return ShareNear(shot, QRect(0, 0, 640, 500), qRgb(0, 0, 255), 10) > 0.002 &&
                   red(shot, QRect(0, 0, 640, 500)) > 0.0002 && red(shot, QRect(700, 15, 580, 230)) > 0.01;
        },
        std::chrono::seconds(10));
    shot.save(QString("statistics %1.png").arg(GetParam()).toUtf8());
    EXPECT_TRUE(shown) << "scale " << ShareNear(shot, QRect(0, 0, 640, 500), qRgb(0, 0, 255), 10) << ", curve "
                       << red(shot, QRect(0, 0, 640, 500)) << ", text " << red(shot, QRect(700, 15, 580, 230));
}

// Whatever the resizer setting says, the DirectDraw presenter draws its texture on a bilinear quad.
TEST_P(DirectDrawPresenter, DoubleSizeIsItsOwnBilinearFilter)
{
    const QString film = RgbFilm();
    const QImage source = FfmpegPicture(film, {}, {kWidth, kHeight});
    ASSERT_FALSE(source.isNull());
    Start(film, "DX9Resizer=0\n");
    const QImage expected = DoubleAlong(DoubleAlong(source, true, {}), false, {});
    EXPECT_TRUE(WaitToSee(837, expected, 2)) << "the doubled picture is not bilinear";
}

// It has no statistics: the command is refused, and the picture stays as it is.
TEST_P(DirectDrawPresenter, StatisticsAreNotDrawn)
{
    const QString film = RgbFilm();
    Start(film);
    const QImage expected = FfmpegPicture(film, {}, {kWidth, kHeight});
    ASSERT_TRUE(WaitToSee(836, expected, 0));
    Command(32784);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(WaitToSee(836, expected, 0)) << "the picture changed";
}

/// Where the message box's blue shows in `picture`; empty when it does not.
QRect MessageBoxIn(const QImage& picture)
{
    QRect box;
    for (int y = 0; y < picture.height() / 3; ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (IsNear(picture.pixel(x, y), qRgb(0x00, 0x60, 0xB7), 10))
                box |= QRect(x, y, 1, 1);
    return box;
}

// A change of the on-screen display is presented at once over the picture on show: on a film of one picture a second,
// whose next picture would bring it up to a second late, and on a paused one, which gets no other paint.
TEST_P(DisplayMixer, AMessageShowsAtOnceOverThePictureOnShow)
{
    const QString film = FfmpegFixture("presenter white one a second.avi",
                                       "-f lavfi -i color=c=white:s=160x120:r=1 -f lavfi -i anullsrc=r=48000:cl=stereo "
                                       "-t 60 -c:v rawvideo -pix_fmt bgr24 -c:a pcm_s16le");
    Start(film, "Show OSD=1\n");
    ASSERT_TRUE(player->WaitForPicture([](const QImage& picture) {
        return ShareNear(picture, picture.rect(), qRgb(255, 255, 255), 10) > 0.05;
    })) << "no picture";
    // A first message shows where the box stands.
    Command(908);
    QRect box;
    ASSERT_TRUE(player->WaitForPicture(
        [&](const QImage& picture) {
            box = MessageBoxIn(picture);
            return box.width() > 40 && box.height() > 20;
        },
        std::chrono::seconds(6)))
        << "no message";
    // A strip of the box's padding left of its words, which is all blue while the box shows: grey 77 in the recording.
    const QRect strip(player->WindowRect().topLeft() + box.topLeft() + QPoint(3, 3), QSize(14, 6));
    const auto blue = [](QByteArrayView frame) {
        return std::ranges::all_of(frame, [](char grey) { return std::abs(uint8_t(grey) - 77) <= 20; });
    };
    const auto boxGone = [&] {
        return player->WaitForPicture([](const QImage& picture) { return MessageBoxIn(picture).isEmpty(); },
                                      std::chrono::seconds(9));
    };
    ASSERT_TRUE(boxGone()) << "the first message stayed";
    for (const bool paused : {false, true}) {
        if (paused) {
            Command(888);
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
        for (int round = 0; round < (paused ? 2 : 4); ++round) {
            SCOPED_TRACE(testing::Message() << (paused ? "paused, " : "playing, ") << "round " << round);
            // The recording's times are the wall clock's, in seconds.
            double asked = 0;
            std::thread asker([&] {
                std::this_thread::sleep_for(std::chrono::seconds(3));
                asked = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
                Command(round % 2 ? 907 : 908);
            });
            const PlayerProcess::PictureAndSound recorded =
                player->RecordPictureAndSound(strip, std::chrono::seconds(6));
            asker.join();
            ASSERT_FALSE(recorded.frameTimes.empty());
            ASSERT_LT(recorded.frameTimes.front(), asked) << "the recording began late";
            const std::vector<double> shown = recorded.LitStarts(blue);
            ASSERT_FALSE(shown.empty()) << "no message within three seconds";
            EXPECT_LT(shown.front() - asked, 0.3) << "the message came late";
            ASSERT_TRUE(boxGone()) << "the message stayed";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Renderers, MixerRoad, testing::Values(0));
INSTANTIATE_TEST_SUITE_P(Renderers, VideoPresenter, testing::Values(5, 6, 11));
INSTANTIATE_TEST_SUITE_P(Renderers, Direct3DPresenter, testing::Values(6, 11));
INSTANTIATE_TEST_SUITE_P(Renderers, DirectDrawPresenter, testing::Values(5));
INSTANTIATE_TEST_SUITE_P(Renderers, OnePresenter, testing::Values(6));
INSTANTIATE_TEST_SUITE_P(Renderers, StockWindow, testing::Values(1, 10));
INSTANTIATE_TEST_SUITE_P(Renderers, DisplayMixer, testing::Values(0, 1, 6, 11));

} // namespace
