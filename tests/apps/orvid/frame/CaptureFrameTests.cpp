// The main window's side of a camera: a file camera opened as the chooser opens one, its preview, recording and loss,
// and the chooser and the property sheet that shows the camera's and the compressors' pages.

#include "apps/orvid/bars/CameraPane.h"
#include "apps/orvid/bars/PlayerCaptureBar.h"
#include "apps/orvid/dialogs/ComPropertySheet.h"
#include "apps/orvid/dialogs/OpenCapDeviceDlg.h"
#include "apps/orvid/dialogs/TunerCountries.h"
#include "apps/orvid/frame/FrameCapture.h"
#include "apps/orvid/frame/MainFrame.h"
#include "apps/orvid/frame/WindowApplication.h"
#include "capture/CaptureFormats.h"
#include "capture/CapturePages.h"
#include "capture/Compressors.h"
#include "content/ProductContext.h"
#include "platform/audio/PortAudioSession.h"
#include "platform/base/Profile.h"
#include "platform/graph/ClassRegistry.h"
#include "platform/graph/FileSink.h"
#include "platform/stock/AviMuxer.h"
#include "platform/stock/FileWriter.h"
#include "platform/stock/StockFilters.h"
#include "platform/stock/capture/AudioCapture.h"
#include "platform/ui/PropertyGrid.h"
#include "settings/Persistence.h"
#include "settings/Settings.h"
#include "support/FileCameras.h"
#include "support/NullSink.h"
#include "support/Ports.h"
#include "support/Process.h"
#include "support/XServer.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QStatusBar>
#include <QStorageInfo>

#include <gtest/gtest.h>

#include <future>

#include <unistd.h>

using namespace std::chrono_literals;

namespace {

/// The display name of the sound server's default input, as the device list gives it; empty when there is none.
QString DefaultSoundInput()
{
    // The devices are registered before the category is walked, since the walk gives what has been
    // registered.
    RegisterAudioCaptureDevices();
    for (const FilterRegistration& device : EnumCategory(CLSID_AudioInputDeviceCategory))
        if (device.name == "default")
            return device.DisplayName();
    return {};
}

/// A capture card with a tuner input, which notes the standard it is given.
class CTunerCard final : public CUnknown, public IAMCrossbar, public IAMTVTuner {
public:
    // The two capture interfaces are answered here, and other requests go on to the base class,
    // which answers for the common ones.
    void* NonDelegatingQueryInterface(const IID& iid) override
    {
        if (void* found = FindInterface<IAMCrossbar, IAMTVTuner>(this, iid))
            return found;
        return CUnknown::NonDelegatingQueryInterface(iid);
    }
    std::vector<CrossbarInput> Inputs() override { return inputs; }
    int RoutedInput() override { return 0; }
    HRESULT Route(int) override { return S_OK; }
    bool SetVideoStandard(uint32_t analogStandard) override
    {
        standard = analogStandard;
        return true;
    }
    // The card refuses channels and reports -1; the country test needs nothing but the standard.
    bool SetChannel(int) override { return false; }
    int GetChannel() override { return -1; }

    // Open to the test, which adds the tuner between two calls on the same card.
    std::vector<CrossbarInput> inputs;
    uint32_t standard = 0;
};

// Gives each test a product context and a shown main window, with a folder into which file cameras
// are plugged. Tests open a camera through the window and pump events until its state changes,
// because opening goes on while the event loop runs.
class CameraWindow : public testing::Test {
protected:
    CameraWindow()
    {
        // The settings are shared by the whole process, so they are reset for changes of an
        // earlier test not to reach this one.
        CurrentSettings() = {};
        RegisterStockFilters();
        RegisterCompressors();
        RegisterVideoCaptureDevices();
        // The product context exists before the window is made and, by the destructor's order,
        // until after it is gone.
        product.emplace();
        {
            // As the program's start does, the sound library starts as the window is made: the lists of inputs are
            // the devices that it found then.
            const PortAudioSession devices;
            frame.emplace();
        }
        frame->show();
    }
    ~CameraWindow() override
    {
        // Reset by hand to fix the order: the window goes first, then the context. The camera
        // folder and the application are members and outlive both.
        frame.reset();
        product.reset();
    }

    /// The display name of the camera plugged in as videoN.
    QString Camera(int n, const QString& stream, const QString& name)
    {
        // The device is found by its plain name among the cameras listed after plugging, so names
        // within one test should differ. The result is empty when the camera is not listed.
        cameras.Plug(n, stream, name);
        for (const FilterRegistration& device : EnumCategory(CLSID_VideoInputDeviceCategory))
            if (device.name == name)
                return device.DisplayName();
        return {};
    }

    void Open(const QString& displayName)
    {
        auto request = std::make_unique<OpenDeviceData>();
        // The first name is the camera and the second the sound input; an empty second name opens
        // the camera without sound.
        request->displayNames = {displayName, QString()};
        frame->OpenMedia(std::move(request));
    }

    /// Frames that the camera handed on so far.
    int64_t Delivered() const
    {
        // The count comes from the capture filter, before any encoder or file, so it tells how far
        // the camera has run and not how much was written. It needs an open session, and gives 0
        // when the filter has no such counter.
        const auto dropped = ComQuery<IAMDroppedFrames>(frame->Session()->videoCapture);
        return dropped ? dropped->GetNumNotDropped() : 0;
    }

    CameraFolder cameras;
    WindowApplication window;
    std::optional<CProductContext> product;
    // Optional, so that a test can destroy the window and make another, which is how a restart is
    // played within one process.
    std::optional<CMainFrame> frame;
};

} // namespace

