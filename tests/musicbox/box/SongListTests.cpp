/*
 * Checks the music box's song rows from the record up to the tree of lists. Plain TEST cases work
 * on rows, size texts, recording titles and artist initials without any window, while the TEST_F
 * cases build real list widgets on a fixture that supplies the application object and a product
 * context. Songs made by one helper go into a list or straight into the key store, and the checks
 * then read rows, store values, menu entries, buttons or paint events back. The key store is what
 * carries favourites from one widget to the next, so a list has to be named before songs are
 * stored through it.
 */
#include "content/ProductContext.h"
#include "musicbox/box/CategoryLists.h"
#include "musicbox/box/CategoryTree.h"
#include "musicbox/box/FavouriteStore.h"
#include "musicbox/box/LocalSongs.h"
#include "musicbox/box/MusicBox.h"
#include "musicbox/box/MusicBoxTexts.h"
#include "musicbox/box/SongEntries.h"
#include "musicbox/box/SongList.h"
#include "platform/base/KeyStore.h"
#include "platform/ui/Command.h"
#include "platform/ui/TaskPanel.h"
#include "skin/AlphaButton.h"
#include "support/Fixtures.h"
#include "support/LanguageSwitch.h"
#include "support/Mutate.h"

#include <gmock/gmock.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QProcess>

namespace {

// The size is written over the whole of sizeAndState, so a small size also leaves the state at
// New. Size and info-hash together identify a song, and since the hash defaults to one fill byte,
// two songs made here count as the same as soon as their sizes match, whatever their titles.
SongRecord Song(const std::string& title, const std::string& artist, uint32_t size, uint8_t hash = 1)
{
    SongRecord song = MY_MUSIC_ITEM::Make(title, artist, "/songs/" + title + ".mp3");
    song->sizeAndState = size;
    song->infoHash.fill(hash);
    return song;
}

// One list is one key below the favourites key, so a backslash inside a list name would address a
// deeper key instead.
QString SongListKey(const QString& list)
{
    return kFavouritesKey + '\\' + list;
}

// Members are built in the order they are declared and destroyed in reverse, so the application
// object exists before the product context and outlives it, as widgets need. The profile lives in
// a scratch ini file, which keeps settings out of the user's own.
class SongList : public testing::Test {
protected:
    // QApplication keeps a reference to this count, not a copy, so it must be declared before the
    // application and live as long.
    int m_argumentCount = 0;
    QApplication m_application{m_argumentCount, nullptr};
    CProductContext product{QStringLiteral("skins\\default\\default.ini"),
                            Profile::InIniFile(ScratchPath("song-list.ini"))};
};

} // namespace

TEST(SongEntries, KeepsOneRowPerSongAndGrowsInBlocks)
{
    CSongEntries entries;
    EXPECT_TRUE(entries.Append(Song("a", "x", 100)));
    EXPECT_FALSE(entries.Append(Song("other title", "y", 100))) << "same info-hash and size";
    // A difference in either half of the identity is enough for a new row: here the size, on the
    // next line the hash.
    EXPECT_TRUE(entries.Append(Song("a", "x", 101)));
    EXPECT_TRUE(entries.Append(Song("a", "x", 100, 2)));
    EXPECT_EQ(entries.Count(), 3);
    EXPECT_EQ(entries.Capacity(), 1024U);

    CSongEntries many;
    for (uint32_t i = 0; i < 1024; ++i)
        many.Append(Song("s", "", i));
    EXPECT_EQ(many.Capacity(), 1024U);
    // The first 1024 rows fill the first block exactly, so row 1025 is the one that forces growth
    // to 2048.
    many.Append(Song("s", "", 5000));
    EXPECT_EQ(many.Capacity(), 2048U);
    EXPECT_EQ(many.Count(), 1025);

    // Growing by a whole step from 2048 would give 3048. The capacity of 3000 shows that the step
    // is not simply added to what is there.
    many.EnsureCapacity(3000, 1000);
    EXPECT_EQ(many.Capacity(), 3000U);
    many.EnsureCapacity(10, 1000);
    EXPECT_EQ(many.Capacity(), 3000U) << "never shrinks";
}

