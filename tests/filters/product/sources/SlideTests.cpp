/*
 * Checks the transitions between slides and the layer that plays them. The first tests drive
 * SlideTransitionDrawer by hand: Begin takes a transition's number and the old picture, Draw takes
 * the progress and the new picture, and the pixels that come back are compared with two synthetic
 * pictures. The later ones run CSlideTransitionSourceFilter in a graph with a capturing sink:
 * SetSource comes first, then the connection, and the results are read from the record and the
 * samples. The layers share SlideTransitionHold, which SetUp sets to Released before each of these
 * tests.
 */
#include "content/Packages.h"
#include "content/ProductContext.h"
#include "filters/product/sources/SlideTransitionSourceFilter.h"
#include "platform/graph/FilterGraph.h"
#include "support/CaptureSink.h"
#include "support/Fixtures.h"
#include "support/Process.h"

#include <QImage>

namespace {

constexpr QSize kSize{64, 48};

/// A picture of the output's size, the bottom row first, that varies across and down so that a wrong half shows.
Bytes Picture(int red, int green, int blue)
{
    Bytes pixels(size_t(kSize.width()) * kSize.height() * 4);
    for (int y = 0; y < kSize.height(); ++y) {
        for (int x = 0; x < kSize.width(); ++x) {
            uint8_t* pixel = pixels.data() + (size_t(y) * kSize.width() + x) * 4;
            pixel[0] = uint8_t(blue + y);
            pixel[1] = uint8_t(green + x);
            pixel[2] = uint8_t(red);
            pixel[3] = 255;
        }
    }
    return pixels;
}

ConstFrame FrameOf(const Bytes& pixels)
{
    return ConstFrame::Packed(pixels.data(), kSize);
}

/// The mean difference of the colour bytes.
double MeanDifference(ConstFrame a, const Bytes& b)
{
    double sum = 0;
    // Each fourth byte is alpha and is left out, so 12288 bytes give a divisor of 9216. Both
    // pictures are read at the same offset, so a must be packed and no smaller than b.
    for (size_t i = 0; i < b.size(); ++i)
        if (i % 4 != 3)
            sum += std::abs(int(a.pixels[i]) - int(b[i]));
    return sum / (double(b.size()) * 3 / 4);
}

Bytes Copy(ConstFrame frame)
{
    return Bytes(frame.pixels, frame.pixels + size_t(frame.pitch) * size_t(frame.height));
}

// At each pixel the two pictures differ by 190 in red, 130 in green and 90 in blue, a mean of
// about 137, so thresholds of 2 and 3 tell a match from a blend.
struct Transition : testing::Test {
    RandomGenerator random{7};
    const Bytes previous = Picture(200, 20, 30);
    const Bytes incoming = Picture(10, 150, 120);

