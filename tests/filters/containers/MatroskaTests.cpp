/*
 * Checks the Matroska source against ffmpeg on files that ffmpeg and mkvmerge make while the tests
 * run. Film gives the base file and Remuxed wraps it anew with other lacing, compression or
 * indexing; the packets, times and seeks of each variant are then held against what ffmpeg
 * reports. Hand-made blocks, private data and a damaged film try the limits of the parser. In the
 * last part the packets that the source gave are replayed into a stock decoder, whose output must
 * match ffmpeg's own decoding.
 */
#include "filters/containers/matroska/MatroskaSplitterFilter.h"
#include "filters/containers/matroska/TrackTypes.h"
#include "platform/graph/FilterGraph.h"
#include "platform/stock/StockAudioDecoder.h"
#include "platform/stock/StockFilters.h"
#include "platform/stock/StockVideoDecoder.h"
#include "support/Demux.h"
#include "support/Fixtures.h"
#include "support/Printers.h"
#include "support/ScriptedSource.h"
#include "support/Sound.h"
#include "util/GraphHelpers.h"

#include <gmock/gmock.h>

using testing::ElementsAre;
using testing::SizeIs;

namespace {

// Six seconds at 25 pictures per second, so 150 pictures. With -g 25 and no scene cuts a key frame
// comes once a second, which the seek test relies on. Clusters are limited to 700 ms, less than
// that distance, so some of them begin between key frames.
QString Film(const QString& encoder = "libx264 -preset veryfast -bf 2")
{
    return FfmpegFixture("film.mkv", "-f lavfi -i testsrc2=s=160x120:r=25:d=6 -f lavfi -i sine=d=6:r=48000 -g 25 "
                                     "-sc_threshold 0 -c:a ac3 -cluster_time_limit 700 -c:v " +
                                         encoder);
}

// The options stand before the film because mkvmerge applies track options to the file that
// follows them.
QString Remuxed(const QString& options, const QString& film = Film())
{
    return Fixture("remuxed.mkv", "mkvmerge -q -o \"$OUT\" " + options + ' ' + Quoted(film));
}

QString HeaderStripped()
{
    // This compression drops the bytes that MPEG-4 part 2 frames begin with and notes them in the
    // track, so the reader has to put them back. It needs a film in that codec, not the default
    // one.
    return Remuxed("--compression 0:mpeg4_p2", Film("mpeg4"));
}

/// As a live writer leaves it: no cues, and no size on any cluster.
QString WithoutClusterSizes()
{
    Bytes file = FileContents(Remuxed("--no-cues"));
    const Bytes clusterId{0x1F, 0x43, 0xB6, 0x75};
    // Gives the place just after the next cluster ID, which is the first byte of its size. When
    // there is none the search yields an empty range at the end of the file, and that ends the
    // loop below.
    const auto nextSize = [&](Bytes::iterator from) {
        return std::ranges::search(from, file.end(), clusterId.begin(), clusterId.end()).end();
    };
    for (auto at = nextSize(file.begin()); at != file.end(); at = nextSize(at)) {
        // The leading zero bits of the first byte tell how many size bytes follow. The size is
        // overwritten at its old width, so nothing in the file moves: a first byte of 0x01 has 7
        // more and becomes 01 FF FF FF FF FF FF FF, which means unknown.
        const int more = std::countl_zero(*at);
        *at = uint8_t(0xFF >> more);
        std::fill_n(at + 1, more, 0xFF);
    }
    return ScratchFile("live.mkv", file);
}

// Functions instead of paths, so that a file is made when its test runs and not while the
// parameters are listed. `twin` is the same as `make` unless a variant names its own, as
// WithoutClusterSizes does.
struct Variant {
    const char* name;
    QString (*make)();
    /// What ffmpeg is asked about, where it loses packets of the file itself.
    QString (*twin)() = make;
};

class MatroskaVariant : public testing::TestWithParam<Variant> {};

} // namespace

