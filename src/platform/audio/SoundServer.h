#pragma once

// The sound server itself, beside the sound library: its defaults, and the monitor of its default output, which is
// what the computer plays. Nothing here waits for the server without a deadline, so a server that stops answering
// holds up no caller for long.

#include "platform/base/Bytes.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

class ServerRecordStream;

/// The longest that asking the sound server something, or opening its monitor, may take.
inline constexpr auto kSoundServerAnswerWait = std::chrono::seconds(2);

struct SoundServerDefaults {
    /// The names of the default output and input; empty where the server has none.
    std::string sink;
    std::string source;
    /// The name of the default output's monitor; empty without a default output.
    std::string sinkMonitor;
};

/// Empty without a server, or when it does not answer in time.
std::optional<SoundServerDefaults> AskSoundServerDefaults();

/// Whether the server's default input is the monitor of its default output, so that whatever takes the default input
/// hears the computer's own sound. False without a server.
bool DefaultSourceIsSystemMix();

/// Reads the monitor of the server's default output as 16-bit PCM, on the sound library's own thread, and follows the
/// default output when it changes: a stream on the new output's monitor takes over once it is ready, as the players'
/// sound moves to that output. What neither monitor delivered in between is not made up.
class SystemMixStream {
public:
    using PieceSink = std::function<void(ByteSpan)>;

    /// Calls `piece` with each piece of `pieceBytes`, and `ended` once when the server stops delivering; both on the
    /// sound library's thread. Open or not when it returns.
    SystemMixStream(uint32_t rate, uint16_t channels, size_t pieceBytes, PieceSink piece, std::function<void()> ended);
    SystemMixStream(const SystemMixStream&) = delete;
    ~SystemMixStream();

    bool IsOpen() const;
    /// The server let the whole wait pass without saying whether it takes the connection or the stream.
    bool Unanswered() const;
    /// The monitor that the stream reads now; empty before it is open. For whoever watches it follow the output.
    std::string Monitor() const;

private:
    std::unique_ptr<ServerRecordStream> m_connection;
};

/// An input of the sound server: a microphone or a line in, not the monitor of an output.
struct SoundSource {
    /// The server's name, which opens it.
    std::string name;
    /// What users call it.
    std::string description;
};

/// The server's inputs; empty without a server, or when it does not answer within `wait`.
std::optional<std::vector<SoundSource>> AskSoundSources(std::chrono::milliseconds wait);

/// Hears from the sound server whenever an input comes or goes, or its default changes, while it lives, and once as
/// soon as it listens; `changed` runs on the sound library's thread. Without a server, nothing is heard.
class SoundSourceWatch {
public:
    explicit SoundSourceWatch(std::function<void()> changed);
    SoundSourceWatch(const SoundSourceWatch&) = delete;
    ~SoundSourceWatch();

    /// False once the connection failed or ended, as without a server or after it went: a new watch may then hear
    /// one that has come since.
    bool Listening() const;

private:
    class Listener;
    std::unique_ptr<Listener> m_listener;
};

/// Reads one of the server's inputs as 16-bit PCM at the rate and with the channels asked for, which the server
/// converts to from what the input gives. What comes waits here until it is read; nothing here waits for the server
/// beyond the opening's bound.
class ServerSourceStream {
public:
    /// `roomFrames` of sound wait at most; a reader that lets more come loses the oldest.
    ServerSourceStream(const std::string& source, uint32_t rate, uint16_t channels, size_t pieceFrames,
                       size_t roomFrames);
    ServerSourceStream(const ServerSourceStream&) = delete;
    ~ServerSourceStream();

    bool IsOpen() const;
    /// Frames waiting to be read; empty once the server stopped delivering.
    std::optional<size_t> Available() const;
    /// Fills `into` with waiting frames, as many as fit. Whether sound was lost before them.
    bool Read(std::span<int16_t> into);

private:
    struct Waiting;
    std::shared_ptr<Waiting> m_waiting;
    std::unique_ptr<ServerRecordStream> m_stream;
};
