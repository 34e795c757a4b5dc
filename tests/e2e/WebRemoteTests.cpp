#include "e2e/Player.h"
#include "platform/base/Paths.h"
#include "support/Fixtures.h"
#include "support/Ports.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QUrl>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

constexpr QRgb kFilmColour = qRgb(40, 170, 60);

/// The player with its web remote on, playing a green film of 20 seconds, and a folder for its pictures.
class WebRemote : public testing::Test {
protected:
    void SetUp() override
    {
        pictures = ScratchPath("pictures");
        QDir().mkpath(pictures);
        QFile ini(UserDataFolder() + "/Melodra.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QString("[Settings]\nEnableWebServer=1\nWebServerPort=%1\nSnapShotPath=%2\nSnapShotExt=.jpg\n")
                      .arg(port)
                      .arg(pictures)
                      .toUtf8());
        ini.close();
        film = FfmpegFixture("green film.mp4", QString("-f lavfi -i color=c=0x%1:s=320x240:r=25:d=20 -f lavfi -i "
                                                       "sine=frequency=440:duration=20 -c:v libx264 -pix_fmt yuv420p "
                                                       "-c:a aac -shortest")
                                                   .arg(kFilmColour & 0xffffff, 6, 16, QChar('0')));
        player.emplace(QStringList{film});
        player->WaitForWindow();
        ASSERT_TRUE(player->WaitForPicture([](const QImage& picture) {
            return ShareNear(picture, picture.rect(), kFilmColour) > 0.2;
        })) << "The film did not show";
    }

    QString Url(const QString& target) const { return QString("http://127.0.0.1:%1%2").arg(port).arg(target); }
    QByteArray Curl(const QStringList& arguments) const
    {
        return RunProcess(QStringList{"curl", "--silent", "--max-time", "20"} + arguments).output;
    }
    /// What Chromium shows of a page once its scripts have run.
    QByteArray Chromium(const QString& target, const QStringList& more) const
    {
        QStringList command = {"chromium",
                               "--headless",
                               "--disable-gpu",
                               "--disable-quic",
                               "--no-first-run",
                               "--disable-sync",
                               "--disable-background-networking",
                               "--disable-component-update",
                               "--user-data-dir=" + ScratchPath("chromium"),
                               "--virtual-time-budget=4000",
                               "--window-size=412,915"};
        if (geteuid() == 0)
            command << "--no-sandbox";
        return RunProcess(command + more + QStringList{Url(target)}).output;
    }

    int port = FreeLocalPort();
    QString pictures;
    QString film;
    std::optional<PlayerProcess> player;
};