// A favourite list of thousands of songs fills one song at a time: each must not be compared with every row before it.
TEST(SongEntries, FindsDuplicatesWithoutWalkingTheRowsForEachSong)
{
    constexpr uint32_t kSongs = 10'000;
    CSongEntries entries;
    for (uint32_t i = 0; i < kSongs; ++i)
        ASSERT_TRUE(entries.Append(Song("s", "", i)));
    EXPECT_FALSE(entries.Append(Song("again", "", kSongs - 1)));
    // Appending keeps the lookup up to date by itself, so 10,000 appends and one refused duplicate
    // walk no rows at all.
    EXPECT_EQ(entries.RowsWalked(), 0U);

    // Other changes of the rows are seen by the next search, which walks them once.
    entries.RemoveRows({0});
    EXPECT_TRUE(entries.Contains(*Song("again", "", 1)));
    EXPECT_FALSE(entries.Contains(*Song("again", "", 0)));
    EXPECT_TRUE(entries.Append(Song("back", "", 0)));
    EXPECT_FALSE(entries.Append(Song("again", "", 0)));
    // After row 0 is removed 9,999 rows remain, and the first Contains walks them once. The second
    // Contains and both appends reuse that result; a second walk would show here as a higher
    // total.
    EXPECT_EQ(entries.RowsWalked(), kSongs - 1);
    entries.Assign({Song("only", "", 7)});
    EXPECT_TRUE(entries.Contains(*Song("x", "", 7)));
    EXPECT_TRUE(entries.Append(Song("a", "", 1)));
    // Row 0 (size 7) stays and the row of size 1 falls past the count. The lookup must forget it
    // too, or the same song could not be added again.
    entries.SetCount(1);
    EXPECT_TRUE(entries.Append(Song("a", "", 1))) << "the row past the count is no longer listed";
    entries.RemoveAll();
    EXPECT_TRUE(entries.Append(Song("only", "", 7)));
}

TEST(SongEntries, RemovesRowsInOrderAndShowsTheStateOrItsOwnText)
{
    CSongEntries entries;
    for (uint32_t i = 0; i < 4; ++i)
        entries.Append(Song("s" + std::to_string(i), "", i));
    // The rows are given in descending order, yet the removed records come back in row order, 1
    // then 3. Indexes mean rows before the removal: taking out row 1 first must not shift what 3
    // refers to.
    const std::vector<SongRecord> removed = entries.RemoveRows({3, 1});
    ASSERT_EQ(removed.size(), 2U);
    EXPECT_EQ(removed[0]->SizeOrIndex(), 1U);
    EXPECT_EQ(removed[1]->SizeOrIndex(), 3U);
    ASSERT_EQ(entries.Count(), 2);
    EXPECT_EQ(entries.GetSongAt(0)->SizeOrIndex(), 0U);
    EXPECT_EQ(entries.GetSongAt(1)->SizeOrIndex(), 2U);
    // An index past the last row yields null, so callers can test the result instead of the range.
    EXPECT_EQ(entries.GetSongAt(2), nullptr);

    EXPECT_EQ(entries.GetStatusText(0), Tr(kSongUnavailableText));
    // The result tells whether the text changed, which is why setting the same text again returns
    // false.
    EXPECT_TRUE(entries.SetStatusText(0, "37%"));
    EXPECT_FALSE(entries.SetStatusText(0, "37%"));
    EXPECT_EQ(entries.GetStatusText(0), "37%");
    // These states have a fixed text that hides the row's own. The own text is kept meanwhile, so
    // "37%" comes back below once the state is Downloading.
    const struct {
        SongState state;
        const UiString& text;
    } states[] = {{SongState::Online, kSongOnlineText},
                  {SongState::Requested, kSongDownText},
                  {SongState::Local, kSongLocalText}};
    for (const auto& [state, text] : states) {
        entries.GetSongAt(0)->SetState(state);
        EXPECT_EQ(entries.GetStatusText(0), Tr(text));
    }
    entries.GetSongAt(0)->SetState(SongState::Downloading);
    EXPECT_EQ(entries.GetStatusText(0), "37%");
}

