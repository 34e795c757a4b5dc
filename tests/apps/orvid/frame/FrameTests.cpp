/*
 * Drives the real main window on a private display and checks what a user, a later start of the
 * program or a controlling program would notice. A typical test opens a generated film, runs the
 * event loop with Pump until a load or play state is reached, sends a command through the router
 * and compares the window's state, texts or files. Loading runs on a graph thread, so its results
 * are waited for, while a check placed directly after a call demands that the effect is there at
 * once. The settings, the interface language and the scratch folder are shared by the tests, so a
 * test that changes one of them has to think of those that run later.
 */
#include "apps/orvid/bars/PlayerPlaylistBar.h"
#include "apps/orvid/bars/PlayerStatusBar.h"
#include "apps/orvid/bars/PlayerToolBar.h"
#include "apps/orvid/bars/PlaylistService.h"
#include "apps/orvid/dialogs/ChildView.h"
#include "apps/orvid/dialogs/OpenDialogs.h"
#include "apps/orvid/dialogs/OptionPage.h"
#include "apps/orvid/frame/ChildViewPlayer.h"
#include "apps/orvid/frame/ControllerNotices.h"
#include "apps/orvid/frame/MainFrame.h"
#include "apps/orvid/frame/MainFrameSkin.h"
#include "apps/orvid/frame/PlaybackTexts.h"
#include "apps/orvid/frame/Snapshots.h"
#include "apps/orvid/frame/WindowApplication.h"
#include "content/DataFiles.h"
#include "content/ProductContext.h"
#include "effects/EffectApplyQueue.h"
#include "effects/RightToolbar.h"
#include "effects/TaskView.h"
#include "filters/decoders/switcher/AudioSwitcher.h"
#include "musicbox/KaraokePane.h"
#include "platform/desktop/Handover.h"
#include "platform/desktop/PowerActions.h"
#include "platform/graph/BaseFilter.h"
#include "platform/graph/FormatBlocks.h"
#include "platform/stock/StockFilters.h"
#include "plugins/renderer/RendererPlugin.h"
#include "preview/Preview.h"
#include "settings/CommandTable.h"
#include "settings/Settings.h"
#include "skin/AlphaButton.h"
#include "skin/FrameBars.h"
#include "skin/Skin.h"
#include "support/DiscFixtures.h"
#include "support/Fixtures.h"
#include "support/NullSink.h"
#include "support/Process.h"
#include "support/ScriptedServer.h"
#include "support/XServer.h"
#include "util/GraphHelpers.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDockWidget>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLocalServer>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolTip>
#include <QTreeWidget>
#include <QUrl>
#include <QWindow>
#include <QtEndian>

#include <condition_variable>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include <cstring>
#include <malloc.h>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

/// The main window in this process, on a private display, with no sound device.
class MainWindow : public testing::Test {
protected:
    // The order matters: the filters are registered and the product context exists before the
    // window is built, because the window reads its stored options from that context while it is
    // constructed. The hand-over server is connected last, when there is a window to take the
    // messages.
    MainWindow()
    {
        RegisterStockFilters();
        product.emplace();
        frame.emplace();
        frame->show();
        const QString socket = ScratchPath("player.sock");
        // On Unix a socket file left behind by a run that crashed would make a new listen on the
        // same path fail.
        QLocalServer::removeServer(socket);
        EXPECT_TRUE(handovers.Listen(socket));
        frame->ConnectHandovers(handovers);
        // The playlist is kept in the data folder that the tests share: each test starts with an empty one.
        if (CPlayerPlaylistBar* bar = frame->PlaylistBar())
            bar->EmptyNow();
    }

    // The window goes first, since it uses the product context until its end. A test may already
    // have reset the window itself; resetting an empty optional does nothing.
    ~MainWindow() override
    {
        frame.reset();
        product.reset();
    }

    /// A scratch folder of this name, made anew and empty.
    static QString EmptyFolder(const QString& name)
    {
        // The folder may hold files of an earlier run, and tests count what is in it. Failing to
        // make it throws, so that the test ends here and not later with a puzzling count.
        const QString folder = ScratchPath(name);
        QDir(folder).removeRecursively();
        if (!QDir().mkpath(folder))
            throw std::runtime_error("Cannot make " + folder.toStdString());
        return folder;
    }

    /// Opens the options from the menu, lets `change` set the items of the page, and presses OK. False when the
    /// dialog never showed.
    bool ChangeOptions(const std::function<void(CPropertyGridItem&)>& change)
    {
        // The dialog is modal: the Send at the end runs it and comes back after it has closed. The
        // user's part is therefore played by a timer that fires inside the dialog's own event
        // loop, and `changed` tells afterwards whether that part was reached.
        bool changed = false;
        QTimer user;
        QObject::connect(&user, &QTimer::timeout, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            // The product's page is the last of the tree, and is made when it is first shown.
            if (auto* tree = dialog ? dialog->findChild<QTreeWidget*>() : nullptr)
                tree->setCurrentItem(tree->topLevelItem(tree->topLevelItemCount() - 1));
            // The first ticks may find no dialog, or one whose page is not made yet; they return
            // and a later tick tries again. Once `changed` is set, further ticks do nothing, so
            // the items are not changed twice while the dialog closes.
            auto* page = dialog ? dialog->findChild<QuelvoPPOption*>() : nullptr;
            if (!page || changed)
                return;
            changed = true;
            for (const auto& category : page->Grid().Categories())
                for (const auto& item : category->Items()) {
                    // `change` is called for the items of each category and picks its own by type
                    // or caption. ValueChanged is sent for the untouched ones too, so a handler
                    // also sees values that are the same as before.
                    change(*item);
                    Q_EMIT page->Grid().ValueChanged(*item);
                }
            // The sheet's buttons are its own, found by their role.
            const auto* box = dialog->findChild<QDialogButtonBox*>();
            for (QAbstractButton* button : box->buttons())
                if (box->buttonRole(button) == QDialogButtonBox::AcceptRole)
                    return button->click();
        });
        user.start(20);
        // Send is evaluated first, and `changed` is read after the dialog has ended. A disabled
        // command gives false without a dialog.
        return frame->Commands().Send(Command::Options) && changed;
    }

    /// Sends a message to the window as another program does, on its hand-over socket, and runs the event loop until
    /// it is answered.
    HandoverOutcome Send(uint32_t id, const QByteArray& payload)
    {
        // The sender waits for the answer, and the answer comes from this thread's event loop.
        // Sent from here directly, the message would wait for itself for good, so another thread
        // sends while this one goes on handling events. The lambda may hold references to the
        // arguments because get() is reached before they go out of scope.
        auto sent =
            std::async(std::launch::async, [&] { return SendHandoverMessage(id, payload, handovers.SocketPath()); });
        while (sent.wait_for(5ms) != std::future_status::ready)
            QApplication::processEvents();
        return sent.get();
    }
    /// As a later start hands its command line over.
    HandoverOutcome HandOver(const QStringList& words) { return Send(kCommandLineCopyDataId, PackCommandLine(words)); }

    static QString Film()
    {
        // Many tests rest on these numbers: 6 seconds are 60'000'000 units of 100 ns, the picture
        // is 320x240, 25 frames a second with -g 25 give a key frame at least once a second, and
        // the sine source has one channel. A change here has to be followed through their expected
        // values.
        return FfmpegFixture("round.mp4", "-f lavfi -i testsrc2=s=320x240:r=25 -f lavfi -i sine=f=440 -t 6 "
                                          "-c:v libx264 -pix_fmt yuv420p -g 25 -c:a aac");
    }

    // The order of these members is the order of their lifetimes. The application comes first
    // because widgets need it until the last of them is gone, and the hand-over server outlives
    // the window that is connected to it.
    WindowApplication window;
    HandoverServer handovers;
    std::optional<CProductContext> product;
    std::optional<CMainFrame> frame;
};

/// A program that drives the player: this process listens on the socket that the player runs for, as `/slave` names
/// it, for as long as it lives.
class Controller {
public:
    // Listening comes before the setting is made, so the window never finds a controller named
    // whose socket is not there yet.
    Controller()
    {
        QLocalServer::removeServer(m_path);
        EXPECT_TRUE(m_server.listen(m_path));
        CurrentSettings().MasterWindow = m_path;
    }
    // A copy's destructor would clear the shared setting while the first object still stands for
    // the controller.
    Controller(const Controller&) = delete;
    ~Controller() { CurrentSettings().MasterWindow.clear(); }

    const QString& Path() const { return m_path; }

private:
    const QString m_path = ScratchPath("controller.sock");
    QLocalServer m_server;
};

int CountEntries(const char* folder)
{
    return int(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size());
}

// Qt names the threads of its pool so. The name has 15 characters, which is as much as Linux keeps
// of a thread's name, so it arrives whole in the comm file.
constexpr auto kPooledThreadName = "Thread (pooled)";

/// The names of all the process's threads.
QStringList AllThreadNames()
{
    QStringList names;
    for (const QString& task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // A thread can end between the listing and this open; its file is gone then and the thread
        // is left out. The kernel ends the name with a line break, which the trim takes off.
        QFile comm("/proc/self/task/" + task + "/comm");
        if (comm.open(QIODevice::ReadOnly))
            names << QString::fromUtf8(comm.readAll().trimmed());
    }
    // The listing goes by thread number, which differs from run to run; sorted, two failure
    // messages can be compared.
    names.sort();
    return names;
}

/// The names of the process's threads but Qt's pooled ones, which it keeps for half a minute after their last job.
QStringList ThreadNames()
{
    QStringList names = AllThreadNames();
    names.removeAll(kPooledThreadName);
    return names;
}

/// The process's descriptors, without the wake-up descriptor that each of Qt's pooled threads holds while it waits.
int OwnDescriptors()
{
    // With 40 entries and 3 pooled threads the result is 37. The folder's own listing holds a
    // descriptor too and is counted, but as that happens at each call it cancels out in a
    // comparison. The two readings are not taken at one moment, so a caller should allow a little
    // slack.
    return CountEntries("/proc/self/fd") - int(AllThreadNames().count(kPooledThreadName));
}

/// What the process's descriptors lead to, for a failure's message.
QString DescriptorTargets()
{
    QStringList targets;
    for (const QFileInfo& descriptor :
         QDir("/proc/self/fd").entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        targets << descriptor.symLinkTarget();
    return targets.join(", ");
}

/// What the process holds in memory, without the free pages that the allocator keeps in its thread arenas: how many
/// arenas there are depends on how busy the machine is, not on what the program keeps.
int64_t ResidentBytes()
{
    // Hands the allocator's free pages back first, so that what is read next is closer to what is
    // really in use.
    malloc_trim(0);
    QFile statm("/proc/self/statm");
    statm.open(QIODevice::ReadOnly);
    // The second field of statm is the number of resident pages: from "25000 12000 ..." and pages
    // of 4096 bytes come 49'152'000 bytes.
    return statm.readAll().split(' ').value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

/// The anonymous memory that the process holds resident, free pages of the allocator's arenas among it.
int64_t AnonymousResidentBytes()
{
    // Unlike ResidentBytes this does not trim first, so that a caller can measure before and after
    // a trim of its own.
    QFile status("/proc/self/status");
    status.open(QIODevice::ReadOnly);
    // For "RssAnon:    2048 kB" the first 8 characters are the label, the trim leaves "2048 kB",
    // and the number times 1024 gives 2'097'152 bytes. Without such a line the result is 0.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("RssAnon:"))
            return line.mid(8).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}

/// A loopback port that takes connections and never answers.
class SilentServer {
public:
    SilentServer() : m_socket(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        // The port stays 0, which lets the kernel choose a free one; getsockname then tells which
        // it was. Nothing calls accept: the kernel completes the connections of the waiting queue
        // by itself, so a client gets connected and then waits for an answer.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        listen(m_socket, 8);
        socklen_t size = sizeof(address);
        getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &size);
        m_port = ntohs(address.sin_port);
    }
    ~SilentServer() { close(m_socket); }

    int Port() const { return m_port; }

private:
    int m_socket;
    int m_port = 0;
};

/// The main window on a display of two screens, on the one that is not the primary.
class MainWindowOnASecondScreen : public testing::Test {
protected:
    // Built as the other window fixture is, but without a hand-over socket and without emptying
    // the playlist.
    MainWindowOnASecondScreen()
    {
        RegisterStockFilters();
        product.emplace();
        frame.emplace();
        frame->show();
        // Stays null on a display with one screen, which the test has to check before it uses the
        // pointer.
        for (QScreen* screen : QGuiApplication::screens())
            if (screen != QGuiApplication::primaryScreen())
                second = screen;
        // The native window exists by now because the frame has been shown; before that there
        // would be no handle to move.
        if (second)
            frame->windowHandle()->setScreen(second);
    }
    ~MainWindowOnASecondScreen() override
    {
        frame.reset();
        product.reset();
    }

    WindowApplication window{1024, 768, 2};
    std::optional<CProductContext> product;
    std::optional<CMainFrame> frame;
    QScreen* second = nullptr;
};

} // namespace

TEST_F(MainWindow, OpensPlaysAndClosesAFileThroughItsGraphThread)
{
    frame->OpenFiles({Film()});
    // Read without running the event loop: OpenFiles comes back while the graph thread is still at
    // work, and the state already says so.
    EXPECT_EQ(frame->GetLoadState(), LoadState::Loading);
    ASSERT_TRUE(Pump([&] { return frame->GetLoadState() == LoadState::Loaded; }));
    // Throughout these tests a media state of 2 is a film that plays and 1 is one that is paused.
    ASSERT_TRUE(Pump([&] { return frame->GetMediaState() == 2; }));
    EXPECT_FALSE(frame->IsAudioOnly());
    // Six seconds in units of 100 ns. The slack of 1e6, a tenth of a second, is for the sound,
    // whose coded blocks need not end exactly with the picture.
    EXPECT_NEAR(double(frame->GetDuration()), 6e7, 1e6);
    EXPECT_TRUE(frame->windowTitle().startsWith("round.mp4 - Melodra"));

    frame->CloseMedia();
    // Closing is done when CloseMedia returns: state, graph and playback mode are compared with no
    // event loop in between. The message below may come later, so it is waited for.
    EXPECT_EQ(frame->GetLoadState(), LoadState::Closed);
    EXPECT_EQ(frame->Graph(), nullptr);
    EXPECT_EQ(g_playbackMode, PlaybackMode::None);
    // The result of this wait is not used, since the comparison after it fails with the actual
    // text.
    Pump([&] { return frame->ClosedStateMessage() == "Closed"; }, 2s);
    EXPECT_EQ(frame->ClosedStateMessage(), "Closed");
    // The preview shows the idle picture again, not the last frame or black.
    ASSERT_TRUE(frame->View().PlayerVideo().Renderer()) << "no preview";
    EXPECT_TRUE(Pump([] { return IsPreviewBackgroundPresent(); }, 5s));
}

