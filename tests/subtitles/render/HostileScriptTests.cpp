// Scripts made to take time and memory: what one entry and one picture may take is bounded.

#include "Picture.h"
#include "subtitles/text/Samples.h"
#include "support/Fixtures.h"
#include "support/FreshProcess.h"

#include <QTime>

namespace {

/// What opening `text` and drawing it three times costs, in a fresh process.
FreshProcessCost CostOf(std::string_view name, const std::string& text, int milliseconds)
{
    // Opening and drawing both run inside the measured process, so its peak covers parsing and
    // rendering together. A script that does not open costs just the attempt.
    return CostInFreshProcess(name, [&] {
        const auto script = MakeScript();
        if (script->OpenFromMemory(AsBytes(text), kDefaultCharSet, "hostile")) {
            // Three moments 40 ms apart, so 5000, 5040 and 5080 for a start of 5000: text that
            // moves or is animated differs from one picture to the next.
            for (int i = 0; i < 3; ++i)
                Picture(*script, milliseconds + i * 40, {720, 480});
        }
    });
}

// Joins whole copies of the part and stays within the given size: "ab " in 200'000 bytes gives
// 66,666 copies, or 199,998 bytes. A part longer than the limit gives an empty string. The part
// must not be empty, or the loop would never end.
std::string Repeated(std::string_view part, size_t bytes)
{
    std::string text;
    while (text.size() + part.size() <= bytes)
        text += part;
    return text;
}

// Makes a complete script whose one event shows from zero to ten seconds. The event comes last and
// ends with a line break, so that AssEvents can append further Dialogue lines to the result.
std::string AssWith(std::string_view line)
{
    return "[Script Info]\nScriptType: v4.00+\nPlayResX: 640\nPlayResY: 480\n\n[V4+ Styles]\nFormat: Name, Fontname, "
           "Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, "
           "ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, "
           "Encoding\nStyle: Default,Arial,36,&H00FFFFFF,&H0000FFFF,&H00C04000,&H00808080,0,0,0,0,100,100,0,0,1,2,2,"
           "2,20,20,10,1\n\n[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, "
           "Text\nDialogue: 0,0:00:00.00,0:00:10.00,Default,,0,0,0,," +
           std::string(line) + "\n";
}

/// Events of ASS that all show at once.
std::string AssEvents(std::string_view text, int count, std::string_view effect = {})
{
    // AssWith already brings the first event, so the loop starts at one to reach the count. That
    // first event has an empty effect field: of 3000 banners, 2999 carry the effect.
    std::string events = AssWith(text);
    for (int i = 1; i < count; ++i)
        events +=
            "Dialogue: 0,0:00:00.00,0:00:10.00,Default,,0,0,0," + std::string(effect) + "," + std::string(text) + "\n";
    return events;
}

/// Entries that all show from a second to nine, or that begin a millisecond apart and all end at nine.
std::string Srt(int entries, bool staggered = false)
{
    std::string text;
    for (int i = 0; i < entries; ++i) {
        // The start of a staggered entry is its index in milliseconds, written as SubRip writes
        // time: entry 5000 starts at 00:00:05,000, the moment of the first picture that the memory
        // test draws.
        const std::string start =
            staggered ? QTime(0, 0).addMSecs(i).toString("hh:mm:ss,zzz").toStdString() : "00:00:01,000";
        text += std::to_string(i + 1) + "\n" + start + " --> 00:00:09,000\nLine " + std::to_string(i) + "\n\n";
    }
    return text;
}

std::string Usf(int entries)
{
    // The entries show from one second to nine, so all of them are on screen at the moment that
    // the memory test draws.
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<USFSubtitles version=\"1.0\">\n<subtitles>\n";
    for (int i = 0; i < entries; ++i)
        text += "<subtitle start=\"00:00:01.000\" stop=\"00:00:09.000\"><text>Line " + std::to_string(i) +
                "</text></subtitle>\n";
    return text + "</subtitles>\n</USFSubtitles>\n";
}

// Each case is small as a file but asks for much work: many entries at once, deep nesting, huge
// scales, or a new style for nearly each word. Peak memory may grow with the size of the text, not
// with what the text asks for.
TEST(HostileScript, NoInputTakesMoreMemoryThanItsSizeAllows)
{
    // The entries have to cover 5 seconds, or the pictures would be empty and their cost would say
    // nothing. The MicroDVD entry does so with frames 0 to 250, ten seconds at 25 frames a second.
    // Nesting depths follow from the size: 1'000'000 bytes of "<b>" are 333,333 open elements.
    const std::pair<const char*, std::string> cases[] = {
        {"an entry of 200 KB of words", "1\n00:00:00,000 --> 00:00:10,000\n" + Repeated("ab ", 200'000) + "\n"},
        {"an entry of 1 MB of words", "1\n00:00:00,000 --> 00:00:10,000\n" + Repeated("ab ", 1'000'000) + "\n"},
        {"brackets that begin no tag", "1\n00:00:00,000 --> 00:00:10,000\n" + Repeated("{<a ", 1'000'000) + "\n"},
        {"100,000 SubRip entries at once", Srt(100'000)},
        {"100,000 SubRip entries that begin apart and end together", Srt(100'000, true)},
        {"50,000 USF entries at once", Usf(50'000)},
        {"USF text nested 300,000 deep", "<?xml version=\"1.0\"?>\n<USFSubtitles version=\"1.0\"><subtitles><subtitle "
                                         "start=\"00:00:01.000\" stop=\"00:00:09.000\"><text>" +
                                             Repeated("<b>", 1'000'000) +
                                             "</text></subtitle></subtitles></USFSubtitles>"},
        {"USF elements nested 300,000 deep",
         "<?xml version=\"1.0\"?>\n<USFSubtitles version=\"1.0\">" + Repeated("<a>", 1'000'000) + "</USFSubtitles>"},
        {"a drawing sheared a billion times", AssWith("{\\fax1e9\\p1}m 0 0 l 100 0 100 100 0 100 m 0 0 b 10 300 200 "
                                                      "300 300 0{\\p0}")},
        {"a drawing sheared a hundred times", AssWith("{\\fax99\\bord9\\p1}m 0 0 l 300 0 300 300 0 300{\\p0}")},
        {"words a thousand times as wide, blurred", AssWith("{\\fscx100000\\blur20}Wide words here")},
        {"a drawing a thousand times as wide, blurred",
         AssWith("{\\fscx100000\\fscy1000\\blur20\\p1}m 0 0 l 100 0 100 100 0 100{\\p0}")},
        {"1 MB of MicroDVD line breaks", "{0}{250}" + Repeated("|", 1'000'000) + "\n"},
        {"1 MB of words of their own colours", AssWith(Repeated("{\\1c&H123456&}ab {\\1c&H654321&}cd ", 1'000'000))},
        {"1 MB of words that overlap and words that space out",
         AssWith(Repeated("{\\fsp-60}ab {\\fsp40}cd ", 1'000'000))},
        {"1 MB of animated words", AssWith(Repeated("{\\t(\\fs80\\frz30)}ab ", 1'000'000))},
        {"1 MB of syllables", AssWith(Repeated("{\\kf5}ab", 1'000'000))},
        {"a drawing of 1 MB", AssWith("{\\p1}m 0 0 " + Repeated("l 500 9 b 3 400 9 8 0 0 ", 1'000'000))},
        {"wide borders and blurs", AssEvents("{\\bord1000\\shad500\\blur100\\be100}Heavy", 50)},
        {"clip masks at once", AssEvents("{\\clip(m 0 0 l 600 0 600 400 0 400)}Clipped", 3000)},
        {"banners at once", AssEvents("Moving words", 3000, "Banner;1;0;100")},
    };
    for (const auto& [name, text] : cases) {
        const FreshProcessCost cost = CostOf(name, text, 5000);
        // Recorded before the checks, so that the report has the figures of a failed case too.
        RecordProperty(
            name,
            QString("%1 s, %2 MB").arg(cost.seconds, 0, 'f', 3).arg(cost.peakBytes / 1e6, 0, 'f', 1).toStdString());
        // A negative peak stands for a failed measurement and would slip under the upper bound, so
        // it is checked first. The bound is 64 MiB plus ten bytes for each byte of text: about 77
        // MB for a text of 1 MB.
        EXPECT_GE(cost.peakBytes, 0) << name << ": " << cost.failure;
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        // A sanitizer's own memory would count too.
        EXPECT_LT(cost.peakBytes, (int64_t(64) << 20) + 10 * std::ssize(text)) << name;
#endif
    }
}

/// An entry of two lines across a picture of 3840 x 2160, in large letters with a border and a blur.
std::string LargeText(std::string_view first, std::string_view second, std::string_view tags = "{\\blur2}")
{
    // The script's resolution equals the picture's size, so a unit of font size, border or margin
    // is one pixel. The tags stand before the first line and stay in force after the line break,
    // so they style both lines.
    return "[Script Info]\nScriptType: v4.00+\nPlayResX: 3840\nPlayResY: 2160\n\n[V4+ Styles]\nFormat: Name, Fontname, "
           "Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, "
           "ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, "
           "Encoding\nStyle: Default,Arial,120,&H00FFFFFF,&H0000FFFF,&H00C04000,&H00808080,0,0,0,0,100,100,0,0,1,4,0,"
           "2,10,10,40,1\n\n[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, "
           "Text\nDialogue: 0,0:00:00.00,0:00:10.00,Default,,0,0,0,," +
           std::string(tags) + std::string(first) + "\\N" + std::string(second) + "\n";
}

// The counterpart of the memory test: limits tight enough to stop hostile scripts must not clip or
// drop legitimate text at the largest usual size.
TEST(HostileScript, BoundsLeaveLargeTextOfAWholeLineDrawn)
{
    constexpr QSize kScreen(3840, 2160);
    // One copy is 40 bytes, so 160 bytes hold four copies with twelve syllables of 0.4 seconds.
    // Both lines together take 9.6 seconds, so at the 2 seconds drawn below some syllables are
    // sung and others are not.
    const std::string karaoke = Repeated("{\\kf40}Sing {\\kf40}along {\\kf40}with me ", 160);
    const char* first = "The quick brown fox jumps over the lazy dog and runs far away again";
    const char* second = "Pack my box with five dozen liquor jugs and then sing all night long";
    const std::pair<const char*, std::string> cases[] = {
        {"karaoke", LargeText(karaoke, karaoke)},
        {"plain words", LargeText(first, second)},
        {"karaoke with a wide border, a shadow and a blur", LargeText(karaoke, karaoke, "{\\bord12\\shad8\\blur6}")},
        {"words with a wide border, a shadow and a blur", LargeText(first, second, "{\\bord12\\shad8\\blur6}")},
    };
    for (const auto& [name, text] : cases) {
        const auto script = MakeScript();
        ASSERT_TRUE(script->OpenFromMemory(AsBytes(text), kDefaultCharSet, "large")) << name;
        const Picture picture(*script, 2000, kScreen);
        const QRect box = picture.Box();
        // Three quarters of the width are 2880 pixels. A line that was cut, or broken into shorter
        // ones, would not reach that.
        EXPECT_GT(box.width(), kScreen.width() * 3 / 4) << name;
        EXPECT_GT(box.height(), 200) << name;
        // Each line has ink from its start to its end: a shape cut short loses its last letters.
        for (const int line : {0, 1}) {
            // The upper half of the box is taken for the first line and the lower half for the
            // second.
            const int top = box.top() + line * box.height() / 2;
            for (int part = 0; part < 8; ++part) {
                const int left = box.left() + part * box.width() / 8;
                // Ink is whatever is not black. The style's border is not black either, so fill
                // and border both count. Rounding down keeps the eight parts inside the box, which
                // matters because At does not check its coordinates.
                int ink = 0;
                for (int y = top; y < top + box.height() / 2; ++y) {
                    for (int x = left; x < left + box.width() / 8; ++x)
                        ink += picture.At(x, y) != 0;
                }
                EXPECT_GT(ink, 100) << name << ", line " << line << ", part " << part << " of 8";
            }
        }
    }
}

} // namespace
