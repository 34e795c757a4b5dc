/*
 * Checks how timed song lyrics are parsed, found on disk and drawn, using short scripts whose
 * expected times can be worked out by hand. Text goes through ParseLrc or ParseKsc into a Lyrics,
 * which answers which line is in force, when that next changes and how much of a line is sung. The
 * drawing tests render such a Lyrics into a raw 32-bit pixel buffer and look for colours or rows
 * of text rather than comparing whole images. The song tests go through a product context, whose
 * lyrics are set by SetCurrentLyrics and outlast the product that set them, so the last of these
 * tests clears them.
 */
#include "karaoke/LyricFiles.h"
#include "karaoke/LyricPainter.h"
#include "karaoke/SongLyrics.h"
#include "platform/base/CodePage.h"
#include "support/Fixtures.h"

#include <gmock/gmock.h>

#include <QDir>
#include <QImage>
#include <QRect>

using testing::DoubleNear;
using testing::ElementsAre;
using testing::Field;

namespace {

// The offset of 500 ms makes lines earlier: 12.00 becomes 11.5. The line with two times yields two
// entries, and the time with 75 seconds is dropped like the untimed line and the unknown tag, so
// four lines remain, at 11.5, 15.0, 19.5 and 61.75. Many of the numbers in the tests below follow
// from this text.
const char* const kLrc = "[ti:Moonlight]\n[ar:Someone]\n[offset:500]\n"
                         "[00:12.00]First line\r\n"
                         "[00:15.50][01:02.25]Chorus again\n"
                         "[00:20.000]<00:20.00>Word <00:21.00>by <00:22.50>word\n"
                         "not a timed line\n[bad:tag]\n[99:75.00]out of range\n";

TEST(Lyrics, LrcLinesAreSortedWithTheirOffsetAndEnds)
{
    const std::optional<Lyrics> lyrics = ParseLrc(QString::fromUtf8(kLrc));
    ASSERT_TRUE(lyrics);
    EXPECT_EQ(lyrics->title, "Moonlight");
    EXPECT_EQ(lyrics->artist, "Someone");
    ASSERT_EQ(lyrics->lines.size(), 4U);
    const auto& lines = lyrics->lines;
    EXPECT_EQ(lines[0].text, "First line");
    EXPECT_DOUBLE_EQ(lines[0].start, 11.5);
    // A line ends where the next one in time order starts, here 15.50 less the offset, not where
    // the next line of the file starts.
    EXPECT_DOUBLE_EQ(lines[0].end, 15.0);
    EXPECT_EQ(lines[1].text, "Chorus again");
    EXPECT_EQ(lines[2].text, "Word by word");
    EXPECT_EQ(lines[3].text, "Chorus again");
    EXPECT_DOUBLE_EQ(lines[3].start, 61.75);
    // No line follows to end the last one, so it gets a fixed length instead.
    EXPECT_DOUBLE_EQ(lines[3].end, 61.75 + Lyrics::kLastLineSeconds);
    EXPECT_THAT(lines[2].words, ElementsAre(Field(&LyricWord::text, "Word "), Field(&LyricWord::text, "by "),
                                            Field(&LyricWord::text, "word")));
    // The offset applies to the word times too: 21.00 becomes 20.5. A word ends where the next
    // begins, 22.50 less 0.5.
    EXPECT_DOUBLE_EQ(lines[2].words[1].start, 20.5);
    EXPECT_DOUBLE_EQ(lines[2].words[1].end, 22.0);
}

TEST(Lyrics, TheLineInForceIsTheLatestStartedOne)
{
    const Lyrics lyrics = *ParseLrc(QString::fromUtf8(kLrc));
    struct Case {
        LyricTime time;
        std::optional<size_t> line;
    };
    for (const Case& c : {Case{0, std::nullopt}, Case{11.49, std::nullopt}, Case{11.5, 0}, Case{14.99, 0},
                          Case{15.0, 1}, Case{61.75, 3}, Case{500, 3}}) {
        EXPECT_EQ(lyrics.LineAt(c.time), c.line) << c.time;
    }
}

TEST(Lyrics, TheLineShownChangesAtEachStartAndWhereTheLastStayEnds)
{
    const Lyrics lyrics = *ParseLrc(QString::fromUtf8(kLrc));
    // The last line's end is already kLastLineSeconds after its start, and it stays shown for as
    // long again, so it goes at 61.75 plus twice that constant.
    const LyricTime gone = lyrics.lines.back().end + Lyrics::kLastLineSeconds;
    struct Case {
        LyricTime time;
        std::optional<LyricTime> change;
    };
    // The answer lies strictly after the time asked about: 11.5 gives 15.0, not 11.5 itself. A
    // caller that steps from change to change therefore moves forward, and gets nothing once the
    // last line has gone.
    for (const Case& c : {Case{0, 11.5}, Case{11.5, 15.0}, Case{14.99, 15.0}, Case{19.49, 19.5}, Case{61.75, gone},
                          Case{gone + 0.01, std::nullopt}}) {
        EXPECT_EQ(lyrics.NextLineChange(c.time), c.change) << c.time;
    }
}

TEST(Lyrics, TheFillFollowsTheWordsOrTheWholeLine)
{
    const Lyrics lyrics = *ParseLrc(QString::fromUtf8(kLrc));
    const LyricLine& even = lyrics.lines[0];
    EXPECT_EQ(even.SungFraction(11), 0);
    // Without word times the fill is linear over the line: 13.25 is 1.75 s into the 3.5 s from
    // 11.5 to 15.0. Outside that span it is held at 0 or 1.
    EXPECT_THAT(even.SungFraction(13.25), DoubleNear(0.5, 1e-9));
    EXPECT_EQ(even.SungFraction(20), 1);

    const LyricLine& worded = lyrics.lines[2];
    // "Word " is 5 of 12 characters and is sung from 19.5 to 20.5.
    EXPECT_THAT(worded.SungFraction(20.0), DoubleNear(5.0 / 12 / 2, 1e-9));
    // Each word counts by its share of the characters, not of the time. "Word " is a full 5 of 12
    // at its end, although the line itself lasts until 61.75.
    EXPECT_THAT(worded.SungFraction(20.5), DoubleNear(5.0 / 12, 1e-9));
}

TEST(Lyrics, KaraokeScriptsTimeEachCharacterOrBracketedGroup)
{
    // The first add call spans 1.5 s, which its durations of 500, 400 and 600 ms fill exactly: the
    // two characters start at 1.0 and 1.5, and the bracketed group runs from 1.9 to 2.5. The
    // doubled quote in the singer's name stands for one quote.
    const QString script = QString::fromUtf8("karaoke := CreateKaraokeObject;\n"
                                             "karaoke.songname := '月亮';\n"
                                             "karaoke.singer := 'O''Brien';\n"
                                             "karaoke.add('00:01.000', '00:02.500', '我爱[you]', '500,400,600');\n"
                                             "karaoke.add('00:03.00', '00:02.00', 'ends before it starts', '');\n"
                                             "karaoke.add('00:04.00', '00:05.00', 'two', '100');\n");
    const std::optional<Lyrics> lyrics = ParseKsc(script);
    ASSERT_TRUE(lyrics);
    EXPECT_EQ(lyrics->title, QString::fromUtf8("月亮"));
    EXPECT_EQ(lyrics->artist, "O'Brien");
    // The line whose end comes before its start is dropped, and the one after it is still read.
    ASSERT_EQ(lyrics->lines.size(), 2U);
    const LyricLine& line = lyrics->lines[0];
    EXPECT_EQ(line.text, QString::fromUtf8("我爱you"));
    ASSERT_EQ(line.words.size(), 3U);
    EXPECT_EQ(line.words[2].text, "you");
    EXPECT_DOUBLE_EQ(line.words[2].start, 1.9);
    EXPECT_DOUBLE_EQ(line.words[2].end, 2.5);
    // Durations that do not match the characters time the line as a whole.
    EXPECT_TRUE(lyrics->lines[1].words.empty());
}

TEST(Lyrics, DamagedTextGivesNothingOrSkipsTheLine)
{
    // The condition asks that at least one of the two parsers refuse each text, not that both do.
    // The last text ends at its zero byte, since it is passed as a C string, so the parsers get
    // two characters of it.
    for (const char* text : {"", "[00:1", "karaoke.add('00:01.00'", "[]]][[[", "karaoke.add(')", "\xff\xfe\x00"}) {
        EXPECT_FALSE(ParseLrc(QString::fromLatin1(text)) && ParseKsc(QString::fromLatin1(text))) << text;
    }
    EXPECT_FALSE(ParseKsc(QStringLiteral("karaoke.add('00:01.00', '00:02.00');")));
    // An unknown tag after a valid time does not cost the lyrics, nor does a time with no text
    // after it.
    EXPECT_TRUE(ParseLrc(QStringLiteral("[00:01.00][xx]tail\n[00:02.00]")));
}

TEST(LyricFiles, TextIsReadByItsMarkElseAsUtf8ElseAsGbk)
{
    const QString hello = QString::fromUtf8("你好");
    struct Case {
        std::vector<uint8_t> bytes;
        const char* what;
    };
    // The GBK bytes cannot pass for UTF-8: C4 opens a two-byte sequence, whose second byte must
    // lie in 80 to BF, and E3 does not. That is what lets UTF-8 be tried first without a mark. The
    // two UTF-16 cases hold the same code units with their bytes swapped, so reading the mark
    // wrongly would give other characters.
    for (const Case& c :
         {Case{{0xEF, 0xBB, 0xBF, 0xE4, 0xBD, 0xA0, 0xE5, 0xA5, 0xBD}, "UTF-8 with a mark"},
          Case{{0xE4, 0xBD, 0xA0, 0xE5, 0xA5, 0xBD}, "UTF-8"}, Case{{0xFF, 0xFE, 0x60, 0x4F, 0x7D, 0x59}, "UTF-16LE"},
          Case{{0xFE, 0xFF, 0x4F, 0x60, 0x59, 0x7D}, "UTF-16BE"}, Case{{0xC4, 0xE3, 0xBA, 0xC3}, "GBK"}}) {
        EXPECT_EQ(DecodeLyricText(c.bytes), hello) << c.what;
    }
    // Enough of it to tell that it is Big5, with the English interface.
    SetAnsiCodePage(CodePage::Western);
    const QString lyric = "[00:01.00]我們今天晚上一起唱歌\n[00:03.00]月亮很美麗，朋友們都來了";
    EXPECT_EQ(DecodeLyricText(AsBytes(EncodeText(lyric, CodePage::Big5))), lyric);
}

TEST(LyricFiles, TheSongsOwnFileWinsThenTheFolderByNameThenByHash)
{
    const QString songs = ScratchPath("songs");
    const QString folder = ScratchPath("LRC");
    QDir().mkpath(songs);
    QDir().mkpath(folder);
    const auto write = [](const QString& path) { ScratchFile(path, AsBytes(std::string_view("[00:01.00]x"))); };
    const QString song = songs + "/My Song.mp3";
    // The bytes not given are zero, which gives the file name its tail of zeros. The name is the
    // hash in lower-case hex, two digits a byte.
    const SongHash hash{0x01, 0x23, 0xAB};

    // Files are added from the weakest match to the strongest and none is removed, so each new one
    // must win over those already there. In another order the later checks would not show which
    // file takes precedence.
    EXPECT_EQ(FindLyricFile(song, folder, &hash), "");
    write("LRC/0123ab00000000000000000000000000.lrc");
    EXPECT_EQ(FindLyricFile(song, folder, &hash), folder + "/0123ab00000000000000000000000000.lrc");
    // Without a hash the file named by it is not found, though it is there.
    EXPECT_EQ(FindLyricFile(song, folder), "");
    write("LRC/My Song.lrc");
    EXPECT_EQ(FindLyricFile(song, folder, &hash), folder + "/My Song.lrc");
    write("songs/My Song.lrc");
    EXPECT_EQ(FindLyricFile(song, folder, &hash), songs + "/My Song.lrc");
    write("songs/My Song.ksc");
    EXPECT_EQ(FindLyricFile(song, folder, &hash), songs + "/My Song.ksc");

    // The extension chooses the parser: the file holds a valid LRC line, but as a .ksc it is read
    // as a script and gives nothing.
    EXPECT_FALSE(LoadLyricFile(songs + "/My Song.ksc")) << "an LRC's text in a script";
    EXPECT_TRUE(LoadLyricFile(songs + "/My Song.lrc"));
    EXPECT_FALSE(LoadLyricFile(songs + "/missing.lrc"));
}

class LyricDrawing : public testing::Test {
protected:
    static constexpr QSize kSize{320, 240};

