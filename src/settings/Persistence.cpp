/*
 * Moves the settings between `AppSettings` and a `Profile` store. `LoadSettings` fills the fields
 * once and marks them as initialized; the saving functions refuse to run before that. `Exchange`
 * lets the same lines serve both directions, so a plain value has its name written down once.
 * Numbered lists have load and save functions of their own, which must agree on names and on where
 * a list ends. `SaveSettings` writes everything, while `SaveChangedSettings` compares a full save
 * in memory with the values known from loading and writes only the differences.
 */
#include "settings/Persistence.h"

#include "platform/base/Paths.h"
#include "settings/Language.h"
#include "settings/PositionSaver.h"
#include "settings/Settings.h"
#include "util/Text.h"

#include <cstring>
#include <sys/resource.h>

namespace {

const QString kPresets = kSettingsSection + QStringLiteral("\\PnSPresets");
const QString kFilters = QStringLiteral("Filters");
const QString kCommands = QStringLiteral("Commands2");
const QString kInternalFilters = QStringLiteral("Internal Filters");
const QString kShaders = QStringLiteral("Shaders");
// Loading looks at `Preset0` to `Preset98` and no further.
constexpr int kMaxPresets = 99;

/// Exchanges one value between a field and the store, in the direction of the moment.
class Exchange {
public:
    Exchange(Profile& store, bool save) : m_store(store), m_save(save) {}

    bool Saving() const { return m_save; }
    Profile& Store() { return m_store; }

