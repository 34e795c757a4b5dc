// The VMR-9 presenter on the render device: what reaches the pane is the frame, scaled as each resizer says, with
// shaders, overlays and a device that is lost and found again.
#include "engine/FGManagerKinds.h"
#include "engine/FrameTapSink.h"
#include "engine/PresenterRounds.h"
#include "engine/presenters/OuterVMR9.h"
#include "engine/presenters/VMR9AllocatorPresenter.h"
#include "platform/graph/GraphInterfaces.h"
#include "platform/graph/MemAllocator.h"
#include "platform/graph/Seeking.h"
#include "platform/stock/StockFilters.h"
#include "platform/stock/video/MixerBitmap.h"
#include "platform/stock/video/MixerControl.h"
#include "settings/Settings.h"
#include "subtitles/subpic/DX9SubPic.h"
#include "support/Fixtures.h"
#include "support/OffscreenApplication.h"

#include <QDir>
#include <QFile>

#include <QGuiApplication>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using namespace DSObjects;

namespace {

constexpr uintptr_t kId = CVMR9AllocatorPresenter::kUserId;

// Gives each test a new presenter and the renderer made from it. Tests change settings through
// Set, send pictures through Show and read the result back with Presented.
class Presenter : public testing::Test {
protected:
    static void SetUpTestSuite() { EnsureOffscreenApplication<QGuiApplication>(); }

    // The settings are published before the presenter is made. One test calls this again to get a
    // second, unused presenter for its next round.
    void SetUp() override
    {
        Set(SurfaceUsage::Texture3D, ResizerKind::Nearest);
        HRESULT result = S_OK;
        m_presenter = MakeCom<CVMR9AllocatorPresenter>(nullptr, result);
        ASSERT_TRUE(Succeeded(result));
        const Result<ComPtr<IUnknown>> renderer = m_presenter->CreateRenderer();
        ASSERT_TRUE(renderer);
        m_renderer = *renderer;
    }

    // The flag is static, so statistics left on would be drawn over the pictures of later tests.
    void TearDown() override { PresenterFlags::showStatistics = false; }

    // Can be called after the presenter exists: the tests do so before Show, whose
    // InitializeDevice and paint then work with the new kind of surface and resizer.
    static void Set(SurfaceUsage usage, ResizerKind resizer)
    {
        CurrentSettings().APSurfaceUsage = usage;
        CurrentSettings().DX9Resizer = resizer;
        PublishSettings();
    }

    /// An RGB32 picture whose pixel (x, y) is `colour(x, y)`.
    VideoFrame Frame(QSize size, const std::function<uint32_t(int, int)>& colour, REFERENCE_TIME duration = 400000)
    {
        VideoFrame frame;
        frame.format.subtype = MEDIASUBTYPE_RGB32;
        frame.format.size = size;
        // Stored size and aspect equal the size, so there is no padding to crop and the pixels are
        // square. Tests that need another aspect overwrite it afterwards.
        frame.format.storedSize = size;
        frame.format.aspect = size;
        frame.format.frameTime = duration;
        // Alpha is forced to opaque here, which is why comparisons mask the pixels with 0xFFFFFF.
        std::vector<uint32_t> pixels(size_t(size.width()) * size.height());
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                pixels[size_t(y) * size.width() + x] = colour(x, y) | 0xFF000000;
        SampleProperties times;
        // Times are in units of 100 ns: the default duration of 400000 is 40 ms, or 25 pictures a
        // second.
        times.SetTime(0, duration);
        frame.sample = MakeSample(ByteSpan(reinterpret_cast<const uint8_t*>(pixels.data()), pixels.size() * 4), times);
        return frame;
    }

    // Follows the order in which a film starts: surfaces for the format, then the place in the
    // window, then the picture. A fatal failure in here ends this helper but not the test that
    // called it.
    void Show(const VideoFrame& frame, QSize window, QRect video)
    {
        ASSERT_EQ(m_presenter->InitializeDevice(kId, frame.format), S_OK);
        m_presenter->SetPosition(QRect(QPoint(), window), video);
        ASSERT_EQ(m_presenter->PresentImage(kId, frame), S_OK);
    }

    // Gives neighbouring pixels clearly different colours, so a shift by one pixel shows.
    // Pattern(3, 2) has red 111 and green 106, that is 0x6F6A40. The constant blue keeps it from
    // ever being black, the colour around the video.
    static uint32_t Pattern(int x, int y)
    {
        return uint32_t((x * 37) & 0xFF) << 16 | uint32_t((y * 53) & 0xFF) << 8 | 0x40;
    }

