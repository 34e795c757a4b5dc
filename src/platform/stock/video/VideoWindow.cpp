#include "platform/stock/video/VideoWindow.h"

#include "platform/base/RecentDurations.h"
#include "platform/base/Thread.h"
#include "platform/base/Time.h"
#include "platform/desktop/WindowPresenter.h"
#include "platform/gfx/Device.h"
#include "platform/stock/video/BilinearScaler.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QRegion>
#include <QWidget>

#include <condition_variable>
#include <thread>

namespace {

/// Where a window shows its picture.
struct Placement {
    QSize area;  ///< The window's.
    QRect place; ///< The destination; it may reach outside the window.

    QRect Visible() const { return place.intersected(QRect(QPoint(), area)); }
    bool operator==(const Placement&) const = default;
};

/// A picture at the size it is shown at, so that the window only copies it.
struct Picture {
    QImage image; ///< Null when nothing is shown.
    QPoint at;
    QRect source;
};

/// Scales pictures for a window: 32-bit ones on the processor, others on the render device, and on the processor where
/// there is none. Used by one thread at a time, which waits for the device.
class FramePainter {
public:
    Picture Paint(const VideoFrame& frame, const Placement& placement)
    {
        if (placement.Visible().isEmpty())
            return {};
        if (frame.format.subtype == MEDIASUBTYPE_RGB32)
            return placement.place.size() == frame.format.size ? Copy(frame, placement) : Scale(frame, placement);
        if (!m_device) {
            // What went up to a lost device is gone with it.
            m_picture.emplace();
            m_target.emplace();
            m_device = gfx::Device::Create();
        }
        if (*m_device) {
            Picture picture;
            const HRESULT result = PaintOnDevice(***m_device, frame, placement, picture);
            if (Succeeded(result))
                return picture;
            if (result == gfx::kDeviceLost)
                m_device.reset();
        }
        return PaintOnCpu(frame, placement);
    }

private:
    /// Only the part that the window shows is drawn.
    HRESULT PaintOnDevice(gfx::Device& device, const VideoFrame& frame, const Placement& placement, Picture& picture)
    {
        const QRect visible = placement.Visible();
        const QRectF place = placement.place;
        gfx::Quad quad;
        quad.source = {(visible.left() - place.left()) / place.width(), (visible.top() - place.top()) / place.height(),
                       visible.width() / place.width(), visible.height() / place.height()};
        // Upside down, since the rows are read back from the bottom.
        quad.destination = QRectF(QPointF(0, 1), QPointF(1, 0));

        QImage& image = FreeImage(visible.size());
        const gfx::Pixels pixels = frame.Pixels();
        RETURN_IF_FAILED(device.Run([&](gfx::Context& context) {
            RETURN_IF_FAILED(context.Upload(*m_picture, pixels));
            if (m_target->Size() != visible.size())
                RETURN_IF_FAILED(context.MakeTarget(*m_target, visible.size()));
            context.SetTarget(*m_target);
            context.Draw(*m_picture, quad, gfx::Blend::Opaque);
            return context.ReadBack({image.bits(), size_t(image.sizeInBytes())});
        }));
        picture = {image, visible.topLeft(), QRect(QPoint(), visible.size())};
        return S_OK;
    }

    /// A picture shown at its own size needs no scaling: the part that shows is copied.
    Picture Copy(const VideoFrame& frame, const Placement& placement)
    {
        const QRect visible = placement.Visible();
        const QPoint from = visible.topLeft() - placement.place.topLeft();
        QImage& image = FreeImage(visible.size());
        const ffmpeg::PictureView view = frame.View();
        for (int y = 0; y < visible.height(); ++y) {
            const auto* row =
                reinterpret_cast<const uint32_t*>(view.planes[0] + ptrdiff_t(from.y() + y) * view.pitches[0]);
            // The fourth byte means nothing in the frame, and opaque in the image.
            std::transform(row + from.x(), row + from.x() + visible.width(),
                           reinterpret_cast<uint32_t*>(image.scanLine(y)),
                           [](uint32_t pixel) { return pixel | 0xFF000000; });
        }
        return {image, visible.topLeft(), QRect(QPoint(), visible.size())};
    }

