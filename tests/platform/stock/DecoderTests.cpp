/*
 * Plays encoded samples through a filter graph into a capture sink and compares what arrives with
 * the output of the ffmpeg program or with values worked out by hand. Split() takes a file apart
 * into a media type and timed samples, and Decode() puts them into a scripted source, lets the
 * graph connect it to the sink and plays to the end. A test may replace the type or the samples
 * between the two steps. The last test needs no graph: it checks the mapping from codes to codecs
 * against FFmpeg's own tables.
 */
#include "StockGraph.h"
#include "platform/stock/FileReader.h"
#include "platform/stock/ffmpeg/CodecTypes.h"
#include "platform/stock/ffmpeg/Container.h"
#include "platform/stock/ffmpeg/PictureFormat.h"
#include "support/ScriptedSource.h"

namespace {

/// The decoders, fed as our own splitters feed them.
class Decoder : public StockGraph {
protected:
    /// The first stream of a file that the stock demultiplexer leaves alone, with presentation times.
    static std::pair<CMediaType, std::vector<CapturedSample>> Split(const QString& file, std::string_view format)
    {
        CFileReader reader;
        reader.Load(file, nullptr);
        const auto container = *ffmpeg::Container::Open(*ComQuery<IAsyncReader>(reader.EnumPins()[0]), {&format, 1});
        const AVStream& stream = *container->Streams()[0];
        std::vector<CapturedSample> samples;
        // One packet is used for all reads, so its bytes are copied into each sample. No stream
        // index is looked at, so the file must hold a single stream. Samples stay in stored order
        // with presentation times, which with B-frames do not rise steadily.
        for (const ffmpeg::Owned<AVPacket> packet(av_packet_alloc()); container->Read(*packet) == S_OK;)
            samples.push_back({{packet->data, packet->data + packet->size},
                               {ffmpeg::ToReferenceTime(packet->pts, stream.time_base)}});
        return {*ffmpeg::MediaTypeOf(stream), samples};
    }

    ComPtr<CCaptureSink> Decode(const CMediaType& type, std::vector<CapturedSample> samples, MediaTypePair output)
    {
        // A fresh graph for each call, so that a test can decode several files in turn without
        // filters left from the last one.
        graph = MakeCom<CFilterGraph>();
        const auto sink = Add<CCaptureSink>(output);
        // Connect, unlike ConnectDirect, may put filters between the two pins; that is how a
        // decoder gets into the graph.
        EXPECT_EQ(graph->Connect(Add<CScriptedSource>(type, std::move(samples))->Output(), sink->Input()), S_OK);
        EXPECT_EQ(PlayToEnd(*graph), S_OK);
        return sink;
    }
};

TEST_F(Decoder, AvcKeepsPresentationTimesThroughReordering)
{
    // Picture N is shown at N * N frame times (0, 1, 4, 9), so times counted up at a constant rate
    // would fail from the third picture on. The B-frames make the stored order differ from the
    // shown one.
    const QString file = FfmpegFixture(
        "uneven.mkv", "-f lavfi -i testsrc2=s=64x48:r=25:d=1 -vf setpts=N*N -fps_mode passthrough -c:v libx264 -bf 3");
    const auto [type, samples] = Split(file, "matroska,webm");
    ASSERT_EQ(type.subtype, MEDIASUBTYPE_AVC1);
    const auto sink = Decode(type, samples, kI420);

    EXPECT_TRUE(ToByteArray(sink->Payload()) ==
                FfmpegOutput("-i " + Quoted(file) + " -fps_mode passthrough -f rawvideo"));
    for (int i = 0; const CapturedSample& picture : sink->Samples()) {
        EXPECT_EQ(picture.properties.start, i * i * kFrameTime);
        ++i;
    }
}

TEST_F(Decoder, ANewPictureSizeRidesOnASample)
{
    // Two streams are joined end to end, each of 0.2 s at 25 pictures a second: pictures 0 to 4
    // are 64x48, and 5 to 9 are 96x80.
    const QString file = Fixture(
        "growing.h264", "for s in 64x48 96x80; do ffmpeg -f lavfi -i testsrc2=s=$s:d=0.2 -f h264 -; done > \"$OUT\"");
    const auto [type, samples] = Split(file, "h264");
    const auto pictures = Decode(type, samples, {MEDIATYPE_Video, MEDIASUBTYPE_RGB32})->Samples();
    ASSERT_EQ(pictures.size(), 10u);
    EXPECT_EQ(ffmpeg::PictureFormat::Of(pictures[4].type)->size, QSize(64, 48));
    EXPECT_EQ(ffmpeg::PictureFormat::Of(pictures[5].type)->size, QSize(96, 80));
    EXPECT_EQ(pictures[5].data.size(), 96u * 80 * 4);
}

TEST_F(Decoder, UnderstandsMp4SampleEntries)
{
    const std::tuple<const char*, const char*, uint16_t> kinds[] = {
        {"twos.mov", "pcm_s16be", 16},   {"twos8.mov", "pcm_s8", 8},       {"in24.mov", "pcm_s24be", 24},
        {"in24le.mov", "pcm_s24le", 24}, {"ima4.mov", "adpcm_ima_qt", 16}, {"alac.m4a", "alac", 16},
    };
    for (const auto& [name, codec, bits] : kinds) {
        const QString file = FfmpegFixture(name, QString("-f lavfi -i sine=d=0.2 -c:a ") + codec);
        const Bytes contents = FileContents(file);
        // After the name "stsd" come 4 bytes of version and flags and 4 of the entry count, so the
        // first entry starts 12 bytes on. It opens with its big-endian size, then its code.
        const ByteSpan entry = ByteSpan(contents).subspan(AsText(contents).rfind("stsd") + 12);
        uint32_t code = 0;
        std::memcpy(&code, &entry[4], sizeof code);
        CMediaType type{MEDIATYPE_Audio, FourCCGuid(code)};
        // The entry itself goes along as the format's extra data. Its length is read from the
        // lowest byte of the size alone, which holds for entries under 256 bytes: 0, 0, 0, 36
        // means 36.
        type.SetFormat(WAVEFORMATEX{.nChannels = 1, .nSamplesPerSec = 44100, .wBitsPerSample = bits},
                       entry.first(entry[3]));

        // Only the samples come from Split(); the type is the one built above from the entry.
        const auto sink = Decode(type, Split(file, "mov,mp4,m4a,3gp,3g2,mj2").second, kPcm);
        // Sound of 8 bits is expected as 16 bits, and that of 24 bits keeps its depth.
        const QByteArray expected = FfmpegOutput("-i " + Quoted(file) + (bits == 24 ? " -f s24le" : " -f s16le"));
        EXPECT_TRUE(ToByteArray(sink->Payload()) == expected) << name;
    }
}

TEST_F(Decoder, TheColourConverterTurnsRgbTheRightWayUp)
{
    // The upper 8 rows are red and the lower 8 blue, so a picture turned over cannot pass.
    const QString source = "-f lavfi -i color=red:s=38x8,pad=38:16:0:0:blue -frames:v 1 ";
    const auto format = ffmpeg::PictureFormat().As(MEDIASUBTYPE_I420, {38, 16});
    const CapturedSample picture{ToBytes(AsBytes(FfmpegOutput(source + "-f rawvideo")))};
    const Bytes rgb = Decode(format.ToMediaType(), {picture}, {MEDIATYPE_Video, MEDIASUBTYPE_RGB24})->Payload();

    // A row takes 38 * 3 = 114 bytes, rounded up to a multiple of four.
    constexpr size_t kPitch = 116;
    ASSERT_EQ(rgb.size(), 16 * kPitch);
    const auto low = testing::Le(3);
    const auto high = testing::Ge(252);
    // The first row in memory is the picture's bottom one, so its last pixel is blue, in the order
    // blue, green, red. The top row, red, comes last.
    EXPECT_THAT(Bytes(&rgb[37 * 3], &rgb[38 * 3]), testing::ElementsAre(high, low, low));
    EXPECT_THAT(Bytes(&rgb[15 * kPitch], &rgb[15 * kPitch + 3]), testing::ElementsAre(low, low, high));
}

} // namespace

