#pragma once

#include "platform/ui/Command.h"
#include "platform/ui/CommandState.h"

#include <QObject>
#include <QPointer>

#include <deque>

class QAbstractButton;
class QMenu;

/// Runs commands and keeps their menu items and buttons up to date. Wherever a command comes from, it runs only when
/// its update handler enables it at that moment; one that was never added is disabled.
///
/// It lives on the UI thread. Only `Post` may be called from another.
class CommandRouter : public QObject {
    Q_OBJECT

public:
    explicit CommandRouter(QObject* parent = nullptr);

    /// Without an update handler the command is always enabled. The first handler added for a command is the one that
    /// runs: a later one for the same command is refused, so that a key press never does its work twice.
    void Add(Command command, std::function<void()> action, UpdateHandler update = {});
    /// The handlers get the command's index in the range.
    void Add(CommandRange range, std::function<void(int)> action, std::function<CommandState(int)> update = {});
    /// Runs `action` after the command's handler, each time that handler runs. For a part of the window that keeps a
    /// state of its own which the handler has changed (or reads).
    void AddFollower(Command command, std::function<void()> action);
    /// How many handlers were offered for the command, the refused ones included.
    int OfferedHandlers(Command command) const;

    CommandState StateOf(Command command) const;
    /// Runs the command now. False when it is disabled.
    bool Send(Command command);
    /// Sends the command from the event loop, after those posted earlier.
    void Post(Command command);

    /// Appends an item that sends the command. Its state is read now, and whenever the menu opens.
    QAction* AddMenuItem(QMenu& menu, Command command, const QString& text);
    /// `Command::None` for an item that `AddMenuItem` did not make.
    static Command CommandOf(const QAction& item);

    /// Makes the button send the command and follow its state.
    void Bind(QAbstractButton& button, Command command);
    /// Makes a control follow `update` for as long as it lives.
    void Watch(QWidget& control, UpdateHandler update);
    /// Updates the bound and watched controls now. In a visible window that happens whenever the event loop runs dry.
    void UpdateControls();

Q_SIGNALS:
    /// An enabled command is about to run.
    void Sending(Command command);

private:
    struct Route {
        CommandRange range;
        std::function<void(int)> action;
        std::function<CommandState(int)> update;
    };
    struct WatchedControl {
        QPointer<QWidget> widget;
        UpdateHandler update;
    };

    void OnIdle();

    const Route* HandlerOf(Command command) const;

    std::deque<Route> m_routes; ///< A running action may add to it, so its elements must not move.
    std::deque<Route> m_followers;
    std::vector<Route> m_refused; ///< Kept only to be counted.
    std::vector<WatchedControl> m_controls;
};
