/*
 * Keeps a table of command ranges with their actions and update handlers, and sends each command
 * through it. Menu items, buttons and posted commands all end in `Send`, which asks the update
 * handler, announces the command, runs the action and then the followers. The same update handlers
 * drive the look of menu items when a menu opens, and of watched controls when the event loop is
 * about to wait. Routes are only ever appended, which keeps pointers to them valid.
 */
#include "platform/ui/CommandRouter.h"

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QMenu>

#include <cstdio>

namespace {

constexpr char kCommandProperty[] = "command";

} // namespace

CommandRouter::CommandRouter(QObject* parent) : QObject(parent)
{
    // Without an event dispatcher on this thread there are no idle updates, and controls change
    // only when `UpdateControls` is called.
    if (const auto* dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &CommandRouter::OnIdle);
}

void CommandRouter::Add(Command command, std::function<void()> action, UpdateHandler update)
{
    Route route{{command, command}, [action = std::move(action)](int) { action(); }};
    // An empty handler must stay empty: wrapped in a lambda it would look present to `StateOf`,
    // and calling it would throw.
    if (update)
        route.update = [update = std::move(update)](int) { return update(); };
    Add(route.range, std::move(route.action), std::move(route.update));
}

void CommandRouter::Add(CommandRange range, std::function<void(int)> action, std::function<CommandState(int)> update)
{
    Route route{range, std::move(action), std::move(update)};
    // Ranges overlap when each starts no later than the other ends: 818 to 822 and 820 alone do,
    // as 820 <= 822 and 818 <= 820. One shared command is enough to refuse the whole new range.
    const auto overlaps = [&](const Route& other) {
        return other.range.first <= range.last && range.first <= other.range.last;
    };
    if (std::ranges::any_of(m_routes, overlaps)) {
        std::fprintf(stderr, "Command %d already has a handler; the second one is ignored.\n", int(range.first));
        m_refused.push_back(std::move(route));
        return;
    }
    m_routes.push_back(std::move(route));
}

void CommandRouter::AddFollower(Command command, std::function<void()> action)
{
    m_followers.push_back({{command, command}, [action = std::move(action)](int) { action(); }});
}

int CommandRouter::OfferedHandlers(Command command) const
{
    const auto contains = [command](const Route& route) { return route.range.Contains(command); };
    return int(std::ranges::count_if(m_routes, contains) + std::ranges::count_if(m_refused, contains));
}

const CommandRouter::Route* CommandRouter::HandlerOf(Command command) const
{
    // Accepted ranges never overlap, so the first match is the only one.
    const auto found =
        std::ranges::find_if(m_routes, [command](const Route& route) { return route.range.Contains(command); });
    return found == m_routes.end() ? nullptr : &*found;
}

CommandState CommandRouter::StateOf(Command command) const
{
    const Route* route = HandlerOf(command);
    if (!route)
        return false;
    return route->update ? route->update(route->range.IndexOf(command)) : CommandState(true);
}

bool CommandRouter::Send(Command command)
{
    // An enabled state also proves that a route exists, which is why the pointer from `HandlerOf`
    // is used below without a check.
    if (!StateOf(command).IsEnabled())
        return false;
    Q_EMIT Sending(command);

    // An action may close the window that owns this router, or add routes.
    const QPointer alive(this);
    const Route* route = HandlerOf(command);
    // A copy, so that the action and what it captured outlive the router if the call destroys it.
    const std::function<void(int)> action = route->action;
    action(route->range.IndexOf(command));
    // `alive` is tested before `m_followers` is touched. Going by index and rereading the size
    // allows an action to add followers.
    for (size_t i = 0; alive && i < m_followers.size(); ++i) {
        if (m_followers[i].range.Contains(command))
            m_followers[i].action(0);
    }
    return true;
}

void CommandRouter::Post(Command command)
{
    // Whether the command is enabled is decided on delivery, not now. With the router as context,
    // a call still queued when it is destroyed is dropped.
    const auto send = [this, command] { Send(command); };
    QMetaObject::invokeMethod(this, send, Qt::QueuedConnection);
}

QAction* CommandRouter::AddMenuItem(QMenu& menu, Command command, const QString& text)
{
    QAction* item = menu.addAction(text);
    item->setProperty(kCommandProperty, int(command));
    connect(item, &QAction::triggered, this, [this, command] { Send(command); });

    // The item is the context of the connection below, so the router may end before the menu does;
    // hence the guarded pointer.
    const auto update = [router = QPointer(this), item, command] {
        if (router)
            router->StateOf(command).ApplyTo(*item);
    };
    connect(&menu, &QMenu::aboutToShow, item, update);
    // An item that is added while its menu opens has missed that signal.
    update();
    return item;
}

Command CommandRouter::CommandOf(const QAction& item)
{
    return Command(item.property(kCommandProperty).toInt());
}

void CommandRouter::Bind(QAbstractButton& button, Command command)
{
    connect(&button, &QAbstractButton::clicked, this, [this, command] { Send(command); });
    Watch(button, [this, command] { return StateOf(command); });
}

void CommandRouter::Watch(QWidget& control, UpdateHandler update)
{
    // Entries of destroyed widgets are dropped here, so the list does not grow with controls that
    // are gone.
    std::erase_if(m_controls, [](const WatchedControl& watched) { return !watched.widget; });
    m_controls.push_back({&control, std::move(update)});
}

void CommandRouter::UpdateControls()
{
    // An update handler must not call `Watch` or `Bind`, as both change the vector being walked.
    for (const WatchedControl& control : m_controls) {
        if (control.widget)
            control.update().ApplyTo(*control.widget);
    }
}

void CommandRouter::OnIdle()
{
    // Handlers are not run on idle while no watched control is in a visible window; one visible
    // window is enough to update all of them.
    const auto isInVisibleWindow = [](const WatchedControl& control) {
        return control.widget && control.widget->window()->isVisible();
    };
    if (std::ranges::any_of(m_controls, isInVisibleWindow))
        UpdateControls();
}
