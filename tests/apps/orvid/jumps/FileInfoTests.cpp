// The Properties sheet's texts, and what it says of a real film beside what stat and ffprobe say.

#include "apps/orvid/dialogs/FileInfoSheet.h"
#include "engine/FGManagerKinds.h"
#include "platform/graph/GraphInterfaces.h"
#include "platform/stock/StockFilters.h"
#include "settings/Settings.h"
#include "support/Fixtures.h"
#include "support/Process.h"

#include <QApplication>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

TEST(FileInfo, SizesLengthsAndRatiosReadAsTheSheetShowsThem)
{
    // A unit is kept up to 10240 of it, then the next one is used, and fractions are cut. 10241
    // bytes give 10KB. 123456789 bytes are 120563KB, which is over the limit, so they show as
    // 117MB and not as the nearer 118MB.
    const std::pair<int64_t, const char*> sizes[] = {{0, "0B (0 bytes)"},
                                                     {10240, "10240B (10240 bytes)"},
                                                     {10241, "10KB (10241 bytes)"},
                                                     {123456789, "117MB (123456789 bytes)"},
                                                     {50'000'000'000'000, "46566GB (50000000000000 bytes)"}};
    for (const auto& [bytes, text] : sizes)
        EXPECT_EQ(FormatFileSize(bytes), text);

    // Lengths count 10,000,000 units to the second. The cast cuts 7509.9 to 7509 seconds and the
    // last term adds 0.9 seconds again, so the text shows that a fraction is cut and not rounded
    // up to 02:05:10.
    EXPECT_EQ(FormatMediaLength(int64_t(2 * 3600 + 5 * 60 + 9.9) * 10'000'000 + 9'000'000), "02:05:09");
    // Hours run on past 24 and may take three digits. A length of zero gives no text at all.
    EXPECT_EQ(FormatMediaLength(int64_t(125) * 3600 * 10'000'000), "125:00:00");
    EXPECT_EQ(FormatMediaLength(0), "");

    // The ratio is added only when it differs from that of the pixels: 720 x 576 is 5:4, so 16:9
    // is shown, while 640 x 480 is 4:3 already. 1024:576 is first divided by 64, which also gives
    // 16:9. A ratio of 0:0 is left out, and a picture without width gives an empty text.
    EXPECT_EQ(FormatVideoSize({720, 576}, {16, 9}), "720 x 576 (AR 16:9)");
    EXPECT_EQ(FormatVideoSize({720, 576}, {1024, 576}), "720 x 576 (AR 16:9)");
    EXPECT_EQ(FormatVideoSize({640, 480}, {4, 3}), "640 x 480");
    EXPECT_EQ(FormatVideoSize({640, 480}, {0, 0}), "640 x 480");
    EXPECT_EQ(FormatVideoSize({0, 480}, {4, 3}), "");
}

TEST(FileInfo, GreatestCommonDivisorEndsOnNegativeValues)
{
    // The result is positive for each of these pairs, and 1 when either number is zero, so it can
    // be divided by. INT_MIN is here because its positive counterpart does not fit an int.
    const struct {
        int a, b, gcd;
    } cases[] = {{1920, 1080, 120}, {-16, 9, 1}, {-1024, -576, 64}, {0, 5, 1}, {7, 0, 1}, {INT_MIN, 2, 2}};
    for (const auto& row : cases)
        EXPECT_EQ(ComputeGcd(row.a, row.b), row.gcd) << row.a << " " << row.b;
}

