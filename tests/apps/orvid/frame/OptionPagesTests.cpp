/*
 * Builds option pages without a main window and checks what they make of the settings. A typical
 * test fills CurrentSettings(), calls OnInitDialog to load the controls, moves them, calls OnApply
 * and compares the settings again. The two tests that look at stored values go further:
 * SaveSettings writes into a redirected KeyStore, and its file is parsed and read through
 * StoredFile. Effects outside a page arrive through callbacks, which the tests replace with
 * counters and lists. Where a page opens a modal box, a zero timer that closes it has to be armed
 * beforehand, because the call blocks until then.
 */
#include "apps/orvid/dialogs/BuiltInLogos.h"
#include "apps/orvid/dialogs/FilterChoosers.h"
#include "apps/orvid/dialogs/NumericEdit.h"
#include "apps/orvid/dialogs/PPageDVD.h"
#include "apps/orvid/dialogs/PPageExternalFilters.h"
#include "apps/orvid/dialogs/PPageFormats.h"
#include "apps/orvid/dialogs/PPageGeneral.h"
#include "apps/orvid/dialogs/PPageInternalFilters.h"
#include "apps/orvid/dialogs/PPageLogo.h"
#include "apps/orvid/dialogs/PPageMisc.h"
#include "apps/orvid/dialogs/PPageSubDB.h"
#include "apps/orvid/dialogs/PPageSubStyle.h"
#include "apps/orvid/dialogs/PPageSubtitles.h"
#include "apps/orvid/dialogs/PPageWebServer.h"
#include "apps/orvid/dialogs/StaticLink.h"
#include "engine/FGFilter.h"
#include "engine/FilterTables.h"
#include "platform/base/KeyStore.h"
#include "platform/desktop/FileAssociations.h"
#include "platform/graph/MediaGuids.h"
#include "settings/Persistence.h"
#include "settings/Settings.h"
#include "support/OffscreenApplication.h"
#include "support/Printers.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <gmock/gmock.h>

