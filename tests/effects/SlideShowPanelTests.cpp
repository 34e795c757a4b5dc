/*
 * Drives the slide show panel from catalogue to playback, with a scripted HTTP server in place of
 * the picture service. A test that downloads first writes the service address and a catalogue,
 * then lets a panel load them, and pumps the event loop until the rows reach the expected states.
 * What the server's handler shares with the test body is guarded by a mutex or is atomic. The
 * other tests work on local pictures, on thumbnails made straight from files, or on a player fed
 * by callbacks.
 */
#include "content/DataFiles.h"
#include "content/Packages.h"
#include "content/ProductContext.h"
#include "effects/ListThumbnailRefresher.h"
#include "effects/SlideShowPanel.h"
#include "musicbox/BtEngine.h"
#include "musicbox/Catalogue.h"
#include "platform/base/ByteWriter.h"
#include "platform/stock/StockFilters.h"
#include "preview/Preview.h"
#include "preview/SourceGraphs.h"
#include "skin/AlphaButton.h"
#include "support/ClaimingPicture.h"
#include "support/Fixtures.h"
#include "support/Process.h"
#include "support/ScriptedServer.h"
#include "support/SwfListing.h"
#include "util/Ed2kHash.h"

#include <gmock/gmock.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QTime>

#include <zlib.h>

namespace {

// One picture of the scripted service: WriteCatalogue lists it and SendPicture serves it. Within a
// test the sizes must differ, because the handlers tell pictures apart by the size in the
// requested address.
struct Picture {
    std::string name;
    Bytes contents;
    // When false, the catalogue gets a hash with one bit flipped, so a download that arrives whole
    // must still be refused.
    bool rightHash = true;
};

/// The catalogue of one slide list, whose records name the pictures with their sizes and hashes.
void WriteCatalogue(const std::vector<Picture>& pictures)
{
    // The records are gathered uncompressed first, since the list file begins with their total
    // size.
    Bytes records;
    ByteWriter writer(records);
    for (const Picture& picture : pictures) {
        // The hash is taken from a file, so the contents go to a scratch file first. The next
        // picture reuses that file, which is fine because the digest has been computed by then.
        std::optional<Md4Digest> hash = ComputeEd2kHash(ScratchFile("hashed.bin", picture.contents));
        // A failed ASSERT returns from the function it stands in, which is why this helper returns
        // void.
        ASSERT_TRUE(hash);
        if (!picture.rightHash)
            (*hash)[0] ^= 1;
        // Each record has 40 bytes ahead of the name: 13 zeros, two single bytes, the 16-byte
        // hash, a zero, and two 32-bit little-endian numbers for the picture's size and the name's
        // length.
        writer.Put(Bytes(13, 0));
        writer.U8(100); // what the file says is not what the list shows
        writer.U8(3);
        writer.Put(*hash);
        writer.U8(0);
        writer.U32LE(uint32_t(picture.contents.size()));
        // The length counts the closing zero written after the name, so "sea.png" is stored as 8.
        writer.U32LE(uint32_t(picture.name.size() + 1));
        writer.Put(AsBytes(picture.name));
        writer.U8(0);
    }
    // compressBound gives the worst case for the buffer. compress then lowers packedSize to the
    // bytes really used, and only those are appended to the list.
    uLongf packedSize = compressBound(uLong(records.size()));
    Bytes packed(packedSize);
    ASSERT_EQ(compress(packed.data(), &packedSize, records.data(), uLong(records.size())), Z_OK);
    Bytes list;
    // The unpacked size stands in front of the zlib stream, which does not carry it itself.
    ByteWriter(list).U32LE(uint32_t(records.size()));
    Append(list, std::span(packed).first(packedSize));
    const QString folder = CreateDataSubfolder("qdepot/slideshow");
    QFile file(folder + "/demo.lst");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(list.data()), qsizetype(list.size()));
    file.close();
    QFile catalogue(folder + "/lib_slideshow.zip");
    ASSERT_TRUE(catalogue.open(QIODevice::WriteOnly));
    // The index is plain text despite its extension. Its list attribute must match the name of the
    // file written above, and its single entry is why the tests expect exactly one catalogue list.
    catalogue.write(R"(<cat enable="1" name="demo" list="demo.lst" url="" hash="0"/cat>)");
}

