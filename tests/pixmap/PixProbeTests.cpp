// The tool's conversions judged by ffmpeg, where ffmpeg repacks exactly, and its answers to bad requests.

#include "PixProbeFiles.h"
#include "support/Fixtures.h"
#include "support/Process.h"

#include <QFile>
#include <gmock/gmock.h>

#include <cmath>
#include <random>
#include <string_view>

using testing::HasSubstr;

namespace {

/// Every fourth byte set to 0, for pictures whose fourth byte nothing defines.
QByteArray WithoutFourthBytes(QByteArray bytes)
{
    // Starts at byte 3 and steps by 4, so it assumes pixels packed from the first byte with no
    // padding between rows. A tail shorter than four bytes is left alone. The array is passed by
    // value, so the caller's bytes stay as they were.
    for (qsizetype i = 3; i < bytes.size(); i += 4)
        bytes[i] = 0;
    return bytes;
}

/// What ffmpeg reads in place of a 16-bit picture: the widened pixels, the full range that our equations give 5- and
/// 6-bit channels, where ffmpeg's own reading tops out below 255.
std::pair<QString, QString> AsFfmpegInput(const QString& path, const QString& peer)
{
    // The path and the pixel format come back as a pair and must be used together: a widened file
    // read under its old 16-bit name would come out as the wrong picture.
    if (peer != "rgb565le" && peer != "rgb555le")
        return {path, peer};
    // Widened writes blue, green and red bytes, hence bgr24. A full 5-bit channel becomes 31 << 3
    // | 31 >> 2 = 248 + 7 = 255, so white stays white.
    return {ScratchFile("widened." + peer, AsBytes(Widened(ReadAll(path), peer == "rgb565le"))), "bgr24"};
}

// One conversion named twice, in the tool's words (from, to) and in ffmpeg's (ffmpegFrom,
// ffmpegTo). Both pairs must describe the same byte layout, because the outputs are compared byte
// for byte.
struct Repack {
    const char* from;
    const char* to;
    const char* ffmpegFrom;
    const char* ffmpegTo;
    int width;
    int height;
    // Set on the rows that end in a four-byte pixel; the test then clears that byte on both sides
    // before comparing.
    bool fourthUndefined;
    // How many random bytes make up the input. It must cover the whole picture at the given size,
    // and for Pal8 also the palette behind the indices: 37 * 21 + 1024 = 1801.
    qsizetype sourceBytes;
};

// ffmpeg converts these without loss or dithering; packed 4:2:2 only at even widths, where its rows end the same.
const Repack kRepacks[] = {
    {"XRGB8888", "RGB888", "bgr0", "bgr24", 37, 21, false, 37 * 21 * 4},
    {"XRGB8888", "RGB888", "bgr0", "bgr24", 1, 1, false, 4},
    {"RGB888", "XRGB8888", "bgr24", "bgr0", 37, 21, true, 37 * 21 * 3},
    {"RGB888", "XRGB8888", "bgr24", "bgr0", 3, 5, true, 3 * 5 * 3},
    {"RGB565", "XRGB8888", "rgb565le", "bgr0", 37, 21, true, 37 * 21 * 2},
    {"RGB565", "RGB888", "rgb565le", "bgr24", 37, 21, false, 37 * 21 * 2},
    {"XRGB1555", "RGB888", "rgb555le", "bgr24", 37, 21, false, 37 * 21 * 2},
    {"XRGB1555", "XRGB8888", "rgb555le", "bgr0", 5, 3, true, 5 * 3 * 2},
    {"Pal8", "XRGB8888", "pal8", "bgr0", 37, 21, true, 37 * 21 + 1024},
    {"Pal8", "RGB888", "pal8", "bgr24", 37, 21, false, 37 * 21 + 1024},
    {"UYVY", "YUYV", "uyvy422", "yuyv422", 38, 7, false, 38 * 7 * 2},
    {"YUYV", "UYVY", "yuyv422", "uyvy422", 2, 1, false, 4},
};

} // namespace

