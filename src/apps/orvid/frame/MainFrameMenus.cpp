// The window's menus: the menu bar and the two popups, whose stream and filter submenus are built afresh each time they
// open, and the commands that choose streams.

#include "apps/orvid/frame/MainFrame.h"

#include "apps/orvid/dialogs/ChildView.h"
#include "apps/orvid/frame/ChildViewPlayer.h"
#include "apps/orvid/frame/PlaybackMath.h"
#include "apps/orvid/frame/PlaybackTexts.h"
#include "apps/orvid/frame/TextPassThruFilter.h"
#include "content/ProductContext.h"
#include "filters/decoders/switcher/AudioSwitcher.h"
#include "settings/Language.h"
#include "settings/Settings.h"
#include "util/GraphHelpers.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QMenuBar>
#include <QSystemTrayIcon>

namespace {

constexpr CommandRange kFilterStreamItems{Command(2100), Command(2199)};
constexpr CommandRange kAudioTrackItems{Command(2200), Command(2299)};
constexpr CommandRange kAudioLanguageItems{Command(2500), Command(2599)};
constexpr CommandRange kSubtitleLanguageItems{Command(2600), Command(2699)};
constexpr CommandRange kVideoAngleItems{Command(2700), Command(2799)};
constexpr CommandRange kAfterPlaybackItems{Command(912), Command(917)};
constexpr CommandRange kSubtitleItems{Command(2300), Command(2399)};
/// The interface languages, by the number that "InterfaceLanguage" stores.
constexpr CommandRange kInterfaceLanguageCommands{Command(32787), Command(32829)};
constexpr const char* kFrameMenuProperty = "frameMenu";

/// The bits of the actions after playback, in the order of their items; the last item is "do nothing".
constexpr uint32_t kAfterPlaybackBits[] = {CL_CLOSE, CL_STANDBY, CL_HIBERNATE, CL_SHUTDOWN, CL_LOGOFF};
constexpr uint32_t kAllAfterPlaybackBits = CL_CLOSE | CL_STANDBY | CL_HIBERNATE | CL_SHUTDOWN | CL_LOGOFF;

constexpr CLSID kStreamSplitterClsids[] = {
    "F07E245F-5A1F-4D1E-8BFF-DC31D84A55AB"_guid,
    "55DA30FC-F16B-49FC-BAA5-AE59FC65F82D"_guid,
    "DC257063-045F-4BE2-BD5B-E12279C464F0"_guid,
    "1365BE7A-C86A-473C-9A41-C0A6E82C9FA3"_guid,
};

enum StreamGroup : uint32_t { kVideoGroup = 0, kAudioGroup = 1, kSubtitleGroup = 2 };

QString KeyName(uint16_t key)
{
    static const std::pair<uint16_t, const char*> kNames[] = {
        {VK_RETURN, "Enter"},
        {VK_SPACE, "Space"},
        {VK_PRIOR, "Page Up"},
        {VK_NEXT, "Page Down"},
        {VK_LEFT, "Left"},
        {VK_UP, "Up"},
        {VK_RIGHT, "Right"},
        {VK_DOWN, "Down"},
        {0x23, "End"},
        {0x24, "Home"},
        {0x2D, "Insert"},
        {0x2E, "Delete"},
        {0x1B, "Esc"},
        {0x09, "Tab"},
        {0x08, "Backspace"},
        {VK_ADD, "Num +"},
        {VK_SUBTRACT, "Num -"},
        {0xBE, "Period"},
        {0xBC, "Comma"},
        {0xBB, "="},
        {0xBD, "-"},
    };
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z'))
        return QString(QChar(key));
    if (key >= VK_F1 && key < VK_F1 + 24)
        return QStringLiteral("F%1").arg(key - VK_F1 + 1);
    if (key >= VK_NUMPAD0 && key <= VK_NUMPAD0 + 9)
        return QStringLiteral("Num %1").arg(key - VK_NUMPAD0);
    for (auto [code, name] : kNames)
        if (code == key)
            return QString::fromLatin1(name);
    return {};
}

/// A round mark for an exclusive stream, else a check mark while it is enabled; disabled when it cannot be read.
CommandState StreamItemState(const std::optional<StreamInfo>& info)
{
    if (!info)
        return CommandState(false);
    if (info->flags & AMSTREAMSELECTINFO_EXCLUSIVE)
        return CommandState().Chosen(true);
    return CommandState().Checked((info->flags & AMSTREAMSELECTINFO_ENABLED) != 0);
}

} // namespace

QString ShortcutLabel(const Accelerator& binding)
{
    const QString key = binding.fVirt & FVIRTKEY ? KeyName(binding.key) : QString(QChar(binding.key));
    if (key.isEmpty())
        return {};
    QString label;
    if (binding.fVirt & FCONTROL)
        label += QStringLiteral("Ctrl+");
    if (binding.fVirt & FALT)
        label += QStringLiteral("Alt+");
    if (binding.fVirt & FSHIFT)
        label += QStringLiteral("Shift+");
    return label + key;
}

