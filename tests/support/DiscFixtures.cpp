/*
 * Makes DVD folders, disc images and VobSub subtitles by handing shell scripts to Fixture, and a
 * Blu-ray playlist by writing its bytes directly. The scripts draw plain coloured pictures and
 * sine tones with convert and ffmpeg, add buttons or captions with spumux, and let dvdauthor build
 * the disc. Fixture is given the path of one file that the script leaves behind, and the functions
 * that return a folder or an image work out its path from that file. Values from the caller become
 * part of the script text.
 */
#include "support/DiscFixtures.h"

#include "platform/base/ByteWriter.h"
#include "support/Fixtures.h"

#include <QDir>
#include <QFileInfo>

namespace {

/// Writes the disc into "disc", as its "dvd" folder and its image "disc.iso", with titles of "$seconds", which is
/// set before it.
constexpr char kDiscScript[] = R"script(
set -e
third=$((seconds / 3))
mkdir -p disc && cd disc
convert -size 720x576 xc:transparent -fill white -draw "rectangle 100,200 300,210" \
    -draw "rectangle 400,200 600,210" PNG32:normal.png
convert -size 720x576 xc:transparent -fill yellow -draw "rectangle 100,200 300,280" \
    -draw "rectangle 400,200 600,280" PNG32:highlight.png
convert -size 720x576 xc:transparent -fill red -draw "rectangle 100,200 300,280" \
    -draw "rectangle 400,200 600,280" PNG32:select.png
convert -size 300x60 xc:transparent -fill white -draw "rectangle 0,0 299,59" PNG32:caption.png
cat > menu.xml <<X
<subpictures format="PAL"><stream><spu start="00:00:00.00" force="yes" image="normal.png"
  highlight="highlight.png" select="select.png">
<button name="b1" x0="100" y0="200" x1="300" y1="280" right="b2" down="b2"/>
<button name="b2" x0="400" y0="200" x1="600" y1="280" left="b1" up="b1"/>
</spu></stream></subpictures>
X
cat > captions.xml <<X
<subpictures format="PAL"><stream><spu start="00:00:01.00" end="00:00:03.00" image="caption.png"
  xoffset="200" yoffset="450"/></stream></subpictures>
X
ffmpeg -v error -f lavfi -i color=c=0x203080:s=720x576:r=25:d=1 -f lavfi -i anullsrc=r=48000:cl=stereo -t 1 \
    -target pal-dvd menu.mpg
spumux menu.xml < menu.mpg > menu_spu.mpg 2>/dev/null
for t in 1 2; do
  colour=$([ $t = 1 ] && echo 0xC02020 || echo 0x20C020)
  ffmpeg -v error -f lavfi -i color=c=$colour:s=720x576:r=25:d=$seconds -f lavfi -i sine=f=440:r=48000:d=$seconds \
      -f lavfi -i sine=f=880:r=48000:d=$seconds -map 0 -map 1 -map 2 -target pal-dvd -b:v 1M -c:a ac3 -b:a 128k -ac 2 \
      title$t.mpg
  spumux captions.xml < title$t.mpg > title${t}_spu.mpg 2>/dev/null
done
cat > disc.xml <<X
<dvdauthor dest="dvd">
 <vmgm>
  <fpc>jump vmgm menu 1;</fpc>
  <menus>
   <video format="pal"/>
   <pgc entry="title">
    <vob file="menu_spu.mpg" pause="inf"/>
    <button name="b1">jump title 1;</button>
    <button name="b2">jump title 2;</button>
   </pgc>
  </menus>
 </vmgm>
 <titleset>
  <titles>
   <video format="pal"/>
   <audio lang="en"/>
   <audio lang="de"/>
   <subpicture lang="en"/>
   <pgc><vob file="title1_spu.mpg" chapters="0,$third,$((2 * third))"/><post>call vmgm menu 1;</post></pgc>
   <pgc><vob file="title2_spu.mpg" chapters="0,$third,$((2 * third))"/><post>call vmgm menu 1;</post></pgc>
  </titles>
 </titleset>
</dvdauthor>
X
VIDEO_FORMAT=PAL dvdauthor -x disc.xml 2>/dev/null
mkdir -p image/AUDIO_TS && cp -r dvd/VIDEO_TS image/
xorriso -as mkisofs -V MELODRA_TEST -o disc.iso image 2>/dev/null
)script";