// ffmpeg runs once per row and its result judges four runs of the tool, so neither --plain nor
// --bottom-up may change a single byte of the file that the tool writes.
TEST(PixProbe, RepacksAsFfmpegDoesEitherWayUpWithAndWithoutVectors)
{
    for (const Repack& repack : kRepacks) {
        const QString name = QString("%1-%2-%3").arg(repack.from, repack.to).arg(repack.width);
        // The width doubles as the seed, so a failing row gets the same bytes again on the next
        // run.
        const QString in = ScratchFile(name + ".in", AsBytes(RandomBytes(repack.sourceBytes, uint32_t(repack.width))));
        const QString size = Size(repack.width, repack.height);
        // The arg call with several strings fills all markers in one pass, so a percent sign
        // inside the path cannot be mistaken for a later marker.
        QByteArray judged = FfmpegOutput(QString("-f rawvideo -pix_fmt %1 -s %2 -i %3 -sws_dither none -f rawvideo "
                                                 "-pix_fmt %4")
                                             .arg(repack.ffmpegFrom, size, Quoted(in), repack.ffmpegTo));
        // The empty list is the run with default options. The options also go into the output
        // name, which gives each of the four runs a file of its own.
        for (const QStringList& options : {QStringList{}, {"--plain"}, {"--bottom-up"}, {"--plain", "--bottom-up"}}) {
            const QString out = ScratchPath(name + options.join("") + ".out");
            OutputOf(QStringList{"pix-probe", "convert", repack.from, repack.to, size, in, out} + options);
            QByteArray ours = ReadAll(out);
            // The reference is cleared again on each round of options; that is harmless, since
            // clearing a cleared byte changes nothing.
            if (repack.fourthUndefined)
                ours = WithoutFourthBytes(ours), judged = WithoutFourthBytes(judged);
            // The length has its own check because the comparison below yields only true or false
            // and would not tell a short file from a wrong pixel.
            EXPECT_EQ(ours.size(), judged.size()) << name.toStdString();
            EXPECT_TRUE(ours == judged) << name.toStdString() << " " << options.join(" ").toStdString();
        }
    }
}

TEST(PixProbe, NarrowPalettesExpandByTheirIndicesMostSignificantFirst)
{
    // ffmpeg has no layout of 1-, 2- and 4-bit indices: the reference comes from the formats' description. The file
    // holds 256 entries whatever the depth, and the picture only those its indices reach.
    constexpr int kWidth = 37, kHeight = 21;
    for (const auto& [format, bits] : {std::pair{"Pal1", 1}, {"Pal2", 2}, {"Pal4", 4}}) {
        // Rows are padded to whole bytes: 37 pixels take 5 bytes at 1 bit, 10 at 2 bits and 19 at
        // 4 bits. The 3, 6 or 4 spare bits at the end of a row hold random values, which must not
        // show up in the expanded picture.
        const int rowBytes = (kWidth * bits + 7) / 8;
        const QByteArray indices = RandomBytes(qsizetype(rowBytes) * kHeight, 21);
        // 256 entries of four bytes. The seed differs from that of the indices so that the two
        // parts do not repeat the same sequence.
        const QByteArray palette = RandomBytes(1024, 22);
        const QString in = ScratchFile(QString("narrow.%1").arg(format), AsBytes(indices + palette));
        const auto entry = [&](int x, int y) {
            const int byte = uint8_t(indices[qsizetype(y) * rowBytes + x * bits / 8]);
            // The leftmost pixel sits in the highest bits. With 2 bits and x = 5, the bit offset
            // is 10, so the byte is number 1 of the row, the shift is 8 - 2 - 2 = 4 and the mask
            // is 3, which picks bits 5 and 4.
            const int index = byte >> (8 - bits - x * bits % 8) & ((1 << bits) - 1);
            return palette.mid(4 * index, 4);
        };
        // The number is how much of a palette entry the destination keeps: entries are laid out
        // like XRGB8888 pixels, and an RGB888 pixel is their first three bytes.
        for (const auto& [to, bytes] : {std::pair{"XRGB8888", 4}, {"RGB888", 3}}) {
            const QString out = ScratchPath("narrow.rgb");
            OutputOf({"pix-probe", "convert", format, to, Size(kWidth, kHeight), in, out});
            QByteArray expected;
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x)
                    expected += entry(x, y).left(bytes);
            const QByteArray ours = ReadAll(out);
            // The fourth byte of each entry is random here and the expanded pixel need not carry
            // it, so it is cleared on both sides.
            EXPECT_TRUE((bytes == 4 ? WithoutFourthBytes(ours) : ours) ==
                        (bytes == 4 ? WithoutFourthBytes(expected) : expected))
                << format << " to " << to;
        }

        // A copy keeps the indices and the entries they reach.
        const QString copy = ScratchPath("narrow.copy");
        OutputOf({"pix-probe", "convert", format, format, Size(kWidth, kHeight), in, copy});
        const int entries = 1 << bits;
        // For Pal2 this means all index bytes, 4 entries or 16 bytes of palette, then 1008 zero
        // bytes. The index bytes are compared whole, so the spare bits at the row ends must
        // survive the copy too.
        EXPECT_TRUE(ReadAll(copy) == indices + palette.left(4 * entries) + QByteArray(1024 - 4 * entries, 0)) << format;
    }
}

