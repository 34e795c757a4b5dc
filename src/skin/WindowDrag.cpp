#include "skin/WindowDrag.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QStyleHints>
#include <QWidget>

namespace {

/// Moves the window with the mouse while the left button is held, then removes itself.
class ManualDrag : public QObject {
public:
    ManualDrag(QWidget& bar, QPoint pressedAt)
        : QObject(&bar), m_window(bar.window()), m_offset(pressedAt - bar.window()->frameGeometry().topLeft())
    {
        bar.installEventFilter(this);
    }

    void Follow(QPoint pointer) const
    {
        if (m_window)
            m_window->move(pointer - m_offset);
    }

protected:
    bool eventFilter(QObject* bar, QEvent* event) override
    {
        if (event->type() == QEvent::MouseMove) {
            Follow(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            bar->removeEventFilter(this);
            deleteLater();
            return true;
        }
        return false;
    }

private:
    QPointer<QWidget> m_window;
    QPoint m_offset;
};

/// Watches a press on the bar until it turns into a drag or ends as a click, then removes itself.
class PendingDrag : public QObject {
public:
    PendingDrag(QWidget& bar, QPoint pressedAt) : QObject(&bar), m_bar(bar), m_pressedAt(pressedAt)
    {
        bar.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseMove: {
            const auto& move = *static_cast<QMouseEvent*>(event);
            if (!(move.buttons() & Qt::LeftButton))
                return Forget();
            const QPoint pointer = move.globalPosition().toPoint();
            if ((pointer - m_pressedAt).manhattanLength() < QGuiApplication::styleHints()->startDragDistance())
                return false;
            StartMove(pointer);
            Forget();
            return true;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::Hide:
            return Forget();
        default:
            return false;
        }
    }

private:
    bool Forget()
    {
        m_bar.removeEventFilter(this);
        deleteLater();
        return false;
    }

    void StartMove(QPoint pointer) const
    {
        QWidget* window = m_bar.window();
        if (window->isFullScreen() || window->isMaximized())
            return;
        // The bar moves the window itself: the window manager's move, as the toolkit asks for it, starts from the
        // window's corner, and so put that corner under the pointer.
        (new ManualDrag(m_bar, m_pressedAt))->Follow(pointer);
    }

    QWidget& m_bar;
    QPoint m_pressedAt;
};

} // namespace

bool BeginWindowDrag(QWidget& bar, const QMouseEvent& press)
{
    const QWidget* window = bar.window();
    if (press.button() != Qt::LeftButton || window->isFullScreen() || window->isMaximized())
        return false;
    new PendingDrag(bar, press.globalPosition().toPoint());
    return true;
}
