#pragma once

#include "platform/ui/LanguageTexts.h"

#include <QDialog>

#include <optional>

class Profile;
class QLineEdit;

/// Asks where to go: a time, or a frame number and the frame rate. Remembers which of the two was used last and the
/// last frame rate typed.
class CGoToDlg : public QDialog {
    Q_OBJECT

public:
    /// `positionMs` is where the media is now, negative for nowhere; `frameRate` 0 takes the last one typed.
    CGoToDlg(int64_t positionMs, double frameRate, QWidget* parent = nullptr);
    /// The same, with the values kept in `profile` instead of the settings' store.
    CGoToDlg(int64_t positionMs, double frameRate, Profile& profile, QWidget* parent = nullptr);

    /// The chosen position in milliseconds; where it was when the dialog was cancelled.
    int64_t PositionMs() const { return m_time; }
    QLineEdit& TimeEdit() const { return *m_timeEdit; }
    QLineEdit& FrameEdit() const { return *m_frameEdit; }

    /// At most four numbers, any non-digits between them: ms, s and ms, and so on. Empty when it cannot be read.
    static std::optional<int> ParseTime(const QString& text);
    struct FrameText {
        enum class Error { None, Text, FrameRate } error = Error::None;
        int64_t frame = 0;
        QString rateText; ///< What is stored as the last rate, set once the text is read.
        double rate = 0;
    };
    /// "frame, rate": the first number, then anything but digits and dots, then the rate.
    static FrameText ParseFrame(const QString& text);
    /// One millisecond into the frame; empty when it passes the time's range.
    static std::optional<int> FrameTime(int64_t frame, double rate);

    void OnGoTime();
    void OnGoFrame();

private:
    void Build(int64_t positionMs);

    LanguageTexts m_texts{*this};
    Profile& m_profile;
    int m_time = 0;
    float m_fps = 0;
    QLineEdit* m_timeEdit;
    QLineEdit* m_frameEdit;
};
