#include "platform/base/Notice.h"

#include <QStringList>

#include <cstdio>
#include <mutex>

namespace {

struct Notices {
    std::mutex mutex;
    QStringList said;
    std::function<void(const QString&)> handler;
};

Notices& TheNotices()
{
    static Notices notices;
    return notices;
}

} // namespace

void NoticeOnce(const QString& text)
{
    Notices& notices = TheNotices();
    std::unique_lock lock(notices.mutex);
    if (notices.said.contains(text))
        return;
    notices.said.append(text);
    const auto handler = notices.handler;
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
