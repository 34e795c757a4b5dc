// Every container that we split ourselves, through the player's whole graph.

#include "support/Fixtures.h"
#include "support/Mutate.h"
#include "support/Process.h"

#include <gmock/gmock.h>

using testing::HasSubstr;

namespace {

struct Container {
    const char* name;
    const char* fileName;
    const char* codecs;
    const char* filter;
};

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
};

class OwnContainer : public testing::TestWithParam<Container> {
protected:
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
    const ProcessResult result =
        ChildProcess({"mutate-media", clip, "--count", QString::number(VariantCount())}).Finish(std::chrono::hours(1));
    EXPECT_EQ(result.exitCode, 0) << result.errors.mid(result.errors.lastIndexOf("seed ")).toStdString();
}

TEST_P(OwnContainer, AnEmptyOrForeignFileIsRefused)
{
    for (const std::string_view contents : {"", "This is not a film, whatever its name says."}) {
        const QString path = ScratchFile(GetParam().fileName, AsBytes(contents));
        EXPECT_EQ(RunProcess({"graph-probe", path, "packets"}).exitCode, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(, OwnContainer, testing::ValuesIn(kContainers),
                         [](const auto& container) { return container.param.name; });