// The codes that are known without FFmpeg's container library must name the codecs that its tables give them.
TEST(CodecTypes, KnowsTheUsualCodesAsFfmpegsTablesDo)
{
    const AVCodecTag* const video[] = {avformat_get_riff_video_tags(), avformat_get_mov_video_tags(), nullptr};
    const AVCodecTag* const audio[] = {avformat_get_riff_audio_tags(), avformat_get_mov_audio_tags(), nullptr};
    // Some codes stand under both major types, so a lookup that ignored the type would give the
    // wrong answer for one of them.
    const std::pair<GUID, uint32_t> cases[] = {
        {MEDIATYPE_Video, FourCC("H264")}, {MEDIATYPE_Video, FourCC("h264")}, {MEDIATYPE_Video, FourCC("X264")},
        {MEDIATYPE_Video, FourCC("x264")}, {MEDIATYPE_Video, FourCC("avc1")}, {MEDIATYPE_Video, FourCC("AVC1")},
        {MEDIATYPE_Video, FourCC("mp4v")}, {MEDIATYPE_Video, 0x00FF},         {MEDIATYPE_Audio, 0x00FF},
        {MEDIATYPE_Audio, FourCC("mp4a")}, {MEDIATYPE_Audio, 0x0055},         {MEDIATYPE_Audio, FourCC("H264")},
    };
    for (const auto& [major, code] : cases) {
        const bool isVideo = major == MEDIATYPE_Video;
        CMediaType type{major, FourCCGuid(code)};
        if (isVideo)
            type.SetFormat(VIDEOINFOHEADER{.bmiHeader = {.biWidth = 64, .biHeight = 48, .biCompression = code}});
        else
            type.SetFormat(WAVEFORMATEX{.nChannels = 2, .nSamplesPerSec = 48000, .wBitsPerSample = 16});
        const AVCodecID expected = av_codec_get_id(isVideo ? video : audio, code);
        const auto parameters = ffmpeg::CodecParametersOf(type);
        // Null is right exactly when the tables know no codec for the code.
        ASSERT_EQ(parameters != nullptr, expected != AV_CODEC_ID_NONE) << std::hex << code;
        if (parameters) {
            EXPECT_EQ(parameters->codec_id, expected) << std::hex << code;
        }
    }
}
