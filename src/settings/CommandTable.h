#pragma once

#include "platform/ui/Accelerator.h"
#include "platform/ui/UiString.h"

#include <vector>

/// The mouse actions that a command can be bound to, by their stored numbers.
enum class MouseInput : uint32_t {
    None,
    LeftDown,
    LeftUp,
    LeftDoubleClick,
    MiddleDown,
    MiddleUp,
    MiddleDoubleClick,
    RightDown,
    RightUp,
    RightDoubleClick,
    X1Down,
    X1Up,
    X1DoubleClick,
    X2Down,
    X2Up,
    X2DoubleClick,
    WheelUp,
    WheelDown,
};

/// The special keys of media keyboards and remotes, by their stored numbers. The user may choose any from 1 to 52.
enum class ApplicationKey : uint32_t {
    None = 0,
    VolumeMute = 8,
    MediaPlayPause = 14,
};

/// Binds a command to its key, application key, mouse action and remote-control button.
struct wmcmd : Accelerator {
    static constexpr int kDefaultRemoteRepeat = 5;

    /// What is given here is also what `Restore` goes back to.
    wmcmd(Command command, UiString name, uint16_t keyCode = 0, uint8_t modifiers = 0,
          ApplicationKey applicationKey = ApplicationKey::None, MouseInput mouse = MouseInput::None);

    QString GetName() const { return Tr(Name); }
    bool IsModified() const;
    void Restore();

    UiString Name;
    ApplicationKey AppCommand;
    MouseInput MouseAction;
    QString RemoteName;
    /// A held remote button acts at every so many repeats; with 0, only when it is pressed.
    int RemoteRepeat = kDefaultRemoteRepeat;

    Accelerator DefaultAccel;
    ApplicationKey DefaultAppCommand;
    MouseInput DefaultMouseAction;
};

/// Look-ups take the first match.
using CommandTable = std::vector<wmcmd>;

CommandTable DefaultCommandTable();

/// Null when the table has no such command.
wmcmd* FindCommand(CommandTable& table, Command command);
/// By the key, else, for a keyboard's media key, by the application command it stands for. `Command::None` when the
/// key is bound to nothing.
Command CommandOfKey(const CommandTable& table, const QKeyEvent& press);
/// What a key press runs: the command of its key, else every command bound to the media key's application command.
std::vector<Command> CommandsOfKey(const CommandTable& table, const QKeyEvent& press);
