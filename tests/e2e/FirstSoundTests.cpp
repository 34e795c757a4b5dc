// Where a file's sound begins at the sound server, against where ffmpeg's decoding of it begins: the first sample that
// a listener hears is ffmpeg's first sample, from the start of the file or from a start position, with nothing of the
// sound's beginning lost. A start that the encoder's delay makes late is silence that the server does not tell from
// the silence before it: the lyric lines' timing (InStepTests.cpp) holds an MP3 song's sound to its clock.

#include "e2e/Player.h"
#include "support/Fixtures.h"
#include "support/ItunesTags.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>

using namespace std::chrono_literals;

namespace {

/// How far the first sample heard may lie from ffmpeg's: a millisecond.
constexpr int kLargestLag = NullSink::kRate / 1000;
/// A sample this loud, of 32767, is sound; the glide passes it within a sample of its start.
constexpr int kLoud = 200;

/// Three seconds of a tone whose pitch rises, at the sound server's rate, so that any stretch of it is found at one
/// place only.
QString Glide(const QString& name, const QString& codec)
{
    return FfmpegFixture(name, "-f lavfi -i \"aevalsrc='0.3*sin(2*PI*440*t*(1+t/4))':s=48000:d=3\" -c:a " + codec);
}

std::vector<int16_t> FfmpegDecoding(const QString& file)
{
    const QByteArray pcm = FfmpegOutput("-i " + Quoted(file) + " -ac 1 -ar 48000 -f s16le");
    std::vector<int16_t> samples(size_t(pcm.size()) / 2);
    std::memcpy(samples.data(), pcm.constData(), samples.size() * 2);
    return samples;
}

std::vector<int16_t> LeftOf(const std::vector<int16_t>& heard)
{
    std::vector<int16_t> left;
    for (size_t i = 0; i < heard.size(); i += NullSink::kChannels)
        left.push_back(heard[i]);
    return left;
}

size_t FirstLoud(const std::vector<int16_t>& samples, size_t from = 0)
{
    for (size_t i = from; i < samples.size(); ++i)
        if (std::abs(samples[i]) > kLoud)
            return i;
    return samples.size();
}

struct Match {
    /// Where ffmpeg's sample 0 falls in what was heard.
    ptrdiff_t offset = 0;
    /// How closely what was heard follows ffmpeg's sound there, at the best gain.
    double snr = -INFINITY;
};

/// Finds ffmpeg's sound from `from` on, for 50 ms, in what was heard near `near`.
Match FindInHeard(const std::vector<int16_t>& heard, const std::vector<int16_t>& theirs, size_t from, ptrdiff_t near)
{
    constexpr size_t kLength = NullSink::kRate / 20;
    constexpr ptrdiff_t kSearch = 4096;
    Match best;
    for (ptrdiff_t offset = near - kSearch; offset <= near + kSearch; ++offset) {
        if (offset + ptrdiff_t(from) < 0 || size_t(offset) + from + kLength > heard.size())
            continue;
        double cross = 0;
        double power = 0;
        double heardPower = 0;
        for (size_t i = from; i < from + kLength; ++i) {
            const double ours = heard[size_t(offset + ptrdiff_t(i))];
            cross += ours * theirs[i];
            power += double(theirs[i]) * theirs[i];
            heardPower += ours * ours;
        }
        // What is left of the heard sound once ffmpeg's, at the gain that fits best, is taken out of it.
        const double rest = std::max(heardPower - cross * cross / std::max(power, 1.0), 1e-9);
        if (const double snr = 10 * std::log10(heardPower / rest); snr > best.snr)
            best = {offset, snr};
    }
    return best;
}

/// Where in ffmpeg's sound the 50 ms heard from `from` on lie best, for a message.
size_t WhereInTheirs(const std::vector<int16_t>& heard, size_t from, const std::vector<int16_t>& theirs)
{
    constexpr size_t kLength = NullSink::kRate / 20;
    if (from + kLength > heard.size() || theirs.size() < kLength)
        return 0;
    size_t best = 0;
    double bestCross = -INFINITY;
    for (size_t at = 0; at + kLength <= theirs.size(); ++at) {
        double cross = 0;
        for (size_t i = 0; i < kLength; i += 4)
            cross += double(heard[from + i]) * theirs[at + i];
        if (cross > bestCross) {
            bestCross = cross;
            best = at;
        }
    }
    return best;
}

struct FirstSoundCase {
    const char* name;
    QString file;
    int startMs;
};

} // namespace

TEST(FirstSound, IsFfmpegsFirstSampleFromTheStartAndFromAStartPosition)
{
    const QString mp3 = Glide("lame glide.mp3", "libmp3lame");
    const QString mp4 = Glide("aac glide.mp4", "aac");
    const QString m4a = WithItunesDelay(Glide("aac glide.m4a", "aac -use_editlist 0"), 3 * NullSink::kRate);
    const FirstSoundCase cases[] = {
        {"MP3 with a LAME tag", mp3, 0},    {"MP3 with a LAME tag from 1 s", mp3, 1000},
        {"AAC under an edit list", mp4, 0}, {"AAC under an edit list from 1 s", mp4, 1000},
        {"AAC with iTunes' delay", m4a, 0},
    };
    for (const FirstSoundCase& test : cases) {
        const std::vector<int16_t> theirs = FfmpegDecoding(test.file);
        QStringList arguments{test.file};
        if (test.startMs > 0)
            arguments << "/start" << QString::number(test.startMs);
        PlayerProcess player(arguments);
        player.WaitForWindow();
        ASSERT_TRUE(WaitUntil([&] { return FirstLoud(LeftOf(player.Heard())) < player.Heard().size(); }, 20s))
            << test.name << ": nothing heard";
        std::this_thread::sleep_for(700ms);
        const std::vector<int16_t> heard = LeftOf(player.Heard());
        player.Close();

        // ffmpeg's first sound at or after the start position, and ours.
        const size_t wanted = FirstLoud(theirs, size_t(test.startMs) * NullSink::kRate / 1000);
        const size_t first = FirstLoud(heard);
        ASSERT_LT(wanted, theirs.size()) << test.name;
        // Placed by the sound a little after its start, so that the match does not rest on the first samples alone.
        const Match match =
            FindInHeard(heard, theirs, wanted + NullSink::kRate / 200, ptrdiff_t(first) - ptrdiff_t(wanted));
        EXPECT_GE(match.snr, 20) << test.name << ": ffmpeg's sound is not what was heard; the sound heard "
                                 << NullSink::kRate / 200 << " samples after its start is nearest ffmpeg's sample "
                                 << WhereInTheirs(heard, first + NullSink::kRate / 200, theirs) << ", not "
                                 << wanted + NullSink::kRate / 200;
        if (match.snr < 20)
            continue;
        const ptrdiff_t lag = ptrdiff_t(first) - match.offset - ptrdiff_t(wanted);
        EXPECT_LE(std::abs(lag), kLargestLag)
            << test.name << ": the first sample heard is ffmpeg's sample " << wanted + size_t(lag) << ", not " << wanted
            << " (" << lag * 1000.0 / NullSink::kRate << " ms)";
        RecordProperty(QString(test.name).replace(' ', '_').toStdString() + "_lag", int(lag));
    }
}