    /// The frame's rows from the top, as an image.
    static QImage Picture(const Bytes& pixels)
    {
        // The buffer holds its rows bottom first, hence the flip. The inner image only wraps the
        // caller's pixels, while the flipped one has its own copy, so the result may outlive a
        // temporary buffer such as the one Draw returns.
        return QImage(pixels.data(), kSize.width(), kSize.height(), kSize.width() * 4, QImage::Format_ARGB32)
            .mirrored();
    }

    static int CountColour(const QImage& image, QRect area, QColor colour)
    {
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // Adds 1 where the three channel differences sum to less than 30. The style's
                // colours are 510 apart by that measure, so a pixel never counts for two of them,
                // and strongly blended edge pixels count for none.
                count += std::abs(pixel.red() - colour.red()) + std::abs(pixel.green() - colour.green()) +
                             std::abs(pixel.blue() - colour.blue()) <
                         30;
            }
        return count;
    }

    /// The runs of rows from the top that hold text, as first and last row.
    static std::vector<std::pair<int, int>> TextRows(const QImage& picture)
    {
        std::vector<std::pair<int, int>> rows;
        for (int y = 0; y < picture.height(); ++y) {
            bool text = false;
            for (int x = 0; x < picture.width() && !text; ++x)
                text = picture.pixelColor(x, y).value() > 60;
            // A row extends the last run only if it directly follows it; a single empty row starts
            // a new run.
            if (text && (rows.empty() || rows.back().second != y - 1))
                rows.emplace_back(y, y);
            else if (text)
                rows.back().second = y;
        }
        return rows;
    }

