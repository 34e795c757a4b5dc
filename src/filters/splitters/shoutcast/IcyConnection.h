#pragma once

// A connection to an ICY station, from the request to the audio after the first frame header.

#include "filters/splitters/shoutcast/IcyProtocol.h"

#include <atomic>
#include <chrono>
#include <memory>

class IcyConnection {
public:
    IcyConnection() = default;
    IcyConnection(const IcyConnection&) = delete;
    ~IcyConnection();

    /// Connects, asks and reads the answer until the first frame of the announced bit rate. False when the station
    /// cannot be reached, answers anything but "ICY 200 OK" (asked again once without a User-Agent on a fresh
    /// connection if it reset the first), gives no bit rate, or sends no such frame within 5761 bytes.
    bool Open(const IcyAddress& address);
    /// From any thread: makes the running and every later call give up within a moment.
    void Cancel() { m_cancelled = true; }

    /// Bits a second, the sampling rate and channels of the first frame.
    uint32_t BitRate() const { return m_bitRate; }
    const MpegAudioHeader& Format() const { return m_format; }
    /// At most `most` bytes of audio, all of which came after the latest metadata block; empty when the connection
    /// has ended or was cancelled.
    Bytes Receive(size_t most);
    std::optional<QString> Title() const { return m_body ? m_body->Title() : std::nullopt; }
    std::optional<QString> Url() const { return m_body ? m_body->Url() : std::nullopt; }

private:
    enum class Answer { Accepted, Reset, Refused };

    Answer Ask(const IcyAddress& address, bool withUserAgent);
    bool Connect(const IcyAddress& address);
    void Close();
    /// Waits for the socket; false on a time-out or a cancel.
    bool WaitFor(short events, std::chrono::milliseconds timeout);
    /// Raw bytes: 0 at the end, negative on an error.
    ptrdiff_t ReceiveRaw(MutableByteSpan buffer);
    /// Fills the pending audio to at least `count` bytes; false when the connection ends first.
    bool Gather(size_t count);
    bool SynchroniseOnFrame();

    int m_fd = -1;
    std::atomic<bool> m_cancelled = false;
    uint32_t m_bitRate = 0;
    MpegAudioHeader m_format;
    std::unique_ptr<IcyBodyReader> m_body;
    Bytes m_pending; ///< Audio received and not yet handed out.
};
