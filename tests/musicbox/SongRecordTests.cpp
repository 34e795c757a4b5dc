/*
 * Checks song records and the catalogue files that lead to them. Records are made from a title, an
 * artist and a path, then scrambled, serialized, parsed back and shown as text; lists of them are
 * read both plain and packed. The catalogue tests parse tagged text into items and turn each item
 * into the path of its list. Both halves also feed in damaged bytes, where the result may be
 * smaller than the original but must never hold more than the input could.
 */
#include "content/ProductContext.h"
#include "musicbox/Catalogue.h"
#include "musicbox/MusicItem.h"
#include "platform/base/CodePage.h"
#include "platform/base/Paths.h"
#include "platform/ui/UiString.h"
#include "support/Fixtures.h"
#include "support/Mutate.h"

#include <gmock/gmock.h>

#include <QDir>
#include <QFile>

#include <zlib.h>

namespace {

// Builds a packed list as ReadCategoryList takes it: four bytes with the plain length, in the
// machine's byte order, then the zlib stream. compressBound gives the largest size the stream can
// need, so the buffer is big enough before it is cut to fit.
Bytes Packed(ByteSpan plain)
{
    Bytes packed(compressBound(uLong(plain.size())) + 4);
    // Goes in as the room available and comes out as the bytes written, which the final resize
    // relies on.
    uLongf size = uLongf(packed.size() - 4);
    compress(packed.data() + 4, &size, plain.data(), uLong(plain.size()));
    const auto length = uint32_t(plain.size());
    std::memcpy(packed.data(), &length, 4);
    packed.resize(size + 4);
    return packed;
}

QByteArray Gbk(const QString& text)
{
    return EncodeText(text, CodePage::Gbk);
}

class SongRecord_ : public testing::Test {
protected:
    const CProductContext context;
};

} // namespace

TEST_F(SongRecord_, ScramblesOnlyTheWholeBlocksOfItsTextOnce)
{
    // Each string ends in a null byte: 5 + 1, 4 + 1 and 1 + 1 make 13. One whole block of 8 bytes
    // is scrambled, and the other 5 stay plain.
    const SongRecord song = MY_MUSIC_ITEM::Make("Title", "Sing", "a"); // 13 bytes of text
    ASSERT_EQ(song->text.size(), 13U);
    const Bytes plain = song->text;
    ScrambleSongRecord(*song);
    EXPECT_TRUE(song->HasFlag(SongFlag::kScrambled));
    EXPECT_NE(Bytes(song->text.begin(), song->text.begin() + 8), Bytes(plain.begin(), plain.begin() + 8));
    EXPECT_EQ(Bytes(song->text.begin() + 8, song->text.end()), Bytes(plain.begin() + 8, plain.end()));

    const auto stored = MY_MUSIC_ITEM::Parse(song->Serialize());
    ASSERT_TRUE(stored);
    // The second value is the number of bytes the record took, which is where a following record
    // would start.
    EXPECT_EQ(stored->second, MY_MUSIC_ITEM::kHeaderBytes + 13);
    UnscrambleMusicItemStrings(*stored->first);
    // The second call must do nothing: undoing the scrambling of text already plain would garble
    // it.
    UnscrambleMusicItemStrings(*stored->first);
    EXPECT_EQ(stored->first->text, plain);
    EXPECT_EQ(ReadSongTexts(*stored->first).path, "a");
}

TEST_F(SongRecord_, CleansTitlesAndNamesItsValue)
{
    // In turn: a bracketed tag and a trailing # go and an underscore becomes a space; an empty
    // title falls back on the file name, whose dots become spaces except before the extension; the
    // dots in S.H.E stay; a lower-case initial is raised; flagged GBK bytes are decoded.
    const std::tuple<SongRecord, QString, QString> cases[] = {
        {MY_MUSIC_ITEM::Make("[KTV]Blue_Moon#", "", ""), "Blue Moon", ""},
        {MY_MUSIC_ITEM::Make("", "", "Tea.For_Two.mp3", SongFlag::kTorrentFile), "Tea For Two.mp3", ""},
        {MY_MUSIC_ITEM::Make("", "", "S.H.E_Song.mp3", SongFlag::kTorrentFile), "S.H.E Song.mp3", ""},
        {MY_MUSIC_ITEM::Make("moon", "lee", "x"), "Moon", "Lee"},
        {MY_MUSIC_ITEM::Make(Gbk("月亮").toStdString(), Gbk("歌手").toStdString(), "", SongFlag::kGbkText), "月亮",
         "歌手"},
    };
    for (const auto& [song, title, artist] : cases) {
        const auto [shownTitle, shownArtist] = GetSongTitleAndArtist(*song);
        EXPECT_EQ(shownTitle, title);
        EXPECT_EQ(shownArtist, artist);
    }

    const SongRecord song = MY_MUSIC_ITEM::Make("t", "a", "p");
    // Gives the hash the bytes 0 to 15, so that a swapped or dropped byte shows in the hex text.
    std::iota(song->fileHash.begin(), song->fileHash.end(), 0);
    // Size and state share one number. The value's name must carry the size alone, 4096, while the
    // bit above it reads as Local.
    song->sizeAndState = 4096 | 0x40000000;
    EXPECT_EQ(FormatSongValueName(*song), "000102030405060708090a0b0c0d0e0f.4096");
    EXPECT_EQ(song->State(), SongState::Local);
}

