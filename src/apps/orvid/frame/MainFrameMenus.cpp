// The window's menus: the menu bar and the two popups, whose submenus of streams and filters are built afresh each time
// they open, and the commands of the menus themselves.

#include "apps/orvid/frame/MainFrame.h"

#include "apps/orvid/dialogs/ChildView.h"
#include "apps/orvid/frame/ChildViewPlayer.h"
#include "apps/orvid/frame/DiscTexts.h"
#include "apps/orvid/frame/FrameCapture.h"
#include "apps/orvid/frame/PlaybackTexts.h"
#include "apps/orvid/frame/ShaderTexts.h"
#include "apps/orvid/frame/VideoOSD.h"
#include "content/ProductContext.h"
#include "settings/Language.h"
#include "settings/Settings.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QMenuBar>
#include <QSystemTrayIcon>
#include <QTimer>

namespace {

/// In ms: how often a retired menu looks again for the moment when it can go.
constexpr int kRetiredMenuCheckMs = 200;

/// Deletes `menu` once no modal dialog or popup runs a loop of its own. The menu whose item opened a dialog lies on
/// the stack beneath the dialog's loop, and deleted by a change of the language made meanwhile, as the web remote
/// makes it, it was used again when the dialog closed. Until then it is the frame's, out of the menu bar's sight.
void RetireMenu(QMenu& menu, QWidget& frame)
{
    // The flags are passed along because setParent without them would clear the window type and
    // turn the popup into a plain child widget. The two popups already belong to the frame, and so
    // does a menu on its second round, so these are left as they are.
    if (menu.parentWidget() != &frame)
        menu.setParent(&frame, menu.windowFlags());
    // The menu is the timer's context object: if the frame is destroyed first and takes the menu
    // with it, the callback is dropped and never touches a dead menu. Even with no dialog open the
    // menu lives on for at least one interval.
    QTimer::singleShot(kRetiredMenuCheckMs, &menu, [&menu, &frame] {
        if (QApplication::activeModalWidget() || QApplication::activePopupWidget())
            RetireMenu(menu, frame);
        else
            menu.deleteLater();
    });
}

// Six commands for five bits: 912 has index 0 and stands for CL_CLOSE, 916 has index 4 and stands
// for CL_LOGOFF, and 917 has index 5, which lies past the bit table and means that none is set.
constexpr CommandRange kAfterPlaybackItems{Command(912), Command(917)};
/// The interface languages, by the number that "InterfaceLanguage" stores.
constexpr CommandRange kInterfaceLanguageCommands{Command(32787), Command(32829)};
// Marks the menus that BuildMenus puts on the menu bar, so that a change of language replaces just
// these and leaves the top bar's own menus where they are.
constexpr const char* kFrameMenuProperty = "frameMenu";

/// The bits of the actions after playback, in the order of their items; the last item is "do nothing".
constexpr uint32_t kAfterPlaybackBits[] = {CL_CLOSE, CL_STANDBY, CL_HIBERNATE, CL_SHUTDOWN, CL_LOGOFF};
// Has to hold every bit of the table above: it clears the old choice before a new one is set, and
// it tells when "do nothing" is the current choice.
constexpr uint32_t kAllAfterPlaybackBits = CL_CLOSE | CL_STANDBY | CL_HIBERNATE | CL_SHUTDOWN | CL_LOGOFF;

// Gives the label of a virtual key code, or an empty string for a key without a name here, which
// ShortcutLabel takes to mean that no shortcut is shown.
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
    // The virtual key codes of digits and letters equal their character codes, the letters in
    // upper case, so the code itself is the label.
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z'))
        return QString(QChar(key));
    // The function keys have consecutive codes, so the number comes from the distance to the
    // first: VK_F1 + 4 gives "F5", and VK_F1 + 23 gives "F24", the last one accepted.
    if (key >= VK_F1 && key < VK_F1 + 24)
        return QStringLiteral("F%1").arg(key - VK_F1 + 1);
    if (key >= VK_NUMPAD0 && key <= VK_NUMPAD0 + 9)
        return QStringLiteral("Num %1").arg(key - VK_NUMPAD0);
    for (auto [code, name] : kNames)
        if (code == key)
            return QString::fromLatin1(name);
    return {};
}

} // namespace

