#include "LateMicrophone.h"
#include "Scene.h"
#include "capture/CaptureGraphs.h"
#include "effects/RecordFailureBox.h"
#include "effects/RecordPane.h"
#include "effects/RecordPaneClick.h"
#include "effects/ScreenCapturePane.h"
#include "effects/ScreenCaptureTexts.h"
#include "platform/stock/StockFilters.h"
#include "platform/stock/capture/AudioCapture.h"
#include "platform/ui/PropertyGrid.h"
#include "support/Fixtures.h"
#include "support/NullSink.h"
#include "support/OffscreenApplication.h"
#include "support/Process.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>

#include "platform/audio/PortAudioSession.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <csignal>
#include <numbers>
#include <optional>
#include <thread>

namespace {

class Host : public IRightbarHost {
public:
    void CloseMedia() override
    {
        ++closed;
        playing.clear();
    }
    void QuickOpen() override {}
    bool IsLoadedWithVideo() const override { return false; }
    int PlayMode() const override { return 0; }
    void SetPlayMode(int) override {}
    int CurrentChannelMode() const override { return 0; }
    void SetChannelMode(int) override {}
    IFilterGraph* MediaGraph() const override { return nullptr; }
    bool IsTaskBarHidden() const override { return false; }
    void SetTaskBarHidden(bool) override {}
    void OpenPath(const QString& path) override
    {
        opened.append(path);
        playing = path;
    }
    bool IsOpen(const QString& path) const override { return path == playing; }
    /// A film named "film.flv" shows green; one whose name begins with "slow" takes `kSlowFilm` to give nothing.
    static constexpr std::chrono::milliseconds kSlowFilm{700};
    std::function<QImage(const QString&, const std::atomic<bool>&)> FilmPictureReader() const override
    {
        return [](const QString& path, const std::atomic<bool>&) {
            if (QFileInfo(path).fileName().startsWith("slow"))
                std::this_thread::sleep_for(kSlowFilm);
            QImage picture(160, 120, QImage::Format_RGB32);
            picture.fill(Qt::green);
            return path.endsWith("/film.flv") ? picture : QImage();
        };
    }

    int closed = 0;
    QString playing;
    QStringList opened;
};

void Touch(const QString& path, const QByteArray& contents)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
}

/// A settings file of the test's own: what one test stores must not change the panes of the next.
QString FreshSettingsFile()
{
    static int count = 0;
    const QString path = ScratchPath(QString("record-pane-%1.ini").arg(++count));
    QFile::remove(path);
    return path;
}

/// Gives the pane's command and waits, running events, until it has gone on after its click.
void PressAndWait(myToolRightClientRecord& pane, void (myToolRightClientRecord::*command)())
{
    (pane.*command)();
    EXPECT_TRUE(WaitUntil(
        [&] {
            QCoreApplication::processEvents();
            return !pane.AwaitsClick();
        },
        std::chrono::seconds(5)));
}

/// The user's data folder, where the trash is, while it lives.
class DataHome {
public:
    explicit DataHome(const QString& folder) : m_before(qgetenv("XDG_DATA_HOME"))
    {
        qputenv("XDG_DATA_HOME", folder.toUtf8());
    }
    ~DataHome()
    {
        if (m_before.isEmpty())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", m_before);
    }
    DataHome(const DataHome&) = delete;
    DataHome& operator=(const DataHome&) = delete;

private:
    QByteArray m_before;
};

/// Runs events until the list has been filled from its folder.
void WaitForFill(const CRecordingsListCtrl& list)
{
    EXPECT_TRUE(WaitUntil(
        [&] {
            QCoreApplication::processEvents();
            return !list.IsFilling();
        },
        std::chrono::seconds(5)));
}

/// The names that the list shows, in its order.
QStringList Listed(const QListWidget& list)
{
    QStringList names;
    for (int row = 0; row < list.count(); ++row)
        names << list.item(row)->text();
    return names;
}

/// Runs events until every item of the list has its thumbnail.
void WaitForThumbnails(const QListWidget& list)
{
    const auto done = [&] {
        for (int row = 0; row < list.count(); ++row)
            if (list.item(row)->icon().isNull())
                return false;
        return true;
    };
    EXPECT_TRUE(WaitUntil(
        [&] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            return done();
        },
        std::chrono::seconds(5)));
}

class RecordPaneTest : public testing::Test {
protected:
    /// Presses and waits for the click; `m_saidByCommand` then holds the status text as the command left it, before the
    /// status timer, which runs while the click plays, could write the time over it.
    void Press(void (myToolRightClientRecord::*command)())
    {
        const auto changed = QObject::connect(&m_pane, &myToolRightClientRecord::RecordStateChanged,
                                              [this] { m_saidByCommand = m_pane.StatusText(); });
        PressAndWait(m_pane, command);
        QObject::disconnect(changed);
    }

    RecordPaneTest()
    {
        QDir().mkpath(m_folder);
        m_product.Recording.folder.Set(m_folder);
        myToolRightClientRecordListCtrl::LoadedOnce() = false;
        m_pane.resize(320, 700);
    }

    void Show()
    {
        m_pane.show();
        QCoreApplication::processEvents();
        ASSERT_NE(m_pane.RecordList(), nullptr);
        WaitForFill(*m_pane.RecordList());
    }

    /// Shows the pane over a folder of that many films, named by their numbers.
    void ShowFilms(int count)
    {
        for (int i = 0; i < count; ++i)
            Touch(m_folder + QString("/%1.flv").arg(i, 2, 10, QChar('0')), "data");
        Show();
        ASSERT_EQ(m_pane.RecordList()->count(), count);
    }

    /// Runs events until the start no longer waits for its sound.
    bool WaitForTheStart(std::chrono::milliseconds longest)
    {
        return WaitUntil(
            [&] {
                QCoreApplication::processEvents();
                return !m_product.Recording.preview.state.IsStarting();
            },
            longest);
    }

    /// Starts an AVI recording of the picture alone.
    void StartAviWithoutSound()
    {
        Show();
        GridItem<CPropertyGridItemBool>(myToolRightClientRecord::kRecordAudioId).SetBool(false);
        GridItem<CPropertyGridItemEnum>(myToolRightClientRecord::kVideoCodecId).SetIndex(1);
        Press(&myToolRightClientRecord::OnRecordRecord);
        ASSERT_TRUE(m_product.Recording.preview.state.IsRecording());
    }

    template <class Item>
    Item& GridItem(int id)
    {
        return *dynamic_cast<Item*>(m_pane.Grid().FindItem(id));
    }

    OwnOffscreenApplication<QApplication> m_application;
    QString m_folder = ScratchPath("recordings-" + QString::number(QDateTime::currentMSecsSinceEpoch()));
    CProductContext m_product{QStringLiteral("skins\\default\\default.ini"), Profile::InIniFile(FreshSettingsFile())};
    Host m_host;
    myToolRightClientRecord m_pane{nullptr, &m_host};
    QString m_saidByCommand;
};

/// The loudest sample heard on the sink after the first `from` samples.
int LoudestSince(const NullSink& sink, size_t from)
{
    const std::vector<int16_t> heard = sink.Heard();
    int loudest = 0;
    for (size_t i = from; i < heard.size(); ++i)
        loudest = std::max(loudest, std::abs(int(heard[i])));
    return loudest;
}

TEST(RecordPaneClick, WhatFollowsComesOnceItIsHeardAndTheDeviceStaysOpenWhileAsked)
{
    using namespace std::chrono_literals;
    int argc = 0;
    const QCoreApplication application(argc, nullptr);
    const NullSink sink;
    bool keepOpen = true;
    RecordPaneClick click([&] { return keepOpen; });
    const auto runEventsUntil = [](const std::function<bool()>& condition, std::chrono::milliseconds time) {
        return WaitUntil(
            [&] {
                QCoreApplication::processEvents();
                return condition();
            },
            time);
    };
    // The first click waits for the device to open; the caller waits for neither.
    for (int round = 0; round < 2; ++round) {
        const size_t before = sink.Heard().size();
        int followed = 0;
        bool heardFirst = false;
        click.Play([&] {
            ++followed;
            heardFirst = LoudestSince(sink, before) > 3000;
        });
        EXPECT_EQ(followed, 0);
        EXPECT_TRUE(click.IsPlaying());
        ASSERT_TRUE(runEventsUntil([&] { return !click.IsPlaying(); }, 5s));
        EXPECT_EQ(followed, 1);
#if defined(__SANITIZE_THREAD__)
        // The listener on the sink's monitor is a process of its own, which a loaded machine may leave waiting while
        // the checked program goes on: give what it heard a moment to arrive.
        if (!heardFirst)
            heardFirst = WaitUntil([&] { return LoudestSince(sink, before) > 3000; }, 250ms);
#endif
        EXPECT_TRUE(heardFirst) << round;
    }
    // A click that cuts another, or one dropped, lets what would have followed the first go.
    int followed = 0;
    click.Play([&] { followed += 10; });
    click.Play([&] { followed += 1; });
    ASSERT_TRUE(runEventsUntil([&] { return !click.IsPlaying(); }, 5s));
    click.Play([&] { followed += 100; });
    click.Drop();
    EXPECT_FALSE(click.IsPlaying());
    runEventsUntil([] { return false; }, 500ms);
    EXPECT_EQ(followed, 1);
    // Beyond the few seconds that a device stays open after a click.
    runEventsUntil([] { return false; }, 6s);
    EXPECT_TRUE(click.IsOpen());
    keepOpen = false;
    runEventsUntil([] { return false; }, 6s);
    EXPECT_FALSE(click.IsOpen());
    // Opened ahead of the next click, which then waits for nothing but itself.
    click.OpenAhead();
    EXPECT_TRUE(WaitUntil([&] { return click.IsOpen(); }, 5s));
}

template <class Action>
std::chrono::duration<double> TimeOf(Action&& action)
{
    const auto started = std::chrono::steady_clock::now();
    action();
    return std::chrono::steady_clock::now() - started;
}

