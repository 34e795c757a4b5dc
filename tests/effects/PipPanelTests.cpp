/*
 * Drives the PIP panel through its rows, buttons, lists and opened films, and checks the outcome
 * in the panel, in the shared product state and in the stored configuration. The fixture clears
 * its section of the key store first and then builds the application, profile, product context and
 * panel, each needing those before it. The film tests run real graphs on generated films. Their
 * messages reach the panel through the event loop, so these tests decide when events are
 * processed, and with that which message meets which source.
 */
#include "content/ProductContext.h"
#include "effects/PipLists.h"
#include "effects/PipPanel.h"
#include "effects/PipTexts.h"
#include "platform/base/Paths.h"
#include "platform/graph/BaseFilter.h"
#include "platform/graph/ClassRegistry.h"
#include "platform/stock/StockFilters.h"
#include "platform/ui/PropertyGrid.h"
#include "preview/PipSourceGraph.h"
#include "preview/Preview.h"
#include "support/Fixtures.h"
#include "support/LanguageSwitch.h"
#include "support/Process.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QTimer>
#include <QToolButton>

#include <gmock/gmock.h>

namespace {

const QString kSettings = QStringLiteral("Settings");

class PipPanel : public testing::Test {
protected:
    static bool StartAfresh()
    {
        // Entries in the key store outlast a run, so the section is cleared here. The result is
        // only there to initialise a member.
        Profile::InKeyStore(QStringLiteral("Software\\PipPanelTests")).DeleteSection(kSettings);
        return true;
    }

    PIP_CONFIGS Stored() const
    {
        const auto bytes = m_settings.ReadBinary(kSettings, "PIP Configs");
        // Missing or unreadable bytes give the defaults, so a check against a default value also
        // passes when nothing was stored.
        return bytes ? ParsePipConfigs(*bytes).value_or(PIP_CONFIGS()) : PIP_CONFIGS();
    }

