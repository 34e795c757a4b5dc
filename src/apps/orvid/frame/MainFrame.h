#pragma once

// The main window and media controller. Its operations are kept in one source file for each topic:
//   MainFrame.cpp            creation, layout of the parts, closing and destruction
//   MainFrameOpen.cpp        open requests, the graph thread's side of opening, opening files
//   MainFrameRender.cpp      rendering one file, chapters
//   MainFrameClose.cpp       closing media
//   MainFrameEvents.cpp      graph events and the step after an open
//   MainFrameSubtitles.cpp   the subtitle streams of the open media
//   MainFramePlacement.cpp   where the picture lies in the video area
//   MainFrameLayout.cpp      window sizing and the view commands
//   MainFrameHandover.cpp    later starts' command lines, and remote-control buttons
//   MainFrameHistory.cpp     remembered positions and recent files
//   MainFrameBars.cpp        the skinned parts and the tool bar's seek, volume and status
//   MainFrameSnapshot.cpp    saving the picture and thumbnail sheets
//   MainFrameNotices.cpp     the tray icon, the web server and the notices to a controlling program
//   MainFramePlaylist.cpp    the playlist and the right bar
//   MainFramePlayback.cpp    the playback commands
//   MainFrameTimers.cpp      timers and the status display
//   MainFrameMenus.cpp       the menus and stream selection
//   MainFrameInput.cpp       mouse and keys
//   MainFrameProduct.cpp     the product's channel and repeat modes
//   MainFrameDesktop.cpp     the screen saver, global media keys and power actions
//   MainFrameDisc.cpp        opening discs and capture devices, and the disc's commands (`DiscPlayback` keeps the
//                            disc's state)

#include "apps/orvid/dialogs/FileDropTarget.h"
#include "apps/orvid/frame/FullScreenControls.h"
#include "apps/orvid/frame/GraphThread.h"
#include "apps/orvid/frame/OpenMediaData.h"
#include "apps/orvid/frame/PlaybackState.h"
#include "content/SourceGraphParam.h"
#include "content/frames/Frame.h"
#include "engine/GraphBuilder2.h"
#include "platform/base/Sync.h"
#include "platform/desktop/ScreenModes.h"
#include "platform/graph/Dvd.h"
#include "platform/graph/GraphInterfaces.h"
#include "platform/graph/StreamConfig.h"
#include "platform/stock/video/MixerControl.h"
#include "platform/ui/CommandRouter.h"
#include "settings/CommandTable.h"
#include "subtitles/subpic/SubPicInterfaces.h"
#include "util/DSMChapterBag.h"

#include <QDockWidget>
#include <QEvent>
#include <QMainWindow>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <thread>

class AppCore;
class HandoverServer;
enum class HandoverAnswer;
enum class ControllerNotice : uint32_t;
class QMenu;
struct IAMStreamSelect;
struct IAudioSwitcherFilter;
struct UiString;
enum class BoostStep;
class CChildView;
class DeferredPane;
class CMainFrameSkin;
class CFrameWebPlayer;
class CWebServer;
class QSystemTrayIcon;
class ThumbnailSheet;
struct ThumbnailLayout;
struct ProductOptions;
class CPlayerPlaylistBar;
class CPlayerResyncBar;

/// The video's frame rate as its decoder gives it; 0 when not known.
double FrameRateOf(IGraphBuilder2& graph);
class GlobalMediaKeys;
class IdleInhibitor;
enum class PowerAction;
class FramePlaylistLink;
class mdrToolRightbar;
class CFullscreenWnd;
class QMimeData;
class CSourcePresenter;
class DiscPlayback;
class CPlayerShaderEditorBar;
class CVideoOSD;
class CLCDDisplay;
enum class OsdMessagePos;
class FrameCapture;
class CPlayerCaptureBar;
class CPlayerCaptureDialog;
class myToolRightClientCamera;
class mdrToolRightbarViewEffectPIP;
enum class CapturePreview;
struct IBasicAudio;
struct IBasicVideo;
struct IMediaControl;
struct IMediaEventEx;
struct IMediaSeeking;
struct IVideoFrameStep;
struct IVideoWindow;

enum class LoadState { Closed = 0, Loading = 1, Loaded = 2, Closing = 3 };

/// What is open: 0 nothing, 1 a file, 2 a disc, 3 a capture device. One process, one frame.
enum class PlaybackMode { None = 0, File = 1, Dvd = 2, Capture = 3 };
extern std::atomic<PlaybackMode> g_playbackMode;

