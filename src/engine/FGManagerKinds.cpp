#include "engine/FGManagerKinds.h"

#include "filters/decoders/switcher/AudioSwitcherFilter.h"
#include "filters/splitters/ssf/SSFSplitterFilter.h"
#include "filters/splitters/subtitles/SubtitleSource.h"
#include "platform/base/Paths.h"
#include "platform/graph/ClassIds.h"
#include "platform/graph/Dvd.h"
#include "platform/ui/UiString.h"
#include "settings/Settings.h"
#include "util/DSMPropertyBag.h"
#include "util/NullRenderers.h"

namespace {

constexpr CLSID kMpeg2DemultiplexerClsid = "AFB6C280-2C41-11D3-8A60-0000F81E0E4A"_guid;
constexpr CLSID kPackedDiscNavigatorClsid = "482D10B6-376E-4411-8A17-833800A065DB"_guid;
constexpr CLSID kUnfitDvdDecoderClsid = "F50B3F13-19C4-11CF-AA9A-02608C9BABA2"_guid;

constexpr Merit64 kNullRendererMerit = kMeritAboveRegistry + 2;
/// Puts the audio switcher before every renderer that makes sound.
constexpr Merit64 kSwitcherLead = 0x100;
/// Its name in the graph, which the Filters menu shows.
constexpr UiString kAudioSwitcherName{"Audio Switcher", "音频切换器", "音訊切換器"};

struct VideoRendererRow {
    VideoRendererKind kind;
    CLSID clsid;
    const char* name;
};

constexpr VideoRendererRow kVideoRenderers[] = {
    {VideoRendererKind::OverlayMixer, CLSID_OverlayMixer, "Overlay Mixer"},
    {VideoRendererKind::Vmr7Windowed, CLSID_VideoMixingRenderer, "Video Mixing Render 7 (Windowed)"},
    {VideoRendererKind::Vmr9Windowed, CLSID_VideoMixingRenderer9, "Video Mixing Render 9 (Windowed)"},
    {VideoRendererKind::Vmr7Renderless, "495CF191-810D-44C7-92C5-E7D46AE00F44"_guid,
     "Video Mixing Render 7 (Renderless)"},
    {VideoRendererKind::Vmr9Renderless, "4E4834FA-22C2-40E2-9446-F77DD05D245E"_guid,
     "Video Mixing Render 9 (Renderless)"},
    {VideoRendererKind::Dxr, "B72EBDD4-831D-440F-A656-B48F5486CD82"_guid, "Qorin's Video Renderer"},
    {VideoRendererKind::Evr, CLSID_EnhancedVideoRenderer, "Enhanced Video Renderer"},
    {VideoRendererKind::EvrCustom, "7612B889-E070-4BCC-B808-91CB794174AB"_guid,
     "Enhanced Video Renderer (custom presenter)"},
};

/// A little above the preferred merit, and above that of every registered renderer of this kind of stream.
Merit64 MeritAboveRenderers(const GUID& major, std::vector<FilterRegistration> devices = {})
{
    constexpr Merit64 kLead = 0x40;
    std::vector<FilterRegistration> filters = SystemFilterMapper().EnumMatchingFilters({.inputTypes = {{major}}});
    std::erase_if(filters, [](const FilterRegistration& filter) { return filter.hasOutput; });
    std::ranges::move(devices, std::back_inserter(filters));

    uint32_t highest = MERIT_PREFERRED;
    for (const FilterRegistration& renderer : filters)
        highest = std::max(highest, renderer.merit);
    return ToMerit64(highest) + kLead;
}

HRESULT OpenDisc(IBaseFilter& navigator, const QString& path)
{
    const auto control = ComQuery<IDvdControl2>(&navigator);
    const auto info = ComQuery<IDvdInfo2>(&navigator);
    if (!control || !info)
        return E_NOINTERFACE;

    const auto opens = [&](const char* suffix) { return Succeeded(control->SetDVDDirectory(path + suffix)); };
    if (!path.isEmpty() && !opens("") && !opens("VIDEO_TS") && !opens("/VIDEO_TS"))
        return E_INVALIDARG;
    if (info->GetDVDDirectory().isEmpty())
        return E_INVALIDARG;
    control->SetOption(DvdOption::ResetOnStop, false);
    control->SetOption(DvdOption::HmsfTimeCodeEvents, true);
    return S_OK;
}

} // namespace

CFGManagerCustom::CFGManagerCustom() : m_settings(SettingsSnapshot())
{
    AddInternalFilters(m_tables, *m_settings);
    AddExternalFilters(m_tables, *m_settings);
}

HRESULT CFGManagerCustom::AddFilter(IBaseFilter& filter, const QString& name)
{
    const HRESULT result = CFGManager::AddFilter(filter, name);
    if (const auto bag = ComQuery<IPropertyBag>(&filter);
        bag && Succeeded(result) && filter.GetClassID() == CLSID_DMOWrapperFilter)
        bag->Write("_HIRESOUTPUT", true);
    return result;
}

