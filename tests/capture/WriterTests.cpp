#include "Scene.h"
#include "capture/AvMuxer.h"
#include "capture/RecordTexts.h"
#include "capture/WmRecordWriter.h"
#include "capture/X264Encoder.h"
#include "platform/base/ByteReader.h"
#include "platform/base/File.h"
#include "support/Fixtures.h"
#include "support/Process.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavutil/mem.h>
}

#include <csignal>
#include <limits>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

/// The NAL unit types of an Annex B stream.
std::vector<int> AnnexBTypes(ByteSpan stream)
{
    std::vector<int> types;
    for (size_t i = 0; i + 3 < stream.size(); ++i)
        if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1)
            types.push_back(stream[i + 3] & 0x1F);
    return types;
}

/// The NAL unit types of a stream with 4-byte lengths; empty when the lengths do not add up.
std::vector<int> LengthPrefixedTypes(ByteSpan stream)
{
    std::vector<int> types;
    ByteReader in(stream);
    while (!in.AtEnd()) {
        const ByteSpan unit = in.Take(in.U32BE());
        if (in.Overrun() || unit.empty())
            return {};
        types.push_back(unit[0] & 0x1F);
    }
    return types;
}

TEST(X264Encoder, KeepsTheParameterSetsWhereEachModeWantsThem)
{
    const Scene scene;
    const Bytes picture = scene.Picture(3);
    const ConstFrame frame = ConstFrame::Packed(picture.data(), {scene.width, scene.height});

    CX264Encoder prefixed(scene.width, scene.height, 640, 25, CX264Encoder::Mode::LengthPrefixed);
    ASSERT_TRUE(prefixed.IsOpen());
    EXPECT_FALSE(prefixed.ParameterSets().empty());
    const std::optional<EncodedUnit> first = prefixed.Encode(frame, 0);
    ASSERT_TRUE(first && first->keyFrame);
    const std::vector<int> types = LengthPrefixedTypes(first->bytes);
    ASSERT_FALSE(types.empty());
    EXPECT_EQ(std::ranges::count(types, 7) + std::ranges::count(types, 8), 0);
    EXPECT_EQ(std::ranges::count(types, 5), 1);

    CX264Encoder annexB(scene.width, scene.height, 640, 25, CX264Encoder::Mode::AnnexB);
    const std::optional<EncodedUnit> key = annexB.Encode(frame, 0);
    ASSERT_TRUE(key);
    const std::vector<int> keyTypes = AnnexBTypes(key->bytes);
    const auto sps = std::ranges::find(keyTypes, 7);
    const auto idr = std::ranges::find(keyTypes, 5);
    EXPECT_TRUE(sps < idr && idr != keyTypes.end());
    EXPECT_NE(std::ranges::find(keyTypes, 8), keyTypes.end());
}

TEST(X264Encoder, EncodesAtOneQuantiserWhateverTheBitRate)
{
    const Scene scene;
    std::vector<size_t> sizes;
    for (const int kbps : {320, 960}) {
        CX264Encoder encoder(scene.width, scene.height, kbps, 25, CX264Encoder::Mode::AnnexB);
        size_t total = 0;
        for (int i = 0; i < 10; ++i) {
            const Bytes picture = scene.Picture(i + 5);
            total += encoder.Encode(ConstFrame::Packed(picture.data(), {scene.width, scene.height}), i)->bytes.size();
        }
        sizes.push_back(total);
    }
    EXPECT_EQ(sizes[0], sizes[1]);
}

TEST(X264Encoder, SaysWhichColoursItsPicturesHave)
{
    // A player guesses high definition's colours for a picture this large that does not say.
    Scene scene;
    scene.width = 1280;
    scene.height = 720;
    for (const char* kind : {"FLV ", "H264"}) {
        const QString path = ScratchPath(QString("colours.") + (kind[0] == 'F' ? "flv" : "avi"));
        {
            CRecordWriter recorder(scene.Format(kind, path), 25);
            for (int i = 0; i < 3; ++i) {
                const Bytes picture = scene.Picture(i);
                recorder.WriteVideoFrame(ConstFrame::Packed(picture.data(), {scene.width, scene.height}));
            }
            ASSERT_EQ(recorder.Finish(), std::nullopt) << kind;
        }
        const QByteArray colours =
            RunProcess({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                        "stream=color_range,color_space,color_transfer,color_primaries", "-of", "csv=p=0", path})
                .output.trimmed();
        EXPECT_EQ(colours.toStdString(), "tv,smpte170m,smpte170m,smpte170m") << kind;
    }
}

