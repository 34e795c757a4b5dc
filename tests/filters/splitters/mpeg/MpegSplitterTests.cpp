/*
 * Plays program, transport and elementary streams through the MPEG source and compares the samples
 * with what ffmpeg reads from the same file. Film makes most of the inputs, DemuxRun loads them,
 * and TimesOf, StoredTimes and ExpectedPayload bring both sides into a form that can be compared.
 * The splitter's times begin near zero while stored ones do not, so the tests first work out the
 * distance between them from the video. Seeks are checked by adding the target back to the times
 * that come out. The live test builds its graph by hand, because it must release bytes between the
 * steps.
 */
#include "filters/splitters/mpeg/MpegSplitterFilter.h"
#include "filters/splitters/reader/AsyncReader.h"
#include "support/Demux.h"
#include "support/Fixtures.h"
#include "support/GraphicsSubtitles.h"
#include "support/Printers.h"
#include "support/Process.h"
#include "util/MediaTypes.h"

#include <QDir>
#include <gmock/gmock.h>

using namespace testing;

namespace {

constexpr REFERENCE_TIME kSecond = kUnitsPerSecond;

// Eight seconds at 25 pictures a second are 200 pictures, with a key frame at least every 12, or
// 0.48 s, so a seek finds one soon. The B-frames make the coded order differ from the order of
// display.
QString Film(const QString& name, const QString& arguments)
{
    return FfmpegFixture(
        name, "-f lavfi -i testsrc2=s=160x128:r=25:d=8 -f lavfi -i sine=d=8:r=48000 -ac 2 -g 12 -bf 2 " + arguments);
}

// Samples without a start time are left out, so an index into the result is not one into the
// samples.
std::vector<REFERENCE_TIME> TimesOf(const std::vector<CapturedSample>& samples)
{
    std::vector<REFERENCE_TIME> times;
    for (const CapturedSample& sample : samples) {
        if (sample.properties.start)
            times.push_back(*sample.properties.start);
    }
    return times;
}

/// The times of the PES packets, as they are stored; with `eachFrame`, of every frame that ffmpeg's parser cuts.
std::vector<REFERENCE_TIME> StoredTimes(const QString& path, const QString& stream, bool eachFrame = false)
{
    std::vector<REFERENCE_TIME> times;
    // Without these flags ffprobe would split packets into frames and fill in times that the file
    // does not hold.
    const QStringList options = eachFrame ? QStringList() : QStringList{"-fflags", "+noparse+nofillin"};
    for (const ProbedPacket& packet : ProbedPackets(path, stream, options)) {
        if (packet.start)
            times.push_back(*packet.start);
    }
    return times;
}

// What the splitter should give for the stream, in the framing its subtype calls for. LPCM is
// compared as decoded big-endian samples, the other types as ffmpeg copies them.
Bytes ExpectedPayload(const QString& path, const QString& stream, const GUID& subtype)
{
    const QString input = "-i " + Quoted(path) + " -map 0:" + stream;
    if (subtype == MEDIASUBTYPE_DVD_LPCM_AUDIO || subtype == MEDIASUBTYPE_HDMV_LPCM_AUDIO)
        return ToBytes(AsBytes(FfmpegOutput(input + " -f s16be")));
    // MP4 frames these two as our decoders want them.
    if (subtype == MEDIASUBTYPE_AVC1 || subtype == MEDIASUBTYPE_AAC)
        return CopiedPayload(FfmpegFixture("framed.mp4", input + " -c copy"), "0", "-ignore_editlist 1");
    return CopiedPayload(path, stream);
}

// The names come in the order of the selector's indices, which Enable and Info take too. With no
// flags asked for, the condition holds for every stream.
QStringList StreamNames(IAMStreamSelect& selector, uint32_t withFlags = 0)
{
    QStringList names;
    for (int i = 0; i < selector.Count(); ++i) {
        if ((selector.Info(i)->flags & withFlags) == withFlags)
            names += selector.Info(i)->name;
    }
    return names;
}

struct Variant {
    const char* name;
    const char* fileName;
    const char* arguments;
    GUID video;
    GUID audio;
};

// The table pairs containers with codecs so that different ways of framing are met. Two slices a
// picture test that the units of one picture stay in one sample. Each seq prints the 64 values of
// a matrix, 8 to 71 and 16 to 79, so the arguments have to go through a shell.
constexpr Variant kVariants[] = {
    {"SystemStream", "film.mpg", "-c:v mpeg1video -c:a mp2", MEDIASUBTYPE_MPEG1Payload, MEDIASUBTYPE_MPEG1AudioPayload},
    {"VobAc3", "film.vob", "-c:v mpeg2video -c:a ac3", MEDIASUBTYPE_MPEG2_VIDEO, MEDIASUBTYPE_DOLBY_AC3},
    {"VobDts", "film.vob", "-c:v mpeg2video -c:a dca -strict -2", MEDIASUBTYPE_MPEG2_VIDEO, MEDIASUBTYPE_DTS},
    {"VobLpcm", "film.vob", "-c:v libx264 -c:a pcm_s16be", MEDIASUBTYPE_AVC1, MEDIASUBTYPE_DVD_LPCM_AUDIO},
    {"TsH264Aac", "film.ts", "-c:v libx264 -x264-params slices=2 -c:a aac", MEDIASUBTYPE_AVC1, MEDIASUBTYPE_AAC},
    // With both matrices, the sequence header and its extension do not fit one transport packet.
    {"TsMpeg2Mp3", "film.ts", "-c:v mpeg2video -intra_matrix $(seq -s, 8 71) -inter_matrix $(seq -s, 16 79) -c:a mp3",
     MEDIASUBTYPE_MPEG2_VIDEO, MEDIASUBTYPE_MP3},
    {"M2tsAc3", "film.m2ts", "-c:v libx264 -c:a ac3", MEDIASUBTYPE_AVC1, MEDIASUBTYPE_DOLBY_AC3},
    {"M2tsLpcm", "film.m2ts", "-c:v mpeg2video -c:a pcm_bluray", MEDIASUBTYPE_MPEG2_VIDEO,
     MEDIASUBTYPE_HDMV_LPCM_AUDIO},
};

class MpegVariant : public TestWithParam<Variant> {};

/// States no total until all of its bytes have been released.
class GrowingStream final : public CAsyncStream {
public:
    explicit GrowingStream(Bytes contents) : m_contents(std::move(contents)) {}

