/*
 * Downloads an http or https address into a temporary file on a thread of its own and serves reads
 * from that file. Read states what it wants and waits on m_changed; the download loop picks its
 * next position from that, fetches a chunk, records it in m_ranges and wakes the readers. Connect
 * starts the thread and EndDownload joins it, both under m_openMutex, while m_mutex guards the
 * state that readers and download share. Interrupting the connection is how a jump, a reload or an
 * abort gets the thread out of a network wait.
 */
#include "platform/stock/HttpReader.h"

#include "platform/base/File.h"
#include "platform/base/Thread.h"
#include "platform/graph/ClassIds.h"
#include "platform/stock/ffmpeg/Ffmpeg.h"

#include <unistd.h>

namespace {

constexpr size_t kChunkSize = 64 * 1024;
/// A read that waits longer than this is buffering, which the player shows.
constexpr std::chrono::milliseconds kBufferingAfter{250};
/// Bytes this near come sooner by reading on than by a new request.
constexpr int64_t kShortestJump = 256 * 1024;
/// Keeps an endless or huge stream that nobody plays from filling the disk.
constexpr int64_t kLongestReadAhead = int64_t(256) << 20;

constexpr std::pair<const char*, const char*> kConnectionOptions[] = {
    {"protocol_whitelist", "http,https,httpproxy,tcp,tls"},
    {"tls_verify", "1"},
    {"user_agent", "Melodra"},
    {"icy", "0"},
    {"rw_timeout", "30000000"}, // microseconds
    {"reconnect", "1"},
    {"reconnect_delay_max", "4"}, // seconds
};

HRESULT ResultOfNetworkError(int error)
{
    switch (error) {
    case AVERROR_EXIT:
        return E_ABORT;
    case AVERROR_HTTP_NOT_FOUND:
        return VFW_E_NOT_FOUND;
    case AVERROR_HTTP_UNAUTHORIZED:
    case AVERROR_HTTP_FORBIDDEN:
        return E_ACCESSDENIED;
    case AVERROR(ETIMEDOUT):
        return VFW_E_TIMEOUT;
    default:
        return STG_E_READFAULT;
    }
}

// From 1,000,000 on, position 1,200,000 is coming soon, being 200,000 bytes ahead, but 1,300,000
// is not. Neither is anything before the current position, since a connection reads only forwards.
bool IsComingSoon(int64_t position, int64_t current)
{
    return position >= current && position - current < kShortestJump;
}

/// The connection keeps `interrupt` for its reads.
Result<AVIOContext*> Connect(const QUrl& url, const AVIOInterruptCB& interrupt)
{
    ffmpeg::SilenceLog();
    AVDictionary* options = nullptr;
    for (const auto& [name, value] : kConnectionOptions)
        av_dict_set(&options, name, value, 0);
    AVIOContext* connection = nullptr;
    const int error =
        avio_open2(&connection, url.toEncoded().constData(), AVIO_FLAG_READ | AVIO_FLAG_DIRECT, &interrupt, &options);
    // The library leaves the options it did not use in the dictionary, so it is freed whether or
    // not the opening succeeded.
    av_dict_free(&options);
    // After an interruption the result is E_ABORT, whatever error the library made of it.
    if (error < 0)
        return Failure{interrupt.callback(interrupt.opaque) ? E_ABORT : ResultOfNetworkError(error)};
    return connection;
}

} // namespace

CHttpReader::CHttpReader() : CReaderFilter(CLSID_URLReader) {}

CHttpReader::~CHttpReader()
{
    // Comes first, since it ends a connection that is still opening, which holds the mutex below,
    // and the network wait of the thread to be joined.
    AbortOperation();
    const std::lock_guard opening(m_openMutex);
    if (m_thread.joinable())
        m_thread.join();
}

void* CHttpReader::NonDelegatingQueryInterface(const IID& iid)
{
    if (void* found = FindInterface<IAMOpenProgress, IAMNetworkStatus>(this, iid))
        return found;
    return CReaderFilter::NonDelegatingQueryInterface(iid);
}

OpenProgress CHttpReader::QueryProgress()
{
    std::lock_guard lock(m_mutex);
    OpenProgress progress{m_total.value_or(0)};
    for (const auto& [from, to] : m_ranges)
        progress.current += to - from;
    return progress;
}

int CHttpReader::BufferingProgress()
{
    std::lock_guard lock(m_mutex);
    if (m_waitingReads == 0 || m_wantedEnd <= m_wanted)
        return 0;
    // If bytes 1000 to 3000 are wanted and have arrived up to 1500, this gives 25.
    return int((FirstMissingFrom(m_wanted) - m_wanted) * 100 / (m_wantedEnd - m_wanted));
}

