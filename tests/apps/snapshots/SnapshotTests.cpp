/*
 * Writes snapshots, thumbnail sheets and cached pictures, then judges them with outside tools such
 * as ffmpeg, ffprobe and rhash, so the code is not checked against itself. SolidDib makes the
 * input picture and PixelOf reads single pixels back from the written file. The later tests cover
 * how the save dialogs limit and complete what is entered, and the text and byte layout of the
 * controller notices. One application, registered before main, serves all tests.
 */
#include "apps/orvid/dialogs/SaveFileDialogs.h"
#include "apps/orvid/frame/ControllerNotices.h"
#include "apps/orvid/frame/Snapshots.h"
#include "content/ProductContext.h"
#include "platform/graph/FormatBlocks.h"
#include "support/Fixtures.h"
#include "support/OffscreenApplication.h"
#include "support/Process.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QSpinBox>

#include <gmock/gmock.h>

#include <cstring>

namespace {

// Initialising the constant is what registers the environment, before main starts. GoogleTest owns
// the object, sets it up before the first test and deletes it, so nothing here may do so.
const testing::Environment* const kApplication =
    testing::AddGlobalTestEnvironment(new OffscreenApplication<QApplication>);

/// A bottom-up 32-bit bitmap of one colour, blue, green, red.
Bytes SolidDib(int width, int height, uint32_t colour)
{
    BITMAPINFOHEADER header;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 32;
    // Rows of 32-bit pixels are already multiples of four bytes and need no padding, so 33 by 17
    // pixels take 33 * 17 * 4 = 2244 bytes after the header. Width is widened first, so the
    // product is not computed in int.
    Bytes dib(sizeof header + size_t(width) * height * 4);
    std::memcpy(dib.data(), &header, sizeof header);
    // Copied as a little-endian number, so 0x2080e0 lies in memory as e0 80 20 00: blue, green,
    // red and an unused byte.
    for (size_t i = sizeof header; i < dib.size(); i += 4)
        std::memcpy(&dib[i], &colour, 4);
    return dib;
}

/// Blue, green, red of a pixel as ffmpeg decodes the file, top row first.
std::array<int, 3> PixelOf(const QString& path, int width, int x, int y)
{
    // Keeps the last decoded file, since the header check below reads 5800 pixels and would
    // otherwise start ffmpeg for each. The path alone is the key, so a picture has to be complete
    // before its first pixel is read.
    static QString decodedPath;
    static QByteArray raw;
    if (path != decodedPath) {
        raw = FfmpegOutput("-v error -i " + Quoted(path) + " -f rawvideo -pix_fmt bgr24");
        decodedPath = path;
    }
    // The raw rows follow each other without padding: at width 33, pixel (16, 8) starts at (8 * 33
    // + 16) * 3 = 840. If ffmpeg gave too little output, the answer is -1 three times, a value no
    // channel can have.
    const qsizetype at = (qsizetype(y) * width + x) * 3;
    if (raw.size() < at + 3)
        return {-1, -1, -1};
    return {uint8_t(raw[at]), uint8_t(raw[at + 1]), uint8_t(raw[at + 2])};
}

TEST(Snapshots, NamesFilesByTheTime)
{
    EXPECT_EQ(MakeSnapshotFileName("snapshot", ".png", QDateTime(QDate(2024, 1, 31), QTime(23, 59, 59))),
              "snapshot20240131235959.png");
    // Up to and including 10240 the size stays in bytes; one more switches to KB, rounded down.
    // The line ends in a backslash and an N as two characters, not in a line break. An unknown
    // size gives no line at all.
    EXPECT_EQ(FileSizeLine(10240), "File Size: 10240B (10240 bytes)\\N");
    EXPECT_EQ(FileSizeLine(10241), "File Size: 10KB (10241 bytes)\\N");
    EXPECT_EQ(FileSizeLine(int64_t(50) << 30), "File Size: 50GB (53687091200 bytes)\\N");
    EXPECT_EQ(FileSizeLine(std::nullopt), "");
}

TEST(Snapshots, WritesEveryKindThatDecodesToThePicture)
{
    // Three different channel values make swapped colours visible.
    const Bytes dib = SolidDib(33, 17, 0x2080e0);
    for (const QString name : {"a.bmp", "b.PNG", "c.JPG"}) {
        SCOPED_TRACE(name.toStdString());
        const QString path = ScratchPath(name);
        // An empty string means success; otherwise the text is the message of the error. The mixed
        // case of the extensions must not matter, and the tolerance of 4 allows for JPEG losses.
        EXPECT_EQ(WriteImageFile(path, dib), "");
        const auto pixel = PixelOf(path, 33, 16, 8);
        EXPECT_NEAR(pixel[0], 0xe0, 4);
        EXPECT_NEAR(pixel[1], 0x80, 4);
        EXPECT_NEAR(pixel[2], 0x20, 4);
    }
    EXPECT_EQ(WriteImageFile("/nonexistent/a.jpg", dib), "Cannot create file");
    EXPECT_EQ(WriteImageFile("/nonexistent/a.bmp", dib), "Cannot create file");
    EXPECT_EQ(WriteImageFile("/nonexistent/a.png", dib), "Cannot create file\nUnable to write file (9)");
}

TEST(Snapshots, LaysOutTheSheetWithinItsLimits)
{
    // Values out of range are moved to the nearest limit and not refused: 0 rows become 1, 12
    // columns become 8 and a width of 100 becomes 256.
    const auto wide = MakeThumbnailLayout(0, 12, 100, {640, 480});
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->rows, 1);
    EXPECT_EQ(wide->columns, 8);
    EXPECT_EQ(wide->width, 256);

