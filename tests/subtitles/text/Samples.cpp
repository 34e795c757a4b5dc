/*
 * Holds one short text for each supported format together with the entries it must give, written
 * as start and end in milliseconds and the text with its tags. Tests walk the whole list through
 * Samples or pick one text with SampleNamed. The texts vary times, quoting and markup on purpose,
 * so a change to one has to be matched in its expected entries and in the style strings that the
 * reader tests expect.
 */
#include "subtitles/text/Samples.h"

namespace {

// The second entry ends in a line of digits that must stay text and not be taken for an entry
// number. Its start of 01:02:03,040 is 3723040 ms.
constexpr char kSubRip[] = R"(1
00:00:01,500 --> 00:00:03,000
Hello
<i>world</i>

2
01:02:03,040 --> 01:02:04,000
Room
101
)";

// The fractions are hundredths, so .50 is 500 ms. The second style line yields tags for font,
// colour, size and italics, but none for its bd.
constexpr char kSubViewer[] = R"([INFORMATION]
[TITLE]Song
[END INFORMATION]
[SUBTITLE]
[COLF]&HFFFFFF,[STYLE]no,[SIZE]18,[FONT]Arial
00:00:01.50,00:00:03.00
Hello[br]world

[COLF]&H0000FF,[STYLE]bd,it,[SIZE]24,[FONT]Courier
00:01:04.00,00:01:05.25
Again
)";

// A lower-case {y:i} holds for its own line and is closed before the \N, while an upper-case
// {Y:iu} stays open into the next one. Frames are read at 25 per second, so 25 is 1000 ms.
constexpr char kMicroDvd[] = R"({25}{50}{y:i}A|B
{75}{100}{Y:iu}{c:$0000FF}C|{o:10,20}D
{125}{150}{f:Times}{s:22}E|F
)";

// A block with just &nbsp; ends the entry before it and adds none, so Hello runs from 1000 to
// 2500. The start times come bare, quoted and with a unit.
constexpr char kSami[] = R"(<SAMI><HEAD>
<TITLE>Song</TITLE>
<STYLE TYPE="text/css"><!--
P { color: white; }
--></STYLE></HEAD><BODY>
<SYNC Start=1000><P Class=ENCC>Hello<BR><I>world</I>
<SYNC Start=2500><P Class=ENCC>&nbsp;
<SYNC Start="3000"><P Class=ENCC><font color="red">A</font><font face=x color=#000000>B</font>
<SYNC Start=4000ms><P Class=ENCC>&nbsp;
</BODY></SAMI>
)";

// The text is the last field, so its comma does not split it. The style *default is found as
// Default despite the star and the small letter.
constexpr char kSsa[] = R"([Script Info]
ScriptType: v4.00
PlayResY: 480

[V4 Styles]
Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, TertiaryColour, BackColour, Bold, Italic, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, AlphaLevel, Encoding
Style: Default,Tahoma,24,16777215,65535,255,8388608,-1,0,3,1,2,6,11,12,13,64,0

[Events]
Format: Marked, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text
Dialogue: Marked=0,0:00:01.50,0:00:03.00,*default,Ann,0001,0002,0003,,Hello, {\i1}world{\i0}
)";

// The two styles differ in nearly all fields so that a mix-up shows. The %1 in the last line would
// be lost if the text were passed through QString::arg carelessly.
constexpr char kAss[] = R"([Script Info]
; A comment
ScriptType: v4.00+
PlayResX: 1280
WrapStyle: 2
Collisions: Reverse
ScaledBorderAndShadow: yes

[V4+ Styles]
Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding
Style: Default,Arial,20,&H00FFFFFF,&H0000FFFF,&H00000000,&H80000000,0,0,0,0,100,100,0,0,1,2,2,2,10,10,10,0
Style: Sign,Times,30,&H10010203,&H20040506,&H30070809,&HF00A0B0C,-1,-1,-1,-1,90,80,2,1.5,3,4,5,7,1,2,3,134

[Events]
Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text
Dialogue: 0,0:00:01.50,0:00:03.00,Default,,0000,0000,0000,,{\kf50}One,\Ntwo
Dialogue: 3,1:00:02.00,1:00:04.25,Sign,Bob,0004,0005,0006,Banner;5,100%1 歌
)";

// Of the two Line records the one marked C is skipped, and the text after the last field keeps its
// comma.
constexpr char kXss[] = R"(Version=1.0
ScreenHorizontal=640
Style=Main,Title,Arial,20,1,2,3,4,5,6,7,8,0,1,0,0,1,100,100,0,0,0,45,3,1,2,8,9,10,11,0
Line=C,ignored
Line=D,7,2,0:00:01.250,0:00:02.005,Main,Title,Ann,1,2,3,Hello, world
)";