    /// The frame that transition `id` shows at the stage x (with a speed of 1), or the plain picture.
    Bytes At(int id, float x)
    {
        // A new drawer and an equally seeded generator for each call keep a random choice the
        // same, so the stages compared belong to one variant of the transition.
        SlideTransitionDrawer drawer(kSize, 1);
        RandomGenerator seeded{7};
        drawer.Begin(id, FrameOf(previous), seeded);
        const std::optional<ConstFrame> drawn = drawer.Draw(x, FrameOf(incoming));
        return drawn ? Copy(*drawn) : incoming;
    }
};

TEST_F(Transition, EachStartsOnTheOldPictureEndsOnTheNewAndIsItsOwnOnTheWay)
{
    CProductContext context;
    std::vector<Bytes> midway;
    for (int id = kFirstDrawnTransition; id <= kLastDrawnTransition; ++id) {
        SCOPED_TRACE(id);
        // 11 shows the ring, 24 its floor, 26 and 27 the new picture's first pose over the old one.
        if (id != 11 && id != 24 && id != 26 && id != 27) {
            EXPECT_LT(MeanDifference(FrameOf(At(id, 0)), previous), 2);
        }
        EXPECT_EQ(At(id, 1), incoming);
        const Bytes between = At(id, 0.3f);
        EXPECT_GE(MeanDifference(FrameOf(between), incoming), 3);
        EXPECT_GE(MeanDifference(FrameOf(between), previous), 3);
        for (const Bytes& other : midway)
            EXPECT_GE(MeanDifference(FrameOf(between), other), 3);
        midway.push_back(between);
    }
}

TEST_F(Transition, PushingUpShowsTheTopOfTheNewPictureBelowTheBottomOfTheOld)
{
    // b = sin(p pi / 2) = 0.5.
    const Bytes frame = At(15, 1.0f / 3);
    // Rows run from the bottom up, so the first half of the bytes is the lower half of the screen.
    // It shows the upper 24 rows of the new picture, and the rest the lower 24 of the old.
    const size_t half = frame.size() / 2;
    EXPECT_TRUE(std::equal(frame.begin(), frame.begin() + half, incoming.begin() + half));
    EXPECT_TRUE(std::equal(frame.begin() + half, frame.end(), previous.begin()));
    const Bytes across = At(14, 1.0f / 3);
    // A row is 256 bytes, so row / 2 is 32 pixels. The left half of the bottom row holds the new
    // picture's right half: the push goes from left to right.
    const size_t row = size_t(kSize.width()) * 4;
    EXPECT_TRUE(std::equal(across.begin(), across.begin() + row / 2, incoming.begin() + row / 2));
    EXPECT_TRUE(std::equal(across.begin() + row / 2, across.begin() + row, previous.begin()));
}

TEST_F(Transition, DrawingLeavesTheSlidesOwnPicturesAsTheyAre)
{
    CProductContext context;
    for (const int id : {11, 24, 16}) {
        SCOPED_TRACE(id);
        Bytes current = incoming;
        SlideTransitionDrawer drawer(kSize, 2);
        drawer.Begin(id, FrameOf(previous), random);
        // At a speed of 2 these stages are 0.2, 0.6 and 0.9 of the way; the 0.6 that follows makes
        // 1.2, which is past the end, so nothing is drawn.
        for (const float progress : {0.1f, 0.3f, 0.45f})
            drawer.Draw(progress, FrameOf(current));
        EXPECT_FALSE(drawer.Draw(0.6f, FrameOf(current)));
        // Comparing with freshly built pictures shows a write into the bytes that the drawer was
        // given.
        EXPECT_EQ(current, Picture(10, 150, 120));
        EXPECT_EQ(previous, Picture(200, 20, 30));
    }
}

TEST_F(Transition, AFasterCameraEndsItSoonerAndWithoutAnOldPictureOnlyTheNewIsDrawn)
{
    CProductContext context;
    // The speed is about 2.083, so the end comes at 1 / 2.083 = 0.48: a progress of 0.47 gives
    // 0.979 and is still drawn, 0.49 gives 1.021 and is over.
    SlideTransitionDrawer drawer(kSize, 1.25f * 25 / 15);
    drawer.Begin(16, {}, random);
    const auto drawn = drawer.Draw(0.47f, FrameOf(incoming));
    ASSERT_TRUE(drawn);
    EXPECT_FALSE(drawer.Done());
    EXPECT_FALSE(drawer.Draw(0.49f, FrameOf(incoming)));
    EXPECT_TRUE(drawer.Done());
    EXPECT_FALSE(drawer.Draw(0.1f, FrameOf(incoming))) << "an ended transition stays on the new picture";
}

TEST_F(Transition, TheCarouselsCentreHoldsTheNewPictureFromItsSecondSlideOn)
{
    CProductContext context;
    SlideTransitionDrawer drawer(kSize, 1);
    drawer.Begin(11, FrameOf(previous), random);
    drawer.Draw(0.5f, FrameOf(previous));
    // The second Begin must be on the same drawer, since the test is about what a later run of the
    // carousel shows, after an earlier one has left its state there.
    drawer.Begin(11, FrameOf(previous), random);
    const Bytes grown = Copy(*drawer.Draw(0.9999f, FrameOf(incoming)));
    // The upper three quarters are the new picture scaled, above its mirrored floor.
    const size_t floor = size_t(kSize.height() / 4) * kSize.width() * 4;
    // The floor takes 12 rows, 3072 bytes, and half the frame is 6144 more: byte 9216 starts row
    // 36, well above the floor. Adding 2 picks red, which is 10 throughout the new picture and 200
    // throughout the old, so scaling does not matter.
    EXPECT_LT(std::abs(int(grown[floor + grown.size() / 2 + 2]) - 10), 3) << "red of the new picture";
}

TEST(FlyIn, ARandomPoseStartsEachCornerInItsOwnQuadrant)
{
    RandomGenerator random{3};
    int randomPoses = 0;
    for (int i = 0; i < 200; ++i) {
        const QuadCorners start = DrawFlyInStart(random);
        const QuadCorners whole = QuadCorners::Whole();
        bool inQuadrants = true;
        for (size_t c = 0; c < 4; ++c) {
            // Multiplying by the whole picture's corner folds the four quadrants into one: for a
            // corner at -1, a start of -0.7 gives 0.7 and passes, while 0.7 gives -0.7 and fails.
            for (const auto& [value, sign] : {std::pair(start.x[c], whole.x[c]), std::pair(start.y[c], whole.y[c])})
                inQuadrants &= value * sign >= 0.52f - 1e-5f && value * sign <= 2;
        }
        // A pose with a side at exactly -1 or 1 can pass the range check too, as 1 lies between
        // 0.52 and 2, so it is left out of the count.
        randomPoses += inQuadrants && start.x[0] != -1 && start.x[3] != 1 ? 1 : 0;
    }
    EXPECT_GT(randomPoses, 10);
}

// One side is kept whole and the other is cut equally at both ends. For 640 x 480 to 16:9 the
// height becomes 640 * 720 / 1280 = 360 and the top (480 - 360) / 2 = 60. Equal aspects cut
// nothing.
TEST(SlideCrop, KeepsTheMiddleThatHasTheOutputsAspect)
{
    EXPECT_EQ(CropToOutputAspect({640, 480}, {1280, 720}), QRect(0, 60, 640, 360));
    EXPECT_EQ(CropToOutputAspect({1280, 720}, {640, 480}), QRect(160, 0, 960, 720));
    EXPECT_EQ(CropToOutputAspect({352, 288}, {704, 576}), QRect(0, 0, 352, 288));
}

QRgb PixelOf(const CapturedSample& sample, size_t index)
{
    return reinterpret_cast<const QRgb*>(sample.data.data())[index];
}

class SlideLayers : public testing::Test {
protected:
    void SetUp() override
    {
        context.Preview.imageMoving = false;
        SlideTransitionHold() = SlideHold::Released;
    }

