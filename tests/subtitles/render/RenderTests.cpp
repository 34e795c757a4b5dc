/*
 * Draws small scripts and compares boxes, areas and pixel counts with values worked out by hand.
 * Entry turns a short text into a two-second subtitle, and Draw puts it alone into a new script
 * and gives the picture at a chosen time. Tests about what lasts between frames, such as kept
 * places, reloading and threads, build the script themselves and draw it several times, so there
 * the order of the pictures matters. The expected positions rely on a script of 400 x 300 whose
 * text starts at the top left.
 */
#include "Picture.h"
#include "support/Fixtures.h"
#include "support/Printers.h"

#include <gtest/gtest.h>

#include <QFile>

#include <numbers>

namespace {

constexpr QRgb kWhite = 0xFFFFFF;
constexpr QRgb kYellow = 0xFFFF00;
constexpr double kPi = std::numbers::pi;

/// An entry of two seconds, in which each '@' is a drawn rectangle of 100 x 40.
STSEntry Entry(QString text, const QString& effect = {})
{
    return {.text = text.replace(u'@', "{\\p1}m 0 0 l 100 0 100 40 0 40{\\p0}"), .end = 2000, .effect = effect};
}

// The default of 1000 ms is the middle of the entry, so a \move or \t without times is halfway
// there.
Picture Draw(const QString& text, int milliseconds = 1000, const QString& effect = {})
{
    const auto script = MakeScript();
    script->Add(Entry(text, effect));
    // What an earlier frame has left in the caches must not show.
    Picture(*script, 10);
    return {*script, milliseconds};
}

int Distance(const QRect& a, const QRect& b)
{
    // The largest shift among the four edges, so a limit of 1 allows each edge to be one pixel
    // off.
    return std::max({std::abs(a.left() - b.left()), std::abs(a.top() - b.top()), std::abs(a.right() - b.right()),
                     std::abs(a.bottom() - b.bottom())});
}

std::string Describe(const QRect& r)
{
    return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

} // namespace

TEST(Render, ShapesHaveTheirComputedBoxAndArea)
{
    struct Case {
        const char* text;
        // Faint pixels do not count: \fad(4000,0) is a quarter opaque at 1000 ms and expects no
        // box, though its area is 1000.
        QRect box;
        double area;
        const char* effect = "";
    };
    // What a round border of 10 adds to 100 x 40: the edge of 280 times 10, and four quarter
    // circles of radius 10.
    constexpr double kRing = 280 * 10 + kPi * 100;
    // At 1000 ms a \move from 900 to 1300 is a quarter done, so 200,100 gives 50,25. A \t with the
    // acceleration 2 stands at 0.5 squared, so the width has gone from 100 to 150 on its way to
    // 300. Banner;10 moves one pixel in 10 ms, which is 100 pixels in from the right edge, to x =
    // 300.
    const Case cases[] = {
        {R"(@)", {0, 0, 100, 40}, 4000},
        {R"({\an3\an7}@)", {300, 260, 100, 40}, 4000},
        {R"({\a10}@)", {150, 130, 100, 40}, 4000},
        {R"({\a4}@)", {0, 0, 100, 40}, 4000},
        {R"({\pos(50.5,60)\pos(0,0)\fscx200\fscy50}@)", {50, 60, 200, 20}, 4000},
        {R"({\p3}m 0 0 l 400 0 400 160 0 160)", {0, 0, 100, 40}, 4000},
        {R"({\p1}l 0 0 m 5 5 l 50 5 50 50)", {}, 0},
        // Non-zero winding: a figure that turns the same way adds nothing, one that turns back cuts a hole.
        {R"({\p1}m 0 0 l 90 0 90 90 0 90 m 5 5 l 9 5 9 9 m 20 20 l 20 70 70 70 70 20)", {0, 0, 90, 90}, 5600},
        {R"({\p1}m 0 0 b 0 100 100 100 100 0 7 7)", {0, 0, 100, 75}, 6000},
        {R"({\p1}m 0 0 s 120 0 120 120 0 120 c)", {5, 5, 110, 110}, 14400 * 61 / 90.0},
        {R"({\pos(50,60)\bord10}@)", {40, 50, 120, 60}, 4000 + kRing},
        {R"({\pos(50,60)\bord10\1a&HFF&}@)", {40, 50, 120, 60}, kRing},
        {R"({\pos(50,60)\xbord20\ybord5}@)", {30, 55, 140, 50}, 4000 + 1600 + 1000 + kPi * 100},
        {R"({\pos(50,60)\blur3\be2}@)", {50, 60, 100, 40}, 4000},
        {R"({\pos(50,60)\4a&H00&\xshad-10\yshad10}@)", {40, 60, 110, 50}, 8000 - 90 * 30},
        {R"({\pos(50,150)\frz90}@)", {50, 50, 40, 100}, 4000},
        {R"({\pos(50,60)\org(200,150)\frz180}@)", {250, 200, 100, 40}, 4000},
        {R"({\fax1}@)", {0, 0, 140, 40}, 4000},
        {R"({\move(0,0,200,100)}@)", {100, 50, 100, 40}, 4000},
        {R"({\move(0,0,200,100,900,1300)}@)", {50, 25, 100, 40}, 4000},
        {R"({\t(\fscx300)}@)", {0, 0, 200, 40}, 8000},
        {R"({\t(0,2000,2,\fscx300)}@)", {0, 0, 150, 40}, 6000},
        {R"({\clip(10,10,30,30)\t(\clip(10,10,70,30))}@)", {10, 10, 40, 20}, 800},
        {R"({\iclip(10,10,30,30)}@)", {0, 0, 100, 40}, 3600},
        {R"({\clip(2,m 0 0 l 80 0 0 80)}@)", {0, 0, 40, 40}, 800},
        {R"({\iclip(m 0 0 l 40 0 0 40)}@)", {0, 0, 100, 40}, 3200},
        {R"({\fad(4000,0)}@)", {}, 1000},
        {R"({\fade(255,255,0,0,0,250,1250)}@)", {0, 0, 100, 40}, 3000},
        {R"(@\N\N@)", {0, 0, 100, 100}, 8000},
        {R"(@)", {300, 0, 100, 40}, 4000, "Banner;10"},
        {R"(@)", {20, 0, 80, 40}, 4000 - 20.5 * 40, "banner;10;1;40"},
        {R"(@)", {0, 180, 100, 20}, 2000, "Scroll up;200;100;50"},
        {R"(@)", {0, 160, 100, 40}, 4000, "Scroll down;100;250;10;20"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + c.effect);
        const Picture picture = Draw(c.text, 1000, c.effect);
        EXPECT_LE(Distance(picture.Box(), c.box), 1) << Describe(picture.Box());
        // The tolerance is 2 percent of the expected area, so where that is 0 nothing at all may
        // be drawn.
        EXPECT_NEAR(picture.Area(), c.area, c.area * 0.02);
    }
}

TEST(Render, TagsSetColors)
{
    // Tags give blue, green, red: &HC86400& is 0x0064C8, and halfway from black 0x003264. \k150
    // lasts until 1500 ms, so the syllable after it is still yellow, while \kt50 starts one at 500
    // ms, which is white by 1000.
    const std::pair<const char*, QRgb> cases[] = {
        {R"({\1c&H0000FF&}@)", 0xFF0000},
        {R"({\c&H0000FF&\c}@)", kWhite},
        {R"({\c&H0000FF&\rUnknown}@)", kWhite},
        {R"({\c&H000000&\t(\c&HC86400&)}@)", 0x003264},
        {R"(<font color="#000000">@)", 0},
        {R"(<FONT size=+2 color=red>@)", 0xFF0000},
        {R"(<font color=red></font>@)", kWhite},
        {R"({\k150}{\k10}@)", kYellow},
        {R"({\kt50\k100}@)", kWhite},
    };
    for (const auto& [text, color] : cases)
        EXPECT_EQ(Draw(text).Count(color), 4000) << text;
}

TEST(Render, KaraokeFillsHalfASyllableAtItsMiddle)
{
    // Both syllables last 2000 ms, so the fill has covered 50 of the 100 pixels from x = 50 and
    // ends between 99 and 100.
    for (const char* text : {R"({\pos(50,50)\kf200}@)", R"({\pos(50,50)\bord5\blur4}<k t=2000>@)"}) {
        const Picture picture = Draw(text);
        EXPECT_EQ(picture.Count(kWhite), 2000) << text;
        EXPECT_EQ(picture.At(99, 70), kWhite);
        EXPECT_EQ(picture.At(100, 70), kYellow);
    }
    // A quarter of the 4000 ms has passed. Turned by 180 degrees, the fill comes from the right
    // and covers x = 225 to 250.
    EXPECT_EQ(Draw(R"({\an5\frz180\kf400}@)").At(240, 150), kWhite);
    // \ko holds the border back until the syllable begins, here at 1500 ms, so the area is the
    // bare rectangle's.
    EXPECT_EQ(Draw(R"({\bord5\ko150}{\ko10}@)").Area(), 4000);
    // The words of one syllable fill as one.
    EXPECT_EQ(Draw(R"({\kf200}HH HH)").Count(kWhite), Draw("HH").Count(kWhite));
}

TEST(Render, WrapsByTheWrapStyle)
{
    // Lines are 40 high, and three rectangles fit into one.
    const auto lengths = [](const QString& text) {
        const Picture picture = Draw(text);
        std::vector<int> counts;
        // The probes at y = 20, 68 and 116 hit the first three lines, as many as the cases have. A
        // blank one ends the loop.
        for (int y = 20; picture.At(50, y); y += 48)
            counts.push_back(1 + !!picture.At(160, y) + !!picture.At(270, y) + !!picture.At(380, y));
        return counts;
    };
    EXPECT_EQ(lengths(R"({\q0}@ @ @ @)"), (std::vector{2, 2}));
    EXPECT_EQ(lengths(R"({\q1}@ @ @ @)"), (std::vector{3, 1}));
    EXPECT_EQ(lengths(R"({\q2}@ @ @ @\n@)"), (std::vector{4, 1}));
    EXPECT_EQ(lengths(R"({\q0}@ @ @ @ @)"), (std::vector{3, 2}));
    EXPECT_EQ(lengths(R"({\q3}@ @ @ @ @)"), (std::vector{2, 3}));
    EXPECT_EQ(lengths(R"({\q3}@ @\N@)"), (std::vector{2, 1}));
    // A word is not broken. Five joined rectangles count as 4 because the last probe is at x =
    // 380.
    EXPECT_EQ(lengths(R"(@ @@@@@ @)"), (std::vector{1, 4, 1}));
}

TEST(Render, SubtitlesOfALayerMakeWayAndKeepTheirPlace)
{
    const auto script = MakeScript();
    for (const auto& [end, layer] : {std::pair{1000, 0}, {2000, 0}, {1000, 1}}) {
        STSEntry entry = Entry(R"({\an1}@)");
        entry.end = end;
        entry.layer = layer;
        script->Add(entry);
    }
    // The second entry is pushed up to 220. The one on layer 1 stays at the bottom over the first,
    // or the box would be 120 high.
    EXPECT_EQ(Picture(*script, 500).Box(), QRect(0, 220, 100, 80));
    // This needs the picture at 500 ms before it: the entry keeps the place it got there, although
    // the space below is now free. At another size it is placed anew.
    EXPECT_EQ(Picture(*script, 1500).Box(), QRect(0, 220, 100, 40));
    EXPECT_EQ(Picture(*script, 1500, {800, 300}).Box(), QRect(0, 260, 200, 40));
    EXPECT_EQ(Picture(*script, 2000).Box(), QRect());
}

TEST(Render, StylesFollowTheVideoAndHaveABox)
{
    const auto script = MakeScript();
    STSStyle& style = script->CreateDefaultStyle(kDefaultCharSet);
    style.relativeTo = STSStyle::kRelativeToVideo;
    style.margins = {20, 40, 0, 0};
    style.borderStyle = STSStyle::kBorderOpaqueBox;
    style.outlineWidthX = style.outlineWidthY = 4;
    script->Add(Entry("@"));
    const Picture picture(*script, 0, {400, 300}, QRect(100, 50, 200, 150));
    // The video is half the script's size, so the margins put a rectangle of 50 x 20 at 110,70.
    // The outline stays 4 pixels wide and makes that 58 x 28 from 106,66.
    EXPECT_EQ(picture.Box(), QRect(106, 66, 58, 28));
    EXPECT_EQ(picture.Count(0), 58 * 28 - 50 * 20);
}

TEST(Render, MakesUpForPixelsThatAreNotSquare)
{
    // Kind 0 ignores the factor. For a factor of 2, kind 1 halves the height and kind 2 doubles
    // the width; for 0.5 the sides swap.
    const std::tuple<int, double, QSize> cases[] = {
        {0, 2, {100, 40}}, {1, 2, {100, 20}},   {1, 0.5, {50, 40}},
        {2, 2, {200, 40}}, {2, 0.5, {100, 80}}, {3, 0.5, {50, 40}},
    };
    for (const auto& [kind, factor, size] : cases) {
        const auto script = MakeScript();
        script->aspectCompensationKind = kind;
        script->aspectCompensationFactor = factor;
        script->Add(Entry("@"));
        EXPECT_EQ(Picture(*script, 0).Box().size(), size) << kind << ' ' << factor;
    }
}

TEST(Render, ReloadShowsTheEditedFileAndKeepsAVanishedOne)
{
    const auto write = [](const QString& text) {
        return ScratchFile("edited.txt", AsBytes(("[0][20]{\\bord0\\shad0}" + Entry(text).text).toUtf8()));
    };
    const auto script = MakeScript();
    ASSERT_TRUE(script->Open(write("@")));
    const double single = Picture(*script, 0).Area();
    const QString path = write("@@");
    EXPECT_EQ(script->Reload(), S_OK);
    QFile::remove(path);
    // A failed reload must leave the entries alone: the next picture still has both rectangles.
    EXPECT_EQ(script->Reload(), E_FAIL);
    EXPECT_NEAR(Picture(*script, 0).Area() / single, 2, 0.05);
}

TEST(Render, StylesOfACodePageScriptKeepTheirChineseNames)
{
    // In GBK, BA EC is 红 and B0 D7 白.
    constexpr std::string_view kScript =
        "[Script Info]\nScriptType: v4.00+\nPlayResX: 400\nPlayResY: 300\n"
        "Style: \xBA\xEC,Arial,20,&HFF,0,0,0,0,0,0,0,100,100,0,0,1,0,0,7,0,0,0,134\n"
        "Style: \xB0\xD7,Arial,20,&HFFFFFF,0,0,0,0,0,0,0,100,100,0,0,1,0,0,7,0,0,0,134\n"
        "Dialogue: 0,0:00:00.00,0:00:01.00,\xB0\xD7,\xBA\xEC,0,0,0,,{\\r\xBA\xEC\\p1}m 0 0 l 10 0 10 10 0 10\n";
    // The line is in the white style and its \r names the red one, so the 10 x 10 square is red
    // only if both spellings of the name are decoded alike.
    const auto script = MakeScript();
    ASSERT_TRUE(script->OpenFromMemory(AsBytes(kScript), kDefaultCharSet, {}));
    EXPECT_EQ(Picture(*script, 0).Count(0xFF0000), 100);

    const QString path = ScratchPath("names.ass");
    for (const TextEncoding encoding : {TextEncoding::Utf8, TextEncoding::Plain, TextEncoding::Utf16LE}) {
        ASSERT_TRUE(script->SaveAs(path, SubtitleFormatId::Ass, -1, encoding));
        ASSERT_TRUE(script->Open(path));
        EXPECT_EQ(Picture(*script, 0).Count(0xFF0000), 100);
    }
    EXPECT_EQ(script->entries[0].style + script->entries[0].actor, QString("白红"));
}

TEST(Render, FontSizeIsTheCellHeight)
{
    // Of Liberation Sans's cell of 2288 units, 1854 lie above the baseline, and a capital takes 1409.
    const QRect capital = Draw(R"({\fs229\b0}H)").Box();
    // At size 229 a pixel is about ten units, which makes 1409 into 141 and 1854 into 185.
    // bottom() is the last row inside, hence the + 1.
    EXPECT_NEAR(capital.height(), 141, 1);
    EXPECT_NEAR(capital.bottom() + 1, 185, 1);
    EXPECT_EQ(Draw(R"({\fsp10}HHH)").Box().width(), Draw("HHH").Box().width() + 20);
    EXPECT_GT(Draw(R"({\s1}HHH)").Area(), Draw("HHH").Area());
    // Missing glyphs would be equal boxes.
    EXPECT_GT(Draw("龍").Area(), 3 * Draw("一").Area());
    EXPECT_GT(Draw("{").Area(), 0);
    EXPECT_EQ(Draw("{comment}<!-- -->").Area(), 0);
}

TEST(Render, TextIsDrawnOnWhicheverThreadAsks)
{
    const auto script = MakeScript();
    script->Add(Entry(R"({\t(\fs80)}Text 歌)"));
    // This thread is gone before the next one draws, so nothing kept from it may depend on it. At
    // 1000 ms the size is halfway to 80, which \fs60 must match.
    std::jthread([&] { Picture(*script, 500); }).join();
    double area = 0;
    std::jthread([&] { area = Picture(*script, 1000).Area(); }).join();
    EXPECT_EQ(area, Draw(R"({\fs60}Text 歌)").Area());
}

TEST(Render, SurvivesAbsurdScripts)
{
    // Nothing is compared: a text passes if drawing it ends without a crash. The repeated ones try
    // depth and length, with 50,000 nested \t, size steps that add up far beyond an int, and 5,000
    // words to wrap.
    const QString texts[] = {
        R"({\fs2000000000\fscx2000000000\fscy2000000000\fsp1e30}Big text)",
        R"({\fs3000\bord900\blur99999\be2000000000}Soft text)",
        R"({\bord1e30\shad1e30\fax1e30\fay-1e30\frx89\fry1e30\org(1e30,-1e30)}Text)",
        R"({\p2147483647\pbo-2147483648\clip(99,m 0 0 l 9 9 0 9)}m 0 0 l 9 9 0 9)",
        R"({\p1}m -2147483648 0 b 2147483647 2147483647 0 -2147483648 5 5 p 1 1 c s 1 1 c)",
        R"({\move(-1e30,0,1e30,1e30,-2147483648,2147483647)\fade(999,-999,9,-2147483648,2147483647,0,0)}Text)",
        R"({\t(0,0,-5,\fs9\c&H12&\alpha&H80000000&)\kf-2147483648\iclip(-2147483648,9,2147483647,0)}Text)",
        "{" + QString(R"(\t()").repeated(50000) + "}Text",
        "{" + QString(R"(\fs+2000000000)").repeated(100) + "}Text",
        QString("a ").repeated(5000),
    };
    for (const QString& text : texts)
        Draw(text);
    for (const char* effect : {"Scroll up;-2147483648;-500;0;2147483647", "Banner;-1;0;2147483647"})
        Draw("Text", 1000, effect);
}