// A line break with its indentation counts as one space. The end of bold and italics is written
// where the next text begins, before D. Karaoke times are milliseconds here and hundredths in the
// tag, so 100 gives \kf10.
constexpr char kUsf[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<USFSubtitles version="1.0">
  <styles>
    <style name="Default"><fontstyle face="Times" size="24" weight="normal" color="#40FF0000"/></style>
    <style name="Top"><position alignment="TopCenter" vertical-margin="25%"/></style>
  </styles>
  <subtitles>
    <subtitle start="00:00:01.5" stop="3"><text style="Top">A &amp;
      <i>B <b>C</b></i><br/> <font color="blue">D</font></text></subtitle>
    <subtitle start="1:04" duration="0.25">
      <karaoke alignment="MiddleLeft"><k t="100"/>La<k t="150"/>la</karaoke><image>x.png</image>
    </subtitle>
  </subtitles>
</USFSubtitles>
)";

// The time inside the comment is ignored. Without an end an entry lasts until the next start,
// 65250, and the last one until the window's duration of 1:10, which is 70000.
constexpr char kRealText[] = R"(<window type="generic" duration="1:10">
<!-- <time begin="0"/>hidden -->
<time begin="1.5" end="3"/><clear/><font color="red"><B>Hello</B></font> <br/>
world &amp; all
<Time Begin=0:04/><clear/>Until
the next
<time begin='00:01:05.25'/><clear/>Last
</window>
)";

// The start of the second subtitle is the stop of `first`, 3000 ms. The third has no time and
// gives no entry.
constexpr char kSsf[] = R"(// a style, and a subtitle that starts where the one before it stops
style#big = { font = { face = "Arial"; size = 32; }; };
subtitle = { time = { id = first; start = 1.5; stop = 0:03; }; @ = "Hello\nworld"; };
subtitle = { time = { start = first; stop = 4.25; }; style = big; @ = "Again"; };
subtitle = { @ = "never shown: it has no time"; };
)";

} // namespace

const std::vector<Sample>& Samples()
{
    // VPlayer has no end times; the expected ones are 1000 ms plus 50 for each character, so the
    // five of Hello give 1250. MPL2 counts tenths of a second, and its slash makes just that line
    // italic.
    static const std::vector<Sample> samples = {
        {"subrip.srt", kSubRip, {"1500-3000 Hello\\N{\\i1}world{\\i}", "3723040-3724000 Room\\N101"}},
        {"braced.psb", "{0:00:01}{0:00:03}A|B\n\n{1:00:00}{1:00:01}C\n", {"1000-3000 A\\NB", "3600000-3601000 C"}},
        {"subviewer.sub",
         kSubViewer,
         {"1500-3000 Hello\\Nworld", "64000-65250 {\\fnCourier\\c&H0000FF\\fs24\\i1}Again"}},
        {"microdvd.sub",
         kMicroDvd,
         {"1000-2000 {\\i1}A{\\i}\\NB", "3000-4000 {\\i1\\u1}{\\c&Hff&}C{\\c}\\N{\\pos(10,20)}D",
          "5000-6000 {\\fnTimes}{\\fs22.000000}E{\\fn}{\\fs}\\NF"}},
        {"sami.smi",
         kSami,
         {"1000-2500 Hello\\N{\\i1}world{\\i}", "3000-4000 {\\c&H0000ff&}A{\\c}{\\c&H000000&}B{\\c}"}},
        {"vplayer.txt", "0:00:05:Hello\n0:01:00:A|B: C\n", {"5000-6250 Hello", "60000-61300 A\\NB: C"}},
        {"mpl2.txt",
         "[10][25]/Hello|World\n[30][40]B\n[50][60]C\n",
         {"1000-2500 {\\i1}Hello{\\i0}\\NWorld", "3000-4000 B", "5000-6000 C"}},
        {"script.ssa", kSsa, {"1500-3000 Hello, {\\i1}world{\\i0}"}},
        {"script.ass", kAss, {"1500-3000 {\\kf50}One,\\Ntwo", "3602000-3604250 100%1 歌"}},
        {"script.xss", kXss, {"1250-2005 Hello, world"}},
        {"document.usf",
         kUsf,
         {"1500-3000 A & {\\i1}B {\\b1}C\\N{\\b0\\i0\\1c&Hff0000&}D", "64000-64250 {\\kf10}{\\an4}La{\\kf15}la"}},
        {"realtext.rt",
         kRealText,
         {"1500-3000 {\\b1}Hello{\\b}\\Nworld & all", "4000-65250 Until the next", "65250-70000 Last"}},
        {"document.ssf", kSsf, {"1500-3000 Hello\\Nworld", "3000-4250 Again"}},
    };
    return samples;
}

const Sample& SampleNamed(std::string_view name)
{
    // The name must be in the list, since the result of the search is dereferenced without a
    // check. The reference stays valid because the list is static.
    return *std::ranges::find(Samples(), name, &Sample::name);
}