/// Everything that belongs to one open graph. The graph thread builds it; an open that is abandoned keeps it alive
/// for as long as it runs.
struct MediaSession {
    ComPtr<IGraphBuilder2> graph;
    ComPtr<IMediaControl> control;
    ComPtr<IMediaEventEx> events;
    ComPtr<IMediaSeeking> seeking;
    ComPtr<IVideoWindow> videoWindow;
    ComPtr<IBasicVideo> basicVideo;
    /// The renderer that takes the source's own pictures, also when they go on to the mixer: snapshots and thumbnail
    /// sheets are made of what it holds, not of the mix.
    ComPtr<IBasicVideo> sourceImage;
    ComPtr<IBasicAudio> basicAudio;
    ComPtr<IVideoFrameStep> frameStep;
    ComPtr<CSourcePresenter> presenter;
    ComPtr<ISubPicAllocatorPresenter> subtitlePresenter;
    /// The VMR-9 mixer's colour controls, while a graph has one.
    ComPtr<IVMRMixerControl9> mixerControl;
    /// The presenter of the chosen renderer when it has the pane instead of the mixer.
    ComPtr<ISubPicAllocatorPresenter> videoPresenter;
    ComPtr<IDSMChapterBag> chapters;
    /// A disc's navigator, and the place to resume it at; null for other media.
    ComPtr<IDvdControl2> dvdControl;
    ComPtr<IDvdInfo2> dvdInfo;
    ComPtr<IDvdState> dvdResume;
    /// The capture devices that a device request opened, and their formats; null when absent.
    ComPtr<IBaseFilter> videoCapture;
    ComPtr<IBaseFilter> audioCapture;
    ComPtr<IAMStreamConfig> videoCaptureConfig;
    ComPtr<IAMStreamConfig> videoPreviewConfig;
    ComPtr<IAMStreamConfig> audioCaptureConfig;
    /// The display names of the open video and audio devices.
    std::array<QString, 2> deviceNames;
    /// What the open found, built on its own thread and taken by the window on the UI thread once the open is done,
    /// so that an open left to itself never writes into the window.
    QString file;
    /// The source starts again from its first frame each time its length has played, and never ends: a movie file.
    bool loops = false;
    std::vector<REFERENCE_TIME> keyFrames;
    PlaybackMode mode = PlaybackMode::None;
    bool xRay = false;
    /// What the render of each file left out, for the report of failed pins; empty when all of it plays.
    QStringList failedPins;
    /// The graph's picture goes to the mixer under this id; 0 when it has a window of its own.
    uintptr_t sessionSource = 0;
    /// While the chosen renderer's presenter has the pane, its pictures also go to the mixer under this id.
    std::atomic<uintptr_t> presenterFeed = 0;
    std::atomic<bool> abandoned = false;
    /// Events that a thumbnail sheet's frame steps took off the queue while waiting for theirs; the UI thread handles
    /// them before the queue's next ones.
    std::deque<GraphEvent> heldEvents;
    /// The graph, for another thread to abort while it is being built; it lives as long as the session.
    std::atomic<IGraphBuilder2*> building = nullptr;
    /// The network source that a stop is opening again on the graph thread, for a close to abort.
    std::mutex reloadMutex;
    ComPtr<IAMOpenProgress> reloading; ///< Under `reloadMutex`, as is the flag below.
    bool closing = false;
};

struct ContentDownload;

class CMainFrame : public QMainWindow {
    Q_OBJECT

public:
    CMainFrame();
    ~CMainFrame() override;

    CommandRouter& Commands() { return m_commands; }
    /// The caption, top bar, edges and the player's tool bar.
    CMainFrameSkin& SkinParts() const { return *m_skin; }
    /// The task panel's setting "Show/Hide Task bar": set, the task list is hidden and the right tool bar narrower.
    bool IsTaskBarHidden() const { return m_taskBarHidden; }

    // Opening and closing.

    /// Takes the request, and runs it on the graph thread or at once.
    void OpenMedia(std::unique_ptr<OpenMediaData> request);
    /// The subtitle files that share the media file's name, in its folder.
    static QStringList SubtitleFilesBeside(const QString& path);
    /// Opens files as one request, the first as the main file and the others dubbed over it, with the subtitle files
    /// given and, when subtitles are loaded by themselves, those beside the first.
    void OpenFiles(const QStringList& files, const QStringList& subtitles = {}, REFERENCE_TIME start = 0);
    void CloseMedia();

    LoadState GetLoadState() const { return m_iMediaLoadState; }
    /// -1 when nothing is loaded, else 0 stopped, 1 paused, 2 running.
    int GetMediaState() const;
    bool IsAudioOnly() const { return m_fAudioOnly; }
    /// Shown while nothing is open: "Ready", "Closed", or why the last open failed.
    QString ClosedStateMessage() const { return m_closedMessage; }
    /// The graph of the open media, or null.
    IGraphBuilder2* Graph() const;
    std::shared_ptr<MediaSession> Session() const;
    /// The size of the picture as shown, after the aspect-ratio settings; 0, 0 when unknown.
    QSize GetVideoSize() const;

    // Hand-over and history.

    /// Serves the command lines of later starts, and sends remote-control buttons through `Commands`.
    void ServeHandovers(AppCore& core);
    /// The start by /adminoption: the options sheet on the page of that number, then the window closes.
    void ShowOptionsPageAndClose(int pageId);
    /// Takes the command lines and the controller's commands that come to `server`: the one way that a command line
    /// reaches the window, whether from a later start or from the program itself.
    void ConnectHandovers(HandoverServer& server);
    /// Acts on a command line; it waits while media loads or closes. While a controller drives the player, a later
    /// start's are refused: the controller sends its own commands.
    HandoverAnswer OnHandover(const QStringList& words);
    /// Whether the process that sent a controller's command is the controller that the command line named.
    bool IsController(int64_t sender);

    // The desktop.

    /// Grabs the media keys for the whole desktop; how many were taken.
    int RegisterGlobalMediaKeys();
    /// A global media key: runs the commands bound to its application command. Ignored while another window is
    /// active, unless `UseGlobalMedia` is set. True when a command ran.
    bool OnHotKey(int id);
    /// Whether the screen saver is held off, as it is while media plays.
    bool IsIdleInhibited() const;

    /// Set at the end of the media, cleared by a playback command or a close.
    bool m_fEndOfStream = false;
    /// The ends that the open file reached, for the loop count.
    int m_endsPlayed = 0;
    bool m_fBuffering = false;
    bool m_fFrameSteppingActive = false;
    int m_nVolumeBeforeFrameStepping = 0;

    // Playback (MainFramePlayback.cpp, MainFrameTimers.cpp).

    bool IsLoaded() const { return m_iMediaLoadState == LoadState::Loaded; }
    MediaState PlayState() const;
    /// In 100 ns units: what the seek bar shows; 0 unless loaded.
    REFERENCE_TIME GetPosition() const;
    REFERENCE_TIME GetDuration() const;
    void SetMediaPosition(REFERENCE_TIME position);
    void SeekTo(REFERENCE_TIME position, bool toKeyFrame = false);
    void SetAudioDelay(REFERENCE_TIME delay);
    void SetBalance(int balance);
    /// Moves the tool bar's volume slider, and the volume with it.
    void SetToolBarVolume(int position);
    /// After every graph build.
    void ApplyVolumeAndBalance();
    /// Removes the filters, other than sources, that have outputs and none of them connected.
    static void RemoveDanglingFilters(IFilterGraph* graph);
    /// How long a status message stays: a short note on what a command did, and a notice of a lack or a failure.
    static constexpr int kStatusNoteMs = 3000;
    static constexpr int kStatusNoticeMs = 10000;
    void ShowStatusMessage(const QString& text, int milliseconds);
    QString GetStatusBarText() const;
    /// The user moves the seek bar's thumb; while dragging, the timers leave the thumb alone.
    void OnSeekBarMoved(REFERENCE_TIME position, bool toKeyFrame);