TEST_F(WebRemote, DrivesThePlayerFromABrowser)
{
    ASSERT_TRUE(WaitUntil([&] { return Curl({Url("/status.html")}).startsWith("OnStatus("); }));
    const QByteArray status = Curl({Url("/status.html")});
    EXPECT_TRUE(status.contains(", '00:00:20', ")) << status.toStdString();

    // The controls page, as a phone's browser shows it with its scripts run.
    const QByteArray page = Chromium("/controls.html", {"--dump-dom"});
    EXPECT_TRUE(page.contains("green film.mp4")) << page.left(2000).toStdString();
    EXPECT_TRUE(page.contains("Playing"));
    const QString shot = ScratchPath("controls.png");
    Chromium("/controls.html", {"--screenshot=" + shot});
    const QImage controls(shot);
    ASSERT_FALSE(controls.isNull());
    if (qEnvironmentVariableIsSet("WEB_SCREENSHOT"))
        controls.save(qEnvironmentVariable("WEB_SCREENSHOT"));

    // Pause from the page's command, then seek; the player follows.
    Curl({Url("/command.html?wm_command=888")});
    Curl({Url("/command.html?wm_command=-1&position=0:00:12")});
    const QByteArray after = Curl({Url("/status.html")});
    const int position = after.split(',').value(2).trimmed().toInt();
    EXPECT_NEAR(position, 12000, 600) << after.toStdString();
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_EQ(Curl({Url("/status.html")}).split(',').value(2).trimmed().toInt(), position);

    // The volume moves the tool bar's slider, and the page reads it back.
    Curl({Url("/command.html?wm_command=-2&volume=35")});
    EXPECT_TRUE(Curl({Url("/status.html")}).endsWith(", 0, 35)")) << Curl({Url("/status.html")}).toStdString();

    // The picture on show, as a JPEG.
    const QString snapshot = ScratchPath("remote.jpg");
    Curl({"--output", snapshot, Url("/snapshot.jpg")});
    const QImage picture(snapshot);
    ASSERT_FALSE(picture.isNull());
    EXPECT_GT(ShareNear(picture, picture.rect(), kFilmColour), 0.2);

    // A file clicked in the page's file browser plays.
    const QString other =
        FfmpegFixture("red film 中 #1+2.mp4", "-f lavfi -i color=c=0xc82020:s=320x240:r=25:d=5 -c:v libx264 "
                                              "-pix_fmt yuv420p");
    const QByteArray listing = Curl({Url("/browser.html?path=" + QUrl::toPercentEncoding(QFileInfo(other).path()))});
    const qsizetype at = listing.indexOf("red film");
    ASSERT_GE(at, 0) << listing.toStdString();
    const qsizetype href = listing.lastIndexOf("href=\"", at);
    const QByteArray link = listing.mid(href + 6, listing.indexOf('"', href + 6) - href - 6);
    Curl({"--path-as-is", Url(QString::fromLatin1(link))});
    EXPECT_TRUE(player->WaitForPicture([](const QImage& shown) {
        return ShareNear(shown, shown.rect(), qRgb(200, 32, 32)) > 0.2;
    })) << link.toStdString();
    // It opened as the playlist's current item, as a second start's file does, so the remote names it.
    EXPECT_TRUE(WaitUntil([&] { return Curl({Url("/controls.html")}).contains("red film 中 #1+2.mp4"); }));
}

TEST_F(WebRemote, SavesASnapshotAndAThumbnailSheet)
{
    ASSERT_TRUE(WaitUntil([&] { return Curl({Url("/status.html")}).startsWith("OnStatus("); }));
    Curl({Url("/command.html?wm_command=807")});
    ASSERT_TRUE(WaitUntil([&] { return !QDir(pictures).entryList({"snapshot*.jpg"}).isEmpty(); }));
    const QImage snapshot(QDir(pictures).filePath(QDir(pictures).entryList({"snapshot*.jpg"}).value(0)));
    ASSERT_FALSE(snapshot.isNull());
    EXPECT_GT(ShareNear(snapshot, snapshot.rect(), kFilmColour), 0.2);

    // The sheet's dialog: a name typed, and the default grid.
    Curl({Url("/command.html?wm_command=888")});
    Curl({Url("/command.html?wm_command=-1&position=0:00:03")});
    RunProcess({"curl", "--silent", "--max-time", "1", Url("/command.html?wm_command=808")});
    QString dialog;
    ASSERT_TRUE(WaitUntil([&] {
        dialog = QString(RunProcess({"xdotool", "search", "--onlyvisible", "--pid", QString::number(player->Id()),
                                     "--name", "Save"})
                             .output)
                     .split('\n', Qt::SkipEmptyParts)
                     .value(0);
        return !dialog.isEmpty();
    }));
    const QString sheetPath = pictures + "/sheet of green.jpg";
    RunProcess({"xdotool", "windowactivate", "--sync", dialog});
    RunProcess({"xdotool", "key", "--window", dialog, "ctrl+a"});
    RunProcess({"xdotool", "type", "--window", dialog, sheetPath});
    RunProcess({"xdotool", "key", "--window", dialog, "Return"});
    ASSERT_TRUE(WaitUntil([&] { return QFile::exists(sheetPath); }, std::chrono::seconds(60)));
    const QImage sheet(sheetPath);
    ASSERT_FALSE(sheet.isNull());
    EXPECT_EQ(sheet.width(), 1024);
    if (qEnvironmentVariableIsSet("SHEET_SCREENSHOT"))
        sheet.save(qEnvironmentVariable("SHEET_SCREENSHOT"));
    // Sixteen green pictures cover a good share of it.
    EXPECT_GT(ShareNear(sheet, sheet.rect(), kFilmColour), 0.3);
    // Back where it was.
    const int position = Curl({Url("/status.html")}).split(',').value(2).trimmed().toInt();
    EXPECT_NEAR(position, 3000, 500);
}

} // namespace