TEST_F(RecordPaneTest, TheClickIsHeardBeforeTheCommandGoesOnAndStaysOutOfTheRecording)
{
    using namespace std::chrono_literals;
    const NullSink sink;
    auto pane = std::make_unique<myToolRightClientRecord>(nullptr, &m_host);
    pane->show();
    QCoreApplication::processEvents();
    dynamic_cast<CPropertyGridItemBool&>(*pane->Grid().FindItem(myToolRightClientRecord::kRecordAudioId))
        .SetBool(false);
    // Whether the click had been heard when the command changed the recording's state.
    const auto heardBefore = [&](void (myToolRightClientRecord::*command)()) {
        const size_t before = sink.Heard().size();
        std::optional<bool> heard;
        const auto changed = QObject::connect(pane.get(), &myToolRightClientRecord::RecordStateChanged,
                                              [&] { heard = LoudestSince(sink, before) > 3000; });
        (pane.get()->*command)();
        // The press returns before its command, and no other command slips in meanwhile.
        EXPECT_FALSE(heard.has_value());
        EXPECT_TRUE(pane->AwaitsClick());
        for (const int other : {myToolRightClientRecord::kRecordCommand, myToolRightClientRecord::kPauseCommand,
                                myToolRightClientRecord::kStopCommand, myToolRightClientRecord::kPhotoCommand})
            EXPECT_FALSE(pane->ToolButton(other)->isEnabled()) << other;
        const RecordingState& state = m_product.Recording.preview.state;
        const auto now = [&] { return std::pair(state.IsIdle(), state.IsPaused()); };
        const auto was = now();
        pane->OnRecordPause();
        EXPECT_EQ(now(), was);
        EXPECT_TRUE(WaitUntil(
            [&] {
                QCoreApplication::processEvents();
                return !pane->AwaitsClick();
            },
            5s));
        QObject::disconnect(changed);
        return heard.value_or(false);
    };
    // The first click waits for its device to open, and the recording starts after it.
    EXPECT_TRUE(heardBefore(&myToolRightClientRecord::OnRecordRecord));
    ASSERT_TRUE(m_product.Recording.preview.state.IsRecording());
    EXPECT_TRUE(pane->ToolButton(myToolRightClientRecord::kPauseCommand)->isEnabled());
    EXPECT_TRUE(heardBefore(&myToolRightClientRecord::OnRecordPause));
    EXPECT_TRUE(m_product.Recording.preview.state.IsPaused());
    // A pause longer than the device's keep-open after a click: the device stays open while a recording is paused.
    const auto resumeAt = std::chrono::steady_clock::now() + 6s;
    while (std::chrono::steady_clock::now() < resumeAt) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(heardBefore(&myToolRightClientRecord::OnRecordPause));
    EXPECT_TRUE(m_product.Recording.preview.state.IsRecording());
    pane->StopRecording(false);

    // A stop from the music box or the preview, while a click plays, stops the recording and drops the command that
    // waited for the click.
    heardBefore(&myToolRightClientRecord::OnRecordRecord);
    ASSERT_TRUE(m_product.Recording.preview.state.IsRecording());
    pane->OnRecordPause();
    ASSERT_TRUE(pane->AwaitsClick());
    pane->OnRecordStop();
    EXPECT_TRUE(m_product.Recording.preview.state.IsIdle());
    EXPECT_TRUE(WaitUntil(
        [&] {
            QCoreApplication::processEvents();
            return !pane->AwaitsClick();
        },
        5s));
    EXPECT_TRUE(m_product.Recording.preview.state.IsIdle());

    // A photo is not part of the recording: a stop, pressed or of the pane's own (a full disk, a lost picture), leaves
    // it to be taken after its click.
    for (const bool pressed : {true, false}) {
        SCOPED_TRACE(pressed ? "pressed" : "own");
        heardBefore(&myToolRightClientRecord::OnRecordRecord);
        ASSERT_TRUE(m_product.Recording.preview.state.IsRecording());
        pane->OnRecordPhoto();
        ASSERT_TRUE(pane->AwaitsClick());
        if (pressed)
            pane->OnRecordStop();
        else
            pane->StopRecording(false);
        EXPECT_TRUE(m_product.Recording.preview.state.IsIdle());
        EXPECT_EQ(m_product.Preview.request, PreviewRequest::None) << "before its click";
        EXPECT_TRUE(WaitUntil(
            [&] {
                QCoreApplication::processEvents();
                return !pane->AwaitsClick();
            },
            5s));
        EXPECT_EQ(m_product.Preview.request, PreviewRequest::Photo);
        m_product.Preview.request = PreviewRequest::None;
    }

    // A stop, as the main window's close makes, drops a command that waits for its click; so does the pane's end.
    pane->OnRecordRecord();
    ASSERT_TRUE(pane->AwaitsClick());
    pane->StopRecording(true);
    EXPECT_FALSE(pane->AwaitsClick());
    pane->OnRecordRecord();
    pane.reset();
    const auto until = std::chrono::steady_clock::now() + 1s;
    while (std::chrono::steady_clock::now() < until) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(m_product.Recording.preview.state.IsIdle());
    EXPECT_EQ(m_product.Recording.preview.writer, nullptr);
}

/// A command that waits once for a server that does not answer (2 s), with the rest of its work. Under the thread
/// checker that rest may take nearly two seconds on a loaded machine; two waits would still take longer.
#if defined(__SANITIZE_THREAD__)
constexpr std::chrono::milliseconds kOneWaitForTheServer{5000};
#else
constexpr std::chrono::milliseconds kOneWaitForTheServer{3500};
#endif

TEST_F(RecordPaneTest, ASoundServerThatStopsAnsweringHoldsUpNeitherRecordNorTheClosingPane)
{
    using namespace std::chrono_literals;
    const NullSink sink;
    RegisterStockFilters();
    // The click's device opening while the server hangs, and open before it does.
    for (const bool clickHeard : {false, true}) {
        SCOPED_TRACE(clickHeard ? "a click was heard first" : "the server hung first");
        auto pane = std::make_unique<myToolRightClientRecord>(nullptr, &m_host);
        pane->show();
        QCoreApplication::processEvents();
        ASSERT_TRUE(
            dynamic_cast<CPropertyGridItemBool&>(*pane->Grid().FindItem(myToolRightClientRecord::kRecordAudioId))
                .GetBool());
        if (clickHeard) {
            const size_t before = sink.Heard().size();
            // Pausing while idle only clicks.
            PressAndWait(*pane, &myToolRightClientRecord::OnRecordPause);
            ASSERT_TRUE(WaitUntil([&] { return LoudestSince(sink, before) > 3000; }, 5s));
        }
        {
            const ProcessFreeze freeze(sink.ServerId());
            // The picture is recorded without the sound, and the missing device is reported. Only the first call that
            // the server holds up is waited for (2 s): the click's opening, or else the system mix's; once either has
            // found the server silent, the microphone fails at once.
            EXPECT_LT(TimeOf([&] { PressAndWait(*pane, &myToolRightClientRecord::OnRecordRecord); }),
                      kOneWaitForTheServer);
            EXPECT_TRUE(m_product.Recording.preview.state.IsRecording());
            EXPECT_EQ(pane->findChildren<QMessageBox*>("recordFailure").size(), 1);
            EXPECT_LT(TimeOf([&] { PressAndWait(*pane, &myToolRightClientRecord::OnRecordStop); }), 2s);
            EXPECT_LT(TimeOf([&] { pane.reset(); }), 5s);
        }
        // What waited for the server finishes once it answers again.
        EXPECT_TRUE(WaitUntil([] { return !PortAudioSession::HeldUp() && PortAudioSession(); }, 10s));
        EXPECT_FALSE(AudioInputDevices().empty());
    }
}

TEST(RecordPaneNames, NameAndMeterCaptions)
{
    const QDateTime when(QDate(2026, 3, 4), QTime(5, 6, 7));
    EXPECT_EQ(RecordingControl::RecordingName({}, when, 123456, "FLV"), "20260304050607_123456.FLV");
    EXPECT_EQ(RecordingControl::RecordingName("My Song", when, 9, "WMA"), "My Song.20260304050607_9.WMA");

    struct Case {
        bool mix, mute, leftRight;
        const char *left, *right;
    };
    for (const Case& c :
         {Case{false, true, true, "L", "R"}, Case{true, true, true, "L(Mix)", "R(Mix)"},
          Case{true, false, true, "L(Mic)", "R(Mix)"}, Case{true, false, false, "L(Mix+Mic)", "R(Mix+Mic)"}}) {
        const auto [left, right] = RecordingControl::MeterCaptions(c.mix, c.mute, c.leftRight);
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(right, c.right);
    }
}

TEST(RecordPaneNames, AFailureBoxSaysEachThingOnceAndNothingThatNoLongerHolds)
{
    const QString mix = "The system mix stopped delivering: the recording goes on with the microphone alone.";
    const QString lost = "The sound device default stopped delivering: the recording was stopped, and what was "
                         "recorded is kept.";
    struct Case {
        QString shown, text;
        bool stopped;
        QString expected;
    };
    for (const Case& c : {Case{mix, lost, true, lost}, Case{mix, lost, false, mix + '\n' + lost},
                          Case{lost, mix, true, lost}, Case{lost, lost, true, lost}, Case{"A", "B", true, "A\nB"}})
        EXPECT_EQ(FailureLines(c.shown, c.text, c.stopped), c.expected) << c.shown.toStdString();
}

TEST_F(RecordPaneTest, OutputKindFollowsTheSettings)
{
    auto& video = GridItem<CPropertyGridItemBool>(myToolRightClientRecord::kRecordVideoId);
    auto& audio = GridItem<CPropertyGridItemBool>(myToolRightClientRecord::kRecordAudioId);
    auto& codec = GridItem<CPropertyGridItemEnum>(myToolRightClientRecord::kVideoCodecId);
    // The stored default is Flash video.
    EXPECT_EQ(m_pane.OutputKind(), std::pair(QString("FLV "), QString("FLV")));
    for (const auto& [index, kind, extension] :
         {std::tuple(0, "WMV2", "WMV"), std::tuple(1, "XVID", "AVI"), std::tuple(2, "H264", "AVI")}) {
        codec.SetIndex(index);
        EXPECT_EQ(m_pane.OutputKind(), std::pair(QString(kind), QString(extension)));
    }
    video.SetBool(false);
    audio.SetBool(true);
    EXPECT_EQ(m_pane.OutputKind(), std::pair(QString("WMA3"), QString("WMA")));
}

TEST_F(RecordPaneTest, WithBothBoxesUncheckedThePictureIsRecordedAndItsBoxStaysCheckedInTheNextPane)
{
    Show();
    auto& video = GridItem<CPropertyGridItemBool>(myToolRightClientRecord::kRecordVideoId);
    video.SetBool(false);
    Q_EMIT m_pane.Grid().ValueChanged(video);
    GridItem<CPropertyGridItemBool>(myToolRightClientRecord::kRecordAudioId).SetBool(false);
    Press(&myToolRightClientRecord::OnRecordRecord);
    ASSERT_TRUE(m_product.Recording.preview.state.IsRecording());
    EXPECT_TRUE(video.GetBool());
    EXPECT_TRUE(m_pane.CurrentPath().endsWith(".FLV")) << m_pane.CurrentPath().toStdString();
    m_pane.StopRecording(false);
    EXPECT_EQ(m_product.Settings.ReadInt(kSettingsSection, "Record Video", -1), 1);
    // "Record Audio" is checked in every new pane: without the stored box it would record the sound alone.
    myToolRightClientRecord next(nullptr, &m_host);
    EXPECT_EQ(next.OutputKind(), std::pair(QString("FLV "), QString("FLV")));
}