    // Menus and streams (MainFrameMenus.cpp).

    void SelectAudioTrack(int index);
    /// The index counts the named streams of the group (0 video, 1 audio, 2 subtitles).
    void SelectStreamInGroup(int index, uint32_t group);
    bool TrackPopupAtCursor(QMenu* popup);
    void SetSubtitleDelay(int milliseconds);
    /// A negative index switches the subtitles off or on.
    void SelectSubtitleIndex(int index);
    /// Controller notices 0x50000004 and 0x50000005.
    void NotifySubtitleList();
    void NotifyAudioTrackList();

    // Messages from other threads and programs (MainFrameMessages.cpp).

    /// Opens the path as a later start's argument, in line with the command lines that wait.
    void OnOpenPathMessage(const QString& path);
    void OnSpriteClipMessage();
    void OnLinkMessage(const QString& link);

    // Mouse and keys (MainFrameInput.cpp).

    /// Sends the commands bound to the mouse input; a button is translated only over the picture. `point` is in the
    /// window's coordinates. False when no binding took it.
    bool DispatchMouseCommand(MouseInput input, QPoint point);
    /// A button event over the picture, which the picture's own window forwards.
    void OnVideoMouse(QEvent::Type type, QPoint point, Qt::MouseButton button);

    // The product (MainFrameProduct.cpp).

    void ApplyAudioChannelMode();
    /// The tool bar's audio channel mode.
    ChannelMode AudioChannelMode() const;
    void SetAudioChannelMode(ChannelMode mode);
    /// What follows the end of a film.
    RepeatMode VideoRepeatMode() const { return m_videoRepeatMode; }
    /// Shows the mode on the tool bar and stores it.
    void SetVideoRepeatMode(RepeatMode mode);

    // Subtitles.

    CCritSec& SubtitleLock() { return m_csSubLock; }
    bool LoadSubtitle(const QString& path);
    void ApplySubtitleStyle(ISubStream* provider, bool applyDefaultStyle);
    void SelectSubtitleStream(bool applyDefaultStyle);
    /// `provider` null stands for any.
    void InvalidateSubtitle(ISubStream* provider, REFERENCE_TIME from);
    /// Puts `replacement` where `previous` is in the list, and selects the current index again.
    void ReplaceSubtitleProvider(ISubStream& previous, ISubStream& replacement);
    int SubtitleIndex() const { return m_iSubtitleSel; }
    std::vector<ComPtr<ISubStream>> SubtitleStreams() const;

    // The docking bars, whose places are remembered under "ToolBars\<title>".

    /// Docks or floats the bar as it was left, or else at the given side; shows it as it was, unless it always starts
    /// hidden. A bar without a title is left alone.
    void LoadControlBar(QDockWidget& bar, Qt::DockWidgetArea defaultArea, bool startsHidden = false);
    /// Stops at the first bar without a title.
    void SaveControlBars();
    /// Moves the bars that were left floating to where they were, inside the desktop.
    void RestoreFloatingBars();

    // Placement and the window.

    void PlaceVideoWindow(bool showStatus = false);
    /// The zoom entries' action: the picture is placed again in a window of the skin's size.
    void ApplyZoom();
    void FitWindowToSkinLayout();
    /// Minimises the window as the user asked, also from full screen.
    void Minimise();
    void PlaceOnMonitor(int monitor);
    void RefitWindowAfterClose();
    bool IsFullscreenWindowActive() const;
    CChildView& View() const { return *m_wndView; }
    /// The window that the pictures are shown in.
    QWidget& VideoWindow() const;

    // Snapshots and thumbnail sheets.

    /// Whether the open media has a picture.
    bool HasPicture() const;
    /// The picture on show, as a `BITMAPINFOHEADER` and 32-bit rows.
    Result<Bytes> GetCurrentImage() const;
    /// Writes the picture by the path's extension; says why when it cannot.
    bool SaveImage(const QString& path);
    /// The photo asked for, when no new picture of the preview is coming (it is paused, or there is none): the picture
    /// on screen is saved now, or the record pane says why it cannot be. False while the preview runs: its next
    /// picture is the photo then.
    bool TakePhotoNow();
    /// Pauses, steps through the file and writes the sheet; the position is restored afterwards.
    void SaveThumbnails(const QString& path);
    /// The file of the media loaded now; read it only while the media is loaded.
    QString LastOpenedFile() const { return m_lastFile; }
    /// The mixer has taken a picture of the film: for the playlist's position mark, or as the film's thumbnail (the
    /// first bright picture keeps a thumbnail only where the file has none yet).
    void OnSourceCaptured(const SourceCapture& capture);
    /// Shows the idle picture of the options, or the skin's, in the view.
    void ShowIdleImage();

    // The tray icon and the web server.

    CWebServer* StartWebServer(int port);
    void StopWebServer();
    void ShowTrayIcon(bool show);

    /// Called on the streaming thread with each mixed frame, for the recorder and the virtual camera's effects.
    std::function<void(ConstFrame)> processPreviewFrame;

    // The playlist.