TEST(WindowsMediaWriter, ScalesTheBitRateByArea)
{
    EXPECT_EQ(CWmRecordWriter::VideoBitRate(640, 480, 640), 2'560'000);
    EXPECT_EQ(CWmRecordWriter::VideoBitRate(320, 240, 320), 320'000);
}

QString StreamsOf(const QString& path)
{
    return QString::fromUtf8(RunProcess({"ffprobe", "-v", "error", "-show_entries",
                                         "stream=codec_name,codec_tag_string", "-of", "csv=p=0", path})
                                 .output)
        .trimmed()
        .replace('\n', ' ');
}

TEST(RecordingKindsTable, WritesWhatEachKindNames)
{
    struct Case {
        const char* kind;
        int channels;
        int bitDepth;
        const char* streams;
    };
    const Case cases[]{
        {"FLV ", 2, 32, "aac,[0][0][0][0] h264,[0][0][0][0]"},
        {"XVID", 2, 32, "mpeg4,XVID mp3,U[0][0][0]"},
        {"H264", 2, 32, "h264,H264 mp3,U[0][0][0]"},
        {"MP43", 2, 32, "msmpeg4v3,MP43 mp3,U[0][0][0]"},
        // A handler that no encoder takes gets the frames as they are.
        {"ABCD", 2, 32, "rawvideo,[0][0][0][0] mp3,U[0][0][0]"},
        {"WMV1", 2, 32, "wmav2,a[1][0][0] wmv1,WMV1"},
        // No encoder of the third version: the second, labelled as that.
        {"WMV3", 2, 32, "wmav2,a[1][0][0] wmv2,WMV2"},
        // A mono video recording has no sound in Windows Media.
        {"WMV3", 1, 32, "wmv2,WMV2"},
    };
    const Scene scene;
    for (const Case& c : cases) {
        const QString path = ScratchPath(QString("kind.") + (QString(c.kind).startsWith("WM") ? "wmv" : "avi"));
        QFile::remove(path);
        RecordingFormat format = scene.Format(c.kind, path);
        format.channels = c.channels;
        format.bitDepth = c.bitDepth;
        {
            CRecordWriter recorder(format, 25);
            ASSERT_EQ(recorder.Failure(), std::nullopt) << c.kind;
            const int64_t perFrame = Scene::kSampleRate / scene.frameRate;
            // On the scene's own clock: handed in all at once, the second of sound would have been taken before the
            // first picture, where the recording begins.
            const SoundTimeline::Clock::time_point began = SoundTimeline::Clock::now();
            const auto at = [&](int frame) {
                return began + std::chrono::milliseconds(frame * 1000 / scene.frameRate);
            };
            for (int i = 0; i < 30; ++i) {
                const Bytes picture = scene.Picture(i);
                recorder.WriteVideoFrame(ConstFrame::Packed(picture.data(), {scene.width, scene.height}), at(i));
                Bytes sound = scene.Sound(i * perFrame, perFrame);
                if (c.channels == 1)
                    sound.resize(sound.size() / 2);
                recorder.WriteAudio(sound, at(i + 1));
            }
        }
        EXPECT_EQ(StreamsOf(path).toStdString(), c.streams) << c.kind;
        // The room that the recording set aside on the disk was given back.
        struct stat status {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
        EXPECT_LE(int64_t(status.st_blocks) * kStatBlockBytes, status.st_size + 64 * 1024) << c.kind;
        const Decoded decoded = Decode(path);
        EXPECT_EQ(decoded.errors, "") << c.kind;
        EXPECT_GE(decoded.brightness.size(), 29u) << c.kind;
    }
}

TEST(FlashVideoRecording, NamesTheMakerThatTheFormatGives)
{
    const Scene scene;
    const QString path = ScratchPath("maker.flv");
    RecordingFormat format = scene.Format("FLV ", path);
    format.creator = "Karaoke Night";
    {
        CRecordWriter recorder(format, 25);
        const Bytes picture = scene.Picture(0);
        recorder.WriteVideoFrame(ConstFrame::Packed(picture.data(), {scene.width, scene.height}));
    }
    const QString said = QString::fromUtf8(
        RunProcess({"ffprobe", "-v", "error", "-show_entries", "format_tags=metadatacreator", "-of", "csv=p=0", path})
            .output);
    EXPECT_EQ(said.trimmed(), "Karaoke Night");
}

/// The sizes of a stream's packets, "v" or "a", that carry anything.
std::vector<int> PacketSizes(const QString& path, const char* stream)
{
    const QList<QByteArray> lines = RunProcess({"ffprobe", "-v", "error", "-select_streams", stream, "-show_entries",
                                                "packet=size", "-of", "csv=p=0", path})
                                        .output.split('\n');
    std::vector<int> sizes;
    for (const QByteArray& line : lines)
        if (line.trimmed().toInt() > 0)
            sizes.push_back(line.trimmed().toInt());
    return sizes;
}

/// Sample frames of the sound that ffmpeg decodes, at the file's own rate.
int64_t DecodedSoundFrames(const QString& path)
{
    const QByteArray pcm =
        RunProcess({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-map", "0:a", "-f", "s16le", "-ac", "1", "-"})
            .output;
    return pcm.size() / 2;
}

TEST(RecordingKindsTable, KeepsEverythingItIsHandedAndNothingElse)
{
    struct Case {
        const char* kind;
        const char* extension;
        int sampleRate;
        /// Sample frames that the writer hands its encoder at a time.
        int block;
        /// Sample frames that a decoder gives before the sound: AAC's priming, which the Flash video's times allow
        /// for.
        int lead;
        bool h264;
    };
    const Case cases[]{
        {"FLV ", "flv", 44100, 1024, 1024, true},
        {"XVID", "avi", 44100, 4096, 0, false},
        {"H264", "avi", 44100, 4096, 0, true},
        {"WMV3", "wmv", 44100, 4096, 0, false},
        // Below 32 kHz an MP3 frame holds half as many sample frames.
        {"XVID", "avi", 22050, 4096, 0, false},
    };
    constexpr int kFrames = 60;
    constexpr int kOddFrame = 30;
    Scene scene;
    // Not the rate a reader assumes of a stream that does not say.
    scene.frameRate = 30;
    // A smaller picture in the middle, in a buffer of its own size: a writer that took it for one of the recording's
    // size would read past its end.
    Scene small;
    small.width = 176;
    small.height = 144;
    const Bytes odd = small.Picture(kOddFrame);
    for (const Case& c : cases) {
        const std::string name = std::string(c.kind) + " at " + std::to_string(c.sampleRate);
        const QString path = ScratchPath(QString("handed.") + c.extension);
        QFile::remove(path);
        RecordingFormat format = scene.Format(c.kind, path);
        format.sampleRate = c.sampleRate;
        const std::unique_ptr<IRecordingWriter> writer = MakeRecordingWriter(format);
        ASSERT_EQ(writer->Failure(), std::nullopt) << name;
        const int64_t perFrame = c.sampleRate / scene.frameRate;
        int64_t handed = 0;
        for (int i = 0; i < kFrames; ++i) {
            const Bytes picture = scene.Picture(i);
            writer->WriteFrame(i == kOddFrame ? ConstFrame::Packed(odd.data(), {small.width, small.height})
                                              : ConstFrame::Packed(picture.data(), {scene.width, scene.height}));
            // Sound ends in the middle of a block.
            const int64_t count = i + 1 == kFrames ? perFrame + c.block / 3 : perFrame;
            writer->WriteAudio(scene.Sound(handed, count));
            handed += count;
        }
        // Every block handed to the encoder counts, whatever it gave for it so far.
        const AvClock& clock = writer->Clock();
        EXPECT_EQ(clock.AudioFrames + int64_t(writer->StagedAudioBytes() / Scene::kBlockAlign), handed) << name;
        EXPECT_NE(writer->StagedAudioBytes(), 0u) << name;
        writer->Finish();
        ASSERT_EQ(writer->Failure(), std::nullopt) << name;
        EXPECT_EQ(clock.AudioFrames, handed) << name;

        // The picture of another size is refused.
        EXPECT_EQ(PacketSizes(path, "v").size(), size_t(kFrames - 1)) << name;
        // The sound's tail is there at the close, and no more than the encoder's own blocks around it.
        const int64_t decoded = DecodedSoundFrames(path) - c.lead;
        EXPECT_LE(std::abs(decoded - handed), c.block) << name << ": " << decoded << " of " << handed;
        const QByteArray duration = RunProcess({"ffprobe", "-v", "error", "-select_streams", "a", "-show_entries",
                                                "stream=duration", "-of", "csv=p=0", path})
                                        .output.trimmed();
        if (duration != "N/A") {
            EXPECT_NEAR(duration.toDouble(), double(handed) / c.sampleRate, double(c.block) / c.sampleRate) << name;
        }

        if (c.h264) {
            // The rate that the stream itself gives, whatever the container says.
            const QString stream = ScratchPath("handed.h264");
            RunProcess({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", path, "-map", "0:v", "-c", "copy", "-bsf:v",
                        "h264_mp4toannexb", "-f", "h264", stream});
            const QByteArray rate =
                RunProcess({"ffprobe", "-v", "error", "-show_entries", "stream=r_frame_rate", "-of", "csv=p=0", stream})
                    .output.trimmed();
            EXPECT_EQ(rate.toStdString(), "30/1") << name;
        }
        if (QString(c.kind) == "FLV ") {
            // 64,000 bit/s for each channel.
            const std::vector<int> sizes = PacketSizes(path, "a");
            const double seconds = double(handed) / c.sampleRate;
            const double bitRate = double(std::accumulate(sizes.begin(), sizes.end(), int64_t(0))) * 8 / seconds;
            EXPECT_NEAR(bitRate, 128'000, 24'000) << name;
        }
    }
}

TEST(RecordingKindsTable, MakesNoFileOfWhatItsKindCannotKeep)
{
    Scene scene;
    scene.width = scene.height = 0;
    struct Case {
        const char* kind;
        const char* name;
        int channels;
        const UiString& reason;
    };
    // Windows Media with a picture carries sound only in stereo.
    for (const Case& c :
         {Case{"XVID", "sound-alone.avi", 2, kNoPictureText}, Case{"WMV2", "mono-alone.wmv", 1, kNothingToKeepText},
          Case{"WMA3", "silent.wma", 0, kNothingToKeepText}}) {
        const QString path = ScratchPath(c.name);
        QFile::remove(path);
        RecordingFormat format = scene.Format(c.kind, path);
        format.channels = c.channels;
        CRecordWriter recorder(format, 25);
        EXPECT_EQ(recorder.Failure(), Tr(c.reason).arg(path)) << c.kind;
        EXPECT_FALSE(QFile::exists(path)) << c.kind;
    }
}

TEST(RecordingKindsTable, SaysWhyARecordingCannotBeWrittenAndNeverThatItStopped)
{
    const Scene scene;
    std::signal(SIGXFSZ, SIG_IGN);
    for (const char* kind : {"FLV ", "XVID", "WMV3"}) {
        const QString path = ScratchPath(QString("refused.") + (kind[0] == 'F' ? "flv" : "avi"));
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        // Not even the file's header fits.
        const rlimit tiny{8, limit.rlim_max};
        setrlimit(RLIMIT_FSIZE, &tiny);
        const std::unique_ptr<IRecordingWriter> writer = MakeRecordingWriter(scene.Format(kind, path));
        const Bytes picture = scene.Picture(0);
        writer->WriteFrame(ConstFrame::Packed(picture.data(), {scene.width, scene.height}));
        setrlimit(RLIMIT_FSIZE, &limit);
        EXPECT_EQ(writer->Failure(), Tr(kCannotWriteRecordingText).arg(path, "File too large")) << kind;
    }

    // What libavformat itself refuses is told in its own words.
    const QString path = ScratchPath("refused.asf");
    AvMuxer muxer("asf", path);
    // Sound of no rate and no channels.
    EXPECT_EQ(muxer.AddStream({.codecId = AV_CODEC_ID_WMAV2, .timeBase = 44100}, false), 0);
    EXPECT_FALSE(muxer.Begin());
    ASSERT_TRUE(muxer.Failure().has_value());
    EXPECT_TRUE(muxer.Failure()->startsWith("The recording cannot be written to " + path + ": "))
        << muxer.Failure()->toStdString();
    EXPECT_FALSE(muxer.Failure()->back().isDigit()) << muxer.Failure()->toStdString();

    // So is memory that cannot be had, here for the file's buffer, rather than written without it.
    const QString starved = ScratchPath("starved.avi");
    av_max_alloc(16 * 1024);
    AvMuxer starvedMuxer("avi", starved);
    av_max_alloc(std::numeric_limits<int>::max());
    starvedMuxer.AddStream(
        {.codecId = AV_CODEC_ID_RAWVIDEO, .codecTag = RecordKind("DIB "), .timeBase = 25, .width = 16, .height = 16},
        true);
    EXPECT_FALSE(starvedMuxer.Begin());
    EXPECT_EQ(starvedMuxer.Failure(), Tr(kCannotWriteRecordingText).arg(starved, "Cannot allocate memory"));
}

TEST(RecordingKindsTable, RefusesWhatItCannotRecord)
{
    const Scene scene;
    RecordingFormat eightBits = scene.Format("WMV3", ScratchPath("deep.wmv"));
    eightBits.bitDepth = 8;
    EXPECT_EQ(CRecordWriter(eightBits, 25).Failure(), "Unsupported Display Settings(16-bit or higher needed)");

    // The kind that keeps nothing never passes for a recording.
    CRecordWriter nothing(scene.Format("MP4 ", ScratchPath("nothing.mp4")), 25);
    const Bytes picture = scene.Picture(1);
    nothing.WriteVideoFrame(ConstFrame::Packed(picture.data(), {scene.width, scene.height}));
    EXPECT_TRUE(nothing.Finish().has_value());
    EXPECT_FALSE(QFile::exists(ScratchPath("nothing.mp4")));
}

} // namespace