TEST_F(CameraWindow, ACameraPlaysRecordsAndIsLostWithoutTakingTheWindowWithIt)
{
    Open(Camera(0, Stream422(), "Desk Camera"));
    ASSERT_TRUE(Pump([&] { return frame->IsLoaded(); })) << frame->ClosedStateMessage().toStdString();
    EXPECT_EQ(g_playbackMode.load(), PlaybackMode::Capture);
    EXPECT_TRUE(frame->Graph()->FindFilterByName("Smart Tee (video)"));
    ASSERT_TRUE(Pump([&] { return Delivered() > 10; }));

    // A chain that cannot be built records nothing and leaves the preview.
    CaptureChoices& choices = frame->Capture().Choices();
    const QString path = ScratchPath("camera-window.avi");
    choices.multiplexer = MakeCom<CAviMuxFilter>();
    const auto writer = MakeCom<CFileWriter>();
    writer->SetFileName(path);
    choices.fileWriter = writer;
    // An audio compressor in the place of the video encoder is what makes the chain impossible to
    // build. The multiplexer and the writer are good ones and serve the real recording below.
    choices.videoEncoder = MakeAudioCompressor(AudioCompression::Pcm);
    // A modal message box would hold StartCapture in its own event loop. The timer fires inside
    // that loop and closes the box, so that the call can return.
    QTimer::singleShot(500ms, [] {
        for (QWidget* shown : QApplication::topLevelWidgets())
            if (shown->isVisible() && shown->inherits("QMessageBox"))
                shown->close();
    });
    EXPECT_FALSE(frame->StartCapture());
    EXPECT_TRUE(frame->Graph()->FindFilterByName("Smart Tee (video)"));
    // Stopping reports false when no recording runs, which also shows that the failed start left
    // none behind.
    EXPECT_FALSE(frame->StopCapture());

    choices.videoEncoder = MakeVideoCompressor(VideoCompression::H264);
    ASSERT_TRUE(frame->StartCapture());
    const int64_t started = Delivered();
    // Counted from the start of the recording, so that frames of the preview before it do not make
    // up the number. The file is asked for 25 of the 30, which leaves room for frames still on
    // their way at the stop.
    ASSERT_TRUE(Pump([&] { return Delivered() > started + 30; }));
    EXPECT_TRUE(frame->StopCapture());
    EXPECT_TRUE(frame->IsLoaded());
    const QString probed =
        QString::fromUtf8(OutputOf({"ffprobe", "-v", "error", "-show_entries",
                                    "stream=codec_name,width,height,nb_frames", "-of", "csv=p=0", path}));
    const QStringList fields = probed.trimmed().split(',');
    // One stream prints one line of four fields, such as "h264,640,480,31". A second stream or an
    // unreadable file changes the number of fields and fails here, before they are indexed.
    ASSERT_EQ(fields.size(), 4) << probed.toStdString();
    EXPECT_EQ(fields.mid(0, 3), (QStringList{"h264", "640", "480"}));
    EXPECT_GE(fields[3].toInt(), 25);

    cameras.Unplug(0);
    // Both conditions are awaited together: the media has to be closed and the message has to name
    // the loss.
    EXPECT_TRUE(Pump([&] { return !frame->IsLoaded() && frame->ClosedStateMessage() == Tr(kCameraLostText); }, 5s))
        << frame->ClosedStateMessage().toStdString();
    EXPECT_EQ(frame->statusBar()->currentMessage(), Tr(kCameraLostText));
    // The web remote's status says so too.
    const int port = FreeLocalPort();
    ASSERT_TRUE(frame->StartWebServer(port));
    // The request runs on another thread because this one has to go on pumping events while the
    // window's server answers. Waiting for curl here would stop the very loop that the answer may
    // need.
    auto status = std::async(std::launch::async, [port] {
        return RunProcess(
                   {"curl", "--silent", "--max-time", "20", QString("http://127.0.0.1:%1/status.html").arg(port)})
            .output;
    });
    // The 25 seconds are longer than curl's own 20, so a silent server ends the request before
    // this wait gives up.
    ASSERT_TRUE(Pump([&] { return status.wait_for(0s) == std::future_status::ready; }, 25s));
    EXPECT_TRUE(QString::fromUtf8(status.get()).contains("'" + Tr(kCameraLostText) + "'"));
    EXPECT_TRUE(frame->isVisible());
}

TEST_F(CameraWindow, AnOpenWithoutAChannelTakesTheOneStoredWhenItsDeviceWasReleased)
{
    const QString name = Camera(0, Stream422(), "Desk Camera");
    const QString section = "Capture\\" + name;
    // Stored under the device's display name. Open gives no channel in its request, so the 12 read
    // back below can have come from this entry alone.
    ASSERT_EQ(SettingsProfile().WriteInt(section, "Channel", 12), S_OK);
    Open(name);
    ASSERT_TRUE(Pump([&] { return frame->IsLoaded(); })) << frame->ClosedStateMessage().toStdString();
    EXPECT_EQ(frame->Capture().videoChannel, 12);
    // The entry sits in the program's own settings, which later tests read too.
    SettingsProfile().DeleteSection(section);
}

TEST_F(CameraWindow, ACameraThatRefusesEveryFormatFailsTheOpenWithAMessage)
{
    Open(Camera(1, Stream444(), "Refusing Camera"));
    // The wait is for the message and not for a load, since this open is meant to end without one.
    EXPECT_TRUE(Pump([&] { return frame->ClosedStateMessage() == Tr(kCameraShowsNothingText); }))
        << frame->ClosedStateMessage().toStdString();
    EXPECT_FALSE(frame->IsLoaded());
}

