#pragma once

// The player's controls in plain widgets: a seek bar, the buttons and volume of the tool bar, and the status label.
// Every button sends its command through the window's router and follows its state.

#include <QWidget>

class CMainFrame;
class QLabel;
class QSlider;

class PlayerBar : public QWidget {
    Q_OBJECT

public:
    explicit PlayerBar(CMainFrame& frame, QWidget* parent = nullptr);

    /// The seek bar's range is in 100 ms steps.
    static constexpr int64_t kSeekStep = 1'000'000;

private:
    void ShowSeekBar();
    void ShowToolBar();
    void ShowStatus();

    CMainFrame& m_frame;
    QSlider* m_seek = nullptr;
    QSlider* m_volume = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_time = nullptr;
    QLabel* m_modes = nullptr;
};
