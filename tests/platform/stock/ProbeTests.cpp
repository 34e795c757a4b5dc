/*
 * Runs the graph-probe program on media files that ffmpeg makes, and compares its results byte for
 * byte with what ffmpeg gives for the same input. A test makes a file with FfmpegFixture, passes
 * it to the probe through Probed or OutputOf, and takes its reference from FfmpegOutput or
 * PicturesOf. Whole byte arrays are compared in the decoding tests, so a single lost, repeated or
 * altered picture fails them. The last tests look at the printed filter and packet lists and at
 * the failing exit.
 */
#include "StockGraph.h"
#include "support/Process.h"

namespace {

QByteArray Probed(const QString& file, const QString& command, const QStringList& options = {})
{
    // The file is named after the command, so a test that needs the file itself can find it again
    // with ScratchPath("audio"), and a later run of the same command uses the same path.
    const QString out = ScratchPath(command);
    OutputOf(QStringList{"graph-probe", file, command, out} + options);
    return ToByteArray(FileContents(out));
}

QByteArray PicturesOf(const QString& file)
{
    // With passthrough, ffmpeg neither repeats nor drops pictures to even out the rate, which
    // would put the reference out of step with the probe's output.
    return FfmpegOutput("-i " + Quoted(file) + " -fps_mode passthrough -pix_fmt yuv420p -f rawvideo");
}

TEST(Probe, PicturesEqualFfmpegs)
{
    // The 63x47 pictures test the rounding of odd sizes: their 4:2:0 colour planes are 32x24, not
    // 31x23.
    const std::pair<const char*, const char*> kinds[] = {
        {"h264.avi", "-c:v libx264 -bf 3"},
        {"mpeg4.avi", "-c:v mpeg4 -bf 2"},
        {"mjpeg.avi", "-c:v mjpeg -pix_fmt yuvj422p"},
        {"odd.avi", "-vf scale=63:47 -c:v ffv1"},
        {"rgb.avi", "-vf format=gray -c:v rawvideo -pix_fmt bgr24"},
        {"paletted.avi", "-frames:v 1 -c:v rawvideo -pix_fmt pal8"},
        {"wmv2.wmv", "-c:v wmv2"},
        {"vp8.ivf", "-c:v libvpx"},
        {"dirac.drc", "-c:v vc2 -pix_fmt yuv420p -f dirac"},
        {"bare.m4v", "-c:v mpeg4 -f m4v"},
    };
    for (const auto& [name, coding] : kinds) {
        const QString file = FfmpegFixture(name, QString("-f lavfi -i testsrc2=s=64x48:r=25:d=0.6 ") + coding);
        EXPECT_TRUE(Probed(file, "video") == PicturesOf(file)) << name;
    }
}

TEST(Probe, SoundEqualsFfmpegs)
{
    const std::tuple<const char*, const char*, const char*> kinds[] = {
        {"adpcm.wav", "-c:a adpcm_ms", "s16le"},         {"float.wav", "-c:a pcm_f32le", "s16le"},
        {"deep.flac", "-ac 6 -sample_fmt s32", "s24le"}, {"big.aiff", "-c:a pcm_s24be", "s24le"},
        {"mulaw.au", "-c:a pcm_mulaw", "s16le"},         {"alac.caf", "-c:a alac", "s16le"},
        {"wma.wma", "-ac 2 -c:a wmav2", "s16le"},        {"flac.oga", "-c:a flac", "s16le"},
    };
    for (const auto& [name, coding, raw] : kinds) {
        const QString file = FfmpegFixture(name, QString("-f lavfi -i sine=440:d=1 ") + coding);
        Probed(file, "audio");
        // Both files are converted to the same headerless samples, so only the sound counts and
        // not the container. The deeper sources ask for s24le, as 16 bits would hide an error in
        // their low byte.
        const auto sound = [&](const QString& path) { return FfmpegOutput("-i " + Quoted(path) + " -f " + raw); };
        EXPECT_TRUE(sound(ScratchPath("audio")) == sound(file)) << name;
    }
}

TEST(Probe, LosslessSoundInMatroskaEqualsItsSource)
{
    // Longer than a TTA frame, and not a whole number of milliseconds.
    const QString noise = "-f lavfi -i anoisesrc=d=1.2345:r=44100:seed=1,aformat=s16 ";
    const std::tuple<const char*, const char*, const char*> kinds[] = {
        {"-c:a wavpack", "-ac 1", "s16le"},
        {"-c:a wavpack", "-af 'pan=5.1|c0=c0|c3=c0|c5=c0'", "s16le"},
        {"-c:a tta", "-af 'pan=stereo|c1=c0'", "s16le"},
        {"-c:a tta -sample_fmt s32", "-ac 2", "s24le"},
    };
    for (const auto& [coding, layout, raw] : kinds) {
        const QByteArray wave = Probed(FfmpegFixture("lossless.mka", noise + layout + " " + coding), "audio");
        // The fixed seed makes ffmpeg generate the same noise again, so this reference has never
        // been through the lossless coder.
        const QByteArray source = FfmpegOutput(noise + layout + " -f " + raw);
        // The probe's file has a header before its samples, so the source must be its tail.
        EXPECT_TRUE(wave.endsWith(source)) << coding << " " << layout;
    }
}

TEST(Probe, SeekStartsAtThePictureOfThatTime)
{
    constexpr int kPictureSize = 160 * 120 * 3 / 2;
    // At 25 pictures a second, 2.4 s is picture 60, while the last sync point before it is picture
    // 50. Pictures 50 to 59 are needed for decoding but must not be written.
    EXPECT_TRUE(Probed(Film(), "video", {"--seek", "2.4"}) == PicturesOf(Film()).mid(60 * kPictureSize));
}

TEST(Probe, ListsFiltersAndPacketsEvenWithoutADecoder)
{
    EXPECT_THAT(OutputOf({"graph-probe", Film(), "filters"}).toStdString(),
                testing::StartsWith("CFileReader\nCStockDemultiplexer\nCStockVideoDecoder\n"));

    const QString file = FfmpegFixture("ac3.avi", "-f lavfi -i sine=440:r=48000:d=1 -c:a ac3 -b:a 64k");
    const QByteArray lines = OutputOf({"graph-probe", file, "packets", "--dump", ScratchPath("dump")});
    // An AC-3 frame has 1536 samples: at 48000 Hz that is 32 ms or 320000 units, and at 64 kbit/s
    // it is 256 bytes. Hence the second packet's time and both sizes.
    EXPECT_THAT(lines.toStdString(), testing::StartsWith("audio 0 0 256 1\naudio 0 320000 256 1\n"));
    EXPECT_TRUE(ToByteArray(FileContents(ScratchPath("dump/audio0"))) ==
                FfmpegOutput("-i " + Quoted(file) + " -c copy -f ac3"));
}

TEST(Probe, SaysWhyItFails)
{
    const ProcessResult result = RunProcess({"graph-probe", ScratchPath("missing.avi"), "filters"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.errors.contains("missing.avi"));
}

} // namespace