    // Has to stay the first member: the panel below reads the profile as it is built, and the old
    // section must be gone by then.
    bool m_fresh = StartAfresh();
    int m_argc = 0;
    QApplication m_application{m_argc, nullptr};
    /// In the key store, which keeps the value names that end in a space as they are.
    Profile m_settings = Profile::InKeyStore(QStringLiteral("Software\\PipPanelTests"));
    CProductContext m_product{QStringLiteral("skins\\default\\default.ini"), m_settings};
    // Declared last, so the panel is destroyed first, while the profile, product context and
    // application that it uses are still there.
    mdrToolRightbarViewEffectPIP m_panel{m_settings, {}, nullptr};
};

TEST_F(PipPanel, AChannelFileIsShownAndStoredWithoutAnOpenSource)
{
    const QString mask = ScratchPath("star.png");
    ASSERT_TRUE(QImage(8, 8, QImage::Format_RGB32).save(mask));
    ASSERT_EQ(m_panel.SourceGraph(), nullptr);
    m_panel.ApplyChannelFile(mask);
    EXPECT_EQ(m_panel.ChannelFile(), mask);
    // The value's name ends in a space, which belongs to it and has to be kept.
    EXPECT_EQ(m_settings.ReadString(kSettings, "Channel File: "), mask);
    // With no source open there is no graph to take the mask, so the configuration must carry it
    // until there is one.
    EXPECT_EQ(m_panel.Settings()->MaskPath(), mask);
    EXPECT_EQ(m_panel.Grid().FindItem(mdrToolRightbarViewEffectPIP::kChannelFileId)->GetValue(), mask);
}

TEST_F(PipPanel, OpeningASourceDuringTheCountdownStartsWithoutRemoval)
{
    const QString film = FfmpegFixture("pip grey.avi", "-f lavfi -i color=c=gray:s=64x48:r=25 -t 1 -c:v mpeg4");
    ASSERT_TRUE(m_panel.OpenPipSource(film));
    m_panel.OnDeductionButton();
    // During the countdown the field holds a marker value, which is neither off nor the removal
    // itself.
    ASSERT_EQ(m_product.Preview.backgroundRemoval, mdrToolRightbarViewEffectPIP::kCountdown);
    m_panel.OpenPipSource(film);
    EXPECT_EQ(m_product.Preview.backgroundRemoval, 0);
    // The countdown does not turn removal on later.
    QEventLoop wait;
    QTimer::singleShot(1200, &wait, &QEventLoop::quit);
    // The wait runs an event loop because timers fire only there; a plain sleep would hold the
    // countdown back and the check would prove nothing.
    wait.exec();
    EXPECT_EQ(m_product.Preview.backgroundRemoval, 0);
}

TEST_F(PipPanel, AFilmThatBrokeLeavesTheSourceOpenedAfterItAlone)
{
    // The filters are registered and the session is opened before the first source is opened.
    RegisterStockFilters();
    ASSERT_EQ(OpenMultigraphSession(), S_OK);
    const QString broken = FfmpegFixture("pip red.avi", "-f lavfi -i color=c=red:s=64x48:r=25 -t 1 -c:v mpeg4");
    const QString next = FfmpegFixture("pip grey.avi", "-f lavfi -i color=c=gray:s=64x48:r=25 -t 1 -c:v mpeg4");
    const auto breakFilm = [&] {
        CPipSourceGraph* graph = m_panel.OpenPipSource(broken);
        ASSERT_TRUE(graph);
        // At least one frame must have been presented, so that the error strikes a film that is
        // running and not one that is still starting.
        ASSERT_TRUE(WaitUntil([&] { return graph->Record().nPresentedFrames > 0; }));
        auto* filter = dynamic_cast<CBaseFilter*>(graph->Record().pSourceFilter);
        ASSERT_TRUE(filter);
        // Raises the event by which a filter tells its graph that it stopped on an error, so no
        // damaged file is needed.
        filter->NotifyEvent(EC_ERRORABORT, E_FAIL);
        // The graph stops and then tells the panel, whose message waits for the event loop.
        ASSERT_TRUE(WaitUntil([&] { return GetSourceGraphState(graph) == PipGraphState::Stopped; }));
        // Sleeps without processing events: the message gets time to be queued but is not
        // delivered. The caller decides what happens before that.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    };
    // Alone, the broken film is closed and named.
    breakFilm();
    QCoreApplication::processEvents();
    EXPECT_FALSE(m_panel.SourceGraph());
    const auto* notice = m_panel.findChild<QWidget*>("pipFilmBroke");
    ASSERT_TRUE(notice);
    // Removes the first notice, so that the search at the end can find only a new one.
    delete notice;

    breakFilm();
    // Opened while the message about the broken film is still waiting. When it arrives it must not
    // close this source or raise a notice.
    ASSERT_TRUE(m_panel.OpenPipSource(next));
    QCoreApplication::processEvents();
    // A second pass delivers what the first one may have posted in turn.
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_panel.SourceGraph());
    EXPECT_EQ(m_panel.Settings()->SourceName(), next);
    EXPECT_FALSE(m_panel.findChild<QWidget*>("pipFilmBroke"));
    // The source is closed before the session that its graph belongs to.
    m_panel.ClosePip();
    CloseMultigraphSession();
}

TEST_F(PipPanel, CenterPlacesTheScaledPictureInTheMiddleAndAnyResetRestoresAll)
{
    auto* scale =
        static_cast<CPropertyGridItemNumber*>(m_panel.Grid().FindItem(mdrToolRightbarViewEffectPIP::kScaleId));
    ASSERT_TRUE(scale);
    scale->SetNumber(60);
    // The rows make their controls once the grid shows them.
    m_panel.resize(200, 700);
    m_panel.show();
    for (CPropertyGridItem* item : {m_panel.Grid().FindItem(mdrToolRightbarViewEffectPIP::kScaleId)})
        item->Category()->Expand();
    QApplication::processEvents();
    // The object name is made of the row's id and the button's id, and the button exists only once
    // its row is shown.
    auto* center = m_panel.findChild<QToolButton*>(QStringLiteral("pipItem24057Button24769"));
    ASSERT_TRUE(center);
    center->click();
    EXPECT_EQ(Stored().scale, 0.6f);
    // The comparison is exact, so the expected value is computed as 1 - 0.6f; in single precision
    // that is not the same number as 0.4f. The vertical offset has the opposite sign.
    EXPECT_EQ(Stored().offsetX, 1 - 0.6f);
    EXPECT_EQ(Stored().offsetY, 0.6f - 1);
    const QSize output = m_product.CameraConfig.Size();
    const auto shown = [&](int id) {
        return static_cast<CPropertyGridItemNumber*>(m_panel.Grid().FindItem(id))->GetNumber();
    };
    // The rows show the offsets in pixels, with the fraction cut off.
    EXPECT_EQ(shown(mdrToolRightbarViewEffectPIP::kOffsetXId), int((1 - 0.6f) * output.width()));
    EXPECT_EQ(shown(mdrToolRightbarViewEffectPIP::kOffsetYId), int((0.6f - 1) * output.height()));

    // The small button of the opacity restores every setting but the start-up choice.
    auto* open =
        static_cast<CPropertyGridItemBool*>(m_panel.Grid().FindItem(mdrToolRightbarViewEffectPIP::kOpenAtStartId));
    ASSERT_TRUE(open && open->ValueWidget());
    auto* box = qobject_cast<QAbstractButton*>(open->ValueWidget());
    // The value widget may be the button itself or only contain it.
    if (!box)
        box = open->ValueWidget()->findChild<QAbstractButton*>();
    ASSERT_TRUE(box);
    box->click();
    // The choice now differs from its default, so finding it still true after the reset shows that
    // the reset left it alone.
    ASSERT_TRUE(Stored().openAtStart);
    auto* reset = m_panel.findChild<QToolButton*>(QStringLiteral("pipItem24056Button1"));
    ASSERT_TRUE(reset);
    reset->click();
    PIP_CONFIGS defaults;
    EXPECT_EQ(Stored().scale, defaults.scale);
    EXPECT_EQ(Stored().offsetX, 0);
    EXPECT_EQ(shown(mdrToolRightbarViewEffectPIP::kScaleId), 100);
    EXPECT_TRUE(Stored().openAtStart);
    EXPECT_TRUE(Stored().effectOverPip);
}

TEST_F(PipPanel, TheChannelListLeavesOutTheRemovalMasksAndEmptyFiles)
{
    const QString folder = ScratchPath("alpha");
    QDir().mkpath(folder);
    // One mask is written in capitals while the list of names to leave out is in small letters, so
    // the match has to ignore case.
    for (const char* name : {"remove_white.jpg", "REMOVE_BLACK.jpg", "Star.jpg"})
        QImage(8, 8, QImage::Format_RGB32).save(QDir(folder).filePath(name));
    // Opening for writing creates the file with no bytes, and the temporary object closes it at
    // the end of the statement.
    QFile(QDir(folder).filePath("empty.jpg")).open(QIODevice::WriteOnly);
    PipFileList& list = m_panel.Lists().Channels();
    list.clear();
    list.AddFolder(folder, {"*.jpg"}, {"remove_white.jpg", "remove_black.jpg"});
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list.item(0)->text(), "Star.jpg");

