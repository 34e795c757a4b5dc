#pragma once

// The player's page on a keyboard's small display: the title of what plays, a position bar, a volume bar, a
// play-state glyph, and the date and time, redrawn every 40 ms by a thread of its own.

#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class KeyboardLcd;

/// A line of text at its place on the page, cut at the place's edges.
struct LcdText {
    QRect place;
    QString text;
    QFont font;
};

/// A title that scrolls when it is wider than its place: it stands for `startDelayMs`, moves by `stepPixels` at
/// `stepsPerSecond`, stands at its end for `endDelayMs`, and starts again.
struct LcdScrollingText : LcdText {
    int startDelayMs = 0;
    int endDelayMs = 0;
    int stepPixels = 1;
    int stepsPerSecond = 24;
    /// When the title was set, in ticks (ms): the scrolling counts from here.
    int64_t since = 0;

    /// How far the text has moved left at the tick, in pixels.
    int Offset(int64_t tickMs, int textWidth) const;
};

/// A bar that fills from its start to the position's share of the range; an empty range leaves it empty.
struct LcdProgressBar {
    QRect place;
    int64_t low = 0;
    int64_t high = 0;
    int64_t pos = 0;
    bool vertical = false;

    /// The pixels filled along the bar's length, inside its frame.
    int Filled() const;
};

/// A strip of square frames as high as the place, shown one after the other, each for `frameMs`.
struct LcdAnimatedBitmap {
    QRect place;
    QImage strip;
    int frameMs = 1000;
    int64_t since = 0;
};

/// The page and its layout.
class CLCDMyManager {
public:
    CLCDMyManager();

    /// The page at the tick (ms), 160 x 43, black on white.
    QImage Draw(int64_t tickMs) const;

    LcdScrollingText title;
    LcdProgressBar position;
    LcdAnimatedBitmap playState;
    LcdText date;
    LcdText time;
    LcdProgressBar volume;
};

enum class LcdPlayState { Play = 0, Pause = 1, Stop = 2 };

/// The main window's page on the keyboard display. Without a keyboard daemon it is not connected: every setter
/// returns at once and no thread runs. Callable from the UI thread; the update thread draws.
class CLCDDisplay {
public:
    /// The clock gives seconds since the epoch; tests give their own.
    explicit CLCDDisplay(std::function<int64_t()> clock = {});
    /// Stops the update thread and joins it before the output closes.
    ~CLCDDisplay();
    CLCDDisplay(const CLCDDisplay&) = delete;
    CLCDDisplay& operator=(const CLCDDisplay&) = delete;

    bool IsConnected() const { return m_connected; }

    void SetMediaTitle(const QString& text);
    void SetMediaRange(int64_t start, int64_t stop);
    void SetMediaPos(int64_t pos);
    void SetVolumeRange(int64_t low, int64_t high);
    void SetVolume(int64_t value);
    /// The date line shows the text for the duration, at least a second.
    void SetStatusMessage(const QString& text, int durationMs);
    void SetPlayState(LcdPlayState state);

    /// What the date line holds now.
    QString DateLine() const;
    /// Brings the date and time lines up to the clock, as each pass of the update thread does.
    void UpdateClockLines();

private:
    void UpdateThread();
    void UpdateClockLinesLocked();
    int64_t Tick() const;

    std::function<int64_t()> m_clock;
    std::unique_ptr<KeyboardLcd> m_output;
    CLCDMyManager m_manager;
    QImage m_playGlyphs;
    QImage m_pauseGlyphs;
    QImage m_stopGlyphs;
    bool m_connected = false;

    // Guards the page, the times below and the request to the daemon.
    mutable std::mutex m_lock;
    int64_t m_statusUntil = 0;
    int64_t m_lastSecond = -1;
    std::optional<bool> m_wantInFront;

    std::atomic<bool> m_running{false};
    std::condition_variable m_wake;
    std::thread m_thread;
};
