/*
 * Runs the screen capture area from its opening to its close. OpenCaptureArea makes the frame,
 * installs the desktop hooks and starts the source that grabs the screen; CloseCaptureArea takes
 * them down again. Commands from the frame's buttons and the hook's keys end in shared actions for
 * photos, drawing and recording, which test the frame and the state of the `Recording.screen` slot
 * before they act. The frame's rectangle is passed on to ScreenCapture() as it changes. Picking a
 * window is a mode of its own: StartPick pauses a running recording, PickAt moves the frame onto
 * the window under the pointer, and EndPick restores the window and resumes.
 */
#include "effects/ScreenCapturePane.h"

#include "capture/RecordTexts.h"
#include "capture/ScreenCursors.h"
#include "capture/ScreenGrabber.h"
#include "content/DataFiles.h"
#include "content/Pictures.h"
#include "content/ProductContext.h"
#include "effects/RecordTexts.h"
#include "effects/ScreenCaptureTexts.h"
#include "effects/ScreenDraw.h"
#include "effects/ScreenFinderStrip.h"
#include "effects/ScreenSizeFrame.h"
#include "platform/desktop/ScreenHooks.h"
#include "platform/desktop/X11Windows.h"
#include "platform/ui/PropertyGrid.h"
#include "preview/SourceGraphs.h"
#include "settings/Persistence.h"

#include <QDateTime>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>

// The capture area: its frame and source, the desktop's keys, photos, drawing, recording and window picking.

namespace {

constexpr int kPhotoQuality = 95;
constexpr int kPickIntervalMs = 30;
/// What a window manager's frame adds around the client area, about: before the frame is shown the first time its
/// own is not known.
constexpr QSize kDecoration{12, 40};

QRect PrimaryScreen()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect();
}

} // namespace

// Does nothing when the area is already open. The lock is the one that CloseCaptureArea holds, so
// opening and closing exclude each other across threads.
void myToolRightClientScreenCapture::OpenCaptureArea()
{
    if (m_frame || !CanCapture())
        return;
    if (m_host)
        m_host->CloseMedia();
    CAutoLock lock(Product().CapturePaneLock);
    m_frame = new ScreenSize;
    connect(m_frame, &ScreenSize::CommandChosen, this, &myToolRightClientScreenCapture::OnFrameCommand);
    connect(m_frame, &ScreenSize::CaptureRectChanged, this, [this](QRect rect) {
        ScreenCapture().SetRect(rect);
        // While a recording is under way or paused, the caption is left as it is.
        if (Product().Recording.screen.state.IsIdle())
            ShowFrameCaption();
    });
    PlaceFrameFromSettings();
    m_frame->SetFollow(m_settings.moveAround);
    m_frame->setVisible(!m_settings.hideFrame);
    ShowFrameCaption();
    StartHooks();
    // Rectangle and open flag are set before the source graph is made, so that they are in place
    // when it first asks for a frame.
    ScreenCapture().SetRect(m_frame->CaptureRect());
    ScreenCapture().SetOpen(true);
    m_sourceGraph = CreateScreenCaptureSourceGraph([](::Frame frame) { CaptureScreenFrame(&frame, false); });
    m_click.Play();
    UpdateCommands();
    Q_EMIT CaptureStateChanged();
}

void myToolRightClientScreenCapture::PlaceFrameFromSettings()
{
    // The index is used as it stands and must already lie within kCaptureSizes.
    const QSize client = kCaptureSizes[size_t(m_settings.sizeIndex)];
    const QRect screen = PrimaryScreen();
    // First use: the bottom-right corner of the screen.
    const QSize window = client + kDecoration;
    // QRect's right() and bottom() name the last pixel inside, hence the + 1. On a screen of 1920
    // by 1080 a client of 640 by 480 makes a window of 652 by 520, placed at 1268, 560.
    const QRect fallback(screen.right() + 1 - window.width(), screen.bottom() + 1 - window.height(), window.width(),
                         window.height());
    const QRect stored = ReadFrameRect(Product().Settings, fallback, screen);
    // Only the position comes from the stored rectangle; the size follows the size setting.
    m_frame->SetWindowPlace(stored.topLeft(), client);
}

