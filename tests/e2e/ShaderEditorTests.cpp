// The users' pixel shaders as a user meets them: written in the docked editor, on the picture of the VMR-9 presenter,
// and there again after a restart. The picture on the screen is the judge.

#include "e2e/Player.h"
#include "platform/base/Paths.h"
#include "support/Fixtures.h"
#include "support/Ports.h"
#include "support/TracedWidgets.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr QRgb kRed = qRgb(255, 0, 0);
constexpr char kNegative[] = "    return 1 - tex2D(s0, tex);";
constexpr char kBroken[] = "    return 1 - tex2D(s0, tex) * gain;";

/// The place of the first traced element that shows `text`, in screen co-ordinates.
std::optional<QRect> TracedPlace(const QString& tracePath, const QString& text)
{
    for (const TracedElement& element : ReadTracedWidgets(tracePath).elements)
        if (element.text == text)
            return element.rect;
    return std::nullopt;
}

/// The colour that most of the picture's pixels near `near` have.
QRgb CommonColourNear(const QImage& picture, QRgb near)
{
    std::map<QRgb, int> counts;
    for (int y = 0; y < picture.height(); y += 3)
        for (int x = 0; x < picture.width(); x += 3)
            if (const QRgb pixel = picture.pixel(x, y); IsNear(pixel, near, 8))
                ++counts[pixel | 0xFF000000];
    const auto most = std::ranges::max_element(counts, {}, &std::pair<const QRgb, int>::second);
    return most == counts.end() ? 0 : most->first;
}

QRgb Negative(QRgb colour)
{
    return qRgb(255 - qRed(colour), 255 - qGreen(colour), 255 - qBlue(colour));
}

class ShaderEditor : public testing::Test {
protected:
    void SetUp() override
    {
        ForgetStoredState();
        QFile ini(UserDataFolder() + "/Melodra.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QString("[Settings]\nDSVidRen=6\nAPSurfaceUsage=2\nEnableWebServer=1\nWebServerPort=%1\n")
                      .arg(port)
                      .toUtf8());
        ini.close();
        tracePath = ScratchPath("shader editor widgets.txt");
        QFile::remove(tracePath);
        qputenv("MELODRA_WIDGET_TRACE", tracePath.toUtf8());
        film = FfmpegFixture("red film.mp4", "-f lavfi -i color=red:s=320x240:r=25:d=60 -f lavfi -i "
                                             "anullsrc=r=48000:cl=stereo -t 60 -c:v libx264 -pix_fmt yuv420p -c:a aac");
    }
    void TearDown() override { qunsetenv("MELODRA_WIDGET_TRACE"); }

    /// Waits for the film's picture, of about that colour.
    void Start(QRgb colour = kRed, int tolerance = 40)
    {
        player.emplace(QStringList{film});
        player->WaitForWindow();
        ASSERT_TRUE(player->WaitForPicture(ShowsColour(colour, tolerance))) << "the film did not show";
    }

    void Command(int id) const
    {
        RunProcess({"curl", "--silent", "--max-time", "20",
                    QString("http://127.0.0.1:%1/command.html?wm_command=%2").arg(port).arg(id)});
    }

    /// In the window's co-ordinates.
    QPoint InWindow(QPoint screen) const { return screen - player->WindowRect().topLeft(); }

    /// Replaces the source with a negative whose line 4 is `body`.
    void TypeSource(QPoint source, const char* body) const
    {
        player->Click(source);
        player->Keys({"ctrl+a"});
        for (const char* line :
             {"sampler s0 : register(s0);", "float4 main(float2 tex : TEXCOORD0) : COLOR", "{", body, "}"}) {
            OutputOf({"xdotool", "type", "--delay", "5", line});
            player->Keys({"Return"});
        }
    }

    bool Shows(QRgb colour, int tolerance, std::chrono::milliseconds timeout = 5s) const
    {
        return player->WaitForPicture(
            [&](const QImage& picture) { return ShareNear(picture, picture.rect(), colour, tolerance) > 0.2; },
            timeout);
    }

    int port = FreeLocalPort();
    QString tracePath;
    QString film;
    std::optional<PlayerProcess> player;
};

