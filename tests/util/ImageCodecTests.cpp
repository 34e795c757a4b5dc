/*
 * Tests the JPEG encoder, the PNG loader and writer and the reader of picture files with pictures
 * whose pixels are known. MakeDib lays out the colours of PatternAt as a bitmap, the codec under
 * test writes a file, ffmpeg decodes it, and the result is compared with PatternBgr, the same
 * colours from the top row down. PNG output has to match exactly, JPEG output within a mean
 * difference. The refusal tests change the header of a good bitmap or cut off its end.
 */
#include "platform/graph/FormatBlocks.h"
#include "support/Fixtures.h"
#include "support/Process.h"
#include "util/images/JpegEncoder.h"
#include "util/images/PictureFile.h"
#include "util/images/PngLoad.h"
#include "util/images/PngWriter.h"

#include <gmock/gmock.h>

#include <cstring>
#include <thread>

namespace {

/// Blue, green, red of a picture with edges and gradients, so that a flipped or sheared reading shows.
std::array<uint8_t, 3> PatternAt(int x, int y, int width, int height)
{
    // Blue grows to the right and green downwards; red is high only in the left half of the top
    // third, so mirroring either way changes the picture. The maximum with 1 avoids dividing by
    // zero when a side is one pixel long.
    return {uint8_t(x * 255 / std::max(1, width - 1)), uint8_t(y * 255 / std::max(1, height - 1)),
            uint8_t(x < width / 2 && y < height / 3 ? 230 : 20)};
}

/// A packed bitmap of the pattern; rows padded to four bytes.
Bytes MakeDib(int width, int height, int bits, bool topDown)
{
    BITMAPINFOHEADER header;
    header.biWidth = width;
    header.biHeight = topDown ? -height : height;
    header.biPlanes = 1;
    header.biBitCount = uint16_t(bits);
    // Rows are rounded up to four bytes: 37 pixels of 24 bits take 111 bytes and get a pitch of
    // 112.
    const size_t pitch = size_t(DibPitch(width, bits));
    Bytes dib(sizeof header + pitch * height, 0);
    std::memcpy(dib.data(), &header, sizeof header);
    for (int y = 0; y < height; ++y) {
        // A positive height means that the bottom row comes first in memory, so picture row 0 is
        // stored last.
        uint8_t* row = dib.data() + sizeof header + (topDown ? y : height - 1 - y) * pitch;
        for (int x = 0; x < width; ++x) {
            const auto [b, g, r] = PatternAt(x, y, width, height);
            if (bits == 16) {
                const int pixel = (r >> 3) << 11 | (g >> 2) << 5 | b >> 3;
                row[2 * x] = uint8_t(pixel);
                row[2 * x + 1] = uint8_t(pixel >> 8);
            } else {
                uint8_t* p = row + x * (bits / 8);
                p[0] = b;
                p[1] = g;
                p[2] = r;
                // The fourth byte varies by column, so that a test can recognise kept alpha:
                // column 3 has 21.
                if (bits == 32)
                    p[3] = uint8_t(x * 7);
            }
        }
    }
    return dib;
}

/// The pattern as ffmpeg's "bgr24" gives it, top row first.
Bytes PatternBgr(int width, int height)
{
    Bytes bgr;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const auto pixel = PatternAt(x, y, width, height);
            bgr.insert(bgr.end(), pixel.begin(), pixel.end());
        }
    return bgr;
}

Bytes DecodedByFfmpeg(const QString& path, const QString& format = "bgr24")
{
    const QByteArray raw = FfmpegOutput("-v error -i " + Quoted(path) + " -f rawvideo -pix_fmt " + format);
    return ToBytes(AsBytes(raw));
}

double MeanDifference(const Bytes& a, const Bytes& b)
{
    // Unequal or empty pictures get a value beyond the limits used here, so a failed decoding
    // cannot pass, and the division below never meets a size of zero.
    if (a.size() != b.size() || a.empty())
        return 1e9;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += std::abs(int(a[i]) - int(b[i]));
    return sum / double(a.size());
}

