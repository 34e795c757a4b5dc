// The question that a start by the virtual camera asks, in each interface language and the skin's colours.

#include "e2e/Player.h"
#include "platform/base/Paths.h"
#include "support/Process.h"

#include <QFile>

#include <gtest/gtest.h>

#include <thread>

using namespace std::chrono_literals;

TEST(RunNow, TheQuestionSpeaksTheStoredLanguageInTheSkinsColours)
{
    const std::pair<int, const char*> languages[] = {{0, "Ask"}, {13, "询问"}, {14, "詢問"}};
    for (const auto& [language, title] : languages) {
        ForgetStoredState();
        {
            QFile ini(UserDataFolder() + "/Melodra.ini");
            ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
            ini.write(QString("[Settings]\nInterfaceLanguage=%1\n").arg(language).toUtf8());
        }
        PlayerProcess player({"/runnow"});
        // xdotool's search takes a window of the program or of that name: the name is compared here.
        QString window;
        const auto find = [&] {
            for (const QString& candidate : player.VisibleWindows())
                if (QString(RunProcess({"xdotool", "getwindowname", candidate}).output).trimmed() == title)
                    window = candidate;
            return !window.isEmpty();
        };
        EXPECT_TRUE(WaitUntil(find, 20s)) << title;
        if (window.isEmpty())
            continue;
        std::this_thread::sleep_for(500ms);
        // The dialog's left margin, below the icon, away from the frame: the skin's dark ground, not the light stock
        // one.
        const QString geometry(RunProcess({"xdotool", "getwindowgeometry", "--shell", window}).output);
        const auto value = [&](const char* name) {
            return geometry.section(QString(name) + '=', 1).section('\n', 0, 0).toInt();
        };
        const QImage screen = player.Screenshot();
        const QRect inside(value("X") + 2, value("Y") + value("HEIGHT") / 2 - 20, 6, 30);
        EXPECT_GT(ShareNear(screen, inside, qRgb(30, 30, 40), 40), 0.5) << title;
        // No ends the program without its window.
        RunProcess({"xdotool", "key", "--window", window, "Escape"});
        EXPECT_TRUE(WaitUntil([&] { return player.VisibleWindows().isEmpty(); }, 10s)) << title;
    }
}
