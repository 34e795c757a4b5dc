#include "platform/stock/video/VideoWindow.h"

#include "platform/base/Thread.h"
#include "platform/base/Time.h"
#include "platform/gfx/Device.h"
#include "platform/stock/video/BilinearScaler.h"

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
    std::array<QImage, 2> m_images;
};

} // namespace

struct VideoWindow::Shared {
    /// The window's own thread, and the UI thread when the window needs a picture that was not painted for it.
    /// Taken before `mutex`.
    std::mutex painterMutex;
    FramePainter painter;

    std::mutex mutex; ///< The UI thread, which alone changes `widget`, reads that without it.
    Widget* widget = nullptr;
    /// The slot that the streaming thread leaves each frame in, and its number.
    VideoFrame frame;
    uint64_t frameNumber = 0;
    REFERENCE_TIME frameArrived = 0; ///< The steady time at which it came.
    bool repaintAsked = false;
    /// These two the UI thread writes.
    bool visible = false;
    Placement placement;
    /// Drawn over the picture, in the owner's coordinates.
    QImage overlay;
    /// The latest painted, and what from.
    Picture shown;
    uint64_t shownNumber = 0;
    REFERENCE_TIME shownArrived = 0;
    Placement shownPlacement;
    /// From a frame's coming to its picture's hand-over to the display server, smoothed; negative until measured.
    std::atomic<REFERENCE_TIME> showingDelay = -1;
    /// Paints the slot's frame while the window shows, so that the streaming thread never waits for it.
    std::condition_variable wake;
    bool stopping = false;
    std::thread thread;

    /// Under `mutex`.
    bool PaintDue() const
    {
        return widget && visible && frame.sample && (shownNumber != frameNumber || shownPlacement != placement);
    }

    void Paint();
    void AskForRepaint();

    void PaintAndKeep(const VideoFrame& picture, uint64_t number, REFERENCE_TIME arrived, const Placement& at)
    {
        std::lock_guard painting(painterMutex);
        const Picture painted = painter.Paint(picture, at);
        std::lock_guard lock(mutex);
        if (number >= shownNumber) {
            shown = painted;
            shownNumber = number;
            shownArrived = arrived;
            shownPlacement = at;
        }
    }

    /// A picture that came at `arrived` has just gone to the display server.
    void NoteSeen(REFERENCE_TIME arrived)
    {
        // Each picture moves the estimate by this share of the difference. A picture held back longer than the longest
        // credible delay was waiting for the window to show, not for its painting.
        constexpr int kSmoothing = 8;
        constexpr REFERENCE_TIME kLongestCredible = 500 * kUnitsPerMillisecond;
        const REFERENCE_TIME delay = SteadyTime() - arrived;
        if (delay < 0 || delay > kLongestCredible)
            return;
        const REFERENCE_TIME before = showingDelay;
        showingDelay = before < 0 ? delay : before + (delay - before) / kSmoothing;
    }
};

class VideoWindow::Widget final : public QWidget {
public:
    Widget(QWidget& owner, std::shared_ptr<Shared> shared) : QWidget(&owner), m_shared(std::move(shared))
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(owner.rect());
        std::lock_guard lock(m_shared->mutex);
        m_shared->widget = this;
        m_shared->repaintAsked = false;
        m_shared->placement = CurrentPlacement();
    }

    ~Widget() override
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->widget = nullptr;
        m_shared->visible = false;
    }

    void SetDestination(const QRect& place)
    {
        m_destination = place;
        Replace();
    }

    /// Painted at once, not at the next pass of the event loop: a busy one would show the picture late by as much.
    void OnNewFrame()
    {
        {
            std::lock_guard lock(m_shared->mutex);
            m_shared->repaintAsked = false;
        }
        repaint();
    }

private:
    Placement CurrentPlacement() const { return {size(), m_destination.isEmpty() ? rect() : m_destination}; }

    void Replace()
    {
        {
            std::lock_guard lock(m_shared->mutex);
            m_shared->placement = CurrentPlacement();
            m_shared->visible = isVisible();
        }
        m_shared->wake.notify_one();
        update();
    }

    void resizeEvent(QResizeEvent*) override { Replace(); }
    void showEvent(QShowEvent*) override { Replace(); }
    void hideEvent(QHideEvent*) override { Replace(); }

    void paintEvent(QPaintEvent*) override
    {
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
        TimeTheShowing();
    }

    /// The painted picture goes to the display server once the paint ends, before the next event is handled; then a
    /// new picture's delay is known.
    void TimeTheShowing()
    {
        uint64_t number = 0;
        REFERENCE_TIME arrived = 0;
        {
            std::lock_guard lock(m_shared->mutex);
            number = m_shared->shownNumber;
            arrived = m_shared->shownArrived;
        }
        if (number == 0 || number == std::exchange(m_timedNumber, number))
            return;
        QMetaObject::invokeMethod(
            this, [shared = m_shared, arrived] { shared->NoteSeen(arrived); }, Qt::QueuedConnection);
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
            const REFERENCE_TIME arrived = m_shared->frameArrived;
            const Placement placement = m_shared->placement;
            lock.unlock();
            m_shared->PaintAndKeep(frame, number, arrived, placement);
            lock.lock();
        }
        return m_shared->shown;
    }

    const std::shared_ptr<Shared> m_shared;
    QRect m_destination;
    /// The number of the last picture whose showing was timed.
    uint64_t m_timedNumber = 0;
};

void VideoWindow::Shared::Paint()
{
    std::unique_lock lock(mutex);
    for (;;) {
        wake.wait(lock, [this] { return stopping || PaintDue(); });
        if (stopping)
            return;
        const VideoFrame picture = frame;
        const uint64_t number = frameNumber;
        const REFERENCE_TIME arrived = frameArrived;
        const Placement at = placement;
        lock.unlock();
        PaintAndKeep(picture, number, arrived, at);
        lock.lock();
        AskForRepaint();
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
    if (Widget* window = m_shared->widget)
        QMetaObject::invokeMethod(
            window, [window] { window->update(); }, Qt::QueuedConnection);
}

void VideoWindow::Show(const VideoFrame& frame)
{
    std::unique_lock lock(m_shared->mutex);
    m_shared->frame = frame;
    ++m_shared->frameNumber;
    m_shared->frameArrived = SteadyTime();
    if (!frame.sample) {
        m_shared->shown = {};
        m_shared->AskForRepaint();
        return;
    }
    if (!m_shared->widget)
        return;
    if (!m_shared->thread.joinable()) {
        m_shared->thread = std::thread([shared = m_shared.get()] {
            SetThreadName("video window");
            shared->Paint();
        });
    }
    lock.unlock();
    m_shared->wake.notify_one();
}

REFERENCE_TIME VideoWindow::ShowingDelay() const
{
    return std::max<REFERENCE_TIME>(m_shared->showingDelay, 0);
}