    // When loading, the field's present value is the default, so a missing value leaves it as it
    // was. Any number but 0 reads as true.
    void Bool(const QString& name, bool& field, const QString& section = kSettingsSection)
    {
        if (m_save)
            m_store.WriteInt(section, name, field ? 1 : 0);
        else
            field = m_store.ReadInt(section, name, field) != 0;
    }
    // Serves enums and unsigned numbers as well, by way of `int`. A `uint32_t` with its top bit
    // set is stored as a negative number and comes back with the same bits.
    template <class T>
    void Int(const QString& name, T& field, const QString& section = kSettingsSection)
    {
        if (m_save)
            m_store.WriteInt(section, name, int(field));
        else
            field = T(m_store.ReadInt(section, name, int(field)));
    }
    // The extra bits go into the stored number only; the field keeps its own value until the next
    // load, which then brings them in.
    template <class Flag>
    void Flags(const QString& name, QFlags<Flag>& field, uint32_t savedAsSet)
    {
        if (m_save)
            m_store.WriteInt(kInternalFilters, name, int(uint32_t(field.toInt()) | savedAsSet));
        else
            field = QFlags<Flag>::fromInt(m_store.ReadInt(kInternalFilters, name, int(field.toInt())));
    }
    void String(const QString& name, QString& field, const QString& section = kSettingsSection)
    {
        if (m_save)
            m_store.WriteString(section, name, field);
        else
            field = m_store.ReadString(section, name, field);
    }
    /// False when loading found no value of the field's own size; such a value counts as missing.
    template <class T>
    bool Binary(const QString& name, T& field)
    {
        // The field is stored and filled byte by byte, which is only allowed for such types.
        static_assert(std::is_trivially_copyable_v<T>);
        if (m_save) {
            m_store.WriteBinary(kSettingsSection, name, ByteSpan(reinterpret_cast<const uint8_t*>(&field), sizeof(T)));
            return true;
        }
        const std::optional<Bytes> bytes = m_store.ReadBinary(kSettingsSection, name);
        // The field is untouched here, so the caller decides what a missing value means.
        if (!bytes || bytes->size() != sizeof(T))
            return false;
        std::memcpy(&field, bytes->data(), sizeof(T));
        return true;
    }
    // Stored as text with six decimals, so 0.5 becomes "0.500000". A missing or unreadable text
    // leaves the field as it is.
    void Decimal(const QString& name, float& field)
    {
        if (m_save) {
            m_store.WriteString(kSettingsSection, name, QString::asprintf("%f", double(field)));
            return;
        }
        bool isNumber = false;
        const float value = m_store.ReadString(kSettingsSection, name).toFloat(&isNumber);
        if (isNumber)
            field = value;
    }

private:
    Profile& m_store;
    const bool m_save;
};

// A row of a table: the name in the store and the member it belongs to. The pointer to member lets
// one constant table serve any `AppSettings` object in both directions, so a new plain value needs
// only a new row.
template <class T>
struct StoredField {
    const char* name;
    T AppSettings::*field;
};

// The values that are stored as they are, in the section "Settings".
//
// Not all of them are acted on here. They are still read and written, so that a settings file comes back as it was:
// - the Direct3D and VMR/EVR renderers' own values (APSurfaceUsage, D3DFullScreen, DX9Resizer, EVRBuffers, SPCMaxRes,
//   SPCPow2Tex, SPCSize, VMR9MixerMode, VMRMixerYUV, VMRSyncFix), the colour controls, and the RealMedia and QuickTime
//   values (IntRealMedia, RealMediaFPS, RMVidRen, QTVidRen);
// - what only the desktop of another system has: file associations (AssociatedWithIcon), speaker set-up
//   (AutoSpeakerConf), messenger notices (NotifyMSN2, NotifyGTSdll);
// - discs: DVDPath, UseDVDPath, MenuLang, HideCDROMsSubMenu;
// - what only the player's own option pages, the window-border drag or the subtitle database use: DXVAFilters,
//   ExitFullscreenAtTheEnd, FreeWindowResizing, LogoExt, LogoFile, LogoID2, LoopNum, PreventMinimize, Rewind, ISDb,
//   MonitorAutoRefreshRate (full screen);
// - what the player only keeps: EnableAudioSwitcher (the switcher is always in the graph), LastFullScreen.
// - Zoom: the window keeps its skin's size, so there is nothing for a zoom factor to scale.
constexpr StoredField<bool> kBoolFields[] = {
    {"HideCaptionMenu", &AppSettings::HideCaptionMenu},
    {"KeepAspectRatio", &AppSettings::KeepAspectRatio},
    {"CompMonDeskARDiff", &AppSettings::CompMonDeskARDiff},
    {"Mute", &AppSettings::Mute},
    {"Loop", &AppSettings::Loop},
    {"Rewind", &AppSettings::Rewind},
    {"VMRSyncFix", &AppSettings::VMRSyncFix},
    {"VMR9MixerMode", &AppSettings::VMR9MixerMode},
    {"VMRMixerYUV", &AppSettings::VMRMixerYUV},
    {"AutoloadAudio", &AppSettings::AutoloadAudio},
    {"AutoloadSubtitles", &AppSettings::AutoloadSubtitles},
    {"EnableWorkerThreadForOpening", &AppSettings::EnableWorkerThreadForOpening},
    {"ReportFailedPins", &AppSettings::ReportFailedPins},
    {"AllowMultipleInstances", &AppSettings::AllowMultipleInstances},
    {"TitleBarTextTitle", &AppSettings::TitleBarTextTitle},
    {"TrayIcon", &AppSettings::TrayIcon},
    {"AutoZoom", &AppSettings::AutoZoom},
    {"FullScreenCtrls", &AppSettings::FullScreenCtrls},
    {"PreventMinimize", &AppSettings::PreventMinimize},
    {"AssociatedWithIcon", &AppSettings::AssociatedWithIcon},
    {"ExitFullscreenAtTheEnd", &AppSettings::ExitFullscreenAtTheEnd},
    {"RememberWindowPos", &AppSettings::RememberWindowPos},
    {"RememberWindowSize", &AppSettings::RememberWindowSize},
    {"SnapToDesktopEdges", &AppSettings::SnapToDesktopEdges},
    {"KeepHistory", &AppSettings::KeepHistory},
    {"UseDVDPath", &AppSettings::UseDVDPath},
    {"AutoSpeakerConf", &AppSettings::AutoSpeakerConf},
    {"SPOverridePlacement", &AppSettings::SPOverridePlacement},
    {"SPCPow2Tex", &AppSettings::SPCPow2Tex},
    {"EnableSubtitles", &AppSettings::EnableSubtitles},
    {"EnableAudioSwitcher", &AppSettings::EnableAudioSwitcher},
    {"EnableAudioTimeShift", &AppSettings::EnableAudioTimeShift},
    {"DownSampleTo441", &AppSettings::DownSampleTo441},
    {"CustomChannelMapping", &AppSettings::CustomChannelMapping},
    {"AudioNormalize", &AppSettings::AudioNormalize},
    {"AudioNormalizeRecover", &AppSettings::AudioNormalizeRecover},
    {"D3DFullScreen", &AppSettings::D3DFullScreen},
    {"MonitorAutoRefreshRate", &AppSettings::MonitorAutoRefreshRate},
    {"Show OSD", &AppSettings::ShowOSD},
    {"UseWinLirc", &AppSettings::UseWinLirc},
    {"UseUICE", &AppSettings::UseUICE},
    {"UseGlobalMedia", &AppSettings::UseGlobalMedia},
    {"DisableXPToolbars", &AppSettings::DisableXPToolbars},
    {"UseWMASFReader", &AppSettings::UseWMASFReader},
    {"FreeWindowResizing", &AppSettings::FreeWindowResizing},
    {"NotifyMSN2", &AppSettings::NotifyMSN2},
    {"NotifyGTSdll", &AppSettings::NotifyGTSdll},
    {"LogoExt", &AppSettings::LogoExt},
    {"HideCDROMsSubMenu", &AppSettings::HideCDROMsSubMenu},
    {"LaunchFullScreen", &AppSettings::LaunchFullScreen},
    {"EnableWebServer", &AppSettings::EnableWebServer},
    {"WebServerPrintDebugIfo", &AppSettings::WebServerPrintDebugIfo},
    {"WebServerUseCompression", &AppSettings::WebServerUseCompression},
    {"WebServerLocalhostOnly", &AppSettings::WebServerLocalhostOnly},
    {"IntRealMedia", &AppSettings::IntRealMedia},
};

constexpr StoredField<int> kIntFields[] = {
    {"ControlState", &AppSettings::ControlState},
    {"Volume", &AppSettings::Volume},
    {"Balance", &AppSettings::Balance},
    {"LoopNum", &AppSettings::LoopNum},
    {"Zoom", &AppSettings::Zoom},
    {"FullScreenCtrlsTimeOut", &AppSettings::FullScreenCtrlsTimeOut},
    {"AspectRatioX", &AppSettings::AspectRatioX},
    {"AspectRatioY", &AppSettings::AspectRatioY},
    {"SPHorPos", &AppSettings::SPHorPos},
    {"SPVerPos", &AppSettings::SPVerPos},
    {"SPCSize", &AppSettings::SPCSize},
    {"SubDelayInterval", &AppSettings::SubDelayInterval},
    {"AudioTimeShift", &AppSettings::AudioTimeShift},
    {"EVRBuffers", &AppSettings::EVRBuffers},
    {"JumpDistS", &AppSettings::JumpDistS},
    {"JumpDistM", &AppSettings::JumpDistM},
    {"JumpDistL", &AppSettings::JumpDistL},
    {"LogoID2", &AppSettings::LogoID2},
    {"WebServerPort", &AppSettings::WebServerPort},
    {"ThumbRows", &AppSettings::ThumbRows},
    {"ThumbCols", &AppSettings::ThumbCols},
    {"ThumbWidth", &AppSettings::ThumbWidth},
};

constexpr StoredField<QString> kStringFields[] = {
    {"AudioRendererType", &AppSettings::AudioRendererType},
    {"FullScreenMonitor", &AppSettings::FullScreenMonitor},
    {"LastOpenDir", &AppSettings::LastOpenDir},
    {"DVDPath", &AppSettings::DVDPath},
    {"Shaders List", &AppSettings::ShadersList},
    {"WinLircAddr", &AppSettings::WinLircAddr},
    {"UICEAddr", &AppSettings::UICEAddr},
    {"LogoFile", &AppSettings::LogoFile},
    {"WebRoot", &AppSettings::WebRoot},
    {"WebDefIndex", &AppSettings::WebDefIndex},
    {"WebServerCGI", &AppSettings::WebServerCGI},
    {"SnapShotPath", &AppSettings::SnapShotPath},
    {"SnapShotExt", &AppSettings::SnapShotExt},
    {"ISDb", &AppSettings::ISDb},
    {"HomePage", &AppSettings::HomePage},
};

void ExchangeStoredFields(AppSettings& s, Exchange& e)
{
    for (const auto& [name, field] : kBoolFields)
        e.Bool(name, s.*field);
    for (const auto& [name, field] : kIntFields)
        e.Int(name, s.*field);
    for (const auto& [name, field] : kStringFields)
        e.String(name, s.*field);
}

/// The values that hold a choice, stored as its number.
void ExchangeChoices(AppSettings& s, Exchange& e)
{
    e.Int("DefaultVideoFrame", s.DefaultVideoFrame);
    e.Int("DSVidRen", s.DSVidRen);
    e.Int("RMVidRen", s.RMVidRen);
    e.Int("QTVidRen", s.QTVidRen);
    e.Int("APSurfaceUsage", s.APSurfaceUsage);
    e.Int("DX9Resizer", s.DX9Resizer);
    e.Int("TitleBarTextStyle", s.TitleBarTextStyle);
    e.Int("OnTop", s.OnTop);
    e.Int("LastWindowType", s.LastWindowType);
    e.Int("MenuLang", s.MenuLang);
    e.Int("AudioLang", s.AudioLang);
    e.Int("SubtitlesLang", s.SubtitlesLang);
    e.Int("SPCMaxRes", s.SPCMaxRes);
    e.Int("Priority", s.Priority);
}

/// The values that are stored in a form of their own. Runs after `ExchangeStoredFields`, whose values it may correct.
void ExchangeEncoded(AppSettings& s, Exchange& e)
{
    // `Binary` returns true when saving, so this fallback and the two after it happen only on
    // loading.
    if (!e.Binary("FullscreenRes", s.FullscreenRes))
        s.FullscreenRes.valid = 0;
    // Without a stored rectangle there is no position to go back to. `RememberWindowPos` has been
    // read from the store by now; if it were read later, this correction would be lost.
    if (!e.Binary("LastWindowRect", s.LastWindowRect))
        s.RememberWindowPos = false;
    if (!e.Binary("SpeakerToChannelMapping", s.SpeakerToChannelMapping))
        s.SpeakerToChannelMapping = DefaultSpeakerMap();

    // The present style, as text, is the default for a missing value. An empty stored text leaves
    // the style alone.
    QString style = StyleToString(s.SPDefaultStyle);
    e.String("SPDefaultStyle", style);
    if (!e.Saving() && !style.isEmpty())
        s.SPDefaultStyle = StringToStyle(style);

    // A whole number, cut toward zero; and the bits of the float.
    uint32_t boost = uint32_t(s.AudioBoost);
    e.Int("AudioBoost", boost);
    // Only loading may set the field: otherwise a save would turn a boost of 2.7 into 2 in the
    // running program.
    if (!e.Saving())
        s.AudioBoost = float(boost);
    uint32_t bits = std::bit_cast<uint32_t>(s.RealMediaFPS);
    e.Int("RealMediaFPS", bits);
    // Needs no check of the direction, since the bits give back the same float when saving.
    s.RealMediaFPS = std::bit_cast<float>(bits);

    e.Decimal("Color Brightness", s.ColorBrightness);
    e.Decimal("Color Contrast", s.ColorContrast);
    e.Decimal("Color Hue", s.ColorHue);
    e.Decimal("Color Saturation", s.ColorSaturation);

    // Filters that we do not know yet are stored as on.
    e.Flags("SrcFilters", s.SrcFilters, 0xFFE00000);
    // The mask spares the low 12 bits, so a field of 5 is stored as 0xFFFFF005. The mask of
    // `SrcFilters` spares 21 bits and that of `DXVAFilters` 2.
    e.Flags("TraFilters", s.TraFilters, 0xFFFFF000);
    // `DXVAFilters` is a plain number, so it borrows a flag type for the time that `Flags` handles
    // it.
    QFlags<InternalSource> dxva = QFlags<InternalSource>::fromInt(s.DXVAFilters);
    e.Flags("DXVAFilters", dxva, 0xFFFFFFFC);
    s.DXVAFilters = dxva.toInt();
    e.Flags("FFmpegFilters", s.FFmpegFilters, 0xFFFFF000);
}

/// Values that the program keeps as they are, whatever was stored.
void ForceValues(AppSettings& s)
{
    // Has to follow the reading of the stored fields, which would overwrite these values. A later
    // full save then stores them as set here.
    s.HideCaptionMenu = false;
    s.AllowMultipleInstances = false;
    s.TrayIcon = true;
    s.SnapToDesktopEdges = true;
}

// Number 3 gives `Filters\0003`.
QString FilterSection(int n)
{
    return QString("%1\\%2").arg(kFilters).arg(n, 4, 10, QChar('0'));
}

// Two numbers make a pair: with the prefix "org", `org0000` is the first major type and `org0001`
// its subtype, then `org0002` and `org0003` follow. Reading ends at the first pair of which either
// half is missing or is no GUID.
void LoadGuidPairs(const Profile& store, const QString& section, const QString& prefix,
                   std::vector<MediaTypePair>& pairs)
{
    pairs.clear();
    for (int n = 0;; n += 2) {
        const auto major =
            GUID::FromString(store.ReadString(section, QString("%1%2").arg(prefix).arg(n, 4, 10, QChar('0'))));
        const auto sub =
            GUID::FromString(store.ReadString(section, QString("%1%2").arg(prefix).arg(n + 1, 4, 10, QChar('0'))));
        if (!major || !sub)
            return;
        pairs.push_back({*major, *sub});
    }
}

void SaveGuidPairs(Profile& store, const QString& section, const QString& prefix,
                   const std::vector<MediaTypePair>& pairs)
{
    // Counts GUIDs, not pairs, and runs on through the whole list, as `LoadGuidPairs` expects.
    int n = 0;
    for (const MediaTypePair& pair : pairs) {
        for (const GUID& guid : {pair.major, pair.sub})
            store.WriteString(section, QString("%1%2").arg(prefix).arg(n++, 4, 10, QChar('0')), guid.ToString());
    }
}

// Reads sections from number 0 until one has no known source type. An entry is added only once it
// has been read to its end.
void LoadFilterOverrides(AppSettings& s, Profile& store)
{
    s.FilterOverrides.clear();
    for (int n = 0;; ++n) {
        const QString section = FilterSection(n);
        FilterOverride entry;
        // The store holds the opposite of the field, and a missing value counts as disabled.
        entry.disabled = store.ReadInt(section, "Enabled", 0) == 0;
        // -1 is no source type, so a missing value takes the last branch and ends the list.
        const int source = store.ReadInt(section, "SourceType", -1);
        if (source == int(FilterOverride::Source::Registered)) {
            entry.displayName = store.ReadString(section, "DisplayName");
            entry.name = store.ReadString(section, "Name");
        } else if (source == int(FilterOverride::Source::File)) {
            entry.path = store.ReadString(section, "Path");
            entry.name = store.ReadString(section, "Name");
            // A text that is no GUID gives the null GUID and does not end the list.
            entry.clsid = GUID::FromString(store.ReadString(section, "CLSID")).value_or(GUID_NULL);
        } else {
            store.DeleteSection(section);
            return;
        }
        entry.sourceType = FilterOverride::Source(source);
        LoadGuidPairs(store, section, "org", entry.registeredMediaTypes);
        LoadGuidPairs(store, section, "mod", entry.mediaTypes);
        const int load = store.ReadInt(section, "LoadType", -1);
        // An entry without a load type is dropped, and the list ends with the entries before it.
        if (load < 0)
            return;
        entry.loadType = FilterOverride::Load(load);
        entry.merit = uint32_t(store.ReadInt(section, "Merit", int(MERIT_DO_NOT_USE + 1)));
        s.FilterOverrides.push_back(std::move(entry));
    }
}

void SaveFilterOverrides(const AppSettings& s, Profile& store)
{
    // A list that became shorter would otherwise leave old sections behind, and loading would take
    // them for entries.
    store.DeleteSection(kFilters);
    int n = 0;
    for (const FilterOverride& entry : s.FilterOverrides) {
        if (entry.temporary)
            continue;
        // The number advances only for entries that are saved. If a temporary entry used one up,
        // loading would stop at the gap and lose everything after it.
        const QString section = FilterSection(n++);
        store.WriteInt(section, "SourceType", int(entry.sourceType));
        store.WriteInt(section, "Enabled", entry.disabled ? 0 : 1);
        if (entry.sourceType == FilterOverride::Source::Registered) {
            store.WriteString(section, "DisplayName", entry.displayName);
            store.WriteString(section, "Name", entry.name);
        } else {
            store.WriteString(section, "Path", entry.path);
            store.WriteString(section, "Name", entry.name);
            store.WriteString(section, "CLSID", entry.clsid.ToString());
        }
        SaveGuidPairs(store, section, "org", entry.registeredMediaTypes);
        SaveGuidPairs(store, section, "mod", entry.mediaTypes);
        store.WriteInt(section, "LoadType", int(entry.loadType));
        store.WriteInt(section, "Merit", int(entry.merit));
    }
}

void LoadPresets(AppSettings& s, const Profile& store)
{
    s.PnSPresets.clear();
    for (int n = 0; n < kMaxPresets; ++n) {
        const QString preset = store.ReadString(kPresets, QString("Preset%1").arg(n));
        if (preset.isEmpty())
            break;
        s.PnSPresets.append(preset);
    }
    // An empty list cannot be told from a missing one, so the default presets come back when
    // nothing was stored.
    if (s.PnSPresets.isEmpty())
        s.PnSPresets = DefaultPnSPresets();
}

QString ShaderSection(int n)
{
    return kShaders + QString::asprintf("\\%04d", n);
}

QString SourceLineName(int n)
{
    return QString::asprintf("Source%04d", n);
}

/// A source line never holds a line break, so this stands for a missing one.
const QString kNoLine = QStringLiteral("\n");

/// `[Shaders\0000]`, `[Shaders\0001]` ... up to the first without a label; each line of the source is a value of its
/// own, up to the first missing one.
void LoadShaders(AppSettings& s, const Profile& store)
{
    s.Shaders.clear();
    for (int n = 0;; ++n) {
        const QString section = ShaderSection(n);
        // The default is a text that no label can be, so a shader with an empty label still counts
        // and only a missing label ends the list.
        const QString label = store.ReadString(section, "Label", kNoLine);
        if (label == kNoLine)
            break;
        PixelShaderSource shader{label, store.ReadString(section, "Target"), {}};
        QStringList lines;
        // The count of lines read so far is the number of the next one, beginning with
        // `Source0000`. Empty lines of the source are kept, since only a missing value gives
        // `kNoLine`.
        for (QString line; (line = store.ReadString(section, SourceLineName(int(lines.size())), kNoLine)) != kNoLine;)
            lines.append(line);
        shader.source = lines.join('\n');
        s.Shaders.push_back(std::move(shader));
    }
}

void SaveShaders(const AppSettings& s, Profile& store)
{
    store.DeleteSection(kShaders);
    // This value lies in the section that was just deleted, so it has to be written after that.
    // Loading reads it apart from the shaders, in `LoadSettings`.
    store.WriteString(kShaders, "Combine", s.ShadersCombine);
    for (int n = 0; n < int(s.Shaders.size()); ++n) {
        const PixelShaderSource& shader = s.Shaders[size_t(n)];
        const QString section = ShaderSection(n);
        store.WriteString(section, "Label", shader.label);
        store.WriteString(section, "Target", shader.target);
        // An empty source splits into one empty line, which is stored and read back as an empty
        // source. A source with a blank line in the middle gives three values, the second of them
        // empty.
        const QStringList lines = shader.source.split('\n');
        for (int line = 0; line < lines.size(); ++line)
            store.WriteString(section, SourceLineName(line), lines[line]);
    }
}

// Changes the default table in place: each text names the command it applies to, so commands
// without a text keep their defaults. The texts are numbered without gaps, and the first missing
// or unreadable one ends the reading.
void LoadCommands(AppSettings& s, const Profile& store)
{
    for (size_t n = 0; n < s.Commands.size(); ++n) {
        const QString text = store.ReadString(kCommands, QString("CommandMod%1").arg(n));
        if (text.isEmpty() || !ApplyCommandModText(s.Commands, text))
            break;
    }
}

void LoadPositions(AppSettings& s, const Profile& store)
{
    s.RememberDVDPos = store.ReadInt(kSettingsSection, "Remember DVD Pos", s.RememberDVDPos) != 0;
    s.DvdPositions = {};
    for (int i = 0; i < kRememberedPositions; ++i) {
        const QString hex = store.ReadString(kSettingsSection, QString("DVD Position %1").arg(i));
        const Bytes bytes = HexTextToBytes(hex);
        // A position of 16 bytes takes exactly 32 hexadecimal digits. With any other text the slot
        // stays empty, and the slots after it keep their numbers.
        if (hex.size() == 2 * int(sizeof(DvdPosition)) && bytes.size() == sizeof(DvdPosition))
            std::memcpy(&s.DvdPositions[i], bytes.data(), sizeof(DvdPosition));
    }
    s.RememberFilePos = store.ReadInt(kSettingsSection, "Remember File Pos", s.RememberFilePos) != 0;
    for (int i = 0; i < kRememberedPositions; ++i) {
        s.FilePositions[i].File = store.ReadString(kSettingsSection, QString("File Name %1").arg(i));
        // A file position is stored as decimal text; a missing or unreadable one becomes 0.
        s.FilePositions[i].Position =
            store.ReadString(kSettingsSection, QString("File Position %1").arg(i)).toLongLong();
    }
    // The slots have new contents now, so an index from before would point at some other disc or
    // file.
    s.ResetPositions();
}

void LoadRecentList(CRecentFileAndURLList& list, const Profile& store)
{
    list.names.clear();
    for (int n = 1; n <= CRecentFileAndURLList::kCapacity; ++n) {
        const QString name = store.ReadString(list.section, list.entryPrefix + QString::number(n));
        // A missing entry is skipped and does not end the list: with entries 1 and 3 stored, the
        // names become the first and second.
        if (!name.isEmpty())
            list.names.append(name);
    }
}

void SaveRecentList(const CRecentFileAndURLList& list, Profile& store)
{
    store.DeleteSection(list.section);
    // The list counts from 0 and the stored entries from 1, which is where `LoadRecentList`
    // begins.
    for (int n = 0; n < list.names.size() && n < CRecentFileAndURLList::kCapacity; ++n)
        store.WriteString(list.section, list.entryPrefix + QString::number(n + 1), list.names[n]);
}

// Asks for a nice value of -5 for `AboveNormal` and of 0 for any other choice. The 0 in the second
// place means the calling process.
void ApplyPriority(ProcessPriority priority)
{
    // Raising the priority needs a privilege that most users lack; the program then runs as it is.
    setpriority(PRIO_PROCESS, 0, priority == ProcessPriority::AboveNormal ? -5 : 0);
}

/// Reads a word of a stored command: a plain one, or one in quotes that may hold blanks, and quotes written twice.
std::optional<QString> NextWord(const QString& text, qsizetype& at)
{
    // `at` moves behind the word that is returned, so repeated calls walk through the text.
    // Nothing is returned at the end of the text.
    while (at < text.size() && text[at] == u' ')
        ++at;
    if (at >= text.size())
        return std::nullopt;
    qsizetype end = at;
    if (text[at] == u'"') {
        QString word;
        for (end = at + 1; end < text.size(); ++end) {
            // A quote followed by another stands for one quote within the word, so `"a""b"` gives
            // `a"b`; a single one closes it. A pair with nothing between gives an empty word,
            // which differs from no word at all.
            if (text[end] != u'"') {
                word += text[end];
            } else if (end + 1 < text.size() && text[end + 1] == u'"') {
                word += u'"';
                ++end;
            } else {
                at = end + 1;
                return word;
            }
        }
        // The closing quote is missing: the caller stops here with the words it has.
        return std::nullopt;
    }
    while (end < text.size() && text[end] != u' ')
        ++end;
    QString word = text.mid(at, end - at);
    at = end;
    return word;
}

} // namespace

