#pragma once

#include <QImage>
#include <QWidget>

#include <array>
#include <functional>
#include <vector>

#include "platform/base/Sync.h"

/// The spectrum display of the music box: 30 bars that follow the sound being played. The audio switcher writes band
/// levels into the meter's ring of records, each stamped with its time in the song; the meter shows the record that
/// belongs to the position of the song's player.
class AlphaSpectrumMeter : public QWidget {
    Q_OBJECT

public:
    static constexpr int kBands = 30;
    static constexpr size_t kRecordStride = 31; ///< 30 levels, then the time in milliseconds.
    /// Enough records, one a channel for each analysed block, to span the sound queued between the audio switcher
    /// and the speakers several times over: the records of the moment heard are still there when it is heard.
    static constexpr size_t kRecords = 375;
    static constexpr float kFullLevel = 32767.0f;
    /// The levels of one record and its time, as the stage overlay takes them.
    using Levels = std::array<float, kRecordStride>;

    explicit AlphaSpectrumMeter(QWidget* parent = nullptr);

    /// The position of the song in milliseconds, or none to stop following. `lock` is the owner's, held round the
    /// call. UI thread.
    void SetSource(std::function<int64_t()> positionMs, CCritSec* lock = nullptr);
    /// Zeroes the bars and the ring, and repaints.
    void Clear();
    /// Forgets the records, as after a seek or a new start; the bars fall from where they are.
    void Reset();
    void SetBackground(const QImage& background);

    /// The ring that the audio switcher writes into while the meter lives.
    std::span<float> Ring() { return m_ring; }
    /// The width of one bar for the meter's present width.
    int BarWidth() const;
    /// The record now shown and two thirds of the meter's height, the range of a full level.
    std::pair<Levels, int> GetWriteSlot() const;
    /// Told of every record the meter shows, with its range. UI thread.
    void SetLevelsSink(std::function<void(const Levels& levels, int range)> sink) { m_sink = std::move(sink); }
    /// The bars as shown, 0 to 1.
    const std::array<float, kBands>& Bars() const { return m_bars; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void Step();

    std::vector<float> m_ring;
    std::array<float, kBands> m_bars{};
    std::array<float, kBands> m_peaks{};
    Levels m_shown{};
    std::function<int64_t()> m_position;
    std::function<void(const Levels&, int)> m_sink;
    CCritSec* m_lock = nullptr;
    QImage m_background;
    int m_timer = 0;
};
