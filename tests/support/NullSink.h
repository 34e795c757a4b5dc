#pragma once

#include "support/Process.h"

#include <QByteArray>

#include <optional>
#include <utility>
#include <vector>

/// While it lives, this process and every program that it starts find a sound server in this process's scratch folder
/// alone, whatever server or runtime folder the user's environment names; then the variables are as before.
/// Make it before that private server.
class SoundServerEnvironment {
public:
    SoundServerEnvironment();
    SoundServerEnvironment(const SoundServerEnvironment&) = delete;
    ~SoundServerEnvironment();

private:
    /// Each variable with its value before, empty where it was not set.
    std::vector<std::pair<const char*, std::optional<QByteArray>>> m_before;
};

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
    /// Ends the sound server and starts it again on the same socket, with a new listener: what was heard is dropped.
    void RestartServer();

private:
    void StartServer();

    SoundServerEnvironment m_environment;
    std::optional<ChildProcess> m_server;
    std::optional<ChildProcess> m_listener;
};
