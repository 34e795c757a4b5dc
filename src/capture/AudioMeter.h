#pragma once

#include "capture/AudioGrabber.h"

#include <QTimer>
#include <QWidget>

#include <deque>
#include <memory>
#include <mutex>

/// The two-channel level meter of a capture pane: the first channel (left, or the microphone) above, the second
/// below, each a bar with a falling peak mark.
class AudioGrabberIPTransformFilterMeter final : public QWidget {
public:
    static constexpr int kTicksPerSecond = 25;
    static constexpr double kFullScale = 32768;
    /// How far a peak falls at each repaint.
    static constexpr double kPeakDecay = 327.68;

    explicit AudioGrabberIPTransformFilterMeter(QWidget* parent = nullptr);
    ~AudioGrabberIPTransformFilterMeter() override;

    /// The texts of the second and the first row; "Mic", "Mix", "L" and "R" in them are shown in the interface's
    /// language.
    void SetLabels(const QString& second, const QString& first);
    /// The text shown before a row, 0 for the first.
    const QString& Label(int row) const { return m_labels[row]; }
    /// What the grabber is to be given: callable from any thread, for as long as the grabber likes.
    LevelSink Sink() const;

    double Level(int channel) const { return m_level[channel]; }
    double Peak(int channel) const { return m_peak[channel]; }
    /// Takes the next posted word, as the timer does, and the reset. The timer runs from the first word posted until a
    /// reset that no word followed.
    void Tick();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Mailbox {
        std::mutex mutex;
        std::deque<uint32_t> words;
        bool reset = false;
        /// The meter while it lives; a post wakes it when its timer does not run.
        AudioGrabberIPTransformFilterMeter* meter = nullptr;
        /// The timer runs, or a post has woken the meter to start it.
        bool ticking = false;
    };

    QString m_labels[2];
    double m_level[2]{};
    double m_peak[2]{};
    std::shared_ptr<Mailbox> m_mailbox = std::make_shared<Mailbox>();
    QTimer m_timer{this};
};
