/*
 * Drives the DVD navigator for the player. Events from the graph come in through OnEvent, which
 * keeps the domain, title and chapter, feeds the position display and updates the remembered place
 * in the settings; commands go out through the navigator's control interface. Attach supplies both
 * interfaces and Detach drops them, and without an open disc the commands do nothing to the
 * navigator. Whatever the window has to do, such as showing notes, starting play or placing the
 * picture, goes through the host's functions. The menus number their items by position, and the
 * selecting methods decode the same numbers, so the two sides must change together.
 */
#include "apps/orvid/frame/DiscPlayback.h"

#include "apps/orvid/frame/DiscTexts.h"
#include "apps/orvid/frame/StreamChoice.h"
#include "settings/Settings.h"
#include "util/Timecode.h"

#include <QMenu>

namespace {

// For jumps: as in DirectShow's DVD interface, the flush drops what is still queued from the old
// place, and the block makes the call wait until the command has ended.
constexpr uint32_t kFlushAndBlock = kDvdCmdFlush | kDvdCmdBlock;
/// The size of the pictures that the navigator's button positions count in, when the disc does not say.
constexpr QSize kDiscPictureSize{720, 576};
/// How much faster each rate level plays a disc.
constexpr double kRateBase = 2.0;

// Ties a menu command to the menu that it shows and to the bit in the navigator's mask of
// forbidden operations that disables it.
struct MenuRow {
    Command command;
    DvdMenuId menu;
    uint32_t forbiddenBy;
};

constexpr MenuRow kMenuRows[] = {
    {Command::DvdTitleMenu, DvdMenuId::Title, kDvdUopShowTitleMenu},
    {Command::DvdRootMenu, DvdMenuId::Root, kDvdUopShowRootMenu},
    {Command::DvdSubtitleMenu, DvdMenuId::Subpicture, kDvdUopShowSubpictureMenu},
    {Command::DvdAudioMenu, DvdMenuId::Audio, kDvdUopShowAudioMenu},
    {Command::DvdAngleMenu, DvdMenuId::Angle, kDvdUopShowAngleMenu},
    {Command::DvdChapterMenu, DvdMenuId::Chapter, kDvdUopShowChapterMenu},
};

// Null for a command outside the table; MenuState then reports it as disabled and ShowMenu does
// nothing.
const MenuRow* FindMenuRow(Command command)
{
    const auto row = std::ranges::find(kMenuRows, command, &MenuRow::command);
    return row == std::end(kMenuRows) ? nullptr : row;
}

/// The frames a second that the time code's flags name.
double FramesPerSecond(uint32_t flags)
{
    // The flag for 30 frames wins when both are set, and flags that name neither rate count as 25,
    // where frame 5 lies 0.2 seconds into its second.
    if (flags & kDvdTimecode30Fps)
        return 30;
    if (flags & kDvdTimecodeDropFrame)
        return 29.97;
    return 25;
}

REFERENCE_TIME ToRefTime(DvdHmsfTimecode time, uint32_t flags)
{
    return TimecodeToRefTime(Timecode{time.hours, time.minutes, time.seconds, time.frames}, FramesPerSecond(flags));
}

// A language without a known name still gets an item, told apart from others by its stream's
// index, which counts from zero.
QString LanguageItemName(const QString& language, int index)
{
    const QString name = DvdLanguageName(language);
    return name.isEmpty() ? Tr(kDiscUnknownLanguageText).arg(index) : name;
}

QAction* AddItem(QMenu& menu, CommandRouter& commands, Command command, const QString& text, bool checked)
{
    // Qt reads a bare ampersand in a menu text as the mark of a shortcut letter, so the text is
    // escaped first.
    QAction* item = commands.AddMenuItem(menu, command, EscapeMenuText(text));
    item->setCheckable(true);
    item->setChecked(checked);
    return item;
}

/// The stream in the language that the settings prefer stands out in bold.
void BoldIfPreferred(QAction& item, const QString& language, const QString& preferred)
{
    if (preferred.isEmpty() || language != preferred)
        return;
    QFont font = item.font();
    font.setBold(true);
    item.setFont(font);
}

} // namespace