/// Writes "settings-disc/dvd": the disc's root menu starts the title with its first button and enters the title set's
/// menus with its second. There the first button leads to the audio menu, whose buttons set register 3 to 1 or 0 and
/// return to the root menu; the title starts with the audio stream that register 3 names.
constexpr char kSettingsDiscScript[] = R"script(
set -e
mkdir -p settings-disc && cd settings-disc
convert -size 720x576 xc:transparent -fill white -draw "rectangle 100,200 300,210" \
    -draw "rectangle 400,200 600,210" PNG32:normal.png
convert -size 720x576 xc:transparent -fill yellow -draw "rectangle 100,200 300,280" \
    -draw "rectangle 400,200 600,280" PNG32:highlight.png
cat > menu.xml <<X
<subpictures format="PAL"><stream><spu start="00:00:00.00" force="yes" image="normal.png" highlight="highlight.png">
<button name="b1" x0="100" y0="200" x1="300" y1="280" right="b2"/>
<button name="b2" x0="400" y0="200" x1="600" y1="280" left="b1"/>
</spu></stream></subpictures>
X
for colour in 0x203080 0x808020 0x208080; do
  ffmpeg -v error -f lavfi -i color=c=$colour:s=720x576:r=25:d=1 -f lavfi -i anullsrc=r=48000:cl=stereo -t 1 \
      -target pal-dvd menu.mpg -y
  spumux menu.xml < menu.mpg > menu_$colour.mpg 2>/dev/null
done
ffmpeg -v error -f lavfi -i color=c=0xC02020:s=720x576:r=25:d=3 -f lavfi -i sine=f=440:r=48000:d=3 \
    -f lavfi -i sine=f=880:r=48000:d=3 -map 0 -map 1 -map 2 -target pal-dvd -b:v 1M -c:a ac3 -b:a 128k -ac 2 title.mpg
cat > disc.xml <<X
<dvdauthor dest="dvd">
 <vmgm>
  <fpc>g3 = 0; jump vmgm menu 1;</fpc>
  <menus>
   <video format="pal"/>
   <pgc entry="title">
    <vob file="menu_0x203080.mpg" pause="inf"/>
    <button name="b1">jump title 1;</button>
    <button name="b2">jump titleset 1 menu;</button>
   </pgc>
  </menus>
 </vmgm>
 <titleset>
  <menus>
   <video format="pal"/>
   <pgc entry="root">
    <vob file="menu_0x808020.mpg" pause="inf"/>
    <button name="b1">jump menu 2;</button>
    <button name="b2">jump vmgm menu 1;</button>
   </pgc>
   <pgc>
    <vob file="menu_0x208080.mpg" pause="inf"/>
    <button name="b1">g3 = 1; jump vmgm menu 1;</button>
    <button name="b2">g3 = 0; jump vmgm menu 1;</button>
   </pgc>
  </menus>
  <titles>
   <video format="pal"/>
   <audio lang="en"/>
   <audio lang="de"/>
   <pgc><pre>audio = g3;</pre><vob file="title.mpg"/><post>call vmgm menu 1;</post></pgc>
  </titles>
 </titleset>
</dvdauthor>
X
VIDEO_FORMAT=PAL dvdauthor -x disc.xml 2>/dev/null
)script";

} // namespace

// The three menus share one button layout and differ in their background, so a frame's colour
// tells which is shown: 0x203080 for the root menu, 0x808020 for the title set's and 0x208080 for
// the audio menu. The title is 0xC02020, with a tone of 440 Hz in its first audio stream and 880
// Hz in its second, so the sound tells which stream register 3 chose.
QString SettingsMenuDisc()
{
    return QFileInfo(Fixture("settings-disc/dvd/VIDEO_TS/VIDEO_TS.IFO", kSettingsDiscScript)).dir().path();
}