    SourceRecord Record(SourceKind kind, const QString& file, const QString& mask = {})
    {
        const SourceRecord record = MakeSourceRecord(kind, file);
        record->nWidth = 32;
        record->nHeight = 18;
        record->fFrameRate = 100;
        record->pszMaskFile = mask;
        record->fFadeTime = 100;
        record->fMoveTime = 1000;
        return record;
    }

    /// Runs the layer in a graph of its own until it has sent `count` samples, and keeps running it.
    std::shared_ptr<CCaptureSink> Run(CSlideTransitionSourceFilter& layer, const CMediaType* type = nullptr)
    {
        const auto graph = MakeCom<CFilterGraph>();
        auto sink = MakeCom<CCaptureSink>();
        graph->AddFilter(layer, "Slide");
        graph->AddFilter(*sink, "Sink");
        EXPECT_EQ(graph->ConnectDirect(layer.OutputPin(), *sink->EnumPins().front(), type), S_OK);
        ComQuery<IMediaControl>(graph)->Run();
        // The fixture holds the graph so that it goes on running after this returns, until
        // TearDown stops it.
        graphs.push_back(graph);
        // The deleter does nothing itself: the ComPtr that it captures keeps the sink referenced
        // for as long as a shared_ptr is left.
        return std::shared_ptr<CCaptureSink>(sink.Get(), [sink](CCaptureSink*) {});
    }

    void TearDown() override
    {
        for (const auto& graph : graphs)
            ComQuery<IMediaControl>(graph)->Stop();
    }

    QString Wide()
    {
        return Fixture("slide-4x3.png",
                       "convert -size 40x10 xc:red -size 40x10 xc:blue -size 40x10 xc:lime -append \"$OUT\"");
    }