TEST_F(RecordPaneTest, TheSettingsChangedInTheGridAreThoseOfTheNextPane)
{
    // Item, its value changed by the user, and the name it is stored under: some are the item's label, misspelt.
    struct Case {
        int id;
        const char* name;
        int stored;
    };
    const Case cases[] = {
        {myToolRightClientRecord::kRecordVideoId, "Record Video", 0},
        {myToolRightClientRecord::kVideoCodecId, "RecFourCC", 1},
        {myToolRightClientRecord::kBitrateId, "RecQuality", 2},
        {myToolRightClientRecord::kStereoMixId, "Also Record Srereo Mix(Need WIN7 or Later)", 0},
        {myToolRightClientRecord::kMicMixLeftRightId, "Also Record MIC and Mix as Left Right Channel", 1},
        {myToolRightClientRecord::kMicMuteId, "Microphone Mute When Record Srereo Mix", 1},
    };
    const auto valueOf = [](myToolRightClientRecord& pane, int id) {
        CPropertyGridItem* item = pane.Grid().FindItem(id);
        if (auto* choice = dynamic_cast<CPropertyGridItemEnum*>(item))
            return choice->GetIndex();
        return int(dynamic_cast<CPropertyGridItemBool&>(*item).GetBool());
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(valueOf(m_pane, c.id), c.stored) << "the default differs";
        CPropertyGridItem* item = m_pane.Grid().FindItem(c.id);
        if (auto* choice = dynamic_cast<CPropertyGridItemEnum*>(item))
            choice->SetIndex(c.stored);
        else
            dynamic_cast<CPropertyGridItemBool&>(*item).SetBool(c.stored != 0);
        Q_EMIT m_pane.Grid().ValueChanged(*item);
        EXPECT_EQ(m_product.Settings.ReadInt(kSettingsSection, c.name, -1), c.stored);
    }
    const QString other = m_folder + "/other";
    QDir().mkpath(other);
    CPropertyGridItem& folder = *m_pane.Grid().FindItem(myToolRightClientRecord::kFolderId);
    folder.SetValue(other);
    Q_EMIT m_pane.Grid().ValueChanged(folder);
    EXPECT_EQ(m_product.Settings.ReadString(kSettingsSection, "WorkFolder"), other);

    myToolRightClientRecord next(nullptr, &m_host);
    for (const Case& c : cases)
        EXPECT_EQ(valueOf(next, c.id), c.stored) << c.name;
}

TEST_F(RecordPaneTest, RecordsPausesAndStopsIntoTheList)
{
    Show();
    RecorderSlot& slot = m_product.Recording.preview;
    // Stop and pause while idle do nothing.
    Press(&myToolRightClientRecord::OnRecordStop);
    Press(&myToolRightClientRecord::OnRecordPause);
    EXPECT_TRUE(slot.state.IsIdle());
    EXPECT_TRUE(m_pane.StatusText().isEmpty());
    EXPECT_FALSE(m_pane.ToolButton(myToolRightClientRecord::kStopCommand)->isEnabled());

    // Without a sound device the recording has only the picture.
    GridItem<CPropertyGridItemBool>(myToolRightClientRecord::kRecordAudioId).SetBool(false);
    // The music box starts its song as soon as the recording has begun under the song's name.
    m_product.Recording.namePrefix.Set("Song");
    m_pane.RecordBeforeSong();
    ASSERT_TRUE(slot.state.IsRecording()) << m_pane.StatusText().toStdString();
    EXPECT_EQ(m_pane.StatusText(), "==>Record");
    EXPECT_TRUE(m_product.Recording.namePrefix.Get().isEmpty());
    const QString path = m_pane.CurrentPath();
    EXPECT_TRUE(QFileInfo(path).fileName().startsWith("Song.")) << path.toStdString();
    EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(m_folder).absoluteFilePath());
    EXPECT_FALSE(m_pane.ToolButton(myToolRightClientRecord::kRecordCommand)->isEnabled());

    // A second start changes nothing.
    Press(&myToolRightClientRecord::OnRecordRecord);
    EXPECT_EQ(m_pane.CurrentPath(), path);

    const Scene scene;
    FeedPreviewFrames(scene, 0, 50);
    m_pane.OnStatusTimer();
    EXPECT_TRUE(m_pane.StatusText().startsWith("00:00:02 352x288 ")) << m_pane.StatusText().toStdString();
    Press(&myToolRightClientRecord::OnRecordPause);
    EXPECT_TRUE(slot.state.IsPaused());
    EXPECT_EQ(m_saidByCommand, "==>Pause");
    EXPECT_EQ(m_pane.ToolButton(myToolRightClientRecord::kPauseCommand)->text(), "Continue");
    m_pane.OnStatusTimer();
    EXPECT_EQ(m_pane.StatusText(), "00:00:02 352x288x25.0");
    FeedPreviewFrames(scene, 50, 25); // dropped while paused
    Press(&myToolRightClientRecord::OnRecordPause);
    EXPECT_TRUE(slot.state.IsRecording());
    EXPECT_EQ(m_saidByCommand, "==>Record");
    FeedPreviewFrames(scene, 75, 25);

    Press(&myToolRightClientRecord::OnRecordStop);
    EXPECT_TRUE(slot.state.IsIdle());
    EXPECT_EQ(m_saidByCommand, "==>Stop");
    EXPECT_EQ(m_pane.ToolButton(myToolRightClientRecord::kPauseCommand)->text(), "Pause");
    myToolRightClientRecordListCtrl& list = *m_pane.RecordList();
    ASSERT_GE(list.count(), 1);
    EXPECT_EQ(list.PathOf(*list.item(list.count() - 1)), path);

    // The frames fed while paused are not in the file.
    const Decoded decoded = Decode(path);
    EXPECT_EQ(decoded.errors, "");
    EXPECT_EQ(decoded.brightness.size(), 75u);

    // The next recording has no prefix.
    Press(&myToolRightClientRecord::OnRecordRecord);
    EXPECT_FALSE(QFileInfo(m_pane.CurrentPath()).fileName().startsWith("Song"));
    m_pane.StopRecording(false);
}

TEST_F(RecordPaneTest, ListsAMicrophonePluggedInWhileItRunsAndKeepsTheChoiceWhileItIsThere)
{
    using namespace std::chrono_literals;
    // The server comes after the pane: showing the pane finds it.
    RegisterStockFilters();
    const NullSink sink;
    Show();
    auto& devices = GridItem<CPropertyGridItemEnum>(myToolRightClientRecord::kAudioDeviceId);
    EXPECT_FALSE(devices.Choices().contains("Headset"));
    const auto listsUntil = [&](const std::function<bool()>& condition) {
        return WaitUntil([&] {
            QCoreApplication::processEvents();
            return condition();
        });
    };

    const QString module =
        QString::fromUtf8(OutputOf({"pactl", "load-module", "module-remap-source", "master=out.monitor",
                                    "source_name=headset_mic", "source_properties=device.description=Headset"}))
            .trimmed();
    ASSERT_TRUE(listsUntil([&] { return devices.Choices().contains("Headset"); }));
    devices.SetIndex(int(devices.Choices().indexOf("Headset")));
    // Shown again, or told of another input, the pane keeps the choice.
    m_pane.hide();
    Show();
    EXPECT_EQ(devices.GetValue(), "Headset");

    OutputOf({"pactl", "unload-module", module});
    // Unplugged, it goes, and the first input is chosen in its place.
    ASSERT_TRUE(listsUntil([&] { return !devices.Choices().contains("Headset"); }));
    EXPECT_EQ(devices.GetValue(), devices.Choices().value(0));
}

TEST_F(RecordPaneTest, KeepsTheChosenMicrophoneWhenTheServerIsSlowToListItsInputs)
{
    // A loaded machine answers late: the pane, shown again meanwhile, must not take the late answer for an unplug.
    RegisterStockFilters();
    const NullSink sink;
    Show();
    auto& devices = GridItem<CPropertyGridItemEnum>(myToolRightClientRecord::kAudioDeviceId);
    const QString module =
        QString::fromUtf8(OutputOf({"pactl", "load-module", "module-remap-source", "master=out.monitor",
                                    "source_name=headset_mic", "source_properties=device.description=Headset"}))
            .trimmed();
    ASSERT_TRUE(WaitUntil([&] {
        QCoreApplication::processEvents();
        return devices.Choices().contains("Headset");
    }));
    devices.SetIndex(int(devices.Choices().indexOf("Headset")));

    ::kill(sink.ServerId(), SIGSTOP);
    m_pane.hide();
    Show();
    ::kill(sink.ServerId(), SIGCONT);
    EXPECT_EQ(devices.GetValue(), "Headset");
    EXPECT_TRUE(devices.Choices().contains("Headset"));
    OutputOf({"pactl", "unload-module", module});
}

TEST_F(RecordPaneTest, TheMusicBoxsRecordingComesAfterACommandWaitingForItsClickAsAStopDoes)
{
    using namespace std::chrono_literals;
    // The click must really play, so that the command waits for it.
    const NullSink sink;
    Show();
    GridItem<CPropertyGridItemBool>(myToolRightClientRecord::kRecordAudioId).SetBool(false);
    RecorderSlot& slot = m_product.Recording.preview;
    struct Case {
        const char* name;
        void (myToolRightClientRecord::*command)();
        bool running;  ///< A recording runs when the command is pressed.
        bool paused;   ///< The recording is paused once the song has started.
        bool photo;    ///< A photo is taken.
        bool sameFile; ///< The song goes on in the running recording.
    };
    for (const Case& c : {
             // The song's Record takes the place of the Record that waited.
             Case{"Record", &myToolRightClientRecord::OnRecordRecord, false, false, false, false},
             // A photo is no part of the recording, and is still taken.
             Case{"Photo", &myToolRightClientRecord::OnRecordPhoto, false, false, true, false},
             Case{"Photo while recording", &myToolRightClientRecord::OnRecordPhoto, true, false, true, true},
             // A Pause pressed while idle did nothing, and must not pause the song's recording.
             Case{"Pause while idle", &myToolRightClientRecord::OnRecordPause, false, false, false, false},
             // A Pause of a recording that goes on belongs to it.
             Case{"Pause while recording", &myToolRightClientRecord::OnRecordPause, true, true, false, true},
         }) {
        SCOPED_TRACE(c.name);
        QString before;
        if (c.running) {
            Press(&myToolRightClientRecord::OnRecordRecord);
            ASSERT_TRUE(slot.state.IsRecording());
            before = m_pane.CurrentPath();
        }
        (m_pane.*c.command)();
        ASSERT_TRUE(m_pane.AwaitsClick());
        m_product.Recording.namePrefix.Set("Song");
        // The song starts as soon as this returns: its recording runs by then, under its name.
        m_pane.RecordBeforeSong();
        ASSERT_FALSE(slot.state.IsIdle());
        const QString path = m_pane.CurrentPath();
        if (c.sameFile)
            EXPECT_EQ(path, before);
        else
            EXPECT_TRUE(QFileInfo(path).fileName().startsWith("Song.")) << path.toStdString();
        // Nothing more comes after the click, however long the song runs.
        const auto until = std::chrono::steady_clock::now() + 1s;
        while (std::chrono::steady_clock::now() < until) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(10ms);
        }
        EXPECT_FALSE(m_pane.AwaitsClick());
        EXPECT_EQ(slot.state.IsPaused(), c.paused);
        EXPECT_EQ(m_pane.ToolButton(myToolRightClientRecord::kPauseCommand)->isChecked(), c.paused);
        EXPECT_EQ(m_pane.CurrentPath(), path);
        EXPECT_EQ(m_product.Preview.request, c.photo ? PreviewRequest::Photo : PreviewRequest::None);
        EXPECT_EQ(QDir(m_folder).entryList(QDir::Files).size(), 1) << "one recording";
        m_pane.StopRecording(false);
        m_product.Preview.request = PreviewRequest::None;
        for (const QString& file : QDir(m_folder).entryList(QDir::Files))
            QFile::remove(m_folder + '/' + file);
    }
}

