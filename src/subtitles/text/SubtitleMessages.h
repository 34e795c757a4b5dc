#pragma once

#include <QString>

#include <functional>

/// How faults in a subtitle file reach the user. Both run on the thread that opens the file, which may hold the
/// subtitle lock. Until the application sets its own, they write to standard error.
struct SubtitleMessages {
    /// An error box.
    std::function<void(const QString& text)> showError;
    /// A warning box with OK and Cancel. False silences further warnings about the same file.
    std::function<bool(const QString& caption, const QString& text)> showWarning;
};

void SetSubtitleMessages(SubtitleMessages messages);
SubtitleMessages CurrentSubtitleMessages();