// Writes seven fields: command, modifiers and key in hexadecimal, the remote button in quotes, its
// repeat, the mouse action and the application command. Key 0x46 with modifiers 3 and nothing else
// bound gives `3 46 "" 5 0 0` after the command's number. `ApplyCommandModText` reads the fields
// by their places, so their order is fixed.
QString CommandModText(const wmcmd& command)
{
    return QString("%1 %2 %3 \"%4\" %5 %6 %7")
        .arg(int(command.cmd))
        .arg(command.fVirt, 0, 16)
        .arg(command.key, 0, 16)
        .arg(QString(command.RemoteName).replace(u'"', QStringLiteral("\"\"")))
        .arg(command.RemoteRepeat)
        .arg(int(command.MouseAction))
        .arg(int(command.AppCommand));
}

// False only when the text has fewer than five fields, which tells `LoadCommands` to stop.
bool ApplyCommandModText(std::vector<wmcmd>& table, const QString& text)
{
    qsizetype at = 0;
    QStringList fields;
    while (fields.size() < 7) {
        const auto word = NextWord(text, at);
        if (!word)
            break;
        fields.append(*word);
    }
    if (fields.size() < 5)
        return false;
    wmcmd* command = FindCommand(table, Command(fields[0].toUShort()));
    // A text for a command that the table does not have is passed over, and true lets the reading
    // go on to the next.
    if (!command)
        return true;
    // Base 16, as `CommandModText` writes it: "46" is key 70.
    command->fVirt = uint8_t(fields[1].toUInt(nullptr, 16));
    command->key = uint16_t(fields[2].toUInt(nullptr, 16));
    command->RemoteName = fields[3];
    command->RemoteRepeat = fields[4].toInt();
    // The last two fields may be absent; the command then keeps the mouse action and application
    // command it already has.
    if (fields.size() >= 6)
        command->MouseAction = MouseInput(fields[5].toUInt());
    if (fields.size() >= 7)
        command->AppCommand = ApplicationKey(fields[6].toUInt());
    return true;
}

