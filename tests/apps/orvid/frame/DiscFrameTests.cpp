// The main window's side of a disc, against a navigator of the test's own that notes each call and sends the events
// that it is told to.

#include "apps/orvid/bars/PlayerPlaylistBar.h"
#include "apps/orvid/bars/PlayerSeekBar.h"
#include "apps/orvid/frame/DiscOpening.h"
#include "apps/orvid/frame/DiscPlayback.h"
#include "apps/orvid/frame/DiscTexts.h"
#include "apps/orvid/frame/MainFrame.h"
#include "apps/orvid/frame/MainFrameSkin.h"
#include "apps/orvid/frame/PlaybackTexts.h"
#include "apps/orvid/frame/VideoOSD.h"
#include "apps/orvid/frame/WindowApplication.h"
#include "content/ProductContext.h"
#include "platform/desktop/Handover.h"
#include "platform/graph/BaseFilter.h"
#include "platform/graph/BasePin.h"
#include "platform/graph/ClassRegistry.h"
#include "platform/graph/FormatBlocks.h"
#include "platform/graph/MediaGuids.h"
#include "platform/stock/StockFilters.h"
#include "platform/stock/capture/AudioCapture.h"
#include "settings/Settings.h"
#include "support/DiscFixtures.h"
#include "support/Fixtures.h"
#include "support/Process.h"
#include "support/XServer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include <future>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The navigator reports this id, and a stored position that carries the same id is taken as this
// disc's.
constexpr uint64_t kDiscId = 0x1234'5678'9ABC'DEF0;

/// The navigator's picture: it connects as a disc's does, and sends nothing.
class PicturePin final : public CBaseOutputPin {
public:
    explicit PicturePin(CBaseFilter& filter) : CBaseOutputPin(filter, "Video") {}

    // One type only: 25 pictures a second, so 400'000 units each, and 720 * 576 * 4 = 1'658'880
    // bytes a picture, which is also the size of the one buffer asked for below.
    std::vector<CMediaType> EnumMediaTypes() override
    {
        CMediaType type{MEDIATYPE_Video, MEDIASUBTYPE_RGB32};
        VIDEOINFOHEADER format;
        format.AvgTimePerFrame = kUnitsPerSecond / 25;
        format.bmiHeader.biWidth = 720;
        format.bmiHeader.biHeight = 576;
        format.bmiHeader.biPlanes = 1;
        format.bmiHeader.biBitCount = 32;
        format.bmiHeader.biSizeImage = 720 * 576 * 4;
        type.SetFormat(format);
        return {type};
    }
    HRESULT CheckMediaType(const CMediaType& type) override
    {
        return type.majortype == MEDIATYPE_Video && type.subtype == MEDIASUBTYPE_RGB32 ? S_OK : S_FALSE;
    }
    AllocatorProperties DecideBufferSize() override { return {.bufferCount = 1, .bufferSize = 720 * 576 * 4}; }
};

/// A disc of two titles of three chapters, two audio streams and one sub-picture stream, that starts in its menu.
class FakeNavigator final : public CBaseFilter, public IDvdControl2, public IDvdInfo2 {
public:
    FakeNavigator() : CBaseFilter(CLSID_DVDNavigator) {}
    // Hands out the two disc interfaces beside those of a plain filter; through them the window
    // controls the disc and reads its state.
    void* NonDelegatingQueryInterface(const IID& iid) override
    {
        if (void* found = FindInterface<IDvdControl2>(this, iid))
            return found;
        if (void* found = FindInterface<IDvdInfo2>(this, iid))
            return found;
        return CBaseFilter::NonDelegatingQueryInterface(iid);
    }
    std::vector<CBasePin*> Pins() override { return {&m_picture}; }

    /// The navigator that the window's graph made last; each test's disc is the first one made after it starts.
    static inline FakeNavigator* latest = nullptr;
    // Makes the navigator refuse its folder. It is static because it must be set before the
    // window's graph has made a navigator to set it on.
    static inline bool refuseFolder = false;

    // The calls in the order in which they came. Tests look for whole entries, and one of them
    // compares the places of two entries.
    std::vector<QString> calls;
    QString folder;
    DvdDomain domain = DvdDomain::Stop;
    DvdPlaybackLocation location;
    DvdStreamChoice audio{2, 0};
    // One stream, the first, with its display switched off. Selecting a stream and showing it are
    // separate here, so the window has to do both.
    DvdStreamChoice subpictures{1, 0, true};
    // The operations that the disc forbids at present, as bits. A test changes them without an
    // event, so the new value is seen only by asking again.
    uint32_t forbidden = 0;
    DvdReadFailures failures;

    void Note(const QString& call) { calls.push_back(call); }
    bool Called(const QString& call) const { return std::ranges::count(calls, call) > 0; }
    void EnterDomain(DvdDomain next)
    {
        // The domain is stored before the event goes out, so that a handler which asks for it gets
        // the new one.
        domain = next;
        NotifyEvent(GraphEventCode(EC_DVD_DOMAIN_CHANGE), int64_t(next));
    }
    // Moves the disc as if it played there: first the place, then the domain if it isn't the
    // title's already, then the title and the time. The place comes first because the handlers of
    // these events may read it back.
    void PlayAt(int title, int chapter, DvdHmsfTimecode time)
    {
        location = {title, chapter, time, kDvdTimecode25Fps};
        if (domain != DvdDomain::Title)
            EnterDomain(DvdDomain::Title);
        NotifyEvent(GraphEventCode(EC_DVD_TITLE_CHANGE), title);
        TellTime(time);
    }
    void TellTime(DvdHmsfTimecode time)
    {
        // One byte each for hours, minutes, seconds and frames, from the lowest up: 30 seconds
        // become 0x001E0000. The stored location is left alone, so a menu can tell a time of its
        // own.
        const uint32_t packed = time.hours | time.minutes << 8 | time.seconds << 16 | uint32_t(time.frames) << 24;
        NotifyEvent(GraphEventCode(EC_DVD_CURRENT_HMSF_TIME), packed, kDvdTimecode25Fps);
    }