// The clip option reads as destination x and y, source x and y, width and height, then the
// destination's size. The rectangle may reach outside the destination, and what it does not cover
// keeps the fill byte 0xA5, which the pad colour reproduces in all three channels.
TEST(PixProbe, ClippedCopiesMatchACropPaddedByFfmpeg)
{
    const QString in = ScratchFile("clip.bgr24", AsBytes(RandomBytes(31 * 17 * 3, 5)));
    struct Case {
        const char* clip;
        const char* filter; ///< The same picture as ffmpeg makes it.
    };
    // The first case fits inside. In the second, x = -5 pushes five columns off the left edge,
    // leaving 31 - 5 = 26 columns from source column 5. In the third, a start at 10,12 in 30x20
    // leaves room for 20x8, so the right and bottom are cut off.
    const Case cases[] = {
        {"--clip=4,3,2,1,20,9,40x30", "crop=20:9:2:1,pad=40:30:4:3:color=0xA5A5A5"},
        {"--clip=-5,0,0,0,31,17,26x17", "crop=26:17:5:0"},
        {"--clip=10,12,0,0,31,17,30x20", "crop=20:8:0:0,pad=30:20:10:12:color=0xA5A5A5"},
    };
    for (const Case& clip : cases)
        for (const char* format : {"RGB888", "XRGB8888"}) {
            // Made into a QByteArray so that the text is compared; two plain char pointers would
            // compare as addresses.
            const bool wide = QByteArray(format) == "XRGB8888";
            const QString out = ScratchPath("clip.out");
            // Every case runs with --bottom-up yet is judged by an upright picture, so the offsets
            // must count from the top of the picture in either row order.
            OutputOf({"pix-probe", "convert", "RGB888", format, "31x17", in, out, clip.clip, "--bottom-up"});
            QByteArray judged = FfmpegOutput(QString("-f rawvideo -pix_fmt bgr24 -s 31x17 -i %1 -vf %2 -f rawvideo "
                                                     "-pix_fmt %3")
                                                 .arg(Quoted(in), clip.filter, wide ? "bgr0" : "bgr24"));
            QByteArray ours = ReadAll(out);
            // This also clears the fourth byte of the untouched border, so there only the three
            // colour bytes are held to the fill.
            if (wide)
                ours = WithoutFourthBytes(ours), judged = WithoutFourthBytes(judged);
            EXPECT_TRUE(ours == judged) << clip.clip << " " << format;
        }
}