// Finding the selectors.

ComPtr<IAMStreamSelect> CMainFrame::FindStreamSplitterSelector() const
{
    for (const CLSID& clsid : kStreamSplitterClsids)
        if (IBaseFilter* filter = FindGraphFilterByClsid(clsid, Graph()))
            return ComQuery<IAMStreamSelect>(filter);
    return nullptr;
}

ComPtr<IAMStreamSelect> CMainFrame::FindAudioSwitcherSelector() const
{
    return ComQuery<IAMStreamSelect>(FindGraphFilterByClsid(CLSID_AudioSwitcher, Graph()));
}

void CMainFrame::SelectStreamInGroup(int index, uint32_t group)
{
    const auto selector = FindStreamSplitterSelector();
    if (!selector)
        return;
    const std::vector<GroupStream> streams = StreamsInGroup(*selector, group);
    if (index >= 0 && index < int(streams.size()))
        selector->Enable(streams[size_t(index)].index, AMSTREAMSELECTENABLE_ENABLE);
}

void CMainFrame::SelectAudioTrack(int index)
{
    const auto selector = FindAudioSwitcherSelector();
    if (IsLoaded() && selector && index >= 0 && index < selector->Count())
        selector->Enable(index, AMSTREAMSELECTENABLE_ENABLE);
}

// Commands.

void CMainFrame::RegisterMenuCommands()
{
    m_commands.Add(
        kAudioTrackItems, [this](int index) { OnSelectAudioTrack(index); },
        [this](int index) { return AudioTrackItemState(index); });
    m_commands.Add(
        kInterfaceLanguageCommands, [this](int index) { OnSelectLanguage(index); },
        [](int index) {
            return CommandState(IsBuiltInLanguage(index)).Checked(index == int(CurrentSettings().InterfaceLanguage));
        });
    m_commands.Add(kAudioLanguageItems, [this](int index) { SelectStreamInGroup(index, kAudioGroup); });
    m_commands.Add(kSubtitleLanguageItems, [this](int index) { SelectStreamInGroup(index, kSubtitleGroup); });
    m_commands.Add(kVideoAngleItems, [this](int index) { SelectStreamInGroup(index, kVideoGroup); });
    m_commands.Add(
        kFilterStreamItems, [this](int index) { OnFilterStreamSelect(index); },
        [this](int index) { return FilterStreamItemState(index); });
    m_commands.Add(
        kSubtitleItems, [this](int index) { OnSubtitleCommand(index); },
        [this](int index) {
            return CommandState(index >= 2 && !m_fAudioOnly && Session() && Session()->subtitlePresenter);
        });
    m_commands.Add(Command::NextSubtitle, [this] { OnSubtitleStep(true); });
    m_commands.Add(Command::PreviousSubtitle, [this] { OnSubtitleStep(false); });
    m_commands.Add(Command::ToggleSubtitles, [this] {
        if (IsLoaded() && SubtitleStreamTotal() > 0)
            OnSubtitleCommand(3);
    });
    m_commands.Add(Command::DecreaseSubtitleDelay, [this] {
        if (const auto session = Session(); session && session->subtitlePresenter)
            SetSubtitleDelay(session->subtitlePresenter->GetSubtitleDelay() - CurrentSettings().SubDelayInterval);
    });
    m_commands.Add(Command::IncreaseSubtitleDelay, [this] {
        if (const auto session = Session(); session && session->subtitlePresenter)
            SetSubtitleDelay(session->subtitlePresenter->GetSubtitleDelay() + CurrentSettings().SubDelayInterval);
    });
    RegisterPreviewCommands(m_commands, [this] { return IsLoaded(); });
    m_commands.Add(
        Command::OsdTime,
        [this] {
            m_playback.osdTime = !m_playback.osdTime;
            if (!m_playback.osdTime)
                m_wndView->ShowMessage({}, 0);
        },
        [this] {
            return CommandState(CurrentSettings().ShowOSD && m_iMediaLoadState != LoadState::Closed)
                .Checked(m_playback.osdTime);
        });
    m_commands.Add(Command::NextAudio, [this] { OnAudioStep(true); });
    m_commands.Add(Command::PreviousAudio, [this] { OnAudioStep(false); });
    m_commands.Add(Command::NextOgmAudio, [this] { OnStreamStep(kAudioGroup, true); });
    m_commands.Add(Command::PreviousOgmAudio, [this] { OnStreamStep(kAudioGroup, false); });
    m_commands.Add(Command::NextOgmSubtitle, [this] { OnStreamStep(kSubtitleGroup, true); });
    m_commands.Add(Command::PreviousOgmSubtitle, [this] { OnStreamStep(kSubtitleGroup, false); });
    m_commands.Add(
        kAfterPlaybackItems, [this](int index) { OnAfterPlayback(index); },
        [this](int index) { return AfterPlaybackState(index); });
    m_commands.Add(Command::ShortPlayerMenu,
                   [this] { TrackPopupAtCursor(CurrentSettings().HideCaptionMenu ? m_longMenu : m_shortMenu); });
    m_commands.Add(Command::LongPlayerMenu, [this] { TrackPopupAtCursor(m_longMenu); });
    m_commands.Add(Command::FiltersMenu, [this] {
        QMenu menu;
        BuildFiltersMenu(menu);
        TrackPopupAtCursor(&menu);
    });
}