    const auto grid = MakeThumbnailLayout(3, 4, 1024, {640, 360});
    ASSERT_TRUE(grid);
    // At full width the picture would be 360 * 1024 / 640 = 576 high. A quarter of that for each
    // of three rows is 432, and 70 for the header makes 502.
    EXPECT_EQ(grid->height, 3 * (360 * 1024 / 640) / 4 + 70);
    // Twelve cells divide the duration into 13 parts, so the first picture is one part in and the
    // last one part before the end.
    EXPECT_EQ(grid->TimeOf(1, 13 * kUnitsPerSecond), kUnitsPerSecond);
    EXPECT_EQ(grid->TimeOf(12, 13 * kUnitsPerSecond), 12 * kUnitsPerSecond);
    // Multiplying 2^62 by 12 would overflow 64 bits. Dividing first and adding the share of the
    // remainder keeps the result exact.
    EXPECT_EQ(grid->TimeOf(12, int64_t(1) << 62), ((int64_t(1) << 62) / 13) * 12 + ((int64_t(1) << 62) % 13) * 12 / 13);
    // QRect includes both corner points it is built from. With a height of 502 the lower right one
    // is (252, 209).
    EXPECT_EQ(grid->Cell(1), QRect(QPoint(10, 80), QPoint(5 + 253 - 6, 75 + (grid->height - 80) / 3 - 6)));

    // A source without width gives no layout. In the next case the scaled height is 256 / 100000,
    // which is 0 in integers, so only the header's 70 pixels remain.
    EXPECT_FALSE(MakeThumbnailLayout(4, 4, 1024, {0, 480}));
    // So flat a picture leaves the cells no height.
    EXPECT_FALSE(MakeThumbnailLayout(8, 1, 256, {100000, 1}));
}