    // Called by the test while the graph's threads read, hence the atomic. Multiplying before
    // dividing keeps the fraction: 25 percent of 1,000,003 bytes releases 250,000. The end may
    // fall inside a packet.
    void Release(int percent) { m_available = std::ssize(m_contents) * percent / 100; }

    // The position is shared with Read and has no lock, so a caller must keep the two calls
    // together as one step.
    HRESULT SetPosition(int64_t position) override
    {
        m_position = size_t(position);
        return S_OK;
    }

    Result<ReadOutcome> Read(MutableByteSpan buffer, bool) override
    {
        // The reader must hold back requests that go beyond what GetSize calls available. One that
        // does not fails the test here, though the copy still goes on.
        EXPECT_LE(m_position + buffer.size(), size_t(m_available));
        std::copy_n(&m_contents[m_position], buffer.size(), buffer.begin());
        return ReadOutcome{buffer.size()};
    }

    StreamLength GetSize() override
    {
        // Loaded once, so that both fields describe the same moment even if Release runs in
        // between.
        const int64_t available = m_available;
        return {available == std::ssize(m_contents) ? available : 0, available};
    }

private:
    const Bytes m_contents;
    std::atomic<int64_t> m_available = 0;
    size_t m_position = 0;
};

} // namespace

// Plays a whole film once and checks length, types, payloads and times of both streams. The video
// comes first and the audio second.
TEST_P(MpegVariant, GivesFfmpegsPayloadsAndTimes)
{
    const QString path = Film(GetParam().fileName, GetParam().arguments);
    const auto source = MakeCom<CMpegSourceFilter>();
    const auto streams = DemuxRun(source, path).Play();
    ASSERT_THAT(streams, SizeIs(2));
    EXPECT_NEAR(double(*source->GetDuration()), 8 * kSecond, kSecond * 0.6);

    const CMediaType& video = streams[0].at(0).type;
    const CMediaType& audio = streams[1].at(0).type;
    EXPECT_EQ(video.subtype, GetParam().video);
    // 160 x 128 with square pixels is 5:4.
    EXPECT_THAT(GetVideoFrameSize(video), Optional(FieldsAre(160, 128, 5, 4)));
    EXPECT_EQ(GetVideoFrameDuration(video), kSecond / 25);
    EXPECT_EQ(audio.subtype, GetParam().audio);
    const WAVEFORMATEX format = *audio.Format<WAVEFORMATEX>();
    EXPECT_EQ(std::pair(+format.nChannels, +format.nSamplesPerSec), std::pair(2, 48000u));

    // What has to be added to the splitter's times to get the stored ones. If the first picture is
    // stored at 1.4 s and given at 0.1 s, it is 1.3 s. As the same value serves for the audio
    // below, a shift between the two streams would show.
    const REFERENCE_TIME origin = StoredTimes(path, "v:0").at(0) - TimesOf(streams[0]).at(0);
    // The stream that begins first begins at 0; the other keeps its distance from it.
    EXPECT_TRUE(TimesOf(streams[0]).at(0) == 0 || TimesOf(streams[1]).at(0) == 0);
    for (const auto& [samples, stream] : {std::pair(streams[0], "v:0"), {streams[1], "a:0"}}) {
        EXPECT_TRUE(PayloadOf(samples) == ExpectedPayload(path, stream, samples[0].type.subtype)) << stream;
        const std::vector<REFERENCE_TIME> times = TimesOf(samples);
        // Each AAC frame is timed, also those that follow the first of a packet.
        const bool eachFrame = samples[0].type.subtype == MEDIASUBTYPE_AAC;
        const std::vector<REFERENCE_TIME> expected = StoredTimes(path, stream, eachFrame);
        // The loop below reads both lists by one index, so unequal lengths must end the test here.
        ASSERT_EQ(times.size(), expected.size()) << stream;
        // 20 units are 2 microseconds, which allows for rounding but is far less than one tick of
        // the 90 kHz clock, about 111 units.
        for (size_t i = 0; i < times.size(); ++i)
            ASSERT_NEAR(double(times[i] + origin), double(expected[i]), 20) << stream << i;
    }
}