TEST_F(CameraWindow, TheChooserListsTheRealCamerasAndStoresWhatIsChosen)
{
    // Both kinds of answer are in the list: "Virtual Cam" is refused while "virtual desk" passes,
    // so the word "virtual" alone rules nothing out. The second name is also refused when its
    // letters have another case, as the device plugged in below shows.
    for (const char* name : {"Desk Camera", "Melodra CAPTURE", "Virtual Cam", "virtual desk", "e2eSoft"})
        EXPECT_EQ(IsUsableCaptureDevice(name), QString(name) == "Desk Camera" || QString(name) == "virtual desk")
            << name;
    const QString desk = Camera(0, Stream420(), "Desk Camera");
    const QString side = Camera(1, Stream422(), "Side Camera");
    cameras.Plug(2, Stream420(), "Melodra Capture");
    Profile profile = Profile::InIniFile(ScratchPath("chooser.ini"));
    {
        COpenCapDeviceDlg chooser(profile);
        auto lists = chooser.findChildren<QComboBox*>();
        ASSERT_EQ(lists.size(), 3);
        // Three devices are plugged in, and the third is left out.
        EXPECT_EQ(lists[0]->count(), 2);
        EXPECT_EQ(lists[0]->currentText(), "Desk Camera");
        // With nothing saved, neither the sound input nor the country is chosen for the user; only
        // the camera has a first choice.
        EXPECT_EQ(lists[1]->currentIndex(), -1);
        EXPECT_EQ(lists[2]->currentIndex(), -1);
        EXPECT_EQ(lists[2]->count(), 208);
        EXPECT_EQ(lists[2]->itemText(0), "1 - USA - NTSC M");
        lists[0]->setCurrentIndex(1);
        // The last entry of the sound list stands for no sound, and its display name is empty.
        lists[1]->setCurrentIndex(lists[1]->count() - 1);
        // The row is not the country's code: row 39 gives code 81, and it is the code that is
        // returned and stored.
        lists[2]->setCurrentIndex(39);
        // exec blocks in its own event loop, so the acceptance is queued beforehand and delivered
        // once that loop runs.
        QMetaObject::invokeMethod(
            &chooser, [&] { Q_EMIT chooser.findChild<QDialogButtonBox*>()->accepted(); }, Qt::QueuedConnection);
        ASSERT_EQ(chooser.exec(), QDialog::Accepted);
        EXPECT_EQ(chooser.ChosenVideo(), side);
        EXPECT_EQ(chooser.ChosenAudio(), "");
        EXPECT_EQ(chooser.ChosenCountry(), 81);
    }
    EXPECT_EQ(profile.ReadString("CaptureVid", "VidDispName"), side);
    // The default "dummy" tells an entry stored as empty from one that was never written.
    EXPECT_EQ(profile.ReadString("CaptureVid", "AudDispName", "dummy"), "");
    EXPECT_EQ(profile.ReadInt("CaptureVid", "Country", 1), 81);

    // The saved camera is chosen again; one unplugged meanwhile is gone from the list once it drops down.
    COpenCapDeviceDlg again(profile);
    QComboBox& video = *again.findChildren<QComboBox*>()[0];
    EXPECT_EQ(video.currentText(), "Side Camera");
    cameras.Unplug(1);
    // Opening the drop-down is what refreshes the list. The popup is closed at once, as the
    // entries are all that matters.
    video.showPopup();
    video.hidePopup();
    EXPECT_EQ(video.count(), 1);
    EXPECT_EQ(video.currentText(), "Desk Camera");
    // Were the two display names equal, the checks against the second camera would prove nothing.
    EXPECT_NE(desk, side);
}

// A device that the pane leaves out between two cameras moves neither: each entry opens its own camera.
TEST_F(CameraWindow, TheCameraPaneOpensTheCameraOfEachEntry)
{
    const QString desk = Camera(0, Stream420(), "Desk Camera");
    // This one is in the system's list but not in the pane's, so the second entry of the pane is
    // the third device. Using the entry's row as a device number would open the wrong one.
    cameras.Plug(1, Stream420(), "Melodra Capture");
    const QString side = Camera(2, Stream422(), "Side Camera");
    Profile profile = Profile::InIniFile(ScratchPath("camera-pane-list.ini"));
    QString opened;
    // The host's first function is the one that opens a camera, so noting its argument is enough;
    // the others do nothing.
    myToolRightClientCamera pane(profile,
                                 CameraPaneHost{[&](const QString& name) { opened = name; }, [] {}, [] {}, [] {},
                                                [] { return false; }, [] { return false; }, [] { return nullptr; }});
    pane.FillCameraList();
    ASSERT_EQ(pane.CameraList().count(), 2);
    EXPECT_EQ(pane.DisplayNames(), (QStringList{desk, side}));
    pane.CameraList().setCurrentIndex(1);
    // Called by the test in place of a user's choice, after the row has been set.
    pane.OnDeviceChanged();
    EXPECT_EQ(pane.CameraList().currentText(), "Side Camera");
    EXPECT_EQ(opened, side);
}

TEST_F(CameraWindow, TheSheetShowsTheCameraControlsAndACompressorsSettingAndAppliesThem)
{
    const QString desk = Camera(0, Stream420(), "Desk Camera");
    const Result<ComPtr<IBaseFilter>> camera = FindByDisplayName(desk)->CreateFilter();
    ASSERT_TRUE(camera);
    const ComPtr<IBaseFilter> h264 = MakeVideoCompressor(VideoCompression::H264);
    CComPropertySheet sheet("Properties");
    EXPECT_TRUE(sheet.AddPage(MakeCameraAdjustPage(), ComPtr<IUnknown>(*camera)));
    // One page comes from the compressor itself. The camera offers none through this call, so its
    // page has to be added by hand above, and the sheet ends with two.
    EXPECT_EQ(sheet.AddPages(ComPtr<IUnknown>(h264)), 1);
    EXPECT_EQ(sheet.AddPages(ComPtr<IUnknown>(*camera)), 0);
    ASSERT_EQ(sheet.PageCount(), 2);
    sheet.show();

    const auto sliders = sheet.findChildren<QSlider*>();
    ASSERT_EQ(sliders.size(), 4u) << "three controls and the quantiser";
    EXPECT_EQ(sheet.findChildren<QCheckBox*>().size(), 1);
    // Sliders are told apart by their range, which does not depend on the order in which the pages
    // made them. The result is dereferenced at once, so the range asked for has to exist.
    const auto sliderOf = [&](int least, int most) {
        return *std::ranges::find_if(sliders,
                                     [&](QSlider* s) { return s->minimum() == least && s->maximum() == most; });
    };
    EXPECT_FALSE(sheet.IsApplyEnabled());
    // Moving a slider marks the sheet as changed, but the device keeps its value until Apply.
    sliderOf(-64, 64)->setValue(20);
    EXPECT_TRUE(sheet.IsApplyEnabled());
    sliderOf(0, 51)->setValue(18);
    // The button is found by its text in the current language, since the sheet offers no accessor
    // for it here.
    for (QPushButton* button : sheet.findChildren<QPushButton*>())
        if (button->text() == Tr(UiString{"&Apply", "应用(&A)", "套用(&A)"}))
            button->click();
    EXPECT_FALSE(sheet.IsApplyEnabled());
    // One click reached both pages: the camera holds 20 and the compressor 18, each read from the
    // filter and not from the slider.
    EXPECT_EQ(ComQuery<ICameraControls>(*camera)->Controls()[0].value, 20);
    EXPECT_EQ(ComQuery<ICompressorSetting>(h264)->Setting().value, 18);
}

TEST(TunerCountry, ATunerTakesTheStandardOfTheChosenCountry)
{
    const auto card = MakeCom<CTunerCard>();
    card->inputs = {{"Composite", PhysicalConnector::VideoComposite}};
    // The standard is not set while the card lists just a composite input; a tuner among the
    // inputs is what lets the country count.
    EXPECT_FALSE(ApplyTunerCountry(*card, 81)) << "no tuner";
    card->inputs.push_back({"Tuner", PhysicalConnector::VideoTuner});
    EXPECT_TRUE(ApplyTunerCountry(*card, 81));
    EXPECT_EQ(AnalogStandardName(card->standard), "NTSC M J");
    EXPECT_TRUE(ApplyTunerCountry(*card, 44));
    EXPECT_EQ(AnalogStandardName(card->standard), "PAL I");
    // The card still has its tuner, so it is the unknown country that fails here.
    EXPECT_FALSE(ApplyTunerCountry(*card, 999));
}