void myToolRightClientScreenCapture::ShowFrameCaption()
{
    if (!m_frame)
        return;
    const QRect rect = m_frame->CaptureRect();
    // The caption tells the size after rounding, which can differ from the frame's own.
    const QSize size = RoundedGrabSize(rect.size());
    m_frame->setWindowTitle(Tr(kDragHereText).arg(size.width()).arg(size.height()));
}

// The order matters: the recording is stopped and the frame's place stored while the frame still
// exists, and the hooks go after the frame and the drawing. A second call finds no frame and
// returns.
void myToolRightClientScreenCapture::CloseCaptureArea()
{
    CAutoLock lock(Product().CapturePaneLock);
    if (!m_frame)
        return;
    // The source's thread goes before the frame that it grabs.
    m_sourceGraph.reset();
    StopRecording();
    ScreenCapture().SetOpen(false);
    WriteFrameRect(Product().Settings, m_frame->WindowRect());
    delete m_frame.data();
    if (m_drawing)
        delete m_drawing.data();
    ScreenCapture().SetDrawingCursor({});
    StopHooks();
    m_pickTimer.stop();
    m_picking = false;
    m_click.Play();
    UpdateCommands();
    Q_EMIT CaptureStateChanged();
}

void myToolRightClientScreenCapture::OnFrameCommand(int command)
{
    switch (command) {
    case ScreenSize::kRecordCommand:
        RunCommand(kRecordCommand);
        break;
    case ScreenSize::kPauseCommand:
        RunCommand(kPauseCommand);
        break;
    case ScreenSize::kStopCommand:
        RunCommand(kRecordStopCommand);
        break;
    case ScreenSize::kPhotoCommand:
        RunCommand(kPhotoCommand);
        break;
    case ScreenSize::kHideCommand:
        // The check box, the setting in memory and the stored value change together. The frame is
        // hidden, not deleted, so capture goes on, and the next opening starts with it hidden as
        // well.
        SetCheckItem(kHideFrameId, true);
        m_settings.hideFrame = true;
        Product().Settings.WriteInt(kSettingsSection, screen_settings::kHideFrame, 1);
        if (m_frame)
            m_frame->hide();
        break;
    default:
        break;
    }
    UpdateCommands();
}

void myToolRightClientScreenCapture::StartHooks()
{
    m_hooks = ScreenHooks::Init();
    // Without hooks the area still works: the keys are missing, and a pick follows this widget's
    // own mouse events instead.
    if (!m_hooks)
        return;
    m_hooks->SetKeyboardHook([this](int key, uint32_t flags) { return OnHookKey(key, flags); });
    // The probe holds a plain pointer into `m_hooks`, so StopHooks has to clear it before the
    // hooks are destroyed.
    ScreenCapture().SetButtonProbe([hooks = m_hooks.get()] { return hooks->IsLeftButtonDown(); });
    ApplyMouseHook();
}

void myToolRightClientScreenCapture::StopHooks()
{
    ScreenCapture().SetButtonProbe({});
    ScreenCapture().SetRealCursor(std::nullopt);
    m_hooks.reset();
}

void myToolRightClientScreenCapture::ApplyMouseHook()
{
    if (!m_hooks)
        return;
    // The pointer's own picture is only wanted while it is drawn.
    if (m_settings.hideCursor || m_settings.cursorStyle != 0) {
        m_hooks->SetMouseHook({});
        ScreenCapture().SetRealCursor(std::nullopt);
        return;
    }
    m_hooks->SetMouseHook([](const CursorPicture& cursor) { ScreenCapture().SetRealCursor(cursor); });
}

bool myToolRightClientScreenCapture::OnHookKey(int key, uint32_t flags)
{
    // Commands run when a key is released; its press does nothing here.
    if (!(flags & kHookKeyReleased))
        return true;
    const RecordingState& state = Product().Recording.screen.state;
    switch (HookKey(key)) {
    case HookKey::Escape:
        // Escape goes back one step at a time. With two shapes, each taken away by one Undo, the
        // third Escape ends the drawing and the fourth closes the area.
        if (m_drawing && m_drawing->ShownShapes() > 0)
            m_drawing->Undo();
        else if (m_drawing)
            ToggleDrawing();
        else
            CloseCaptureArea();
        break;
    case HookKey::F8:
        if (m_frame)
            TakePhoto();
        break;
    case HookKey::F9:
        if (m_frame && !state.IsTaken())
            StartRecording();
        break;
    case HookKey::F10:
        if (!state.IsIdle())
            TogglePause();
        break;
    case HookKey::F11:
        if (!state.IsIdle())
            StopRecording();
        break;
    case HookKey::F12:
        if (m_frame)
            ToggleDrawing();
        break;
    default:
        return false;
    }
    UpdateCommands();
    return true;
}