QString WriteJpeg(const Bytes& dib, const QString& name)
{
    Bytes jpeg;
    EXPECT_TRUE(CJpegEncoderMem().Encode(dib, jpeg));
    return ScratchFile(name, jpeg);
}

struct JpegCase {
    int width;
    int height;
    int bits;
    bool topDown;
};

TEST(JpegEncoder, DecodesToTheSamePictureForEveryDepthStrideAndOrientation)
{
    // Sizes such as 37 by 23 are no multiples of the 8 by 8 JPEG block and exercise partial blocks
    // at the right and bottom; 64 by 48 fills its blocks.
    const JpegCase cases[] = {
        {64, 48, 32, false}, {37, 23, 24, false}, {37, 23, 24, true}, {30, 17, 16, false}, {30, 17, 16, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " " << c.bits
                                        << (c.topDown ? " top-down" : ""));
        const QString path = WriteJpeg(MakeDib(c.width, c.height, c.bits, c.topDown), "picture.jpg");
        const Bytes expected = PatternBgr(c.width, c.height);
        // 16-bit pixels have lost their low bits before encoding.
        EXPECT_LT(MeanDifference(DecodedByFfmpeg(path), expected), c.bits == 16 ? 9.0 : 6.0);
    }
}

TEST(JpegEncoder, WritesTheBaselineLayoutWithFixedTables)
{
    Bytes first;
    ASSERT_TRUE(CJpegEncoderMem().Encode(MakeDib(10, 10, 24, false), first));
    // The start marker is followed by a segment of quantization tables. Its length 0x0084 is 132:
    // two bytes for the length itself and two tables of 65, an identifier and 64 entries each. The
    // last 0x00 is the identifier of the first table.
    EXPECT_THAT(Bytes(first.begin(), first.begin() + 7),
                testing::ElementsAre(0xff, 0xd8, 0xff, 0xdb, 0x00, 0x84, 0x00));
    EXPECT_THAT(Bytes(first.end() - 2, first.end()), testing::ElementsAre(0xff, 0xd9));
    // Luminance table, divided by four, in zigzag order.
    EXPECT_THAT(Bytes(first.begin() + 7, first.begin() + 15), testing::ElementsAre(4, 2, 3, 3, 3, 2, 4, 3));
    const QByteArray probe = OutputOf({"ffprobe", "-v", "error", "-show_entries", "stream=width,height,pix_fmt", "-of",
                                       "csv=p=0", ScratchFile("ten.jpg", first)});
    // The 444 in the format means that chroma is kept at full resolution.
    EXPECT_EQ(probe.trimmed(), "10,10,yuvj444p");
    Bytes single;
    ASSERT_TRUE(CJpegEncoderMem().Encode(MakeDib(1, 1, 24, false), single));
    EXPECT_EQ(OutputOf({"ffprobe", "-v", "error", "-show_entries", "stream=width,height", "-of", "csv=p=0",
                        ScratchFile("one.jpg", single)})
                  .trimmed(),
              "1,1");

    // Threads that encode at once get what one thread gets.
    std::vector<Bytes> results(4);
    std::vector<std::thread> threads;
    const Bytes dib = MakeDib(10, 10, 24, false);
    // The results exist before the threads start, and each thread writes to its own element, so
    // the references stay valid and nothing needs a lock. The bitmap is only read.
    for (auto& result : results)
        threads.emplace_back([&] { CJpegEncoderMem().Encode(dib, result); });
    // Joining comes before the comparison, because the results may still be changing until then,
    // and destroying a joinable thread would terminate the program.
    for (auto& thread : threads)
        thread.join();
    for (const auto& result : results)
        EXPECT_EQ(result, first);
}

