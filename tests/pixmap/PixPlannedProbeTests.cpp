// The tool's conversions of NV12, v210, half-float, UYVY-709 and XVYU pictures, judged by ffmpeg where it repacks
// exactly or converts colours, and by the formats' own descriptions where it has no such layout.

#include "PixProbeFiles.h"
#include "pixmap/PixHalf.h"
#include "support/Fixtures.h"
#include "support/Process.h"

#include <QFile>
#include <gmock/gmock.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string_view>
#include <vector>

namespace {

QByteArray Convert(const QString& name, const char* from, const char* to, int w, int h, const QByteArray& in,
                   const QStringList& options = {"--plain"})
{
    const QString input = ScratchFile(name + ".in", AsBytes(in));
    const QString output = ScratchPath(name + ".out");
    QFile::remove(output);
    OutputOf(QStringList{"pix-probe", "convert", from, to, Size(w, h), input, output} + options);
    return ReadAll(output);
}

const QList<QStringList> kLayouts = {{"--plain"}, {}, {"--plain", "--bottom-up"}, {"--bottom-up"}};

uint16_t Word(const QByteArray& bytes, qsizetype at)
{
    return uint16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8);
}

void PutWord(QByteArray& bytes, uint16_t value)
{
    bytes.append(char(value & 0xFF));
    bytes.append(char(value >> 8));
}

/// Planes of 10-bit samples in 16-bit words (yuv422p10le) into v210 rows of whole 64-byte blocks: words Cb Y Cr,
/// Y Cb Y, Cr Y Cb, Y Cr Y of 10-bit fields, each group of six pixels, zero past the width.
QByteArray V210Of(const QByteArray& planes, int w, int h)
{
    const int cw = (w + 1) / 2;
    const auto sample = [&](int plane, int x, int y) -> uint32_t {
        const int width = plane ? cw : w;
        if (x >= width)
            return 0;
        const qsizetype base = plane == 0 ? 0 : plane == 1 ? qsizetype(w) * h : qsizetype(w) * h + qsizetype(cw) * h;
        return Word(planes, 2 * (base + qsizetype(y) * width + x)) & 0x3FF;
    };
    QByteArray out;
    const int groups = (w + 5) / 6, rowBytes = (w + 23) / 24 * 64;
    for (int y = 0; y < h; ++y) {
        const qsizetype start = out.size();
        for (int g = 0; g < groups; ++g) {
            const auto field = [&](int plane, int x) {
                return x < (plane ? (w + 1) / 2 : w) && (plane == 0 || 2 * x < w) ? sample(plane, x, y) : 0u;
            };
            const int Y = 6 * g, C = 3 * g;
            const uint32_t words[4] = {
                field(1, C) | field(0, Y) << 10 | field(2, C) << 20,
                field(0, Y + 1) | field(1, C + 1) << 10 | field(0, Y + 2) << 20,
                field(2, C + 1) | field(0, Y + 3) << 10 | field(1, C + 2) << 20,
                field(0, Y + 4) | field(2, C + 2) << 10 | field(0, Y + 5) << 20,
            };
            out.append(reinterpret_cast<const char*>(words), 16);
        }
        out.append(QByteArray(rowBytes - (out.size() - start), 0));
    }
    return out;
}

/// The other way: v210 rows into yuv422p10le planes.
QByteArray PlanesOfV210(const QByteArray& v210, int w, int h)
{
    const int cw = (w + 1) / 2, rowBytes = (w + 23) / 24 * 64;
    std::vector<uint16_t> planes[3] = {std::vector<uint16_t>(size_t(w) * h), std::vector<uint16_t>(size_t(cw) * h),
                                       std::vector<uint16_t>(size_t(cw) * h)};
    for (int y = 0; y < h; ++y)
        for (int g = 0; 6 * g < w; ++g) {
            uint32_t words[4];
            std::memcpy(words, v210.constData() + qsizetype(y) * rowBytes + 16 * g, 16);
            const auto field = [&](int word, int index) { return uint16_t(words[word] >> (10 * index) & 0x3FF); };
            const int order[12][2] = {{1, 0}, {0, 0}, {2, 0}, {0, 1}, {1, 1}, {0, 2},
                                      {2, 1}, {0, 3}, {1, 2}, {0, 4}, {2, 2}, {0, 5}};
            for (int k = 0; k < 12; ++k) {
                const auto [plane, offset] = order[k];
                const int x = (plane ? 3 : 6) * g + offset;
                if (x < (plane ? cw : w))
                    planes[plane][size_t(y) * (plane ? cw : w) + size_t(x)] = field(k / 3, k % 3);
            }
        }
    QByteArray out;
    for (const auto& plane : planes)
        for (uint16_t value : plane)
            PutWord(out, value);
    return out;
}

