#include "content/RangeDownloader.h"

#include "content/DataFiles.h"
#include "content/ProductContext.h"
#include "platform/base/File.h"
#include "platform/base/Thread.h"

#include "util/BlockingFetch.h"

#include <QNetworkReply>
#include <QUrl>

#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kMaxParts = 9;
constexpr int kPasses = 4;
/// Below this a file comes in one plain request, and above it the parts are at least this long.
constexpr uint32_t kPartBytes = 0x4000;
constexpr qint64 kReadBlock = 8192;
/// The receive buffer has this much beyond the body.
constexpr uint32_t kBufferSlack = 8192;
/// The largest body taken: the length is a 32-bit number, and the buffer holds it with its slack.
constexpr qint64 kLargestBody = INT32_MAX - kBufferSlack;
constexpr std::chrono::milliseconds kPartCheck{100};

const QByteArray kUserAgent = "Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 5.1; Trident/4.0;)";

bool Closing()
{
    return Product().Closing.load();
}

} // namespace

struct CRangeDownloader::State {
    QString path;
    QString url;
    QString referer;
    QUrl address;
    ProgressHandler progress;
    RequestHandler onRequest;
    int extra = 0;

    bool ranged = false;
    uint32_t length = 0;
    uint32_t plainReceived = 0;
    std::vector<uint8_t> buffer;
    int parts = 0;
    std::atomic<int> lastPercent = -1;
    std::mutex telling;
    bool complete = false;
    bool notWritten = false;

    struct Part {
        uint32_t start = 0;
        std::atomic<uint32_t> received = 0;
        std::thread thread;
        std::atomic<bool> running = false;
    };
    /// `parts` + 1 entries; the extra one starts at the length.
    std::array<Part, kMaxParts + 1> table;
    std::mutex partEnded;
    std::condition_variable partEndedSignal;

    uint32_t PartSize(int i) const { return table[i + 1].start - table[i].start; }
    bool PartComplete(int i) const { return table[i].received.load() == PartSize(i); }

    uint64_t Received() const
    {
        if (!ranged)
            return plainReceived;
        uint64_t sum = 0;
        for (int i = 0; i < parts; ++i)
            sum += table[i].received.load();
        return sum;
    }

    /// The parts count and tell under one lock, so that a part that counted less cannot tell after one that counted
    /// more: the percentages told go up, except when a plain request starts again from its first byte.
    void TellProgress()
    {
        if (length == 0 || Closing())
            return;
        const std::lock_guard lock(telling);
        const int percent = int(Received() * 100 / length);
        if (lastPercent.exchange(percent) != percent && progress)
            progress(uint8_t(percent));
    }

    QNetworkRequest Request(bool part) const;
    void PlainRequest();
    void RunPart(int i);
    void StartParts();
    void WaitForParts();
    void WriteFile();
    void JoinParts();
};

QNetworkRequest CRangeDownloader::State::Request(bool part) const
{
    QNetworkRequest request(address.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment));
    request.setRawHeader("Accept", "*/*");
    if (!referer.isEmpty())
        request.setRawHeader("Referer", referer.toUtf8());
    request.setRawHeader("Cache-Control", "no-cache");
    request.setRawHeader("Connection", part ? "keep-alive" : "close");
    request.setRawHeader("Pragma", "no-cache");
    request.setRawHeader("User-Agent", kUserAgent);
    // The ranges count bytes as they lie on the server.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    return request;
}

void CRangeDownloader::State::PlainRequest()
{
    plainReceived = 0;
    bool bodyWanted = false;
    StreamHandlers handlers;
    handlers.head = [&](int status, const QNetworkReply& reply) {
        const QVariant announced = reply.header(QNetworkRequest::ContentLengthHeader);
        if (status != 200 || !announced.isValid())
            return false;
        const qint64 bytes = announced.toLongLong();
        if (bytes <= 0 || bytes > kLargestBody || (length != 0 && bytes != length))
            return false;
        length = uint32_t(bytes);
        if (GetFileSize64(path) == length) {
            complete = true;
            return false;
        }
        try {
            if (buffer.empty())
                buffer.resize(size_t(length) + kBufferSlack);
        } catch (const std::bad_alloc&) {
            return false;
        }
        if (length > kPartBytes && reply.rawHeader("Accept-Ranges").trimmed().toLower() == "bytes") {
            ranged = true;
            parts = int(std::min<uint32_t>((length + kPartBytes - 1) / kPartBytes, kMaxParts));
            for (int i = 0; i < parts; ++i) {
                table[i].start = length / uint32_t(parts) * uint32_t(i);
                table[i].received = 0;
            }
            table[parts].start = length;
            return false;
        }
        bodyWanted = true;
        return true;
    };
    handlers.data = [&](QIODevice& body) {
        while (bodyWanted && body.bytesAvailable() > 0) {
            TellProgress();
            if (plainReceived >= length || Closing())
                return false;
            const qint64 got = body.read(reinterpret_cast<char*>(buffer.data()) + plainReceived,
                                         std::min<qint64>(kReadBlock, length - plainReceived));
            if (got <= 0)
                return false;
            plainReceived += uint32_t(got);
        }
        return true;
    };
    BlockingStream(Request(false), handlers, {}, Closing);
    if (bodyWanted && plainReceived == length) {
        TellProgress();
        WriteFile();
    }
}