TEST_P(MatroskaVariant, GivesFfmpegsPacketsAndSeeksToKeyFrames)
{
    const QString path = GetParam().twin();
    DemuxRun run(MakeCom<CMatroskaSourceFilter>(), GetParam().make());
    const auto streams = run.Play();
    ASSERT_THAT(streams, SizeIs(2));

    // Our times count from the first cluster, which starts with the first picture.
    const std::vector<ProbedPacket> pictures = ProbedPackets(path, "v:0", {"-fflags", "+noparse+nofillin"});
    // What ffmpeg's times are ahead of ours. It is subtracted from each time of ffmpeg's below,
    // and the check that it stays under 10 ms keeps a real timing error from being taken for an
    // offset.
    const REFERENCE_TIME origin = *pictures[0].start - *streams[0][0].properties.start;
    ASSERT_LT(std::abs(origin), 10 * kUnitsPerMillisecond);
    for (const auto& [index, specifier] : {std::pair(0, "v:0"), {1, "a:0"}}) {
        const std::vector<CapturedSample>& samples = streams[size_t(index)];
        const std::vector<ProbedPacket> expected = ProbedPackets(path, specifier);
        // This compares the payload of the whole track in one piece; the number of samples,
        // checked next, shows that it was also cut into as many packets.
        EXPECT_TRUE(PayloadOf(samples) == CopiedPayload(path, specifier)) << specifier;
        ASSERT_EQ(samples.size(), expected.size());
        for (size_t i = 0; i < samples.size(); ++i)
            ASSERT_NEAR(double(*samples[i].properties.start), double(*expected[i].start - origin),
                        2 * kUnitsPerMillisecond)
                << i;
    }

    // The targets jump back and forth, and none of them is the time of a key frame, so the first
    // sample always lies before its target and has to be marked as preroll.
    for (const REFERENCE_TIME target : {35'000'000, 5'000'000, 59'000'000, 21'000'000}) {
        REFERENCE_TIME keyFrame = 0;
        // Ends with the last key frame at or before the target: for 3.5 s that is the one at 3 s.
        for (const ProbedPacket& picture : pictures)
            keyFrame = picture.isKeyFrame && *picture.start - origin <= target ? *picture.start - origin : keyFrame;
        const SampleProperties first = run.Play(target)[0].at(0).properties;
        // After a seek, times count from the target. The key frame at 3 s, sought with 3.5 s,
        // starts at -5'000'000, and adding the target gives its place in the film again.
        EXPECT_EQ(*first.start + target, keyFrame);
        EXPECT_TRUE(first.syncPoint && first.discontinuity && first.preroll);
    }
}

INSTANTIATE_TEST_SUITE_P(
    , MatroskaVariant,
    testing::Values(Variant{"Ffmpeg", [] { return Film(); }}, Variant{"Laced", [] { return Remuxed(""); }},
                    Variant{"XiphLaced", [] { return Remuxed("--engage lacing_xiph"); }},
                    Variant{"EbmlLaced", [] { return Remuxed("--engage lacing_ebml"); }},
                    Variant{"BlockGroups", [] { return Remuxed("--engage no_simpleblocks"); }},
                    Variant{"Zlib", [] { return Remuxed("--compression -1:zlib"); }},
                    Variant{"HeaderStripped", HeaderStripped},
                    Variant{"WithoutCues", [] { return Remuxed("--no-cues"); }},
                    Variant{"WithoutClusterSizes", WithoutClusterSizes, [] { return Remuxed("--no-cues"); }}),
    [](const auto& variant) { return variant.param.name; });