    Bytes Draw(LyricDisplayMode mode, LyricTime time, LyricBackground background, uint32_t fill,
               const QRect& keepClear = {})
    {
        Bytes pixels(size_t(kSize.width() * kSize.height() * 4));
        // The fill is a whole ARGB pixel: 0xFF000000 is opaque black and 0 is fully transparent.
        // In memory its bytes run blue, green, red, alpha, which the tests that index single bytes
        // rely on.
        for (size_t i = 0; i < pixels.size(); i += 4)
            std::memcpy(&pixels[i], &fill, 4);
        DrawLyrics(Frame::Packed(pixels.data(), kSize), m_lyrics, time, mode, m_style, background, keepClear);
        return pixels;
    }

    const Lyrics m_lyrics = *ParseLrc(QStringLiteral("[00:10.00]MMMMMMMM\n[00:14.00]WWWWWWWW\n[00:18.00]HHHH\n"));
    // Pure primaries let the sung part, the unsung part and the outline be told apart by colour
    // alone.
    const LyricStyle m_style{.sung = QColor(255, 0, 0), .unsung = QColor(0, 255, 0), .outline = QColor(0, 0, 255)};
};

TEST_F(LyricDrawing, TheSungPartIsFilledFromTheLeftNearTheBottom)
{
    // At 12 s the line from 10 to 14 s is half sung, so the fill's edge falls near the middle of
    // the centred text. The 20 columns around the middle, 150 to 169, are left out because the
    // edge may lie a little to either side.
    const QImage picture = Picture(Draw(LyricDisplayMode::PreviewLine, 12, LyricBackground::Picture, 0xFF000000));
    const QRect top(0, 0, kSize.width(), kSize.height() / 2);
    const QRect left(0, kSize.height() / 2, kSize.width() / 2 - 10, kSize.height() / 2);
    const QRect right(kSize.width() / 2 + 10, kSize.height() / 2, kSize.width() / 2 - 10, kSize.height() / 2);
    EXPECT_EQ(CountColour(picture, top, m_style.unsung) + CountColour(picture, top, m_style.sung), 0);
    EXPECT_GT(CountColour(picture, left, m_style.sung), 20);
    EXPECT_EQ(CountColour(picture, left, m_style.unsung), 0);
    EXPECT_GT(CountColour(picture, right, m_style.unsung), 20);
    EXPECT_EQ(CountColour(picture, right, m_style.sung), 0);
}

