#include "content/swf/FlashPlayer.h"
#include "content/swf/SwfMovie.h"
#include "support/ClaimingPicture.h"
#include "support/ColourBox.h"
#include "support/Fixtures.h"
#include "support/SwfListing.h"

#include <gtest/gtest.h>

namespace {

using namespace SwfScene;

void ExpectBox(const QImage& image, QRgb colour, QRect expected, const char* what)
{
    const QRect found = ColourBox(image, colour);
    SCOPED_TRACE(what);
    EXPECT_NEAR(found.left(), expected.left(), 1);
    EXPECT_NEAR(found.top(), expected.top(), 1);
    EXPECT_NEAR(found.right(), expected.right(), 1);
    EXPECT_NEAR(found.bottom(), expected.bottom(), 1);
}

QRect MorphAt(int frame)
{
    return SceneShapes(frame)[4].second;
}

/// Each shape where the listing puts it, in the frames the player draws one after another.
void ExpectScene(FlashPlayer& player, QPoint offset)
{
    for (int frame = 0; frame < kSpriteFrames + 2; ++frame) {
        SCOPED_TRACE(frame);
        const QImage picture = player.Picture();
        for (const auto& [colour, box] : SceneShapes(frame % kSpriteFrames)) {
            const QByteArray name = QColor(colour).name().toLatin1();
            ExpectBox(picture, colour, box.translated(offset), name.constData());
        }
        EXPECT_TRUE(ColourBox(picture, kMaskColour).isEmpty()) << "the mask is not drawn";
        player.DrawNextFrame();
    }
}

TEST(SwfPlayer, DrawsEachShapeWhereTheListingPutsItFrameByFrame)
{
    for (const bool packed : {false, true}) {
        SCOPED_TRACE(packed ? "packed" : "plain");
        FlashPlayer player(kStage);
        ASSERT_TRUE(player.LoadMovieData(SceneMovie(packed, false)));
        EXPECT_EQ(player.ReadyState(), FlashReadyState::Complete);
        EXPECT_EQ(player.TotalFrames(), kSpriteFrames);
        EXPECT_DOUBLE_EQ(player.FrameRate(), 20);
        ExpectScene(player, {});
    }
}

TEST(SwfPlayer, ASpriteGoesOnThroughItsOwnFramesWhileTheMainTimelineLoops)
{
    // One main frame, as many overlay movies have, and one shorter than the sprite's own timeline.
    for (const int mainFrames : {1, 3}) {
        SCOPED_TRACE(mainFrames);
        FlashPlayer player(kStage);
        ASSERT_TRUE(player.LoadMovieData(SpriteMovie(mainFrames)));
        for (int frame = 0; frame < kSpriteFrames + 5; ++frame) {
            SCOPED_TRACE(frame);
            const QPoint at(frame % kSpriteFrames * kSpriteStep, 0);
            ExpectBox(player.Picture(), 0x00ffff, kSpriteBox.translated(at), "sprite");
            player.DrawNextFrame();
        }
    }
}

TEST(SwfPlayer, AClippedBitmapGoesOnWithItsEdgePixelsWhereTheShapeOutgrowsIt)
{
    FlashPlayer player(kStage);
    ASSERT_TRUE(player.LoadMovieData(ClippedBitmapMovie()));
    const QImage picture = player.Picture();
    const QPoint origin = kClippedBox.topLeft();
    // The two texels themselves, then the blue right-hand column drawn out: a repeating fill would be red again at
    // 40 to 60 and 80 to 100 pixels in.
    for (const auto& [x, y, colour] : {std::tuple(10, 10, 0xff0000),
                                       {30, 10, 0x0000ff},
                                       {50, 10, 0x0000ff},
                                       {90, 10, 0x0000ff},
                                       {150, 30, 0x0000ff},
                                       {10, 30, 0xff0000}}) {
        SCOPED_TRACE(testing::Message() << x << "," << y);
        EXPECT_EQ(picture.pixel(origin + QPoint(x, y)) & 0xffffff, QRgb(colour));
    }
}

TEST(SwfPlayer, CentresTheStageInAWiderPictureAndLeavesTheRestClearWhenTransparent)
{
    FlashPlayer player(QSize(600, 300));
    player.SetTransparent(true);
    ASSERT_TRUE(player.LoadMovieData(SceneMovie(true, false)));
    EXPECT_EQ(qAlpha(player.Picture().pixel(50, 150)), 0);
    EXPECT_EQ(qAlpha(player.Picture().pixel(150, 5)), 0) << "the movie's background is not drawn";
    ExpectScene(player, {100, 0});
}

TEST(SwfPlayer, PlaysAMovieWithScriptsAsItsTimelineSays)
{
    const QByteArray file = SceneMovie(false, true);
    const std::unique_ptr<SwfMovie> movie =
        ParseSwf({reinterpret_cast<const uint8_t*>(file.data()), size_t(file.size())});
    ASSERT_TRUE(movie);
    EXPECT_TRUE(movie->hasActions);
    FlashPlayer player(kStage);
    ASSERT_TRUE(player.LoadMovieData(file));
    ExpectScene(player, {});
}

/// Whether each channel of the pixel lies within `tolerance` of the colour's.
testing::AssertionResult Near(const QImage& image, QPoint at, QRgb colour, int tolerance)
{
    const QRgb pixel = image.pixel(at);
    if (std::abs(qRed(pixel) - qRed(colour)) <= tolerance && std::abs(qGreen(pixel) - qGreen(colour)) <= tolerance &&
        std::abs(qBlue(pixel) - qBlue(colour)) <= tolerance)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "at " << at.x() << "," << at.y() << ": " << std::hex << (pixel & 0xffffff)
                                       << ", not " << colour;
}

constexpr QRgb kBackground = 0x202020;

/// The colour over the background at `alpha` from 0 to 1.
QRgb Over(QRgb colour, double alpha)
{
    const auto channel = [&](int value) { return int(std::lround(value * alpha + qRed(kBackground) * (1 - alpha))); };
    return qRgb(channel(qRed(colour)), channel(qGreen(colour)), channel(qBlue(colour)));
}

/// The styled movie, its JPEG pictures written by ffmpeg: blue, with red in the left columns and dark blue in the
/// right ones.
QByteArray StyledMovieWithJpegs()
{
    const QString jpeg =
        FfmpegFixture("three-colours.jpg", QString("-f lavfi -i color=c=blue:s=40x40,drawbox=x=0:y=0:w=%1:h=40:color="
                                                   "red:t=fill,drawbox=x=%2:y=0:w=%3:h=40:color=0x000080:t=fill "
                                                   "-frames:v 1 -q:v 2")
                                               .arg(kJpegRedColumns)
                                               .arg(kJpegDarkColumn)
                                               .arg(40 - kJpegDarkColumn));
    return StyledMovie(FileContents(jpeg));
}

TEST(SwfPlayer, DrawsLinesCentredOnTheEdgesWithTheirJoinsInBothStyleRecords)
{
    FlashPlayer player(kStage);
    ASSERT_TRUE(player.LoadMovieData(StyledMovieWithJpegs()));
    const QImage picture = player.Picture();
    const int half = kLineWidth / 2;
    // A line alone: half of it outside the edges, half inside, and nothing filled; its round joins leave the
    // corners' outer tips clear.
    ExpectBox(picture, 0xff00ff, kOutlinedBox.adjusted(-half, -half, half, half), "line");
    EXPECT_TRUE(Near(picture, kOutlinedBox.center(), kBackground, 2));
    EXPECT_TRUE(Near(picture, kOutlinedBox.topLeft() + QPoint(-half, -half), kBackground, 8));
    EXPECT_TRUE(Near(picture, QPoint(kOutlinedBox.center().x(), kOutlinedBox.top()), 0xff00ff, 2));
    // The newest shape record: its fill inside, its line over the fill's rim, the mitred joins square.
    const QImage lines = picture.copy(0, 0, kStage.width(), kLinearBox.top()); // above the gradients' white
    ExpectBox(lines, 0xffffff, kStrokedBox.adjusted(-half, -half, half, half), "mitred line");
    ExpectBox(lines, 0x00ff00, kStrokedBox.adjusted(half, half, -half, -half), "fill inside the line");
    EXPECT_TRUE(Near(picture, kStrokedBox.topLeft() + QPoint(-half, -half), 0xffffff, 8));
}

TEST(SwfPlayer, SpreadsGradientsOverTheSquareThatTheirMatrixPlaces)
{
    FlashPlayer player(kStage);
    ASSERT_TRUE(player.LoadMovieData(StyledMovieWithJpegs()));
    const QImage picture = player.Picture();
    // Linear, red to blue from the box's left edge to its right, the same down each column.
    for (const int x : {0, 40, 80, 120, 159}) {
        const double t = (x + 0.5) / kLinearBox.width();
        const QRgb expected = qRgb(int(std::lround(255 * (1 - t))), 0, int(std::lround(255 * t)));
        for (const int y : {2, 30, 57})
            EXPECT_TRUE(Near(picture, kLinearBox.topLeft() + QPoint(x, y), expected, 4));
    }
    // Radial, white in the middle to black on the circle that touches the box's sides, and black beyond.
    const QPoint middle = kRadialBox.topLeft() + QPoint(kRadialBox.width() / 2, kRadialBox.height() / 2);
    const double radius = kRadialBox.width() / 2.0;
    for (const auto& [offset, level] : {std::pair(QPoint(0, 0), 1.0),
                                        {QPoint(15, 0), 0.5},
                                        {QPoint(0, -15), 0.5},
                                        {QPoint(-29, 0), 1 / radius},
                                        {QPoint(-29, -29), 0.0},
                                        {QPoint(28, 28), 0.0}}) {
        const int grey = int(std::lround(255 * level));
        EXPECT_TRUE(Near(picture, middle + offset, qRgb(grey, grey, grey), 10));
    }
    // Focal: white at the focal point, still black on the same circle; so lighter right of the middle than left.
    const QPoint focalMiddle = kFocalBox.topLeft() + QPoint(kFocalBox.width() / 2, kFocalBox.height() / 2);
    const int focalX = int(std::lround(kFocalPoint * radius));
    EXPECT_TRUE(Near(picture, focalMiddle + QPoint(focalX, 0), 0xffffff, 16));
    EXPECT_TRUE(Near(picture, focalMiddle + QPoint(28, 28), 0x000000, 10));
    EXPECT_GT(qGreen(picture.pixel(focalMiddle + QPoint(10, 0))),
              qGreen(picture.pixel(focalMiddle - QPoint(10, 0))) + 40);
}

TEST(SwfPlayer, BlendsAMorphsFocalGradientItsFocalPointAndColoursFromStartToEnd)
{
    FlashPlayer player(kStage);
    ASSERT_TRUE(player.LoadMovieData(StyledMovieWithJpegs()));
    const QImage picture = player.Picture();
    const double radius = kMorphFocalBoxes[0].width() / 2.0;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const double t = kMorphFocalRatios[i] / 65535.0;
        const QPoint middle = kMorphFocalBoxes[i].topLeft() + QPoint(int(radius), int(radius));
        const double focal = kMorphFocalStart + (kMorphFocalEnd - kMorphFocalStart) * t;
        // White at the start's focal point, yellow at the end's.
        const QRgb focalColour = qRgb(255, 255, int(std::lround(255 * (1 - t))));
        EXPECT_TRUE(Near(picture, middle + QPoint(int(std::lround(focal * radius)), 0), focalColour, 24));
        EXPECT_TRUE(Near(picture, middle + QPoint(18, 18), 0x000000, 10));
        // Lighter on the focal point's side; even in the middle. The two pixels' centres lie 8.5 pixels either side.
        const int right = qGreen(picture.pixel(middle + QPoint(8, 0)));
        const int left = qGreen(picture.pixel(middle - QPoint(9, 0)));
        if (std::abs(focal) < 0.01)
            EXPECT_NEAR(right, left, 12);
        else
            EXPECT_GT((right - left) * (focal > 0 ? 1 : -1), 30);
    }
}

