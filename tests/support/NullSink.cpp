#include "support/NullSink.h"

#include "support/Fixtures.h"

#include <cstring>
#include <stdexcept>

NullSink::NullSink()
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