    CProductContext context;
    std::vector<ComPtr<CFilterGraph>> graphs;
};

TEST_F(SlideLayers, AFourByThreePictureIsCroppedToTheWideOutputAndFillsIt)
{
    const auto slide = MakeCom<CSlideTransitionSourceFilter>();
    const SourceRecord record = Record(SourceKind::Slide, Wide());
    ASSERT_EQ(slide->SetSource(record), S_OK);
    EXPECT_EQ(record->nTransition, kStillSlide);
    // The test reads back what the layer wrote into the record. For an output of 32 x 18, 40
    // columns go with 40 * 18 / 32 = 22.5 rows, cut down to 22 of the picture's 30.
    EXPECT_EQ(record->nImageWidth, 40);
    EXPECT_EQ(record->nImageHeight, 22);
    const auto sink = Run(*slide);
    ASSERT_TRUE(WaitUntil([&] { return sink->Count() >= 2; }));
    const CapturedSample sample = sink->Samples()[1];
    const auto opaque = [&](size_t i) { return PixelOf(sample, i) | 0xFF000000; };
    // Bottom row first: a little of the lime third, then the blue middle, and no black bars.
    EXPECT_EQ(opaque(0) & 0x00F0F0F0, 0x0000F000u);
    EXPECT_EQ(opaque(32 * 9) & 0x00F0F0F0, 0x000000F0u);
    EXPECT_EQ(opaque(32 * 17 + 31) & 0x00F0F0F0, 0x00F00000u);
    EXPECT_EQ(record->fProgress, 1.0f);
}

TEST_F(SlideLayers, AnUpperCasePackageIsServedAsThePictureInsideIt)
{
    Bytes package = FileContents(Wide());
    ASSERT_EQ(UnscrambleBuffer(package, ScrambleDirection::Scramble), S_OK);
    const QString path = ScratchFile("photo.png.DUV", package);
    const auto slide = MakeCom<CSlideTransitionSourceFilter>();
    const SourceRecord record = Record(SourceKind::Slide, path);
    ASSERT_EQ(slide->SetSource(record), S_OK);
    EXPECT_EQ(record->nImageWidth, 40);
    EXPECT_EQ(slide->OutputPin().FrameCount(), 1);
}

TEST_F(SlideLayers, AnUndecodableSlideIsPacedAndStillReleasesTheHold)
{
    const auto slide = MakeCom<CSlideTransitionSourceFilter>();
    ASSERT_EQ(slide->SetSource(Record(SourceKind::Slide, ScratchFile("broken.jpg", Bytes(40, 7)))), S_OK);
    EXPECT_EQ(slide->OutputPin().FrameCount(), 0);
    // Set after SetSource, so that the release checked at the end comes from the running layer.
    SlideTransitionHold() = SlideHold::Held;
    const auto begun = std::chrono::steady_clock::now();
    const auto sink = Run(*slide);
    ASSERT_TRUE(WaitUntil([&] { return sink->Count() >= 5; }));
    // From the first to the fifth sample there are four steps of 10 ms; 35 instead of 40 leaves
    // room for timer error.
    EXPECT_GE(std::chrono::steady_clock::now() - begun, std::chrono::milliseconds(35));
    EXPECT_EQ(SlideTransitionHold(), SlideHold::Released);
}

TEST_F(SlideLayers, TheMaskIsOpaqueWhileHeldAndThenWipesOrFadesAlongItsRows)
{
    // A mask whose bottom half is black goes there first; an unreadable one fades.
    const QString mask = Fixture("half.png", "convert -size 32x9 xc:white -size 32x9 xc:black -append \"$OUT\"");
    for (const QString& maskFile : {mask, ScratchFile("bad-mask.jpg", Bytes(30, 1))}) {
        SCOPED_TRACE(maskFile.toStdString());
        bool sawWipe = false;
        for (int attempt = 0; attempt < 40 && !sawWipe; ++attempt) {
            const auto layer = MakeCom<CSlideTransitionSourceFilter>();
            const SourceRecord record = Record(SourceKind::SlideMask, Wide(), maskFile);
            ASSERT_EQ(layer->SetSource(record), S_OK);
            EXPECT_EQ(SlideTransitionHold(), SlideHold::Held);
            CMediaType topDown = layer->OutputPin().EnumMediaTypes().front();
            EXPECT_EQ(topDown.subtype, MEDIASUBTYPE_ARGB32);
            // A negative height asks for rows from the top down, so index 0 is in the mask's white
            // half and 32 * 17 starts the bottom row, in its black half.
            topDown.Format<VIDEOINFOHEADER>()->bmiHeader.biHeight = -18;
            const auto sink = Run(*layer, &topDown);
            ASSERT_TRUE(WaitUntil([&] { return sink->Count() >= 2; }));
            EXPECT_EQ(PixelOf(sink->Samples()[1], 0) >> 24, 255u);
            SlideTransitionHold() = SlideHold::Released;
            // The layer keeps its own pace while the hold is let go, so the transition begins at whichever frame
            // comes next: its samples are looked through to its end. Part of the way through a 100 ms wipe the black
            // rows are gone and the white ones still there; a fade keeps the rows alike on the way down.
            std::vector<CapturedSample> samples;
            ASSERT_TRUE(WaitUntil([&] {
                samples = sink->Samples();
                return samples.size() > 2 && PixelOf(samples.back(), 0) >> 24 == 0;
            }));
            // Stopping and dropping the graph here keeps this layer from running beside the next
            // one, with which it would share the hold. The samples are copies and stay readable.
            TearDown();
            graphs.clear();
            bool wiped = false;
            bool faded = false;
            for (const CapturedSample& sample : samples) {
                const uint32_t top = PixelOf(sample, 0) >> 24;
                const uint32_t bottom = PixelOf(sample, 32 * 17) >> 24;
                // Alphas of 255 above 0 mark a wipe, and equal ones strictly between, such as 128
                // and 128, a fade. The pairs 255 and 255 before the transition and 0 and 0 after
                // it count as neither.
                wiped = wiped || (top == 255 && bottom == 0);
                faded = faded || (top == bottom && top > 0 && top < 255);
            }
            sawWipe = maskFile == mask && wiped && !faded;
            if (!sawWipe) {
                EXPECT_TRUE(faded && !wiped) << (maskFile == mask ? "a wipe or a fade, at random" : "a fade");
            }
            if (maskFile != mask)
                break;
        }
        // Either comes at even odds, so forty layers give a wipe.
        EXPECT_EQ(sawWipe, maskFile == mask);
    }
}

TEST_F(SlideLayers, WithMovingOnASlideGetsATransitionAndMovesButAnAnimationStaysStill)
{
    context.Preview.imageMoving = true;
    const QString gif =
        Fixture("forty.gif",
                "convert -size 8x8 -delay 1 $(for i in $(seq 40); do echo xc:\"rgb($((i*6)),0,0)\"; done) \"$OUT\"");
    const auto animated = MakeCom<CSlideTransitionSourceFilter>();
    const SourceRecord record = Record(SourceKind::Slide, gif);
    ASSERT_EQ(animated->SetSource(record), S_OK);
    EXPECT_EQ(record->nTransition, kStillSlide);
    const auto sink = Run(*animated);
    // Past the frames that are kept, the loop decodes again and comes back to its first frame.
    ASSERT_TRUE(WaitUntil([&] { return sink->Count() >= 85; }));
    const std::vector<CapturedSample> samples = sink->Samples();
    // Samples n and n + 40 are the same frame of the loop. Red rises from 1 * 6 = 6 in the first
    // frame to 40 * 6 = 240 in the last, a difference of 234.
    const auto red = [&](size_t n) { return (PixelOf(samples[n], 0) >> 16) & 0xFF; };
    EXPECT_EQ(red(0), red(40));
    EXPECT_EQ(red(39), red(79));
    EXPECT_GT(red(39), red(0) + 200);

    std::set<int> transitions;
    // SetSource alone picks the transition, so these layers need no graph. The set is ordered, so
    // its last element is the highest number drawn.
    for (int i = 0; i < 60; ++i) {
        const auto still = MakeCom<CSlideTransitionSourceFilter>();
        const SourceRecord picture = Record(SourceKind::Slide, Wide());
        still->SetSource(picture);
        transitions.insert(picture->nTransition);
    }
    EXPECT_GT(transitions.size(), 15u);
    EXPECT_LE(*transitions.rbegin(), 27);
}

} // namespace