void CHttpReader::AbortOperation()
{
    std::lock_guard lock(m_mutex);
    m_aborted = true;
    m_interrupted = true;
    // The failure releases waiting reads and ends the download loop.
    m_failure = E_ABORT;
    m_changed.notify_all();
}

HRESULT CHttpReader::Open(const QString& address)
{
    m_url = QUrl(address);
    if (m_url.scheme() != "http" && m_url.scheme() != "https")
        return VFW_E_CANNOT_LOAD_SOURCE_FILTER;
    if (!m_cache.open())
        return STG_E_WRITEFAULT;
    const std::lock_guard opening(m_openMutex);
    return Connect();
}

HRESULT CHttpReader::Reopen()
{
    const std::lock_guard opening(m_openMutex);
    // The old thread must be joined before Connect assigns a new one: assigning to a joinable
    // std::thread terminates the program.
    EndDownload();
    // What has arrived goes on playing while the server answers, however long it takes.
    const HRESULT result = Connect();
    std::lock_guard lock(m_mutex);
    // No download runs now, so without a failure a read of missing bytes would wait for ever.
    if (Failed(result))
        m_failure = result;
    m_changed.notify_all();
    return result;
}

/// Under `m_openMutex`.
HRESULT CHttpReader::Connect()
{
    const AVIOInterruptCB interrupt{
        [](void* reader) { return int(static_cast<CHttpReader*>(reader)->IsInterrupted()); }, this};
    // After EndDownload the interruption is still set. This flag keeps it from ending the new
    // opening, which an abort still can.
    m_connecting = true;
    const Result<AVIOContext*> connection = ::Connect(m_url, interrupt);
    m_connecting = false;
    if (!connection)
        return connection.Code();

    std::lock_guard lock(m_mutex);
    // An abort may have come after the opening succeeded. No thread will take the connection over,
    // so it is closed here.
    if (m_aborted) {
        avio_close(*connection);
        return E_ABORT;
    }
    // The same length is the same file, whose bytes stay; a stream without one starts afresh.
    const int64_t size = avio_size(*connection);
    if (!m_total || size != *m_total) {
        m_ranges.clear();
        m_total.reset();
    }
    // Ranges are taken only where a length is known, and Length relies on this when it reads the
    // total.
    m_takesRanges = false;
    if (size > 0) {
        m_total = size;
        m_takesRanges = (*connection)->seekable != 0;
    }
    m_fetching = 0;
    m_failure = S_OK;
    m_interrupted = false;
    // From here the thread owns the connection and closes it when the loop ends.
    m_thread = std::thread([this, connection = *connection] {
        Download(*connection);
        avio_close(connection);
    });
    m_changed.notify_all();
    return S_OK;
}

/// Under `m_openMutex`.
void CHttpReader::EndDownload()
{
    {
        // Set under the mutex, so that the download loop cannot miss the change between its check
        // and its wait.
        std::lock_guard lock(m_mutex);
        m_restarting = true;
        m_interrupted = true;
        m_changed.notify_all();
    }
    if (m_thread.joinable())
        m_thread.join();
    std::lock_guard lock(m_mutex);
    m_restarting = false;
}

StreamLength CHttpReader::Length()
{
    std::lock_guard lock(m_mutex);
    // With ranges any byte can be asked for, so all count as available; without them only the
    // unbroken run from the start does.
    return {m_total.value_or(0), m_takesRanges ? *m_total : FirstMissingFrom(0)};
}

void CHttpReader::SetFlushing(bool flushing)
{
    std::lock_guard lock(m_mutex);
    m_flushing = flushing;
    m_changed.notify_all();
}

HRESULT CHttpReader::Read(int64_t position, MutableByteSpan buffer)
{
    // Worked out anew each time, because the total may become known during the wait. With a total
    // of 1000, a read of 200 bytes at 900 ends at 1000; one that begins beyond the total ends
    // where it begins, and returns S_FALSE with no bytes.
    const auto end = [&] {
        return std::max(position, std::min(position + std::ssize(buffer), m_total.value_or(kMaxTime)));
    };
    const auto hasArrived = [&] { return FirstMissingFrom(position) >= end(); };

    std::unique_lock lock(m_mutex);
    m_wanted = position;
    m_wantedEnd = end();
    // The missing bytes lie behind the download or too far ahead, so its present network read is
    // cut short and the loop chooses again from m_wanted.
    if (m_takesRanges && !hasArrived() && !IsComingSoon(FirstMissingFrom(position), m_fetching))
        m_interrupted = true;
    m_changed.notify_all();
    const auto canGoOn = [&] { return hasArrived() || m_flushing || Failed(m_failure); };
    if (!m_changed.wait_for(lock, kBufferingAfter, canGoOn)) {
        // Buffering lasts from the first waiting read to the last one that is served.
        if (m_waitingReads++ == 0) {
            // Sent without the lock, as whoever handles the event may ask for BufferingProgress,
            // which takes it.
            lock.unlock();
            NotifyEvent(EC_BUFFERING_DATA, 1);
            lock.lock();
        }
        m_changed.wait(lock, canGoOn);
        if (--m_waitingReads == 0) {
            lock.unlock();
            NotifyEvent(EC_BUFFERING_DATA, 0);
            lock.lock();
        }
    }
    // Bytes that are there are served even after a failure or during a flush.
    if (!hasArrived())
        return m_flushing ? VFW_E_WRONG_STATE : m_failure;
    const int64_t count = end() - position;
    // The disk read goes without the lock. Fetch writes bytes to the file before it records their
    // range, and pread carries its own offset.
    lock.unlock();

    if (pread(m_cache.handle(), buffer.data(), size_t(count), position) != count)
        return STG_E_READFAULT;
    return count == std::ssize(buffer) ? S_OK : S_FALSE;
}

