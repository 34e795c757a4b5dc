// Favourites: adding what plays under a name, with or without its position, and opening a stored one again; and the
// maker's web site.

#include "apps/orvid/frame/MainFrame.h"

#include "apps/orvid/app/AppHelpers.h"
#include "apps/orvid/bars/PlayerPlaylistBar.h"
#include "apps/orvid/bars/PlayerSeekBar.h"
#include "apps/orvid/bars/PlaylistNames.h"
#include "apps/orvid/dialogs/FavoriteDlgs.h"
#include "apps/orvid/frame/DiscPlayback.h"
#include "apps/orvid/frame/MainFrameSkin.h"
#include "apps/orvid/frame/OpenMediaData.h"
#include "apps/orvid/frame/PlaybackTexts.h"
#include "apps/orvid/frame/StreamChoice.h"
#include "settings/Settings.h"
#include "util/DvdFavorites.h"
#include "util/FileFavorites.h"

#include <QMenu>

namespace {

// The ranges adjoin without overlapping, and a favourite's place in its stored list is its offset
// in the range: command 2805 stands for file entry 5, the sixth. BuildFavoritesMenu and the
// handlers both count on this.
constexpr CommandRange kFileFavoriteCommands{Command(2800), Command(3799)};
constexpr CommandRange kDvdFavoriteCommands{Command(3800), Command(3899)};
constexpr CommandRange kDeviceFavoriteCommands{Command(3900), Command(3999)};

/// A stream's address up to its query; a file's name without its folder.
QString ProposedFavoriteName(QString file)
{
    // Backslashes go first so that one separator serves both kinds of path: C:\Films\a.mkv becomes
    // C:/Films/a.mkv and yields a.mkv.
    file.replace('\\', '/');
    if (file.contains(QStringLiteral("://")))
        return file.section('?', 0, 0);
    return file.section('/', -1);
}

// The name is what stands before the first ';' of the stored entry. A tab in it becomes a space,
// because Qt menus set the text after a tab in the shortcut column, and that column is kept for
// the position.
QString FavoriteMenuText(const QString& entry, bool withPosition)
{
    QString text = EscapeMenuText(entry.section(';', 0, 0)).replace('\t', ' ');
    if (withPosition) {
        // Positions count units of 100 ns, ten million to the second. A start of 37,230,000,000 is
        // 3723 s and shows as [01:02:03]. A start of 0 shows no time.
        const int64_t start = ParseFileFavorite(entry).start;
        if (start > 0) {
            const int64_t seconds = start / 10'000'000;
            text += QStringLiteral("\t[%1:%2:%3]")
                        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
                        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
        }
    }
    return text;
}

} // namespace

void CMainFrame::AddFavoriteCommands()
{
    m_commands.Add(Command::OrganizeFavorites, [this] { CFavoriteOrganizeDlg(this).exec(); });
    m_commands.Add(
        Command::AddFavorite, [this] { OnAddFavorite(); },
        [] {
            // The mode is loaded once, so that both comparisons judge the same value even if it
            // changes in between.
            const PlaybackMode mode = g_playbackMode.load();
            return mode == PlaybackMode::File || mode == PlaybackMode::Dvd;
        });
    m_commands.Add(kFileFavoriteCommands, [this](int index) { OpenFileFavorite(index); });
    m_commands.Add(kDvdFavoriteCommands, [this](int index) { OpenDvdFavorite(index); });
    // A device favourite is listed and does nothing.
    m_commands.Add(kDeviceFavoriteCommands, [](int) {});
    // Both commands open the same page, and its address is read from the settings when the command
    // runs, not here.
    for (const Command command : {Command::HomePage, Command::HomePageAgain})
        m_commands.Add(command, [] { OpenInBrowser(CurrentSettings().HomePage); });
    m_commands.Add(Command::Unassigned, [] {});
}

// Rebuilds the menu from the settings as they are now. Clearing first lets it run again on the
// same menu without doubling the items.
void CMainFrame::BuildFavoritesMenu(QMenu& menu)
{
    menu.clear();
    AddCommandItem(menu, Command::AddFavorite, kAddToFavoritesText);
    AddCommandItem(menu, Command::OrganizeFavorites, kOrganizeFavoritesText);
    menu.addSeparator();
    const AppSettings& settings = CurrentSettings();
    const std::pair<FavoriteKind, CommandRange> groups[] = {{FavoriteKind::Files, kFileFavoriteCommands},
                                                            {FavoriteKind::Dvds, kDvdFavoriteCommands},
                                                            {FavoriteKind::Devices, kDeviceFavoriteCommands}};
    // A separator is drawn only between two groups that both have entries. With no files, two
    // discs and one device, the single line stands between the discs and the device.
    bool itemsBefore = false;
    for (const auto& [kind, range] : groups) {
        const QStringList entries = settings.GetFav(kind);
        if (entries.isEmpty())
            continue;
        if (itemsBefore)
            menu.addSeparator();
        // Entries beyond the size of the range are left out, since their numbers would belong to
        // the next group: disc entry 100 would get 3900, which is the first device command.
        for (int i = 0; i < entries.size() && i < range.Size(); ++i)
            m_commands.AddMenuItem(menu, range.At(i), FavoriteMenuText(entries[i], kind == FavoriteKind::Files));
        itemsBefore = true;
    }
}