    /// Appends the names to the playlist, each as an item when there are several, the last one added becoming current,
    /// and opens the current item.
    void OpenPlaylistFiles(const QStringList& files, const QStringList& subtitles = {}, REFERENCE_TIME start = 0);
    void OpenCurrentPlaylistItem(REFERENCE_TIME start = 0);
    /// The playlist shown in the right bar.
    CPlayerPlaylistBar* PlaylistBar() const;
    /// Made when first asked for, hidden until shown.
    CPlayerResyncBar& ResyncBar();
    mdrToolRightbar* RightBar() const { return m_rightBar; }
    /// The file of the open media, as it was handed over.
    const QString& CurrentFileName() const { return m_lastFile; }
    /// Files dropped onto the window go to the playlist as dropped on it; other links are appended to it. Subtitle
    /// files alone, dropped while media plays, are loaded for it and the last one is shown.
    bool OnDrop(const QMimeData& data);

    /// For a controller: what plays now, then its subtitle and audio tracks.
    void SendNowPlayingToController();
    /// For a controller: the first file of every file item of the playlist, and the current item's row.
    void SendPlaylistToController();

Q_SIGNALS:
    void LoadStateChanged(LoadState state);
    void ClosedStateMessageChanged(const QString& text);
    /// An open ended with the failure of its file, not with a close or a newer open. Emitted after the closed state's
    /// message has become `text`.
    void OpenFailed(const QString& text);
    /// 0 playing, 1 paused, 2 stopped, as a controller is told.
    void PlayStateNoticed(int state);
    void StatusChanged();
    /// A notice for the controlling program: its code and its text.
    void ControllerNoticed(ControllerNotice code, const QString& text);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    /// The keys of the command table reach the window before the child that has the keyboard, unless that child
    /// takes text.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    friend class CTextPassThruInputPin;

    // MainFrame.cpp
    void CreateParts();

    // MainFrameBars.cpp
    void CreateSkinParts();
    void UpdateBars();
    void ApplyToolBarVolume();
    void ReadFrameFlags();
    void AddCommands();
    void StartPreview();
    /// Ends the preview graph and the mixing session.
    void ClosePreview();
    void SetLoadState(LoadState state);
    void SetClosedStateMessage(const QString& text);
    /// A closed-state message from the string table, which comes again in a new interface language.
    void SetClosedStateMessage(const UiString& text);
    /// Makes `text` the closed-state message until the next close or open, also in place of what the close under way
    /// and the open that it ends say when they are done, however long they take. With something open and no close
    /// under way, it is a status message for `milliseconds`.
    void ShowNoteOnceClosed(const QString& text, int milliseconds);
    /// What a close or an ended open says when it is done: the note that waits for it, else `text`.
    void SetCloseMessage(const QString& text);
    void OnClose();
    QString TitleString() const;

    // MainFrameOpen.cpp
    bool DoOpenMedia(std::shared_ptr<OpenMediaData> request, const std::shared_ptr<MediaSession>& session);
    /// Builds the graph for the file step by step; why it failed, the abort text once the open is ended, or nothing.
    QString BuildOpenGraph(OpenMediaData& request, MediaSession& session, const QString& abortText);
    /// Loads the subtitle files that came with the request and shows the first stream when subtitles are on.
    void LoadRequestedSubtitles(const OpenMediaData& request, const MediaSession& session);
    /// Tells the window, later on the UI thread, why the open failed; an aborted open is no failure to report.
    void PostOpenFailure(const QString& file, const QString& failure, bool aborted);
    /// Gives the opened media to the window and waits for it off the UI thread; false when a close came first.
    bool HandOverOpenedMedia(const OpenMediaData& request, const std::shared_ptr<MediaSession>& session);
    /// Posts the pause, the play unless opened paused, and the resume position.
    void StartOpenedPlayback(const std::shared_ptr<MediaSession>& session, REFERENCE_TIME start);
    /// Stops and detaches what an open built after the window went on without it.
    void ReleaseAbandonedOpen(MediaSession& session);
    /// On the UI thread: the window takes what the open found.
    void TakeOpenedMedia(MediaSession& session);
    /// These give why they failed, or nothing.
    QString CreateGraphForRequest(const OpenMediaData& request, MediaSession& session);
    QString OpenFile(OpenFileData& request, MediaSession& session);

    // MainFrameDisc.cpp
    QString OpenDisc(OpenDVDData& request, MediaSession& session);
    QString OpenCapture(OpenDeviceData& request, MediaSession& session);
    /// The disc's side of the window, made with the window.
    void CreateDiscPlayback();
    void RegisterDiscCommands();
    /// Whether the command is to act on the disc: a disc is open and loaded.
    bool IsDiscLoaded() const;
    void OnFileOpenDvd();
    /// The disc of the settings' folder when it is to be used, else the one that the navigator finds.
    void OpenDiscFromSettings();
    /// A disc's folder, its image, or none for the navigator to find a drive.
    void OpenDiscFolder(const QString& path);
    /// A Blu-ray folder's longest playlist: its clips join the playlist, and the last of them opens.
    void PutClipsInPlaylist(const QStringList& clips);
    /// The optical drives that hold a disc to play, by the order of their items, as they were last read: each
    /// showing reads them again beside the window, and the menu follows when that ends.
    void BuildOpenDiscMenu(QMenu& menu);
    void FillOpenDiscMenu(QMenu& menu);
    void OnFileOpenDisc(int index);
    /// Runs `read` on the graph thread, where a drive or a mount may take seconds to answer, and what it returns on
    /// the window's thread.
    void ReadBesideWindow(std::function<std::function<void()>()> read);