TEST_F(RecordPaneTest, AnAudioOnlyRecordingWithoutADeviceStaysIdle)
{
    Show();
    GridItem<CPropertyGridItemBool>(myToolRightClientRecord::kRecordVideoId).SetBool(false);
    GridItem<CPropertyGridItemBool>(myToolRightClientRecord::kRecordAudioId).SetBool(true);
    m_pane.Grid().FindItem(myToolRightClientRecord::kAudioDeviceId)->SetValue("No such microphone");
    Press(&myToolRightClientRecord::OnRecordRecord);
    EXPECT_TRUE(m_product.Recording.preview.state.IsIdle());
    EXPECT_EQ(m_product.Recording.preview.writer, nullptr);
    EXPECT_FALSE(IsRecordAudioCaptureRunning());
    EXPECT_NE(m_pane.StatusText(), "==>Record");
    EXPECT_TRUE(m_pane.StatusText().contains("No such microphone")) << m_pane.StatusText().toStdString();
}

/// The longest that the event loop went without turning, from the watch's start to the last look.
class LoopWatch {
public:
    LoopWatch()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Look(); });
        m_timer.start();
        m_since.start();
    }
    std::chrono::milliseconds Longest()
    {
        Look();
        return std::chrono::milliseconds(m_longest);
    }

private:
    void Look() { m_longest = std::max(m_longest, m_since.restart()); }

    QTimer m_timer;
    QElapsedTimer m_since;
    qint64 m_longest = 0;
};

/// The kinds of a file's streams, as ffprobe reads them.
QStringList StreamKinds(const QString& path)
{
    const QByteArray kinds =
        RunProcess({"ffprobe", "-v", "error", "-show_entries", "stream=codec_type", "-of", "csv=p=0", path}).output;
    return QString::fromUtf8(kinds).split('\n', Qt::SkipEmptyParts);
}

class RecordPaneWithSlowDevice : public RecordPaneTest {
protected:
    /// Waits for the sound library's start that a pane makes as it is built. Without a sound server that start waits
    /// for nothing, but on a busy machine it can take longer than the pane waits for it, and then, until it is done, it
    /// counts as held up by a server that has stopped answering: a recording's start would not even try the device.
    static void AwaitTheLibrarysStart() { const auto library = PortAudioSession::Lock(); }

    /// Shows the pane with the microphone alone taken from `device`, the only input.
    void UseDevice(const QString& device, std::optional<std::chrono::milliseconds> silence,
                   CLateMicrophone::AfterSilence after = CLateMicrophone::AfterSilence::Sounds)
    {
        CLateMicrophone::Offer(device, silence, after);
        Show();
        AwaitTheLibrarysStart();
        GridItem<CPropertyGridItemBool>(myToolRightClientRecord::kRecordAudioId).SetBool(true);
        GridItem<CPropertyGridItemBool>(myToolRightClientRecord::kStereoMixId).SetBool(false);
        m_pane.Grid().FindItem(myToolRightClientRecord::kAudioDeviceId)->SetValue(device);
    }

    /// Feeds a second of pictures as the preview would, running events meanwhile.
    void FeedASecond()
    {
        const Scene scene;
        for (int index = 0; index < scene.frameRate; ++index) {
            FeedPreviewFrames(scene, index, 1);
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1000 / scene.frameRate));
        }
    }

    QString FailureText()
    {
        const auto boxes = m_pane.findChildren<QMessageBox*>("recordFailure");
        return boxes.isEmpty() ? QString() : boxes.front()->text();
    }

    void DismissFailures()
    {
        for (auto* box : m_pane.findChildren<QMessageBox*>("recordFailure"))
            delete box;
    }

    /// Feeds the recording that began without sound a second of pictures and stops it: it holds the picture alone.
    void ExpectThePictureAlone()
    {
        FeedASecond();
        m_pane.StopRecording(true);
        EXPECT_EQ(StreamKinds(m_pane.CurrentPath()), QStringList{"video"});
    }

    QString FileItemText() const { return m_pane.Grid().FindItem(myToolRightClientRecord::kFileId)->GetValue(); }

    /// After a start whose sound never came: the device is let go, a picture is recorded alone and sound alone records
    /// nothing, and "Record File: " names what it should.
    void ExpectAStartWithoutSound(bool video, const QString& fileItem)
    {
        EXPECT_FALSE(IsRecordAudioCaptureRunning());
        EXPECT_EQ(m_product.Recording.preview.state.IsRecording(), video);
        DismissFailures();
        EXPECT_EQ(FileItemText(), fileItem);
        if (video)
            ExpectThePictureAlone();
    }

    ~RecordPaneWithSlowDevice() override
    {
        m_pane.StopRecording(false);
        RegisterAudioCaptureDevices();
    }
};

TEST_F(RecordPaneWithSlowDevice, SaysWhileTheStartWaitsThatTheSystemMixIsMissingAndRecordsTheMicrophone)
{
    using namespace std::chrono_literals;
    // No sound server here, so no system mix, which the settings ask for.
    UseDevice("Late microphone", 1s);
    GridItem<CPropertyGridItemBool>(myToolRightClientRecord::kStereoMixId).SetBool(true);
    m_pane.StartRecording();
    ASSERT_TRUE(WaitForTheStart(5s));
    ASSERT_TRUE(m_product.Recording.preview.state.IsRecording());
    EXPECT_EQ(FailureText(), "The system mix cannot be recorded: there is no sound server, or it has no default "
                             "output. The recording goes on with the microphone alone.");
    FeedASecond();
    m_pane.StopRecording(true);
    EXPECT_GT(SteadyToneLevel(Decode(m_pane.CurrentPath()), CLateMicrophone::kToneHertz, 0.2, 0.5), 0.05);
}

TEST_F(RecordPaneWithSlowDevice, HoldsUpNeitherTheWindowNorTheCommandsAndTheRecordingBeginsWithTheSound)
{
    using namespace std::chrono_literals;
    UseDevice("Late microphone", 2s);
    RecorderSlot& slot = m_product.Recording.preview;
    LoopWatch watch;
    m_pane.StartRecording();
    // Under way: Record is taken, Stop may give it up, and nothing records yet.
    EXPECT_TRUE(slot.state.IsStarting());
    EXPECT_TRUE(slot.state.IsIdle());
    EXPECT_EQ(slot.writer, nullptr);
    EXPECT_EQ(m_pane.StatusText(), "==>Waiting for sound");
    EXPECT_FALSE(m_pane.ToolButton(myToolRightClientRecord::kRecordCommand)->isEnabled());
    EXPECT_TRUE(m_pane.ToolButton(myToolRightClientRecord::kRecordCommand)->isChecked());
    EXPECT_FALSE(m_pane.ToolButton(myToolRightClientRecord::kPauseCommand)->isEnabled());
    EXPECT_TRUE(m_pane.ToolButton(myToolRightClientRecord::kStopCommand)->isEnabled());
    // A second Record, as the preview or the music box gives it, starts nothing more.
    m_pane.StartRecording();
    m_pane.TogglePause();
    EXPECT_TRUE(slot.state.IsIdle());

    ASSERT_TRUE(WaitForTheStart(5s));
    EXPECT_LT(watch.Longest(), 300ms);
    ASSERT_TRUE(slot.state.IsRecording());
    EXPECT_EQ(m_pane.StatusText(), "==>Record");
    EXPECT_EQ(FailureText(), "");
    FeedASecond();
    m_pane.StopRecording(true);
    const QString path = m_pane.CurrentPath();
    EXPECT_EQ(QDir(m_folder).entryList(QDir::Files), QStringList{QFileInfo(path).fileName()});
    // The sound is there from the recording's start.
    const Decoded decoded = Decode(path);
    EXPECT_EQ(decoded.errors, "");
    EXPECT_GT(ToneLevel(decoded, CLateMicrophone::kToneHertz, 0, 0.3), 0.05);
}

TEST_F(RecordPaneWithSlowDevice, ADeviceThatGivesNoSoundIsReportedOnceTheWaitIsOver)
{
    using namespace std::chrono_literals;
    UseDevice("Silent microphone", std::nullopt);
    // The picture is recorded alone; sound alone records nothing.
    for (const bool video : {true, false}) {
        SCOPED_TRACE(video ? "picture and sound" : "sound alone");
        GridItem<CPropertyGridItemBool>(myToolRightClientRecord::kRecordVideoId).SetBool(video);
        LoopWatch watch;
        const auto started = std::chrono::steady_clock::now();
        m_pane.StartRecording();
        ASSERT_TRUE(WaitForTheStart(10s));
        // The pane's timers may end a twentieth early.
        EXPECT_GE(std::chrono::steady_clock::now() - started,
                  std::chrono::milliseconds(myToolRightClientRecord::kSoundWaitMs * 9 / 10));
        EXPECT_LT(watch.Longest(), 300ms);
        EXPECT_TRUE(FailureText().contains("Silent microphone gave no sound")) << FailureText().toStdString();
        // Without a recorder "Record File: " still names the recording before.
        ExpectAStartWithoutSound(video, m_pane.CurrentPath());
    }
    EXPECT_EQ(QDir(m_folder).entryList(QDir::Files).size(), 1);
}

TEST_F(RecordPaneWithSlowDevice, AStopOrACloseWhileTheStartWaitsLeavesNothingRunning)
{
    using namespace std::chrono_literals;
    UseDevice("Late microphone", 1s);
    RecorderSlot& slot = m_product.Recording.preview;
    const auto settle = [] {
        const auto until = std::chrono::steady_clock::now() + 1500ms;
        while (std::chrono::steady_clock::now() < until) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(10ms);
        }
    };
    m_pane.StartRecording();
    ASSERT_TRUE(slot.state.IsStarting());
    m_pane.OnRecordStop();
    EXPECT_FALSE(slot.state.IsTaken());
    EXPECT_FALSE(IsRecordAudioCaptureRunning());
    EXPECT_EQ(m_pane.StatusText(), "==>Stop");
    EXPECT_EQ(FileItemText(), "");
    EXPECT_FALSE(m_pane.ToolButton(myToolRightClientRecord::kStopCommand)->isEnabled());
    // The sound that comes later starts nothing.
    settle();
    EXPECT_TRUE(slot.state.IsIdle());

    // A pane that goes meanwhile, as when the window closes.
    auto pane = std::make_unique<myToolRightClientRecord>(nullptr, &m_host);
    AwaitTheLibrarysStart();
    pane->Grid().FindItem(myToolRightClientRecord::kAudioDeviceId)->SetValue("Late microphone");
    for (const auto& [item, on] : {std::pair(myToolRightClientRecord::kRecordAudioId, true),
                                   std::pair(myToolRightClientRecord::kStereoMixId, false)})
        dynamic_cast<CPropertyGridItemBool&>(*pane->Grid().FindItem(item)).SetBool(on);
    pane->StartRecording();
    ASSERT_TRUE(slot.state.IsStarting());
    pane.reset();
    EXPECT_FALSE(slot.state.IsTaken());
    EXPECT_FALSE(IsRecordAudioCaptureRunning());
    settle();
    EXPECT_TRUE(slot.state.IsIdle());
    EXPECT_EQ(slot.writer, nullptr);
    EXPECT_EQ(QDir(m_folder).entryList(QDir::Files), QStringList{});
}