// Stores what plays now under the name that the dialog returns. Cancelling the dialog, or having
// no current file, leaves the settings unchanged.
void CMainFrame::OnAddFavorite()
{
    if (g_playbackMode.load() == PlaybackMode::File) {
        const QString file = CurrentPlaylistFile();
        if (file.isEmpty())
            return;
        CFavoriteAddDlg dialog(ProposedFavoriteName(file), file, this);
        if (dialog.exec() != QDialog::Accepted)
            return;
        // The position is read after the dialog has closed, so it is the place reached by then and
        // not the one where the dialog opened. It stays 0 when the position was not asked for or
        // nothing is loaded.
        const int64_t start = dialog.RememberPosition() && IsLoaded() ? m_skin->SeekBar().GetPos() : 0;
        // A playlist item can hold several files, and all of them are stored so that the favourite
        // opens as a whole. Without a current item the one file stands alone.
        const std::optional<CPlaylistItem> item = PlaylistBar()->Service().GetCur();
        const QStringList files = item ? item->fileNames : QStringList{file};
        CurrentSettings().AddFav(FavoriteKind::Files, FormatFileFavorite(dialog.Name(), start, files));
    } else if (g_playbackMode.load() == PlaybackMode::Dvd && m_disc->IsOpen()) {
        IDvdInfo2& info = *m_disc->Info();
        QString folder = info.GetDVDDirectory();
        // Trailing separators are cut in a loop, so that neither the proposed name nor the stored
        // folder ends in one, however many there were.
        while (folder.endsWith('/') || folder.endsWith('\\'))
            folder.chop(1);
        const DvdPlaybackLocation place = info.GetCurrentLocation().ValueOr(DvdPlaybackLocation{});
        // Title 1, chapter 5 at 0:12:07 in D:\Film is proposed as "D:\Film - T01 C05 - 00:12:07".
        const QString proposed = QStringLiteral("%1 - T%2 C%3 - %4:%5:%6")
                                     .arg(folder)
                                     .arg(place.title, 2, 10, QLatin1Char('0'))
                                     .arg(place.chapter, 2, 10, QLatin1Char('0'))
                                     .arg(place.time.hours, 2, 10, QLatin1Char('0'))
                                     .arg(place.time.minutes, 2, 10, QLatin1Char('0'))
                                     .arg(place.time.seconds, 2, 10, QLatin1Char('0'));
        CFavoriteAddDlg dialog(proposed, QString(), this);
        if (dialog.exec() != QDialog::Accepted)
            return;
        // The state stays null when the position was not asked for or the disc gives none. The
        // favourite is then stored without one.
        ComPtr<IDvdState> state;
        if (dialog.RememberPosition())
            state = info.GetState().ValueOr(nullptr);
        CurrentSettings().AddFav(FavoriteKind::Dvds, FormatDvdFavorite(dialog.Name(), state.Get(), folder));
    }
}

// Opens the entry at this place in the stored list. The list is read again here and may have
// become shorter since the menu was built, hence the check against its size.
void CMainFrame::OpenFileFavorite(int index)
{
    const QStringList entries = CurrentSettings().GetFav(FavoriteKind::Files);
    if (index >= entries.size())
        return;
    const FileFavorite favorite = ParseFileFavorite(entries[index]);
    if (favorite.files.isEmpty())
        return;
    CPlayerPlaylistBar* bar = PlaylistBar();
    if (!bar)
        return;
    // A film that the playlist holds already adds no item: its item becomes current.
    PlaylistService& playlist = bar->Service();
    playlist.AppendAndSelectLast(favorite.files, false);
    if (playlist.FindCurItem() < 0)
        return;
    // The film open now is not opened again, which would keep its position: it goes to the favourite's.
    if (IsLoaded() && SameName(CurrentFileName(), favorite.files.first())) {
        SeekTo(favorite.start);
        // The film may be paused or stopped, so seeking alone would not make it play.
        m_commands.Send(Command::Play);
        return;
    }
    OpenCurrentPlaylistItem(favorite.start);
}

void CMainFrame::OpenDvdFavorite(int index)
{
    const QStringList entries = CurrentSettings().GetFav(FavoriteKind::Dvds);
    if (index >= entries.size())
        return;
    // The entry is parsed before anything is closed: one that cannot be read leaves the current
    // media playing.
    std::optional<DvdFavorite> favorite = ParseDvdFavorite(entries[index]);
    if (!favorite)
        return;
    m_commands.Send(Command::CloseMedia);
    auto request = std::make_unique<OpenDVDData>();
    request->path = favorite->folder;
    // The stored state is handed over to the request, and the request to OpenMedia, so neither may
    // be used here afterwards.
    request->state = std::move(favorite->state);
    OpenMedia(std::move(request));
}