TEST_P(MpegVariant, SeeksToAboutASecondBeforeTheTarget)
{
    DemuxRun run(MakeCom<CMpegSourceFilter>(), Film(GetParam().fileName, GetParam().arguments));
    // Taken from a run without a seek, as the measure for the ends of the runs that follow.
    const REFERENCE_TIME end = TimesOf(run.Play()[1]).back();
    // The targets go back and then forward within one run, so what an earlier seek left behind
    // must not disturb a later one.
    for (const REFERENCE_TIME target : {5 * kSecond, 3 * kSecond, 6 * kSecond}) {
        const auto streams = run.Play(target);
        // The first picture must lie between 2.5 s and 0.5 s before the target, which gives the
        // decoder a key frame to begin with.
        EXPECT_THAT(TimesOf(streams[0]).at(0), AllOf(Gt(-kSecond * 5 / 2), Lt(-kSecond / 2))) << target;
        EXPECT_TRUE(streams[0][0].properties.discontinuity);
        // Times after a seek count from the target, so adding it must give the same last time
        // exactly. This also shows that the sound runs on to its end.
        EXPECT_EQ(TimesOf(streams[1]).back() + target, end);
    }
}

INSTANTIATE_TEST_SUITE_P(, MpegVariant, ValuesIn(kVariants), [](const auto& variant) { return variant.param.name; });