    // Choosing a row applies it, once.
    list.setCurrentRow(0);
    EXPECT_EQ(m_panel.ChannelFile(), QDir(folder).filePath("Star.jpg"));
}

TEST_F(PipPanel, TheChannelListReadsItsMasksAsItFirstShows)
{
    const QString folder = UserDataFolder() + "/alpha";
    QDir().mkpath(folder);
    QImage(8, 8, QImage::Format_RGB32).save(QDir(folder).filePath("Drawn For This Test.jpg"));
    PipFileList& list = m_panel.Lists().Channels();
    list.clear();
    m_panel.LoadAtStartup();
    // Starting up must not read the folder yet; that is left until the list is first shown.
    EXPECT_EQ(list.count(), 0);
    m_panel.show();
    // A widget becomes visible only when its parents are, so the panel, the lists and the list are
    // shown in turn.
    m_panel.Lists().show();
    list.show();
    const auto heart = list.findItems("Drawn For This Test.jpg", Qt::MatchExactly);
    ASSERT_EQ(heart.size(), 1);
    EXPECT_EQ(PipFileList::PathOf(*heart.front()), QDir(folder).filePath("Drawn For This Test.jpg"));
    // Showing it again reads nothing twice.
    const int rows = list.count();
    // The count is taken after the first fill, and a second show must add no rows to it.
    list.hide();
    list.show();
    EXPECT_EQ(list.count(), rows);
}

} // namespace

TEST_F(PipPanel, ItsTextsAndTheButtonsThatItsRowsMakeFollowAChangeOfLanguage)
{
    m_panel.resize(200, 700);
    m_panel.show();
    m_panel.Grid().FindItem(mdrToolRightbarViewEffectPIP::kScaleId)->Category()->Expand();
    QApplication::processEvents();
    // Reads the texts from the widgets on each call and keeps no pointers, because a change of
    // language may replace a button together with its row.
    const auto texts = [&] {
        QStringList shown;
        for (const auto& category : m_panel.Grid().Categories())
            shown << category->GetCaption();
        shown << m_panel.Grid().FindItem(mdrToolRightbarViewEffectPIP::kScaleId)->GetCaption();
        // The button is made anew with its row.
        const auto* center = m_panel.findChild<QToolButton*>(QStringLiteral("pipItem24057Button24769"));
        // A missing button gives an empty text, so the comparison fails without a null pointer
        // being followed.
        shown << (center ? center->text() : QString());
        shown << m_panel.findChild<QLabel*>(QStringLiteral("pipCameraLabel"))->text();
        return shown << m_panel.ToolButton(mdrToolRightbarViewEffectPIP::kOpenMovieCommand)->text();
    };
    const QStringList english = texts();
    const QStringList traditional = ReadInLanguage(m_panel, UiLanguage::TraditionalChinese, texts);

    // The categories add captions that are not listed here, so the four texts need only be among
    // those shown, in any order.
    EXPECT_THAT(traditional, testing::IsSupersetOf({Tr(kPipSettingsText, UiLanguage::TraditionalChinese),
                                                    Tr(kCenterText, UiLanguage::TraditionalChinese),
                                                    Tr(kPipCameraText, UiLanguage::TraditionalChinese),
                                                    Tr(kForegroundMovieText, UiLanguage::TraditionalChinese)}));
    // Once the reading in the other language is over, the first texts must be back, including the
    // one on the remade button.
    EXPECT_EQ(texts(), english);
}