TEST(JpegEncoder, RefusesOtherDepthsDamagedBitmapsAndUnwritableFiles)
{
    for (const int bits : {1, 8}) {
        Bytes dib = MakeDib(8, 8, 24, false);
        reinterpret_cast<BITMAPINFOHEADER*>(dib.data())->biBitCount = uint16_t(bits);
        Bytes out;
        EXPECT_FALSE(CJpegEncoderMem().Encode(dib, out));
        EXPECT_TRUE(out.empty());
    }
    Bytes cut = MakeDib(8, 8, 24, false);
    // One missing byte is enough for a refusal: the rows need the full pitch times the height.
    cut.resize(cut.size() - 1);
    Bytes out;
    EXPECT_FALSE(CJpegEncoderMem().Encode(cut, out));

    EXPECT_FALSE(CJpegEncoderFile("/nonexistent-folder/x.jpg").Encode(MakeDib(8, 8, 24, false)));
    const QString path = ScratchPath("snapshot.jpg");
    EXPECT_TRUE(CJpegEncoderFile(path).Encode(MakeDib(8, 8, 24, false)));
    EXPECT_LT(MeanDifference(DecodedByFfmpeg(path), PatternBgr(8, 8)), 8.0);
}

TEST(PngLoad, TakesColourImagesAndRefusesGreyAndDamagedOnes)
{
    const QString source = FfmpegFixture("pattern.png", "-f lavfi -i testsrc2=s=46x30 -frames 1 -pix_fmt rgb24");
    for (const QString format : {"rgb24", "rgba", "pal8", "rgb48be"}) {
        SCOPED_TRACE(format.toStdString());
        const QString path = FfmpegFixture(format + ".png", "-i " + Quoted(source) + " -pix_fmt " + format);
        const auto image = LoadPngFromMemory(FileContents(path));
        ASSERT_TRUE(image);
        ASSERT_EQ(image->width, 46);
        ASSERT_EQ(image->height, 30);
        Bytes bgr;
        // The loader gives four bytes a pixel: blue, green, red and a 0, even for the image with
        // alpha. The first three are collected to match ffmpeg's "bgr24".
        for (size_t i = 0; i < image->pixels.size(); i += 4) {
            bgr.insert(bgr.end(), image->pixels.begin() + i, image->pixels.begin() + i + 3);
            EXPECT_EQ(image->pixels[i + 3], 0);
        }
        // Sixteen-bit samples are cut to eight bits, where ffmpeg rounds.
        EXPECT_LT(MeanDifference(bgr, DecodedByFfmpeg(path)), format == "rgb48be" ? 0.6 : 0.001);
    }

    const QString grey = FfmpegFixture("grey.png", "-i " + Quoted(source) + " -pix_fmt gray");
    EXPECT_FALSE(LoadPngFromMemory(FileContents(grey)));
    Bytes truncated = FileContents(source);
    // Half of the file still has an intact start, so the loader has to notice that the image data
    // ends early.
    truncated.resize(truncated.size() / 2);
    EXPECT_FALSE(LoadPngFromMemory(truncated));
    EXPECT_FALSE(LoadPngFromMemory(Bytes{0x89, 'P', 'N', 'G'}));
}

/// A packed bitmap with a colour table or masks between the header and the rows.
Bytes WithTable(Bytes dib, ByteSpan table, uint32_t compression = BI_RGB, uint32_t coloursUsed = 0)
{
    // The header is changed before the insertion, which may move the bytes and leave this pointer
    // dangling. The bitmap was taken by value, so the caller's stays as it was.
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
    header->biCompression = compression;
    header->biClrUsed = coloursUsed;
    dib.insert(dib.begin() + sizeof(BITMAPINFOHEADER), table.begin(), table.end());
    return dib;
}

PngWriteResult WritePng(const Bytes& dib, const QString& path, bool keepAlpha = false)
{
    CPngWriter writer;
    writer.SetDib(dib);
    writer.SetFileName(path);
    writer.SetKeepAlpha(keepAlpha);
    return writer.Run();
}

