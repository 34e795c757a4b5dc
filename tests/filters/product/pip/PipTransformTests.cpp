/*
 * Plays scripted 32-bit frames through the picture-in-picture transform and the sample grabber in
 * a real filter graph, then checks the alpha and colour bytes that reach a recording sink. The
 * PipTransform fixture shares one settings object and one removal value with its filter, so a test
 * prepares these first and then lets Run build, connect, play and stop the graph. The sink stores
 * a sample before it calls its hook, which lets a test change the filter between two frames. Pixel
 * rows are addressed in memory order, so row 0 is the bottom of the picture unless the type is
 * top-down.
 */
#include "filters/product/pip/PipShapes.h"
#include "filters/product/pip/PipTransformFilter.h"
#include "filters/product/pip/SampleGrabber.h"
#include "platform/graph/BaseRenderer.h"
#include "platform/graph/FilterGraph.h"
#include "support/ScriptedSource.h"

#include <QDir>
#include <QTemporaryDir>

#include <cmath>

namespace {

constexpr QSize kSize{160, 120};
// Must agree with kFrame below: the filter is told 25 frames a second, and each scripted frame
// lasts a twenty-fifth of a second.
constexpr float kRate = 25;
constexpr REFERENCE_TIME kFrame = kUnitsPerSecond / 25;

// A negative biHeight marks a top-down picture, while biSizeImage is computed from the unsigned
// height. For 160 x 120 at 32 bits that is 76800 bytes, and at 12 bits 28800. Rows are not padded
// here, so the packed widths passed in must already give rows of a multiple of four bytes, as 160
// pixels of 24 bits do with 480.
CMediaType VideoType(const GUID& subtype, QSize size, int bitCount, bool topDown = false)
{
    CMediaType type;
    type.majortype = MEDIATYPE_Video;
    type.subtype = subtype;
    VIDEOINFOHEADER info;
    info.AvgTimePerFrame = kFrame;
    info.bmiHeader.biWidth = size.width();
    info.bmiHeader.biHeight = topDown ? -size.height() : size.height();
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = uint16_t(bitCount);
    info.bmiHeader.biSizeImage = uint32_t(size.width() * size.height() * bitCount / 8);
    type.SetFormat(info);
    return type;
}

/// Keeps every sample and calls the hook with the count after each.
class HookedSink final : public CBaseVideoRenderer {
public:
    static constexpr CLSID kClsid = "0E7E5B1A-5E5E-4C51-9E1A-2C1C4A3A7F01"_guid;

    // The hook runs on whichever thread delivers the sample, inside the delivery call.
    explicit HookedSink(std::function<void(size_t)> hook = {}) : CBaseVideoRenderer(kClsid), m_hook(std::move(hook)) {}

    std::vector<CapturedSample> Samples() const
    {
        std::lock_guard lock(m_mutex);
        return m_samples;
    }
    /// How many samples had come when the stream first ended.
    std::optional<size_t> SamplesAtFirstEnd() const
    {
        std::lock_guard lock(m_mutex);
        return m_samplesAtFirstEnd;
    }

private:
    HRESULT CheckMediaType(const CMediaType& type) override
    {
        return type.majortype == MEDIATYPE_Video ? S_OK : E_FAIL;
    }
    // Records the sample in the same call, with no wait for its presentation time in this
    // override, so a test does not play at the speed of the timestamps on the sink's account.
    HRESULT Receive(IMediaSample& sample) override
    {
        MarkCued();
        return DoRenderSample(sample);
    }
    HRESULT DoRenderSample(IMediaSample& sample) override
    {
        size_t count = 0;
        {
            // The lock covers only the list. It is released before the hook runs, because a hook
            // that called Samples() would otherwise lock the same non-recursive mutex twice.
            std::lock_guard lock(m_mutex);
            // The type is read anew for each sample, so a format change in mid-stream shows up in
            // the samples after it.
            m_samples.push_back({ToBytes(sample.Data()), sample.Properties(), Input().CurrentMediaType()});
            count = m_samples.size();
        }
        // Calling an empty std::function throws, and the hook is empty by default.
        if (m_hook)
            m_hook(count);
        return S_OK;
    }
    void OnEndOfStream() override
    {
        {
            std::lock_guard lock(m_mutex);
            // Only the first end counts: samples and further ends may still arrive after it, and
            // they must not move the recorded number.
            if (!m_samplesAtFirstEnd)
                m_samplesAtFirstEnd = m_samples.size();
        }
        CBaseVideoRenderer::OnEndOfStream();
    }