DiscPlayback::DiscPlayback(DiscHost host) : m_host(std::move(host)) {}

// Starts a disc with a clean state. Clearing m_started lets the first domain change resume the
// remembered place, and clearing m_failuresTold makes the count of read failures start from zero
// with the new navigator.
void DiscPlayback::Attach(ComPtr<IDvdControl2> control, ComPtr<IDvdInfo2> info)
{
    m_control = std::move(control);
    m_info = std::move(info);
    m_domain = DvdDomain::Stop;
    m_title = 0;
    m_chapter = 0;
    m_failuresTold = 0;
    m_started = false;
}

// The count of told failures and the started flag stay as they are, since Attach resets them
// before the next disc.
void DiscPlayback::Detach()
{
    m_control = nullptr;
    m_info = nullptr;
    m_domain = DvdDomain::Stop;
    m_title = 0;
    m_chapter = 0;
}

// Works on the control it is given rather than on m_control, so it does not depend on Attach. A
// language setting that has no DVD counterpart leaves the navigator's own default in place.
void DiscPlayback::PrepareNavigator(IDvdControl2& control)
{
    // With this off a stop of the graph keeps the place on the disc; Stop turns it on just for its
    // own duration.
    control.SetOption(DvdOption::ResetOnStop, false);
    // The position display and the remembered time live on these events, which OnEvent passes to
    // OnTime.
    control.SetOption(DvdOption::HmsfTimeCodeEvents, true);
    const auto settings = SettingsSnapshot();
    if (const QString menu = DvdLanguageOfLcid(settings->MenuLang); !menu.isEmpty())
        control.SelectDefaultMenuLanguage(menu);
    if (const QString audio = DvdLanguageOfLcid(settings->AudioLang); !audio.isEmpty())
        control.SelectDefaultAudioLanguage(audio, DvdAudioLanguageExtension::NotSpecified);
    if (const QString subtitles = DvdLanguageOfLcid(settings->SubtitlesLang); !subtitles.isEmpty())
        control.SelectDefaultSubpictureLanguage(subtitles, 0);
}

// Events.

bool DiscPlayback::OnEvent(const GraphEvent& event)
{
    // True means that the event is the disc's, even where nothing has to be done for it; false
    // leaves it to the caller.
    switch (event.code) {
    case EC_DVD_DOMAIN_CHANGE:
        OnDomainChange(DvdDomain(event.param1));
        return true;
    case EC_DVD_TITLE_CHANGE:
        // The record is null while the settings have no current disc, so each use of it is
        // checked.
        if (DvdPosition* remembered = CurrentSettings().CurrentDvdPosition())
            remembered->Title = uint32_t(event.param1);
        m_title = int(event.param1);
        return true;
    case EC_DVD_CHAPTER_START:
        m_chapter = int(event.param1);
        return true;
    case EC_DVD_ERROR:
        m_host.closeWithMessage(DvdErrorText(int32_t(event.param1)));
        return true;
    case EC_DVD_CURRENT_HMSF_TIME: {
        // Hours in the low byte, then minutes, seconds and frames.
        const uint32_t packed = uint32_t(event.param1);
        // For example 0x05102A01 is 1 hour, 42 minutes, 16 seconds and frame 5.
        const DvdHmsfTimecode time{uint8_t(packed), uint8_t(packed >> 8), uint8_t(packed >> 16), uint8_t(packed >> 24)};
        OnTime(time, uint32_t(event.param2));
        return true;
    }
    case EC_DVD_WARNING:
        TellReadFailures();
        return true;
    case EC_DVD_AUDIO_STREAM_CHANGE:
    case EC_DVD_SUBPICTURE_STREAM_CHANGE:
    case EC_DVD_ANGLE_CHANGE:
    case EC_DVD_BUTTON_CHANGE:
    case EC_DVD_VALID_UOPS_CHANGE:
    case EC_DVD_PLAYBACK_STOPPED:
        return true;
    default:
        return false;
    }
}