namespace {

/// Tells the key store's readers that a save has been made.
void MarkSaved(Profile& store)
{
    if (store.IsInKeyStore()) {
        const int flip = store.ReadInt({}, {}, 0);
        // Switches between 0 and 1, so the value is a different one after each save, even if no
        // setting changed.
        store.WriteInt({}, {}, flip == 0 ? 1 : 0);
    }
}

// Picks the write that fits the kind of value held; what is neither a number nor a text is taken
// as bytes.
HRESULT WriteValue(Profile& store, const QString& section, const QString& name, const KeyValue& value)
{
    if (const auto* number = std::get_if<uint32_t>(&value))
        return store.WriteInt(section, name, int(*number));
    if (const auto* text = std::get_if<QString>(&value))
        return store.WriteString(section, name, *text);
    return store.WriteBinary(section, name, std::get<Bytes>(value));
}

} // namespace

void LoadSettings(AppSettings& s, Profile& store)
{
    // Loading happens once. A second call would replace what the user has changed since then with
    // the stored values.
    if (s.Initialized)
        return;
    Exchange e(store, false);
    // Goes through `SetLanguage`, so an unsupported number falls back as it does there; 0 leaves
    // the language as it is.
    if (const int language = store.ReadInt(kSettingsSection, "InterfaceLanguage", 0); language != 0)
        SetLanguage(s, language);
    // The whole default table has to be there before `LoadCommands`, which only alters commands it
    // finds.
    s.Commands = DefaultCommandTable();
    s.ResetPositions();
    ExchangeStoredFields(s, e);
    ExchangeChoices(s, e);
    ExchangeEncoded(s, e);
    ForceValues(s);
    LoadFilterOverrides(s, store);
    LoadPresets(s, store);
    LoadCommands(s, store);
    s.MediaFormats.Load(store);
    // Needs the priority that `ExchangeChoices` has read.
    ApplyPriority(s.Priority);
    store.WriteInt(kSettingsSection, "LastUsedPage", 0);
    LoadPositions(s, store);
    e.Bool("LastFullScreen", s.LastFullScreen);
    e.String("Combine", s.ShadersCombine, kShaders);
    LoadShaders(s, store);
    LoadRecentList(s.RecentFiles, store);
    LoadRecentList(s.RecentDubs, store);
    // Set last: from here on a save may write the fields back.
    s.Initialized = true;
}