TEST(SwfPlayer, DrawsJpegPicturesOfEachTagWithSharedOrOwnTablesAndAnAlphaPlane)
{
    FlashPlayer player(kStage);
    ASSERT_TRUE(player.LoadMovieData(StyledMovieWithJpegs()));
    const QImage picture = player.Picture();
    // Red in the left columns, blue and then dark blue; the alpha plane's clear columns show the background, and
    // its colours, premultiplied, make the dark blue at half alpha full blue over it.
    const QRgb dark = Over(0x0000ff, kJpegDarkAlpha / 255.0);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const QRect box = kJpegBoxes[i];
        for (const int y : {4, 20, 35}) {
            EXPECT_TRUE(Near(picture, box.topLeft() + QPoint(4, y), i == 2 ? kBackground : 0xff0000, 24));
            EXPECT_TRUE(Near(picture, box.topLeft() + QPoint(kJpegRedColumns + 6, y), 0x0000ff, 24));
            EXPECT_TRUE(Near(picture, box.topLeft() + QPoint(kJpegDarkColumn + 4, y), i == 2 ? dark : 0x000080, 16));
        }
        EXPECT_TRUE(Near(picture, box.topLeft() + QPoint(-2, 20), kBackground, 2)) << "nothing outside the box";
        EXPECT_TRUE(Near(picture, box.bottomRight() + QPoint(2, 0), kBackground, 2));
    }
}