    /// The mixer's pictures: scaled here, they need neither an upload nor a read-back, which on a software renderer
    /// cost more than the scaling.
    Picture Scale(const VideoFrame& frame, const Placement& placement)
    {
        const QRect visible = placement.Visible();
        QImage& image = FreeImage(visible.size());
        const ffmpeg::PictureView view = frame.View();
        m_scaler.Scale({view.planes[0], view.pitches[0], view.size}, placement.place.size(),
                       visible.translated(-placement.place.topLeft()),
                       {image.bits(), image.bytesPerLine(), image.size()});
        return {image, visible.topLeft(), QRect(QPoint(), visible.size())};
    }

    Picture PaintOnCpu(const VideoFrame& frame, const Placement& placement)
    {
        // With a spare row, since the converter may write a vector's length past the last.
        const QSize size = placement.place.size();
        QImage& image = FreeImage(size + QSize(0, 1));
        ffmpeg::PictureView from = frame.View();
        // Read as if it had no alpha, a picture comes out with the opaque one that a QImage needs.
        if (from.format == AV_PIX_FMT_BGRA)
            from.format = AV_PIX_FMT_BGR0;
        if (image.isNull() ||
            Failed(m_converter.Convert(from, {AV_PIX_FMT_BGRA, size, {image.bits()}, {int(image.bytesPerLine())}})))
            return {};
        return {image, placement.place.topLeft(), QRect(QPoint(), size)};
    }

    /// One that the window no longer holds, so that it is written without a copy.
    QImage& FreeImage(QSize size)
    {
        // A null image is free too: it counts as shared, which left the second one unused and had the first made
        // anew for every frame while the window held it.
        const auto free =
            std::ranges::find_if(m_images, [](const QImage& image) { return image.isNull() || image.isDetached(); });
        QImage& image = free != m_images.end() ? *free : m_images.front();
        if (free == m_images.end() || image.size() != size)
            image = QImage(size, QImage::Format_RGB32);
        return image;
    }

    /// Tried when first needed, and again after the device was lost.
    std::optional<Result<std::unique_ptr<gfx::Device>>> m_device;
    std::optional<gfx::Texture> m_picture;
    std::optional<gfx::Texture> m_target;
    ffmpeg::PictureConverter m_converter;
    BilinearScaler m_scaler;
    /// The one shown, one held for its time, and one being painted.
    std::array<QImage, 3> m_images;
};

/// Frames that are held for their time are handed to the UI thread this much before the moment that it must start
/// their painting, beyond the time that it takes to take them up; one whose time lies further ahead than the longest
/// hold goes at once.
constexpr REFERENCE_TIME kHandOverMargin = kUnitsPerMillisecond;
constexpr REFERENCE_TIME kLongestHold = 100 * kUnitsPerMillisecond;
/// The UI thread sleeps until this long before a frame's painting and yields the rest, which a sleep could overshoot.
constexpr REFERENCE_TIME kYieldedWait = 300 * 10;
/// Nearly every frame keeps within the bounds of the window's delays: this share of them.
constexpr double kWithinBound = 0.99;

/// A picture painted from the slot's frame.
struct PaintedFrame {
    Picture picture;
    uint64_t number = 0;
    REFERENCE_TIME arrived = 0;   ///< The frame's coming to the window.
    REFERENCE_TIME paintedAt = 0; ///< The end of its painting.
    Placement placement;
    std::optional<REFERENCE_TIME> seenAt; ///< When it is to reach the display server.
};

void SleepUntil(REFERENCE_TIME at)
{
    if (const REFERENCE_TIME sleep = at - kYieldedWait - SteadyTime(); sleep > 0)
        std::this_thread::sleep_for(RefDuration(sleep));
    while (SteadyTime() < at)
        std::this_thread::yield();
}

/// Draws what a window of `area` shows: the picture, black where it leaves the window, and the overlay, which lies in
/// the owner's coordinates, over both.
void Compose(QImage& canvas, const Picture& picture, const QImage& overlay, QPoint windowAt)
{
    QPainter painter(&canvas);
    const QRect whole(QPoint(), canvas.size());
    const QRegion uncovered =
        picture.image.isNull() ? QRegion(whole) : QRegion(whole).subtracted(QRect(picture.at, picture.source.size()));
    for (const QRect& band : uncovered)
        painter.fillRect(band, Qt::black);
    if (!picture.image.isNull()) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(picture.at, picture.image, picture.source);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    if (!overlay.isNull())
        painter.drawImage(-windowAt, overlay);
}

/// Whether the windows put their pictures to the X server themselves: only on an X display.
bool PresentsDirectly()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

} // namespace

