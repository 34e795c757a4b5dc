#pragma once

#include "platform/graph/FormatBlocks.h"
#include "settings/CommandTable.h"
#include "settings/FilterOverride.h"
#include "settings/History.h"
#include "settings/MediaFormats.h"
#include "settings/SettingValues.h"
#include "util/Languages.h"
#include "util/SubtitleStyle.h"

#include <QSize>

#include <memory>

#pragma pack(push, 1)
/// Stored as its bytes.
struct DisplayMode {
    uint8_t valid = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerPixel = 0;
    int32_t refreshRate = 0;
};
#pragma pack(pop)
static_assert(sizeof(DisplayMode) == 17);

inline constexpr int kMappedSpeakers = 18;
/// Entry [n - 1][s] is the set of channels that speaker s takes from an input of n channels. Stored as its bytes.
using SpeakerMap = std::array<std::array<uint32_t, kMappedSpeakers>, kMappedSpeakers>;

struct PixelShaderSource {
    QString label;
    QString target; ///< The profile to compile for, such as "ps_2_0".
    QString source;
};

SpeakerMap DefaultSpeakerMap();
/// In the interface language.
QStringList DefaultPnSPresets();
/// Whether an outside filter that loads subtitles by itself is registered.
bool IsExternalSubtitleFilterRegistered();
/// The user's language; American English when it has no identifier.
LCID UserDefaultLcid();

/// Every option of the player, and what the command line brought into this run. A new record holds the defaults. A
/// stored field is named after its value in the profile, without blanks.
struct AppSettings {
    AppSettings();

    bool IsD3DFullscreen() const { return (CmdLineFlags & CL_D3DFS) || D3DFullScreen; }

    /// Resets the command-line fields and fills them from the words of a start or a hand-over (`CommandLine.h`).
    void ParseCommandLine(const QStringList& words);
    /// Reads "T#C" or "T#hh:mm:ss.fff" into the disc's start fields.
    void ParseDvdPos(const QString& text);

    /// Loads every field from the settings store (false, once) or saves them all into it (true). See `Persistence.h`.
    void UpdateData(bool save);

    /// Makes no disc or file entry current. Called when media closes.
    void ResetPositions();
    /// Makes the disc's entry current, putting a new one in front. True when the disc was new.
    bool NewDvd(uint64_t discId);
    DvdPosition* CurrentDvdPosition();
    FilePosition* CurrentFilePosition();

    /// Favorites are read from and written to the store at each call. An unknown kind has none.
    QStringList GetFav(FavoriteKind kind) const;
    void SetFav(FavoriteKind kind, const QStringList& favorites);
    void AddFav(FavoriteKind kind, const QString& favorite);

    bool Initialized = false; ///< Set by loading; until then there is nothing to save.

    // The command line
    uint32_t CmdLineFlags = 0;
    QStringList CmdLineFiles;
    QStringList CmdLineDubs;
    QStringList CmdLineSubtitles;
    QStringList CmdLineFilters;
    REFERENCE_TIME DubShift = 0;
    REFERENCE_TIME StartPosition = 0;
    uint32_t DvdStartTitle = 0;
    uint32_t DvdStartChapter = 0;
    Timecode DvdStartTimecode;
    QSize FixedWindowSize{0, 0};
    int StartMonitor = 0; ///< From 1; 0 for none.
    int AdminOptionPage = 0;
    QString MasterWindow; ///< The socket of the program that controls this one.

    // The window
    UiLanguage InterfaceLanguage = UiLanguage::English;
    int ControlState = 0b10011; ///< A bit for each bar that is shown.
    bool HideCaptionMenu = false;
    bool AllowMultipleInstances = false;
    TitleBarStyle TitleBarTextStyle = TitleBarStyle::FileName;
    bool TitleBarTextTitle = false;
    OnTopMode OnTop = OnTopMode::Never;
    bool TrayIcon = true;
    int Zoom = 1;
    bool AutoZoom = true;
    bool FreeWindowResizing = true;
    bool SnapToDesktopEdges = true;
    bool PreventMinimize = false;
    bool RememberWindowPos = false;
    bool RememberWindowSize = false;
    RECT LastWindowRect;
    WindowShowState LastWindowType = WindowShowState::Normal;
    bool DisableXPToolbars = false;
    bool HideCDROMsSubMenu = false;
    bool ShowOSD = true;
    QString LogoFile;
    int LogoID2 = 213;
    bool LogoExt = false; ///< Show `LogoFile` rather than the built-in logo `LogoID2`.

    // Full screen
    bool LaunchFullScreen = false;
    bool LastFullScreen = false;
    bool ExitFullscreenAtTheEnd = true;
    bool FullScreenCtrls = true;
    int FullScreenCtrlsTimeOut = 0;
    QString FullScreenMonitor;
    DisplayMode FullscreenRes;
    bool D3DFullScreen = false;
    bool MonitorAutoRefreshRate = false;

    // The picture
    VideoFrameMode DefaultVideoFrame = VideoFrameMode::TouchInside;
    bool KeepAspectRatio = true;
    bool CompMonDeskARDiff = false; ///< Make up for a desktop whose aspect ratio is not the monitor's.
    int AspectRatioX = 0;           ///< With `AspectRatioY`, overrides the video's own ratio unless 0.
    int AspectRatioY = 0;
    QStringList PnSPresets = DefaultPnSPresets(); ///< Each is "name,x,y,zoom x,zoom y".
    /// Added to the picture's levels: 0 leaves it as it is, where 1 made every film a level brighter.
    float ColorBrightness = 0;
    float ColorContrast = 1;
    float ColorHue = 0;
    float ColorSaturation = 1;
    std::vector<PixelShaderSource> Shaders;
    QString ShadersList; ///< The active ones.
    QString ShadersCombine;

