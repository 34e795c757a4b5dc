#include "capture/Compressors.h"
#include "engine/FGManagerKinds.h"
#include "platform/graph/FileSink.h"
#include "platform/graph/FormatBlocks.h"
#include "platform/stock/AviMuxer.h"
#include "platform/stock/FileWriter.h"
#include "platform/stock/StockFilters.h"
#include "platform/stock/capture/VideoCapture.h"
#include "platform/stock/capture/VideoNode.h"
#include "settings/Settings.h"
#include "support/FileCameras.h"
#include "support/Process.h"
#include "support/ScriptedSource.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cmath>

namespace {

using namespace std::chrono_literals;

class Compressor : public testing::Test {
protected:
    void SetUp() override
    {
        CurrentSettings() = {};
        RegisterStockFilters();
        RegisterCompressors();
    }

    /// Connects `output` through the compressor into an AVI file.
    QString Chain(IPin& output, IBaseFilter& compressor)
    {
        const QString path = ScratchPath(QString("compressed-%1.avi").arg(++files));
        const auto mux = MakeCom<CAviMuxFilter>();
        const auto writer = MakeCom<CFileWriter>();
        writer->SetFileName(path);
        graph->AddFilter(compressor, "Encoder");
        graph->AddFilter(*mux, "Multiplexer");
        graph->AddFilter(*writer, "File Writer V/A");
        EXPECT_EQ(graph->ConnectOutputToFilter(output, compressor), S_OK);
        EXPECT_EQ(graph->ConnectOutputToFilter(*compressor.EnumPins()[1], *mux), S_OK);
        EXPECT_EQ(graph->ConnectOutputToFilter(*mux->EnumPins().back(), *writer), S_OK);
        return path;
    }

    static QString Probe(const QString& path, const QString& entries)
    {
        return QString::fromUtf8(OutputOf({"ffprobe", "-v", "error", "-show_entries", entries, "-of", "csv=p=0", path}))
            .trimmed();
    }

    /// What ffmpeg says while it decodes the whole file: nothing for a sound one.
    static QString DecodeErrors(const QString& path)
    {
        const ProcessResult result = RunProcess({"ffmpeg", "-v", "error", "-i", path, "-f", "null", "-"});
        return QString::fromUtf8(result.errors).trimmed();
    }

    CameraFolder cameras;
    ComPtr<CFGManagerCapture> graph = MakeCom<CFGManagerCapture>();
    int files = 0;
};

/// How long this process's threads named `name` have waited for a processor while they could run, by the scheduler's
/// account.
std::chrono::nanoseconds WaitedForAProcessor(const QByteArray& name)
{
    std::chrono::nanoseconds waited{0};
    for (const QString& task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm("/proc/self/task/" + task + "/comm");
        QFile account("/proc/self/task/" + task + "/schedstat");
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != name || !account.open(QIODevice::ReadOnly))
            continue;
        // Nanoseconds run, nanoseconds waited for a processor, slices run.
        const QList<QByteArray> fields = account.readAll().split(' ');
        if (fields.size() >= 2)
            waited += std::chrono::nanoseconds(fields[1].toLongLong());
    }
    return waited;
}

} // namespace