void DiscPlayback::TellReadFailures()
{
    // The navigator plays on past what it cannot read. The user hears of the latest place, and of how many more came
    // since the last notice, which the navigator may no longer keep.
    if (!m_info)
        return;
    const DvdReadFailures failures = m_info->GetReadFailures();
    // The navigator's count keeps growing, so the difference is what the user has not heard of:
    // with 7 failures and 4 told, the notice names the latest and speaks of 2 more.
    const int64_t untold = failures.count - m_failuresTold;
    if (untold <= 0 || failures.latest.isEmpty())
        return;
    QString text = failures.latest.last();
    if (untold > 1)
        text += u' ' + Tr(kDiscMoreFailuresText).arg(untold - 1);
    m_host.showNotice(text);
    m_failuresTold = failures.count;
}

// The new domain is stored first, then the remembered place is resumed or updated, and the host is
// called last, so that it places the picture by the state that now holds.
void DiscPlayback::OnDomainChange(DvdDomain domain)
{
    m_domain = domain;
    // A disc's first program may run without a picture, and so pass unseen: the first domain of the disc stands for
    // it then.
    if (!std::exchange(m_started, true) || domain == DvdDomain::FirstPlay)
        ResumeRemembered();
    else if (domain == DvdDomain::Title && m_info)
        if (const auto location = m_info->GetCurrentLocation())
            if (DvdPosition* remembered = CurrentSettings().CurrentDvdPosition())
                remembered->Title = uint32_t(location->title);
    // A chapter number means something just within a title; the next chapter or time event sets it
    // again.
    if (domain != DvdDomain::Title)
        m_chapter = 0;
    m_host.placeVideo();
    m_host.followDomain();
}

// Goes to the place where the disc should start. A start title in the settings comes first and is
// used up by it; otherwise a disc that is already known goes on at its remembered title and time,
// if the user wants that. Without a disc identifier neither happens, and the start title is kept.
void DiscPlayback::ResumeRemembered()
{
    const auto id = m_info ? m_info->GetDiscID() : Result<uint64_t>(Failure{E_FAIL});
    if (!id)
        return;
    AppSettings& settings = CurrentSettings();
    const bool known = !settings.NewDvd(*id);
    DvdPosition* remembered = settings.CurrentDvdPosition();
    if (settings.DvdStartTitle != 0) {
        const int title = int(settings.DvdStartTitle);
        if (Succeeded(m_control->PlayTitle(title, kFlushAndBlock))) {
            // A chapter takes precedence over a time. With neither set the time is zero, which is
            // the title's beginning.
            if (settings.DvdStartChapter != 0) {
                m_control->PlayChapterInTitle(title, int(settings.DvdStartChapter), kFlushAndBlock);
            } else {
                const Timecode& start = settings.DvdStartTimecode;
                m_control->PlayAtTime({start.hours, start.minutes, start.seconds, start.frames}, kFlushAndBlock);
            }
            if (remembered)
                remembered->Title = uint32_t(title);
        }
        // Cleared even when the title could not be played, or the next resume would try the same
        // jump again.
        settings.DvdStartTitle = 0;
        settings.DvdStartChapter = 0;
        settings.DvdStartTimecode = {};
        return;
    }
    if (!known || !settings.RememberDVDPos || !remembered || remembered->Title == 0)
        return;
    // Title and time are copied before the jump, because the events that it causes write into the
    // same record.
    const int title = int(remembered->Title);
    const Timecode time = remembered->Timecode;
    // Unlike the jumps elsewhere these carry no block flag, so the calls do not wait for the
    // navigator to finish.
    if (Succeeded(m_control->PlayTitle(title, kDvdCmdFlush))) {
        m_control->PlayAtTime({time.hours, time.minutes, time.seconds, time.frames}, kDvdCmdFlush);
        // Puts the title back in case a title event has changed it since the copy was taken.
        remembered->Title = uint32_t(title);
    }
}

