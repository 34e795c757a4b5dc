#include "e2e/Player.h"
#include "platform/base/Paths.h"
#include "support/Fixtures.h"
#include "support/Ports.h"
#include "support/Process.h"
#include "support/ScriptedServer.h"
#include "support/TracedWidgets.h"

#include <QFile>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

using namespace std::chrono_literals;

// The sheet is driven as a user drives it, by pointer and keys, and found by the widget trace: this machine has the
// accessibility bus and its registry, but no client library to read them with.

namespace {

void ClickAt(QPoint at, int button = 1)
{
    RunProcess({"xdotool", "mousemove", QString::number(at.x()), QString::number(at.y())});
    std::this_thread::sleep_for(150ms);
    RunProcess({"xdotool", "click", QString::number(button)});
}

void Keys(const QStringList& keys)
{
    RunProcess(QStringList{"xdotool", "key", "--delay", "60"} + keys);
}

void Type(const QString& text)
{
    RunProcess({"xdotool", "type", "--delay", "40", text});
}

bool Answers(int port)
{
    QTcpSocket socket;
    socket.connectToHost("127.0.0.1", quint16(port));
    return socket.waitForConnected(2000);
}

/// The tool bar's volume, as the length of its accent-coloured fill in the window's last rows.
int VolumeFill(const PlayerProcess& player)
{
    const QImage window = player.WindowPicture();
    int fill = 0;
    for (int y = std::max(0, window.height() - 50); y < window.height(); ++y)
        for (int x = 0; x < window.width(); ++x) {
            const QRgb c = window.pixel(x, y);
            fill += qRed(c) > 120 && qBlue(c) > 180 && qGreen(c) < 110;
        }
    return fill;
}

class Options : public testing::Test {
protected:
    Options() { qputenv("MELODRA_WIDGET_TRACE", m_trace.toUtf8()); }
    ~Options() override { qunsetenv("MELODRA_WIDGET_TRACE"); }

    void Start(const QStringList& arguments = {})
    {
        QFile::remove(m_trace);
        player.emplace(arguments);
        player->WaitForWindow();
    }

    /// The first shown element of that kind whose text starts so, once it shows.
    std::optional<TracedElement> Find(const QString& kind, const QString& text,
                                      std::chrono::milliseconds wait = 10s) const
    {
        std::optional<TracedElement> found;
        WaitUntil(
            [&] {
                for (const TracedElement& e : ReadTracedWidgets(m_trace).elements)
                    if (e.kind == kind && e.text.startsWith(text))
                        return found.emplace(e), true;
                return false;
            },
            wait);
        return found;
    }

    /// The field in the row of an element, to its right.
    std::optional<TracedElement> FieldBeside(const TracedElement& of, const QString& kind = "edit") const
    {
        for (const TracedElement& e : ReadTracedWidgets(m_trace).elements)
            if (e.kind == kind && e.rect.left() > of.rect.left() &&
                std::abs(e.rect.center().y() - of.rect.center().y()) < 8)
                return e;
        return std::nullopt;
    }

    /// The nearest field under an element.
    std::optional<TracedElement> FieldBelow(const TracedElement& of) const
    {
        std::optional<TracedElement> nearest;
        for (const TracedElement& e : ReadTracedWidgets(m_trace).elements)
            if ((e.kind == "edit" || e.kind == "combo") && e.rect.top() >= of.rect.bottom() &&
                (!nearest || e.rect.top() < nearest->rect.top()))
                nearest = e;
        return nearest;
    }

    void OpenOptions()
    {
        // The picture's menu, and its Options item.
        for (int attempt = 0; attempt < 3; ++attempt) {
            ClickAt(player->WindowRect().topLeft() + QPoint(300, 300), 3);
            std::this_thread::sleep_for(800ms);
            if (const auto item = Find("menuitem", "Options...", 5s))
                ClickAt(item->rect.center());
            if (Find("item", "Player", 8s))
                return;
            Keys({"Escape", "Escape"});
        }
        FAIL() << "the options did not open";
    }

