/*
 * Runs the idle inhibitor, the global media keys and the power actions against substitutes for a
 * real desktop. An inhibitor's call travels over a private bus daemon to FakeScreenSaver, which
 * answers on another thread, so the tests wait with Pump for replies and releases instead of
 * expecting them at once. The fake numbers its inhibitions from 41 upwards, which lets a test tell
 * exactly which one was given back. Key presses come from xdotool on the fixture's own X server,
 * and system bus calls are recorded, not sent. Qt keeps bus connections by name for the whole
 * process, so tests disconnect theirs by name as they end.
 */
#include "platform/desktop/GlobalMediaKeys.h"
#include "platform/desktop/IdleInhibit.h"
#include "platform/desktop/PowerActions.h"
#include "support/Process.h"
#include "support/XServer.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

/// A session bus of the test's own.
class PrivateBus {
public:
    // With --nofork the daemon stays the direct child that m_daemon holds, and --print-address=1
    // makes it write its address to standard output.
    PrivateBus() : m_daemon({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"})
    {
        QElapsedTimer timer;
        timer.start();
        // Waiting for the line break avoids taking half an address. After ten seconds the address
        // is whatever has come, and connecting then fails in the test.
        while (!m_daemon.Output().contains('\n') && timer.elapsed() < 10'000)
            std::this_thread::sleep_for(10ms);
        m_address = QString::fromUtf8(m_daemon.Output().trimmed());
    }
    // A name that is already in use returns the existing connection, so each party needs a name of
    // its own to count as a separate client.
    QDBusConnection Connect(const QString& name) { return QDBusConnection::connectToBus(m_address, name); }

private:
    ChildProcess m_daemon;
    QString m_address;
};

/// The desktop's screen-saver service, which counts what it is asked. It answers on a thread of its own, as another
/// program would.
class FakeScreenSaver final : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        // False tells Qt that the message was not handled, so its caller gets an error reply.
        if (message.interface() != "org.freedesktop.ScreenSaver")
            return false;
        std::lock_guard lock(mutex);
        if (message.member() == "Inhibit") {
            inhibitedBy = message.arguments().value(0).toString();
            reason = message.arguments().value(1).toString();
            // Raised before use: from 40, the first reply carries 41 and the second 42. The cast
            // keeps the D-Bus type an unsigned 32-bit number.
            connection.send(message.createReply(QVariant::fromValue(uint32_t(++issued))));
        } else if (message.member() == "UnInhibit") {
            released.push_back(message.arguments().value(0).toUInt());
            connection.send(message.createReply());
        }
        return true;
    }
    uint32_t Issued()
    {
        std::lock_guard lock(mutex);
        return issued;
    }
    // Returns a copy, so the caller can compare it after the lock is gone while the service thread
    // goes on adding.
    std::vector<uint32_t> Released()
    {
        std::lock_guard lock(mutex);
        return released;
    }

    std::mutex mutex; ///< Guards the values below.
    QString inhibitedBy, reason;
    // Starting well above zero keeps a real number apart from the 0 that toUInt() gives for a
    // missing argument.
    uint32_t issued = 40;
    std::vector<uint32_t> released;
};

// The order of the members matters: the application connects to the display as it is built, so the
// X server must come first, and it is destroyed last. QGuiApplication keeps a reference to argc
// and uses argv for its whole life, so both are members too.
class Desktop : public testing::Test {
protected:
    XServer display;
    int argc = 1;
    char name[8] = "Melodra";
    char* argv[2] = {name, nullptr};
    QGuiApplication application{argc, argv};
};

} // namespace

TEST_F(Desktop, HoldsTheScreenSaverOffThroughTheSessionsServiceAndGivesItBack)
{
    PrivateBus bus;
    QDBusConnection service = bus.Connect("service");
    ASSERT_TRUE(service.isConnected());
    QThread serviceThread;
    FakeScreenSaver saver;
    saver.moveToThread(&serviceThread);
    serviceThread.start();
    // The object is registered before the name, so whoever finds the service on the bus also finds
    // its object.
    ASSERT_TRUE(service.registerVirtualObject("/org/freedesktop/ScreenSaver", &saver));
    ASSERT_TRUE(service.registerService("org.freedesktop.ScreenSaver"));

    IdleInhibitor inhibitor("Melodra", bus.Connect("player"));
    inhibitor.SetInhibited(true);
    // The second call may come before the first is answered, and must still not send another
    // request.
    inhibitor.SetInhibited(true);
    ASSERT_TRUE(Pump([&] { return inhibitor.ActiveMeans() == IdleInhibitor::Means::SessionBus; }));
    {
        std::lock_guard lock(saver.mutex);
        EXPECT_EQ(saver.inhibitedBy, "Melodra");
        EXPECT_FALSE(saver.reason.isEmpty());
    }
    EXPECT_EQ(saver.Issued(), 41u) << "holding twice holds once";

    inhibitor.SetInhibited(false);
    // The release is a message as well, so it reaches the service some time after the call.
    EXPECT_TRUE(Pump([&] { return !saver.Released().empty(); }));
    EXPECT_EQ(saver.Released(), std::vector<uint32_t>{41});
    EXPECT_EQ(inhibitor.ActiveMeans(), IdleInhibitor::Means::None);

    // Let go before the answer came: the inhibition that then arrives is given back at once.
    inhibitor.SetInhibited(true);
    inhibitor.SetInhibited(false);
    EXPECT_TRUE(Pump([&] { return saver.Released().size() == 2; }));
    // The first inhibition was 41, so the one that arrived too late is 42.
    EXPECT_EQ(saver.Released().back(), 42u);

    // Going away releases what it holds.
    {
        IdleInhibitor leaving("Melodra", bus.Connect("leaving"));
        leaving.SetInhibited(true);
        ASSERT_TRUE(Pump([&] { return leaving.ActiveMeans() == IdleInhibitor::Means::SessionBus; }));
    }
    // The block's end destroyed the inhibitor, which must release 43 without being told to.
    EXPECT_TRUE(Pump([&] { return saver.Released().size() == 3; }));

    // So does going away before the answer came.
    {
        IdleInhibitor hasty("Melodra", bus.Connect("hasty"));
        hasty.SetInhibited(true);
    }
    EXPECT_TRUE(Pump([&] { return saver.Released().size() == 4; }));
    // The last number released is the last one issued, 44, so with four releases for four requests
    // nothing is still held.
    EXPECT_EQ(saver.Released().back(), saver.Issued());
    QDBusConnection::disconnectFromBus("hasty");
    // The object is unregistered and its thread stopped before both go out of scope: destroying a
    // QThread that still runs aborts the program.
    service.unregisterObject("/org/freedesktop/ScreenSaver");
    serviceThread.quit();
    serviceThread.wait();
    QDBusConnection::disconnectFromBus("service");
    QDBusConnection::disconnectFromBus("player");
    QDBusConnection::disconnectFromBus("leaving");
}