TEST(SwfPlayer, AppliesColourTransformsPlacesByTheThirdTagAndRemoves)
{
    FlashPlayer player(kStage);
    ASSERT_TRUE(player.LoadMovieData(TransformMovie()));
    const auto expectFrame = [&](bool addedShown) {
        const QImage picture = player.Picture();
        // Only multiply terms and only add terms: a reader that took the flags in the other order reads the one as
        // the other.
        EXPECT_TRUE(Near(picture, kMultipliedBox.center(), Over(qRgb(255, 128, 64), 0.5), 4));
        EXPECT_TRUE(Near(picture, kAddedBox.center(), addedShown ? qRgb(127, 255, 255) : kBackground, 2));
        ExpectBox(picture, 0xffffff, kThirdBox, "third placement");
        // Premultiplied: the green texel is full green at half alpha, not half green at half alpha.
        EXPECT_TRUE(Near(picture, kPremultipliedBox.topLeft() + QPoint(10, 10), 0xff0000, 2));
        EXPECT_TRUE(Near(picture, kPremultipliedBox.topLeft() + QPoint(30, 10), Over(0x00ff00, 128 / 255.0), 4));
        // Colour-mapped, each row of indices padded to 4 bytes, the palette of 3 or 4 bytes a colour; the second's
        // blue, premultiplied, is full blue at half alpha.
        for (const bool alpha : {false, true}) {
            const QRect box = kMappedBoxes[alpha ? 1 : 0];
            const QRgb colours[3] = {0xff0000, 0x00ff00, alpha ? Over(0x0000ff, 128 / 255.0) : 0x0000ff};
            for (int x = 0; x < 3; ++x) {
                EXPECT_TRUE(Near(picture, box.topLeft() + QPoint(10 + 20 * x, 10), colours[x], 2));
                EXPECT_TRUE(Near(picture, box.topLeft() + QPoint(10 + 20 * x, 30), colours[2 - x], 2));
            }
        }
    };
    {
        SCOPED_TRACE("first frame");
        expectFrame(true);
    }
    player.DrawNextFrame();
    SCOPED_TRACE("second frame");
    expectFrame(false);
}