struct VideoWindow::Shared {
    /// The window's own thread, and the UI thread when the window needs a picture that was not painted for it.
    /// Taken before `mutex`.
    std::mutex painterMutex;
    FramePainter painter;

    std::mutex mutex; ///< The UI thread, which alone changes `widget`, reads that without it.
    Widget* widget = nullptr;
    /// The slot that the streaming thread leaves each frame in, its number, and when it is to be seen.
    VideoFrame frame;
    uint64_t frameNumber = 0;
    REFERENCE_TIME frameArrived = 0; ///< The steady time at which it came.
    std::optional<REFERENCE_TIME> frameSeenAt;
    /// For the frame that comes next.
    std::optional<REFERENCE_TIME> nextSeenAt;
    bool repaintAsked = false;
    /// These two the UI thread writes.
    bool visible = false;
    Placement placement;
    /// Drawn over the picture, in the owner's coordinates.
    QImage overlay;
    /// The latest frame painted, and for which placement.
    uint64_t paintedNumber = 0;
    Placement paintedPlacement;
    /// Painted by the window's thread and held there until its time, then handed to the UI thread at `handedAt`.
    std::optional<PaintedFrame> held;
    std::optional<PaintedFrame> handed;
    REFERENCE_TIME handedAt = 0;
    /// What the window shows.
    Picture shown;
    uint64_t shownNumber = 0;
    Placement shownPlacement;
    /// From a frame's coming to its picture's hand-over to the display server, were it not held: smoothed, and the
    /// bound that nearly all keep within; negative until measured. The thread that hands the pictures to the display
    /// server writes them.
    std::atomic<REFERENCE_TIME> showingDelay = -1;
    std::atomic<REFERENCE_TIME> showingDelayBound = -1;
    RecentDurations naturalDelays;
    /// How long the UI thread takes to take up a frame handed to it, the bound of that, and how long it takes to paint
    /// one, the middle of that; negative until measured. Under `mutex`.
    RecentDurations takingUp;
    RecentDurations paints;
    REFERENCE_TIME takingUpBound = -1;
    REFERENCE_TIME paintCost = -1;
    /// On an X display the window's thread puts each picture to the X server itself, at its time, and the UI thread
    /// paints none: the connection and canvases for that, null where the UI thread paints them; the window's X id, 0
    /// while it has none; its place in the owner; and whether the picture shown is to be put again, as after an
    /// exposure or a change of the overlay. The canvases of the picture shown and the one held, -1 for none.
    std::unique_ptr<WindowPresenter> presenter;
    uint32_t xWindow = 0;
    QPoint windowAt;
    bool putAsked = false;
    int shownCanvas = -1;
    int heldCanvas = -1;
    /// How long a put takes until the X server has drawn it: the latest, and their middle; negative until measured.
    RecentDurations puts;
    REFERENCE_TIME putCost = -1;
    /// Paints the slot's frame while the window shows, so that the streaming thread never waits for it.
    std::condition_variable wake;
    bool stopping = false;
    std::thread thread;

    /// Under `mutex`.
    bool PaintDue() const
    {
        return widget && visible && frame.sample && (paintedNumber != frameNumber || paintedPlacement != placement);
    }

    /// When the held frame goes to the UI thread, so that the UI thread starts its painting in time for it to reach
    /// the display server when it is to be seen. Under `mutex`.
    REFERENCE_TIME HandOverAt(const PaintedFrame& painted) const
    {
        if (!painted.seenAt)
            return 0;
        const REFERENCE_TIME at = *painted.seenAt - std::max<REFERENCE_TIME>(paintCost, 0) -
                                  std::max<REFERENCE_TIME>(takingUpBound, 0) - kHandOverMargin;
        return at - SteadyTime() > kLongestHold ? 0 : at;
    }