HRESULT SaveSettings(AppSettings& s, Profile& store)
{
    // Before loading, the fields hold only defaults, and writing them would replace the user's
    // stored settings.
    if (!s.Initialized)
        return S_FALSE;
    PositionSaver::Instance().Settle();
    return store.Batch([&] {
        Exchange e(store, true);
        ExchangeStoredFields(s, e);
        ExchangeChoices(s, e);
        ExchangeEncoded(s, e);
        // Not in the table of plain fields, because loading has to apply the language and not
        // merely fill the field.
        e.Int("InterfaceLanguage", s.InterfaceLanguage);
        e.Bool("Remember DVD Pos", s.RememberDVDPos);
        e.Bool("Remember File Pos", s.RememberFilePos);
        WritePositions(RememberedPositions::Of(s), store);
        e.Bool("LastFullScreen", s.LastFullScreen);
        // A section deleted and written whole here is a list, which a save beside another player writes whole too:
        // it belongs in `ListSections`.
        SaveFilterOverrides(s, store);
        // Deleted first, so that presets beyond the end of a shorter list do not return at the
        // next load.
        store.DeleteSection(kPresets);
        for (int n = 0; n < s.PnSPresets.size(); ++n)
            store.WriteString(kPresets, QString("Preset%1").arg(n), s.PnSPresets[n]);
        store.DeleteSection(kCommands);
        // Counts the texts written, not the commands: if only the 10th and 40th command are
        // modified, they become `CommandMod0` and `CommandMod1`. A gap would end the reading in
        // `LoadCommands`.
        int written = 0;
        for (const wmcmd& command : s.Commands) {
            if (command.IsModified())
                store.WriteString(kCommands, QString("CommandMod%1").arg(written++), CommandModText(command));
        }
        SaveShaders(s, store);
        s.MediaFormats.Save(store);
        SaveRecentList(s.RecentFiles, store);
        SaveRecentList(s.RecentDubs, store);
        MarkSaved(store);
    });
}