// Builds the text of a key binding for a menu item, with the modifiers in the fixed order Ctrl,
// Alt, Shift: F5 with FCONTROL and FSHIFT becomes "Ctrl+Shift+F5". Without FVIRTKEY the key is a
// character rather than a virtual key code, and is shown as it stands.
QString ShortcutLabel(const Accelerator& binding)
{
    const QString key = binding.fVirt & FVIRTKEY ? KeyName(binding.key) : QString(QChar(binding.key));
    // Checked before the modifiers are added, so that a key without a name gives no label at all
    // instead of a bare "Ctrl+".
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

// Commands.

void CMainFrame::RegisterMenuCommands()
{
    RegisterStreamCommands();
    // The index of a command in this range is the language's stored number: 32790 is index 3 and
    // selects language 3. FillLanguageMenu relies on the same numbering.
    m_commands.Add(
        kInterfaceLanguageCommands, [this](int index) { OnSelectLanguage(index); },
        [](int index) {
            // The range spans 43 numbers, but only the built-in languages are enabled, so a
            // command for any other number in it stays unavailable.
            return CommandState(IsBuiltInLanguage(index)).Checked(index == int(CurrentSettings().InterfaceLanguage));
        });
    RegisterPreviewCommands(m_commands, [this] { return IsLoaded(); });
    m_commands.Add(
        Command::OsdTime,
        [this] {
            m_playback.osdTime = !m_playback.osdTime;
            // Switching the time off also clears the message in the view and on the OSD at once,
            // since a time already shown there would otherwise stay until something replaced it.
            // Switching it on draws nothing here.
            if (!m_playback.osdTime) {
                m_wndView->ShowMessage({}, 0);
                m_OSD->ClearMessage();
            }
        },
        [this] {
            // Any load state but Closed is enough, unlike the video submenus, which ask for
            // Loaded. With the OSD turned off in the settings the command is unavailable, though
            // osdTime keeps its value.
            return CommandState(CurrentSettings().ShowOSD && m_iMediaLoadState != LoadState::Closed)
                .Checked(m_playback.osdTime);
        });
    m_commands.Add(
        kAfterPlaybackItems, [this](int index) { OnAfterPlayback(index); },
        [this](int index) { return AfterPlaybackState(index); });
    // With the caption and menu hidden there is no menu bar to reach, so the long popup, which
    // repeats its main menus, takes the short one's place. The pointers are read when the command
    // runs, so popups rebuilt after a change of language are found.
    m_commands.Add(Command::ShortPlayerMenu,
                   [this] { TrackPopupAtCursor(CurrentSettings().HideCaptionMenu ? m_longMenu : m_shortMenu); });
    m_commands.Add(Command::LongPlayerMenu, [this] { TrackPopupAtCursor(m_longMenu); });
    // This menu is filled for one showing and can live on the stack, because TrackPopupAtCursor
    // returns only after the menu has closed.
    m_commands.Add(Command::FiltersMenu, [this] {
        QMenu menu;
        BuildFiltersMenu(menu);
        TrackPopupAtCursor(&menu);
    });
}

// Tells whether the item at this index is the current choice: the first five look at their own
// bit, the last is chosen when none of the five is set. If the flags came to hold two of the bits,
// both items would show as chosen.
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
    // All five bits go first, so that the choices exclude each other, while the other flags in the
    // same word stay untouched. With CL_STANDBY set, index 3 clears it and sets CL_SHUTDOWN; index
    // 5 clears it and sets nothing.
    flags &= ~kAllAfterPlaybackBits;
    if (index < int(std::size(kAfterPlaybackBits)))
        flags |= kAfterPlaybackBits[index];
}

// Adds a submenu whose content depends on the moment. `build` runs once now and again each time
// the parent is about to open. The submenu is not cleared here, so `build` has to empty it before
// filling it, or the items would pile up with each opening.
void CMainFrame::AddDynamicMenu(QMenu& parent, const UiString& title, std::function<void(QMenu&)> build)
{
    QMenu* sub = parent.addMenu(Tr(title));
    const auto rebuild = [this, sub, build = std::move(build)] {
        build(*sub);
        // An empty submenu is greyed out. A disabled submenu cannot open, so its own aboutToShow
        // could never enable it again; that is why the refresh hangs on the parent's opening.
        sub->menuAction()->setEnabled(!sub->isEmpty());
    };
    // The submenu is the context object, so the connection ends with it and `sub` is never used
    // after its deletion.
    connect(&parent, &QMenu::aboutToShow, sub, rebuild);
    rebuild();
}

// The fixed menus.

