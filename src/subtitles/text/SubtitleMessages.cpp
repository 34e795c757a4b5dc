/*
 * Keeps one set of message handlers for the whole process. A mutex guards it, and callers receive
 * a copy, so handlers run after the lock is released.
 */
#include "subtitles/text/SubtitleMessages.h"

#include <mutex>

namespace {

void Log(const QString& text)
{
    qWarning("%s", qUtf8Printable(text.section(u'\n', 0, 0)));
}

bool LogWarning(const QString&, const QString& text)
{
    Log(text);
    return true;
}

std::mutex g_lock;
SubtitleMessages g_messages{Log, LogWarning};

} // namespace

void SetSubtitleMessages(SubtitleMessages messages)
{
    const std::lock_guard lock(g_lock);
    g_messages = std::move(messages);
}

SubtitleMessages CurrentSubtitleMessages()
{
    const std::lock_guard lock(g_lock);
    return g_messages;
}