TEST(SwfPlayer, DrawsStaticTextInTheGlyphsOfItsFont)
{
    FlashPlayer player(kStage);
    ASSERT_TRUE(player.LoadMovieData(TextMovie()));
    const QImage picture = player.Picture();
    ExpectBox(picture.copy(0, 0, 150, 300), 0x00ff00, QRect(100, 110, 40, 40), "first glyph");
    ExpectBox(picture.copy(150, 0, 250, 300), 0x00ff00, QRect(10, 110, 40, 40), "second glyph");
}

TEST(SwfPlayer, GoesToAFrameAndBackAgain)
{
    FlashPlayer player(kStage);
    ASSERT_TRUE(player.LoadMovieData(SceneMovie(false, false)));
    player.GotoFrame(20);
    ExpectBox(player.Picture(), 0x00ffff, kSpriteBox.translated(20 * kSpriteStep, 0), "after a jump");
    player.GotoFrame(3);
    ExpectBox(player.Picture(), 0x00ffff, kSpriteBox.translated(3 * kSpriteStep, 0), "back");
    ExpectBox(player.Picture(), 0x0000ff, MorphAt(3), "back");
}

TEST(SwfPlayer, RefusesWhatIsNoMovieAndPlaysWhatACutFileHolds)
{
    FlashPlayer player(kStage);
    for (const QByteArray& bad : {QByteArray(), QByteArray("FWS"), QByteArray("GIF89a\x10\x00\x10\x00", 10),
                                  QByteArray("CWS\x08\x40\x00\x00\x00garbage", 15)})
        EXPECT_FALSE(player.LoadMovieData(bad)) << bad.toHex().toStdString();
    EXPECT_EQ(player.ReadyState(), FlashReadyState::Empty);

    // Every cut of a real movie either fails or gives a picture; none reads past what it has.
    const QByteArray whole = SceneMovie(false, true);
    int played = 0;
    for (qsizetype length = 0; length < whole.size(); ++length) {
        FlashPlayer cut(QSize(40, 30));
        if (cut.LoadMovieData(whole.left(length))) {
            ++played;
            cut.DrawNextFrame();
        }
    }
    EXPECT_GT(played, 0);
}

