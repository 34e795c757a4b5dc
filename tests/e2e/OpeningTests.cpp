/*
 * Drives the real player process with media files and judges it from outside: by pictures of its
 * window, the sound it sends out, its title, its status texts and its exit code. A test first
 * makes its input with ffmpeg, mkvmerge or plain file writes, then starts a PlayerProcess on it
 * and waits for the window before measuring. Picture checks go from a window image either to the
 * nearest frame of ffmpeg's own decode or to the share of one flat colour in a region. Playback is
 * not instant, so most checks poll with WaitUntil or WaitForPicture instead of looking once. Files
 * and settings that the player reads at its start must be written and closed before the process is
 * made.
 */
#include "e2e/Languages.h"
#include "e2e/Player.h"
#include "platform/base/Paths.h"
#include "support/Archives.h"
#include "support/DiscFixtures.h"
#include "support/DtsStreams.h"
#include "support/Fixtures.h"
#include "support/Ports.h"
#include "support/Process.h"
#include "support/Sound.h"
#include "support/SwfListing.h"
#include "support/TracedWidgets.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <numeric>
#include <set>
#include <thread>

#include <gtest/gtest.h>

namespace {

// ffmpeg's sine has an amplitude of 1/8, which is 2896 as the root mean square of 16-bit samples.
constexpr double kToneLoudness = 1000;
constexpr QRgb kWhite = qRgb(255, 255, 255);

// Chooses who makes the film. For Ffmpeg the row's encoding is used; the two DTS-HD sources go
// through HighDefinitionDtsFilm, which ignores the encoding, so their rows leave it empty.
enum class Source { Ffmpeg, HighDefinitionDtsInMatroska, HighDefinitionDtsInTransportStream };

// One row of the format table. The trailing members have defaults and are filled by position, so a
// row that sets the source must also spell out both flags before it.
struct OpenCase {
    // Becomes the last part of the test's name, for which GoogleTest takes letters, digits and
    // underscores and wants no duplicates. Rows may share a file name such as film.mkv, but not
    // this.
    const char* name;
    // The extension lets ffmpeg choose the container where the encoding has no -f. The window's
    // title is also expected to start with this name.
    const char* file;
    const char* encoding; ///< What follows the pattern and the tone in ffmpeg's arguments.
    // False for the rows encoded with -an; the test then skips the tone, which would never be
    // heard.
    bool hasSound = true;
    bool hasPicture = true;
    Source source = Source::Ffmpeg;
};

// Some arguments are there because the format demands them: FLV takes MP3 at 44100 Hz but not at
// the tone's 48000, "-strict -2" unlocks encoders that ffmpeg calls experimental, such as dca and
// truehd, and "-f mpeg2video" writes a bare stream whatever the extension suggests.
const OpenCase kCases[] = {
    {"Mp4", "film.mp4", "-c:v libx264 -pix_fmt yuv420p -c:a aac"},
    {"Avi", "film.avi", "-c:v mpeg4 -q:v 3 -c:a libmp3lame"},
    {"Flv", "film.flv", "-c:v flv1 -q:v 3 -c:a libmp3lame -ar 44100"},
    {"Wmv", "film.wmv", "-c:v wmv2 -q:v 3 -c:a wmav2"},
    {"Mp3", "song.mp3", "-vn -c:a libmp3lame", true, false},
    {"MonoMp2", "song.mp2", "-vn -ac 1 -c:a mp2 -b:a 384k", true, false},
    // Matroska and transport streams, with the codecs that only the stock decoders know and those of our own.
    {"HevcOpusMkv", "film.mkv", "-c:v libx265 -x265-params log-level=error -pix_fmt yuv420p -c:a libopus"},
    {"Vp9Eac3Mkv", "film.mkv", "-c:v libvpx-vp9 -deadline realtime -c:a eac3"},
    {"Av1FlacMkv", "film.mkv", "-c:v libaom-av1 -cpu-used 8 -c:a flac"},
    {"AvcAlacMkv", "film.mkv", "-c:v libx264 -pix_fmt yuv420p -c:a alac"},
    {"Vp8VorbisMkv", "film.mkv", "-c:v libvpx -deadline realtime -b:v 1M -c:a libvorbis"},
    {"Mpeg2DtsMkv", "film.mkv", "-c:v mpeg2video -q:v 3 -c:a dca -strict -2"},
    {"Mpeg4TrueHdMkv", "film.mkv", "-c:v mpeg4 -q:v 3 -c:a truehd -strict -2"},
    {"AvcAc3Mkv", "film.mkv", "-c:v libx264 -pix_fmt yuv420p -c:a ac3"},
    {"AvcMp3Mkv", "film.mkv", "-c:v libx264 -pix_fmt yuv420p -c:a libmp3lame"},
    {"AvcPcmMkv", "film.mkv", "-c:v libx264 -pix_fmt yuv420p -c:a pcm_s16le"},
    {"AvcDtsHdMkv", "film.mkv", "", true, true, Source::HighDefinitionDtsInMatroska},
    {"HevcEac3Ts", "film.ts", "-c:v libx265 -x265-params log-level=error -pix_fmt yuv420p -c:a eac3"},
    {"AvcOpusTs", "film.ts", "-c:v libx264 -pix_fmt yuv420p -c:a libopus"},
    {"AvcAacTs", "film.ts", "-c:v libx264 -pix_fmt yuv420p -c:a aac"},
    {"AvcLatmAacTs", "film.ts", "-c:v libx264 -pix_fmt yuv420p -c:a aac -mpegts_flags latm"},
    {"AvcAc3Ts", "film.ts", "-c:v libx264 -pix_fmt yuv420p -c:a ac3"},
    {"AvcTrueHdTs", "film.ts", "-c:v libx264 -pix_fmt yuv420p -c:a truehd -strict -2"},
    {"Mpeg2DtsTs", "film.ts", "-c:v mpeg2video -q:v 3 -c:a dca -strict -2"},
    {"Mpeg2Mp2Ts", "film.ts", "-c:v mpeg2video -q:v 3 -c:a mp2"},
    {"Mpeg4AacTs", "film.ts", "-c:v mpeg4 -q:v 3 -c:a aac"},
    {"AvcDtsHdTs", "film.ts", "", true, true, Source::HighDefinitionDtsInTransportStream},
    {"Mpeg1Elementary", "film.m1v", "-c:v mpeg1video -an", false},
    {"Mpeg2Elementary", "film.mpv", "-c:v mpeg2video -an -f mpeg2video", false},
    {"Mpeg2ElementaryM2v", "film.m2v", "-c:v mpeg2video -an -f mpeg2video", false},
    {"Mpeg2ElementaryMpv2", "film.mpv2", "-c:v mpeg2video -an -f mpeg2video", false},
    {"Mpeg2ElementaryMp2v", "film.mp2v", "-c:v mpeg2video -an -f mpeg2video", false},
    // Formats of our own sources and decoders.
    {"RoQ", "film.roq", "-c:v roqvideo -c:a roq_dpcm -ar 22050 -r 30"},
    {"Ac3", "song.ac3", "-vn -c:a ac3", true, false},
    {"Eac3", "song.eac3", "-vn -c:a eac3", true, false},
    {"Dts", "song.dts", "-vn -c:a dca -strict -2", true, false},
};

// Both generators run without end, so "-t 10", which stands after the inputs and thus limits the
// output, is what ends the file. At 25 frames a second that gives 250 frames.
constexpr const char* kPatternAndTone = "-f lavfi -i testsrc2=s=320x240:r=25 -f lavfi -i sine=f=440:r=48000 -t 10";

/// A DTS-HD Master Audio stream with ffmpeg's core, beside a picture, as mkvmerge or ffmpeg carries them.
QString HighDefinitionDtsFilm(const OpenCase& test)
{
    // The core has six channels and is made apart from the picture, because HighDefinitionDts
    // works on a bare DTS file.
    const QString core = FfmpegFixture("core.dts", "-f lavfi -i sine=f=440:r=48000 -t 10 -ac 6 -c:a dca -strict -2");
    const QString picture =
        FfmpegFixture("picture.mkv", "-f lavfi -i testsrc2=s=320x240:r=25 -t 10 -c:v libx264 -pix_fmt yuv420p");
    const QString sound = HighDefinitionDts(core);
    const QString film = ScratchPath(test.file);
    // Both ways copy the sound without encoding it again, which would lose the high definition
    // part. For the transport stream "-f dts" tells ffmpeg how to read the bare sound file, and
    // the two -map options take the picture from the first input and the sound from the second.
    const ProcessResult made = test.source == Source::HighDefinitionDtsInMatroska
                                   ? RunProcess({"mkvmerge", "-q", "-o", film, picture, sound})
                                   : RunProcess({"ffmpeg", "-v", "error", "-y", "-i", picture, "-f", "dts", "-i", sound,
                                                 "-map", "0", "-map", "1", "-c", "copy", film});
    // mkvmerge ends with 1 even for mere warnings, so these stop the test too. GoogleTest reports
    // the exception as a failure of the test that asked for the film.
    if (made.exitCode != 0)
        throw std::runtime_error("The DTS-HD film cannot be made: " + made.errors.toStdString());
    return film;
}

/// Ten seconds of ffmpeg's moving test pattern at 320x240, with a tone of 440 Hz.
QString Film(const OpenCase& test)
{
    // The DTS-HD rows have no encoding to hand to ffmpeg, so they must leave before the line
    // below.
    if (test.source != Source::Ffmpeg)
        return HighDefinitionDtsFilm(test);
    return FfmpegFixture(test.file, QString("%1 %2").arg(kPatternAndTone, test.encoding));
}

/// ffmpeg's decode of every frame of a film's first picture stream, each scaled down to this size.
constexpr QSize kJudgedSize{80, 60};

// The index in the result is the frame's number in decoding order, which ShowsFramesOf uses to
// tell one frame from another.
std::vector<QImage> DecodedFrames(const QString& film)
{
    // ffmpeg stretches every frame to 80x60 whatever its shape, and ShownFrame stretches the
    // window's picture in the same way, so the two can be compared pixel by pixel.
    const QByteArray raw = FfmpegOutput(QString("-v error -i %1 -map 0:v:0 -vf scale=%2:%3 -pix_fmt rgb24 -f rawvideo")
                                            .arg(Quoted(film))
                                            .arg(kJudgedSize.width())
                                            .arg(kJudgedSize.height()));
    // Raw rgb24 has no headers or padding: 80 * 60 * 3 = 14400 bytes a frame, so a film of 250
    // frames gives 3,600,000 bytes.
    const qsizetype frameBytes = qsizetype(kJudgedSize.width()) * kJudgedSize.height() * 3;
    std::vector<QImage> frames;
    // An incomplete frame at the end is left out, and empty output gives no frames. The QImage
    // made here merely points into raw, which dies on return, so copy() must give each frame
    // memory of its own.
    for (qsizetype at = 0; at + frameBytes <= raw.size(); at += frameBytes)
        frames.push_back(QImage(reinterpret_cast<const uchar*>(raw.constData() + at), kJudgedSize.width(),
                                kJudgedSize.height(), kJudgedSize.width() * 3, QImage::Format_RGB888)
                             .copy());
    return frames;
}

/// Where the picture stands in the window: the rows and columns of the picture pane that are mostly bright, as the
/// pattern is and the black bars beside it are not.
QRect PictureIn(const QImage& window)
{
    // A window of 1200x800 gives a pane 800 wide and 600 high that starts at row 80. This keeps
    // the playlist on the right and the strips at the top and bottom out of the search.
    const QRect pane(0, window.height() / 10, window.width() * 2 / 3, window.height() * 3 / 4);
    const auto bright = [&](int x, int y) {
        const QRgb pixel = window.pixel(x, y);
        return std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)}) > 64;
    };
    // The first pass finds the rows and the second the columns within them. Uniting QRects yields
    // a bounding box, so a dark row between two bright ones still belongs to the picture.
    QRect found;
    for (int y = pane.top(); y <= pane.bottom(); ++y) {
        int lit = 0;
        for (int x = pane.left(); x <= pane.right(); ++x)
            lit += bright(x, y);
        // A third of the pane's width is enough, since a narrow picture between side bars does not
        // fill the pane. In a pane of 800 a row needs 267 bright pixels.
        if (lit * 3 > pane.width())
            found |= QRect(pane.left(), y, 1, 1);
    }
    // If no row was bright, found is a null rectangle: the inner loop does not run, no column
    // passes 0 > 0, and the result is null too. ShownFrame then reports no match.
    QRect columns;
    for (int x = pane.left(); x <= pane.right(); ++x) {
        int lit = 0;
        for (int y = found.top(); y <= found.bottom(); ++y)
            lit += bright(x, y);
        // Columns are counted over the found rows alone, so black bars above and below the picture
        // do not weigh against them. More than half must be bright here.
        if (lit * 2 > found.height())
            columns |= QRect(x, found.top(), 1, found.height());
    }
    return columns;
}