/// Answers a request with the picture's bytes.
void SendPicture(int client, const QByteArray& request, const Picture& picture)
{
    // FileAnswer builds a handler from the bytes, and that handler is called at once with this
    // client and request.
    FileAnswer(QByteArray(reinterpret_cast<const char*>(picture.contents.data()), qsizetype(picture.contents.size())))(
        client, request);
}

// Repeatable bytes that differ by seed. The i / 251 term keeps the pattern from simply repeating
// every 256 bytes: with seed 7, byte 1 is 7 and byte 251 is 1757 + 1 = 1758, cut to 222.
Bytes Contents(size_t size, int seed)
{
    Bytes contents(size);
    for (size_t i = 0; i < size; ++i)
        contents[i] = uint8_t(i * seed + i / 251);
    return contents;
}

// Gives each test a Qt application, a product context and emptied download folders. The panels are
// locals of the test bodies, so they are destroyed before any of these members.
class SlideShowPanelTest : public testing::Test {
protected:
    SlideShowPanelTest()
    {
        // A picture left over from an earlier test would count as being on disk and would not be
        // fetched, and an old catalogue could be loaded in place of the test's own.
        QDir(GetModuleFolderPath("slideshow")).removeRecursively();
        QDir(GetModuleFolderPath("qdepot")).removeRecursively();
    }

    /// The service at `server`, whose catalogue lists `pictures`.
    void UseService(const ScriptedServer& server, const std::vector<Picture>& pictures)
    {
        // Both the address and the catalogue have to be in place before the panel's
        // LoadSlideCatalogue is called.
        m_product.Settings.WriteString(kMusicBoxSection, MusicBoxService::kServiceUrl, server.Url(""));
        WriteCatalogue(pictures);
    }

    // QApplication keeps a reference to argc, so this member must be declared before the
    // application and outlive it.
    int m_argc = 0;
    QApplication m_application{m_argc, nullptr};
    // Declared after the application, so it is built once Qt is running and destroyed before Qt
    // goes away.
    CProductContext m_product{QStringLiteral("skins\\default\\default.ini"),
                              Profile::InIniFile(ScratchPath("slides.ini"))};
    QObject m_entries;
};

} // namespace