TEST(FileInfo, LocationAndTypeComeFromTheName)
{
    // A drive's root keeps its separator, while other folders lose theirs. An address that ends in
    // a slash gives its last piece, "films", as the file, and a bare name gives an empty folder.
    const struct {
        const char* name;
        const char* folder;
        const char* file;
    } splits[] = {{"C:\\movie.avi", "C:\\", "movie.avi"},
                  {"/films/a/movie.avi", "/films/a", "movie.avi"},
                  {"movie.avi", "", "movie.avi"},
                  {"http://host/films/", "http://host", "films"}};
    for (const auto& row : splits) {
        const auto [folder, file] = SplitClipLocation(row.name);
        EXPECT_EQ(folder, row.folder) << row.name;
        EXPECT_EQ(file, row.file) << row.name;
    }
    // The extension keeps its case. A file address is read like a path, and an address whose last
    // piece has no extension gives its scheme instead.
    EXPECT_EQ(FileTypeExtension("/films/movie.Mkv"), ".Mkv");
    EXPECT_EQ(FileTypeExtension("file:///films/movie.mkv"), ".mkv");
    EXPECT_EQ(FileTypeExtension("rtsp://host/live"), "rtsp");
}

TEST(FileInfo, DetailsOfAPlayingFilmAgreeWithStatAndFfprobe)
{
    RegisterStockFilters();
    // The null renderers let the film play without a window or a sound device. They are chosen
    // before RenderFile, which builds the graph.
    CurrentSettings().DSVidRen = VideoRendererKind::NullUncompressed;
    CurrentSettings().AudioRendererType = kNullAudioRendererName.toString();
    const QString film = FfmpegFixture("properties.mkv", "-f lavfi -i testsrc2=s=320x240:r=25:d=3 -f lavfi -i "
                                                         "sine=d=3 -c:v mpeg4 -c:a mp2");
    const auto graph = MakeCom<CFGManagerPlayer>();
    // An assertion, because the details below are read from the running graph and would mean
    // nothing without it.
    ASSERT_EQ(graph->RenderFile(film), S_OK);
    const FileDetails details = CollectFileDetails(film, graph.Get(), nullptr);

    // The output of stat ends with a newline, which has to go before the number is compared as
    // text.
    const QString bytes = QString(RunProcess({"stat", "-c", "%s", film}).output).trimmed();
    EXPECT_EQ(details.size, FormatFileSize(bytes.toLongLong()));
    // The check above uses the sheet's own formatting on both sides. This one compares the plain
    // byte count with what stat printed.
    EXPECT_TRUE(details.size.endsWith("(" + bytes + " bytes)"));
    const QJsonObject probe =
        QJsonDocument::fromJson(
            RunProcess({"ffprobe", "-v", "quiet", "-of", "json", "-show_format", "-show_streams", film}).output)
            .object();
    // The duration comes from ffprobe as a JSON string in seconds, so it is taken as a string
    // first. Asking the value for a double directly would give 0.
    const double seconds = probe["format"].toObject()["duration"].toString().toDouble();
    EXPECT_EQ(details.length, FormatMediaLength(int64_t(seconds * 10'000'000)));
    EXPECT_EQ(details.name, "properties.mkv");
    // A line for each decoded stream, video and audio, named after its pin.
    int video = 0;
    int audio = 0;
    for (const QString& line : details.streams) {
        // A comparison counts as 0 or 1, so each line adds to the count of its own kind only.
        video += line.startsWith("Video:");
        audio += line.startsWith("Audio:");
        EXPECT_TRUE(line.endsWith(']')) << line.toStdString();
    }
    int probedVideo = 0;
    int probedAudio = 0;
    for (const QJsonValue stream : probe["streams"].toArray()) {
        probedVideo += stream.toObject()["codec_type"] == "video";
        probedAudio += stream.toObject()["codec_type"] == "audio";
    }
    EXPECT_EQ(video, probedVideo);
    EXPECT_EQ(audio, probedAudio);
}