void CRangeDownloader::State::RunPart(int i)
{
    Part& part = table[i];
    const uint32_t from = part.start + part.received.load();
    const uint32_t end = table[i + 1].start;
    if (!Closing() && from < end) {
        QNetworkRequest request = Request(true);
        request.setRawHeader("Range", QByteArray("bytes=%1-%2")
                                          .replace("%1", QByteArray::number(from))
                                          .replace("%2", QByteArray::number(end - 1)));
        if (onRequest)
            onRequest(request.rawHeader("Range"));
        bool accepted = false;
        uint32_t offset = from;
        StreamHandlers handlers;
        handlers.head = [&](int status, const QNetworkReply& reply) {
            const QVariant announced = reply.header(QNetworkRequest::ContentLengthHeader);
            // A reply of another length than the range asked for would put its bytes where they do not belong.
            accepted = status == 206 && announced.isValid() && announced.toLongLong() == qint64(end - from) &&
                       reply.rawHeader("Content-Range").startsWith("bytes " + QByteArray::number(from) + "-");
            return accepted;
        };
        handlers.data = [&](QIODevice& body) {
            while (accepted && body.bytesAvailable() > 0) {
                TellProgress();
                if (offset >= end || Closing())
                    return false;
                const qint64 got = body.read(reinterpret_cast<char*>(buffer.data()) + offset,
                                             std::min<qint64>(kReadBlock, end - offset));
                if (got <= 0)
                    return false;
                offset += uint32_t(got);
                part.received += uint32_t(got);
            }
            return true;
        };
        BlockingStream(request, handlers, {}, Closing);
    }
    {
        std::lock_guard lock(partEnded);
        part.running = false;
    }
    partEndedSignal.notify_all();
}

void CRangeDownloader::State::StartParts()
{
    for (int i = 0; i < parts; ++i) {
        if (table[i].thread.joinable() || PartComplete(i))
            continue;
        table[i].running = true;
        table[i].thread = std::thread([this, i] {
            SetThreadName("range part");
            RunPart(i);
        });
    }
}

void CRangeDownloader::State::WaitForParts()
{
    for (;;) {
        std::unique_lock lock(partEnded);
        bool running = false;
        for (int i = 0; i < parts; ++i)
            running = running || table[i].running;
        if (!running || Closing())
            break;
        partEndedSignal.wait_for(lock, kPartCheck);
    }
    // An ended part that is incomplete waits for the next pass, which asks for what it still lacks.
    for (int i = 0; i < parts; ++i)
        if (!table[i].running && table[i].thread.joinable())
            table[i].thread.join();
}

void CRangeDownloader::State::WriteFile()
{
    const ByteSpan body(buffer.data(), length);
    if (Failed(CreateDirectoryTree(path)) || Failed(ReplaceFile(path, body))) {
        notWritten = true;
        return;
    }
    complete = true;
    notWritten = false;
    if (!Closing() && progress)
        progress(RangeResult::kComplete);
}

void CRangeDownloader::State::JoinParts()
{
    for (int i = 0; i < parts; ++i)
        if (table[i].thread.joinable())
            table[i].thread.join();
}

CRangeDownloader::CRangeDownloader() = default;

CRangeDownloader::~CRangeDownloader()
{
    Free();
}

void CRangeDownloader::Init(const QString& path, const QString& url, ProgressHandler progress, int extra)
{
    m_state = std::make_unique<State>();
    m_state->path = path;
    m_state->url = url;
    m_state->progress = std::move(progress);
    m_state->extra = extra;
}

void CRangeDownloader::OnRequest(RequestHandler handler)
{
    if (m_state)
        m_state->onRequest = std::move(handler);
}

uint8_t CRangeDownloader::Run()
{
    if (!m_state)
        return RangeResult::kNothing;
    State& state = *m_state;
    state.address = QUrl(state.url, QUrl::StrictMode);
    if (state.address.isValid() && (state.address.scheme() == "http" || state.address.scheme() == "https") &&
        !state.address.host().isEmpty()) {
        state.referer = state.url.left(state.url.lastIndexOf('/') + 1);
        if (!state.referer.contains("://") || state.referer.endsWith("://"))
            state.referer.clear();
        for (int pass = 0; pass < kPasses && !Closing() && !state.complete; ++pass) {
            if (!state.ranged)
                state.PlainRequest();
            if (state.ranged && !Closing()) {
                state.StartParts();
                state.WaitForParts();
                if (state.Received() == state.length)
                    state.WriteFile();
            }
            if (state.complete || state.length == 0 || state.notWritten)
                break;
        }
    }
    state.JoinParts();
    state.buffer = {};
    if (state.complete)
        return RangeResult::kComplete;
    if (state.notWritten)
        return RangeResult::kNotWritten;
    const int last = state.lastPercent.load();
    return last < 0 ? RangeResult::kNothing : uint8_t(std::min(last, 99));
}

void CRangeDownloader::Free()
{
    m_state.reset();
}