TEST_F(MainWindow, TheOpenDialogOpensThePlayingFilmAgainWithTheDubGivenForIt)
{
    frame->OpenFiles({Film()});
    ASSERT_TRUE(Pump([&] { return frame->GetLoadState() == LoadState::Loaded && frame->GetMediaState() == 2; }));
    const QString dub = FfmpegFixture("dub.wav", "-f lavfi -i sine=f=523:d=3");
    bool given = false;
    QTimer user;
    // The open dialog runs its own event loop inside Send, so the timer fills it in from there.
    // `given` keeps a second tick from accepting it again.
    QObject::connect(&user, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<COpenDlg*>(QApplication::activeModalWidget());
        if (!dialog || given)
            return;
        given = true;
        dialog->MediaBox().setEditText(Film());
        dialog->DubBox().setEditText(dub);
        dialog->accept();
    });
    user.start(20);
    ASSERT_TRUE(frame->Commands().Send(Command::OpenFile));
    ASSERT_TRUE(given);
    // Closed, and opening again: the film did not just go on without its dub.
    EXPECT_EQ(frame->GetLoadState(), LoadState::Loading);
    ASSERT_TRUE(Pump([&] { return frame->GetLoadState() == LoadState::Loaded; }));
    EXPECT_EQ(frame->CurrentFileName(), Film());
    CPlaylist& list = frame->PlaylistBar()->Service().Playlist();
    ASSERT_EQ(list.GetCount(), 1);
    // One playlist item that holds two files, the film first and its dub second, and not two
    // items.
    EXPECT_EQ(list.GetHeadPosition()->fileNames, QStringList({Film(), dub}));
}

TEST_F(MainWindow, OpensTheNavigateMenuAgainOnceSomethingIsLoaded)
{
    // The pointers are kept through the whole test; that works because nothing here rebuilds the
    // menus.
    std::vector<QMenu*> menus;
    for (QMenu* menu : frame->findChildren<QMenu*>())
        if (menu->title() == "&Navigate")
            menus.push_back(menu);
    ASSERT_GE(menus.size(), 2u) << "the menu bar's and the long popup's";
    // Opened while nothing plays, it shows greyed; that must not keep it shut.
    for (QMenu* menu : menus) {
        // Sent by hand, the signal brings the menu up to date without a popup on the screen. The
        // cast gives null for the menu that hangs directly on the menu bar, and that one has no
        // parent menu to tell.
        Q_EMIT menu->aboutToShow();
        if (auto* parent = qobject_cast<QMenu*>(menu->parentWidget()))
            Q_EMIT parent->aboutToShow();
        EXPECT_FALSE(menu->menuAction()->isEnabled());
    }
    frame->OpenFiles({Film()});
    // No aboutToShow is sent this time. A greyed menu cannot be opened, so nothing would refresh
    // it: the load itself has to enable the entries, and the close has to grey them again.
    EXPECT_TRUE(
        Pump([&] { return std::ranges::all_of(menus, [](QMenu* menu) { return menu->menuAction()->isEnabled(); }); }));
    frame->CloseMedia();
    EXPECT_TRUE(
        Pump([&] { return std::ranges::none_of(menus, [](QMenu* menu) { return menu->menuAction()->isEnabled(); }); }));
}

TEST_F(MainWindow, SnapsTheFilmsOwnPictureNotTheMix)
{
    frame->OpenFiles({Film()});
    // Half a second into the film, so that a picture has come through before one is asked for.
    ASSERT_TRUE(Pump([&] { return frame->GetMediaState() == 2 && frame->GetPosition() > 5'000'000; }));
    const auto session = frame->Session();
    ASSERT_TRUE(session);
    const Result<Bytes> image = frame->GetCurrentImage();
    ASSERT_TRUE(image);
    // The size is checked before the header is copied out. Copying also spares a cast of plain
    // bytes to a structure that may want a stricter alignment.
    ASSERT_GE(image->size(), sizeof(BITMAPINFOHEADER));
    BITMAPINFOHEADER header;
    std::memcpy(&header, image->data(), sizeof header);
    EXPECT_EQ(header.biWidth, 320) << (session->sessionSource != 0 ? "through the mixer" : "own window");
    // The height in a bitmap header is negative when the rows run from top to bottom; the sign
    // does not matter here.
    EXPECT_EQ(std::abs(header.biHeight), 240);

    // The snapshot command writes that picture.
    const QString path = ScratchPath("snap.png");
    // A picture left by an earlier run would otherwise pass for the one that the command writes.
    QFile::remove(path);
    ASSERT_TRUE(frame->SaveImage(path));
    EXPECT_EQ(QImage(path).size(), QSize(320, 240));
}

TEST_F(MainWindow, ShowsThePictureAtItsOwnShapeUnlessTheRatioIsKept)
{
    frame->OpenFiles({Film()});
    // The size of the picture may be known later than the start of playback, so both are waited
    // for.
    ASSERT_TRUE(Pump([&] { return frame->GetMediaState() == 2 && !frame->GetVideoSize().isEmpty(); }));
    AppSettings& settings = CurrentSettings();
    // Kept aside to be put back, since the setting is shared with the tests that follow.
    const bool kept = settings.KeepAspectRatio;
    ASSERT_TRUE(frame->Commands().Send(Command(853))) << "16:9";
    settings.KeepAspectRatio = false;
    EXPECT_EQ(frame->GetVideoSize(), QSize(320, 240));
    settings.KeepAspectRatio = true;
    // With the ratio kept, the height of 240 stays and the width follows 16:9: 240 * 16 / 9 is
    // 426.67, rounded to 427. Without it the film's own 320x240 is given although 16:9 is chosen.
    // The size follows the setting at once, with no event loop in between.
    EXPECT_EQ(frame->GetVideoSize(), QSize(427, 240));
    ASSERT_TRUE(frame->Commands().Send(Command(850)));
    settings.KeepAspectRatio = kept;

    // No zoom entry makes the window larger than its skin, not even for a small film on a large screen.
    const QSize skinSize = frame->size();
    for (const Command zoom : {Command::Zoom200, Command::ZoomAutoFit, Command::Zoom50}) {
        EXPECT_TRUE(frame->Commands().Send(zoom)) << int(zoom);
        EXPECT_EQ(frame->size(), skinSize) << int(zoom);
    }
}

TEST_F(MainWindow, ShapesTheMixAsTheAspectRatioOverrideSays)
{
    frame->OpenFiles({Film()});
    ASSERT_TRUE(Pump([&] { return frame->GetMediaState() == 2 && !frame->View().VideoRect().isEmpty(); }));
    // The shapes below are those of a film that goes through the mixer, so a film that does not
    // would make them meaningless.
    ASSERT_NE(frame->Session()->sessionSource, 0U) << "the film is not mixed";
    const auto shape = [&] {
        const QRect shown = frame->View().VideoRect();
        return double(shown.width()) / shown.height();
    };
    const VCamConfig& camera = Product().CameraConfig;
    const struct {
        // The first three commands force a shape of their own. The last gives the proportions of
        // the camera's picture, which is why that one is computed from the configuration and not
        // written as a number.
        int command;
        double shape;
    } cases[] = {{851, 4.0 / 3}, {854, 2.35}, {853, 16.0 / 9}, {850, double(camera.width) / camera.height}};
    for (const auto& test : cases) {
        ASSERT_TRUE(frame->Commands().Send(Command(test.command)));
        // The rectangle has whole pixels, so its shape is seldom exact: at 2.35 a width of 400
        // calls for a height of 170.2, and 400 / 170 is 2.353.
        EXPECT_NEAR(shape(), test.shape, 0.02) << test.command;
    }
}

TEST_F(MainWindow, PausesAndMinimisesAtOneCommand)
{
    frame->OpenFiles({Film()});
    ASSERT_TRUE(Pump([&] { return frame->GetMediaState() == 2; }));
    // One command has two effects that arrive differently: the graph's pause is waited for, while
    // the window's state is read directly afterwards.
    EXPECT_TRUE(frame->Commands().Send(Command::PauseAndMinimize));
    EXPECT_TRUE(Pump([&] { return frame->GetMediaState() == 1; }));
    EXPECT_TRUE(frame->windowState() & Qt::WindowMinimized);
    frame->showNormal();
}

TEST_F(MainWindow, TheStatusBoxNamesThePlayStateAsSoonAsItChanges)
{
    frame->OpenFiles({Film()});
    ASSERT_TRUE(Pump([&] { return frame->GetMediaState() == 2; }));
    const CPlayerStatusBar& status = frame->SkinParts().StatusBar();
    // The first "Playing" may take its time. From here on the loop runs no events between a
    // command and the comparison, so the text has to be set within Send itself.
    ASSERT_TRUE(Pump([&] { return status.GetStatusMessage() == "Playing"; }));
    // Each command's own change, before any timer of the window has run again.
    const std::pair<Command, const char*> steps[] = {{Command::Pause, "Paused"},     {Command::Play, "Playing"},
                                                     {Command::PlayPause, "Paused"}, {Command::PlayPause, "Playing"},
                                                     {Command::Stop, "Stopped"},     {Command::Play, "Playing"}};
    for (const auto& [command, shown] : steps) {
        ASSERT_TRUE(frame->Commands().Send(command));
        EXPECT_EQ(status.GetStatusMessage().toStdString(), shown) << int(command);
    }
}

TEST_F(MainWindow, AStationsTitleIsOnTheStatusLineAndItCannotBeSaved)
{
    // Four seconds of each title at 128 kbit/s, after the three seconds that the source buffers first.
    constexpr size_t kSecondTitleAt = 16'000 * 7;
    // Without the Xing header and the ID3 tag the output is bare sound frames, so a place in the
    // bytes corresponds to a time in the song.
    const QByteArray tone = FfmpegOutput("-f lavfi -i sine=1000:d=20:r=44100 -c:a libmp3lame -b:a 128k -write_xing 0 "
                                         "-id3v2_version 0 -f mp3");
    // The station is heard: its source plays only into a sound device.
    const NullSink sink;
    const ScriptedServer station(IcyStationAnswer(
        {.audio = tone, .titleAt = [](size_t at) { return at < kSecondTitleAt ? "First Song" : "Second Song"; }}));
    frame->OpenPlaylistFiles({station.Url("/live")});
    const CPlayerStatusBar& status = frame->SkinParts().StatusBar();
    // The station plays in real time, so the limits are generous: buffering takes about three
    // seconds and the second title comes four seconds after the first is heard.
    EXPECT_TRUE(Pump([&] { return status.GetStatusMessage() == "First Song"; }, 15s))
        << status.GetStatusMessage().toStdString();
    EXPECT_TRUE(Pump([&] { return status.GetStatusMessage() == "Second Song"; }, 15s))
        << status.GetStatusMessage().toStdString();
    // A station has no file to copy.
    EXPECT_FALSE(frame->Commands().StateOf(Command::SaveAs).IsEnabled());
    // Paused, the line says so rather than the title.
    ASSERT_TRUE(frame->Commands().Send(Command::Pause));
    EXPECT_TRUE(Pump([&] { return status.GetStatusMessage() == "Paused"; }, 3s))
        << status.GetStatusMessage().toStdString();
    // The result is not checked here; the wait that follows fails if the close did not happen.
    frame->Commands().Send(Command::CloseMedia);
    ASSERT_TRUE(Pump([&] { return frame->GetLoadState() == LoadState::Closed; }));
    EXPECT_FALSE(frame->Commands().StateOf(Command::SaveAs).IsEnabled());
    // The counterpart: with a local film the same command is enabled again, so it was the station
    // that greyed it and not something that stays.
    frame->OpenPlaylistFiles({Film()});
    ASSERT_TRUE(Pump([&] { return frame->GetLoadState() == LoadState::Loaded; }));
    EXPECT_TRUE(frame->Commands().StateOf(Command::SaveAs).IsEnabled());
}

TEST_F(MainWindow, OpensTheMakersSiteFromTheMenuAndBothOfItsCommands)
{
    // An opener that writes down what it was given.
    const QString bin = EmptyFolder("home-page-bin");
    const QString record = ScratchPath("home-page-opened.txt");
    QFile::remove(record);
    QFile opener(bin + "/xdg-open");
    ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
    // The script writes one line for each argument, in brackets. An address that was split at its
    // space would show as two lines, and an empty argument as "[]".
    opener.write(QString("#!/bin/sh\nprintf '[%s]\\n' \"$@\" >> '%1'\n").arg(record).toUtf8());
    opener.close();
    // The program has to be executable, or the search along PATH passes it over.
    opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    // Put in front, the folder is searched before the system's own, so no real browser is started.
    // The guard puts the old value back also when an ASSERT leaves the test early.
    qputenv("PATH", bin.toUtf8() + ':' + path);
    const auto restore = qScopeGuard([&] { qputenv("PATH", path); });
    // The space is there on purpose: the opener has to receive it as %20.
    CurrentSettings().HomePage = "http://127.0.0.1:9/home page?a=1";

    QAction* item = nullptr;
    for (QMenu* menu : frame->findChildren<QMenu*>())
        for (QAction* action : menu->actions())
            if (action->text() == "Home Page") {
                // The items are looked for in all menus of the window. The menu that holds the
                // item is told that it is about to show, as it would be before a user can click in
                // it.
                Q_EMIT menu->aboutToShow();
                item = action;
            }
    ASSERT_NE(item, nullptr) << "the Help items hold the home page";
    item->trigger();
    EXPECT_TRUE(frame->Commands().Send(Command::HomePageAgain));
    EXPECT_TRUE(frame->Commands().Send(Command::Unassigned));
    // Until the opener has run for the first time there is no file, and the list is empty.
    const auto lines = [&] {
        QFile file(record);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)
                                              : QStringList();
    };
    // The opener is a process of its own, so its lines arrive some time after the commands have
    // returned.
    ASSERT_TRUE(WaitUntil([&] { return lines().size() >= 2; }));
    // An opening too many could still be on its way. The pause lets it write its line before the
    // exact comparison.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(lines(), QStringList(2, "[http://127.0.0.1:9/home%20page?a=1]"));
}

TEST_F(MainWindowOnASecondScreen, StaysFullScreenThereWhenMinimisedFromOutsideOnlyIfTheUserSaysSo)
{
    ASSERT_NE(second, nullptr) << "the display has one screen";
    for (const bool prevent : {false, true}) {
        CurrentSettings().PreventMinimize = prevent;
        // Each round starts in full screen again, since the first one leaves the window minimised.
        frame->showFullScreen();
        ASSERT_TRUE(Pump([&] { return frame->isFullScreen() && !frame->isMinimized(); }));
        ASSERT_EQ(frame->screen(), second);
        // As the window manager minimises a window that loses the pointer to another monitor.
        frame->showMinimized();
        // Without the setting the window has to stay down, which can be shown only by waiting out
        // a full second without its coming back.
        if (prevent)
            EXPECT_TRUE(Pump([&] { return frame->isFullScreen() && !frame->isMinimized(); }));
        else
            EXPECT_FALSE(Pump([&] { return !frame->isMinimized(); }, 1s));
    }
    // The player's own minimise still minimises.
    ASSERT_TRUE(frame->Commands().Send(Command::PauseAndMinimize));
    EXPECT_FALSE(Pump([&] { return !frame->isMinimized(); }, 1s));
    CurrentSettings().PreventMinimize = false;
}

TEST_F(MainWindow, StartsAnOpenThatCameWhileTheLastCloseRan)
{
    // A failed open closes on the graph thread; an open in that time waits for it instead of being dropped.
    frame->OpenFiles({ScratchPath("not there.mp4")});
    // Sleeping instead of running the event loop is the point: the graph thread reports the
    // failure while this thread has handled no event of it. The next open thus arrives in the
    // short time in which the failed one is still being closed.
    while (frame->GetLoadState() == LoadState::Loading)
        std::this_thread::sleep_for(1ms);
    frame->OpenFiles({Film()});
    EXPECT_TRUE(Pump([&] { return frame->GetLoadState() == LoadState::Loaded; }));
    EXPECT_EQ(frame->CurrentFileName(), Film());
}

