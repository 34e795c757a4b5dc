// The streams of the open media: the selectors that offer them, the commands that choose them, and the submenus that
// list them afresh each time they open.

#include "apps/orvid/frame/MainFrame.h"
#include "apps/orvid/frame/VideoOSD.h"

#include "apps/orvid/dialogs/ComPropertySheet.h"
#include "apps/orvid/frame/DiscPlayback.h"
#include "apps/orvid/frame/PlaybackTexts.h"
#include "apps/orvid/frame/TextPassThruFilter.h"
#include "content/ProductContext.h"
#include "filters/decoders/pages/PinInfoWnd.h"
#include "filters/decoders/switcher/AudioSwitcher.h"
#include "filters/splitters/mpeg/MpegSplitterFilter.h"
#include "settings/Settings.h"
#include "subtitles/subpic/SubPicImpl.h"
#include "util/GraphHelpers.h"
#include "util/NullRenderers.h"
#include "util/OutsideFilters.h"

#include <QApplication>
#include <QMenu>

namespace {

// Turns numbered commands into stream choices in the open graph and builds the menus that offer
// them. A builder gives an item a command from one of these ranges, and the handler for that range
// gets the item's offset back, so the two must count alike. Audio tracks go to the audio switcher,
// grouped streams to the splitter or, on a disc, to the navigator, and subtitle items to the
// subtitle providers. The filters menu records its targets in m_filterTargets and m_filterStreams
// as it is built, and its commands look their offset up there.
constexpr CommandRange kFilterPropertyItems{Command(2000), Command(2099)};
constexpr CommandRange kFilterStreamItems{Command(2100), Command(2199)};
// Offset 0 stands for no track: stream i of the switcher has offset i + 1, so stream 0 is command
// 2201.
constexpr CommandRange kAudioTrackItems{Command(2200), Command(2299)};
constexpr CommandRange kAudioLanguageItems{Command(2500), Command(2599)};
constexpr CommandRange kSubtitleLanguageItems{Command(2600), Command(2699)};
constexpr CommandRange kVideoAngleItems{Command(2700), Command(2799)};
// Offset 2 reloads the subtitles, 3 turns them on or off, and 4 upwards choose a stream, so stream
// 0 is command 2304.
constexpr CommandRange kSubtitleItems{Command(2300), Command(2399)};

/// The splitters whose `IAMStreamSelect` groups streams as video, audio and subtitles, in the order they are looked
/// for.
constexpr CLSID kStreamSplitterClsids[] = {
    kOutsideSplitterClsid,
    kCodecFolderSplitterClsid,
    CMpegSplitterFilter::kClsid,
    CMpegSourceFilter::kClsid,
};

// Passed to StreamsInGroup as the group to pick out, so the values must stay those by which the
// splitters number their groups.
enum StreamGroup : uint32_t { kVideoGroup = 0, kAudioGroup = 1, kSubtitleGroup = 2 };

/// A round mark for an exclusive stream, else a check mark while it is enabled; disabled when it cannot be read.
CommandState StreamItemState(const std::optional<StreamInfo>& info)
{
    if (!info)
        return CommandState(false);
    // Tested before the enabled flag, so a stream that carries both gets the round mark.
    if (info->flags & AMSTREAMSELECTINFO_EXCLUSIVE)
        return CommandState().Chosen(true);
    return CommandState().Checked((info->flags & AMSTREAMSELECTINFO_ENABLED) != 0);
}

/// The object's own pages, without those that it hands on from another object (a pin's from its filter).
std::vector<CLSID> OwnPagesOf(IUnknown* object, const ComPtr<ISpecifyPropertyPages>& besides = nullptr)
{
    const auto specify = ComQuery<ISpecifyPropertyPages>(object);
    // A pin that hands on its filter's pages answers with the filter's own interface pointer, so
    // comparing pointers is enough to leave it out.
    if (!specify || specify.Get() == besides.Get())
        return {};
    return specify->GetPages();
}

} // namespace

// Finding the selectors.