TEST_F(Desktop, RestartsTheIdleCountWhereNoScreenSaverServiceAnswers)
{
    PrivateBus bus;
    // The bus works, but nobody owns the service's name. That is known only once the error reply
    // arrives, hence the Pump.
    IdleInhibitor withoutService("Melodra", bus.Connect("empty"));
    withoutService.SetInhibited(true);
    EXPECT_TRUE(Pump([&] { return withoutService.ActiveMeans() == IdleInhibitor::Means::IdleCountReset; }));

    // This address gives a connection that is not connected, so the fallback is chosen within the
    // call and needs no waiting.
    IdleInhibitor withoutBus("Melodra", QDBusConnection::connectToBus("disabled:", "none"));
    withoutBus.SetInhibited(true);
    EXPECT_EQ(withoutBus.ActiveMeans(), IdleInhibitor::Means::IdleCountReset);
    withoutBus.SetInhibited(false);
    EXPECT_EQ(withoutBus.ActiveMeans(), IdleInhibitor::Means::None);
    EXPECT_TRUE(ResetDisplayIdleCount());
    QDBusConnection::disconnectFromBus("empty");
    QDBusConnection::disconnectFromBus("none");
}

TEST_F(Desktop, TakesTheMediaKeysOfTheWholeDesktop)
{
    GlobalMediaKeys keys;
    ASSERT_EQ(keys.Register(), 7) << "Xvfb's keyboard has every media key";
    std::vector<int> pressed;
    QObject::connect(&keys, &GlobalMediaKeys::HotKeyPressed, [&](int id) { pressed.push_back(id); });
    // With Num Lock on too, which is no modifier.
    ChildProcess({"xdotool", "key", "XF86AudioPlay", "XF86AudioNext", "Num_Lock", "XF86AudioMute", "Num_Lock"})
        .Finish(10s);
    EXPECT_TRUE(Pump([&] { return pressed.size() == 3; }));
    // The numbers follow the order of the presses: play, next, mute. The second Num_Lock press
    // only switches the lock off again.
    EXPECT_EQ(pressed, (std::vector<int>{14, 11, 8}));

    // Let go, the keys go to whoever has the focus again.
    keys.Unregister();
    ChildProcess({"xdotool", "key", "XF86AudioStop"}).Finish(10s);
    // The condition never holds, so this runs for the full 300 ms and gives an unwanted key press
    // time to arrive.
    Pump([] { return false; }, 300ms);
    EXPECT_EQ(pressed.size(), 3u);
}

TEST(PowerActions, AsksTheLoginManagerWithoutAskingTheUserAgain)
{
    const std::pair<PowerAction, QString> cases[] = {
        {PowerAction::Suspend, "Suspend"}, {PowerAction::Hibernate, "Hibernate"}, {PowerAction::PowerOff, "PowerOff"}};
    for (const auto& [action, method] : cases) {
        const SystemBusCall call = LoginManagerCall(action);
        // The single false is the login manager's "interactive" argument: it must not ask the user
        // for authorization.
        EXPECT_EQ(call, (SystemBusCall{"org.freedesktop.login1",
                                       "/org/freedesktop/login1",
                                       "org.freedesktop.login1.Manager",
                                       method,
                                       {false}}));
    }
    // Logging off goes to the session object instead of the manager; "auto" stands for the
    // caller's own session, and the call takes no arguments.
    EXPECT_EQ(LoginManagerCall(PowerAction::LogOff), (SystemBusCall{"org.freedesktop.login1",
                                                                    "/org/freedesktop/login1/session/auto",
                                                                    "org.freedesktop.login1.Session",
                                                                    "Terminate",
                                                                    {}}));

    std::vector<SystemBusCall> made;
    // The replacement records the call and answers with a refusal, so the test never switches the
    // machine off.
    SetSystemBusCaller([&](const SystemBusCall& call) {
        made.push_back(call);
        return E_ACCESSDENIED;
    });
    EXPECT_EQ(RunPowerAction(PowerAction::PowerOff), E_ACCESSDENIED) << "a refusal is passed on";
    // Taken out before the assertion below, which may leave the test early: the replacement refers
    // to a local vector and must not outlive it.
    SetSystemBusCaller({});
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].method, "PowerOff");
}