    /// When the held frame is put, so that the X server has drawn it when it is to be seen. Under `mutex`.
    REFERENCE_TIME PutAt(const PaintedFrame& painted) const
    {
        if (!painted.seenAt)
            return 0;
        const REFERENCE_TIME at = *painted.seenAt - std::max<REFERENCE_TIME>(putCost, 0);
        return at - SteadyTime() > kLongestHold ? 0 : at;
    }

    /// A canvas that holds neither the picture shown nor the one held. Under `mutex`.
    int FreeCanvas() const
    {
        int canvas = 0;
        while (canvas == shownCanvas || canvas == heldCanvas)
            ++canvas;
        return canvas;
    }

    /// When the held frame leaves this thread: put to the X server, or handed to the UI thread. Under `mutex`.
    REFERENCE_TIME DueAt(const PaintedFrame& painted) const { return presenter ? PutAt(painted) : HandOverAt(painted); }
    bool DueNow(const PaintedFrame& painted) const { return DueAt(painted) <= SteadyTime(); }

    void Paint();
    void PaintSlot(std::unique_lock<std::mutex>& lock);
    void HandOver();
    void PutHeld(std::unique_lock<std::mutex>& lock);
    void PutShown(std::unique_lock<std::mutex>& lock);
    void AskForRepaint();
    /// The picture shown is drawn again, with the overlay as it stands. Under `mutex`.
    void RedrawShown();
    /// Under `mutex`, with a window.
    void StartThread();

    Picture PaintNow(const VideoFrame& picture, const Placement& at)
    {
        std::lock_guard painting(painterMutex);
        return painter.Paint(picture, at);
    }

    /// A painted frame, handed over at `handedAt` and taken up at `takenAt`, went to the display server from
    /// `paintStart` to `paintEnd`. On the UI thread.
    void NoteShown(const PaintedFrame& painted, REFERENCE_TIME handedAt, REFERENCE_TIME takenAt,
                   REFERENCE_TIME paintStart, REFERENCE_TIME paintEnd)
    {
        const REFERENCE_TIME takingUpNow = takenAt - handedAt;
        const REFERENCE_TIME paint = paintEnd - paintStart;
        {
            std::lock_guard lock(mutex);
            takingUp.Add(takingUpNow);
            paints.Add(paint);
            takingUpBound = takingUp.Within(kWithinBound);
            paintCost = paints.Within(0.5);
        }
        NoteDelay((painted.paintedAt - painted.arrived) + takingUpNow + paint);
    }

    /// A frame would have taken `delay` from its coming to the display server had it not been held.
    void NoteDelay(REFERENCE_TIME delay)
    {
        // Each picture moves the estimate by this share of the difference. A picture held back longer than the longest
        // credible delay was waiting for the window to show, not for its painting.
        constexpr int kSmoothing = 8;
        constexpr REFERENCE_TIME kLongestCredible = 500 * kUnitsPerMillisecond;
        if (delay < 0 || delay > kLongestCredible)
            return;
        const REFERENCE_TIME before = showingDelay;
        showingDelay = before < 0 ? delay : before + (delay - before) / kSmoothing;
        naturalDelays.Add(delay);
        showingDelayBound = naturalDelays.Within(kWithinBound);
    }
};