    // IDvdControl2
    HRESULT SetDVDDirectory(const QString& path) override
    {
        // The file must lie directly in the given path. The fixture puts it in the folder VIDEO_TS
        // below the disc, so the window has to pass that folder on, not the one above it.
        if (refuseFolder || !QDir(path).exists("VIDEO_TS.IFO"))
            return E_FAIL;
        // Set only once a folder is accepted, so a navigator that refused its disc is not taken
        // for an open one.
        latest = this;
        folder = path;
        return S_OK;
    }
    HRESULT SetOption(DvdOption option, bool on) override
    {
        Note(QString("option %1 %2").arg(int(option)).arg(on));
        return S_OK;
    }
    // This and the other calls that move the playback only note what was asked for. The place
    // stays as it was until a test calls PlayAt, which is why the tests call it after a skip.
    HRESULT PlayForwards(double speed, uint32_t) override
    {
        Note(QString("forwards %1").arg(speed));
        return S_OK;
    }
    HRESULT PlayBackwards(double speed, uint32_t) override
    {
        Note(QString("backwards %1").arg(speed));
        return S_OK;
    }
    HRESULT Pause(bool on) override
    {
        Note(QString("pause %1").arg(on));
        return S_OK;
    }
    HRESULT PlayTitle(int32_t title, uint32_t) override
    {
        Note(QString("title %1").arg(title));
        return S_OK;
    }
    HRESULT PlayChapterInTitle(int32_t title, int32_t chapter, uint32_t) override
    {
        // A different entry from "title 1" alone: Called compares whole texts, so a test can tell
        // whether the chapter was asked for as well.
        Note(QString("title %1 chapter %2").arg(title).arg(chapter));
        return S_OK;
    }
    HRESULT PlayChapter(int32_t chapter, uint32_t) override
    {
        Note(QString("chapter %1").arg(chapter));
        return S_OK;
    }
    HRESULT PlayPrevChapter(uint32_t) override
    {
        Note("previous chapter");
        return S_OK;
    }
    HRESULT PlayNextChapter(uint32_t) override
    {
        Note("next chapter");
        return S_OK;
    }
    HRESULT PlayAtTime(DvdHmsfTimecode time, uint32_t) override
    {
        // The frames are left out of the note, so a test can't tell two times in the same second
        // apart.
        Note(QString("at %1:%2:%3").arg(time.hours).arg(time.minutes).arg(time.seconds));
        return S_OK;
    }
    HRESULT ShowMenu(DvdMenuId menu, uint32_t) override
    {
        Note(QString("menu %1").arg(int(menu)));
        return S_OK;
    }
    HRESULT ReturnFromSubmenu(uint32_t) override
    {
        Note("back");
        return S_OK;
    }
    HRESULT Resume(uint32_t) override
    {
        Note("resume");
        return S_OK;
    }
    HRESULT SelectRelativeButton(DvdRelativeButton direction) override
    {
        Note(QString("button %1").arg(int(direction)));
        return S_OK;
    }
    HRESULT ActivateButton() override
    {
        Note("activate");
        return S_OK;
    }
    HRESULT SelectAtPosition(QPoint) override { return S_OK; }
    HRESULT ActivateAtPosition(QPoint) override { return S_FALSE; }
    HRESULT SelectAudioStream(int32_t stream, uint32_t) override
    {
        Note(QString("audio %1").arg(stream));
        // The choice is kept, unlike the playing position, because a step to the next stream
        // starts from the current one.
        audio.current = stream;
        return S_OK;
    }
    HRESULT SelectSubpictureStream(int32_t stream, uint32_t) override
    {
        Note(QString("subpicture %1").arg(stream));
        // Leaves the disabled flag as it is. A stream that is selected but not switched on stays
        // hidden, and the test of the stream items would notice.
        subpictures.current = stream;
        return S_OK;
    }
    HRESULT SetSubpictureState(bool on, uint32_t) override
    {
        Note(QString("subpictures %1").arg(on ? "on" : "off"));
        subpictures.disabled = !on;
        return S_OK;
    }
    HRESULT SelectAngle(int32_t angle, uint32_t) override
    {
        Note(QString("angle %1").arg(angle));
        return S_OK;
    }
    HRESULT SelectDefaultMenuLanguage(const QString& language) override
    {
        Note("menu language " + language);
        return S_OK;
    }
    HRESULT SelectDefaultAudioLanguage(const QString& language, DvdAudioLanguageExtension) override
    {
        Note("audio language " + language);
        return S_OK;
    }
    HRESULT SelectDefaultSubpictureLanguage(const QString& language, DvdSubpictureLanguageExtension) override
    {
        Note("subpicture language " + language);
        return S_OK;
    }
    HRESULT SetState(IDvdState& state, uint32_t) override
    {
        Note(QString("state %1").arg(state.GetDiscID()));
        return S_OK;
    }

    // IDvdInfo2
    QString GetDVDDirectory() override { return folder; }
    Result<uint64_t> GetDiscID() override { return kDiscId; }
    Result<DvdVolumeInfo> GetDVDVolumeInfo() override { return DvdVolumeInfo{.titles = 2}; }
    Result<int32_t> GetNumberOfChapters(int32_t title) override
    {
        // Both titles have three chapters; another number fails, as it would on a disc without
        // that title.
        return title == 1 || title == 2 ? Result<int32_t>(3) : Failure{E_INVALIDARG};
    }
    Result<DvdDomain> GetCurrentDomain() override { return domain; }
    Result<DvdPlaybackLocation> GetCurrentLocation() override { return location; }
    Result<DvdTitleTime> GetTotalTitleTime() override
    {
        // A length exists only inside a title, where it is one minute. In a menu the call fails,
        // and the seek bars are then expected to have an end of 0.
        if (domain != DvdDomain::Title)
            return Failure{VFW_E_DVD_INVALIDDOMAIN};
        return DvdTitleTime{{0, 1, 0, 0}, kDvdTimecode25Fps};
    }
    Result<uint32_t> GetCurrentUOPS() override { return forbidden; }
    Result<DvdButtons> GetCurrentButton() override { return DvdButtons{2, 1}; }
    Result<DvdStreamChoice> GetCurrentAudio() override { return audio; }
    Result<DvdStreamChoice> GetCurrentSubpicture() override { return subpictures; }
    Result<DvdStreamChoice> GetCurrentAngle() override { return DvdStreamChoice{1, 1}; }
    Result<QString> GetAudioLanguage(int32_t stream) override
    {
        return stream == 0 ? QString("en") : stream == 1 ? QString("fr") : Result<QString>(Failure{E_INVALIDARG});
    }
    Result<DvdAudioAttributes> GetAudioAttributes(int32_t stream) override
    {
        DvdAudioAttributes attributes;
        attributes.format = DvdAudioFormat::Ac3;
        attributes.channels = stream == 0 ? 2 : 1;
        // A coded stream need not state its bit depth.
        attributes.bitsPerSample = stream == 0 ? 16 : 0;
        // Past the second stream the language lookup fails, and the attributes then carry an empty
        // language.
        attributes.language = GetAudioLanguage(stream).ValueOr({});
        return attributes;
    }
    Result<QString> GetSubpictureLanguage(int32_t stream) override
    {
        // Answers for a second stream although the disc starts with one. A test raises the count
        // to 2 later and then needs this name.
        return stream == 0 ? QString("de") : stream == 1 ? QString("fr") : Result<QString>(Failure{E_INVALIDARG});
    }
    Result<DvdSubpictureAttributes> GetSubpictureAttributes(int32_t) override
    {
        return DvdSubpictureAttributes{"de", 9};
    }
    QString GetDefaultAudioLanguage() override { return "en"; }
    QString GetDefaultSubpictureLanguage() override { return "de"; }
    Result<DvdVideoAttributes> GetCurrentVideoAttributes() override { return DvdVideoAttributes{}; }
    Result<ComPtr<IDvdState>> GetState() override { return Failure{E_NOTIMPL}; }
    DvdReadFailures GetReadFailures() override { return failures; }

private:
    PicturePin m_picture{*this};
};