TEST_F(LyricDrawing, NothingIsDrawnBeforeTheFirstLine)
{
    const Bytes untouched = Draw(LyricDisplayMode::TitleStyle1, 0, LyricBackground::Transparent, 0);
    EXPECT_TRUE(std::ranges::all_of(untouched, [](uint8_t byte) { return byte == 0; }));
}

TEST_F(LyricDrawing, ALayerStaysTransparentAroundItsText)
{
    const Bytes layer = Draw(LyricDisplayMode::TitleStyle2, 15, LyricBackground::Transparent, 0);
    size_t opaque = 0;
    size_t coloured = 0;
    for (size_t i = 0; i < layer.size(); i += 4) {
        opaque += layer[i + 3] != 0;
        // Counts pixels with colour but zero alpha, which would add a tint when the layer is
        // blended as premultiplied.
        coloured += layer[i + 3] == 0 && (layer[i] | layer[i + 1] | layer[i + 2]) != 0;
    }
    EXPECT_GT(opaque, 100U);
    // The limit is a third of the 76,800 pixels, 25,600, so a layer with a filled backdrop would
    // fail.
    EXPECT_LT(opaque, layer.size() / 4 / 3);
    EXPECT_EQ(coloured, 0U);
}

TEST_F(LyricDrawing, EachModeLaysTheLinesOutItsOwnWay)
{
    // At 15 s the second line is sung: it is the only line of the plain mode, the lower row of the alternating
    // mode with the third line waiting above it, and the middle of the list with its neighbours around it.
    const auto rowsWithText = [&](LyricDisplayMode mode) {
        return TextRows(Picture(Draw(mode, 15, LyricBackground::Picture, 0xFF000000))).size();
    };
    EXPECT_EQ(rowsWithText(LyricDisplayMode::PreviewLine), 1U);
    EXPECT_EQ(rowsWithText(LyricDisplayMode::TitleStyle1), 2U);
    EXPECT_EQ(rowsWithText(LyricDisplayMode::TitleStyle2), 3U);
}