TEST(TunerChannel, ARequestWithoutAChannelTakesTheOneStoredForItsDevice)
{
    Profile profile = Profile::InIniFile(ScratchPath("tuner-channel.ini"));
    const QString card = "video:/dev/video7";
    ASSERT_EQ(profile.WriteInt("Capture\\" + card, "Channel", 12), S_OK);
    // -1 stands for a request without a channel. 0 is a channel like any other and must not be
    // taken for a missing one.
    EXPECT_EQ(ChannelToTune(profile, card, -1), 12);
    EXPECT_EQ(ChannelToTune(profile, card, 0), 0) << "the request's own channel wins";
    EXPECT_EQ(ChannelToTune(profile, "video:/dev/video8", -1), -1) << "a device never released tunes nothing";
    // A request without a device has no entry to look under and keeps its -1.
    EXPECT_EQ(ChannelToTune(profile, QString(), -1), -1);
}

namespace {

/// How many of the camera's frames, which it gives in a loop, the recording leaves out between its first and its last;
/// a recorded frame that is none of the camera's counts as the whole loop.
int SkippedFrames(const QStringList& source, const QStringList& recorded)
{
    int skipped = 0;
    // Frames are found by the first equal hash, so the source's hashes have to differ from one
    // another. Recordings of no frame or one frame skip the loop and give 0.
    qsizetype at = recorded.isEmpty() ? 0 : source.indexOf(recorded[0]);
    for (const QString& hash : recorded.mid(1)) {
        const qsizetype next = source.indexOf(hash);
        // The distance is taken round the loop. With 60 source frames, a step from 58 to 1 gives
        // (1 - 58 - 1 + 60) % 60 = 2, for frames 59 and 0, and a step from 59 to 0 gives 0. A
        // frame repeated at once gives 59, so duplicates fail the tests as well. A foreign frame
        // between two good ones costs two loops, 120, as the step after it has no place to count
        // from.
        skipped += next < 0 || at < 0 ? int(source.size()) : int((next - at - 1 + source.size()) % source.size());
        at = next;
    }
    return skipped;
}

/// The frames' hashes as ffmpeg reads them, in 4:2:2 planes whatever the file packs them in.
QStringList FrameHashes(const QString& path)
{
    QStringList hashes;
    // One common pixel format makes the hashes of differently packed files comparable. Without it,
    // the same picture from two kinds of file would hash differently.
    const QString listed = QString::fromUtf8(
        OutputOf({"ffmpeg", "-v", "error", "-i", path, "-an", "-pix_fmt", "yuv422p", "-f", "framemd5", "-"}));
    // A frame's line has six fields with the hash last, hence five commas and the sixth section.
    // Lines that begin with # are the header.
    for (const QString& line : listed.split('\n'))
        if (!line.startsWith('#') && line.count(',') >= 5)
            hashes << line.section(',', 5).trimmed();
    return hashes;
}

} // namespace

