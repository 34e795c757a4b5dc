#include "support/NullSink.h"

#include "support/Fixtures.h"

#include <cstring>
#include <stdexcept>

namespace {

/// What the sound server's programs and clients read to find a server or its files. The default devices, which a test
/// may name for the program that it starts, are left as they are.
constexpr const char* kSoundServerVariables[] = {"XDG_RUNTIME_DIR",  "PULSE_RUNTIME_PATH", "PULSE_SERVER",
                                                 "PULSE_STATE_PATH", "PULSE_CONFIG_PATH",  "PULSE_CLIENTCONFIG",
                                                 "PULSE_COOKIE",     "PULSE_SYSTEM"};

} // namespace

SoundServerEnvironment::SoundServerEnvironment()
{
    for (const char* name : kSoundServerVariables) {
        m_before.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
        qunsetenv(name);
    }
    // A server of the user's is neither reached nor disturbed: its socket lies in the runtime folder. The private
    // server keeps its state and configuration under the home folder that it is given, the scratch folder.
    const QByteArray runtime = ScratchPath("runtime").toUtf8();
    qputenv("XDG_RUNTIME_DIR", runtime);
    qputenv("PULSE_RUNTIME_PATH", runtime + "/pulse");
    qputenv("PULSE_SERVER", "unix:" + runtime + "/pulse/native");
}

SoundServerEnvironment::~SoundServerEnvironment()
{
    for (const auto& [name, value] : m_before)
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
}

NullSink::NullSink()
{
    StartServer();
}

void NullSink::RestartServer()
{
    m_listener.reset();
    m_server.reset();
    StartServer();
}

void NullSink::StartServer()
{
    const QString rate = QString::number(kRate);
    const QString channels = QString::number(kChannels);
    m_server.emplace(QStringList{"env", "HOME=" + ScratchPath("runtime"), "pulseaudio", "-n", "--exit-idle-time=-1",
                                 "--use-pid-file=no", "--disable-shm", "-L",
                                 "module-null-sink sink_name=out norewinds=1 rate=" + rate + " channels=" + channels,
                                 "-L", "module-native-protocol-unix auth-anonymous=1"});
    if (!WaitUntil([] { return RunProcess({"pactl", "info"}).exitCode == 0; }))
        throw std::runtime_error("PulseAudio did not start");

    m_listener.emplace(QStringList{"parec", "-d", "out.monitor", "--format=s16le", "--rate=" + rate,
                                   "--channels=" + channels, "--latency-msec=10"});
    if (!WaitUntil([this] { return !m_listener->Output().isEmpty(); }))
        throw std::runtime_error("Nothing can be heard on the null sink");
}

std::vector<int16_t> NullSink::Heard() const
{
    const QByteArray bytes = m_listener->Output();
    std::vector<int16_t> samples(size_t(bytes.size()) / (sizeof(int16_t) * kChannels) * kChannels);
    std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(int16_t));
    return samples;
}
