// The resampler and the transition canvas through the tool, judged by ffmpeg's scale and perspective filters, and
// the library's answers where there is nothing to scale or draw.

#include "PixProbeFiles.h"
#include "pixmap/PixRasterizer.h"
#include "pixmap/PixResampler.h"
#include "support/Fixtures.h"
#include "support/Process.h"

#include <QFile>
#include <gmock/gmock.h>

#include <array>
#include <cmath>
#include <random>

using testing::HasSubstr;

namespace {

/// A blurred test picture, smooth enough that a fraction of a pixel in the sampling costs little.
QString Picture(const char* peer, int w, int h, double sigma)
{
    return ScratchFile(QString("picture-%1-%2.%3").arg(w).arg(sigma).arg(peer),
                       AsBytes(FfmpegOutput(QString("-f lavfi -i testsrc2=size=320x180 -vf scale=%1:%2,gblur=sigma=%3 "
                                                    "-frames:v 1 -f rawvideo -pix_fmt %4")
                                                .arg(w)
                                                .arg(h)
                                                .arg(sigma)
                                                .arg(peer))));
}

/// Peak signal to noise in decibels over the samples that `counts` keeps (every one by default).
template <typename Counts>
double Decibels(const QByteArray& ours, const QByteArray& theirs, Counts counts)
{
    // The mean of the squared differences is set against 255 squared. A bound of 35 dB thus allows
    // an error of about 4.5 levels, 30 dB one of 8 and 45 dB one of 1.4. The loop ends with the
    // shorter array, so a caller that cares about the length has to compare it first.
    double squares = 0;
    qsizetype count = 0;
    for (qsizetype i = 0; i < ours.size() && i < theirs.size(); ++i) {
        if (!counts(i))
            continue;
        // Through uint8_t, because QByteArray holds char, which may be signed: 200 would otherwise
        // read as -56.
        const int difference = uint8_t(ours[i]) - uint8_t(theirs[i]);
        squares += difference * difference;
        ++count;
    }
    const double mean = squares / double(std::max<qsizetype>(count, 1));
    // Equal samples give a mean of 0, which the formula would have to divide by, so 99 is
    // returned, above the bounds used here. With no sample kept, max() makes the mean 0 / 1 and
    // the result is 99 too.
    return mean == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mean);
}

struct Format {
    const char* ours;
    const char* peer;
    int pixelBytes;
};

const Format kFormats[] = {
    {"XRGB8888", "bgr0", 4},  {"Y8", "gray", 1},        {"YUV444", "yuv444p", 1}, {"YUV422", "yuv422p", 1},
    {"YUV420", "yuv420p", 1}, {"YUV411", "yuv411p", 1}, {"YUV410", "yuv410p", 1},
};

} // namespace

TEST(PixResize, EachFilterIsWithin35DbOfFfmpegsScaleEnlargingAndReducingAtOddSizes)
{
    struct Filter {
        QStringList ours;
        const char* theirs;
    };
    // ffmpeg's bicubic takes the two parameters B and C of a family of cubics. With B = 0 the
    // curve is the one-parameter cubic, and C is the sharpness with its sign turned: -0.5 here is
    // 0.5 there.
    const Filter filters[] = {
        {{"cubic", "--sharpness=-0.5"}, "bicubic+accurate_rnd+full_chroma_int:param0=0:param1=0.5"},
        {{"cubic", "--sharpness=-0.75"}, "bicubic+accurate_rnd+full_chroma_int:param0=0:param1=0.75"},
        {{"linear"}, "bilinear+accurate_rnd+full_chroma_int"},
        {{"lanczos3"}, "lanczos+accurate_rnd+full_chroma_int"},
    };
    for (const Format& format : kFormats) {
        const QString in = Picture(format.peer, 97, 61, 3);
        // 97 x 61 is enlarged both ways, reduced both ways, and at 211 x 29 enlarged across while
        // reduced down, so that the two directions need different scales and kernel widths.
        for (const auto& [w, h] : {std::pair{151, 97}, {53, 37}, {211, 29}})
            for (const Filter& filter : filters) {
                const QByteArray judged = FfmpegOutput(
                    QString("-f rawvideo -pix_fmt %1 -s 97x61 -i %2 -vf scale=%3:%4:flags=%5 -f rawvideo -pix_fmt %1")
                        .arg(format.peer, Quoted(in))
                        .arg(w)
                        .arg(h)
                        .arg(filter.theirs));
                for (const QStringList& options : {QStringList{}, {"--plain"}}) {
                    const QString out = ScratchPath("resized");
                    OutputOf(QStringList{"pix-probe", "resize", format.ours, "97x61", in, Size(w, h), out} +
                             filter.ours + options);
                    const QByteArray ours = ReadAll(out);
                    const std::string name = std::string(format.ours) + " to " + Size(w, h).toStdString() + " " +
                                             (filter.ours + options).join(" ").toStdString();
                    // Decibels would compare only the common part, so the sizes are checked first.
                    // In the planar formats this also shows when a chroma plane of odd size is
                    // rounded to another size than ffmpeg's.
                    ASSERT_EQ(ours.size(), judged.size()) << name;
                    const int bytes = format.pixelBytes;
                    EXPECT_GE(Decibels(ours, judged, [bytes](qsizetype i) { return bytes == 1 || i % 4 != 3; }), 35)
                        << name;
                }
            }
    }
}