// The stored times start over at each joint, so they cannot tell a place in the whole file, and
// the output must still run on without going back.
TEST(MpegSplitter, PlaysJoinedFilesAsOneAndSeeksInThemByTheByteRate)
{
    Bytes joined = FileContents(Film("film.vob", "-c:v mpeg2video -c:a ac3"));
    // A copy, because Append may move the bytes of the vector it extends while it still reads from
    // them.
    const Bytes piece = joined;
    Append(joined, piece);
    Append(joined, piece);
    DemuxRun run(MakeCom<CMpegSourceFilter>(), ScratchFile("joined.vob", joined));
    const std::vector<REFERENCE_TIME> times = TimesOf(run.Play()[1]);
    EXPECT_TRUE(std::ranges::is_sorted(times));
    // Three films of 8 s make 24 s.
    EXPECT_NEAR(double(times.back()), 24 * kSecond, kSecond);

    // 20 s lie in the third film, so the seek has to cross both joints.
    EXPECT_NEAR(double(TimesOf(run.Play(20 * kSecond)[0]).at(0)), -kSecond, kSecond / 2);
    // A place about a second before 0.5 s would lie before the file, so play begins at its start
    // and the first sound is the same as without a seek.
    EXPECT_EQ(TimesOf(run.Play(kSecond / 2)[1]).at(0) + kSecond / 2, times[0]);
}

TEST(MpegSplitter, KeepsTrueTimesWhenSeekingInAFileOfVeryUnevenRate)
{
    // The noise between 30 s and 34 s takes far more bytes than the plain gray around it, so a
    // share of the time is not the same share of the file.
    const QString path = FfmpegFixture("uneven.ts", "-f lavfi -i color=gray:s=160x128:r=25:d=40 -c:v mpeg2video -q:v 2 "
                                                    "-vf \"noise=alls=100:allf=t:enable='between(t,30,34)'\"");
    DemuxRun run(MakeCom<CMpegSourceFilter>(), path);
    const REFERENCE_TIME end = TimesOf(run.Play()[0]).back();
    // The targets lie before, inside and after the dense part, and then far back again.
    for (const REFERENCE_TIME target : {20 * kSecond, 32 * kSecond, 38 * kSecond, 3 * kSecond}) {
        const std::vector<REFERENCE_TIME> times = TimesOf(run.Play(target)[0]);
        EXPECT_LE(times.at(0), -kSecond) << target;
        // A place guessed from the byte rate may be wrong, but the times given from there must
        // still be the stored ones.
        EXPECT_EQ(times.back() + target, end) << target;
    }
}

// The second program has a video and a sound of its own, and choosing a stream of one program must
// not leave a stream of the other enabled.
TEST(MpegSplitter, SwitchesStreamsAndFollowsTheirProgram)
{
    // The streams get the identifiers 0100 to 0104 in the order of the maps. The first program has
    // a video with MP2 and AAC sound, the second a video with AC-3.
    const QString path = Film("programs.ts", "-map 0 -map 1 -map 1 -map 0 -map 1 -c:a:0 mp2 -c:a:1 aac -c:a:2 ac3 -t 2 "
                                             "-program st=0:st=1:st=2 -program st=3:st=4");
    const auto source = MakeCom<CMpegSourceFilter>();
    DemuxRun run(source, path);
    const auto enabled = [&] { return StreamNames(*source, AMSTREAMSELECTINFO_ENABLED); };
    EXPECT_THAT(enabled(), ElementsAre("Video (0100,e0,00)", "Audio (0101,c0,00)"));
    // Five streams have the indices 0 to 4, so 5 is one past the end: there is no information on
    // it, and enabling it changes nothing.
    EXPECT_FALSE(source->Info(5));
    EXPECT_EQ(source->Enable(5, AMSTREAMSELECTENABLE_ENABLE), S_FALSE);

    ASSERT_EQ(source->Enable(4, AMSTREAMSELECTENABLE_ENABLE), S_OK);
    // One call was made for the sound, and the video of its program came with it.
    EXPECT_THAT(enabled(), ElementsAre("Video (0103,e0,00)", "Audio (0104,bd,00)"));
    source->Enable(3, AMSTREAMSELECTENABLE_ENABLE);
    // The AAC stream chosen just before stays on, so choosing the video of the same program does
    // not bring back that program's first sound.
    source->Enable(0, AMSTREAMSELECTENABLE_ENABLE);
    EXPECT_THAT(enabled(), ElementsAre("Video (0100,e0,00)", "Audio (0102,c0,00)"));

    const auto sound = run.Play()[1];
    // The first sample after a switch must bring the new type with it, because the decoder was set
    // up for the MP2 stream.
    EXPECT_EQ(sound.at(0).properties.mediaType.value().subtype, MEDIASUBTYPE_AAC);
    EXPECT_TRUE(PayloadOf(sound) == ExpectedPayload(path, "a:1", MEDIASUBTYPE_AAC));
}

