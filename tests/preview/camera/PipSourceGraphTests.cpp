/*
 * Runs a picture-in-picture source graph inside an open session and judges it by the mixed
 * picture, by the source's record and by the graph's state. The fixture stores a camera
 * configuration, builds the product context and opens the session, so a test need only name a
 * source in the shared settings and create the graph. Frames arrive while the test goes on, so
 * results are polled with a time limit. The volume test needs none of this.
 */
#include "content/ProductContext.h"
#include "platform/graph/BaseFilter.h"
#include "platform/stock/NullRenderer.h"
#include "platform/stock/StockFilters.h"
#include "preview/PipSourceGraph.h"
#include "preview/Preview.h"
#include "support/Fixtures.h"
#include "support/Process.h"

#include <QImage>

namespace {

// The pixel positions probed below are worked out for this size of 176 by 144.
constexpr VCamConfig kConfig{0, 176, 144, 25};

QString Still(const QString& name, const QString& colour, double seconds)
{
    return FfmpegFixture(
        name, QString("-f lavfi -i color=c=%1:s=160x120:r=25 -t %2 -c:v mpeg4 -q:v 1").arg(colour).arg(seconds));
}

class PipSourceGraph : public testing::Test {
protected:
    // Filters, configuration and idle image are in place before the session is opened, so the
    // session starts with them.
    PipSourceGraph()
    {
        RegisterStockFilters();
        KeyStore::Current().Set(CameraSettingsKey(), "Configs", ToBytes(BytesOf(kConfig)));
        context.emplace();
        context->Preview.idleImage.Set(Still("blue.avi", "blue", 1));
        EXPECT_EQ(OpenMultigraphSession(), S_OK);
    }

    ~PipSourceGraph() override
    {
        // Without this the graph would outlive the session, since members are destroyed after this
        // body has run.
        graph.reset();
        CloseMultigraphSession();
    }

    /// The mixed picture, the right way up.
    static QImage Mixed()
    {
        QImage frame(kConfig.width, kConfig.height, QImage::Format_ARGB32);
        SendBufferToSessionEngine({frame.bits(), size_t(frame.sizeInBytes())});
        // The session delivers the bottom row first, so the picture is flipped.
        return std::move(frame).mirrored();
    }

    std::optional<CProductContext> context;
    std::shared_ptr<PipSettings> settings = std::make_shared<PipSettings>();
    std::unique_ptr<CPipSourceGraph> graph;
};

// The film's green is 192; the bounds leave room for what coding and scaling change, and still
// refuse the blue background.
bool IsGreen(QRgb pixel)
{
    return qGreen(pixel) > 100 && qRed(pixel) < 60 && qBlue(pixel) < 60;
}

TEST_F(PipSourceGraph, AFilmLiesWhereItsOffsetsAndScaleSayAndLoops)
{
    // Half the size, its left edge at a quarter of the width, its top at the top.
    PIP_CONFIGS configs;
    // An offset counts in halves of the output: 0.5 of 88 puts the left edge at 44. The inset
    // measures 88 by 72, so it ends at x 132 and y 72. The points below lie at least 4 pixels
    // inside those edges or 6 outside them.
    configs.offsetX = 0.5f;
    configs.offsetY = 0;
    configs.scale = 0.5f;
    configs.dynamicBackground = false;
    settings->Set(configs);
    settings->SetSourceName(Still("green.avi", "0x00C000", 1));
    graph = CreatePipSourceGraph(settings);
    ASSERT_TRUE(graph);
    ASSERT_TRUE(WaitUntil([] { return IsGreen(Mixed().pixel(88, 36)); })) << "the inset never showed";

    const QImage mixed = Mixed();
    for (const QPoint inside : {QPoint(48, 4), QPoint(128, 68), QPoint(88, 36)})
        EXPECT_TRUE(IsGreen(mixed.pixel(inside))) << inside.x() << "," << inside.y();
    for (const QPoint outside : {QPoint(38, 36), QPoint(138, 36), QPoint(88, 78), QPoint(10, 130)})
        EXPECT_FALSE(IsGreen(mixed.pixel(outside))) << outside.x() << "," << outside.y();

    // The film of one second goes on past its end.
    EXPECT_TRUE(WaitUntil([&] { return graph->Record().nPresentedFrames > 60; }, std::chrono::seconds(20)));
    // A film of one second at 25 frames a second has 25 frames, so a count past 60 needs a third
    // run.
    EXPECT_EQ(GetSourceGraphState(graph.get()), PipGraphState::Running);
    EXPECT_TRUE(IsGreen(Mixed().pixel(88, 36)));

    DeletePipSourceGraph(std::move(graph));
    EXPECT_FALSE(IsSessionKindPresent(SourceKind::PictureInPicture));
}

TEST_F(PipSourceGraph, AFilmWhoseGraphAbortsIsStoppedAndReported)
{
    settings->SetSourceName(Still("green.avi", "0x00C000", 1));
    std::atomic<int> aborts = 0;
    graph = CreatePipSourceGraph(settings, [&] { ++aborts; });
    ASSERT_TRUE(graph);
    ASSERT_TRUE(WaitUntil([&] { return graph->Record().nPresentedFrames > 0; }));
    auto* filter = dynamic_cast<CBaseFilter*>(graph->Record().pSourceFilter);
    ASSERT_TRUE(filter);
    // The event is raised by the film's own source filter, as a real failure in the middle of
    // playing would be.
    filter->NotifyEvent(EC_ERRORABORT, E_FAIL);
    ASSERT_TRUE(WaitUntil([&] { return aborts == 1; }));
    // It is not sought back and run again.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(GetSourceGraphState(graph.get()), PipGraphState::Stopped);
    EXPECT_EQ(aborts, 1);
}

TEST_F(PipSourceGraph, ANameThatIsNoFileAndNoCameraGivesAnEmptyGraph)
{
    settings->SetSourceName(ScratchPath("nothing here"));
    graph = CreatePipSourceGraph(settings);
    ASSERT_TRUE(graph);
    // A name that matches nothing leaves the graph empty but usable, and does not count as a
    // camera that failed.
    EXPECT_FALSE(graph->CameraFailed());
    EXPECT_FALSE(IsSessionKindPresent(SourceKind::PictureInPicture));
    EXPECT_EQ(ResetPipBackground(graph.get()), S_OK);
    EXPECT_EQ(ResetPipBackground(nullptr), S_OK);
    EXPECT_EQ(GetSourceGraphState(nullptr), PipGraphState::None);
}

TEST(PipVolume, FollowsALogarithmicScale)
{
    // Levels are hundredths of a decibel, 5000 times the base-10 logarithm of volume / 100: 50
    // gives 5000 * -0.301 = -1505. Zero has no logarithm and takes the floor of -10000, which 1
    // reaches too.
    const std::pair<int, int> kCases[] = {{100, 0}, {50, -1505}, {10, -5000}, {1, -10000}, {0, -10000}};
    for (const auto& [volume, level] : kCases)
        EXPECT_EQ(PipVolumeLevel(volume), level) << volume;
}

} // namespace