TEST_F(MainWindow, OpensTheLastItemWhenThePlaylistHasNoCurrentOne)
{
    PlaylistService& playlist = frame->PlaylistBar()->Service();
    playlist.Append({ScratchPath("a.mp4")}, false);
    playlist.Append({ScratchPath("b.mp4")}, false);
    playlist.Append({ScratchPath("c.mp4")}, false);
    // Takes the current mark off the list, so that FindCurItem finds nothing and gives a negative
    // number.
    playlist.Playlist().SetPos(playlist.Playlist().Null());
    ASSERT_LT(playlist.FindCurItem(), 0);
    // None of the three files exists. The test looks at which item is chosen, index 2 of 0 to 2,
    // and then ends the open.
    frame->OpenCurrentPlaylistItem();
    EXPECT_EQ(playlist.FindCurItem(), 2);
    frame->CloseMedia();
}

TEST_F(MainWindow, TellsAControllerThePlaylistsFilesAndTheCurrentItemsName)
{
    const Controller controller;
    QStringList notices;
    // Notes down each notice as its number in hexadecimal, a space and the text, so that one
    // comparison covers both.
    QObject::connect(&*frame, &CMainFrame::ControllerNoticed, [&](ControllerNotice notice, const QString& text) {
        notices << QString::number(uint32_t(notice), 16) + ' ' + text;
    });
    PlaylistService& playlist = frame->PlaylistBar()->Service();
    // The name contains the character that separates the items of a notice. Unescaped, a
    // controller would read it as two files.
    playlist.Append({ScratchPath("a|b.mp4")}, false);
    playlist.AppendAndSelectLast({Film()}, false);
    playlist.Playlist().GetPos()->label = "Round";
    EXPECT_EQ(Send(0xA0003003, {}), HandoverOutcome::Delivered);
    // The two items are followed by the index of the current one: 1 is the second, which
    // AppendAndSelectLast chose. The notice arrives while Send runs the event loop.
    EXPECT_EQ(notices.value(0), "50000006 " + EscapeNoticeText(ScratchPath("a|b.mp4")) + '|' + Film() + "|1");

    notices.clear();
    frame->OpenCurrentPlaylistItem();
    ASSERT_TRUE(Pump([&] { return frame->GetLoadState() == LoadState::Loaded; }));
    frame->SendNowPlayingToController();
    // The first four fields are the number with an empty text, two more empty ones and the label.
    // The label given above is used, not the file's name.
    EXPECT_EQ(notices.value(0).section('|', 0, 3), "50000003 |||Round");
}

TEST_F(MainWindow, MakesTheFailureTextTheClosedStateMessage)
{
    frame->OpenFiles({ScratchPath("nothing here.mkv")});
    EXPECT_TRUE(Pump([&] { return frame->ClosedStateMessage() == "File not found"; }));
    EXPECT_EQ(frame->GetLoadState(), LoadState::Closed);
    // Nothing is open to close: the menu's Close keeps what the last open said.
    EXPECT_FALSE(frame->Commands().Send(Command::CloseMedia));
    frame->Commands().Send(Command::Close);
    EXPECT_EQ(frame->ClosedStateMessage(), "File not found");
    // In the interface's language.
    SetUiLanguage(UiLanguage::TraditionalChinese);
    // The message follows the language set at the time of the failure.
    frame->OpenFiles({ScratchPath("nothing there.mkv")});
    EXPECT_TRUE(Pump([&] { return frame->ClosedStateMessage() == QString::fromUtf8("找不到檔案"); }));
    SetUiLanguage(UiLanguage::English);

    // Failed opens must not keep a later one from working.
    frame->OpenFiles({Film()});
    EXPECT_TRUE(Pump([&] { return frame->GetLoadState() == LoadState::Loaded; }));
}

TEST_F(MainWindow, SaysWhyAFileDidNotRenderUntilTheNextOnePlays)
{
    // The film is made with a codec that has a four-letter tag, and the tag is then overwritten.
    // The new one has the same length, so the sizes inside the file still fit; LC_ALL=C makes sed
    // work on plain bytes.
    const QString unknownCodec = Fixture("unknown codec.mkv", R"(
        ffmpeg -v error -f lavfi -i testsrc2=s=64x48:r=25:d=1 -c:v huffyuv made.mkv
        LC_ALL=C sed 's/HFYU/QQQQ/g' made.mkv > "$OUT")");
    // The files fail at different places: no splitter for the data, no decoder for the stream, no
    // source for the address. Neighbouring cases have different texts, so the wait for one cannot
    // be met by what the case before left behind.
    const struct {
        QString file;
        UiLanguage language;
        QString text;
    } cases[] = {
        {ScratchFile("empty.mkv", {}), UiLanguage::English, "Cannot render the file (no splitter takes its data)"},
        {unknownCodec, UiLanguage::English, "Cannot render the file (no decoder for video QQQQ)"},
        {"nosuch://host/film.mkv", UiLanguage::English, "Failed to render the file (no source filter reads it)"},
        {ScratchFile("empty.mkv", {}), UiLanguage::SimplifiedChinese,
         QString::fromUtf8("无法渲染文件（没有能接受其数据的分离器）")},
        {unknownCodec, UiLanguage::TraditionalChinese,
         QString::fromUtf8("無法轉譯檔案（沒有適用於 視訊 QQQQ 的解碼器）")},
    };
    for (const auto& test : cases) {
        SetUiLanguage(test.language);
        frame->OpenFiles({test.file});
        EXPECT_TRUE(Pump([&] { return frame->ClosedStateMessage() == test.text; }))
            << frame->ClosedStateMessage().toStdString();
        EXPECT_EQ(frame->GetLoadState(), LoadState::Closed);
    }
    SetUiLanguage(UiLanguage::English);

    // The playlist goes on at once to a file that plays: its state is on the line, not the last one's failure.
    frame->OpenFiles({unknownCodec});
    // The failure has to be on the line before the next film is opened, or its disappearance would
    // prove nothing.
    ASSERT_TRUE(Pump([&] { return frame->GetStatusBarText().endsWith("(no decoder for video QQQQ)"); }));
    frame->OpenFiles({Film()});
    ASSERT_TRUE(Pump([&] { return frame->GetLoadState() == LoadState::Loaded; }));
    // Well before the failure's notice would have run out.
    EXPECT_TRUE(Pump([&] { return frame->GetStatusBarText() == "Playing"; }, 3s))
        << frame->GetStatusBarText().toStdString();
}

TEST_F(MainWindow, ReportsAStreamThatNothingRendersWhileTheRestPlaysUnlessToldNotTo)
{
    // A film beside a second picture whose codec no decoder knows.
    const QString film = Fixture("one stream unknown.mkv", R"(
        ffmpeg -v error -f lavfi -i testsrc2=s=160x120:r=25:d=4 -f lavfi -i testsrc=s=64x48:r=25:d=4 \
            -map 0 -map 1 -c:v:0 libx264 -pix_fmt yuv420p -c:v:1 huffyuv made.mkv
        LC_ALL=C sed 's/HFYU/QQQQ/g' made.mkv > "$OUT")");
    const QString report = "Some streams could not be rendered: no decoder for video QQQQ";
    for (const bool reported : {false, true}) {
        CurrentSettings().ReportFailedPins = reported;
        PublishSettings();
        // The load succeeds in both rounds, because one of the two streams can be shown. Whether
        // the other is spoken of depends on the setting.
        frame->OpenFiles({film});
        ASSERT_TRUE(Pump([&] { return frame->GetLoadState() == LoadState::Loaded; }));
        if (reported)
            EXPECT_TRUE(Pump([&] { return frame->GetStatusBarText() == report; }))
                << frame->GetStatusBarText().toStdString();
        else
            EXPECT_FALSE(Pump([&] { return frame->GetStatusBarText() == report; }, 2s));
        // Closed between the rounds, so that the second open starts from the same state as the
        // first.
        frame->Commands().Send(Command::CloseMedia);
        ASSERT_TRUE(Pump([&] { return frame->GetLoadState() == LoadState::Closed; }));
    }
    CurrentSettings().ReportFailedPins = true;
}

TEST_F(MainWindow, KeepsTheEmbeddedSubtitleStreamThatTheOpenSelected)
{
    const QString film = Fixture("titled.mkv", R"(
printf '1\n00:00:00,000 --> 00:00:05,000\nHello\n' > lines.srt
ffmpeg -v error -f lavfi -i color=c=blue:s=320x240:r=25 -i lines.srt -t 5 -map 0 -map 1 \
    -c:v libx264 -pix_fmt yuv420p -c:s srt "$OUT"
)");
    frame->OpenFiles({film});
    ASSERT_TRUE(Pump([&] { return frame->GetLoadState() == LoadState::Loaded; }));
    // One stream in the list and index 0 chosen: the embedded text is found once and is the one
    // selected.
    EXPECT_EQ(frame->SubtitleStreams().size(), 1u);
    EXPECT_EQ(frame->SubtitleIndex(), 0);
}

TEST_F(MainWindow, TitlesTheWindowByTheMediasOwnTitleWhenAsked)
{
    const QString film = Fixture("named.mp4", R"(
ffmpeg -v error -f lavfi -i testsrc2=s=160x120:r=25 -t 2 -c:v libx264 -pix_fmt yuv420p -metadata title="Evening Song" \
    "$OUT"
)");
    // The same file in both rounds; the setting alone decides whether its name or the title stored
    // in it stands in front.
    for (const bool fromMedia : {false, true}) {
        CurrentSettings().TitleBarTextTitle = fromMedia;
        frame->OpenFiles({film});
        ASSERT_TRUE(Pump([&] { return frame->GetLoadState() == LoadState::Loaded; }));
        EXPECT_TRUE(frame->windowTitle().startsWith(fromMedia ? "Evening Song - " : "named.mp4 - "))
            << frame->windowTitle().toStdString();
        frame->Commands().Send(Command::CloseMedia);
        ASSERT_TRUE(Pump([&] { return frame->GetLoadState() == LoadState::Closed; }));
    }
    CurrentSettings().TitleBarTextTitle = false;
}

TEST_F(MainWindow, OffersTheSubtitlesOfAFileBesideTheFilmInEveryMenu)
{
    // The subtitles get the film's name with the extension cut off and .srt put on, which makes
    // them a neighbour that belongs to it.
    const QString film = Fixture("beside.mp4", R"(
ffmpeg -v error -f lavfi -i testsrc2=s=320x240:r=25 -t 6 -c:v libx264 -pix_fmt yuv420p "$OUT"
printf '1\n00:00:00,000 --> 00:00:06,000\nHello beside\n' > "${OUT%.mp4}.srt"
)");
    frame->OpenFiles({film});
    ASSERT_TRUE(Pump([&] { return frame->GetLoadState() == LoadState::Loaded; }));
    // A second into the film, so that what depends on its being played has settled.
    ASSERT_TRUE(Pump([&] { return frame->GetMediaState() == 2 && frame->GetPosition() > 10'000'000; }));
    EXPECT_EQ(frame->SubtitleStreams().size(), 1u);
    EXPECT_FALSE(frame->IsAudioOnly());

    int menus = 0;
    for (QMenu* menu : frame->findChildren<QMenu*>()) {
        auto* parent = qobject_cast<QMenu*>(menu->parentWidget());
        // A menu on the menu bar itself has no QMenu as its parent and is passed over, as are
        // those with another title.
        if (menu->title() != "Subtitles" || !parent)
            continue;
        ++menus;
        // The entry stands in the parent menu, so it is the parent that has to be told before the
        // entry's state is read.
        Q_EMIT parent->aboutToShow();
        EXPECT_TRUE(menu->menuAction()->isEnabled());
        EXPECT_FALSE(menu->isEmpty());
    }
    // Counts the menus found, so that a loop that matched nothing does not pass for a success.
    EXPECT_GE(menus, 2);
}

TEST_F(MainWindow, TakesAPictureSubtitlesPairWhateverTheCaseOfItsExtensions)
{
    const QString film = FfmpegFixture("pair film.mp4", "-f lavfi -i testsrc2=s=320x240:r=25 -t 4 -c:v libx264 "
                                                        "-pix_fmt yuv420p");
    const QString pair = VobSubBox("cased pair.idx", QRect(QPoint(100, 400), QPoint(300, 450)), "white", 4);
    const QString pairSub = QString(pair).replace(".idx", ".sub");
    const QString beside = ScratchPath("cased beside");
    const QString elsewhere = ScratchPath("cased elsewhere");
    QDir().mkpath(beside);
    QDir().mkpath(elsewhere);
    // The extensions are mixed on purpose. FILM.idx belongs to FILM.SUB and Other.SUB to
    // Other.IDX, so on a file system that tells case apart, swapping a lower-case extension for
    // another finds neither partner.
    ASSERT_TRUE(QFile::copy(film, beside + "/FILM.mp4"));
    ASSERT_TRUE(QFile::copy(pair, beside + "/FILM.idx"));
    ASSERT_TRUE(QFile::copy(pairSub, beside + "/FILM.SUB"));
    ASSERT_TRUE(QFile::copy(pair, elsewhere + "/Other.IDX"));
    ASSERT_TRUE(QFile::copy(pairSub, elsewhere + "/Other.SUB"));
    // Names each stream by its class. A .sub that was taken without its index would show as
    // "other" or be missing from the list.
    const auto kinds = [&] {
        QStringList found;
        for (const ComPtr<ISubStream>& stream : frame->SubtitleStreams())
            found << (stream->GetClassID() == CLSID_VobSubFile ? "vobsub" : "other");
        return found.join(' ').toStdString();
    };

    // The pair beside the film, and a .sub given as a dropped one is, each with its index.
    frame->OpenFiles({beside + "/FILM.mp4"}, {elsewhere + "/Other.SUB"});
    ASSERT_TRUE(Pump([&] { return frame->GetLoadState() == LoadState::Loaded; }));
    // Two picture streams: one found beside the film and one given with the call.
    EXPECT_EQ(kinds(), "vobsub vobsub");
}

