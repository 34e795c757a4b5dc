/*
 * Plays a parsed movie into a picture that other threads can copy. Loading builds a stage from the
 * movie and draws the first frame; each later draw renders the stage into a fresh image, which
 * replaces the shared picture under m_pictureMutex. The stage and the count of frames have no
 * lock, so loading, seeking and drawing belong on one thread, while CopyFrame and Picture may run
 * on another.
 */
#include "content/swf/FlashPlayer.h"

#include "content/swf/SwfStage.h"

#include <QFile>

namespace {

std::mutex g_posterMutex;
FlashCallPoster g_poster;

/// Movies larger than this are not read.
constexpr qint64 kLargestFile = qint64(kSwfMostBytes);

} // namespace

void SetFlashCallPoster(FlashCallPoster poster)
{
    std::lock_guard lock(g_posterMutex);
    g_poster = std::move(poster);
}

void PostFlashCall(std::function<void()> call)
{
    // The poster is copied so that it runs without the mutex held; one that posts again or sets
    // another poster would otherwise lock it twice.
    FlashCallPoster poster;
    {
        std::lock_guard lock(g_posterMutex);
        poster = g_poster;
    }
    if (poster)
        poster(std::move(call));
    else
        call();
}

FlashPlayer::FlashPlayer(QSize size) : m_size(size), m_picture(size, QImage::Format_ARGB32_Premultiplied)
{
    m_picture.fill(0);
}

FlashPlayer::~FlashPlayer() = default;

bool FlashPlayer::LoadMovie(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kLargestFile)
        return false;
    return LoadMovieData(file.readAll());
}

bool FlashPlayer::LoadMovieData(QByteArray data)
{
    m_ready = FlashReadyState::Loading;
    // The stage is built on the movie, so it has to go before the movie is replaced.
    m_stage.reset();
    m_movie = ParseSwf({reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size())});
    if (!m_movie) {
        m_ready = FlashReadyState::Empty;
        return false;
    }
    m_stage = std::make_unique<SwfStage>(*m_movie);
    m_stage->Advance();
    // The first frame is already on the stage and counts as 0, which matches a stream time of 0 in
    // DrawFrameAt.
    m_framesShown = 0;
    Draw();
    m_ready = FlashReadyState::Complete;
    return true;
}

void FlashPlayer::SetTransparent(bool transparent)
{
    m_transparent = transparent;
}

void FlashPlayer::SetBackgroundColor(QRgb colour)
{
    // Forces full alpha, so a colour of 0 becomes opaque black.
    m_background = colour | 0xff000000;
}

void FlashPlayer::Stop()
{
    m_stopped = true;
}

void FlashPlayer::GotoFrame(int frame)
{
    if (!m_stage)
        return;
    m_stage->GoTo(frame);
    Draw();
}

int FlashPlayer::TotalFrames() const
{
    return m_movie ? m_movie->FrameCount() : 0;
}

double FlashPlayer::FrameRate() const
{
    return m_movie ? m_movie->frameRate : 0;
}

void FlashPlayer::CopyFrame(Frame target) const
{
    std::lock_guard lock(m_pictureMutex);
    const int height = std::min(target.height, m_picture.height());
    const size_t rowBytes = size_t(std::min(target.width, m_picture.width())) * kFramePixelBytes;
    for (int y = 0; y < height; ++y)
        std::memcpy(target.Row(y), m_picture.constScanLine(m_picture.height() - 1 - y), rowBytes);
}

QImage FlashPlayer::Picture() const
{
    std::lock_guard lock(m_pictureMutex);
    return m_picture.copy();
}

void FlashPlayer::DrawNextFrame()
{
    if (m_stage && !m_stopped) {
        m_stage->Advance();
        ++m_framesShown;
        Draw();
    }
    // Cleared even when there is no movie or it is stopped, so that a request does not stay
    // pending.
    drawRequested = false;
}

void FlashPlayer::DrawFrameAt(REFERENCE_TIME streamTime)
{
    if (!m_stage || m_stopped || m_movie->frameRate <= 0) {
        DrawNextFrame();
        return;
    }
    const int64_t due = int64_t(double(std::max<REFERENCE_TIME>(streamTime, 0)) * m_movie->frameRate / kUnitsPerSecond);
    if (due > m_framesShown) {
        // A gap of more than a loop goes straight to where the loop stands then.
        const int64_t count = m_movie->FrameCount();
        // With 10 frames, none shown yet and 25 due, the stage goes to frame 24 % 10 = 4 and a
        // single Advance brings it to frame 5. The count is not 0 here, as ParseSwf gives no movie
        // without a frame.
        if (due - m_framesShown > count) {
            m_stage->GoTo(int((due - 1) % count));
            m_framesShown = due - 1;
        }
        while (m_framesShown < due) {
            m_stage->Advance();
            ++m_framesShown;
        }
        Draw();
    }
    drawRequested = false;
}

void FlashPlayer::Draw()
{
    QImage next(m_size, QImage::Format_ARGB32_Premultiplied);
    // Without memory for a new image the picture drawn before stays.
    if (next.isNull())
        return;
    // The movie's own background, in opaque mode, and the player's colour around it.
    next.fill(m_transparent ? QColor(Qt::transparent) : QColor::fromRgb(m_background));
    if (!m_transparent) {
        QPainter painter(&next);
        const SwfColour colour = m_movie->background;
        painter.fillRect(m_stage->StageTransform(m_size).mapRect(m_movie->frameRect),
                         QColor(colour.r, colour.g, colour.b));
    }
    m_stage->Draw(next);
    // Taken only for the exchange, so that a copying thread does not wait while the movie is
    // rendered.
    std::lock_guard lock(m_pictureMutex);
    m_picture = std::move(next);
}