int64_t CHttpReader::FirstMissingFrom(int64_t position) const
{
    // Only the last range that starts at or before the position can hold it. With ranges 0 to 100
    // and 300 to 400, position 50 gives 100 and position 150 gives itself.
    const auto after = m_ranges.upper_bound(position);
    return after == m_ranges.begin() ? position : std::max(position, std::prev(after)->second);
}

void CHttpReader::AddRange(int64_t from, int64_t to)
{
    // Merges the new range with those it touches. With 0 to 100 and 300 to 400 present, adding 100
    // to 300 moves the start back to 0 and the end on to 400; both old ranges are erased and 0 to
    // 400 remains.
    auto first = m_ranges.upper_bound(from);
    if (first != m_ranges.begin() && std::prev(first)->second >= from)
        from = (--first)->first;
    to = FirstMissingFrom(to);
    m_ranges.erase(first, m_ranges.upper_bound(to));
    m_ranges[from] = to;
}

void CHttpReader::Download(AVIOContext& connection)
{
    SetThreadName("http download");
    Bytes buffer(kChunkSize);
    while (const std::optional<int64_t> position = WaitForNextPosition(avio_tell(&connection))) {
        const HRESULT result = Fetch(connection, *position, buffer);
        std::lock_guard lock(m_mutex);
        // A read cut short for a jump or a reload is no failure, and the loop goes on to the next
        // position.
        if (Failed(result) && !IsInterrupted())
            m_failure = result;
        m_changed.notify_all();
    }
}

/// Empty when the download is over.
std::optional<int64_t> CHttpReader::WaitForNextPosition(int64_t current)
{
    std::unique_lock lock(m_mutex);
    const auto isComplete = [this] { return m_total && FirstMissingFrom(0) >= *m_total; };
    for (; Succeeded(m_failure) && !m_restarting && !isComplete(); m_changed.wait(lock)) {
        // With ranges the download skips what it already has after the wanted position; without
        // them it can only go on from where it is.
        const int64_t missing = m_takesRanges ? FirstMissingFrom(m_wanted) : current;
        // Otherwise the loop waits until a read moves the wanted range. This happens also when
        // everything from there to the end has arrived but an earlier gap remains.
        if (missing < m_total.value_or(kMaxTime) && missing - m_wantedEnd < kLongestReadAhead) {
            // Cleared under the lock that Read sets it under, so the request behind it is already
            // part of the position chosen here.
            m_interrupted = false;
            // A short gap is read through, even if some of its bytes are fetched twice.
            m_fetching = IsComingSoon(missing, current) ? current : missing;
            return m_fetching;
        }
    }
    return std::nullopt;
}

HRESULT CHttpReader::Fetch(AVIOContext& connection, int64_t position, MutableByteSpan buffer)
{
    // An interrupted read leaves these marks on the connection, and they would end the following
    // reads too.
    connection.error = 0;
    connection.eof_reached = 0;
    if (position != avio_tell(&connection) && avio_seek(&connection, position, SEEK_SET) != position)
        return STG_E_READFAULT;
    // Returns what has come in without filling the buffer, so waiting reads get their bytes
    // sooner.
    const int count = avio_read_partial(&connection, buffer.data(), int(buffer.size()));
    if (count > 0 && pwrite(m_cache.handle(), buffer.data(), size_t(count), position) != count)
        return ResultOfErrno(errno, STG_E_WRITEFAULT);

    // A server that states no length ends the file by hanging up, which the library reports as an error.
    const bool hasEnded = count == AVERROR_EOF || count == AVERROR(EIO);
    std::lock_guard lock(m_mutex);
    if (count > 0)
        AddRange(position, position + count);
    else if (hasEnded && !m_total)
        m_total = position;
    else
        return ResultOfNetworkError(count);
    return S_OK;
}
