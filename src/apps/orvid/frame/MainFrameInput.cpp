// Mouse buttons, the wheel, keys and media keys become commands through the key table, so that every binding is the
// user's to change.

#include "apps/orvid/frame/MainFrame.h"

#include "apps/orvid/dialogs/ChildView.h"
#include "apps/orvid/frame/ChildViewPlayer.h"
#include "apps/orvid/frame/DiscPlayback.h"
#include "settings/Settings.h"
#include "skin/WindowDrag.h"

#include <QDockWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

namespace {

MouseInput ButtonInput(Qt::MouseButton button, QEvent::Type type)
{
    const int kind = type == QEvent::MouseButtonPress ? 0 : type == QEvent::MouseButtonRelease ? 1 : 2;
    auto of = [kind](MouseInput down) { return MouseInput(uint32_t(down) + uint32_t(kind)); };
    switch (button) {
    case Qt::LeftButton:
        return of(MouseInput::LeftDown);
    case Qt::MiddleButton:
        return of(MouseInput::MiddleDown);
    case Qt::RightButton:
        return of(MouseInput::RightDown);
    case Qt::XButton1:
        return of(MouseInput::X1Down);
    case Qt::XButton2:
        return of(MouseInput::X2Down);
    default:
        return MouseInput::None;
    }
}

/// Whether the widget is a docking bar of the window or lies in one, as the right bar's panes and the playlist do.
bool IsInDockingBar(const QWidget* widget, const QWidget& window)
{
    for (; widget && widget != &window; widget = widget->parentWidget())
        if (qobject_cast<const QDockWidget*>(widget))
            return true;
    return false;
}

bool AnyBindingOf(MouseInput input)
{
    const CommandTable& table = CurrentSettings().Commands;
    return std::ranges::any_of(table, [input](const wmcmd& binding) { return binding.MouseAction == input; });
}

} // namespace

QRect CMainFrame::VideoArea() const
{
    const QWidget& picture = m_wndView->PlayerVideo();
    return QRect(picture.mapTo(this, QPoint(0, 0)), picture.size());
}

bool CMainFrame::DispatchMouseCommand(MouseInput input, QPoint point)
{
    const bool wheel = input == MouseInput::WheelUp || input == MouseInput::WheelDown;
    if (input == MouseInput::None || (!wheel && !VideoArea().contains(point)))
        return false;
    bool handled = false;
    // The table may change while a command runs, so the commands are collected first.
    std::vector<Command> commands;
    for (const wmcmd& binding : CurrentSettings().Commands)
        if (binding.MouseAction == input)
            commands.push_back(binding.cmd);
    for (Command command : commands) {
        m_commands.Send(command);
        handled = true;
    }
    return handled;
}

void CMainFrame::OnVideoMouse(QEvent::Type type, QPoint point, Qt::MouseButton button)
{
    if (OsdMouse(type, button, mapToGlobal(point)))
        return;
    const MouseInput input = ButtonInput(button, type);
    // On a disc, a click on a button of its menu presses the button, and a click beside them in a menu does nothing.
    if (input == MouseInput::LeftDown && IsDiscLoaded()) {
        const std::optional<QPoint> at = m_disc->PointOf(point);
        if ((at && m_disc->ActivateAt(*at)) || m_disc->InMenu())
            return;
    }
    if (input == MouseInput::LeftDown) {
        if (!CurrentSettings().HideCaptionMenu && AnyBindingOf(MouseInput::LeftDown)) {
            m_pendingDoubleClick = true;
            if (DispatchMouseCommand(input, point))
                return;
        }
        m_pressMovesWindow = true;
        return;
    }
    if (input == MouseInput::LeftDoubleClick && m_pendingDoubleClick) {
        // The press that began the double click counts too.
        m_pendingDoubleClick = false;
        DispatchMouseCommand(MouseInput::LeftDown, point);
    }
    DispatchMouseCommand(input, point);
}

void CMainFrame::mousePressEvent(QMouseEvent* event)
{
    m_pressMovesWindow = false;
    // A press that a docking bar's pane leaves unhandled travels on to here; it is the bar's, and dragging a pane's
    // background must not carry the window away.
    if (IsInDockingBar(childAt(event->position().toPoint()), *this))
        return;
    OnVideoMouse(event->type(), event->position().toPoint(), event->button());
    // Dragging the picture moves the window, once the pointer really moves with the button held: a move begun at the
    // press would, for a click whose release came first, follow the pointer with no button down.
    if (m_pressMovesWindow)
        BeginWindowDrag(*this, *event);
}

void CMainFrame::mouseReleaseEvent(QMouseEvent* event)
{
    OnVideoMouse(event->type(), event->position().toPoint(), event->button());
}

void CMainFrame::mouseDoubleClickEvent(QMouseEvent* event)
{
    OnVideoMouse(event->type(), event->position().toPoint(), event->button());
}

void CMainFrame::wheelEvent(QWheelEvent* event)
{
    const int delta = event->angleDelta().y();
    if (delta == 0 ||
        !DispatchMouseCommand(delta > 0 ? MouseInput::WheelUp : MouseInput::WheelDown, event->position().toPoint()))
        QMainWindow::wheelEvent(event);
}

void CMainFrame::focusInEvent(QFocusEvent* event)
{
    ApplyOnTop();
    QMainWindow::focusInEvent(event);
}