TEST_F(MainWindow, TheLanguageMenuSwitchesTheInterfaceAndBuildsTheMenusAgain)
{
    // What the frame keeps as it showed it speaks the new language too: the top bar's Open menu, the closed window's
    // status line and the player bar's and the caption's tips.
    CMainFrameSkin& skin = frame->SkinParts();
    // Reads the texts anew at each call instead of keeping the menus or buttons, since the change
    // of language replaces the menus.
    const auto shown = [&] {
        return QStringList{frame->menuBar()->actions().value(0)->text(), skin.StatusBar().GetStatusMessage(),
                           skin.ToolBar().Button(Command::Play)->toolTip(),
                           skin.ToolBar().Button(Command::AudioChannel)->toolTip(),
                           skin.Caption().CloseButton()->toolTip()};
    };
    const QStringList englishTexts{"Open", "Ready", "Play", "Stereo", "Close"};
    ASSERT_TRUE(Pump([&] { return shown() == englishTexts; })) << shown().join(", ").toStdString();
    const auto titles = [&] {
        QStringList names;
        for (QAction* item : frame->menuBar()->actions())
            names << item->text();
        return names;
    };
    const QStringList english = titles();
    ASSERT_TRUE(english.contains("&View"));
    // Looks the item up each time it is needed, as a kept pointer would lead to a menu that has
    // been deleted. Only a menu inside another menu counts.
    const auto languageItem = [&](int command) -> QAction* {
        for (QMenu* menu : frame->menuBar()->findChildren<QMenu*>())
            for (QAction* item : menu->actions())
                if (CommandRouter::CommandOf(*item) == Command(command) && menu->parentWidget() &&
                    qobject_cast<QMenu*>(menu->parentWidget()))
                    return item;
        return nullptr;
    };
    QAction* simplified = languageItem(32800);
    ASSERT_TRUE(simplified);
    EXPECT_EQ(simplified->text(), "简体中文");
    simplified->trigger();
    QApplication::processEvents();
    // Objects given to deleteLater() wait for a suitable turn of the event loop. Delivering those
    // deletions here removes the old menus, so that the count below sees the new ones alone.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(CurrentUiLanguage(), UiLanguage::SimplifiedChinese);
    EXPECT_EQ(CurrentSettings().InterfaceLanguage, UiLanguage::SimplifiedChinese);
    EXPECT_TRUE(titles().contains("查看(&V)"));
    // As many titles as before: a larger number would mean that the new menus were added beside
    // the old ones.
    EXPECT_EQ(titles().size(), english.size()) << "the old menus are gone";
    const QStringList simplifiedTexts{"打开", "就绪", "播放", "立体声", "关闭"};
    EXPECT_TRUE(Pump([&] { return shown() == simplifiedTexts; })) << shown().join(", ").toStdString();
    ASSERT_TRUE(languageItem(32800));
    // The check mark is looked at after the menu has been told that it is about to show, as a user
    // would see it.
    Q_EMIT qobject_cast<QMenu*>(languageItem(32800)->parent())->aboutToShow();
    EXPECT_TRUE(languageItem(32800)->isChecked());
    EXPECT_FALSE(languageItem(32801)->isChecked());

    // Back to English, which the following tests expect. The comparison with the first titles and
    // texts also shows that nothing of the other language has stuck.
    frame->Commands().Send(Command(32787));
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(Pump([&] { return titles() == english; })) << titles().join(", ").toStdString();
    EXPECT_EQ(CurrentUiLanguage(), UiLanguage::English);
    EXPECT_TRUE(Pump([&] { return shown() == englishTexts; })) << shown().join(", ").toStdString();
}

TEST_F(MainWindow, AMenuBeneathAnOpenDialogOutlivesALanguageChangeMadeMeanwhile)
{
    // As when the View menu's Options opens the sheet and the web remote changes the language while it is open: the
    // menu's own code goes on when the dialog closes.
    QPointer<QMenu> view;
    for (QAction* item : frame->menuBar()->actions())
        if (item->text() == "&View")
            view = item->menu();
    ASSERT_TRUE(view);
    QDialog dialog(&*frame);
    // Both timers fire inside exec(). The language changes first, and the dialog stays open for
    // another 600 ms, time enough for a deletion that comes too early to show.
    QTimer::singleShot(0, &dialog, [&] {
        frame->Commands().Send(Command(32787 + int(UiLanguage::TraditionalChinese)));
        QTimer::singleShot(600, &dialog, [&] { dialog.reject(); });
    });
    dialog.exec();
    EXPECT_TRUE(view) << "deleted while the dialog ran";
    EXPECT_EQ(CurrentUiLanguage(), UiLanguage::TraditionalChinese);
    // Once the dialog has ended, the old menu has to go after all; otherwise each change of
    // language would leave a set of menus behind.
    EXPECT_TRUE(Pump([&] { return view.isNull(); })) << "the old menu stays for good";
    frame->Commands().Send(Command(32787));
    EXPECT_EQ(CurrentUiLanguage(), UiLanguage::English);
}

TEST_F(MainWindow, KeepsAThumbnailAndMarksThePositionOfThePlayingFilm)
{
    // Grain, so that the picture is not taken for a dark one.
    const QString film = FfmpegFixture("grain.mp4", "-f lavfi -i testsrc2=s=320x240:r=25,noise=alls=60:allf=t -t 6 "
                                                    "-c:v libx264 -pix_fmt yuv420p -g 25");
    const QString thumbnail = FindThumbnailCachePath(film);
    ASSERT_FALSE(thumbnail.isEmpty());
    // A thumbnail of an earlier run would satisfy the wait at once.
    QFile::remove(thumbnail);
    frame->OpenFiles({film});
    ASSERT_TRUE(Pump([&] { return frame->GetLoadState() == LoadState::Loaded; }));
    // The first bright picture becomes the film's thumbnail, and the command makes a new one.
    ASSERT_TRUE(Pump([&] { return QFileInfo::exists(thumbnail); }));
    EXPECT_EQ(QImage(thumbnail).size(), kListThumbnailSize);
    // Removed again, so that the file that appears next can come only from the request.
    QFile::remove(thumbnail);
    Product().Effects.captureRequest = CaptureReason::UpdateThumbnail;
    EXPECT_TRUE(Pump([&] { return QFileInfo::exists(thumbnail); }));

    PlaylistService& playlist = frame->PlaylistBar()->Service();
    // The mark is added at the end, so the old count is the index of the new item.
    const int before = playlist.GetCount();
    ASSERT_TRUE(Pump([&] { return frame->GetPosition() > 5'000'000; }));
    Product().Effects.captureRequest = CaptureReason::MarkPoint;
    ASSERT_TRUE(Pump([&] { return playlist.GetCount() == before + 1; }));
    EXPECT_EQ(playlist.FindPos(before)->GetLabel(0), "grain.mp4");
    // The item's name carries the start time as a suffix. Parsing takes the suffix off the string
    // it is given, which is why a copy is used and why it equals the film's path afterwards.
    QString marked = playlist.FindPos(before)->fileNames.value(0);
    const REFERENCE_TIME start = ParseStartTimeSuffix(marked);
    EXPECT_EQ(marked, film);
    // The mark was asked for after half a second and the film has 6 seconds, so the time has to
    // lie between the two.
    EXPECT_GT(start, 5'000'000);
    EXPECT_LT(start, 60'000'000);
}

TEST_F(MainWindow, ClosesAStalledNetworkOpenWithinTheLimit)
{
    const SilentServer server;
    frame->OpenFiles({QString("http://127.0.0.1:%1/song.mp4").arg(server.Port())});
    // A condition that never holds makes Pump run the event loop for the whole time given. Here it
    // lets the open reach the server and get stuck there.
    Pump([] { return false; }, 300ms);
    ASSERT_EQ(frame->GetLoadState(), LoadState::Loading);

    QElapsedTimer timer;
    timer.start();
    frame->CloseMedia();
    // The server does not answer, so a close that waited for it would hang. The call has to return
    // within this limit with the state already Closed.
    EXPECT_LT(timer.elapsed(), 5500);
    EXPECT_EQ(frame->GetLoadState(), LoadState::Closed);

    // Later opens still go through a graph thread.
    frame->OpenFiles({Film()});
    EXPECT_TRUE(Pump([&] { return frame->GetLoadState() == LoadState::Loaded; }));
}

TEST_F(MainWindow, GoesAwayWhileItsKaraokePaneSings)
{
    ASSERT_NE(frame->RightBar(), nullptr);
    CKaraokeSongPlayer& player = frame->RightBar()->TaskView().KaraokePane().Player();
    // The song lasts much longer than the test, so it is still playing when the window goes.
    ASSERT_TRUE(player.Open(FfmpegFixture("song.mp3", "-f lavfi -i sine=duration=20 -c:a libmp3lame")));
    player.Play();
    Pump([] { return false; }, 500ms);
    int stateChanges = 0;
    // The counter is a local that outlives the window reset below, so a signal sent during the
    // destruction still finds it.
    QObject::connect(&player, &CKaraokeSongPlayer::StateChanged, [&] { ++stateChanges; });
    // The song stops as the panes go, after the window's own part; under the sanitizers a call into that part fails.
    frame.reset();
    EXPECT_GT(stateChanges, 0);
}

// Runs 200 opens and closes and compares threads, descriptors and memory with the state after the
// first rounds. What grows with each round shows clearly by the end, even when one round leaves
// little.
TEST_F(MainWindow, SurvivesManyQuickOpensSeeksAndClosesWithoutGrowing)
{
    const QString film = Film();
    int threads = 0;
    int descriptors = 0;
    QString openAtFirst;
    [[maybe_unused]] int64_t memory = 0;
    for (int round = 0; round < 200; ++round) {
        frame->OpenFiles({film});
        // Each third round, from round 0 on, closes while the film is still loading. The others
        // wait for the load and seek to between 0 and 4 seconds: round 7 goes to second 2.
        if (round % 3 != 0) {
            ASSERT_TRUE(Pump([&] { return frame->GetLoadState() == LoadState::Loaded; })) << "round " << round;
            frame->SeekTo(REFERENCE_TIME(round % 5) * 10'000'000);
        }
        frame->CloseMedia();
        ASSERT_EQ(frame->GetLoadState(), LoadState::Closed);
        // The starting point is taken after 21 rounds, since caches and helper threads made once
        // on first use are no growth.
        if (round == 20) {
            Pump([] { return false; }, 200ms);
            threads = int(ThreadNames().size());
            descriptors = OwnDescriptors();
            openAtFirst = DescriptorTargets();
            memory = ResidentBytes();
        }
    }
    // Threads of the last rounds may still be ending, slowly on a busy machine.
    Pump([&] { return ThreadNames().size() <= threads + 2 && OwnDescriptors() <= descriptors + 2; }, 20s);
    EXPECT_LE(ThreadNames().size(), threads + 2) << qPrintable(ThreadNames().join(", "));
    EXPECT_LE(OwnDescriptors(), descriptors + 2)
        << qPrintable(DescriptorTargets()) << "\nafter the first rounds: " << qPrintable(openAtFirst);
#ifndef __SANITIZE_ADDRESS__
    // The address sanitizer holds freed memory back, so only a plain build can tell growth from its quarantine.
    EXPECT_LT(ResidentBytes() - memory, 16 << 20) << (ResidentBytes() - memory) / 1024 << " KiB more";
#endif
}

TEST_F(MainWindow, GivesTheMemoryThatAFilmsThreadsFreedBackAsItCloses)
{
    // The decoders' pictures are freed on their own threads, into arenas of their own that keep the pages.
    for (int round = 0; round < 3; ++round) {
        frame->OpenFiles({Film()});
        ASSERT_TRUE(Pump([&] { return frame->GetMediaState() == 2; }));
        Pump([] { return false; }, 1s);
        frame->CloseMedia();
        ASSERT_EQ(frame->GetLoadState(), LoadState::Closed);
    }
    // Measured before this test's own malloc_trim. What that call can still release is what the
    // close left lying, so the difference has to be small: under 2 MiB.
    const int64_t held = AnonymousResidentBytes();
    malloc_trim(0);
    EXPECT_LT(held - AnonymousResidentBytes(), 2 << 20) << (held - AnonymousResidentBytes()) / 1024 << " KiB free";
}

TEST_F(MainWindow, StartsAFileWhereItWasLeftWhenPositionsAreRemembered)
{
    // The settings outlive the window: later tests start their films from the beginning.
    const bool remembered = CurrentSettings().RememberFilePos;
    const auto restore = qScopeGuard([remembered] { CurrentSettings().RememberFilePos = remembered; });
    CurrentSettings().RememberFilePos = true;
    const QString film = Film();
    frame->OpenFiles({film});
    ASSERT_TRUE(Pump([&] { return frame->GetLoadState() == LoadState::Loaded; }));
    frame->SeekTo(3 * 10'000'000);
    // The result is not checked, as the stored position below tells whether the seek arrived.
    Pump([&] { return frame->GetPosition() >= 3 * 10'000'000; }, 2s);
    frame->CloseMedia();
    // Closing is what stores the position, and the file closed last stands in slot 0.
    EXPECT_EQ(CurrentSettings().FilePositions[0].File, film);
    EXPECT_GE(CurrentSettings().FilePositions[0].Position, 3 * 10'000'000);

    frame->OpenFiles({film});
    ASSERT_TRUE(Pump([&] { return frame->GetLoadState() == LoadState::Loaded; }));
    // Nothing seeks this time: the open itself has to go to the stored place.
    EXPECT_TRUE(Pump([&] { return frame->GetPosition() >= 3 * 10'000'000; }, 3s));
}

TEST_F(MainWindow, BringsDockingBarsBackWhereTheyWereLeft)
{
    // The window takes each bar as its child.
    const auto load = [this](std::initializer_list<const char*> titles) {
        std::vector<QDockWidget*> bars;
        for (const char* title : titles)
            bars.push_back(new QDockWidget(title));
        frame->LoadControlBar(*bars[0], Qt::TopDockWidgetArea);
        frame->LoadControlBar(*bars[1], Qt::TopDockWidgetArea);
        frame->LoadControlBar(*bars[2], Qt::TopDockWidgetArea, true);
        return bars;
    };
    const std::vector<QDockWidget*> before = load({"Floating Bar", "Docked Bar", "Resync Bar"});
    before[0]->setFloating(true);
    before[0]->show();
    // Far outside the screen to the left, to see that the bar is brought back into view and not
    // lost.
    before[0]->move(-500, 100);
    // Loaded at the top but moved to the left by the user; the place that was saved has to win
    // over the place given when loading.
    frame->addDockWidget(Qt::LeftDockWidgetArea, before[1]);
    before[1]->show();
    before[2]->show();
    frame->SaveControlBars();
    // The bars are children of the window and are deleted with it, so the pointers in `before` are
    // not used from here on.
    frame.reset();

    // The product context stays the same, so what the first window saved is there for the second.
    frame.emplace();
    frame->show();
    const std::vector<QDockWidget*> after = load({"Floating Bar", "Docked Bar", "Resync Bar"});
    frame->RestoreFloatingBars();
    EXPECT_TRUE(after[0]->isFloating());
    EXPECT_EQ(after[0]->pos().x(), 0) << "inside the desktop";
    EXPECT_EQ(frame->dockWidgetArea(after[1]), Qt::LeftDockWidgetArea);
    EXPECT_FALSE(after[1]->isFloating());
    // Asks whether the bar would show if the window does, which does not depend on the window
    // being on the screen at that moment.
    EXPECT_TRUE(after[1]->isVisibleTo(&*frame));
    // It was shown when the bars were saved, so this is the effect of the way it was loaded.
    EXPECT_FALSE(after[2]->isVisibleTo(&*frame));
}