ComPtr<IAMStreamSelect> CMainFrame::FindStreamSplitterSelector() const
{
    // The first class present in the graph settles the result: when its filter offers no selector,
    // the later classes are not tried.
    for (const CLSID& clsid : kStreamSplitterClsids)
        if (IBaseFilter* filter = FindGraphFilterByClsid(clsid, Graph()))
            return ComQuery<IAMStreamSelect>(filter);
    return nullptr;
}

// Callers check the result for null and then treat the graph as having no switchable audio tracks.
ComPtr<IAMStreamSelect> CMainFrame::FindAudioSwitcherSelector() const
{
    return ComQuery<IAMStreamSelect>(FindGraphFilterByClsid(CLSID_AudioSwitcher, Graph()));
}

// The index counts within the group, not within the whole selector. If the splitter lists one
// video and two audio streams in that order, audio index 1 is the selector's stream 2;
// StreamsInGroup supplies that number.
void CMainFrame::SelectStreamInGroup(int index, uint32_t group)
{
    const auto selector = FindStreamSplitterSelector();
    if (!selector)
        return;
    const std::vector<GroupStream> streams = StreamsInGroup(*selector, group);
    // The list is read afresh for each command, so an index from a menu built for other media may
    // be past its end; such a choice is dropped.
    if (index >= 0 && index < int(streams.size()))
        selector->Enable(streams[size_t(index)].index, AMSTREAMSELECTENABLE_ENABLE);
}

// Takes the switcher's own number, counted from 0, unlike OnSelectAudioTrack, whose offsets start
// at 1. It does not store the choice in the settings either.
void CMainFrame::SelectAudioTrack(int index)
{
    const auto selector = FindAudioSwitcherSelector();
    if (IsLoaded() && selector && index >= 0 && index < selector->Count())
        selector->Enable(index, AMSTREAMSELECTENABLE_ENABLE);
}

// Commands.

void CMainFrame::RegisterStreamCommands()
{
    m_commands.Add(
        kAudioTrackItems, [this](int index) { OnSelectAudioTrack(index); },
        [this](int index) { return AudioTrackItemState(index); });
    // On a disc these choose the navigator's streams; else the splitter's.
    m_commands.Add(kAudioLanguageItems, [this](int index) {
        if (IsDiscLoaded())
            m_disc->SelectAudio(index);
        else
            SelectStreamInGroup(index, kAudioGroup);
    });
    m_commands.Add(kSubtitleLanguageItems, [this](int index) {
        if (IsDiscLoaded())
            m_disc->SelectSubtitle(index);
        else
            SelectStreamInGroup(index, kSubtitleGroup);
    });
    m_commands.Add(kVideoAngleItems, [this](int index) {
        if (IsDiscLoaded())
            m_disc->SelectAngle(index);
        else
            SelectStreamInGroup(index, kVideoGroup);
    });
    // Property pages stay closed while recording; the check is made for the whole range, whatever
    // the item.
    m_commands.Add(
        kFilterPropertyItems, [this](int index) { OnFilterProperties(index); },
        [this](int) { return CommandState(!m_playback.recording); });
    m_commands.Add(
        kFilterStreamItems, [this](int index) { OnFilterStreamSelect(index); },
        [this](int index) { return FilterStreamItemState(index); });
    // Offsets 0 and 1 have no meaning and stay disabled; the others need a session with a subtitle
    // presenter and media that is not audio only.
    m_commands.Add(
        kSubtitleItems, [this](int index) { OnSubtitleCommand(index); },
        [this](int index) {
            return CommandState(index >= 2 && !m_fAudioOnly && Session() && Session()->subtitlePresenter);
        });
    m_commands.Add(Command::NextSubtitle, [this] { OnSubtitleStep(true); });
    m_commands.Add(Command::PreviousSubtitle, [this] { OnSubtitleStep(false); });
    m_commands.Add(Command::ToggleSubtitles, [this] {
        // Loaded subtitle streams come first. Only without them is the command handed to the
        // disc's own subtitle switch.
        if (IsLoaded() && SubtitleStreamTotal() > 0)
            OnSubtitleCommand(3);
        else if (IsDiscLoaded())
            m_commands.Send(Command::ToggleDvdSubtitles);
    });
    m_commands.Add(Command::DecreaseSubtitleDelay, [this] {
        // The step is added to the delay that the presenter holds now, so repeated commands add
        // up: from 0 with an interval of 500, two decreases give -1000.
        if (const auto session = Session(); session && session->subtitlePresenter)
            SetSubtitleDelay(session->subtitlePresenter->GetSubtitleDelay() - CurrentSettings().SubDelayInterval);
    });
    m_commands.Add(Command::IncreaseSubtitleDelay, [this] {
        if (const auto session = Session(); session && session->subtitlePresenter)
            SetSubtitleDelay(session->subtitlePresenter->GetSubtitleDelay() + CurrentSettings().SubDelayInterval);
    });
    m_commands.Add(Command::ResyncPreviousLine, [this] { OnSubtitleResyncJump(false); });
    m_commands.Add(Command::ResyncNextLine, [this] { OnSubtitleResyncJump(true); });
    m_commands.Add(Command::ResyncLineEarlier, [this] { OnSubtitleResyncShift(false); });
    m_commands.Add(Command::ResyncLineLater, [this] { OnSubtitleResyncShift(true); });
    m_commands.Add(Command::NextAudio, [this] { OnAudioStep(true); });
    m_commands.Add(Command::PreviousAudio, [this] { OnAudioStep(false); });
    m_commands.Add(Command::NextOgmAudio, [this] { OnStreamStep(kAudioGroup, true); });
    m_commands.Add(Command::PreviousOgmAudio, [this] { OnStreamStep(kAudioGroup, false); });
    m_commands.Add(Command::NextOgmSubtitle, [this] { OnStreamStep(kSubtitleGroup, true); });
    m_commands.Add(Command::PreviousOgmSubtitle, [this] { OnStreamStep(kSubtitleGroup, false); });
}