TEST_F(LyricDrawing, ThePlainLineKeepsClearOfTheFilmsSubtitle)
{
    const auto rows = [&](const QRect& subtitle) {
        return TextRows(
            Picture(Draw(LyricDisplayMode::PreviewLine, 12, LyricBackground::Picture, 0xFF000000, subtitle)));
    };
    const std::vector<std::pair<int, int>> usual = rows({});
    ASSERT_EQ(usual.size(), 1U);
    ASSERT_GT(usual[0].first, kSize.height() * 3 / 4) << "near the bottom without a subtitle";
    struct Case {
        const char* name;
        QRect subtitle;
        bool moves;
    };
    // Where the line must move, it has to clear the subtitle entirely, above or below. The fifth
    // case leaves only the 33 rows from 207 down. Where there is no room at all, the line stays in
    // its usual place, as it does when the subtitle is nowhere near it.
    for (const Case& c : {Case{"two lines at the bottom", QRect(40, 180, 240, 50), true},
                          Case{"a thin one over the line's lower part", QRect(100, usual[0].second - 2, 120, 4), true},
                          Case{"the whole lower half", QRect(0, 120, 320, 120), true},
                          Case{"at the top", QRect(40, 10, 240, 40), false},
                          Case{"nearly the whole height, leaving room only under it", QRect(0, 0, 320, 207), true},
                          Case{"the whole height", QRect(0, 0, 320, 240), false}}) {
        const std::vector<std::pair<int, int>> drawn = rows(c.subtitle);
        ASSERT_EQ(drawn.size(), 1U) << c.name;
        EXPECT_EQ(drawn != usual, c.moves) << c.name;
        if (c.moves) {
            EXPECT_TRUE(drawn[0].second < c.subtitle.top() || drawn[0].first > c.subtitle.bottom())
                << c.name << ": rows " << drawn[0].first << ".." << drawn[0].second;
        }
    }
}