CFGManagerPlayer::CFGManagerPlayer(QWidget* videoWindow)
    : m_videoWindow(videoWindow),
      m_videoMerit(MeritAboveRenderers(MEDIATYPE_Video)),
      m_audioMerit(MeritAboveRenderers(MEDIATYPE_Audio, EnumCategory(CLSID_AudioRendererCategory)))
{
    m_tables.transforms.push_back(
        Internal<CAudioSwitcherFilter>(Tr(kAudioSwitcherName), m_audioMerit + kSwitcherLead, {{MEDIATYPE_Audio}}));
    m_tables.transforms.push_back(Blocked(CAudioSwitcherFilter::kClsid));
    for (const DescriptorPtr& renderer : {ChosenVideoRenderer(), ChosenAudioRenderer()}) {
        if (renderer)
            m_tables.transforms.push_back(renderer);
    }
}

DescriptorPtr CFGManagerPlayer::ChosenVideoRenderer() const
{
    const VideoRendererKind kind = m_settings->DSVidRen;
    if (kind == VideoRendererKind::Old)
        return std::make_shared<CFGFilterRegistry>(CLSID_VideoRenderer, m_videoMerit);
    if (kind == VideoRendererKind::NullAny)
        return Internal<CNullVideoRenderer>("Null Video Renderer (Any)", kNullRendererMerit, {{MEDIATYPE_Video}});
    if (kind == VideoRendererKind::NullUncompressed)
        return Internal<CNullUVideoRenderer>("Null Video Renderer (Uncompressed)", kNullRendererMerit,
                                             {{MEDIATYPE_Video}});

    const auto row = std::ranges::find(kVideoRenderers, kind, &VideoRendererRow::kind);
    if (row == std::end(kVideoRenderers))
        return nullptr;
    return std::make_shared<CFGFilterVideoRenderer>(m_videoWindow, row->clsid, row->name, m_videoMerit);
}

DescriptorPtr CFGManagerPlayer::ChosenAudioRenderer() const
{
    const QString& name = m_settings->AudioRendererType;
    if (name.isEmpty())
        return nullptr;
    if (name == kNullAudioRendererName)
        return Internal<CNullAudioRenderer>(name, kNullRendererMerit, {{MEDIATYPE_Audio}});
    if (name == kNullUncompressedAudioRendererName)
        return Internal<CNullUAudioRenderer>(name, kNullRendererMerit, {{MEDIATYPE_Audio}});

    auto device = std::make_shared<CFGFilterRegistry>(name, m_audioMerit);
    device->AddMediaType({MEDIATYPE_Audio});
    return device;
}

HRESULT CFGManagerPlayer::ConnectDirect(IPin& output, IPin& input, const CMediaType* type)
{
    // That demultiplexer offers every stream, but can only play those whose length it knows.
    if (output.Filter().GetClassID() == kMpeg2DemultiplexerClsid) {
        const auto seeking = ComQuery<IMediaSeeking>(&output);
        if (!seeking || seeking->GetDuration().ValueOr(0) <= 0)
            return E_FAIL;
    }
    return CFGManagerCustom::ConnectDirect(output, input, type);
}

CFGManagerDVD::CFGManagerDVD(QWidget* videoWindow) : CFGManagerPlayer(videoWindow)
{
    if (m_settings->DSVidRen == VideoRendererKind::Old) {
        m_tables.transforms.push_back(std::make_shared<CFGFilterVideoRenderer>(videoWindow, CLSID_OverlayMixer,
                                                                               "Overlay Mixer", m_videoMerit - 1));
    }
    // A decoder behind the navigator connects only to a renderer that copes with a disc's stills and changes of
    // size, which the plain one is not counted as: without a choice, the same renderer serves as the mixing one.
    if (m_settings->DSVidRen == VideoRendererKind::Default) {
        m_tables.transforms.push_back(std::make_shared<CFGFilterVideoRenderer>(
            videoWindow, CLSID_VideoMixingRenderer9, "Video Mixing Renderer 9", m_videoMerit));
    }
    m_tables.transforms.push_back(Blocked(kUnfitDvdDecoderClsid));
}

HRESULT CFGManagerDVD::RenderFile(const QString& fileName)
{
    CAutoLock lock(m_lock);
    const auto navigator = AddSourceFilter(fileName, fileName);
    return navigator ? ConnectFilterOutputs(**navigator, nullptr) : navigator.Code();
}

Result<ComPtr<IBaseFilter>> CFGManagerDVD::AddSourceFilter(const QString& fileName, const QString&)
{
    CAutoLock lock(m_lock);
    const bool isPacked = LowerCaseExtension(fileName) == ".ratdvd";
    auto navigator = CreateFilter(isPacked ? kPackedDiscNavigatorClsid : CLSID_DVDNavigator);
    if (!navigator || Failed(AddFilter(**navigator, "DVD Navigator")))
        return Failure{VFW_E_CANNOT_LOAD_SOURCE_FILTER};
    if (const HRESULT result = OpenDisc(**navigator, fileName); Failed(result)) {
        RemoveFilter(**navigator);
        return Failure{result};
    }
    return navigator;
}

// The multiplexer's manager

CFGManagerMuxer::CFGManagerMuxer()
{
    // Without protocols, extensions or check bytes, each is a candidate for every name, after those that match.
    constexpr Merit64 kSubtitleSourceMerit = 0x0000002000010000;
    m_tables.sources.push_back(
        std::make_shared<CFGFilterInternal<CSubtitleSourceASS>>(QString(), kSubtitleSourceMerit));
    m_tables.sources.push_back(std::make_shared<CFGFilterInternal<CSSFSourceFilter>>(QString(), kSubtitleSourceMerit));
}