TEST_F(MainWindow, StaysPutWhenADragStartsOnTheRightBar)
{
    // A press that the bar's pane leaves unhandled travels on up to the window, and so does the move that follows.
    ASSERT_NE(frame->RightBar(), nullptr);
    QWidget& pane = frame->RightBar()->TaskView();
    ASSERT_TRUE(pane.isVisible());
    const QPoint origin = frame->pos();
    const QPoint pressedAt(pane.width() / 2, pane.height() - 10);
    const QPoint pressedOnScreen = pane.mapToGlobal(pressedAt);
    // The place on the screen is fixed from the press, and the place in the pane is worked out
    // anew for each event. Should the window move in between, the events would still agree with a
    // mouse that the user holds. A move has no button of its own, only buttons held.
    const auto send = [&](QEvent::Type type, QPoint offset, Qt::MouseButtons held) {
        const QPoint onScreen = pressedOnScreen + offset;
        QMouseEvent event(type, pane.mapFromGlobal(QPointF(onScreen)), onScreen,
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
        // Goes through the application, which passes a mouse event that a widget ignores on to its
        // parent; handing it to the pane's own handler would stop it there.
        QApplication::sendEvent(&pane, &event);
    };
    send(QEvent::MouseButtonPress, {}, Qt::LeftButton);
    send(QEvent::MouseMove, {-200, -150}, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {-200, -150}, Qt::NoButton);
    QApplication::processEvents();
    EXPECT_EQ(frame->pos(), origin);
}

TEST_F(MainWindow, ActsAtTheEndOfTheMediaByTheRepeatModeAndTheCommandLine)
{
    // One and a half seconds, 15'000'000 units, so that the end is soon reached and a restart is
    // easy to see.
    const QString clip = FfmpegFixture("short.mp4", "-f lavfi -i testsrc2=s=160x120:r=25 -f lavfi -i sine=f=440 "
                                                    "-t 1.5 -c:v libx264 -pix_fmt yuv420p -g 5 -c:a aac");
    const auto endReached = [&] { return frame->m_fEndOfStream; };

    // The tool bar starts by repeating the file.
    frame->SetVideoRepeatMode(RepeatMode::PlayOnce);
    frame->OpenFiles({clip});
    ASSERT_TRUE(Pump([&] { return frame->GetLoadState() == LoadState::Loaded; }));
    ASSERT_TRUE(Pump(endReached, 10s)) << "playing once stops at the end";
    // At the end of a single play the film is left paused, not closed.
    EXPECT_TRUE(Pump([&] { return frame->GetMediaState() == 1; }, 2s));

    frame->SetVideoRepeatMode(RepeatMode::RepeatFile);
    frame->OpenFiles({clip});
    ASSERT_TRUE(Pump([&] { return frame->GetLoadState() == LoadState::Loaded; }));
    REFERENCE_TIME latest = 0;
    const bool restarted = Pump(
        [&] {
            const REFERENCE_TIME now = frame->GetPosition();
            // A restart is a jump back: with positions of 0.4, 1.2 and 0.1 seconds, the third call
            // finds `latest` at 12'000'000 and `now` at 1'000'000. The comparison comes before
            // `latest` is raised, and the gap between the limits keeps small wobbles from
            // counting.
            const bool wentBack = latest > 10'000'000 && now < 5'000'000;
            latest = std::max(latest, now);
            return wentBack;
        },
        10s);
    EXPECT_TRUE(restarted) << "repeating the item goes back to its start";
    // After the jump the end mark has to be gone, or the next end would not be noticed as a new
    // one.
    EXPECT_FALSE(endReached());
    EXPECT_EQ(frame->GetLoadState(), LoadState::Loaded);

    frame->SetVideoRepeatMode(RepeatMode::PlayOnce);
    CurrentSettings().CmdLineFlags |= CL_CLOSE;
    frame->OpenFiles({clip});
    EXPECT_TRUE(Pump([&] { return !frame->isVisible(); }, 10s)) << "/close ends the program after the item";
}

namespace {

QByteArray Utf16Parameter(const QString& text)
{
    // The size includes the closing zero, which QString keeps behind its text. "3" becomes two
    // units or 4 bytes: 33 00 00 00 on a little-endian machine. The bytes are copied, so the text
    // may be a temporary.
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), (text.size() + 1) * 2);
}

} // namespace

TEST_F(MainWindow, OpensTheLastFileOfASecondStartsCommandLine)
{
    const QString second = FfmpegFixture("second round.mp4", "-f lavfi -i testsrc2=s=160x120:r=25 -t 3 -c:v libx264 "
                                                             "-pix_fmt yuv420p");
    // The payload is a proper command line, so it is the unknown number alone that gets it
    // refused. The next message has the right number and a payload that is none.
    EXPECT_EQ(Send(0x1234, PackCommandLine({Film()})), HandoverOutcome::Refused) << "not a command line";
    EXPECT_EQ(Send(kCommandLineCopyDataId, QByteArray(3, '\0')), HandoverOutcome::Refused);
    EXPECT_EQ(frame->GetLoadState(), LoadState::Closed);

    // Both files are handed over and the last one plays.
    ASSERT_EQ(HandOver({Film(), second}), HandoverOutcome::Delivered);
    ASSERT_TRUE(Pump([&] { return frame->GetMediaState() == 2; }));
    EXPECT_TRUE(frame->windowTitle().startsWith("second round.mp4")) << frame->windowTitle().toStdString();
}

TEST_F(MainWindow, StartsWithTheStoredOptions)
{
    // The options are written into the profile while a window exists, and take effect when the
    // next one is built.
    Profile& settings = product->Settings;
    settings.WriteInt(kSettingsSection, "RatioID2", 13);
    settings.WriteInt(kSettingsSection, "qqhorfix", 1);
    settings.WriteInt(kSettingsSection, "pausewhenseekmovie", 0);
    const QString work = ScratchPath("work");
    ASSERT_TRUE(QDir().mkpath(work));
    // The first folder exists. The second is never made, so the same setting has to lead to the
    // fallback.
    for (const QString& folder : {work, ScratchPath("gone")}) {
        settings.WriteString(kSettingsSection, "WorkFolder", folder);
        frame.reset();
        frame.emplace();
        // 13 lies beyond the eleven choices, 0 to 10, and comes round to 13 - 11 = 2.
        EXPECT_EQ(product->Effects.aspectMode, AspectMode::Ratio2x4) << "the eleven choices wrap";
        EXPECT_TRUE(product->Camera.horizontalFix);
        EXPECT_FALSE(product->Ui.pauseWhenSeekMovie);
        EXPECT_EQ(product->Recording.folder.Get(), folder == work ? work : GetModuleFolderPath("Output"))
            << "a work folder that is gone gives way to the data folder's";
    }
}

TEST_F(MainWindow, APhotoWaitingForItsClickIsNotTakenAfterTheClose)
{
    ASSERT_NE(frame->RightBar(), nullptr);
    myToolRightClientRecord& pane = frame->RightBar()->TaskView().RecordPane();
    // The photo is not taken at once: the pane first waits for the sound of its click. That gap is
    // what the test closes the window in.
    pane.OnRecordPhoto();
    ASSERT_TRUE(pane.AwaitsClick());
    // The preview's commands that would wait for the click are disabled meanwhile, as the pane's own are.
    for (const Command command : {Command::PreviewPhoto, Command::PreviewRecordStart})
        EXPECT_FALSE(frame->Commands().StateOf(command).IsEnabled()) << int(command);
    frame->close();
    EXPECT_FALSE(pane.AwaitsClick());
    // Time for a click that was not called off to make its request after all.
    Pump([] { return false; }, 1s);
    EXPECT_EQ(product->Preview.request, PreviewRequest::None);
}

TEST_F(MainWindow, TheRecordPaneShowsTheWorkFolderChosenInTheOptions)
{
    ASSERT_NE(frame->RightBar(), nullptr);
    myToolRightClientRecord& pane = frame->RightBar()->TaskView().RecordPane();
    const QString before = EmptyFolder("work-before");
    const QString after = EmptyFolder("work-after");
    // Each folder gets one file named after itself, so the text in the list tells which folder it
    // shows.
    for (const QString& folder : {before, after}) {
        QFile file(folder + "/in-" + QFileInfo(folder).fileName() + ".flv");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("data");
    }
    product->Recording.folder.Set(before);
    pane.FollowRecordFolder();
    myToolRightClientRecordListCtrl* list = pane.RecordList();
    ASSERT_NE(list, nullptr);
    // The list is filled in the background; before that its count says nothing.
    ASSERT_TRUE(Pump([&] { return !list->IsFilling(); }));
    ASSERT_EQ(list->count(), 1);
    // The user picks the other folder on the options page and presses OK.
    ASSERT_TRUE(ChangeOptions([&](CPropertyGridItem& item) {
        // Picked by type, since the caption depends on the language.
        if (dynamic_cast<CCustomItemFolderBox*>(&item))
            item.SetValue(after);
    }));
    // The new folder has to arrive in three places: the recording's own setting, the pane's grid
    // and the list of files.
    EXPECT_EQ(product->Recording.folder.Get(), after);
    EXPECT_EQ(pane.Grid().FindItem(myToolRightClientRecord::kFolderId)->GetValue(), after);
    ASSERT_TRUE(Pump([&] { return !list->IsFilling(); }));
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), "in-work-after.flv");
}