TEST(SongSize, ShowsKilobytesMegabytesOrGigabytes)
{
    SongRecord song = Song("t", "a", 0);
    // The unit is chosen from the exact size before rounding. 0xFFFFF is one byte short of a
    // megabyte, so it stays in kilobytes, and 1023.999 rounds to "1024.0K"; one byte more gives
    // "1.0M".
    const struct {
        uint32_t size;
        const char* text;
    } plain[] = {{1024, "1.0K"}, {0xFFFFF, "1024.0K"}, {0x100000, "1.0M"}, {0x1FFFFFFF, "512.0M"}};
    for (const auto& [size, text] : plain) {
        song->sizeAndState = size;
        EXPECT_EQ(FormatSongSizeText(*song), text);
    }
    // With this flag the size is taken from the first eight bytes of fileHash, which gives room
    // for sizes beyond 32 bits such as 6 << 32, or 24 gigabytes.
    song->SetFlag(SongFlag::kTorrentFile);
    const struct {
        uint64_t size;
        const char* text;
    } torrent[] = {{512, "0.5K"}, {5 << 20, "5.0M"}, {0x40000000, "1.0G"}, {uint64_t(6) << 32, "24.0G"}};
    for (const auto& [size, text] : torrent) {
        // The low byte comes first: 512 is 0x200, so fileHash[1] becomes 2 and the other seven
        // bytes become 0.
        for (size_t i = 0; i < 8; ++i)
            song->fileHash[i] = uint8_t(size >> (8 * i));
        EXPECT_EQ(FormatSongSizeText(*song), text);
    }
}

TEST(RecordingTitle, NamesTheSongAndSingerWithoutCharactersAFileNameCannotHold)
{
    EXPECT_EQ(MakeRecordingTitle("Song", "Band", "Ann"), "★Song★Band★Singer→Ann★");
    // An empty artist or singer drops its part together with its star, so no two stars stand side
    // by side. Without any text the whole title is empty, not a lone star.
    EXPECT_EQ(MakeRecordingTitle("Song", "Band", ""), "★Song★Band★");
    EXPECT_EQ(MakeRecordingTitle("Song", "", ""), "★Song★");
    EXPECT_EQ(MakeRecordingTitle("", "", ""), "");
    // Each forbidden character becomes one underscore, so the name keeps its length.
    EXPECT_EQ(MakeRecordingTitle("a/b\\c:d*e?f<g>h|i", "", ""), "★a_b_c_d_e_f_g_h_i★");
    // The limit of 64 counts the decoration too: 100 letters and their stars are cut to 64
    // characters.
    EXPECT_EQ(MakeRecordingTitle(QString(100, 'x'), "", "").size(), 64);
}