/// yuv422p16le planes, whose video range is the 8-bit one times 256, into planes of half floats of 1/255 steps.
QByteArray HalvesOf(const QByteArray& words)
{
    QByteArray out;
    for (qsizetype i = 0; i + 1 < words.size(); i += 2)
        PutWord(out, PixFloatToHalf(float(Word(words, i)) / 256.0f / 255.0f));
    return out;
}

QByteArray WordsOfHalves(const QByteArray& halves)
{
    QByteArray out;
    for (qsizetype i = 0; i + 1 < halves.size(); i += 2)
        PutWord(out,
                uint16_t(std::lround(std::clamp(PixHalfToFloat(Word(halves, i)) * 255.0f * 256.0f, 0.0f, 65535.0f))));
    return out;
}

/// yuv444p planes into XVYU pixels U, Y, V, X and back.
QByteArray XvyuOf(const QByteArray& planes, qsizetype pixels)
{
    QByteArray out;
    for (qsizetype i = 0; i < pixels; ++i) {
        out.append(planes[pixels + i]);
        out.append(planes[i]);
        out.append(planes[2 * pixels + i]);
        out.append(char(0));
    }
    return out;
}

QByteArray PlanesOfXvyu(const QByteArray& xvyu)
{
    const qsizetype pixels = xvyu.size() / 4;
    QByteArray out(3 * pixels, 0);
    for (qsizetype i = 0; i < pixels; ++i) {
        out[i] = xvyu[4 * i + 1];
        out[pixels + i] = xvyu[4 * i];
        out[2 * pixels + i] = xvyu[4 * i + 2];
    }
    return out;
}

/// Peak signal to noise in decibels and the largest difference, over samples of `bytes` (1, 2 little-endian words
/// scaled by `scale`, or 4 with the fourth byte left out).
std::pair<double, double> Compare(const QByteArray& ours, const QByteArray& theirs, int bytes, double scale = 1)
{
    double squares = 0, largest = 0;
    qsizetype count = 0;
    const int step = bytes == 2 ? 2 : 1;
    for (qsizetype i = 0; i + step <= ours.size() && i + step <= theirs.size(); i += step) {
        if (bytes == 4 && i % 4 == 3)
            continue;
        const double difference = step == 2 ? std::abs(Word(ours, i) - Word(theirs, i)) * scale
                                            : std::abs(uint8_t(ours[i]) - uint8_t(theirs[i]));
        squares += difference * difference;
        largest = std::max(largest, difference);
        ++count;
    }
    const double mean = squares / double(std::max<qsizetype>(count, 1));
    return {mean == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mean), largest};
}

/// A blurred picture, or one of flat chroma: saturated, or such that no RGB channel clips.
QByteArray Picture(int w, int h, const QString& peer, bool flat, bool clipping = true)
{
    const QString picture = !flat      ? QString("gblur=sigma=8")
                            : clipping ? "format=yuv444p,lutyuv=y=48+val*0.6:u=90:v=170"
                                       : "format=yuv444p,lutyuv=y=48+val*0.6:u=118:v=140";
    return FfmpegOutput(QString("-f lavfi -i testsrc2=size=320x180 -vf scale=%1:%2,%3,format=%4 -frames:v 1 "
                                "-f rawvideo -pix_fmt %4")
                            .arg(w)
                            .arg(h)
                            .arg(picture, peer));
}

} // namespace