// Each bad request must exit with 1, name its reason among the errors and leave no output file.
// The requests share one output path, so this loop has to come before the successful conversions
// at the end, which create that file.
TEST(PixProbe, AnswersBadRequestsWithTheirReasonAndWritesNothing)
{
    // 60 bytes, exactly a 5x3 picture of four-byte pixels, so a request that fails does so for the
    // one thing wrong in it.
    const QString in = ScratchFile("small.bgr0", AsBytes(RandomBytes(5 * 3 * 4, 9)));
    const QString out = ScratchPath("bad.out");
    struct Case {
        // The arguments that follow "convert", in the tool's order: source format, destination
        // format, size, input, output.
        QStringList words;
        const char* reason;
    };
    const Case cases[] = {
        {{"XRGB8888", "Pal8", "5x3", in, out}, "no conversion from XRGB8888 to Pal8"},
        {{"XRGB8888", "Pal4", "5x3", in, out}, "no conversion from XRGB8888 to Pal4"},
        {{"XRGB8888", "RGB888", "0x3", in, out}, "not a size above 0: 0"},
        {{"XRGB8888", "RGB888", "5x-3", in, out}, "not a size above 0: -3"},
        {{"XRGB8888", "RGB888", "5x4", in, out}, "holds 60 bytes, and a 5x4 XRGB8888 picture needs 80"},
        {{"XRGB8888", "RGB999", "5x3", in, out}, "no such format: RGB999"},
        {{"XRGB8888", "RGB888", "5x3", ScratchPath("missing"), out}, "cannot read"},
    };
    for (const Case& bad : cases) {
        const ProcessResult result = RunProcess(QStringList{"pix-probe", "convert"} + bad.words);
        EXPECT_EQ(result.exitCode, 1) << bad.reason;
        // Only a part of the message is matched, so the text around it, such as a path, may vary.
        EXPECT_THAT(result.errors.toStdString(), HasSubstr(bad.reason));
        EXPECT_FALSE(QFile::exists(out)) << bad.reason;
    }

    // A rectangle that the clipping leaves empty is done at once, and the destination keeps its fill.
    OutputOf({"pix-probe", "convert", "XRGB8888", "RGB565", "5x3", in, out, "--clip=7,0,0,0,5,3,6x2"});
    // A left edge of 7 lies beyond the 6 columns of the destination. The file is still written in
    // full: 6 * 2 pixels of two bytes, 24 bytes of fill.
    EXPECT_TRUE(ReadAll(out) == QByteArray(6 * 2 * 2, char(0xA5)));
    OutputOf({"pix-probe", "convert", "XRGB8888", "RGB565", "5x3", in, out, "--clip=0,0,0,0,0,3,6x2"});
    // Here the rectangle itself has no width, while its position is valid.
    EXPECT_TRUE(ReadAll(out) == QByteArray(6 * 2 * 2, char(0xA5)));
}