// The default stands for no match: 255 is the greatest mean difference a channel can have, far
// above kMostDifference, so frame 0 is not counted by mistake.
struct Match {
    size_t frame = 0;
    double difference = 255;
};

/// The frame of ffmpeg's decode that the window shows, and how near it is: the mean difference of a channel, over the
/// nine tenths of the pixels that come nearest, so that a note shown over the picture for a moment does not count.
Match ShownFrame(const QImage& window, const std::vector<QImage>& frames)
{
    const QRect picture = PictureIn(window);
    // A picture smaller than the judged size would have to be enlarged, and a null rectangle from
    // PictureIn ends here as well.
    if (picture.width() < kJudgedSize.width() || picture.height() < kJudgedSize.height())
        return {};
    const QImage shown = window.copy(picture)
                             .scaled(kJudgedSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_RGB888);
    // One entry a pixel, holding the sum of its three channel differences: 4800 entries, of which
    // 4320 are kept.
    std::vector<int> apart(size_t(kJudgedSize.width()) * size_t(kJudgedSize.height()));
    const size_t kept = apart.size() * 9 / 10;
    Match best;
    for (size_t i = 0; i < frames.size(); ++i) {
        auto pixel = apart.begin();
        for (int y = 0; y < kJudgedSize.height(); ++y) {
            const uchar* ours = shown.constScanLine(y);
            const uchar* theirs = frames[i].constScanLine(y);
            for (int x = 0; x < kJudgedSize.width() * 3; x += 3)
                *pixel++ = std::abs(ours[x] - theirs[x]) + std::abs(ours[x + 1] - theirs[x + 1]) +
                           std::abs(ours[x + 2] - theirs[x + 2]);
        }
        // A full sort is not needed: nth_element puts the 4320 smallest entries in front in some
        // order, and the tenth that differs most falls behind them. The shuffled order does no
        // harm, because the next frame fills the vector anew.
        std::ranges::nth_element(apart, apart.begin() + ptrdiff_t(kept));
        const int64_t sum = std::accumulate(apart.begin(), apart.begin() + ptrdiff_t(kept), int64_t(0));
        // Each entry sums three channels, hence the 3. A sum of 64800 over 4320 pixels gives 64800
        // / 12960 = 5, which passes a limit of 6.5.
        const double difference = double(sum) / double(kept * 3);
        // The strict comparison keeps the earliest of equally near frames, so a still scene maps
        // to one frame number.
        if (difference < best.difference)
            best = {i, difference};
    }
    return best;
}