TEST(PixResize, PointTakesTheSourcePixelUnderEachCentre)
{
    // Source element (trunc(offset x 65536) + i x trunc(scale x 65536)) >> 16 of the nearest edge, the offset being
    // half a step: the first output's centre.
    const auto nearest = [](int from, int to) {
        // The float types and the truncation follow the rule step by step, because 1/65536 can
        // move a position into the next element. From 5 to 17 the offset is 9637 and the step
        // 19275: output 2 lies at 48187, element 0, and output 3 at 67462, element 1.
        const float scale = float(from) / float(to);
        const int64_t offset = int64_t(std::trunc(double(0.5f * scale) * 65536));
        const int64_t step = int64_t(std::trunc(double(scale) * 65536));
        std::vector<int> chosen;
        for (int i = 0; i < to; ++i)
            chosen.push_back(int(std::clamp<int64_t>((offset + i * step) >> 16, 0, from - 1)));
        return chosen;
    };
    std::mt19937 random(4);
    for (const auto& [format, bytes] : {std::pair{"XRGB8888", 4}, {"Y8", 1}})
        for (const auto& [w, h, dw, dh] : {std::array{37, 23, 61, 15}, {5, 7, 17, 2}, {64, 3, 7, 3}}) {
            QByteArray pixels(w * h * bytes, Qt::Uninitialized);
            for (char& byte : pixels)
                byte = char(random());
            const QString in = ScratchFile("point.in", AsBytes(pixels));
            const QString out = ScratchPath("point.out");
            OutputOf({"pix-probe", "resize", format, Size(w, h), in, Size(dw, dh), out, "point"});
            const QByteArray ours = ReadAll(out);
            ASSERT_EQ(ours.size(), dw * dh * bytes);
            const std::vector<int> columns = nearest(w, dw);
            const std::vector<int> rows = nearest(h, dh);
            int wrong = 0;
            // x counts bytes: x / bytes is the pixel whose column is looked up, and x % bytes the
            // byte in it. The fourth byte of a 32-bit pixel is compared too, as the point filter
            // copies pixels whole.
            for (int y = 0; y < dh; ++y)
                for (int x = 0; x < dw * bytes; ++x)
                    wrong += ours[y * dw * bytes + x] !=
                             pixels[rows[size_t(y)] * w * bytes + columns[size_t(x / bytes)] * bytes + x % bytes];
            EXPECT_EQ(wrong, 0) << format << " " << w << "x" << h << " to " << dw << "x" << dh;
        }
}

