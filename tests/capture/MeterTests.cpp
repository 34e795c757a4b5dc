#include "capture/AudioMeter.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <thread>

namespace {

class AudioMeter : public testing::Test {
    int m_argc = 1;
    char m_name[14] = "capture-tests";
    char* m_argv[2] = {m_name, nullptr};
    QApplication m_application{m_argc, m_argv};
};

TEST_F(AudioMeter, ShowsLevelsAndPeaks)
{
    AudioGrabberIPTransformFilterMeter meter;
    meter.resize(240, 40);
    meter.SetLabels("Mix", "Mic");
    const LevelSink sink = meter.Sink();

    // A new buffer drops what is queued of the last one.
    sink({.left = 100, .right = 100, .block = 0});
    sink({.left = 200, .right = 200, .block = 1});
    sink({.left = 16384, .right = -32767, .block = 0});
    meter.Tick();
    EXPECT_EQ(meter.Level(0), 16384);
    EXPECT_EQ(meter.Level(1), 32767);
    meter.Tick();
    EXPECT_EQ(meter.Level(0), 16384);

    // A quieter block halves the way down.
    sink({.left = 0, .right = 0, .block = 1});
    meter.Tick();
    EXPECT_EQ(meter.Level(0), 8192);
    EXPECT_EQ(meter.Peak(0), 16384);

    const QImage picture = meter.grab().toImage();
    const int labelEnd = meter.fontMetrics().horizontalAdvance("Mix") + 4;
    const int barWidth = meter.width() - labelEnd - 1;
    const QColor start = picture.pixelColor(labelEnd + 3, 10);
    EXPECT_GT(start.green(), 200);
    EXPECT_LT(start.red(), 80);
    // Beyond the level there is only the field's ground, then the peak's white mark.
    EXPECT_EQ(picture.pixelColor(labelEnd + barWidth * 3 / 8, 10), meter.palette().color(QPalette::Base));
    int mark = 0;
    for (int x = labelEnd + barWidth / 2 + 4; x < meter.width(); ++x)
        if (picture.pixelColor(x, 30) == Qt::white)
            mark = x;
    EXPECT_GT(mark, meter.width() - 10);

    sink({.block = -1});
    meter.Tick();
    EXPECT_EQ(meter.Level(0), 0);
    EXPECT_EQ(meter.Peak(1), 0);
}

TEST_F(AudioMeter, ItsTimerRunsOnlyWhileThereAreLevelsToShow)
{
    LevelSink sink;
    {
        AudioGrabberIPTransformFilterMeter meter;
        sink = meter.Sink();
        const auto* timer = meter.findChild<QTimer*>();
        ASSERT_TRUE(timer);
        EXPECT_FALSE(timer->isActive());
        // As the grabber posts, from a thread of its own.
        const auto post = [&](AudioLevels levels) { std::thread([&] { sink(levels); }).join(); };
        for (int round = 0; round < 2; ++round) {
            post({.left = 16384, .right = 16384, .block = 0});
            EXPECT_TRUE(QTest::qWaitFor([&] { return timer->isActive(); }, 5000)) << round;
            EXPECT_TRUE(QTest::qWaitFor([&] { return meter.Level(0) == 16384; }, 5000)) << round;
            post({.block = -1});
            EXPECT_TRUE(QTest::qWaitFor([&] { return !timer->isActive(); }, 5000)) << round;
            EXPECT_EQ(meter.Level(0), 0);
        }
        // Levels that come just after a reset keep it running.
        post({.block = -1});
        post({.left = 100, .right = 100, .block = 0});
        EXPECT_TRUE(QTest::qWaitFor([&] { return meter.Level(0) == 100; }, 5000));
        QTest::qWait(100);
        EXPECT_TRUE(timer->isActive());
        post({.left = 200, .right = 200, .block = 1});
    }
    // The grabber may post after the meter is gone.
    sink({.left = 300, .right = 300, .block = 0});
    sink({.block = -1});
    QCoreApplication::processEvents();
}

} // namespace