TEST_F(ShaderEditor, ATypedShaderShadesThePictureAWrongOneLeavesItAndBothOutliveARestart)
{
    Start();
    const QRgb red = CommonColourNear(player->WindowPicture(), kRed);
    ASSERT_NE(red, 0u);

    Command(826);
    std::optional<QRect> deleteButton;
    ASSERT_TRUE(WaitUntil([&] { return (deleteButton = TracedPlace(tracePath, "Delete")).has_value(); }))
        << "the editor did not show";
    const QPoint labelBox = InWindow(QPoint(deleteButton->left() - 300, deleteButton->center().y()));
    const QPoint source = InWindow(QPoint(deleteButton->left() - 300, deleteButton->bottom() + 40));
    player->Click(labelBox);
    OutputOf({"xdotool", "type", "--delay", "20", "Negative"});
    player->Keys({"Return"});
    std::this_thread::sleep_for(500ms);

    TypeSource(source, kNegative);
    EXPECT_TRUE(Shows(Negative(red), 1)) << "a negative is 255 - c";
    player->WindowPicture().save("shader negative.png");

    // A shader that does not compile leaves the last good one on the picture.
    TypeSource(source, kBroken);
    std::this_thread::sleep_for(2500ms);
    EXPECT_TRUE(Shows(Negative(red), 1, 1s));
    player->WindowPicture().save("shader broken.png");

    // The good one again, then a restart: the shader and the active list are stored.
    TypeSource(source, kNegative);
    std::this_thread::sleep_for(2500ms);
    ASSERT_EQ(player->Close().exitCode, 0);
    // The active shader comes back with its source.
    Start(Negative(red), 1);
}

TEST_F(ShaderEditor, ShadersOffTakesTheShaderOffAPausedPicture)
{
    QFile ini(UserDataFolder() + "/Melodra.ini");
    ASSERT_TRUE(ini.open(QIODevice::Append));
    ini.write("Shaders List=Negative|\n[Shaders\\0000]\nLabel=Negative\nTarget=ps_2_0\n"
              "Source0000=sampler s0 : register(s0);\nSource0001=float4 main(float2 tex : TEXCOORD0) : COLOR\n"
              "Source0002={\nSource0003=    return 1 - tex2D(s0, tex);\nSource0004=}\n");
    ini.close();
    // The stored active shader is on the picture from the start.
    Start(qRgb(0, 255, 255), 40);
    const QRgb negative = CommonColourNear(player->WindowPicture(), qRgb(0, 255, 255));
    ASSERT_NE(negative, 0u);

    Command(888);
    std::this_thread::sleep_for(1s);
    // Shaders > Off while paused: nothing else paints, so the presenter must show the plain picture itself.
    Command(4200);
    EXPECT_TRUE(Shows(Negative(negative), 1, 3s)) << "the paused picture kept its shader";
    player->WindowPicture().save("shaders off paused.png");
    ASSERT_EQ(player->Close().exitCode, 0);
}

/// The shaders of these tests, as the settings store them: each turns a red picture into another colour.
QByteArray StoredShader(int index, const char* label, const char* body)
{
    return QString("[Shaders\\%1]\nLabel=%2\nTarget=ps_2_0\nSource0000=sampler s0 : register(s0);\n"
                   "Source0001=float4 main(float2 tex : TEXCOORD0) : COLOR\nSource0002={\nSource0003=%3\n"
                   "Source0004=}\n")
        .arg(index, 4, 10, QChar('0'))
        .arg(label)
        .arg(body)
        .toUtf8();
}

// The active list is applied in its order: no red, then the negative, is white; the other way round, cyan. A shader in
// it that does not compile says so with its label, and the film plays with no shader at all.
TEST_F(ShaderEditor, TheActiveListAppliesInItsOrderAndAFailingShaderLeavesThePictureUnshaded)
{
    struct Case {
        const char* list;
        QRgb colour;
        const char* said; ///< On the status line, or nothing.
    };
    const Case cases[] = {
        {"NoRed|Negative|", qRgb(255, 255, 255), nullptr},
        {"Negative|NoRed|", qRgb(0, 255, 255), nullptr},
        {"Negative|Broken|", kRed, "Could not load shader: Broken"},
    };
    QFile ini(UserDataFolder() + "/Melodra.ini");
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QByteArray settings = ini.readAll();
    ini.close();
    for (const Case& test : cases) {
        SCOPED_TRACE(test.list);
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(settings + "Shaders List=" + test.list + "\n" +
                  StoredShader(0, "NoRed", "    return tex2D(s0, tex) * float4(0, 1, 1, 1);") +
                  StoredShader(1, "Negative", "    return 1 - tex2D(s0, tex);") +
                  StoredShader(2, "Broken", "    return tex2D(s0, tex) * gain;"));
        ini.close();
        player.emplace(QStringList{film});
        player->WaitForWindow();
        if (test.said) {
            // The message stands on the status line for a few seconds from the open.
            const auto status = [&] {
                return QString::fromUtf8(RunProcess({"curl", "--silent", "--max-time", "5",
                                                     QString("http://127.0.0.1:%1/status.html").arg(port)})
                                             .output);
            };
            EXPECT_TRUE(WaitUntil([&] { return status().contains(test.said); }, 20s)) << status().toStdString();
        }
        EXPECT_TRUE(Shows(test.colour, 40, 20s));
        player->WindowPicture().save(QString("shader list %1.png").arg(&test - cases).toUtf8().constData());
        ASSERT_EQ(player->Close().exitCode, 0);
        player.reset();
    }
}

} // namespace