namespace {

/// The pages on Qt's offscreen screen, without a main window.
class OptionPages : public testing::Test {
protected:
    // Declared before the copy of the settings, so the application exists first and is destroyed
    // last. The settings are global to the process; the destructor puts the copy back so that no
    // test sees the values of the one before.
    OwnOffscreenApplication<QApplication> application{"Melodra"};
    AppSettings kept = CurrentSettings();
    ~OptionPages() override { CurrentSettings() = kept; }
};

// Finds a row by its whole text and gives null when there is none. If two rows share a text, the
// first one counts. The callers use the result directly, so they must name rows that the page has.
QListWidgetItem* Row(QListWidget& list, const QString& name)
{
    const auto found = list.findItems(name, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.front();
}

TEST_F(OptionPages, InternalFiltersChangeOnlyTheBitsTheyShow)
{
    AppSettings& s = CurrentSettings();
    // Only bit 0x1000 is clear in this mask, which is why "Ogg" is the source row expected to be
    // unchecked below.
    s.SrcFilters = QFlags<InternalSource>::fromInt(0xffffffffu & ~0x1000u);
    s.TraFilters = QFlags<InternalDecoder>::fromInt(0xffffffffu);
    s.DXVAFilters = 0x12345678u;
    // Of the low twelve bits only 0x10 is set, the one behind "Xvid/MPEG-4". Checking "DivX" later
    // adds 0x20, so these bits go from 0x10 to 0x30, while the twenty bits above them must come
    // back as they were.
    s.FFmpegFilters = QFlags<SoftwareVideoFormat>::fromInt(0xfffff000u | 0x10u);
    CPPageInternalFilters page;
    page.OnInitDialog();
    EXPECT_EQ(page.SourceList().count(), 15);
    EXPECT_EQ(page.TransformList().count(), 19);
    EXPECT_EQ(Row(page.SourceList(), "Ogg")->checkState(), Qt::Unchecked);
    EXPECT_EQ(Row(page.TransformList(), "DivX")->checkState(), Qt::Unchecked);
    EXPECT_EQ(Row(page.TransformList(), "Xvid/MPEG-4")->checkState(), Qt::Checked);
    EXPECT_TRUE(Row(page.TransformList(), "AC3")->font().bold());
    EXPECT_FALSE(Row(page.TransformList(), "Vorbis")->font().bold());
    EXPECT_TRUE(Row(page.TransformList(), "Vorbis")->toolTip().isEmpty());
    EXPECT_EQ(Row(page.SourceList(), "MPEG Audio")->toolTip(), "1.0.0.2\nSource filter for mp3 and aac");

    // Three edits for three masks: "Matroska" clears 0x40 in SrcFilters, "MPEG Audio" in the
    // transform list clears 0x10 in TraFilters, and "DivX" sets 0x20 in FFmpegFilters. The
    // transform list thus feeds two different masks, and Apply has to send each row to the right
    // one.
    Row(page.SourceList(), "Matroska")->setCheckState(Qt::Unchecked);
    Row(page.TransformList(), "MPEG Audio")->setCheckState(Qt::Unchecked);
    Row(page.TransformList(), "DivX")->setCheckState(Qt::Checked);
    EXPECT_TRUE(page.IsModified());
    ASSERT_TRUE(page.OnApply());
    // The two "MPEG Audio" rows have bits of their own; rows the page lacks, and the whole DXVA mask, stay.
    EXPECT_EQ(s.SrcFilters.toInt(), 0xffffffffu & ~0x1000u & ~0x40u);
    EXPECT_EQ(s.TraFilters.toInt(), 0xffffffffu & ~0x10u);
    EXPECT_EQ(s.DXVAFilters, 0x12345678u);
    EXPECT_EQ(s.FFmpegFilters.toInt(), 0xfffff000u | 0x10u | 0x20u);
}

TEST_F(OptionPages, OutputOffersEachPresenterAndApplyKeepsTheOneChosen)
{
    AppSettings& s = CurrentSettings();
    const struct {
        VideoRendererKind kind;
        const char* text;
        bool surface; ///< Whether its surface can be chosen.
    } cases[] = {
        {VideoRendererKind::Vmr7Renderless, "VMR7 (renderless) **", true},
        {VideoRendererKind::Vmr9Renderless, "VMR9 (renderless) **", true},
        {VideoRendererKind::EvrCustom, "EVR Custom Pres. **", false},
    };
    for (const auto& c : cases) {
        s.DSVidRen = c.kind;
        // A fresh page for each case, since the radio button is chosen from the setting when
        // OnInitDialog runs.
        CPPageOutput page;
        page.OnInitDialog();
        const auto radios = page.findChildren<QRadioButton*>();
        const auto chosen = std::ranges::find_if(radios, &QRadioButton::isChecked);
        ASSERT_NE(chosen, radios.end());
        EXPECT_EQ((*chosen)->text(), c.text);
        // The surface choice is found by position, as the first combo box among the page's
        // children. A combo box created before it would be tested in its place.
        EXPECT_EQ(page.findChildren<QComboBox*>().front()->isEnabled(), c.surface) << c.text;
        // Overwrites the setting behind the page's back. Apply must then write the kind from the
        // checked radio button; if it left the setting alone, Default would remain and the next
        // check would fail.
        s.DSVidRen = VideoRendererKind::Default;
        ASSERT_TRUE(page.OnApply());
        EXPECT_EQ(s.DSVidRen, c.kind) << c.text;
    }
}

TEST_F(OptionPages, DvdLanguagesFollowTheRadioChosen)
{
    AppSettings& s = CurrentSettings();
    // The three languages stand for three cases: 0 selects the row "Default", 1041 selects
    // "Japanese", and 77777 matches nothing.
    s.MenuLang = 0;
    s.AudioLang = 1041;
    s.SubtitlesLang = 77777; // no row has it
    s.UseDVDPath = false;
    CPPageDVD page;
    page.OnInitDialog();
    QListWidget& list = page.Languages();
    EXPECT_EQ(list.count(), 140);
    EXPECT_EQ(list.currentItem()->text(), "Default");
    EXPECT_FALSE(page.findChild<QLineEdit*>()->isEnabled()) << "the path is for a user defined path only";
    // The one list serves all three languages, and ChooseLanguageFor decides whose value it shows
    // and changes.
    page.ChooseLanguageFor(CPPageDVD::LanguageFor::Audio);
    EXPECT_EQ(list.currentItem()->text(), "Japanese");
    page.ChooseLanguageFor(CPPageDVD::LanguageFor::Subtitles);
    EXPECT_EQ(list.currentItem()->text(), "Japanese") << "a language the list lacks leaves the selection";
    // Subtitles is the language being edited at this point, so the new row replaces 77777 with
    // 1066. The menu language 0 and the audio language 1041 must survive Apply although the list
    // has shown other rows since.
    list.setCurrentItem(list.findItems("Vietnamese", Qt::MatchExactly).front());
    EXPECT_TRUE(page.IsModified());
    ASSERT_TRUE(page.OnApply());
    EXPECT_EQ(s.MenuLang, 0u);
    EXPECT_EQ(s.AudioLang, 1041u);
    EXPECT_EQ(s.SubtitlesLang, 1066u);
}

TEST_F(OptionPages, LogoStepsRoundAndFallsBackToTheDefault)
{
    AppSettings& s = CurrentSettings();
    s.LogoExt = false;
    // No built-in logo has this id, so the page starts from kDefaultLogoId instead.
    s.LogoID2 = 4242;
    CPPageLogo page;
    int reloads = 0;
    page.reloadLogo = [&] { ++reloads; };
    page.OnInitDialog();
    EXPECT_EQ(page.CurrentId(), kDefaultLogoId);
    EXPECT_FALSE(page.Preview().pixmap().isNull());
    EXPECT_FALSE(page.Credit().text().isEmpty());
    // A step of 1 lowers the id and a step of -1 goes the other way round the ring. From the
    // default, -1 lands on 206; from there 1 wraps to 213, and another 1 gives 212.
    page.Step(-1); // past the last to the first
    EXPECT_EQ(page.CurrentId(), 206);
    // 206 is the empty logo: it has neither a picture nor a credit, and the page must clear what
    // it showed for the logo before.
    EXPECT_TRUE(page.Preview().pixmap().isNull());
    EXPECT_TRUE(page.Credit().text().isEmpty());
    page.Step(1); // before the first to the last
    EXPECT_EQ(page.CurrentId(), 213);
    page.Step(1);
    EXPECT_EQ(page.CurrentId(), 212);
    ASSERT_TRUE(page.OnApply());
    EXPECT_EQ(s.LogoID2, 212);
    EXPECT_FALSE(s.LogoExt);
    // Stepping changes only the preview on the page. The logo in use is reloaded once, by Apply.
    EXPECT_EQ(reloads, 1);
    // Every built-in logo but the empty one is a picture of its own.
    EXPECT_NE(BuiltInLogo(207), BuiltInLogo(208));
    // An unknown id falls back to the default logo, but an external file that cannot be loaded
    // gives a null picture, even though 207 is a valid built-in id.
    EXPECT_TRUE(ChosenLogo(false, {}, 4242) == BuiltInLogo(kDefaultLogoId));
    EXPECT_TRUE(ChosenLogo(true, "/nonexistent.png", 207).isNull());
}

TEST_F(OptionPages, ColourSlidersPreviewLiveAndCancelUndoes)
{
    AppSettings& s = CurrentSettings();
    s.ColorContrast = 1.5f;
    s.ColorBrightness = 10;
    s.KeepHistory = false;
    // Stands in for the video mixer by giving each property its minimum, maximum and default. The
    // properties are numbered 1, 2 and 4 while the sliders count from 0, so Slider(1) gets the
    // range of property 2 and Slider(2) that of property 4. No range means a disabled slider, as
    // with Slider(3).
    const auto range = [](uint32_t property) -> std::optional<ColorRange> {
        if (property == 1)
            return ColorRange{-100, 100, 0};
        if (property == 2)
            return ColorRange{0, 2, 1};
        if (property == 4)
            return ColorRange{-180, 180, 0};
        return std::nullopt; // a property the mixer lacks
    };
    CPPageQuillon page(range);
    std::vector<ColorValues> shown;
    page.applyColors = [&](const ColorValues& values) { shown.push_back(values); };
    page.OnInitDialog();
    QSlider& contrast = page.Slider(1);
    // Sliders hold whole numbers, so the contrast range of 0 to 2 is scaled by 100: 1.5 stands at
    // 150 of 200. The ticks are a tenth of the span, 200 / 10 = 20 here and 360 / 10 = 36 for the
    // range from -180 to 180.
    EXPECT_EQ(contrast.minimum(), 0);
    EXPECT_EQ(contrast.maximum(), 200);
    EXPECT_EQ(contrast.value(), 150);
    EXPECT_EQ(contrast.tickInterval(), 20);
    EXPECT_EQ(page.Slider(2).tickInterval(), 36);
    EXPECT_FALSE(page.Slider(3).isEnabled());
    // Loading the controls must not count as a change by the user, or opening the page would
    // already send colours to the picture.
    EXPECT_TRUE(shown.empty());
    // With KeepHistory off, the boxes whose text starts with "Remember" have nothing to work with
    // and are disabled.
    for (QCheckBox* box : page.findChildren<QCheckBox*>()) {
        if (box->text().startsWith("Remember")) {
            EXPECT_FALSE(box->isEnabled());
        }
    }

    contrast.setValue(80);
    // One move sends one complete set of values: the new contrast 80 / 100 = 0.8 together with the
    // brightness of 10 that was not touched.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_FLOAT_EQ(shown.back().contrast, 0.8f);
    EXPECT_FLOAT_EQ(shown.back().brightness, 10);
    // Cancel sends the colours from before the preview once more. The setting itself was not
    // written while the slider moved, so it still holds 1.5.
    page.OnCancel();
    EXPECT_FLOAT_EQ(shown.back().contrast, 1.5f);
    EXPECT_FLOAT_EQ(s.ColorContrast, 1.5f);

    // Clears the mark left by the slider above, so that the next check shows what Reset itself
    // does to it.
    page.SetModified(false);
    page.Reset();
    EXPECT_FALSE(page.IsModified());
    // Reset goes to the defaults given by the range function, contrast 1 (slider at 100) and
    // brightness 0, and previews them at once. They reach the settings with the next Apply, which
    // therefore stores brightness 0 as well as the new contrast 1.2.
    EXPECT_EQ(contrast.value(), 100);
    EXPECT_FLOAT_EQ(shown.back().brightness, 0);
    contrast.setValue(120);
    ASSERT_TRUE(page.OnApply());
    EXPECT_FLOAT_EQ(s.ColorContrast, 1.2f);
    EXPECT_FLOAT_EQ(s.ColorBrightness, 0);
}

// Finds a check box anywhere below the page by its exact label, or gives null. The labels act as
// keys here: rewording one on the page means changing it in the tests too.
QCheckBox* Box(QWidget& page, const QString& text)
{
    for (QCheckBox* box : page.findChildren<QCheckBox*>())
        if (box->text() == text)
            return box;
    return nullptr;
}

TEST_F(OptionPages, WebServerRestartsOnlyForWhatItReadsOnce)
{
    AppSettings& s = CurrentSettings();
    s.EnableWebServer = true;
    s.WebServerPort = 13579;
    // The leading "*" marks a folder that is remembered but switched off. The page shows the path
    // without it and leaves "Serve pages from:" unchecked; once the box is checked, Apply stores
    // the plain path.
    s.WebRoot = "*/srv/pages";
    s.WebServerCGI = "";
    s.WebServerPrintDebugIfo = false;
    QStringList calls;
    // The two callbacks take the place of the real server and note their calls in order, so a
    // restart can be told from a mere start: it reads "stop" and then "start 13579".
    CPPageWebServer page({[&](int port) { calls << QString("start %1").arg(port); }, [&] { calls << "stop"; }});
    page.OnInitDialog();
    // The edits are told apart by their order among the page's children, port first and root
    // second. Inserting another line edit before them would shift both.
    auto edits = page.findChildren<QLineEdit*>();
    QLineEdit* port = edits[0];
    QLineEdit* root = edits[1];
    EXPECT_EQ(root->text(), "/srv/pages");
    EXPECT_FALSE(Box(page, "Serve pages from:")->isChecked());
    EXPECT_EQ(page.Link().Target(), "http://localhost:13579/");

    // The debug flag is read at each request: the running server goes on.
    Box(page, "Print debug info")->setChecked(true);
    ASSERT_TRUE(page.OnApply());
    // Apply calls start even when nothing needs a restart, so the callback must cope with a server
    // that is already running. The missing "stop" is what shows that the server was not
    // interrupted.
    EXPECT_EQ(calls, QStringList{"start 13579"});
    EXPECT_TRUE(s.WebServerPrintDebugIfo);

    calls.clear();
    Box(page, "Serve pages from:")->setChecked(true);
    ASSERT_TRUE(page.OnApply());
    EXPECT_EQ(s.WebRoot, "/srv/pages");
    EXPECT_EQ(calls, (QStringList{"stop", "start 13579"}));

    // A new port is tried only once applied; one the server cannot take is refused.
    port->setText("8080");
    EXPECT_EQ(page.Link().Target(), "http://localhost:8080/");
    bool opened = false;
    page.Link().open = [&](const QString&) { return opened = true; };
    // Has to be armed before the click is sent. sendEvent delivers the event directly and returns
    // only after the message box is closed, and the timer fires inside the event loop of that box.
    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    // sendEvent does not take ownership of the event, so this one object on the stack serves for
    // both clicks.
    QMouseEvent click(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&page.Link(), &click);
    EXPECT_FALSE(opened) << "the link asks for Apply first";
    // 0 and 65536 lie just outside the valid ports 1 to 65535; the other two are a negative number
    // and no number at all. Each refusal opens a box, hence a new timer on every round, and must
    // leave both the stored port and the server alone.
    for (const char* bad : {"0", "65536", "-1", "port"}) {
        calls.clear();
        port->setText(bad);
        QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
        EXPECT_FALSE(page.OnApply()) << bad;
        EXPECT_EQ(s.WebServerPort, 13579);
        EXPECT_TRUE(calls.isEmpty());
    }
    port->setText("8080");
    ASSERT_TRUE(page.OnApply());
    // The same click now opens the link, because the port it shows has been applied.
    QApplication::sendEvent(&page.Link(), &click);
    EXPECT_TRUE(opened);
    EXPECT_TRUE(page.Link().Visited());

    Box(page, "Listen on port:")->setChecked(false);
    calls.clear();
    ASSERT_TRUE(page.OnApply());
    EXPECT_EQ(calls, QStringList{"stop"});
}

TEST_F(OptionPages, DeployingIntoAFolderThatCannotBeWrittenSaysWhichFile)
{
    // The process id keeps test runs that go on at the same time out of each other's folder.
    const QString folder = QDir::tempPath() + QString("/deploy-%1").arg(QCoreApplication::applicationPid());
    ASSERT_TRUE(QDir().mkpath(folder));
    // Deploy answers with an empty text on success and otherwise with a message that lists the
    // files it could not write.
    EXPECT_EQ(CPPageWebServer::Deploy(folder), "");
    EXPECT_FALSE(QDir(folder).isEmpty());
    // A file standing where the pages' folder would be cannot be written through, even by root.
    const QString blocked = folder + "/blocked";
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString told = CPPageWebServer::Deploy(blocked);
    EXPECT_TRUE(told.startsWith("These files could not be written:")) << told.toStdString();
    EXPECT_TRUE(told.contains(blocked)) << told.toStdString();
    QDir(folder).removeRecursively();
}

/// A server on loopback that answers every request with one reply, or says nothing at all.
struct OneAnswerServer {
    // The lambdas keep a pointer to this object, so it must stay where it was built. Listening
    // without a port number lets the system pick a free one, which Address then reads back. A
    // request may arrive in pieces, so it is collected until the blank line that ends its head
    // before the reply is sent. The parameter hides the member of the same name, hence this->reply
    // inside the lambda. The sockets are children of the server and go away with it.
    explicit OneAnswerServer(QByteArray reply) : reply(std::move(reply))
    {
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            QTcpSocket* socket = server.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                request += socket->readAll();
                if (request.contains("\r\n\r\n") && !this->reply.isEmpty())
                    socket->write(this->reply);
            });
        });
    }
    QString Address(const QString& path) const { return QString("127.0.0.1:%1%2").arg(server.serverPort()).arg(path); }

    QTcpServer server;
    QByteArray reply, request;
};