TEST_F(SongList, FavouritesSurviveARestartAndARemovalDeletesExactlyItsValues)
{
    const SongRecord live = Song("Tune", "Band", 4000);
    live->SetState(SongState::Local);
    {
        // The inner scope destroys this widget before the next one is made, so whatever the second
        // list shows can only have come from the key store.
        CChildViewMusicBoxViewCenterReportCtrl list(nullptr, nullptr, SongListKind::Favourite);
        list.SetListName("Rock");
        EXPECT_TRUE(list.AddSong(live, true));
        EXPECT_FALSE(list.AddSong(live, true));
        for (uint32_t i = 1; i < 4; ++i)
            list.AddSong(Song("Song" + std::to_string(i), "", i), true);
    }
    EXPECT_EQ(live->State(), SongState::Local) << "the stored copy lost its state, not the live record";
    EXPECT_FALSE(live->HasFlag(SongFlag::kScrambled));
    // Five calls to AddSong leave four values, because the refused duplicate stores nothing.
    EXPECT_EQ(KeyStore::Current().Values(SongListKey("Rock")).size(), 4U);

    CChildViewMusicBoxViewCenterReportCtrl list(nullptr, nullptr, SongListKind::Favourite);
    list.SetListName("Rock");
    // Naming the list does not read it. The rows are loaded by the first show(), so code that
    // needs the count earlier sees 0.
    EXPECT_EQ(list.GetItemCount(), 0);
    list.show();
    ASSERT_EQ(list.GetItemCount(), 4) << "loaded on the first showing";
    const auto titles = [&list] {
        QStringList titles;
        for (int row = 0; row < list.GetItemCount(); ++row)
            titles.push_back(GetSongTitleAndArtist(*list.GetSongAt(row)).first);
        return titles;
    };
    // The store promises no order, so the loaded order is remembered here and later checks refer
    // to it rather than to the order of adding.
    const QStringList loaded = titles();
    EXPECT_THAT(loaded, testing::UnorderedElementsAre("Tune", "Song1", "Song2", "Song3"));
    // "Tune" was Local when it was stored, but a state belongs to the running session and comes
    // back as New.
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(list.GetSongAt(row)->State(), SongState::New);
    EXPECT_TRUE(list.IsTimerRunning());
    list.hide();
    EXPECT_FALSE(list.IsTimerRunning());
    list.show();
    EXPECT_EQ(list.GetItemCount(), 4) << "not loaded twice";

    list.PlayItem(0);
    EXPECT_EQ(list.PlayingRow(), 0);
    // Rows 1 and 3 are not adjacent, so the removal has to cope with a gap. The command gets -1 as
    // its row and works on the selection.
    list.selectionModel()->select(list.model()->index(1, 0), QItemSelectionModel::Select);
    list.selectionModel()->select(list.model()->index(3, 0), QItemSelectionModel::Select);
    list.RunMenuCommand(int(Command::MusicItemRemove), -1);
    ASSERT_EQ(list.GetItemCount(), 2);
    EXPECT_EQ(titles(), QStringList({loaded[0], loaded[2]}));
    // Row 0 was playing and is still there, yet the playing row is reset by the removal.
    EXPECT_EQ(list.PlayingRow(), -1);
    const KeyValues left = KeyStore::Current().Values(SongListKey("Rock"));
    ASSERT_EQ(left.size(), 2U);
    // The value name is computed from the record, so a reloaded song must give the same name it
    // was stored under. Deletion relies on this to hit the right value.
    EXPECT_TRUE(left.contains(FormatSongValueName(*list.GetSongAt(0))));
    EXPECT_TRUE(left.contains(FormatSongValueName(*list.GetSongAt(1))));

    list.selectAll();
    list.RunMenuCommand(int(Command::MusicItemCheckAll), -1);
    EXPECT_TRUE(list.SelectedRows().empty()) << "Check All clears a full selection";
    list.RunMenuCommand(int(Command::MusicItemCheckAll), -1);
    EXPECT_TRUE(list.AllRowsSelected());
    list.RemoveAll();
    EXPECT_EQ(list.GetItemCount(), 0);
    // The timer stops with the last row even though the list is still shown.
    EXPECT_FALSE(list.IsTimerRunning());
    EXPECT_TRUE(KeyStore::Current().Values(SongListKey("Rock")).empty());
}

// The list is never shown here, so its row comes from AddSong alone. Removing that row must still
// delete the stored value.
TEST_F(SongList, ASingleSelectedRowIsRemovedWithoutAQuestion)
{
    CChildViewMusicBoxViewCenterReportCtrl list(nullptr, nullptr, SongListKind::Favourite);
    list.SetListName("One");
    list.AddSong(Song("Only", "", 1), true);
    list.selectAll();
    list.RunMenuCommand(int(Command::MusicItemRemove), -1);
    EXPECT_EQ(list.GetItemCount(), 0);
    EXPECT_TRUE(KeyStore::Current().Values(SongListKey("One")).empty());
}

TEST_F(SongList, TheMenuFollowsTheKindOfListAndTheRowUnderTheMouse)
{
    CChildViewMusicBoxViewCenterReportCtrl category(nullptr, nullptr, SongListKind::Category);
    category.AddSong(Song("Title", "Artist", 1), false);
    category.selectAll();
    // Gives the first entry with the command, or an empty optional when the menu lacks it, so a
    // test can tell a missing entry from a disabled one.
    const auto entry = [](const std::vector<CChildViewMusicBoxViewCenterReportCtrl::MenuEntry>& entries,
                          Command command) {
        for (const auto& item : entries)
            if (item.command == int(command))
                return std::optional(item);
        return std::optional<CChildViewMusicBoxViewCenterReportCtrl::MenuEntry>();
    };
    auto entries = category.MenuEntries(0);
    EXPECT_FALSE(entry(entries, Command::MusicItemRemove)->enabled);
    EXPECT_FALSE(entry(entries, Command::MusicItemEmpty)->enabled);
    EXPECT_TRUE(entry(entries, Command::MusicItemCheckAll)->checked);
    EXPECT_EQ(entry(entries, Command::MusicCopyName)->text, "Copy Name『Title』to clipboard");
    EXPECT_EQ(entry(entries, Command::MusicCopyArtist)->text, "Copy Artist『Artist』to clipboard");
    // Without a row under the mouse there is no title to quote, so the copy entries are left out
    // rather than disabled.
    EXPECT_FALSE(entry(category.MenuEntries(-1), Command::MusicCopyName));

    CChildViewMusicBoxViewCenterReportCtrl artists(nullptr, nullptr, SongListKind::Artist);
    artists.AddSong(Song("Title", "Artist", 1), false);
    artists.selectAll();
    entries = artists.MenuEntries(0);
    EXPECT_FALSE(entry(entries, Command::MusicItemCheckAll)->enabled);
    EXPECT_TRUE(std::none_of(entries.begin(), entries.end(), [](const auto& item) { return item.command == -1; }))
        << "no Add to... in an artist list";
    EXPECT_FALSE(artists.IsTimerRunning());
}

