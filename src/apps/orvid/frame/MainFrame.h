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

#include "apps/orvid/frame/GraphThread.h"
#include "apps/orvid/frame/OpenMediaData.h"
#include "content/frames/Frame.h"
#include "engine/GraphBuilder2.h"
#include "platform/base/Sync.h"
#include "platform/ui/CommandRouter.h"
#include "subtitles/subpic/SubPicInterfaces.h"
#include "util/DSMChapterBag.h"

#include <QDockWidget>
#include <QMainWindow>
#include <QPointer>

class AppCore;
class CChildView;
class CMainFrameSkin;
class CFrameWebPlayer;
class CWebServer;
class QSystemTrayIcon;
class ThumbnailSheet;
struct ThumbnailLayout;
class CPlayerPlaylistBar;
class FramePlaylistLink;
class mdrToolRightbar;
class CFullscreenWnd;
class CSourcePresenter;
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
    ComPtr<IBasicAudio> basicAudio;
    ComPtr<IVideoFrameStep> frameStep;
    ComPtr<CSourcePresenter> presenter;
    ComPtr<ISubPicAllocatorPresenter> subtitlePresenter;
    ComPtr<IDSMChapterBag> chapters;
    /// The graph's picture goes to the mixer under this id; 0 when it has a window of its own.
    uintptr_t sessionSource = 0;
    std::atomic<bool> abandoned = false;
    /// The graph, for another thread to abort while it is being built; it lives as long as the session.
    std::atomic<IGraphBuilder2*> building = nullptr;
};

class CMainFrame : public QMainWindow {
    Q_OBJECT

public:
    CMainFrame();
    ~CMainFrame() override;

    CommandRouter& Commands() { return m_commands; }
    /// The caption, top bar, edges and the player's tool bar.
    CMainFrameSkin& SkinParts() const { return *m_skin; }
    /// Whether the close button sends the window to the tray; the caption bar reads it and the options change it.
    bool CloseToTray() const { return m_closeToTray; }
    void SetCloseToTray(bool toTray) { m_closeToTray = toTray; }
    /// The task panel's setting, which narrows the right tool bar.
    bool ShowsTaskBar() const { return m_showTaskBar; }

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
    REFERENCE_TIME GetPosition() const;
    REFERENCE_TIME GetDuration() const;
    void SeekTo(REFERENCE_TIME position);
    /// The size of the picture as shown, after the aspect-ratio settings; 0, 0 when unknown.
    QSize GetVideoSize() const;
    void ShowStatusMessage(const QString& text, int milliseconds);

    // Hand-over and history.

    /// Serves the command lines of later starts, and sends remote-control buttons through `Commands`.
    void ServeHandovers(AppCore& core);
    /// Acts on a later start's command line; false while media loads or closes, when it must wait.
    bool OnHandover(const QStringList& words);

    /// The video repeat mode: 1 repeat the item, 2 a random item, 3 the next; anything else stops at the end.
    int videoRepeatMode = 0;
    /// Set at the end of the media, cleared by a playback command or a close.
    bool m_fEndOfStream = false;
    bool m_fBuffering = false;
    bool m_fFrameSteppingActive = false;
    int m_nVolumeBeforeFrameStepping = 0;
    /// Set by the playlist: whether its current item is the last, and a move to the next or a random item that opens
    /// it. False when there is nothing to open.
    std::function<bool()> playlistAtEnd;
    std::function<bool(bool random)> openNextPlaylistItem;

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
    void ApplyZoom(double factor);
    void FitWindowToSkinLayout();
    void PlaceOnMonitor(int monitor);
    void RefitWindowAfterClose();
    bool IsFullscreenWindowActive() const;
    bool IsCursorHidden() const { return m_hideCursor; }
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
    /// Pauses, steps through the file and writes the sheet; the position is restored afterwards.
    void SaveThumbnails(const QString& path);
    /// The file of the media loaded now; read it only while the media is loaded.
    QString LastOpenedFile() const { return m_lastFile; }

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
    mdrToolRightbar* RightBar() const { return m_rightBar; }
    /// The file of the open media, as it was handed over.
    const QString& CurrentFileName() const { return m_lastFile; }

Q_SIGNALS:
    void LoadStateChanged(LoadState state);
    void ClosedStateMessageChanged(const QString& text);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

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
    void SetLoadState(LoadState state);
    void SetClosedStateMessage(const QString& text);
    void OnClose();
    QString TitleString() const;

    // MainFrameOpen.cpp
    bool DoOpenMedia(const std::shared_ptr<OpenMediaData>& request, const std::shared_ptr<MediaSession>& session);
    /// These give why they failed, or nothing.
    QString CreateGraphForRequest(const OpenMediaData& request, MediaSession& session);
    QString OpenFile(OpenFileData& request, MediaSession& session);
    void SetupWindowTitle(const QString& title);
    /// Runs the action on the UI thread, unless the session has been closed by then.
    void PostToFrame(const std::shared_ptr<MediaSession>& session, std::function<void()> action);
    bool IsOpenAborted(const MediaSession& session) const;
    void SetupVideoWindow(MediaSession& session);
    void FinishGraph(MediaSession& session);
    void OnPlay();
    void OnPause();
    void OnStop();