    // MainFrameCapture.cpp
public:
    /// Builds again what follows the open devices, keeping the place and the play state; false without a capture.
    bool BuildCaptureGraph(CapturePreview videoPreview, bool videoCapture, CapturePreview audioPreview,
                           bool audioCapture);
    /// True when recording started, or stopped.
    bool StartCapture();
    bool StopCapture();
    FrameCapture& Capture() const { return *m_capture; }
    CPlayerCaptureBar& CaptureBar() const { return *m_wndCaptureBar; }
    /// The camera pane, built when it is first shown or asked for; null without a right bar.
    myToolRightClientCamera* CameraPane() const;
    mdrToolRightbarViewEffectPIP* PipPanel() const { return m_pipPanel; }

private:
    void CreateFrameCapture();
    /// Fills the capture bar from the open devices and shows it, or empties and hides it.
    void SetupCaptureBar(bool opened);
    /// Sets the tuner's channel when `channel` is 0 or more, pausing a running graph meanwhile.
    void TuneChannel(CPlayerCaptureDialog& dialog, int channel);
    void CreateCameraPane();
    void CreatePipPanel();
    void RegisterPipCommands();
    /// The picture in picture lets a camera go that the main player is about to open.
    void ReleasePipCamera(const QString& displayName);
    /// At the close: the capture settings stay for the next start only when the camera pane says so.
    void ForgetCaptureSettingsUnlessKept();
    void RegisterCaptureCommands();
    void OnFileOpenDevice();
    /// After the devices opened: they are shown. Gives why they cannot be.
    QString PreviewCapture(OpenDeviceData& request, MediaSession& session);
    void OnCaptureDeviceLost();
    /// The first title that a filter of the graph reads from the media; empty when none does.
    QString ContentTitle() const;
    void SetupWindowTitle(const QString& title);
    /// Runs the action on the UI thread, unless the session has been closed by then.
    void PostToFrame(const std::shared_ptr<MediaSession>& session, std::function<void()> action);
    /// Tells the user which streams of the opened files found no decoder, when the settings ask for it.
    void ReportFailedPins(const std::shared_ptr<MediaSession>& session);
    bool IsOpenAborted(const MediaSession& session) const;
    void SetupVideoWindow(MediaSession& session);
    void FinishGraph(MediaSession& session);

    // MainFrameRender.cpp
    HRESULT RenderOneFile(const QString& path, MediaSession& session);
    /// Gives a graph without a file, a disc's, to the mixer.
    void AttachSourceToSession(MediaSession& session);
    /// The presenter that the chosen renderer came with, which then has the pane and the subtitles.
    void TakeVideoPresenter(MediaSession& session, const QString& path);
    /// Its clock and placement go before the graph does.
    static void ForgetVideoPresenter(MediaSession& session);
    void SetupChapters(MediaSession& session);

    // MainFrameClose.cpp
    /// Lets go of the session's graph and sets the window closed, unless the window went on without this close
    /// (`leftBehind` set) meanwhile.
    void DoCloseMedia(const std::atomic<bool>* leftBehind = nullptr);
    /// Runs the close on the graph thread, within a limit. False when it could not be posted there.
    bool CloseOnGraphThread();
    /// The window's part of a close: no media, no subtitles, the closed-state message.
    void ResetAfterClose();
    void OnPostCloseMedia();
    /// Plays the preview's idle picture, unless something plays or opens, or the preview has no mixer.
    void ShowIdlePictureWhileIdle();
    void ReplaceGraphThread();
    void RememberFilePosition();

    // MainFrameEvents.cpp
    void OnPostOpenMedia();
    void OnResumePosition(REFERENCE_TIME position);
    void OnGraphNotify();
    void OnEndOfMedia();

    // MainFrameTimers.cpp
    void UpdateBufferingText();

    // MainFrameDesktop.cpp
    void SetUpIdleInhibit();
    /// Runs the action that the command line asked for after playback, then ends the program. False when none was
    /// asked.
    bool DoAfterPlaybackAction();

    // MainFrameSubtitles.cpp
    void SetupSubtitles(MediaSession& session);
    void InsertTextPassThru(MediaSession& session);
    void PreselectLanguages(MediaSession& session);
    void ClearSubtitles();

    // MainFramePlacement.cpp
    void AddPlacementCommands();
    /// The statistics of the render device's presenters.
    void AddPresenterCommands();
    /// With D3D full screen chosen and a presenter of the render device showing the film, shows or hides the
    /// separate full-screen window, which then takes the presenter's pictures. False when it does not apply.
    bool ToggleD3DFullscreenWindow();
    void SetAspectRatioOverride(int index);
    void PanScan(Command command);
    void ApplyPanScanPreset(int index);
    QRect VideoAreaRect() const;
    /// A picture of `size` as shown, after the aspect-ratio settings; 0, 0 for an empty one.
    QSize ShapeForShowing(QSize size) const;

    // MainFrameKaraoke.cpp
    void ConnectKaraokePane();
    /// Shows the preview while the karaoke pane plays a song and the window has no media of its own. False when the
    /// preview is not shown.
    bool PlaceKaraokePreview();

    // MainFrameHistory.cpp
    /// The first file, then its dubs.
    void AddRecentFiles(const QStringList& files);
    /// Writes the remembered positions into the store now and then, so that a player that is killed loses little.
    void StartPositionSaver();
    // MainFrameSnapshot.cpp
    void AddSnapshotCommands();
    void AddSaveCopyCommand();
    // MainFrameSubtitleDb.cpp
    void AddSubtitleDbCommands();
    /// Looks the current file up in the subtitle database, off the UI thread, and offers what it finds.
    void OnSubtitleDbDownload();
    /// Cancels the subtitle database's exchange and waits for its thread: at close.
    void StopSubtitleDb();
    void OpenSubtitleDbPage(const char* page);
    void OpenDownloadedSubtitles(const std::vector<std::pair<QString, QByteArray>>& bodies, bool replace);
    void OnFileSaveAs();
    QString CurrentPlaylistFile() const;
    bool CanSaveImage();
    void ShowSavedStatus(const QString& path);
    /// On the preview's streaming thread: saves the frame as the photo that was asked for.
    static void TakePendingPhoto(ConstFrame frame);
    /// Lists a saved photo in the record pane, or has it say that none could be saved (an empty path); any thread.
    static void ShowPhoto(const QString& path);
    void OnFileSaveImage();
    void OnFileSaveImageAuto();
    void OnFileSaveThumbnails();
    bool StepOneFrame(MediaSession& session);
    QString DrawThumbnails(ThumbnailSheet& sheet, const ThumbnailLayout& layout, MediaSession& session,
                           REFERENCE_TIME duration);