void myToolRightClientScreenCapture::TakePhoto()
{
    if (!m_frame)
        return;
    const QImage photo = GrabScreenRect(m_frame->CaptureRect(), m_settings.hideCursor);
    const QDateTime now = QDateTime::currentDateTime();
    // The counter keeps names apart within one second: two such photos share the time and end in
    // _1 and _2.
    const QString name =
        QStringLiteral("%1_%2.jpg").arg(now.toString(QStringLiteral("yyyyMMddHHmmss"))).arg(++m_photoCounter);
    const QString path = MakeDataFilePath(name);
    // An empty picture is not handed to the saver, and a file of zero bytes counts as a failure
    // even when saving reported success.
    if (photo.isNull() || Failed(SaveImageFile(path, photo, ImageFormat::Jpeg, kPhotoQuality)) ||
        QFileInfo(path).size() == 0) {
        // Nothing is listed for a photo that is not there.
        ShowFailure(Tr(kPhotoNotSavedText).arg(Product().Recording.folder.Get()));
        return;
    }
    ShowFile(path);
    AddRecording(path);
    m_click.Play();
}

void myToolRightClientScreenCapture::ToggleDrawing()
{
    if (m_drawing) {
        // The guarded pointer becomes null when its object is deleted, so the next call takes the
        // other branch and starts a new drawing.
        delete m_drawing.data();
        ScreenCapture().SetDrawingCursor({});
        if (m_frame)
            m_frame->SetFollow(m_settings.moveAround);
    } else if (m_frame) {
        m_drawing = new ScreenDraw;
        RefreshDrawingPen();
        // The frame must stay where it is while its area is drawn on. Ending the drawing restores
        // the user's setting.
        m_frame->SetFollow(false);
        const QRect rect = m_frame->CaptureRect();
        // The pointer is left out, or its picture would stay in the background.
        QImage background = GrabScreenRect(rect, true);
        // The layer takes the size of the grabbed picture, or the frame's when the grab failed.
        // This has to be read before the picture is moved away below.
        const QRect covered(rect.topLeft(), background.isNull() ? rect.size() : background.size());
        m_drawing->Start(covered, std::move(background));
        ScreenCapture().SetDrawingCursor(DrawingToolCursor(m_settings.drawTool));
    }
    m_click.Play();
    UpdateCommands();
}

void myToolRightClientScreenCapture::StartRecording()
{
    CProductContext::RecorderSlot& slot = Product().Recording.screen;
    // The writer is tested as well as the state, because a recorder can still be there when the
    // state no longer says so.
    if (!m_frame || slot.state.IsTaken() || slot.writer)
        return;
    m_click.Play();
    m_frame->SetResizable(false);
    // This first grab fixes the recording's picture size, which is why the frame is locked before
    // it. It also shows whether the area can be grabbed at all; if not, the frame is unlocked and
    // nothing starts.
    const QImage first = GrabScreenRect(m_frame->CaptureRect(), m_settings.hideCursor);
    if (first.isNull()) {
        m_frame->SetResizable(true);
        return;
    }
    m_pictureSize = first.size();
    m_control.Start();
    // Without sound the recording already runs here and gets its first picture at once. With
    // sound, Start returns while it still waits for the device, so this is skipped.
    if (slot.state.IsRecording())
        CaptureScreenFrame(nullptr, true);
    ShowState();
}

void myToolRightClientScreenCapture::TogglePause()
{
    m_control.TogglePause();
    // True after a resume only: the recording then gets a fresh picture without delay.
    if (Product().Recording.screen.state.IsRecording())
        CaptureScreenFrame(nullptr, true);
}

// Can be called with nothing to stop, as closing the area does: then there is no click, and the
// frame is merely made resizable.
void myToolRightClientScreenCapture::StopRecording()
{
    if (Product().Recording.screen.state.IsTaken() || Product().Recording.screen.writer) {
        m_control.Stop(true);
        m_click.Play();
    }
    if (m_frame && Product().Recording.screen.state.IsIdle())
        m_frame->SetResizable(true);
}