CommandState CMainFrame::AudioTrackItemState(int index) const
{
    if (index == 0)
        return CommandState(false);
    const auto selector = FindAudioSwitcherSelector();
    // The menu offset is one more than the switcher's index; a missing selector gives an empty
    // info, which StreamItemState shows as disabled.
    return StreamItemState(selector ? selector->Info(index - 1) : std::nullopt);
}

void CMainFrame::OnSelectAudioTrack(int index)
{
    const auto selector = FindAudioSwitcherSelector();
    if (index == 0 || !selector)
        return;
    const int count = selector->Count();
    // Must come before the remainder below, which would otherwise divide by zero.
    if (count == 0)
        return;
    // Offsets past the last track wrap round: with 3 tracks, offset 5 gives (5 - 1) % 3 = 1, the
    // second track.
    const int stream = (index - 1) % count;
    selector->Enable(stream, AMSTREAMSELECTENABLE_ENABLE);
    // Kept both in memory and in the stored settings as an index counted from 0, not as the menu
    // offset.
    Product().Karaoke.musicAudioLanguage = stream;
    Product().Settings.WriteInt(kSettingsSection, ProductSettings::kAudioLanguage, stream);
}

void CMainFrame::OnAudioStep(bool next)
{
    if (!IsLoaded())
        return;
    const auto selector = FindAudioSwitcherSelector();
    const int count = selector ? selector->Count() : 0;
    // With fewer than two tracks the switcher has nothing to step through, so the command is sent
    // on to the disc's audio or to the splitter's streams, which OnStreamStep handles.
    if (count < 2) {
        if (g_playbackMode == PlaybackMode::Dvd)
            m_commands.Send(next ? Command::NextDvdAudio : Command::PreviousDvdAudio);
        else
            m_commands.Send(next ? Command::NextOgmAudio : Command::PreviousOgmAudio);
        return;
    }
    // Stays 0 when no track is marked as playing, so a step forward then chooses the second track.
    int current = 0;
    for (int i = 0; i < count; ++i)
        if (const auto info = selector->Info(i);
            info && (info->flags & (AMSTREAMSELECTINFO_ENABLED | AMSTREAMSELECTINFO_EXCLUSIVE))) {
            current = i;
            break;
        }
    // Adding count - 1 steps back without a negative remainder: with 3 tracks, going back from 0
    // gives (0 + 2) % 3 = 2.
    const int chosen = (current + (next ? 1 : count - 1)) % count;
    selector->Enable(chosen, AMSTREAMSELECTENABLE_ENABLE);
    if (const auto info = selector->Info(chosen))
        ShowOsdMessage(OsdMessagePos::TopLeft, Tr(kAudioStreamOsdText).arg(info->name), kOsdMessageMs);
}

