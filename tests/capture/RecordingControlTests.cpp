/*
 * Drives the recording control through starts, pauses and stops, and checks what it tells its view
 * and how it leaves the recorder slots. The control is given a View that notes the calls it gets
 * and hands out the choice a test has set; the folder and the name prefix come from the product
 * context that the fixture builds first. A test calls the control, then compares the View's notes
 * with the slot's state in m_product. Where a start goes on after Start has returned, the test has
 * to run the Qt events itself.
 */
#include "Scene.h"
#include "capture/AudioInputLines.h"
#include "capture/CaptureGraphs.h"
#include "capture/Recording.h"
#include "content/ProductContext.h"
#include "effects/RecordingControl.h"
#include "platform/audio/PortAudioSession.h"
#include "platform/stock/StockFilters.h"
#include "support/Fixtures.h"
#include "support/NullSink.h"
#include "support/Process.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

/// Holds what the control tells it, and gives the settings that a test sets.
class View : public IRecordingView {
public:
    RecordingChoice Choice() override { return choice; }
    QString SoundDevice() const override { return choice.device; }
    AudioGrabberIPTransformFilterMeter* Meter() const override { return nullptr; }
    void ShowFile(const QString& path) override { file = path; }
    void ShowStatus(const QString& text) override { status = text; }
    void ShowFailure(const QString& text) override { failures << text; }
    void ShowState() override { ++states; }
    void RecordingEnds() override { ++ends; }
    void AddRecording(const QString& path) override { added << path; }

    // Picture alone by default, so that a start asks for no sound device unless a test changes the
    // choice.
    RecordingChoice choice{.code = "FLV ", .extension = "FLV", .video = true, .audio = false};
    QString file;
    QString status;
    QStringList failures;
    int states = 0;
    int ends = 0;
    QStringList added;
};

// The members are built from top to bottom, so the application and the product are there before
// the control, and m_view before the control is given a reference to it.
class RecordingControlTest : public testing::Test {
protected:
    RecordingControlTest()
    {
        // The folder must exist before a test can put a plain file into it.
        QDir().mkpath(m_folder);
        m_product.Recording.folder.Set(m_folder);
    }

    // QCoreApplication keeps a reference to the argument count, so the count has to be built
    // before the application and outlive it.
    int m_argc = 0;
    QCoreApplication m_application{m_argc, nullptr};
    QString m_folder = ScratchPath("control-" + QString::number(QDateTime::currentMSecsSinceEpoch()));
    CProductContext m_product{QStringLiteral("skins\\default\\default.ini"),
                              Profile::InIniFile(ScratchPath("recording-control.ini"))};
    const Scene m_scene;
    View m_view;
    RecordingControl m_control{m_view};
};

TEST_F(RecordingControlTest, TellsItsViewWhatTheRecordingDoesFromStartToStop)
{
    RecorderSlot& slot = m_product.Recording.preview;
    EXPECT_FALSE(m_control.Stop(true)) << "nothing to stop";
    EXPECT_TRUE(m_view.added.isEmpty());
    EXPECT_EQ(m_view.states, 0);

    m_product.Recording.namePrefix.Set("Song");
    m_control.Start();
    ASSERT_TRUE(slot.state.IsRecording()) << m_view.failures.join('\n').toStdString();
    const QString path = m_control.CurrentPath();
    EXPECT_TRUE(QFileInfo(path).fileName().startsWith("Song.")) << path.toStdString();
    EXPECT_TRUE(path.endsWith(".FLV"));
    EXPECT_EQ(m_view.file, path);
    EXPECT_EQ(m_view.status, "==>Record");
    EXPECT_EQ(m_view.states, 1);

    // A second start only shows again what is recorded, and takes the name meant for the next.
    m_view.file.clear();
    m_product.Recording.namePrefix.Set("Other");
    m_control.Start();
    EXPECT_EQ(m_control.CurrentPath(), path);
    EXPECT_EQ(m_view.file, path);
    EXPECT_TRUE(m_product.Recording.namePrefix.Get().isEmpty());

    // Pictures 0 to 49 at 25 a second are two seconds of film, which the status then shows as
    // 00:00:02. They go in through Product(), while the test looks at m_product, so both have to
    // be the same context.
    FeedPreviewFrames(m_scene, 0, 50);
    m_control.OnStatusTimer();
    EXPECT_TRUE(m_view.status.startsWith("00:00:02 352x288 ")) << m_view.status.toStdString();
    m_control.TogglePause();
    EXPECT_TRUE(slot.state.IsPaused());
    EXPECT_EQ(m_view.status, "==>Pause");
    m_control.OnStatusTimer();
    EXPECT_EQ(m_view.status, "00:00:02 352x288x25.0");
    m_control.TogglePause();
    EXPECT_EQ(m_view.status, "==>Record");

    EXPECT_FALSE(m_control.Stop(true));
    EXPECT_TRUE(slot.state.IsIdle());
    EXPECT_EQ(m_view.status, "==>Stop");
    EXPECT_EQ(m_view.added, QStringList{path});
    // The count runs over the whole test, the first Stop with nothing to stop included, as m_view
    // is never reset here.
    EXPECT_EQ(m_view.ends, 2);
    EXPECT_TRUE(m_view.failures.isEmpty()) << m_view.failures.join('\n').toStdString();
}