void DiscPlayback::OnTime(DvdHmsfTimecode time, uint32_t flags)
{
    // Stays zero when the navigator cannot tell the title's length.
    REFERENCE_TIME duration = 0;
    if (m_info)
        if (const auto total = m_info->GetTotalTitleTime())
            duration = ToRefTime(total->time, total->timecodeFlags);
    const REFERENCE_TIME position = ToRefTime(time, flags);
    // A menu has no length of its own to seek in: the bar stands disabled at the menu's time.
    m_host.showPosition(position, duration);
    // The remembered place is the title's, which a visit to a menu leaves as it was.
    if (!InTitle())
        return;
    if (DvdPosition* remembered = CurrentSettings().CurrentDvdPosition())
        remembered->Timecode = {time.hours, time.minutes, time.seconds, time.frames};
    // Title and chapter are read afresh with each time event, so the status display recovers even
    // if a title or chapter event did not come.
    if (m_info)
        if (const auto location = m_info->GetCurrentLocation()) {
            m_title = location->title;
            m_chapter = location->chapter;
        }
}

// Playback.

void DiscPlayback::StartPlayingForCommand()
{
    // Play goes through the host as a command, so that the player starts as if the user had asked
    // for it. A graph that already runs gets no second Play.
    if (!m_host.isRunning())
        m_host.send(Command::Play);
}

void DiscPlayback::Play()
{
    if (!IsOpen())
        return;
    // Normal speed is restored before the pause is lifted, which also ends fast or backward play.
    m_control->PlayForwards(1.0, kDvdCmdBlock);
    m_control->Pause(false);
}

void DiscPlayback::Stop(const std::function<void()>& stopGraph)
{
    if (!IsOpen()) {
        // The graph is stopped in either case; without a disc there is just no option to switch.
        stopGraph();
        return;
    }
    // The option must be on while the graph stops, so that the disc goes back to its start, and
    // off again afterwards, so that other stops keep the place.
    m_control->SetOption(DvdOption::ResetOnStop, true);
    stopGraph();
    m_control->SetOption(DvdOption::ResetOnStop, false);
}

bool DiscPlayback::PlayAtRate(int level)
{
    if (!IsOpen())
        return false;
    // The sign gives the direction and the size the power of two: level 3 plays forwards at 8
    // times the speed, level -2 backwards at 4 times, level 0 at normal speed.
    const double speed = std::pow(kRateBase, std::abs(level));
    return Succeeded(level >= 0 ? m_control->PlayForwards(speed, kDvdCmdBlock)
                                : m_control->PlayBackwards(speed, kDvdCmdBlock));
}

bool DiscPlayback::SeekTo(REFERENCE_TIME position)
{
    if (!IsOpen() || !InTitle())
        return false;
    StartPlayingForCommand();
    const Timecode time = RefTimeToTimecode(position, 0);
    return Succeeded(m_control->PlayAtTime({time.hours, time.minutes, time.seconds, time.frames}, kFlushAndBlock));
}

void DiscPlayback::Resume(ComPtr<IDvdState> state)
{
    if (IsOpen() && state)
        m_control->SetState(*state, kDvdCmdBlock);
}

// Navigation.

CommandState DiscPlayback::MenuState(Command command) const
{
    const MenuRow* row = FindMenuRow(command);
    if (!row || !IsOpen())
        return false;
    // When the navigator cannot name the forbidden operations, nothing counts as forbidden and the
    // menu stays enabled.
    const uint32_t forbidden = m_info->GetCurrentUOPS().ValueOr(0);
    return (forbidden & row->forbiddenBy) == 0;
}

void DiscPlayback::ShowMenu(Command command)
{
    const MenuRow* row = FindMenuRow(command);
    if (!row || !IsOpen())
        return;
    StartPlayingForCommand();
    m_control->ShowMenu(row->menu, kFlushAndBlock);
}