TEST_F(MainWindow, TheNoteOnANewOutputSizeShowsAfterTheOptionsCloseTheFilm)
{
    frame->OpenFiles({Film()});
    ASSERT_TRUE(Pump([&] { return frame->GetMediaState() == 2; }));
    ASSERT_TRUE(ChangeOptions([](CPropertyGridItem& item) {
        // The caption is compared with its trailing space. The cast relies on the item of this
        // caption being a number.
        if (item.GetCaption() == "Width: ")
            static_cast<CPropertyGridItemNumber&>(item).SpinButton()->setValue(640);
    }));
    // The film is closed by the time the options return, although nothing but the output size was
    // changed.
    EXPECT_EQ(frame->GetLoadState(), LoadState::Closed);
    // The close's own "Closed" comes after the dialog; the note must not give way to it.
    Pump([] { return false; }, 500ms);
    CPlayerStatusBar& status = frame->SkinParts().StatusBar();
    const QString note = "The new output size and rate take effect when Melodra starts again.";
    EXPECT_EQ(frame->GetStatusBarText().toStdString(), note.toStdString());
    EXPECT_EQ(status.GetStatusMessage().toStdString(), note.toStdString());
    // Longer than the line, it shows whole in the line's tip.
    CStatusLabel& line = status.MessageLabel();
    // If the text fitted, there would be no need for a tip and the check below would test nothing.
    EXPECT_FALSE(line.Fits());
    // A tip is asked for with an event that a resting mouse would cause; sent directly, it needs
    // no waiting.
    QHelpEvent tip(QEvent::ToolTip, QPoint(5, 5), line.mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(&line, &tip);
    EXPECT_EQ(QToolTip::text().toStdString(), note.toStdString());
    // Back to the size in use, there is nothing to wait for.
    ASSERT_TRUE(ChangeOptions([](CPropertyGridItem& item) {
        if (item.GetCaption() == "Width: ")
            static_cast<CPropertyGridItemNumber&>(item).SpinButton()->setValue(352);
    }));
    Pump([] { return false; }, 300ms);
    EXPECT_NE(frame->GetStatusBarText(), note);
}

TEST_F(MainWindow, TheNoteOnANewOutputSizeWaitsForACloseThatTakesItsTime)
{
    // An open that hears nothing holds the close up until it is given up on.
    const SilentServer server;
    frame->OpenFiles({QString("http://127.0.0.1:%1/song.mp4").arg(server.Port())});
    // Lets the open get as far as the server, so that the close finds it stuck.
    Pump([] { return false; }, 300ms);
    ASSERT_EQ(frame->GetLoadState(), LoadState::Loading);
    ASSERT_TRUE(ChangeOptions([](CPropertyGridItem& item) {
        if (item.GetCaption() == "Width: ")
            static_cast<CPropertyGridItemNumber&>(item).SpinButton()->setValue(640);
    }));
    // However long the close took, it is over when the options return, and the note has to come
    // after it to stay on the line.
    EXPECT_EQ(frame->GetLoadState(), LoadState::Closed);
    Pump([] { return false; }, 500ms);
    EXPECT_EQ(frame->GetStatusBarText().toStdString(),
              "The new output size and rate take effect when Melodra starts again.");
}

TEST_F(MainWindow, DeletingARecordingClosesTheMediaOnlyWhenItIsTheFileOpen)
{
    ASSERT_NE(frame->RightBar(), nullptr);
    myToolRightClientRecord& pane = frame->RightBar()->TaskView().RecordPane();
    const QString folder = EmptyFolder("delete-open");
    const QString film = folder + "/film.mp4";
    // The test deletes this file, so it works on a copy and leaves the shared film alone.
    ASSERT_TRUE(QFile::copy(Film(), film));
    QFile other(folder + "/other.flv");
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("data");
    // Closed by hand so that its data is on the disc before the list reads the folder; the object
    // lives on because its name is used later.
    other.close();
    product->Recording.folder.Set(folder);
    pane.FollowRecordFolder();
    myToolRightClientRecordListCtrl* list = pane.RecordList();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(Pump([&] { return !list->IsFilling(); }));
    ASSERT_EQ(list->count(), 2);
    // Opened through another spelling of its path.
    frame->OpenFiles({folder + "/../delete-open/film.mp4"});
    ASSERT_TRUE(Pump([&] { return frame->GetLoadState() == LoadState::Loaded; }));
    // Sets the selection of each row, also to false, so that nothing selected earlier is deleted
    // with it.
    const auto remove = [&](const QString& name) {
        for (int row = 0; row < list->count(); ++row)
            list->item(row)->setSelected(list->item(row)->text() == name);
        list->Delete();
    };
    // The unrelated file goes first, while the film is open: after the second deletion there would
    // be nothing left to see staying open.
    remove("other.flv");
    EXPECT_FALSE(QFileInfo::exists(other.fileName()));
    EXPECT_EQ(frame->GetLoadState(), LoadState::Loaded) << "another file was deleted";
    remove("film.mp4");
    EXPECT_FALSE(QFileInfo::exists(film));
    EXPECT_EQ(frame->GetLoadState(), LoadState::Closed);
    EXPECT_EQ(list->count(), 0);
}

TEST_F(MainWindow, APhotoIsThePictureOnScreenAlsoWhileThePreviewIsPausedAndSaysWhenItCannotBeSaved)
{
    ASSERT_NE(frame->RightBar(), nullptr);
    myToolRightClientRecord& pane = frame->RightBar()->TaskView().RecordPane();
    const QString folder = EmptyFolder("photos");
    product->Recording.folder.Set(folder);
    frame->OpenFiles({Film()});
    ASSERT_TRUE(Pump([&] { return frame->GetMediaState() == 2 && frame->GetPosition() > 10'000'000; }));
    // Counts the pane's open message boxes by their object name.
    const auto failures = [&] { return pane.findChildren<QMessageBox*>("recordFailure").size(); };
    // The photo that the pane's Snap Photo saves, once its click has been heard; null when none was saved.
    const auto photo = [&] {
        // A new photo is recognised as the name that was not in the folder before. The wait goes
        // on until the click has been heard, the request has been dealt with, and there is either
        // one new file or a message of failure. The list is built anew at each check.
        const QStringList before = QDir(folder).entryList({"*.jpg"});
        pane.OnRecordPhoto();
        QStringList added;
        Pump(
            [&] {
                added = QDir(folder).entryList({"*.jpg"});
                for (const QString& name : before)
                    added.removeAll(name);
                return !pane.AwaitsClick() && product->Preview.request == PreviewRequest::None &&
                       (added.size() == 1 || failures() > 0);
            },
            5s);
        return added.size() == 1 ? QImage(folder + "/" + added.front()) : QImage();
    };
    // The photo is the picture that the preview shows, in the camera's size, and not the film's
    // own 320x240.
    const QSize mixed(product->CameraConfig.width, product->CameraConfig.height);
    const QImage running = photo();
    EXPECT_EQ(running.size(), mixed);

    // Paused, the window keeps its last picture, and each photo is that picture, taken at once.
    frame->Commands().Send(Command::PreviewPauseCamera);
    ASSERT_EQ(GetVcamGraphState(), FilterState::Paused);
    const QImage first = photo();
    EXPECT_EQ(first.size(), mixed);
    // Half a second in which a preview that still ran would have moved on to another picture.
    Pump([] { return false; }, 500ms);
    const QImage second = photo();
    ASSERT_FALSE(second.isNull());
    // Equal in each point, though they were saved as two files at different times.
    EXPECT_EQ(first, second);

    // A folder that nobody can make: both ways, the pane says so.
    QFile plain(folder + "/plain");
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write("data");
    plain.close();
    product->Recording.folder.Set(folder + "/plain/sub");
    // The preview is still paused from above, so that case comes first; the command then sets it
    // running for the second.
    for (const bool paused : {true, false}) {
        SCOPED_TRACE(paused ? "paused" : "running");
        if (!paused)
            frame->Commands().Send(Command::PreviewPauseCamera);
        EXPECT_TRUE(photo().isNull());
        ASSERT_EQ(failures(), 1);
        QMessageBox* box = pane.findChild<QMessageBox*>("recordFailure");
        EXPECT_TRUE(box->text().contains("The photo could not be saved")) << box->text().toStdString();
        box->close();
        // The box has to be gone before the next round, because a failure that is still counted
        // would end that round's wait too early and spoil its count of one.
        Pump([&] { return failures() == 0; }, 2s);
    }
}

TEST_F(MainWindow, AClosingHeldBackByALongOperationComesAgainWhenItEnds)
{
    // Counts the close events that reach the window and returns false, so that they go on to it as
    // before.
    struct CloseEvents : QObject {
        bool eventFilter(QObject*, QEvent* event) override
        {
            count += event->type() == QEvent::Close;
            return false;
        }
        int count = 0;
    } closes;
    frame->installEventFilter(&closes);
    ASSERT_NE(frame->RightBar(), nullptr);
    myToolRightClientRecord& pane = frame->RightBar()->TaskView().RecordPane();
    pane.OnRecordRecord();
    ASSERT_TRUE(pane.AwaitsClick());
    // Held by a pointer so that the test chooses the moment, and the thread, in which the
    // operation ends.
    auto busy = std::make_unique<BusyScope>();
    frame->close();
    QApplication::processEvents();
    EXPECT_EQ(closes.count, 1) << "held back while busy";
    // Although the window is held back, the program already counts as closing, and that is what
    // keeps the waiting recording from starting.
    EXPECT_TRUE(product->Closing);
    // The Record that waited for its click starts nothing on the window that is closing.
    Pump([] { return false; }, 1s);
    EXPECT_FALSE(pane.AwaitsClick());
    EXPECT_TRUE(product->Recording.preview.state.IsIdle());
    EXPECT_EQ(product->Recording.preview.writer, nullptr);
    // Ended on another thread, as a worker would do it. The close that was put off has to find its
    // way back to the window's own thread.
    std::thread([&] { busy.reset(); }).join();
    EXPECT_TRUE(Pump([&] { return closes.count == 2; }, 5s));
    // One more turn of the event loop, in which a second repeat would arrive.
    QApplication::processEvents();
    EXPECT_EQ(closes.count, 2) << "once";
}

TEST_F(MainWindow, LoadsTheFiltersThatTheCommandLineNamesForThisRunOnly)
{
    std::vector<FilterOverride>& filters = CurrentSettings().FilterOverrides;
    // The list belongs to the shared settings, so it is emptied before, between the two parts and
    // at the end.
    filters.clear();
    const QString pattern = QFileInfo(RendererPluginPath()).absolutePath() + "/librenderer_plug*.so";
    // The same wild card is handed over twice, and the list still has one entry.
    for (int start = 0; start < 2; ++start)
        ASSERT_EQ(HandOver({"/filter", pattern}), HandoverOutcome::Delivered);
    ASSERT_EQ(filters.size(), 1u) << "a library already listed is not added again";
    EXPECT_EQ(filters[0].clsid, kSampleRendererClsid);
    EXPECT_TRUE(filters[0].temporary) << "never saved";
    filters.clear();

    // Two names that differ only in case are two libraries, and a wild card matches by case.
    const QString lower = ScratchFile("filters/plug.so", FileContents(RendererPluginPath()));
    ScratchFile("filters/Plug.so", FileContents(RendererPluginPath()));
    ASSERT_EQ(HandOver({"/filter", lower}), HandoverOutcome::Delivered);
    // "P*.so" fits Plug.so alone. Had it fitted plug.so as well, this would not show in the count,
    // so the order below matters too.
    ASSERT_EQ(HandOver({"/filter", QFileInfo(lower).absolutePath() + "/P*.so"}), HandoverOutcome::Delivered);
    ASSERT_EQ(filters.size(), 2u);
    // The library that was handed over last stands first.
    EXPECT_EQ(QFileInfo(filters[0].path).fileName(), "Plug.so");
    EXPECT_EQ(QFileInfo(filters[1].path).fileName(), "plug.so");
    filters.clear();
}

TEST_F(MainWindow, FollowsAControllersCommands)
{
    const Controller controller;
    // The path goes with its closing zero, as Utf16Parameter makes it, and the film is opened and
    // played.
    ASSERT_EQ(Send(0xA0000000, Utf16Parameter(Film())), HandoverOutcome::Delivered);
    ASSERT_TRUE(Pump([&] { return frame->GetMediaState() == 2; }));

    QStringList notices;
    QObject::connect(&*frame, &CMainFrame::ControllerNoticed, [&](ControllerNotice notice, const QString& text) {
        notices << QString::number(uint32_t(notice), 16) + ' ' + text;
    });
    // The parameter is text and counts seconds: "3" leads to 30'000'000 units. Half a second
    // either way is allowed, since the film plays on.
    EXPECT_EQ(Send(0xA0002000, Utf16Parameter("3")), HandoverOutcome::Delivered);
    EXPECT_TRUE(Pump([&] { return std::abs(frame->GetPosition() - 30'000'000) < 5'000'000; }));
    EXPECT_EQ(Send(0xA0000003, {}), HandoverOutcome::Delivered);
    EXPECT_TRUE(Pump([&] { return frame->GetMediaState() == 1; }));
    EXPECT_EQ(Send(0xA0003001, {}), HandoverOutcome::Delivered);
    // The question is answered with a notice. Its text changes with the time, so only the number
    // in front is compared, the first nine characters with the space.
    EXPECT_EQ(notices.value(0).left(9), "50000005 ");
    EXPECT_EQ(Send(0xA0009999, {}), HandoverOutcome::Delivered) << "any other command is taken and ignored";
}

TEST_F(MainWindow, StaysWithItsControllerWhenFilesComeAnotherWay)
{
    const QString second = FfmpegFixture("second round.mp4", "-f lavfi -i testsrc2=s=160x120:r=25 -t 3 -c:v libx264 "
                                                             "-pix_fmt yuv420p");
    const Controller controller;
    // The Controller object has already put its path there. It is cleared so that the command line
    // below has to do it.
    CurrentSettings().MasterWindow.clear();
    // The player's own command line names the controller.
    handovers.Submit({"/slave", controller.Path(), Film()});
    ASSERT_TRUE(Pump([&] { return frame->GetMediaState() == 2; }));
    EXPECT_EQ(CurrentSettings().MasterWindow, controller.Path());

    // A later start's files are not the controller's commands; a file that the program itself opens, such as a
    // download, is opened.
    EXPECT_EQ(HandOver({second}), HandoverOutcome::Refused);
    EXPECT_EQ(frame->CurrentFileName(), Film());
    // Opens the file through the program's own way in, and the controller stays named and obeyed.
    frame->OnOpenPathMessage(second);
    EXPECT_TRUE(Pump([&] { return frame->GetMediaState() == 2 && frame->CurrentFileName() == second; }));
    EXPECT_EQ(CurrentSettings().MasterWindow, controller.Path());
    EXPECT_EQ(Send(0xA0000003, {}), HandoverOutcome::Delivered) << "the controller still drives the player";
    EXPECT_TRUE(Pump([&] { return frame->GetMediaState() == 1; }));
}

TEST_F(MainWindow, AMinimisedPlayerComesBackForALaterStartUnlessItAsksToStayMinimised)
{
    frame->PlaylistBar()->Service().Append({Film()}, false);
    const struct {
        QStringList words;
        bool minimised;
    } cases[] = {
        {{"/nofocus", Film()}, false},
        {{"/add", Film()}, false},
        {{}, false},
        {{"/minimized", Film()}, true},
    };
    // Each case starts from a minimised window, and the state is compared directly after the
    // answer: by then the window has come back or is meant to stay down.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words.join(' ').toStdString());
        frame->showMinimized();
        ASSERT_TRUE(Pump([&] { return frame->isMinimized(); }));
        ASSERT_EQ(HandOver(c.words), HandoverOutcome::Delivered);
        EXPECT_EQ(frame->isMinimized(), c.minimised);
        // Lets a load that the case started come to its end, whichever it is, before the next case
        // begins.
        Pump([&] { return frame->GetLoadState() != LoadState::Loading; });
    }
    frame->showNormal();
}

TEST_F(MainWindow, ALaterStartsFullScreenHoldsOverWhatWasOpen)
{
    const QString second = FfmpegFixture("second round.mp4", "-f lavfi -i testsrc2=s=160x120:r=25 -t 3 -c:v libx264 "
                                                             "-pix_fmt yuv420p");
    // By the switch, and by the option that a start goes full screen.
    const struct {
        QStringList words;
        bool launchFullScreen;
    } cases[] = {{{"/fullscreen", second}, false}, {{second}, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words.join(' ').toStdString());
        // Each round starts with a film open in a normal window, since it is the change from one
        // file to another that could throw full screen away.
        ASSERT_EQ(HandOver({Film()}), HandoverOutcome::Delivered);
        ASSERT_TRUE(Pump([&] { return frame->GetMediaState() == 2 && frame->CurrentFileName() == Film(); }));
        ASSERT_FALSE(frame->isFullScreen());
        CurrentSettings().LaunchFullScreen = c.launchFullScreen;
        ASSERT_EQ(HandOver(c.words), HandoverOutcome::Delivered);
        // Set back before the file is loaded, so the option must have been read when the command
        // line was taken, and not at the end of the load.
        CurrentSettings().LaunchFullScreen = false;
        // Both at once: the new file is the current one and the window is still in full screen.
        EXPECT_TRUE(Pump([&] { return frame->CurrentFileName() == second && frame->isFullScreen(); }));
        // The command switches back and forth, so it is sent only when there is a full screen to
        // leave.
        if (frame->isFullScreen())
            frame->Commands().Send(Command::Fullscreen);
        ASSERT_TRUE(Pump([&] { return !frame->isFullScreen(); }));
    }
}

TEST_F(MainWindow, TakesControllerCommandsOnlyFromTheControllersProcess)
{
    const QString path = ScratchPath("listening controller");
    QLocalServer::removeServer(path);
    QLocalServer controller;
    ASSERT_TRUE(controller.listen(path));
    // This process listens on the socket itself, so its own number is the right answer.
    EXPECT_EQ(ControllerProcess(path), int64_t(getpid()));
    EXPECT_EQ(ControllerProcess(ScratchPath("nobody listens")), 0);

    EXPECT_FALSE(frame->IsController(getpid())) << "not in slave mode";
    CurrentSettings().MasterWindow = path;
    EXPECT_TRUE(frame->IsController(getpid()));
    EXPECT_FALSE(frame->IsController(getppid())) << "another process of the same user";
    // 0 is also what ControllerProcess gives when nobody listens. It must not count as a match, or
    // a missing controller would let a sender of unknown origin in.
    EXPECT_FALSE(frame->IsController(0));
    CurrentSettings().MasterWindow.clear();
}

TEST_F(MainWindow, RunsEachCommandThroughOneHandler)
{
    // Goes through all numbers that a command can have here, 1 to 65535. None or one handler is
    // right; with two, what a command does would depend on who is asked first.
    for (int id = 1; id <= 0xFFFF; ++id)
        EXPECT_LE(frame->Commands().OfferedHandlers(Command(id)), 1) << "command " << id;
}

TEST_F(MainWindow, StepsOnePlaylistItemAtATime)
{
    QStringList films;
    for (const char* name : {"first.mp4", "second.mp4", "third.mp4"}) {
        films << ScratchPath(name);
        // QFile::copy does not overwrite, so the copy of an earlier run has to go first.
        QFile::remove(films.back());
        ASSERT_TRUE(QFile::copy(Film(), films.back()));
    }
    frame->OpenPlaylistFiles(films);
    ASSERT_TRUE(Pump([&] { return frame->GetLoadState() == LoadState::Loaded; }));
    // Opening several files starts with the last of them, which is why the steps below go
    // backwards first.
    ASSERT_EQ(frame->CurrentFileName(), films[2]);

    // Sends the command, waits for the expected file and then looks once more a little later: a
    // step of two items would pass through the expected one and go on.
    const auto step = [&](Command command, const QString& expected) {
        ASSERT_TRUE(frame->Commands().Send(command));
        EXPECT_TRUE(Pump([&] {
            return frame->GetLoadState() == LoadState::Loaded && frame->CurrentFileName() == expected;
        })) << qPrintable(frame->CurrentFileName());
        // A second open would still be on its way.
        Pump([] { return false; }, 300ms);
        EXPECT_EQ(frame->CurrentFileName(), expected);
    };
    step(Command::PreviousPlaylistItem, films[1]);
    step(Command::PreviousPlaylistItem, films[0]);
    step(Command::NextPlaylistItem, films[1]);
}

TEST_F(MainWindow, ClosingAStalledOpenLeavesThePlaylistWhereItWas)
{
    const SilentServer server;
    const QString stalled = QString("http://127.0.0.1:%1/song.mp4").arg(server.Port());
    // The stalled address is last and is therefore the one that is opened; the film before it is
    // what a wrong step would turn to.
    frame->OpenPlaylistFiles({Film(), stalled});
    Pump([] { return false; }, 300ms);
    ASSERT_EQ(frame->GetLoadState(), LoadState::Loading);

    ASSERT_TRUE(frame->Commands().Send(Command::CloseMedia));
    // Long enough for an open of the next item to begin, had the close been taken for a failure.
    Pump([] { return false; }, 1500ms);
    EXPECT_EQ(frame->GetLoadState(), LoadState::Closed) << "the next item was opened";
    EXPECT_NE(frame->CurrentFileName(), Film());
}

TEST_F(MainWindow, StaysOnTopWhilePlayingOnly)
{
    frame->OpenFiles({Film()});
    ASSERT_TRUE(Pump([&] { return frame->GetMediaState() == 2; }));
    ASSERT_TRUE(frame->Commands().Send(Command::OnTopWhilePlaying));
    EXPECT_TRUE(frame->windowFlags() & Qt::WindowStaysOnTopHint);
    frame->Commands().Send(Command::Pause);
    // The pause reaches the flag together with the media state and is waited for. After Play and
    // Stop the flag is read at once.
    ASSERT_TRUE(Pump([&] { return frame->GetMediaState() == 1; }));
    EXPECT_FALSE(frame->windowFlags() & Qt::WindowStaysOnTopHint);
    frame->Commands().Send(Command::Play);
    EXPECT_TRUE(frame->windowFlags() & Qt::WindowStaysOnTopHint);
    frame->Commands().Send(Command::Stop);
    EXPECT_FALSE(frame->windowFlags() & Qt::WindowStaysOnTopHint);
    // Turned off again, so that no later film sets the flag.
    frame->Commands().Send(Command::OnTopNever);
}

