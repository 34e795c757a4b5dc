#include "apps/orvid/frame/MainFrame.h"

#include "apps/orvid/dialogs/ChildView.h"
#include "apps/orvid/frame/ChildViewPlayer.h"
#include "apps/orvid/frame/DiscPlayback.h"
#include "apps/orvid/frame/MainFrameSkin.h"
#include "apps/orvid/frame/PlaybackTexts.h"
#include "settings/Settings.h"
#include "skin/Skin.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QScreen>
#include <QStatusBar>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>
#include <QWindowStateChangeEvent>

QSize CMainFrame::SkinViewSize() const
{
    const CSkin& skin = Skin();
    return QSize(skin.PlayerPreviewWidth() + 2 * skin.PlayerPreviewBorderWidth(),
                 skin.PlayerPreviewHeight() + 2 * skin.PlayerPreviewBorderHeight() + skin.FramePlayerHeight());
}

void CMainFrame::FitWindowToSkinLayout()
{
    if (!m_wndView || isMaximized() || isMinimized() || isFullScreen())
        return;
    const QSize wanted = SkinViewSize();
    const QSize now = m_wndView->size();
    if (now == wanted)
        return;
    QSize target = size() + (wanted - now);
    // Docked bars add to the skin's size; the window never grows past the work area for them, and the view gives up
    // what does not fit. The top-left corner moves only as far as keeps the window on the screen.
    if (const QScreen* display = screen()) {
        const QRect area = display->availableGeometry();
        const QSize decoration = frameGeometry().size() - size();
        target = target.boundedTo(area.size() - decoration);
        QRect frame(frameGeometry().topLeft(), target + decoration);
        if (frame.right() > area.right())
            frame.moveRight(area.right());
        if (frame.bottom() > area.bottom())
            frame.moveBottom(area.bottom());
        if (frame.topLeft() != pos())
            move(frame.topLeft());
    }
    if (target != size())
        resize(target);
}

void CMainFrame::PlaceOnMonitor(int)
{
    const AppSettings& settings = CurrentSettings();
    if (settings.RememberWindowSize && settings.RememberWindowPos) {
        const RECT& last = settings.LastWindowRect;
        if (last.right > last.left && last.bottom > last.top)
            setGeometry(last.left, last.top, last.right - last.left, last.bottom - last.top);
        if (settings.LastWindowType == WindowShowState::Maximized)
            setWindowState(Qt::WindowMaximized);
        else if (settings.LastWindowType == WindowShowState::Minimized)
            setWindowState(Qt::WindowMinimized);
    }
    // The view learns its size from the layout, which has not run while the window is hidden.
    resize(SkinViewSize());
    layout()->activate();
    FitWindowToSkinLayout();
}

void CMainFrame::RefitWindowAfterClose()
{
    if (!isMaximized() && !isMinimized() && !CurrentSettings().RememberWindowSize)
        FitWindowToSkinLayout();
}

bool CMainFrame::IsFullscreenWindowActive() const
{
    return m_pFullscreenWnd && m_pFullscreenWnd->HasWindow();
}

QWidget& CMainFrame::VideoWindow() const
{
    return IsFullscreenWindowActive() ? *static_cast<QWidget*>(m_pFullscreenWnd) : m_wndView->PlayerVideo();
}

void CMainFrame::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    AppSettings& settings = CurrentSettings();
    if (isFullScreen()) {
        // The window as it was before stays the one to come back to.
        PlaceVideoWindow(false);
        return;
    }
    if (!isMaximized() && !isMinimized()) {
        // The skin fixes the video area's size; only maximising changes it.
        FitWindowToSkinLayout();
        const QRect frame = geometry();
        settings.LastWindowRect = {frame.left(), frame.top(), frame.right() + 1, frame.bottom() + 1};
    }
    settings.LastWindowType = isMaximized()   ? WindowShowState::Maximized
                              : isMinimized() ? WindowShowState::Minimized
                                              : WindowShowState::Normal;
    PlaceVideoWindow(false);
}

void CMainFrame::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    if (CurrentSettings().SnapToDesktopEdges)
        SnapToDesktopEdges();
    PlaceVideoWindow(false);
    if (!isMaximized() && !isMinimized() && !isFullScreen()) {
        const QRect frame = geometry();
        CurrentSettings().LastWindowRect = {frame.left(), frame.top(), frame.right() + 1, frame.bottom() + 1};
    }
}