/// How near the picture on the screen, scaled up and down again, comes to ffmpeg's frame: about 5 where it is that
/// frame, 7.5 where a fortieth of its width is cut off, and over 100 where red and blue change places.
constexpr double kMostDifference = 6.5;

/// Whether the window comes to show `count` frames of the film, each as ffmpeg decodes it.
testing::AssertionResult ShowsFramesOf(const PlayerProcess& player, const QString& film, size_t count)
{
    const std::vector<QImage> frames = DecodedFrames(film);
    // Without this a failed or short decode would only show as a timeout, with a message that
    // blames the window.
    if (frames.size() < count)
        return testing::AssertionFailure() << "ffmpeg decodes " << frames.size() << " frames";
    // A set, so that a window frozen on one frame counts once however often it is polled. Asking
    // for two frames therefore proves that the picture moves.
    std::set<size_t> matched;
    Match last;
    if (WaitUntil([&] {
            // Kept outside the lambda so that the failure message can tell how near the last look
            // came.
            last = ShownFrame(player.WindowPicture(), frames);
            if (last.difference < kMostDifference)
                matched.insert(last.frame);
            return matched.size() >= count;
        })) {
        testing::Test::RecordProperty("FrameDifference", QString::number(last.difference, 'f', 1).toStdString());
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "the window showed " << matched.size() << " of ffmpeg's frames; the nearest "
                                       << "now, " << last.frame << ", differs by " << last.difference;
}

/// The amplitude of the 440 Hz tone in the last 400 ms heard, full scale 1; and the share of the sound that is not it.
std::pair<double, double> ToneHeard(const PlayerProcess& player)
{
    const std::vector<int16_t> heard = player.Heard();
    // Samples of all channels are interleaved, so 400 ms are the rate times the channels times
    // 0.4. Multiplying before dividing keeps the integer result exact.
    const size_t samples = size_t(NullSink::kRate) * NullSink::kChannels * 400 / 1000;
    // Until enough sound has come, the answer is the worst one, no tone and nothing but other
    // sound, so a caller that polls goes on waiting.
    if (heard.size() < samples)
        return {0, 1};
    const ByteSpan last(reinterpret_cast<const uint8_t*>(heard.data() + heard.size() - samples),
                        samples * sizeof(int16_t));
    const double amplitude = LeftAmplitudeAt(440, last, NullSink::kRate);
    // Brought to full scale 1 so that it can be set against the amplitude.
    const double loudness = player.LoudnessOfLast(400) / INT16_MAX;
    // A sine's root mean square is its amplitude over the square root of 2: 0.125 gives 0.088.
    const double tone = amplitude / std::sqrt(2.0);
    // Powers add where loudnesses do not, hence the squares. With a tone of 0.088 in a total of
    // 0.1 the share of other sound is 1 - 0.0078 / 0.01 = 0.22. The maximum with 0 absorbs small
    // errors of measurement, and silence counts as wholly not the tone, which also avoids a
    // division by zero.
    return {amplitude, loudness > 0 ? std::max(0.0, 1 - tone * tone / (loudness * loudness)) : 1};
}

// The picture takes the left of the window; the right bar with the playlist takes about a third on the right.
QRect MiddleOf(const QImage& picture)
{
    // In a window of 1200x800 this is 600x266 at (150, 200), inside the picture and above the
    // place where subtitles are drawn.
    return {picture.width() / 8, picture.height() / 4, picture.width() / 2, picture.height() / 3};
}

QRect LowerPartOf(const QImage& picture)
{
    // For 1200x800 this is 600x266 at (0, 533). It starts below MiddleOf's region, so subtitle
    // text cannot spoil the check of the film's colour.
    return {0, picture.height() * 2 / 3, picture.width() / 2, picture.height() / 3};
}

bool MiddleShows(const QImage& picture, QRgb colour)
{
    // Suits films of one flat colour. The tenth left over allows for something small drawn over
    // the picture.
    return ShareNear(picture, MiddleOf(picture), colour) > 0.9;
}

bool ShowsText(const QImage& picture)
{
    // Letters cover little of the region: of 600x266 pixels, 320 white ones are enough. The film
    // under the text must not be white itself.
    return ShareNear(picture, LowerPartOf(picture), kWhite, 30) > 0.002;
}

/// Whether the process has mapped the graphics driver, which a frame that needs the render device loads.
bool HasTheGraphicsDriver(pid_t program)
{
    // The process must still be running, since its entry in /proc goes away with it.
    QFile maps(QString("/proc/%1/maps").arg(program));
    // Throws instead of answering false, because the caller expects false and would pass without
    // having looked.
    if (!maps.open(QIODevice::ReadOnly))
        throw std::runtime_error("The program's maps cannot be read");
    const QByteArray mapped = maps.readAll();
    return mapped.contains("_dri.so") || mapped.contains("libLLVM");
}

// An empty fixture: its use is to carry an OpenCase, so that each row of the table runs and fails
// as a test of its own.
class Opening : public testing::TestWithParam<OpenCase> {};

} // namespace