TEST(PixProbe, LumaAndChromaOfRgbAreWithinOneOfFfmpegsVideoRange)
{
    // ffmpeg's planes of Y, Cb and Cr against our bytes Cb, Y, Cr, 0.
    constexpr qsizetype kPixels = 37 * 21;
    for (const auto& [format, peer, bytes] : {std::tuple{"RGB888", "bgr24", 3},
                                              {"XRGB8888", "bgr0", 4},
                                              {"RGB565", "rgb565le", 2},
                                              {"XRGB1555", "rgb555le", 2}}) {
        const QString in = ScratchFile(QString("xvyu.%1").arg(peer), AsBytes(RandomBytes(kPixels * bytes, 12)));
        const QString out = ScratchPath("out.xvyu");
        OutputOf({"pix-probe", "convert", format, "XVYU", "37x21", in, out});
        const QByteArray ours = ReadAll(out);
        const auto [judgedIn, judgedPeer] = AsFfmpegInput(in, peer);
        // The reference is 4:4:4, one Cb and one Cr per pixel, so no averaging or placing of
        // chroma samples enters the comparison.
        const QByteArray judged = FfmpegOutput(QString("-f rawvideo -pix_fmt %1 -s 37x21 -i %2 -sws_flags "
                                                       "accurate_rnd+full_chroma_int -f rawvideo -pix_fmt yuv444p")
                                                   .arg(judgedPeer, Quoted(judgedIn)));
        // Stops the test here on a wrong size, because the loop below indexes our bytes up to 4 *
        // kPixels - 1.
        ASSERT_EQ(ours.size(), kPixels * 4);
        int largest = 0;
        for (qsizetype i = 0; i < kPixels; ++i) {
            EXPECT_EQ(ours[4 * i + 3], 0);
            // Pairs a byte of our pixel with a plane of ffmpeg's: byte 1 is Y in plane 0, byte 0
            // is Cb in plane 1, byte 2 is Cr in plane 2. For pixel 10, our Cb at byte 40 meets
            // byte 777 + 10 = 787 of the reference.
            for (const auto& [byte, plane] : {std::pair{1, 0}, {0, 1}, {2, 2}})
                largest =
                    std::max(largest, std::abs(uint8_t(ours[4 * i + byte]) - uint8_t(judged[plane * kPixels + i])));
        }
        EXPECT_LE(largest, 1) << format;
    }

    // The same four sources again, now for luma alone. The Y plane comes first in yuv444p, so byte
    // i of a Y8 picture lines up with byte i of the reference and the chroma planes behind it are
    // ignored.
    for (const auto& [format, peer, bytes] : {std::tuple{"RGB888", "bgr24", 3},
                                              {"XRGB8888", "bgr0", 4},
                                              {"RGB565", "rgb565le", 2},
                                              {"XRGB1555", "rgb555le", 2}}) {
        const QString in = ScratchFile(QString("luma.%1").arg(peer), AsBytes(RandomBytes(37 * 21 * bytes, 11)));
        const QString out = ScratchPath("luma.y8");
        OutputOf({"pix-probe", "convert", format, "Y8", "37x21", in, out});
        const QByteArray ours = ReadAll(out);
        const auto [judgedIn, judgedPeer] = AsFfmpegInput(in, peer);
        const QByteArray judged = FfmpegOutput(QString("-f rawvideo -pix_fmt %1 -s 37x21 -i %2 -sws_flags "
                                                       "accurate_rnd+full_chroma_int -f rawvideo -pix_fmt yuv444p")
                                                   .arg(judgedPeer, Quoted(judgedIn)));
        ASSERT_EQ(ours.size(), 37 * 21);
        int largest = 0;
        for (qsizetype i = 0; i < ours.size(); ++i)
            largest = std::max(largest, std::abs(uint8_t(ours[i]) - uint8_t(judged[i])));
        EXPECT_LE(largest, 1) << format;
    }
}

namespace {

// A source layout under the tool's name and ffmpeg's. Formats that differ only in where chroma
// lies, such as YUV420 and YUV420C, share one peer and are told apart for ffmpeg by the siting
// alone.
struct YuvSource {
    const char* format;
    const char* peer;
    const char* siting; ///< The peer's chroma position in 1/256 of a luma column, -513 for its own default.
    // 321 leaves one luma column over in groups of two and of four, so the last chroma sample
    // covers a partial group. The packed 4:2:2 formats get an even width, as they store pixels in
    // pairs.
    int width;
};

const YuvSource kYuvSources[] = {
    {"YUV444", "yuv444p", "-513", 321}, {"YUV422", "yuv422p", "-513", 321}, {"YUV420", "yuv420p", "-513", 321},
    {"YUV411", "yuv411p", "-513", 321}, {"YUV410", "yuv410p", "-513", 321}, {"YUV422C", "yuv422p", "128", 321},
    {"YUV420C", "yuv420p", "128", 321}, {"UYVY", "uyvy422", "-513", 322},   {"YUYV", "yuyv422", "-513", 322},
};

/// Peak signal to noise in decibels, and the largest difference, over the bytes that both pictures define.
std::pair<double, int> Compare(const QByteArray& ours, const QByteArray& theirs, int pixelBytes)
{
    double squares = 0;
    int largest = 0, count = 0;
    // Stops at the end of the shorter picture, so a truncated file can still score well; the
    // callers check the sizes separately.
    for (qsizetype i = 0; i < ours.size() && i < theirs.size(); ++i) {
        // Callers pass 4 only for pixels whose fourth byte is undefined. 16-bit pictures arrive
        // widened and count as 3, planar ones as 1, and then no byte is skipped.
        if (pixelBytes == 4 && i % 4 == 3)
            continue;
        const int difference = std::abs(uint8_t(ours[i]) - uint8_t(theirs[i]));
        squares += difference * difference;
        largest = std::max(largest, difference);
        ++count;
    }
    const double mean = squares / std::max(count, 1);
    // 99 stands in for the infinite ratio of equal pictures and avoids a division by zero. If
    // every byte were off by 2, the mean would be 4 and the result 10 * log10(65025 / 4), about
    // 42.1 dB.
    return {mean == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mean), largest};
}