TEST(MpegSplitter, OffersADvdsSubpicturesAfterTheChoiceOfNone)
{
    // The script makes a film without sound, draws a white box and has spumux lay it into the film
    // as a subpicture at one second. The result goes to the path in OUT.
    const QString path = Fixture("captioned.vob", R"(
        ffmpeg -v error -f lavfi -i color=gray:s=720x576:r=25:d=2 -c:v mpeg2video -f dvd plain.vob
        ffmpeg -v error -f lavfi -i color=white:s=32x16 -frames:v 1 text.png
        echo '<subpictures format="PAL"><stream><spu start="00:00:01" image="text.png"/></stream></subpictures>' > spu.xml
        spumux spu.xml < plain.vob > "$OUT")");
    const auto source = MakeCom<CMpegSourceFilter>();
    DemuxRun run(source, path);
    EXPECT_THAT(StreamNames(*source),
                ElementsAre("Video (0000,e0,00)", "Subtitle (0000,00,00)", "Subtitle (0000,bd,20)"));
    // Index 1 stands for no subtitles at all, so the real stream is 2.
    source->Enable(2, AMSTREAMSELECTENABLE_ENABLE);
    EXPECT_EQ(PayloadOf(run.Play()[1]), CopiedPayload(path, "s:0"));
}

TEST(MpegSplitter, NamesABluraysStreamsFromItsClipInformation)
{
    // The clip information is looked for in the folder beside STREAM under the same base name, so
    // both folders and the name 1 must match.
    QDir().mkpath(ScratchPath("BDMV/STREAM"));
    QDir().mkpath(ScratchPath("BDMV/CLIPINF"));
    // A file cut down to the stream list. The offset 10 hex is 16, the 8 letters and two 4-byte
    // fields before the list. An entry has an identifier, a length and that many bytes: 05 covers
    // 81, 61 and the three letters of ger, while 04 covers 90 and jpn.
    const QByteArray clip = "HDMV0200" + QByteArray::fromHex("00000000 00000010  00000000 00 01  00000000 0100 02 00") +
                            QByteArray::fromHex("1100 05 81 61") + "ger" + QByteArray::fromHex("1200 04 90") + "jpn";
    ScratchFile("BDMV/CLIPINF/1.CLPI", AsBytes(clip));
    const auto source = MakeCom<CMpegSourceFilter>();
    source->Load(ScratchFile("BDMV/STREAM/1.m2ts", FileContents(Film("film.m2ts", "-c:v libx264 -c:a ac3"))), nullptr);
    // The film itself has no subtitles, so the Japanese entry and the choice of none come from the
    // clip information alone. The video is not listed there and keeps its plain name.
    EXPECT_THAT(StreamNames(*source),
                ElementsAre("Video (1011,e0,00)", "Audio (German - AC3)", "No subtitles", "Subtitle (Japanese - PG)"));
    EXPECT_EQ(source->Info(2)->locale, kNoSubtitlesLcid);
}