TEST_F(RecordPaneWithSlowDevice, ADeviceUnpluggedWhileTheStartWaitsIsReportedAsNotOpeningAtOnce)
{
    using namespace std::chrono_literals;
    UseDevice("Headset", 500ms, CLateMicrophone::AfterSilence::IsUnplugged);
    RecorderSlot& slot = m_product.Recording.preview;
    struct Case {
        bool video;
        const char* said;
    };
    for (const Case& c : {Case{false, "The sound device Headset cannot be opened: a recording of sound alone has "
                                      "nothing to record."},
                          Case{true, "The sound device Headset cannot be opened: the picture is recorded without "
                                     "sound."}}) {
        SCOPED_TRACE(c.video ? "picture and sound" : "sound alone");
        GridItem<CPropertyGridItemBool>(myToolRightClientRecord::kRecordVideoId).SetBool(c.video);
        const auto started = std::chrono::steady_clock::now();
        m_pane.StartRecording();
        ASSERT_TRUE(slot.state.IsStarting());
        ASSERT_TRUE(WaitForTheStart(10s));
        // The loss ends the wait; its timer does not.
        EXPECT_LT(std::chrono::steady_clock::now() - started,
                  std::chrono::milliseconds(myToolRightClientRecord::kSoundWaitMs / 2));
        EXPECT_EQ(FailureText(), c.said);
        ExpectAStartWithoutSound(c.video, c.video ? m_pane.CurrentPath() : QString());
        if (!c.video) {
            EXPECT_TRUE(m_pane.ToolButton(myToolRightClientRecord::kRecordCommand)->isEnabled());
        }
    }
    EXPECT_EQ(QDir(m_folder).entryList(QDir::Files).size(), 1);
}

TEST_F(RecordPaneWithSlowDevice, AWriterThatFailsAsTheSoundComesIsReportedAndLeavesThePaneIdle)
{
    using namespace std::chrono_literals;
    UseDevice("Late microphone", 1s);
    RecorderSlot& slot = m_product.Recording.preview;
    const QString folder = m_folder + "/takes";
    m_product.Recording.folder.Set(folder);
    m_pane.StartRecording();
    ASSERT_TRUE(slot.state.IsStarting());
    // While the start waits, the folder goes and a plain file takes its name: the recording cannot be made there.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    Touch(folder, "data");
    ASSERT_TRUE(WaitForTheStart(5s));
    EXPECT_TRUE(slot.state.IsIdle());
    EXPECT_EQ(slot.writer, nullptr);
    EXPECT_FALSE(IsRecordAudioCaptureRunning());
    EXPECT_TRUE(FailureText().contains("cannot be written to " + folder + '/')) << FailureText().toStdString();
    EXPECT_EQ(FileItemText(), "");
    EXPECT_TRUE(m_pane.ToolButton(myToolRightClientRecord::kRecordCommand)->isEnabled());
    EXPECT_FALSE(m_pane.ToolButton(myToolRightClientRecord::kStopCommand)->isEnabled());
    // The recorder's own report of it, which comes later, shows nothing more.
    QCoreApplication::processEvents();
    EXPECT_EQ(m_pane.findChildren<QMessageBox*>("recordFailure").size(), 1);
}

TEST_F(RecordPaneWithSlowDevice, AnotherPaneNeitherStartsNorEndsTheStartThatWaits)
{
    using namespace std::chrono_literals;
    UseDevice("Late microphone", 1s);
    RecorderSlot& slot = m_product.Recording.preview;
    m_pane.StartRecording();
    ASSERT_TRUE(slot.state.IsStarting());
    {
        // As a second window's pane, whose Record, Stop and close come while this pane waits.
        myToolRightClientRecord other(nullptr, &m_host);
        other.StartRecording();
        other.StopRecording(true);
    }
    EXPECT_TRUE(slot.state.IsStarting());
    EXPECT_TRUE(IsRecordAudioCaptureRunning());
    ASSERT_TRUE(WaitForTheStart(5s));
    EXPECT_TRUE(slot.state.IsRecording());
    EXPECT_EQ(FailureText(), "");
    m_pane.StopRecording(true);
    EXPECT_EQ(QDir(m_folder).entryList(QDir::Files), QStringList{QFileInfo(m_pane.CurrentPath()).fileName()});
}

TEST_F(RecordPaneTest, AnUnwritableFolderIsReportedAndTheStateStaysIdle)
{
    Show();
    GridItem<CPropertyGridItemBool>(myToolRightClientRecord::kRecordAudioId).SetBool(false);
    // A folder below a plain file can be made by no one.
    Touch(m_folder + "/plain", "data");
    m_product.Recording.folder.Set(m_folder + "/plain/sub");
    Press(&myToolRightClientRecord::OnRecordRecord);
    EXPECT_TRUE(m_product.Recording.preview.state.IsIdle());
    EXPECT_FALSE(m_pane.StatusText().isEmpty());
    EXPECT_NE(m_pane.StatusText(), "==>Record");
    // The recorder's own report of the same failure arrives later and shows no second message.
    QCoreApplication::processEvents();
    EXPECT_EQ(m_pane.findChildren<QMessageBox*>("recordFailure").size(), 1);
}

TEST_F(RecordPaneTest, AnAviRecordingThatGetsNoPictureIsReportedWhileItRuns)
{
    ASSERT_NO_FATAL_FAILURE(StartAviWithoutSound());
    RecorderSlot& slot = m_product.Recording.preview;
    const QString path = m_pane.CurrentPath();
    const int ticks = myToolRightClientRecord::kPictureWaitMs / 200;
    // Paused, it waits for nothing.
    Press(&myToolRightClientRecord::OnRecordPause);
    for (int tick = 0; tick < 2 * ticks; ++tick)
        m_pane.OnStatusTimer();
    Press(&myToolRightClientRecord::OnRecordPause);
    for (int tick = 1; tick < ticks; ++tick)
        m_pane.OnStatusTimer();
    ASSERT_TRUE(slot.state.IsRecording());
    m_pane.OnStatusTimer();
    EXPECT_TRUE(slot.state.IsIdle());
    EXPECT_TRUE(m_pane.StatusText().contains(path)) << m_pane.StatusText().toStdString();
    EXPECT_EQ(m_pane.findChildren<QMessageBox*>("recordFailure").size(), 1);
    EXPECT_FALSE(QFile::exists(path));

    // One whose pictures come is left alone.
    Press(&myToolRightClientRecord::OnRecordRecord);
    const Scene scene;
    FeedPreviewFrames(scene, 0, 1);
    for (int tick = 0; tick < 2 * ticks; ++tick)
        m_pane.OnStatusTimer();
    EXPECT_TRUE(slot.state.IsRecording());
    Press(&myToolRightClientRecord::OnRecordStop);
}

TEST_F(RecordPaneTest, ALateFailureReportLeavesTheNextRecordingRunning)
{
    // An AVI recording that never got a picture fails at its stop, and its report is still queued when the next
    // recording starts.
    ASSERT_NO_FATAL_FAILURE(StartAviWithoutSound());
    RecorderSlot& slot = m_product.Recording.preview;
    const QString first = m_pane.CurrentPath();
    Press(&myToolRightClientRecord::OnRecordStop);
    EXPECT_TRUE(m_pane.StatusText().contains(first)) << m_pane.StatusText().toStdString();
    EXPECT_FALSE(QFile::exists(first));

    Press(&myToolRightClientRecord::OnRecordRecord);
    ASSERT_TRUE(slot.state.IsRecording());
    const Scene scene;
    FeedPreviewFrames(scene, 0, 10);
    QCoreApplication::processEvents();
    EXPECT_TRUE(slot.state.IsRecording());
    // The status says the new recording runs: "==>Record", or its time and size once the status timer has come.
    EXPECT_FALSE(m_pane.StatusText().contains(first)) << m_pane.StatusText().toStdString();
    EXPECT_EQ(m_pane.findChildren<QMessageBox*>("recordFailure").size(), 1);
    FeedPreviewFrames(scene, 10, 15);
    Press(&myToolRightClientRecord::OnRecordStop);
    EXPECT_EQ(Decode(m_pane.CurrentPath()).errors, "");
}

TEST_F(RecordPaneTest, TheMeterShowsTheSoundThroughEveryLayoutOfItsRows)
{
    using namespace std::chrono_literals;
    const NullSink sink;
    RegisterStockFilters();
    // Made after the sound server, so that it lists its devices.
    myToolRightClientRecord pane(nullptr, &m_host);
    pane.resize(320, 700);
    pane.show();
    QCoreApplication::processEvents();
    const auto check = [&](int id) -> CPropertyGridItemBool& {
        return dynamic_cast<CPropertyGridItemBool&>(*pane.Grid().FindItem(id));
    };
    ASSERT_TRUE(check(myToolRightClientRecord::kRecordAudioId).GetBool());
    check(myToolRightClientRecord::kStereoMixId).SetBool(true);
    check(myToolRightClientRecord::kMicMuteId).SetBool(true);
    CPropertyGridCategory& output = *pane.Grid().Categories().at(1);
    auto* item = dynamic_cast<CCustomItemAudioMeterCtrl*>(output.Items().front().get());
    ASSERT_NE(item, nullptr);
    // The recording starts while the meter's rows are out of sight.
    output.Collapse();
    const QPointer<AudioGrabberIPTransformFilterMeter> meter = item->Meter();
    ASSERT_FALSE(meter.isNull());
    PressAndWait(pane, &myToolRightClientRecord::OnRecordRecord);
    ASSERT_TRUE(WaitForTheStart(std::chrono::seconds(5)));
    ASSERT_TRUE(m_product.Recording.preview.state.IsRecording());
    // The system mix is the output's monitor: what plays there is what the meter hears.
    WaveSound tone{44100, 1, {}};
    for (int i = 0; i < 44100 * 4; ++i)
        tone.samples.push_back(float(0.5 * std::sin(2 * std::numbers::pi * 440 * i / 44100.0)));
    WaveSoundPlayer player;
    player.Play(tone);
    const auto hears = [&] {
        return WaitUntil(
            [&] {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                return meter && meter->Level(0) > 3000;
            },
            3s);
    };
    const std::function<void()> relayouts[] = {
        [&] { output.Expand(); },
        [&] { pane.resize(pane.width() + 200, pane.height()); },
        [&] {
            output.Collapse();
            output.Expand();
        },
    };
    for (size_t step = 0; step < std::size(relayouts); ++step) {
        SCOPED_TRACE(step);
        relayouts[step]();
        QCoreApplication::processEvents();
        ASSERT_EQ(item->Meter(), meter.data());
        EXPECT_TRUE(meter->isVisible());
        EXPECT_EQ(meter->Label(0), "L(Mix)");
        EXPECT_EQ(meter->Label(1), "R(Mix)");
        EXPECT_TRUE(hears());
    }
    PressAndWait(pane, &myToolRightClientRecord::OnRecordStop);
}