CommandState CMainFrame::AudioTrackItemState(int index) const
{
    if (index == 0)
        return CommandState(false);
    const auto selector = FindAudioSwitcherSelector();
    return StreamItemState(selector ? selector->Info(index - 1) : std::nullopt);
}

void CMainFrame::OnSelectAudioTrack(int index)
{
    const auto selector = FindAudioSwitcherSelector();
    if (index == 0 || !selector)
        return;
    const int count = selector->Count();
    if (count == 0)
        return;
    const int stream = (index - 1) % count;
    selector->Enable(stream, AMSTREAMSELECTENABLE_ENABLE);
    Product().Karaoke.musicAudioLanguage = stream;
    Product().Settings.WriteInt(kSettingsSection, ProductSettings::kAudioLanguage, stream);
}

void CMainFrame::OnAudioStep(bool next)
{
    if (!IsLoaded())
        return;
    const auto selector = FindAudioSwitcherSelector();
    const int count = selector ? selector->Count() : 0;
    if (count < 2) {
        m_commands.Send(next ? Command::NextOgmAudio : Command::PreviousOgmAudio);
        return;
    }
    int current = 0;
    for (int i = 0; i < count; ++i)
        if (const auto info = selector->Info(i);
            info && (info->flags & (AMSTREAMSELECTINFO_ENABLED | AMSTREAMSELECTINFO_EXCLUSIVE))) {
            current = i;
            break;
        }
    const int chosen = (current + (next ? 1 : count - 1)) % count;
    selector->Enable(chosen, AMSTREAMSELECTENABLE_ENABLE);
    if (const auto info = selector->Info(chosen))
        ShowStatusMessage(Tr(kAudioStreamOsdText).arg(info->name), kStatusNoteMs);
}

void CMainFrame::OnStreamStep(uint32_t group, bool next)
{
    const auto selector = IsLoaded() ? FindStreamSplitterSelector() : nullptr;
    if (!selector || selector->Count() < 2)
        return;
    const std::vector<GroupStream> streams = StreamsInGroup(*selector, group);
    int current = -1;
    for (size_t i = 0; i < streams.size(); ++i)
        if (streams[i].enabled)
            current = int(i);
    if (streams.size() < 2 || current < 0)
        return;
    const int count = int(streams.size());
    const GroupStream& chosen = streams[size_t((current + (next ? 1 : count - 1)) % count)];
    selector->Enable(chosen.index, AMSTREAMSELECTENABLE_ENABLE);
    QString language = EnglishLanguageName(chosen.locale);
    if (group == kAudioGroup) {
        const QString name = language.isEmpty() ? Tr(kUnknownStreamText) + " - " + chosen.name : language;
        ShowStatusMessage(Tr(kAudioStreamOsdText).arg(name), kStatusNoteMs);
    } else {
        ShowStatusMessage(Tr(kSubtitleStreamOsdText).arg(language.isEmpty() ? chosen.name : language), kStatusNoteMs);
    }
}

CommandState CMainFrame::FilterStreamItemState(int index) const
{
    if (index >= int(m_filterStreams.size()))
        return CommandState(false);
    const FilterStreamItem& item = m_filterStreams[size_t(index)];
    return StreamItemState(item.selector->Info(item.stream));
}

void CMainFrame::OnFilterStreamSelect(int index)
{
    if (index >= int(m_filterStreams.size()))
        return;
    const FilterStreamItem& item = m_filterStreams[size_t(index)];
    if (Failed(item.selector->Enable(item.stream, AMSTREAMSELECTENABLE_ENABLE)))
        QApplication::beep();
}

CommandState CMainFrame::AfterPlaybackState(int index) const
{
    const uint32_t flags = CurrentSettings().CmdLineFlags;
    const bool chosen = index < int(std::size(kAfterPlaybackBits)) ? (flags & kAfterPlaybackBits[index]) != 0
                                                                   : (flags & kAllAfterPlaybackBits) == 0;
    return CommandState().Chosen(chosen);
}

void CMainFrame::OnAfterPlayback(int index)
{
    uint32_t& flags = CurrentSettings().CmdLineFlags;
    flags &= ~kAllAfterPlaybackBits;
    if (index < int(std::size(kAfterPlaybackBits)))
        flags |= kAfterPlaybackBits[index];
}