TEST(PixPlannedProbe, RepacksNv12AsFfmpegDoesAndClipsItsPlanesByTheirOwnRounding)
{
    struct Repack {
        const char* from;
        const char* to;
        const char* ffmpegFrom;
        const char* ffmpegTo;
        int w, h;
    };
    const Repack repacks[] = {
        {"NV12", "YUV420", "nv12", "yuv420p", 37, 21}, {"YUV420", "NV12", "yuv420p", "nv12", 37, 21},
        {"NV12", "YUV420", "nv12", "yuv420p", 1, 1},   {"YUV420", "NV12", "yuv420p", "nv12", 3, 5},
        {"NV12", "NV12", "nv12", "nv12", 37, 21},
    };
    for (const Repack& repack : repacks) {
        const int cw = (repack.w + 1) / 2, ch = (repack.h + 1) / 2;
        const QByteArray in = RandomBytes(qsizetype(repack.w) * repack.h + 2 * cw * ch, uint32_t(repack.w));
        const QString input = ScratchFile("repack.in", AsBytes(in));
        const QByteArray judged =
            FfmpegOutput(QString("-f rawvideo -pix_fmt %1 -s %2 -i %3 -f rawvideo -pix_fmt %4")
                             .arg(repack.ffmpegFrom, Size(repack.w, repack.h), Quoted(input), repack.ffmpegTo));
        for (const QStringList& options : kLayouts) {
            const QByteArray ours = Convert("repack", repack.from, repack.to, repack.w, repack.h, in, options);
            EXPECT_TRUE(ours == judged) << repack.from << " to " << repack.to << " " << repack.w << " "
                                        << options.join(" ").toStdString();
        }
    }
    // Its luma plane alone, which ffmpeg would stretch to full range.
    const QByteArray nv12 = RandomBytes(37 * 21 + 2 * 19 * 11, 8);
    for (const QStringList& options : kLayouts)
        EXPECT_TRUE(Convert("luma", "NV12", "Y8", 37, 21, nv12, options) == nv12.left(37 * 21));

    // A 9 x 7 rectangle from (3, 2) of a 15 x 11 NV12 picture into a 12 x 10 one at (-1, 4): 8 x 6 of it lands at
    // (0, 4), from source column 4; the chroma pairs of the even columns and rows it starts at, rounded up.
    const int sw = 15, sh = 11, dw = 12, dh = 10;
    const QByteArray in = RandomBytes(sw * sh + 2 * 8 * 6, 3);
    for (const char* to : {"NV12", "YUV420"}) {
        for (const QStringList& layout : kLayouts) {
            const QByteArray ours =
                Convert("clip", "NV12", to, sw, sh, in, layout + QStringList{"--clip=-1,4,3,2,9,7,12x10"});
            QByteArray expected(dw * dh + 2 * 6 * 5, char(0xA5));
            const bool nv12 = QByteArray(to) == "NV12";
            for (int y = 0; y < 6; ++y)
                for (int x = 0; x < 8; ++x)
                    expected[(4 + y) * dw + x] = in[(2 + y) * sw + 4 + x];
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 4; ++x)
                    for (int c = 0; c < 2; ++c) {
                        const char sample = in[sw * sh + (1 + y) * 16 + 2 * (2 + x) + c];
                        if (nv12)
                            expected[dw * dh + (2 + y) * 12 + 2 * x + c] = sample;
                        else
                            expected[dw * dh + c * 30 + (2 + y) * 6 + x] = sample;
                    }
            EXPECT_TRUE(ours == expected) << to << " " << layout.join(" ").toStdString();
        }
    }
}

TEST(PixPlannedProbe, V210RepacksToAndFromItsTenBitSamplesByTheFormatsDescriptions)
{
    for (const auto& [w, h] : {std::pair{37, 5}, {1, 1}, {7, 2}, {48, 3}}) {
        const int cw = (w + 1) / 2;
        // Eight-bit planes into v210: each sample x becomes the 10-bit round(x / 255 x 1023), and back.
        const QByteArray planes = RandomBytes(qsizetype(w) * h + 2 * qsizetype(cw) * h, uint32_t(w + h));
        QByteArray tenBits;
        for (char sample : planes)
            PutWord(tenBits, uint16_t(std::nearbyint(float(uint8_t(sample)) * 0.003921569f * 1023.0f)));
        for (const QStringList& layout : kLayouts) {
            const QByteArray v210 = Convert("v210", "YUV422", "v210", w, h, planes, layout);
            EXPECT_TRUE(v210 == V210Of(tenBits, w, h)) << w << "x" << h << " " << layout.join(" ").toStdString();
            EXPECT_TRUE(Convert("back", "v210", "YUV422", w, h, v210, layout) == planes) << w << "x" << h;
            EXPECT_TRUE(Convert("copy", "v210", "v210", w, h, v210, layout) == v210) << w << "x" << h;
        }
        // Ten-bit samples into 16-bit halves and back keep every value: a half float holds x / 1023 closely enough.
        const QByteArray random = RandomBytes(2 * (qsizetype(w) * h + 2 * qsizetype(cw) * h), uint32_t(w * 7));
        QByteArray words;
        for (qsizetype i = 0; i + 1 < random.size(); i += 2)
            PutWord(words, Word(random, i) & 0x3FF);
        const QByteArray v210 = V210Of(words, w, h);
        const QByteArray halves = Convert("halves", "v210", "YUV422_16F", w, h, v210);
        EXPECT_TRUE(Convert("tenbits", "YUV422_16F", "v210", w, h, halves) == v210) << w << "x" << h;
    }
}