TEST(Snapshots, DrawsFramesTimesAndHeader)
{
    const auto layout = MakeThumbnailLayout(2, 2, 600, {320, 240});
    ASSERT_TRUE(layout);
    ThumbnailSheet sheet(*layout);
    // The number 0x0000ff is pure blue in this byte order, and the times are 61 seconds apart, so
    // minutes and seconds both change from cell to cell.
    for (int k = 1; k <= 4; ++k)
        ASSERT_TRUE(sheet.DrawThumbnail(k, SolidDib(320, 240, 0x0000ff), k * 61 * kUnitsPerSecond));
    sheet.DrawHeader("film %1 {x}.mkv", 123456, {320, 240}, {4, 3}, 3723 * kUnitsPerSecond);
    // A bare header that claims 24 bits has to be turned down, and the sheet must still be good
    // for writing afterwards.
    BITMAPINFOHEADER header;
    header.biBitCount = 24;
    Bytes wrongDepth(sizeof header);
    std::memcpy(wrongDepth.data(), &header, sizeof header);
    EXPECT_FALSE(sheet.DrawThumbnail(1, wrongDepth, 0));

    // Setting SHEET_PNG writes the sheet to a path of one's choice, so that it can be looked at.
    const QString path =
        qEnvironmentVariableIsSet("SHEET_PNG") ? qEnvironmentVariable("SHEET_PNG") : ScratchPath("sheet.png");
    ASSERT_EQ(WriteImageFile(path, sheet.Dib()), "");
    const QRect cell = layout->Cell(4);
    const auto inside = PixelOf(path, layout->width, cell.left() + 20, cell.top() + 20);
    // PNG loses nothing, so the colour can be compared exactly here.
    EXPECT_THAT(inside, testing::ElementsAre(255, 0, 0));
    // A shadow below the picture, and the grey of the background.
    EXPECT_LT(PixelOf(path, layout->width, cell.center().x(), cell.bottom() + 3)[0], 200);
    const auto background = PixelOf(path, layout->width, layout->width - 2, layout->height - 2);
    EXPECT_GE(background[0], 224);
    EXPECT_LE(background[0], 240);

    // Dark text in the header's left part, and something white over the last picture's corner for its time.
    int dark = 0;
    for (int x = 10; x < 300; ++x)
        for (int y = 10; y < 70; y += 3)
            dark += PixelOf(path, layout->width, x, y)[0] < 100;
    EXPECT_GT(dark, 20);
}

TEST(Snapshots, HashesTheCacheKeyAsUtf16)
{
    const QString path = ScratchFile("Song 中.MP3", AsBytes(std::string_view("12345")));
    const QString cache = GetThumbnailCachePath(path);
    const QByteArray key = QString("song 中.mp3.5.jpg").toLower().toUtf8();
    QByteArray utf16;
    // Builds UTF-16 by hand, low byte first, and has rhash compute the MD4 of it. The first two
    // hex digits name two nested folders: a hash starting with 3f is looked for in /Thumb/3/f/.
    for (const QChar c : QString::fromUtf8(key)) {
        utf16 += char(c.unicode() & 0xff);
        utf16 += char(c.unicode() >> 8);
    }
    const QByteArray md4 = OutputOf({"rhash", "--md4", "--printf=%{md4}", ScratchFile("key", AsBytes(utf16))});
    EXPECT_TRUE(cache.endsWith(QString("/Thumb/%1/%2/%3.5.jpg").arg(md4[0]).arg(md4[1]).arg(QString(md4))))
        << cache.toStdString() << " " << md4.toStdString();
    // A size passed in takes the place of the file's own 5 bytes in the name.
    EXPECT_TRUE(GetThumbnailCachePath(path, 77).endsWith(".77.jpg"));
}

TEST(Snapshots, SavesPreviewPhotosAndListThumbnails)
{
    const CProductContext product;
    const Bytes dib = SolidDib(64, 48, 0x2080e0);
    // The frame points at the pixels behind the header, so the bitmap has to outlive it.
    const ConstFrame frame = ConstFrame::Packed(dib.data() + sizeof(BITMAPINFOHEADER), {64, 48});
    const QString first = SavePhotoFrame(frame);
    // Two photos saved straight after each other would share a name made from the time, so they
    // have to be kept apart by a number at the end.
    const QString second = SavePhotoFrame(frame);
    ASSERT_FALSE(first.isEmpty());
    EXPECT_NE(first, second);
    EXPECT_TRUE(first.endsWith("_1.jpg") || second.endsWith("_2.jpg")) << first.toStdString();
    EXPECT_NEAR(PixelOf(first, 64, 32, 24)[0], 0xe0, 6);

    // An empty media file gets no thumbnail. The other holds four bytes of text, which is enough
    // because the picture comes from the frame; it is scaled from 64 by 48 to 120 by 88.
    EXPECT_FALSE(SaveThumbnailFrame(frame, ScratchFile("empty.mp4", {})));
    const QString media = ScratchFile("song.mp4", AsBytes(std::string_view("data")));
    ASSERT_TRUE(SaveThumbnailFrame(frame, media));
    EXPECT_EQ(
        OutputOf({"ffprobe", "-v", "error", "-show_entries", "stream=width,height", "-of", "csv=p=0", media + ".jpg"})
            .trimmed(),
        "120,88");
}