TEST_F(OptionPages, DatabaseTestJudgesTheFirstLineOfTheTestPage)
{
    // Keeps requests to loopback from being sent through a proxy that the environment may name.
    qputenv("no_proxy", "127.0.0.1");
    struct Case {
        QByteArray reply;
        IsdbTestResult expected;
    };
    // The length fits the bodies below: "ISDb v1" with its line end is 8 bytes, and so is "Hello!"
    // with two.
    const QByteArray ok = "HTTP/1.1 200 OK\r\nContent-Length: 8\r\nConnection: close\r\n\r\n";
    const Case cases[] = {
        {ok + "ISDb v1\n", IsdbTestResult::Correct},
        {ok + "ISDb v2\n", IsdbTestResult::VersionMismatch},
        {ok + "Hello!\n\n", IsdbTestResult::BadUrl},
        {"HTTP/1.1 500 Oops\r\nContent-Length: 8\r\nConnection: close\r\n\r\nISDb v1\n", IsdbTestResult::BadUrl},
    };
    CPPageSubDB page;
    for (const Case& c : cases) {
        OneAnswerServer server(c.reply);
        page.Address().setEditText(server.Address("/isdb//"));
        // Test returns a finished verdict although the server lives in the same thread, so it has
        // to let events run while it waits. The reply with status 500 carries a correct first line
        // and is still a bad address: the status counts before the text.
        EXPECT_EQ(page.Test(), c.expected) << c.reply.toStdString();
        // The address ends in two slashes and names no scheme. The page must drop the slashes
        // before it adds its own path, or the request would be for "/isdb///test.php".
        EXPECT_TRUE(server.request.startsWith("GET /isdb/test.php HTTP/1.1")) << server.request.toStdString();
    }
    // An address where nothing listens, and a server that never ends its endless first line.
    {
        // Binding a port and closing it again yields a number on which, a moment later, nobody is
        // listening.
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost);
        const quint16 port = closed.serverPort();
        closed.close();
        page.Address().setEditText(QString("127.0.0.1:%1").arg(port));
        EXPECT_EQ(page.Test(), IsdbTestResult::BadUrl);
    }
    // This head gives no length, so the body lasts until the connection closes. The timer then
    // pours in 256 KiB at a time without a line break; the page must give up by itself instead of
    // waiting for the end of the line.
    OneAnswerServer endless("HTTP/1.1 200 OK\r\n\r\n");
    QTimer feed;
    QObject::connect(&feed, &QTimer::timeout, [&] {
        for (QTcpSocket* socket : endless.server.findChildren<QTcpSocket*>())
            socket->write(QByteArray(256 * 1024, 'x'));
    });
    feed.start(1);
    page.Address().setEditText(endless.Address(""));
    EXPECT_EQ(page.Test(), IsdbTestResult::BadUrl);
}