TEST(PngWriter, WritesEveryDepthAsTheSamePicture)
{
    for (const bool topDown : {false, true}) {
        for (const int bits : {24, 32}) {
            SCOPED_TRACE(testing::Message() << bits << (topDown ? " top-down" : ""));
            const QString path = ScratchPath("rgb.png");
            ASSERT_EQ(WritePng(MakeDib(37, 23, bits, topDown), path), PngWriteResult::Success);
            EXPECT_EQ(DecodedByFfmpeg(path), PatternBgr(37, 23));
        }
    }

    // 5-6-5 through bit fields: widened by repeating the top bits, so white stays white.
    const uint32_t masks[] = {0xf800, 0x07e0, 0x001f};
    Bytes dib = MakeDib(5, 2, 16, false);
    const size_t pixels = sizeof(BITMAPINFOHEADER);
    std::fill(dib.begin() + pixels, dib.end(), 0xff);
    const QString white = ScratchPath("white.png");
    // Compression 3 stands for bit fields: the three masks lie between the header and the rows and
    // tell where red, green and blue sit in a pixel.
    ASSERT_EQ(WritePng(WithTable(dib, BytesOf(masks), 3), white), PngWriteResult::Success);
    EXPECT_EQ(DecodedByFfmpeg(white), Bytes(5 * 2 * 3, 0xff));
    const Bytes file = FileContents(white);
    // The end is moved back by one to leave out the terminating zero of the literal, which is not
    // part of the chunk's name.
    const auto sbit = std::search(file.begin(), file.end(), std::begin("sBIT"), std::end("sBIT") - 1);
    ASSERT_NE(sbit, file.end());
    // The chunk's data follow its four-letter name: the number of significant bits in red, green
    // and blue.
    EXPECT_THAT(Bytes(sbit + 4, sbit + 7), testing::ElementsAre(5, 6, 5));

    // 32 bits with alpha kept.
    const QString alpha = ScratchPath("alpha.png");
    ASSERT_EQ(WritePng(MakeDib(9, 4, 32, false), alpha, true), PngWriteResult::Success);
    const Bytes bgra = DecodedByFfmpeg(alpha, "bgra");
    ASSERT_EQ(bgra.size(), 9u * 4 * 4);
    // Byte 4 * 3 + 3 is the alpha of pixel 3 in the top row, which MakeDib set to 3 * 7 = 21.
    EXPECT_EQ(bgra[4 * 3 + 3], 21);
}

TEST(PngWriter, WritesPaletteAndRunLengthImages)
{
    // Four colours, blue, green, red and a zero each.
    const uint8_t palette[] = {0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0};
    BITMAPINFOHEADER header;
    header.biWidth = 6;
    header.biHeight = 2;
    header.biBitCount = 8;
    Bytes dib(sizeof header);
    std::memcpy(dib.data(), &header, sizeof header);
    // Bottom row: 1 1 1 2 2 2; top row: 3 0 3 0 3 0.
    const uint8_t rows[] = {1, 1, 1, 2, 2, 2, 0, 0, 3, 0, 3, 0, 3, 0, 0, 0};
    // The six indices of a row are padded to eight, and the bottom row comes first. WithTable
    // later puts the palette between the header and these bytes.
    Bytes plain = dib;
    plain.insert(plain.end(), std::begin(rows), std::end(rows));
    const QString indexed = ScratchPath("indexed.png");
    // Four colours used means a table of 16 bytes; the rows are expected right after it.
    ASSERT_EQ(WritePng(WithTable(plain, palette, BI_RGB, 4), indexed), PngWriteResult::Success);
    const Bytes expected = {0,   0, 255, 0,   0, 0, 0,   0, 255, 0, 0,   0, 0, 0,   255, 0, 0,   0,
                            255, 0, 0,   255, 0, 0, 255, 0, 0,   0, 255, 0, 0, 255, 0,   0, 255, 0};
    EXPECT_EQ(DecodedByFfmpeg(indexed), expected);

    // The same rows run-length coded: runs, a line end, literal pixels and the image end.
    const uint8_t coded[] = {3, 1, 3, 2, 0, 0, 0, 6, 3, 0, 3, 0, 3, 0, 0, 1};
    // Traced: 3, 1 and 3, 2 are runs of three; 0, 0 ends the row; 0, 6 announces six literal
    // pixels, 3 0 3 0 3 0, an even number that needs no padding byte; 0, 1 ends the image.
    Bytes rle = dib;
    rle.insert(rle.end(), std::begin(coded), std::end(coded));
    const QString runs = ScratchPath("runs.png");
    ASSERT_EQ(WritePng(WithTable(rle, palette, 1, 4), runs), PngWriteResult::Success);
    EXPECT_EQ(DecodedByFfmpeg(runs), expected);

    Bytes wrongDepth = WithTable(rle, palette, 1, 4);
    // Compression 1 is run-length coding for 8-bit pixels and does not go with a depth of 4.
    reinterpret_cast<BITMAPINFOHEADER*>(wrongDepth.data())->biBitCount = 4;
    CPngWriter writer;
    writer.SetDib(wrongDepth);
    writer.SetFileName(ScratchPath("bad.png"));
    EXPECT_EQ(writer.Run(), PngWriteResult::UnsupportedImage);
    EXPECT_FALSE(writer.Error().isEmpty());
}

