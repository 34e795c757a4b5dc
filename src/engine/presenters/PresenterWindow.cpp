/*
 * Shows a presenter's latest picture in a child widget that covers its owner. Present stores the
 * picture in a state shared with the widget and posts a repaint; paintEvent later takes the
 * picture from there. The widget in turn writes the screen it is on into the same state, where
 * Screen reads it. The mutex guards picture and screen, while the widget pointer is touched only
 * in posted calls. These calls hold the shared state themselves, so they may run after the
 * PresenterWindow is gone.
 */
#include "engine/presenters/PresenterWindow.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QWidget>

struct PresenterWindow::Shared {
    mutable std::mutex mutex;
    QImage picture;
    PresenterScreen screen;
    QPointer<QWidget> widget; ///< Read and written on the owner's thread only.
};

namespace {

PresenterScreen Describe(const QScreen* screen)
{
    if (!screen)
        return {0, {1920, 1080}, 60};
    // A screen that is not in the list gives -1, which becomes 0 below. The rate is rounded to
    // whole hertz, so 59.94 is reported as 60.
    const int adapter = int(QGuiApplication::screens().indexOf(const_cast<QScreen*>(screen)));
    return {std::max(adapter, 0), screen->size(), int(std::lround(screen->refreshRate()))};
}

} // namespace

class PresenterWindow::Widget final : public QWidget {
public:
    Widget(QWidget& owner, std::shared_ptr<Shared> shared) : QWidget(&owner), m_shared(std::move(shared))
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(owner.rect());
        owner.installEventFilter(this);
        NoteScreen();
    }

    void NoteScreen()
    {
        const PresenterScreen screen = Describe(this->screen());
        std::lock_guard lock(m_shared->mutex);
        m_shared->screen = screen;
    }

private:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parent() && event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        if (watched == parent() && (event->type() == QEvent::Move || event->type() == QEvent::Show))
            NoteScreen();
        // The owner must still handle its own events, so none is swallowed.
        return false;
    }

    void paintEvent(QPaintEvent*) override
    {
        QImage picture;
        {
            std::lock_guard lock(m_shared->mutex);
            // Copying a QImage only shares its pixels, so the lock is held briefly and the
            // presenter is not kept waiting while the picture is drawn.
            picture = m_shared->picture;
        }
        QPainter painter(this);
        // The widget is declared opaque, so Qt does not clear it. An 800x450 picture in an 800x600
        // widget would otherwise leave stale pixels in the lower 150 rows.
        if (picture.isNull() || !picture.rect().contains(rect()))
            painter.fillRect(rect(), Qt::black);
        if (!picture.isNull())
            painter.drawImage(0, 0, picture);
    }

    const std::shared_ptr<Shared> m_shared;
};

PresenterWindow::PresenterWindow(QWidget* owner) : m_shared(std::make_shared<Shared>())
{
    m_shared->screen = Describe(QGuiApplication::primaryScreen());
    SetOwner(owner);
}

PresenterWindow::~PresenterWindow()
{
    SetOwner(nullptr);
}

void PresenterWindow::SetOwner(QWidget* owner)
{
    QObject* context = owner ? static_cast<QObject*>(owner) : qApp;
    if (!context)
        return;
    QMetaObject::invokeMethod(
        context,
        [shared = m_shared, owner = QPointer<QWidget>(owner)] {
            // The old widget goes first, so that at most one shows the pictures. A null owner ends
            // here with no widget; a new widget finds the latest picture in the shared state and
            // shows it on its first paint.
            delete shared->widget.data();
            if (!owner)
                return;
            auto* widget = new Widget(*owner, shared);
            shared->widget = widget;
            // A child added to a parent that is already visible stays hidden until it is shown.
            widget->show();
            widget->raise();
        },
        Qt::QueuedConnection);
}

void PresenterWindow::Present(QImage picture)
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->picture = std::move(picture);
    // Without an application there is nothing to repaint, but the picture is already stored for
    // Presented.
    if (!qApp)
        return;
    QMetaObject::invokeMethod(
        qApp,
        [shared = m_shared] {
            if (QWidget* widget = shared->widget)
                widget->update();
        },
        Qt::QueuedConnection);
}

QImage PresenterWindow::Presented() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->picture;
}

PresenterScreen PresenterWindow::Screen() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->screen;
}