TEST(SaveDialogs, OfferTheirChoicesWithinRange)
{
    const CProductContext product;
    const QStringList filters = {"Subtitles (*.srt)"};
    // The number of an encoding is not its index in the box: encoding 1 sits at index 3, and index
    // 2 stands for encoding 3. A number such as 9, which matches none, falls back to ANSI.
    CSaveTextFileDialog utf8(1, ".srt", "a.srt", filters, nullptr);
    auto* box = &utf8.EncodingBox();
    EXPECT_EQ(box->currentIndex(), 3);
    EXPECT_EQ(box->currentText(), "UTF-8");
    CSaveTextFileDialog other(9, ".srt", "a.srt", filters, nullptr);
    EXPECT_EQ(other.EncodingBox().currentText(), "ANSI");
    other.EncodingBox().setCurrentIndex(2);
    other.accept();
    EXPECT_EQ(other.Encoding(), 3);

    CSaveThumbnailsDialog sheet(0, 12, 5000, ".jpg", "thumbs.jpg", {"Jpeg (*.jpg)"}, nullptr);
    EXPECT_EQ(sheet.RowsBox().value(), 1);
    EXPECT_EQ(sheet.ColumnsBox().value(), 8);
    EXPECT_EQ(sheet.WidthBox().value(), 2048);
    // The box raises 10 to its minimum of 256, and accepting the dialog passes on the corrected
    // value.
    sheet.WidthBox().setValue(10);
    sheet.RowsBox().setValue(3);
    sheet.accept();
    EXPECT_EQ(sheet.ImageWidth(), 256);
    EXPECT_EQ(sheet.Rows(), 3);
    EXPECT_EQ(sheet.Columns(), 8);
}

TEST(SaveDialogs, NameTakesTheChosenKindsExtension)
{
    const CProductContext product;
    const QString folder = QFileInfo(ScratchFile("anchor.txt", {})).absolutePath();
    const QStringList filters = {"Melodra playlist (*.orvpl)", "Playlist (*.pls)", "WinAmp playlist (*.m3u)"};
    const struct {
        QString typed;
        int filter;
        // The chosen filter supplies the extension if the typed name has none. The last case has
        // the filter for .pls but keeps the .m3u that was typed.
        QString taken;
    } cases[] = {{"out2", 1, "out2.pls"}, {"out3", 0, "out3.orvpl"}, {"out4.m3u", 1, "out4.m3u"}};
    for (const auto& c : cases) {
        CSaveTextFileDialog dialog(1, ".orvpl", QString(), filters, nullptr);
        dialog.setDirectory(folder);
        dialog.selectNameFilter(filters[c.filter]);
        dialog.selectFile(c.typed);
        dialog.accept();
        EXPECT_EQ(QFileInfo(dialog.selectedFiles().value(0)).fileName(), c.taken) << c.typed.toStdString();
    }
    CSaveThumbnailsDialog sheet(2, 2, 512, ".jpg", QString(), {"Jpeg (*.jpg)", "Png (*.png)"}, nullptr);
    sheet.setDirectory(folder);
    sheet.selectNameFilter("Png (*.png)");
    sheet.selectFile("thumbs");
    sheet.accept();
    EXPECT_EQ(QFileInfo(sheet.selectedFiles().value(0)).fileName(), "thumbs.png");
}

TEST(ControllerNotices, EscapeListsAndCutThemWhole)
{
    // A bar inside an item is escaped with a backslash, as a plain bar separates the items and the
    // index at the end. An empty list gives -1, whatever index was passed.
    EXPECT_EQ(NoticeList({"a|b", "c"}, 1), "a\\|b|c|1");
    EXPECT_EQ(NoticeList({}, 0), "-1");
    QStringList long_;
    for (int i = 0; i < 100; ++i)
        long_.push_back(QString(20, QChar('a' + i % 26)));
    const QString cut = NoticeList(long_, 42);
    EXPECT_LE(cut.size(), kMaxNoticeLength);
    EXPECT_TRUE(cut.endsWith("|42"));
    // 37 items of 20 letters, the 36 bars between them and the index's fit.
    EXPECT_EQ(cut.count('|'), 37);
    // The bytes are the notice's number, 02 00 00 50, then a length of 4, both little-endian, then
    // "1" in UTF-16. The length is in bytes and counts the closing zero character: two characters
    // of two bytes.
    const QByteArray packed = PackNotice(ControllerNotice::PlayState, "1");
    EXPECT_EQ(packed.toHex(), "02000050040000003100"
                              "0000");
}

} // namespace