struct RgbDestination {
    const char* format;
    const char* peer;
    // Bytes per pixel. A value of 2 also sends the destination down the 16-bit path of the tests,
    // where ffmpeg delivers bgr24 and the result is cut.
    int bytes;
};

const RgbDestination kRgbDestinations[] = {
    {"RGB888", "bgr24", 3}, {"XRGB8888", "bgr0", 4}, {"XRGB1555", "rgb555le", 2}, {"RGB565", "rgb565le", 2}};

/// The channels of 16-bit pixels widened to bytes blue, green, red; other pictures as they are.
QByteArray Channels(const QByteArray& pixels, const RgbDestination& format)
{
    if (format.bytes != 2)
        return pixels;
    // Of the two 16-bit destinations only RGB565 has six green bits. The string_view makes this a
    // comparison of text, not of pointers.
    return Widened(pixels, std::string_view(format.format) == "RGB565");
}

/// ffmpeg's 24-bit pixels cut to the channel bits of a 16-bit format.
QByteArray CutTo16Bits(const QByteArray& bgr, const RgbDestination& format)
{
    // The bool selects the overload from the header. This function hides that one from ordinary
    // lookup, and it is found through the QByteArray argument, whose type lives in the global
    // namespace. A bool does not convert to RgbDestination, so the call cannot come back here.
    return CutTo16Bits(bgr, std::string_view(format.format) == "RGB565");
}

// Expects our pixels still packed in two bytes and ffmpeg's as uncut bgr24, since the header's
// function does the cutting and centring itself.
double DecibelsBeyondTheCut(const QByteArray& ours, const QByteArray& bgr, const RgbDestination& format)
{
    return DecibelsBeyondTheCut(ours, bgr, std::string_view(format.format) == "RGB565");
}

} // namespace