    // MainFrameNotices.cpp
    void ApplyNoticeSettings();
    void ConnectControllerNotices();

    // MainFramePlaylist.cpp
    void CreatePlaylistParts();
    /// The dock that holds the right bar, whose playlist panel makes the playlist bars.
    void CreateRightBarDock();
    /// Before the window has parts: a style set later passes to every part made by then, and polishes each again.
    void HideDockSeparators();
    void AddPlaylistCommands();
    void OnPlaylistLoadState(LoadState state);
    /// Marks the item that failed to open, and opens the next valid one.
    void OnPlaylistOpenFailed();
    /// Whether nothing follows the current item: it is the last, or there is none.
    bool IsPlaylistAtEnd() const;
    /// Moves to the next or a random item and opens it. False when there is nothing to open.
    bool OpenNextPlaylistItem(bool random);
    /// Moves to the next or the previous valid item, both wrapping, and opens it.
    void OpenAdjacentPlaylistItem(bool next);
    /// Opens the item of the row; a row outside the list is ignored.
    void OpenPlaylistRow(int row);
    /// Gives the current item a new duration.
    void SetPlaylistItemDuration(REFERENCE_TIME duration);
    /// The labels of the items, and the current row (-1 for none).
    QStringList PlaylistLabels() const;
    int PlaylistCurrentRow() const;
    /// Appends items (one for each name when `multi`), making the last new one current when asked.
    void AppendToPlaylist(const QStringList& names, bool multi, const QStringList& subtitles = {},
                          bool selectLast = false);
    /// An audio CD's image that has opened: its tracks take its item's place, the first one current.
    void PutTracksInPlaylist(const QString& image, const QStringList& tracks);
    void EmptyPlaylist();

    // MainFrameOptions.cpp
    /// The options sheet, on the page used last; applying the product's page closes the media first.
    void ShowOptions();
    /// On the page of that number; 0 for the one used last.
    void ShowOptionsPage(int pageId);
    void OnOptionsApplied(const ProductOptions& options);

    // MainFrameLayout.cpp
    void AddLayoutCommands();
    void ToggleCaptionAndMenu();
    void SetAlwaysOnTop(int mode);
    void ApplyOnTop();
    /// Into full screen on the monitor of the settings, in their display mode unless `keepResolution`, or back.
    void ToggleFullscreen(bool keepResolution = false);
    void EnterFullscreen(bool keepResolution);
    void LeaveFullscreen();
    /// Shows or hides the caption, the menus and the player bar of full screen, and times their hiding.
    void ShowFullscreenControls(const ControlsShowing& showing);
    /// Whether the pointer lies where the controls of full screen show.
    bool IsOnFullscreenControls(QPoint global) const;
    void OnFullscreenPointerMove(QPoint global);
    void AddFullscreenTimers();
    /// Pauses on the nearest subtitle line before or after the position.
    void OnSubtitleResyncJump(bool forward);
    /// Moves the found line, and those after it, 100 ms earlier or later.
    void OnSubtitleResyncShift(bool later);
    /// Saves the shifted subtitle once playback has left its line.
    void SaveResyncedLine();
    /// Gives the monitor whose mode full screen changed its mode back.
    /// Shows the mode that full screen asks of the monitor: the chosen resolution, at a refresh rate that suits the
    /// film when the settings say so.
    void SetFullscreenMode(const QString& monitor);
    void RestoreScreenMode();
    void ShowControls(int state, bool save);
    void ToggleD3DFullscreen();
    QSize SkinViewSize() const;
    void SnapToDesktopEdges();
    /// Whether the session may end now; a busy product asks it to wait, and closes once it is free.
    bool OnQueryEndSession();

    // MainFramePlayback.cpp
    /// The timers, the menus and the bar of controls.
    void CreateCommandParts();
    void RegisterPlaybackCommands();
    CommandState PlayCommandState(Command command) const;
    CommandState CanFrameStep(Command command) const;
    CommandState CanChangeRate(Command command) const;
    CommandState CanJump() const;
    void OnPlay();
    void OnPause();
    void OnPlayPause();
    void OnStop();
    /// Opens the first network source anew on the graph thread, so that a stopped stream plays from its start; its
    /// server may take its time.
    void ReloadNetworkSource();
    /// Ends a reload of the network source that is running and keeps one posted from beginning.
    void AbortReload();
    void OnFrameStep(Command command);
    void OnPlayChangeRate(Command command);
    void OnPlayResetRate();
    void OnPlaySeek(Command command);
    void OnSeekKeyFrame(bool forward);
    void OnAudioDelayStep(bool later);
    void OnVolumeCommand();
    void OnVolumeBoost(BoostStep step);
    void EndFrameStep();
    ComPtr<IAudioSwitcherFilter> FindAudioSwitcher() const;
    /// What the settings say of the time shift, the levels, 44.1 kHz and the speakers.
    void ApplyAudioSwitcherSettings();
    void OnGoTo();
    void OpenSetupStatusBar(MediaSession& session);

    // MainFrameTimers.cpp
    void SetUpTimers();
    void StartPlaybackTimers();
    void StopPlaybackTimers();
    void OnPositionTimer();
    void OnStatusTimer();
    void UpdateStatusTime();

    // MainFrameShaders.cpp
public:
    /// Makes the shader of `label` the active one, or clears a single active one with an empty label; a
    /// combination of two or more stays. Only while a presenter draws the picture.
    void SetShader(const QString& label);
    /// Compiles the active shaders and hands them to the presenter; the first that fails clears them all.
    void ApplyShaders();
    void SetVMR9ColorControls(float brightness, float contrast, float hue, float saturation);
    /// Keeps the mixer's limits of the four colour properties where the application holds them.
    void FetchColorControlRanges(IVMRMixerControl9& mixer);
    CPlayerShaderEditorBar* ShaderEditorBar() const { return m_shaderEditorBar; }
    CVideoOSD& Osd() const { return *m_OSD; }

private:
    /// The presenter that runs the users' shaders, or null.
    ISubPicAllocatorPresenter* ShaderPresenter() const;
    void CreateShaderEditorBar();
    void RegisterShaderCommands();
    CommandState ShaderMenuState(int index) const;
    void BuildShadersMenu(QMenu& menu);
    void OnShaderMenuCommand(int index);
    void OnTogglePixelShader();
    void OnRotate(Command command);