QRect myToolRightClientScreenCapture::TargetRect(const PickedWindow& window) const
{
    // In mode 1 the window's borders count too: a client of 800 by 600 with margins of 4 left,
    // right and below and 30 above gives 808 by 634.
    return m_areaMode == 1 ? window.client.marginsAdded(window.frame) : window.client;
}

void myToolRightClientScreenCapture::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_frame && m_select->geometry().contains(event->position().toPoint()))
        StartPick();
    QWidget::mousePressEvent(event);
}

void myToolRightClientScreenCapture::StartPick()
{
    if (m_drawing)
        ToggleDrawing();
    m_pickTarget.reset();
    const RecordingState& state = Product().Recording.screen.state;
    if (state.IsRecording()) {
        // Set only for a recording that runs, so one that the user had paused stays paused after
        // the pick.
        m_resumeAfterPick = true;
        TogglePause();
    }
    m_settings.moveAround = false;
    SetCheckItem(kMoveAroundId, false);
    Product().Settings.WriteInt(kSettingsSection, screen_settings::kMoveAround, 0);
    m_frame->SetFollow(false);
    m_settings.hideFrame = false;
    SetCheckItem(kHideFrameId, false);
    m_frame->show();
    m_picking = true;
    setCursor(Qt::CrossCursor);
    if (m_hooks) {
        // The desktop's buttons say when the drag ends, with the main window out of the way meanwhile.
        window()->hide();
        m_pickTimer.start(kPickIntervalMs);
    } else {
        grabMouse(Qt::CrossCursor);
    }
    m_click.Play();
    UpdateCommands();
}

void myToolRightClientScreenCapture::FollowPick()
{
    // The position is taken before the button is tested, so the point of release still counts.
    // Pointer and button are read from the desktop, as the hidden window gets no mouse events.
    PickAt(QCursor::pos());
    if (!m_hooks || !m_hooks->IsLeftButtonDown())
        EndPick();
}

void myToolRightClientScreenCapture::PickAt(QPoint screenPoint)
{
    if (!m_frame)
        return;
    const std::optional<PickedWindow> under = TopLevelClientAt(screenPoint);
    // Over no window, the frame itself or the main window there is no target; the frame stays
    // where it was last put.
    if (!under || under->id == quintptr(m_frame->winId()) || under->id == quintptr(window()->winId())) {
        m_pickTarget.reset();
        return;
    }
    const QRect target = TargetRect(*under);
    // The pointer moving within one window gives the same target again; stopping here spares
    // raising and placing the frame each time.
    if (m_pickTarget == target)
        return;
    m_pickTarget = target;
    m_frame->raise();
    m_frame->PlaceCaptureRect(target);
}

void myToolRightClientScreenCapture::mouseMoveEvent(QMouseEvent* event)
{
    // With hooks the pick is followed by FollowPick, so mouse events must not drive it as well.
    if (m_picking && !m_hooks)
        PickAt(event->globalPosition().toPoint());
    QWidget::mouseMoveEvent(event);
}

void myToolRightClientScreenCapture::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_picking && !m_hooks && event->button() == Qt::LeftButton)
        EndPick();
    QWidget::mouseReleaseEvent(event);
}

void myToolRightClientScreenCapture::EndPick()
{
    m_pickTimer.stop();
    // A second call ends here, so the window is not restored and the recording not toggled twice.
    if (!m_picking)
        return;
    m_picking = false;
    m_click.Play();
    releaseMouse();
    unsetCursor();
    if (window()->isHidden()) {
        window()->show();
        window()->raise();
    }
    if (m_frame) {
        m_frame->setVisible(!m_settings.hideFrame);
        m_frame->SetFollow(m_settings.moveAround);
        if (m_pickTarget)
            m_frame->PlaceCaptureRect(*m_pickTarget);
        m_frame->raise();
    }
    // Resuming comes last, since TogglePause captures a picture at once and the frame must be in
    // its final place by then.
    if (m_resumeAfterPick) {
        m_resumeAfterPick = false;
        TogglePause();
    }
    UpdateCommands();
}