// Gives each test a window with a fake navigator registered as the disc filter, an empty scratch
// disc and a socket for command lines. Tests open the disc as a second start of the program would,
// by a message over that socket, then play the disc's part through the navigator and watch the
// window. The window learns of events only while the event loop runs, so a change has to be waited
// for with Pump or Settle before it is checked.
class DiscWindow : public testing::Test {
protected:
    DiscWindow()
    {
        RegisterStockFilters();
        SystemFilterMapper().RegisterFilter(
            {.clsid = CLSID_DVDNavigator, .name = "Test Navigator", .merit = MERIT_NORMAL, .factory = [] {
                 return MakeObject<FakeNavigator>();
             }});
        // Both statics outlive a test; a pointer left from the one before would make OpenDisc
        // believe that the disc is already open.
        FakeNavigator::latest = nullptr;
        FakeNavigator::refuseFolder = false;
        disc = ScratchPath("disc");
        QDir(disc).removeRecursively();
        QDir().mkpath(disc + "/VIDEO_TS");
        QFile ifo(disc + "/VIDEO_TS/VIDEO_TS.IFO");
        // Opening the file for writing creates it. It stays empty, since the fake navigator asks
        // only whether it exists.
        ifo.open(QIODevice::WriteOnly);
        product.emplace();
        frame.emplace();
        frame->show();
        const QString socket = ScratchPath("disc-player.sock");
        // A socket file left behind by a run that ended badly would keep the server from listening
        // on that path.
        QLocalServer::removeServer(socket);
        EXPECT_TRUE(handovers.Listen(socket));
        frame->ConnectHandovers(handovers);
        if (CPlayerPlaylistBar* bar = frame->PlaylistBar())
            bar->EmptyNow();
    }
    ~DiscWindow() override
    {
        // The window goes first, while the product's settings still exist, and the navigator is
        // unregistered once no window can ask for it.
        frame.reset();
        product.reset();
        SystemFilterMapper().UnregisterFilter(CLSID_LegacyAmFilterCategory, CLSID_DVDNavigator);
    }

    // Runs the event loop for twenty short passes. It serves where there is no single condition to
    // wait for, or where a test checks that something did not happen.
    void Settle()
    {
        for (int i = 0; i < 20; ++i)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    HandoverOutcome HandOver(const QStringList& words)
    {
        // The sender waits for an answer that the window gives on this thread, so it must run on
        // another one while this thread keeps handling events. Sent from here, the message would
        // wait for itself. The references captured stay valid because the function returns only
        // after the sender is done.
        auto sent = std::async(std::launch::async, [&] {
            return SendHandoverMessage(kCommandLineCopyDataId, PackCommandLine(words), handovers.SocketPath());
        });
        while (sent.wait_for(5ms) != std::future_status::ready)
            QApplication::processEvents();
        return sent.get();
    }
    /// Opens the test's disc from the command line and waits for it to load.
    FakeNavigator& OpenDisc(const QStringList& more = {})
    {
        // A test that opens a second disc sets latest back to null after closing the first.
        // Otherwise the wait below could end on the old pointer.
        EXPECT_EQ(HandOver(QStringList{"/dvd", disc} + more), HandoverOutcome::Delivered);
        EXPECT_TRUE(Pump([&] { return frame->IsLoaded() && FakeNavigator::latest; }));
        return *FakeNavigator::latest;
    }
    /// The items of the Navigate submenu, as it shows when opened.
    QList<QAction*> SubmenuItems(const UiString& title)
    {
        for (QAction* top : frame->menuBar()->actions()) {
            QMenu* navigate = top->menu();
            if (!navigate || top->text() != Tr(kNavigateMenuText))
                continue;
            // The window brings its menus up to date when they are about to show. Sending the
            // signal does that without opening a menu, which would need a user to close it.
            Q_EMIT navigate->aboutToShow();
            for (QAction* item : navigate->actions())
                if (item->menu() && item->text() == Tr(title)) {
                    QList<QAction*> items;
                    // Separators are skipped, so the texts can be compared as one plain list. When
                    // no submenu has the title the list is empty, and the comparison fails rather
                    // than the test crashing.
                    for (QAction* entry : item->menu()->actions())
                        if (!entry->isSeparator())
                            items << entry;
                    return items;
                }
        }
        return {};
    }
    /// Their texts, each checked one marked.
    QStringList SubmenuTexts(const UiString& title)
    {
        QStringList texts;
        for (const QAction* entry : SubmenuItems(title))
            texts << entry->text() + (entry->isChecked() ? " *" : "");
        return texts;
    }
    QStringList BoldItems(const UiString& title)
    {
        QStringList texts;
        for (const QAction* entry : SubmenuItems(title))
            if (entry->font().bold())
                texts << entry->text();
        return texts;
    }

    QString disc;
    // Members are destroyed in reverse order, so the application, declared before the product and
    // the frame, outlives both. Widgets need it until they are gone.
    WindowApplication window;
    HandoverServer handovers;
    std::optional<CProductContext> product;
    std::optional<CMainFrame> frame;
};

} // namespace

