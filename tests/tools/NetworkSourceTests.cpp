// Streams received from the network, through the player's whole graph.

#include "support/Fixtures.h"
#include "support/LoopbackServer.h"
#include "support/Ports.h"
#include "support/Process.h"

#include <gmock/gmock.h>

#include <cmath>

namespace {

// Plays streams served on this machine through graph-probe and judges the result by measurement,
// not byte for byte. Sound goes to a WAV file whose level is compared with ffmpeg's decode of the
// same MP3; pictures are written raw and compared with one reference picture by signal-to-noise
// ratio. The station tests share the tone and the title rule, so their expected times follow from
// the tone's 16,000 bytes a second. Each source is started before the probe that reads it.
constexpr int kWidth = 320;
constexpr int kHeight = 240;
// Three halves of a byte for each yuv420p pixel: 76,800 of luma, then 38,400 of chroma, 115,200 in
// all.
constexpr size_t kPictureBytes = kWidth * kHeight * 3 / 2;

/// Of the luma planes.
double Psnr(ByteSpan picture, ByteSpan reference)
{
    double squares = 0;
    for (size_t i = 0; i < size_t(kWidth * kHeight); ++i)
        squares += std::pow(double(picture[i]) - double(reference[i]), 2);
    // Equal planes would divide by zero, so they count as 99 dB. A mean squared error of 65 gives
    // 10 * log10(65,025 / 65), about 30 dB, the limit that the UDP test sets.
    return squares == 0 ? 99 : 10 * std::log10(255.0 * 255 * kWidth * kHeight / squares);
}

/// Five seconds of a 1 kHz tone at 128 kbit/s, starting with a frame header.
QByteArray Tone()
{
    return FfmpegOutput("-f lavfi -i sine=1000:d=5:r=44100 -c:a libmp3lame -b:a 128k -write_xing 0 "
                        "-id3v2_version 0 -f mp3");
}

/// Of 16-bit samples after a header of `skip` bytes.
double Rms(ByteSpan samples, size_t skip)
{
    double squares = 0;
    const size_t count = (samples.size() - skip) / 2;
    for (size_t i = 0; i < count; ++i) {
        // Low byte first; the cast restores the sign, so the bytes 00 80 become -32,768.
        const auto value = int16_t(samples[skip + 2 * i] | samples[skip + 2 * i + 1] << 8);
        squares += double(value) * value;
    }
    return std::sqrt(squares / double(count)) / 32768;
}

QByteArray TitleAt(size_t position)
{
    return position < 40'000 ? "Rock 'n' Roll" : "The Next Song";
}

} // namespace

TEST(IcyStation, PlaysAtTheTonesLevel)
{
    const QByteArray tone = Tone();
    const LoopbackServer station(IcyStationAnswer({.audio = tone, .titleAt = TitleAt}));
    const QString wave = ScratchPath("icy.wav");
    ASSERT_EQ(RunProcess({"graph-probe", station.Url("/live"), "audio", wave, "--for", "4"}).exitCode, 0);
    const QString mp3 = ScratchFile("tone.mp3", AsBytes(tone));
    const QByteArray judged = FfmpegOutput("-i " + Quoted(mp3) + " -f s16le -ac 1");
    const Bytes played = FileContents(wave);
    ASSERT_GT(played.size(), 44 + 44100 * 2 * 3U) << "at least 3 s of sound";
    EXPECT_NEAR(20 * std::log10(Rms(played, 44)), 20 * std::log10(Rms(AsBytes(judged), 0)), 0.5);
}

TEST(IcyStation, TagsFollowTheTitle)
{
    const LoopbackServer station(IcyStationAnswer({.audio = Tone(), .titleAt = TitleAt}));
    const QStringList lines =
        QString(OutputOf({"graph-probe", station.Url("/live"), "tags", "--for", "4"})).split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[0], "title=Rock 'n' Roll");
    // The number after the @ counts units of 100 ns, so a change at 2.56 s is printed as about
    // 25,600,000.
    ASSERT_TRUE(lines[1].startsWith("title=The Next Song @")) << lines[1].toStdString();
    // The block at byte 40,960 of 16,000 a second.
    EXPECT_NEAR(lines[1].section('@', 1).toDouble() / 1e7, 40'960 / 16'000.0, 0.05);
}

TEST(HttpServer, AnOrdinaryServersFileStillPlaysThroughTheHttpReader)
{
    const LoopbackServer server(FileAnswer(Tone()));
    const QString url = server.Url("/song.mp3");
    EXPECT_THAT(OutputOf({"graph-probe", url, "filters"}).toStdString(), testing::HasSubstr("CHttpReader"));
    const QString wave = ScratchPath("http.wav");
    ASSERT_EQ(RunProcess({"graph-probe", url, "audio", wave}).exitCode, 0);
    EXPECT_GT(FileContents(wave).size(), 44100 * 2 * 4U);
}

TEST(UdpStream, AtLeastNinetyPercentOfThePicturesArriveAndDecode)
{
    const QString port = QString::number(FreeLocalPort());
    const QString pattern = QString("smptebars=s=%1x%2:r=25").arg(kWidth).arg(kHeight);
    // Paced by -re, the sender has 10 s to give where the probe asks for 4. A key frame every 5
    // pictures keeps the wait for the first decodable one to about 0.2 s, and 1316 bytes hold
    // seven whole 188-byte transport packets.
    ChildProcess sender({"ffmpeg", "-v", "error", "-re", "-f", "lavfi", "-i", pattern + ":d=10", "-c:v", "mpeg2video",
                         "-g", "5", "-b:v", "2M", "-muxrate", "4M", "-f", "mpegts",
                         "udp://127.0.0.1:" + port + "?pkt_size=1316"});
    const QString pictures = ScratchPath("udp.yuv");
    const ProcessResult probe =
        ChildProcess({"graph-probe", "udp://127.0.0.1:" + port, "video", pictures, "--for", "4"})
            .Finish(std::chrono::seconds(60));
    ASSERT_EQ(probe.exitCode, 0) << probe.errors.toStdString();

    // One picture's time at 25 a second is enough, as the bars do not move and serve as reference
    // for every picture.
    const QByteArray reference = FfmpegOutput("-f lavfi -i " + pattern + ":d=0.04 -f rawvideo -pix_fmt yuv420p");
    const Bytes decoded = FileContents(pictures);
    const size_t count = decoded.size() / kPictureBytes;
    EXPECT_GE(count, 90U) << "of 100 pictures in 4 s, less those before the first key frame";
    for (size_t i = 0; i < count; ++i)
        ASSERT_GT(Psnr(ByteSpan(decoded).subspan(i * kPictureBytes), AsBytes(reference)), 30) << "picture " << i;
}