class VideoWindow::Widget final : public QWidget {
public:
    Widget(QWidget& owner, std::shared_ptr<Shared> shared) : QWidget(&owner), m_shared(std::move(shared))
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(owner.rect());
        {
            std::lock_guard lock(m_shared->mutex);
            if (!m_shared->presenter && PresentsDirectly())
                m_shared->presenter = WindowPresenter::Open();
            m_direct = m_shared->presenter != nullptr;
        }
        if (m_direct) {
            // A window of its own on the X server, which only the window's thread draws in: Qt paints nothing there.
            setAttribute(Qt::WA_DontCreateNativeAncestors);
            setAttribute(Qt::WA_NativeWindow);
            setAttribute(Qt::WA_PaintOnScreen);
            setAttribute(Qt::WA_NoSystemBackground);
        }
        // Made before the lock is taken: the window's making is told to `event`, which takes it.
        const uint32_t xWindow = m_direct ? uint32_t(winId()) : 0;
        std::lock_guard lock(m_shared->mutex);
        m_shared->widget = this;
        m_shared->repaintAsked = false;
        m_shared->placement = CurrentPlacement();
        m_shared->windowAt = pos();
        m_shared->xWindow = xWindow;
    }

    ~Widget() override
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->widget = nullptr;
        m_shared->visible = false;
        m_shared->xWindow = 0;
    }

    QPaintEngine* paintEngine() const override { return m_direct ? nullptr : QWidget::paintEngine(); }

    void SetDestination(const QRect& place)
    {
        m_destination = place;
        Replace();
    }

    /// Painted at once, not at the next pass of the event loop: a busy one would show the picture late by as much. A
    /// frame that is to be seen at a time of its own is painted just before then.
    void OnNewFrame()
    {
        const REFERENCE_TIME takenAt = SteadyTime();
        std::optional<PaintedFrame> painted;
        REFERENCE_TIME handedAt = 0;
        REFERENCE_TIME paintCost = 0;
        {
            std::lock_guard lock(m_shared->mutex);
            m_shared->repaintAsked = false;
            painted = std::exchange(m_shared->handed, std::nullopt);
            handedAt = m_shared->handedAt;
            paintCost = std::max<REFERENCE_TIME>(m_shared->paintCost, 0);
        }
        if (!painted)
            return repaint();
        if (painted->seenAt && *painted->seenAt - paintCost - takenAt < kLongestHold)
            SleepUntil(*painted->seenAt - paintCost);
        {
            std::lock_guard lock(m_shared->mutex);
            if (painted->number >= m_shared->shownNumber) {
                m_shared->shown = painted->picture;
                m_shared->shownNumber = painted->number;
                m_shared->shownPlacement = painted->placement;
            }
        }
        // The painting hands the picture to the display server before it returns.
        const REFERENCE_TIME paintStart = SteadyTime();
        repaint();
        m_shared->NoteShown(*painted, handedAt, takenAt, paintStart, SteadyTime());
    }

private:
    Placement CurrentPlacement() const { return {size(), m_destination.isEmpty() ? rect() : m_destination}; }

    void Replace()
    {
        {
            std::lock_guard lock(m_shared->mutex);
            m_shared->placement = CurrentPlacement();
            m_shared->visible = isVisible();
            m_shared->windowAt = pos();
        }
        m_shared->wake.notify_one();
        update();
    }

    void resizeEvent(QResizeEvent*) override { Replace(); }
    void moveEvent(QMoveEvent*) override { Replace(); }
    void showEvent(QShowEvent*) override { Replace(); }
    void hideEvent(QHideEvent*) override { Replace(); }

    bool event(QEvent* event) override
    {
        // The window that Qt made or let go of, never a new one; 0 while there is none.
        if (event->type() == QEvent::WinIdChange && m_direct) {
            const auto xWindow = uint32_t(internalWinId());
            std::lock_guard lock(m_shared->mutex);
            m_shared->xWindow = xWindow;
        }
        return QWidget::event(event);
    }

    void paintEvent(QPaintEvent*) override
    {
        if (m_direct) {
            std::lock_guard lock(m_shared->mutex);
            m_shared->RedrawShown();
            return;
        }
        const Picture picture = Current();
        QPainter painter(this);
        // Only what the picture leaves is filled: the window's pixels are the dearest part of its painting.
        const QRegion uncovered = picture.image.isNull()
                                      ? QRegion(rect())
                                      : QRegion(rect()).subtracted(QRect(picture.at, picture.source.size()));
        for (const QRect& band : uncovered)
            painter.fillRect(band, Qt::black);
        if (!picture.image.isNull())
            painter.drawImage(picture.at, picture.image, picture.source);
        QImage overlay;
        {
            std::lock_guard lock(m_shared->mutex);
            overlay = m_shared->overlay;
        }
        if (!overlay.isNull())
            painter.drawImage(-pos(), overlay);
    }

    /// Paints the latest frame itself when what it has was painted for another placement, or when it has none; a
    /// newer frame it leaves to its thread.
    Picture Current()
    {
        std::unique_lock lock(m_shared->mutex);
        if (!m_shared->frame.sample)
            return {};
        if (m_shared->shownNumber == 0 || m_shared->shownPlacement != m_shared->placement) {
            const VideoFrame frame = m_shared->frame;
            const uint64_t number = m_shared->frameNumber;
            const Placement placement = m_shared->placement;
            lock.unlock();
            const Picture painted = m_shared->PaintNow(frame, placement);
            lock.lock();
            if (number >= m_shared->shownNumber) {
                m_shared->shown = painted;
                m_shared->shownNumber = number;
                m_shared->shownPlacement = placement;
            }
        }
        return m_shared->shown;
    }

    const std::shared_ptr<Shared> m_shared;
    QRect m_destination;
    /// Whether the window's thread puts the pictures to the X server.
    bool m_direct = false;
};