TEST_P(Opening, ShowsThePictureAndPlaysTheSound)
{
    const OpenCase& test = GetParam();
    const QString film = Film(test);
    if (test.source != Source::Ffmpeg) {
        // Makes sure that the film carries the high definition stream. With the DTS core alone the
        // test could pass without ever trying what the row is for.
        const QString told = QString::fromUtf8(RunProcess({"mkvmerge", "-i", film}).output);
        ASSERT_TRUE(told.contains("DTS-HD Master Audio")) << told.toStdString();
    }
    PlayerProcess player({film});
    player.WaitForWindow();
    if (test.hasPicture) {
        // Two frames of the moving pattern.
        EXPECT_TRUE(ShowsFramesOf(player, film, 2));
    }
    if (test.hasSound) {
        // Declared outside the wait so that the message below can print the last measurement.
        std::pair<double, double> tone;
        EXPECT_TRUE(WaitUntil(
            [&] {
                tone = ToneHeard(player);
                // The sine's amplitude is 0.125, so 0.06 asks for about half of it. The second
                // limit lets at most a tenth of the sound's power be anything else, so noise or a
                // badly decoded tone fails even when it is loud.
                return tone.first > 0.06 && tone.second < 0.1;
            },
            std::chrono::seconds(15)))
            << "the tone's amplitude is " << tone.first << ", and " << tone.second << " of the sound is not the tone";
    }
    EXPECT_TRUE(player.WindowTitle().startsWith(test.file)) << player.WindowTitle().toStdString();
    EXPECT_EQ(player.Close().exitCode, 0);
}

// The lambda turns each row's name into the test's suffix, as in
// Formats/Opening.ShowsThePictureAndPlaysTheSound/Mp4.
INSTANTIATE_TEST_SUITE_P(Formats, Opening, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<OpenCase>& info) { return std::string(info.param.name); });

TEST(OpeningFiles, DrawsTheSubtitlesOfAMatroskaFile)
{
    // The script's resolution equals the film's, so a font size of 32 is 32 film pixels. Alignment
    // 2 sets the line at the bottom centre, where ShowsText looks, and it lasts the whole film, so
    // the moment of the look does not matter.
    const QString film = Fixture("karaoke.mkv", R"(
cat > lines.ass <<'END'
[Script Info]
ScriptType: v4.00+
PlayResX: 320
PlayResY: 240

[V4+ Styles]
Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding
Style: Default,Liberation Sans,32,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,1,0,0,0,100,100,0,0,1,1,0,2,10,10,10,1

[Events]
Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text
Dialogue: 0,0:00:00.00,0:00:10.00,Default,,0,0,0,,HELLO KARAOKE
END
ffmpeg -v error -f lavfi -i color=c=0x2040a0:s=320x240:r=25 -f lavfi -i sine=f=440 -i lines.ass -t 10 \
    -map 0 -map 1 -map 2 -c:v libx264 -pix_fmt yuv420p -c:a aac -c:s ass "$OUT"
)");
    PlayerProcess player({film});
    player.WaitForWindow();
    // Both conditions are judged on one and the same picture: the film must show in its colour
    // while the text is drawn over it.
    EXPECT_TRUE(player.WaitForPicture(
        [](const QImage& picture) { return MiddleShows(picture, qRgb(0x20, 0x40, 0xa0)) && ShowsText(picture); }));
    // The sine's loudness is 2896, so the limit of 1000 leaves room for a lower volume but not for
    // silence.
    EXPECT_TRUE(WaitUntil([&] { return player.LoudnessOfLast(400) > kToneLoudness; }, std::chrono::seconds(15)));
}

