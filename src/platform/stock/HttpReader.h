#pragma once

#include "platform/stock/ReaderFilter.h"

#include <QTemporaryFile>
#include <QUrl>

#include <map>
#include <thread>

struct AVIOContext;

/// Reads an http or https address. A thread downloads into a temporary file, and a read waits for its bytes. Where the
/// server takes ranges, the download jumps to what is being waited for; elsewhere it runs from the beginning.
///
/// A read that waits for the network longer than a moment is announced with EC_BUFFERING_DATA: 1 when the first such
/// read begins to wait, 0 when the last waiting read has its bytes (or fails).
///
/// Loading the address again asks the server anew. What has arrived is still read meanwhile, and afterwards too when
/// the server states the same length; a stream of another or no length starts afresh.
class CHttpReader final : public CReaderFilter, public IAMOpenProgress, public IAMNetworkStatus {
public:
    CHttpReader();
    ~CHttpReader() override;

    void* NonDelegatingQueryInterface(const IID& iid) override;
    OpenProgress QueryProgress() override;
    /// Ends the download for good. What has arrived can still be read.
    void AbortOperation() override;
    int BufferingProgress() override;

private:
    HRESULT Open(const QString& address) override;
    HRESULT Reopen() override;
    HRESULT Read(int64_t position, MutableByteSpan buffer) override;
    StreamLength Length() override;
    void SetFlushing(bool flushing) override;

    HRESULT Connect();
    void EndDownload();
    /// A jump ends a read of the connection, but not its opening.
    bool IsInterrupted() const { return m_aborted || (m_interrupted && !m_connecting); }
    void Download(AVIOContext& connection);
    std::optional<int64_t> WaitForNextPosition(int64_t current);
    HRESULT Fetch(AVIOContext& connection, int64_t position, MutableByteSpan buffer);

    // Under the mutex.
    int64_t FirstMissingFrom(int64_t position) const;
    void AddRange(int64_t from, int64_t to);

    QTemporaryFile m_cache;
    QUrl m_url;
    std::atomic<bool> m_interrupted = false; ///< Ends a wait for the network, for a jump or a new download.
    std::atomic<bool> m_aborted = false;     ///< For good.
    std::atomic<bool> m_connecting = false;
    std::mutex m_openMutex; ///< Held while a connection opens and its download starts; taken before `m_mutex`.
    std::thread m_thread;

    std::mutex m_mutex; ///< Guards the members below.
    std::condition_variable m_changed;
    std::map<int64_t, int64_t> m_ranges; ///< From start to end; they neither touch nor overlap.
    std::optional<int64_t> m_total;
    int64_t m_wanted = 0; ///< Where the latest read begins.
    int64_t m_wantedEnd = 0;
    int64_t m_fetching = 0; ///< Where the download is.
    bool m_takesRanges = false;
    bool m_flushing = false;
    bool m_restarting = false; ///< Ends the download, which a new one replaces.
    int m_waitingReads = 0;    ///< Reads that wait for the network.
    HRESULT m_failure = S_OK;
};