    ComPtr<CVMR9AllocatorPresenter> m_presenter;
    ComPtr<IUnknown> m_renderer;
};

// Shift 16 takes red, 8 green and 0 blue.
int Channel(QRgb pixel, int shift)
{
    return int(pixel >> shift & 0xFF);
}

/// Keys' cubic weight of a tap at distance `d`.
double Cubic(double a, double d)
{
    // The weight is 1 at distance 0 and falls to 0 at distances 1 and 2, so a place exactly on a
    // source pixel would yield that pixel alone. Between 1 and 2 it is negative for the values of
    // a used here.
    d = std::abs(d);
    if (d < 1)
        return (a + 2) * d * d * d - (a + 3) * d * d + 1;
    if (d < 2)
        return a * d * d * d - 5 * a * d * d + 8 * a * d - 4 * a;
    return 0;
}

/// One channel of the source scaled by two at output place `x`, by the bilinear or (with a) the bicubic formula.
double Scaled(const std::vector<int>& row, int x, std::optional<double> a)
{
    // Maps the centre of an output pixel to the source. For x = 5 this is 5.5 / 2 - 0.5 = 2.25, so
    // base is 2 and t is 0.25. For x = 0 it is -0.25, where floor gives base -1 and t 0.75; a
    // plain cast would give 0 and a negative t.
    const double at = (x + 0.5) / 2 - 0.5;
    const int base = int(std::floor(at));
    const double t = at - base;
    // Places beyond either end repeat the edge pixel, which also covers base -1 and the outer
    // bicubic taps.
    const auto tap = [&](int i) { return double(row[size_t(std::clamp(i, 0, int(row.size()) - 1))]); };
    if (!a)
        return tap(base) * (1 - t) + tap(base + 1) * t;
    double sum = 0;
    for (int i = -1; i <= 2; ++i)
        sum += tap(base + i) * Cubic(*a, i - t);
    // The negative weights can carry the sum past either end of the range, which a colour channel
    // cannot hold.
    return std::clamp(sum, 0.0, 255.0);
}

TEST_F(Presenter, NormalSizeIsThePictureItselfOnEitherKindOfSurface)
{
    for (const SurfaceUsage usage : {SurfaceUsage::Offscreen, SurfaceUsage::Texture2D, SurfaceUsage::Texture3D}) {
        SCOPED_TRACE(int(usage));
        // Bilinear on purpose: at normal size each sample has to fall on a pixel's centre, and an
        // offset of half a pixel would blend neighbours and fail the exact comparison.
        Set(usage, ResizerKind::Bilinear);
        const QSize size(64, 48);
        Show(Frame(size, Pattern), {200, 100}, QRect(QPoint(10, 20), size));
        const QImage shown = m_presenter->Presented();
        ASSERT_EQ(shown.size(), QSize(200, 100));
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                ASSERT_EQ(shown.pixel(10 + x, 20 + y) & 0xFFFFFF, Pattern(x, y)) << x << "," << y;
        // The columns just left and right of the video, which spans x = 10 to 73, must stay black.
        EXPECT_EQ(shown.pixel(9, 20) & 0xFFFFFF, 0u);
        EXPECT_EQ(shown.pixel(10 + 64, 20) & 0xFFFFFF, 0u);
    }
}

TEST_F(Presenter, DoubleSizeFollowsEachResizersFormula)
{
    struct Case {
        ResizerKind resizer;
        std::optional<double> a; ///< Nearest when both are empty.
        bool nearest;
    };
    const Case cases[] = {{ResizerKind::Nearest, {}, true},         {ResizerKind::Bilinear, {}, false},
                          {ResizerKind::BilinearShader, {}, false}, {ResizerKind::Bicubic60, -0.60, false},
                          {ResizerKind::Bicubic75, -0.751, false},  {ResizerKind::Bicubic100, -1.00, false}};
    const QSize size(32, 8);
    // Each row varies along x only, so the formula is one-dimensional.
    const auto colour = [](int x, int) { return uint32_t((x * 97 + (x % 3) * 60) & 0xFF) << 16; };
    std::vector<int> row;
    for (int x = 0; x < size.width(); ++x)
        row.push_back(int(colour(x, 0) >> 16));
    for (const Case& test : cases) {
        SCOPED_TRACE(int(test.resizer));
        Set(SurfaceUsage::Texture3D, test.resizer);
        Show(Frame(size, colour), {80, 20}, QRect(QPoint(0, 0), size * 2));
        const QImage shown = m_presenter->Presented();
        int worst = 0;
        // One output row is enough, as the picture does not change along y. Nearest must be exact;
        // the others may differ by 2 levels for rounding on the device.
        for (int x = 0; x < 2 * size.width(); ++x) {
            const int expected = test.nearest ? row[size_t(x / 2)] : int(std::lround(Scaled(row, x, test.a)));
            worst = std::max(worst, std::abs(Channel(shown.pixel(x, 7), 16) - expected));
        }
        EXPECT_LE(worst, test.nearest ? 0 : 2);
    }
}

TEST_F(Presenter, PlanarPictureWithFlatChromaIsConvertedAsBt601)
{
    const QSize size(16, 16);
    // I420 holds a full luma plane and two chroma planes of a quarter each: 256 + 64 + 64 = 384
    // bytes here.
    std::vector<uint8_t> planes(size_t(size.width()) * size.height() * 3 / 2);
    // Luma runs through its nominal range, 16 to 235, and starts again.
    for (int i = 0; i < size.width() * size.height(); ++i)
        planes[size_t(i)] = uint8_t(16 + i % 220);
    // 128 is neutral chroma, so red, green and blue must all come out as the same grey.
    std::fill(planes.begin() + size.width() * size.height(), planes.end(), uint8_t(128));
    VideoFrame frame;
    frame.format.subtype = MEDIASUBTYPE_I420;
    frame.format.size = size;
    frame.format.storedSize = size;
    frame.format.aspect = size;
    frame.sample = MakeSample(planes);
    Show(frame, size, QRect(QPoint(), size));
    const QImage shown = m_presenter->Presented();
    for (int i = 0; i < size.width() * size.height(); ++i) {
        // Stretches 16..235 to 0..255: luma 126 gives 110 * 255 / 219, rounded to 128.
        const int grey = std::clamp(int(std::lround((planes[size_t(i)] - 16) * 255.0 / 219)), 0, 255);
        const QRgb pixel = shown.pixel(i % size.width(), i / size.width());
        for (const int shift : {0, 8, 16})
            ASSERT_NEAR(Channel(pixel, shift), grey, 2) << i;
    }
}

// A plain surface keeps its frame as it came and draws it into the window converted and scaled in one pass: the
// picture is the one that a converted surface gives, but for rounding and the planar chroma, which is filtered once
// where the surface's picture filters it twice; and the bitmap is still the frame's RGB.
TEST_F(Presenter, PlainSurfaceDrawsItsFrameStraightIntoTheWindow)
{
    const QSize size(64, 48);
    // A gentle slope that never wraps (red ends at 166, green at 171, blue at 90), so that
    // filtering in one pass or in two gives nearly the same picture.
    const auto smooth = [](int x, int y) {
        return uint32_t(40 + 2 * x) << 16 | uint32_t(30 + 3 * y) << 8 | uint32_t(200 - x - y);
    };
    VideoFrame planar;
    planar.format.subtype = MEDIASUBTYPE_I420;
    planar.format.size = size;
    planar.format.storedSize = size;
    planar.format.aspect = size;
    std::vector<uint8_t> planes(size_t(size.width()) * size.height() * 3 / 2);
    const size_t lumaBytes = size_t(size.width()) * size.height();
    const QSize chroma = size / 2;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            planes[size_t(y) * size.width() + x] = uint8_t(16 + 2 * (x + y));
    for (int y = 0; y < chroma.height(); ++y)
        for (int x = 0; x < chroma.width(); ++x) {
            planes[lumaBytes + size_t(y) * chroma.width() + x] = uint8_t(100 + 2 * x);
            // The second chroma plane starts after the luma and one quarter more: 3072 * 5 / 4 =
            // 3840. The chroma planes slope in different directions, so swapped planes or axes
            // would show.
            planes[lumaBytes * 5 / 4 + size_t(y) * chroma.width() + x] = uint8_t(160 - 2 * y);
        }
    planar.sample = MakeSample(planes);
    struct Case {
        const char* what;
        VideoFrame frame;
        int tolerance;
    };
    // The planar case gets the wider tolerance because its chroma is filtered a different number
    // of times on the two paths.
    const Case cases[] = {{"RGB", Frame(size, smooth), 1}, {"planar", planar, 3}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        std::array<QImage, 2> shown;
        std::array<std::vector<uint8_t>, 2> bitmaps;
        for (const SurfaceUsage usage : {SurfaceUsage::Offscreen, SurfaceUsage::Texture3D}) {
            // A new presenter for each kind of surface, so nothing from the first round can reach
            // the second. SetUp chooses its own surface and resizer, so Set has to come after it.
            SetUp();
            Set(usage, ResizerKind::Bilinear);
            const size_t i = usage == SurfaceUsage::Offscreen ? 0 : 1;
            // Half size and off the corner, so scaling and placement are both exercised; the video
            // covers x = 4 to 35 and y = 3 to 26.
            Show(test.frame, {40, 30}, QRect(4, 3, 32, 24));
            shown[i] = m_presenter->Presented();
            bitmaps[i] = m_presenter->GetDIB().ValueOr({});
        }
        ASSERT_EQ(shown[0].size(), QSize(40, 30));
        ASSERT_EQ(shown[1].size(), QSize(40, 30));
        int worst = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                for (const int shift : {0, 8, 16})
                    worst = std::max(
                        worst, std::abs(Channel(shown[0].pixel(x, y), shift) - Channel(shown[1].pixel(x, y), shift)));
        EXPECT_LE(worst, test.tolerance);
        EXPECT_EQ(shown[0].pixel(3, 3) & 0xFFFFFF, 0u) << "drawn outside the video";
        EXPECT_NE(shown[0].pixel(4, 3) & 0xFFFFFF, 0u) << "the video's corner is not drawn";
        // A 40-byte header and four bytes for each pixel at the film's own size, not the window's:
        // 40 + 64 * 48 * 4 = 12328.
        ASSERT_EQ(bitmaps[0].size(), 40u + size_t(size.width()) * size.height() * 4);
        EXPECT_EQ(bitmaps[0], bitmaps[1]);
    }
}

TEST_F(Presenter, EmptyWindowOrVideoDrawsNothing)
{
    const VideoFrame frame = Frame({8, 8}, Pattern);
    ASSERT_EQ(m_presenter->InitializeDevice(kId, frame.format), S_OK);
    // Width 0 makes the window empty even though the video rectangle is not.
    m_presenter->SetPosition(QRect(0, 0, 0, 100), QRect(0, 0, 8, 8));
    EXPECT_FALSE(m_presenter->Paint(true));
    EXPECT_TRUE(m_presenter->Presented().isNull());

    HRESULT result = S_OK;
    // This one has a place in a window but never got a device or a picture, so a paint has to fail
    // instead of showing an empty surface.
    const auto fresh = MakeCom<CVMR9AllocatorPresenter>(nullptr, result);
    fresh->SetPosition(QRect(0, 0, 100, 100), QRect(0, 0, 8, 8));
    EXPECT_FALSE(fresh->Paint(true));
    // Without a surface there is nothing to copy.
    EXPECT_FALSE(fresh->GetDIB());
}

TEST_F(Presenter, BitmapIsTheCurrentSurfaceBottomUp)
{
    const QSize size(6, 4);
    Show(Frame(size, Pattern), {20, 20}, QRect(QPoint(), size));
    const Result<std::vector<uint8_t>> dib = m_presenter->GetDIB();
    ASSERT_TRUE(dib);
    ASSERT_EQ(dib->size(), 40u + 6 * 4 * 4);
    // The low bytes of the bitmap header's fields: its own size at 0, width at 4, height at 8 and
    // bits per pixel at 14. The height is positive, which in this format means that the bottom row
    // comes first.
    EXPECT_EQ((*dib)[0], 40);
    EXPECT_EQ((*dib)[4], 6);
    EXPECT_EQ((*dib)[8], 4);
    EXPECT_EQ((*dib)[14], 32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            uint32_t pixel = 0;
            // Picture row 0 is the last one stored: with 4 rows of 6 pixels its first pixel lies
            // at 40 + 3 * 6 * 4 = 112. Copied with memcpy because the bytes need not be aligned
            // for a 32-bit read.
            std::memcpy(&pixel, dib->data() + 40 + ((size.height() - 1 - y) * size.width() + x) * 4, 4);
            ASSERT_EQ(pixel & 0xFFFFFF, Pattern(x, y));
        }
    // The same bitmap must be reachable through the renderer, where a caller who knows nothing of
    // the presenter asks for it.
    const auto outer = ComQuery<IBasicVideo>(m_renderer.Get());
    ASSERT_TRUE(outer);
    EXPECT_EQ(outer->GetCurrentImage().ValueOr({}).size(), dib->size());
}

// While the presenter has the pane, the mixer's slot for the film still gets each picture shown, told of its format
// once before the first picture in it, until the tap is taken away.
TEST_F(Presenter, EachShownPictureAlsoReachesTheFilmsSlot)
{
    const auto sink = MakeCom<FrameTapSink>();
    m_presenter->SetFrameTap(sink, 7);
    const QSize size(8, 6);
    Show(Frame(size, Pattern), size, QRect(QPoint(), size));
    // A second picture in the same format: the count of pictures rises and the count of formats
    // does not.
    ASSERT_EQ(m_presenter->PresentImage(kId, Frame(size, Pattern)), S_OK);
    EXPECT_EQ(sink->Pictures(), 2);
    EXPECT_EQ(sink->Formats(), 1);
    EXPECT_EQ(sink->Format().size, size);
    const VideoFrame last = sink->Last();
    ASSERT_TRUE(last.sample);
    uint32_t pixel = 0;
    // Pixel (3, 2) of a picture 8 wide lies at byte (2 * 8 + 3) * 4 = 76, top row first.
    std::memcpy(&pixel, last.sample->Data().data() + (2 * size.width() + 3) * 4, 4);
    EXPECT_EQ(pixel & 0xFFFFFF, Pattern(3, 2));

    // The third picture and the second format; the sink must learn the new size before it gets the
    // picture.
    const QSize smaller(4, 4);
    Show(Frame(smaller, Pattern), smaller, QRect(QPoint(), smaller));
    EXPECT_EQ(sink->Formats(), 2);
    EXPECT_EQ(sink->Format().size, smaller);

    m_presenter->SetFrameTap(nullptr, 0);
    // Still presented in the pane with success, but the tap is gone, so the sink stays at three
    // pictures.
    ASSERT_EQ(m_presenter->PresentImage(kId, Frame(smaller, Pattern)), S_OK);
    EXPECT_EQ(sink->Pictures(), 3);
}

TEST_F(Presenter, LostDeviceIsMadeAnewAndTheNextPaintShows)
{
    const QSize size(16, 16);
    Show(Frame(size, Pattern), size, QRect(QPoint(), size));
    ASSERT_EQ(m_presenter->LoseDevice(), S_OK);
    // The result is left unchecked: this paint replaces the device, and the surface with the
    // earlier picture went with the old one. The picture has to be presented again before a paint
    // must succeed.
    m_presenter->Paint(true);
    ASSERT_EQ(m_presenter->PresentImage(kId, Frame(size, Pattern)), S_OK);
    EXPECT_TRUE(m_presenter->Paint(true));
    EXPECT_EQ(m_presenter->Presented().pixel(5, 7) & 0xFFFFFF, Pattern(5, 7));
}

TEST_F(Presenter, ShaderChainChangesThePictureAndABadShaderChangesNothing)
{
    const QSize size(16, 16);
    Show(Frame(size, Pattern), size, QRect(QPoint(), size));
    // Working source without a profile is refused as an argument, while broken source with a valid
    // profile fails in compiling. Neither may disturb the chain, so the valid shader afterwards
    // has to be the only one at work.
    EXPECT_EQ(m_presenter->SetPixelShader("sampler s0 : register(s0); float4 main(float2 t : TEXCOORD0) : COLOR "
                                          "{ return 1 - tex2D(s0, t); }",
                                          ""),
              E_INVALIDARG);
    EXPECT_TRUE(Failed(m_presenter->SetPixelShader("float4 main( : COLOR { oops", "ps_2_0")));
    ASSERT_EQ(m_presenter->SetPixelShader("sampler s0 : register(s0); float4 main(float2 t : TEXCOORD0) : COLOR "
                                          "{ float4 c = tex2D(s0, t); return float4(1 - c.rgb, 1); }",
                                          "ps_2_0"),
              S_OK);
    // Read without another Paint, so setting the shader must itself repaint. Pattern(3, 9) is
    // (111, 221, 64), hence about (144, 34, 191) here.
    const QRgb negative = m_presenter->Presented().pixel(3, 9);
    for (const int shift : {0, 8, 16})
        EXPECT_NEAR(Channel(negative, shift), 255 - int(Pattern(3, 9) >> shift & 0xFF), 1);
    // Emptying the chain shows the plain picture at once, as a paused film gets no other paint.
    ASSERT_EQ(m_presenter->SetPixelShader({}, {}), S_OK);
    EXPECT_EQ(m_presenter->Presented().pixel(3, 9) & 0xFFFFFF, Pattern(3, 9));
}

TEST_F(Presenter, TwoPresentersRunTheirShaderChainsAtOnce)
{
    // Each presenter paints on its own device's thread; the chain's time and frame count are shared by all.
    const char* shader = "sampler s0 : register(s0); float4 main(float2 t : TEXCOORD0) : COLOR "
                         "{ float4 c = tex2D(s0, t); return float4(1 - c.rgb, 1); }";
    const QSize size(16, 16);
    Show(Frame(size, Pattern), size, QRect(QPoint(), size));
    HRESULT result = S_OK;
    const auto other = MakeCom<CVMR9AllocatorPresenter>(nullptr, result);
    ASSERT_TRUE(Succeeded(result));
    // The second presenter goes through the same steps as the fixture's: renderer, device,
    // position, picture.
    ASSERT_TRUE(other->CreateRenderer());
    ASSERT_EQ(other->InitializeDevice(kId, Frame(size, Pattern).format), S_OK);
    other->SetPosition(QRect(QPoint(), size), QRect(QPoint(), size));
    ASSERT_EQ(other->PresentImage(kId, Frame(size, Pattern)), S_OK);
    ASSERT_EQ(m_presenter->SetPixelShader(shader, "ps_2_0"), S_OK);
    ASSERT_EQ(other->SetPixelShader(shader, "ps_2_0"), S_OK);
    // Atomic since both threads add to it. The threads count failures and leave the checking to
    // the main thread after the joins.
    std::atomic<int> failures = 0;
    const auto paint = [&](CVMR9AllocatorPresenter& presenter) {
        for (int i = 0; i < 40; ++i)
            failures += !presenter.Paint(true);
    };
    // A thread copies its arguments, so std::ref is needed to paint with the presenter itself.
    std::thread first(paint, std::ref(*m_presenter));
    std::thread second(paint, std::ref(*other));
    first.join();
    second.join();
    EXPECT_EQ(failures, 0);
    EXPECT_NEAR(Channel(other->Presented().pixel(3, 9), 8), 255 - int(Pattern(3, 9) >> 8 & 0xFF), 1);
}

TEST_F(Presenter, StatisticsDrawScaleCurveAndText)
{
    PresenterFlags::showStatistics = true;
    const QSize size(64, 48);
    // A black picture in a black window, so that colours found below come from the statistics
    // alone. Several presents give the jitter curve points to join.
    for (int i = 0; i < 3; ++i)
        Show(Frame(size, [](int, int) { return 0u; }), {1000, 520}, QRect(QPoint(), size));
    const QImage shown = m_presenter->Presented();
    EXPECT_EQ(shown.pixel(600, 10) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(shown.pixel(40, 30) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(shown.pixel(600, 30) & 0xFFFFFF, 0u);
    int red = 0;
    // Counts clearly red pixels instead of comparing shapes, so the check does not hang on the
    // font or on exact timing.
    for (int y = 15; y < 230; ++y)
        for (int x = 700; x < 1000; ++x)
            red += Channel(shown.pixel(x, y), 16) > 128 && Channel(shown.pixel(x, y), 0) < 64;
    EXPECT_GT(red, 500);

    // Drawn without clipping: on a wider window the jitter line runs on past x = 1280.
    Show(Frame(size, [](int, int) { return 0u; }), {1600, 520}, QRect(QPoint(), size));
    const QImage wide = m_presenter->Presented();
    int past = 0;
    for (int y = 100; y < 140; ++y)
        for (int x = 1280; x < 1600; ++x)
            past += Channel(wide.pixel(x, y), 16) > 128 && Channel(wide.pixel(x, y), 0) < 64;
    EXPECT_GT(past, 20);
}

TEST_F(Presenter, DisplayBitmapAndColourControlsReachThePicture)
{
    const QSize size(40, 40);
    Show(Frame(size, [](int, int) { return 0x808080u; }), size, QRect(QPoint(), size));
    const auto bitmap = ComQuery<IVMRMixerBitmap9>(m_renderer.Get());
    const auto controls = ComQuery<IVMRMixerControl9>(m_renderer.Get());
    ASSERT_TRUE(bitmap && controls);

    // A white square over the top left quarter; the caller's picture may change at once.
    QImage square(10, 10, QImage::Format_ARGB32);
    square.fill(Qt::white);
    VMR9AlphaBitmap record;
    record.bitmap = square;
    // The destination is a share of the video and not pixels: 0.5 of 40 covers x and y from 0 to
    // 19. So (5, 5) lies under the square and (30, 30) outside it.
    record.destination = QRectF(0, 0, 0.5, 0.5);
    ASSERT_EQ(bitmap->SetAlphaBitmap(record), S_OK);
    // Shown at once, as a paused picture gets no other paint.
    EXPECT_EQ(m_presenter->Presented().pixel(5, 5) & 0xFFFFFF, 0xFFFFFFu);
    // The caller's image turns black after it was handed over; the next paint must still draw the
    // white one.
    square.fill(Qt::black);
    m_presenter->Paint(true);
    EXPECT_EQ(m_presenter->Presented().pixel(5, 5) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(m_presenter->Presented().pixel(30, 30) & 0xFFFFFF, 0x808080u);

    VMR9ProcAmpControlRange range;
    // The property is an input: it selects whose range is filled in.
    range.property = kProcAmpBrightness;
    ASSERT_EQ(controls->GetProcAmpControlRange(0, range), S_OK);
    EXPECT_EQ(range.minimum, -100);
    EXPECT_EQ(range.maximum, 100);
    VMR9ProcAmpControl brighter;
    // The flags say which fields of the record count, so the other controls keep their values.
    brighter.flags = kProcAmpBrightness;
    brighter.brightness = 40;
    ASSERT_EQ(controls->SetProcAmpControl(0, brighter), S_OK);
    // Brightness adds its value to each channel: 128 + 40 = 168. The point is outside the white
    // square, so the picture itself is measured.
    for (const int shift : {0, 8, 16})
        EXPECT_NEAR(Channel(m_presenter->Presented().pixel(30, 30), shift), 0x80 + 40, 2);
}

TEST_F(Presenter, WithoutTheMixerModeTheRendererHasNoColourControls)
{
    CurrentSettings().VMR9MixerMode = false;
    PublishSettings();
    // A guard, so that a fatal assertion that leaves the test early still restores the mode for
    // the tests that follow.
    const auto restore = qScopeGuard([] {
        CurrentSettings().VMR9MixerMode = true;
        PublishSettings();
    });
    HRESULT result = S_OK;
    // Made after the change, unlike the fixture's presenter, which dates from SetUp and therefore
    // still has its colour controls at the end.
    const auto presenter = MakeCom<CVMR9AllocatorPresenter>(nullptr, result);
    const Result<ComPtr<IUnknown>> renderer = presenter->CreateRenderer();
    ASSERT_TRUE(renderer);
    EXPECT_FALSE(ComQuery<IVMRMixerControl9>(renderer->Get()));
    EXPECT_TRUE(ComQuery<IVMRMixerBitmap9>(renderer->Get())) << "the display's bitmap is not the mixer's";
    EXPECT_TRUE(ComQuery<IVMRMixerControl9>(m_renderer.Get())) << "made in the mixer mode, the default";
}

TEST_F(Presenter, TearingTestBarsStayInsideANarrowVideo)
{
    PresenterFlags::tearingTest = true;
    const QSize size(2, 8);
    Show(Frame(size, [](int, int) { return 0u; }), {10, 10}, QRect(QPoint(), size));
    // The flag is static, so it is cleared before any check. The bar must show at x = 0, inside
    // the video of width 2, and must not reach x = 3.
    PresenterFlags::tearingTest = false;
    EXPECT_EQ(m_presenter->Presented().pixel(0, 3) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(m_presenter->Presented().pixel(3, 3) & 0xFFFFFF, 0u);
}

TEST_F(Presenter, FrameRateFollowsTheSamplesAndSizeNeedsNoAspect)
{
    // The rate comes from the duration: 10,000,000 / 333667 is 29.97. The empty aspect must not
    // make the video size empty; it falls back to the picture's own.
    VideoFrame frame = Frame({8, 8}, Pattern, 333667);
    frame.format.aspect = {};
    Show(frame, {8, 8}, QRect(0, 0, 8, 8));
    EXPECT_NEAR(m_presenter->GetFPS(), 29.97, 0.01);
    const auto outer = ComQuery<IBasicVideo>(m_renderer.Get());
    ASSERT_TRUE(outer);
    EXPECT_EQ(outer->GetVideoSize().ValueOr({}), QSize(8, 8));
}

// The subtitles are timed by the video stream itself: the start of the renderer pin's segment and of the latest
// picture that reached it, until someone else sets their time.
TEST_F(Presenter, SubtitleTimeFollowsTheRenderersPin)
{
    const auto filter = ComQuery<IBaseFilter>(m_renderer.Get());
    ASSERT_TRUE(filter);
    const std::vector<ComPtr<IPin>> pins = filter->EnumPins();
    ASSERT_FALSE(pins.empty());
    const auto input = ComQuery<IMemInputPin>(pins[0].Get());
    ASSERT_TRUE(input);
    // The segment starts at 10 s and the sample at 2 s within it, so the subtitles stand at 12 s,
    // or 120,000,000 units. The pictures that Show presents start at 0 and must not enter into it.
    pins[0]->NewSegment(100'000'000, kMaxTime, 1.0);
    SampleProperties times;
    times.SetTime(20'000'000, 20'400'000);
    const uint8_t byte = 0;
    input->Receive(*MakeSample(ByteSpan(&byte, 1), times));

    Show(Frame({8, 8}, Pattern), {8, 8}, QRect(0, 0, 8, 8));
    EXPECT_EQ(m_presenter->SubtitleTime(), 120'000'000);
    // From here the time that was set wins, even though the pin's segment and sample are still
    // known.
    m_presenter->SetTime(5'000'000);
    Show(Frame({8, 8}, Pattern), {8, 8}, QRect(0, 0, 8, 8));
    EXPECT_EQ(m_presenter->SubtitleTime(), 5'000'000);
}

// The aspect-ratio line tells the ratio's two numbers, not the corrected width beside the height.
TEST_F(Presenter, StatisticsTellTheAspectRatio)
{
    // At 16:9 and height 576 the corrected width would be 1024, so a line that told the width
    // instead of the ratio would not match.
    VideoFrame frame = Frame({720, 576}, Pattern);
    frame.format.aspect = {16, 9};
    Show(frame, {720, 576}, QRect(0, 0, 720, 576));
    EXPECT_TRUE(m_presenter->StatisticsText().contains("Video size    : 720 x 576  (AR = 16 x 9)"))
        << m_presenter->StatisticsText().join('\n').toStdString();
}

// A paint that failed presented nothing, so it adds no jitter and the frame rate stays that of the presents.
TEST_F(Presenter, FailedPaintsAddNoJitter)
{
    const QSize size(16, 16);
    const VideoFrame frame = Frame(size, Pattern, 400000);
    Show(frame, size, QRect(QPoint(), size));
    // The jitter is on the fourth line of the statistics; it is compared as text, so any change in
    // its figures counts.
    const auto jitterLine = [&] { return m_presenter->StatisticsText().value(3).toStdString(); };
    const std::string before = jitterLine();
    for (int i = 0; i < 5; ++i) {
        // What goes to the lost device is gone; the paint makes a new one.
        ASSERT_EQ(m_presenter->LoseDevice(), S_OK);
        m_presenter->Paint(true);
    }
    EXPECT_EQ(jitterLine(), before);
}

// Ctrl held turns the planar 4:2:0 pictures away, and the renderer takes another format from the decoder.
TEST_F(Presenter, HeldControlKeyRefusesPlanarPicturesAndTheRendererTakesAnother)
{
    VideoFrame frame = Frame({8, 8}, Pattern);
    for (const GUID& subtype : {MEDIASUBTYPE_YV12, MEDIASUBTYPE_I420}) {
        frame.format.subtype = subtype;
        // The probe is static and stands in for the real keyboard, for presenters made later too.
        // Both answers are tried on each planar format, so the refusal is shown to come from the
        // key.
        CVMR9AllocatorPresenter::SetControlKeyProbe([] { return true; });
        EXPECT_EQ(m_presenter->InitializeDevice(kId, frame.format), E_FAIL);
        CVMR9AllocatorPresenter::SetControlKeyProbe([] { return false; });
        EXPECT_EQ(m_presenter->InitializeDevice(kId, frame.format), S_OK);
    }

    RegisterStockFilters();
    CurrentSettings().DSVidRen = VideoRendererKind::Vmr9Renderless;
    PublishSettings();
    const QString film =
        FfmpegFixture("presenter planar.mkv", "-f lavfi -i testsrc2=s=64x48:d=1 -c:v libx264 -pix_fmt yuv420p");
    // Renders the film in a new graph with the key held or not, and returns the subtype that
    // reached the renderer, or GUID_NULL if it is not connected. The probe has to be set first, as
    // the format is agreed while RenderFile connects the pins.
    const auto connectedSubtype = [&](bool held) {
        CVMR9AllocatorPresenter::SetControlKeyProbe([held] { return held; });
        const auto graph = MakeCom<CFGManagerPlayer>();
        EXPECT_EQ(graph->RenderFile(film), S_OK);
        GUID subtype = GUID_NULL;
        for (const ComPtr<IBaseFilter>& filter : graph->EnumFilters()) {
            // The renderer is recognised by an interface it offers, not by its name.
            if (!ComQuery<IVMRSurfaceAllocatorNotify9>(filter.Get()))
                continue;
            for (const ComPtr<IPin>& pin : filter->EnumPins())
                if (const std::optional<CMediaType> type = pin->ConnectionMediaType())
                    subtype = type->subtype;
        }
        return subtype;
    };
    const GUID free = connectedSubtype(false);
    const GUID held = connectedSubtype(true);
    // Taken away before the checks, so the key does not stay held or released for other tests.
    CVMR9AllocatorPresenter::SetControlKeyProbe({});
    EXPECT_TRUE(free == MEDIASUBTYPE_YV12 || free == MEDIASUBTYPE_I420);
    EXPECT_NE(held, GUID_NULL) << "the renderer was left unconnected";
    EXPECT_NE(held, MEDIASUBTYPE_YV12);
    EXPECT_NE(held, MEDIASUBTYPE_I420);
}

TEST_F(Presenter, RoundsOfOpenSeekAndCloseLeaveNothingBehind)
{
    RegisterStockFilters();
    // Each round requires the graph to hold a presenter, so the kind of renderer is chosen and
    // published before the first one.
    CurrentSettings().DSVidRen = VideoRendererKind::Vmr9Renderless;
    PublishSettings();
    ExpectRoundsLeaveNothingBehind(false);
}

TEST(ClipRectsToSurface, MovesEachEdgeByTheSameShare)
{
    struct Case {
        QRect source, destination, clippedSource, clippedDestination;
    };
    // In the first case the destination runs from -50 to 150 on a surface 100 wide, so a quarter
    // of it is lost on either side and the source keeps its middle half, 25 to 75. In the second,
    // half of the height is lost at the bottom, so 50 source rows become 25.
    const Case cases[] = {
        {{0, 0, 100, 100}, {-50, 0, 200, 100}, {25, 0, 50, 100}, {0, 0, 100, 100}},
        {{0, 0, 100, 50}, {0, 0, 100, 200}, {0, 0, 100, 25}, {0, 0, 100, 100}},
        {{0, 0, 10, 10}, {200, 0, 10, 10}, {}, {}},
        {{0, 0, 0, 10}, {0, 0, 10, 10}, {}, {}},
    };
    for (const Case& test : cases) {
        QRect source = test.source;
        QRect destination = test.destination;
        CDX9AllocatorPresenter::ClipRectsToSurface({100, 100}, source, destination);
        EXPECT_EQ(source, test.clippedSource);
        EXPECT_EQ(destination, test.clippedDestination);
    }
}

TEST(DX9SubPic, DirtyRectanglesGrowToBlocksAndAFailedClearKeepsThem)
{
    const auto picture = MakeCom<CDX9SubPic>(QSize(720, 480));
    picture->SetSize({720, 480}, QRect(0, 0, 720, 480));
    // The corners are inclusive. Left 130 goes down to 128 and the right end 300 up to 384,
    // multiples of 128; top 70 goes to 64 and the bottom end 100 to 128, multiples of 64.
    picture->Unlock(QRect(QPoint(130, 70), QPoint(299, 99)));
    EXPECT_EQ(picture->GetDirtyRect(), QRect(QPoint(128, 64), QPoint(383, 127)));
    // If the failed clear forgot the rectangle, the old pixels would stay in the picture with
    // nothing left to say that they need clearing.
    picture->FailNextLock();
    EXPECT_TRUE(Failed(picture->ClearDirtyRect(0)));
    EXPECT_EQ(picture->GetDirtyRect(), QRect(QPoint(128, 64), QPoint(383, 127)));
    picture->Unlock(std::nullopt);
    EXPECT_EQ(picture->ClearDirtyRect(0), S_OK);
    // S_FALSE tells that nothing was dirty any more, so the first clear did reset the rectangle.
    EXPECT_EQ(picture->ClearDirtyRect(0), S_FALSE);
}

} // namespace