TEST(SwfPlayer, ReservesNothingForABitmapWhoseChunkClaimsMoreThanItHolds)
{
    // DefineBitsJPEG2 may hold a PNG, which its own chunks say the length of.
    constexpr int kDefineBitsJpeg2 = 21;
    constexpr int kShowFrame = 1;
    const auto movieOf = [](const QString& picture) {
        Bytes bitmap{1, 0};
        Append(bitmap, FileContents(picture));
        Bytes tags = SwfTag(kDefineBitsJpeg2, bitmap);
        Append(tags, SwfTag(kShowFrame, {}));
        Append(tags, SwfTag(0, {}));
        return SwfFile(false, 6, QSize(40, 30), 12, 1, tags);
    };
    FlashPlayer honest(QSize(40, 30));
    EXPECT_TRUE(honest.LoadMovieData(movieOf(PngWithTextChunk("honest bitmap.png", TextChunkLength()))));
    const int64_t before = VirtualMemoryKiB();
    const int64_t peakBefore = PeakVirtualMemoryKiB();
    FlashPlayer claiming(QSize(40, 30));
    EXPECT_TRUE(claiming.LoadMovieData(movieOf(PngWithTextChunk("claiming bitmap.png", 1u << 30))));
    claiming.DrawNextFrame();
    EXPECT_LE(PeakVirtualMemoryKiB(), std::max(peakBefore, before + (256 << 10))) << "KiB reserved at once";
}

} // namespace

#include "content/swf/OffscreenFlash.h"
#include "support/Fixtures.h"

namespace {

TEST(OffscreenFlash, DrawsTheMiddleFrameIntoAPackedBottomUpBitmap)
{
    const QByteArray movie = SceneMovie(true, false);
    const QString path =
        ScratchFile("thumbnail.swf", {reinterpret_cast<const uint8_t*>(movie.data()), size_t(movie.size())});
    const Bytes block = COffscreenFlash(24).Open(path, 72, 59);
    ASSERT_EQ(block.size(), 40u + 12'744u);
    BITMAPINFOHEADER header;
    std::memcpy(&header, block.data(), sizeof header);
    EXPECT_EQ(header.biSize, 40u);
    EXPECT_EQ(header.biWidth, 72);
    EXPECT_EQ(header.biHeight, 59);
    EXPECT_EQ(header.biBitCount, 24);
    EXPECT_EQ(header.biSizeImage, 12'744u);

    // The middle of 40 frames is frame 20.
    const QImage middle = COffscreenFlash::MiddleFrame(path, {400, 300});
    ExpectBox(middle, 0x00ffff, kSpriteBox.translated(20 * kSpriteStep, 0), "middle frame");
    EXPECT_TRUE(COffscreenFlash(24).Open(ScratchFile("not-a-movie.swf", {}), 72, 59).empty());
}

} // namespace

namespace {

TEST(SwfPlayer, PlaysAMovieOfJpegFramesAsFfmpegDecodesIt)
{
    const QSize size(320, 240);
    constexpr int kFrames = 10;
    // Full chroma, since the two decoders upsample halved chroma each in their own way.
    const QString movie = FfmpegFixture("jpeg-frames.swf", "-f lavfi -i testsrc2=size=320x240:rate=10 -frames:v 10 "
                                                           "-c:v mjpeg -pix_fmt yuvj444p -q:v 3 -f swf");
    const QByteArray reference =
        FfmpegOutput(QString("-i %1 -frames:v 10 -pix_fmt bgra -f rawvideo").arg(Quoted(movie)));
    const qsizetype frameBytes = size.width() * size.height() * 4;
    ASSERT_EQ(reference.size(), frameBytes * kFrames);

    FlashPlayer player(size);
    ASSERT_TRUE(player.LoadMovie(movie));
    EXPECT_EQ(player.TotalFrames(), kFrames);
    for (int frame = 0; frame < kFrames; ++frame) {
        const QImage picture = player.Picture().convertToFormat(QImage::Format_ARGB32);
        const auto meanDifference = [&](int other) {
            const auto* expected = reinterpret_cast<const uint8_t*>(reference.constData() + other * frameBytes);
            double sum = 0;
            for (int y = 0; y < size.height(); ++y) {
                const uint8_t* row = picture.constScanLine(y);
                for (int x = 0; x < size.width() * 4; ++x)
                    if (x % 4 != 3)
                        sum += std::abs(row[x] - expected[y * size.width() * 4 + x]);
            }
            return sum / (size.width() * size.height() * 3);
        };
        SCOPED_TRACE(frame);
        const double own = meanDifference(frame);
        EXPECT_LT(own, 0.5);
        // The frames differ from one another by far more than the two decoders do.
        EXPECT_GT(meanDifference((frame + 1) % kFrames), 4 * own);
        player.DrawNextFrame();
    }
}

} // namespace
