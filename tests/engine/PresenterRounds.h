#pragma once

// Rounds of open, play, seek and close of a film with the presenter that the settings choose: what a round leaves
// behind grows the resident memory, the threads or the descriptors.

#include "engine/FGManagerKinds.h"
#include "platform/graph/GraphInterfaces.h"
#include "subtitles/subpic/SubPicInterfaces.h"
#include "support/Fixtures.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

/// A number from the process's status, such as "VmRSS" in KiB or "Threads".
inline long StatusValue(const char* name)
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(QByteArray(name) + ':'))
            return line.mid(int(strlen(name)) + 1).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

/// 200 rounds; resident memory after the last within 16 MiB of round 20, and the same threads and descriptors.
/// `placed` gives the presenter a place, so that it paints every picture; `afterRound` runs after each. The thread
/// checker makes a round ten times slower and keeps its own memory, so there the threads and descriptors are compared
/// over 60 rounds.
inline void ExpectRoundsLeaveNothingBehind(bool placed, const std::function<void()>& afterRound = {})
{
    const QString film = FfmpegFixture(
        "presenter rounds.mkv", "-f lavfi -i testsrc2=s=320x240:d=3 -f lavfi -i sine=d=3 -c:v libx264 -c:a flac");
    struct Measure {
        long residentKiB;
        long threads;
        qsizetype descriptors;
    };
    const auto measure = [] {
        return Measure{StatusValue("VmRSS"), StatusValue("Threads"),
                       QDir("/proc/self/fd").entryList(QDir::Files).size()};
    };
    std::optional<Measure> atRound20;
#if defined(__SANITIZE_THREAD__)
    constexpr int kRounds = 60;
#else
    constexpr int kRounds = 200;
#endif
    for (int round = 1; round <= kRounds; ++round) {
        {
            const auto graph = MakeCom<CFGManagerPlayer>();
            ASSERT_EQ(graph->RenderFile(film), S_OK) << round;
            const ComPtr<ISubPicAllocatorPresenter> presenter = graph->FindRetained<ISubPicAllocatorPresenter>();
            ASSERT_TRUE(presenter) << round;
            if (placed)
                presenter->SetPosition(QRect(0, 0, 320, 240), QRect(0, 0, 320, 240));
            const auto control = ComQuery<IMediaControl>(graph.Get());
            const auto seeking = ComQuery<IMediaSeeking>(graph.Get());
            control->Run();
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            seeking->SeekTo(15'000'000);
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            control->Stop();
        }
        if (afterRound)
            afterRound();
        if (round == 20)
            atRound20 = measure();
    }
    const Measure after = measure();
    testing::Test::RecordProperty("resident_kib_round_20", int(atRound20->residentKiB));
    testing::Test::RecordProperty("resident_kib_last_round", int(after.residentKiB));
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // The sanitizers keep memory of their own for every access they watch.
    EXPECT_LE(after.residentKiB - atRound20->residentKiB, 16 * 1024);
#endif
    EXPECT_EQ(after.threads, atRound20->threads);
    EXPECT_EQ(after.descriptors, atRound20->descriptors);
}
