/*
 * Drives the panel of local effects as a user would: activating rows, moving an effect,
 * restarting, adding files, browsing a folder and fetching a package from a scripted HTTP server.
 * A panel fills its list from the mask folder and the stored queue when it starts, so the fixture
 * clears both and writes five pictures first. The applied effects live in a queue outside the
 * panel, which lets one panel be destroyed and another take them up. Much of the work is finished
 * by the event loop, so tests process events before they look at the result.
 */
#include "content/DataFiles.h"
#include "content/ProductContext.h"
#include "effects/EffectLocalPanel.h"
#include "effects/ShellPanel.h"
#include "musicbox/BtEngine.h"
#include "platform/base/ByteWriter.h"
#include "support/Fixtures.h"
#include "support/Process.h"
#include "support/ScriptedServer.h"
#include "util/Ed2kHash.h"

#include <gmock/gmock.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QImage>
#include <QListView>
#include <QSpinBox>

namespace {

class EffectLocalPanelTest : public testing::Test {
protected:
    EffectLocalPanelTest()
    {
        // The folder and the stored queue both outlast a fixture; leftovers would show as extra
        // rows or as effects already applied.
        QDir(GetModuleFolderPath("mask")).removeRecursively();
        m_product.Settings.DeleteValue("Settings", "Effect Apply");
        QDir().mkpath(GetModuleFolderPath("mask"));
        // Shades run from 40 for a.png to 200 for e.png, so the five files differ in contents.
        // Placements are filed by contents, and equal files would share one.
        int shade = 40;
        for (const char* name : {"a.png", "b.png", "c.png", "d.png", "e.png"}) {
            QImage picture(32, 24, QImage::Format_ARGB32);
            picture.fill(QColor(shade, 255 - shade, 90));
            shade += 40;
            picture.save(GetModuleFolderPath("mask") + "/" + name);
        }
    }
    // The body runs before the members are destroyed, so the product context and its settings
    // still exist here.
    ~EffectLocalPanelTest() override { FreeEffectApplyQueue(true); }

    /// The panel as the program makes it at start-up, shown.
    std::unique_ptr<mdrToolRightbarViewEffectLocal> StartPanel()
    {
        auto panel = std::make_unique<mdrToolRightbarViewEffectLocal>(nullptr, nullptr);
        panel->resize(200, 700);
        panel->show();
        panel->PostTaskEntry(nullptr, m_entries);
        // Lets the events from showing the panel and from the posted entry run before a test
        // counts rows.
        QCoreApplication::processEvents();
        return panel;
    }
    static std::vector<QString> AppliedNames(const mdrToolRightbarViewEffectLocalCtrl& list)
    {
        std::vector<QString> names;
        for (int row = 0; row < list.count(); ++row)
            if (list.GetItemApplied(row))
                names.push_back(QFileInfo(list.EffectPath(row)).fileName());
        // Sorting makes the result independent of the row order: it tells which effects are
        // applied, not when.
        std::sort(names.begin(), names.end());
        return names;
    }

    // QApplication keeps a reference to the argument count, so the count is declared before it and
    // outlives it.
    int m_argc = 0;
    QApplication m_application{m_argc, nullptr};
    CProductContext m_product{QStringLiteral("skins\\default\\default.ini"),
                              Profile::InIniFile(ScratchPath("effects.ini"))};
    QObject m_entries;
};

} // namespace

