// The keyboard display's page, and what a keyboard daemon on the loopback address receives of it. The daemon's port
// is fixed, so this program runs in a network of its own, where nothing else listens on it.

#include "apps/orvid/dialogs/LCDDisplay.h"
#include "support/Fixtures.h"
#include "support/OffscreenApplication.h"
#include "support/Process.h"
#include "support/XServer.h"

#include <QDir>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kDaemonPort = 15550;
// A page is 160 by 43 pixels at one byte each, 6880 bytes, with no header or separator between
// pages.
constexpr size_t kPageBytes = 160 * 43;

// The temporary stream is destroyed at the end of the statement, so the text reaches the file
// before the function returns. The kernel takes an id map in a single write, which a short
// buffered text gives.
void WriteFile(const char* path, const std::string& text)
{
    std::ofstream(path) << text;
}

/// A user and network namespace with its loopback up. Runs before the application starts any thread.
class PrivateLoopback : public testing::Environment {
    // A fatal failure here keeps the tests from running, so none of them meets the host's own
    // network.
    void SetUp() override
    {
        // The ids are read before unshare, because inside the new namespace they show as the
        // overflow id until a map is written.
        const uid_t uid = getuid();
        const gid_t gid = getgid();
        // The kernel refuses a new user namespace to a process with more than one thread, so this
        // has to come before anything that starts one.
        ASSERT_EQ(unshare(CLONE_NEWUSER | CLONE_NEWNET), 0) << "no namespaces: " << strerror(errno);
        // An unprivileged process may write its gid_map only after setgroups has been denied, so
        // the order of these writes matters.
        WriteFile("/proc/self/setgroups", "deny");
        // The three numbers are the id inside, the id outside and the length of the range, so the
        // user keeps the same id and no other is mapped.
        WriteFile("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1");
        WriteFile("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1");
        // The socket is made after unshare and so belongs to the new network, whose loopback
        // starts out down.
        const int probe = socket(AF_INET, SOCK_DGRAM, 0);
        ifreq request{};
        std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
        ASSERT_EQ(ioctl(probe, SIOCGIFFLAGS, &request), 0);
        // The flags are read first and IFF_UP is added to them, so that the write back leaves the
        // others as they were.
        request.ifr_flags |= IFF_UP;
        ASSERT_EQ(ioctl(probe, SIOCSIFFLAGS, &request), 0);
        close(probe);
    }
};

// Environments are set up in the order they are added, and objects in one source file are
// initialised from top to bottom. The loopback therefore stands before the application; swapping
// the two would let unshare meet a running thread. The test framework owns both objects.
const testing::Environment* const kLoopback = testing::AddGlobalTestEnvironment(new PrivateLoopback);
const testing::Environment* const kApplication =
    testing::AddGlobalTestEnvironment(new OffscreenApplication<QGuiApplication>);

/// Stands for the keyboard daemon: greets one client, takes its screen kind and keeps every page it sends, with
/// the time it arrived.
class FakeDaemon {
public:
    FakeDaemon()
    {
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        const int yes = 1;
        // Each test that needs a daemon binds the same port again, and connections left over from
        // the one before could otherwise make the bind fail.
        setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(kDaemonPort);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        // The socket listens before the constructor returns, so a display made on the next line
        // can connect even if the thread has not reached accept yet.
        listen(m_listener, 4);
        m_thread = std::thread([this] { Serve(); });
    }
    ~FakeDaemon()
    {
        // The shutdowns wake the thread from accept or recv. The descriptors are closed only after
        // the join, so that their numbers cannot be given to something else while the thread still
        // uses them.
        m_stop = true;
        shutdown(m_listener, SHUT_RDWR);
        if (m_client >= 0)
            shutdown(m_client, SHUT_RDWR);
        m_thread.join();
        close(m_listener);
        if (m_client >= 0)
            close(m_client);
    }

