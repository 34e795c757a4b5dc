#include "capture/AudioInputLines.h"

#include "content/GraphWiring.h"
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
    return ListCaptureDevices(CLSID_AudioInputDeviceCategory);
}