void CMainFrame::AddCommandItems(QMenu& menu, std::initializer_list<MenuItem> items)
{
    // An entry without a text, written {} in the lists, stands for a separator. Entries are
    // appended in order, so a submenu between two groups splits the list into two calls.
    for (const MenuItem& item : items) {
        if (item.text)
            AddCommandItem(menu, item.command, *item.text);
        else
            menu.addSeparator();
    }
}

// Appends an item for a command, with its shortcut if it has one. The label is put together once,
// so a later change of language or key binding shows only when the menu is built again.
void CMainFrame::AddCommandItem(QMenu& menu, Command command, const UiString& text)
{
    QString label = Tr(text);
    // A command may have no entry in the table, a key of 0, meaning no key is bound, or a key that
    // has no label; in each case the item goes without a shortcut. QMenu draws what follows the
    // tab in its shortcut column. That text is for display only: the keys themselves are handled
    // through the command table.
    if (const wmcmd* binding = FindCommand(CurrentSettings().Commands, command); binding && binding->key != 0)
        if (const QString shortcut = ShortcutLabel(*binding); !shortcut.isEmpty())
            label += '\t' + shortcut;
    m_commands.AddMenuItem(menu, command, label);
}

// Runs once for the menu bar and once for the long popup, as the View, Play and Navigate fillers
// do, so it must work on the menu it is given and keep no pointer to a single instance.
void CMainFrame::FillFileMenu(QMenu& menu)
{
    AddCommandItems(menu, {{Command::OpenFile, &kOpenFileCommandText},
                           {Command::QuickOpenFile, &kQuickOpenText},
                           {Command::OpenDirectory, &kOpenDirectoryText},
                           {Command::OpenDvd, &kOpenDvdText},
                           {Command::OpenDevice, &kOpenDeviceText}});
    AddDynamicMenu(menu, kOpenDiscMenuText, [this](QMenu& sub) { BuildOpenDiscMenu(sub); });
    AddCommandItems(menu, {{},
                           {Command::SaveAs, &kSaveAsText},
                           {Command::SaveImage, &kSaveImageText},
                           {Command::SaveImageWithoutAsking, &kSaveImageAutoText},
                           {Command::SaveThumbnails, &kSaveThumbnailsText},
                           {},
                           {Command::LoadSubtitles, &kLoadSubtitleMenuText},
                           {Command::SaveSubtitles, &kSaveSubtitleMenuText},
                           {}});
    // A plain submenu rather than a dynamic one, since its three items do not change with what is
    // loaded.
    QMenu& database = *menu.addMenu(Tr(kSubtitleDbMenuText));
    AddCommandItems(database, {{Command::SubtitleDbSearch, &kSubtitleDbSearchText},
                               {Command::SubtitleDbUpload, &kSubtitleDbUploadText},
                               {Command::SubtitleDbDownload, &kSubtitleDbDownloadText}});
    AddCommandItems(menu, {{},
                           {Command::Properties, &kPropertiesMenuText},
                           {},
                           {Command::Close, &kCloseMediaText},
                           {},
                           {Command::Exit, &kExitText}});
}

void CMainFrame::FillViewMenu(QMenu& menu)
{
    AddCommandItem(menu, Command::ToggleCaptionAndMenu, kCaptionAndMenuText);
    AddCommandItem(menu, Command::ToggleSubresyncBar, kSubresyncBarText);
    // The presets end in ShowControls with the states 0, 2 and 23, and send the caption toggle
    // first only if the caption is not yet as the preset wants it.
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
    // Picking the mode that is already in force switches away from it: "always" or "while playing"
    // chosen again goes back to "never", and "never" chosen again goes to "always".
    AddCommandItems(*menu.addMenu(Tr(kOnTopMenuText)), {{Command::OnTopNever, &kOnTopNeverText},
                                                        {Command::OnTopAlways, &kOnTopAlwaysText},
                                                        {Command::OnTopWhilePlaying, &kOnTopWhilePlayingText}});
    FillLanguageMenu(*menu.addMenu(Tr(kLanguageMenuText)));
    menu.addSeparator();
    AddCommandItem(menu, Command::Options, kOptionsText);
}

