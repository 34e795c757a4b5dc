#include "e2e/Player.h"
#include "support/Fixtures.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <gmock/gmock.h>

#include <thread>

using namespace std::chrono_literals;

namespace {

constexpr QRgb kFilmColour = qRgb(40, 170, 60);

/// Sets a variable for the life of the test.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const QByteArray& value) : m_name(name), m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedVariable() { qputenv(m_name, m_old); }

private:
    const char* m_name;
    QByteArray m_old;
};

} // namespace

TEST(SaveImage, AFreshAccountSavesThePictureIntoAPicturesFolderThatTheDialogMakes)
{
    ForgetStoredState();
    const QString home = ScratchPath("fresh account");
    QDir(home).removeRecursively();
    QDir().mkpath(home);
    const ScopedVariable homeVariable("HOME", home.toUtf8());
    const ScopedVariable configVariable("XDG_CONFIG_HOME", (home + "/.config").toUtf8());
    const QString film =
        FfmpegFixture("green film.mp4", QString("-f lavfi -i color=c=0x%1:s=320x240:r=25:d=20 -f lavfi "
                                                "-i sine=frequency=440:duration=20 -c:v libx264 "
                                                "-pix_fmt yuv420p -c:a aac -shortest")
                                            .arg(kFilmColour & 0xffffff, 6, 16, QChar('0')));
    PlayerProcess player({film});
    player.WaitForWindow();
    ASSERT_TRUE(player.WaitForPicture(ShowsColour(kFilmColour))) << "the film did not show";

    // A window that the player shows for a moment as the film starts may stand now and be gone later; what must
    // not stand once the picture is saved is a window that was not there before the dialog.
    const QStringList before = player.VisibleWindows();
    const auto windowsAdded = [&] {
        QStringList added;
        for (const QString& window : player.VisibleWindows())
            if (!before.contains(window))
                added << QString::fromUtf8(RunProcess({"xdotool", "getwindowname", window}).output.trimmed());
        return added;
    };
    // File › Save Image..., as the keyboard reaches it, and the name that the dialog offers taken as it stands.
    const QString dialog = player.ChooseFromMenu("alt+f", "i", "^Save");
    ASSERT_FALSE(dialog.isEmpty()) << "no save dialog";
    std::this_thread::sleep_for(500ms);
    RunProcess({"xdotool", "key", "--window", dialog, "Return"});

    const QString pictures = home + "/Pictures";
    EXPECT_TRUE(WaitUntil([&] { return !QDir(pictures).entryList({"snapshot*"}, QDir::Files).isEmpty(); }, 10s))
        << "nothing saved in " << pictures.toStdString();
    const QStringList saved = QDir(pictures).entryList({"snapshot*"}, QDir::Files);
    ASSERT_EQ(saved.size(), 1);
    const QImage picture(QDir(pictures).filePath(saved.front()));
    ASSERT_FALSE(picture.isNull());
    EXPECT_GT(ShareNear(picture, picture.rect(), kFilmColour), 0.5);
    // No message box ("Cannot create file") stands over the window.
    EXPECT_TRUE(WaitUntil([&] { return windowsAdded().isEmpty(); }, 5s))
        << "a window stands: " << windowsAdded().join(", ").toStdString();
    EXPECT_EQ(player.Close().exitCode, 0);
}
