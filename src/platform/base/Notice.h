#pragma once

#include <QString>

#include <functional>

/// Tells the user that the machine lacks something (a sound device, OpenGL, a camera) and that the rest works on.
/// Each text is said once to each handler: once in a process that sets its handler at its start. Callable from any
/// thread.
void NoticeOnce(const QString& text);

/// Replaces the default, which writes to standard error, or the last handler. The handler runs on the thread that gave
/// the notice; one already under way on another thread may still reach the handler replaced.
void SetNoticeHandler(std::function<void(const QString&)> handler);

/// What the machine may lack, as the layer that finds it out says; the application gives the words.
enum class MachineLack {
    OpenGl,
    SoundDevice,
};

/// Says, once, the words that `SetLackWords` gives for `lack`.
void NoticeOnce(MachineLack lack);

/// Replaces the default words, a short English phrase meant for standard error. Called on the thread that gives the
/// notice.
void SetLackWords(std::function<QString(MachineLack)> words);