TEST(Matroska, TellsTitleTracksChaptersAndAttachments)
{
    // The shell function `atom` takes a start second, a name and nested atoms, so the chapters are
    // One at 0 s with Inner inside it at 1 s, and Two at 4 s. The language and name options apply
    // to track 1 of the film, the sound, and the text file given last becomes the third track.
    const QString path = Fixture("described.mkv", R"sh(
        printf '1\n00:00:01,000 --> 00:00:02,500\nHello\n' > text.srt
        printf cover > cover.txt
        atom() { echo "<ChapterAtom><ChapterTimeStart>00:00:0$1</ChapterTimeStart><ChapterDisplay><ChapterString>$2</ChapterString>
                       <ChapterLanguage>ger</ChapterLanguage></ChapterDisplay>$3</ChapterAtom>"; }
        echo "<?xml version=\"1.0\"?><Chapters><EditionEntry>$(atom 0 One "$(atom 1 Inner)")$(atom 4 Two)</EditionEntry></Chapters>" > chapters.xml
        mkvmerge -q -o "$OUT" --title Evening --chapters chapters.xml --attach-file cover.txt \
            --language 1:fre --track-name 1:Director )sh" +
                                                      Quoted(Film()) + " text.srt");
    const auto source = MakeCom<CMatroskaSourceFilter>();
    DemuxRun run(source, path);

    QStringList pinNames;
    for (IPin* pin : source->EnumPins())
        pinNames.append(pin->Name());
    EXPECT_EQ(pinNames[1], "French, Director (Audio 1)");
    EXPECT_EQ(source->Title(), "Evening");
    // Six seconds, give or take 50 ms.
    EXPECT_NEAR(double(*source->GetDuration()), 6e7, 5e5);
    EXPECT_EQ(source->TrackCodecId(1), "A_AC3");
    EXPECT_EQ(int(std::get<VideoTrackRecord>(source->TrackExtras(0)).pixelHeight), 120);
    EXPECT_EQ(AsText(source->GetResource(0)->data), "cover");
    // Markers are numbered from 1, with a nested chapter right after its parent and a plus sign
    // for its depth.
    EXPECT_THAT((std::array{source->GetMarkerName(1), source->GetMarkerName(2), source->GetMarkerName(3)}),
                ElementsAre("One", "+ Inner", "Two"));
    EXPECT_EQ(source->GetMarkerTime(3), 4.0);

    const CapturedSample line = run.Play().at(2).at(0);
    EXPECT_EQ(line.type.subtype, MEDIASUBTYPE_UTF8);
    EXPECT_EQ(AsText(line.data), "Hello");
    // From 1 s to 2.5 s in the text file, so 1.5 s.
    EXPECT_EQ(*line.properties.stop - *line.properties.start, 15'000'000);
}

TEST(Matroska, PlaysWhatIsSoundInACutOrHoledFile)
{
    Bytes file = FileContents(Film());
    // Zeros an eighth of the file from its first quarter on, then cuts off the last quarter. The
    // splitter has to find its way again after the hole to pass the 4 s asked for below.
    std::fill_n(&file[file.size() / 4], file.size() / 8, 0);
    file.resize(file.size() * 3 / 4);
    const auto pictures = DemuxRun(MakeCom<CMatroskaSourceFilter>(), ScratchFile("cut.mkv", file)).Play()[0];
    EXPECT_GT(pictures.size(), 60u);
    EXPECT_GT(*pictures.back().properties.start, 4 * kUnitsPerSecond);
}

TEST(Matroska, RefusesLacesThatDoNotFitTheirBlock)
{
    // After the track number, two time bytes and the flags comes the number of frames less one.
    // With Xiph lacing (0x02) a first frame of 2 leaves 1 of the 3 bytes, but one of 4 does not
    // fit. With EBML lacing (0x06) the second size is a difference: 0xC0 is 64 - 63 = 1, so the
    // sizes are 1, 2 and the remaining 1, while 0x80 is -63 and would make a size negative. The
    // last two blocks end before their headers do.
    const std::pair<Bytes, size_t> cases[] = {
        {{0x81, 0, 0, 0x02, 1, 2, 7, 7, 7}, 2},
        {{0x81, 0, 0, 0x02, 1, 4, 7, 7, 7}, 0},
        {{0x81, 0, 0, 0x06, 2, 0x81, 0xC0, 7, 7, 7, 7}, 3},
        {{0x81, 0, 0, 0x06, 2, 0x81, 0x80, 7, 7, 7, 7}, 0},
        {{0x81, 0, 0, 0x04}, 0},
        {{0x81, 0}, 0},
    };
    for (const auto& [data, frames] : cases) {
        const auto block = matroska::ParseBlock({matroska::Id::SimpleBlock, data});
        EXPECT_EQ(block ? block->frames.size() : 0, frames) << testing::PrintToString(data);
    }
}