// Title 1 is 0xC02020 and title 2 is 0x20C020, each with a 440 Hz and an 880 Hz audio stream and a
// caption from second 1 to second 3, and each returns to the menu at its end. The chapters start
// at whole thirds, rounded down: 10 seconds give 0, 3 and 6. A length of at least 3 keeps them
// apart.
QString DiscFolder(int titleSeconds)
{
    // Each length is a fixture of its own, keyed by its script; the name stays where the script writes.
    const QString script = "seconds=" + QString::number(titleSeconds) + "\n" + kDiscScript;
    return QFileInfo(Fixture("disc/dvd/VIDEO_TS/VIDEO_TS.IFO", script)).dir().path();
}

QString DiscImage(int titleSeconds)
{
    // DiscFolder ends in "disc/dvd/VIDEO_TS", so two steps up is the "disc" folder, where the same
    // script leaves the image. Asking for the folder first is what makes the image exist.
    return QDir::cleanPath(QDir(DiscFolder(titleSeconds)).absoluteFilePath("../../disc.iso"));
}

// A title set whose title runs on from one VOB file into the next. The script cuts dvdauthor's
// single VOB after 211 sectors of 2048 bytes, which is 432128 bytes, so that no sector is split.
// tail counts from 1 and therefore starts at byte 432129. The uncut copy stays outside the "dvd"
// folder, so it is no part of the disc.
QString TitleSet()
{
    return Fixture("dvd/VIDEO_TS/VTS_01_0.IFO", R"(
ffmpeg -v error -f lavfi -i testsrc2=s=720x576:r=25:d=3 -f lavfi -i sine=frequency=440:d=3 -target pal-dvd \
    -b:v 2M title.mpg
VIDEO_FORMAT=PAL dvdauthor -o dvd -t -c 0,1 title.mpg 2>/dev/null
VIDEO_FORMAT=PAL dvdauthor -o dvd -T 2>/dev/null
cd dvd/VIDEO_TS
cp VTS_01_1.VOB ../../all.vob
head -c $((2048 * 211)) ../../all.vob > VTS_01_1.VOB
tail -c +$((2048 * 211 + 1)) ../../all.vob > VTS_01_2.VOB
)");
}

