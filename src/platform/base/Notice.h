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
