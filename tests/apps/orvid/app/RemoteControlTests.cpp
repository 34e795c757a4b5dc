/*
 * Feeds button events to the two remote control clients and checks which commands come out. Bytes
 * go through OnReceive(), which gathers them into lines and passes the matching command to the
 * callback set with SetWnd(); ExecuteCommand() enters one step later with a name and a repeat
 * count already parsed. The command table supplies the names and the repeat rule. The last test
 * runs the same path over a real local socket and follows the connection's state from Connecting
 * to Disconnected.
 */
#include "apps/orvid/app/RemoteControl.h"
#include "settings/Settings.h"
#include "support/Process.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace {

// Runs a list of reads through a new client, so no half line is carried from one expectation to
// the next. The result is returned right after the last read, which means that commands have to be
// sent from within OnReceive().
struct Remote {
    template <class Client>
    static std::vector<Command> Lines(const QList<QByteArray>& reads)
    {
        Client client;
        std::vector<Command> sent;
        client.SetWnd([&](Command command) { sent.push_back(command); });
        for (const QByteArray& bytes : reads)
            client.OnReceive(bytes);
        return sent;
    }
};

} // namespace

TEST(RemoteControl, EachWholeLineIsOneButtonEvent)
{
    // The fields are a code, a hexadecimal repeat count, the button's name and the remote's name,
    // parted by any run of blanks or tabs.
    const auto winLirc = Remote::Lines<CWinLircClient>;
    EXPECT_EQ(winLirc({"000000037ff07bee 00 play/PAUSE myremote\n"}), std::vector{Command::PlayPause});
    EXPECT_EQ(winLirc({"000000037ff07bee\t00\t \tplay/PAUSE\tmyremote\n"}), std::vector{Command::PlayPause});
    // A line split across reads, and two lines in one read, with CR LF ends.
    EXPECT_EQ(winLirc({"0001 00 Volume", "_Mute rc\r\n0002 00 909 rc\r\n0003 00 Go_T"}),
              (std::vector{Command::VolumeMute, Command::VolumeMute}));
    // Underscores in a name stand for blanks, a command's number works in place of its name, and
    // the remote's name may be missing.
    EXPECT_EQ(winLirc({"0001 00 Jump_Forward_(small) rc\n", "0001 00 889\n"}),
              (std::vector{Command::JumpForwardSmall, Command::PlayPause}));
    // A held button acts at its first event and at every fifth repeat.
    QList<QByteArray> held;
    // Counts 00, 05 and 0a, which is ten, act because they divide by five. The unreadable "zz"
    // acts like a first event, which makes four commands in all.
    for (const char* repeat : {"00", "01", "02", "03", "04", "05", "06", "0a", "zz"})
        held.append(QByteArray("c ") + repeat + " Play/Pause rc\n");
    EXPECT_EQ(winLirc(held), std::vector(4, Command::PlayPause));
    // Unknown, short and blank lines are skipped without disturbing what follows. The 9000
    // characters without a line end are given up, and the next line end starts a normal line
    // again.
    EXPECT_EQ(winLirc({"c 00 Nothing rc\n", "too short\n", "c 00  \n", QByteArray(9000, 'x'), "\nc 00 889 rc\n"}),
              std::vector{Command::PlayPause});
    // The tail of an over-long line is no line of its own.
    EXPECT_EQ(winLirc({QByteArray(9000, 'x'), " 00 889 rc\nc 00 909 rc\n"}), std::vector{Command::VolumeMute});

    // This client's lines hold the name and a decimal count parted by a bar, with further fields
    // ignored. A line without a bar is no event.
    const auto uIce = Remote::Lines<CUIceClient>;
    EXPECT_EQ(uIce({"Play/Pause|0\n", "Play/Pause|3\n", "Volume Mute|0|extra\n", "NoBar\n"}),
              (std::vector{Command::PlayPause, Command::VolumeMute}));
}

TEST(RemoteControl, BindingsDecideTheCommand)
{
    CommandTable table = DefaultCommandTable();
    FindCommand(table, Command::Pause)->RemoteName = "my pause";
    // A repeat value of 0 means that the command acts only at the first event, whatever the count
    // of a later one.
    FindCommand(table, Command::Pause)->RemoteRepeat = 0;
    CWinLircClient client;
    // The table is handed out by reference, so it has to outlive the client; declaring it first
    // ensures that.
    client.SetTable([&]() -> const CommandTable& { return table; });
    std::vector<Command> sent;
    client.SetWnd([&](Command command) { sent.push_back(command); });

    // Outer blanks and case are ignored, and the underscore matches the blank in the name bound
    // above.
    EXPECT_TRUE(client.ExecuteCommand(" MY_PAUSE ", 0));
    EXPECT_FALSE(client.ExecuteCommand("my_pause", 5));
    EXPECT_FALSE(client.ExecuteCommand("Pause", 5)); // it acts only when the button is pressed now
    // This command keeps its default repeat rule, so the fifth repeat acts, unlike the one changed
    // above.
    EXPECT_TRUE(client.ExecuteCommand("889", 5));
    EXPECT_EQ(sent, (std::vector{Command::Pause, Command::PlayPause}));
}

TEST(RemoteControl, ConnectsToTheDaemon)
{
    // Qt keeps a reference to this count, so it must live as long as the application object.
    int argumentCount = 0;
    const QCoreApplication application(argumentCount, nullptr);
    QTcpServer daemon;
    ASSERT_TRUE(daemon.listen(QHostAddress::LocalHost));
    const QString address = QString("127.0.0.1:%1").arg(daemon.serverPort());

    CWinLircClient client;
    std::vector<Command> sent;
    client.SetWnd([&](Command command) { sent.push_back(command); });
    client.Connect(address);
    EXPECT_EQ(client.GetState(), CRemoteCtrlClient::State::Connecting);
    ASSERT_TRUE(Pump([&] { return daemon.hasPendingConnections(); }));
    QTcpSocket* connection = daemon.nextPendingConnection();
    ASSERT_TRUE(Pump([&] { return client.GetState() == CRemoteCtrlClient::State::Connected; }));

    // Connecting again to the same address while connected must not open a second connection; the
    // daemon waits 100 ms for one.
    client.Connect(address);
    EXPECT_FALSE(daemon.waitForNewConnection(100));
    connection->write("0 00 Play");
    connection->flush();
    // Lets the client read the first half on its own. Without this, both writes could arrive in
    // one read and the joining of lines would go untested.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    connection->write("/Pause rc\n");
    ASSERT_TRUE(Pump([&] { return !sent.empty(); }));
    EXPECT_EQ(sent, std::vector{Command::PlayPause});

    connection->close();
    ASSERT_TRUE(Pump([&] { return client.GetState() == CRemoteCtrlClient::State::Disconnected; }));
    // An address without a port is refused at once, without passing through Connecting.
    client.Connect("no colon");
    EXPECT_EQ(client.GetState(), CRemoteCtrlClient::State::Disconnected);
}
