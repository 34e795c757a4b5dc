// Every container that we split ourselves, through the player's whole graph.

#include "support/Fixtures.h"
#include "support/Mutate.h"
#include "support/Process.h"

#include <gmock/gmock.h>

using testing::HasSubstr;

namespace {

// One row of the table below, and with it one run of each OwnContainer test.
struct Container {
    // Becomes the end of the test's name, so it must be unique and hold just letters, digits and
    // underscores, as GoogleTest demands.
    const char* name;
    // The extension tells ffmpeg which container to write. The refusal test gives its foreign
    // files the same name.
    const char* fileName;
    // Put after the common options, where a later one overrides an earlier one: Bluray's `-t 0.6`
    // shortens the clip, and `-vn` drops the picture.
    const char* codecs;
    // Looked for as a part of graph-probe's list of filters.
    const char* filter;
};

// A filter may serve several rows, since each row stands for a container or a set of codecs in it
// that is worth a run of its own.
constexpr Container kContainers[] = {
    {"Matroska", "clip.mkv", "-c:v libx264 -c:a libvorbis", "CMatroskaSourceFilter"},
    {"Mp4", "clip.mp4", "-c:v libx264 -c:a aac -movflags faststart", "CMP4SourceFilter"},
    {"QuickTime", "clip.mov", "-c:v mpeg4 -c:a pcm_s16be -ar 8000", "CMP4SourceFilter"},
    {"Flv", "clip.flv", "-c:v libx264 -c:a aac", "CFLVSourceFilter"},
    {"Ogg", "clip.ogv", "-c:v libtheora -c:a libvorbis -page_duration 200000", "COggSplitterFilter"},
    {"ProgramStream", "clip.vob", "-c:v mpeg2video -c:a ac3", "CMpegSourceFilter"},
    {"TransportStream", "clip.ts", "-c:v libx264 -c:a aac", "CMpegSourceFilter"},
    {"Bluray", "clip.m2ts", "-c:v mpeg2video -c:a pcm_bluray -t 0.6", "CMpegSourceFilter"},
    {"Mp3", "clip.mp3", "-vn -q:a 5 -metadata title=Song -write_id3v1 1", "CMpaSourceFilter"},
    {"Adts", "clip.aac", "-vn", "CMpaSourceFilter"},
    {"WindowsMedia", "clip.wmv", "-c:v wmv2 -c:a wmav2", "WMFDemuxFilter"},
    {"RoQ", "clip.roq", "-c:v roqvideo -c:a roq_dpcm -ar 22050 -r 30", "CRoQSourceFilter"},
    {"Ac3", "clip.ac3", "-vn -c:a ac3", "CDTSAC3Source"},
    {"Eac3", "clip.eac3", "-vn -c:a eac3", "CDTSAC3Source"},
    {"Dts", "clip.dts", "-vn -c:a dca -strict -2", "CDTSAC3Source"},
    {"RealMedia", "clip.rm", "-c:v rv20 -c:a ac3", "CRealMediaSourceFilter"},
};

class OwnContainer : public testing::TestWithParam<Container> {
protected:
    // Set anew for each test, as GoogleTest builds a fixture object per test. `-g 10` puts a key
    // frame at least every 10 pictures.
    const QString clip = FfmpegFixture(
        GetParam().fileName,
        QString("-f lavfi -i testsrc2=s=64x48:r=25:d=2 -f lavfi -i sine=d=2:r=48000 -ac 2 -g 10 ") + GetParam().codecs);
};

} // namespace

TEST_P(OwnContainer, OpensWithOurSplitter)
{
    EXPECT_THAT(OutputOf({"graph-probe", clip, "filters"}).toStdString(), HasSubstr(GetParam().filter));
}

TEST_P(OwnContainer, DamagedVariantsDoNoHarm)
{
    // The run grows with VariantCount(), hence the limit of an hour.
    const ProcessResult result =
        ChildProcess({"mutate-media", clip, "--count", QString::number(VariantCount())}).Finish(std::chrono::hours(1));
    // Shows the error text from the last "seed " on, which belongs to the variant that was tried
    // last. Without that word lastIndexOf gives -1, and mid(-1) returns the whole text.
    EXPECT_EQ(result.exitCode, 0) << result.errors.mid(result.errors.lastIndexOf("seed ")).toStdString();
}