TEST(PixProbe, LumaAndChromaBecomeRgbWithinTwoOfFfmpegWhereChromaIsFlatAndAbove40DbWhereItIsSmooth)
{
    for (const YuvSource& source : kYuvSources)
        for (bool flat : {true, false}) {
            // The odd height does for rows what the odd width does for columns: where two or four
            // rows share chroma, the last group is incomplete.
            const QString size = Size(source.width, 181);
            // With one chroma value everywhere, the way samples are interpolated cannot matter, so
            // the strict limit tests the colour equations. The blur keeps chroma changing slowly,
            // so interpolation counts but small differences in it stay small.
            const QString picture =
                flat ? QString("format=%1,lutyuv=u=90:v=170").arg(source.peer) : QString("gblur=sigma=8");
            const QByteArray pixels = FfmpegOutput(QString("-f lavfi -i testsrc2=size=320x180 -vf scale=%1:181,%2 "
                                                           "-frames:v 1 -f rawvideo -pix_fmt %3")
                                                       .arg(source.width)
                                                       .arg(picture, source.peer));
            const QString in = ScratchFile(QString("colour.%1").arg(source.format), AsBytes(pixels));
            for (const RgbDestination& to : kRgbDestinations) {
                const auto& [format, peer, bytes] = to;
                const QString out = ScratchPath("colour.rgb");
                OutputOf({"pix-probe", "convert", source.format, format, size, in, out, "--plain"});
                const QByteArray judged = FfmpegOutput(
                    QString("-f rawvideo -pix_fmt %1 -s %2 -i %3 -vf scale=in_range=tv:in_color_matrix=bt601:"
                            "in_h_chr_pos=%4:flags=accurate_rnd+bilinear+full_chroma_int+full_chroma_inp "
                            "-sws_dither none -f rawvideo -pix_fmt %5")
                        .arg(source.peer, size, Quoted(in), source.siting, bytes == 2 ? "bgr24" : peer));
                // The uncut pixels stay in judged, because the decibels for 16-bit destinations
                // are worked out from them and not from the cut ones.
                const QByteArray theirs = bytes == 2 ? CutTo16Bits(judged, to) : judged;
                // Both sides are widened first, so 16-bit pixels count as three bytes. One step of
                // a 5-bit channel then measures 8 or 9: 3 widens to 24 and 4 to 33. Hence the
                // limit of 9 below.
                const auto [decibels, largest] =
                    Compare(Channels(ReadAll(out), to), Channels(theirs, to), bytes == 2 ? 3 : bytes);
                const std::string name = std::string(source.format) + " to " + format + (flat ? " flat" : " smooth");
                EXPECT_EQ(ReadAll(out).size(), theirs.size()) << name;
                // ffmpeg's own 16-bit pixels carry its dither whatever the dither setting (none, bayer and
                // x_dither give the same pixels, 34 to 37 dB from ours), so its 24-bit ones judge them. Cutting
                // turns a difference of one in eight bits into a whole step at a cut, so flat chroma is within one
                // step of ffmpeg's pixels cut, and the decibels count only what is lost beyond the cut.
                if (flat)
                    EXPECT_LE(largest, bytes == 2 ? 9 : 2) << name;
                else
                    EXPECT_GE(bytes == 2 ? DecibelsBeyondTheCut(ReadAll(out), judged, to) : decibels, 40) << name;
                if (bytes == 2) {
                    // Each channel is the 24-bit one with its low bits dropped.
                    const QString wide = ScratchPath("colour.bgr24");
                    // Same input and same --plain, so only the destination differs. This holds the
                    // tool against itself, and the match can be exact where the comparison with
                    // ffmpeg has to allow for rounding.
                    OutputOf({"pix-probe", "convert", source.format, "RGB888", size, in, wide, "--plain"});
                    EXPECT_TRUE(ReadAll(out) == CutTo16Bits(ReadAll(wide), to)) << name;
                }
            }
        }
}

TEST(PixProbe, GreyBecomesRgbWithinTwoOfFfmpegsNeutralChroma)
{
    // Chroma of 128 is neutral, so this 4:4:4 picture is what a grey picture means to ffmpeg.
    const QByteArray yuv = FfmpegOutput("-f lavfi -i testsrc2=size=128x64 -vf scale=65:33,format=yuv444p,"
                                        "lutyuv=u=128:v=128 -frames:v 1 -f rawvideo -pix_fmt yuv444p");
    // The first 65 * 33 = 2145 bytes are the Y plane, so the tool and ffmpeg work from the same
    // luma.
    const QString in = ScratchFile("colour.y8", AsBytes(yuv.left(65 * 33)));
    const QString whole = ScratchFile("colour.yuv444p", AsBytes(yuv));
    const QString out = ScratchPath("grey.rgb");
    for (const RgbDestination& to : kRgbDestinations) {
        OutputOf({"pix-probe", "convert", "Y8", to.format, "65x33", in, out, "--plain"});
        const QByteArray judged = FfmpegOutput(QString("-f rawvideo -pix_fmt yuv444p -s 65x33 -i %1 -vf "
                                                       "scale=in_range=tv:in_color_matrix=bt601:flags=accurate_rnd "
                                                       "-f rawvideo -pix_fmt %2")
                                                   .arg(Quoted(whole), to.bytes == 2 ? "bgr24" : to.peer));
        const QByteArray theirs = to.bytes == 2 ? CutTo16Bits(judged, to) : judged;
        EXPECT_EQ(ReadAll(out).size(), theirs.size()) << to.format;
        // Only the largest difference counts here: with constant chroma there is nothing to
        // interpolate, so the limits are those of the flat pictures above.
        EXPECT_LE(Compare(Channels(ReadAll(out), to), Channels(theirs, to), to.bytes == 2 ? 3 : to.bytes).second,
                  to.bytes == 2 ? 9 : 2)
            << to.format;
    }
}