TEST_F(RecordPaneTest, TheListSkipsEmptyAndDatabaseFilesAndFollowsTheFolder)
{
    Touch(m_folder + "/a.flv", "data");
    Touch(m_folder + "/empty.avi", "");
    Touch(m_folder + "/Thumbs.DB", "data");
    Touch(m_folder + "/b.jpg", "data");
    Show();
    myToolRightClientRecordListCtrl& list = *m_pane.RecordList();
    ASSERT_EQ(list.count(), 2);
    QStringList buttons;
    for (const QToolButton* button : m_pane.Grid().findChildren<QToolButton*>())
        if (const int id = button->property("controlId").toInt();
            id == CCustomItemFolderBox::kBrowseButtonId || id == CCustomItemFolderBox::kOpenButtonId)
            buttons << button->text();
    EXPECT_EQ(buttons, QStringList({"Change", "Open"})) << "the folder's buttons";
    EXPECT_EQ(list.item(0)->text(), "a.flv");
    EXPECT_EQ(list.item(1)->text(), "b.jpg");
    // Showing again adds nothing.
    m_pane.hide();
    m_pane.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(list.count(), 2);

    const QString other = m_folder + "/other";
    QDir().mkpath(other);
    Touch(other + "/c.wmv", "data");
    m_pane.Grid().FindItem(myToolRightClientRecord::kFolderId)->SetValue(other);
    Q_EMIT m_pane.Grid().ValueChanged(*m_pane.Grid().FindItem(myToolRightClientRecord::kFolderId));
    WaitForFill(list);
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list.item(0)->text(), "c.wmv");
    EXPECT_EQ(m_product.Recording.folder.Get(), other);
    EXPECT_EQ(m_product.Settings.ReadString(kSettingsSection, "WorkFolder"), other);

    // A folder that does not exist changes nothing, and the box shows the folder in use again.
    CPropertyGridItem& box = *m_pane.Grid().FindItem(myToolRightClientRecord::kFolderId);
    box.SetValue(m_folder + "/missing");
    Q_EMIT m_pane.Grid().ValueChanged(box);
    EXPECT_EQ(box.GetValue(), other);
    EXPECT_EQ(m_product.Recording.folder.Get(), other);
    EXPECT_EQ(list.count(), 1);

    // A recording that ends after the folder changed is listed with its own folder's files only.
    GridItem<CPropertyGridItemBool>(myToolRightClientRecord::kRecordAudioId).SetBool(false);
    Press(&myToolRightClientRecord::OnRecordRecord);
    ASSERT_TRUE(m_product.Recording.preview.state.IsRecording());
    FeedPreviewFrames(Scene(), 0, 10);
    box.SetValue(m_folder);
    Q_EMIT m_pane.Grid().ValueChanged(box);
    Press(&myToolRightClientRecord::OnRecordStop);
    WaitForFill(list);
    EXPECT_EQ(Listed(list), QStringList({"a.flv", "b.jpg"}));
    box.SetValue(other);
    Q_EMIT m_pane.Grid().ValueChanged(box);
    WaitForFill(list);
    EXPECT_EQ(Listed(list), QStringList({QFileInfo(m_pane.CurrentPath()).fileName(), "c.wmv"}));
}

TEST_F(RecordPaneTest, TheHelpButtonOpensThePageOnTheHostSetAndIsDisabledWithout)
{
    // Where the page opens is seen by a browser pane of our own, in place of the user's browser.
    QTextBrowser browser;
    QDesktopServices::setUrlHandler("http", &browser, "setSource");
    QDesktopServices::setUrlHandler("https", &browser, "setSource");
    const auto unset = qScopeGuard([] {
        QDesktopServices::unsetUrlHandler("http");
        QDesktopServices::unsetUrlHandler("https");
    });
    const struct {
        const char* host;
        const char* page;
    } cases[] = {
        {nullptr, nullptr},
        {"", nullptr},
        {"file:///etc", nullptr},
        {"ftp://127.0.0.1", nullptr},
        {" http://127.0.0.1:9 ", "http://127.0.0.1:9/help/HowtoRecordAudio.asp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host ? c.host : "no setting");
        if (c.host)
            m_product.Settings.WriteString(kSettingsSection, "HelpHost", c.host);
        myToolRightClientRecord pane(nullptr, &m_host);
        pane.resize(320, 700);
        pane.show();
        pane.Grid().Categories().front()->Expand();
        QCoreApplication::processEvents();
        QToolButton* help = nullptr;
        for (QToolButton* button : pane.Grid().findChildren<QToolButton*>())
            if (button->property("controlId").toInt() == myToolRightClientRecord::kHelpButtonId)
                help = button;
        ASSERT_TRUE(help);
        // The row is read only while no microphone can be used; the button follows the row as it would with one.
        pane.Grid().FindItem(myToolRightClientRecord::kRecordAudioId)->SetReadOnly(false);
        EXPECT_EQ(help->isEnabled(), c.page != nullptr);
        browser.setSource({});
        help->click();
        EXPECT_EQ(browser.source(), QUrl(c.page ? c.page : ""));
    }
}

TEST_F(RecordPaneTest, WhatComesWhileTheFolderIsReadJoinsTheListInOrderEachFileOnce)
{
    for (const char* name : {"a.flv", "b.flv", "c.flv", "d.flv"})
        Touch(m_folder + "/" + name, "data");
    Show();
    myToolRightClientRecordListCtrl& list = *m_pane.RecordList();
    ASSERT_EQ(list.count(), 4);
    // A second reload, the stop of a recording already in the folder and a new photo come while the folder is read.
    list.Reload();
    list.Reload();
    EXPECT_TRUE(list.IsFilling());
    EXPECT_EQ(list.count(), 0);
    list.AddFile(m_folder + "/b.flv");
    Touch(m_folder + "/e.jpg", "data");
    list.AddFile(m_folder + "/e.jpg");
    WaitForFill(list);
    EXPECT_EQ(Listed(list), QStringList({"a.flv", "b.flv", "c.flv", "d.flv", "e.jpg"}));
    list.AddFile(m_folder + "/c.flv");
    EXPECT_EQ(list.count(), 5);
}

TEST_F(RecordPaneTest, WhatIsDeletedOrAddedWhileTheFolderIsReadIsListedAsTheFolderIsNow)
{
    for (const char* name : {"a.flv", "b.flv"})
        Touch(m_folder + "/" + name, "data");
    myToolRightClientRecordListCtrl list;
    // A file listed before the first fill goes while the folder is read, after the read has seen it.
    list.AddFile(m_folder + "/a.flv");
    list.LoadFolder();
    ASSERT_TRUE(list.IsFilling());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    list.item(0)->setSelected(true);
    list.Delete();
    ASSERT_FALSE(QFile::exists(m_folder + "/a.flv"));
    WaitForFill(list);
    EXPECT_EQ(Listed(list), QStringList({"b.flv"}));

    // The folder is given up while it is read: a recording that ends meanwhile still joins the list.
    list.Reload();
    m_product.Recording.folder.Set({});
    list.Reload();
    list.AddFile(m_folder + "/b.flv");
    WaitForFill(list);
    EXPECT_EQ(Listed(list), QStringList({"b.flv"}));
}

TEST_F(RecordPaneTest, RecordPauseAndStopShowTheirCaptionsAtAnyWidth)
{
    Show();
    const auto button = [&](int command) { return m_pane.ToolButton(command); };
    for (const int width : {200, 420}) {
        m_pane.resize(width, 700);
        QCoreApplication::processEvents();
        for (const int command : {myToolRightClientRecord::kRecordCommand, myToolRightClientRecord::kPauseCommand,
                                  myToolRightClientRecord::kStopCommand}) {
            QToolButton& shown = *button(command);
            EXPECT_NE(shown.toolButtonStyle(), Qt::ToolButtonIconOnly);
            // Each has room for its caption, and all lie inside the pane.
            EXPECT_GE(shown.width(), shown.fontMetrics().horizontalAdvance(shown.text())) << width;
            EXPECT_LE(shown.mapTo(&m_pane, QPoint(shown.width(), 0)).x(), width) << width;
        }
        const auto place = [&](int command) {
            return QRect(button(command)->mapTo(&m_pane, QPoint()), button(command)->size());
        };
        const bool oneRow = place(myToolRightClientRecord::kRecordCommand).top() <
                            place(myToolRightClientRecord::kPlayCommand).bottom();
        EXPECT_EQ(oneRow, width > 300) << width;
    }
    // The pause button holds the caption that says it continues.
    Show();
    GridItem<CPropertyGridItemBool>(myToolRightClientRecord::kRecordAudioId).SetBool(false);
    Press(&myToolRightClientRecord::OnRecordRecord);
    Press(&myToolRightClientRecord::OnRecordPause);
    QToolButton& pause = *button(myToolRightClientRecord::kPauseCommand);
    EXPECT_EQ(pause.text(), "Continue");
    EXPECT_GE(pause.width(), pause.fontMetrics().horizontalAdvance("Continue"));
    Press(&myToolRightClientRecord::OnRecordStop);
}

TEST_F(RecordPaneTest, ANewRecordingStaysInViewWhenTheListIsLaidOutAgain)
{
    ASSERT_NO_FATAL_FAILURE(ShowFilms(60));
    myToolRightClientRecordListCtrl& list = *m_pane.RecordList();
    const auto inView = [&](int row) {
        return list.visualItemRect(list.item(row)).intersects(list.viewport()->rect());
    };
    EXPECT_TRUE(inView(0));
    m_pane.resize(200, 620);
    QCoreApplication::processEvents();
    WaitForThumbnails(list);
    Touch(m_folder + "/new.flv", "data");
    list.AddFile(m_folder + "/new.flv");
    WaitForThumbnails(list);
    // Whole, with its thumbnail, and the mouse finds it there.
    const QRect place = list.visualItemRect(list.item(60));
    EXPECT_TRUE(list.viewport()->rect().contains(place)) << place.top() << ".." << place.bottom();
    EXPECT_EQ(list.itemAt(place.center()), list.item(60));
    EXPECT_FALSE(inView(0));
    for (const int height : {650, 720}) {
        m_pane.resize(320, height);
        QCoreApplication::processEvents();
        EXPECT_TRUE(inView(60)) << height;
    }

    // A file listed already, as a recording that a folder read found while it grew, is the one kept in view.
    m_pane.resize(200, 620);
    QCoreApplication::processEvents();
    list.AddFile(m_folder + "/00.flv");
    EXPECT_EQ(list.count(), 61);
    m_pane.resize(200, 640);
    QCoreApplication::processEvents();
    EXPECT_TRUE(inView(0));
    EXPECT_FALSE(inView(60));
}

TEST_F(RecordPaneTest, TheMouseReachesTheLastItemAfterTheListScrolls)
{
    ASSERT_NO_FATAL_FAILURE(ShowFilms(40));
    myToolRightClientRecordListCtrl& list = *m_pane.RecordList();
    // The pane's usual width, one column; the wheel turns while the thumbnails come, and takes the list to its end.
    m_pane.resize(200, 620);
    QCoreApplication::processEvents();
    const QScrollBar& bar = *list.verticalScrollBar();
    for (int turn = 0; turn < 400 && (turn < 10 || bar.value() < bar.maximum()); ++turn) {
        const QPoint at(50, 50);
        QWheelEvent wheel(at, list.viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(list.viewport(), &wheel);
        QCoreApplication::processEvents();
    }
    WaitForThumbnails(list);
    QCoreApplication::processEvents();
    ASSERT_GT(bar.maximum(), 0);
    EXPECT_EQ(bar.value(), bar.maximum());
    // A turn of the wheel moves about an item once the thumbnails are there.
    EXPECT_GE(bar.singleStep() * 3, list.gridSize().height() / 2);

    // At the end of the scroll bar the last item shows whole, and the mouse finds it where it is drawn.
    QListWidgetItem& last = *list.item(39);
    const QRect place = list.visualItemRect(&last);
    EXPECT_TRUE(list.viewport()->rect().contains(place)) << place.top() << " " << place.bottom();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, place.center());
    EXPECT_TRUE(last.isSelected());
    EXPECT_EQ(list.SelectedCount(), 1);
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, place.center());
    EXPECT_EQ(m_host.opened, QStringList{m_folder + "/39.flv"});
}