// Subtitles.

int CMainFrame::SubtitleStreamTotal() const
{
    int total = 0;
    for (const ComPtr<ISubStream>& provider : SubtitleStreams())
        total += provider->GetStreamCount();
    return total;
}

void CMainFrame::SetSubtitleDelay(int milliseconds)
{
    const auto session = Session();
    if (!session || !session->subtitlePresenter)
        return;
    session->subtitlePresenter->SetSubtitleDelay(milliseconds);
    ShowStatusMessage(Tr(kSubtitleDelayText).arg(milliseconds), kStatusNoteMs);
}

void CMainFrame::SelectSubtitleIndex(int index)
{
    if (!IsLoaded())
        return;
    ::SubtitleIndex choice(m_iSubtitleSel);
    if (index < 0)
        choice.Toggle();
    else if (index < SubtitleStreamTotal())
        choice.Choose(index);
    m_iSubtitleSel = choice.Stored();
    SelectSubtitleStream(false);
}

void CMainFrame::OnSubtitleCommand(int index)
{
    ::SubtitleIndex choice(m_iSubtitleSel);
    if (index == 2) {
        for (const ComPtr<ISubStream>& provider : SubtitleStreams())
            provider->Reload();
    } else if (index == 3) {
        choice.Toggle();
    } else if (index >= 4) {
        choice.Choose(index - 4);
    }
    m_iSubtitleSel = choice.Stored();
    SelectSubtitleStream(false);
    CurrentSettings().EnableSubtitles = choice.IsOn();
}

void CMainFrame::OnSubtitleStep(bool next)
{
    if (!IsLoaded())
        return;
    const int total = SubtitleStreamTotal();
    if (total <= 1) {
        m_commands.Send(next ? Command::NextOgmSubtitle : Command::PreviousOgmSubtitle);
        return;
    }
    ::SubtitleIndex choice(m_iSubtitleSel);
    choice.Step(total, next);
    m_iSubtitleSel = choice.Stored();
    SelectSubtitleStream(false);
}

void CMainFrame::BuildSubtitlesMenu(QMenu& menu)
{
    menu.clear();
    const std::vector<ComPtr<ISubStream>> providers = SubtitleStreams();
    if (!IsLoaded() || m_fAudioOnly || providers.empty())
        return;
    AddCommandItem(menu, kSubtitleItems.At(2), kReloadSubtitlesText);
    menu.addSeparator();
    QAction* enable = m_commands.AddMenuItem(menu, kSubtitleItems.At(3), Tr(kEnableSubtitlesText));
    enable->setCheckable(true);
    enable->setChecked(m_iSubtitleSel >= 0);
    menu.addSeparator();
    int stream = 0;
    CLSID previous{};
    for (const ComPtr<ISubStream>& provider : providers) {
        if (stream > 0 && provider->GetClassID() != previous)
            menu.addSeparator();
        previous = provider->GetClassID();
        for (int i = 0; i < provider->GetStreamCount() && 4 + stream < kSubtitleItems.Size(); ++i, ++stream) {
            const auto info = provider->GetStreamInfo(i);
            const QString name =
                info && !info->name.isEmpty() ? EscapeMenuText(info->name) : Tr(kUnknownStreamNumberText).arg(stream);
            QAction* item = m_commands.AddMenuItem(menu, kSubtitleItems.At(4 + stream), name);
            item->setCheckable(true);
            item->setChecked(stream == m_iSubtitleSel);
        }
    }
}

// Dynamic submenus.

void CMainFrame::BuildAudioTrackMenu(QMenu& menu)
{
    menu.clear();
    const auto selector = IsLoaded() ? FindAudioSwitcherSelector() : nullptr;
    if (!selector)
        return;
    for (int i = 0, n = selector->Count(); i < n && i < kAudioTrackItems.Size() - 1; ++i) {
        const auto info = selector->Info(i);
        if (!info || info->type.majortype != MEDIATYPE_Audio)
            continue;
        m_commands.AddMenuItem(menu, kAudioTrackItems.At(i + 1), AudioTrackItemText(info->name));
    }
}

void CMainFrame::BuildStreamGroupMenu(QMenu& menu, CommandRange range, uint32_t group)
{
    menu.clear();
    const auto selector = IsLoaded() ? FindStreamSplitterSelector() : nullptr;
    if (!selector)
        return;
    const std::vector<GroupStream> streams = StreamsInGroup(*selector, group);
    for (int i = 0; i < int(streams.size()) && i < range.Size(); ++i) {
        QAction* item = m_commands.AddMenuItem(menu, range.At(i), StreamGroupItemText(streams[size_t(i)], i));
        item->setCheckable(true);
        item->setChecked(streams[size_t(i)].enabled);
    }
}