TEST(PixResize, RefusesWhatItCannotScaleAndWritesNothing)
{
    const QString in = ScratchFile("small.y8", AsBytes(QByteArray(5 * 3 * 4, char(7))));
    const QString out = ScratchPath("refused.out");
    struct Case {
        QStringList words;
        const char* reason;
    };
    const Case cases[] = {
        {{"RGB888", "5x3", in, "7x7", out, "cubic"}, "no resampling of RGB888 pictures"},
        {{"UYVY", "4x3", in, "7x7", out, "linear"}, "no resampling of UYVY pictures"},
        {{"Y8", "0x3", in, "7x7", out, "cubic"}, "not a size above 0: 0"},
        {{"Y8", "5x3", in, "7x-7", out, "cubic"}, "not a size above 0: -7"},
        {{"XRGB8888", "5x4", in, "7x7", out, "cubic"}, "holds 60 bytes, and a 5x4 XRGB8888 picture needs 80"},
        {{"Y8", "5x3", in, "7x7", out, "sinc"}, "no such filter: sinc"},
        {{"Y8", "5x3", in, "7x7", out, "cubic", "--sharpness=soft"}, "not a number: soft"},
    };
    for (const Case& bad : cases) {
        const ProcessResult result = RunProcess(QStringList{"pix-probe", "resize"} + bad.words);
        EXPECT_EQ(result.exitCode, 1) << bad.reason;
        EXPECT_THAT(result.errors.toStdString(), HasSubstr(bad.reason));
        EXPECT_FALSE(QFile::exists(out)) << bad.reason;
    }
}

TEST(PixResampler, InitRefusesUnequalFormatsEmptyRectanglesAndStepsThatFixedPointCannotHold)
{
    using enum PixFormat;
    PixResampler resampler;
    EXPECT_FALSE(resampler.InitSimple(8, 8, XRGB8888, 4, 4, Y8));
    // Two planar formats with different chroma heights are unequal too, while RGB565 and YUV420C
    // are refused even when both sides have them. The accepted YUV410 shows that the sizes are not
    // the cause.
    EXPECT_FALSE(resampler.InitSimple(8, 8, YUV420, 4, 4, YUV422));
    EXPECT_FALSE(resampler.InitSimple(8, 8, RGB565, 4, 4, RGB565));
    EXPECT_FALSE(resampler.InitSimple(8, 8, YUV420C, 4, 4, YUV420C));
    EXPECT_TRUE(resampler.InitSimple(8, 8, YUV410, 4, 4, YUV410));
    const PixRectF whole{0, 0, 8, 8};
    for (const PixRectF& empty : {PixRectF{2, 2, 2, 6}, PixRectF{0, 3, 8, 3}})
        EXPECT_FALSE(resampler.Init(empty, 8, 8, Y8, whole, 8, 8, Y8));
    EXPECT_FALSE(resampler.Init(whole, 8, 8, Y8, {0, 0, 0, 8}, 8, 8, Y8));
    // A step below 1/65536 of a source pixel per output pixel.
    EXPECT_FALSE(resampler.Init({0, 0, 8, 8}, 8, 8, Y8, {0, 0, 1e-4f, 8}, 8, 8, Y8));
    // 1e-3 over 8 pixels is a step of 8.19 / 65536, which truncates to 8. With 1e-4 it is 0.82,
    // which truncates to 0, and the outputs would not move along the source.
    EXPECT_TRUE(resampler.Init({0, 0, 8, 8}, 8, 8, Y8, {0, 0, 1e-3f, 8}, 8, 8, Y8));
    // A source rectangle whose positions lie beyond what 16.16 holds, either way.
    for (const float x0 : {40000.0f, -40000.0f, 1e9f})
        for (const bool across : {true, false})
            EXPECT_FALSE(resampler.Init(whole, 8, 8, Y8,
                                        across ? PixRectF{x0, 0, x0 + 8, 8} : PixRectF{0, x0, 8, x0 + 8}, 8, 8, Y8))
                << x0 << (across ? " across" : " down");

    // A refused resampler writes nothing.
    PixBuffer source(4, 4, Y8);
    PixBuffer destination(8, 8, Y8);
    std::fill_n(source.data, source.BufferSize(), uint8_t(200));
    std::fill_n(destination.data, destination.BufferSize(), uint8_t(9));
    // The resampler has accepted other calls before this one, so the refusal must also put their
    // setup out of use. Process then leaves the destination alone, and its bytes are still 9.
    EXPECT_FALSE(resampler.InitSimple(8, 8, Y8, 4, 4, XRGB8888));
    resampler.Process(destination, source);
    EXPECT_TRUE(std::all_of(destination.data, destination.data + destination.BufferSize(),
                            [](uint8_t byte) { return byte == 9; }));
}