TEST_F(CameraWindow, TheCaptureBarRecordsEachFrameOfTheCameraAndKeepsTheLastTake)
{
    Open(Camera(0, Stream422(), "Desk Camera"));
    ASSERT_TRUE(Pump([&] { return frame->IsLoaded(); })) << frame->ClosedStateMessage().toStdString();
    CPlayerCaptureBar& bar = frame->CaptureBar();
    CPlayerCaptureDialog& dialog = bar.m_capdlg;
    ASSERT_TRUE(Pump([&] { return bar.isVisible(); }));
    EXPECT_GT(dialog.VideoTypes()->count(), 0);
    EXPECT_EQ(dialog.VideoSizes()->currentText().left(7), "640x480");
    EXPECT_EQ(dialog.FrameRateEdit()->text(), "30.00");
    // The camera's one input is listed and routed; it has no tuner.
    EXPECT_EQ(dialog.VideoInputs()->count(), 1);
    EXPECT_EQ(dialog.VideoInput(), 0);
    EXPECT_FALSE(dialog.IsTunerActive());
    EXPECT_FALSE(dialog.SetChannel(3));
    EXPECT_EQ(dialog.GetChannel(), -1);
    // A refused input returns false and must leave the camera playing, as the recordings below
    // depend on it.
    EXPECT_FALSE(dialog.SetVideoInput(1));
    // The Ogg kind has no multiplexer, and no name records nothing.
    dialog.FileKinds()->setCurrentIndex(CPlayerCaptureDialog::OggMedia);
    dialog.OnFileKindChange();
    EXPECT_FALSE(dialog.RecordButton()->isEnabled());

    const QStringList source = FrameHashes(Stream422());
    // The whole loop of the file camera, against which each recording is matched.
    ASSERT_EQ(source.size(), 60);
    for (const QString extension : {"avi", "mkv", "dsm"}) {
        const QString path = ScratchPath(QString("bar-take.%1").arg(extension));
        // An old take under this name would make the bar choose a numbered one, and the check of
        // the recorded file's name would fail.
        QFile::remove(path);
        dialog.TakeChosenFile(path);
        ASSERT_TRUE(dialog.RecordButton()->isEnabled());
        // The same button starts and stops the recording; its text tells which of the two comes
        // next.
        dialog.RecordButton()->click();
        ASSERT_TRUE(frame->Capture().Graph() && frame->IsLoaded());
        // The kind of file is locked for as long as the recording runs and is given back with the
        // stop.
        EXPECT_FALSE(dialog.FileKinds()->isEnabled());
        const int64_t started = Delivered();
        // Half as many again as a second of frames at the camera's rate of 30. The file is asked
        // for at least 40 of the 45.
        ASSERT_TRUE(Pump([&] { return Delivered() > started + 45; }));
        dialog.RecordButton()->click();
        EXPECT_TRUE(dialog.FileKinds()->isEnabled());
        EXPECT_EQ(dialog.RecordedFile(), path);
        // Every recorded frame is one of the camera's, in the order it gave them, the loop going round. The DSM file
        // is read through the program's own splitter; mkvmerge reads the Matroska one.
        QString readable = path;
        if (extension == "dsm") {
            readable = ScratchPath("bar-take-from-dsm.mkv");
            QFile::remove(readable);
            OutputOf({"graph-probe", path, "remux", readable});
        }
        if (extension == "mkv") {
            EXPECT_TRUE(OutputOf({"mkvmerge", "-i", path}).contains("Track ID 0: video"));
        }
        const QStringList recorded = FrameHashes(readable);
        ASSERT_GE(recorded.size(), 40) << extension.toStdString();
        // At most one frame in fifty may be missing. A recording of 40 to 49 frames may miss none,
        // and one of 50 may miss a single frame.
        EXPECT_LE(SkippedFrames(source, recorded) * 50, recorded.size()) << extension.toStdString();
    }

    // The take of that name stays: the next goes to a numbered name.
    dialog.FileKinds()->setCurrentIndex(CPlayerCaptureDialog::Matroska);
    // Choosing the kind rewrites the extension of the name already entered: the last take was
    // "bar-take.dsm", and the field now shows "bar-take.mkv", which exists from the loop above.
    dialog.OnFileKindChange();
    const QString kept = ScratchPath("bar-take.mkv");
    EXPECT_EQ(dialog.FileNameEdit()->text(), kept);
    // Measured before the next recording, so that an overwritten or appended file would show.
    const qint64 keptSize = QFileInfo(kept).size();
    dialog.RecordButton()->click();
    const int64_t started = Delivered();
    ASSERT_TRUE(Pump([&] { return Delivered() > started + 10; }));
    dialog.RecordButton()->click();
    EXPECT_EQ(dialog.RecordedFile(), ScratchPath("bar-take (2).mkv"));
    EXPECT_EQ(QFileInfo(kept).size(), keptSize);
    EXPECT_GT(FrameHashes(dialog.RecordedFile()).size(), 3);
    // Left in place, it would push the next run's take to "(3)".
    QFile::remove(dialog.RecordedFile());

    // A name that cannot be written is told, and nothing starts.
    dialog.TakeChosenFile("/proc/no-such-folder/take.mkv");
    // Set before the click, because the message box blocks within it.
    QTimer::singleShot(300ms, [] {
        for (QWidget* shown : QApplication::topLevelWidgets())
            if (shown->isVisible() && shown->inherits("QMessageBox"))
                shown->close();
    });
    dialog.RecordButton()->click();
    // The button reads Record again, so the failed start is not taken for a running one, and the
    // camera plays on.
    EXPECT_EQ(dialog.RecordButton()->text(), Tr(kCaptureRecordText));
    EXPECT_TRUE(dialog.FileKinds()->isEnabled());
    EXPECT_TRUE(frame->IsLoaded());

    // The camera goes while it records: the loss is told, the bar gives its controls back, the file can be read.
    const QString lost = ScratchPath("bar-lost.mkv");
    QFile::remove(lost);
    dialog.TakeChosenFile(lost);
    dialog.RecordButton()->click();
    const int64_t before = Delivered();
    ASSERT_TRUE(Pump([&] { return Delivered() > before + 20; }));
    cameras.Unplug(0);
    EXPECT_TRUE(Pump([&] { return !frame->IsLoaded() && frame->ClosedStateMessage() == Tr(kCameraLostText); }, 5s));
    EXPECT_TRUE(Pump([&] { return !bar.isVisible(); }));
    EXPECT_EQ(dialog.RecordButton()->text(), Tr(kCaptureRecordText));
    EXPECT_TRUE(dialog.FileKinds()->isEnabled());
    // The recording was never stopped by hand. That its frames can be read shows that the loss of
    // the camera finished the file.
    EXPECT_GE(FrameHashes(lost).size(), 15);
    EXPECT_TRUE(frame->isVisible());
}

// A recording that the window refuses leaves the bar as it was: Record, every control usable, no take.
TEST_F(CameraWindow, ARecordingThatTheWindowRefusesLocksNothingInTheBar)
{
    // The window supplies a real, open camera and its formats, while the bar under test is a
    // second one with a host of its own.
    const QString desk = Camera(0, Stream422(), "Desk Camera");
    Open(desk);
    ASSERT_TRUE(Pump([&] { return frame->IsLoaded(); })) << frame->ClosedStateMessage().toStdString();
    Profile profile = Profile::InIniFile(ScratchPath("refusing-bar.ini"));
    // The bar fills these choices and not the window's, so the real window's recording is left
    // alone.
    CaptureChoices choices;
    int starts = 0;
    // The third function is the one that starts a recording. It counts its calls and refuses,
    // which is the case under test.
    CPlayerCaptureDialog dialog(profile,
                                CaptureDialogHost{[&]() -> CaptureChoices& { return choices; },
                                                  [](CapturePreview, bool, CapturePreview, bool) { return true; },
                                                  [&] {
                                                      ++starts;
                                                      return false;
                                                  },
                                                  [] { return true; }, [] { return false; }, [](const QString&) {}});
    dialog.SetupVideoControls(desk, frame->Capture().Graph()->VideoConfig());
    const QString path = ScratchPath("refused-take.mkv");
    QFile::remove(path);
    dialog.TakeChosenFile(path);
    ASSERT_TRUE(dialog.RecordButton()->isEnabled());
    dialog.RecordButton()->click();
    // Exactly one call: the refusal is reached through the host and is not tried again.
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(dialog.RecordButton()->text(), Tr(kCaptureRecordText));
    EXPECT_TRUE(dialog.FileKinds()->isEnabled());
    EXPECT_TRUE(dialog.FileNameEdit()->isEnabled());
    // A refused start must not leave a name behind, as other code could take it for a finished
    // take.
    EXPECT_TRUE(dialog.RecordedFile().isEmpty());
}

