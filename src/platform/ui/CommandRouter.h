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

    /// Without an update handler the command is always enabled. A command that is added several times runs its actions
    /// in that order, under the first update handler given.
    void Add(Command command, std::function<void()> action, UpdateHandler update = {});
    /// The handlers get the command's index in the range.
    void Add(CommandRange range, std::function<void(int)> action, std::function<CommandState(int)> update = {});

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

    std::deque<Route> m_routes; ///< A running action may add to it, so its elements must not move.
    std::vector<WatchedControl> m_controls;
};