// Steps within one group of the splitter and leaves the others alone. Nothing happens unless the
// group has at least two streams and one of them is enabled, since a step needs a place to start
// from.
void CMainFrame::OnStreamStep(uint32_t group, bool next)
{
    const auto selector = IsLoaded() ? FindStreamSplitterSelector() : nullptr;
    if (!selector || selector->Count() < 2)
        return;
    const std::vector<GroupStream> streams = StreamsInGroup(*selector, group);
    int current = -1;
    // There is no early exit, so if several streams are enabled the last one counts as current.
    for (size_t i = 0; i < streams.size(); ++i)
        if (streams[i].enabled)
            current = int(i);
    if (streams.size() < 2 || current < 0)
        return;
    const int count = int(streams.size());
    // The remainder is taken over the group's list, but the stream is enabled by its index in the
    // whole selector, held in chosen.index.
    const GroupStream& chosen = streams[size_t((current + (next ? 1 : count - 1)) % count)];
    selector->Enable(chosen.index, AMSTREAMSELECTENABLE_ENABLE);
    QString language = EnglishLanguageName(chosen.locale);
    if (group == kAudioGroup) {
        // A known language is shown alone. Without one, the stream's name is shown, which for
        // audio follows the words for an unknown stream.
        const QString name = language.isEmpty() ? Tr(kUnknownStreamText) + " - " + chosen.name : language;
        ShowOsdMessage(OsdMessagePos::TopLeft, Tr(kAudioStreamOsdText).arg(name), kOsdMessageMs);
    } else {
        ShowOsdMessage(OsdMessagePos::TopLeft,
                       Tr(kSubtitleStreamOsdText).arg(language.isEmpty() ? chosen.name : language), kOsdMessageMs);
    }
}

CommandState CMainFrame::FilterStreamItemState(int index) const
{
    // The list is that of the last BuildFiltersMenu, which may have become shorter or empty since
    // the command was given its number.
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
    // A filter may refuse the change, for instance while it is running; the beep is the only sign
    // of it.
    if (Failed(item.selector->Enable(item.stream, AMSTREAMSELECTENABLE_ENABLE)))
        QApplication::beep();
}

void CMainFrame::OnFilterProperties(int index)
{
    if (index < 0 || index >= int(m_filterTargets.size()))
        return;
    // A reference of its own keeps the filter or pin alive while the sheet is open, even if the
    // menu is rebuilt and m_filterTargets cleared in the meantime.
    const ComPtr<IUnknown> target = m_filterTargets[size_t(index)];
    CComPropertySheet sheet(Tr(kFilterPropertiesTitle), this);
    sheet.AddPages(target);
    // Pins are in the target list too, and the pin information page is added for whole filters
    // only.
    if (ComQuery<IBaseFilter>(target))
        sheet.AddPage(MakeCom<CInternalPropertyPageTempl<CPinInfoWnd>>(), target);
    if (sheet.PageCount() == 0)
        return;
    sheet.exec();
    // The session is fetched after the sheet closes, because other events run while it is open and
    // the media may have changed.
    if (const auto session = Session())
        OpenSetupStatusBar(*session);
}

// Subtitles.