    /// Ends the client's connection, as a daemon that quits does.
    void Hang() { shutdown(m_client.load(), SHUT_RDWR); }

    struct Page {
        std::chrono::steady_clock::time_point when;
        std::vector<uint8_t> pixels;
    };
    // Returns a copy taken under the lock, so a test can go through the pages while the thread
    // adds more.
    std::vector<Page> Pages() const
    {
        std::lock_guard lock(m_lock);
        return m_pages;
    }
    std::string Kind() const
    {
        std::lock_guard lock(m_lock);
        return m_kind;
    }

private:
    // One recv may bring only part of a page, so it is repeated until size bytes are in. It gives
    // false when the connection has closed or failed, and a page cut short is then never stored.
    bool ReadAll(int fd, uint8_t* data, size_t size)
    {
        while (size > 0) {
            const ssize_t got = recv(fd, data, size, 0);
            if (got <= 0)
                return false;
            data += got;
            size -= size_t(got);
        }
        return true;
    }
    // Serves a single client in a fixed order: the greeting goes out, four bytes of screen kind
    // come in, and pages follow until the connection ends. The lock is held only to store what has
    // arrived, not while waiting for the network.
    void Serve()
    {
        const int client = accept(m_listener, nullptr, nullptr);
        if (client < 0)
            return;
        m_client = client;
        // The greeting is 16 bytes without a terminating zero. MSG_NOSIGNAL keeps a client that
        // has already gone from ending the test program with SIGPIPE.
        send(client, "G15 daemon HELLO", 16, MSG_NOSIGNAL);
        std::array<uint8_t, 4> kind{};
        if (!ReadAll(client, kind.data(), kind.size()))
            return;
        {
            std::lock_guard lock(m_lock);
            m_kind.assign(kind.begin(), kind.end());
        }
        std::vector<uint8_t> page(kPageBytes);
        while (!m_stop && ReadAll(client, page.data(), page.size())) {
            std::lock_guard lock(m_lock);
            m_pages.push_back({std::chrono::steady_clock::now(), page});
        }
    }

    int m_listener = -1;
    std::atomic<int> m_client{-1};
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_lock;
    std::string m_kind;
    std::vector<Page> m_pages;
    std::thread m_thread;
};

