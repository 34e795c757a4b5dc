#include "skin/WindowDrag.h"

#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace {

/// Moves the window with the mouse while the left button is held, then removes itself.
class ManualDrag : public QObject {
public:
    ManualDrag(QWidget& bar, QPoint pressedAt)
        : QObject(&bar), m_window(bar.window()), m_offset(pressedAt - bar.window()->frameGeometry().topLeft())
    {
        bar.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseMove && m_window) {
            const auto* move = static_cast<QMouseEvent*>(event);
            m_window->move(move->globalPosition().toPoint() - m_offset);
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            deleteLater();
            return true;
        }
        return false;
    }

private:
    QPointer<QWidget> m_window;
    QPoint m_offset;
};

} // namespace

bool BeginWindowDrag(QWidget& bar, const QMouseEvent& press)
{
    QWidget* window = bar.window();
    if (press.button() != Qt::LeftButton || window->isFullScreen() || window->isMaximized())
        return false;
    if (window->windowHandle() && window->windowHandle()->startSystemMove())
        return true;
    new ManualDrag(bar, press.globalPosition().toPoint());
    return true;
}