    // Video renderers
    VideoRendererKind DSVidRen = VideoRendererKind::Default;
    EngineRendererKind RMVidRen = EngineRendererKind::Default;
    EngineRendererKind QTVidRen = EngineRendererKind::Default;
    SurfaceUsage APSurfaceUsage = SurfaceUsage::Texture2D;
    ResizerKind DX9Resizer = ResizerKind::Bilinear;
    bool VMRSyncFix = false;
    bool VMR9MixerMode = true;
    bool VMRMixerYUV = false;
    int EVRBuffers = 5;

    // Playback
    bool Loop = false;
    int LoopNum = 1;
    bool Rewind = false;
    int JumpDistS = 1000; ///< Milliseconds.
    int JumpDistM = 5000;
    int JumpDistL = 20000;
    bool AutoloadAudio = true;
    bool AutoloadSubtitles = !IsExternalSubtitleFilterRegistered();
    bool EnableWorkerThreadForOpening = true;
    bool ReportFailedPins = true;
    ProcessPriority Priority = ProcessPriority::Normal;
    bool NotifyMSN2 = false;
    bool NotifyGTSdll = false;

    // Sound
    int Volume = 100;
    int Balance = 0; ///< From -100 to 100.
    bool Mute = false;
    QString AudioRendererType; ///< A renderer's display name; empty for the default one.
    bool EnableAudioSwitcher = true;
    bool DownSampleTo441 = false;
    bool EnableAudioTimeShift = false;
    int AudioTimeShift = 0;
    bool CustomChannelMapping = false;
    SpeakerMap SpeakerToChannelMapping = DefaultSpeakerMap();
    bool AudioNormalize = false;
    bool AudioNormalizeRecover = true;
    float AudioBoost = 1;

    // Discs
    QString DVDPath;
    bool UseDVDPath = false;
    LCID MenuLang = UserDefaultLcid();
    LCID AudioLang = MenuLang;
    LCID SubtitlesLang = MenuLang;
    bool AutoSpeakerConf = true;

    // Subtitles
    bool EnableSubtitles = true;
    STSStyle SPDefaultStyle;
    bool SPOverridePlacement = false;
    int SPHorPos = 50; ///< Percent.
    int SPVerPos = 90;
    int SPCSize = 3; ///< The number of subpictures drawn ahead.
    SubPicResolution SPCMaxRes = SubPicResolution::Max800x600;
    bool SPCPow2Tex = true;
    int SubDelayInterval = 500; ///< Milliseconds.
    QString ISDb;               ///< The subtitle database's host and path; none is known by default.
    QString HomePage = QStringLiteral("https://melodra.org/"); ///< The maker's web site, which Help opens.

    // Formats and filters
    CMediaFormats MediaFormats;
    bool AssociatedWithIcon = false;
    QFlags<InternalSource> SrcFilters = ~QFlags(InternalSource::Ogg);
    QFlags<InternalDecoder> TraFilters = ~QFlags(InternalDecoder::Mpeg1Video);
    uint32_t DXVAFilters = ~0u;
    QFlags<SoftwareVideoFormat> FFmpegFilters = ~QFlags<SoftwareVideoFormat>();
    std::vector<FilterOverride> FilterOverrides;
    bool UseWMASFReader = false;
    bool IntRealMedia = false;
    float RealMediaFPS = 25;

    // Keys and remote controls
    CommandTable Commands = DefaultCommandTable();
    bool UseGlobalMedia = false;
    bool UseWinLirc = false;
    QString WinLircAddr = "127.0.0.1:8765";
    bool UseUICE = false;
    QString UICEAddr = "127.0.0.1:1234";

    // The web server
    bool EnableWebServer = false;
    int WebServerPort = 13579;
    bool WebServerPrintDebugIfo = false;
    bool WebServerUseCompression = true;
    bool WebServerLocalhostOnly = true;
    QString WebRoot = "*./webroot"; ///< A leading '*' turns it off.
    QString WebDefIndex = "index.html;index.php";
    QString WebServerCGI;

    // Snapshots
    QString SnapShotPath; ///< The user's pictures folder by default.
    QString SnapShotExt = ".jpg";
    int ThumbRows = 4;
    int ThumbCols = 4;
    int ThumbWidth = 1024;

    // History
    bool KeepHistory = false;
    QString LastOpenDir; ///< The user's home folder by default.
    CRecentFileAndURLList RecentFiles{"Recent File List", "File"};
    CRecentFileAndURLList RecentDubs{"Recent Dub List", "Dub"};
    bool RememberDVDPos = false;
    std::array<DvdPosition, kRememberedPositions> DvdPositions;
    std::optional<int> CurrentDvdPositionIndex;
    bool RememberFilePos = false;
    std::array<FilePosition, kRememberedPositions> FilePositions;
    std::optional<int> CurrentFilePositionIndex;
};

/// The live record, to be read and changed on the UI thread only, which is the process's first thread.
AppSettings& CurrentSettings();

/// Lets other threads see the live record as it is now. The UI thread calls it before it hands them work.
void PublishSettings();

/// A copy that never changes, for any thread: on the UI thread the record as it is now, which this publishes; on
/// others the one last published.
std::shared_ptr<const AppSettings> SettingsSnapshot();