void DiscPlayback::MenuKey(Command command)
{
    if (!IsOpen())
        return;
    switch (command) {
    case Command::DvdMenuLeft:
        m_control->SelectRelativeButton(DvdRelativeButton::Left);
        break;
    case Command::DvdMenuRight:
        m_control->SelectRelativeButton(DvdRelativeButton::Right);
        break;
    case Command::DvdMenuUp:
        m_control->SelectRelativeButton(DvdRelativeButton::Upper);
        break;
    case Command::DvdMenuDown:
        m_control->SelectRelativeButton(DvdRelativeButton::Lower);
        break;
    case Command::DvdMenuActivate:
        // The same key serves titles and menus: within a title it sends Play, elsewhere it presses
        // the highlighted button.
        if (InTitle())
            m_host.send(Command::Play);
        else
            m_control->ActivateButton();
        break;
    case Command::DvdMenuBack:
        m_control->ReturnFromSubmenu(kFlushAndBlock);
        break;
    case Command::DvdMenuLeave:
        // Goes back from the menu to the title at the place where it was left.
        m_control->Resume(kFlushAndBlock);
        break;
    default:
        break;
    }
}

// Needs an open disc, since m_info is used unchecked; JumpTo tests that before it calls. Zero
// stands for an unknown place or count.
int DiscPlayback::CurrentTitleChapters() const
{
    const auto location = m_info->GetCurrentLocation();
    return location ? m_info->GetNumberOfChapters(location->title).ValueOr(0) : 0;
}

void DiscPlayback::Skip(bool next)
{
    if (!IsOpen())
        return;
    StartPlayingForCommand();
    const int titles = m_info->GetDVDVolumeInfo().ValueOr({}).titles;
    const auto location = m_info->GetCurrentLocation();
    if (!location)
        return;
    const int chapters = m_info->GetNumberOfChapters(location->title).ValueOr(0);
    // Going back from chapter 1 of title 3 leads to the last chapter of title 2, or to its first
    // when the count cannot be read.
    if (!next && location->chapter == 1 && location->title > 1) {
        const int previousChapters = m_info->GetNumberOfChapters(location->title - 1).ValueOr(1);
        m_control->PlayChapterInTitle(location->title - 1, previousChapters, kFlushAndBlock);
    } else if (!next) {
        // The first chapter of title 1 comes here too, as there is no title before it; the
        // navigator decides what happens then.
        m_control->PlayPrevChapter(kFlushAndBlock);
    } else if (location->chapter == chapters && location->title < titles) {
        // After chapter 12 of 12 in title 2 of 5 comes chapter 1 of title 3. An unknown count is 0
        // and matches no chapter, so the navigator's own step is used instead.
        m_control->PlayChapterInTitle(location->title + 1, 1, kFlushAndBlock);
    } else {
        m_control->PlayNextChapter(kFlushAndBlock);
    }
}

void DiscPlayback::BuildJumpToMenu(QMenu& menu, CommandRouter& commands) const
{
    if (!IsOpen())
        return;
    const int titles = m_info->GetDVDVolumeInfo().ValueOr({}).titles;
    const DvdPlaybackLocation location = m_info->GetCurrentLocation().ValueOr({});
    const int chapters = m_info->GetNumberOfChapters(location.title).ValueOr(0);
    const uint32_t forbidden = m_info->GetCurrentUOPS().ValueOr(0);
    // Titles and chapters share one run of item numbers, titles first. With 3 titles, chapter 2 is
    // item 4. JumpTo relies on this order.
    int id = 0;
    // The range of commands bounds the menu: titles that fill it leave no room for chapters, and
    // what lies beyond it gets no item.
    for (int title = 1; title <= titles && id < kDiscJumpToItems.Size(); ++title) {
        QAction* item = AddItem(menu, commands, kDiscJumpToItems.At(id++), Tr(kDiscTitleItemText).arg(title),
                                title == location.title);
        if (forbidden & kDvdUopPlayTitle)
            item->setEnabled(false);
    }
    // The chapters stand in a column of their own, beside the titles.
    if (chapters > 0 && id < kDiscJumpToItems.Size())
        menu.addSection(QString());
    for (int chapter = 1; chapter <= chapters && id < kDiscJumpToItems.Size(); ++chapter) {
        QAction* item = AddItem(menu, commands, kDiscJumpToItems.At(id++), Tr(kDiscChapterItemText).arg(chapter),
                                chapter == location.chapter);
        if (forbidden & kDvdUopPlayChapter)
            item->setEnabled(false);
    }
}