TEST_F(CameraWindow, ASizeChosenInTheCameraPaneSurvivesARestartOnlyWhenTheSettingsAreSaved)
{
    const QString name = Camera(0, Stream422(), "Desk Camera");
    // Reads the width of the format stored for this camera, or 0 when nothing is stored or the
    // format is not a plain video one. The header pointer leads into the stored type, which lives
    // until the lambda returns.
    const auto widthStored = [&] {
        const std::optional<CMediaType> stored = LoadDeviceMediaType(SettingsProfile(), name);
        const auto* info = stored ? stored->Format<VIDEOINFOHEADER>() : nullptr;
        return info ? info->bmiHeader.biWidth : 0;
    };
    for (const bool saved : {true, false}) {
        // Each pass starts without stored formats; otherwise the second would find the size that
        // the first one saved.
        SettingsProfile().DeleteSection("Capture");
        Open(name);
        ASSERT_TRUE(Pump([&] { return frame->IsLoaded(); })) << frame->ClosedStateMessage().toStdString();
        myToolRightClientCamera* pane = frame->CameraPane();
        ASSERT_TRUE(pane);
        EXPECT_EQ(pane->CameraList().currentText(), "Desk Camera");
        CPlayerCaptureDialog& dialog = frame->CaptureBar().m_capdlg;
        auto* sizes = dynamic_cast<CPropertyGridItemEnum*>(pane->Grid().FindItem(24475));
        ASSERT_TRUE(sizes);
        // The pane and the capture bar show the same sizes in the same order, so an index can be
        // compared across the two.
        ASSERT_EQ(sizes->Choices().size(), dialog.VideoSizes()->count());
        EXPECT_EQ(sizes->GetIndex(), dialog.VideoSizes()->currentIndex());
        // A regular expression has to match a whole entry here, hence the trailing ".*" for what
        // follows the size.
        const qsizetype half = sizes->Choices().indexOf(QRegularExpression("320x240.*"));
        ASSERT_GE(half, 0) << sizes->Choices().join('|').toStdString();
        sizes->SetIndex(int(half));
        Q_EMIT pane->Grid().ValueChanged(*sizes);
        EXPECT_TRUE(dialog.VideoSizes()->currentText().startsWith("320x240"));
        // The size is stored as soon as it is chosen, whether or not settings are kept. It is the
        // close that decides if it stays.
        EXPECT_EQ(widthStored(), 320);
        // Another size interrupts the preview, so the test waits until frames come again before it
        // closes the window.
        ASSERT_TRUE(Pump([&] { return frame->IsLoaded() && Delivered() > 5; }));

        auto* keep = dynamic_cast<CPropertyGridItemBool*>(pane->Grid().FindItem(24471));
        ASSERT_TRUE(keep);
        // The switch whose two positions are under test: with it off, the close has to remove the
        // stored format.
        keep->SetBool(saved);
        Q_EMIT pane->Grid().ValueChanged(*keep);
        frame->close();
        frame.reset();
        // Read after the window is gone, when its closing has done its work: 320 when kept, 0 when
        // forgotten.
        EXPECT_EQ(widthStored(), saved ? 320 : 0) << saved;
        // The new window stands for the next start of the program. The settings profile is what
        // carries the size across.
        frame.emplace();
        frame->show();
        Open(name);
        ASSERT_TRUE(Pump([&] { return frame->IsLoaded(); }));
        // With nothing stored, the camera opens at 640x480 again, as it did the first time.
        EXPECT_EQ(frame->CaptureBar().m_capdlg.VideoSizes()->currentText().left(7), saved ? "320x240" : "640x480");
        frame->CloseMedia();
        ASSERT_TRUE(Pump([&] { return !frame->IsLoaded(); }));
    }
}

TEST_F(CameraWindow, ACloseForgetsTheCaptureSettingsUnlessKeptThoughTheCameraPaneWasNeverShown)
{
    for (const bool kept : {false, true}) {
        // The flag is written straight to the profile and no camera is opened, so the pane has no
        // part in the outcome; the close has to read the flag by itself.
        SettingsProfile().WriteInt("Settings", "AutoSaveType", kept ? 1 : 0);
        SettingsProfile().WriteInt("Capture", "VideoWidth", 320);
        frame->close();
        frame.reset();
        EXPECT_EQ(SettingsProfile().ReadInt("Capture", "VideoWidth", 0), kept ? 320 : 0) << kept;
        // The next pass, and after the last one the fixture, needs a window again.
        frame.emplace();
        frame->show();
    }
}