void CMainFrame::SnapToDesktopEdges()
{
    constexpr int kSnapDistance = 5;
    const QScreen* screen = this->screen();
    if (!screen || isMaximized() || isMinimized() || isFullScreen())
        return;
    const QRect area = screen->availableGeometry();
    QRect frame = frameGeometry();
    const QPoint before = frame.topLeft();
    if (std::abs(frame.left() - area.left()) < kSnapDistance)
        frame.moveLeft(area.left());
    if (std::abs(frame.top() - area.top()) < kSnapDistance)
        frame.moveTop(area.top());
    if (std::abs(frame.right() - area.right()) < kSnapDistance)
        frame.moveRight(area.right());
    if (std::abs(frame.bottom() - area.bottom()) < kSnapDistance)
        frame.moveBottom(area.bottom());
    if (frame.topLeft() != before)
        move(frame.topLeft());
}

void CMainFrame::keyPressEvent(QKeyEvent* event)
{
    // Escape leaves full screen, and brings back the caption and the menu that were hidden.
    if (event->key() == Qt::Key_Escape && isFullScreen()) {
        m_commands.Post(Command::Fullscreen);
        return;
    }
    if (event->key() == Qt::Key_Escape && CurrentSettings().HideCaptionMenu) {
        m_commands.Post(Command::ToggleCaptionAndMenu);
        return;
    }
    // The keys of the command table; a disabled command is dropped, as its update handler says.
    if (const std::vector<Command> commands = CommandsOfKey(CurrentSettings().Commands, *event); !commands.empty()) {
        for (const Command command : commands)
            m_commands.Send(command);
        return;
    }
    QMainWindow::keyPressEvent(event);
}

/// It hands its keys to its line edit itself, so they come here as its own.
static bool IsEditableComboBox(const QWidget& widget)
{
    const auto* box = qobject_cast<const QComboBox*>(&widget);
    return box && box->isEditable();
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event)
{
    // The picture's widgets follow the pointer; the window only hears of it here.
    if (event->type() == QEvent::MouseMove && IsDiscLoaded()) {
        const QPoint global = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        m_disc->OnPointerMove(global, mapFromGlobal(global));
    }
    // The pointer's moves over the picture reach no window of ours unless a button is held; the OSD's seek bar follows
    // them all.
    if (event->type() == QEvent::MouseMove) {
        const QPoint global = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        OsdMouse(QEvent::MouseMove, Qt::NoButton, global);
        OnFullscreenPointerMove(global);
    }
    if (event->type() != QEvent::KeyPress)
        return QMainWindow::eventFilter(watched, event);
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget == this || widget->window() != this || qobject_cast<QLineEdit*>(widget) ||
        qobject_cast<QTextEdit*>(widget) || qobject_cast<QPlainTextEdit*>(widget) ||
        qobject_cast<QAbstractSpinBox*>(widget) || IsEditableComboBox(*widget))
        return QMainWindow::eventFilter(watched, event);
    const std::vector<Command> commands = CommandsOfKey(CurrentSettings().Commands, *static_cast<QKeyEvent*>(event));
    if (commands.empty())
        return QMainWindow::eventFilter(watched, event);
    for (const Command command : commands)
        m_commands.Send(command);
    return true;
}

void CMainFrame::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    // Full screen on a monitor beside the primary one loses its place to a click on the other monitor, unless the user
    // keeps it there. The player's own minimise commands still minimise.
    const Qt::WindowStates before = static_cast<QWindowStateChangeEvent*>(event)->oldState();
    if (isMinimized() && !std::exchange(m_minimiseAsked, false) && CurrentSettings().PreventMinimize &&
        before.testFlag(Qt::WindowFullScreen) && screen() != QGuiApplication::primaryScreen()) {
        QTimer::singleShot(0, this, [this, before] {
            if (isMinimized())
                setWindowState(before);
        });
        return;
    }
    // With the tray icon shown, a minimised window goes to the tray, from where the icon brings it back.
    if (isMinimized() && m_trayIcon) {
        QTimer::singleShot(0, this, [this] {
            if (isMinimized() && m_trayIcon)
                hide();
        });
        return;
    }
    PlaceVideoWindow(false);
}

void CMainFrame::Minimise()
{
    m_minimiseAsked = true;
    showMinimized();
}

void CMainFrame::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    PlaceVideoWindow(false);
}