    // MainFrameOsd.cpp
    static constexpr int kOsdMessageMs = 5000;
    static constexpr int kOsdSeekMessageMs = 1500;
    void CreateOsd();
    void CreateLcd();
    void AddFavoriteCommands();
    void AddFileCommands();
    void OnLoadSubtitle();
    /// Loads the file for the open media and makes it the current subtitle, or says on the status line that it
    /// cannot be shown.
    bool LoadSubtitleAndShow(const QString& path);
    void OnSaveSubtitle();
    void OnFileProperties();
    void BuildFavoritesMenu(QMenu& menu);
    void OnAddFavorite();
    void OpenFileFavorite(int index);
    void OpenDvdFavorite(int index);
    /// After an open: the mixer of the picture's renderer takes the OSD, when the setting "Show OSD" is on.
    void StartOsd(const MediaSession& session);
    void StopOsd();
    /// Shows the message on the OSD; when it is not started, on the status line instead if `orStatus`.
    void ShowOsdMessage(OsdMessagePos pos, const QString& text, int milliseconds, bool orStatus = true);
    /// True when the OSD took the mouse event; `screen` is where the pointer is.
    bool OsdMouse(QEvent::Type type, Qt::MouseButton button, QPoint screen);

    // MainFrameMenus.cpp
    void RegisterMenuCommands();
    void BuildMenus();
    void FillFileMenu(QMenu& menu);
    void FillViewMenu(QMenu& menu);
    /// A submenu that is enabled only while a video plays.
    QMenu& AddVideoSubmenu(QMenu& menu, const UiString& title);
    void FillPanScanMenu(QMenu& panScan);
    void FillAspectRatioMenu(QMenu& aspect);
    void FillLanguageMenu(QMenu& languages);
    void FillPlayMenu(QMenu& menu);
    void FillNavigateMenu(QMenu& menu);
    void AddCommandItem(QMenu& menu, Command command, const UiString& text);
    /// An item without a text is a separator.
    struct MenuItem {
        Command command = Command::None;
        const UiString* text = nullptr;
    };
    void AddCommandItems(QMenu& menu, std::initializer_list<MenuItem> items);
    void AddDynamicMenu(QMenu& parent, const UiString& title, std::function<void(QMenu&)> build);
    CommandState AfterPlaybackState(int index) const;
    /// Switches the interface language and builds the menus again in it.
    void OnSelectLanguage(int index);
    void OnAfterPlayback(int index);

    // MainFrameStreams.cpp
    struct FilterStreamItem {
        ComPtr<IAMStreamSelect> selector;
        int stream = 0;
    };
    void RegisterStreamCommands();
    void BuildAudioTrackMenu(QMenu& menu);
    void BuildStreamGroupMenu(QMenu& menu, CommandRange range, uint32_t group);
    /// The audio language, subtitle language and video angle submenus.
    void AddStreamGroupMenus(QMenu& menu);
    void BuildFiltersMenu(QMenu& menu);
    ComPtr<IAMStreamSelect> FindStreamSplitterSelector() const;
    ComPtr<IAMStreamSelect> FindAudioSwitcherSelector() const;
    CommandState AudioTrackItemState(int index) const;
    CommandState FilterStreamItemState(int index) const;
    void OnSelectAudioTrack(int index);
    void OnFilterStreamSelect(int index);
    /// Shows the property sheet of a filter, or of one of its pins, that the Filters menu lists.
    void OnFilterProperties(int index);
    void OnAudioStep(bool next);
    void OnStreamStep(uint32_t group, bool next);
    int SubtitleStreamTotal() const;
    void OnSubtitleCommand(int index);
    void OnSubtitleStep(bool next);
    void BuildSubtitlesMenu(QMenu& menu);

    // MainFrameMessages.cpp
    void HandleCommandLine(const QStringList& arguments);
    bool OnSlaveCommand(uint32_t command, QByteArrayView data);
    void OnFileQuickOpen();
    void AcceptDrops();
    void OnFileOpenDirectory();

    // MainFrameNavigation.cpp
    void RegisterNavigationCommands();
    int PlaylistCount() const;
    /// Null when the media has no chapters.
    IDSMChapterBag* Chapters() const;
    CommandState CanSkip() const;
    void OnNavigateSkip(bool next);
    void OnNavigatePlaylistItem(bool next);
    void BuildJumpToMenu(QMenu& menu);
    void OnJumpTo(int index);

    // MainFrameInput.cpp
    QRect VideoArea() const;

    // MainFrameProduct.cpp
    void RegisterProductCommands();
    void OnPlayVolumeOnOff();
    void OnPlayVideoRepeat();
    void OnPlayAudioChannel();

    CommandRouter m_commands;
    CChildView* m_wndView = nullptr;
    CMainFrameSkin* m_skin = nullptr;
    CFullscreenWnd* m_pFullscreenWnd = nullptr;
    std::unique_ptr<CGraphThread> m_pGraphThread;
    CJobCount m_graphJobs; ///< The window's jobs on graph threads, those of abandoned ones too.
    /// The Open Disc items as the drives were last read: each item's text and the files that it plays.
    std::vector<std::pair<QString, QStringList>> m_openDiscItems;
    QPointer<QMenu> m_openDiscMenu;
    bool m_readingDiscs = false;
    bool m_openedThroughThread = false;
    bool m_maximizedBeforeFullscreen = false;
    bool m_minimiseAsked = false; ///< The next minimising is the player's own, which full screen does not undo.
    ComPtr<IBaseFilter> m_previewRenderer;