void CMainFrame::BuildFiltersMenu(QMenu& menu)
{
    menu.clear();
    m_filterStreams.clear();
    if (!IsLoaded())
        return;
    // The window's own text pass-through, the null text renderer and the script renderer are not the user's business.
    static constexpr CLSID kHidden[] = {CTextPassThruFilter::kClsid, "655D7613-C26C-4A25-BBBD-3C9C516122CC"_guid,
                                        "48025243-2D39-11CE-875D-00608CB78066"_guid};
    for (const ComPtr<IBaseFilter>& filter : Graph()->EnumFilters()) {
        if (std::ranges::find(kHidden, filter->GetClassID()) != std::end(kHidden))
            continue;
        QString name = filter->Name();
        if (name.size() > 42)
            name = name.left(40) + QStringLiteral("...");
        const auto selector = ComQuery<IAMStreamSelect>(filter);
        const int count = selector ? selector->Count() : 0;
        if (count == 0) {
            menu.addAction(EscapeMenuText(name))->setEnabled(false);
            continue;
        }
        QMenu* sub = menu.addMenu(EscapeMenuText(name));
        std::optional<uint32_t> group;
        for (int i = 0; i < count && int(m_filterStreams.size()) < kFilterStreamItems.Size(); ++i) {
            const auto info = selector->Info(i);
            if (group && info && info->group != *group)
                sub->addSeparator();
            if (info)
                group = info->group;
            const QString text = info && !info->name.isEmpty()
                                     ? EscapeMenuText(info->name)
                                     : QStringLiteral("%1 %2").arg(Tr(kUnknownStreamText)).arg(std::min(i + 1, 999));
            m_commands.AddMenuItem(*sub, kFilterStreamItems.At(int(m_filterStreams.size())), text);
            m_filterStreams.push_back({selector, i});
        }
    }
}

void CMainFrame::AddDynamicMenu(QMenu& parent, const UiString& title, std::function<void(QMenu&)> build)
{
    QMenu* sub = parent.addMenu(Tr(title));
    const auto rebuild = [this, sub, build = std::move(build)] {
        build(*sub);
        sub->menuAction()->setEnabled(!sub->isEmpty());
    };
    connect(&parent, &QMenu::aboutToShow, sub, rebuild);
    rebuild();
}

// The fixed menus.

void CMainFrame::AddCommandItems(QMenu& menu, std::initializer_list<MenuItem> items)
{
    for (const MenuItem& item : items) {
        if (item.text)
            AddCommandItem(menu, item.command, *item.text);
        else
            menu.addSeparator();
    }
}

void CMainFrame::AddCommandItem(QMenu& menu, Command command, const UiString& text)
{
    QString label = Tr(text);
    if (const wmcmd* binding = FindCommand(CurrentSettings().Commands, command); binding && binding->key != 0)
        if (const QString shortcut = ShortcutLabel(*binding); !shortcut.isEmpty())
            label += '\t' + shortcut;
    m_commands.AddMenuItem(menu, command, label);
}

void CMainFrame::FillFileMenu(QMenu& menu)
{
    AddCommandItems(menu, {{Command::OpenFile, &kOpenFileCommandText},
                           {Command::QuickOpenFile, &kQuickOpenText},
                           {Command::OpenDirectory, &kOpenDirectoryText},
                           {},
                           {Command::SaveImage, &kSaveImageText},
                           {Command::SaveImageWithoutAsking, &kSaveImageAutoText},
                           {Command::SaveThumbnails, &kSaveThumbnailsText},
                           {},
                           {Command::Close, &kCloseMediaText},
                           {},
                           {Command::Exit, &kExitText}});
}

void CMainFrame::FillViewMenu(QMenu& menu)
{
    AddCommandItem(menu, Command::ToggleCaptionAndMenu, kCaptionAndMenuText);
    AddCommandItems(*menu.addMenu(Tr(kPresetsMenuText)), {{Command::HideCaptionAndControls, &kMinimalPresetText},
                                                          {Command::ShowCaptionAndSeekBar, &kCompactPresetText},
                                                          {Command::ShowCaptionAndAllControls, &kNormalPresetText}});
    menu.addSeparator();
    AddCommandItem(menu, Command::Fullscreen, kFullscreenText);
    AddCommandItems(AddVideoSubmenu(menu, kZoomMenuText), {{Command::Zoom50, &kZoom50Text},
                                                           {Command::Zoom100, &kZoom100Text},
                                                           {Command::Zoom200, &kZoom200Text},
                                                           {Command::ZoomAutoFit, &kZoomAutoFitText}});
    AddCommandItems(AddVideoSubmenu(menu, kVideoFrameMenuText),
                    {{Command::VideoFrameHalf, &kHalfSizeText},
                     {Command::VideoFrameNormal, &kNormalSizeText},
                     {Command::VideoFrameDouble, &kDoubleSizeText},
                     {Command::VideoFrameStretch, &kStretchToWindowText},
                     {Command::VideoFrameInside, &kTouchInsideText},
                     {Command::VideoFrameOutside, &kTouchOutsideText},
                     {},
                     {Command::KeepAspectRatio, &kKeepAspectRatioText},
                     {Command::CorrectMonitorDesktopAspectRatio, &kCorrectMonitorText}});
    FillPanScanMenu(AddVideoSubmenu(menu, kPanScanMenuText));
    FillAspectRatioMenu(AddVideoSubmenu(menu, kAspectRatioMenuText));
    AddCommandItems(*menu.addMenu(Tr(kOnTopMenuText)), {{Command::OnTopNever, &kOnTopNeverText},
                                                        {Command::OnTopAlways, &kOnTopAlwaysText},
                                                        {Command::OnTopWhilePlaying, &kOnTopWhilePlayingText}});
    FillLanguageMenu(*menu.addMenu(Tr(kLanguageMenuText)));
    menu.addSeparator();
    AddCommandItem(menu, Command::Options, kOptionsText);
}

