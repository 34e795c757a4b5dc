#include "capture/AudioInputLines.h"

#include "content/GraphWiring.h"
#include "platform/audio/PortAudioSession.h"
#include "platform/graph/ClassIds.h"
#include "platform/stock/capture/AudioCapture.h"

namespace {

ComPtr<IAudioInputLines> LinesOf(const QString& device)
{
    if (device.isEmpty())
        return {};
    const ComPtr<IBaseFilter> filter = FindDeviceFilter(CLSID_AudioInputDeviceCategory, device);
    return ComQuery<IAudioInputLines>(filter.Get());
}

/// The system's default sound input (with a sound server, the server's default source); empty without one.
QString DefaultInputDevice()
{
    return QString::fromStdString(PortAudioSession::Inputs().defaultInput);
}

} // namespace

QStringList ListAudioInputLines(const QString& device)
{
    const ComPtr<IAudioInputLines> lines = LinesOf(device);
    return lines ? lines->Lines() : QStringList();
}

bool SelectAudioInputLine(const QString& device, const QString& line)
{
    const ComPtr<IAudioInputLines> lines = LinesOf(device);
    return lines && Succeeded(lines->EnableLine(line));
}

QStringList ListAudioInputDevices()
{
    QStringList devices = ListCaptureDevices(CLSID_AudioInputDeviceCategory);
    // The system's own choice comes first. The raw devices of the sound cards, which come before it, are held by the
    // sound server and cannot be opened beside it.
    if (const qsizetype found = devices.indexOf(DefaultInputDevice()); found > 0)
        devices.move(found, 0);
    return devices;
}