TEST_F(RecordingControlTest, AStartThatCannotRecordStaysIdleAndSaysWhy)
{
    // Each case brings its own reason to fail: the first wants sound from a device that does not
    // exist, the second asks for no sound and fails at the folder.
    struct Case {
        const char* what;
        bool video;
        bool unwritable;
    };
    for (const Case& c :
         {Case{"sound alone without a device", false, false}, Case{"an unwritable folder", true, true}}) {
        SCOPED_TRACE(c.what);
        // Assigned in place, not replaced by another object: m_control still refers to this same
        // m_view.
        m_view = View();
        m_view.choice.video = c.video;
        m_view.choice.audio = !c.video;
        m_view.choice.code = c.video ? "FLV " : "WMA3";
        m_view.choice.extension = c.video ? "FLV" : "WMA";
        m_view.choice.device = "No such device";
        m_view.status = "before";
        if (c.unwritable) {
            // A folder below a plain file can be made by no one.
            QFile plain(m_folder + "/plain");
            ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
            m_product.Recording.folder.Set(m_folder + "/plain/sub");
        }
        m_control.Start();
        // Runs what the start may have posted, so that a failure told late, or told twice, is in
        // the count below.
        QCoreApplication::processEvents();
        EXPECT_TRUE(m_product.Recording.preview.state.IsIdle());
        EXPECT_FALSE(m_product.Recording.preview.state.IsStarting());
        EXPECT_FALSE(IsRecordAudioCaptureRunning());
        EXPECT_EQ(m_view.failures.size(), 1) << m_view.failures.join('\n').toStdString();
        EXPECT_NE(m_view.status, "==>Record");
        EXPECT_TRUE(m_view.file.isEmpty()) << "nothing was recorded";
        EXPECT_GE(m_view.states, 1);
        m_product.Recording.folder.Set(m_folder);
    }
}

// The screen's sound inputs, started for a recording whose recorder then cannot be made, stop with the start.
TEST_F(RecordingControlTest, TheScreensSoundStopsWhenItsRecorderCannotBeMade)
{
    RegisterStockFilters();
    const NullSink sink;
    {
        const PortAudioSession devices;
    }
    // A second control beside the fixture's own, for the screen's slot; both report to m_view, but
    // only this one is started.
    RecordingControl control{m_view, RecordingTarget::Screen};
    m_view.choice.audio = true;
    // value(0) gives an empty string for an empty list, which the assertion after it catches.
    m_view.choice.device = ListAudioInputDevices().value(0);
    ASSERT_FALSE(m_view.choice.device.isEmpty());
    QFile plain(m_folder + "/plain");
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    m_product.Recording.folder.Set(m_folder + "/plain/sub");
    control.Start();
    EXPECT_TRUE(IsScreenAudioCaptureRunning()) << "the start waits for the sound";
    // The start ends in work done by the event loop, so the wait has to keep processing events;
    // merely sleeping would leave the slot starting until the time runs out.
    ASSERT_TRUE(WaitUntil([&] {
        QCoreApplication::processEvents();
        return !m_product.Recording.screen.state.IsStarting();
    }));
    EXPECT_TRUE(m_product.Recording.screen.state.IsIdle());
    EXPECT_EQ(m_view.failures.size(), 1) << m_view.failures.join('\n').toStdString();
    EXPECT_FALSE(IsScreenAudioCaptureRunning());
}

} // namespace