TEST_F(SongRecord_, IsLocalOnlyForAnAbsolutePathToAFileWithBytes)
{
    const QString file = ScratchFile("song.mp3", AsBytes(std::string_view("ID3")));
    const QString empty = ScratchFile("empty.mp3", {});
    // Makes the relative "song.mp3" name a file that does exist, so it is refused for being
    // relative and not for being missing.
    QDir::setCurrent(QFileInfo(file).absolutePath());
    for (const auto& [path, local] :
         {std::pair(file, true), {"song.mp3", false}, {empty, false}, {"http://host/song.mp3", false}})
        EXPECT_EQ(IsLocalSongFile(*MY_MUSIC_ITEM::Make("", "", path.toStdString())), local) << path.toStdString();
}

TEST_F(SongRecord_, AStateFoundMeanwhileIsNotReplaced)
{
    const SongRecord song = MY_MUSIC_ITEM::Make("", "", "/song.mp3");
    song->sizeAndState = 12345;
    // A replacement names the state it expects and fails if the record holds another. Here the
    // record is not Waiting; further down it has become Local while the caller still expects New,
    // and Local has to survive.
    EXPECT_FALSE(song->ReplaceState(SongState::Waiting, SongState::Online));
    song->SetState(SongState::Local);
    EXPECT_FALSE(song->ReplaceState(SongState::New, SongState::Online));
    EXPECT_EQ(song->State(), SongState::Local);
    EXPECT_TRUE(song->ReplaceState(SongState::Local, SongState::Online));
    EXPECT_EQ(song->State(), SongState::Online);
    // Changing the state leaves the size in the same number untouched.
    EXPECT_EQ(song->SizeOrIndex(), 12345u);
}

TEST_F(SongRecord_, DamagedListsGiveTheRecordsBeforeTheDamage)
{
    Bytes list;
    // Records lie one after another with nothing between them, so a reader finds the next only by
    // parsing the one before.
    for (const char* title : {"one", "two", "three"})
        Append(list, MY_MUSIC_ITEM::Make(title, "artist", "song.mp3")->Serialize());
    EXPECT_EQ(SplitSongRecords(list).size(), 3U);
    Bytes cut = list;
    // Takes the final null byte and the "3" of the last path, so the third record has no end and
    // is dropped while two remain.
    cut.resize(cut.size() - 2);
    EXPECT_EQ(SplitSongRecords(cut).size(), 2U);
    Bytes unterminated = MY_MUSIC_ITEM::Make("one", "artist", "song.mp3")->Serialize();
    // The header stays whole, but its text no longer holds a null byte to end any string.
    std::fill(unterminated.begin() + MY_MUSIC_ITEM::kHeaderBytes, unterminated.end(), 'x');
    EXPECT_TRUE(SplitSongRecords(unterminated).empty());

    const QString path = ScratchFile("list.dat", Packed(list));
    const std::optional<Bytes> inflated = ReadCategoryList(path);
    ASSERT_TRUE(inflated);
    EXPECT_EQ(*inflated, list);
    const Bytes packed = FileContents(path);
    for (uint32_t seed = 0; seed < VariantCount(); ++seed) {
        const QString variant = ScratchFile("damaged.dat", Mutate(packed, seed));
        // Damage may make the file unreadable, which is a fair result. If it can be read, it must
        // not yield more than the three records put in.
        if (const std::optional<Bytes> songs = ReadCategoryList(variant)) {
            EXPECT_LE(SplitSongRecords(*songs).size(), 3U);
        }
    }
    // Two bytes are too few even for the four of the length.
    EXPECT_FALSE(ReadCategoryList(ScratchFile("tiny.dat", AsBytes(std::string_view("ab")))));
}

