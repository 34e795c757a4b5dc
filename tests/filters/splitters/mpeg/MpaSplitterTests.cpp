/*
 * Runs the MPEG audio source on files that ffmpeg encodes and compares types, times and payloads
 * with what ffmpeg itself reports. Song makes the sound, DemuxRun loads it into a source filter,
 * and Play gives the captured samples of each stream, from the start or from a given time. One
 * test goes below the filter and drives the splitter's file object over a stream that notes its
 * reads. Others put tags or damage around a bare MP3 by hand, to fix what is accepted, what is
 * refused and what is kept out of the payload.
 */
#include "filters/splitters/mpa/MpaSplitterFilter.h"
#include "filters/splitters/reader/AsyncReader.h"
#include "support/Demux.h"
#include "support/Fixtures.h"
#include "support/NotingStream.h"
#include "support/Printers.h"

#include <gmock/gmock.h>

using namespace testing;
using namespace std::string_literals;

namespace {

// Six seconds of noise with a fixed seed, so that repeated encodings have the same input. An
// argument such as -t 1 comes after the input and shortens the output.
QString Song(const QString& name, const QString& arguments)
{
    return FfmpegFixture(name, "-f lavfi -i anoisesrc=d=6:c=pink:seed=1 " + arguments);
}

// Without a tag in front, the file begins directly with a frame header, so tests can put their own
// bytes before it.
Bytes BareMp3()
{
    return FileContents(Song("bare.mp3", "-id3v2_version 0"));
}

/// The sound of the bare file without its frame of notes, as ffmpeg copies it.
Bytes BareMp3Sound()
{
    return CopiedPayload(Song("bare.mp3", "-id3v2_version 0"), "a:0");
}

struct Variant {
    const char* name;
    const char* fileName;
    const char* arguments;
    GUID subtype;
    /// The first frame holds the encoder's notes, which say how much of the sound the encoder put before it.
    bool hasInfoFrame = false;
};

// The third case turns the encoder's notes off, so it is expected to begin at 0, as are the cases
// that are not MP3.
constexpr Variant kVariants[] = {
    {"ConstantRate", "song.mp3", "-ac 2 -b:a 128k -id3v2_version 3 -write_id3v1 1 -metadata title=A", MEDIASUBTYPE_MP3,
     true},
    {"VariableRate", "song.mp3", "-ar 44100 -q:a 4", MEDIASUBTYPE_MP3, true},
    {"Mpeg25", "song.mp3", "-ar 11025 -id3v2_version 0 -write_xing 0", MEDIASUBTYPE_MP3},
    {"LayerTwo", "song.mp2", "-ar 24000 -b:a 64k", MEDIASUBTYPE_MPEG1AudioPayload},
    {"Adts", "song.aac", "", MEDIASUBTYPE_AAC},
};

class MpaVariant : public TestWithParam<Variant> {};

} // namespace

TEST_P(MpaVariant, GivesFfmpegsFramesAndSeeksToTheFrameOfTheTime)
{
    const QString path = Song(GetParam().fileName, GetParam().arguments);
    const auto source = MakeCom<CMpaSourceFilter>();
    DemuxRun run(source, path);
    // 6e7 is six seconds in units of 100 ns; the tolerance is 0.3 s.
    EXPECT_NEAR(double(*source->GetDuration()), 6e7, 3e6);
    const std::vector<CapturedSample> frames = run.Play().at(0);
    EXPECT_EQ(frames.at(0).type.subtype, GetParam().subtype);
    // ffmpeg starts the stream after the encoder's delay and the decoder's, which the first frame begins with.
    const double leading = GetParam().hasInfoFrame ? -StreamStartTime(path, "a:0") : 0;
    EXPECT_NEAR(double(*frames[0].properties.start), leading, kUnitsPerMillisecond / 10);

    const bool isAac = GetParam().subtype == MEDIASUBTYPE_AAC;
    // The splitter's AAC samples have no ADTS headers, so they are compared with a copy in MP4,
    // which stores the frames without them.
    const QString bare = isAac ? FfmpegFixture("bare.m4a", "-i " + Quoted(path) + " -c copy") : path;
    EXPECT_TRUE(PayloadOf(frames) == CopiedPayload(bare, "a:0"));
    const std::vector<ProbedPacket> expected = ProbedPackets(path, "a:0");
    ASSERT_EQ(frames.size(), expected.size());
    // Comparing the distance from the first frame to the last cancels the encoder's delay, which
    // moves both alike.
    EXPECT_NEAR(double(*frames.back().properties.start - *frames[0].properties.start), double(*expected.back().start),
                kUnitsPerMillisecond);

    // From 4 s on the frames keep the times they had from the start, less the 4 s: the first ones, from before the
    // time, are there for the decoder to begin with, and the one that holds 4 s comes soon after.
    const std::vector<CapturedSample> rest = run.Play(4 * kUnitsPerSecond)[0];
    // Keeps the unsigned subtraction below from wrapping round.
    ASSERT_LE(rest.size(), frames.size());
    // Both runs end at the same frame, so the counts tell where the second began: with 250 frames
    // in all and 90 after the seek, it would be at index 160.
    const CapturedSample& resumed = frames[frames.size() - rest.size()];
    EXPECT_NEAR(double(*rest.at(0).properties.start), double(*resumed.properties.start - 4 * kUnitsPerSecond),
                kUnitsPerMillisecond / 10);
    EXPECT_LE(*rest[0].properties.start, 0);
    EXPECT_GT(*rest[0].properties.start, -kUnitsPerSecond / 2);
    // Two of the six seconds are left after the seek.
    EXPECT_NEAR(double(*rest.back().properties.stop), 2e7, 3e6);
    EXPECT_TRUE(AsText(PayloadOf(frames)).ends_with(AsText(PayloadOf(rest))));
}

