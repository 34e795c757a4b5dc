#pragma once

// Fetches one file over HTTP/1.1 into memory, in up to nine parallel byte ranges when the server offers them, and
// writes it to its path once the whole body is there.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

/// Results of `CRangeDownloader::Run` beside the percentages 0..99.
namespace RangeResult {
inline constexpr uint8_t kComplete = 100;
/// Nothing arrived: the address did not parse, the server refused, or no percentage was ever told.
inline constexpr uint8_t kNothing = 255;
/// The whole body arrived but the file could not be written.
inline constexpr uint8_t kNotWritten = 253;
} // namespace RangeResult

class CRangeDownloader {
public:
    /// Receives each new percentage 0..100, and 100 once more after the file was written. It runs on the downloader's
    /// threads, also several at once, and may only post; it is not called while the product closes.
    using ProgressHandler = std::function<void(uint8_t percent)>;

    /// Receives the Range header of each part request as it is sent; on the part's thread.
    using RequestHandler = std::function<void(const QByteArray& range)>;

    CRangeDownloader();
    CRangeDownloader(const CRangeDownloader&) = delete;
    ~CRangeDownloader();

    /// `extra` is kept for the caller and not used.
    void Init(const QString& path, const QString& url, ProgressHandler progress = {}, int extra = 0);
    /// Blocks the calling thread until the download ends. `RangeResult::kComplete` when the whole body arrived and the
    /// file was written, `RangeResult::kNotWritten`, else the last percentage told (0..99), or
    /// `RangeResult::kNothing`. A file already at the
    /// path with the server's size is kept as it is and counts as complete.
    uint8_t Run();
    /// After `Init`: for tracing the requests.
    void OnRequest(RequestHandler handler);
    void Free();

    struct State;

private:
    std::unique_ptr<State> m_state;
};
