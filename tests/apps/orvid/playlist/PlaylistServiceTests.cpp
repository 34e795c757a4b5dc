/*
 * Runs the playlist service on files in a scratch folder with a fake player, and checks its rows,
 * its stored file and its calls to the player. Names go in through Append, become rows and lines
 * of the playlist file, and come out as the request that opens the current item. The services
 * MakeService builds within one test share that file, so a restart or a second player is simply
 * another call. A row has to be made current, by SetSelIdx or AppendAndSelectLast for instance,
 * before GetCurOpenMediaData can build a request.
 */
#include "apps/orvid/bars/PlaylistFiles.h"
#include "apps/orvid/bars/PlaylistService.h"
#include "content/MemoryFile.h"
#include "content/Packages.h"
#include "content/ProductContext.h"
#include "platform/base/File.h"
#include "settings/Settings.h"
#include "support/DiscFixtures.h"
#include "support/Fixtures.h"
#include "support/Printers.h"

#include <QDir>
#include <QFile>

#include <gmock/gmock.h>

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// Records what the service asks of the player and does nothing else. A test sets current and
// loaded to pretend that a file is playing, then reads the seeks and the counts of plays and
// closes. Requests to open an item are ignored here, since the tests fetch the request themselves.
class FakePlayer : public IPlaylistPlayer {
public:
    QString CurrentFileName() const override { return current; }
    bool IsMediaLoaded() const override { return loaded; }
    void SeekTo(REFERENCE_TIME position) override { seeks.push_back(position); }
    void Play() override { ++plays; }
    void CloseMedia() override { ++closes; }
    void OpenCurrentPlaylistItem(REFERENCE_TIME) override {}

    QString current;
    bool loaded = false;
    std::vector<REFERENCE_TIME> seeks;
    int plays = 0;
    int closes = 0;
};

class PlaylistServiceTest : public testing::Test {
protected:
    PlaylistServiceTest()
    {
        // The folder is named after the running test, so the stored list of one test does not turn
        // up in another.
        m_folder = ScratchPath(QString::fromUtf8(testing::UnitTest::GetInstance()->current_test_info()->name()));
        QDir().mkpath(m_folder + "/media");
        // One test turns shuffle on in an ini file of this same name, so the setting is written
        // for each test instead of being taken as off.
        m_settings.WriteInt("Settings", "ShufflePlaylistItems", 0);
    }

    // Makes a real file in the folder that the folder, mask and companion tests search. The name
    // must not contain a folder of its own, because only media itself has been created.
    QString Media(const QString& name, const QByteArray& contents = "data")
    {
        const QString path = m_folder + "/media/" + name;
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(contents);
        return path;
    }

    // The service returned has not read its file yet; a test that wants the stored rows calls
    // LoadPlaylist. All services report to the same fake player, so its counts add up over them.
    std::unique_ptr<PlaylistService> MakeService()
    {
        auto service = std::make_unique<PlaylistService>(m_folder + "/Playlist/default.orvpl", m_settings);
        service->SetPlayer(&m_player);
        return service;
    }

    QStringList FirstNames(PlaylistService& service)
    {
        QStringList names;
        for (int row = 0; row < service.rowCount(); ++row)
            names.append(service.FindPos(row)->fileNames.value(0));
        return names;
    }

    QString m_folder;
    Profile m_settings = Profile::InIniFile(ScratchPath("service.ini"));
    FakePlayer m_player;
};

TEST_F(PlaylistServiceTest, SurvivesARestart)
{
    const QString a = Media("a.mp3");
    const QString b = Media("Song: B C.mp4");
    {
        auto service = MakeService();
        // With true, each name becomes an item of its own. With false, the names given together
        // form one item, such as a film and its dub.
        service->Append({a, b}, true);
        service->SetSelIdx(1);
    }
    // The first service is gone by now, so what is read here can only come from the file. The
    // colon and the blanks in the second name must survive the trip.
    auto service = MakeService();
    service->LoadPlaylist();
    EXPECT_THAT(FirstNames(*service), ElementsAre(a, b));
}