    // MainFrameRender.cpp
    HRESULT RenderOneFile(const QString& path, MediaSession& session);
    void SetupChapters(MediaSession& session);

    // MainFrameClose.cpp
    void DoCloseMedia();
    void OnPostCloseMedia();
    void ReplaceGraphThread();
    void RememberFilePosition();

    // MainFrameEvents.cpp
    void OnPostOpenMedia();
    void OnResumePosition(REFERENCE_TIME position);
    void OnGraphNotify();
    void OnEndOfMedia();
    bool DoAfterPlaybackAction();

    // MainFrameSubtitles.cpp
    void SetupSubtitles(MediaSession& session);
    void InsertTextPassThru(MediaSession& session);
    void PreselectLanguages(MediaSession& session);
    void ClearSubtitles();

    // MainFramePlacement.cpp
    void AddPlacementCommands();
    void SetAspectRatioOverride(int index);
    void PanScan(Command command);
    void ApplyPanScanPreset(int index);
    void Rotate(Command command);
    QRect VideoAreaRect() const;

    // MainFrameKaraoke.cpp
    void ConnectKaraokePane();
    /// Shows the preview while the karaoke pane plays a song and the window has no media of its own. False when the
    /// preview is not shown.
    bool PlaceKaraokePreview();

    // MainFrameHistory.cpp
    void AddRecentFile(const QString& path);
    /// Writes the remembered positions into the store now and then, so that a player that is killed loses little.
    void StartPositionSaver();
    // MainFrameSnapshot.cpp
    void AddSnapshotCommands();
    bool CanSaveImage();
    void ShowSavedStatus(const QString& path);
    void OnFileSaveImage();
    void OnFileSaveImageAuto();
    void OnFileSaveThumbnails();
    bool StepOneFrame(MediaSession& session);
    QString DrawThumbnails(ThumbnailSheet& sheet, const ThumbnailLayout& layout, MediaSession& session,
                           REFERENCE_TIME duration);

    // MainFrameNotices.cpp
    void ApplyNoticeSettings();
    void ConnectControllerNotices();
    void SendNowPlayingToController();
    // MainFramePlaylist.cpp
    void CreatePlaylistParts();
    void AddPlaylistCommands();
    void OnPlaylistLoadState(LoadState state);
    /// Marks the item that failed to open, and opens the next valid one.
    void OnPlaylistOpenFailed(const QString& text);
    bool OpenNextPlaylistItem(bool random);

    // MainFrameLayout.cpp
    void AddLayoutCommands();
    void ToggleCaptionAndMenu();
    void SetAlwaysOnTop(int mode);
    void ApplyOnTop();
    void ShowControls(int state, bool save);
    void ToggleD3DFullscreen();
    QSize SkinViewSize() const;
    void SnapToDesktopEdges();
    /// Whether the session may end now; a busy product asks it to wait, and closes once it is free.
    bool OnQueryEndSession();

    CommandRouter m_commands;
    CChildView* m_wndView = nullptr;
    CMainFrameSkin* m_skin = nullptr;
    CFullscreenWnd* m_pFullscreenWnd = nullptr;
    std::unique_ptr<CGraphThread> m_pGraphThread;
    bool m_openedThroughThread = false;
    ComPtr<IBaseFilter> m_previewRenderer;

    mutable std::mutex m_sessionMutex; ///< Guards the pointer only.
    std::shared_ptr<MediaSession> m_session;

    std::atomic<LoadState> m_iMediaLoadState = LoadState::Closed;
    std::atomic<bool> m_fOpeningAborted = false;
    std::atomic<bool> m_fAudioOnly = true;
    QString m_closedMessage;
    QString m_lastFile;
    QString m_title;
    std::vector<REFERENCE_TIME> m_keyFrames;
    QStringList m_shaderLabels;
    bool m_hideCursor = false;
    bool m_fileOpenPaused = false;

    double m_zoomX = 1, m_zoomY = 1;
    double m_posX = 0.5, m_posY = 0.5;
    int m_angleX = 0, m_angleY = 0, m_angleZ = 0;

    mutable CCritSec m_csSubLock;
    std::vector<ComPtr<ISubStream>> m_pSubStreams; ///< Under the subtitle lock.
    std::atomic<int> m_iSubtitleSel = -1;
    ComPtr<ISubStream> m_pCurrentSubStream; ///< Under the subtitle lock.

    std::vector<QPointer<QDockWidget>> m_dockingBars;
    std::unique_ptr<CWebServer> m_pWebServer;
    CFrameWebPlayer* m_webPlayer = nullptr;
    QSystemTrayIcon* m_trayIcon = nullptr;
    std::shared_ptr<FramePlaylistLink> m_playlistLink;
    mdrToolRightbar* m_rightBar = nullptr;

    bool m_showTaskBar = false;
    bool m_closeToTray = false;
};