TEST_F(OptionPages, DatabaseAddressIsStoredWithoutTrailingSlashesAndSaysWhenNoneIsSet)
{
    AppSettings& s = CurrentSettings();
    s.ISDb = "";
    CPPageSubDB page;
    page.OnInitDialog();
    // Needed for the isVisible check below: children of a window that is not shown do not count as
    // visible.
    page.show();
    EXPECT_EQ(page.Address().count(), 0);
    QPushButton* test = page.findChild<QPushButton*>();
    EXPECT_FALSE(test->isEnabled());
    const auto notes = page.findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(notes.begin(), notes.end(), [](QLabel* label) {
        return label->isVisible() && label->text().startsWith("No subtitle database is set");
    }));
    page.Address().setEditText("db.example.org/isdb///");
    EXPECT_TRUE(test->isEnabled());
    ASSERT_TRUE(page.OnApply());
    EXPECT_EQ(s.ISDb, "db.example.org/isdb");
    // The version is compared as a whole. "ISDb v10" begins with the correct line and is still a
    // mismatch, while an empty line is no answer from a database at all.
    EXPECT_EQ(JudgeIsdbTest("ISDb v1"), IsdbTestResult::Correct);
    EXPECT_EQ(JudgeIsdbTest("ISDb v10"), IsdbTestResult::VersionMismatch);
    EXPECT_EQ(JudgeIsdbTest(""), IsdbTestResult::BadUrl);
}