    const std::function<void(size_t)> m_hook;
    // Guards the sample list and the count at the first end, which the streaming side writes and
    // the test reads. It is mutable so that the const getters can lock it.
    mutable std::mutex m_mutex;
    std::vector<CapturedSample> m_samples;
    std::optional<size_t> m_samplesAtFirstEnd;
};

/// Bottom-up BGRA frames.
using Picture = std::function<QRgb(int x, int y, int frame)>;

// Calls the picture function for each pixel in memory order, so its y counts rows from the bottom.
// Frame n runs from n * kFrame to (n + 1) * kFrame, which leaves no gap between frames.
std::vector<CapturedSample> MakeFrames(int count, const Picture& picture, QSize size = kSize)
{
    std::vector<CapturedSample> frames;
    for (int frame = 0; frame < count; ++frame) {
        CapturedSample sample;
        sample.data.resize(size_t(size.width() * size.height() * 4));
        auto* pixels = reinterpret_cast<QRgb*>(sample.data.data());
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                pixels[y * size.width() + x] = picture(x, y, frame);
        sample.properties.SetTime(frame * kFrame, (frame + 1) * kFrame);
        sample.properties.syncPoint = true;
        frames.push_back(std::move(sample));
    }
    return frames;
}

// The fourth byte of each BGRA pixel is its alpha: at (5, 5) in a row of 160 pixels that is byte
// 805 * 4 + 3 = 3223. The size must be that of the sample, or the index lands on another pixel or
// past the data.
uint8_t AlphaAt(const CapturedSample& sample, int x, int y, QSize size = kSize)
{
    return sample.data[size_t(y * size.width() + x) * 4 + 3];
}

/// A still scene with texture in every channel.
QRgb Texture(int x, int y)
{
    // Values stay between 38 and 218, so the conversion to a byte never clips, and colours outside
    // that range are free for objects that must stand out from the scene.
    const auto wave = [](double v) { return int(128 + 90 * std::sin(v)); };
    return qRgb(wave(x / 3.0), wave(y / 4.0 + 1), wave((x + y) / 5.0 + 2));
}

class PipTransform : public testing::Test {
protected:
    PipTransform()
    {
        // The record holds the same object as the fixture, not a copy, so what a test later writes
        // to settings is what the filter reads.
        record->pKindData = settings;
        filter->SetSourceParam(record);
    }

    // Uses EXPECT throughout because the ASSERT macros return without a value and so cannot stand
    // in a function that returns samples. A failed connection is reported and the run goes on. The
    // size describes the type at connection time; a frame may carry a new type of its own later.
    std::vector<CapturedSample> Run(std::vector<CapturedSample> frames, std::function<void(size_t)> hook = {},
                                    QSize size = kSize)
    {
        const auto graph = MakeCom<CFilterGraph>();
        const auto source = MakeCom<CScriptedSource>(VideoType(MEDIASUBTYPE_RGB32, size, 32), std::move(frames));
        const auto sink = MakeCom<HookedSink>(std::move(hook));
        graph->AddFilter(*source, "Source");
        graph->AddFilter(*filter, "PIP");
        graph->AddFilter(*sink, "Sink");
        // Pin 0 is the filter's input and pin 1 its output. The input is joined first, since the
        // output's format depends on the input's size.
        EXPECT_EQ(graph->ConnectDirect(source->Output(), *filter->EnumPins()[0], nullptr), S_OK);
        EXPECT_EQ(graph->ConnectDirect(*filter->EnumPins()[1], *sink->EnumPins().front(), nullptr), S_OK);
        // Each output row takes a whole input row: a narrower output is refused, a wider one taken.
        IPin& output = *filter->EnumPins()[1];
        EXPECT_NE(output.QueryAccept(VideoType(MEDIASUBTYPE_ARGB32, size - QSize(16, 0), 32)), S_OK);
        EXPECT_EQ(output.QueryAccept(VideoType(MEDIASUBTYPE_ARGB32, size + QSize(16, 0), 32)), S_OK);
        EXPECT_EQ(PlayToEnd(*graph), S_OK);
        // The graph is stopped before the samples are copied out, so the list returned is no
        // longer growing.
        ComQuery<IMediaControl>(graph)->Stop();
        return sink->Samples();
    }