int CMainFrame::SubtitleStreamTotal() const
{
    // Streams are numbered straight through all providers. With providers of 2 and 3 streams the
    // total is 5, and index 3 is the second stream of the second provider.
    int total = 0;
    for (const ComPtr<ISubStream>& provider : SubtitleStreams())
        total += provider->GetStreamCount();
    return total;
}

// The delay is absolute, not a step, and may be negative. Without a presenter nothing is set and
// no message appears.
void CMainFrame::SetSubtitleDelay(int milliseconds)
{
    const auto session = Session();
    if (!session || !session->subtitlePresenter)
        return;
    session->subtitlePresenter->SetSubtitleDelay(milliseconds);
    ShowOsdMessage(OsdMessagePos::TopLeft, Tr(kSubtitleDelayText).arg(milliseconds), kOsdMessageMs);
}

void CMainFrame::SelectSubtitleIndex(int index)
{
    if (!IsLoaded())
        return;
    ::SubtitleIndex choice(m_iSubtitleSel);
    // A negative index switches subtitles on or off. One past the last stream changes nothing,
    // though the present choice is still applied again.
    if (index < 0)
        choice.Toggle();
    else if (index < SubtitleStreamTotal())
        choice.Choose(index);
    // Store before calling SelectSubtitleStream, which is given no index of its own. A value of 0
    // or more means that subtitles are on, as the menu's check mark reads it.
    m_iSubtitleSel = choice.Stored();
    SelectSubtitleStream(false);
}

void CMainFrame::OnSubtitleCommand(int index)
{
    ::SubtitleIndex choice(m_iSubtitleSel);
    if (index == 2) {
        // The choice was read before the reload, so the same stream number is selected again
        // afterwards.
        ReloadSubtitleStreams(SubtitleStreams(), m_csSubLock);
    } else if (index == 3) {
        choice.Toggle();
    } else if (index >= 4) {
        choice.Choose(index - 4);
    }
    m_iSubtitleSel = choice.Stored();
    SelectSubtitleStream(false);
    // Unlike SelectSubtitleIndex and OnSubtitleStep, this also records in the settings whether
    // subtitles are on.
    CurrentSettings().EnableSubtitles = choice.IsOn();
}

