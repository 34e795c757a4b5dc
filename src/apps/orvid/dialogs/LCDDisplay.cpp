#include "apps/orvid/dialogs/LCDDisplay.h"

#include "platform/desktop/KeyboardLcd.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QLocale>
#include <QPainter>

#include <algorithm>
#include <chrono>

namespace {

/// A page is drawn every period, on a fixed schedule: a late wake does not push the later pages back.
constexpr auto kUpdatePeriod = std::chrono::milliseconds(40);
constexpr int kGlyphSize = 7;
/// How long each frame of a play-state glyph stands.
constexpr int kPlayFrameMs = 300;
constexpr int kPauseFrameMs = 800;
constexpr int kStopFrameMs = 5000;

QFont PageFont()
{
    QFont font(QStringLiteral("Microsoft Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(9);
    // One-bit pixels: a grey edge would come out as a ragged one.
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

QImage BlankStrip(int width)
{
    QImage strip(width, kGlyphSize, QImage::Format_Grayscale8);
    strip.fill(Qt::white);
    return strip;
}

/// A right-pointing triangle that grows frame by frame, and stands whole for the last frames.
QImage PlayGlyphs()
{
    QImage strip = BlankStrip(56);
    QPainter painter(&strip);
    for (int frame = 0; frame < strip.width() / kGlyphSize; ++frame) {
        const int reach = std::min(frame + 1, 4);
        for (int x = 0; x < reach; ++x)
            painter.fillRect(frame * kGlyphSize + 1 + x, x, 1, kGlyphSize - 2 * x, Qt::black);
    }
    return strip;
}

/// Two bars, then the same two bars hollow.
QImage PauseGlyphs()
{
    QImage strip = BlankStrip(14);
    QPainter painter(&strip);
    painter.fillRect(1, 0, 2, kGlyphSize, Qt::black);
    painter.fillRect(4, 0, 2, kGlyphSize, Qt::black);
    painter.setPen(Qt::black);
    painter.drawRect(kGlyphSize + 1, 0, 1, kGlyphSize - 1);
    painter.drawRect(kGlyphSize + 4, 0, 1, kGlyphSize - 1);
    return strip;
}

QImage StopGlyphs()
{
    QImage strip = BlankStrip(8);
    QPainter(&strip).fillRect(1, 1, 5, 5, Qt::black);
    return strip;
}

void DrawText(QPainter& painter, const LcdText& line, int offset = 0)
{
    painter.save();
    painter.setClipRect(line.place);
    painter.setFont(line.font);
    painter.setPen(Qt::black);
    const QFontMetrics metrics(line.font);
    painter.drawText(line.place.left() - offset, line.place.top() + metrics.ascent(), line.text);
    painter.restore();
}

void DrawBar(QPainter& painter, const LcdProgressBar& bar)
{
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(bar.place.adjusted(0, 0, -1, -1));
    const int filled = bar.Filled();
    const QRect inside = bar.place.adjusted(1, 1, -1, -1);
    if (filled <= 0)
        return;
    if (bar.vertical)
        painter.fillRect(inside.left(), inside.bottom() - filled + 1, inside.width(), filled, Qt::black);
    else
        painter.fillRect(inside.left(), inside.top(), filled, inside.height(), Qt::black);
}

void DrawBitmap(QPainter& painter, const LcdAnimatedBitmap& bitmap, int64_t tickMs)
{
    if (bitmap.strip.isNull())
        return;
    const int frameWidth = bitmap.place.width();
    const int frames = std::max(1, bitmap.strip.width() / frameWidth);
    const int64_t elapsed = std::max<int64_t>(0, tickMs - bitmap.since);
    const int frame = int(elapsed / std::max(1, bitmap.frameMs) % frames);
    painter.drawImage(bitmap.place.topLeft(), bitmap.strip, QRect(frame * frameWidth, 0, frameWidth, kGlyphSize));
}

int64_t WallSeconds()
{
    return QDateTime::currentSecsSinceEpoch();
}

/// The locale's long time, without the zone that its long form ends with.
QString TimeText(const QDateTime& now)
{
    QString format = QLocale().timeFormat(QLocale::LongFormat);
    format.remove(QLatin1Char('t'));
    return now.time().toString(format.trimmed());
}

} // namespace

int LcdScrollingText::Offset(int64_t tickMs, int textWidth) const
{
    const int travel = textWidth - place.width();
    if (travel <= 0 || stepPixels <= 0 || stepsPerSecond <= 0)
        return 0;
    const int64_t moveMs = int64_t(travel) * 1000 / (int64_t(stepPixels) * stepsPerSecond);
    const int64_t cycle = startDelayMs + moveMs + endDelayMs;
    const int64_t phase = std::max<int64_t>(0, tickMs - since) % std::max<int64_t>(1, cycle);
    if (phase < startDelayMs)
        return 0;
    const int64_t moved = (phase - startDelayMs) * stepsPerSecond / 1000 * stepPixels;
    return int(std::min<int64_t>(moved, travel));
}

int LcdProgressBar::Filled() const
{
    const int length = (vertical ? place.height() : place.width()) - 2;
    if (high <= low || length <= 0)
        return 0;
    const int64_t clamped = std::clamp(pos, low, high);
    // In long double: a film's range in 100 ns units times the bar's length passes 64 bits.
    return int((long double)(clamped - low) * length / (long double)(high - low));
}

CLCDMyManager::CLCDMyManager()
{
    title.place = QRect(10, 0, 150, 13);
    title.font = PageFont();
    title.startDelayMs = 5000;
    title.endDelayMs = 2000;
    title.stepPixels = 1;
    title.stepsPerSecond = 24;
    position.place = QRect(20, 15, 140, 7);
    playState.place = QRect(10, 15, kGlyphSize, kGlyphSize);
    date.place = QRect(10, 22, 150, 25);
    date.font = PageFont();
    time.place = QRect(10, 33, 150, 25);
    time.font = PageFont();
    volume.place = QRect(0, 0, 7, 43);
    volume.vertical = true;
}

QImage CLCDMyManager::Draw(int64_t tickMs) const
{
    QImage page(kKeyboardLcdWidth, kKeyboardLcdHeight, QImage::Format_Grayscale8);
    page.fill(Qt::white);
    QPainter painter(&page);
    DrawText(painter, title, title.Offset(tickMs, QFontMetrics(title.font).horizontalAdvance(title.text)));
    DrawBar(painter, position);
    DrawBitmap(painter, playState, tickMs);
    DrawText(painter, date);
    DrawText(painter, time);
    DrawBar(painter, volume);
    return page;
}

CLCDDisplay::CLCDDisplay(std::function<int64_t()> clock)
    : m_clock(clock ? std::move(clock) : WallSeconds),
      m_output(KeyboardLcd::Open("Melodra")),
      m_playGlyphs(PlayGlyphs()),
      m_pauseGlyphs(PauseGlyphs()),
      m_stopGlyphs(StopGlyphs())
{
    if (!m_output)
        return;
    // The first page goes out at once; one that the daemon refuses leaves nothing connected.
    if (!m_output->Send(m_manager.Draw(Tick()))) {
        m_output.reset();
        return;
    }
    m_connected = true;
    m_running = true;
    SetPlayState(LcdPlayState::Stop);
    m_thread = std::thread(&CLCDDisplay::UpdateThread, this);
}

CLCDDisplay::~CLCDDisplay()
{
    {
        std::lock_guard lock(m_lock);
        m_running = false;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    m_output.reset();
}

int64_t CLCDDisplay::Tick() const
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void CLCDDisplay::SetMediaTitle(const QString& text)
{
    if (!m_connected)
        return;
    std::lock_guard lock(m_lock);
    m_manager.title.text = text;
    m_manager.title.since = Tick();
    m_manager.position.low = m_manager.position.high = 0;
}

void CLCDDisplay::SetMediaRange(int64_t start, int64_t stop)
{
    if (!m_connected)
        return;
    std::lock_guard lock(m_lock);
    m_manager.position.low = start;
    m_manager.position.high = stop;
}

void CLCDDisplay::SetMediaPos(int64_t pos)
{
    if (!m_connected)
        return;
    std::lock_guard lock(m_lock);
    m_manager.position.pos = pos;
}

void CLCDDisplay::SetVolumeRange(int64_t low, int64_t high)
{
    if (!m_connected)
        return;
    std::lock_guard lock(m_lock);
    m_manager.volume.low = low;
    m_manager.volume.high = high;
}

void CLCDDisplay::SetVolume(int64_t value)
{
    if (!m_connected)
        return;
    std::lock_guard lock(m_lock);
    m_manager.volume.pos = value;
}

void CLCDDisplay::SetStatusMessage(const QString& text, int durationMs)
{
    if (!m_connected)
        return;
    std::lock_guard lock(m_lock);
    m_manager.date.text = text;
    m_statusUntil = m_clock() + std::max(1, durationMs / 1000);
}

void CLCDDisplay::SetPlayState(LcdPlayState state)
{
    if (!m_connected)
        return;
    std::lock_guard lock(m_lock);
    LcdAnimatedBitmap& glyph = m_manager.playState;
    glyph.since = Tick();
    switch (state) {
    case LcdPlayState::Play:
        m_wantInFront = true;
        glyph.strip = m_playGlyphs;
        glyph.frameMs = kPlayFrameMs;
        break;
    case LcdPlayState::Pause:
        glyph.strip = m_pauseGlyphs;
        glyph.frameMs = kPauseFrameMs;
        break;
    case LcdPlayState::Stop:
        m_wantInFront = false;
        m_manager.position.low = m_manager.position.high = 0;
        glyph.strip = m_stopGlyphs;
        glyph.frameMs = kStopFrameMs;
        break;
    }
}

QString CLCDDisplay::DateLine() const
{
    std::lock_guard lock(m_lock);
    return m_manager.date.text;
}

void CLCDDisplay::UpdateClockLines()
{
    std::lock_guard lock(m_lock);
    UpdateClockLinesLocked();
}

void CLCDDisplay::UpdateClockLinesLocked()
{
    const int64_t now = m_clock();
    if (now == m_lastSecond)
        return;
    m_lastSecond = now;
    const QDateTime local = QDateTime::fromSecsSinceEpoch(now);
    if (m_statusUntil <= now)
        m_manager.date.text = QLocale().toString(local.date(), QLocale::LongFormat);
    m_manager.time.text = TimeText(local);
}

void CLCDDisplay::UpdateThread()
{
    std::unique_lock lock(m_lock);
    auto due = std::chrono::steady_clock::now();
    while (m_running) {
        UpdateClockLinesLocked();
        const QImage page = m_manager.Draw(Tick());
        const std::optional<bool> inFront = std::exchange(m_wantInFront, std::nullopt);
        // The daemon is spoken to without the lock, so that the UI thread never waits for it.
        lock.unlock();
        if (inFront)
            m_output->SetInFront(*inFront);
        const bool sent = m_output->Send(page);
        lock.lock();
        // A daemon that has gone takes no more pages.
        if (!sent)
            break;
        // A page that is already late (a slow daemon, a starved thread) goes at once, and the schedule starts
        // again from it rather than sending the missed pages in a burst.
        due = std::max(due + kUpdatePeriod, std::chrono::steady_clock::now());
        m_wake.wait_until(lock, due, [this] { return !m_running; });
    }
}