TEST_F(DiscWindow, OpensADiscFromTheCommandLineAndActsOnItsMenusByItsKeys)
{
    FakeNavigator& navigator = OpenDisc();
    EXPECT_EQ(g_playbackMode.load(), PlaybackMode::Dvd);
    EXPECT_TRUE(navigator.Called("option 1 1")) << "time-code events";
    EXPECT_TRUE(navigator.Called("option 0 0")) << "no reset on stop";
    CommandRouter& commands = frame->Commands();

    navigator.EnterDomain(DvdDomain::VideoManagerMenu);
    // The domain event is handled in the event loop, so the test waits until its effect on a
    // command can be seen; only then do the checks below speak of the menu.
    ASSERT_TRUE(Pump([&] { return !commands.StateOf(Command::SkipForward).IsEnabled(); }));
    // In a menu the keys move between its buttons; play and pause are the menu's own.
    EXPECT_FALSE(commands.StateOf(Command::PlayPause).IsEnabled());
    EXPECT_TRUE(commands.Send(Command::DvdMenuDown));
    EXPECT_TRUE(commands.Send(Command::DvdMenuRight));
    EXPECT_TRUE(commands.Send(Command::DvdMenuActivate));
    EXPECT_TRUE(navigator.Called("button 2"));
    EXPECT_TRUE(navigator.Called("button 4"));
    EXPECT_TRUE(navigator.Called("activate"));

    // A menu that the disc forbids where it plays is disabled.
    navigator.forbidden = kDvdUopShowTitleMenu;
    // No event announced the change and the loop has not run since, so the state must come from
    // asking the navigator at this moment.
    EXPECT_FALSE(commands.StateOf(Command::DvdTitleMenu).IsEnabled());
    EXPECT_TRUE(commands.Send(Command::DvdRootMenu));
    EXPECT_TRUE(navigator.Called(QString("menu %1").arg(int(DvdMenuId::Root))));
}

TEST_F(DiscWindow, FollowsTheTitleInTheStatusAndSeekBarsAndMovesBetweenChaptersAndTitles)
{
    FakeNavigator& navigator = OpenDisc();
    navigator.PlayAt(1, 3, {0, 0, 30, 0});
    ASSERT_TRUE(Pump([&] { return frame->GetStatusBarText().contains(Tr(kDiscPlaceText).arg(1).arg(3)); }))
        << frame->GetStatusBarText().toStdString();
    CPlayerSeekBar& seekBar = frame->SkinParts().SeekBar();
    // The end is the minute that the navigator gives as the title's length, and the position is
    // the 30 seconds that PlayAt told.
    EXPECT_EQ(seekBar.GetRange().second, 60 * kUnitsPerSecond);
    EXPECT_EQ(seekBar.GetPosReal(), 30 * kUnitsPerSecond);
    // So does the seek bar of the on-screen display.
    EXPECT_EQ(frame->Osd().GetRange(), std::pair(REFERENCE_TIME(0), 60 * kUnitsPerSecond));
    EXPECT_EQ(frame->Osd().GetPosition(), 30 * kUnitsPerSecond);

    // A menu tells its own time and has nothing to seek in; the remembered place stays the title's.
    navigator.EnterDomain(DvdDomain::VideoManagerMenu);
    // Only the time event is sent. The bars must show these 2 seconds, while the remembered
    // position checked below must still say 30.
    navigator.TellTime({0, 0, 2, 0});
    ASSERT_TRUE(Pump([&] { return !seekBar.IsSeekEnabled(); }));
    EXPECT_EQ(seekBar.GetRange().second, 0);
    EXPECT_EQ(seekBar.GetPosReal(), 2 * kUnitsPerSecond);
    EXPECT_EQ(frame->Osd().GetRange().second, 0);
    EXPECT_EQ(frame->Osd().GetPosition(), 2 * kUnitsPerSecond);
    EXPECT_TRUE(frame->GetStatusBarText().endsWith(Tr(kDiscInMenuText))) << frame->GetStatusBarText().toStdString();
    ASSERT_NE(CurrentSettings().CurrentDvdPosition(), nullptr);
    EXPECT_EQ(CurrentSettings().CurrentDvdPosition()->Timecode.seconds, 30);
    navigator.PlayAt(1, 3, {0, 0, 30, 0});
    ASSERT_TRUE(Pump([&] { return seekBar.IsSeekEnabled(); }));

    CommandRouter& commands = frame->Commands();
    // From the last chapter of a title that is not the last, next goes to the next title's first chapter.
    EXPECT_TRUE(commands.Send(Command::SkipForward));
    EXPECT_TRUE(navigator.Called("title 2 chapter 1"));
    navigator.PlayAt(2, 1, {0, 0, 0, 0});
    Settle();
    // From the first chapter of a title after the first, previous goes to the last chapter of the title before.
    EXPECT_TRUE(commands.Send(Command::SkipBack));
    EXPECT_TRUE(navigator.Called("title 1 chapter 3"));
    // Chapter 2 has a neighbour on both sides, so here the navigator's own step is used and no
    // title is named.
    navigator.PlayAt(2, 2, {0, 0, 5, 0});
    Settle();
    EXPECT_TRUE(commands.Send(Command::SkipForward));
    EXPECT_TRUE(navigator.Called("next chapter"));

    // Jump To lists the titles, then the current title's chapters; its items play them.
    EXPECT_EQ(SubmenuTexts(kJumpToMenuText).join(", ").toStdString(),
              "Title 1, Title 2 *, Chapter 1, Chapter 2 *, Chapter 3");
    // The items are numbered from 2400 through the whole list: 2400 and 2401 are the titles, 2402
    // to 2404 the chapters. So 2404 is chapter 3 of the current title, played without naming the
    // title.
    EXPECT_TRUE(commands.Send(Command(2400)));
    EXPECT_TRUE(navigator.Called("title 1 chapter 1"));
    EXPECT_TRUE(commands.Send(Command(2404)));
    EXPECT_TRUE(navigator.Called("chapter 3"));

    // A seek in the title plays at that time.
    frame->SeekTo(45 * kUnitsPerSecond);
    EXPECT_TRUE(navigator.Called("at 0:0:45"));

    // A disc menu ends backwards play: the next step up from the title plays forwards at twice the speed.
    EXPECT_TRUE(commands.Send(Command::DecreaseRate));
    EXPECT_TRUE(navigator.Called("backwards 2"));
    EXPECT_TRUE(commands.Send(Command::DvdRootMenu));
    // Back in the title the rate must count from normal again: one step up gives 2. Had the
    // backwards rate been kept, the step would start from there.
    navigator.PlayAt(1, 1, {0, 0, 1, 0});
    Settle();
    EXPECT_TRUE(commands.Send(Command::IncreaseRate));
    EXPECT_TRUE(navigator.Called("forwards 2"));
    // So does a menu that the disc goes to by itself, from fast play.
    EXPECT_TRUE(commands.Send(Command::IncreaseRate));
    EXPECT_TRUE(navigator.Called("forwards 4"));
    navigator.EnterDomain(DvdDomain::VideoManagerMenu);
    Settle();
    navigator.PlayAt(1, 1, {0, 0, 1, 0});
    Settle();
    // "forwards 2" was noted earlier in this test; without clearing the list the next check would
    // pass on that old entry.
    navigator.calls.clear();
    EXPECT_TRUE(commands.Send(Command::IncreaseRate));
    EXPECT_TRUE(navigator.Called("forwards 2"));

    // A chapter skipped to plays at normal speed, from which the rate steps again.
    navigator.PlayAt(1, 1, {0, 0, 2, 0});
    Settle();
    navigator.calls.clear();
    EXPECT_TRUE(commands.Send(Command::SkipForward));
    // The order is what counts: normal speed has to be asked for before the skip. If "forwards 1"
    // was not noted at all, find returns the end, which is not less than another place, and the
    // check fails as well.
    const auto normal = std::ranges::find(navigator.calls, "forwards 1");
    EXPECT_LT(normal, std::ranges::find(navigator.calls, "next chapter"))
        << QStringList(navigator.calls.begin(), navigator.calls.end()).join(", ").toStdString();
    navigator.calls.clear();
    EXPECT_TRUE(commands.Send(Command::IncreaseRate));
    EXPECT_TRUE(navigator.Called("forwards 2"));
}