int ThreadCount()
{
    // Linux lists one directory for each thread of the process there.
    return int(QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

/// The lit pixels of the position bar's middle row, inside its frame.
int PositionBarLit(const std::vector<uint8_t>& pixels)
{
    int lit = 0;
    // Covers the 138 columns from 21 to 158. The bytes themselves are added up, so the sum is a
    // count as long as a lit pixel is sent as 1.
    for (int x = 21; x < 159; ++x)
        lit += pixels[size_t(18 * 160 + x)];
    return lit;
}

// Lit means dark in the drawn image, a grey value below 128. The column given as the end is not
// counted.
int LitInRow(const QImage& page, int y, int from, int to)
{
    int lit = 0;
    for (int x = from; x < to; ++x)
        lit += qGray(page.pixel(x, y)) < 128;
    return lit;
}

int LitInColumn(const QImage& page, int x, int from, int to)
{
    int lit = 0;
    for (int y = from; y < to; ++y)
        lit += qGray(page.pixel(x, y)) < 128;
    return lit;
}

} // namespace

TEST(KeyboardDisplay, WithoutADaemonNothingRunsAndNothingIsSaid)
{
    // The thread count is taken before the display exists, so a worker started by its constructor
    // would show as a difference.
    const int threads = ThreadCount();
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    {
        // The display lives in an inner block, so that whatever its destructor might print is
        // captured as well.
        CLCDDisplay display;
        EXPECT_FALSE(display.IsConnected());
        EXPECT_EQ(ThreadCount(), threads);
        display.SetMediaTitle("film");
        display.SetStatusMessage("Playing", 3000);
        display.SetPlayState(LcdPlayState::Play);
        EXPECT_EQ(display.DateLine(), "");
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(KeyboardDisplay, DaemonGetsTwentyPagesASecondWithTheBarMoving)
{
    FakeDaemon daemon;
    CLCDDisplay display;
    ASSERT_TRUE(display.IsConnected());
    display.SetMediaTitle("A film");
    display.SetPlayState(LcdPlayState::Play);
    display.SetMediaRange(0, 10'000'000);
    // The position follows the wall clock through the whole range in two seconds, however late the sleeps wake.
    const auto start = std::chrono::steady_clock::now();
    for (auto elapsed = std::chrono::microseconds(0); elapsed < std::chrono::seconds(2);
         elapsed = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start)) {
        // Elapsed microseconds times 5 reach the range's end of 10'000'000 at 2'000'000, so one
        // second in the bar stands at half.
        display.SetMediaPos(elapsed.count() * 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const std::vector<FakeDaemon::Page> pages = daemon.Pages();
    EXPECT_EQ(daemon.Kind(), "GBUF");
    ASSERT_GE(pages.size(), 2u);
    // Over the last whole second.
    const auto second = pages.back().when - std::chrono::seconds(1);
    const auto inLastSecond =
        std::count_if(pages.begin(), pages.end(), [&](const FakeDaemon::Page& page) { return page.when >= second; });
    RecordProperty("pages_in_last_second", int(inLastSecond));
    EXPECT_GE(inLastSecond, 20);
    std::vector<int> lit;
    for (const FakeDaemon::Page& page : pages)
        lit.push_back(PositionBarLit(page.pixels));
    // The position only grows, so the bar may never get shorter from one page to the next. It must
    // start almost empty and pass 100 of its 138 pixels.
    EXPECT_TRUE(std::is_sorted(lit.begin(), lit.end()));
    EXPECT_LT(lit.front(), 5);
    EXPECT_GT(lit.back(), 100);
}

TEST(KeyboardDisplay, StatusTextStandsForAtLeastASecondThenTheDateReturns)
{
    FakeDaemon daemon;
    // The test moves this clock by hand, in seconds. The start is 20 seconds past a full minute,
    // so the four seconds added below do not reach the next one and the date line stays
    // comparable.
    std::atomic<int64_t> now{1'700'000'000};
    CLCDDisplay display([&now] { return now.load(); });
    ASSERT_TRUE(display.IsConnected());
    display.UpdateClockLines();
    const QString date = display.DateLine();
    ASSERT_FALSE(date.isEmpty());

    // Half a second is less than the clock's step of one second. The message still shows at once
    // and is gone a second later.
    display.SetStatusMessage("Paused", 500);
    display.UpdateClockLines();
    EXPECT_EQ(display.DateLine(), "Paused");
    now += 1;
    display.UpdateClockLines();
    EXPECT_EQ(display.DateLine(), date);

    display.SetStatusMessage("Stopped", 3000);
    // A message of 3000 ms still stands after two seconds and gives way at the third.
    now += 2;
    display.UpdateClockLines();
    EXPECT_EQ(display.DateLine(), "Stopped");
    now += 1;
    display.UpdateClockLines();
    EXPECT_EQ(display.DateLine(), date);
}

TEST(KeyboardDisplay, ADaemonThatGoesAwayEndsThePagesQuietly)
{
    FakeDaemon daemon;
    CLCDDisplay display;
    ASSERT_TRUE(display.IsConnected());
    // Gives the display time to send some pages before the connection ends.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    daemon.Hang();
    // Writing to the closed connection raised a signal that would end the program.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    display.SetMediaPos(5);
    // The count is taken after the connection has ended. At twenty pages a second, 200 ms would
    // bring about four more if any still came.
    const size_t pages = daemon.Pages().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(daemon.Pages().size(), pages);
}

TEST(KeyboardDisplay, BarsFillWithTheirShareOfTheRange)
{
    CLCDMyManager page;
    page.position.low = 0;
    // The range does not fit in 32 bits, so the share has to be worked out in wider numbers.
    page.position.high = 2'000'000'000'000;
    page.position.pos = 1'000'000'000'000;
    page.volume.low = 1;
    page.volume.high = 100;
    page.volume.pos = 100;
    QImage drawn = page.Draw(0);
    // The bar is 140 wide: 138 inside its frame, half of which is lit.
    EXPECT_EQ(LitInRow(drawn, 18, 21, 159), 69);
    EXPECT_EQ(LitInColumn(drawn, 3, 1, 42), 41);

    // With both ends at 0 the range is empty; the bar must stay dark and the share must not be
    // divided by zero. A volume equal to its low end likewise lights nothing.
    page.position.high = 0;
    page.volume.pos = 1;
    drawn = page.Draw(0);
    EXPECT_EQ(LitInRow(drawn, 18, 21, 159), 0);
    EXPECT_EQ(LitInColumn(drawn, 3, 1, 42), 0);
}

TEST(KeyboardDisplay, LongTitleStandsThenScrollsToItsEndThenStartsAgain)
{
    LcdScrollingText title = CLCDMyManager().title;
    // The title is 48 pixels wider than the 150 it is shown in, and those 48 are the farthest it
    // scrolls.
    const int width = 150 + 48;
    // 48 pixels at 24 a second take two seconds; the title stands 5 s before and 2 s after.
    const std::pair<int64_t, int> cases[] = {{0, 0},     {4999, 0}, {6000, 24},       {7000, 48},
                                             {8999, 48}, {9000, 0}, {9000 + 6000, 24}};
    for (const auto& [tick, offset] : cases)
        EXPECT_EQ(title.Offset(tick, width), offset) << tick;
    // A title that just fits does not scroll, even at a time when a longer one would.
    EXPECT_EQ(title.Offset(6000, 150), 0);
}

TEST(KeyboardDisplay, ThePlayingProgramSendsTwentyPagesASecondAsThePositionMoves)
{
    using namespace std::chrono_literals;
    // The daemon listens before the player starts. The player is a child process and so shares
    // this private network, where it finds the port.
    FakeDaemon daemon;
    const QString film =
        FfmpegFixture("lcd film.mp4", "-f lavfi -i testsrc2=s=320x240:r=25:d=10 -c:v libx264 -pix_fmt yuv420p");
    XServer display;
    // The child inherits the environment, so this has to be set before it starts.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    ChildProcess player({"Melodra", film});
    // A quarter of the bar: the film has played for a while.
    ASSERT_TRUE(WaitUntil(
        [&] {
            const std::vector<FakeDaemon::Page> pages = daemon.Pages();
            // More than 35 of 138 pixels means over 2.5 s of the ten-second film.
            return !pages.empty() && PositionBarLit(pages.back().pixels) > 35;
        },
        40s))
        << "no page with the position moving";
    // Waits longer than the second measured below, so that all of it falls within playback, with
    // the film still far from its end.
    std::this_thread::sleep_for(1500ms);
    const std::vector<FakeDaemon::Page> pages = daemon.Pages();
    const auto second = pages.back().when - 1s;
    std::vector<int> lit;
    for (const FakeDaemon::Page& page : pages)
        if (page.when >= second)
            lit.push_back(PositionBarLit(page.pixels));
    RecordProperty("pages_in_last_second", int(lit.size()));
    EXPECT_GE(lit.size(), 20u);
    EXPECT_TRUE(std::is_sorted(lit.begin(), lit.end()));
    // One second is a tenth of the film, about 14 pixels of the bar, so the last page must show
    // more than the first.
    EXPECT_GT(lit.back(), lit.front()) << "the bar stood still";
    player.Signal(SIGTERM);
    EXPECT_EQ(player.Finish(20s).exitCode, 0);
}
