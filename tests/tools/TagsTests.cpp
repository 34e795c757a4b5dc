// What graph-probe's `tags` reads from a file, and where `--for` stops a run.

#include "support/Fixtures.h"
#include "support/Process.h"

#include <gmock/gmock.h>

using testing::HasSubstr;

namespace {

QString TaggedFilm()
{
    // Input 2 is tags.txt, which gives the title and the chapters. The font becomes stream 2,
    // after video and sound, and so takes its type through s:2.
    return Fixture("tagged.mkv", R"(
printf ';FFMETADATA1\ntitle=My Film\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1000\ntitle=Intro\n' > tags.txt
printf '[CHAPTER]\nTIMEBASE=1/1000\nSTART=1000\nEND=2000\ntitle=Main part\n' >> tags.txt
printf 'not really a font' > font.ttf
ffmpeg -v error -f lavfi -i testsrc2=s=64x48:r=25:d=2 -f lavfi -i sine=d=2 -i tags.txt -map_metadata 2 \
    -map_chapters 2 -map 0 -map 1 -c:v mpeg4 -c:a mp2 -attach font.ttf \
    -metadata:s:2 mimetype=application/x-truetype-font "$OUT"
)");
}

} // namespace

TEST(Tags, ListTitleChaptersPropertiesAndAttachments)
{
    const std::string lines = OutputOf({"graph-probe", TaggedFilm(), "tags"}).toStdString();
    EXPECT_THAT(lines, HasSubstr("title=My Film\n"));
    EXPECT_THAT(lines, HasSubstr("prop TITL=My Film\n"));
    // Times are in units of 100 ns: the second chapter starts at 1000/1000 s, which is 10000000.
    EXPECT_THAT(lines, HasSubstr("chapter 0 Intro\nchapter 10000000 Main part\n"));
    // 17 is the length in bytes of the text written to font.ttf.
    EXPECT_THAT(lines, HasSubstr("resource font.ttf application/x-truetype-font 17\n"));
}

TEST(Tags, ForEndsEachStreamAtThatStreamTime)
{
    const QStringList lines =
        QString(OutputOf({"graph-probe", TaggedFilm(), "packets", "--for", "0.5"})).split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.empty());
    // The third field is the time; 0.5 s is 5000000 units. The film lasts 2 s, so the limit does
    // cut it.
    for (const QString& line : lines)
        EXPECT_LT(line.section(' ', 2, 2).toLongLong(), 5'000'000) << line.toStdString();
}