void CMainFrame::OnSubtitleStep(bool next)
{
    if (!IsLoaded())
        return;
    const int total = SubtitleStreamTotal();
    // One stream leaves nowhere to step, so the disc or the splitter gets the command instead.
    // OnStreamStep does not send it back, so the two cannot call each other endlessly.
    if (total <= 1) {
        if (g_playbackMode == PlaybackMode::Dvd)
            m_commands.Send(next ? Command::NextDvdSubtitle : Command::PreviousDvdSubtitle);
        else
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
    // Counts across all providers and so matches m_iSubtitleSel; the inner i restarts at 0 for
    // each provider.
    int stream = 0;
    CLSID previous{};
    for (const ComPtr<ISubStream>& provider : providers) {
        // A line parts providers of different classes; neighbours of the same class stay together,
        // and no line precedes the first stream.
        if (stream > 0 && provider->GetClassID() != previous)
            menu.addSeparator();
        previous = provider->GetClassID();
        // The first four offsets are taken, so the limit applies to 4 + stream; streams that no
        // longer fit in the range are not listed.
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
        // The offset comes from the switcher's index, not from the number of items listed, so
        // skipped streams leave gaps. If stream 1 is not audio, streams 0 and 2 get offsets 1 and
        // 3, which OnSelectAudioTrack turns back into 0 and 2.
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
        // The offset is the position within the group, which is what SelectStreamInGroup expects
        // back.
        QAction* item = m_commands.AddMenuItem(menu, range.At(i), StreamGroupItemText(streams[size_t(i)], i));
        item->setCheckable(true);
        item->setChecked(streams[size_t(i)].enabled);
    }
}

void CMainFrame::BuildFiltersMenu(QMenu& menu)
{
    menu.clear();
    // Emptied even when no media is loaded, so the lists do not keep filters and pins of a closed
    // graph alive and old commands find no target.
    m_filterStreams.clear();
    m_filterTargets.clear();
    if (!IsLoaded())
        return;
    // The window's own text pass-through, the null text renderer and the script renderer are not the user's business.
    static constexpr CLSID kHidden[] = {CTextPassThruFilter::kClsid, CNullTextRenderer::kClsid, kScriptRendererClsid};
    for (const ComPtr<IBaseFilter>& filter : Graph()->EnumFilters()) {
        if (std::ranges::find(kHidden, filter->GetClassID()) != std::end(kHidden))
            continue;
        if (int(m_filterTargets.size()) >= kFilterPropertyItems.Size())
            break;
        QString name = filter->Name();
        // Names of up to 42 characters stay whole; one of 50 becomes 40 plus three dots. Cutting
        // before EscapeMenuText keeps an escaped character from being split.
        if (name.size() > 42)
            name = name.left(40) + QStringLiteral("...");
        // Take the number before the push, so that it equals the target's position. A filter with
        // two paged pins uses offsets 0 to 2, and the next filter gets 3.
        const Command properties = kFilterPropertyItems.At(int(m_filterTargets.size()));
        m_filterTargets.push_back(filter);
        // The pins that offer pages of their own, not those of their filter.
        const auto filterPages = ComQuery<ISpecifyPropertyPages>(filter);
        std::vector<ComPtr<IPin>> pagedPins;
        for (const ComPtr<IPin>& pin : filter->EnumPins())
            if (!OwnPagesOf(pin.Get(), filterPages).empty())
                pagedPins.push_back(pin);
        const auto selector = ComQuery<IAMStreamSelect>(filter);
        const int count = selector ? selector->Count() : 0;
        // A filter with nothing but its own properties is a plain item; a submenu is made only for
        // pins or streams.
        if (pagedPins.empty() && count == 0) {
            m_commands.AddMenuItem(menu, properties, EscapeMenuText(name));
            continue;
        }
        QMenu* sub = menu.addMenu(EscapeMenuText(name));
        m_commands.AddMenuItem(*sub, properties, Tr(kFilterPropertiesItemText));
        for (const ComPtr<IPin>& pin : pagedPins) {
            if (int(m_filterTargets.size()) >= kFilterPropertyItems.Size())
                break;
            m_commands.AddMenuItem(*sub, kFilterPropertyItems.At(int(m_filterTargets.size())),
                                   Tr(kPinPropertiesItemText).arg(EscapeMenuText(pin->Name())));
            m_filterTargets.push_back(pin);
        }
        if (count > 0)
            sub->addSeparator();
        // Empty until the first readable stream, so no line is drawn before it; an unreadable
        // stream leaves the group as it was.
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
            // Pushed for unreadable streams as well, as each menu item must have its entry at the
            // same position. The entry holds the selector itself, so the command needs no new
            // search.
            m_filterStreams.push_back({selector, i});
        }
    }
}

void CMainFrame::AddStreamGroupMenus(QMenu& menu)
{
    AddDynamicMenu(menu, kAudioLanguageMenuText, [this](QMenu& sub) {
        // Must come first, because it clears the menu; called after the disc's builder, it would
        // remove the disc's items.
        BuildStreamGroupMenu(sub, kAudioLanguageItems, kAudioGroup);
        if (IsDiscLoaded())
            m_disc->BuildAudioMenu(sub, m_commands);
    });
    AddDynamicMenu(menu, kSubtitleLanguageMenuText, [this](QMenu& sub) {
        BuildStreamGroupMenu(sub, kSubtitleLanguageItems, kSubtitleGroup);
        if (IsDiscLoaded())
            m_disc->BuildSubtitleMenu(sub, m_commands);
    });
    AddDynamicMenu(menu, kVideoAngleMenuText, [this](QMenu& sub) {
        BuildStreamGroupMenu(sub, kVideoAngleItems, kVideoGroup);
        if (IsDiscLoaded())
            m_disc->BuildAngleMenu(sub, m_commands);
    });
}