TEST_F(SongList, ARowIsPaintedAgainWhenItsSongsStateChangesWhatItShows)
{
    // A requested song shows "Down..." whatever its own text; a failed request sets the text that says why, which
    // shows once the song's torrent waits for its peers. The text set twice must still reach the screen.
    CChildViewMusicBoxViewCenterReportCtrl list(nullptr, nullptr, SongListKind::Category);
    const SongRecord song = Song("Wanted", "", 1000);
    ASSERT_TRUE(list.AddSong(song, false));
    // The row shares this record, so its text follows the state at once, but the list is not told
    // of the change and repaints nothing by itself.
    song->SetState(SongState::Requested);
    list.SetRowStatusText(0, "Down...");
    list.resize(300, 200);
    list.show();
    // Lets the first painting finish before the counter is installed, so it is not taken for a
    // repaint of the row.
    QCoreApplication::processEvents();

    // Counts paint events that touch the given row. It filters the viewport, since that is where
    // an item view receives its paint events, and returns false so that painting still goes on.
    struct PaintCounter : QObject {
        QRect row;
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint && static_cast<QPaintEvent*>(event)->region().intersects(row))
                ++paints;
            return false;
        }
    } counter;
    counter.row = list.visualRect(list.model()->index(0, 0));
    list.viewport()->installEventFilter(&counter);
    list.SetRowStatusText(0, "HTTP 500");
    QCoreApplication::processEvents();
    EXPECT_EQ(list.RowStatusText(0), "Down...");
    // Paints up to here belong to the first change of text and must not satisfy the check below.
    counter.paints = 0;

    song->SetState(SongState::Waiting);
    // The stored text is already "HTTP 500", so comparing texts alone would find nothing to do.
    // What the row shows does change, from "Down..." to the error.
    list.SetRowStatusText(0, "HTTP 500");
    QCoreApplication::processEvents();
    EXPECT_EQ(list.RowStatusText(0), "HTTP 500");
    EXPECT_GE(counter.paints, 1) << "the row still shows what it showed before its state changed";
}

