#pragma once

#include "support/Process.h"

#include <optional>
#include <vector>

/// A private sound server whose output this process plays into, and a listener on that output.
class NullSink {
public:
    static constexpr int kRate = 48000;
    static constexpr int kChannels = 2;

    NullSink();

    /// Everything heard so far, silence included, as interleaved frames.
    std::vector<int16_t> Heard() const;
    pid_t ServerId() const { return m_server->Id(); }
    /// Ends the sound server, as when it fails: every program that plays or records through it loses its devices.
    void StopServer() { m_server.reset(); }

private:
    std::optional<ChildProcess> m_server;
    std::optional<ChildProcess> m_listener;
};