TEST(OpeningFiles, DrawsTheTextTrackOfAnMp4FileThatFfmpegWrote)
{
    const QString film = Fixture("text track.mp4", R"(
printf '1\n00:00:00,000 --> 00:00:30,000\nHELLO MP4 TEXT\n' > lines.srt
ffmpeg -v error -f lavfi -i color=c=0x2040a0:s=320x240:r=25 -f lavfi -i sine=f=440 -i lines.srt -t 30 \
    -map 0 -map 1 -map 2 -c:v libx264 -pix_fmt yuv420p -c:a aac -c:s mov_text "$OUT"
rm lines.srt
)");
    // As ffprobe reads it: a text track, which ffmpeg gives the handler "sbtl", as Apple's tools do.
    EXPECT_EQ(RunProcess({"ffprobe", "-v", "error", "-select_streams", "s", "-show_entries", "stream=codec_name", "-of",
                          "csv=p=0", film})
                  .output.trimmed(),
              "mov_text");
    QFile file(film);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const qsizetype handler = bytes.indexOf("sbtl");
    // In an hdlr box the handler type stands 12 bytes after the box's own type, behind version and
    // flags and one more field of four bytes each. With "sbtl" at 1012, "hdlr" must be at 1000.
    // The check also catches -1 for not found and keeps the position below from turning negative.
    ASSERT_GE(handler, 12) << "the fixture has no sbtl handler";
    EXPECT_EQ(bytes.mid(handler - 12, 4), "hdlr");

    // The track's 18-pixel text is drawn on the 320 x 240 film and grows with it, soft at its edges.
    const auto showsLightText = [](const QImage& picture) {
        // The film's lower third, away from the window's own light texts.
        QRect film;
        // Every fourth pixel is enough to find the box around the film's colour. Leaving out the
        // right third keeps the playlist away.
        for (int y = 0; y < picture.height(); y += 4)
            for (int x = 0; x < picture.width() * 2 / 3; x += 4)
                if (IsNear(picture.pixel(x, y), qRgb(0x20, 0x40, 0xa0), 12))
                    film |= QRect(x, y, 1, 1);
        // The coarse search can miss the edges by a few pixels, so a margin of 4 keeps the count
        // inside the film. If no film colour was found, the rectangle is empty, nothing is counted
        // and the answer is false.
        const QRect lower = film.adjusted(4, film.height() * 2 / 3, -4, -4);
        int light = 0;
        for (int y = lower.top(); y <= lower.bottom(); ++y)
            for (int x = lower.left(); x <= lower.right(); ++x)
                light += std::min({qRed(picture.pixel(x, y)), qGreen(picture.pixel(x, y)),
                                   qBlue(picture.pixel(x, y))}) > 185;
        return light > 60;
    };
    PlayerProcess player({film});
    player.WaitForWindow();
    // The film shows whole under its text: no background of the track's covers it.
    EXPECT_TRUE(player.WaitForPicture([&](const QImage& picture) {
        // The middle keeps the film's colour only if nothing is drawn over it, and the text must
        // stand in that same picture.
        return MiddleShows(picture, qRgb(0x20, 0x40, 0xa0)) && showsLightText(picture);
    })) << "the film with its text under it does not show";
    EXPECT_EQ(player.Close().exitCode, 0);
}

TEST(OpeningFiles, DrawsTheSubtitleFileBesideAnMpegFileWhosePathIsAwkward)
{
    // The folder has spaces, a colon and Chinese characters, and the film's extension is in
    // capitals, so each step from the command line to the search for the subtitle has to cope with
    // them.
    const QString folder = ScratchPath("My Songs: 卡拉OK");
    QDir().mkpath(folder);
    const QString film = folder + "/Green Hills 青山.MPG";
    // Encoded under a plain name and then copied, so ffmpeg itself never has to deal with the
    // awkward path.
    QFile::copy(FfmpegFixture("green.mpg", "-f lavfi -i color=c=0x20a040:s=720x576:r=25 -f lavfi -i sine=f=440 -t 10 "
                                           "-c:v mpeg2video -q:v 4 -c:a libmp3lame -f mpeg"),
                film);
    // Shares the film's name up to the extension, which is what ties it to the film; the player is
    // given the film alone.
    QFile lines(folder + "/Green Hills 青山.srt");
    ASSERT_TRUE(lines.open(QIODevice::WriteOnly));
    lines.write("1\r\n00:00:00,000 --> 00:00:09,500\r\nSRT LINE\r\n");
    // Writes out what is still buffered; the player must find the whole file when it starts.
    lines.close();

    PlayerProcess player({film});
    player.WaitForWindow();
    EXPECT_TRUE(player.WaitForPicture(
        [](const QImage& picture) { return MiddleShows(picture, qRgb(0x20, 0xa0, 0x40)) && ShowsText(picture); }));
    EXPECT_TRUE(WaitUntil([&] { return player.LoudnessOfLast(400) > kToneLoudness; }, std::chrono::seconds(15)));
    EXPECT_TRUE(player.WindowTitle().startsWith("Green Hills 青山.MPG")) << player.WindowTitle().toStdString();
}

TEST(OpeningFiles, DrawsTheVobSubIndexBesideTheFilmWithItsSubFromTheArchiveBesideIt)
{
    const QString folder = ScratchPath("index beside");
    // Clears what an earlier run left, so that no loose night.sub can lie beside the index and
    // stand in for the one in the archive.
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const QString film = folder + "/night.mpg";
    QFile::copy(FfmpegFixture("green.mpg", "-f lavfi -i color=c=0x20a040:s=720x576:r=25 -f lavfi -i sine=f=440 -t 10 "
                                           "-c:v mpeg2video -q:v 4 -c:a libmp3lame -f mpeg"),
                film);
    // A box over the foot of the picture, white in every colour of the palette that the index is given, its .sub
    // only inside the .rar.
    const QString index = VobSubBox("foot captions.idx", QRect(QPoint(100, 460), QPoint(300, 520)), "white", 60);
    QFile source(index);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    QFile paletted(folder + "/night.idx");
    ASSERT_TRUE(paletted.open(QIODevice::WriteOnly));
    // A VobSub palette has 16 entries: 15 times "ffffff, " and a last one without the comma. With
    // all of them white, the box is white whichever entry its pixels refer to, and ShowsText can
    // see it.
    paletted.write(source.readAll().replace(
        "size: 720x576\n", "size: 720x576\npalette: " + QByteArray("ffffff, ").repeated(15) + "ffffff\n"));
    paletted.close();
    // Works on a copy, because QString::replace changes the string it is called on.
    QFile sub(QString(index).replace(".idx", ".sub"));
    ASSERT_TRUE(sub.open(QIODevice::ReadOnly));
    QFile archive(folder + "/night.rar");
    ASSERT_TRUE(archive.open(QIODevice::WriteOnly));
    // The entry is named after the index beside the film, night.idx, and not after the file from
    // which its bytes come.
    archive.write(StoredRar("night.sub", sub.readAll()));
    archive.close();

    PlayerProcess player({film});
    player.WaitForWindow();
    EXPECT_TRUE(player.WaitForPicture([](const QImage& picture) {
        return MiddleShows(picture, qRgb(0x20, 0xa0, 0x40)) && ShowsText(picture);
    })) << "the box of the index beside the film does not show";
}