void DiscPlayback::JumpTo(int index)
{
    if (!IsOpen())
        return;
    // Undoes the numbering of BuildJumpToMenu: index 4 becomes number 5, and with 3 titles on the
    // disc that is chapter 2 of the current title.
    const int number = index + 1;
    const int titles = m_info->GetDVDVolumeInfo().ValueOr({}).titles;
    if (number <= titles) {
        m_control->PlayTitle(number, kFlushAndBlock);
        m_control->PlayChapterInTitle(number, 1, kFlushAndBlock);
    } else if (CurrentTitleChapters() >= number - titles) {
        m_control->PlayChapter(number - titles, kFlushAndBlock);
    }
}

bool DiscPlayback::ActivateAt(QPoint point)
{
    // The comparison is strict: another success code does not count as a button that was hit,
    // which a test for mere success would let through.
    return IsOpen() && m_control->ActivateAtPosition(point) == S_OK;
}

// Hands the highlighting to a job beside the window. The pointer's place waits in a slot that the
// job shares, so several moves before the job runs cost one navigator call, for the last of them.
void DiscPlayback::SelectAt(QPoint point)
{
    if (!IsOpen())
        return;
    // Only the latest point of a moving pointer is highlighted.
    bool idle = false;
    {
        const std::lock_guard lock(m_hover->mutex);
        // An empty slot means that no job is waiting to read it. A filled one has its job under
        // way, which will find the newer point.
        idle = !m_hover->point;
        m_hover->point = point;
    }
    if (!idle)
        return;
    // The job holds its own references to the slot and the control and does not touch this object,
    // so a Detach in the meantime does not pull them away.
    m_host.runAside([hover = m_hover, control = m_control] {
        std::optional<QPoint> at;
        {
            const std::lock_guard lock(hover->mutex);
            // Emptying the slot under the lock lets the next move start a new job, and the lock is
            // released before the navigator call, so the window does not wait on it.
            at = std::exchange(hover->point, std::nullopt);
        }
        if (at)
            control->SelectAtPosition(*at);
    });
}

// Translates a point of the window into the disc's picture, in which button positions count. With
// a 720 by 576 disc shown at 1440 by 1152 from (100, 50), the window's (820, 626) becomes (360,
// 288). Points outside the picture give nothing.
std::optional<QPoint> DiscPlayback::PointOf(QPoint windowPoint) const
{
    const QRect picture = m_host.pictureArea();
    if (picture.isEmpty() || !picture.contains(windowPoint))
        return std::nullopt;
    QSize frame = kDiscPictureSize;
    if (m_info)
        if (const auto video = m_info->GetCurrentVideoAttributes())
            frame = QSize(video->width, video->height);
    const QPoint inside = windowPoint - picture.topLeft();
    return QPoint(inside.x() * frame.width() / picture.width(), inside.y() * frame.height() / picture.height());
}

void DiscPlayback::OnPointerMove(QPoint globalPoint, QPoint windowPoint)
{
    // The event comes once for each widget that it passes.
    if (globalPoint == std::exchange(m_lastPointer, globalPoint))
        return;
    if (const std::optional<QPoint> at = PointOf(windowPoint))
        SelectAt(*at);
}

// Streams.

void DiscPlayback::BuildAudioMenu(QMenu& menu, CommandRouter& commands) const
{
    if (!IsOpen())
        return;
    const DvdStreamChoice audio = m_info->GetCurrentAudio().ValueOr({});
    const QString preferred = m_info->GetDefaultAudioLanguage();
    for (int i = 0; i < audio.count && i < kDiscAudioItems.Size(); ++i) {
        const auto language = m_info->GetAudioLanguage(i);
        // A stream without a language gets no item, but the others keep their numbers: if stream 1
        // is left out, stream 2 is still item 2, the number that SelectAudio passes on.
        if (!language)
            continue;
        QString text = LanguageItemName(*language, i);
        if (const auto attributes = m_info->GetAudioAttributes(i)) {
            text += DvdAudioExtensionText(attributes->languageExtension);
            if (const QString format = DvdAudioFormatName(attributes->format); !format.isEmpty())
                text = DvdAudioItemText(text, format, *attributes);
        }
        BoldIfPreferred(*AddItem(menu, commands, kDiscAudioItems.At(i), text, i == audio.current), *language,
                        preferred);
    }
}