void CMainFrame::AddLayoutCommands()
{
    // Out of sight at once: paused, and minimised (to the tray when its icon shows).
    m_commands.Add(Command::PauseAndMinimize, [this] {
        m_commands.Send(Command::Pause);
        Minimise();
    });
    m_commands.Add(
        Command::ToggleCaptionAndMenu, [this] { ToggleCaptionAndMenu(); },
        [] { return CommandState().Checked(!CurrentSettings().HideCaptionMenu); });
    m_commands.Add(
        kControlBarToggles, [this](int index) { ShowControls(CurrentSettings().ControlState ^ (1 << index), true); },
        [](int index) { return CommandState().Checked((CurrentSettings().ControlState >> index) & 1); });
    m_commands.Add(Command::HideCaptionAndControls, [this] {
        if (!CurrentSettings().HideCaptionMenu)
            m_commands.Send(Command::ToggleCaptionAndMenu);
        ShowControls(0, true);
    });
    m_commands.Add(Command::ShowCaptionAndSeekBar, [this] {
        if (CurrentSettings().HideCaptionMenu)
            m_commands.Send(Command::ToggleCaptionAndMenu);
        ShowControls(2, true);
    });
    m_commands.Add(Command::ShowCaptionAndAllControls, [this] {
        if (CurrentSettings().HideCaptionMenu)
            m_commands.Send(Command::ToggleCaptionAndMenu);
        ShowControls(23, true);
    });
    auto fullscreenRule = [this] {
        return CommandState((m_iMediaLoadState == LoadState::Loaded && !m_fAudioOnly) || isFullScreen())
            .Checked(isFullScreen());
    };
    m_commands.Add(
        Command::Fullscreen, [this] { ToggleFullscreen(); }, fullscreenRule);
    m_commands.Add(
        Command::FullscreenKeepingResolution, [this] { ToggleFullscreen(true); }, fullscreenRule);
    m_commands.Add(
        CommandRange{Command::OnTopNever, Command::OnTopWhilePlaying},
        [this](int index) {
            const int current = int(CurrentSettings().OnTop);
            SetAlwaysOnTop(index == current ? (index == 0 ? 1 : 0) : index);
        },
        [](int index) { return CommandState().Chosen(int(CurrentSettings().OnTop) == index); });
    m_commands.Add(Command::ToggleD3DFullscreen, [this] { ToggleD3DFullscreen(); });
}

void CMainFrame::ToggleCaptionAndMenu()
{
    AppSettings& settings = CurrentSettings();
    settings.HideCaptionMenu = !settings.HideCaptionMenu;
    m_skin->ShowCaptionAndMenu(!settings.HideCaptionMenu);
    PlaceVideoWindow(false);
}

void CMainFrame::ShowControls(int state, bool save)
{
    // Whatever the bits say, every part of the skin ends up shown; the bits are only kept.
    m_skin->ShowParts();
    if (!isMaximized())
        FitWindowToSkinLayout();
    if (save)
        CurrentSettings().ControlState = state;
    PlaceVideoWindow(false);
}

void CMainFrame::SetAlwaysOnTop(int mode)
{
    CurrentSettings().OnTop = OnTopMode(mode);
    ApplyOnTop();
}

void CMainFrame::ApplyOnTop()
{
    const OnTopMode mode = CurrentSettings().OnTop;
    const bool onTop =
        mode == OnTopMode::Always || (mode == OnTopMode::WhilePlaying && PlayState() == MediaState::Running);
    Qt::WindowFlags flags = windowFlags();
    if (onTop == flags.testFlag(Qt::WindowStaysOnTopHint))
        return;
    flags.setFlag(Qt::WindowStaysOnTopHint, onTop);
    // The window there is asks the window manager to raise or lower it; a widget given new flags would be hidden and
    // made anew, and its picture with it.
    overrideWindowFlags(flags);
    if (QWindow* window = windowHandle())
        window->setFlags(flags);
}

void CMainFrame::ToggleD3DFullscreen()
{
    AppSettings& settings = CurrentSettings();
    settings.D3DFullScreen = !settings.D3DFullScreen;
    const UiString& text = settings.D3DFullScreen ? kD3DFullscreenOnText : kD3DFullscreenOffText;
    if (m_iMediaLoadState != LoadState::Closed)
        m_wndView->ShowMessage(Tr(text), CChildView::kMessageMs);
    else
        SetClosedStateMessage(text);
}