/// The light ink of the subtitle in the film's lower third, as the window shows it once the line has come.
QImage SubtitleInk(const QString& film)
{
    PlayerProcess player({film});
    player.WaitForWindow();
    // A null image says that the line never came. The caller checks for it before comparing, so
    // this is not mistaken for a difference in the letters.
    if (!player.WaitForPicture(
            [](const QImage& picture) { return MiddleShows(picture, qRgb(0x20, 0xa0, 0x40)) && ShowsText(picture); }))
        return {};
    const QImage picture = player.WindowPicture();
    // The film's box is found by its green at every second pixel, and the ink is cut out relative
    // to it, so that the crops of two runs can be laid over each other.
    QRect shown;
    for (int y = 0; y < picture.height(); y += 2)
        for (int x = 0; x < picture.width() * 2 / 3; x += 2)
            if (IsNear(picture.pixel(x, y), qRgb(0x20, 0xa0, 0x40), 12))
                shown |= QRect(x, y, 1, 1);
    const QRect lower = shown.adjusted(0, shown.height() * 2 / 3, 0, 0);
    QImage ink(lower.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < lower.height(); ++y)
        for (int x = 0; x < lower.width(); ++x) {
            const QRgb pixel = picture.pixel(lower.left() + x, lower.top() + y);
            // Reduces each pixel to ink or no ink, so that slight shades at the letters' edges
            // weigh little. The film's green has 0x20 as its smallest channel and becomes 0.
            ink.scanLine(y)[x] = std::min({qRed(pixel), qGreen(pixel), qBlue(pixel)}) > 185 ? 255 : 0;
        }
    player.Close();
    return ink;
}

/// The share of the ink of either picture that the other lacks.
double InkApart(const QImage& a, const QImage& b)
{
    // Crops of different sizes cannot be laid over each other and count as wholly different.
    if (a.size() != b.size())
        return 1;
    int either = 0, apart = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            // A pixel inked in one picture alone adds to both counts, one inked in both to the
            // first only. With 1000 inked pixels, 80 of them on one side only, the result is 0.08.
            const bool inA = a.constScanLine(y)[x] != 0, inB = b.constScanLine(y)[x] != 0;
            either += inA || inB;
            apart += inA != inB;
        }
    // Two pictures without ink count as different, so blank pictures cannot pass for the same
    // text.
    return either ? double(apart) / either : 1;
}

TEST(OpeningFiles, AChineseSubtitleWithoutAMarkReadsAsItsUnicodeTwinUnderTheEnglishInterface)
{
    ForgetStoredState();
    // iconv writes the line in each code page, and the twin in UTF-8 with its mark; what a reading by the English
    // interface's code page makes of the same bytes is written by iconv too, to show that the judge tells them apart.
    struct CodePageCase {
        const char* name;
        const char* codePage;
        const char* line;
    };
    const CodePageCase cases[] = {
        {"GBK", "GBK", "我的第一首歌在今晚的灯光下"},
        {"Big5", "BIG5", "我的第一首歌在今晚的燈光下"},
    };
    const QString clip =
        FfmpegFixture("green.mpg", "-f lavfi -i color=c=0x20a040:s=720x576:r=25 -f lavfi -i sine=f=440 -t 10 "
                                   "-c:v mpeg2video -q:v 4 -c:a libmp3lame -f mpeg");
    for (const CodePageCase& test : cases) {
        // Gives each variant a folder of its own with a copy of the same clip, so that the bytes
        // of song.srt are the one thing that differs between the runs.
        const auto subtitled = [&](const QString& name, const QString& toBytes) {
            const QString folder = ScratchPath(QString("%1 %2").arg(test.name, name));
            QDir().mkpath(folder);
            QFile::copy(clip, folder + "/song.mpg");
            const ProcessResult written =
                RunProcess({"sh", "-c",
                            QString("printf '1\\r\\n00:00:00,000 --> 00:00:09,500\\r\\n%1\\r\\n' | %2 > \"$0\"")
                                .arg(QString::fromUtf8(test.line), toBytes),
                            folder + "/song.srt"});
            if (written.exitCode != 0)
                throw std::runtime_error("iconv cannot write the subtitle");
            return folder + "/song.mpg";
        };
        const QString iconv = QString("iconv -f UTF-8 -t %1").arg(test.codePage);
        const QImage unmarked = SubtitleInk(subtitled("unmarked", iconv));
        // The three octal bytes are the UTF-8 byte order mark, written before cat passes the text
        // through unchanged.
        const QImage twin = SubtitleInk(subtitled("twin", "{ printf '\\357\\273\\277'; cat; }"));
        // Takes the bytes of the Chinese code page for Windows-1252 and writes that reading as
        // UTF-8: 我 is CE D2 in GBK and becomes "ÎÒ". The -c drops bytes that Windows-1252 does not
        // define, where iconv would otherwise stop.
        const QImage misread = SubtitleInk(
            subtitled("misread", iconv + " | iconv -f WINDOWS-1252 -t UTF-8 -c | { printf '\\357\\273\\277'; "
                                         "cat; }"));
        ASSERT_FALSE(unmarked.isNull() || twin.isNull() || misread.isNull()) << test.name << ": a line did not show";
        // Checks the measure itself: if misread letters looked much like the right ones, the small
        // difference asked for below would prove nothing.
        EXPECT_GT(InkApart(misread, twin), 0.5) << test.name << ": the judge cannot tell a misreading";
        EXPECT_LT(InkApart(unmarked, twin), 0.1) << test.name << ": the line does not read as its twin";
        // Recorded in thousandths, since a property is a whole number or a text: 0.034 becomes 34.
        RecordProperty(std::string(test.name) + "_apart_permille", int(InkApart(unmarked, twin) * 1000));
        RecordProperty(std::string(test.name) + "_misread_apart_permille", int(InkApart(misread, twin) * 1000));
    }
}

TEST(OpeningFiles, AFilmLargerThanThePreviewPlaysWithoutTheGraphicsDriver)
{
    // Being constexpr, it can be used in the lambda below without a capture.
    constexpr QRgb kBlue = qRgb(0x30, 0x50, 0xc0);
    const QString film =
        FfmpegFixture("wide.mp4", "-f lavfi -i color=c=0x3050c0:s=1280x720:r=25 -f lavfi -i sine=f=440 "
                                  "-t 10 -c:v libx264 -pix_fmt yuv420p -c:a aac");
    PlayerProcess player({film});
    player.WaitForWindow();
    EXPECT_TRUE(player.WaitForPicture([](const QImage& picture) { return MiddleShows(picture, kBlue); }));
    EXPECT_TRUE(WaitUntil([&] { return player.LoudnessOfLast(400) > kToneLoudness; }, std::chrono::seconds(15)));
    // Each frame is the film alone, scaled down on the processor: the driver's 60 MiB of code never load.
    EXPECT_FALSE(HasTheGraphicsDriver(player.Id()));
}