TEST_F(CameraWindow, ARecordingStopsBeforeTheDiskHasLessThanItsReserveAndTheFileIsReadable)
{
    // Mounting needs root, so for other users the test is skipped and not failed.
    if (geteuid() != 0)
        GTEST_SKIP() << "this process may not mount a disk";
    const QString disk = ScratchPath("capture-disk");
    QDir().mkpath(disk);
    ASSERT_EQ(RunProcess({"mount", "-t", "tmpfs", "-o", "size=240m", "tmpfs", disk}).exitCode, 0);
    // The pointer owns nothing and its deleter frees no memory. It is there to unmount when the
    // scope ends, also when an ASSERT leaves the test early.
    const std::unique_ptr<const QString, void (*)(const QString*)> unmount(&disk, [](const QString* path) {
        RunProcess({"umount", *path});
    });
    const auto freeRoom = [&] { return QStorageInfo(disk).bytesAvailable(); };
    // Uncompressed, the camera writes some 18 MB a second: 150 MiB left last a few seconds.
    const qint64 ballast = freeRoom() - (150 << 20);
    // The file fills the disk up to the last 150 MiB. Above a reserve of 100 MiB that leaves 50
    // MiB, and 640 x 480 x 2 bytes at 30 frames a second use them up in about 2.8 seconds.
    ASSERT_EQ(RunProcess({"fallocate", "-l", QString::number(ballast), disk + "/ballast"}).exitCode, 0);

    Open(Camera(0, Stream422(), "Desk Camera"));
    ASSERT_TRUE(Pump([&] { return frame->IsLoaded(); })) << frame->ClosedStateMessage().toStdString();
    CPlayerCaptureDialog& dialog = frame->CaptureBar().m_capdlg;
    const QString path = disk + "/take.avi";
    dialog.TakeChosenFile(path);
    dialog.RecordButton()->click();
    // The wait below ends when the button reads Record. Were the recording not known to have
    // started, it would end at once and prove nothing.
    ASSERT_EQ(dialog.RecordButton()->text(), Tr(kCaptureStopText));
    // Nobody clicks the button a second time, so the bar itself has to stop.
    ASSERT_TRUE(Pump([&] { return dialog.RecordButton()->text() == Tr(kCaptureRecordText); }, 20s))
        << "the recording goes on with " << freeRoom() << " bytes free";
    // It stopped at the reserve of 100 MiB, give or take what a check's interval writes, and the file is whole.
    EXPECT_GT(freeRoom(), 90 << 20);
    EXPECT_LT(freeRoom(), 100 << 20);
    EXPECT_GE(FrameHashes(path).size(), 20);
    EXPECT_TRUE(frame->IsLoaded());
    // The file was let go with the stop.
    QStringList open;
    // Each entry of this folder is a link to a file that the process holds open. One that leads to
    // the disk would mean a writer still alive, and would also keep the disk from being unmounted.
    for (const QFileInfo& descriptor :
         QDir("/proc/self/fd").entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        if (descriptor.symLinkTarget().startsWith(disk))
            open << descriptor.symLinkTarget();
    EXPECT_TRUE(open.isEmpty()) << open.join(' ').toStdString();
}

namespace {

/// A private sound server whose null sink "mic" is the default input, with a steady tone sung into it in pieces of
/// 20 ms, so that its monitor hands the sound on as often as a sound card does.
class SingingMicrophone {
public:
    // Starts the server, waits until it answers, makes the sink's monitor the default input and
    // then starts the tone. The order matters: the later commands need a server that answers.
    explicit SingingMicrophone(int hertz)
    {
        m_server.emplace(QStringList{"env", "HOME=" + ScratchPath("runtime"), "pulseaudio", "-n", "--exit-idle-time=-1",
                                     "--use-pid-file=no", "--disable-shm", "-L",
                                     "module-null-sink sink_name=mic rate=48000", "-L",
                                     "module-native-protocol-unix auth-anonymous=1"});
        // The exit code of pactl tells when the server takes connections. If it never does, the
        // exception leaves the constructor, and the members already made are still destroyed.
        if (!WaitUntil([] { return RunProcess({"pactl", "info"}).exitCode == 0; }))
            throw std::runtime_error("the sound server did not start");
        OutputOf({"pactl", "set-default-source", "mic.monitor"});
        // -re gives the tone out at its natural speed, as a microphone would, and not as fast as
        // it can be made.
        m_singer.emplace(QStringList{"ffmpeg", "-v", "error", "-re", "-f", "lavfi", "-i",
                                     QString("sine=f=%1:sample_rate=48000").arg(hertz), "-af", "volume=0.5", "-ac", "2",
                                     "-f", "pulse", "-buffer_duration", "20", "-device", "mic", "singer"});
    }

private:
    // The order of the members is the order of need: the environment first, then the server, then
    // the singer. They are destroyed in reverse, so the singer goes before its server.
    SoundServerEnvironment m_environment;
    std::optional<ChildProcess> m_server;
    std::optional<ChildProcess> m_singer;
};

/// The level of the file's sound in a narrow band around `hertz`, in dB, as ffmpeg's volumedetect measures it; -200
/// when it has none.
double BandLevel(const QString& path, int hertz)
{
    // volumedetect writes its result to the log on the error stream and at the info level, so a
    // quieter log level would hide it.
    const QString said = QString::fromUtf8(
        RunProcess({"ffmpeg", "-v", "info", "-nostats", "-i", path, "-vn", "-af",
                    QString("bandpass=f=%1:width_type=q:w=8,volumedetect").arg(hertz), "-f", "null", "-"})
            .errors);
    // The filter before it has a quality of 8, so the band is an eighth of its centre wide: 55 Hz
    // around 440. A file without sound prints no mean, and the -200 then fails any comparison of
    // levels.
    const QRegularExpressionMatch mean = QRegularExpression("mean_volume: (-?[0-9.]+) dB").match(said);
    return mean.hasMatch() ? mean.captured(1).toDouble() : -200;
}

/// The sound server comes before the window, whose sound devices are those it finds when it starts.
struct WithMicrophone {
    SingingMicrophone microphone{440};
};

// Base classes are made from left to right, so the server runs before the window looks for
// devices, and they are destroyed in reverse.
class CameraWithSound : public WithMicrophone, public CameraWindow {};

} // namespace

TEST_F(CameraWithSound, ACameraWithTheSoundInputRecordsTheToneBesideItsPicturesInEachKind)
{
    const QString sound = DefaultSoundInput();
    ASSERT_FALSE(sound.isEmpty());
    // A message box would wait for ever: each is closed, and said.
    QStringList told;
    QTimer closer;
    // Runs all through the test, inside a modal box's own loop as well. The texts are kept because
    // a closed box would otherwise leave no trace of why a recording failed.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        for (QWidget* shown : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(shown); box && box->isVisible()) {
                told << box->text();
                box->close();
            }
    });
    closer.start(200);
    auto request = std::make_unique<OpenDeviceData>();
    request->displayNames = {Camera(0, Stream422(), "Desk Camera"), sound};
    frame->OpenMedia(std::move(request));
    ASSERT_TRUE(Pump([&] { return frame->IsLoaded(); })) << frame->ClosedStateMessage().toStdString();
    CPlayerCaptureDialog& dialog = frame->CaptureBar().m_capdlg;
    // The sound device's one line is listed, selected, and can be chosen again; no other.
    ASSERT_EQ(dialog.AudioInputs()->count(), 1);
    EXPECT_TRUE(dialog.AudioInputs()->isEnabled());
    EXPECT_EQ(dialog.AudioInput(), 0);
    // Choosing the current line again succeeds, while an index past the end or below zero is
    // refused.
    EXPECT_TRUE(dialog.SetAudioInput(0));
    EXPECT_FALSE(dialog.SetAudioInput(1));
    EXPECT_FALSE(dialog.SetAudioInput(-1));
    EXPECT_GT(dialog.AudioFormats()->count(), 0);
    ASSERT_TRUE(dialog.RecordAudioBox()->isEnabled());
    dialog.RecordAudioBox()->setChecked(true);
    // The sound must not go to a WAV file of its own, as the checks below look for it in the same
    // file as the pictures.
    dialog.AudioToWavBox()->setChecked(false);

    const QStringList source = FrameHashes(Stream422());
    for (const auto& [extension, kind] :
         {std::pair{"avi", CPlayerCaptureDialog::Avi}, std::pair{"mkv", CPlayerCaptureDialog::Matroska},
          std::pair{"dsm", CPlayerCaptureDialog::DirectShowMedia}}) {
        SCOPED_TRACE(extension);
        const QString path = ScratchPath(QString("sound-take.%1").arg(extension));
        QFile::remove(path);
        // The kind is set before the name is given, so that kind and extension agree when the
        // recording starts.
        dialog.FileKinds()->setCurrentIndex(kind);
        dialog.OnFileKindChange();
        dialog.TakeChosenFile(path);
        dialog.RecordButton()->click();
        // A start that fails has already had its message closed by the timer, so the gathered
        // texts are printed as the reason.
        ASSERT_EQ(dialog.RecordButton()->text(), Tr(kCaptureStopText)) << told.join('|').toStdString();
        const int64_t started = Delivered();
        // About three seconds at 30 frames a second, to give the level measurement a stretch of
        // sound.
        ASSERT_TRUE(Pump([&] { return Delivered() > started + 90; }));
        dialog.RecordButton()->click();
        QString readable = path;
        // ffmpeg is not given the DSM file itself: graph-probe first rewrites it as Matroska, and
        // the checks that follow read that copy.
        if (QString(extension) == "dsm") {
            readable = ScratchPath("sound-take-from-dsm.mkv");
            QFile::remove(readable);
            OutputOf({"graph-probe", path, "remux", readable});
        }
        if (QString(extension) == "mkv") {
            const QByteArray tracks = OutputOf({"mkvmerge", "-i", path});
            EXPECT_TRUE(tracks.contains(": video") && tracks.contains(": audio")) << tracks.toStdString();
        }
        const QString streams = QString::fromUtf8(
            OutputOf({"ffprobe", "-v", "error", "-show_entries", "stream=codec_type", "-of", "csv=p=0", readable}));
        EXPECT_TRUE(streams.contains("audio")) << streams.toStdString();
        // The tone stands well above the rest of its band's neighbours, and the pictures are still the camera's.
        const double tone = BandLevel(readable, 440);
        // A band far from the tone serves as the measure of noise. Being 20 dB above it shows that
        // the tone itself was recorded and not just loud noise, which would fill both bands.
        const double quiet = BandLevel(readable, 3100);
        EXPECT_GT(tone, -40) << "the tone is not heard";
        EXPECT_GT(tone, quiet + 20) << tone << " dB beside " << quiet << " dB";
        // The pictures are the camera's, in its order, at most 2 % left out, from the first on: the sound device
        // starts while they come.
        const QStringList recorded = FrameHashes(readable);
        ASSERT_GE(recorded.size(), 45);
        EXPECT_TRUE(source.contains(recorded[0]));
        EXPECT_LE(SkippedFrames(source, recorded) * 50, recorded.size());
    }
    // No message may have come up during the three recordings, even one that did no harm to the
    // files.
    EXPECT_TRUE(told.isEmpty()) << told.join('|').toStdString();
}