TEST(PixResampler, ClipsTheDestinationRectangleAndMovesTheSourceEdgeWithIt)
{
    PixResampler resampler;
    ASSERT_TRUE(resampler.Init({-10, 0, 90, 100}, 50, 100, PixFormat::Y8, {0, 0, 200, 100}, 200, 100, PixFormat::Y8));
    EXPECT_EQ(resampler.DestinationRect().x0, 0);
    EXPECT_EQ(resampler.DestinationRect().x1, 50);
    EXPECT_EQ(resampler.DestinationRect().y1, 100);
    // The clipped part of the destination was 10 pixels of a scale of 2: the source then starts at 20.
    PixBuffer source(200, 100, PixFormat::Y8);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            source.data[y * source.pitch + x] = uint8_t(x);
    PixBuffer destination(50, 100, PixFormat::Y8);
    resampler.SetFilters(0, 0, false);
    ASSERT_TRUE(resampler.Init({-10, 0, 90, 100}, 50, 100, PixFormat::Y8, {0, 0, 200, 100}, 200, 100, PixFormat::Y8));
    resampler.Process(destination, source);
    // The centre of the first output is 20 + 0.5 x 2 = 21, and the last lies 49 pixels further, at
    // 21 + 98 = 119. A source byte holds its own column, so the value read is the position
    // sampled.
    EXPECT_EQ(destination.data[0], 21);
    EXPECT_EQ(destination.data[49], 119);
}

namespace {

struct Point {
    double x, y;
};

/// Corners in the canvas order: top left, top right, bottom left, bottom right.
using Quad = std::array<Point, 4>;

// Writes x and y of the corners in turn, with ten significant digits. The tool takes commas
// between them, while ffmpeg needs colons, which separate the options of a filter.
QString CornersOf(const Quad& quad, const char* separator)
{
    QStringList numbers;
    for (const Point& corner : quad)
        numbers << QString::number(corner.x, 'g', 10) << QString::number(corner.y, 'g', 10);
    return numbers.join(separator);
}

/// How far inside the quad a pixel's centre lies, negative outside.
double Inside(const Quad& quad, int x, int y)
{
    // The canvas order zigzags, so the last two corners are swapped to go round the quad. For an
    // edge, the cross product over the length is the signed distance of the pixel's centre from
    // the edge's line, positive inside because the quad runs clockwise on the screen. With an edge
    // from (0, 0) to (10, 0), pixel (5, 2) lies at 2.5. The least of the four distances decides,
    // which holds for convex quads.
    const Point round[] = {quad[0], quad[1], quad[3], quad[2]};
    double nearest = 1e9;
    for (int i = 0; i < 4; ++i) {
        const Point& a = round[i];
        const Point& b = round[(i + 1) % 4];
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        nearest = std::min(nearest, ((b.x - a.x) * (y + 0.5 - a.y) - (b.y - a.y) * (x + 0.5 - a.x)) / length);
    }
    return nearest;
}

QByteArray Warped(const QString& in, int w, int h, int mode, const Quad& quad, const QStringList& options = {})
{
    const QString out = ScratchPath("warped");
    OutputOf(QStringList{"pix-probe", "warp", Size(w, h), in, out, QString::number(mode), CornersOf(quad, ",")} +
             options);
    return ReadAll(out);
}

// `before` is empty or a chain of filters that ends in a comma, and runs ahead of the perspective.
// With sense=destination the corners say where the corners of the picture go, which is how the
// quads are meant. One arg call fills the five markers at once, so text that was put in is not
// searched for markers again.
QByteArray Perspective(const QString& in, int w, int h, const QString& before, const Quad& quad, bool cubic)
{
    return FfmpegOutput(QString("-f rawvideo -pix_fmt bgr0 -s %1 -i %2 -vf %3perspective=%4:interpolation=%5:"
                                "sense=destination -f rawvideo -pix_fmt bgr0")
                            .arg(Size(w, h), Quoted(in), before, CornersOf(quad, ":"), cubic ? "cubic" : "linear"));
}

} // namespace