TEST(PngWriter, ReportsWhatItCannotWrite)
{
    CPngWriter writer;
    // With neither input set, the missing file name is reported first; once it is set, the missing
    // bitmap is. The same writer serves throughout, so Run has to work again after a failure.
    EXPECT_EQ(writer.Run(), PngWriteResult::UnknownError);
    EXPECT_EQ(writer.Error(), "Output filename not set");
    writer.SetFileName(ScratchPath("x.png"));
    EXPECT_EQ(writer.Run(), PngWriteResult::UnknownError);
    EXPECT_EQ(writer.Error(), "Input DIB not set");

    Bytes huge = MakeDib(4, 4, 24, false);
    reinterpret_cast<BITMAPINFOHEADER*>(huge.data())->biWidth = 2000000;
    writer.SetDib(huge);
    EXPECT_EQ(writer.Run(), PngWriteResult::InvalidBmp);
    // The buffer is also far too short for this width, so the text shows that the dimensions are
    // checked before the amount of data.
    EXPECT_EQ(writer.Error(), "Unreasonable image dimensions (2000000x4)");

    Bytes cut = MakeDib(4, 4, 24, false);
    cut.resize(cut.size() - 3);
    writer.SetDib(cut);
    EXPECT_EQ(writer.Run(), PngWriteResult::InvalidBmp);

    const Bytes good = MakeDib(4, 4, 24, false);
    writer.SetDib(good);
    // The bitmap is good this time, so the failure can come only from the folder that does not
    // exist.
    writer.SetFileName("/nonexistent-folder/x.png");
    EXPECT_EQ(writer.Run(), PngWriteResult::WriteFailed);
    EXPECT_EQ(writer.Error(), "Unable to write file");
}

} // namespace

TEST(PictureFile, ReadsAPictureAsItsNameSaysAndAMisnamedOneByItsBytes)
{
    QImage picture(5, 3, QImage::Format_RGB32);
    picture.fill(qRgb(10, 200, 30));
    picture.setPixel(2, 1, qRgb(250, 5, 90));
    // The files hold PNG data whatever their names say, so the wrong ending and the absent one can
    // be read only by looking at the contents.
    for (const char* name : {"plain.png", "upper.PNG", "misnamed.jpg", "nameless"}) {
        const QString path = ScratchPath(name);
        ASSERT_TRUE(picture.save(path, "PNG"));
        const QImage read = ReadPictureFile(path);
        // The size is asserted before the pixels are read, as those coordinates would be outside
        // an empty image.
        ASSERT_EQ(read.size(), picture.size()) << name;
        EXPECT_EQ(read.pixel(2, 1), picture.pixel(2, 1)) << name;
        EXPECT_EQ(read.pixel(0, 0), picture.pixel(0, 0)) << name;
    }
    EXPECT_TRUE(ReadPictureFile(ScratchPath("missing.png")).isNull());
}