    mutable std::mutex m_sessionMutex; ///< Guards the pointer only.
    std::shared_ptr<MediaSession> m_session;

    std::atomic<LoadState> m_iMediaLoadState = LoadState::Closed;
    /// Told of every change of the state, for the graph thread that waits for the window to take an open.
    std::mutex m_loadStateMutex;
    std::condition_variable m_loadStateChanged;
    std::atomic<bool> m_fOpeningAborted = false;
    std::atomic<bool> m_fAudioOnly = true;
    QString m_closedMessage;
    /// What `m_closedMessage` says, while it is a text of the string table as it stands.
    const UiString* m_closedMessageText = nullptr;
    /// See `ShowNoteOnceClosed`.
    QString m_noteWhileClosed;
    /// The status line's word on the last file that failed, which the next file to play clears.
    QString m_openFailureNotice;
    QString m_lastFile;
    /// The process that listens on the controller's socket, as last asked; 0 before.
    int64_t m_controllerProcess = 0;
    /// What serves the later starts, until the close begins.
    AppCore* m_handoverCore = nullptr;
    /// Where command lines wait their turn; it outlives the window.
    HandoverServer* m_handovers = nullptr;
    /// An open that came while a close still ran on the graph thread; it starts once the window is closed.
    std::unique_ptr<OpenMediaData> m_deferredOpen;
    QString m_title;
    std::vector<REFERENCE_TIME> m_keyFrames;
    QStringList m_shaderLabels;
    CPlayerShaderEditorBar* m_shaderEditorBar = nullptr;
    bool m_shadersOff = false;
    /// Degrees about x, y and z.
    std::array<int, 3> m_rotation{};
    std::unique_ptr<CVideoOSD> m_OSD;
    /// The page on a keyboard's display; not connected where there is none.
    std::unique_ptr<CLCDDisplay> m_lcd;
    bool m_hideCursor = false;
    bool m_fileOpenPaused = false;

    double m_zoomX = 1, m_zoomY = 1;
    double m_posX = 0.5, m_posY = 0.5;

    mutable CCritSec m_csSubLock;
    std::vector<ComPtr<ISubStream>> m_pSubStreams; ///< Under the subtitle lock.
    /// Set to stop the subtitle database's exchange that runs; null while none does.
    std::shared_ptr<std::atomic<bool>> m_subtitleDbCancel;
    /// The subtitle database's exchange under way, which closing cancels and waits for.
    QPointer<QThread> m_subtitleDbThread;
    std::atomic<int> m_iSubtitleSel = -1;
    ComPtr<ISubStream> m_pCurrentSubStream; ///< Under the subtitle lock.

    std::vector<QPointer<QDockWidget>> m_dockingBars;
    std::unique_ptr<CWebServer> m_pWebServer;
    CFrameWebPlayer* m_webPlayer = nullptr;
    QSystemTrayIcon* m_trayIcon = nullptr;
    std::shared_ptr<FramePlaylistLink> m_playlistLink;
    std::unique_ptr<CDropTarget> m_dropTarget;
    CFileDropTarget* m_fileDropTarget = nullptr;
    mdrToolRightbar* m_rightBar = nullptr;

    bool m_taskBarHidden = false;
    bool m_closeToTray = false;
    RepeatMode m_videoRepeatMode = RepeatMode::PlayOnce;

    PlaybackState m_playback;
    std::unique_ptr<DiscPlayback> m_disc;
    std::unique_ptr<FrameCapture> m_capture;
    CPlayerCaptureBar* m_wndCaptureBar = nullptr;
    /// Null until the pane is built.
    myToolRightClientCamera* m_cameraPane = nullptr;
    DeferredPane* m_cameraPaneHost = nullptr;
    mdrToolRightbarViewEffectPIP* m_pipPanel = nullptr;
    bool m_pendingDoubleClick = false; ///< A left press ran its command, so a double click runs it again.
    bool m_pressMovesWindow =
        false; ///< The last left press on the picture ran nothing, so dragging it moves the window.
    QString m_statusTime;
    QString m_bufferingText; ///< "Buffering...(n%)" while a source fills its buffer; else empty.
    QString m_streamTitle;   ///< What a network source says it plays now; else empty.
    CPlayerResyncBar* m_wndSubresyncBar = nullptr;
    QTimer m_positionTimer;      ///< 50 ms: the seek bar, the buttons and the time of the tool bar.
    QTimer m_statusTimer;        ///< 500 ms: the status time.
    QTimer m_statusMessageTimer; ///< Ends the timed status message.
    /// The subtitle line that the resync jumps found, its start as it was sought (100 ns) and what the shifts moved it
    /// (ms); -1 while none.
    int m_resyncLine = -1;
    REFERENCE_TIME m_resyncLineTime = 0;
    int m_resyncShift = 0;
    QTimer m_fullScreenControlsTimer; ///< Hides the controls of full screen after their time-out.
    /// The monitor whose mode full screen changed, with the mode it had before; empty while none was changed.
    std::optional<std::pair<QString, ScreenMode>> m_modeBeforeFullscreen;
    QPoint m_lastFullscreenPointer;
    QMenu* m_shortMenu = nullptr;
    QMenu* m_longMenu = nullptr;
    std::vector<FilterStreamItem> m_filterStreams; ///< By the index of their items.
    /// The filters and pins whose properties the Filters menu offers, by the index of their items.
    std::vector<ComPtr<IUnknown>> m_filterTargets;
    /// Counts the command lines that closed the media to open their own: a close forgets only the switches that were
    /// given before it. Read on the graph thread as its close ends.
    std::atomic<uint32_t> m_commandLinesAfterClose = 0;
    IdleInhibitor* m_idleInhibitor = nullptr;
    GlobalMediaKeys* m_mediaKeys = nullptr;
    /// The downloads of the videos that the product's links name; `done` is set as a download's thread ends.
    struct Download {
        std::jthread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<Download> m_downloads;
    void StartDownload(ContentDownload request);
    QString m_lastOpenFolder;
};
