/*
 * Draws falling bars with peak lines from a ring of time-stamped level records that is filled from
 * outside. A timer, which runs only while a position source is set, calls Step; that picks the
 * record for the present position, updates bars and peaks, passes the record to the sink and asks
 * for a repaint. The ring is shared with its writer, so its floats are read and zeroed through
 * atomic references.
 */
#include "skin/AlphaSpectrumMeter.h"

#include "platform/base/Sync.h"

#include <QLinearGradient>
#include <QPainter>
#include <QTimerEvent>

#include <atomic>
#include <cmath>

namespace {

constexpr int kStepMilliseconds = 40;
/// How far a bar falls each step, as a share of its height.
constexpr float kFall = 0.82f;
// A fixed amount taken off each step, unlike the bars' factor: a peak at 1.0 needs 67 steps of 40
// ms, about 2.7 seconds, to reach the bottom.
constexpr float kPeakFall = 0.015f;
constexpr int kBarGap = 1;

float LoadLevel(float& value)
{
    return std::atomic_ref(value).load(std::memory_order_relaxed);
}

} // namespace

AlphaSpectrumMeter::AlphaSpectrumMeter(QWidget* parent) : QWidget(parent), m_ring(kRecords * kRecordStride, 0.0f)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void AlphaSpectrumMeter::SetSource(std::function<int64_t()> positionMs, CCritSec* lock)
{
    m_position = std::move(positionMs);
    m_lock = lock;
    // Replacing one source by another keeps the running timer. Without a source the timer stops
    // and the bars stay as they are until Clear.
    if (m_position && m_timer == 0)
        m_timer = startTimer(kStepMilliseconds);
    if (!m_position && m_timer != 0) {
        killTimer(m_timer);
        m_timer = 0;
    }
}

void AlphaSpectrumMeter::Clear()
{
    Reset();
    m_bars.fill(0);
    m_peaks.fill(0);
    m_shown.fill(0);
    update();
}

void AlphaSpectrumMeter::Reset()
{
    for (float& value : m_ring)
        std::atomic_ref(value).store(0.0f, std::memory_order_relaxed);
}

void AlphaSpectrumMeter::SetBackground(const QImage& background)
{
    m_background = background;
    update();
}

int AlphaSpectrumMeter::BarWidth() const
{
    return std::max(2, width() / kBands);
}

std::pair<AlphaSpectrumMeter::Levels, int> AlphaSpectrumMeter::GetWriteSlot() const
{
    return {m_shown, height() * 2 / 3};
}

void AlphaSpectrumMeter::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timer)
        return QWidget::timerEvent(event);
    Step();
}

void AlphaSpectrumMeter::Step()
{
    int64_t position = 0;
    {
        // The lock is optional and is held only while the position is asked for, not during the
        // ring scan or the sink's call.
        std::optional<CAutoLock> hold;
        if (m_lock)
            hold.emplace(*m_lock);
        if (!m_position)
            return;
        position = m_position();
    }
    // The latest record at or before the position: the switcher fills the ring ahead of what is heard.
    const float* best = nullptr;
    float bestTime = 0;
    for (size_t i = 0; i < kRecords; ++i) {
        float* record = &m_ring[i * kRecordStride];
        const float time = LoadLevel(record[kBands]);
        // A time of zero marks an empty record, which is how Reset makes the whole ring count as
        // forgotten.
        if (time > 0 && time <= float(position) && time > bestTime) {
            best = record;
            bestTime = time;
        }
    }
    for (int band = 0; band < kBands; ++band) {
        const float target = best ? std::clamp(LoadLevel(const_cast<float&>(best[band])) / kFullLevel, 0.0f, 1.0f) : 0;
        // A louder level shows at once, a quieter one is approached by decay: with no sound a bar
        // at 1.0 goes to 0.82, then to about 0.67.
        m_bars[size_t(band)] = std::max(target, m_bars[size_t(band)] * kFall);
        m_peaks[size_t(band)] = std::max(m_bars[size_t(band)], m_peaks[size_t(band)] - kPeakFall);
    }
    // With no matching record m_shown keeps the last one and the sink is not called, while the
    // bars go on falling.
    if (best) {
        for (size_t i = 0; i < kRecordStride; ++i)
            m_shown[i] = LoadLevel(const_cast<float&>(best[i]));
        if (m_sink)
            m_sink(m_shown, height() * 2 / 3);
    }
    update();
}

void AlphaSpectrumMeter::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!m_background.isNull())
        painter.drawImage(rect(), m_background);
    const int barWidth = BarWidth();
    const int left = (width() - barWidth * kBands) / 2;
    const int bottom = height() - 1;
    // The gradient spans the widget, not each bar, so a colour stands for a height and low bars
    // stay blue.
    QLinearGradient fill(0, bottom, 0, 0);
    fill.setColorAt(0, QColor(62, 139, 255));
    fill.setColorAt(0.6, QColor(139, 92, 246));
    fill.setColorAt(1, QColor(236, 72, 153));
    for (int band = 0; band < kBands; ++band) {
        const int x = left + band * barWidth;
        const int h = int(std::lround(m_bars[size_t(band)] * (height() - 2)));
        if (h > 0)
            painter.fillRect(QRect(x, bottom - h + 1, barWidth - kBarGap, h), fill);
        const int peak = int(std::lround(m_peaks[size_t(band)] * (height() - 2)));
        // The line lies one pixel above a bar of the same height, whose top row is bottom - h + 1.
        if (peak > 0)
            painter.fillRect(QRect(x, bottom - peak, barWidth - kBarGap, 1), QColor(255, 255, 255, 200));
    }
}