TEST_F(SlideShowPanelTest, DownloadAllFetchesEachPictureFromTheServicePassingOverAFailedOneAndPlaysThem)
{
    // The second picture is served correctly but listed with a wrong hash, so it fails on the
    // check of its contents and not on the transfer. The third is much larger than the others, so
    // that a long download is covered too.
    const std::vector<Picture> pictures = {
        {"sea.png", Contents(12'000, 7)},
        {"bad.png", Contents(20'000, 11), false},
        {"hill.jpg", Contents(1'500'000, 13)},
    };
    // Guards the list of addresses, which the server's handler fills while the test body runs.
    std::mutex lock;
    QStringList asked;
    const ScriptedServer server([&](int client, const QByteArray& request) {
        const QString path = QString::fromLatin1(request.split(' ').value(1));
        {
            // Held only for the push, so that sending a large picture does not hold up the
            // recording of other requests.
            const std::scoped_lock hold(lock);
            asked.push_back(path);
        }
        for (const Picture& picture : pictures) {
            // The address ends in the picture's size and extension, as "<hash>.<size>.png.zip".
            const QString tail = QString(".%1.%2.zip")
                                     .arg(picture.contents.size())
                                     .arg(QFileInfo(QString::fromStdString(picture.name)).suffix());
            if (path.endsWith(tail)) {
                SendPicture(client, request, picture);
                return;
            }
        }
        // Anything that is not one of the pictures gets this answer, including requests for
        // thumbnails, whose addresses end in .jpg.
        ScriptedServer::Send(client, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
    });
    UseService(server, pictures);

    bool cleared = false;
    // The callback stands for clearing the preview; the flag shows later that starting the show
    // called it.
    mdrToolRightbarViewListSlideshow panel(nullptr, [&] { cleared = true; });
    panel.resize(220, 700);
    panel.show();
    panel.LoadSlideCatalogue(nullptr, m_entries);
    ASSERT_EQ(panel.CatalogueLists().size(), 1u);
    mdrToolRightbarViewListSlideshowCtrl& list = *panel.CatalogueLists().front();
    ASSERT_EQ(list.count(), 3);
    // 12,000 / 1024 is 11.7, cut to 11KB. Likewise 1,500,000 bytes are 1.43 megabytes and show as
    // 1MB.
    EXPECT_EQ(list.ItemText(0), "0#11KB(Online≈)\r\nsea.png");
    EXPECT_EQ(list.ItemText(2), "2#1MB(Online≈)\r\nhill.jpg");
    EXPECT_FALSE(panel.Commands().StateOf(Command::SlideDownloadAll).IsEnabled()) << "the local list is current";

    panel.SelectList(&list);
    // Nothing of this list is on disk yet, so there is nothing to play.
    EXPECT_FALSE(panel.Commands().StateOf(Command::SlidePlay).IsEnabled());
    ASSERT_TRUE(panel.Commands().Send(Command::SlideDownloadAll));
    EXPECT_TRUE(panel.Commands().StateOf(Command::SlideDownloadAll).IsChecked());
    // The first row is marked at once, so that a double click meanwhile fetches nothing twice.
    list.ActivateItem(0);
    // Waits until the rows have exactly these states, in row order, and no work is pending. The
    // event loop must be pumped here, because nothing else runs it during the test; without the
    // BusyCount check the files and request counts could still change after the states match.
    const auto settled = [&](const std::vector<uint8_t>& states) {
        return WaitUntil(
            [&] {
                QCoreApplication::processEvents();
                for (size_t i = 0; i < states.size(); ++i)
                    if (list.Records()[i].State() != states[i])
                        return false;
                return m_product.BusyCount == 0;
            },
            std::chrono::seconds(20));
    };
    ASSERT_TRUE(settled({PackageState::kDone, PackageState::kFailed, PackageState::kDone}))
        << list.ItemText(0).toStdString() << " " << list.ItemText(1).toStdString() << " "
        << list.ItemText(2).toStdString();

    // Each picture was asked for at its own address, the first (a single plain request) once, and only what its record
    // names was kept.
    {
        const std::scoped_lock hold(lock);
        // The filtered list being as long as the whole one means that no request went to an
        // address outside this folder.
        EXPECT_EQ(asked.filter("/qdepot/slideshow/file/").size(), asked.size());
        EXPECT_EQ(asked.filter(".12000.png.zip").size(), 1) << asked.join(' ').toStdString();
    }
    EXPECT_EQ(FileContents(list.PicturePath(0)), pictures[0].contents);
    EXPECT_EQ(FileContents(list.PicturePath(2)), pictures[2].contents);
    // The bytes with the wrong hash must not remain under the picture's final name, where they
    // would pass for a finished download.
    EXPECT_FALSE(QFile::exists(list.PicturePath(1)));
    // The file on disk carries an extra .duv ending, which the row's text leaves out.
    EXPECT_TRUE(list.PicturePath(0).endsWith("/slideshow/sea.png.duv"));
    EXPECT_EQ(list.ItemText(1), "1#19KB(Fail)\r\nbad.png");
    EXPECT_EQ(list.ItemText(2), "2#1MB(Local√)\r\nhill.jpg");
    // Of the three rows only the two finished ones count; the failed one is left out.
    EXPECT_EQ(list.PlayableCount(), 2);
    EXPECT_EQ(panel.SlidesCaption(), "Double click to download demo image first.");

    // The first picture that arrived started the show.
    EXPECT_TRUE(cleared);
    EXPECT_TRUE(panel.Player().IsPlaying());
    ASSERT_TRUE(panel.Player().SlideRecord());
    // The order in which the downloads finish is not fixed, so either of the two good pictures may
    // be the one that started the show.
    EXPECT_TRUE(panel.Player().SlideRecord()->pszFile == list.PicturePath(0) ||
                panel.Player().SlideRecord()->pszFile == list.PicturePath(2));

    // A picture on disk is not fetched at all.
    const int before = server.Requests();
    list.ActivateItem(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(server.Requests(), before);
    panel.StopSlideShow();
}

TEST_F(SlideShowPanelTest, AFailedPictureIsFetchedAgainByTheNextDoubleClickOrDownloadAll)
{
    const std::vector<Picture> pictures = {{"sea.png", Contents(12'000, 7)}, {"hill.png", Contents(30'000, 13)}};
    // Each picture's first request is refused, and every one after it is answered.
    std::mutex lock;
    // Counts requests by full address. Thumbnail requests do not get this far, since the size test
    // below needs an address ending in .zip, so only real picture downloads are counted.
    std::map<QString, int> askedFor;
    const ScriptedServer server([&](int client, const QByteArray& request) {
        const QString path = QString::fromLatin1(request.split(' ').value(1));
        for (const Picture& picture : pictures) {
            if (!path.endsWith(QString(".%1.png.zip").arg(picture.contents.size())))
                continue;
            const std::scoped_lock hold(lock);
            // The first request finds 0 and leaves the loop for the 503 below; the second finds 1
            // and is answered. The final count of two relies on each attempt being a single
            // request, which is why both pictures are small.
            if (askedFor[path]++ == 0)
                break;
            SendPicture(client, request, picture);
            return;
        }
        ScriptedServer::Send(client, "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n\r\n");
    });
    UseService(server, pictures);

    mdrToolRightbarViewListSlideshow panel(nullptr, [] {});
    panel.resize(220, 700);
    panel.show();
    panel.LoadSlideCatalogue(nullptr, m_entries);
    ASSERT_EQ(panel.CatalogueLists().size(), 1u);
    mdrToolRightbarViewListSlideshowCtrl& list = *panel.CatalogueLists().front();
    panel.SelectList(&list);
    // Looks at one row only, since the other may rightly be in a different state at that moment.
    const auto settled = [&](int row, uint8_t state) {
        return WaitUntil(
            [&] {
                QCoreApplication::processEvents();
                return list.Records()[size_t(row)].State() == state && m_product.BusyCount == 0;
            },
            std::chrono::seconds(20));
    };

    // A double click that fails says so, and the next one fetches the picture.
    list.ActivateItem(0);
    ASSERT_TRUE(settled(0, PackageState::kFailed)) << list.ItemText(0).toStdString();
    EXPECT_EQ(list.ItemText(0), "0#11KB(Fail)\r\nsea.png");
    EXPECT_FALSE(QFile::exists(list.PicturePath(0)));
    list.ActivateItem(0);
    // Checked without pumping events in between: ActivateItem itself must replace the failed mark
    // before it returns.
    EXPECT_EQ(list.ItemText(0), "0#11KB(Down...)\r\nsea.png") << "the second try shows at once";
    ASSERT_TRUE(settled(0, PackageState::kDone)) << list.ItemText(0).toStdString();
    EXPECT_EQ(FileContents(list.PicturePath(0)), pictures[0].contents);
    EXPECT_EQ(list.ItemText(0), "0#11KB(Local√)\r\nsea.png");

    // A round of "Download All" passes over the failure and ends; the next round fetches it.
    ASSERT_TRUE(panel.Commands().Send(Command::SlideDownloadAll));
    // Row 0 is already on disk, so this round requests only the second picture, whose first
    // request is refused.
    ASSERT_TRUE(settled(1, PackageState::kFailed)) << list.ItemText(1).toStdString();
    EXPECT_EQ(list.ItemText(1), "1#29KB(Fail)\r\nhill.png");
    // The command works as a switch. This press turns it off, and only the next one begins a new
    // round, in which the failed row is tried again.
    ASSERT_TRUE(panel.Commands().Send(Command::SlideDownloadAll)) << "the round is stopped";
    EXPECT_FALSE(panel.Commands().StateOf(Command::SlideDownloadAll).IsChecked());
    ASSERT_TRUE(panel.Commands().Send(Command::SlideDownloadAll));
    ASSERT_TRUE(settled(1, PackageState::kDone)) << list.ItemText(1).toStdString();
    EXPECT_EQ(FileContents(list.PicturePath(1)), pictures[1].contents);
    EXPECT_TRUE(list.AllOnDisk());
    // Here the command goes off by itself, with no further press, because no row is left to fetch.
    EXPECT_FALSE(panel.Commands().StateOf(Command::SlideDownloadAll).IsChecked()) << "every picture is on disk";
    {
        const std::scoped_lock hold(lock);
        // Two addresses, each asked for twice: one refusal and one success. A higher count would
        // mean that a finished picture was fetched again or a failed one retried unasked.
        ASSERT_EQ(askedFor.size(), 2u);
        for (const auto& [path, count] : askedFor)
            EXPECT_EQ(count, 2) << path.toStdString();
    }
    panel.StopSlideShow();
}

TEST_F(SlideShowPanelTest, APackagedPictureOrMovieShowsWhatIsInsideAsItsThumbnail)
{
    // One flat colour, so the middle pixel keeps its exact value however the picture is scaled;
    // PNG loses nothing either.
    QImage picture(160, 120, QImage::Format_RGB32);
    picture.fill(QColor(20, 200, 60));
    QByteArray png;
    QBuffer buffer(&png);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "PNG"));
    Bytes package(png.begin(), png.end());
    // Scrambles the buffer in place, which turns the plain PNG into the form a .duv package has on
    // disk.
    ASSERT_EQ(UnscrambleBuffer(package, ScrambleDirection::Scramble), S_OK);
    const QImage shown = CListThumbnailRefresher::ThumbnailOf(ScratchFile("slideshow/green.png.duv", package));
    ASSERT_FALSE(shown.isNull());
    EXPECT_LE(shown.width(), CListThumbnailRefresher::kThumbnailSize.width());
    EXPECT_EQ(QColor(shown.pixel(shown.width() / 2, shown.height() / 2)), QColor(20, 200, 60));
    // A package of another kind of file has no picture of its own.
    EXPECT_TRUE(CListThumbnailRefresher::ThumbnailOf(ScratchFile("slideshow/song.mp3.duv", package)).isNull());

    // A movie shows its middle frame: the scene's red box, the stage scaled to the thumbnail's width.
    const QByteArray scene = SceneMovie(true, false);
    Bytes movie(scene.begin(), scene.end());
    ASSERT_EQ(UnscrambleBuffer(movie, ScrambleDirection::Scramble), S_OK);
    const QImage frame = CListThumbnailRefresher::ThumbnailOf(ScratchFile("mask/scene.swf.duv", movie));
    ASSERT_FALSE(frame.isNull());
    // Pixels of the thumbnail for each unit of the stage, taken from the widths alone.
    const double scale = double(CListThumbnailRefresher::kThumbnailSize.width()) / SwfScene::kStage.width();
    // Maps the centre of the red box from the stage to the thumbnail. The scaled stage is centred
    // vertically, so half of the spare height is added: for a frame 59 high and a scaled stage 54
    // high, that is 2.5 pixels.
    const QPointF red = QPointF(SwfScene::kRedBox.center()) * scale +
                        QPointF(0, (frame.height() - SwfScene::kStage.height() * scale) / 2);
    EXPECT_EQ(QColor(frame.pixel(red.toPoint())), QColor(255, 0, 0));
}

TEST_F(SlideShowPanelTest, APictureWhoseChunkClaimsMoreThanItsFileHoldsHasNoThumbnailAndReservesNothing)
{
    // The same kind of picture with a true chunk length must give a thumbnail. This shows that the
    // empty result below comes from the false length and not from the way the file is built.
    EXPECT_FALSE(CListThumbnailRefresher::ThumbnailOf(PngWithTextChunk("honest.png", TextChunkLength())).isNull());
    const int64_t before = VirtualMemoryKiB();
    // The peak only ever rises, so earlier work in this process may have left it above the present
    // use.
    const int64_t peakBefore = PeakVirtualMemoryKiB();
    // The chunk claims 2^30 bytes, one gibibyte, which the file does not contain.
    EXPECT_TRUE(CListThumbnailRefresher::ThumbnailOf(PngWithTextChunk("claiming.png", 1u << 30)).isNull());
    // The peak may reach its old mark or 256 MiB above the use before the call, whichever is
    // higher. That leaves room for ordinary decoding, while reserving the claimed gibibyte would
    // add 1,048,576 KiB.
    EXPECT_LE(PeakVirtualMemoryKiB(), std::max(peakBefore, before + (256 << 10))) << "KiB reserved at once";
}

TEST_F(SlideShowPanelTest, TheButtonOverALocalPictureTakesItOutAndTheRestMoveUp)
{
    QStringList paths;
    for (const char* name : {"one.png", "two.png", "three.png"}) {
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        paths.push_back(ScratchPath(name));
        ASSERT_TRUE(picture.save(paths.back()));
    }
    // The list is stored before the panel exists, since LoadRecentSlides takes its rows from this
    // profile.
    ASSERT_EQ(SaveRecentSlides(m_product.Settings, paths), S_OK);
    mdrToolRightbarViewListSlideshow panel(nullptr, {});
    panel.resize(220, 700);
    panel.show();
    panel.LoadRecentSlides();
    mdrToolRightbarViewListSlideshowCtrl& list = panel.LocalList();
    ASSERT_EQ(list.count(), 3);
    EXPECT_FALSE(panel.Commands().StateOf(Command::SlideDownloadAll).IsEnabled()) << "local pictures are on disk";
    // Lets pending show and layout events run before the rectangles of the rows are read.
    QCoreApplication::processEvents();

    // The mouse over the second row shows the button there; over the selected row, the selected row's own.
    const auto hover = [&](int row) {
        // visualItemRect answers in the viewport's coordinates, so the event is sent to the
        // viewport and not to the list itself.
        const QPoint at = list.visualItemRect(list.item(row)).center();
        QMouseEvent move(QEvent::MouseMove, at, list.viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(list.viewport(), &move);
    };
    hover(1);
    EXPECT_EQ(list.HotRow(), 1);
    AlphaButton* button = list.ShownRemoveButton();
    ASSERT_NE(button, nullptr);
    const QRect row = list.visualItemRect(list.item(1));
    // The button has to lie within the height of the hovered row, otherwise it would seem to
    // belong to a neighbour.
    EXPECT_TRUE(row.top() <= button->y() && button->geometry().bottom() <= row.bottom());
    EXPECT_GE(button->x(), list.viewport()->width() - button->width() - 8) << "at the row's right end";
    button->click();
    ASSERT_EQ(list.count(), 2);
    // The third picture has moved up to row 1, and its text must be numbered anew to match.
    EXPECT_EQ(list.PicturePath(1), paths[2]);
    EXPECT_TRUE(list.ItemText(1).startsWith("1#")) << list.ItemText(1).toStdString();
    // The removal is written to the profile at once, without waiting for the panel to close.
    EXPECT_EQ(LoadRecentSlides(m_product.Settings), QStringList({paths[0], paths[2]}));

    // Row 0 becomes the selected row first, because a selected row shows a different button from
    // one that is merely hovered.
    list.setCurrentRow(0);
    hover(0);
    AlphaButton* own = list.ShownRemoveButton();
    ASSERT_NE(own, nullptr);
    // Only the two addresses are compared; the first button is not used again after its click.
    EXPECT_NE(own, button);
    own->click();
    EXPECT_EQ(LoadRecentSlides(m_product.Settings), QStringList({paths[2]}));
}

TEST_F(SlideShowPanelTest, ADemoPictureNotOnDiskShowsTheThumbnailTheServiceGivesAndKeepsIt)
{
    QImage thumbnail(72, 59, QImage::Format_RGB32);
    thumbnail.fill(QColor(200, 40, 40));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && thumbnail.save(&buffer, "JPG"));
    // Atomic because the handler counts up while the test body reads it.
    std::atomic<int> thumbnails = 0;
    const ScriptedServer server([&](int client, const QByteArray& request) {
        // The thumbnail's address has the same size and extension part as the picture's, but ends
        // in .jpg where the picture's ends in .zip.
        if (request.split(' ').value(1).endsWith(".20000.png.jpg")) {
            ++thumbnails;
            FileAnswer(jpeg)(client, request);
            return;
        }
        ScriptedServer::Send(client, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
    });
    UseService(server, {{"red.png", Contents(20'000, 3)}});

    // Two panels in turn use the same service and data folder. The second must find the thumbnail
    // that the first one stored, so the counter stays at 1 in both passes.
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        mdrToolRightbarViewListSlideshow panel(nullptr, {});
        panel.resize(220, 700);
        panel.show();
        panel.LoadSlideCatalogue(nullptr, m_entries);
        ASSERT_EQ(panel.CatalogueLists().size(), 1u);
        mdrToolRightbarViewListSlideshowCtrl& list = *panel.CatalogueLists().front();
        panel.SelectList(&list);
        ASSERT_TRUE(WaitUntil([&] {
            QCoreApplication::processEvents();
            // The role is set once the row shows the service's thumbnail. Waiting for BusyCount as
            // well makes sure that no further request is under way when the counter is read.
            return list.item(0)->data(mdrToolRightbarViewListSlideshowCtrl::kServiceThumbnailRole).toBool() &&
                   m_product.BusyCount == 0;
        }));
        const QImage shown = list.item(0)->icon().pixmap(CListThumbnailRefresher::kThumbnailSize).toImage();
        const QColor middle = shown.pixelColor(shown.width() / 2, shown.height() / 2);
        // JPEG does not keep colours exactly, so the channels are compared with a tolerance.
        EXPECT_NEAR(middle.red(), 200, 12);
        EXPECT_NEAR(middle.green(), 40, 12);
        EXPECT_FALSE(QFile::exists(list.PicturePath(0))) << "only the thumbnail came";
        // Fetched once: the second start shows the kept one.
        EXPECT_EQ(thumbnails, 1);
    }
}

TEST_F(SlideShowPanelTest, TheSlidesChangeEverySixSecondsToTheMillisecondsWhateverTheClockSaysWhenTheShowStarts)
{
    // A timer allowed to slip by a twentieth of its interval would fire on a whole second: start half-way between two.
    ASSERT_TRUE(WaitUntil([] { return QTime::currentTime().msec() / 100 == 5; }));
    std::vector<std::chrono::steady_clock::time_point> ticks;
    SlideShowPlayer::Pictures pictures{
        .hasPicture =
            [&] {
                // The player asks for a picture at each change of slide, so the times of these
                // calls are the times of the changes. Answering false leaves it nothing to show,
                // and no loading time distorts the measurement.
                ticks.push_back(std::chrono::steady_clock::now());
                return false;
            },
        .next = [] { return QString(); },
        .mask = [] { return QString(); },
        .clearPreview = {},
    };
    SlideShowPlayer player(std::move(pictures), [](SourceRecord) { return std::unique_ptr<CSourceGraph>(); });
    player.Play();
    ASSERT_TRUE(WaitUntil(
        [&] {
            QCoreApplication::processEvents();
            // At six seconds a slide, two calls fit into the limit of ten seconds only because
            // Play makes the first one itself.
            return ticks.size() >= 2;
        },
        std::chrono::seconds(10)));
    const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(ticks[1] - ticks[0]);
    // The tolerance is tight enough to tell a precise timer from a coarse one: a twentieth of 6000
    // ms would allow 300 ms.
    EXPECT_NEAR(double(gap.count()), SlideShowPlayer::kIntervalSeconds * 1000.0, 100);
}

TEST_F(SlideShowPanelTest, AShowWithoutTransitionMasksPlaysItsSlidesAndCanBeStopped)
{
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    const QString path = ScratchPath("only.png");
    ASSERT_TRUE(picture.save(path));
    ASSERT_EQ(SaveRecentSlides(m_product.Settings, {path}), S_OK);
    const QString noMasks = ScratchPath("no masks");
    // Scratch folders can outlive a run, so the folder is emptied and made again to be sure it
    // holds no mask.
    QDir(noMasks).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(noMasks));
    // The slides are really played here, so the filters and the session must be ready before the
    // play command is sent.
    RegisterStockFilters();
    ASSERT_EQ(OpenMultigraphSession(), S_OK);
    mdrToolRightbarViewListSlideshow panel(nullptr, {});
    // Points the panel at the empty folder before the show starts, because the first slide may
    // already look for a mask.
    panel.SetTransitionFolders({noMasks});
    panel.LoadRecentSlides();
    ASSERT_TRUE(panel.Commands().Send(Command::SlidePlay));
    QCoreApplication::processEvents();

    // An empty path is how the panel reports that it found no mask; the show must go on without
    // one.
    ASSERT_TRUE(panel.PickTransitionMask().isEmpty());
    EXPECT_TRUE(panel.Player().IsPlaying());
    // The slide's own layer is there alone. A second layer would exist only for the mask.
    ASSERT_TRUE(panel.Player().HasEitherLayer());
    EXPECT_FALSE(panel.Player().HasBothLayers()) << "no mask, so no mask layer";
    EXPECT_TRUE(panel.Commands().StateOf(Command::SlideClose).IsEnabled());
    // Closing must remove the layer and disable its own command, which is enabled only while there
    // is something to close.
    ASSERT_TRUE(panel.Commands().Send(Command::SlideClose));
    EXPECT_FALSE(panel.Player().HasEitherLayer());
    EXPECT_FALSE(panel.Commands().StateOf(Command::SlideClose).IsEnabled());
    // Ends the session opened above, after SlideClose has taken the last layer away.
    CloseMultigraphSession();
}
