#pragma once

#include <QDialog>

class QLineEdit;

/// Asks where to go: a time, or a frame when the frame rate is known.
class CGoToDlg : public QDialog {
    Q_OBJECT

public:
    /// `positionMs` is where the media is now; `frameRate` 0 when not known.
    CGoToDlg(int64_t positionMs, double frameRate, QWidget* parent = nullptr);

    /// The chosen position in milliseconds; negative when none could be read.
    int64_t PositionMs() const { return m_result; }

    /// "[[h:]m:]s[.fff]" in milliseconds; empty when the text is no time.
    static std::optional<int64_t> ParseTime(const QString& text);

private:
    void OnGoToTime();
    void OnGoToFrame();

    double m_frameRate;
    int64_t m_result = -1;
    QLineEdit* m_time;
    QLineEdit* m_frame;
};