TEST_F(PlaylistServiceTest, AnEarlyAppendKeepsTheStoredList)
{
    const QString a = Media("a.mp3");
    const QString b = Media("b.mp3");
    MakeService()->Append({a}, true);

    // The window has not been shown yet, so nothing was read before this change.
    auto service = MakeService();
    // Append has to take in the stored list before it adds b; otherwise the save that follows
    // would write b alone and lose a.
    service->Append({b}, true);
    EXPECT_THAT(FirstNames(*service), ElementsAre(a, b));
    // Making a service does not read the file, so this one is empty although two items are stored.
    EXPECT_THAT(FirstNames(*MakeService()), IsEmpty());
    auto again = MakeService();
    again->LoadPlaylist();
    EXPECT_THAT(FirstNames(*again), ElementsAre(a, b));
}

TEST_F(PlaylistServiceTest, PlayersSideBySideKeepWhatTheOtherOneChanged)
{
    const QString x = Media("x.mp3");
    const QString a = Media("a.mp3");
    const QString b = Media("b.mp3");
    const QString c = Media("c.mp3");
    MakeService()->Append({x}, true);
    auto one = MakeService();
    auto two = MakeService();
    one->LoadPlaylist();
    two->LoadPlaylist();

    // The file starts with x and goes to x a, then x a b, then a b once x is removed, and at last
    // a b c. Each save therefore applies this player's own changes to what the file holds now,
    // instead of writing its own rows over it.
    one->Append({a}, true);
    two->Append({b}, true);
    two->RemoveRow(0);
    one->Append({c}, true);
    // Each shows its own list; the file has the changes of both.
    EXPECT_THAT(FirstNames(*one), ElementsAre(x, a, c));
    EXPECT_THAT(FirstNames(*two), ElementsAre(b));
    // Reads through a fresh service, because neither of the two players shows the whole file.
    const auto stored = [this] {
        auto service = MakeService();
        service->LoadPlaylist();
        return FirstNames(*service);
    };
    EXPECT_THAT(stored(), ElementsAre(a, b, c));

    // Emptying takes out what this player listed, not what the other one added.
    one->Empty();
    EXPECT_THAT(stored(), ElementsAre(b));
    // A label that changes is a changed item.
    two->Playlist().GetHeadPosition()->label = "B side";
    // The label was changed directly on the item, past the service, so it has to be saved by hand.
    // The changed item replaces its stored form; if it counted as a new one there would be two.
    ASSERT_TRUE(two->SavePlaylist());
    auto again = MakeService();
    again->LoadPlaylist();
    ASSERT_EQ(again->GetCount(), 1);
    EXPECT_EQ(again->Playlist().GetHeadPosition()->label, "B side");
}

TEST_F(PlaylistServiceTest, AFileAlreadyListedBecomesCurrentInstead)
{
    const QString a = Media("a.mp3");
    const QString upper = Media("A.mp3");
    auto service = MakeService();
    service->Append({a, Media("b.mp3")}, true);
    // The result tells whether an item was added. Here it is false, and row 0 becomes current
    // instead.
    EXPECT_FALSE(service->AppendAndSelectLast({a}, false));
    EXPECT_EQ(service->FindCurItem(), 0);
    // Local names differ by their case.
    EXPECT_TRUE(service->AppendAndSelectLast({upper}, false));
    EXPECT_EQ(service->GetCount(), 3);
    EXPECT_EQ(service->FindCurItem(), 2);
}

// Dropping a folder of thousands of files: each is looked for among the listed ones, not compared with each of them.
TEST_F(PlaylistServiceTest, AppendingManyFilesWalksTheListOnce)
{
    constexpr int kFiles = 10'000;
    QStringList names;
    for (int i = 0; i < kFiles; ++i)
        names.append(QString("/music/%1.mp3").arg(i));
    auto service = MakeService();
    // Of the 10,003 names given, one repeats a file and two are the same address in different
    // case, which leaves 10,001. Scheme and host do not differ by case, and here neither does the
    // path of an address, unlike local names.
    service->Append(names + QStringList{names[5], "http://Host/Song.mp3", "HTTP://host/song.mp3"}, true);
    EXPECT_EQ(service->GetCount(), kFiles + 1) << "a name given twice and one address in two cases are listed once";
    // The list was empty before this append, so there was nothing to walk.
    EXPECT_EQ(service->ItemsWalked(), 0U);

    for (QString& name : names)
        name.replace(".mp3", ".ogg");
    // The names are new this time, except the last one, which is already listed. The count grows
    // by 10,000 to 20,001, while the walk covers the 10,001 items that were there before, once and
    // not once per name.
    service->Append(names + QStringList{"/music/7.mp3"}, true);
    EXPECT_EQ(service->GetCount(), 2 * kFiles + 1);
    EXPECT_EQ(service->ItemsWalked(), size_t(kFiles + 1));
}

