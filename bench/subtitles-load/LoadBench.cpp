/*
 * Times the loading of large subtitle files, to see whether the cost stays near proportional to
 * the number of entries and how it compares with ffmpeg reading the same file. The files are
 * generated with shuffled times, so a loader that sorts or inserts by time has real work to do.
 */
#include "subtitles/text/SimpleTextSubtitle.h"
#include "support/Comparison.h"
#include "support/Fixtures.h"

namespace {

/// A file of overlapping entries that are not in the order of their times.
QString WriteSubtitle(int count, SubtitleFormatId format)
{
    constexpr int64_t kStride = 7919;
    CSimpleTextSubtitle subtitle;
    subtitle.CreateDefaultStyle(kDefaultCharSet);
    for (int i = 0; i < count; ++i) {
        // The stride shares no factor with 5,000 or 50,000, so each start second occurs once: of
        // 5,000 entries the first three start at 0, 2919 and 838 s. An entry lasts 2.5 s and so
        // overlaps its neighbours in time.
        const int start = int(i * kStride % count) * 1000;
        subtitle.Append(
            {QString("Line %1 of the song,\n{\\i1}and its refrain{\\i0}").arg(i), true, start, start + 2500});
    }
    const QString path = ScratchPath(QString("%1.").arg(count)).append(kSubtitleExtensions[size_t(format)]);
    subtitle.SaveAs(path, format, 25, TextEncoding::Utf8);
    return path;
}

Measure LoadTime(int count, SubtitleFormatId format)
{
    // The capture writes the file when the measure is made, which keeps the writing out of the
    // timed job.
    return CpuTimeOfCall([count, path = WriteSubtitle(count, format)] {
        CSimpleTextSubtitle subtitle;
        if (!subtitle.Open(path) || std::ssize(subtitle.entries) != count)
            throw std::runtime_error("The subtitle did not load");
    });
}

/// The peer is our own time for a tenth of the entries.
void TenTimesTheEntries(benchmark::State& state, SubtitleFormatId format)
{
    // Strictly proportional loading would give a ratio of 10; the target of 15 leaves room for
    // sorting.
    CompareWithPeer(state, 15, LoadTime(50'000, format), LoadTime(5'000, format));
}

void AgainstFfmpeg(benchmark::State& state, SubtitleFormatId format)
{
    const QString path = WriteSubtitle(50'000, format);
    CompareWithPeer(
        state, 1, LoadTime(50'000, format),
        CpuTimeOfCommand({"ffmpeg", "-v", "error", "-i", path, "-map", "0", "-c", "copy", "-f", "null", "-"}));
}

} // namespace

BENCHMARK_CAPTURE(TenTimesTheEntries, SubRip, SubtitleFormatId::Srt)->Iterations(7);
BENCHMARK_CAPTURE(TenTimesTheEntries, Ass, SubtitleFormatId::Ass)->Iterations(7);
BENCHMARK_CAPTURE(AgainstFfmpeg, SubRip, SubtitleFormatId::Srt)->Iterations(3);
