#include "platform/stock/video/VideoWindow.h"

#include <QPainter>
#include <QWidget>

struct VideoWindow::Shared {
    std::mutex mutex; ///< The UI thread, which alone changes `widget`, reads that without it.
    Widget* widget = nullptr;
    VideoFrame frame;
    bool repaintAsked = false;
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
    }

    ~Widget() override
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->widget = nullptr;
    }

    void SetDestination(const QRect& place)
    {
        m_destination = place;
        update();
    }

    void OnNewFrame()
    {
        update();
        std::lock_guard lock(m_shared->mutex);
        m_shared->repaintAsked = false;
    }

private:
    void paintEvent(QPaintEvent*) override
    {
        std::unique_lock lock(m_shared->mutex);
        const VideoFrame frame = m_shared->frame;
        lock.unlock();

        const QRect place = m_destination.isEmpty() ? rect() : m_destination;
        const bool converted = frame.sample && Convert(frame);
        QPainter painter(this);
        if (!converted || !place.contains(rect()))
            painter.fillRect(rect(), Qt::black);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (converted)
            painter.drawImage(place, m_image, QRect(QPoint(), frame.format.size));
    }

    bool Convert(const VideoFrame& frame)
    {
        // With a spare row, since the converter may write a vector's length past the last.
        const QSize size = frame.format.size;
        if (const QSize room = size + QSize(0, 1); m_image.size() != room) {
            m_image = QImage(room, QImage::Format_RGB32);
            m_image.fill(Qt::black);
        }
        ffmpeg::PictureView from = frame.View();
        // Read as if it had no alpha, a picture comes out with the opaque one that a QImage needs.
        if (from.format == AV_PIX_FMT_BGRA)
            from.format = AV_PIX_FMT_BGR0;
        return !m_image.isNull() &&
               Succeeded(
                   m_converter.Convert(from, {AV_PIX_FMT_BGRA, size, {m_image.bits()}, {int(m_image.bytesPerLine())}}));
    }

    const std::shared_ptr<Shared> m_shared;
    QRect m_destination;
    ffmpeg::PictureConverter m_converter;
    QImage m_image;
};

VideoWindow::VideoWindow() : m_shared(std::make_shared<Shared>()) {}

VideoWindow::~VideoWindow()
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->frame = {};
    if (m_shared->widget)
        m_shared->widget->deleteLater();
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

void VideoWindow::Show(const VideoFrame& frame)
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->frame = frame;
    if (Widget* widget = m_shared->widget; widget && !std::exchange(m_shared->repaintAsked, true))
        QMetaObject::invokeMethod(
            widget, [widget] { widget->OnNewFrame(); }, Qt::QueuedConnection);
}