void DiscPlayback::BuildSubtitleMenu(QMenu& menu, CommandRouter& commands) const
{
    if (!IsOpen())
        return;
    const DvdStreamChoice subpictures = m_info->GetCurrentSubpicture().ValueOr({});
    if (subpictures.count <= 0)
        return;
    // Item 0 switches the display, so stream 0 is item 1 and so on; SelectSubtitle takes the one
    // off again.
    AddItem(menu, commands, kDiscSubtitleItems.At(0), Tr(kDiscSubtitlesEnabledText), !subpictures.disabled);
    menu.addSeparator();
    const QString preferred = m_info->GetDefaultSubpictureLanguage();
    for (int i = 0; i < subpictures.count && i + 1 < kDiscSubtitleItems.Size(); ++i) {
        const auto language = m_info->GetSubpictureLanguage(i);
        if (!language)
            continue;
        QString text = LanguageItemName(*language, i);
        if (const auto attributes = m_info->GetSubpictureAttributes(i))
            text += DvdSubpictureExtensionText(attributes->languageExtension);
        BoldIfPreferred(*AddItem(menu, commands, kDiscSubtitleItems.At(i + 1), text, i == subpictures.current),
                        *language, preferred);
    }
}

void DiscPlayback::BuildAngleMenu(QMenu& menu, CommandRouter& commands) const
{
    if (!IsOpen())
        return;
    const DvdStreamChoice angles = m_info->GetCurrentAngle().ValueOr({});
    // Angles count from 1 and items from 0, hence the shift here and its reverse in SelectAngle.
    for (int angle = 1; angle <= angles.count && angle <= kDiscAngleItems.Size(); ++angle)
        AddItem(menu, commands, kDiscAngleItems.At(angle - 1), Tr(kDiscAngleItemText).arg(angle),
                angle == angles.current);
}

void DiscPlayback::SelectAudio(int index)
{
    if (IsOpen())
        m_control->SelectAudioStream(index, kDvdCmdBlock);
}

void DiscPlayback::SelectSubtitle(int index)
{
    if (!IsOpen())
        return;
    if (index == 0) {
        // The display switches over: a hidden one shows, a shown one hides.
        if (const auto subpictures = m_info->GetCurrentSubpicture())
            m_control->SetSubpictureState(subpictures->disabled, kDvdCmdBlock);
        return;
    }
    m_control->SelectSubpictureStream(index - 1, kDvdCmdBlock);
    // Choosing a stream also shows it, even if subtitles were switched off before.
    m_control->SetSubpictureState(true, kDvdCmdBlock);
}

void DiscPlayback::SelectAngle(int index)
{
    if (IsOpen())
        m_control->SelectAngle(index + 1, kDvdCmdBlock);
}

void DiscPlayback::AudioStep(bool next)
{
    if (!IsOpen())
        return;
    const auto audio = m_info->GetCurrentAudio();
    if (!audio || audio->count <= 1)
        return;
    // Numbers that the title leaves out are passed over.
    int stream = audio->current;
    // Adding the count less one steps back without going negative: of 3 streams, 0 leads to 2. The
    // loop ends at the current stream at the latest, even if no other has attributes.
    do
        stream = (stream + (next ? 1 : audio->count - 1)) % audio->count;
    while (stream != audio->current && !m_info->GetAudioAttributes(stream));
    const HRESULT result = m_control->SelectAudioStream(stream, kDvdCmdBlock);
    // The note comes after a failed switch too, with the error word added; a stream without
    // attributes gets none.
    if (const auto attributes = m_info->GetAudioAttributes(stream))
        m_host.showNote(Tr(kDiscAudioNoteText)
                            .arg(DvdLanguageName(attributes->language), DvdAudioFormatName(attributes->format),
                                 Failed(result) ? Tr(kDiscErrorWordText) : QString())
                            .trimmed(),
                        kDiscNoteMs);
}