TEST(OpeningFiles, ShowsAPicture)
{
    const QString picture = FfmpegFixture("orange.png", "-f lavfi -i color=c=0xe08020:s=320x240 -frames:v 1");
    PlayerProcess player({picture});
    player.WaitForWindow();
    EXPECT_TRUE(player.WaitForPicture([](const QImage& shown) { return MiddleShows(shown, qRgb(0xe0, 0x80, 0x20)); }));
}

TEST(OpeningFiles, PlaysAMovieFileWhoseFramesTheMainWindowDraws)
{
    const QByteArray movie = SceneMovie(true, true);
    const QString path =
        ScratchFile("scene.swf", {reinterpret_cast<const uint8_t*>(movie.data()), size_t(movie.size())});
    PlayerProcess player({path});
    player.WaitForWindow();
    const auto share = [](const QImage& shown, QRgb colour) { return ShareNear(shown, shown.rect(), colour, 30); };
    EXPECT_TRUE(player.WaitForPicture([&](const QImage& shown) {
        // Shares of the whole window: at 1200x800 red needs more than 4800 pixels and the sprite's
        // cyan more than 480.
        return share(shown, qRgb(255, 0, 0)) > 0.005 && share(shown, qRgb(0, 255, 255)) > 0.0005;
    }));
    // The sprite's square moves on as the movie plays.
    const auto spriteColumn = [](const QImage& shown) {
        QPoint sum;
        int count = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                if (IsNear(shown.pixel(x, y), qRgb(0, 255, 255), 30))
                    sum += QPoint(x, 0), ++count;
        return count ? sum.x() / count : -1;
    };
    std::set<int> columns;
    EXPECT_TRUE(WaitUntil([&] {
        columns.insert(spriteColumn(player.WindowPicture()));
        // A picture without the square adds -1 as one value of the set, so four values still prove
        // at least three different places.
        return columns.size() >= 4;
    }));
    // For a look by eye: the variable names the file to which the screenshot is saved. It has no
    // part in the result.
    if (qEnvironmentVariableIsSet("MELODRA_LOOK"))
        player.Screenshot().save(qEnvironmentVariable("MELODRA_LOOK"));
}

