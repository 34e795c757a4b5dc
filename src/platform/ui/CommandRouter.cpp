#include "platform/ui/CommandRouter.h"

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QMenu>

namespace {

constexpr char kCommandProperty[] = "command";

} // namespace

CommandRouter::CommandRouter(QObject* parent) : QObject(parent)
{
    if (const auto* dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &CommandRouter::OnIdle);
}

void CommandRouter::Add(Command command, std::function<void()> action, UpdateHandler update)
{
    Route route{{command, command}, [action = std::move(action)](int) { action(); }};
    if (update)
        route.update = [update = std::move(update)](int) { return update(); };
    m_routes.push_back(std::move(route));
}

void CommandRouter::Add(CommandRange range, std::function<void(int)> action, std::function<CommandState(int)> update)
{
    m_routes.push_back({range, std::move(action), std::move(update)});
}

CommandState CommandRouter::StateOf(Command command) const
{
    bool isKnown = false;
    for (const Route& route : m_routes) {
        if (!route.range.Contains(command))
            continue;
        if (route.update)
            return route.update(route.range.IndexOf(command));
        isKnown = true;
    }
    return isKnown;
}

bool CommandRouter::Send(Command command)
{
    if (!StateOf(command).IsEnabled())
        return false;
    Q_EMIT Sending(command);

    // An action may close the window that owns this router.
    const QPointer alive(this);
    for (size_t i = 0, count = m_routes.size(); i < count && alive; ++i) {
        if (const Route& route = m_routes[i]; route.range.Contains(command))
            route.action(route.range.IndexOf(command));
    }
    return true;
}

void CommandRouter::Post(Command command)
{
    const auto send = [this, command] { Send(command); };
    QMetaObject::invokeMethod(this, send, Qt::QueuedConnection);
}

QAction* CommandRouter::AddMenuItem(QMenu& menu, Command command, const QString& text)
{
    QAction* item = menu.addAction(text);
    item->setProperty(kCommandProperty, int(command));
    connect(item, &QAction::triggered, this, [this, command] { Send(command); });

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
    std::erase_if(m_controls, [](const WatchedControl& watched) { return !watched.widget; });
    m_controls.push_back({&control, std::move(update)});
}

void CommandRouter::UpdateControls()
{
    for (const WatchedControl& control : m_controls) {
        if (control.widget)
            control.update().ApplyTo(*control.widget);
    }
}

void CommandRouter::OnIdle()
{
    const auto isInVisibleWindow = [](const WatchedControl& control) {
        return control.widget && control.widget->window()->isVisible();
    };
    if (std::ranges::any_of(m_controls, isInVisibleWindow))
        UpdateControls();
}
