#pragma once

#include <QImage>
#include <QPointer>
#include <QSize>

#include <memory>
#include <mutex>

class QWidget;

/// The screen that a presenter's window is on: its number among the screens, its size and its refresh rate.
struct PresenterScreen {
    int adapter = 0;
    QSize size;
    int refreshRate = 0; ///< Hz.
};

/// Where a presenter's pictures go: a child of the pane that fills it and shows the latest picture presented, and the
/// screen that it is on. Made on any thread; the widget is made on the owner's thread, and the presenter never waits
/// for that thread.
class PresenterWindow {
public:
    explicit PresenterWindow(QWidget* owner);
    ~PresenterWindow();

    /// Shows it from the next event of the owner's thread on. From any thread.
    void Present(QImage picture);
    /// The latest picture given to `Present`.
    QImage Presented() const;
    PresenterScreen Screen() const;
    /// Another window takes the pictures, such as the full-screen one; null gives them back to the pane.
    void SetOwner(QWidget* owner);

private:
    class Widget;
    struct Shared;

    const std::shared_ptr<Shared> m_shared;
};
