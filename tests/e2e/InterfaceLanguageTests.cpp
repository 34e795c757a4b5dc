// The interface language chosen in the View menu while a film plays: the status line says the play state in the new
// language at once, with no change of state to write it again.

#include "e2e/Player.h"
#include "support/Fixtures.h"
#include "support/Process.h"
#include "support/TracedWidgets.h"

#include "apps/orvid/frame/PlaybackTexts.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

/// Whether the status line shows `text` within a few seconds; the texts that it showed are given when it does not.
testing::AssertionResult StatusLineShows(const QString& trace, const QString& text)
{
    QStringList shown;
    const bool found = WaitUntil(
        [&] {
            shown.clear();
            for (const TracedElement& label : ReadTracedWidgets(trace).Named("CStatusLabel"))
                shown << label.text;
            return shown.contains(text);
        },
        5s);
    if (found)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the status line shows \"" << shown.join("\", \"").toStdString()
                                       << "\", not \"" << text.toStdString() << '"';
}

} // namespace

TEST(InterfaceLanguage, TheStatusLineSaysThePlayStateInTheNewLanguageAtOnce)
{
    ForgetStoredState();
    const QString film = FfmpegFixture("language film.mp4", "-f lavfi -i testsrc=s=320x240:r=25:d=60 -f lavfi "
                                                            "-i sine=d=60 -c:v libx264 -pix_fmt yuv420p -c:a aac");
    const QString trace = ScratchPath("language-widgets.txt");
    QFile::remove(trace);
    const QByteArray saved = qgetenv("MELODRA_WIDGET_TRACE");
    qputenv("MELODRA_WIDGET_TRACE", trace.toUtf8());
    PlayerProcess player({film});
    qputenv("MELODRA_WIDGET_TRACE", saved);
    player.WaitForWindow();
    ASSERT_TRUE(StatusLineShows(trace, Tr(kPlayingText, UiLanguage::English)));

    ChooseLanguage(player, 1);
    EXPECT_TRUE(StatusLineShows(trace, Tr(kPlayingText, UiLanguage::SimplifiedChinese)));
    ChooseLanguage(player, 0);
    EXPECT_TRUE(StatusLineShows(trace, Tr(kPlayingText, UiLanguage::English)));
    EXPECT_EQ(player.Close().exitCode, 0);
}