TEST_F(LyricDrawing, TheNextChangeIsALineThatBeginsOrAFillOrListThatMovesOnByAFewPixels)
{
    // The right edge of the sung part, in pixels from the left.
    const auto sungEdge = [&](LyricDisplayMode mode, LyricTime time) {
        const QImage picture = Picture(Draw(mode, time, LyricBackground::Picture, 0xFF000000));
        // Searches from the right, so the first column with the sung colour is the edge; -1 means
        // that nothing is sung yet.
        for (int x = kSize.width() - 1; x >= 0; --x)
            if (CountColour(picture, QRect(x, 0, 1, kSize.height()), m_style.sung) > 0)
                return x;
        return -1;
    };
    const auto next = [&](LyricDisplayMode mode, LyricTime from, LyricTime until) {
        return NextLyricChange(kSize, m_lyrics, from, until, mode, m_style);
    };

    // The second line fills evenly over its 4 s, some 30 pixels a second.
    const std::optional<LyricTime> fill = next(LyricDisplayMode::PreviewLine, 15, 16);
    ASSERT_TRUE(fill);
    const int from = sungEdge(LyricDisplayMode::PreviewLine, 15);
    // Glyphs' edges and rounding blur where the fill's edge shows by a pixel or two.
    EXPECT_GE(sungEdge(LyricDisplayMode::PreviewLine, *fill) - from, 2);
    EXPECT_LE(sungEdge(LyricDisplayMode::PreviewLine, *fill) - from, 6);
    EXPECT_LT(*fill, 15.2) << "some 30 pixels a second";
    // In 0.02 s the edge moves some 0.6 pixels, too little to be worth a new drawing, so there is
    // no change before the limit.
    EXPECT_FALSE(next(LyricDisplayMode::PreviewLine, 15, 15.02)) << "the fill moves less than that";

    // In the 5 ms before 14 the fill hardly moves, so the answer is the new line's start. A
    // missing answer becomes 0 and fails the comparison.
    EXPECT_DOUBLE_EQ(next(LyricDisplayMode::PreviewLine, 13.995, 15).value_or(0), 14) << "a line that begins";
    EXPECT_DOUBLE_EQ(next(LyricDisplayMode::TitleStyle1, 9, 11).value_or(0), 10) << "the first line";
    // The list moves on by a line in its current one's last 0.35 s, faster than the fill.
    const std::optional<LyricTime> scroll = next(LyricDisplayMode::TitleStyle2, 13.7, 13.9);
    ASSERT_TRUE(scroll);
    EXPECT_GE(*scroll, 13.704);
    EXPECT_LT(*scroll, *next(LyricDisplayMode::PreviewLine, 13.7, 13.9));
}

namespace {

/// The default skin's product, showing the lyrics of the song.
struct SungProduct {
    explicit SungProduct(const QString& lrc)
    {
        // The text must parse, since the result is dereferenced unchecked. The lyrics are set
        // outside the product, so a later SungProduct replaces them.
        SetCurrentLyrics(std::make_shared<const Lyrics>(*ParseLrc(lrc)));
        product.Karaoke.showLyrics = true;
    }

    CProductContext product{QStringLiteral("skins\\default\\default.ini"),
                            Profile::InIniFile(ScratchPath("karaoke.ini"))};
    // Refers into the product, so it must stay declared after it: members are initialised in order
    // of declaration.
    CKtvSongState& song = *product.Karaoke.song;
};

} // namespace

