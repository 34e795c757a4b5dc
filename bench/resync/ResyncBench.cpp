/*
 * Times the retiming of a generated 50,000-entry SubRip file, with ffmpeg rewriting the same file
 * as the peer. The source is written before the timed calls, so generating it counts for neither
 * side. ffmpeg is given no time shift, so its figure covers reading and writing alone.
 */
#include "subtitles/resync/SubtitleResync.h"
#include "support/Comparison.h"
#include "support/Fixtures.h"

#include <QFile>

namespace {

constexpr int kLines = 50'000;

QString WriteSubRip()
{
    const QString path = ScratchPath("resync-50000.srt");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write the subtitle");
    const auto time = [](int ms) {
        return QString::asprintf("%02d:%02d:%02d,%03d", ms / 3'600'000, ms / 60'000 % 60, ms / 1000 % 60, ms % 1000);
    };
    QByteArray text;
    // Entries start 2 s apart and last 1.5 s, so none overlap; the last starts at 99'998'000 ms,
    // written 27:46:38,000.
    for (int i = 0; i < kLines; ++i)
        text += QString("%1\n%2 --> %3\nLine %1 of the song, ünï 中文\nand its refrain\n\n")
                    .arg(i + 1)
                    .arg(time(i * 2000), time(i * 2000 + 1500))
                    .toUtf8();
    file.write(text);
    return path;
}

/// Loaded, two rows pinned, the preview computed, and saved, as the bar does for a user.
void ResyncAgainstFfmpeg(benchmark::State& state)
{
    const QString source = WriteSubRip();
    const QString ours = ScratchPath("resync-ours.srt");
    const QString theirs = ScratchPath("resync-ffmpeg.srt");
    CompareWithPeer(state, 2, CpuTimeOfCall([&] {
                        CSimpleTextSubtitle subtitle;
                        // A partial load would time less work than the peer does, so it ends the
                        // run.
                        if (!subtitle.Open(source) || std::ssize(subtitle.entries) != kLines)
                            throw std::runtime_error("the subtitle did not load");
                        CSubtitleResync resync;
                        resync.LoadText(subtitle, 25);
                        // The pins shift by different amounts, 200'000 to 200'500 ms and
                        // 99'800'000 to 99'801'500 ms, so no single offset fits both.
                        resync.ModStart(100, 100 * 2000 + 500, false);
                        resync.ModStart(kLines - 100, (kLines - 100) * 2000 + 1500, false);
                        resync.UpdatePreview();
                        if (!resync.SaveTo(ours))
                            throw std::runtime_error("the subtitle was not saved");
                    }),
                    CpuTimeOfCommand({"ffmpeg", "-v", "error", "-y", "-i", source, theirs}));
}

} // namespace

BENCHMARK(ResyncAgainstFfmpeg)->Iterations(3);