TEST(Matroska, OffersNoTypeForShortPrivateData)
{
    using matroska::TrackType;
    // The last number is how many media types are offered. 39 and 17 bytes are one short of a
    // BITMAPINFOHEADER and a WAVEFORMATEX, and the first AVC record promises a parameter set of 9
    // bytes but holds 1. The Vorbis data that is accepted has three headers: two stated sizes of 1
    // and the byte that remains.
    const std::tuple<TrackType, const char*, Bytes, size_t> cases[] = {
        {TrackType::Video, "V_MS/VFW/FOURCC", Bytes(39), 0},
        {TrackType::Video, "V_MPEG4/ISO/AVC", {1, 2, 3, 4, 0xFF, 0xE1, 0, 9, 1}, 0},
        {TrackType::Video, "V_MPEG4/ISO/AVC", Bytes(5), 1},
        // Without its sequence header the stream's own is read.
        {TrackType::Video, "V_MPEG2", {}, 1},
        {TrackType::Audio, "A_MS/ACM", Bytes(17), 0},
        {TrackType::Audio, "A_VORBIS", {}, 0},
        {TrackType::Audio, "A_VORBIS", {2, 1, 1, 7, 7, 7}, 2},
        {TrackType::Audio, "A_AAC/MPEG2/LC/SBR", {}, 2},
        {TrackType::Audio, "A_AAC/MPEG4/XX", {}, 0},
    };
    for (const auto& [type, codec, data, count] : cases)
        EXPECT_THAT(matroska::MediaTypesOf({.type = type, .codecId = codec, .codecPrivate = data}), SizeIs(count))
            << codec;
}

namespace {

struct StockCodec {
    const char* name;
    const char* encoder; ///< ffmpeg's arguments for the track.
    const char* output;  ///< What ffmpeg decodes the track into, as the stock decoder does.
};

/// Codecs that no filter of ours decodes, each in a track of its own.
constexpr StockCodec kStockCodecs[] = {
    {"Hevc", "-f lavfi -i testsrc2=s=64x48:r=25:d=1 -c:v libx265 -x265-params log-level=error -pix_fmt yuv420p",
     "-f rawvideo -pix_fmt yuv420p"},
    {"Vp9", "-f lavfi -i testsrc2=s=64x48:r=25:d=1 -c:v libvpx-vp9 -deadline realtime", "-f rawvideo -pix_fmt yuv420p"},
    {"Av1", "-f lavfi -i testsrc2=s=64x48:r=25:d=1 -c:v libaom-av1 -cpu-used 8", "-f rawvideo -pix_fmt yuv420p"},
    {"Opus", "-f lavfi -i sine=f=440:r=48000:d=1 -ac 2 -c:a libopus", "-f s16le"},
    {"Eac3", "-f lavfi -i sine=f=440:r=48000:d=1 -ac 2 -c:a eac3", "-f s16le"},
    {"Alac", "-f lavfi -i sine=f=440:r=48000:d=1 -ac 2 -c:a alac", "-f s16le"},
    {"Pcm32BigEndian", "-f lavfi -i sine=f=440:r=48000:d=1 -ac 2 -c:a pcm_s32be", "-f s32le"},
};

class MatroskaStockCodec : public testing::TestWithParam<StockCodec> {};

} // namespace