QMenu& CMainFrame::AddVideoSubmenu(QMenu& menu, const UiString& title)
{
    QMenu& sub = *menu.addMenu(Tr(title));
    // These act on the picture: nothing to act on while no video plays.
    const auto update = [this, &sub] {
        sub.menuAction()->setEnabled(m_iMediaLoadState == LoadState::Loaded && !m_fAudioOnly);
    };
    connect(&menu, &QMenu::aboutToShow, &sub, update);
    update();
    return sub;
}

void CMainFrame::FillPanScanMenu(QMenu& panScan)
{
    AddCommandItems(panScan, {{Command::PanScanReset, &kPanScanResetText},
                              {},
                              {Command::PanScanIncreaseSize, &kPanScanIncreaseSizeText},
                              {Command::PanScanDecreaseSize, &kPanScanDecreaseSizeText},
                              {Command::PanScanIncreaseWidth, &kPanScanIncreaseWidthText},
                              {Command::PanScanDecreaseWidth, &kPanScanDecreaseWidthText},
                              {Command::PanScanIncreaseHeight, &kPanScanIncreaseHeightText},
                              {Command::PanScanDecreaseHeight, &kPanScanDecreaseHeightText},
                              {},
                              {Command::PanScanMoveLeft, &kPanScanMoveLeftText},
                              {Command::PanScanMoveRight, &kPanScanMoveRightText},
                              {Command::PanScanMoveUp, &kPanScanMoveUpText},
                              {Command::PanScanMoveDown, &kPanScanMoveDownText},
                              {Command::PanScanMoveUpLeft, &kPanScanMoveUpLeftText},
                              {Command::PanScanMoveUpRight, &kPanScanMoveUpRightText},
                              {Command::PanScanMoveDownLeft, &kPanScanMoveDownLeftText},
                              {Command::PanScanMoveDownRight, &kPanScanMoveDownRightText},
                              {Command::PanScanCenter, &kPanScanCenterText}});
    // The stored presets come first, by the text before their first comma, each time the menu opens.
    QMenu* menu = &panScan;
    connect(menu, &QMenu::aboutToShow, menu, [this, menu] {
        for (QAction* item : menu->actions())
            if (kPanScanPresetCommands.Contains(CommandRouter::CommandOf(*item)) || item->property("preset").toBool())
                delete item;
        QAction* first = menu->actions().value(0);
        const QStringList& presets = CurrentSettings().PnSPresets;
        const int count = std::min<int>(int(presets.size()), kPanScanPresetCommands.Size() - 1);
        if (count == 0)
            return;
        for (int i = 0; i < count; ++i) {
            QAction* item = m_commands.AddMenuItem(*menu, kPanScanPresetCommands.At(i), presets[i].section(',', 0, 0));
            menu->removeAction(item);
            menu->insertAction(first, item);
        }
        menu->insertSeparator(first)->setProperty("preset", true);
    });
}

void CMainFrame::FillAspectRatioMenu(QMenu& aspect)
{
    const UiString* ratioTexts[] = {&kAspectDefaultText, &kAspect4x3Text, &kAspect5x4Text,
                                    &kAspect16x9Text,    &kAspect235Text, &kAspect185Text};
    for (int i = 0; i < int(std::size(ratioTexts)); ++i)
        AddCommandItem(aspect, kAspectRatioCommands.At(i), *ratioTexts[i]);
    aspect.addSeparator();
    AddCommandItem(aspect, Command::NextAspectRatio, kNextAspectRatioText);
}

void CMainFrame::FillLanguageMenu(QMenu& languages)
{
    // Each language by its own name.
    for (const UiLanguage language : kBuiltInLanguages)
        m_commands.AddMenuItem(languages, kInterfaceLanguageCommands.At(int(language)),
                               Tr(kLanguageNameText, language));
}