    // Writes an entirely black mask, which makes the whole picture transparent. When the name is
    // that of a generated shape, the shape takes the place of these pixels, so any opaque area in
    // a result comes from the name alone.
    QString WriteMask(const QString& name)
    {
        QImage image(kSize, QImage::Format_Grayscale8);
        image.fill(0);
        const QString path = folder.filePath(name);
        EXPECT_TRUE(image.save(path));
        return path;
    }

    // Declared before the filter, which receives it at construction, so it is built first and
    // destroyed last. Tests change it afterwards and expect the filter to notice.
    std::atomic<int> removal = 0;
    ComPtr<CPIPTransformFilter> filter = MakeCom<CPIPTransformFilter>(removal, kRate);
    std::shared_ptr<PipSettings> settings = std::make_shared<PipSettings>();
    SourceRecord record = std::make_shared<SOURCE_GRAPH_PARAM>();
    QTemporaryDir folder;
};

TEST_F(PipTransform, OffersArgbOfTheInputSizeAndRefusesOtherInputs)
{
    const auto frames = Run(MakeFrames(2, [](int, int, int) { return qRgb(10, 20, 30); }));
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].type.subtype, MEDIASUBTYPE_ARGB32);
    EXPECT_EQ(frames[0].data.size(), size_t(kSize.width() * kSize.height() * 4));
    EXPECT_EQ(frames[1].properties.start, kFrame);
    // Without a mask the picture passes opaque.
    EXPECT_EQ(AlphaAt(frames[1], 5, 5), 255);
    // The alpha byte is masked off because it is checked above; 10, 20 and 30 are 0A, 14 and 1E in
    // hexadecimal.
    EXPECT_EQ(reinterpret_cast<const QRgb*>(frames[1].data.data())[7] & 0xFFFFFF, 0x0A141Eu);

    // The frames hold four bytes a pixel although the type says three, which does not matter,
    // since the connection is refused and none is delivered.
    const auto source = MakeCom<CScriptedSource>(VideoType(MEDIASUBTYPE_RGB24, kSize, 24),
                                                 MakeFrames(1, [](int, int, int) { return 0u; }));
    const auto graph = MakeCom<CFilterGraph>();
    const auto other = MakeCom<CPIPTransformFilter>(removal, kRate);
    graph->AddFilter(*source, "Source");
    graph->AddFilter(*other, "PIP");
    EXPECT_TRUE(Failed(graph->ConnectDirect(source->Output(), *other->EnumPins()[0], nullptr)));
}

TEST_F(PipTransform, GeneratedCircleIsOpaqueInsideItsRadiusAndClearAtTheCorners)
{
    settings->SetMaskPath(WriteMask("aCircle00.png"));
    PIP_CONFIGS configs;
    // With smoothing at 0 the test can ask for exactly 0 and exactly 255.
    configs.channelSmoothing = 0;
    settings->Set(configs);
    const auto frames = Run(MakeFrames(1, [](int, int, int) { return qRgb(200, 200, 200); }));
    ASSERT_EQ(frames.size(), 1u);
    int inside = 0;
    int opaque = 0;
    for (int y = 0; y < kSize.height(); ++y) {
        for (int x = 0; x < kSize.width(); ++x) {
            // Each axis is scaled to the range -0.5 to 0.5 by itself, so the circle is an ellipse
            // in pixels: a radius of 0.38 reaches about 60 columns but only 45 rows from the
            // centre. A corner lies at about 0.71.
            const double dx = x / double(kSize.width() - 1) - 0.5;
            const double dy = y / double(kSize.height() - 1) - 0.5;
            if (std::hypot(dx, dy) < 0.38) {
                ++inside;
                opaque += AlphaAt(frames[0], x, y) == 255;
            }
        }
    }
    EXPECT_EQ(opaque, inside);
    for (const auto& [x, y] : {std::pair{0, 0}, {kSize.width() - 1, 0}, {0, kSize.height() - 1}})
        EXPECT_EQ(AlphaAt(frames[0], x, y), 0) << x << "," << y;
}

