/*
 * Tests how commands are routed to handlers, and how menus, controls and property pages follow the
 * commands' state. Handlers note their numbers in m_ran, and m_loaded switches the noted commands
 * on and off, so a test can change the state between sending a command and its arrival. Posted
 * commands and idle updates need an event loop, which RunUntilIdle turns until nothing is left to
 * do.
 */
#include "platform/ui/CmdUIDialog.h"
#include "support/Printers.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>

#include <gmock/gmock.h>

using testing::ElementsAre;

namespace {

class Commands : public testing::Test {
protected:
    static void RunUntilIdle()
    {
        // The dispatcher signals that it is about to block once no events are waiting. The queued
        // connection delays the quit until the other slots of that signal have run, so work done
        // when idle is finished on return.
        QEventLoop loop;
        QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &loop,
                         &QEventLoop::quit, Qt::QueuedConnection);
        loop.exec();
    }

    /// Adds a command that notes its number when it runs, and is enabled while `m_loaded` is set.
    void AddNoted(CommandRouter& router, Command command)
    {
        // The number is copied but m_loaded is read at each query, so a later change counts
        // without adding the command again.
        const auto note = [this, command] { m_ran.push_back(int(command)); };
        router.Add(command, note, [this] { return m_loaded; });
    }

    // QApplication keeps a reference to this count, so it must be declared first and outlive the
    // application.
    int m_argumentCount = 0;
    QApplication m_application{m_argumentCount, nullptr};
    bool m_loaded = false;
    std::vector<int> m_ran;
};

} // namespace

TEST_F(Commands, RunOnlyWhenEnabledAtThatMoment)
{
    CommandRouter router;
    AddNoted(router, Command::Pause);
    // Send fails both for a command that is disabled and for one that has no handler.
    EXPECT_FALSE(router.Send(Command::Pause));
    EXPECT_FALSE(router.Send(Command::Play));

    // Posted from another thread while disabled, the command waits for this thread's event loop.
    // It is enabled by then, so it runs; below, the opposite order drops it.
    std::thread([&] { router.Post(Command::Pause); }).join();
    m_loaded = true;
    RunUntilIdle();
    EXPECT_THAT(m_ran, ElementsAre(888));

    router.Post(Command::Pause);
    m_loaded = false;
    RunUntilIdle();
    EXPECT_THAT(m_ran, ElementsAre(888));
}

TEST_F(Commands, RangesGiveTheIndexAndTheFirstHandlerIsTheOnlyOne)
{
    CommandRouter router;
    const auto note = [this](int index) { m_ran.push_back(index); };
    // The range runs from VolumeUp to VolumeMute and the handler gets the offset from its start: 1
    // for VolumeDown and 2 for VolumeMute.
    router.Add({Command::VolumeUp, Command::VolumeMute}, note);
    AddNoted(router, Command::VolumeMute);
    router.Add(Command::VolumeDown, [this] { m_ran.push_back(-1); });
    // A follower runs in addition, after the handler that took the command, hence 2 and then 1000.
    // It is not among the offered handlers counted below.
    router.AddFollower(Command::VolumeMute, [this] { m_ran.push_back(1000); });

    EXPECT_TRUE(router.Send(Command::VolumeDown));
    // The refused handler's update rule is not asked either.
    EXPECT_TRUE(router.Send(Command::VolumeMute));
    EXPECT_THAT(m_ran, ElementsAre(1, 2, 1000));
    EXPECT_EQ(router.OfferedHandlers(Command::VolumeMute), 2);
    EXPECT_EQ(router.OfferedHandlers(Command::VolumeUp), 1);
    EXPECT_EQ(router.OfferedHandlers(Command::Play), 0);
}

TEST_F(Commands, AnActionMayDestroyTheRouter)
{
    auto router = std::make_unique<CommandRouter>();
    m_loaded = true;
    // The router is destroyed inside its own Send, which must still return true and must not go on
    // to the second handler, although that one is enabled.
    router->Add(Command::Exit, [&] { router.reset(); });
    AddNoted(*router, Command::Exit);
    EXPECT_TRUE(router->Send(Command::Exit));
    EXPECT_TRUE(m_ran.empty());
}

TEST_F(Commands, MenusShowTheStateWhenTheyOpen)
{
    CCmdUIDialog dialog;
    CommandRouter& router = dialog.Commands();
    bool muted = false;
    const auto state = [&] { return CommandState().Checked(muted).Titled(muted ? "Unmute" : "Mute"); };
    router.Add(
        Command::VolumeMute, [&] { muted = !muted; }, state);
    AddNoted(router, Command::Play);

    QMenu menu;
    dialog.AttachMenu(menu);
    QAction* mute = router.AddMenuItem(menu, Command::VolumeMute, {});
    QMenu* playback = menu.addMenu("Playback");
    router.AddMenuItem(*playback, Command::Play, "Play");

    mute->trigger();
    EXPECT_TRUE(muted);
    // The trigger muted and this unmutes again, so the menu must show what the state is when it
    // opens and not what was last clicked in it.
    router.Send(Command::VolumeMute);
    menu.popup({});
    EXPECT_FALSE(mute->isChecked());
    EXPECT_EQ(mute->text(), "Mute");
    // A submenu in which no command is enabled is disabled as a whole.
    EXPECT_FALSE(playback->menuAction()->isEnabled());

    // The state is read on opening, so the menu has to be closed and opened again to show the
    // change.
    menu.hide();
    muted = m_loaded = true;
    menu.popup({});
    EXPECT_TRUE(mute->isChecked());
    EXPECT_EQ(mute->text(), "Unmute");
    EXPECT_TRUE(playback->menuAction()->isEnabled());
}

TEST_F(Commands, ControlsFollowFromTheFirstShowAndWhenIdle)
{
    CCmdUIDialog dialog;
    QPushButton play(&dialog);
    auto shortLived = std::make_unique<QLineEdit>(&dialog);
    AddNoted(dialog.Commands(), Command::Play);
    dialog.Commands().Bind(play, Command::Play);
    dialog.Commands().Watch(*shortLived, [] { return false; });

    dialog.show();
    // No event loop has run yet, so the first update must be part of showing the dialog.
    EXPECT_FALSE(play.isEnabled());
    EXPECT_FALSE(shortLived->isEnabled());

    // A watched control may be destroyed before the dialog; the next idle update must then pass it
    // over.
    shortLived.reset();
    m_loaded = true;
    RunUntilIdle();
    // A click on a disabled button does nothing, so the noted number proves that the idle update
    // enabled it.
    play.click();
    EXPECT_THAT(m_ran, ElementsAre(887));
}

TEST_F(Commands, APageNoticesChangesButNotItsOwnFilling)
{
    CCmdUIPropertyPage page("Player");
    QCheckBox box(&page);
    QLineEdit edit(&page);
    QSpinBox spin(&page);
    page.Commands().Add(Command::Play, [] {});
    // Filling the controls before the page is shown must not mark it as modified.
    edit.setText("stored");
    spin.setValue(3);
    page.show();
    RunUntilIdle();

    const std::function<void()> changes[] = {
        [&] { box.click(); },
        [&] { edit.insert("x"); },
        [&] { spin.stepUp(); },
        [&] { page.Commands().Send(Command::Play); },
    };
    for (const auto& change : changes) {
        EXPECT_FALSE(page.IsModified());
        change();
        EXPECT_TRUE(page.IsModified());
        // Cleared each time, so that every kind of change must set the mark by itself.
        page.SetModified(false);
    }
}