void CMainFrame::FillPlayMenu(QMenu& menu)
{
    AddCommandItems(menu, {{Command::PlayPause, &kPlayPauseText},
                           {Command::Stop, &kStopMenuText},
                           {Command::FrameStep, &kFrameStepText},
                           {Command::GoTo, &kGoToText},
                           {},
                           {Command::DecreaseRate, &kDecreaseRateText},
                           {Command::IncreaseRate, &kIncreaseRateText},
                           {Command::ResetRate, &kResetRateText},
                           {},
                           {Command::IncreaseAudioDelay, &kAudioDelayUpText},
                           {Command::DecreaseAudioDelay, &kAudioDelayDownText},
                           {Command::IncreaseSubtitleDelay, &kSubtitleDelayUpText},
                           {Command::DecreaseSubtitleDelay, &kSubtitleDelayDownText},
                           {},
                           {Command::NextOgmAudio, &kNextAudioText},
                           {Command::PreviousOgmAudio, &kPreviousAudioText},
                           {Command::NextOgmSubtitle, &kNextSubtitleText},
                           {Command::PreviousOgmSubtitle, &kPreviousSubtitleText},
                           {Command::ToggleSubtitles, &kToggleSubtitlesText}});
    menu.addSeparator();
    AddDynamicMenu(menu, kAudioTrackMenuText, [this](QMenu& sub) { BuildAudioTrackMenu(sub); });
    AddDynamicMenu(menu, kSubtitlesMenuText, [this](QMenu& sub) { BuildSubtitlesMenu(sub); });
    AddDynamicMenu(menu, kFiltersMenuText, [this](QMenu& sub) { BuildFiltersMenu(sub); });
    AddCommandItems(menu, {{Command::OsdTime, &kOsdTimeText},
                           {},
                           {Command::AudioChannel, &kAudioChannelMenuText},
                           {Command::VideoRepeat, &kRepeatMenuText}});
    QMenu* volume = menu.addMenu(Tr(kVolumeMenuText));
    AddCommandItems(*volume, {{Command::VolumeUp, &kVolumeUpText},
                              {Command::VolumeDown, &kVolumeDownText},
                              {Command::VolumeMute, &kMuteText},
                              {},
                              {Command::IncreaseVolumeBoost, &kBoostUpText},
                              {Command::DecreaseVolumeBoost, &kBoostDownText},
                              {Command::MinimumVolumeBoost, &kBoostMinText},
                              {Command::MaximumVolumeBoost, &kBoostMaxText}});
    QMenu* after = menu.addMenu(Tr(kAfterPlaybackMenuText));
    const UiString afterTexts[] = {kExitAfterText,     kStandByAfterText, kHibernateAfterText,
                                   kShutDownAfterText, kLogOffAfterText,  kDoNothingAfterText};
    for (int i = 0; i < kAfterPlaybackItems.Size(); ++i)
        AddCommandItem(*after, kAfterPlaybackItems.At(i), afterTexts[i]);
}

void CMainFrame::FillNavigateMenu(QMenu& menu)
{
    AddCommandItems(menu, {{Command::SkipBack, &kPreviousText},
                           {Command::SkipForward, &kNextText},
                           {Command::PreviousPlaylistItem, &kPreviousItemText},
                           {Command::NextPlaylistItem, &kNextItemText},
                           {},
                           {Command::JumpBackwardSmall, &kJumpBackwardSmallText},
                           {Command::JumpForwardSmall, &kJumpForwardSmallText},
                           {Command::JumpBackwardMedium, &kJumpBackwardMediumText},
                           {Command::JumpForwardMedium, &kJumpForwardMediumText},
                           {Command::JumpBackwardLarge, &kJumpBackwardLargeText},
                           {Command::JumpForwardLarge, &kJumpForwardLargeText},
                           {Command::JumpBackwardKeyFrame, &kJumpBackwardKeyText},
                           {Command::JumpForwardKeyFrame, &kJumpForwardKeyText}});
    menu.addSeparator();
    AddDynamicMenu(menu, kJumpToMenuText, [this](QMenu& sub) { BuildJumpToMenu(sub); });
    AddDynamicMenu(menu, kAudioLanguageMenuText,
                   [this](QMenu& sub) { BuildStreamGroupMenu(sub, kAudioLanguageItems, kAudioGroup); });
    AddDynamicMenu(menu, kSubtitleLanguageMenuText,
                   [this](QMenu& sub) { BuildStreamGroupMenu(sub, kSubtitleLanguageItems, kSubtitleGroup); });
    AddDynamicMenu(menu, kVideoAngleMenuText,
                   [this](QMenu& sub) { BuildStreamGroupMenu(sub, kVideoAngleItems, kVideoGroup); });
    // Navigate is open only while something is loaded. A disabled menu never shows again by itself, so its state
    // follows the load state rather than its own opening.
    QAction* navigate = menu.menuAction();
    navigate->setEnabled(IsLoaded());
    connect(this, &CMainFrame::LoadStateChanged, navigate,
            [navigate](LoadState state) { navigate->setEnabled(state == LoadState::Loaded); });
}