TEST_F(RecordPaneTest, PlayAndDeleteTheSelectedFile)
{
    Touch(m_folder + "/clip.flv", "data");
    Touch(m_folder + "/other.flv", "data");
    Touch(m_folder + "/third.flv", "data");
    Show();
    myToolRightClientRecordListCtrl& list = *m_pane.RecordList();
    ASSERT_EQ(list.count(), 3);
    EXPECT_FALSE(m_pane.ToolButton(myToolRightClientRecord::kPlayCommand)->isEnabled());
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.item(0)).center());
    ASSERT_TRUE(list.item(0)->isSelected());
    m_pane.UpdateCommands();
    EXPECT_TRUE(m_pane.ToolButton(myToolRightClientRecord::kPlayCommand)->isEnabled());
    m_pane.ToolButton(myToolRightClientRecord::kPlayCommand)->click();
    EXPECT_EQ(m_host.opened, QStringList{m_folder + "/clip.flv"});

    // Another file goes without closing the one that plays.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.item(1)).center());
    m_pane.ToolButton(myToolRightClientRecord::kDeleteCommand)->click();
    EXPECT_EQ(m_host.closed, 0);
    EXPECT_FALSE(QFile::exists(m_folder + "/other.flv"));
    ASSERT_EQ(list.count(), 2);
    // Nothing is chosen in its place: a second Delete trashes nothing.
    EXPECT_EQ(list.SelectedCount(), 0);
    m_pane.UpdateCommands();
    EXPECT_FALSE(m_pane.ToolButton(myToolRightClientRecord::kDeleteCommand)->isEnabled());
    list.Delete();
    EXPECT_TRUE(QFile::exists(m_folder + "/third.flv"));
    EXPECT_EQ(list.count(), 2);

    // The file that plays is closed before it goes.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.item(0)).center());
    m_pane.ToolButton(myToolRightClientRecord::kDeleteCommand)->click();
    EXPECT_EQ(m_host.closed, 1);
    EXPECT_FALSE(QFile::exists(m_folder + "/clip.flv"));
    EXPECT_EQ(list.count(), 1);
}

TEST_F(RecordPaneTest, ADeleteThatTheTrashRefusesSaysSoAndKeepsTheItem)
{
    // A trash that cannot be made: its place is taken by a file. The toolkit then tries the working folder, which the
    // test keeps to itself.
    const QString taken = m_folder + "/data";
    Touch(taken, "data");
    const DataHome home(taken);
    const QString working = QDir::currentPath();
    QDir::setCurrent(m_folder);
    const auto restore = qScopeGuard([&] { QDir::setCurrent(working); });
    Touch(m_folder + "/clip.flv", "data");
    Show();
    myToolRightClientRecordListCtrl& list = *m_pane.RecordList();
    const QList<QListWidgetItem*> found = list.findItems("clip.flv", Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    found[0]->setSelected(true);
    m_pane.ToolButton(myToolRightClientRecord::kDeleteCommand)->click();
    EXPECT_TRUE(QFile::exists(m_folder + "/clip.flv"));
    EXPECT_EQ(list.findItems("clip.flv", Qt::MatchExactly).size(), 1);
    const QList<QMessageBox*> boxes = m_pane.window()->findChildren<QMessageBox*>("trashRefused");
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0]->isVisible());
    EXPECT_EQ(boxes[0]->text(), m_folder + "/clip.flv cannot be moved to the trash.");
    boxes[0]->close();
    // Nothing is left where the toolkit tried instead.
    EXPECT_FALSE(QFileInfo::exists(m_folder + "/files"));
    EXPECT_FALSE(QFileInfo::exists(m_folder + "/info"));
}

TEST_F(RecordPaneTest, DeletingTheFileBeingRecordedFinishesTheRecordingBeforeTheFileGoesToTheTrash)
{
    // A folder typed as a relative path: the recording is named by it, the list by the absolute path.
    m_product.Recording.folder.Set(QDir::current().relativeFilePath(m_folder));
    ASSERT_TRUE(QDir::isRelativePath(m_product.Recording.folder.Get()));
    // A trash of the test's own, on the recordings' file system.
    const QString trash = m_folder + "/data";
    const DataHome home(trash);
    StartAviWithoutSound();
    FeedPreviewFrames(Scene(), 0, 25);
    const QString path = m_pane.CurrentPath();
    ASSERT_TRUE(WaitUntil([&] { return QFileInfo(path).size() > 0; }, std::chrono::seconds(5)));
    // The growing file is listed, as when the pane shows the folder while the music box records.
    myToolRightClientRecordListCtrl& list = *m_pane.RecordList();
    list.Reload();
    WaitForFill(list);
    const QList<QListWidgetItem*> found = list.findItems(QFileInfo(path).fileName(), Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    found[0]->setSelected(true);
    m_pane.ToolButton(myToolRightClientRecord::kDeleteCommand)->click();
    EXPECT_TRUE(m_product.Recording.preview.state.IsIdle());
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(list.findItems(QFileInfo(path).fileName(), Qt::MatchExactly).isEmpty());
    const Decoded decoded = Decode(trash + "/Trash/files/" + QFileInfo(path).fileName());
    EXPECT_EQ(decoded.errors, "");
    EXPECT_EQ(decoded.brightness.size(), 25u);
}

// These tests have no display: the screen pane says that it cannot capture, and neither its Start nor the web
// remote's command opens the area.
TEST_F(RecordPaneTest, TheScreenPaneWithoutADisplaySaysSoAndCannotStart)
{
    myToolRightClientScreenCapture pane(nullptr, &m_host);
    pane.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(pane.StatusText(), Tr(kNoDisplayText));
    EXPECT_FALSE(pane.IsEnabled(myToolRightClientScreenCapture::kStartCommand));
    EXPECT_FALSE(pane.ToolButton(myToolRightClientScreenCapture::kStartCommand)->isEnabled());
    pane.RunCommand(myToolRightClientScreenCapture::kStartCommand);
    pane.OpenCaptureArea();
    EXPECT_FALSE(pane.IsCaptureAreaOpen());
}

TEST_F(RecordPaneTest, TheCapturesListIsTheRecordListsTwinWithItsOwnCommandsAndLoadedOnceFlag)
{
    Touch(m_folder + "/clip.flv", "data");
    Touch(m_folder + "/empty.flv", "");
    Touch(m_folder + "/Thumbs.db", "data");
    Show();
    myToolRightClientScreenCaptureListCtrl::LoadedOnce() = false;
    CPropertyGrid grid;
    auto* item =
        grid.AddCategory("Capture File List:")->AddChildItem(std::make_unique<CCustomItemCaptureListCtrl>(&m_host));
    grid.resize(320, 400);
    grid.show();
    QCoreApplication::processEvents();
    CRecordingsListCtrl* captures = item->InplaceWindow();
    ASSERT_NE(captures, nullptr);
    // The record list has loaded the folder already; this list loads it for itself, once.
    captures->LoadFolder();
    WaitForFill(*captures);
    ASSERT_EQ(captures->count(), 1);
    Touch(m_folder + "/later.flv", "data");
    captures->LoadFolder();
    EXPECT_EQ(captures->count(), 1);

    // Each list's context menu, on its first item.
    const auto menuOf = [](CRecordingsListCtrl& list) {
        QStringList texts;
        QTimer::singleShot(50, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (const QAction* action : menu->actions())
                    texts << action->text();
                menu->close();
            }
        });
        const QPoint at = list.visualItemRect(list.item(0)).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, list.viewport()->mapToGlobal(at));
        QApplication::sendEvent(list.viewport(), &event);
        return texts;
    };
    EXPECT_EQ(menuOf(*m_pane.RecordList()), QStringList({"Play File", "", "Delete File"}));
    EXPECT_EQ(menuOf(*captures), QStringList({"Play", "", "Delete"}));
    // The menu chose the item it was opened on.
    ASSERT_EQ(captures->SelectedCount(), 1);
    captures->Play();
    EXPECT_EQ(m_host.opened, QStringList{m_folder + "/clip.flv"});
    captures->Delete();
    EXPECT_EQ(m_host.closed, 1);
    EXPECT_FALSE(QFile::exists(m_folder + "/clip.flv"));
    EXPECT_EQ(captures->count(), 0);
}

TEST_F(RecordPaneTest, ThumbnailsComeFromThePictureOrThePhotoBeside)
{
    QImage red(160, 120, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(m_folder + "/take.jpg"));
    Touch(m_folder + "/take.flv", "data");
    const QImage own = CListThumbnailRefresher::ThumbnailOf(m_folder + "/take.jpg");
    ASSERT_FALSE(own.isNull());
    EXPECT_LE(own.width(), 72);
    const QImage beside = CListThumbnailRefresher::ThumbnailOf(m_folder + "/take.flv");
    ASSERT_FALSE(beside.isNull());
    EXPECT_GT(qRed(beside.pixel(beside.width() / 2, beside.height() / 2)), 200);

    // A film without a photo shows a picture from itself, read off the interface thread.
    Touch(m_folder + "/film.flv", "data");
    Show();
    myToolRightClientRecordListCtrl& list = *m_pane.RecordList();
    ASSERT_EQ(list.count(), 3);
    WaitForThumbnails(list);
    const auto centre = [&](int row) {
        const QImage shown = list.item(row)->icon().pixmap(CListThumbnailRefresher::kThumbnailSize).toImage();
        return shown.pixel(shown.width() / 2, shown.height() / 2);
    };
    EXPECT_TRUE(WaitUntil(
        [&] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            return qGreen(centre(0)) > 200 && qRed(centre(0)) < 50;
        },
        std::chrono::seconds(5)));
    EXPECT_TRUE(WaitUntil(
        [&] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            return qRed(centre(1)) > 200; // take.flv, its photo
        },
        std::chrono::seconds(5)));
}