// The chains in `program` can use two films as their vob files: "still.mpg", one silent second of
// 0x203080, and "title.mpg", one second of 0xC02020 with a 440 Hz tone. Both are deleted once
// dvdauthor has copied them into the disc.
QString ProgramDisc(const DiscProgram& program)
{
    // The menus of each part are left out where it has none, as dvdauthor wants.
    const auto menus = [](const QString& chains) {
        return chains.isEmpty() ? QString() : "<menus><video format=\"pal\"/>" + chains + "</menus>";
    };
    // One arg call fills all four places at once, so a "%1" inside the caller's text would stay as
    // it is.
    const QString xml =
        QString(R"(<dvdauthor dest="dvd"><vmgm><fpc>%1</fpc>%2</vmgm>
<titleset>%3<titles><video format="pal"/>%4</titles></titleset></dvdauthor>)")
            .arg(program.firstPlay, menus(program.managerMenus), menus(program.titleSetMenus), program.titles);
    // The quoted 'X' keeps the shell from expanding anything in the XML. The XML is part of the
    // script, so each different program is a fixture of its own, as with the lengths in
    // DiscFolder.
    return QFileInfo(Fixture("dvd/VIDEO_TS/VIDEO_TS.IFO", "cat > disc.xml <<'X'\n" + xml + R"(
X
ffmpeg -v error -f lavfi -i color=c=0x203080:s=720x576:r=25:d=1 -f lavfi -i anullsrc=r=48000:cl=stereo -t 1 \
    -target pal-dvd still.mpg
ffmpeg -v error -f lavfi -i color=c=0xC02020:s=720x576:r=25:d=1 -f lavfi -i sine=f=440:r=48000:d=1 -target pal-dvd \
    -b:v 300k title.mpg
VIDEO_FORMAT=PAL dvdauthor -x disc.xml 2>/dev/null
rm still.mpg title.mpg
)"))
        .dir()
        .path();
}

// The image's VIDEO_TS.IFO is 4096 zero bytes: the folder and the file name are there to be found,
// but nothing can be played. `folder` goes into the script unquoted and must be a single shell
// word; it may be nested, as mkdir -p makes the parents too.
QString ImageWithFolder(const QString& name, const QString& folder)
{
    return Fixture("image-with-folder-" + name, QString(R"(
mkdir -p files/%1 && head -c 4096 /dev/zero > files/%1/VIDEO_TS.IFO
xorriso -as mkisofs -o "$OUT" files 2>/dev/null)")
                                                    .arg(folder));
}

QString VobSubBox(const QString& name, QRect box, const QString& colour, int seconds)
{
    // 3725 seconds give "01:02:05.00".
    const QString end = QString::asprintf("%02d:%02d:%02d.00", seconds / 3600, seconds / 60 % 60, seconds % 60);
    // These lines set the shell variables that the script below reads. QRect's right and bottom
    // are the last pixels inside the box, and convert draws both corners, so QRect(100, 400, 200,
    // 50) becomes '100,400 299,449' and is drawn at its exact size. The film runs a second longer
    // than the subtitle, so that the subtitle's end falls within it.
    const QString settings = QString("box='%1,%2 %3,%4'\ncolour=%5\nend=%6\nlength=%7\n")
                                 .arg(box.left())
                                 .arg(box.top())
                                 .arg(box.right())
                                 .arg(box.bottom())
                                 .arg(Quoted(colour), end)
                                 .arg(seconds + 1);
    // spumux writes a subtitle into an MPEG stream, hence the black film. Copying the result to
    // Matroska lets mkvextract take the subtitle out again as an index and a .sub file. The two
    // belong together by name, so `name` should end in ".idx": "box.idx" gets "box.sub" beside it.
    return Fixture(name, settings + R"(
ffmpeg -v error -f lavfi -i color=c=black:s=720x576:r=25:d=$length -c:v mpeg2video -f dvd film.mpg
convert -size 720x576 xc:transparent -fill "$colour" -draw "rectangle $box" PNG32:box.png
cat > subs.xml <<X
<subpictures format="PAL"><stream><spu start="00:00:00.00" end="$end" image="box.png"/></stream></subpictures>
X
VIDEO_FORMAT=PAL spumux -s 0 subs.xml < film.mpg > subtitled.mpg 2> spumux.log
ffmpeg -v error -fflags +genpts -i subtitled.mpg -map 0:v -map 0:s -c copy film.mkv
mkvextract film.mkv tracks 1:extracted.idx > /dev/null
# The index that mkvextract writes names no frame size, which would then be taken as 720 x 480.
sed '1a size: 720x576' extracted.idx > "$OUT"
mv extracted.sub "${OUT%.idx}.sub"
)");
}

// Each clip is played for `secondsEach` from the same start time. A clip's name must have five
// characters, such as "00001", for the item length below to be right.
Bytes BluRayPlaylist(const std::vector<std::string>& clips, uint32_t secondsEach)
{
    Bytes bytes = ToBytes(AsBytes(std::string_view("MPLS0200")));
    ByteWriter out(bytes);
    // The offset of the play list: the 8 bytes of the mark and these 4.
    out.U32BE(12);
    // Four fields in one: a length and a reserved field, both left zero, and in the last two bytes
    // the number of items. Two clips give six zero bytes, then 00 02.
    out.U64BE(clips.size());
    out.U16BE(0);
    for (const std::string& clip : clips) {
        // The bytes that follow in this item: 9 for the name and "M2TS", then 3, 4, 4 and 2.
        out.U16BE(22);
        out.Put(AsBytes(clip + "M2TS"));
        out.U24BE(0);
        out.U32BE(1000);
        // Times count in 45 kHz ticks, so 10 seconds run from 1000 to 451000. The 32 bits hold up
        // to 95443 seconds.
        out.U32BE(1000 + secondsEach * 45'000);
        out.U16BE(0);
    }
    return bytes;
}