TEST_F(EffectLocalPanelTest, AFifthEffectEvictsTheLastAndAllComeBackAfterARestartWithTheirPlacements)
{
    QString placed;
    {
        const auto panel = StartPanel();
        mdrToolRightbarViewEffectLocalCtrl& list = *panel->Lists().LocalList();
        ASSERT_EQ(list.count(), 5);
        // Fills the queue to its limit of four, so that activating row 4 later has to evict one.
        for (int row = 0; row < 4; ++row)
            list.ActivateItem(row);
        // The user opens the settings and moves the first effect with its row's spin button.
        panel->Grid().Categories().front()->Expand();
        QCoreApplication::processEvents();
        list.setCurrentRow(0);
        placed = list.EffectPath(0);
        QSpinBox* offset = panel->PlacementRow(0).SpinButton();
        ASSERT_TRUE(offset);
        EXPECT_TRUE(offset->isEnabled()) << "the row of an applied effect is editable";
        offset->setValue(88);
        list.ActivateItem(4);
        EXPECT_THAT(AppliedNames(list), testing::ElementsAre("a.png", "b.png", "c.png", "e.png"));
        // Row 3 is the evicted d.png, so its placement can no longer be edited.
        list.setCurrentRow(3);
        EXPECT_FALSE(offset->isEnabled());
        // The main window's close.
        FreeEffectApplyQueue(false);
    }
    const auto panel = StartPanel();
    mdrToolRightbarViewEffectLocalCtrl& list = *panel->Lists().LocalList();
    EXPECT_EQ(list.count(), 5) << "the stored rows and the folder's, each once";
    EXPECT_THAT(AppliedNames(list), testing::ElementsAre("a.png", "b.png", "c.png", "e.png"));
    const AppliedEffect* moved = FindAppliedEffect(placed);
    ASSERT_TRUE(moved);
    // The row counts in pixels of the output while the effect stores a fraction, so 88 becomes 88
    // divided by the camera width.
    EXPECT_FLOAT_EQ(moved->x, 88.0f / float(m_product.CameraConfig.width));

    panel->Lists().CancelAll();
    EXPECT_TRUE(AppliedNames(list).empty());
    EXPECT_EQ(GetAppliedEffectCount(), 0);
}

TEST_F(EffectLocalPanelTest, ShowsSizesAndStatesAndTakesOnlyFilesWithContents)
{
    const auto panel = StartPanel();
    mdrToolRightbarViewEffectLocalCtrl& list = *panel->Lists().LocalList();
    const QString big = ScratchFile("big/spark.gif", Bytes(1'048'576));
    const QString almost = ScratchFile("big/glow.gif", Bytes(1'048'575));
    // Only two of the four paths are taken, the empty and the absent file being refused: 5 + 2 = 7
    // rows.
    panel->AddEffectFiles({big, almost, ScratchFile("big/empty.png", {}), ScratchPath("big/none.png")});
    ASSERT_EQ(list.count(), 7);
    // Rows are numbered from 0, so the first added file is 5. Exactly 1,048,576 bytes show as 1MB;
    // one byte less is 1023.99 KB, cut down to 1023KB.
    EXPECT_EQ(list.GetDisplayText(5), "5#1MB(Local√)\r\nspark.gif");
    EXPECT_EQ(list.GetDisplayText(6), "6#1023KB(Local√)\r\nglow.gif");
    EXPECT_TRUE(QFileInfo::exists(GetModuleFolderPath("mask") + "/spark.gif")) << "copied to the mask folder";
    EXPECT_FALSE(QFileInfo::exists(GetModuleFolderPath("mask") + "/empty.png"));
    // Drawn by the list, a row gives the tools that read the window its text and its applied mark.
    EXPECT_EQ(list.item(5)->data(Qt::AccessibleTextRole).toString(), "5#1MB(Local√)\nspark.gif");
    EXPECT_EQ(list.item(5)->data(Qt::CheckStateRole), Qt::Checked);
    // Adding a shown file again activates its row, which takes the applied effect off.
    EXPECT_TRUE(list.GetItemApplied(5));
    // The path given is the original outside the mask folder, yet it must find the row of its copy
    // and not add another.
    panel->AddEffectFiles({big});
    EXPECT_EQ(list.count(), 7);
    EXPECT_FALSE(list.GetItemApplied(5));
    EXPECT_EQ(list.item(5)->data(Qt::CheckStateRole), Qt::Unchecked);
}