TEST_F(OptionPages, StylePageShowsTheStyleAsItsControlsCanHoldAndStoresItBack)
{
    AppSettings& s = CurrentSettings();
    STSStyle style;
    // The values are picked to lie outside what the controls can show. The angle is shown in 0 to
    // 359, so -90 becomes 270, and one spin box holds both outline widths, so 2 and 3 become 3.
    // Apply stores what the controls show, which is why the style changes without any edit.
    style.angleZ = -90;
    style.outlineWidthX = 2;
    style.outlineWidthY = 3;
    style.charSet = 129;
    style.fontName = "A Font Of Twenty Chr";
    style.alphas = {0, 10, 20, 200};
    style.relativeTo = STSStyle::kRelativeToVideo;
    s.SPDefaultStyle = style;
    int reapplied = 0;
    {
        CPPageSubStyle page;
        page.reapply = [&] { ++reapplied; };
        page.OnInitDialog();
        const auto spins = page.findChildren<QSpinBox*>();
        // Looks a spin box up by its accessible name, since the boxes carry no text of their own.
        // It gives null for an unknown name.
        const auto spin = [&](const QString& name) {
            for (QSpinBox* box : spins)
                if (box->accessibleName() == name)
                    return box;
            return static_cast<QSpinBox*>(nullptr);
        };
        EXPECT_EQ(spin("Angle (z,°)")->value(), 270);
        EXPECT_EQ(spin("Border width")->value(), 3);
        EXPECT_EQ(page.findChild<QComboBox*>()->currentText(), "HANGUL (129)");
        // The button has little room: this name of 20 characters is cut to its first 14 plus three
        // dots. The name of 16 characters at the end of the test is kept whole.
        EXPECT_EQ(page.findChild<QPushButton*>()->text(), "A Font Of Twen...");
        QCheckBox* relative = Box(page, "Position subtitles relative to the video frame");
        EXPECT_EQ(relative->checkState(), Qt::Checked);
        // The box has three states: checked means relative to the video, and half checked leaves
        // the choice to the default style.
        relative->setCheckState(Qt::PartiallyChecked);
        ASSERT_TRUE(page.OnApply());
        EXPECT_EQ(reapplied, 1) << "the default style changed: the border, the angle";
        EXPECT_EQ(s.SPDefaultStyle.outlineWidthX, 3);
        EXPECT_EQ(s.SPDefaultStyle.outlineWidthY, 3);
        EXPECT_EQ(s.SPDefaultStyle.angleZ, 270);
        EXPECT_EQ(s.SPDefaultStyle.relativeTo, STSStyle::kRelativeAsDefaultStyle);
        // The sliders show 255 minus the stored alpha, so the values have to be turned round twice
        // to come back unchanged.
        EXPECT_EQ(s.SPDefaultStyle.alphas, (std::array<uint8_t, 4>{0, 10, 20, 200}));
        ASSERT_TRUE(page.OnApply());
        EXPECT_EQ(reapplied, 1) << "nothing changed since";

        // Linked, the alphas meet at their average and then move together.
        QCheckBox* link = Box(page, "Link alpha channels");
        // click() acts like a user and emits clicked, which setChecked would not do.
        link->click();
        const auto sliders = page.findChildren<QSlider*>();
        ASSERT_EQ(sliders.size(), 4);
        // The alphas 0, 10, 20 and 200 stand on the sliders as 255, 245, 235 and 55. Their sum is
        // 790, and divided by 4 in whole numbers this gives 197.
        for (QSlider* slider : sliders)
            EXPECT_EQ(slider->value(), (255 + 245 + 235 + 55) / 4);
        sliders[2]->setValue(100);
        for (QSlider* slider : sliders)
            EXPECT_EQ(slider->value(), 100);
    }
    // A style page of its own never touches the default style.
    const STSStyle before = s.SPDefaultStyle;
    CPPageSubStyle alone;
    alone.reapply = [&] { ++reapplied; };
    STSStyle other;
    other.scaleX = 150;
    // InitStyle has to come before OnInitDialog, which fills the controls from the style given
    // here. Apply then leaves its result in Style() for the caller to fetch and does not call
    // reapply, so the count stays at 1.
    alone.InitStyle("Other", other);
    alone.OnInitDialog();
    ASSERT_TRUE(alone.OnApply());
    EXPECT_TRUE(s.SPDefaultStyle == before);
    EXPECT_EQ(alone.Style().scaleX, 150);
    EXPECT_EQ(reapplied, 1);
    EXPECT_EQ(CPPageSubStyle::FontCaption("Sixteen chars ok"), "Sixteen chars ok");
}

} // namespace