// Runs a full save into a store of its own and returns what it holds, so settings can be compared
// in exactly the form in which they are stored. The tree is empty while the settings are not
// loaded.
KeyTree StoredValues(AppSettings& settings)
{
    Profile memory = Profile::InIniFile({});
    SaveSettings(settings, memory);
    return memory.Keys().Tree();
}

namespace {

/// The sections that a save writes whole, as a numbered list: each is one value, its subsections with it.
QStringList ListSections(const AppSettings& s)
{
    return {s.RecentFiles.section, s.RecentDubs.section, kPresets, kCommands, kFilters, kShaders};
}

/// The list that a section belongs to, or nothing.
std::optional<QString> ListOf(const QStringList& lists, const QString& section)
{
    for (const QString& list : lists) {
        // A section belongs to a list if it is the list's own or lies below it. `Filters\0003`
        // belongs to `Filters`, but a section `FiltersOld` would not, as no backslash follows the
        // name. Case is ignored.
        if (section.compare(list, Qt::CaseInsensitive) == 0 ||
            (section.size() > list.size() && section[list.size()] == u'\\' &&
             section.startsWith(list, Qt::CaseInsensitive)))
            return list;
    }
    return std::nullopt;
}

/// The sections of `tree` that belong to `list`.
KeyTree ListIn(const QStringList& lists, const KeyTree& tree, const QString& list)
{
    KeyTree found;
    for (const auto& [section, values] : tree) {
        // `ListOf` returns the list's name as spelled in `lists`, so the plain comparison holds
        // however the section is written. A section of no list gives nothing, which equals no
        // name.
        if (ListOf(lists, section) == list)
            found.emplace(section, values);
    }
    return found;
}

} // namespace