    /// A page of the tree, by its branch and its place there (0 for the branch's own page). The trace shows the
    /// branches alone; their pages follow them a row each.
    void Page(const QString& branch, int child, const QString& title)
    {
        const auto item = Find("item", branch);
        ASSERT_TRUE(item) << branch.toStdString();
        ClickAt(item->rect.center() + QPoint(child ? 20 : 0, child * item->rect.height()));
        ASSERT_TRUE(Find("label", title)) << title.toStdString();
    }

    void Replace(const TracedElement& field, const QString& text)
    {
        ClickAt(field.rect.center());
        Keys({"ctrl+a", "BackSpace"});
        Type(text);
    }

    void Press(const QString& button)
    {
        const auto found = Find("button", button);
        ASSERT_TRUE(found) << button.toStdString();
        ClickAt(found->rect.center());
        std::this_thread::sleep_for(800ms);
    }

    /// A check box takes a click on its box or its text alone, and its row may be wider.
    void Tick(const QString& box)
    {
        const auto found = Find("button", box);
        ASSERT_TRUE(found) << box.toStdString();
        ClickAt(QPoint(found->rect.left() + 6, found->rect.center().y()));
        std::this_thread::sleep_for(800ms);
    }

    /// Moves the web interface to a port on the page, and says so.
    void SetWebPort(int port)
    {
        Page("Player", 4, "Player - Web Interface");
        const auto listen = Find("button", "Listen on port:");
        ASSERT_TRUE(listen);
        const auto field = FieldBeside(*listen);
        ASSERT_TRUE(field) << "no port field";
        Replace(*field, QString::number(port));
    }

    const QString m_trace = ScratchPath("options widgets.txt");
    std::optional<PlayerProcess> player;
};

} // namespace