TEST_F(PlaylistServiceTest, AFolderAddsItsMediaAndAMaskItsMatches)
{
    const QString a = Media("a.mp3");
    const QString b = Media("b.MKV");
    Media("notes.txt");
    Media("list.m3u");
    auto service = MakeService();
    // A folder gives one item per media file even with false. The extension is matched without
    // regard to case, so b.MKV counts, while the text file and the playlist in the folder are left
    // out.
    service->Append({m_folder + "/media/"}, false);
    EXPECT_THAT(FirstNames(*service), ElementsAre(a, b));

    auto masked = std::make_unique<PlaylistService>(QString(), m_settings);
    masked->Append({m_folder + "/media/*.mp3"}, false);
    EXPECT_THAT(FirstNames(*masked), ElementsAre(a));
}

TEST_F(PlaylistServiceTest, ADiscImageIsOneItemUntilItsTracksTakeItsPlace)
{
    // The image is not read here: its tracks are known once it opens.
    const QString a = Media("a.mp3");
    const QString cue = Media("disc.cue", "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
    const QString b = Media("b.mp3");
    auto service = MakeService();
    service->Append({a, cue, b}, true);
    ASSERT_THAT(FirstNames(*service), ElementsAre(a, cue, b));

    service->SetSelIdx(1);
    // The track numbers have a gap, so the names must be used as given and not counted up from 1.
    const QStringList tracks{cue + "/track01.cda", cue + "/track03.cda"};
    // The tracks go in where the image stood, at rows 1 and 2. The image was current, so its first
    // track takes that over without the player being told to close.
    service->ReplaceWithTracks(cue, tracks);
    EXPECT_THAT(FirstNames(*service), ElementsAre(a, tracks[0], tracks[1], b));
    EXPECT_EQ(service->FindCurItem(), 1);
    EXPECT_EQ(m_player.closes, 0) << "the track that plays is closed";

    // The same image listed again, and not current: its item goes, and its tracks are not listed twice.
    service->Append({cue}, true);
    // The rows are now a, two tracks, b and the image again at row 4, with a current. The image's
    // row goes, the tracks already listed stay where they are, and the first of them becomes
    // current at row 1.
    service->SetSelIdx(0);
    service->ReplaceWithTracks(cue, tracks);
    EXPECT_THAT(FirstNames(*service), ElementsAre(a, tracks[0], tracks[1], b));
    EXPECT_EQ(service->FindCurItem(), 1);
    // And the playlist's file holds the tracks.
    auto reread = MakeService();
    reread->LoadPlaylist();
    EXPECT_THAT(FirstNames(*reread), ElementsAre(a, tracks[0], tracks[1], b));
}

TEST_F(PlaylistServiceTest, TheTracksOfAnImageListedTwiceTakeThePlaceOfBothItems)
{
    const QString a = Media("a.mp3");
    const QString cue = Media("disc.cue", "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
    // Two players beside each other each listed the image: the file holds it twice.
    auto one = MakeService();
    auto two = MakeService();
    one->LoadPlaylist();
    two->LoadPlaylist();
    one->Append({cue}, true);
    two->Append({a, cue}, true);
    auto service = MakeService();
    service->LoadPlaylist();
    ASSERT_THAT(FirstNames(*service), ElementsAre(cue, a, cue));

    // The current image is the one in row 2, so the track goes there. The other image, in row 0,
    // is removed as well, which moves a to row 0 and the track to row 1.
    service->SetSelIdx(2);
    const QStringList tracks{cue + "/track01.cda"};
    service->ReplaceWithTracks(cue, tracks);
    EXPECT_THAT(FirstNames(*service), ElementsAre(a, tracks[0]));
    EXPECT_EQ(service->FindCurItem(), 1);
}

TEST_F(PlaylistServiceTest, CompanionAudioAndSubtitlesJoinTheirFilm)
{
    const QString film = Media("movie.avi");
    const QString ac3 = Media("movie.ac3");
    const QString mp3 = Media("movie.mp3");
    Media("movie.avi.txt");
    const QString srt = Media("movie.srt");
    // Both settings are switched on before the append, because that is when the companion files
    // are looked for.
    CurrentSettings().AutoloadAudio = true;
    CurrentSettings().AutoloadSubtitles = true;
    auto service = MakeService();
    service->Append({film}, false);
    ASSERT_EQ(service->GetCount(), 1);
    const CPlaylistItem& item = *service->FindPos(0);
    // Companions are found by the base name "movie". The film has to come first, since the first
    // name is the one that stands for the item; movie.avi.txt is no audio and stays out.
    EXPECT_THAT(item.fileNames, ElementsAre(film, ac3, mp3));
    EXPECT_THAT(item.subtitleNames, testing::Contains(srt));
}

TEST_F(PlaylistServiceTest, WalksSkipInvalidItems)
{
    auto service = MakeService();
    service->Append({Media("0.mp3"), Media("1.mp3"), Media("2.mp3"), Media("3.mp3")}, true);
    // With rows 0 and 3 invalid, only 1 and 2 can be chosen. Going back from 1 passes 0, wraps
    // round and passes 3 to reach 2; going on from 2 returns to 1 the same way.
    service->FindPos(0)->invalid = true;
    service->FindPos(3)->invalid = true;

    service->SetFirst();
    EXPECT_EQ(service->FindCurItem(), 1);
    service->SetPrev();
    EXPECT_EQ(service->FindCurItem(), 2);
    service->SetNext();
    EXPECT_EQ(service->FindCurItem(), 1);
    service->SetLast();
    EXPECT_EQ(service->FindCurItem(), 2);
    EXPECT_FALSE(service->IsAtEnd());
    // The circular step does not skip: from 2 it goes to the invalid row 3, and then wraps to the
    // invalid row 0. The end is the last row, whether or not it can play.
    service->SetNextCircular();
    EXPECT_EQ(service->FindCurItem(), 3);
    EXPECT_TRUE(service->IsAtEnd());
    service->SetNextCircular();
    EXPECT_EQ(service->FindCurItem(), 0);
}

TEST_F(PlaylistServiceTest, AShuffledWalkOverInvalidItemsEnds)
{
    // Overrides the fixture's setting. Three items are the fewest that are shuffled, so a shorter
    // list would not test the random walk.
    m_settings.WriteInt("Settings", "ShufflePlaylistItems", 1);
    auto service = MakeService();
    service->Append({Media("0.mp3"), Media("1.mp3"), Media("2.mp3")}, true);
    for (int row = 0; row < 3; ++row)
        service->FindPos(row)->invalid = true;
    service->SetSelIdx(0);
    // No row is valid, so a search that goes on until it finds one would not return. Which row is
    // current afterwards is left open, as long as there is one.
    service->SetNext();
    EXPECT_GE(service->FindCurItem(), 0);
}

TEST_F(PlaylistServiceTest, BuildsTheOpenRequestOfTheCurrentItem)
{
    auto service = MakeService();
    // Without a current item there is nothing to open, and the request is null.
    EXPECT_FALSE(service->GetCurOpenMediaData());

    const QString film = Media("Film.MP4");
    const QString subtitle = Media("other.srt");
    // The number after # is a start time in units of 100 ns, here 30 seconds. It goes into
    // startTime and is cut from the file name in the request.
    service->Append({film + "#300000000"}, false, {subtitle});
    service->SetSelIdx(0);
    std::unique_ptr<OpenMediaData> request = service->GetCurOpenMediaData(7);
    // This points into the request, so it must not be used after request is assigned again further
    // down.
    const auto* file = dynamic_cast<const OpenFileData*>(request.get());
    ASSERT_TRUE(file);
    EXPECT_THAT(file->files, ElementsAre(film));
    EXPECT_THAT(file->subtitleFiles, testing::Contains(subtitle));
    EXPECT_EQ(file->startTime, 300'000'000);
    // Building a request for another file closes what the player had open.
    EXPECT_EQ(m_player.closes, 1);

    // The playing file only seeks and plays on.
    m_player.current = film;
    m_player.loaded = true;
    // A null request does not have to mean failure: the current file is already loaded, so the
    // service seeks to its start time and plays on, with nothing left to open.
    EXPECT_FALSE(service->GetCurOpenMediaData());
    EXPECT_THAT(m_player.seeks, ElementsAre(300'000'000));
    EXPECT_EQ(m_player.plays, 1);

    // The name alone marks this as a disc; no such file exists in the test's folder.
    service->Append({"/discs/MOVIE/VIDEO_TS/VIDEO_TS.IFO"}, false);
    service->SetSelIdx(1);
    request = service->GetCurOpenMediaData();
    const auto* disc = dynamic_cast<const OpenDVDData*>(request.get());
    ASSERT_TRUE(disc);
    EXPECT_EQ(disc->path, "/discs/MOVIE/VIDEO_TS/VIDEO_TS.IFO");

    service->AppendDevice("video:/dev/video0", "audio:mic", 1, 2, 3);
    service->SetSelIdx(2);
    request = service->GetCurOpenMediaData();
    const auto* device = dynamic_cast<const OpenDeviceData*>(request.get());
    ASSERT_TRUE(device);
    EXPECT_EQ(device->displayNames[0], "video:/dev/video0");
    EXPECT_EQ(device->displayNames[1], "audio:mic");
    EXPECT_EQ(std::tuple(device->videoInput, device->videoChannel, device->audioInput), std::tuple(1, 2, 3));
}

TEST_F(PlaylistServiceTest, ADiscImageOpensAsTheDiscByItsNameAloneAndTheOpenReadsTheRest)
{
    // The window's thread reads no file to decide: one on a hung mount would hold it. An image that its name does not
    // tell goes out as a file, which the open looks into where it reads the file anyway.
    struct Case {
        QString path;
        bool isDisc;
    };
    // Images of both extensions hold different contents, yet only the name counts: both .img files
    // go out as files and both .iso files as discs, even the one that holds just the word "data".
    const Case cases[] = {
        {ImageWithFolder("disc.img", "VIDEO_TS"), false},
        {ImageWithFolder("other.img", "OTHER"), false},
        {ImageWithFolder("other.iso", "OTHER"), true}, // the navigator says what it finds
        {Media("not-an-image.iso"), true},
        {Media("film.mp4"), false},
    };
    auto service = MakeService();
    for (const Case& c : cases) {
        service->Append({c.path}, false);
        // The item just appended is the last row, so each case opens its own file and not the one
        // before it.
        service->SetSelIdx(service->rowCount() - 1);
        const std::unique_ptr<OpenMediaData> request = service->GetCurOpenMediaData();
        const auto* disc = dynamic_cast<const OpenDVDData*>(request.get());
        EXPECT_EQ(disc != nullptr, c.isDisc) << c.path.toStdString();
        if (disc) {
            EXPECT_EQ(disc->path, c.path);
        }
    }
}

TEST_F(PlaylistServiceTest, ReadsStartSuffixesAndSizes)
{
    struct Case {
        QString name;
        QString rest;
        REFERENCE_TIME start;
    };
    // Only digits after a # at the very end count as a start time. "#x" is no number and "/a#1/"
    // lies within the folder part, so both names stay whole and start at 0.
    for (const Case& c :
         {Case{"/a/clip.avi#300000000", "/a/clip.avi", 300'000'000}, Case{"/a/clip.avi#x", "/a/clip.avi#x", 0},
          Case{"/a#1/clip.avi", "/a#1/clip.avi", 0}, Case{"/a/clip.avi", "/a/clip.avi", 0}}) {
        // The function cuts the suffix from the string it is given, so it works on a copy and the
        // table keeps the full name for the message.
        QString name = c.name;
        EXPECT_EQ(ParseStartTimeSuffix(name), c.start) << c.name.toStdString();
        EXPECT_EQ(name, c.rest);
    }
    // Sizes are divided by 1024 per step and shown with one decimal: 1536 / 1024 gives 1.5K.
    EXPECT_EQ(PlaylistSizeText(0), "0.0B");
    EXPECT_EQ(PlaylistSizeText(1536), "1.5K");
    EXPECT_EQ(PlaylistSizeText(3 * 1024 * 1024), "3.0M");
    // The cast comes before the shift because 5 << 30 is more than a 32-bit int can hold.
    EXPECT_EQ(PlaylistSizeText(int64_t(5) << 30), "5.0G");
}

TEST_F(PlaylistServiceTest, OpensAFilmAndItsDubTogether)
{
    auto service = MakeService();
    const QString film = Media("dubbed.mp4");
    const QString dub = Media("dub.mka");
    // The film is new, so the result is true, and the dub given with it becomes its second file
    // instead of a second row.
    ASSERT_TRUE(service->AppendAndSelectLast({film, dub}, false));
    EXPECT_EQ(service->rowCount(), 1);
    const std::unique_ptr<OpenMediaData> request = service->GetCurOpenMediaData();
    const auto* file = dynamic_cast<const OpenFileData*>(request.get());
    ASSERT_TRUE(file);
    EXPECT_THAT(file->files, ElementsAre(film, dub));
}

TEST_F(PlaylistServiceTest, AListedFilmPlaysWithTheDubAndSubtitlesGivenNow)
{
    const QString film = Media("song.mp4");
    const QString own = Media("song.srt");
    const QString extra = Media("extra.srt");
    const QString firstDub = Media("first.wav");
    const QString dub = Media("dub.wav");
    auto service = MakeService();
    service->Append({film}, false, {own});
    // The film is already listed, so this does not add a row: the item takes the first dub. With
    // other.mp3 the list has two rows, not three.
    service->Append({film, firstDub}, false);
    service->Append({Media("other.mp3")}, false);

    // The dub given now replaces first.wav instead of joining it. The subtitles take the order
    // given, extra before own, and own is not listed twice although the item had it already.
    EXPECT_FALSE(service->AppendAndSelectLast({film, dub}, false, {extra, own}));
    EXPECT_EQ(service->GetCount(), 2);
    EXPECT_EQ(service->FindCurItem(), 0);
    const std::unique_ptr<OpenMediaData> request = service->GetCurOpenMediaData();
    const auto* file = dynamic_cast<const OpenFileData*>(request.get());
    ASSERT_TRUE(file);
    EXPECT_THAT(file->files, ElementsAre(film, dub));
    EXPECT_THAT(file->subtitleFiles, ElementsAre(extra, own));

    // What the item took is kept across starts; a film alone plays as it is listed.
    auto again = MakeService();
    again->LoadPlaylist();
    // No dub or subtitles are given here, so the ones stored with the item stay. An empty choice
    // must not wipe them.
    EXPECT_FALSE(again->AppendAndSelectLast({film}, false));
    EXPECT_THAT(again->GetCur()->fileNames, ElementsAre(film, dub));
    EXPECT_THAT(again->GetCur()->subtitleNames, ElementsAre(extra, own));
}

TEST_F(PlaylistServiceTest, ADubListedOnItsOwnStillJoinsANewFilm)
{
    const QString dub = Media("dub.wav");
    const QString film = Media("fresh.mp4");
    auto service = MakeService();
    service->Append({dub}, false);
    // A listed item is recognised by its film, not by any file in the group. The dub in row 0
    // therefore does not stop the film from becoming a new item in row 1, with the dub as its
    // second file.
    EXPECT_TRUE(service->AppendAndSelectLast({film, dub}, false));
    EXPECT_EQ(service->FindCurItem(), 1);
    EXPECT_THAT(service->GetCur()->fileNames, ElementsAre(film, dub));
}

TEST_F(PlaylistServiceTest, RemovingThePlayingRowClosesTheMedia)
{
    auto service = MakeService();
    service->Append({Media("a.mp3"), Media("b.mp3")}, true);
    service->SetSelIdx(1);
    // Row 0 is not the current one, so nothing is closed. The current b.mp3 moves up to row 0, and
    // the next call, with the same number, removes it and closes the media.
    service->RemoveRow(0);
    EXPECT_EQ(m_player.closes, 0);
    service->RemoveRow(0);
    EXPECT_EQ(m_player.closes, 1);
    EXPECT_EQ(service->rowCount(), 0);
}

TEST_F(PlaylistServiceTest, RemovesManyRowsWithOneSaveAndOneClose)
{
    auto service = MakeService();
    service->Append({Media("a.mp3"), Media("b.mp3"), Media("c.mp3"), Media("d.mp3")}, true);
    service->SetSelIdx(2);
    int saves = 0;
    // Counts the saves through the signal, since the file itself would not show whether it was
    // written once or once per row.
    QObject::connect(service.get(), &PlaylistService::Saved, [&] { ++saves; });
    // In any order, once each.
    service->RemoveRows({1, 2, 1, 9});
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(m_player.closes, 1);
    EXPECT_THAT(FirstNames(*service), ElementsAre(m_folder + "/media/a.mp3", m_folder + "/media/d.mp3"));
    auto stored = MakeService();
    stored->LoadPlaylist();
    EXPECT_THAT(FirstNames(*stored), ElementsAre(m_folder + "/media/a.mp3", m_folder + "/media/d.mp3"));
}

TEST_F(PlaylistServiceTest, ARenameThatFailsKeepsThePath)
{
    auto service = MakeService();
    service->Append({Media("a.mp3")}, true);
    const QString before = service->PlaylistPath();
    // The file moves with the name: the new one exists and the old one is gone, and the folder and
    // extension stay the same.
    ASSERT_TRUE(service->RenamePlaylist("Party"));
    EXPECT_EQ(service->PlaylistPath(), m_folder + "/Playlist/Party.orvpl");
    EXPECT_TRUE(QFile::exists(service->PlaylistPath()));
    EXPECT_FALSE(QFile::exists(before));

    // A folder that is not empty stands where the file should go, so the rename cannot succeed.
    // The service must go on using Party.orvpl, where its list still is.
    QDir().mkpath(m_folder + "/Playlist/Taken.orvpl/inside");
    EXPECT_FALSE(service->RenamePlaylist("Taken"));
    EXPECT_EQ(service->PlaylistPath(), m_folder + "/Playlist/Party.orvpl");
}

TEST_F(PlaylistServiceTest, AListThatNamesItselfIsReadOnce)
{
    auto service = MakeService();
    const QString list = m_folder + "/media/self.pls";
    const QString song = Media("song.mp3");
    // Stands in for looking into the file: self.pls is not on disk, and this answer gives it a
    // playlist type and two entries, the first being itself. Reading it again for that entry would
    // go round without end, so the list has to be passed over the second time.
    service->SetContentTypeReader([&](const QString& name) {
        if (name == list)
            return ContentType{"audio/x-scpls", {list, song}};
        return ContentType{};
    });
    service->Append({list}, false);
    EXPECT_THAT(FirstNames(*service), ElementsAre(song));
}

} // namespace

namespace {

TEST_F(PlaylistServiceTest, APackagePlaysFromMemoryUnderItsInnerName)
{
    const CProductContext product;
    Bytes film(3000);
    // The pattern repeats only after 256 bytes, so a shift by a few bytes would show in the
    // comparison.
    for (size_t i = 0; i < film.size(); ++i)
        film[i] = uint8_t(i * 7);
    Bytes scrambled = film;
    ASSERT_TRUE(Succeeded(UnscrambleBuffer(scrambled, ScrambleDirection::Scramble)));
    const QString package = m_folder + "/media/song.mp4.duv";
    QFile file(package);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(scrambled.data()), qsizetype(scrambled.size()));
    // Closed before the service reads the package, so that no bytes are left in the file's buffer.
    file.close();

    auto service = MakeService();
    service->Append({package}, false);
    service->SetSelIdx(0);
    const std::unique_ptr<OpenMediaData> request = service->GetCurOpenMediaData();
    const auto* open = dynamic_cast<const OpenFileData*>(request.get());
    ASSERT_TRUE(open);
    // The request carries the package's name without .duv. Nothing was written under that name, so
    // the read below is served from memory, and it has to give the bytes from before the
    // scrambling.
    EXPECT_THAT(open->files, ElementsAre(m_folder + "/media/song.mp4"));
    const Result<Bytes> served = ReadWholeFile(m_folder + "/media/song.mp4");
    ASSERT_TRUE(served);
    EXPECT_EQ(*served, film);

    // The name is passed as a variable because a successful call may change it; after a failure it
    // must be as it was. The film in memory is given up even though no new one takes its place.
    QString missing = m_folder + "/media/missing.mp4.duv";
    EXPECT_FALSE(service->PrepareContentFile(missing));
    EXPECT_EQ(missing, m_folder + "/media/missing.mp4.duv");
    EXPECT_FALSE(FindMemoryFile(m_folder + "/media/song.mp4")) << "the former package is released";
}

} // namespace