TEST(PixProbe, RgbBecomesPlanarYuvWithinTwoOfFfmpegWhereChromaIsFlatAndAbove40DbWhereItIsSmooth)
{
    // ffmpeg leaves the last chroma row of packed 4:2:2 at an odd height empty, so that source has an even one.
    const std::tuple<const char*, const char*, int> sources[] = {
        {"XRGB8888", "bgr0", 181},     {"RGB888", "bgr24", 181}, {"RGB565", "rgb565le", 181},
        {"XRGB1555", "rgb555le", 181}, {"UYVY", "uyvy422", 182}, {"YUYV", "yuyv422", 182}};
    // The last string is the chroma position in the units of YuvSource::siting, here given to
    // ffmpeg for its output.
    const std::tuple<const char*, const char*, const char*> destinations[] = {
        {"YUV444", "yuv444p", "-513"}, {"YUV422", "yuv422p", "-513"}, {"YUV420", "yuv420p", "-513"},
        {"YUV411", "yuv411p", "-513"}, {"YUV410", "yuv410p", "-513"}, {"YUV422C", "yuv422p", "128"},
        {"YUV420C", "yuv420p", "128"}};
    for (const auto& [from, peerFrom, height] : sources)
        for (bool flat : {true, false}) {
            // Flat chroma that no RGB channel clips, or a blurred picture.
            const QString picture = flat ? "format=yuv444p,lutyuv=y=48+val*0.6:u=118:v=140" : "gblur=sigma=8";
            // Made once and reused for all the destinations. The width of 322 is even for the
            // packed sources but leaves two columns over in groups of four, so YUV411 and YUV410
            // still end in a partial group.
            const QString in = ScratchFile(QString("planar.%1").arg(peerFrom),
                                           AsBytes(FfmpegOutput(QString("-f lavfi -i testsrc2=size=320x180 -vf "
                                                                        "scale=322:%1,%2 -frames:v 1 -f rawvideo "
                                                                        "-pix_fmt %3")
                                                                    .arg(height)
                                                                    .arg(picture, peerFrom))));
            for (const auto& [to, peerTo, siting] : destinations) {
                const QString out = ScratchPath("planar.yuv");
                OutputOf(QStringList{"pix-probe", "convert", from, to, Size(322, height), in, out, "--plain"});
                // Replaces only the 16-bit sources; the tool itself still reads the original file.
                const auto [judgedIn, judgedPeer] = AsFfmpegInput(in, peerFrom);
                const QByteArray judged = FfmpegOutput(
                    QString("-f rawvideo -pix_fmt %1 -s %5 -i %2 -vf scale=out_range=tv:out_color_matrix=bt601:"
                            "out_h_chr_pos=%3:flags=accurate_rnd+bilinear+full_chroma_int -sws_dither none -f "
                            "rawvideo -pix_fmt %4")
                        .arg(judgedPeer, Quoted(judgedIn), siting, peerTo, Size(322, height)));
                const QByteArray ours = ReadAll(out);
                // Every byte of a planar picture is defined, so none is skipped, and the Y, Cb and
                // Cr planes share one mean and one maximum.
                const auto [decibels, largest] = Compare(ours, judged, 1);
                const std::string name = std::string(from) + " to " + to + (flat ? " flat" : " smooth");
                // Catches a chroma plane rounded the wrong way. At 322x181, YUV420 needs 161x91
                // samples per chroma plane, 58282 + 2 * 14651 = 87584 bytes in all.
                EXPECT_EQ(ours.size(), judged.size()) << name;
                if (flat)
                    EXPECT_LE(largest, 2) << name;
                else
                    EXPECT_GE(decibels, 40) << name;
            }
        }
}