TEST(PixWarp, InsideTheQuadFollowsFfmpegsPerspectiveAndOutsideItTheBackgroundStays)
{
    constexpr int kWidth = 161;
    constexpr int kHeight = 101;
    const QString in = Picture("bgr0", kWidth, kHeight, 4);
    const Quad quads[] = {
        {{{10, 8}, {150, 20}, {4, 90}, {140, 96}}},          // turned
        {{{40, 10}, {120, 10}, {0, 100}, {160, 100}}},       // a card turning away at the top
        {{{-40, -30}, {200, -10}, {-20, 130}, {190, 120}}},  // enlarged, partly off the frame
        {{{30.5, 60}, {250, 20}, {20.25, 140}, {260, 160}}}, // mostly off the frame
    };
    for (const Quad& quad : quads)
        for (int mode = 0; mode <= 3; ++mode) {
            // Only mode 3 is held against the cubic interpolation. Modes 0 to 2 go against the
            // linear one, and mode 0 has a lower bound for it, 30 instead of 35.
            const QByteArray judged = Perspective(in, kWidth, kHeight, "", quad, mode == 3);
            for (const QStringList& options : {QStringList{}, {"--plain"}}) {
                const QByteArray ours = Warped(in, kWidth, kHeight, mode, quad, options);
                const std::string name = CornersOf(quad, ",").toStdString() + " mode " + std::to_string(mode) + " " +
                                         options.join("").toStdString();
                ASSERT_EQ(ours.size(), kWidth * kHeight * 4) << name;
                // Turns a byte index into its pixel and asks how deep that lies. Pixels within 1.5
                // of an edge are left out of both checks, because the two programs need not agree
                // on which edge pixels are covered.
                const auto within = [&](qsizetype i, double margin) {
                    const int pixel = int(i / 4);
                    return Inside(quad, pixel % kWidth, pixel / kWidth) >= margin;
                };
                EXPECT_GE(Decibels(ours, judged, [&](qsizetype i) { return i % 4 != 3 && within(i, 1.5); }),
                          mode == 0 ? 30 : 35)
                    << name;
                int touched = 0;
                for (qsizetype i = 0; i < ours.size(); ++i)
                    touched += !within(i, -1.5) && ours[i] != 0;
                EXPECT_EQ(touched, 0) << name;
            }
        }
}

TEST(PixWarp, ReducedQuadsSampleTheMipLevelAsFfmpegScalesIt)
{
    // At a reduction of 2 sqrt 2 and a bias of -1/2 the level of detail is exactly 1: the level of half the size.
    constexpr int kWidth = 160;
    constexpr int kHeight = 100;
    const QString in = Picture("bgr0", kWidth, kHeight, 4);
    const double reduction = 2 * std::sqrt(2.0);
    const double w = kWidth / reduction;
    const double h = kHeight / reduction;
    const Quad quad = {{{30, 20}, {30 + w, 20}, {30, 20 + h}, {30 + w, 20 + h}}};
    // The level of 80 x 50 in the corner of a frame that maps onto twice the quad.
    const Quad frame = {{{30, 20}, {30 + 2 * w, 20}, {30, 20 + 2 * h}, {30 + 2 * w, 20 + 2 * h}}};
    for (int mode : {2, 3}) {
        // The reference draws 80 pixels onto about 56.6, a reduction by sqrt 2. The level is
        // padded to 160 x 100 because the perspective filter maps the whole frame it is given.
        const QByteArray judged =
            Perspective(in, kWidth, kHeight, "scale=80:50:flags=bilinear,pad=160:100:0:0,", frame, mode == 3);
        const QByteArray ours = Warped(in, kWidth, kHeight, mode, quad);
        EXPECT_GE(Decibels(ours, judged,
                           [&](qsizetype i) {
                               const int pixel = int(i / 4);
                               return i % 4 != 3 && Inside(quad, pixel % kWidth, pixel / kWidth) >= 1.5;
                           }),
                  35)
            << "mode " << mode;
    }
}

namespace {

/// Where the projective map of the unit square onto the quad takes (s, t).
Point Projected(const Quad& quad, double s, double t)
{
    // Round the square: (0, 0), (1, 0), (1, 1), (0, 1).
    const Point p[] = {quad[0], quad[1], quad[3], quad[2]};
    // sx and sy are the amount by which the quad misses being a parallelogram. When both are 0, so
    // are g and h, w stays 1 and the map is affine.
    const double sx = p[0].x - p[1].x + p[2].x - p[3].x, sy = p[0].y - p[1].y + p[2].y - p[3].y;
    const double dx1 = p[1].x - p[2].x, dx2 = p[3].x - p[2].x, dy1 = p[1].y - p[2].y, dy2 = p[3].y - p[2].y;
    const double det = dx1 * dy2 - dx2 * dy1;
    const double g = (sx * dy2 - dx2 * sy) / det, h = (dx1 * sy - sx * dy1) / det;
    const double a = p[1].x - p[0].x + g * p[1].x, b = p[3].x - p[0].x + h * p[3].x;
    const double d = p[1].y - p[0].y + g * p[1].y, e = p[3].y - p[0].y + h * p[3].y;
    // The divisor gives the perspective. At (0, 0) it is 1 and the result is p[0]; at (1, 0) it is
    // 1 + g, the numerator is p[1].x (1 + g), and the result is p[1]. With s and t beyond 1 the
    // same map goes on past the quad, as the test below needs.
    const double w = g * s + h * t + 1;
    return {(a * s + b * t + p[0].x) / w, (d * s + e * t + p[0].y) / w};
}

} // namespace