void VideoWindow::Shared::Paint()
{
    std::unique_lock lock(mutex);
    for (;;) {
        if (stopping)
            return;
        // A held frame whose time has come goes before the next one is painted, which would replace it: a thread that
        // woke late for it, as on a busy machine, found the next frame come meanwhile and dropped the one due.
        if (held && DueNow(*held)) {
            presenter ? PutHeld(lock) : HandOver();
            continue;
        }
        if (PaintDue()) {
            PaintSlot(lock);
            continue;
        }
        if (presenter && putAsked && widget && visible) {
            PutShown(lock);
            continue;
        }
        if (!held) {
            wake.wait(lock);
            continue;
        }
        // A timed sleep, not a yielding spin: a thread that mostly sleeps is run as soon as its timer fires, where one
        // that yields to a busy processor's other work waits for that work's whole turn.
        wake.wait_until(lock, std::chrono::steady_clock::time_point(RefDuration(DueAt(*held))));
    }
}

void VideoWindow::Shared::HandOver()
{
    handed = std::exchange(held, std::nullopt);
    handedAt = SteadyTime();
    AskForRepaint();
}

/// Paints the slot's frame, to be held until its time. A frame without a time of its own keeps to the time of the one
/// held before it, which it replaces.
void VideoWindow::Shared::PaintSlot(std::unique_lock<std::mutex>& lock)
{
    PaintedFrame painted{.number = frameNumber, .arrived = frameArrived, .placement = placement, .seenAt = frameSeenAt};
    const VideoFrame picture = frame;
    paintedNumber = painted.number;
    paintedPlacement = painted.placement;
    const int canvas = presenter ? FreeCanvas() : -1;
    const QImage over = overlay;
    const QPoint at = windowAt;
    lock.unlock();
    painted.picture = PaintNow(picture, painted.placement);
    // Where the pictures are put directly, the whole window is drawn now, so that the put is all that waits for the
    // frame's time.
    if (presenter) {
        if (QImage& image = presenter->Canvas(canvas, painted.placement.area); !image.isNull())
            Compose(image, painted.picture, over, at);
    }
    painted.paintedAt = SteadyTime();
    lock.lock();
    if (!painted.seenAt && held)
        painted.seenAt = held->seenAt;
    held = std::move(painted);
    heldCanvas = canvas;
}

/// Puts the held frame to the X server, its time having come.
void VideoWindow::Shared::PutHeld(std::unique_lock<std::mutex>& lock)
{
    const PaintedFrame painted = std::move(*held);
    held.reset();
    const int canvas = std::exchange(heldCanvas, -1);
    const uint32_t window = xWindow;
    lock.unlock();
    const REFERENCE_TIME start = SteadyTime();
    const bool put = presenter->Put(canvas, window);
    const REFERENCE_TIME cost = SteadyTime() - start;
    lock.lock();
    if (!put)
        return;
    shownCanvas = canvas;
    if (painted.number >= shownNumber) {
        shown = painted.picture;
        shownNumber = painted.number;
        shownPlacement = painted.placement;
    }
    puts.Add(cost);
    putCost = puts.Within(0.5);
    NoteDelay((painted.paintedAt - painted.arrived) + putCost);
}