/// A recordings list of its own, shown and filled from the record folder, whose films `host` reads.
std::unique_ptr<myToolRightClientRecordListCtrl> ShownList(Host& host)
{
    auto list = std::make_unique<myToolRightClientRecordListCtrl>();
    list->SetHost(&host);
    list->resize(320, 400);
    list->show();
    list->Reload();
    WaitForFill(*list);
    return list;
}

/// A film reader that hangs until it is let go, as on a mount that stops answering, whatever its stop says.
class HangingFilms : public Host {
public:
    ~HangingFilms() { LetGo(); }

    std::function<QImage(const QString&, const std::atomic<bool>&)> FilmPictureReader() const override
    {
        return [gate = m_gate](const QString&, const std::atomic<bool>&) {
            std::unique_lock lock(gate->mutex);
            ++gate->entered;
            gate->changed.notify_all();
            gate->changed.wait(lock, [&] { return gate->open; });
            return QImage();
        };
    }

    bool Entered() const
    {
        const std::lock_guard lock(m_gate->mutex);
        return m_gate->entered > 0;
    }

    bool IsOpen() const
    {
        const std::lock_guard lock(m_gate->mutex);
        return m_gate->open;
    }

    void LetGo()
    {
        const std::lock_guard lock(m_gate->mutex);
        m_gate->open = true;
        m_gate->changed.notify_all();
    }

private:
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        int entered = 0;
        bool open = false;
    };
    std::shared_ptr<Gate> m_gate = std::make_shared<Gate>();
};

TEST_F(RecordPaneTest, AFilmThatHangsHoldsUpNeitherTheListNorItsEnd)
{
    QImage red(160, 120, QImage::Format_RGB32);
    red.fill(Qt::red);
    Touch(m_folder + "/a.flv", "data");
    HangingFilms films;
    auto list = ShownList(films);
    ASSERT_EQ(list->count(), 1);
    ASSERT_TRUE(WaitUntil(
        [&] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            return films.Entered();
        },
        std::chrono::seconds(5)));

    // A photo taken while the film's read hangs gets its picture; so does one after a file that would hang whoever
    // opens it (a pipe with no writer), which keeps the film strip.
    const auto redInRow = [&](int row) {
        return WaitUntil(
            [&] {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                const QImage shown = list->item(row)->icon().pixmap(CListThumbnailRefresher::kThumbnailSize).toImage();
                return !shown.isNull() && qRed(shown.pixel(shown.width() / 2, shown.height() / 2)) > 200;
            },
            std::chrono::seconds(5));
    };
    ASSERT_TRUE(red.save(m_folder + "/photo.jpg"));
    list->AddFile(m_folder + "/photo.jpg");
    EXPECT_TRUE(redInRow(1));
    const QByteArray pipe = QFile::encodeName(m_folder + "/pipe.jpg");
    ASSERT_EQ(mkfifo(pipe.constData(), 0600), 0);
    list->AddFile(m_folder + "/pipe.jpg");
    ASSERT_TRUE(red.save(m_folder + "/after.jpg"));
    list->AddFile(m_folder + "/after.jpg");
    EXPECT_TRUE(redInRow(3));
    EXPECT_FALSE(list->item(2)->icon().isNull()) << "the film strip";

    // The list goes while its film worker still waits, and waits for it only a while.
    const auto closing = std::chrono::steady_clock::now();
    list.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - closing, std::chrono::seconds(3));
    EXPECT_FALSE(films.IsOpen());
    films.LetGo();
}

/// A film reader that reads until its stop, and then takes a while to put away what it read.
class StoppingFilms : public Host {
public:
    std::function<QImage(const QString&, const std::atomic<bool>&)> FilmPictureReader() const override
    {
        return [state = m_state](const QString&, const std::atomic<bool>& stop) {
            state->entered = true;
            while (!stop)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            state->left = true;
            return QImage();
        };
    }

    struct State {
        std::atomic<bool> entered = false;
        std::atomic<bool> left = false;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

TEST_F(RecordPaneTest, AFilmReadThatGivesUpAtItsStopHasEndedWhenTheListHasGone)
{
    Touch(m_folder + "/a.flv", "data");
    StoppingFilms films;
    auto list = std::make_unique<myToolRightClientRecordListCtrl>();
    list->SetHost(&films);
    list->Reload();
    WaitForFill(*list);
    ASSERT_TRUE(WaitUntil(
        [&] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            return films.m_state->entered.load();
        },
        std::chrono::seconds(5)));
    // Nothing of the list's is still at work once it has gone, so none runs into the program's end.
    list.reset();
    EXPECT_TRUE(films.m_state->left);
}

/// A film reader that opens the file, as the player's does, and gives a green picture of any film it can open.
class OpeningFilms : public Host {
public:
    std::function<QImage(const QString&, const std::atomic<bool>&)> FilmPictureReader() const override
    {
        return [](const QString& path, const std::atomic<bool>&) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                return QImage();
            QImage picture(160, 120, QImage::Format_RGB32);
            picture.fill(Qt::green);
            return picture;
        };
    }
};

TEST_F(RecordPaneTest, APipeInTheListHoldsUpNoFilmAfterIt)
{
    OpeningFilms films;
    auto list = ShownList(films);
    const QByteArray pipe = QFile::encodeName(m_folder + "/pipe.flv");
    ASSERT_EQ(mkfifo(pipe.constData(), 0600), 0);
    list->AddFile(m_folder + "/pipe.flv");
    Touch(m_folder + "/film.flv", "data");
    list->AddFile(m_folder + "/film.flv");
    EXPECT_TRUE(WaitUntil(
        [&] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            const QImage shown = list->item(1)->icon().pixmap(CListThumbnailRefresher::kThumbnailSize).toImage();
            return !shown.isNull() && qGreen(shown.pixel(shown.width() / 2, shown.height() / 2)) > 200;
        },
        std::chrono::seconds(5)));
    // A reader stuck at the pipe would be let go when the list ends: a writer that comes and goes lets it on.
    list.reset();
    if (const int writer = open(pipe.constData(), O_WRONLY | O_NONBLOCK); writer >= 0)
        close(writer);
}

} // namespace

TEST_F(RecordPaneTest, AFolderFilledAfreshDoesNotWaitForTheFilmsOfTheOldOne)
{
    for (int i = 0; i < 8; ++i)
        Touch(m_folder + QString("/slow%1.flv").arg(i), "data");
    Show();
    myToolRightClientRecordListCtrl& list = *m_pane.RecordList();
    WaitForThumbnails(list);
    for (int i = 0; i < 8; ++i)
        QFile::remove(m_folder + QString("/slow%1.flv").arg(i));
    Touch(m_folder + "/film.flv", "data");
    list.Reload();
    WaitForFill(list);
    ASSERT_EQ(list.count(), 1);
    // Its picture comes after the film being read now, not after all eight: well before half of them could pass,
    // however slowly a loaded machine runs the rest.
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(WaitUntil(
        [&] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            const QImage shown = list.item(0)->icon().pixmap(CListThumbnailRefresher::kThumbnailSize).toImage();
            return qGreen(shown.pixel(shown.width() / 2, shown.height() / 2)) > 200;
        },
        std::chrono::seconds(10)));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 4 * Host::kSlowFilm);
}

TEST_F(RecordPaneTest, EveryCaptionAndControlShowsWholeAtAnyWidthAndHeight)
{
    Show();
    m_pane.Grid().Categories().front()->Expand();
    const QString longStatus = "The recording cannot be written to " + m_folder + "/a folder with a long name/x.FLV";
    m_pane.Grid().FindItem(myToolRightClientRecord::kStatusId)->SetValue(longStatus);
    for (const QSize size : {QSize(200, 640), QSize(320, 700), QSize(200, 200)}) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        m_pane.resize(size);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        CPropertyGrid& grid = m_pane.Grid();
        auto* area = grid.parentWidget();
        ASSERT_NE(area, nullptr);
        // Rows are never squeezed below what they need; a pane too low for them scrolls.
        EXPECT_GE(grid.height(), grid.minimumSizeHint().height());
        std::vector<QRect> captions;
        for (QWidget* shown : grid.findChildren<QWidget*>()) {
            if (!shown->isVisibleTo(&grid))
                continue;
            const QRect place(shown->mapTo(&grid, QPoint()), shown->size());
            EXPECT_LE(place.right(), area->width() - 1) << shown->metaObject()->className();
            EXPECT_GE(place.left(), 0);
            // A button's caption shows whole.
            if (auto* button = qobject_cast<QToolButton*>(shown); button && !button->text().isEmpty()) {
                EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
            }
            auto* label = qobject_cast<QLabel*>(shown);
            if (!label || !label->toolTip().isEmpty())
                continue;
            // A caption: each of its lines fits.
            const QStringList lines = label->text().split('\n');
            for (const QString& line : lines)
                EXPECT_LE(label->fontMetrics().horizontalAdvance(line), label->width()) << line.toStdString();
            EXPECT_GE(label->height(), int(lines.size()) * label->fontMetrics().height())
                << label->text().toStdString();
            captions.push_back(place);
        }
        // The level meter spans the row, so that its bars can be read in a narrow pane.
        int meters = 0;
        for (QWidget* meter : grid.findChildren<QWidget*>()) {
            if (!dynamic_cast<AudioGrabberIPTransformFilterMeter*>(meter) || !meter->isVisibleTo(&grid))
                continue;
            ++meters;
            EXPECT_GE(meter->width(), area->width() * 9 / 10);
        }
        EXPECT_EQ(meters, 1);
        // The list has room for one whole item.
        const myToolRightClientRecordListCtrl& list = *m_pane.RecordList();
        EXPECT_GE(list.viewport()->height(), list.gridSize().height());
        EXPECT_GE(captions.size(), 11u);
        for (size_t i = 0; i < captions.size(); ++i)
            for (size_t j = i + 1; j < captions.size(); ++j)
                EXPECT_FALSE(captions[i].intersects(captions[j]));
        // The status is cut to its box, and whole in its tool tip.
        QWidget* status = nullptr;
        for (auto* label : grid.findChildren<QLabel*>())
            if (label->toolTip() == longStatus)
                status = label;
        ASSERT_NE(status, nullptr);
        EXPECT_TRUE(qobject_cast<QLabel*>(status)->text().endsWith(QChar(0x2026)));
        EXPECT_EQ(m_pane.StatusText(), longStatus);
    }
}
