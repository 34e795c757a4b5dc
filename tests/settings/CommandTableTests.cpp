/*
 * Checks how a key press finds commands in the binding table, and that a changed binding can be
 * told from its default and put back. The tests start from the default table and alter single
 * bindings through FindCommand, whose pointers lead into that table. CommandOfKey yields one
 * command for a press, while CommandsOfKey yields a list, which matters when several commands
 * share one media key.
 */
#include "settings/CommandTable.h"

#include <QGuiApplication>
#include <QKeyEvent>

#include <gtest/gtest.h>

TEST(CommandTable, KeysFindTheirCommands)
{
    // QGuiApplication keeps a reference to the count, so the variable is declared first and
    // outlives it.
    int argumentCount = 0;
    const QGuiApplication application(argumentCount, nullptr);
    CommandTable table = DefaultCommandTable();
    // Shift+1 arrives here as Key_Exclam with the text "!", yet has to find the binding stored as
    // the digit with FSHIFT.
    FindCommand(table, Command::Play)->key = '1';
    FindCommand(table, Command::Play)->fVirt |= FSHIFT;
    FindCommand(table, Command::Pause)->key = 'p';
    // With no flags the key is a character instead of a virtual key, so case counts: "p" pauses
    // and "P" finds nothing.
    FindCommand(table, Command::Pause)->fVirt = 0;

    // Modifiers must match exactly, so Ctrl+Shift+O misses the Ctrl+O binding. The keypad flag
    // tells the two plus keys apart but does not keep the keypad's Enter from matching.
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        Command command;
    } cases[] = {
        {Qt::Key_O, Qt::ControlModifier, {}, Command::OpenFile},
        {Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier, {}, Command::None},
        {Qt::Key_Space, Qt::ControlModifier, {}, Command::PlayPause},
        {Qt::Key_Space, Qt::ControlModifier | Qt::AltModifier, {}, Command::DvdMenuActivate},
        {Qt::Key_F10, Qt::ShiftModifier, {}, Command::Properties},
        {Qt::Key_Plus, Qt::KeypadModifier, "+", Command::IncreaseAudioDelay},
        {Qt::Key_Plus, Qt::NoModifier, "+", Command::None},
        {Qt::Key_Enter, Qt::AltModifier | Qt::KeypadModifier, {}, Command::FullscreenKeepingResolution},
        {Qt::Key_Exclam, Qt::ShiftModifier, "!", Command::Play},
        {Qt::Key_P, Qt::NoModifier, "p", Command::Pause},
        {Qt::Key_P, Qt::ShiftModifier, "P", Command::None},
        {Qt::Key_unknown, Qt::NoModifier, {}, Command::None},
        // Media keys go by their application command; while unbound, play by play/pause's, and pause pauses.
        {Qt::Key_MediaTogglePlayPause, Qt::NoModifier, {}, Command::PlayPause},
        {Qt::Key_MediaPlay, Qt::NoModifier, {}, Command::PlayPause},
        {Qt::Key_MediaPause, Qt::NoModifier, {}, Command::Pause},
        {Qt::Key_VolumeMute, Qt::NoModifier, {}, Command::VolumeMute},
    };
    for (const auto& expected : cases) {
        const QKeyEvent press(QEvent::KeyPress, expected.key, expected.modifiers, expected.text);
        EXPECT_EQ(CommandOfKey(table, press), expected.command) << expected.key;
    }
}

TEST(CommandTable, AMediaKeyRunsEveryCommandBoundToItsApplicationCommand)
{
    int argumentCount = 0;
    const QGuiApplication application(argumentCount, nullptr);
    CommandTable table = DefaultCommandTable();
    // Takes the application command away from its default holders, so that the two bindings set
    // next are the whole expected result.
    for (wmcmd& binding : table)
        if (binding.AppCommand == ApplicationKey(46))
            binding.AppCommand = ApplicationKey::None;
    FindCommand(table, Command::Play)->AppCommand = ApplicationKey(46);
    FindCommand(table, Command::OnTopAlways)->AppCommand = ApplicationKey(46);
    const QKeyEvent press(QEvent::KeyPress, Qt::Key_MediaPlay, Qt::NoModifier);
    const std::vector<Command> commands = CommandsOfKey(table, press);
    EXPECT_EQ(commands.size(), 2u);
    EXPECT_NE(std::ranges::find(commands, Command::Play), commands.end());
    EXPECT_NE(std::ranges::find(commands, Command::OnTopAlways), commands.end());
}

TEST(CommandTable, EveryChangeIsNoticedAndCanBeUndone)
{
    const std::function<void(wmcmd&)> changes[] = {
        [](wmcmd& binding) { binding.key = 'P'; },
        [](wmcmd& binding) { binding.fVirt |= FALT; },
        [](wmcmd& binding) { binding.AppCommand = ApplicationKey::None; },
        [](wmcmd& binding) { binding.MouseAction = MouseInput::WheelUp; },
        [](wmcmd& binding) { binding.RemoteName = "OK"; },
        [](wmcmd& binding) { binding.RemoteRepeat = 0; },
    };
    CommandTable table = DefaultCommandTable();
    wmcmd& binding = *FindCommand(table, Command::PlayPause);
    // One binding goes through the whole list, so Restore has to bring back the field just
    // changed, or the next round would start from a modified binding.
    for (const auto& change : changes) {
        change(binding);
        EXPECT_TRUE(binding.IsModified());
        binding.Restore();
        EXPECT_FALSE(binding.IsModified());
    }
}