/// Puts the picture shown again, drawn with the overlay and placement as they stand.
void VideoWindow::Shared::PutShown(std::unique_lock<std::mutex>& lock)
{
    putAsked = false;
    const int canvas = FreeCanvas();
    const Picture picture = frame.sample && shownPlacement == placement ? shown : Picture{};
    const QImage over = overlay;
    const QPoint at = windowAt;
    const QSize area = placement.area;
    const uint32_t window = xWindow;
    lock.unlock();
    QImage& image = presenter->Canvas(canvas, area);
    if (!image.isNull())
        Compose(image, picture, over, at);
    const bool put = !image.isNull() && presenter->Put(canvas, window);
    lock.lock();
    if (put)
        shownCanvas = canvas;
}

void VideoWindow::Shared::RedrawShown()
{
    if (!presenter) {
        if (Widget* window = widget)
            QMetaObject::invokeMethod(
                window, [window] { window->update(); }, Qt::QueuedConnection);
        return;
    }
    putAsked = true;
    if (widget)
        StartThread();
    wake.notify_one();
}

void VideoWindow::Shared::StartThread()
{
    if (!thread.joinable()) {
        thread = std::thread([this] {
            SetThreadName("video window");
            Paint();
        });
    }
}

void VideoWindow::Shared::AskForRepaint()
{
    if (Widget* window = widget; window && !std::exchange(repaintAsked, true))
        QMetaObject::invokeMethod(
            window, [window] { window->OnNewFrame(); }, Qt::QueuedConnection);
}

VideoWindow::VideoWindow() : m_shared(std::make_shared<Shared>()) {}

VideoWindow::~VideoWindow()
{
    std::unique_lock lock(m_shared->mutex);
    m_shared->frame = {};
    m_shared->shown = {};
    m_shared->stopping = true;
    if (m_shared->widget)
        m_shared->widget->deleteLater();
    lock.unlock();
    m_shared->wake.notify_one();
    if (m_shared->thread.joinable())
        m_shared->thread.join();
}

void VideoWindow::SetOwner(QWidget* owner)
{
    delete m_shared->widget;
    if (owner)
        (new Widget(*owner, m_shared))->show();
}

void VideoWindow::SetVisible(bool visible)
{
    if (m_shared->widget)
        m_shared->widget->setVisible(visible);
}

void VideoWindow::SetWindowPosition(const QRect& place)
{
    if (m_shared->widget)
        m_shared->widget->setGeometry(place);
}

void VideoWindow::SetDestinationPosition(const QRect& place)
{
    if (m_shared->widget)
        m_shared->widget->SetDestination(place);
}

void VideoWindow::SetOverlay(const QImage& overlay)
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->overlay = overlay;
    m_shared->RedrawShown();
}

void VideoWindow::Show(const VideoFrame& frame)
{
    std::unique_lock lock(m_shared->mutex);
    // A frame without a time of its own that replaces one not yet painted keeps to that one's time.
    const std::optional<REFERENCE_TIME> seenAt = std::exchange(m_shared->nextSeenAt, std::nullopt);
    if (seenAt || m_shared->paintedNumber == m_shared->frameNumber)
        m_shared->frameSeenAt = seenAt;
    m_shared->frame = frame;
    ++m_shared->frameNumber;
    m_shared->frameArrived = SteadyTime();
    if (!frame.sample) {
        m_shared->shown = {};
        m_shared->held.reset();
        m_shared->heldCanvas = -1;
        m_shared->handed.reset();
        if (m_shared->presenter)
            m_shared->RedrawShown();
        else
            m_shared->AskForRepaint();
        return;
    }
    if (!m_shared->widget)
        return;
    m_shared->StartThread();
    lock.unlock();
    m_shared->wake.notify_one();
}

void VideoWindow::ShowNextAt(REFERENCE_TIME seenAt)
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->nextSeenAt = seenAt;
}

REFERENCE_TIME VideoWindow::ShowingDelay() const
{
    return std::max<REFERENCE_TIME>(m_shared->showingDelay, 0);
}

REFERENCE_TIME VideoWindow::ShowingDelayBound() const
{
    return std::max<REFERENCE_TIME>(m_shared->showingDelayBound, 0);
}