TEST(MpegSplitter, OffersTheGraphicsSubtitlesThatAProgramMapNamesOutsideABluray)
{
    const QString sup =
        ScratchFile("boxes.sup", GraphicsBoxes({{1, 2, QRect(100, 380, 200, 40)}, {3, 4.5, QRect(300, 100, 120, 60)}}));
    const QString clip = ScratchPath("graphics.m2ts");
    OutputOf({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=s=720x480:r=25:d=6", "-i", sup, "-map", "0",
              "-map", "1", "-c:v", "mpeg2video", "-c:s", "copy", "-y", clip});
    // The same packets without the time that leads each of a clip's.
    Bytes plain;
    const Bytes stamped = FileContents(clip);
    // A packet here has 192 bytes, 4 of time and 188 of transport stream. An incomplete one at the
    // end would be dropped.
    for (size_t at = 0; at + 192 <= stamped.size(); at += 192)
        Append(plain, ByteSpan(stamped).subspan(at + 4, 188));

    // Both files hold the same transport packets, so the clip serves as the measure for both.
    for (const QString& path : {clip, ScratchFile("graphics.ts", plain)}) {
        SCOPED_TRACE(qPrintable(path));
        const auto source = MakeCom<CMpegSourceFilter>();
        DemuxRun run(source, path);
        EXPECT_THAT(StreamNames(*source, AMSTREAMSELECTINFO_ENABLED),
                    ElementsAre("Video (1011,e0,00)", "Subtitle (1200,bd,00)"));
        const auto streams = run.Play();
        ASSERT_THAT(streams, SizeIs(2));
        const std::vector<CapturedSample>& graphics = streams[1];
        ASSERT_FALSE(graphics.empty());
        const CMediaType& type = graphics.at(0).type;
        EXPECT_EQ(type.subtype, MEDIASUBTYPE_HDMV_SUBTITLE);
        // The subtitle information goes with no format type.
        SUBTITLEINFO info;
        // The copy below needs this many bytes, so a shorter format must end the test.
        ASSERT_GE(type.format.size(), sizeof info);
        // Copied out because the format is plain bytes, with no promise that they are aligned for
        // the structure.
        std::memcpy(&info, type.format.data(), sizeof info);
        EXPECT_STREQ(info.IsoLang, "eng");
        EXPECT_TRUE(PayloadOf(graphics) == CopiedPayload(clip, "s:0"));

        const REFERENCE_TIME origin = StoredTimes(clip, "v:0").at(0) - TimesOf(streams[0]).at(0);
        const std::vector<REFERENCE_TIME> expected = StoredTimes(clip, "s:0");
        const std::vector<REFERENCE_TIME> times = TimesOf(graphics);
        ASSERT_EQ(times.size(), expected.size());
        for (size_t i = 0; i < times.size(); ++i)
            EXPECT_NEAR(double(times[i] + origin), double(expected[i]), 20) << i;
    }
}

