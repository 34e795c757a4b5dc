#pragma once

// Internet radio of the ICY kind: MPEG audio layer III with the station's title, from an http address.

#include "filters/splitters/base/SplitterInterfaces.h"
#include "filters/splitters/shoutcast/IcyConnection.h"
#include "platform/graph/SourceFilter.h"

#include <condition_variable>
#include <deque>
#include <thread>

class CShoutcastSource;

/// Receives on a thread of its own into a queue of chunks, and delivers them after a pre-buffer of 3 s.
class CShoutcastStream final : public CSourceStream {
public:
    /// The constructor connects once to learn the format. E_FAIL when the station cannot be played.
    CShoutcastStream(CShoutcastSource& filter, const QString& url, HRESULT& result);
    ~CShoutcastStream() override;

    std::vector<CMediaType> EnumMediaTypes() override;
    HRESULT CheckMediaType(const CMediaType& type) override;
    void Inactive() override;

    /// 0 to 100, 100 when not buffering.
    int BufferingPercent();
    /// The title of the chunk delivered last.
    QString CurrentTitle();

private:
    struct Chunk {
        Bytes data;
        REFERENCE_TIME start = 0;
        REFERENCE_TIME stop = 0;
        QString title;
    };

    AllocatorProperties DecideBufferSize() override;
    HRESULT OnThreadCreate() override;
    void OnThreadDestroy() override;
    HRESULT FillBuffer(IMediaSample& sample) override;

    void Receive(std::stop_token stop);
    /// Under `m_queueMutex`.
    REFERENCE_TIME QueuedTime() const;
    /// Waits until the queue holds the pre-buffer, the connection has ended, or the stream stops. False for a stop.
    bool Prebuffer();
    void StopReceiving();

    IcyAddress m_address;
    uint32_t m_bitRate = 0;
    MpegAudioHeader m_format;

    std::mutex m_queueMutex;
    std::condition_variable m_queueChanged;
    std::deque<Chunk> m_queue;
    bool m_connectionEnded = false;
    bool m_buffering = false;
    QString m_currentTitle;

    std::atomic<bool> m_exit = false;
    std::shared_ptr<IcyConnection> m_connection; ///< Under `m_queueMutex`, while the receiver runs.
    std::jthread m_receiver;
};

class CShoutcastSource final : public CSource,
                               public IFileSourceFilter,
                               public IAMFilterMiscFlags,
                               public IAMOpenProgress,
                               public IAMMediaContent {
public:
    static constexpr CLSID kClsid = "68F540E9-766F-44D2-AB07-E26CC6D27A79"_guid;

    CShoutcastSource() : CSource(kClsid) {}
    ~CShoutcastSource() override;

    void* NonDelegatingQueryInterface(const IID& iid) override;
    uint32_t GetMiscFlags() const override { return AM_FILTER_MISC_FLAGS_IS_SOURCE; }

    /// VFW_E_ALREADY_CONNECTED for a second address; E_FAIL for a station that cannot be played.
    HRESULT Load(const QString& fileName, const CMediaType* type) override;
    QString GetCurFile() const override { return m_url; }

    OpenProgress QueryProgress() override;
    void AbortOperation() override {}

    std::optional<QString> AuthorName() override { return std::nullopt; }
    std::optional<QString> Title() override;
    std::optional<QString> Rating() override { return std::nullopt; }
    std::optional<QString> Description() override { return std::nullopt; }
    std::optional<QString> Copyright() override { return std::nullopt; }

private:
    std::unique_ptr<CShoutcastStream> m_stream;
    QString m_url;
};