TEST_F(DiscWindow, ListsAndStepsThroughTheDiscsAudioAndSubtitleStreams)
{
    FakeNavigator& navigator = OpenDisc();
    navigator.PlayAt(1, 1, {0, 0, 1, 0});
    ASSERT_TRUE(Pump([&] { return frame->GetStatusBarText().contains(Tr(kDiscPlaceText).arg(1).arg(1)); }));
    // The second stream reports a bit depth of 0, so its text has no bits at all, and its single
    // channel is written without the plural.
    EXPECT_EQ(SubmenuTexts(kAudioLanguageMenuText).join(", ").toStdString(),
              "English, AC3 48000Hz 16bits 2 channels *, French, AC3 48000Hz 1 channel");
    EXPECT_EQ(SubmenuTexts(kSubtitleLanguageMenuText).join(", ").toStdString(), "Enabled, German (Forced) *");

    // The languages that the settings prefer stand out.
    EXPECT_EQ(BoldItems(kAudioLanguageMenuText).join(", ").toStdString(), "English, AC3 48000Hz 16bits 2 channels");
    EXPECT_EQ(BoldItems(kSubtitleLanguageMenuText).join(", ").toStdString(), "German (Forced)");

    CommandRouter& commands = frame->Commands();
    // The audio items count from 2500, so 2501 is stream 1, the second one.
    EXPECT_TRUE(commands.Send(Command(2501)));
    EXPECT_TRUE(navigator.Called("audio 1"));
    // Each step says on the on-screen display what it chose, as the steps through a file's streams do.
    const CVideoOSD& osd = frame->Osd();
    ASSERT_TRUE(osd.IsStarted());
    const auto noted = [&](const std::string& text) {
        return osd.MessagePos() == OsdMessagePos::TopLeft && osd.MessageText().toStdString() == text;
    };
    // From stream 1 of two the step wraps round to stream 0. For audio there is no "off" in
    // between, unlike the subtitles further down.
    EXPECT_TRUE(commands.Send(Command::NextDvdAudio));
    EXPECT_EQ(navigator.audio.current, 0);
    EXPECT_TRUE(noted("Audio : English - AC3")) << osd.MessageText().toStdString();
    // The enabled item switches the display over; a stream's item shows it.
    EXPECT_TRUE(commands.Send(Command(2600)));
    EXPECT_FALSE(navigator.subpictures.disabled);
    EXPECT_TRUE(commands.Send(Command::ToggleDvdSubtitles));
    EXPECT_TRUE(navigator.subpictures.disabled);
    // The display was switched off just above, so choosing a stream has to switch it on again as
    // well as select it.
    EXPECT_TRUE(commands.Send(Command(2601)));
    EXPECT_TRUE(navigator.Called("subpicture 0"));
    EXPECT_FALSE(navigator.subpictures.disabled);

    // With a second stream, the steps go from the first to the second, then off.
    navigator.subpictures.count = 2;
    EXPECT_TRUE(commands.Send(Command::NextDvdSubtitle));
    EXPECT_EQ(navigator.subpictures.current, 1);
    EXPECT_TRUE(noted("Subtitle : French")) << osd.MessageText().toStdString();
    // Past the last stream the step turns the display off instead of going back to the first.
    EXPECT_TRUE(commands.Send(Command::NextDvdSubtitle));
    EXPECT_TRUE(navigator.subpictures.disabled);
    EXPECT_TRUE(noted("Subtitle : off")) << osd.MessageText().toStdString();
}

