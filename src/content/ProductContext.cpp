#include "content/ProductContext.h"

#include "content/ContentTexts.h"
#include "content/Desktop.h"
#include "content/WorkFolders.h"
#include "content/camera/VirtualCamera.h"
#include "pixmap/PixCpu.h"
#include "platform/base/Paths.h"

namespace {

CProductContext* g_context = nullptr;

} // namespace

CProductContext::CProductContext(QString skinFile, Profile profile)
    : SkinFile(std::move(skinFile)),
      Settings(std::move(profile)),
      CameraConfig(VCamConfig::Load()),
      ContentPassString(Settings.ReadString(kSettingsSection, "ContentPassString", "Melodra"))
{
    assert(!g_context);
    PixSetCpuFlags(PixDetectCpuFlags());

    const auto level = [&](const UiString& name) { return uint8_t(Settings.ReadInt(kSettingsSection, Tr(name), 255)); };
    Effects.colourAdjust = MakeColorRef(level(kRedText), level(kGreenText), level(kBlueText));
    Preview.imageMoving = Settings.ReadInt(kSettingsSection, Tr(kImageMovingText), 1) != 0;
    Preview.scratchFrame.resize(CameraConfig.FrameBytes());
    Karaoke.musicAudioLanguage = Settings.ReadInt(kSettingsSection, ProductSettings::kAudioLanguage, 0);
    Recording.folder.Set(UserDataFolder() + "/Output");

    Ui.font = Ui.underlinedFont = Karaoke.lyricFont = GetDefaultLogFont();
    Ui.underlinedFont.setUnderline(true);

    OpenVirtualCameraSection();
    g_context = this;
}

CProductContext::~CProductContext()
{
    g_context = nullptr;
    // Thumbnails and cached downloads that nobody looked at for a week go; the player makes them again when asked.
    for (const QString& folder : kRemakeableWorkFolders)
        CleanWorkFolder(folder, true);
}

void CProductContext::CallWhenIdle(std::function<void()> call)
{
    std::lock_guard lock(m_idleMutex);
    m_idleCall = nullptr;
    if (call && BusyCount == 0)
        call();
    else
        m_idleCall = std::move(call);
}

void CProductContext::EndBusy()
{
    std::lock_guard lock(m_idleMutex);
    if (--BusyCount == 0 && m_idleCall)
        std::exchange(m_idleCall, nullptr)();
}

void CProductContext::OpenVirtualCameraSection()
{
    m_virtualCamera = std::make_unique<VirtualCameraWriter>(
        CameraConfig, LoopbackSink::Open(OpenVideoDevices(), CameraConfig, CameraFriendlyName()));
}

void CProductContext::SetColourAdjust(COLORREF colour)
{
    Effects.colourAdjust = colour;
    Settings.Batch([&] {
        Settings.WriteInt(kSettingsSection, Tr(kRedText), RedOf(colour));
        Settings.WriteInt(kSettingsSection, Tr(kGreenText), GreenOf(colour));
        Settings.WriteInt(kSettingsSection, Tr(kBlueText), BlueOf(colour));
    });
}

CProductContext& Product()
{
    assert(g_context);
    return *g_context;
}

SourceRecord MakeSourceRecord(SourceKind kind, const QString& file)
{
    const VCamConfig& config = Product().CameraConfig;
    auto record = std::make_shared<SOURCE_GRAPH_PARAM>();
    record->nKind = kind;
    record->pszFile = file;
    record->pColourAdjust = &Product().Effects;
    record->nWidth = config.width;
    record->nHeight = config.height;
    record->fFrameRate = config.frameRate;
    return record;
}