// Adds a submenu that is enabled only while a video is loaded, and returns it for the caller to
// fill. As in AddDynamicMenu, the state is refreshed when the parent opens, because a disabled
// submenu gets no opening of its own.
QMenu& CMainFrame::AddVideoSubmenu(QMenu& menu, const UiString& title)
{
    QMenu& sub = *menu.addMenu(Tr(title));
    // These act on the picture: nothing to act on while no video plays.
    const auto update = [this, &sub] {
        sub.menuAction()->setEnabled(m_iMediaLoadState == LoadState::Loaded && !m_fAudioOnly);
    };
    // `sub` refers to the menu object that its parent menu owns, not to a local, so the lambda may
    // use it after this function returns; as context object it also ends the connection when it is
    // deleted.
    connect(&menu, &QMenu::aboutToShow, &sub, update);
    update();
    return sub;
}

// Fills in the fixed items once; the user's presets are put in front of them at each opening, so
// edited presets appear without rebuilding the menu bar.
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
    // The menu's own opening will do here, unlike in AddDynamicMenu: the fixed items keep it from
    // ever being empty, and AddVideoSubmenu looks after its enabled state.
    connect(menu, &QMenu::aboutToShow, menu, [this, menu] {
        // Takes away what the previous opening added: the preset items, known by their commands,
        // and the separator, known by its property. Deleting an action also removes it from the
        // menu, and actions() returns a list of its own, so the loop is not disturbed.
        for (QAction* item : menu->actions())
            if (kPanScanPresetCommands.Contains(CommandRouter::CommandOf(*item)) || item->property("preset").toBool())
                delete item;
        // Read after the deletions, so this is the first fixed item, in front of which everything
        // below is inserted.
        QAction* first = menu->actions().value(0);
        const QStringList& presets = CurrentSettings().PnSPresets;
        // One command of the range is held back for the editor's item, so presets beyond the
        // range's size less one are not listed. With three presets the count is 3: indices 0 to 2
        // are presets and index 3 opens the editor, hence the <= in the loop.
        const int count = std::min<int>(int(presets.size()), kPanScanPresetCommands.Size() - 1);
        for (int i = 0; i <= count; ++i) {
            // The command after the last preset opens their editor.
            QAction* item = m_commands.AddMenuItem(*menu, kPanScanPresetCommands.At(i),
                                                   i < count ? presets[i].section(',', 0, 0) : Tr(kPanScanEditText));
            // AddMenuItem appends at the end, so each item is taken out and put back before the
            // first fixed one. Inserting each before the same anchor keeps the presets in
            // ascending order.
            menu->removeAction(item);
            menu->insertAction(first, item);
        }
        // The separator has no command by which the next opening could recognise it, so it carries
        // the property instead.
        menu->insertSeparator(first)->setProperty("preset", true);
    });
}

void CMainFrame::FillAspectRatioMenu(QMenu& aspect)
{
    // The order has to follow kAspectRatioCommands, since a text and its command are paired by
    // index alone.
    const UiString* ratioTexts[] = {&kAspectDefaultText, &kAspect4x3Text, &kAspect5x4Text,
                                    &kAspect16x9Text,    &kAspect235Text, &kAspect185Text};
    for (int i = 0; i < int(std::size(ratioTexts)); ++i)
        AddCommandItem(aspect, kAspectRatioCommands.At(i), *ratioTexts[i]);
    aspect.addSeparator();
    AddCommandItem(aspect, Command::NextAspectRatio, kNextAspectRatioText);
}

// Lists the built-in languages only, so none of the range's disabled commands gets an item. The
// language's number picks the command, so the order of kBuiltInLanguages affects just the order of
// the items.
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
    // These four are rebuilt whenever the Play menu opens, and each is greyed out while it has
    // nothing to list.
    AddDynamicMenu(menu, kAudioTrackMenuText, [this](QMenu& sub) { BuildAudioTrackMenu(sub); });
    AddDynamicMenu(menu, kSubtitlesMenuText, [this](QMenu& sub) { BuildSubtitlesMenu(sub); });
    AddDynamicMenu(menu, kFiltersMenuText, [this](QMenu& sub) { BuildFiltersMenu(sub); });
    AddDynamicMenu(menu, kShadersMenuText, [this](QMenu& sub) { BuildShadersMenu(sub); });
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
    // Paired by index with kAfterPlaybackItems and, through OnAfterPlayback, with the bit table:
    // six texts for six commands, with "do nothing" last. A new action needs its place in all
    // three.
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
    AddStreamGroupMenus(menu);
    menu.addSeparator();
    AddCommandItems(menu, {{Command::DvdTitleMenu, &kTitleMenuText},
                           {Command::DvdRootMenu, &kRootMenuText},
                           {Command::DvdSubtitleMenu, &kSubtitleMenuText},
                           {Command::DvdAudioMenu, &kAudioMenuText},
                           {Command::DvdAngleMenu, &kAngleMenuText},
                           {Command::DvdChapterMenu, &kChapterMenuText}});
    // Navigate is open only while something is loaded. A disabled menu never shows again by itself, so its state
    // follows the load state rather than its own opening.
    QAction* navigate = menu.menuAction();
    // The state is set once by hand because the menu may be rebuilt by a change of language while
    // something is loaded, when no LoadStateChanged is due to enable it.
    navigate->setEnabled(IsLoaded());
    // With the action as context object, the connection goes when a retired menu is finally
    // deleted.
    connect(this, &CMainFrame::LoadStateChanged, navigate,
            [navigate](LoadState state) { navigate->setEnabled(state == LoadState::Loaded); });
}