TEST_F(DiscWindow, ResumesARememberedDiscOnlyWhenAskedAndTheCommandLinesTitleFirst)
{
    AppSettings& settings = CurrentSettings();
    settings.DvdPositions[0] = DvdPosition{.DiscId = kDiscId, .Title = 2, .Timecode = {0, 0, 40, 0}};
    // The same stored position is there on both passes. It has to be ignored while the setting is
    // off and used, title first and then the time, once it is on.
    for (const bool remember : {false, true}) {
        settings.RememberDVDPos = remember;
        FakeNavigator& navigator = OpenDisc();
        // Loading alone does not resume. The disc has to enter its first domain, so the test sends
        // that event before it looks at the calls.
        navigator.EnterDomain(DvdDomain::FirstPlay);
        Settle();
        EXPECT_EQ(navigator.Called("title 2"), remember);
        EXPECT_EQ(navigator.Called("at 0:0:40"), remember);
        frame->CloseMedia();
        ASSERT_TRUE(Pump([&] { return frame->GetLoadState() == LoadState::Closed; }));
        // The closed disc's navigator must not satisfy the next OpenDisc, which waits for this
        // pointer to be set.
        FakeNavigator::latest = nullptr;
    }
    // A disc whose first program passes unseen starts in its menu: that is its start then.
    FakeNavigator& menuFirst = OpenDisc();
    menuFirst.EnterDomain(DvdDomain::VideoManagerMenu);
    Settle();
    EXPECT_TRUE(menuFirst.Called("title 2"));
    frame->CloseMedia();
    ASSERT_TRUE(Pump([&] { return frame->GetLoadState() == LoadState::Closed; }));
    FakeNavigator::latest = nullptr;

    // "1#2" means title 1, chapter 2. The stored position names title 2 and the setting is still
    // on, so the last check shows that the command line wins.
    FakeNavigator& navigator = OpenDisc({"/dvdpos", "1#2"});
    navigator.EnterDomain(DvdDomain::FirstPlay);
    Settle();
    EXPECT_TRUE(navigator.Called("title 1"));
    EXPECT_TRUE(navigator.Called("title 1 chapter 2"));
    EXPECT_FALSE(navigator.Called("title 2"));
    settings.RememberDVDPos = false;
    settings.DvdPositions = {};
}

TEST_F(DiscWindow, SaysWhyADiscDidNotOpenOrStoppedAsTheClosedStateMessage)
{
    // Set before the handover, as the navigator is made and asked for its folder while the disc
    // opens.
    FakeNavigator::refuseFolder = true;
    ASSERT_EQ(HandOver({"/dvd", disc}), HandoverOutcome::Delivered);
    EXPECT_TRUE(Pump([&] { return frame->ClosedStateMessage() == Tr(kDvdNotFoundText); }))
        << frame->ClosedStateMessage().toStdString();

    FakeNavigator::refuseFolder = false;
    FakeNavigator& navigator = OpenDisc();
    // What the disc could not read is told, and it plays on.
    navigator.failures = {{"VTS_01_1.VOB: the sectors 1024 to 1279 cannot be read"}, 1};
    // A warning only changes the status text and leaves the disc loaded; the error sent further
    // down closes it, and its text becomes the message of the closed window.
    navigator.NotifyEvent(GraphEventCode(EC_DVD_WARNING), int64_t(DvdWarning::Read));
    EXPECT_TRUE(Pump([&] { return frame->GetStatusBarText() == navigator.failures.latest.front(); }))
        << frame->GetStatusBarText().toStdString();
    EXPECT_TRUE(frame->IsLoaded());
    navigator.NotifyEvent(GraphEventCode(EC_DVD_ERROR), int64_t(DvdError::CopyProtectFail));
    EXPECT_TRUE(Pump([&] {
        return frame->GetLoadState() == LoadState::Closed && frame->ClosedStateMessage() == Tr(kDvdErrorTexts[0]);
    })) << frame->ClosedStateMessage().toStdString();
}

TEST_F(DiscWindow, GoesOnTellingReadFailuresPastThoseTheNavigatorKeeps)
{
    FakeNavigator& navigator = OpenDisc();
    // The number of texts that the list is cut to. The fake sets no bound itself, so the helper
    // below builds the shortened list.
    constexpr int kKept = 200;
    // Puts the disc at a total of that many failures, with the texts of the latest ones only. For
    // 201 the places run from max(201 - 200, 0) + 1 = 2 up to 201, so the list stays at 200 texts
    // while the total goes on.
    const auto failuresUpTo = [&](int last) {
        QStringList latest;
        for (int place = std::max(last - kKept, 0) + 1; place <= last; ++place)
            latest.append(QString("Sector %1 cannot be read.").arg(place));
        navigator.failures = {latest, last};
        navigator.NotifyEvent(GraphEventCode(EC_DVD_WARNING), int64_t(DvdWarning::Read));
    };
    // Waits for the exact status text, so a wrong count of further failures fails the check as
    // surely as a wrong sector.
    const auto told = [&](const QString& text) { return Pump([&] { return frame->GetStatusBarText() == text; }); };
    failuresUpTo(1);
    EXPECT_TRUE(told("Sector 1 cannot be read.")) << frame->GetStatusBarText().toStdString();
    // The latest first, and the count of the rest, whether the navigator still keeps them or not.
    failuresUpTo(kKept);
    // One failure was told before, so 199 are new: the latest in words and 198 as a count.
    EXPECT_TRUE(told("Sector 200 cannot be read. " + Tr(kDiscMoreFailuresText).arg(198)))
        << frame->GetStatusBarText().toStdString();
    // The list had 200 texts before and has 200 now. Only the total shows that one failure is new,
    // so a window that went by the length of the list would stay silent here.
    failuresUpTo(kKept + 1);
    EXPECT_TRUE(told("Sector 201 cannot be read.")) << frame->GetStatusBarText().toStdString();
    failuresUpTo(kKept + 1 + 250);
    // 451 less the 201 already told makes 250 new ones: one in words and 249 counted, although
    // only 200 texts are in the list.
    EXPECT_TRUE(told("Sector 451 cannot be read. " + Tr(kDiscMoreFailuresText).arg(249)))
        << frame->GetStatusBarText().toStdString();
}

namespace {

/// A microphone that the registry lists under the audio devices' category.
class FakeMicrophone final : public CBaseFilter {
public:
    FakeMicrophone() : CBaseFilter("5C1E2D3F-4A5B-4C6D-8E7F-9A0B1C2D3E4F"_guid) {}
    std::vector<CBasePin*> Pins() override { return {}; }
};

} // namespace

