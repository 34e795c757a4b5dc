/*
 * Keeps one mutex-guarded table for the process that maps a cookie to a graph and its listed name.
 * Registering hands out the cookie that revoking later needs.
 */
#include "preview/RunningGraphs.h"

#include <map>
#include <mutex>
#include <unistd.h>

namespace {

struct Entry {
    QString name;
    ComPtr<IFilterGraph> graph;
};

struct Table {
    std::mutex mutex;
    std::map<uint32_t, Entry> entries;
    uint32_t lastCookie = 0;
};

/// Never destroyed: a graph that is still listed at exit must not be shut down among the static destructors.
Table& TheTable()
{
    static Table& table = *new Table;
    return table;
}

} // namespace

uint32_t RegisterGraphInRot(IFilterGraph& graph)
{
    Table& table = TheTable();
    std::lock_guard lock(table.mutex);
    const QString name = QString::asprintf("FilterGraph %08zX pid %08x", size_t(&graph), unsigned(getpid()));
    // Counting up before use makes the first cookie 1, so 0 can stand for no entry.
    table.entries[++table.lastCookie] = {name, &graph};
    return table.lastCookie;
}

HRESULT RevokeGraphFromRot(uint32_t cookie)
{
    if (cookie == 0)
        return S_FALSE;
    Table& table = TheTable();
    std::unique_lock lock(table.mutex);
    const auto entry = table.entries.extract(cookie);
    // The extracted entry dies at the return, after the unlock, so a graph whose last reference
    // goes here is not torn down under the mutex.
    lock.unlock();
    return entry ? S_OK : E_INVALIDARG;
}

QStringList RunningGraphNames()
{
    Table& table = TheTable();
    std::lock_guard lock(table.mutex);
    QStringList names;
    for (const auto& [cookie, entry] : table.entries)
        names << entry.name;
    return names;
}