TEST(SongLyrics, TheTitleLayerDrawsOnlyWhileTheSongPlays)
{
    SungProduct sung(QStringLiteral("[00:00.00]Sing along\n"));
    CProductContext& product = sung.product;
    CKtvSongState& song = sung.song;
    song.playerPosition = [](REFERENCE_TIME) { return 1.0; };
    song.lengthSeconds = 100;
    Bytes pixels(200 * 100 * 4);
    const Frame frame = Frame::Packed(pixels.data(), {200, 100});
    const auto drawn = [&] {
        // Cleared before each drawing, so that the answer does not come from an earlier one.
        std::ranges::fill(pixels, 0);
        RenderKtvLyricFrame(product, frame, SteadyTime());
        return std::ranges::any_of(pixels, [](uint8_t byte) { return byte != 0; });
    };
    song.lyricMode = LyricDisplayMode::TitleStyle1;
    EXPECT_FALSE(drawn()) << "stopped";
    song.playState = SongPlayState::Playing;
    EXPECT_TRUE(drawn());
    song.lyricMode = LyricDisplayMode::PreviewLine;
    EXPECT_FALSE(drawn()) << "the preview draws the plain mode";
    song.lyricMode = LyricDisplayMode::TitleStyle2;
    song.lyricOffsetsMs = {250, -40};
    ResetLyricState(product);
    EXPECT_FALSE(drawn()) << "no lyrics";
    EXPECT_EQ(song.lyricOffsetsMs, (std::array<int, 2>{250, -40})) << "the user's offsets outlive the song";
}