TEST_F(SongList, HoverButtonsShowWhatTheRowOffers)
{
    CChildViewMusicBoxViewCenterReportCtrl list(nullptr, nullptr, SongListKind::Favourite);
    list.SetListName("Hover");
    list.resize(400, 200);
    list.AddSong(Song("Title", "Artist", 1), false);
    list.AddSong(Song("Lonely", "", 2), false);
    list.GetSongAt(0)->SetState(SongState::Local);
    list.show();
    // The event goes straight to the viewport, which handles an item view's mouse input, so the
    // result does not depend on where the real pointer is.
    QMouseEvent move(QEvent::MouseMove, QPointF(200, 10), QPointF(200, 10), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &move);
    ASSERT_EQ(list.HotRow(), 0);
    EXPECT_TRUE(list.PlayButton()->isVisibleTo(&list));
    EXPECT_TRUE(list.SearchButton()->isVisibleTo(&list));
    EXPECT_TRUE(list.RecordButton()->isVisibleTo(&list));
    EXPECT_EQ(list.PlayButton()->pos(), QPoint(39, 4));
    EXPECT_EQ(list.SearchButton()->pos(), QPoint(39, 20));
    EXPECT_EQ(list.PlayButton()->toolTip(), "Play: Title");

    // Starts a recording as far as the list can see, before the mouse reaches the second row.
    product.Recording.preview.state.Toggle();
    QMouseEvent second(QEvent::MouseMove, QPointF(200, 50), QPointF(200, 50), Qt::NoButton, Qt::NoButton,
                       Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &second);
    ASSERT_EQ(list.HotRow(), 1);
    EXPECT_TRUE(list.PlayButton()->isVisibleTo(&list));
    EXPECT_FALSE(list.SearchButton()->isVisibleTo(&list)) << "no artist";
    EXPECT_FALSE(list.RecordButton()->isVisibleTo(&list));
    // With two buttons they sit at 4 and 20 below the row's top. Play alone takes the middle of
    // these, 12.
    EXPECT_EQ(list.PlayButton()->pos(), QPoint(39, CChildViewMusicBoxViewCenterReportCtrl::kRowHeight + 12));
    // A row that is not Local could lack the button for that reason alone. Making it Local leaves
    // the running recording as the only cause. The state change does not refresh the buttons,
    // hence the explicit update.
    list.GetSongAt(1)->SetState(SongState::Local);
    list.UpdateHoverButtons();
    EXPECT_FALSE(list.RecordButton()->isVisibleTo(&list)) << "hidden while a recording runs";
}

TEST_F(SongList, DamagedFavouritesAreSkipped)
{
    const SongRecord good = Song("Good", "Band", 77);
    WriteFavouriteSong("Mixed", *good);
    const Bytes stored = *KeyStore::Current().Get<Bytes>(SongListKey("Mixed"), FormatSongValueName(*good));
    ASSERT_EQ(stored.size(), MY_MUSIC_ITEM::kHeaderBytes + good->text.size());
    // Damaged copies stand beside the good value under the same key, so one bad value must not end
    // the reading of the list.
    for (uint32_t seed = 0; seed < VariantCount(); ++seed)
        KeyStore::Current().Set(SongListKey("Mixed"), QString("damaged%1").arg(seed), Mutate(stored, seed));
    const std::vector<SongRecord> songs = ReadFavouriteSongs("Mixed");
    EXPECT_TRUE(std::any_of(songs.begin(), songs.end(), [&](const SongRecord& song) {
        return GetSongTitleAndArtist(*song) == std::pair<QString, QString>("Good", "Band");
    }));
    // Some damaged copies may still be readable. Whatever is returned must have its session state
    // and flags cleared and hold three terminators, because title, artist and path are read as
    // zero-ended texts.
    for (const SongRecord& song : songs) {
        EXPECT_EQ(song->State(), SongState::New);
        EXPECT_FALSE(song->HasFlag(SongFlag::kPlayWhenReady));
        EXPECT_FALSE(song->HasFlag(SongFlag::kScrambled));
        EXPECT_GE(std::count(song->text.begin(), song->text.end(), 0), 3) << "its three texts end inside it";
    }

    // The text is 26 bytes: its last two, the path's end among them, are stored plain.
    Bytes unterminated = stored;
    // Only the final terminator is replaced and the length stays right, so a check of the size
    // alone would let this value through.
    unterminated.pop_back();
    unterminated.push_back('x');
    // The opposite case: the terminators are intact, but one byte more than the header and text
    // account for must be refused.
    Bytes longer = stored;
    longer.push_back(0);
    const Bytes broken[] = {Bytes(44, 0), Bytes(stored.begin(), stored.end() - 1), unterminated, longer};
    for (size_t i = 0; i < std::size(broken); ++i)
        KeyStore::Current().Set(SongListKey("Broken"), QString("broken%1").arg(i), broken[i]);
    // A value of another type under the key is skipped like a damaged one.
    KeyStore::Current().Set(SongListKey("Broken"), "number", uint32_t(5));
    EXPECT_TRUE(ReadFavouriteSongs("Broken").empty());
}

TEST_F(SongList, AListNameMustBeOneKey)
{
    for (const QString& name : {QString(), QString("  "), QString("a\\b"), QString("../x"), QString(260, 'n')})
        EXPECT_FALSE(IsValidFavouriteListName(name)) << name.toStdString();
    EXPECT_TRUE(IsValidFavouriteListName("Party 2"));
    // Had the name been accepted, the backslash would have made a key "a" with "b" below it, and
    // "a" would show up as a list.
    WriteFavouriteSong("a\\b", *Song("x", "", 1));
    EXPECT_FALSE(FavouriteListNames().contains("a"));
}