TEST(PixWarp, TurnedAndPerspectiveReducedQuadsSampleTheMipLevelAsFfmpegScalesIt)
{
    // Reductions near 2 sqrt 2 both ways, so that the level of detail stays near 1: the 80 x 50 level, which ffmpeg
    // scales and pads into the corner of a frame that the quad's own projective map carries on to twice the picture.
    // ffmpeg's perspective maps pixel indices where ours maps pixel centres, which a turn makes a shift of up to half
    // a pixel; the frame's corners take that out: level pixel i lies at picture position 2 (i + 1/2), and index j of
    // the destination at j + 1/2.
    constexpr int kWidth = 160;
    constexpr int kHeight = 100;
    // Sharp enough that the level of a quarter of the size, one too far, falls below the bound.
    const QString in = Picture("bgr0", kWidth, kHeight, 2);
    const double w = kWidth / (2 * std::sqrt(2.0)), h = kHeight / (2 * std::sqrt(2.0));
    const double turn = 25 * std::acos(-1.0) / 180;
    // The sides of the upright rectangle turned by 25 degrees, about (51.3, 23.9) and (-14.9,
    // 32.0). They keep their lengths and the right angle, so the reduction stays 2 sqrt 2 both
    // ways.
    const Point across{w * std::cos(turn), w * std::sin(turn)}, down{-h * std::sin(turn), h * std::cos(turn)};
    const Point at{40, 15};
    const Quad turned = {{at,
                          {at.x + across.x, at.y + across.y},
                          {at.x + down.x, at.y + down.y},
                          {at.x + across.x + down.x, at.y + across.y + down.y}}};
    const Quad perspective = {{{42, 16}, {42 + 0.95 * w, 18}, {39, 16 + h}, {41 + 1.05 * w, 18 + h}}};
    for (const Quad& quad : {turned, perspective}) {
        Quad frame;
        const Point corners[] = {{0, 0}, {kWidth, 0}, {0, kHeight}, {kWidth, kHeight}};
        for (int k = 0; k < 4; ++k) {
            // For x = 0, s is 2 x 0.5 / 160 = 0.00625, and for x = 160 it is 2.00625: the frame
            // spans twice the quad, moved by half a level pixel. The 0.5 taken off afterwards
            // turns the position into an index of the destination.
            const Point p = Projected(quad, 2 * (corners[k].x + 0.5) / kWidth, 2 * (corners[k].y + 0.5) / kHeight);
            frame[size_t(k)] = {p.x - 0.5, p.y - 0.5};
        }
        for (int mode : {2, 3}) {
            const QByteArray judged =
                Perspective(in, kWidth, kHeight, "scale=80:50:flags=bilinear,pad=160:100:0:0,", frame, mode == 3);
            const QByteArray ours = Warped(in, kWidth, kHeight, mode, quad);
            const double db = Decibels(ours, judged, [&](qsizetype i) {
                const int pixel = int(i / 4);
                return i % 4 != 3 && Inside(quad, pixel % kWidth, pixel / kWidth) >= 1.5;
            });
            EXPECT_GE(db, 35) << CornersOf(quad, ",").toStdString() << " mode " << mode;
        }
    }
}

TEST(PixWarp, AQuadThatFacesAwayDrawsNothing)
{
    const QString in = Picture("bgr0", 33, 21, 2);
    // Swapping left and right, or top and bottom, reverses the way round the corners, so both
    // triangles face away. Swapping both at once would be a half turn, which keeps the front.
    const Quad mirrored = {{{30, 2}, {3, 2}, {30, 19}, {3, 19}}};
    const Quad flipped = {{{3, 19}, {30, 19}, {3, 2}, {30, 2}}};
    for (const Quad& quad : {mirrored, flipped})
        for (int mode = 0; mode <= 3; ++mode)
            EXPECT_TRUE(Warped(in, 33, 21, mode, quad) == QByteArray(33 * 21 * 4, 0)) << mode;
}

