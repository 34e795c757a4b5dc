/*
 * Raises real termination signals in the test process and checks that a TerminationSignals object
 * reports them through its Qt signal, in the order raised, instead of letting them end the
 * process. The other test checks that destroying the object restores the default handling and lets
 * a new object take over.
 */
#include "platform/desktop/TerminationSignals.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

namespace {

/// Runs the event loop until `count` signals were reported, or a few seconds passed.
std::vector<int> ReportedAfter(TerminationSignals& signals, const std::vector<int>& raised)
{
    std::vector<int> reported;
    // The lambda holds a reference to a local vector but stays connected as long as the object
    // lives, so nothing may be raised on that object after this function returns.
    QObject::connect(&signals, &TerminationSignals::Received, [&](int signal) { reported.push_back(signal); });
    for (const int signal : raised)
        std::raise(signal);
    QElapsedTimer waited;
    waited.start();
    while (reported.size() < raised.size() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return reported;
}

class TerminationSignalsTest : public testing::Test {
    int m_argc = 0;
    QCoreApplication m_application{m_argc, nullptr};
};

TEST_F(TerminationSignalsTest, ReportsEachRequestToEndOnItsOwnThreadInsteadOfEndingTheProcess)
{
    TerminationSignals signals;
    // Must stop the test here on failure: uncaught, the first signal raised below would end the
    // whole test process.
    ASSERT_TRUE(signals.IsActive());
    EXPECT_EQ(ReportedAfter(signals, {SIGTERM, SIGINT, SIGHUP}), (std::vector<int>{SIGTERM, SIGINT, SIGHUP}));
    // Only one object catches them.
    EXPECT_FALSE(TerminationSignals().IsActive());
}

TEST_F(TerminationSignalsTest, GivesTheSignalsBackWhenItEnds)
{
    {
        TerminationSignals signals;
        ASSERT_TRUE(signals.IsActive());
    }
    struct sigaction action {};
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        // With a null new action, sigaction only reads the current handler and changes nothing.
        ASSERT_EQ(sigaction(signal, nullptr, &action), 0);
        EXPECT_EQ(action.sa_handler, SIG_DFL) << signal;
    }
    // And a new one can catch them again.
    TerminationSignals again;
    EXPECT_TRUE(again.IsActive());
}

} // namespace