TEST_F(EffectLocalPanelTest, TheFolderPanelOpensADoubleClickedFile)
{
    const QString folder = ScratchPath("browse");
    const QString film = ScratchFile("browse/film.mkv", Bytes(10));
    mdrToolRightbarViewListShell shell(nullptr, nullptr);
    shell.resize(200, 400);
    shell.show();
    EXPECT_EQ(shell.Browser().geometry(), shell.rect());
    QuelvoFolderControl& browser = shell.Browser();
    browser.ShowFolder(folder);
    auto& files = static_cast<QFileSystemModel&>(*browser.Files().model());
    // QFileSystemModel reads a folder on a thread of its own and reports through the event loop,
    // so the row appears only after a while.
    ASSERT_TRUE(WaitUntil([&] {
        QCoreApplication::processEvents();
        return files.rowCount(browser.Files().rootIndex()) == 1;
    }));
    QStringList opened;
    QObject::connect(&browser, &QuelvoFolderControl::FileOpened, [&](const QString& path) { opened.append(path); });
    // Emits the view's signal directly, which spares the test from finding the row on the screen
    // and sending mouse events.
    Q_EMIT browser.Files().doubleClicked(files.index(film));
    EXPECT_EQ(opened, QStringList{film});
}

TEST_F(EffectLocalPanelTest, AFailedPackageAppliesNothingAndIsFetchedAgainOneDownloadAtATime)
{
    Bytes contents(20'000);
    for (size_t i = 0; i < contents.size(); ++i)
        contents[i] = uint8_t(i * 7);
    const QByteArray body(reinterpret_cast<const char*>(contents.data()), qsizetype(contents.size()));
    std::atomic<int> requests = 0;
    const ScriptedServer server([&](int client, const QByteArray&) {
        // Only the first request fails. The counter also tells how many downloads were started in
        // all.
        if (requests++ == 0) {
            ScriptedServer::Send(client, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
            return;
        }
        ScriptedServer::Send(client, "HTTP/1.1 200 OK\r\nContent-Length: 20000\r\n\r\n" + body);
    });
    m_product.Settings.WriteString(kMusicBoxSection, MusicBoxService::kServiceUrl, server.Url(""));
    // The digest in the record is computed from the very bytes that the server sends, so the
    // second download matches it.
    const std::optional<Md4Digest> hash = ComputeEd2kHash(ScratchFile("package.bin", contents));
    ASSERT_TRUE(hash);
    Bytes records;
    records.reserve(64);
    ByteWriter writer(records);
    // The record is laid out by hand: 15 zero bytes, the 16-byte digest, a zero, the size at 32,
    // the name's length at 36 and the name at 40, 49 bytes in all. The length of 9 counts the NUL
    // after the eight characters of rain.png.
    writer.Put(Bytes(13, 0));
    writer.U8(0);
    writer.U8(0);
    writer.Put(*hash);
    writer.U8(0);
    writer.U32LE(20'000);
    writer.U32LE(9);
    writer.Put(AsBytes(std::string_view("rain.png", 9)));
    const auto bytes = std::make_shared<Bytes>(records);

    const auto panel = StartPanel();
    mdrToolRightbarViewEffectLocalCtrl& list = *panel->Lists().AddList();
    PackageRecord record(bytes, 0);
    record.SetState(PackageState::kOnline);
    list.SetRecords({record});
    const auto settle = [&](uint8_t state) {
        // The state alone is not enough: the busy count must be back at 0 too, so that no work is
        // left running when the checks begin.
        return WaitUntil([&] {
            QCoreApplication::processEvents();
            return list.Records().front().State() == state && m_product.BusyCount == 0;
        });
    };
    list.ActivateItem(0);
    ASSERT_TRUE(settle(PackageState::kFailed));
    EXPECT_FALSE(list.GetItemApplied(0));
    EXPECT_EQ(GetAppliedEffectCount(), 0);
    // 20,000 / 1024 is 19.5, cut down to 19.
    EXPECT_EQ(list.GetDisplayText(0), "0#19KB(Fail)\r\nrain.png");

    // A failed row is fetched again, and a second activation meanwhile starts no second download.
    list.ActivateItem(0);
    // No events are processed between the two activations, so the second meets a download that is
    // still under way.
    list.ActivateItem(0);
    ASSERT_TRUE(settle(PackageState::kDone));
    // One request for the failure and one for the retry; a second parallel download would make it
    // three.
    EXPECT_EQ(requests, 2);
    EXPECT_TRUE(list.GetItemApplied(0));
    EXPECT_EQ(FileContents(list.EffectPath(0)), contents);
}