TEST_F(PipTransform, ShapesAreFoundByNameInAnyCaseAndAnyPictureExtension)
{
    // A shape of -1 means that the name asks for no generated shape. Exactly two digits are needed
    // after the word: one digit, as in aCircle6, or three, as in aCircle010, do not count. The
    // folder need not exist, since only the name is looked at.
    const struct {
        const char* name;
        int shape;
    } kCases[] = {{"ACIRCLE03.jpg", 3}, {"acircle05.bmp", 5}, {"aCircle00.png", 0},
                  {"aCircle6.png", -1}, {"Circle.jpg", -1},   {"aCircle010.png", -1}};
    for (const auto& [name, shape] : kCases)
        EXPECT_EQ(GeneratedShapeOf(QDir("/x/alpha").filePath(name)), shape) << name;

    // A file that only names the shape is replaced by it, whatever it holds; a missing file gives no mask.
    const QImage shaped = LoadMaskImage(WriteMask("ACIRCLE03.png"), kSize, 0);
    EXPECT_EQ(shaped, MakeGeneratedShape(3, kSize));
    EXPECT_TRUE(LoadMaskImage(folder.filePath("aCircle03.png.missing"), kSize, 0).isNull());
    EXPECT_TRUE(LoadMaskImage(WriteMask("mask.png") + "", kSize, 0).pixel(3, 3) == qRgb(0, 0, 0));
}

TEST_F(PipTransform, ANewMaskActsOnTheNextFrame)
{
    const QString black = WriteMask("black.png");
    settings->SetMaskPath(black);
    const auto frames = Run(MakeFrames(4, [](int, int, int) { return qRgb(1, 2, 3); }), [&](size_t count) {
        // The second sample, index 1, is already stored with the black mask at this point, so
        // index 2 is the first that can show the circle.
        if (count == 2) {
            const QString circle = WriteMask("aCircle00.png");
            filter->SetMaskFile(&circle);
        }
    });
    ASSERT_EQ(frames.size(), 4u);
    const QPoint centre(kSize.width() / 2, kSize.height() / 2);
    EXPECT_EQ(AlphaAt(frames[1], centre.x(), centre.y()), 0);
    EXPECT_EQ(AlphaAt(frames[2], centre.x(), centre.y()), 255);
    // The new path is also written back to the shared settings, not just used by the filter.
    EXPECT_EQ(settings->MaskPath(), folder.filePath("aCircle00.png"));
}

TEST_F(PipTransform, AfterLearningTheSceneASlidingBoxIsKeptAndTheRestCut)
{
    // At the camera's usual size: two seconds of the still scene, then an 80-pixel box slides in from the left.
    constexpr QSize kCamera{352, 288};
    constexpr int kStill = 50;
    constexpr int kSliding = 25;
    constexpr int kBox = 80;
    // At frame 50 the box covers columns -80 to -1 and is still out of sight. It then moves 8
    // pixels a frame, so at frame 74 its left edge is at -80 + 24 * 8 = 112 and the whole box is
    // in view.
    const auto boxLeft = [](int frame) { return -kBox + (frame - kStill) * 8; };
    const QRect lastBox(boxLeft(kStill + kSliding - 1), 100, kBox, kBox);
    // The box colour lies outside the texture's range of 38 to 218 in every channel, so no box
    // pixel can match the scene behind it. Both this function and AlphaAt count rows in memory
    // order, so lastBox needs no flipping.
    const auto scene = [&](int x, int y, int frame) {
        const QRect box(boxLeft(frame), 100, kBox, kBox);
        return frame >= kStill && box.contains(x, y) ? qRgb(240, 30, 220) : Texture(x, y);
    };
    removal = -1;
    const auto frames = Run(MakeFrames(kStill + kSliding, scene, kCamera), {}, kCamera);
    ASSERT_EQ(frames.size(), size_t(kStill + kSliding));

    // While it learns, the picture stays whole.
    for (int frame : {0, int(kRate)})
        EXPECT_EQ(AlphaAt(frames[size_t(frame)], 80, 60, kCamera), 255) << frame;
    int boxPixels = 0;
    int boxOpaque = 0;
    int restPixels = 0;
    int restClear = 0;
    for (int y = 0; y < kCamera.height(); ++y) {
        for (int x = 0; x < kCamera.width(); ++x) {
            // Soft edges are allowed: a pixel counts as kept from half alpha upwards.
            const bool opaque = AlphaAt(frames.back(), x, y, kCamera) >= 128;
            if (lastBox.contains(x, y)) {
                ++boxPixels;
                boxOpaque += opaque;
            } else {
                ++restPixels;
                restClear += !opaque;
            }
        }
    }
    // Integer arithmetic gives the limits: at least 6080 of the box's 6400 pixels must be kept,
    // and at least 90227 of the other 94976 must be cut.
    EXPECT_GE(boxOpaque, boxPixels * 95 / 100);
    EXPECT_GE(restClear, restPixels * 95 / 100);
}