TEST_F(MainWindow, KnowsAFilmHasAPictureOnceItPlaysAndShowsItFullScreen)
{
    frame->OpenFiles({Film()});
    ASSERT_TRUE(Pump([&] { return frame->GetMediaState() == 2; }));
    // By then the renderer has told of the picture's size.
    Pump([&] { return frame->GetPosition() > 10'000'000; });
    EXPECT_FALSE(frame->IsAudioOnly());
    ASSERT_TRUE(frame->Commands().Send(Command::Fullscreen));
    EXPECT_TRUE(frame->isFullScreen());
    // The film goes while the window is in full screen. If the command needed an open film, there
    // would be no way back.
    frame->CloseMedia();
    // Full screen can still be left.
    ASSERT_TRUE(frame->Commands().Send(Command::Fullscreen));
    EXPECT_FALSE(frame->isFullScreen());
}

TEST_F(MainWindow, ShowsTheFilmInThePreviewBetweenItsBannerAndThePlayerBar)
{
    frame->PlaceOnMonitor(0);
    CChildViewPlayer& preview = frame->View().Player();
    const CSkin& skin = Skin();
    // The preview fills the view, and what follows lies inside it: the picture within its border
    // and the player bar on the strip below.
    EXPECT_EQ(preview.geometry(), frame->View().rect());
    // The player bar fills the strip along the preview's bottom, and its buttons still play.
    CPlayerToolBar& bar = frame->SkinParts().ToolBar();
    EXPECT_EQ(bar.parentWidget(), &preview);
    EXPECT_EQ(bar.geometry(), preview.PlayerStrip());
    EXPECT_EQ(preview.PlayerStrip().height(), skin.FramePlayerHeight());
    // At the skin's size the picture has the skin's size, inside the border whose top holds the banner.
    const QRect picture = frame->View().PlayerVideo().geometry();
    EXPECT_EQ(picture.size(), QSize(skin.PlayerPreviewWidth(), skin.PlayerPreviewHeight()));
    EXPECT_EQ(picture.top(), skin.PlayerPreviewBorderHeight());
    EXPECT_FALSE(preview.BannerText().isEmpty());

    frame->OpenFiles({Film()});
    ASSERT_TRUE(Pump([&] { return frame->GetMediaState() == 2; }));
    // The renderers draw into the picture pane, and the mouse over it reaches the window's bindings.
    EXPECT_EQ(&frame->VideoWindow(), &frame->View().PlayerVideo());
    // Found by its command and pressed as a user would press it, to show that the bar still works
    // from its place in the preview.
    AlphaButton* pause = bar.Button(Command::Pause);
    ASSERT_NE(pause, nullptr);
    pause->click();
    EXPECT_TRUE(Pump([&] { return frame->GetMediaState() == 1; }));
    const QPoint middle = picture.center();
    // A press in the middle of the picture, given in the preview's own coordinates. The film is
    // paused, so its going on shows that the press was taken.
    QMouseEvent press(QEvent::MouseButtonPress, middle, preview.mapToGlobal(middle), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&preview, &press);
    EXPECT_TRUE(Pump([&] { return frame->GetMediaState() == 2; }));
}

TEST_F(MainWindow, ThePreviewBarsDisabledButtonsShowTheirGlyphsDimmed)
{
    auto* bar = frame->View().Player().findChild<QToolBar*>("previewToolBar");
    ASSERT_NE(bar, nullptr);
    // The brightest point of the glyph, as the bar's dark ground shows it.
    const auto brightest = [&](const QIcon& icon, QIcon::Mode mode) {
        QImage shown(32, 32, QImage::Format_RGB32);
        shown.fill(QColor(20, 21, 28));
        QPainter(&shown).drawPixmap(0, 0, icon.pixmap(QSize(32, 32), mode));
        int most = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                most = std::max(most, qGray(shown.pixel(x, y)));
        return most;
    };
    int buttons = 0;
    for (QAction* action : bar->actions()) {
        if (action->isSeparator())
            continue;
        ++buttons;
        // Light glyphs: the toolkit's paler disabled look would read as enabled there.
        EXPECT_LT(brightest(action->icon(), QIcon::Disabled), brightest(action->icon(), QIcon::Normal) * 6 / 10)
            << qPrintable(action->text());
    }
    // A bar without buttons would pass the loop unseen.
    EXPECT_GT(buttons, 0);
}

TEST_F(MainWindow, ThePreviewBarShowsOverItsStripWithCancelEffectThatTakesTheEffectsOff)
{
    CChildViewPlayer& preview = frame->View().Player();
    auto* bar = preview.findChild<QToolBar*>("previewToolBar");
    ASSERT_NE(bar, nullptr);
    // Moves the mouse without a button held and without touching the real pointer.
    const auto moveTo = [&](QPoint at) {
        QMouseEvent move(QEvent::MouseMove, at, preview.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&preview, &move);
    };
    // Two points above the player's strip, where the bar comes up.
    moveTo({preview.width() / 2, preview.PlayerStrip().top() - 2});
    ASSERT_TRUE(bar->isVisible());
    QStringList tips;
    for (QAction* action : bar->actions())
        tips.push_back(action->isSeparator() ? "|" : action->toolTip());
    // The separators are written as "|", so the comparison covers the order and the grouping. It
    // also keeps the places in `tips` the same as those in the bar's actions, which the next step
    // uses.
    EXPECT_EQ(tips.join(' '), "Enlarge Size Decrease Size Normal Size | Photo | Record Pause Stop | Cancel Effect "
                              "Cancel 3D Effect Cancel Capture Cancel PIP | Pause Virtual Camera");
    QAction* cancel = bar->actions()[tips.indexOf("Cancel Effect")];
    QWidget* button = bar->widgetForAction(cancel);
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisible());
    EXPECT_TRUE(bar->rect().contains(button->geometry())) << "the button fits the bar";
    // Brings the buttons' state up to date now instead of waiting for the window to do it.
    frame->Commands().UpdateControls();
    EXPECT_FALSE(button->isEnabled()) << "no effect lies over the preview";

    const QString effect = ScratchPath("orange effect.png");
    QImage picture(32, 24, QImage::Format_ARGB32);
    picture.fill(QColor(255, 160, 0));
    ASSERT_TRUE(picture.save(effect));
    // One effect over the preview is what the button needs to be of use. Taking it off has to
    // bring the count back to 0.
    ApplyLocalEffect(effect, true, 4);
    ASSERT_EQ(GetAppliedEffectCount(), 1);
    frame->Commands().UpdateControls();
    EXPECT_TRUE(button->isEnabled());
    cancel->trigger();
    EXPECT_EQ(GetAppliedEffectCount(), 0);
    FreeEffectApplyQueue(false);

    // Well above the bar itself, so the mouse is neither on it nor on the strip, and it goes away.
    moveTo({preview.width() / 2, preview.PlayerStrip().top() - bar->height() - 40});
    EXPECT_FALSE(bar->isVisible());
}

TEST_F(MainWindow, KeepsTheVirtualCameraAsTheUserSetIt)
{
    frame->OpenFiles({Film()});
    ASSERT_TRUE(Pump([&] { return frame->GetMediaState() == 2; }));
    ASSERT_EQ(GetVcamGraphState(), FilterState::Running);
    // The command switches between the two states. Sent once it pauses the camera, sent again
    // further down it sets it running.
    frame->Commands().Send(Command::PreviewPauseCamera);
    ASSERT_EQ(GetVcamGraphState(), FilterState::Paused);
    // Neither playing, nor placing the picture, nor closing undoes the user's pause.
    frame->Commands().Send(Command::Pause);
    frame->Commands().Send(Command::Play);
    // A new size makes the window place its picture again, one of the moments at which the camera
    // could be started by mistake.
    frame->resize(frame->size() + QSize(40, 30));
    EXPECT_TRUE(Pump([&] { return frame->GetMediaState() == 2; }));
    EXPECT_EQ(GetVcamGraphState(), FilterState::Paused);
    frame->Commands().Send(Command::PreviewPauseCamera);
    // The opposite case: the camera is running again by the user's wish, and closing the film must
    // not pause it.
    frame->CloseMedia();
    EXPECT_TRUE(Pump([&] { return frame->GetLoadState() == LoadState::Closed; }));
    EXPECT_EQ(GetVcamGraphState(), FilterState::Running) << "the user never paused it";
}

TEST_F(MainWindow, PlaysAFileDroppedOntoItAndListsADroppedLink)
{
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(Film()), QUrl("http://127.0.0.1:9/live.mp3")});
    // A drop starts with the mouse entering the window, and the drop itself is offered only where
    // the entering was accepted. Both events are made by hand here.
    QDragEnterEvent enter({10, 10}, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(&*frame, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(&*frame, &drop);
    EXPECT_TRUE(drop.isAccepted());

    // The file on the disc is played although the link comes after it; both are put on the list.
    EXPECT_TRUE(Pump([&] { return frame->GetLoadState() == LoadState::Loaded && frame->CurrentFileName() == Film(); }));
    EXPECT_EQ(frame->PlaylistBar()->GetCount(), 2);
}

TEST_F(MainWindow, SetsTheSoundUpAsTheSettingsAndTheCommandLineSay)
{
    // Opens the film, reads the delay from the switcher in its graph and closes again, so that
    // each call shows what a new open makes of the settings. -1 stands for a graph without a
    // switcher, and no case expects it.
    const auto shiftAfterOpen = [&] {
        frame->OpenFiles({Film()});
        EXPECT_TRUE(Pump([&] { return frame->GetLoadState() == LoadState::Loaded; }));
        const auto switcher =
            ComQuery<IAudioSwitcherFilter>(FindGraphFilterByClsid(CLSID_AudioSwitcher, frame->Graph()));
        const REFERENCE_TIME shift = switcher ? switcher->GetTimeShift() : -1;
        // The film's sound is one channel.
        EXPECT_EQ(frame->SkinParts().StatusBar().StatusBitmapId(), 203);
        frame->CloseMedia();
        return shift;
    };
    AppSettings& settings = CurrentSettings();
    settings.EnableAudioTimeShift = true;
    settings.AudioTimeShift = 250;
    // The setting counts milliseconds and the filter units of 100 ns: 250 * 10'000 is 2'500'000.
    EXPECT_EQ(shiftAfterOpen(), 2'500'000);
    // A dubbed file's delay, as "/dubdelay" reads it, for the next open only.
    settings.DubShift = -1'200'000;
    EXPECT_EQ(shiftAfterOpen(), -1'200'000);
    EXPECT_EQ(shiftAfterOpen(), 2'500'000);
    settings.EnableAudioTimeShift = false;
    EXPECT_EQ(shiftAfterOpen(), 0);
}

TEST_F(MainWindow, PutsTheEntriesOfAnAddedPlaylistIntoItsOwn)
{
    const QString list = ScratchPath("songs/list.m3u");
    QDir().mkpath(QFileInfo(list).path());
    QFile::remove(ScratchPath("songs/one.mp4"));
    QFile::copy(Film(), ScratchPath("songs/one.mp4"));
    QFile file(list);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The first entry is relative and has to be looked up in the list's own folder, the second is
    // a full path.
    file.write(QString("#EXTM3U\n#EXTINF:6,One\none.mp4\n%1\n").arg(Film()).toUtf8());
    file.close();

    frame->OpenPlaylistFiles({list});
    ASSERT_TRUE(Pump([&] { return frame->GetLoadState() == LoadState::Loaded; }));
    // Two items: the entries stand in the playlist and the list file itself does not. The last
    // entry is the one that plays.
    EXPECT_EQ(frame->PlaylistBar()->GetCount(), 2);
    EXPECT_EQ(frame->CurrentFileName(), Film());
}

TEST_F(MainWindow, AnswersTheKeyboardsMediaKeys)
{
    frame->OpenFiles({Film()});
    ASSERT_TRUE(Pump([&] { return frame->GetMediaState() == 2; }));
    QKeyEvent press(QEvent::KeyPress, Qt::Key_MediaTogglePlayPause, Qt::NoModifier);
    // The same event is sent twice, and the key pauses and then plays.
    QApplication::sendEvent(&*frame, &press);
    EXPECT_TRUE(Pump([&] { return frame->GetMediaState() == 1; }));
    QApplication::sendEvent(&*frame, &press);
    EXPECT_TRUE(Pump([&] { return frame->GetMediaState() == 2; }));
}

TEST_F(MainWindow, ListsEachFilterOfTheGraphWithItsPropertiesAndItsPins)
{
    frame->OpenFiles({Film()});
    ASSERT_TRUE(Pump([&] { return frame->GetMediaState() == 2; }));

    // The Filters menu as it pops up: every filter reaches its properties, itself or through its submenu (a pin's own
    // pages have an item of their own there).
    std::vector<Command> properties;
    QTimer user;
    // The popup keeps Send from returning, so its entries are gathered from a timer that runs
    // while it is open. Closing it at the end lets Send come back.
    QObject::connect(&user, &QTimer::timeout, [&] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!popup)
            return;
        // A std::function, because it calls itself for submenus and a plain lambda has no name to
        // do that with.
        std::function<void(const QMenu&)> collect = [&](const QMenu& menu) {
            for (QAction* item : menu.actions()) {
                if (item->menu())
                    collect(*item->menu());
                else if (const Command command = CommandRouter::CommandOf(*item); command != Command::None)
                    if (int(command) >= 2000 && int(command) <= 2099 && item->isEnabled() &&
                        !item->text().contains("(pin)"))
                        properties.push_back(command);
            }
        };
        collect(*popup);
        popup->close();
    });
    user.start(20);
    ASSERT_TRUE(frame->Commands().Send(Command::FiltersMenu));
    user.stop();
    ASSERT_GE(properties.size(), 3u) << "the splitter, the decoders and the renderers";

    // Each sheet ends with the page that tells what the filter's pins are connected to.
    for (const Command command : properties) {
        QStringList tabs, pins;
        QTimer sheet;
        // A sheet is modal too. The tick reads the titles of its pages and the pins listed on the
        // last one, and closes it so that the loop can go on to the next filter.
        QObject::connect(&sheet, &QTimer::timeout, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            auto* pages = dialog ? dialog->findChild<QTabWidget*>() : nullptr;
            if (!pages)
                return;
            for (int i = 0; i < pages->count(); ++i)
                tabs << pages->tabText(i);
            if (auto* list = pages->widget(pages->count() - 1)->findChild<QComboBox*>())
                for (int i = 0; i < list->count(); ++i)
                    pins << list->itemText(i);
            dialog->close();
        });
        sheet.start(20);
        EXPECT_TRUE(frame->Commands().Send(command)) << int(command);
        sheet.stop();
        // Checked before back() is used, which needs at least one entry.
        ASSERT_FALSE(tabs.isEmpty()) << "no sheet for " << int(command);
        EXPECT_EQ(tabs.back(), "Pin Info") << int(command);
        EXPECT_FALSE(pins.isEmpty()) << int(command);
    }
}

