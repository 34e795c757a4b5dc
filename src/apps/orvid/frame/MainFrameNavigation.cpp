// Moving between chapters and playlist items, and the Jump To menu.

#include "apps/orvid/bars/PlayerPlaylistBar.h"
#include "apps/orvid/frame/MainFrame.h"

#include "apps/orvid/frame/DiscPlayback.h"

#include "apps/orvid/frame/PlaybackMath.h"
#include "apps/orvid/frame/PlaybackTexts.h"

#include <QMenu>

namespace {

constexpr CommandRange kJumpToItems{Command(2400), Command(2499)};
constexpr CommandRange kDiscMenuKeys{Command::DvdMenuLeft, Command::DvdMenuLeave};
/// A press of "previous" this soon after a chapter began goes to the chapter before.
constexpr REFERENCE_TIME kPreviousChapterGrace = 30'000'000;

QString ChapterItemText(const DSMChapterItem& chapter)
{
    QString name = EscapeMenuText(chapter.name);
    name.replace('\t', ' ');
    return name + '\t' + ClockLabel(chapter.start);
}

} // namespace

void CMainFrame::RegisterNavigationCommands()
{
    auto skipRule = [this] { return CanSkip(); };
    m_commands.Add(
        Command::SkipBack, [this] { OnNavigateSkip(false); }, skipRule);
    m_commands.Add(
        Command::SkipForward, [this] { OnNavigateSkip(true); }, skipRule);
    auto itemRule = [this] {
        const PlaybackMode mode = g_playbackMode;
        return IsLoaded() && (mode == PlaybackMode::File || (mode == PlaybackMode::Capture && !m_playback.recording)) &&
               PlaylistCount() >= 2;
    };
    m_commands.Add(
        Command::PreviousPlaylistItem, [this] { OnNavigatePlaylistItem(false); }, itemRule);
    m_commands.Add(
        Command::NextPlaylistItem, [this] { OnNavigatePlaylistItem(true); }, itemRule);
    m_commands.Add(kJumpToItems, [this](int index) { OnJumpTo(index); });
    // A file has no disc menu to move in: each of the menu keys starts playback.
    m_commands.Add(
        kDiscMenuKeys,
        [this](int index) {
            if (g_playbackMode == PlaybackMode::Dvd)
                m_disc->MenuKey(kDiscMenuKeys.At(index));
            else
                OnPlay();
        },
        [this](int) {
            const PlaybackMode mode = g_playbackMode;
            return CommandState(IsLoaded() && (mode == PlaybackMode::File || mode == PlaybackMode::Dvd));
        });
}

int CMainFrame::PlaylistCount() const
{
    CPlayerPlaylistBar* bar = PlaylistBar();
    return bar ? bar->GetCount() : 0;
}

IDSMChapterBag* CMainFrame::Chapters() const
{
    const auto session = Session();
    return session && session->chapters && session->chapters->GetChapterCount() > 0 ? session->chapters.Get() : nullptr;
}

CommandState CMainFrame::CanSkip() const
{
    if (!IsLoaded())
        return false;
    switch (g_playbackMode.load()) {
    case PlaybackMode::Dvd:
        return !m_disc->InMenu();
    case PlaybackMode::File: {
        const IDSMChapterBag* chapters = Chapters();
        return PlaylistCount() > 1 || (chapters && chapters->GetChapterCount() > 1);
    }
    case PlaybackMode::Capture:
        return !m_playback.recording;
    default:
        return false;
    }
}

void CMainFrame::OnNavigateSkip(bool next)
{
    const PlaybackMode mode = g_playbackMode;
    if (mode == PlaybackMode::Dvd) {
        // The disc plays the chapter it goes to at normal speed, as the window's rate says from now on.
        if (std::exchange(m_playback.rateLevel, 0) != 0)
            m_disc->PlayAtRate(0);
        m_disc->Skip(next);
        return;
    }
    if (mode != PlaybackMode::File && mode != PlaybackMode::Capture)
        return;
    if (mode == PlaybackMode::File)
        if (const auto session = Session())
            SetupChapters(*session);
    if (IDSMChapterBag* chapters = Chapters()) {
        const auto session = Session();
        const REFERENCE_TIME now = session && session->seeking ? session->seeking->GetCurrentPosition().ValueOr(0) : 0;
        const int count = chapters->GetChapterCount();
        const int index = next ? chapters->FindChapter(now) + 1 : chapters->FindChapter(now - kPreviousChapterGrace);
        if (index >= 0 && index < count)
            if (const auto chapter = chapters->GetChapter(index)) {
                SeekTo(chapter->start);
                ShowStatusMessage(Tr(kChapterText) + chapter->name, kStatusNoteMs);
                return;
            }
    }
    m_commands.Send(next ? Command::NextPlaylistItem : Command::PreviousPlaylistItem);
}

void CMainFrame::OnNavigatePlaylistItem(bool next)
{
    const PlaybackMode mode = g_playbackMode;
    if (mode != PlaybackMode::File && mode != PlaybackMode::Capture)
        return;
    if (PlaylistCount() == 1) {
        m_commands.Send(Command::Stop);
        m_commands.Send(Command::Play);
        return;
    }
    OpenAdjacentPlaylistItem(next);
}

void CMainFrame::BuildJumpToMenu(QMenu& menu)
{
    menu.clear();
    if (IsLoaded() && g_playbackMode == PlaybackMode::Dvd)
        m_disc->BuildJumpToMenu(menu, m_commands);
    if (!IsLoaded() || g_playbackMode != PlaybackMode::File)
        return;
    int id = 0;
    if (const auto session = Session())
        SetupChapters(*session);
    if (IDSMChapterBag* chapters = Chapters()) {
        const int current = chapters->FindChapter(GetPosition());
        for (int i = 0; i < chapters->GetChapterCount() && id < kJumpToItems.Size(); ++i) {
            // A chapter that cannot be read keeps its number, which the command maps back to it.
            const auto chapter = chapters->GetChapter(i);
            const int itemId = id++;
            if (!chapter)
                continue;
            QAction* item = m_commands.AddMenuItem(menu, kJumpToItems.At(itemId), ChapterItemText(*chapter));
            item->setCheckable(true);
            item->setChecked(i == current);
        }
    }
    if (PlaylistCount() > 1) {
        if (id > 0)
            menu.addSeparator();
        const QStringList labels = PlaylistLabels();
        const int current = PlaylistCurrentRow();
        for (int row = 0; row < labels.size() && id < kJumpToItems.Size(); ++row) {
            QAction* item = m_commands.AddMenuItem(menu, kJumpToItems.At(id++), EscapeMenuText(labels[row]));
            item->setCheckable(true);
            item->setChecked(row == current);
        }
    }
}

void CMainFrame::OnJumpTo(int index)
{
    if (g_playbackMode == PlaybackMode::Dvd)
        m_disc->JumpTo(index);
    if (g_playbackMode != PlaybackMode::File)
        return;
    IDSMChapterBag* chapters = Chapters();
    const int chapterCount = chapters ? chapters->GetChapterCount() : 0;
    if (index < chapterCount) {
        if (const auto chapter = chapters->GetChapter(index)) {
            SeekTo(chapter->start);
            ShowStatusMessage(Tr(kChapterText) + chapter->name, kStatusNoteMs);
        }
        return;
    }
    const int row = index - chapterCount;
    if (row != PlaylistCurrentRow())
        OpenPlaylistRow(row);
}