TEST(OpeningFiles, AMovieFileThatLoopsShowsItsPlaceInTheLoopWithinItsLength)
{
    ForgetStoredState();
    const int port = FreeLocalPort();
    QFile ini(UserDataFolder() + "/Melodra.ini");
    // The port must be in the settings before the player starts, and the close below makes sure
    // that it is on disk.
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(QString("[Settings]\nEnableWebServer=1\nWebServerPort=%1\n").arg(port).toUtf8());
    ini.close();
    const QByteArray movie = SceneMovie(false, false);
    const QString path =
        ScratchFile("looping scene.swf", {reinterpret_cast<const uint8_t*>(movie.data()), size_t(movie.size())});
    PlayerProcess player({path});
    player.WaitForWindow();
    // The web remote's status line: the position and the length in milliseconds, each before its clock text.
    static const QRegularExpression kTimes(R"(, (\d+), '(\d+:\d\d:\d\d)', (\d+), '(\d+:\d\d:\d\d)')");
    // Gives position and length in milliseconds, the first and third groups. For ", 1250,
    // '00:00:01', 2000, '00:00:02')" that is 1250 and 2000. A server that does not answer yet
    // leaves no match and gives -1 twice, which keeps the wait below going.
    const auto times = [&] {
        const QString line = QString::fromUtf8(
            RunProcess({"curl", "--silent", "--max-time", "20", QString("http://127.0.0.1:%1/status.html").arg(port)})
                .output);
        const QRegularExpressionMatch found = kTimes.match(line);
        return found.hasMatch() ? std::pair(found.captured(1).toInt(), found.captured(3).toInt()) : std::pair(-1, -1);
    };
    // Its 40 frames at 20 a second, played over and over.
    ASSERT_TRUE(WaitUntil([&] { return times().second == 2000; })) << times().second;
    int longest = 0;
    bool wrapped = false;
    // Starts below any position, so the first reading cannot count as a return to the start.
    int last = -1;
    // Seven seconds cover three whole loops of 2000 ms, and a pause of 150 ms allows about a dozen
    // readings in each, so a return to the start is not missed.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(7);
    while (std::chrono::steady_clock::now() < until) {
        const int position = times().first;
        // Stops at a failed request, whose -1 would otherwise look like a jump back to the start.
        ASSERT_GE(position, 0);
        longest = std::max(longest, position);
        wrapped = wrapped || position < last;
        last = position;
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    EXPECT_TRUE(wrapped) << "the position never came back to the movie's start";
    // Together with the limit below this shows that the position truly runs through the loop: one
    // stuck near 0 would stay under 2000 as well.
    EXPECT_GT(longest, 1000);
    EXPECT_LE(longest, 2000) << "the position ran past the length";
    if (qEnvironmentVariableIsSet("MELODRA_LOOK"))
        player.Screenshot().save(qEnvironmentVariable("MELODRA_LOOK"));
}

TEST(OpeningFiles, ShowsTheOnePictureOfAnElementaryVideoStream)
{
    const QString film = FfmpegFixture("default.mpv", "-f lavfi -i testsrc2=s=720x576 -frames:v 1 "
                                                      "-c:v mpeg2video -q:v 2 -f mpeg2video");
    PlayerProcess player({film});
    player.WaitForWindow();
    // A single frame can never give two different matches, so one is all that can be asked for.
    EXPECT_TRUE(ShowsFramesOf(player, film, 1));
}

TEST(OpeningFiles, SaysWhyAFileDoesNotOpen)
{
    const QString empty = ScratchFile("empty.mkv", {});
    Bytes noise(200000);
    // A fixed formula gives the same scattered bytes on every run, so a failure can be repeated:
    // index 0 gives 0, index 1 gives 187. The cast keeps the lowest eight bits after the shift.
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = uint8_t(i * 2654435761u >> 13);
    const QString damaged = ScratchFile("damaged.mp4", noise);
    const struct {
        QString path;
        QString text;
    } cases[] = {
        {ScratchPath("missing.mp4"), "File not found"},
        {empty, "Cannot render the file (no splitter takes its data)"},
        {damaged, "Cannot render the file (no splitter takes its data)"},
    };
    for (const auto& test : cases) {
        // A new player for each case, so that a text said about one file cannot count for the
        // next; two of the cases expect the same words.
        PlayerProcess player({test.path});
        player.WaitForWindow();
        EXPECT_TRUE(player.WaitUntilSaid(test.text))
            << test.path.toStdString() << ": " << player.Said().join(", ").toStdString();
        EXPECT_EQ(player.Close().exitCode, 0);
    }
}

// The parameter is the number written as InterfaceLanguage in the settings.
class FailureReasons : public testing::TestWithParam<int> {};

/// The texts that the status line shows.
QStringList StatusLine(const QString& trace)
{
    // Reads the trace file anew at each call, so polling it follows the labels as they change.
    QStringList shown;
    for (const TracedElement& label : ReadTracedWidgets(trace).Named("CStatusLabel"))
        shown << label.text;
    return shown;
}

TEST_P(FailureReasons, FollowTheFailureOnTheStatusLineUntilTheNextFilePlays)
{
    const int language = GetParam();
    // Picks the column of the expected texts: 0 is English, 13 simplified and 14 traditional
    // Chinese. Any other number would fall into the last column, so a further language needs a
    // column of its own.
    const int column = language == 0 ? 0 : language == 13 ? 1 : 2;
    // Swaps the codec's four-letter code for one of the same length, which leaves the sizes
    // written in the Matroska file true. The file thus still splits, and only the decoder is
    // lacking. LC_ALL=C makes sed treat the file as bytes, not as text in some encoding.
    const QString unknownCodec = Fixture("unknown codec.mkv", R"(
        ffmpeg -v error -f lavfi -i testsrc2=s=64x48:r=25:d=1 -c:v huffyuv made.mkv
        LC_ALL=C sed 's/HFYU/QQQQ/g' made.mkv > "$OUT")");
    const QString film = FfmpegFixture("after the failure.mkv", QString(kPatternAndTone) + " -c:v libx264 -c:a aac");
    const struct {
        QString file;
        QString texts[3];
    } cases[] = {
        {"nosuch://host/film.mkv",
         {"Failed to render the file (no source filter reads it)", "渲染文件失败（没有能读取它的源滤镜）",
          "轉譯檔案失敗（沒有能讀取它的來源濾鏡）"}},
        {ScratchFile("empty.mkv", {}),
         {"Cannot render the file (no splitter takes its data)", "无法渲染文件（没有能接受其数据的分离器）",
          "無法轉譯檔案（沒有能接受其資料的分離器）"}},
        {unknownCodec,
         {"Cannot render the file (no decoder for video QQQQ)", "无法渲染文件（没有适用于 视频 QQQQ 的解码器）",
          "無法轉譯檔案（沒有適用於 視訊 QQQQ 的解碼器）"}},
    };
    const QString playing[] = {"Playing", "正在播放", "正在播放"};
    for (const auto& test : cases) {
        const QString& failure = test.texts[column];
        SCOPED_TRACE(failure.toStdString());
        StartWithSettings(QString("InterfaceLanguage=%1\n").arg(language));
        const QString trace = ScratchPath("failure-widgets.txt");
        // Removes the trace of the case before, whose texts could otherwise be taken for those of
        // this player.
        QFile::remove(trace);
        const QByteArray saved = qgetenv("MELODRA_WIDGET_TRACE");
        // A child process takes its environment when it starts, so the variable must be set before
        // the player is made and can be put back straight after.
        qputenv("MELODRA_WIDGET_TRACE", trace.toUtf8());
        PlayerProcess player({test.file});
        qputenv("MELODRA_WIDGET_TRACE", saved);
        player.WaitForWindow();
        EXPECT_TRUE(WaitUntil([&] { return StatusLine(trace).contains(failure); }))
            << StatusLine(trace).join(", ").toStdString();
        ASSERT_TRUE(DropOntoPlayer(player, film));
        EXPECT_TRUE(WaitUntil([&] {
            const QStringList shown = StatusLine(trace);
            // The failure must also be gone: a status line that showed both would leave the user
            // with a stale reason beside a playing film.
            return shown.contains(playing[column]) && !shown.contains(failure);
        })) << StatusLine(trace).join(", ").toStdString();
        EXPECT_EQ(player.Close().exitCode, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, FailureReasons, testing::Values(0, 13, 14), LanguageTestName);

TEST(Keys, PutTheWindowAlwaysOnTopAndBack)
{
    PlayerProcess player;
    player.WaitForWindow();
    // The state by which the window manager marks a window kept above others, so this sees the
    // effect on the desktop and not just the player's own idea of it.
    const auto onTop = [&] { return player.WindowState().contains("_NET_WM_STATE_ABOVE"); };
    // Makes sure of the starting state; otherwise the first key press could take the window down
    // and the wait for it would mislead.
    EXPECT_FALSE(onTop());
    player.Keys({"ctrl+a"});
    EXPECT_TRUE(WaitUntil(onTop, std::chrono::seconds(5)));
    player.Keys({"ctrl+a"});
    EXPECT_TRUE(WaitUntil([&] { return !onTop(); }, std::chrono::seconds(5)));
}

TEST(Playing, ShowsAFlashWithinEightyMillisecondsOfItsBeep)
{
    // Flash and beep follow the same expression and last 0.2 seconds from the 3rd, 5th and 7th
    // second, so in the file they coincide. They lie 2 seconds apart, so a flash set against the
    // wrong beep would be far outside the 80 ms.
    const QString clip = FfmpegFixture(
        "flash and beep.mp4",
        "-f lavfi -i \"color=c=black:s=320x240:r=25,drawbox=c=white:t=fill:"
        "enable='between(t,3,3.2)+between(t,5,5.2)+between(t,7,7.2)'\" "
        "-f lavfi -i \"aevalsrc='0.5*sin(2*PI*1000*t)*(between(t,3,3.2)+between(t,5,5.2)+between(t,7,7.2))'"
        ":s=48000\" -t 9 "
        "-c:v libx264 -pix_fmt yuv420p -g 25 -c:a aac");
    PlayerProcess player({clip});
    player.WaitForWindow();
    const QRect window = player.WindowRect();
    // Watches a point a quarter of the window's height above its centre: in a window 800 high, 200
    // pixels up. That is within the picture, which flashes white as a whole.
    const std::optional<double> lag =
        player.PictureAfterSoundMilliseconds(window.center() - QPoint(0, window.height() / 4), std::chrono::seconds(7));
    ASSERT_TRUE(lag) << "neither the flash nor the beep came";
    // The absolute value counts a picture that comes before its sound as much as one that comes
    // after; the recorded property keeps the sign.
    EXPECT_LT(std::abs(*lag), 80);
    RecordProperty("PictureAfterSoundMs", int(std::lround(*lag)));
}