TEST(PixWarp, RefusesModesItHasNoSamplingFor)
{
    const QString in = Picture("bgr0", 33, 21, 2);
    for (const char* mode : {"4", "-1"}) {
        const ProcessResult result =
            RunProcess({"pix-probe", "warp", "33x21", in, ScratchPath("w"), mode, "0,0,33,0,0,21,33,21"});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_THAT(result.errors.toStdString(), HasSubstr("no such filter mode"));
    }
    // The library has to refuse by itself as well, apart from the tool: mode 4, no levels, and a
    // target of another format. The last check shows that the refused calls left the bytes of
    // `target` at 3.
    PixBuffer level(4, 4, PixFormat::XRGB8888);
    PixBuffer target(8, 8, PixFormat::XRGB8888);
    std::fill_n(target.data, target.BufferSize(), uint8_t(3));
    const PixImage* levels[] = {&level};
    const PixTexturedPoint corners[] = {{-1, -1, 0, 0, 0}, {1, -1, 0, 2, 0}, {1, 1, 0, 2, 2}};
    const int32_t triangle[] = {0, 1, 2};
    EXPECT_FALSE(PixDrawTriangles(target, levels, 1, corners, 3, triangle, 3, 4, 0, nullptr));
    EXPECT_FALSE(PixDrawTriangles(target, levels, 0, corners, 3, triangle, 3, 1, 0, nullptr));
    PixBuffer wrong(8, 8, PixFormat::RGB888);
    EXPECT_FALSE(PixDrawTriangles(wrong, levels, 1, corners, 3, triangle, 3, 1, 0, nullptr));
    EXPECT_TRUE(std::all_of(target.data, target.data + target.BufferSize(), [](uint8_t b) { return b == 3; }));
}

TEST(PixResize, RowsAndColumnsNear32768FollowFfmpegAndLongerOnesAreRefused)
{
    // 16.16 positions of 32-bit filters hold a little under 32768 source elements with the kernel and a step beside.
    QByteArray wave(33000, Qt::Uninitialized);
    for (qsizetype i = 0; i < wave.size(); ++i)
        wave[i] = char(128 + int(100 * std::sin(double(i) / 37)));
    for (const bool across : {true, false}) {
        const auto size = [across](int n) { return across ? Size(n, 1) : Size(1, n); };
        // 32700 elements leave 68 below 32768 for the kernel and the step.
        const QString in = ScratchFile("long.y8", AsBytes(wave.first(32700)));
        const QByteArray judged =
            FfmpegOutput(QString("-f rawvideo -pix_fmt gray -s %1 -i %2 -vf scale=%3:flags=bicubic+accurate_rnd:"
                                 "param0=0:param1=0.5 -f rawvideo -pix_fmt gray")
                             .arg(size(32700), Quoted(in), QString(size(32699)).replace('x', ':')));
        for (const QStringList& options : {QStringList{}, {"--plain"}}) {
            const QString out = ScratchPath("long.out");
            OutputOf(QStringList{"pix-probe", "resize", "Y8", size(32700), in, size(32699), out, "cubic"} + options);
            // A position error that grows along the row would show here: 1/65536 too much in each
            // of the 32699 steps adds up to half an element at the end.
            EXPECT_GE(Decibels(ReadAll(out), judged, [](qsizetype) { return true; }), 45) << size(32700).toStdString();
        }
        const QString longer = ScratchFile("longer.y8", AsBytes(wave));
        const QString out = ScratchPath("longer.out");
        // 33000 is past what a signed 16.16 position can hold, so the point filter, which has no
        // wide kernel, is refused as well.
        for (const char* filter : {"cubic", "point", "lanczos3"}) {
            const ProcessResult result =
                RunProcess({"pix-probe", "resize", "Y8", size(33000), longer, size(32999), out, filter, "--plain"});
            EXPECT_EQ(result.exitCode, 1) << filter;
            EXPECT_FALSE(QFile::exists(out)) << filter;
        }
    }
}