TEST_F(OptionPages, FormatsTakeTheCheckedRowsLeaveHalfCheckedOnesAndGiveTheRestBack)
{
    QTemporaryDir home;
    // Sends the desktop's data and configuration folders into the temporary one before anything is
    // associated, so that the associations of the user running the test are left alone.
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath("data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("config")));
    qputenv("MELODRA_HOME", QFile::encodeName(home.filePath("melodra")));
    // One extension of the MPEG-4 row is the player's already: the row is half checked and stays so.
    ASSERT_EQ(AssociateExtensions({"3gp"}, true, "/opt/Melodra"), "");
    CPPageFormats page;
    page.OnInitDialog();
    QTreeWidgetItem* mpeg4 = nullptr;
    for (int n = 0; n < page.List().topLevelItemCount(); ++n)
        if (page.List().topLevelItem(n)->text(0).startsWith("MPEG4 file"))
            mpeg4 = page.List().topLevelItem(n);
    ASSERT_NE(mpeg4, nullptr);
    EXPECT_EQ(mpeg4->checkState(0), Qt::PartiallyChecked);

    page.Select(CPPageFormats::Selection::Audio);
    // Select has just set the check marks by kind, so the row is put back to half checked. Apply
    // must skip such a row: 3gp stays with the player and mp4 is not taken.
    mpeg4->setCheckState(0, Qt::PartiallyChecked);
    ASSERT_TRUE(page.OnApply());
    EXPECT_TRUE(IsExtensionAssociated("mp3"));
    // A system whose MIME database knows no type for flac cannot associate it, and the page is not
    // to blame for that.
    EXPECT_TRUE(IsExtensionAssociated("flac") || DesktopTypeOfExtension("flac").isEmpty());
    EXPECT_FALSE(IsExtensionAssociated("mkv"));
    EXPECT_TRUE(IsExtensionAssociated("3gp"));
    EXPECT_FALSE(IsExtensionAssociated("mp4"));
    EXPECT_TRUE(IsTypeAssociated("x-content/audio-cdda"));
    EXPECT_FALSE(IsTypeAssociated("x-content/video-dvd"));

    // Video gives the audio types back and takes the films and the DVD; the playlists stay as they were.
    page.Select(CPPageFormats::Selection::Video);
    ASSERT_TRUE(page.OnApply());
    EXPECT_FALSE(IsExtensionAssociated("mp3"));
    EXPECT_TRUE(IsExtensionAssociated("mkv"));
    EXPECT_TRUE(IsExtensionAssociated("mp4"));
    EXPECT_FALSE(IsExtensionAssociated("m3u"));
    EXPECT_TRUE(IsTypeAssociated("x-content/video-dvd"));
    EXPECT_FALSE(IsTypeAssociated("x-content/audio-cdda"));
    // The row is fully checked now, because all of its extensions are taken rather than just 3gp.
    EXPECT_EQ(mpeg4->checkState(0), Qt::Checked);
    qunsetenv("XDG_DATA_HOME");
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("MELODRA_HOME");
}

namespace {

/// The values of a key as the stored file holds them.
struct StoredFile {
    KeyTree tree;

    // Looks up a value below the program's key, with the section joined on by a backslash. A
    // missing section and a missing name both give no value, so the checks fail with a readable
    // message instead of reading past the end.
    std::optional<KeyValue> Value(const QString& section, const QString& name) const
    {
        const auto key = tree.find(kProgramKey + u'\\' + section);
        if (key == tree.end())
            return std::nullopt;
        const auto value = key->second.find(name);
        return value == key->second.end() ? std::nullopt : std::optional(value->second);
    }
    // Gives a number only if it was stored as a number. A value saved as text yields nothing, so
    // each comparison also tests the stored type.
    std::optional<uint32_t> Number(const QString& name, const QString& section = kSettingsSection) const
    {
        const auto value = Value(section, name);
        return value && std::holds_alternative<uint32_t>(*value) ? std::optional(std::get<uint32_t>(*value))
                                                                 : std::nullopt;
    }
    std::optional<QString> Text(const QString& name, const QString& section = kSettingsSection) const
    {
        const auto value = Value(section, name);
        return value && std::holds_alternative<QString>(*value) ? std::optional(std::get<QString>(*value))
                                                                : std::nullopt;
    }
};

} // namespace

TEST_F(OptionPages, EveryPageStoresItsValuesInTheKeyStoreUnderTheNamesOfThePlayersSettings)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("Melodra.keys");
    KeyStore store(path);
    // Declared after the store, so the redirection ends before the store goes, and both are gone
    // before the temporary folder is removed.
    const KeyStoreRedirect redirect(store);

    // Values that none of the defaults has, so that a page that lost one would store another.
    AppSettings& s = CurrentSettings();
    s.Initialized = true;
    s.LogoExt = true;
    s.LogoFile = folder.filePath("logo.png");
    s.LogoID2 = 209;
    s.UseDVDPath = true;
    s.DVDPath = "/media/disc";
    s.MenuLang = 1041;
    s.AudioLang = 2052;
    s.SubtitlesLang = 1028;
    s.AutoSpeakerConf = false;
    s.KeepHistory = true;
    s.RememberDVDPos = true;
    s.RememberFilePos = true;
    s.ShowOSD = false;
    s.ColorBrightness = 20;
    s.ColorContrast = 1.5f;
    s.SrcFilters = QFlags<InternalSource>::fromInt(0xffffffffu & ~0x40u);
    s.TraFilters = QFlags<InternalDecoder>::fromInt(0xffffffffu & ~0x2u);
    s.DXVAFilters = 0x5u;
    s.FFmpegFilters = QFlags<SoftwareVideoFormat>::fromInt(0xfffff000u | 0x21u);
    s.EnableWebServer = true;
    s.WebServerPort = 14567;
    s.WebServerUseCompression = false;
    s.WebServerLocalhostOnly = false;
    s.WebServerPrintDebugIfo = true;
    s.WebRoot = "/srv/pages";
    s.WebDefIndex = "start.html";
    s.WebServerCGI = ".py=/usr/bin/python3";
    s.SPOverridePlacement = true;
    s.SPHorPos = 30;
    s.SPVerPos = 70;
    s.SubDelayInterval = 750;
    s.SPCSize = 4;
    s.SPCMaxRes = SubPicResolution(2);
    s.SPCPow2Tex = false;
    s.SPDefaultStyle.fontName = "Noto Sans";
    s.SPDefaultStyle.alignment = 8;
    s.SPDefaultStyle.colors[STSStyle::kPrimary] = 0x00FF00;
    s.ISDb = "subtitles.example.test";
    const auto range = [](uint32_t property) -> std::optional<ColorRange> {
        if (property == 1)
            return ColorRange{-100, 100, 0};
        if (property == 2)
            return ColorRange{0, 2, 1};
        return std::nullopt;
    };

    CPPageLogo logo;
    CPPageDVD dvd;
    CPPageQuillon misc(range);
    CPPageInternalFilters filters;
    CPPageWebServer web;
    CPPageSubtitles subtitles;
    CPPageSubStyle style;
    CPPageSubDB database;
    // The pages have different types, so the list names the base class explicitly. No control is
    // touched between loading and applying: each page must write back just what it read, and a
    // page that drops or alters a value shows up in the checks below.
    for (CPPageBase* page :
         std::initializer_list<CPPageBase*>{&logo, &dvd, &misc, &filters, &web, &subtitles, &style, &database}) {
        page->OnInitDialog();
        EXPECT_TRUE(page->OnApply()) << page->Id();
    }
    // Taken after Apply, because the style page stores the style as its controls hold it. The
    // stored text is compared with this copy.
    const STSStyle shownStyle = s.SPDefaultStyle;
    // The Profile is a temporary that is destroyed at the end of the statement, before the file is
    // opened for reading.
    ASSERT_EQ(SaveSettings(s, *std::make_unique<Profile>(Profile::InKeyStore())), S_OK);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const StoredFile stored{
        kTypedKeyFormat.parse(ByteSpan(reinterpret_cast<const uint8_t*>(bytes.data()), size_t(bytes.size())))};
    // Logo.
    EXPECT_EQ(stored.Number("LogoExt"), 1u);
    EXPECT_EQ(stored.Text("LogoFile"), s.LogoFile);
    EXPECT_EQ(stored.Number("LogoID2"), 209u);
    // DVD/OGM.
    EXPECT_EQ(stored.Number("UseDVDPath"), 1u);
    EXPECT_EQ(stored.Text("DVDPath"), "/media/disc");
    EXPECT_EQ(stored.Number("MenuLang"), 1041u);
    EXPECT_EQ(stored.Number("AudioLang"), 2052u);
    EXPECT_EQ(stored.Number("SubtitlesLang"), 1028u);
    EXPECT_EQ(stored.Number("AutoSpeakerConf"), 0u);
    // Miscellaneous.
    EXPECT_EQ(stored.Number("Remember DVD Pos"), 1u);
    EXPECT_EQ(stored.Number("Remember File Pos"), 1u);
    EXPECT_EQ(stored.Number("Show OSD"), 0u);
    // Colours are stored as text, not as numbers. The presence of the text is asserted first
    // because the next line dereferences it.
    ASSERT_TRUE(stored.Text("Color Brightness"));
    EXPECT_FLOAT_EQ(stored.Text("Color Brightness")->toFloat(), 20);
    ASSERT_TRUE(stored.Text("Color Contrast"));
    EXPECT_FLOAT_EQ(stored.Text("Color Contrast")->toFloat(), 1.5f);
    // Internal filters, in a key of their own; bits without a row on the page are stored as they were.
    EXPECT_EQ(stored.Number("SrcFilters", "Internal Filters"), 0xffffffffu & ~0x40u);
    EXPECT_EQ(stored.Number("TraFilters", "Internal Filters"), 0xffffffffu & ~0x2u);
    // Looks at the two lowest bits only: 0x5 & 0x3 is 1. A missing value counts as 0 and fails as
    // well.
    EXPECT_EQ(stored.Number("DXVAFilters", "Internal Filters").value_or(0) & 0x3u, 0x1u);
    EXPECT_EQ(stored.Number("FFmpegFilters", "Internal Filters"), 0xfffff000u | 0x21u);
    // Web interface.
    EXPECT_EQ(stored.Number("EnableWebServer"), 1u);
    EXPECT_EQ(stored.Number("WebServerPort"), 14567u);
    EXPECT_EQ(stored.Number("WebServerUseCompression"), 0u);
    EXPECT_EQ(stored.Number("WebServerLocalhostOnly"), 0u);
    EXPECT_EQ(stored.Number("WebServerPrintDebugIfo"), 1u);
    EXPECT_EQ(stored.Text("WebRoot"), "/srv/pages");
    EXPECT_EQ(stored.Text("WebDefIndex"), "start.html");
    EXPECT_EQ(stored.Text("WebServerCGI"), ".py=/usr/bin/python3");
    // Subtitles.
    EXPECT_EQ(stored.Number("SPOverridePlacement"), 1u);
    EXPECT_EQ(stored.Number("SPHorPos"), 30u);
    EXPECT_EQ(stored.Number("SPVerPos"), 70u);
    EXPECT_EQ(stored.Number("SubDelayInterval"), 750u);
    EXPECT_EQ(stored.Number("SPCSize"), 4u);
    EXPECT_EQ(stored.Number("SPCMaxRes"), 2u);
    EXPECT_EQ(stored.Number("SPCPow2Tex"), 0u);
    // Default style: one text, which reads back as the style the page stored.
    ASSERT_TRUE(stored.Text("SPDefaultStyle"));
    EXPECT_EQ(StringToStyle(*stored.Text("SPDefaultStyle")), shownStyle);
    EXPECT_EQ(shownStyle.fontName, "Noto Sans");
    EXPECT_EQ(shownStyle.alignment, 8);
    // Database.
    EXPECT_EQ(stored.Text("ISDb"), "subtitles.example.test");

    // And what the file holds is what the next start reads.
    AppSettings loaded;
    // Reads into a new object, so the values compared below come from the store and not from the
    // settings in memory.
    LoadSettings(loaded, *std::make_unique<Profile>(Profile::InKeyStore()));
    EXPECT_EQ(loaded.LogoID2, 209);
    EXPECT_EQ(loaded.DVDPath, "/media/disc");
    EXPECT_EQ(loaded.WebServerPort, 14567);
    EXPECT_EQ(loaded.SPDefaultStyle, shownStyle);
    EXPECT_EQ(loaded.ISDb, "subtitles.example.test");
    EXPECT_EQ(loaded.SrcFilters, s.SrcFilters);
}

