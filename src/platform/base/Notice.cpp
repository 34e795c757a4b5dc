/*
 * Passes texts to one handler, or to standard error without one, and remembers what it has said.
 * All threads share this state under one mutex, which is let go before the handler or the wording
 * function runs. A lack is put into words first and then treated as any text.
 */
#include "platform/base/Notice.h"

#include <QStringList>

#include <cstdio>
#include <mutex>

namespace {

struct Notices {
    std::mutex mutex;
    QStringList said;
    std::function<void(const QString&)> handler;
    std::function<QString(MachineLack)> words;
};

Notices& TheNotices()
{
    static Notices notices;
    return notices;
}

QString DefaultWords(MachineLack lack)
{
    switch (lack) {
    case MachineLack::OpenGl:
        return QStringLiteral("no OpenGL 3.3");
    case MachineLack::SoundDevice:
        return QStringLiteral("no sound device");
    }
    return {};
}

} // namespace

void NoticeOnce(const QString& text)
{
    Notices& notices = TheNotices();
    std::unique_lock lock(notices.mutex);
    if (notices.said.contains(text))
        return;
    // Noted before the handler runs, so a handler that gives the same notice again returns at
    // once.
    notices.said.append(text);
    const auto handler = notices.handler;
    // The handler may give notices or set a handler itself, which would deadlock under the lock.
    lock.unlock();

    if (handler)
        handler(text);
    else
        std::fprintf(stderr, "Melodra: %s\n", qUtf8Printable(text));
}

void SetNoticeHandler(std::function<void(const QString&)> handler)
{
    Notices& notices = TheNotices();
    std::lock_guard lock(notices.mutex);
    notices.handler = std::move(handler);
    // A new handler has been told nothing yet.
    notices.said.clear();
}

void NoticeOnce(MachineLack lack)
{
    Notices& notices = TheNotices();
    std::unique_lock lock(notices.mutex);
    const auto words = notices.words;
    lock.unlock();
    // Repeats are judged by the words, so two lacks worded alike are said once.
    NoticeOnce(words ? words(lack) : DefaultWords(lack));
}

void SetLackWords(std::function<QString(MachineLack)> words)
{
    Notices& notices = TheNotices();
    std::lock_guard lock(notices.mutex);
    notices.words = std::move(words);
}