TEST(SongLyrics, ALineOrFillThatChangesWithinAFramesStayIsDrawnAsBeforeItAndItsChangesForetold)
{
    // The line's fill sweeps over it in its first 50 ms and then stands.
    SungProduct sung(QStringLiteral("[00:10.00]<00:10.00>Sing along<00:10.05>\n[00:10.50]\n"));
    CProductContext& product = sung.product;
    CKtvSongState& song = sung.song;
    // 9.9 s into the song at the steady time 0.
    constexpr REFERENCE_TIME kMs = kUnitsPerMillisecond;
    song.playerPosition = [](REFERENCE_TIME at) { return 9.9 + double(at) / kUnitsPerSecond; };
    song.lengthSeconds = 100;
    song.songOpen = true;
    song.playState = SongPlayState::Playing;
    song.lyricMode = LyricDisplayMode::PreviewLine;
    Bytes pixels(200 * 100 * 4);
    const Frame frame = Frame::Packed(pixels.data(), {200, 100});
    const auto lit = [&] { return std::ranges::any_of(pixels, [](uint8_t byte) { return byte != 0; }); };
    const auto sungPixels = [&] {
        // The sung colour, pink, has much more red than green; the white and the outline do not.
        size_t count = 0;
        for (size_t i = 0; i < pixels.size(); i += 4)
            count += pixels[i + 2] > pixels[i + 1] + 80;
        return count;
    };

    // A frame seen from 50 ms whose overlays are drawn for 150 ms, before the next one is seen at 250 ms: the line that
    // begins at 100 ms is not in it but foretold.
    const std::optional<LyricLineChange> change = DrawKaraokeLine(product, frame, 150 * kMs, 50 * kMs, 250 * kMs);
    EXPECT_FALSE(lit());
    ASSERT_TRUE(change);
    EXPECT_DOUBLE_EQ(change->time, 10.0);
    // Turning the song's time back into steady time goes through floating point, so one unit of
    // rounding is allowed.
    EXPECT_NEAR(double(change->heardAt), double(100 * kMs), 1);
    LyricChangeDrawn drawn = DrawKaraokeLineChange(product, frame, *change, change->heardAt, 250 * kMs);
    EXPECT_TRUE(drawn.drawn);
    EXPECT_TRUE(lit()) << "the line as it stands from its change on";

    // Then the fill's steps, each at least 10 ms after the one before, until it stands.
    std::vector<size_t> fills{sungPixels()};
    std::vector<REFERENCE_TIME> steps{change->heardAt};
    // The limit of 100 ends the loop even if changes were foretold without end. The frame is not
    // cleared between steps, so each is drawn over the one before.
    while (drawn.next && steps.size() < 100) {
        steps.push_back(drawn.next->heardAt);
        drawn = DrawKaraokeLineChange(product, frame, *drawn.next, drawn.next->heardAt, 250 * kMs);
        EXPECT_TRUE(drawn.drawn);
        fills.push_back(sungPixels());
    }
    EXPECT_GT(steps.size(), 3U);
    EXPECT_LE(steps.back(), 160 * kMs) << "no step once the fill stands, but for its last pixels";
    EXPECT_TRUE(std::ranges::is_sorted(fills)) << "the fill grows with each step";
    EXPECT_GT(fills.back(), fills.front() + 20);
    for (size_t i = 1; i < steps.size(); ++i)
        EXPECT_GE(steps[i] - steps[i - 1], 10 * kMs) << i;

    // A frame drawn late for its change, seen 35 ms after it, shows the fill as it stands then, not the change it
    // missed, and foretells the next change from then on.
    std::ranges::fill(pixels, 0);
    const LyricChangeDrawn late = DrawKaraokeLineChange(product, frame, *change, 135 * kMs, 250 * kMs);
    EXPECT_TRUE(late.drawn);
    // At 135 ms the fill is 35 of its 50 ms along, about 70 per cent, so more than half of the
    // growth from first to last step must show.
    EXPECT_GT(sungPixels(), fills.front() + (fills.back() - fills.front()) / 2);
    ASSERT_TRUE(late.next);
    // The 10 ms spacing counts from the time drawn for, 135 ms, not from the change that was
    // missed.
    EXPECT_GE(late.next->heardAt, 145 * kMs);

    // A frame whose stay sees no change is drawn for its time, and foretells nothing.
    std::ranges::fill(pixels, 0);
    EXPECT_FALSE(DrawKaraokeLine(product, frame, 350 * kMs, 250 * kMs, 550 * kMs));
    EXPECT_EQ(sungPixels(), fills.back()) << "the line goes at 600 ms";
    // A song that moved since the change was foretold draws nothing for it.
    song.playerPosition = [](REFERENCE_TIME at) { return 20 + double(at) / kUnitsPerSecond; };
    std::ranges::fill(pixels, 0);
    EXPECT_FALSE(DrawKaraokeLineChange(product, frame, *change, change->heardAt, 250 * kMs).drawn);
    EXPECT_FALSE(lit());

    // The title modes' lyrics are the preview's to draw only where the mix leaves them to it.
    song.playerPosition = [](REFERENCE_TIME at) { return 10.2 + double(at) / kUnitsPerSecond; };
    song.lyricMode = LyricDisplayMode::TitleStyle1;
    DrawKaraokeLine(product, frame, 50 * kMs, 0, 100 * kMs);
    EXPECT_FALSE(lit());
    EXPECT_FALSE(SingsThePlainLine(product));
    EXPECT_TRUE(SingsThePlainLine(product, true));
    DrawKaraokeLine(product, frame, 50 * kMs, 0, 100 * kMs, {}, true);
    EXPECT_TRUE(lit());
    // Keeps this test's lyrics from staying current for whatever runs next.
    SetCurrentLyrics(nullptr);
}

} // namespace

TEST(Lyrics, ALineWithAHundredThousandTimesIsShownAtItsFirstOnly)
{
    QString text;
    // The times run in steps of a hundredth of a second from 0: i = 6123 gives [01:01.23]. They
    // all stand on one line, before a single text.
    for (int i = 0; i < 100'000; ++i)
        text += QString("[%1:%2.%3]")
                    .arg(i / 6000, 2, 10, QChar('0'))
                    .arg(i / 100 % 60, 2, 10, QChar('0'))
                    .arg(i % 100, 2, 10, QChar('0'));
    const std::optional<Lyrics> lyrics = ParseLrc(text + "la");
    ASSERT_TRUE(lyrics);
    // One line of text yields at most 64 entries, the first 64 times, so the last is number 63, at
    // 0.63 s. Without such a limit a small file could grow into a huge list of lines.
    ASSERT_EQ(lyrics->lines.size(), 64u);
    EXPECT_EQ(lyrics->lines.back().start, 0.63);
    EXPECT_EQ(lyrics->lines.back().text, "la");
}