INSTANTIATE_TEST_SUITE_P(, MpaVariant, ValuesIn(kVariants), [](const auto& variant) { return variant.param.name; });

TEST(MpaSplitter, SeeksAFileOfOneRateWithoutReadingTheSoundBeforeTheTime)
{
    // 16000 bytes a second, far longer than what opening reads ahead.
    NotingStream stream(
        FileContents(FfmpegFixture("long.mp3", "-f lavfi -i anoisesrc=d=40:c=pink:seed=1 -ac 2 -b:a 128k")));
    const auto reader = MakeCom<CAsyncReader>(GUID_NULL, stream);
    // The file object is driven directly, since a filter's own thread would read on and blur which
    // reads belong to the seek.
    CMpaSplitterFile file(*ComQuery<IAsyncReader>(reader->Pins().front()));
    ASSERT_EQ(file.Init(), S_OK);
    // Opening reads the beginning of the file, so its reads must be forgotten before the seek.
    stream.readsFrom.clear();

    const REFERENCE_TIME reached = file.SeekToTime(30 * kUnitsPerSecond);
    ASSERT_TRUE(file.ReadFrame());
    EXPECT_GT(reached, 29 * kUnitsPerSecond);
    EXPECT_LE(reached, 30 * kUnitsPerSecond);
    ASSERT_FALSE(stream.readsFrom.empty());
    // 30 s lie at byte 480,000 and the limit is 464,000, which leaves one second for frames that
    // the decoder needs first.
    EXPECT_GT(std::ranges::min(stream.readsFrom), 29 * 16000);
}

TEST(MpaSplitter, ReadsTheTagsThatFfmpegWrites)
{
    // Above 127 bytes, the two versions store a frame's size differently.
    const QString title = QString("月亮").repeated(40);
    for (const QString version : {"3", "4"}) {
        const auto source = MakeCom<CMpaSourceFilter>();
        source->Load(
            Song("tagged.mp3", "-t 1 -metadata artist=Zoë -metadata title=" + title + " -id3v2_version " + version),
            nullptr);
        EXPECT_EQ(source->Title(), title);
        EXPECT_EQ(source->AuthorName(), "Zoë");
    }
}

TEST(MpaSplitter, ReadsEveryLayoutOfTag)
{
    // The five zeros are the revision, the flags and the upper size bytes. The size goes into the
    // last byte alone, so the frames must stay below 128 bytes.
    const auto tag = [](char version, const std::string& frames) {
        return "ID3"s + version + "\0\0\0\0\0"s + char(frames.size()) + frames;
    };
    const auto field = [](const char* text, int size) { return QByteArray(text).leftJustified(size, 0).toStdString(); };
    // The parts add up to the fixed size of such a tag: 3 + 90 + 4 + 31 = 128 bytes.
    const std::string version1 = "TAG" + field(" Song ", 90) + "1999" + field("Old", 31);
    // In the second case the tag in front wins for title and comment while the one at the end
    // still gives the year. In the third, two tags follow each other with zeros between them, and
    // the two strings of the comment differ in byte order, each with its own mark.
    const std::tuple<std::string, std::string, const char*, const char*> cases[] = {
        {"", version1, "Song (1999)", "Old"},
        {tag(2, "TT2\0\0\4\0NewCOM\0\0\x08\0engx\0Hi"s), version1, "New (1999)", "Hi"},
        {tag(3, "COMM\0\0\0\x10\0\0\1eng\xFF\xFEx\0\0\0\xFE\xFF\0H\0i"s) + "\0\0\0"s + tag(4, "TIT2\0\0\0\3\0\0\2\0T"s),
         "", "T", "Hi"},
    };
    for (const auto& [head, tail, title, comment] : cases) {
        const std::string file = head + std::string(AsText(BareMp3())) + tail;
        const auto source = MakeCom<CMpaSourceFilter>();
        DemuxRun run(source, ScratchFile("tagged.mp3", AsBytes(std::string_view(file))));
        EXPECT_EQ(source->Title(), title);
        EXPECT_EQ(source->Description(), comment);
        EXPECT_TRUE(PayloadOf(run.Play()[0]) == BareMp3Sound());
    }
}

TEST(MpaSplitter, RefusesWhatOnlyResemblesSound)
{
    const std::string sound(AsText(BareMp3()));
    // In turn: a start code before the sound, other bytes before it, one frame header with no
    // second frame after it, and a tag whose size has a byte with its top bit set.
    for (const std::string& file : {"\0\0\1"s + sound, "junk" + sound, sound.substr(0, 4) + std::string(2000, 'x'),
                                    "ID3\3\0\0\0\0\0\x80"s + sound})
        EXPECT_EQ(MakeCom<CMpaSourceFilter>()->Load(ScratchFile("odd.mp3", AsBytes(std::string_view(file))), nullptr),
                  E_FAIL);
}

TEST(MpaSplitter, TakesFramesOfAnyTwoChannelMode)
{
    constexpr uint8_t kJointStereo = 0x40;
    Bytes file = FileContents(Song("stereo.mp3", "-t 1 -ac 2 -id3v2_version 0 -write_xing 0"));
    // The fourth byte of the first frame header holds the channel mode. Flipping this bit swaps
    // plain and joint stereo, so the first frame differs in mode from how it was encoded while its
    // length stays the same.
    file[3] ^= kJointStereo;
    EXPECT_TRUE(PayloadOf(DemuxRun(MakeCom<CMpaSourceFilter>(), ScratchFile("mixed.mp3", file)).Play()[0]) == file);
}