// The containers are built by hand around one film's video, so the payload that should come back
// is known to the byte.
TEST(MpegSplitter, RecognisesItsRarerContainersAndRefusesScrambledOnes)
{
    const QString film = Film("film.ts", "-c:v mpeg2video -an");
    const Bytes video = CopiedPayload(film, "v:0");
    const auto payloadOf = [](const Bytes& file) {
        // The name has no extension, so the container has to be told by its contents.
        return PayloadOf(DemuxRun(MakeCom<CMpegSourceFilter>(), ScratchFile("rare", file)).Play().at(0));
    };

    // Stands for the recorder's header of 1660 bytes, zeros after its four letters. The transport
    // stream that follows must be found behind it.
    Bytes recording = ToBytes(AsBytes(QByteArray("TFrc").leftJustified(1660, 0)));
    Append(recording, FileContents(film));
    EXPECT_TRUE(payloadOf(recording) == video);

    // Pieces of 1000 bytes, each stamped 256 ticks after the last.
    const auto wrapped = [&](const auto& header) {
        Bytes file;
        // Takes 50,000 bytes, so the video must be at least that long. The counter stays below 50
        // and its double below 100, so both fit the single bytes that the headers give them.
        for (size_t i = 0; i < 50; ++i) {
            Append(file, header(uint8_t(i)));
            Append(file, ByteSpan(video).subspan(i * 1000, 1000));
        }
        return file;
    };
    // The length 03F0 is 1008: two flag bytes, one for the header's length, five of time and 1000
    // of video. The last two time bytes hold 15 bits and a marker, so i * 2 in the upper one
    // stands for i * 256 ticks.
    const auto pes = [](uint8_t flags) {
        return
            [=](uint8_t i) { return Bytes{0, 0, 1, 0xE0, 0x03, 0xF0, flags, 0x80, 5, 0x21, 0, 1, uint8_t(i * 2), 1}; };
    };
    const Bytes expected(video.begin(), video.begin() + 50'000);
    // The length 03EC is 1004, the four time bytes and 1000 of video. The time is i in its third
    // byte, again i * 256.
    EXPECT_TRUE(payloadOf(wrapped(
                    [](uint8_t i) { return Bytes{'A', 'V', 1, i, 0x55, 0x10, 0x03, 0xEC, 0, 0, i, 0}; })) == expected);
    EXPECT_TRUE(payloadOf(wrapped(pes(0x80))) == expected);
    // The flags differ from those above by one bit of the scrambling field, and that alone must
    // keep the file from being played.
    EXPECT_THROW(payloadOf(wrapped(pes(0x90))), std::runtime_error);
}

// The constant rate makes a share of the bytes about the same share of the time, so releasing 25
// percent releases about two of the eight seconds.
TEST(MpegSplitter, JoinsAGrowingTransportStreamNearItsEndAndFollowsIt)
{
    const QString path = Film("live.ts", "-c:v mpeg2video -an -muxrate 4M");
    // Declared before the reader and the graph, so that it outlives the threads that read from it.
    GrowingStream stream(FileContents(path));
    stream.Release(25);
    const auto graph = MakeCom<CFilterGraph>();
    const auto reader = MakeCom<CAsyncReader>(GUID_NULL, stream);
    const auto splitter = MakeCom<CMpegSplitterFilter>();
    const auto sink = MakeCom<CCaptureSink>();
    graph->AddFilter(*reader, "Reader");
    graph->AddFilter(*splitter, "Splitter");
    graph->AddFilter(*sink, "Sink");
    // The reader has to be connected first, as the splitter learns from its bytes which streams it
    // can offer.
    ASSERT_EQ(graph->ConnectDirect(*reader->Pins().front(), *splitter->Pins().back(), nullptr), S_OK);
    ASSERT_EQ(graph->ConnectDirect(*splitter->Pins().front(), sink->Input(), nullptr), S_OK);
    // With no total stated, there is no length to give yet.
    EXPECT_EQ(*splitter->GetDuration(), 0);

    // The segment is announced once the splitter has taken its place.
    sink->Input().NewSegment(-1, -1, 1);
    ComQuery<IMediaControl>(graph)->Run();
    // More bytes may come only after this. Released earlier, they would move the end that the
    // splitter is to join at.
    ASSERT_TRUE(WaitUntil([&] { return sink->Input().CurrentSegment().stop == kMaxTime; }));
    stream.Release(60);
    // Samples beyond the first few show that it goes on with bytes that were not there when it
    // joined.
    ASSERT_TRUE(WaitUntil([&] { return sink->Count() > 25; }));
    stream.Release(100);
    ASSERT_EQ(PlayToEnd(*graph), S_OK);

    EXPECT_EQ(TimesOf(sink->Samples()).at(0), 0);
    // About 50 of the 200 pictures had passed when it joined, which leaves 150.
    EXPECT_NEAR(double(sink->Count()), 150, 20);
    // Nothing may be missing or doubled from the place of joining to the end.
    EXPECT_TRUE(AsText(CopiedPayload(path, "v:0")).ends_with(AsText(sink->Payload())));
}

// Such a stream stores no times, so those that come out have to be worked out from the pictures.
// The samples together must be the file itself, byte for byte.
TEST(MpegSplitter, TakesVideoWithoutAContainerAsAnElementaryStream)
{
    // The last case is a single picture, whose length is that of one frame, 0.04 s. In the second,
    // the high threshold keeps cuts in the picture from starting groups early.
    const struct {
        const char* name;
        const char* arguments;
        GUID subtype;
        REFERENCE_TIME duration;
    } cases[] = {
        {"film.m1v", "-f lavfi -i testsrc2=s=160x128:r=25:d=8 -c:v mpeg1video -g 12", MEDIASUBTYPE_MPEG1Payload,
         8 * kSecond},
        {"film.m2v",
         "-f lavfi -i testsrc2=s=160x128:r=25:d=8 -c:v mpeg2video -g 12 -bf 2 -flags +cgop -sc_threshold 1000000000",
         MEDIASUBTYPE_MPEG2_VIDEO, 8 * kSecond},
        {"default.mpv", "-f lavfi -i color=c=0x3080c0:s=720x576 -frames:v 1 -c:v mpeg2video -f mpeg2video",
         MEDIASUBTYPE_MPEG2_VIDEO, kSecond / 25},
    };
    for (const auto& test : cases) {
        const QString path = FfmpegFixture(test.name, test.arguments);
        const auto source = MakeCom<CMpegSourceFilter>();
        DemuxRun run(source, path);
        const auto streams = run.Play();
        ASSERT_THAT(streams, SizeIs(1)) << test.name;
        EXPECT_EQ(streams[0].at(0).type.subtype, test.subtype) << test.name;
        EXPECT_NEAR(double(*source->GetDuration()), double(test.duration), double(test.duration) / 10) << test.name;
        EXPECT_TRUE(PayloadOf(streams[0]) == FileContents(path)) << test.name;

        // Each group of pictures begins at the time of the pictures before it, which ffprobe counts in coded order.
        std::vector<REFERENCE_TIME> groups;
        const std::vector<ProbedPacket> pictures = ProbedPackets(path, "v:0");
        for (size_t i = 0; i < pictures.size(); ++i) {
            if (pictures[i].isKeyFrame)
                groups.push_back(REFERENCE_TIME(i) * kSecond / 25);
        }
        // The samples between the groups carry no start time and TimesOf leaves them out, so the
        // two lists match one to one.
        EXPECT_EQ(TimesOf(streams[0]), groups) << test.name;
    }

    // Seeks in the MPEG-2 case, forward and then back, and accepts a first group between 2.5 s and
    // a third of a second before the target.
    DemuxRun run(MakeCom<CMpegSourceFilter>(), FfmpegFixture(cases[1].name, cases[1].arguments));
    for (const REFERENCE_TIME target : {5 * kSecond, 2 * kSecond})
        EXPECT_THAT(TimesOf(run.Play(target)[0]).at(0), AllOf(Gt(-kSecond * 5 / 2), Lt(-kSecond / 3))) << target;
}

TEST(MpegSplitter, GivesTransportStreamsOfCodecsThatOurMpegRecognisersDoNotKnowTheirTypes)
{
    // The array of five takes exactly four letters and the closing zero, so a code of another
    // length does not compile.
    const auto code = [](const char(&name)[5]) { return FourCCGuid(FourCC(name)); };
    const struct {
        const char* name;
        const char* arguments;
        GUID subtype;
    } cases[] = {
        {"hevc.ts", "-f lavfi -i testsrc2=s=64x48:r=25:d=2 -c:v libx265 -x265-params log-level=error", code("hvc1")},
        // E-AC-3 has the bitstream identifier where AC-3 has it.
        {"eac3.ts", "-f lavfi -i sine=r=48000:d=2 -c:a eac3", code("ec-3")},
        // Each Opus packet follows a control header, which is not the decoder's.
        {"opus.ts", "-f lavfi -i sine=r=48000:d=2 -c:a libopus", code("Opus")},
        {"truehd.ts", "-f lavfi -i sine=r=48000:d=2 -c:a truehd -strict -2", code("mlpa")},
        // MPEG-4 visual has no sequence header that our MPEG video recogniser knows.
        {"mpeg4.ts", "-f lavfi -i testsrc2=s=64x48:r=25:d=2 -c:v mpeg4", code("mp4v")},
    };
    for (const auto& test : cases) {
        const QString path = FfmpegFixture(test.name, test.arguments);
        // The type has to be right as soon as the file is loaded, since the samples are captured
        // with no stream chosen by hand.
        const auto streams = DemuxRun(MakeCom<CMpegSourceFilter>(), path).Play();
        ASSERT_THAT(streams, SizeIs(1)) << test.name;
        EXPECT_EQ(streams[0].at(0).type.subtype, test.subtype) << test.name;
        // The copy selects stream 0, the single one in the file, whether it is sound or video.
        EXPECT_TRUE(PayloadOf(streams[0]) == CopiedPayload(path, "0")) << test.name;
    }
}