namespace {

struct ColourCase {
    const char* format;
    const char* peer;   ///< ffmpeg's format of the pictures given or compared.
    const char* matrix; ///< bt601 or bt709.
    int width;          ///< ffmpeg fills packed 4:2:2 rows of odd widths otherwise.
    int sampleBytes;    ///< Of the peer's planes: 1, or 2 for 16-bit words.
    double scale;       ///< What one step of a word is worth in 8-bit steps.
};

const ColourCase kColourCases[] = {
    {"NV12", "nv12", "bt601", 321, 1, 1},
    {"UYVY-709", "uyvy422", "bt709", 322, 1, 1},
    {"XVYU", "yuv444p", "bt601", 321, 1, 1},
    {"v210", "yuv422p10le", "bt601", 321, 2, 0.25},
    {"YUV422_16F", "yuv422p16le", "bt601", 321, 2, 1.0 / 256},
};

/// ffmpeg's picture in the peer's layout as our format has it.
QByteArray Ours(const ColourCase& c, const QByteArray& peer, int h)
{
    const QByteArray format(c.format);
    if (format == "v210")
        return V210Of(peer, c.width, h);
    if (format == "YUV422_16F")
        return HalvesOf(peer);
    if (format == "XVYU")
        return XvyuOf(peer, qsizetype(c.width) * h);
    return peer;
}

QByteArray Peer(const ColourCase& c, const QByteArray& ours, int h)
{
    const QByteArray format(c.format);
    if (format == "v210")
        return PlanesOfV210(ours, c.width, h);
    if (format == "YUV422_16F")
        return WordsOfHalves(ours);
    if (format == "XVYU")
        return PlanesOfXvyu(ours);
    return ours;
}

} // namespace