namespace {

/// The interface language of the test's parameter, set before the window makes its texts.
struct LanguageFirst {
    // The call gives back the language that was set before, which is kept for the destructor.
    // GetParam is static, so it can be read here although the base that carries the parameter is
    // made later.
    LanguageFirst() : before(SetUiLanguage(testing::WithParamInterface<UiLanguage>::GetParam())) {}
    ~LanguageFirst() { SetUiLanguage(before); }
    UiLanguage before;
};

// The bases are made from left to right: the sound server, then the language, then the window,
// which takes its devices from the first and its texts from the second. Another order would test
// the window in the wrong language or without an input.
class CaptureBarInEachLanguage : public WithMicrophone,
                                 public LanguageFirst,
                                 public CameraWindow,
                                 public testing::WithParamInterface<UiLanguage> {};

/// The texts of `root`'s visible labels, buttons and drop-downs that do not fit their widget.
QStringList CutTexts(const QWidget& root)
{
    QStringList cut;
    for (const QWidget* widget : root.findChildren<QWidget*>()) {
        // Widgets on hidden pages may never have been laid out, so their widths say nothing.
        if (!widget->isVisible())
            continue;
        if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
            // The arrow takes room from the text, as does the frame, for which 8 pixels are
            // allowed. A drop-down 100 wide with an arrow of 16 has 76 pixels left for its current
            // text.
            const int arrow = combo->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, combo);
            if (combo->fontMetrics().horizontalAdvance(combo->currentText()) > combo->width() - arrow - 8)
                cut << combo->currentText();
        } else if (qobject_cast<const QLabel*>(widget) || qobject_cast<const QAbstractButton*>(widget)) {
            // Read as a property because labels and buttons both have one named "text" but share
            // no base class that declares it. For a push button the "&" is taken out before
            // measuring, since it marks the shortcut and takes no room.
            const QString text = widget->property("text").toString();
            // A push button needs room for its text alone; its style's wish for a wider button is no cut.
            const int needed = qobject_cast<const QPushButton*>(widget)
                                   ? widget->fontMetrics().horizontalAdvance(QString(text).remove('&')) + 4
                                   : widget->minimumSizeHint().width();
            // Widgets without text, such as picture labels, cannot be cut.
            if (!text.isEmpty() && widget->width() < needed)
                cut << text;
        }
    }
    return cut;
}

} // namespace

// The sound formats read as the capture settings name them, "44100KHz" among them, whole in every language.
TEST_P(CaptureBarInEachLanguage, ShowsEachTextWhole)
{
    const QString sound = DefaultSoundInput();
    ASSERT_FALSE(sound.isEmpty());
    auto request = std::make_unique<OpenDeviceData>();
    request->displayNames = {Camera(0, Stream422(), "Desk Camera"), sound};
    frame->OpenMedia(std::move(request));
    ASSERT_TRUE(Pump([&] { return frame->IsLoaded(); })) << frame->ClosedStateMessage().toStdString();
    CPlayerCaptureBar& bar = frame->CaptureBar();
    ASSERT_TRUE(Pump([&] { return bar.isVisible() && bar.m_capdlg.AudioFormats()->count() > 0; }));
    // The condition never holds, so this simply runs the event loop for 300 ms and lets the layout
    // settle before widths are measured.
    Pump([] { return false; }, 300ms);
    const QString format = bar.m_capdlg.AudioFormats()->currentText();
    // The pattern wants a rate, a sample size and more text after them, such as " 44100KHz 16bps "
    // in the middle of the entry.
    EXPECT_TRUE(format.contains(QRegularExpression(" [0-9]+KHz [0-9]+bps "))) << format.toStdString();
    // With the variable set to a folder, a picture of the window is saved for each language. It is
    // for looking at and has no part in the result.
    if (const QString folder = qEnvironmentVariable("CAPTURE_BAR_SCREENSHOTS"); !folder.isEmpty())
        frame->grab().save(QString("%1/capture bar %2.png").arg(folder).arg(int(GetParam())));
    // The cut texts are compared as one string, so that a failure prints which ones they are.
    EXPECT_EQ(CutTexts(bar).join(" | ").toStdString(), "");
}

// Each language is a test of its own, with its own sound server and window, as texts are made
// along with the window.
INSTANTIATE_TEST_SUITE_P(Languages, CaptureBarInEachLanguage,
                         testing::Values(UiLanguage::English, UiLanguage::SimplifiedChinese,
                                         UiLanguage::TraditionalChinese));