// Saves only what differs from `loaded`, the values as they were stored before, so that another
// player's changes to other settings survive. Lists are handled first and as wholes, then single
// values, then values that have gone.
HRESULT SaveChangedSettings(AppSettings& s, Profile& store, const KeyTree& loaded)
{
    if (!s.Initialized)
        return S_FALSE;
    const KeyTree now = StoredValues(s);
    const QStringList lists = ListSections(s);
    // Finds a value in a tree, or null when its section or name is missing. The pointer leads into
    // the tree, which must outlive it.
    const auto valueIn = [](const KeyTree& tree, const QString& section, const QString& name) -> const KeyValue* {
        const auto key = tree.find(section);
        if (key == tree.end())
            return nullptr;
        const auto value = key->second.find(name);
        return value == key->second.end() ? nullptr : &value->second;
    };
    return store.Batch([&] {
        // A list is written whole when anything in it changed: merged entry by entry with another player's, it
        // would hold entries of both, some twice, some lost.
        for (const QString& list : lists) {
            const KeyTree mine = ListIn(lists, now, list);
            // Unchanged here, so the list in the store stays, even if another player has written a
            // new one meanwhile.
            if (mine == ListIn(lists, loaded, list))
                continue;
            // If the list is empty now, nothing is written after this and the deletion is the
            // whole change.
            store.DeleteSection(list);
            for (const auto& [section, values] : mine) {
                for (const auto& [name, value] : values)
                    WriteValue(store, section, name, value);
            }
        }
        for (const auto& [section, values] : now) {
            if (ListOf(lists, section))
                continue;
            for (const auto& [name, value] : values) {
                const KeyValue* before = valueIn(loaded, section, name);
                // The comparison is with the value at loading, not with the store. If the volume
                // was 80 then and is 80 now, it is not written, and a 60 that another player
                // stored meanwhile remains.
                if (!before || *before != value)
                    WriteValue(store, section, name, value);
            }
        }
        for (const auto& [section, values] : loaded) {
            if (ListOf(lists, section))
                continue;
            for (const auto& [name, value] : values) {
                // A value that was there at loading and that a full save no longer writes is
                // removed; otherwise it would come back with the next load.
                if (!valueIn(now, section, name))
                    store.DeleteValue(section, name);
            }
        }
        MarkSaved(store);
    });
}

// Works on the program's own settings store and drops the result of a save. Loading again after
// the first time changes nothing, as `LoadSettings` returns at once.
void AppSettings::UpdateData(bool save)
{
    if (save)
        SaveSettings(*this, SettingsProfile());
    else
        LoadSettings(*this, SettingsProfile());
}