TEST_F(PipTransform, RemovalSwitchedOnWithoutAResetLearnsFromItsFirstFrame)
{
    removal = -1;
    const auto frames = Run(MakeFrames(40, [](int x, int y, int) { return Texture(x, y); }));
    // The scene never changes, so once it is learned the whole picture is background. Learning has
    // to be over by frame 39, while the sliding-box test still wants frame 25 whole.
    ASSERT_EQ(frames.size(), 40u);
    EXPECT_EQ(AlphaAt(frames.back(), 80, 60), 0);
}

TEST_F(PipTransform, ATopDownOutputGetsPictureAndAlphaTheSameWayUp)
{
    settings->SetMaskPath(WriteMask("aCircle01.png"));
    PIP_CONFIGS configs;
    configs.channelSmoothing = 0;
    settings->Set(configs);
    // Red holds the row number in memory order, so the bottom row has red 0 and the top row red
    // 119. This makes a flipped picture visible in a single pixel.
    const auto source = MakeCom<CScriptedSource>(VideoType(MEDIASUBTYPE_RGB32, kSize, 32),
                                                 MakeFrames(1, [](int, int y, int) { return qRgb(y, 0, 0); }));
    const auto sink = MakeCom<HookedSink>();
    const auto graph = MakeCom<CFilterGraph>();
    graph->AddFilter(*source, "Source");
    graph->AddFilter(*filter, "PIP");
    graph->AddFilter(*sink, "Sink");
    ASSERT_EQ(graph->ConnectDirect(source->Output(), *filter->EnumPins()[0], nullptr), S_OK);
    // Passed to ConnectDirect explicitly, where Run passes nullptr, so that the output is top-down
    // while the input stays bottom-up.
    CMediaType topDown = VideoType(MEDIASUBTYPE_ARGB32, kSize, 32, true);
    ASSERT_EQ(graph->ConnectDirect(*filter->EnumPins()[1], *sink->EnumPins().front(), &topDown), S_OK);
    ASSERT_EQ(PlayToEnd(*graph), S_OK);
    const auto frames = sink->Samples();
    ASSERT_EQ(frames.size(), 1u);
    // The first output row is the picture's top: its red is the input's top row, and aCircle01 leaves the top half
    // whole and shapes the bottom half.
    const QRgb topLeft = reinterpret_cast<const QRgb*>(frames[0].data.data())[0];
    EXPECT_EQ(qRed(topLeft), kSize.height() - 1);
    EXPECT_EQ(AlphaAt(frames[0], 0, 0), 255);
    EXPECT_LT(AlphaAt(frames[0], 0, kSize.height() - 1), 128);
}