void DiscPlayback::SubtitleStep(bool next)
{
    if (!IsOpen())
        return;
    const auto subpictures = m_info->GetCurrentSubpicture();
    // A single stream is not stepped through; SubtitleToggle switches it on and off.
    if (!subpictures || subpictures->count <= 1)
        return;
    // With 3 streams the forward steps run off, 0, 1, 2, off. Backwards from off they begin at 2.
    int stream = 0;
    if (subpictures->disabled)
        stream = next ? 0 : subpictures->count - 1;
    else
        stream = subpictures->current + (next ? 1 : -1);
    // Missing stream numbers are skipped without wrapping round, so running past either end is
    // what means off.
    while (stream >= 0 && stream < subpictures->count && !m_info->GetSubpictureAttributes(stream))
        stream += next ? 1 : -1;
    // The steps go from off through each stream in turn and back to off.
    if (stream < 0 || stream >= subpictures->count) {
        m_control->SetSubpictureState(false, kDvdCmdBlock);
        m_host.showNote(Tr(kDiscSubtitleOffText), kDiscNoteMs);
        return;
    }
    const HRESULT result = m_control->SelectSubpictureStream(stream, kDvdCmdBlock);
    // The step may come from off, where selecting a stream alone would leave it hidden.
    m_control->SetSubpictureState(true, kDvdCmdBlock);
    const QString language = m_info->GetSubpictureLanguage(stream).ValueOr({});
    m_host.showNote(Tr(kDiscSubtitleNoteText)
                        .arg(DvdLanguageName(language), Failed(result) ? Tr(kDiscErrorWordText) : QString())
                        .trimmed(),
                    kDiscNoteMs);
}

void DiscPlayback::SubtitleToggle()
{
    if (!IsOpen())
        return;
    // If the navigator cannot tell the present state, the display is left alone, as there is
    // nothing to invert.
    if (const auto subpictures = m_info->GetCurrentSubpicture())
        m_control->SetSubpictureState(subpictures->disabled, kDvdCmdBlock);
}

void DiscPlayback::AngleStep(bool next)
{
    if (!IsOpen())
        return;
    const auto angles = m_info->GetCurrentAngle();
    if (!angles || angles->count < 2)
        return;
    // The angle is shifted to count from 0 for the wrap and back again: of 3 angles, forward from
    // 3 gives 1 and back from 1 gives 3.
    const int angle = (angles->current - 1 + (next ? 1 : angles->count - 1)) % angles->count + 1;
    m_control->SelectAngle(angle, kDvdCmdBlock);
}

// The status display.

QString DiscPlayback::PlaceText() const
{
    if (!IsOpen())
        return {};
    if (InMenu())
        return Tr(kDiscInMenuText);
    // The title is 0 from Attach until the first event that names one, and until then there is no
    // place to show.
    if (InTitle() && m_title > 0)
        return Tr(kDiscPlaceText).arg(m_title).arg(m_chapter);
    return {};
}

// The bitmap follows the current stream's channel count: one for none, one for a single channel
// and one for anything else. Without a disc or the stream's attributes there is no value.
std::optional<int> DiscPlayback::SoundBitmap() const
{
    if (!IsOpen())
        return std::nullopt;
    const auto audio = m_info->GetCurrentAudio();
    if (!audio)
        return std::nullopt;
    const auto attributes = m_info->GetAudioAttributes(audio->current);
    if (!attributes)
        return std::nullopt;
    return attributes->channels == 0 ? 202 : attributes->channels == 1 ? 203 : 204;
}

std::optional<QSize> DiscPlayback::AspectRatio() const
{
    if (!IsOpen())
        return std::nullopt;
    const auto video = m_info->GetCurrentVideoAttributes();
    // A ratio with a zero or negative side is refused, so a caller may divide by either side of
    // the result.
    if (!video || video->aspectX <= 0 || video->aspectY <= 0)
        return std::nullopt;
    return QSize(video->aspectX, video->aspectY);
}