TEST_F(OptionPages, TheFormatsPageStoresAKindsExtensionsUnderItsLabel)
{
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath("data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("config")));
    KeyStore store(home.filePath("Melodra.keys"));
    const KeyStoreRedirect redirect(store);
    CPPageFormats page;
    page.OnInitDialog();
    QTreeWidgetItem* matroska = nullptr;
    for (int n = 0; n < page.List().topLevelItemCount(); ++n)
        if (page.List().topLevelItem(n)->text(0).startsWith("Matroska"))
            matroska = page.List().topLevelItem(n);
    ASSERT_NE(matroska, nullptr);
    // The line edit belongs to the current row, so the row has to be selected before its
    // extensions are typed.
    page.List().setCurrentItem(matroska);
    auto* extensions = page.findChild<QLineEdit*>();
    ASSERT_NE(extensions, nullptr);
    extensions->setText(".mkv .mka .mks");
    ASSERT_TRUE(page.OnApply());
    AppSettings& s = CurrentSettings();
    s.Initialized = true;
    ASSERT_EQ(SaveSettings(s, *std::make_unique<Profile>(Profile::InKeyStore())), S_OK);
    QFile file(home.filePath("Melodra.keys"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const StoredFile stored{
        kTypedKeyFormat.parse(ByteSpan(reinterpret_cast<const uint8_t*>(bytes.data()), size_t(bytes.size())))};
    // The label is the part of the row's text before the first parenthesis, without the blanks
    // around it. It serves as the name of the stored value, so a renamed kind would be stored
    // under another name.
    const QString label = matroska->text(0).section(u'(', 0, 0).trimmed();
    // The typed dots are gone, and the text ends in a backslash and a zero as two separate
    // characters, not in a null character.
    EXPECT_EQ(stored.Text(label, "FileFormats"), "mkv mka mks \\0") << label.toStdString();
    qunsetenv("XDG_DATA_HOME");
    qunsetenv("XDG_CONFIG_HOME");
}

namespace {

// Makes an entry for a filter known by its display name instead of a file. Its two pairs share the
// major type video, so the page's tree shows them as one node with two children.
FilterOverride Registered(const QString& name, const QString& displayName)
{
    FilterOverride entry;
    entry.name = name;
    entry.displayName = displayName;
    entry.loadType = FilterOverride::Load::ByMerit;
    entry.merit = 0x00600000;
    entry.mediaTypes = {{MEDIATYPE_Video, MEDIASUBTYPE_YV12}, {MEDIATYPE_Video, MEDIASUBTYPE_NV12}};
    entry.registeredMediaTypes = {{MEDIATYPE_Audio, GUID_NULL}};
    return entry;
}

QStringList RowTexts(const QListWidget& list)
{
    QStringList texts;
    for (int n = 0; n < list.count(); ++n)
        texts << list.item(n)->text();
    return texts;
}

/// Closes the next message box, telling its text.
void CloseNextMessage(QString& said)
{
    // The timer keeps a reference to the caller's string, so that string must live until the timer
    // has fired. If the active modal window is no message box, nothing is closed and the string
    // stays as it was.
    QTimer::singleShot(0, [&said] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            said = box->text();
            box->close();
        }
    });
}

} // namespace

TEST_F(OptionPages, ExternalFiltersEditTheirCopiesAndApplyGivesTheGraphBuilderTheRowsInOrder)
{
    QTemporaryDir folder;
    AppSettings& s = CurrentSettings();
    FilterOverride file;
    file.sourceType = FilterOverride::Source::File;
    file.name = "Gone";
    // The path points into the empty temporary folder, so the row is labelled as not found. The
    // file is created later, under this same path.
    file.path = folder.filePath("gone.so");
    file.clsid = "01234567-89AB-CDEF-0123-456789ABCDEF"_guid;
    file.loadType = FilterOverride::Load::Preferred;
    s.FilterOverrides = {Registered("Uninstalled", "@device:sw:{00000000-0000-0000-0000-000000000001}"), file};
    CPPageExternalFilters page;
    page.OnInitDialog();
    EXPECT_EQ(RowTexts(page.List()), QStringList({"Uninstalled <not registered>", "Gone <not found!>"}));
    EXPECT_EQ(page.CurrentEntry(), nullptr);
    EXPECT_TRUE(page.Types().topLevelItemCount() == 0);

    // The first row: its merit and its types, one node for each major type.
    page.List().setCurrentRow(0);
    auto* merit = page.findChild<CHexEdit*>();
    EXPECT_EQ(merit->text(), "00600000");
    ASSERT_EQ(page.Types().topLevelItemCount(), 1);
    EXPECT_EQ(page.Types().topLevelItem(0)->childCount(), 2);
    QString said;
    CloseNextMessage(said);
    page.AddMediaType(MEDIATYPE_Video);
    EXPECT_EQ(said, "Already on the list!");
    // A new major type starts with a single "any" subtype. Adding PCM makes two children; deleting
    // the first leaves PCM, and deleting that one turns it back into "any". With the two video
    // pairs this makes the three entries expected below.
    page.AddMediaType(MEDIATYPE_Audio);
    ASSERT_EQ(page.Types().topLevelItemCount(), 2);
    QTreeWidgetItem& audio = *page.Types().topLevelItem(1);
    page.AddSubType(audio, MEDIASUBTYPE_PCM);
    ASSERT_EQ(audio.childCount(), 2);
    // The last subtype of a major type becomes "any" instead of going.
    page.DeleteType(*audio.child(0));
    // Takes the node from the tree again, which stays correct even if the first deletion has
    // rebuilt the items.
    page.DeleteType(*page.Types().topLevelItem(1)->child(0));
    ASSERT_EQ(page.Types().topLevelItemCount(), 2);
    ASSERT_EQ(page.Types().topLevelItem(1)->childCount(), 1);
    EXPECT_EQ(page.CurrentEntry()->mediaTypes.back().sub, GUID_NULL);
    EXPECT_EQ(page.CurrentEntry()->mediaTypes.size(), 3u);
    // A major type deleted takes all its pairs with it; the list of the registration comes back on Reset.
    page.DeleteType(*page.Types().topLevelItem(0));
    EXPECT_EQ(page.CurrentEntry()->mediaTypes.size(), 1u);
    page.ResetTypes();
    EXPECT_EQ(page.CurrentEntry()->mediaTypes, (std::vector<MediaTypePair>{{MEDIATYPE_Audio, GUID_NULL}}));

    // A plug-in's filter cannot be blocked from here.
    page.List().setCurrentRow(1);
    // The buttons are addressed in the order preferred, blocked, by merit. The file's entry is set
    // to Preferred, so the first is checked; clicking the third enables the merit field.
    const auto radios = page.findChildren<QRadioButton*>();
    ASSERT_EQ(radios.size(), 3);
    EXPECT_TRUE(radios[0]->isChecked());
    EXPECT_FALSE(radios[1]->isEnabled());
    radios[2]->click();
    EXPECT_TRUE(merit->isEnabled());
    merit->setText("00400000");
    // setText does not emit textEdited, the signal that stands for typing, so it is sent by hand
    // for the page to take over the new merit.
    Q_EMIT merit->textEdited("00400000");
    page.MoveRow(-1);
    EXPECT_EQ(RowTexts(page.List()), QStringList({"Gone <not found!>", "Uninstalled <not registered>"}));
    // After the move this is the row "Uninstalled". Clearing its check mark disables the entry
    // without removing it.
    page.List().item(1)->setCheckState(Qt::Unchecked);
    EXPECT_TRUE(s.FilterOverrides[0].name == "Uninstalled") << "nothing changes before Apply";
    EXPECT_FALSE(page.IsModified()) << "the page alone does not enable Apply";
    EXPECT_TRUE(page.HasChanges());

    ASSERT_TRUE(page.OnApply());
    ASSERT_EQ(s.FilterOverrides.size(), 2u);
    EXPECT_EQ(s.FilterOverrides[0].name, "Gone");
    EXPECT_EQ(s.FilterOverrides[0].loadType, FilterOverride::Load::ByMerit);
    EXPECT_EQ(s.FilterOverrides[0].merit, 0x00400000u);
    EXPECT_FALSE(s.FilterOverrides[0].disabled);
    EXPECT_EQ(s.FilterOverrides[1].name, "Uninstalled");
    EXPECT_TRUE(s.FilterOverrides[1].disabled);
    EXPECT_EQ(s.FilterOverrides[1].mediaTypes, (std::vector<MediaTypePair>{{MEDIATYPE_Audio, GUID_NULL}}));

    // The graph builder takes the rows that are on and whose file is there.
    QFile present(file.path);
    ASSERT_TRUE(present.open(QIODevice::WriteOnly));
    // One byte is enough, as the file is only looked for at this point and not loaded.
    present.write("x");
    present.close();
    s.FilterOverrides[1].disabled = false;
    FilterTables tables;
    AddExternalFilters(tables, s);
    ASSERT_EQ(tables.overrides.size(), 2u);
    EXPECT_EQ(tables.overrides[0]->GetName(), "Gone");
    // The graph builder's merit carries the row's value above sixteen further bits: 0x00400000
    // becomes 0x4000000000, which no longer fits in 32 bits. The shift back compares the row's
    // part alone.
    EXPECT_EQ(tables.overrides[0]->GetMerit() >> 16, 0x00400000u);

    // Removing the last row selects the new last; removing the only row leaves nothing shown.
    page.List().setCurrentRow(1);
    // With two rows and the second one selected, the selection moves to row 0. The second removal
    // empties the list, and the merit field and the type tree must be cleared along with it.
    page.RemoveRow();
    EXPECT_EQ(page.List().currentRow(), 0);
    ASSERT_NE(page.CurrentEntry(), nullptr);
    page.RemoveRow();
    EXPECT_EQ(page.List().count(), 0);
    EXPECT_EQ(page.CurrentEntry(), nullptr);
    EXPECT_EQ(merit->text(), "00000000");
    EXPECT_EQ(page.Types().topLevelItemCount(), 0);
    // A file that registers nothing adds no row.
    page.AddFilterFile(file.path);
    EXPECT_EQ(page.List().count(), 0);
}

TEST_F(OptionPages, TheMediaTypeChooserTakesAListedNameOrATypedType)
{
    CSelectMediaType chooser(BuildSubTypeList(), GUID_NULL, nullptr);
    EXPECT_EQ(chooser.Combo().currentText(), "{00000000-0000-0000-0000-000000000000}");
    EXPECT_FALSE(chooser.OkButton().isEnabled()) << "the empty type is no choice";
    QLineEdit& edit = *chooser.Combo().lineEdit();
    edit.setText("MEDIASUBTYPE_YUY2");
    // The OK button follows the signal for typing, which setText alone does not send.
    Q_EMIT edit.textEdited(edit.text());
    EXPECT_TRUE(chooser.OkButton().isEnabled());
    chooser.accept();
    EXPECT_EQ(chooser.chosenType, MEDIASUBTYPE_YUY2);

    CSelectMediaType typed(BuildMajorTypeList(), GUID_NULL, nullptr);
    // This type is in no list the test names; the chooser reads it from the text with its braces
    // and hands it on as a GUID.
    const QString other = "{12345678-1234-1234-1234-123456789ABC}";
    typed.Combo().lineEdit()->setText(other);
    Q_EMIT typed.Combo().lineEdit()->textEdited(other);
    EXPECT_TRUE(typed.OkButton().isEnabled());
    typed.accept();
    EXPECT_EQ(typed.chosenType, "12345678-1234-1234-1234-123456789ABC"_guid);
    // The first entry, "any", is a choice once picked from the list.
    CSelectMediaType picked(BuildMajorTypeList(), GUID_NULL, nullptr);
    picked.Combo().setCurrentIndex(0);
    // setCurrentIndex does not emit activated, the signal of a choice made by the user. It makes
    // the difference here: the same empty type left OK disabled when the chooser merely started
    // with it.
    Q_EMIT picked.Combo().activated(0);
    EXPECT_TRUE(picked.OkButton().isEnabled());
}