TEST_F(MainWindow, GivesEveryBoundKeyAHandler)
{
    // Exactly one here, unlike the test over all numbers: a key that is bound to a command without
    // a handler would do nothing.
    for (const wmcmd& entry : DefaultCommandTable())
        EXPECT_EQ(frame->Commands().OfferedHandlers(entry.cmd), 1) << entry.GetName().toStdString();

    frame->OpenFiles({Film()});
    ASSERT_TRUE(Pump([&] { return frame->GetMediaState() == 2; }));
    EXPECT_FALSE(frame->Commands().Send(Command::DvdRootMenu)) << "a file has no disc menu";
    // The Properties sheet of a playing file, which is modal: its command is enabled, not sent.
    EXPECT_TRUE(frame->Commands().StateOf(Command::Properties).IsEnabled());

    // Alt+Enter is the plain full screen; a disc-menu key plays a paused file.
    QKeyEvent altEnter(QEvent::KeyPress, Qt::Key_Return, Qt::AltModifier);
    QApplication::sendEvent(&*frame, &altEnter);
    EXPECT_TRUE(Pump([&] { return frame->isFullScreen(); }));
    QApplication::sendEvent(&*frame, &altEnter);
    EXPECT_TRUE(Pump([&] { return !frame->isFullScreen(); }));
    // The film has to be paused first. Only then does its playing show that the key had an effect.
    ASSERT_TRUE(frame->Commands().Send(Command::Pause));
    ASSERT_TRUE(Pump([&] { return frame->GetMediaState() == 1; }));
    QKeyEvent altLeft(QEvent::KeyPress, Qt::Key_Left, Qt::AltModifier);
    QApplication::sendEvent(&*frame, &altLeft);
    EXPECT_TRUE(Pump([&] { return frame->GetMediaState() == 2; }));
}

TEST_F(MainWindow, HoldsTheScreenSaverOffForItsWholeLife)
{
    // Songs of the karaoke pane and the music box play without the window's graph.
    EXPECT_TRUE(frame->IsIdleInhibited());
    frame->OpenFiles({Film()});
    ASSERT_TRUE(Pump([&] { return frame->GetMediaState() == 2; }));
    frame->Commands().Send(Command::Pause);
    frame->Commands().Send(Command::Stop);
    // Pause, stop and close are the moments at which a player would usually let the screen saver
    // go; the state is asked again after them.
    frame->CloseMedia();
    EXPECT_TRUE(Pump([&] { return frame->GetLoadState() == LoadState::Closed; }));
    EXPECT_TRUE(frame->IsIdleInhibited());
}

TEST_F(MainWindow, AsksTheSystemForTheActionAfterPlaybackAndEnds)
{
    const QString clip = FfmpegFixture("short.mp4", "-f lavfi -i testsrc2=s=160x120:r=25 -f lavfi -i sine=f=440 "
                                                    "-t 1.5 -c:v libx264 -pix_fmt yuv420p -g 5 -c:a aac");
    std::vector<SystemBusCall> calls;
    // The calls are written down instead of made; a real one would switch off the machine that
    // runs the test.
    SetSystemBusCaller([&](const SystemBusCall& call) {
        calls.push_back(call);
        return S_OK;
    });
    frame->SetVideoRepeatMode(RepeatMode::PlayOnce);
    CurrentSettings().CmdLineFlags |= CL_SHUTDOWN;
    frame->OpenFiles({clip});
    // Playing once ends with the item, even where the playlist goes on.
    frame->PlaylistBar()->Service().Append({Film()}, true);
    EXPECT_TRUE(Pump([&] { return !frame->isVisible(); }, 10s)) << "the program ends after the action";
    // The caller holds a reference to `calls`, so it is taken out before that goes out of scope.
    SetSystemBusCaller({});
    CurrentSettings().CmdLineFlags &= ~uint32_t(CL_SHUTDOWN);
    // One call, and the right one: a second request to power off would be an error even if the
    // first was correct.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], LoginManagerCall(PowerAction::PowerOff));
}

namespace {

/// A source that reads from the network, as far as the window can tell, from a server that stalls a second load.
class CNetworkSource final : public CBaseFilter,
                             public IAMNetworkStatus,
                             public IFileSourceFilter,
                             public IAMOpenProgress {
public:
    CNetworkSource() : CBaseFilter({}) {}
    // Without pins nothing can be connected to it. It sits in the graph beside the film's filters
    // and is found by its interfaces alone.
    std::vector<CBasePin*> Pins() override { return {}; }
    void* NonDelegatingQueryInterface(const IID& iid) override
    {
        // The three extra interfaces are tried first, and what is none of them goes to the base
        // class.
        if (void* found = FindInterface<IAMNetworkStatus, IFileSourceFilter, IAMOpenProgress>(this, iid))
            return found;
        return CBaseFilter::NonDelegatingQueryInterface(iid);
    }
    int BufferingProgress() override { return 40; }
    // Writes down the address and the thread, wakes a test that waits for that, and then blocks
    // until it is aborted. The wait gives the mutex free, so AbortOperation can get in. Aborted it
    // returns E_ABORT; after 20 seconds without that it gives up with S_OK, so a test that fails
    // does not hang.
    HRESULT Load(const QString& fileName, const CMediaType*) override
    {
        std::unique_lock lock(mutex);
        loads.push_back({fileName, std::this_thread::get_id()});
        changed.notify_all();
        return changed.wait_for(lock, 20s, [this] { return aborted; }) ? E_ABORT : S_OK;
    }
    QString GetCurFile() const override { return QStringLiteral("http://127.0.0.1:9/live"); }
    OpenProgress QueryProgress() override { return {}; }
    void AbortOperation() override
    {
        const std::lock_guard lock(mutex);
        aborted = true;
        changed.notify_all();
    }

    // Guards `loads` and `aborted`, which the loading thread and the window's thread both use.
    // `changed` is signalled for either of them.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<QString, std::thread::id>> loads;
    bool aborted = false;
};

} // namespace

TEST_F(MainWindow, SaysWhileANetworkSourceBuffersAndReopensItOnStopWithoutWaitingForIt)
{
    frame->OpenFiles({Film()});
    ASSERT_TRUE(Pump([&] { return frame->GetMediaState() == 2; }));
    const auto source = MakeCom<CNetworkSource>();
    ASSERT_TRUE(Succeeded(frame->Graph()->AddFilter(*source, "network")));
    const auto events = ComQuery<IMediaEventSink>(frame->Graph());
    ASSERT_TRUE(events);

    // 1 tells that buffering starts and 0 that it ends. The percentage on the line comes from the
    // source's BufferingProgress.
    events->Notify({EC_BUFFERING_DATA, 1});
    EXPECT_TRUE(Pump([&] { return frame->GetStatusBarText() == "Buffering...(40%)"; }));
    events->Notify({EC_BUFFERING_DATA, 0});
    EXPECT_TRUE(Pump([&] { return frame->GetStatusBarText() == "Playing"; }));

    // Opening a network address can stall for as long as the server likes; the window's thread never does it.
    frame->Commands().Send(Command::Stop);
    {
        // The lock is held in a block of its own. Kept until the close, it would shut
        // AbortOperation out, and the close would wait for the load to give up.
        std::unique_lock lock(source->mutex);
        ASSERT_TRUE(source->changed.wait_for(lock, 10s, [&] { return !source->loads.empty(); }));
        EXPECT_EQ(source->loads.front().first, "http://127.0.0.1:9/live");
        // The load was started by the Stop sent above, but has to run on another thread than this
        // one.
        EXPECT_NE(source->loads.front().second, std::this_thread::get_id());
    }
    EXPECT_TRUE(Pump([&] { return frame->GetStatusBarText() == "Stopped"; }));

    // Closing ends the stalled load instead of waiting for the server.
    const auto started = std::chrono::steady_clock::now();
    frame->CloseMedia();
    // Clearly less than the 20 seconds for which the load would stall by itself.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_TRUE(source->aborted);
    // Ending the load must not lead to another attempt.
    EXPECT_EQ(source->loads.size(), 1u);
}

TEST_F(MainWindow, StopGoesBackToTheStartAndSaysSo)
{
    frame->OpenFiles({Film()});
    ASSERT_TRUE(Pump([&] { return frame->GetPosition() > 20'000'000; }));
    CPlayerToolBar& bar = frame->SkinParts().ToolBar();
    // The bar shows one of the two buttons at a time: Pause while the film plays, and Play once it
    // is stopped.
    ASSERT_TRUE(bar.Button(Command::Pause)->isVisibleTo(&bar));
    frame->Commands().Send(Command::Stop);
    // The window says 0 at once, without waiting for the graph, and the time on the bar follows
    // it.
    EXPECT_EQ(frame->GetPosition(), 0);
    EXPECT_TRUE(bar.StatusBar().GetStatusTimer().startsWith("00:00/"))
        << bar.StatusBar().GetStatusTimer().toStdString();
    EXPECT_TRUE(bar.Button(Command::Play)->isVisibleTo(&bar));
    EXPECT_FALSE(bar.Button(Command::Pause)->isVisibleTo(&bar));
    EXPECT_TRUE(Pump([&] { return frame->GetStatusBarText() == "Stopped"; }));
    // The seek to the start comes before the graph stops, and a loaded machine may let it run on for a moment between
    // the two: the graph stops within a frame of the start.
    const REFERENCE_TIME stoppedAt = ComQuery<IMediaSeeking>(frame->Graph())->GetCurrentPosition().ValueOr(-1);
    EXPECT_GE(stoppedAt, 0);
    EXPECT_LT(stoppedAt, 400'000);
}

TEST_F(MainWindow, APicturePaneWithoutAPreviewPaintsWhy)
{
    // The window's pane holds the one preview there is (or OpenGL is missing), so this one cannot start.
    CChildViewPlayerVideo pane;
    pane.resize(400, 300);
    ASSERT_FALSE(pane.StartPreview({}));
    EXPECT_TRUE(pane.HasFailed());
    const QImage picture = pane.grab().toImage();
    // A corner point, where no text stands, has to have the plain ground colour.
    EXPECT_EQ(picture.pixel(3, 3), kNoPreviewColour) << "light blue, red 0xBF, green 0xDB, blue 0xFF";
    int dark = 0;
    for (int y = 0; y < picture.height(); ++y) {
        // Counts the points that are clearly darker than the light ground. They can only be
        // letters, and more than 200 of them make a text and not a stray line.
        for (int x = 0; x < picture.width(); ++x)
            dark += qGray(picture.pixel(x, y)) < 100;
    }
    EXPECT_GT(dark, 200) << "the text says why";
}

TEST_F(MainWindow, GivesThePlaylistItemTheLengthThatTheMediaNowHas)
{
    frame->OpenPlaylistFiles({Film()});
    ASSERT_TRUE(Pump([&] { return frame->GetLoadState() == LoadState::Loaded; }));
    PlaylistService& playlist = frame->PlaylistBar()->Service();
    // Wipes out the length that the item got from the load, so that the one found below comes from
    // the event.
    playlist.SetCurTime(0);
    ComQuery<IMediaEventSink>(frame->Graph())->Notify({EC_LENGTH_CHANGED});
    // The film has about 60'000'000 units; the limit lies a little below.
    EXPECT_TRUE(Pump([&] { return playlist.GetCur() && playlist.GetCur()->duration > 55'000'000; }));
}

TEST_F(MainWindow, RunsTheCommandsOfAGlobalMediaKey)
{
    // Switched on for this test and off again at its end, as the setting is shared.
    CurrentSettings().UseGlobalMedia = true;
    frame->OpenFiles({Film()});
    ASSERT_TRUE(Pump([&] { return frame->GetMediaState() == 2; }));
    EXPECT_TRUE(frame->OnHotKey(14)) << "play/pause";
    EXPECT_TRUE(Pump([&] { return frame->GetMediaState() == 1; }));
    EXPECT_FALSE(frame->OnHotKey(99)) << "a key that nothing is bound to";
    CurrentSettings().UseGlobalMedia = false;
}

TEST_F(MainWindow, HandsASongLinkToTheKaraokePane)
{
    ASSERT_NE(frame->RightBar(), nullptr);
    mdrToolRightbarViewTask& tasks = frame->RightBar()->TaskView();
    // Another task shows at first, so the change to the karaoke pane can be put down to the link.
    ASSERT_NE(tasks.CurrentPanel(), &tasks.KaraokePane());
    frame->OnLinkMessage("mdrlink://127.0.0.1:9/Songs/Song.aud");
    EXPECT_EQ(tasks.CurrentPanel(), &tasks.KaraokePane()) << "the karaoke task shows";
    // Nothing is expected to answer at the address, so the pane comes up but no song is open in
    // it.
    EXPECT_FALSE(tasks.KaraokePane().Player().IsOpen()) << "nothing answers on that port";
    frame->OnLinkMessage("mdrlink://127.0.0.1:9/Songs/Song.txt");
    EXPECT_EQ(tasks.CurrentPanel(), &tasks.KaraokePane()) << "another kind of link is ignored";
}

TEST(ControllerNotices, NeverSendAnEmptyItemOrHalfACharacter)
{
    // An item as long as the whole limit leaves no room for the index behind it, so the list is
    // given up and -1 says that there is no current item.
    EXPECT_EQ(NoticeList({QString(kMaxNoticeLength, 'x')}, 0), "-1") << "not even the first item fits";
    // The long item is left out whole and the first stays. The index 1 is sent as it was given,
    // although its item did not fit.
    EXPECT_EQ(NoticeList({"a", QString(kMaxNoticeLength, 'x')}, 1), "a|1");
    // A character outside the first plane straddles the limit: it goes whole or not at all.
    const QString text = QString(kMaxNoticeLength - 1, 'x') + QString::fromUcs4(U"\U0001F600");
    const QByteArray packed = PackNotice(ControllerNotice::NowPlaying, text);
    // The packed notice holds the length in bytes at offset 4 and its text from offset 8, in
    // little-endian order and two bytes to a unit.
    const uint32_t bytes = qFromLittleEndian<uint32_t>(packed.data() + 4);
    EXPECT_EQ(bytes, uint32_t(kMaxNoticeLength * 2));
    // Looks at the last unit but one. Had the character been cut in two, its first half would
    // stand there.
    EXPECT_NE(QChar(qFromLittleEndian<char16_t>(packed.data() + 8 + bytes - 4)).isHighSurrogate(), true);
}

TEST(SubtitlesBeside, AnIndexBesideTheFilmStandsForItsPair)
{
    const QString folder = ScratchPath("beside index");
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    // The files are empty: the search goes by their names and not by what is in them.
    for (const char* name :
         {"night.mpg", "night.idx", "night.sub", "night.rar", "night.en.srt", "other.srt", "day.sub"})
        QFile(folder + '/' + name).open(QIODevice::WriteOnly);
    // The index opens its pictures from the .sub or the .rar; a .sub without an index is text.
    EXPECT_EQ(CMainFrame::SubtitleFilesBeside(folder + "/night.mpg"),
              QStringList({folder + "/night.en.srt", folder + "/night.idx"}));
    // day.sub is there but the film is not, and for a film that does not exist nothing is found.
    // Once it has been made, the same question gives the .sub, which has no index to stand for it.
    EXPECT_EQ(CMainFrame::SubtitleFilesBeside(folder + "/day.avi"), QStringList());
    QFile(folder + "/day.avi").open(QIODevice::WriteOnly);
    EXPECT_EQ(CMainFrame::SubtitleFilesBeside(folder + "/day.avi"), QStringList({folder + "/day.sub"}));
}