void CMainFrame::OnSelectLanguage(int index)
{
    SetLanguage(CurrentSettings(), index);
    // The menus come again in the new language; the other windows take it at the next start. A menu may be open
    // when its item is chosen, so the old ones go once control is back in the event loop.
    for (QAction* item : menuBar()->actions())
        if (item->property(kFrameMenuProperty).toBool()) {
            menuBar()->removeAction(item);
            item->menu()->deleteLater();
        }
    m_shortMenu->deleteLater();
    m_longMenu->deleteLater();
    BuildMenus();
    if (m_trayIcon && !m_longMenu->actions().isEmpty())
        m_trayIcon->setContextMenu(m_longMenu->actions().front()->menu());
}

void CMainFrame::BuildMenus()
{
    // The menu bar, after the top bar's own menus.
    const auto barMenu = [this](const UiString& title) {
        QMenu* menu = menuBar()->addMenu(Tr(title));
        menu->menuAction()->setProperty(kFrameMenuProperty, true);
        return menu;
    };
    FillFileMenu(*barMenu(kFileMenuText));
    FillViewMenu(*barMenu(kViewMenuText));
    FillPlayMenu(*barMenu(kPlayMenuText));
    FillNavigateMenu(*barMenu(kNavigateMenuText));

    // The short popup: what a player needs at hand.
    m_shortMenu = new QMenu(this);
    AddCommandItems(*m_shortMenu, {{Command::PlayPause, &kPlayPauseText},
                                   {Command::Stop, &kStopMenuText},
                                   {Command::SkipBack, &kPreviousText},
                                   {Command::SkipForward, &kNextText}});
    m_shortMenu->addSeparator();
    AddDynamicMenu(*m_shortMenu, kAudioTrackMenuText, [this](QMenu& sub) { BuildAudioTrackMenu(sub); });
    AddDynamicMenu(*m_shortMenu, kSubtitlesMenuText, [this](QMenu& sub) { BuildSubtitlesMenu(sub); });
    AddCommandItem(*m_shortMenu, Command::AudioChannel, kAudioChannelMenuText);
    AddCommandItem(*m_shortMenu, Command::VideoRepeat, kRepeatMenuText);
    QMenu* volume = m_shortMenu->addMenu(Tr(kVolumeMenuText));
    AddCommandItems(*volume, {{Command::VolumeUp, &kVolumeUpText},
                              {Command::VolumeDown, &kVolumeDownText},
                              {Command::VolumeMute, &kMuteText}});
    m_shortMenu->addSeparator();
    AddCommandItem(*m_shortMenu, Command::Fullscreen, kFullscreenText);
    AddCommandItems(*m_shortMenu->addMenu(Tr(kOnTopPlainText)),
                    {{Command::OnTopNever, &kOnTopNeverText},
                     {Command::OnTopAlways, &kOnTopAlwaysText},
                     {Command::OnTopWhilePlaying, &kOnTopWhilePlayingText}});
    m_shortMenu->addSeparator();
    AddCommandItems(*m_shortMenu, {{Command::QuickOpenFile, &kQuickOpenText},
                                   {Command::SaveImage, &kSaveImageText},
                                   {Command::Close, &kCloseMediaText},
                                   {},
                                   {Command::Options, &kOptionsText},
                                   {Command::Exit, &kExitText}});

    // The long popup: everything of the menu bar, and the preview's tool.
    m_longMenu = new QMenu(this);
    FillFileMenu(*m_longMenu->addMenu(Tr(kFileMenuText)));
    FillViewMenu(*m_longMenu->addMenu(Tr(kViewMenuText)));
    FillPlayMenu(*m_longMenu->addMenu(Tr(kPlayMenuText)));
    FillNavigateMenu(*m_longMenu->addMenu(Tr(kNavigateMenuText)));
    QMenu* preview = m_longMenu->addMenu(Tr(kPreviewMenuText));
    AddCommandItems(*preview, {{Command::PreviewEnlarge, &kPreviewEnlargeText},
                               {Command::PreviewDecrease, &kPreviewDecreaseText},
                               {Command::PreviewNormalSize, &kPreviewNormalSizeText},
                               {},
                               {Command::PreviewPhoto, &kPreviewPhotoText},
                               {Command::PreviewPauseCamera, &kPreviewPauseCameraText}});
}

bool CMainFrame::TrackPopupAtCursor(QMenu* popup)
{
    if (!popup)
        return false;
    popup->exec(QCursor::pos());
    return true;
}