TEST_P(MatroskaStockCodec, DecodesAsFfmpegDoes)
{
    const QString file = FfmpegFixture("track.mkv", GetParam().encoder);
    const std::vector<CapturedSample> packets = DemuxRun(MakeCom<CMatroskaSourceFilter>(), file).Play().at(0);
    ASSERT_FALSE(packets.empty());
    const CMediaType& type = packets[0].type;
    const bool isVideo = type.majortype == MEDIATYPE_Video;

    RegisterStockFilters();
    const auto graph = MakeCom<CFilterGraph>();
    // Replays the packets taken from the file, so the graph below tests the media type and the
    // payload without the splitter running in it.
    const auto source = MakeCom<CScriptedSource>(type, packets);
    const ComPtr<IBaseFilter> decoder = isVideo ? ComPtr<IBaseFilter>(MakeCom<CStockVideoDecoder>())
                                                : ComPtr<IBaseFilter>(MakeCom<CStockAudioDecoder>());
    const auto sink = MakeCom<CCaptureSink>(isVideo ? MediaTypePair{MEDIATYPE_Video, MEDIASUBTYPE_I420}
                                                    : MediaTypePair{MEDIATYPE_Audio, MEDIASUBTYPE_PCM});
    for (const auto& [filter, name] : {std::pair<IBaseFilter*, const char*>(source.Get(), "source"),
                                       {decoder.Get(), "decoder"},
                                       {sink.Get(), "sink"}})
        graph->AddFilter(*filter, name);
    ASSERT_EQ(graph->ConnectDirect(source->Output(), *FindFreePin(decoder, PinDirection::Input), nullptr), S_OK);
    ASSERT_EQ(graph->ConnectDirect(*FindFreePin(decoder, PinDirection::Output), sink->Input(), nullptr), S_OK);
    ASSERT_EQ(PlayToEnd(*graph), S_OK);

    const QByteArray theirs = FfmpegOutput("-i " + Quoted(file) + ' ' + GetParam().output);
    QByteArray ours = ToByteArray(sink->Payload());
    // What a renderer plays: from time 0 on, where Opus' pre-skip ends. ffmpeg also leaves out the padding that
    // ends its last block, which the stock decoder plays.
    if (const auto format = PcmFormat::Of(sink->Samples().at(0).type)) {
        const REFERENCE_TIME start = sink->Samples()[0].properties.start.value_or(0);
        // A start before 0 is turned into PCM frames and then bytes: -65'000 at 48 kHz is 312
        // frames, or 1'248 bytes of 16-bit stereo. The length given to mid() cuts what our side
        // has beyond ffmpeg's, and too little is caught by the size check that follows.
        const qsizetype early =
            start < 0 ? qsizetype(std::llround(double(-start) * format->sampleRate / kUnitsPerSecond)) : 0;
        ours = ours.mid(early * qsizetype(format->FrameSize()), theirs.size());
    }
    ASSERT_EQ(ours.size(), theirs.size());
    // Compared as a string_view, so that the text counts and not the address of the literal. Video
    // and 32-bit PCM have to match byte for byte.
    if (GetParam().output != std::string_view("-f s16le")) {
        EXPECT_TRUE(ours == theirs);
        return;
    }
    // Float sound may round either way into integers.
    const std::vector<int16_t> ourSamples = ValuesOf<int16_t>(AsBytes(ours));
    const std::vector<int16_t> theirSamples = ValuesOf<int16_t>(AsBytes(theirs));
    int largestDifference = 0;
    for (size_t i = 0; i < ourSamples.size(); ++i)
        largestDifference = std::max(largestDifference, std::abs(ourSamples[i] - theirSamples[i]));
    EXPECT_LE(largestDifference, 1);
}

INSTANTIATE_TEST_SUITE_P(, MatroskaStockCodec, testing::ValuesIn(kStockCodecs),
                         [](const auto& codec) { return std::string(codec.param.name); });