TEST_F(DiscWindow, OpensACaptureDeviceByItsCategoryAndOffersItToThePlaylist)
{
    // The test's device becomes what the category lists, so the result does not depend on the
    // sound hardware of the machine that runs the test.
    SetDeviceProvider(CLSID_AudioInputDeviceCategory, [] {
        return std::vector<FilterRegistration>{{.clsid = "5C1E2D3F-4A5B-4C6D-8E7F-9A0B1C2D3E4F"_guid,
                                                .name = "Test Microphone",
                                                .category = CLSID_AudioInputDeviceCategory,
                                                .instance = "test",
                                                .factory = [] { return MakeObject<FakeMicrophone>(); }}};
    });
    // Asked from the registry rather than written out, because the window finds a device by this
    // very name.
    const QString microphone = EnumCategory(CLSID_AudioInputDeviceCategory).front().DisplayName();
    // Given in the video's place, the microphone still opens as the audio device.
    auto request = std::make_unique<OpenDeviceData>();
    // The first place is for the video device and the second for the audio one. The microphone is
    // given in the first and has to end up in the second, as the checks of the session show.
    request->displayNames = {microphone, QString()};
    frame->OpenMedia(std::move(request));
    ASSERT_TRUE(Pump([&] { return frame->IsLoaded(); }));
    EXPECT_EQ(g_playbackMode.load(), PlaybackMode::Capture);
    EXPECT_TRUE(frame->windowTitle().startsWith("Live")) << frame->windowTitle().toStdString();
    ASSERT_TRUE(frame->Session());
    EXPECT_TRUE(frame->Session()->audioCapture);
    EXPECT_FALSE(frame->Session()->videoCapture);
    EXPECT_EQ(frame->Session()->deviceNames[1], microphone);

    auto unknown = std::make_unique<OpenDeviceData>();
    // A name that no registered device has. The open must fail with its own message, although a
    // device was open just before.
    unknown->displayNames = {"@device:none", QString()};
    frame->OpenMedia(std::move(unknown));
    EXPECT_TRUE(Pump([&] { return frame->ClosedStateMessage() == Tr(kNoCaptureFilterText); }))
        << frame->ClosedStateMessage().toStdString();
    RegisterAudioCaptureDevices();
}

TEST_F(DiscWindow, TheTopBarsOpenDiscPlaysTheFolderOfTheSettingsWhenItIsToBeUsed)
{
    AppSettings& settings = CurrentSettings();
    settings.DVDPath = disc;
    settings.UseDVDPath = true;
    ASSERT_TRUE(frame->Commands().Send(Command::TopbarOpenDisc));
    ASSERT_TRUE(Pump([&] { return frame->IsLoaded() && FakeNavigator::latest; }));
    // Only the beginning is compared, since the navigator is handed the folder with the disc's
    // files, which lies below the one in the settings.
    EXPECT_TRUE(FakeNavigator::latest->folder.startsWith(disc)) << FakeNavigator::latest->folder.toStdString();
    EXPECT_EQ(g_playbackMode.load(), PlaybackMode::Dvd);
    settings.UseDVDPath = false;
    settings.DVDPath.clear();
}

namespace {

/// The first file of each item of the playlist, in its order.
QStringList ListedFiles(PlaylistService& playlist)
{
    QStringList names;
    // An item without files gives an empty text instead of an access past the end, so a wrong
    // playlist shows up as a difference in the comparison.
    for (int row = 0; row < playlist.GetCount(); ++row)
        names << playlist.FindPos(row)->fileNames.value(0);
    return names;
}

} // namespace

TEST_F(DiscWindow, ABluRayFolderPlaysItsLongestPlaylistFromThePlaylist)
{
    const QString folder = ScratchPath("blu-ray");
    QDir().mkpath(folder + "/BDMV/PLAYLIST");
    QDir().mkpath(folder + "/BDMV/STREAM");
    // The first playlist has two clips and the larger length, so it must be chosen over the
    // second. The second one's clip, 00003, is not created and must not appear in the list.
    ScratchFile("blu-ray/BDMV/PLAYLIST/00000.mpls", BluRayPlaylist({"00001", "00002"}, 60));
    ScratchFile("blu-ray/BDMV/PLAYLIST/00001.mpls", BluRayPlaylist({"00003"}, 10));
    const QStringList clips{ScratchFile("blu-ray/BDMV/STREAM/00001.m2ts", {}),
                            ScratchFile("blu-ray/BDMV/STREAM/00002.m2ts", {})};
    frame->PlaylistBar()->EmptyNow();
    AppSettings& settings = CurrentSettings();
    settings.DVDPath = folder;
    settings.UseDVDPath = true;
    // The playlists are read beside the window, which opens the last clip from the playlist then.
    ASSERT_TRUE(frame->Commands().Send(Command::TopbarOpenDisc));
    PlaylistService& playlist = frame->PlaylistBar()->Service();
    const auto listed = [&] { return ListedFiles(playlist); };
    EXPECT_TRUE(Pump([&] { return listed() == clips; })) << listed().join(", ").toStdString();
    // Rows count from 0, so this is the second and last of the two clips.
    EXPECT_EQ(playlist.FindCurItem(), 1);
    // The clips are empty files and need not load. The test therefore waits for the attempt to
    // end, whichever way, and not for a loaded file.
    EXPECT_TRUE(Pump([&] { return frame->GetLoadState() != LoadState::Loading; }));
    EXPECT_NE(g_playbackMode.load(), PlaybackMode::Dvd);
    settings.UseDVDPath = false;
    settings.DVDPath.clear();
}

TEST(DiscOpening, AFileThatHoldsADiscsFolderOpensAsTheDiscWithWhatTheRequestCarried)
{
    OpenFileData request;
    request.title = "Disc";
    request.subtitleFiles = {"/x/disc.idx"};
    // Only the first file is the disc's image; the sound file beside it must not keep the request
    // from being recognised as a disc.
    request.files = {ImageWithFolder("disc.img", "VIDEO_TS"), "/x/dub.ac3"};
    DiscOpening opening = OpenDiscOfRequest(request);
    const auto* disc = dynamic_cast<const OpenDVDData*>(opening.request.get());
    ASSERT_TRUE(disc);
    EXPECT_EQ(disc->path, request.files.first());
    EXPECT_EQ(disc->title, "Disc");
    EXPECT_EQ(disc->subtitleFiles, request.subtitleFiles);
    EXPECT_FALSE(disc->state);
    // A result can carry a disc request or a list of tracks. An image with a video disc's folder
    // gives the request and leaves the tracks empty.
    EXPECT_TRUE(opening.tracks.isEmpty());

    // Three names that give no disc: an image with another folder, a file that isn't there and a
    // network address. An empty result means that the request is not replaced.
    for (const QString& other :
         {ImageWithFolder("other.img", "OTHER"), ScratchPath("missing.img"), QString("http://x/disc.img")}) {
        request.files = {other};
        EXPECT_FALSE(OpenDiscOfRequest(request).request) << other.toStdString();
    }
    request.files.clear();
    EXPECT_FALSE(OpenDiscOfRequest(request).request);
}