TEST_F(SongList, ALocalFileBecomesALocalSongWithItsTorrent)
{
    const QString wav = FfmpegFixture("plain tone.wav", "-f lavfi -i sine=f=440:d=1");
    const SongRecord song = MakeLocalSongRecord(wav);
    ASSERT_TRUE(song);
    const auto [title, artist] = GetSongTitleAndArtist(*song);
    // Without tags the title is the file name with its first letter raised, and the extension
    // stands in for the artist.
    EXPECT_EQ(title, "Plain tone");
    EXPECT_EQ(artist, ".wav");
    EXPECT_EQ(GetSongPathText(*song), wav);
    EXPECT_FALSE(song->HasFlag(SongFlag::kGbkText));
    EXPECT_EQ(song->State(), SongState::Local);
    EXPECT_EQ(song->SizeOrIndex(), uint32_t(QFileInfo(wav).size()));
    EXPECT_NE(song->infoHash, InfoHash{});
    EXPECT_NE(song->fileHash, FileHash{});

    const QString mp3 = FfmpegFixture("歌曲.mp3", "-f lavfi -i sine=f=440:d=1 -metadata title=\"\\\"Quoted\\\"\" "
                                                  "-metadata artist=Singer -c:a libmp3lame");
    const SongRecord tagged = MakeLocalSongRecord(mp3);
    ASSERT_TRUE(tagged);
    // The quotation marks around the tagged title are stripped.
    EXPECT_EQ(GetSongTitleAndArtist(*tagged).first, "Quoted");
    EXPECT_EQ(GetSongTitleAndArtist(*tagged).second, "Singer");
    EXPECT_EQ(GetSongPathText(*tagged), mp3) << "a name outside the code page survives";
    EXPECT_TRUE(IsLocalSongFile(*tagged));
    // Both formats carry their tags as Vorbis comments rather than ID3, so they take another path
    // than the mp3 above.
    for (const QString name : {"vorbis.ogg", "lossless.flac"}) {
        const SongRecord commented = MakeLocalSongRecord(
            FfmpegFixture(name, "-f lavfi -i sine=f=440:d=1 -metadata title=Evening -metadata artist=Choir"));
        ASSERT_TRUE(commented);
        EXPECT_EQ(GetSongTitleAndArtist(*commented), std::pair(QString("Evening"), QString("Choir")))
            << name.toStdString();
    }

    EXPECT_FALSE(MakeLocalSongRecord(ScratchPath("missing.mp3")));
    EXPECT_FALSE(MakeLocalSongRecord(ScratchFile("empty.wav", {})));
    // Each part stays within the usual 255-character limit for one name, so the file can be
    // created, while the whole path exceeds 800 characters. The single byte written keeps it from
    // being refused as an empty file.
    const QString deep = ScratchPath(QString(200, 'd') + "/" + QString(200, 'e') + "/" + QString(200, 'f'));
    ASSERT_TRUE(QDir().mkpath(deep));
    QFile longName(deep + "/" + QString(200, 'n') + ".wav");
    ASSERT_TRUE(longName.open(QIODevice::WriteOnly) && longName.write("x") == 1);
    longName.close();
    EXPECT_FALSE(MakeLocalSongRecord(longName.fileName())) << "texts too long for a record";
}

namespace {

// Captions come in the group's own order, so back() is the entry shown last.
QStringList Captions(const CTaskPanelGroup& group)
{
    QStringList captions;
    for (const auto& item : group.Items())
        captions.push_back(item->GetCaption());
    return captions;
}

} // namespace