// Switches the interface language and rebuilds the menus in it. BuildMenus must have run before,
// since both popups are dereferenced here.
void CMainFrame::OnSelectLanguage(int index)
{
    // Comes first, because all the steps below fetch their texts again and would otherwise get the
    // old language.
    SetLanguage(CurrentSettings(), index);
    // Widgets that keep a text of the string table, such as the bars' tips and the music box's "New Item", follow the
    // language now; so do the status line and the message that it shows while nothing is open.
    QEvent change(QEvent::LanguageChange);
    // QApplication passes the event on to the top-level widgets. sendEvent has finished with the
    // event object when it returns, so it can live on the stack.
    QCoreApplication::sendEvent(qApp, &change);
    if (m_closedMessageText)
        SetClosedStateMessage(*m_closedMessageText);
    Q_EMIT StatusChanged();
    // The menus come again in the new language; the other windows take it at the next start. A menu may be open
    // when its item is chosen, or lie beneath a dialog that its item opened, so the old ones go later.
    for (QAction* item : menuBar()->actions())
        if (item->property(kFrameMenuProperty).toBool()) {
            // Taking the action off the bar makes the old title vanish at once, before BuildMenus
            // adds the new one, while the menu object itself lives on until RetireMenu finds it
            // idle.
            menuBar()->removeAction(item);
            RetireMenu(*item->menu(), *this);
        }
    // Has to happen before BuildMenus, which overwrites both pointers without deleting what they
    // pointed to.
    RetireMenu(*m_shortMenu, *this);
    RetireMenu(*m_longMenu, *this);
    BuildMenus();
    // The tray icon uses the File submenu of the long popup, which has just been retired, so it is
    // given the new one before the old is deleted.
    if (m_trayIcon && !m_longMenu->actions().isEmpty())
        m_trayIcon->setContextMenu(m_longMenu->actions().front()->menu());
}

// Builds the menu bar's menus and both popups. It removes nothing, so when called again the old
// menus must already be off the bar, as OnSelectLanguage sees to, or each would appear twice.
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
    QMenu* favorites = barMenu(kFavoritesMenuText);
    // Favorites refreshes at its own opening, having no parent menu to hang on; the direct call
    // below gives it its content before that.
    connect(favorites, &QMenu::aboutToShow, this, [this, favorites] { BuildFavoritesMenu(*favorites); });
    BuildFavoritesMenu(*favorites);

    // The short popup: what a player needs at hand.
    m_shortMenu = new QMenu(this);
    AddCommandItems(*m_shortMenu, {{Command::PlayPause, &kPlayPauseText},
                                   {Command::Stop, &kStopMenuText},
                                   {Command::SkipBack, &kPreviousText},
                                   {Command::SkipForward, &kNextText}});
    m_shortMenu->addSeparator();
    // The short popup gets submenus of its own, built by the same functions as those of the Play
    // menu, so each refreshes with the menu that holds it.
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
    // File must stay the first item: OnSelectLanguage takes the front action's submenu as the tray
    // icon's menu.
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

// Shows the popup at the pointer and waits until it closes. The result says whether there was a
// menu to show, not whether an item was chosen.
bool CMainFrame::TrackPopupAtCursor(QMenu* popup)
{
    if (!popup)
        return false;
    // exec runs an event loop of its own, in which a chosen command may even retire this popup.
    // RetireMenu waits while a popup is active, and `popup` is not used again after the call.
    popup->exec(QCursor::pos());
    return true;
}