namespace {

/// A film with a text file attached, played through null renderers.
QString AttachedFilm()
{
    RegisterStockFilters();
    CurrentSettings().DSVidRen = VideoRendererKind::NullUncompressed;
    CurrentSettings().AudioRendererType = kNullAudioRendererName.toString();
    // The words are written with printf and no newline, so the attachment holds exactly the 14
    // bytes that the test compares. The type is given explicitly because the Matroska muxer wants
    // one for an attachment.
    return Fixture("attached.mkv", "printf 'attached words' > notes.txt && ffmpeg -v error -f lavfi -i "
                                   "testsrc2=s=160x120:r=25:d=1 -c:v mpeg4 -attach notes.txt "
                                   "-metadata:s:t mimetype=text/plain \"$OUT\"");
}

} // namespace

TEST(FileInfo, AFilmWithAnAttachmentHasAResourcesPage)
{
    const QString film = AttachedFilm();
    const QString plain = FfmpegFixture("plain.mkv", "-f lavfi -i testsrc2=s=160x120:r=25:d=1 -c:v mpeg4");
    const auto graph = MakeCom<CFGManagerPlayer>();
    ASSERT_EQ(graph->RenderFile(film), S_OK);
    const std::vector<CDSMResource> resources = CollectResources(graph.Get());
    // Stops the test here if the list is empty, since the lines below read its first element.
    ASSERT_EQ(resources.size(), 1u);
    EXPECT_EQ(resources[0].name, "notes.txt");
    EXPECT_EQ(resources[0].mime, "text/plain");
    // Built with an explicit length, as the data is raw bytes with no closing zero to rely on.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(resources[0].data.data()), qsizetype(resources[0].data.size())),
              "attached words");
    // The attachment accounts for the third page: the plain film below, opened the same way, has
    // two.
    EXPECT_EQ(CPPageFileInfoSheet(film, graph.Get(), nullptr, 13579).PageCount(), 3);

    const auto plainGraph = MakeCom<CFGManagerPlayer>();
    ASSERT_EQ(plainGraph->RenderFile(plain), S_OK);
    EXPECT_EQ(CPPageFileInfoSheet(plain, plainGraph.Get(), nullptr, 13579).PageCount(), 2);
}

TEST(FileInfo, AResourceThatCannotBeSavedIsReported)
{
    const QString film = AttachedFilm();
    const auto graph = MakeCom<CFGManagerPlayer>();
    ASSERT_EQ(graph->RenderFile(film), S_OK);
    CPPageFileInfoSheet sheet(film, graph.Get(), nullptr, 13579);
    auto* resources = sheet.findChild<QTreeWidget*>();
    ASSERT_TRUE(resources);
    // Saving works on the selected row, so the row has to be chosen before the button is expected
    // to be enabled.
    resources->topLevelItem(0)->setSelected(true);
    QPushButton* save = nullptr;
    for (QPushButton* button : sheet.findChildren<QPushButton*>())
        if (button->text() == "Save As...")
            save = button;
    // The pointer is tested first, so a button that was not found fails the test instead of
    // crashing it.
    ASSERT_TRUE(save && save->isEnabled());

    // Beneath a plain file, which no one can write into, not even the super-user.
    const QString notFolder = ScratchFile("not a folder", AsBytes(std::string_view("x")));
    // The click on the button returns only after the file chooser has closed, so the chooser must
    // be answered from within its own event loop. The timer is started before the click and looks
    // every 50 ms until the active modal window is a file dialog.
    QTimer chooser;
    QObject::connect(&chooser, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            dialog->selectFile(notFolder + "/notes.txt");
            // Called by name, because QFileDialog declares its accept as protected.
            QMetaObject::invokeMethod(dialog, "accept");
        }
    });
    chooser.start(50);
    save->click();
    chooser.stop();

    // The notice is looked for among the sheet's children after the click has returned, so it has
    // to be a child of the sheet and still exist by then.
    const auto notices = sheet.findChildren<QMessageBox*>();
    ASSERT_EQ(notices.size(), 1) << "the failure was not told";
    EXPECT_TRUE(notices.front()->text().startsWith("The resource could not be saved as " + notFolder + "/notes.txt"))
        << notices.front()->text().toStdString();
}