TEST_F(Options, ChangesTakeEffectAndOutliveAKillInBothStores)
{
    ForgetStoredState();
    std::atomic<int> tests = 0;
    ScriptedServer database([&](int client, const QByteArray& request) {
        if (request.startsWith("GET /db/test.php ")) {
            ++tests;
            ScriptedServer::Send(client, "HTTP/1.1 200 OK\r\nContent-Length: 8\r\nConnection: close\r\n\r\nISDb v1\n");
        }
    });
    const int firstPort = FreeLocalPort();
    {
        QFile ini(UserDataFolder() + "/Melodra.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // A database that is not there, until the page names the test's.
        ini.write(QString("[Settings]\nEnableWebServer=1\nWebServerPort=%1\nISDb=127.0.0.1:%2/none\n")
                      .arg(firstPort)
                      .arg(FreeLocalPort())
                      .toUtf8());
    }
    Start();
    ASSERT_TRUE(WaitUntil([&] { return Answers(firstPort); }, 20s)) << "the web interface did not start";

    // Apply moves the server at once.
    OpenOptions();
    const int secondPort = FreeLocalPort();
    SetWebPort(secondPort);
    Press("Apply");
    EXPECT_TRUE(WaitUntil([&] { return Answers(secondPort); }, 20s)) << "the server did not move";
    EXPECT_FALSE(Answers(firstPort));

    // The volume set on its page moves the tool bar's.
    const int loud = VolumeFill(*player);
    Page("Playback", 0, "Playback");
    const auto volume = Find("label", "Volume");
    const auto max = Find("label", "Max");
    ASSERT_TRUE(volume && max);
    ClickAt(QPoint(max->rect.left() - 20, max->rect.center().y()));
    Keys({"Home", "Prior", "Prior", "Prior", "Prior", "Prior"});
    Press("Apply");
    EXPECT_TRUE(WaitUntil([&] { return VolumeFill(*player) < loud * 0.7 && VolumeFill(*player) > loud * 0.3; }, 10s))
        << "the tool bar's volume did not follow: " << VolumeFill(*player) << " of " << loud;

    // Quick Open moves from Ctrl+Q to Ctrl+P: the key before in its Key cell's list.
    Page("Player", 2, "Player - Keys");
    const auto goTo = Find("item", "Quick Open File");
    ASSERT_TRUE(goTo) << "no Quick Open row";
    const QPoint keyCell(goTo->rect.left() + 278, goTo->rect.center().y());
    ClickAt(keyCell);
    std::this_thread::sleep_for(1500ms);
    ClickAt(keyCell);
    std::this_thread::sleep_for(1500ms);
    Keys({"Up"});
    std::this_thread::sleep_for(500ms);
    Press("Apply");

    // The database's address typed on its page is the one tested.
    Page("Subtitles", 2, "Subtitles - Database");
    const auto label = Find("label", "Base URL of the online subtitle database:");
    ASSERT_TRUE(label);
    const auto address = FieldBelow(*label);
    ASSERT_TRUE(address);
    Replace(*address, database.Url("/db").mid(7));
    Press("Test");
    EXPECT_TRUE(WaitUntil([&] { return tests > 0; }, 20s)) << "test.php was not asked";
    EXPECT_TRUE(Find("label", "The URL appears to be correct!")) << "the answer was not told";
    Keys({"Return"});
    std::this_thread::sleep_for(800ms);
    Press("OK");

    const qsizetype windows = player->VisibleWindows().size();
    Keys({"ctrl+p"});
    EXPECT_TRUE(WaitUntil([&] { return player->VisibleWindows().size() > windows; }, 10s)) << "Ctrl+P opened nothing";
    Keys({"Escape"});
    std::this_thread::sleep_for(500ms);

    // A kill loses nothing that OK wrote, in the .ini file.
    player.reset();
    Start();
    EXPECT_TRUE(WaitUntil([&] { return Answers(secondPort); }, 20s)) << "the port did not outlive a kill";

    // Then in the key store.
    OpenOptions();
    Page("Player", 0, "Player");
    Tick("Store settings to .ini file");
    const int thirdPort = FreeLocalPort();
    SetWebPort(thirdPort);
    Press("OK");
    EXPECT_TRUE(WaitUntil([&] { return Answers(thirdPort); }, 20s));
    player.reset();
    Start();
    EXPECT_TRUE(WaitUntil([&] { return Answers(thirdPort); }, 20s)) << "the key store lost the port";
    QFile ini(UserDataFolder() + "/Melodra.ini");
    EXPECT_FALSE(ini.open(QIODevice::ReadOnly) && ini.readAll().contains(QByteArray::number(thirdPort)))
        << "the port went to the .ini file";
    OpenOptions();
    Page("Subtitles", 2, "Subtitles - Database");
    const auto stored = FieldBelow(*Find("label", "Base URL of the online subtitle database:"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->text, database.Url("/db").mid(7)) << "the database's address was lost";

    // A source switched off on its page leaves its splitter at low merit in the next film's graph.
    Page("Internal Filters", 0, "Internal Filters");
    const auto matroska = Find("item", "Matroska");
    ASSERT_TRUE(matroska) << "no Matroska row";
    ClickAt(QPoint(matroska->rect.left() + 6, matroska->rect.center().y()));
    std::this_thread::sleep_for(500ms);
    Press("OK");
    player.reset();
    Start({FfmpegFixture("film.mkv", "-f lavfi -i testsrc2=s=160x120:r=25:d=30 -c:v mpeg4")});
    // The menu bar answers once the film has opened.
    std::optional<TracedElement> filters;
    for (int attempt = 0; attempt < 4 && !filters; ++attempt) {
        std::this_thread::sleep_for(1s);
        const auto play = Find("menuitem", "Play");
        ASSERT_TRUE(play);
        ClickAt(play->rect.center());
        if (!(filters = Find("menuitem", "Filters", 4s)))
            Keys({"Escape"});
    }
    ASSERT_TRUE(filters) << "no Filters menu";
    ClickAt(filters->rect.center());
    EXPECT_TRUE(Find("menuitem", "Matroska Splitter (low merit)")) << "the splitter kept its merit";
    Keys({"Escape", "Escape"});
    EXPECT_EQ(player->Close().exitCode, 0);
}
