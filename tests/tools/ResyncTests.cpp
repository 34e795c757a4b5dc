// graph-probe's resync: the times typed into rows, saved, and read back by ffprobe.

#include "support/Fixtures.h"
#include "support/Process.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>

namespace {

/// Thirty lines a second apart, then five that start again at 5 s: a second segment.
QString Source()
{
    // Each line lasts one second, so within a segment an end meets the next start. The step back
    // from 29 s to 5 s is what parts the two segments. The counters in the file run from 1, but
    // the texts, like the rows that the tests name, run from 0.
    return Fixture("resync-two-segments.srt", R"(
python3 - "$OUT" <<'END'
import sys
def t(ms): return "%02d:%02d:%02d,%03d" % (ms // 3600000, ms // 60000 % 60, ms // 1000 % 60, ms % 1000)
starts = [i * 1000 for i in range(30)] + [5000 + i * 1000 for i in range(5)]
with open(sys.argv[1], "w", encoding="utf-8") as out:
    for i, s in enumerate(starts):
        out.write("%d\n%s --> %s\nLine %d: ünï 中文 ✓\n\n" % (i + 1, t(s), t(s + 1000), i))
END
)");
}

struct Packet {
    int start;
    int end;
    QString text;
};

/// In file order; times in milliseconds.
std::vector<Packet> Lines(const QString& file)
{
    const QJsonArray packets =
        QJsonDocument::fromJson(
            OutputOf({"ffprobe", "-v", "error", "-of", "json", "-show_entries", "packet=pts_time,duration_time", file}))
            .object()["packets"]
            .toArray();
    std::vector<Packet> lines;
    for (const QJsonValue& packet : packets) {
        const double start = packet["pts_time"].toString().toDouble() * 1000;
        const double length = packet["duration_time"].toString().toDouble() * 1000;
        // The end is rounded from the unrounded sum, so that two rounding errors do not add up.
        lines.push_back({int(std::lround(start)), int(std::lround(start + length)), {}});
    }
    // Both sides of a comparison are sorted by start, because the two segments overlap in time.
    // With the shift of 2 s, starts from 5 to 9 s occur twice, but such pairs also have the same
    // end, so their order does not matter.
    std::ranges::sort(lines, {}, &Packet::start);
    return lines;
}

// The functions move the thirty lines of the first segment; the five of the second are expected as
// Source() wrote them. With the stretch by 1.1, the line at 10000 starts at 11000 and ends at
// 11000 + 1100 = 12100.
std::vector<Packet> Expected(const std::function<int(int)>& start, const std::function<int(int)>& length)
{
    std::vector<Packet> lines;
    for (int i = 0; i < 30; ++i)
        lines.push_back({start(i * 1000), start(i * 1000) + length(1000), {}});
    for (int i = 0; i < 5; ++i)
        lines.push_back({5000 + i * 1000, 6000 + i * 1000, {}});
    std::ranges::sort(lines, {}, &Packet::start);
    return lines;
}

void ExpectLines(const std::vector<Packet>& got, const std::vector<Packet>& expected)
{
    // A fatal check leaves this helper at once, which keeps the loop below from indexing past the
    // shorter list.
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        // One millisecond of tolerance takes up the difference between truncated and rounded
        // times.
        EXPECT_NEAR(got[i].start, expected[i].start, 1) << i;
        EXPECT_NEAR(got[i].end, expected[i].end, 1) << i;
    }
}

QStringList TextLines(const QString& file)
{
    // Trimming drops a carriage return before the line break, so files with either kind of line
    // end compare equal.
    QFile in(file);
    EXPECT_TRUE(in.open(QIODevice::ReadOnly));
    QStringList lines;
    for (const QString& line : QString::fromUtf8(in.readAll()).split(u'\n'))
        if (line.startsWith("Line"))
            lines.append(line.trimmed());
    return lines;
}

} // namespace

TEST(Resync, TwoAnchorsStretchTheirSegmentAndOneShiftsIt)
{
    const QString source = Source();
    const QString two = ScratchPath("two.srt");
    // An anchor is a row, counted from 0, and its new start. Rows 10 and 20 start at 10 and 20 s,
    // so the slope is (22 - 11) / (20 - 10) = 1.1.
    OutputOf({"graph-probe", source, "resync", two, "10=00:00:11.000", "20=00:00:22.000"});
    // The line through (10 s, 11 s) and (20 s, 22 s), lengths stretched by 1.1, ends extrapolated; the second
    // segment stays where it was.
    ExpectLines(Lines(two), Expected([](int t) { return int(std::trunc((t - 10000) * 1.1 + 11000)); },
                                     [](int length) { return int(std::trunc(length * 1.1)); }));
    EXPECT_EQ(TextLines(two), TextLines(source));
    EXPECT_EQ(TextLines(two).value(0), QString::fromUtf8("Line 0: ünï 中文 ✓"));

    const QString one = ScratchPath("one.srt");
    // Row 5 moves from 5 to 7 s, and a single anchor gives no slope: its segment moves by 2000 ms
    // and lengths stay.
    OutputOf({"graph-probe", source, "resync", one, "5=00:00:07.000"});
    ExpectLines(Lines(one), Expected([](int t) { return t + 2000; }, [](int length) { return length; }));
}

TEST(Resync, ARowOutsideTheSubtitleIsRefused)
{
    // The 35 rows are numbered 0 to 34, so 35 is the first number that is out of range.
    const ProcessResult result =
        RunProcess({"graph-probe", Source(), "resync", ScratchPath("x.srt"), "35=00:00:01.000"});
    EXPECT_EQ(result.exitCode, 1);
}