TEST(Catalogue, ReadsTheUsedItemsInOrder)
{
    // Used are the items without an enable value or with a number other than 0, a leading space
    // allowed. Dropped are "0", a word, a name of 300 characters and the last tag, which is never
    // closed. Attributes may come in any order.
    const std::string text = "header <cat name=\"Pop\" list=\"pop.dat\" url=\"http://a\" hash=\"h\" /cat>\n"
                             "<cat enable=\"0\" name=\"Off\" list=\"off.dat\"/cat>"
                             "<cat list=\"rock.dat\" enable=\" 2\" name=\"Rock\"/cat>"
                             "<cat enable=\"word\" name=\"Word\"/cat>"
                             "<cat enable=\"-1\" name=\"" +
                             std::string(300, 'n') +
                             "\"/cat>"
                             "<cat enable=\"-1\" name=\"Last\"/cat>"
                             "<cat name=\"Open\"";
    const std::vector<CatalogueItem> items = ParseCatalogue(text);
    ASSERT_EQ(items.size(), 3U);
    EXPECT_EQ(items[0].ordinal, 1);
    EXPECT_EQ(items[0].name, "Pop");
    EXPECT_EQ(items[0].url, "http://a");
    EXPECT_EQ(items[0].hash, "h");
    // 2 and not 3: the disabled item between Pop and Rock takes no number.
    EXPECT_EQ(items[1].ordinal, 2);
    EXPECT_EQ(items[1].name, "Rock");
    EXPECT_EQ(items[1].list, "rock.dat");
    EXPECT_EQ(items[2].name, "Last");
    EXPECT_EQ(items[2].list, "");

    // The length is passed because a view of the bare literal would stop at its null byte, before
    // the tag. Nothing is found even so.
    EXPECT_TRUE(ParseCatalogue(std::string_view("PK\x03\x04\0<cat name=\"x\"/cat>", 24)).empty());
    EXPECT_TRUE(ParseCatalogue("<cat name=\"x\" <cat name=\"y\"/").empty());
}

TEST(Catalogue, DamagedFilesGiveItemsOrNone)
{
    const QString path =
        ScratchFile("lib_cat.zip", AsBytes(std::string_view("<cat name=\"Pop\" list=\"pop.dat\"/cat><cat name=\""
                                                            "Rock\" list=\"rock.dat\"/cat>")));
    int count = 0;
    ReadCatalogueFile(path, [&](const CatalogueItem&) { ++count; });
    EXPECT_EQ(count, 2);
    const Bytes contents = FileContents(path);
    for (uint32_t seed = 0; seed < VariantCount(); ++seed) {
        const Bytes damaged = Mutate(contents, seed);
        // Parsing stops at the first null byte, so the tags opened before it set the most items
        // that damaged text can give.
        const QByteArray text = ToByteArray(damaged).split('\0').front();
        EXPECT_LE(ParseCatalogue(AsText(damaged)).size(), size_t(text.count("<cat ")));
    }
    // For a file that is not there the callback must not run at all.
    ReadCatalogueFile(ScratchPath("missing.zip"), [&](const CatalogueItem&) { ADD_FAILURE(); });
}

TEST(Catalogue, ListsStayInsideTheCatalogueFolder)
{
    const QString folder = QFileInfo(FindDataFile(kMusicCatalogue)).absolutePath();
    // The name is decoded from GBK and becomes a subfolder. A name that ends in .torrent, as in
    // the next check, adds none, and the list lies directly in the catalogue's folder.
    EXPECT_EQ(CategoryListPath({1, Gbk("流行").toStdString(), "pop.dat"}), folder + "/流行/pop.dat");
    EXPECT_EQ(CategoryListPath({1, "songs.torrent", "songs.dat"}), folder + "/songs.dat");
    // Each of the first three paths climbs out: "a" with "../../x.dat", for one, goes down one
    // level and up two. The last item has no list to point to.
    for (const CatalogueItem& item : {CatalogueItem{1, "..", "../x.dat"}, CatalogueItem{1, "a", "../../x.dat"},
                                      CatalogueItem{1, "a.torrent", "../x.dat"}, CatalogueItem{1, "a", ""}})
        EXPECT_EQ(CategoryListPath(item), QString()) << item.list;
}

TEST(Catalogue, ShowsGbkTextInTheInterfacesScript)
{
    const std::string text = EncodeText("简体中文", CodePage::Gbk).toStdString();
    EXPECT_EQ(GbkToDisplayText(text), "简体中文");
    SetUiLanguage(UiLanguage::TraditionalChinese);
    EXPECT_EQ(GbkToDisplayText(text), "簡體中文");
    // The language is global, so it is set back for the tests that run afterwards.
    SetUiLanguage(UiLanguage::English);
}