// The file bears the container's own extension, so the name alone must not get it accepted. Exit
// code 1 tells a refusal from a crash.
TEST_P(OwnContainer, AnEmptyOrForeignFileIsRefused)
{
    for (const std::string_view contents : {"", "This is not a film, whatever its name says."}) {
        const QString path = ScratchFile(GetParam().fileName, AsBytes(contents));
        EXPECT_EQ(RunProcess({"graph-probe", path, "packets"}).exitCode, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(, OwnContainer, testing::ValuesIn(kContainers),
                         [](const auto& container) { return container.param.name; });

TEST(QuickTimeEntries, DecodeAsFfmpegDoes)
{
    // Returns the path of the decoded file. Each round of a loop writes to the same path, so the
    // result has to be read before the next one.
    const auto decoded = [](const QString& film, const char* command, const QString& name) {
        OutputOf({"graph-probe", film, command, ScratchPath(name)});
        return ScratchPath(name);
    };
    // H.264 goes by its record, H.263 by its code alone.
    for (const QString codec : {"libx264", "h263"}) {
        // 176x144 is one of the few picture sizes that plain H.263 allows. `-vsync 0` below stops
        // ffmpeg from repeating or dropping pictures to even out the rate.
        const QString film = FfmpegFixture("entry.3gp", "-f lavfi -i testsrc2=s=176x144:d=0.4 -c:v " + codec);
        EXPECT_TRUE(ToByteArray(FileContents(decoded(film, "video", "out.yuv"))) ==
                    FfmpegOutput("-i " + Quoted(film) + " -vsync 0 -f rawvideo"))
            << codec.toStdString();
    }
    // Rates above 65535 Hz take the entry that states its layout in flags.
    for (const QString codec : {"pcm_s16le", "pcm_s16be", "pcm_s24be"}) {
        // 96000 does not fit the 16-bit whole part of the rate in the older sound entry.
        const QString film = FfmpegFixture("entry.mov", "-f lavfi -i sine=d=0.1:r=96000 -c:a " + codec);
        // Both sides are turned into 16-bit samples, so the 24-bit codec is compared at that
        // precision.
        EXPECT_TRUE(FfmpegOutput("-i " + Quoted(decoded(film, "audio", "out.wav")) + " -f s16le") ==
                    FfmpegOutput("-i " + Quoted(film) + " -f s16le"))
            << codec.toStdString();
    }
}

TEST(TransportStreamSound, AacInLatmDecodesAsFfmpegDoes)
{
    // The tone climbs from 440 to 880 Hz over the 2 s, so no stretch repeats, and a lost or
    // doubled frame would change the bytes.
    const QString film =
        FfmpegFixture("latm.ts", "-f lavfi -i \"aevalsrc=0.3*sin(2*PI*440*t*(1+t/4)):s=48000:d=2\" -ac 2 -c:a aac "
                                 "-mpegts_flags latm -f mpegts");
    const QString wav = ScratchPath("latm.wav");
    OutputOf({"graph-probe", film, "audio", wav});
    const QByteArray ours = FfmpegOutput("-i " + Quoted(wav) + " -f s16le");
    // More than one second of 16-bit stereo, 192000 bytes. Without this, two empty outputs would
    // count as equal.
    EXPECT_GT(ours.size(), 48000 * 4);
    EXPECT_TRUE(ours == FfmpegOutput("-i " + Quoted(film) + " -f s16le"))
        << ours.size() << " bytes of sound, ffmpeg's differ";
}

TEST(MatroskaMpegVideo, PlaysWithoutTheSequenceHeaderInItsPrivateData)
{
    // ffmpeg writes an MPEG-2 track of Matroska with no private data; its stream holds the sequence headers.
    const QString film = FfmpegFixture("mpeg2.mkv", "-f lavfi -i testsrc2=s=64x48:r=25:d=2 -c:v mpeg2video -g 10");
    // Checks the premise first: had the file private data, the rest would prove nothing about
    // playing without it.
    ASSERT_THAT(OutputOf({"mkvinfo", film}).toStdString(), testing::Not(HasSubstr("private data")));
    EXPECT_THAT(OutputOf({"graph-probe", film, "filters"}).toStdString(), HasSubstr("CMpeg2DecFilter"));
    // 2 s at 25 pictures a second. The space after 50 keeps a count such as 500 from matching.
    EXPECT_THAT(OutputOf({"graph-probe", film, "count"}).toStdString(), HasSubstr("video 50 "));
}