TEST_F(PipTransform, AnInputOfANewSizeGetsAMaskAndAnOutputOfThatSize)
{
    settings->SetMaskPath(WriteMask("aCircle00.png"));
    PIP_CONFIGS configs;
    configs.channelSmoothing = 0;
    settings->Set(configs);
    constexpr QSize kLarger{240, 180};
    std::vector<CapturedSample> frames = MakeFrames(2, [](int, int, int) { return qRgb(9, 9, 9); });
    std::vector<CapturedSample> larger = MakeFrames(
        2, [](int, int, int) { return qRgb(9, 9, 9); }, kLarger);
    // Only the first larger frame carries the new type; the one after it relies on the change
    // staying in force.
    larger[0].properties.mediaType = VideoType(MEDIASUBTYPE_RGB32, kLarger, 32);
    for (CapturedSample& frame : larger) {
        // MakeFrames starts at time 0, so the larger frames are moved by two frame lengths to
        // follow the smaller ones without overlap.
        frame.properties.start = *frame.properties.start + 2 * kFrame;
        frame.properties.stop = *frame.properties.stop + 2 * kFrame;
        frames.push_back(std::move(frame));
    }
    const auto out = Run(std::move(frames));
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[1].data.size(), size_t(kSize.width() * kSize.height() * 4));
    for (size_t i : {2u, 3u}) {
        ASSERT_EQ(out[i].data.size(), size_t(kLarger.width() * kLarger.height() * 4)) << i;
        EXPECT_EQ(AlphaAt(out[i], kLarger.width() / 2, kLarger.height() / 2, kLarger), 255);
        EXPECT_EQ(AlphaAt(out[i], kLarger.width() - 1, kLarger.height() - 1, kLarger), 0);
    }
}

TEST(SampleGrabber, ConvertsEachFrameIntoItsTargetAndCanEndAfterOne)
{
    const QSize target(80, 60);
    Bytes buffer(size_t(target.width() * target.height() * 4));
    Bytes tooSmall(16, 0xAB);
    // The spans point into the two buffers above, so these must live, and keep their size, until
    // the loop ends. The target needs 80 * 60 * 4 = 19200 bytes; the 16-byte buffer must be turned
    // down and keep its fill pattern.
    const struct {
        MutableByteSpan into;
        bool converts;
    } kCases[] = {{buffer, true}, {tooSmall, false}};
    for (const auto& [into, converts] : kCases) {
        const auto grabber = MakeCom<CQuelvoSampleGrabber>(target);
        grabber->SetTarget(into, target, true);
        const auto source = MakeCom<CScriptedSource>(VideoType(MEDIASUBTYPE_RGB32, kSize, 32),
                                                     MakeFrames(3, [](int, int, int) { return qRgb(0, 200, 0); }));
        const auto sink = MakeCom<HookedSink>();
        const auto graph = MakeCom<CFilterGraph>();
        graph->AddFilter(*source, "Source");
        graph->AddFilter(*grabber, "Grabber");
        graph->AddFilter(*sink, "Sink");
        ASSERT_EQ(graph->ConnectDirect(source->Output(), *grabber->EnumPins()[0], nullptr), S_OK);
        ASSERT_EQ(graph->ConnectDirect(*grabber->EnumPins()[1], *sink->EnumPins().front(), nullptr), S_OK);
        ASSERT_EQ(PlayToEnd(*graph), S_OK);
        // The source goes on delivering after the stream's end; stopped, it leaves the target to be read.
        ComQuery<IMediaControl>(graph)->Stop();
        // The stream ends after the first frame.
        EXPECT_EQ(sink->SamplesAtFirstEnd(), 1u);
        // At least one, not exactly one, because frames may still reach the grabber between the
        // end of the stream and the stop.
        EXPECT_GE(grabber->FrameCount(), 1);
        // Pixel 100 is row 1, column 20 of the 80-pixel target. The source has a single colour, so
        // the scaling method cannot alter the value.
        if (converts)
            EXPECT_EQ(qGreen(reinterpret_cast<const QRgb*>(buffer.data())[100]), 200);
        else
            EXPECT_EQ(tooSmall, Bytes(16, 0xAB));
    }

    // IYUV is taken, but not converted.
    const auto grabber = MakeCom<CQuelvoSampleGrabber>(target);
    const CMediaType iyuv = VideoType(MEDIASUBTYPE_IYUV, kSize, 12);
    EXPECT_EQ(grabber->EnumPins()[0]->QueryAccept(iyuv), S_OK);
    EXPECT_NE(grabber->EnumPins()[0]->QueryAccept(VideoType(MEDIASUBTYPE_YUY2, {162, 120}, 16)), S_OK);
}

} // namespace