TEST_F(Compressor, EachVideoCodingRecordsTheCameraAsFfmpegReadsIt)
{
    struct Case {
        VideoCompression kind;
        QString codec;
    };
    for (const Case& test : {Case{VideoCompression::H264, "h264"}, Case{VideoCompression::Mpeg4, "mpeg4"},
                             Case{VideoCompression::Mjpeg, "mjpeg"}}) {
        SCOPED_TRACE(test.codec.toStdString());
        graph = MakeCom<CFGManagerCapture>();
        const auto camera = MakeCom<CVideoCaptureFilter>(OpenVideoNode(cameras.Plug(0, Stream422())));
        graph->AddFilter(*camera, "Camera");
        const QString path = Chain(*camera->EnumPins()[0], *MakeVideoCompressor(test.kind));
        const auto control = ComQuery<IMediaControl>(graph);
        control->Run();
        const std::chrono::nanoseconds waitedBefore = WaitedForAProcessor("source stream");
        std::this_thread::sleep_for(1500ms);
        const std::chrono::nanoseconds waited = WaitedForAProcessor("source stream") - waitedBefore;
        control->Stop();
        EXPECT_EQ(Probe(path, "stream=codec_name,width,height"), test.codec + ",640,480");
        EXPECT_EQ(DecodeErrors(path).toStdString(), "");
        // The time the graph takes to start is the machine's; what the camera gave once it ran is all recorded, and
        // the camera lost none of it while the stream's thread had a processor: one kept waiting for one by a loaded
        // machine leaves the device's buffers full, and the frames due meanwhile are lost, as from any camera. The
        // frame taken as the stop came is counted but goes no further.
        const auto counts = ComQuery<IAMDroppedFrames>(camera->EnumPins()[0]);
        ASSERT_TRUE(counts);
#if !defined(__SANITIZE_THREAD__)
        // The thread checker makes every copy many times slower, so the device loses frames there.
        constexpr auto kFrameLength = std::chrono::nanoseconds(1'000'000'000 / 30);
        EXPECT_LE(counts->GetNumDropped(), int64_t(waited / kFrameLength) + counts->GetNumNotDropped() / 50)
            << "waited " << std::chrono::duration_cast<std::chrono::milliseconds>(waited).count() << " ms";
#endif
        const int frames = Probe(path, "stream=nb_frames").toInt();
        EXPECT_GE(frames, counts->GetNumNotDropped() - 1);
        // A frame that the device lost stands in the file as the empty chunk that keeps the film's time.
        EXPECT_LE(frames, counts->GetNumNotDropped() + counts->GetNumDropped());
        EXPECT_GE(frames, 15);
    }
}

TEST_F(Compressor, EachSoundCodingKeepsTheTone)
{
    // A second of a 1 kHz tone at 44 100 Hz in blocks of 4410 sample frames.
    constexpr int kRate = 44100;
    constexpr int kBlock = 4410;
    const PcmFormat format{.sampleRate = kRate, .channels = 2, .bitsPerSample = 16};
    std::vector<CapturedSample> blocks;
    for (int block = 0; block < 10; ++block) {
        Bytes pcm(size_t(kBlock) * 4);
        for (int i = 0; i < kBlock; ++i) {
            const auto value = int16_t(10000 * std::sin(2 * M_PI * 1000 * (block * kBlock + i) / kRate));
            for (int channel = 0; channel < 2; ++channel)
                std::memcpy(&pcm[size_t(i) * 4 + size_t(channel) * 2], &value, 2);
        }
        blocks.push_back({pcm,
                          {.start = REFERENCE_TIME(block) * kUnitsPerSecond / 10,
                           .stop = REFERENCE_TIME(block + 1) * kUnitsPerSecond / 10,
                           .syncPoint = true}});
    }
    struct Case {
        AudioCompression kind;
        QString codec;
    };
    for (const Case& test : {Case{AudioCompression::Mp3, "mp3"}, Case{AudioCompression::Aac, "aac"},
                             Case{AudioCompression::Pcm, "pcm_s16le"}}) {
        SCOPED_TRACE(test.codec.toStdString());
        graph = MakeCom<CFGManagerCapture>();
        const auto source = MakeCom<CScriptedSource>(format.ToMediaType(), blocks);
        graph->AddFilter(*source, "Sound");
        const QString path = Chain(source->Output(), *MakeAudioCompressor(test.kind));
        EXPECT_EQ(PlayToEnd(*graph), S_OK);
        ComQuery<IMediaControl>(graph)->Stop();
        EXPECT_EQ(Probe(path, "stream=codec_name,sample_rate,channels"), test.codec + ",44100,2");
        EXPECT_EQ(DecodeErrors(path).toStdString(), "");
        // The tone is there, at its level, for the second it lasted.
        const QByteArray decoded = FfmpegOutput(QString("-i %1 -f s16le -ac 1").arg(Quoted(path)));
        const auto* samples = reinterpret_cast<const int16_t*>(decoded.data());
        const size_t count = size_t(decoded.size()) / 2;
        EXPECT_NEAR(double(count) / kRate, 1.0, 0.1);
        double energy = 0;
        for (size_t i = count / 4; i < count * 3 / 4; ++i)
            energy += double(samples[i]) * samples[i];
        EXPECT_NEAR(std::sqrt(energy / double(count / 2)), 10000 / std::sqrt(2.0), 1000);
    }
}

TEST_F(Compressor, TheSettingKeepsToItsRangeAndToTheStoppedGraph)
{
    const ComPtr<IBaseFilter> h264 = MakeVideoCompressor(VideoCompression::H264);
    const auto setting = ComQuery<ICompressorSetting>(h264);
    ASSERT_TRUE(setting);
    EXPECT_EQ(setting->Setting().value, 26);
    EXPECT_TRUE(setting->Setting().lowerIsBetter);
    EXPECT_EQ(setting->SetValue(52), E_INVALIDARG);
    EXPECT_EQ(setting->SetValue(18), S_OK);
    EXPECT_EQ(setting->Setting().value, 18);
    const auto pages = ComQuery<ISpecifyPropertyPages>(h264);
    EXPECT_EQ(pages->GetPages(), std::vector<CLSID>{CLSID_CompressorPage});
    const auto config = ComQuery<IAMStreamConfig>(ComPtr<IUnknown>(h264->EnumPins()[1]));
    ASSERT_TRUE(config);
    EXPECT_EQ(config->GetFormat().subtype, MEDIASUBTYPE_H264);

    const std::vector<FilterRegistration> video = EnumCategory(CLSID_VideoCompressorCategory);
    const std::vector<FilterRegistration> audio = EnumCategory(CLSID_AudioCompressorCategory);
    EXPECT_EQ(video.size(), 3u);
    EXPECT_EQ(audio.size(), 3u);
}