TEST(PixPlannedProbe, ColoursAreWithinTwoOfFfmpegWhereChromaIsFlatAndAbove40DbWhereItIsSmooth)
{
    constexpr int kHeight = 181;
    struct Rgb {
        const char* format;
        const char* peer; ///< ffmpeg's layout, or bgr24 for the 16-bit formats, whose pixels are its own cut.
        int bytes;
    };
    const Rgb rgbs[] = {
        {"XRGB8888", "bgr0", 4}, {"RGB888", "bgr24", 3}, {"RGB565", "bgr24", 2}, {"XRGB1555", "bgr24", 2}};
    const QString flags = "flags=accurate_rnd+bilinear+full_chroma_int+full_chroma_inp -sws_dither none";
    for (const ColourCase& c : kColourCases)
        for (bool flat : {true, false}) {
            const QString size = Size(c.width, kHeight);
            const std::string name = std::string(c.format) + (flat ? " flat" : " smooth");
            const QString ranges = QString("in_range=tv:in_color_matrix=%1").arg(c.matrix);
            const QByteArray yuv = Picture(c.width, kHeight, c.peer, flat);
            const QString yuvFile = ScratchFile("colour.yuv", AsBytes(yuv));
            QByteArray wide;
            for (const auto& [rgb, rgbPeer, bytes] : rgbs) {
                const QByteArray ours = Convert("colour", c.format, rgb, c.width, kHeight, Ours(c, yuv, kHeight));
                const QByteArray judged =
                    FfmpegOutput(QString("-f rawvideo -pix_fmt %1 -s %2 -i %3 -vf scale=%4:%5 -f rawvideo -pix_fmt %6")
                                     .arg(c.peer, size, Quoted(yuvFile), ranges, flags, rgbPeer));
                if (bytes == 3)
                    wide = ours;
                if (bytes == 2) {
                    // ffmpeg dithers its own 16-bit pixels; its 24-bit ones judge what ours lose beyond the cut, and
                    // each of our channels is the 24-bit one with its low bits dropped.
                    const bool wideGreen = std::string_view(rgb) == "RGB565";
                    EXPECT_EQ(ours.size(), judged.size() / 3 * 2) << name << " to " << rgb;
                    EXPECT_TRUE(ours == CutTo16Bits(wide, wideGreen)) << name << " to " << rgb;
                    if (flat)
                        EXPECT_LE(LargestStep(ours, CutTo16Bits(judged, wideGreen), wideGreen), 1)
                            << name << " to " << rgb;
                    else
                        EXPECT_GE(DecibelsBeyondTheCut(ours, judged, wideGreen), 40) << name << " to " << rgb;
                    continue;
                }
                EXPECT_EQ(ours.size(), judged.size()) << name << " to " << rgb;
                const auto [decibels, largest] = Compare(ours, judged, bytes);
                if (flat)
                    EXPECT_LE(largest, 2) << name << " to " << rgb;
                else
                    EXPECT_GE(decibels, 40) << name << " to " << rgb;
            }
        }

    // RGB pictures that ffmpeg makes, into each of these formats and packed 4:2:2, ours and ffmpeg's; ffmpeg's last
    // chroma column of an odd width is its own, so these are even. A 16-bit picture is ffmpeg's 24-bit one cut, and
    // ffmpeg reads it widened.
    std::vector<ColourCase> destinations(std::begin(kColourCases), std::end(kColourCases));
    destinations.push_back({"UYVY", "uyvy422", "bt601", 322, 1, 1});
    destinations.push_back({"YUYV", "yuyv422", "bt601", 322, 1, 1});
    for (const ColourCase& c : destinations)
        for (bool flat : {true, false}) {
            const ColourCase even{c.format, c.peer, c.matrix, 322, c.sampleBytes, c.scale};
            const QString evenSize = Size(even.width, kHeight);
            const std::string name = std::string(c.format) + (flat ? " flat" : " smooth");
            const QString evenFile =
                ScratchFile("colour.even", AsBytes(Picture(even.width, kHeight, c.peer, flat, false)));
            const QString ranges = QString("in_range=tv:in_color_matrix=%1").arg(c.matrix);
            for (const auto& [rgb, rgbPeer, bytes] : rgbs) {
                const QByteArray made =
                    FfmpegOutput(QString("-f rawvideo -pix_fmt %1 -s %2 -i %3 -vf scale=%4:%5 "
                                         "-f rawvideo -pix_fmt %6")
                                     .arg(c.peer, evenSize, Quoted(evenFile), ranges, flags, rgbPeer));
                const bool wideGreen = std::string_view(rgb) == "RGB565";
                const QByteArray picture = bytes == 2 ? CutTo16Bits(made, wideGreen) : made;
                const QByteArray theirsIn = bytes == 2 ? Widened(picture, wideGreen) : picture;
                const QString rgbFile = ScratchFile("colour.rgb", AsBytes(theirsIn));
                const QByteArray ours =
                    Peer(even, Convert("back", rgb, c.format, even.width, kHeight, picture), kHeight);
                const QByteArray judged =
                    FfmpegOutput(QString("-f rawvideo -pix_fmt %1 -s %2 -i %3 -vf scale=out_range=tv:"
                                         "out_color_matrix=%4:flags=accurate_rnd+bilinear+full_chroma_int -sws_dither "
                                         "none -f rawvideo -pix_fmt %5")
                                     .arg(rgbPeer, evenSize, Quoted(rgbFile), c.matrix, c.peer));
                EXPECT_EQ(ours.size(), judged.size()) << name << " from " << rgb;
                const auto [decibels, largest] = Compare(ours, judged, c.sampleBytes, c.scale);
                // Cut to 16 bits, flat chroma is flat no more, and the chroma filters differ on it.
                if (flat && bytes != 2)
                    EXPECT_LE(largest, 2) << name << " from " << rgb;
                else
                    EXPECT_GE(decibels, 40) << name << " from " << rgb;
            }
        }
}