TEST_F(SongList, TheTreeKeepsTheSongsOfAFavouriteListThatIsRenamedBeforeItWasShown)
{
    // The songs are written before the tree exists and the list is never opened, so a rename that
    // moved only loaded rows would lose them.
    WriteFavouriteSong("Rock", *Song("One", "", 1));
    WriteFavouriteSong("Rock", *Song("Two", "", 2));
    CChildViewMusicBox box(nullptr);
    CChildViewMusicBoxViewLeft& tree = box.Left();
    ASSERT_TRUE(tree.OnRefreshCategories());
    const CTaskPanelGroup& favourites = *tree.Groups().favourites;
    ASSERT_TRUE(Captions(favourites).contains("Rock"));
    EXPECT_EQ(Captions(favourites).back(), Tr(kNewListText));

    tree.OnItemRenamed(*tree.FindEntry(favourites, "Rock"), "Party");
    EXPECT_EQ(ReadFavouriteSongs("Party").size(), 2U) << "the songs moved to the new name";
    EXPECT_FALSE(FavouriteListNames().contains("Rock"));
    ASSERT_TRUE(tree.FindEntry(favourites, "Party"));
    EXPECT_EQ(CChildViewMusicBoxViewLeft::ListOf(*tree.FindEntry(favourites, "Party"))->GetItemCount(), 2);

    const qsizetype entries = favourites.Items().size();
    // The last entry is a placeholder. Renaming it turns it into a list, and a new placeholder
    // must follow, which makes one entry more.
    tree.OnItemRenamed(*tree.FindEntry(favourites, Tr(kNewListText)), "Later");
    EXPECT_TRUE(tree.FindEntry(favourites, "Later"));
    EXPECT_EQ(qsizetype(favourites.Items().size()), entries + 1) << "a fresh \"New Item\" comes";
    EXPECT_EQ(Captions(favourites).back(), Tr(kNewListText));
    // The name differs from "Party" only in case and still counts as taken, so "Later" keeps its
    // name.
    tree.OnItemRenamed(*tree.FindEntry(favourites, "Later"), "party");
    EXPECT_TRUE(tree.FindEntry(favourites, "Later")) << "a name that another list has changes nothing";

    // The search ignores case: "TWO" finds the song "Two".
    tree.OpenCategoryTab("TWO");
    tree.OpenCategoryTab("TWO");
    ASSERT_EQ(tree.Groups().search->Items().size(), 1U) << "a search made again shows its list";
    EXPECT_EQ(CChildViewMusicBoxViewLeft::ListOf(*tree.Groups().search->Items().front())->GetItemCount(), 1);
}

TEST_F(SongList, NewItemFollowsTheLanguageThatTheTreeWasFilledIn)
{
    // The language is shared by the whole process, so it is remembered here and put back at the
    // end for the tests that follow.
    const UiLanguage before = CurrentUiLanguage();
    // Has to come before the tree is filled, so that the placeholder gets its Chinese caption and
    // the switch has something to translate.
    SetUiLanguage(UiLanguage::SimplifiedChinese);
    CChildViewMusicBox box(nullptr);
    CChildViewMusicBoxViewLeft& tree = box.Left();
    ASSERT_TRUE(tree.OnRefreshCategories());
    const CTaskPanelGroup& favourites = *tree.Groups().favourites;
    EXPECT_EQ(Captions(favourites).back(), Tr(kNewListText));

    SwitchLanguage(box, UiLanguage::English);
    EXPECT_EQ(Captions(favourites).back(), "New Item");
    // The list behind the entry has a name of its own, which must change together with the
    // caption.
    EXPECT_EQ(CChildViewMusicBoxViewLeft::ListOf(*tree.FindEntry(favourites, "New Item"))->ListName(), "New Item");
    SetUiLanguage(before);
}

TEST(ArtistInitial, TakesTheLetterOfALatinOrGbkInitial)
{
    // First-level GB2312 characters are sorted by pronunciation, so ranges of the two-byte code
    // give the letter. 0xB0A1 opens A and 0xB0C5 opens B, while 0xD7FA lies just past the last
    // character and gives '?'. "\xB7\x00" ends at its zero as a C string, so it stands for a lead
    // byte without its second byte.
    const struct {
        const char* artist;
        char initial;
    } cases[] = {{"abba", 'A'},     {"Zed", 'Z'},      {"1999", '?'},     {"\xB0\xA1", 'A'}, {"\xB0\xC5", 'B'},
                 {"\xB7\x00", '?'}, {"\xB7\xA2", 'F'}, {"\xD4\xD1", 'Z'}, {"\xD7\xFA", '?'}, {"", '?'}};
    for (const auto& [artist, initial] : cases)
        EXPECT_EQ(ArtistInitial(artist), initial) << artist;
}