TEST(DiscOpening, ADiscsFileStandsForItsFolderAndAnImageForItself)
{
    // The folder's name has a blank and an apostrophe, so the path must come through without being
    // cut or quoted.
    const QString folder = ScratchPath("disc's file/VIDEO_TS");
    QDir().mkpath(folder);
    QFile ifo(folder + "/VIDEO_TS.IFO");
    ASSERT_TRUE(ifo.open(QIODevice::WriteOnly));
    ifo.write(QByteArray(4096, '\0'));
    ifo.close();
    OpenDVDData request;
    request.title = "Disc";
    request.path = folder + "/VIDEO_TS.IFO";
    const DiscOpening opening = OpenDiscOfRequest(request);
    const auto* disc = dynamic_cast<const OpenDVDData*>(opening.request.get());
    ASSERT_TRUE(disc);
    // The file's name is dropped and the slash stays, so the path is that of the folder itself.
    EXPECT_EQ(disc->path, folder + "/");
    EXPECT_EQ(disc->title, "Disc");
    // These paths already name the image or the folder, or nothing at all, so no replacement comes
    // back, with or without the slash at the end.
    for (const QString& itself : {ImageWithFolder("disc.img", "VIDEO_TS"), folder, folder + "/", QString()}) {
        request.path = itself;
        EXPECT_FALSE(OpenDiscOfRequest(request).request) << itself.toStdString();
    }
}

namespace {

/// A sheet of three tracks over one .bin of silence: audio, data, audio.
QString AudioCdImage(const QString& name)
{
    const QString folder = ScratchPath(name);
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    QFile bin(folder + "/disc.bin");
    EXPECT_TRUE(bin.open(QIODevice::WriteOnly));
    // A CD holds 75 sectors of 2352 bytes in a second, so six seconds are 1'058'400 bytes. The
    // sheet starts its tracks at 0, 2 and 4 seconds, which gives each of them two seconds.
    bin.write(QByteArray(2352 * 75 * 6, '\0'));
    QFile cue(folder + "/disc.cue");
    EXPECT_TRUE(cue.open(QIODevice::WriteOnly));
    cue.write("FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n  TRACK 02 MODE1/2352\n"
              "    INDEX 01 00:02:00\n  TRACK 03 AUDIO\n    INDEX 01 00:04:00\n");
    // Both files are closed as the function returns, which writes out what is still buffered
    // before the caller opens the image.
    return cue.fileName();
}

} // namespace

TEST_F(DiscWindow, AnAudioCdsImageIsReadBesideTheWindowAndItsTracksTakeItsPlaceInThePlaylist)
{
    ASSERT_TRUE(frame->PlaylistBar());
    // A sheet whose track lies in a pipe that nothing writes: reading it waits, as a file on a hung mount does,
    // until the test lets it go.
    const QString sheet = ScratchFile("waiting cd/waiting.cue", AsBytes(std::string_view("FILE \"1.raw\" BINARY\n"
                                                                                         "  TRACK 01 AUDIO\n"
                                                                                         "    INDEX 01 00:00:00\n")));
    const QString pipe = QFileInfo(sheet).dir().filePath("1.raw");
    // mkfifo fails if the name exists, so a pipe left by an earlier run has to go first.
    QFile::remove(pipe);
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // Lets each reader of the pipe go, and leaves no pipe for a later one to wait at.
    const auto release = [pipe] {
        // Opened for both reading and writing, a pipe on Linux does not wait for the other end,
        // and a reader stuck in its own open can go on. The name is removed only afterwards, as
        // the open needs it; closing the descriptor then gives the reader the end of the file.
        const int writer = open(QFile::encodeName(pipe).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        QFile::remove(pipe);
        if (writer >= 0)
            close(writer);
    };
    // A read on the window's thread is let go after a while, so that the test ends, and fails.
    std::promise<void> answered;
    // Should the window's own thread be the one that waits at the pipe, nothing on that thread
    // could free it. This thread does so after 5 seconds, unless the promise is kept before.
    std::thread watchdog([&release, done = answered.get_future()] {
        if (done.wait_for(5s) == std::future_status::timeout)
            release();
    });
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(HandOver({sheet}), HandoverOutcome::Delivered);
    bool answers = false;
    // The timer can fire only if the window's event loop is running, so it shows whether the
    // window still answers while the sheet is being read.
    QTimer::singleShot(10, &*frame, [&] { answers = true; });
    // The limit of 10 seconds is longer than the watchdog's 5, so a blocked window is freed before
    // the wait gives up.
    EXPECT_TRUE(Pump([&] { return answers; }, 10s));
    const qint64 waited = clock.elapsed();
    // Kept before the join, or the join would last until the watchdog's time is up. The time was
    // taken earlier, so it does not include the join.
    answered.set_value();
    watchdog.join();
    EXPECT_LT(waited, 2000) << "the window waited for the image";
    // Only now may the reader in the background finish. The wait below lets that first opening end
    // before the next image is handed over.
    release();
    ASSERT_TRUE(Pump([&] { return frame->GetLoadState() != LoadState::Loading; }));

    // A readable image: its audio tracks replace its item, and the first one opens.
    frame->PlaylistBar()->EmptyNow();
    const QString cue = AudioCdImage("cd");
    ASSERT_EQ(HandOver({cue}), HandoverOutcome::Delivered);
    // Track 2 holds data and is left out, yet track 3 keeps its number from the sheet. The paths
    // lie below the sheet's own name, as if it were a folder.
    const QStringList tracks{cue + "/track01.cda", cue + "/track03.cda"};
    PlaylistService& playlist = frame->PlaylistBar()->Service();
    const auto listed = [&] { return ListedFiles(playlist); };
    EXPECT_TRUE(Pump([&] { return listed() == tracks; })) << listed().join(", ").toStdString();
    EXPECT_EQ(playlist.FindCurItem(), 0);
    ASSERT_TRUE(Pump([&] { return frame->IsLoaded(); })) << frame->ClosedStateMessage().toStdString();
    EXPECT_EQ(frame->CurrentFileName().toStdString(), tracks.first().toStdString());
}
