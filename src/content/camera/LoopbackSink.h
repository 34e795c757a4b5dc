#pragma once

#include "content/VCamConfig.h"
#include "content/frames/Frame.h"

#include <memory>

/// An open V4L2 device.
struct VideoDevice {
    virtual ~VideoDevice() = default;
    /// An `ioctl`; false when it fails.
    virtual bool Control(unsigned long request, void* argument) = 0;
    /// One whole frame, without waiting.
    virtual bool Write(ByteSpan frame) = 0;
};

using VideoDevices = std::vector<std::unique_ptr<VideoDevice>>;

/// The machine's video devices that have no hardware behind them, so that no real camera is woken.
VideoDevices OpenVideoDevices();

/// Feeds a v4l2loopback device, which is what programs other than ours take for a camera.
class LoopbackSink {
public:
    /// Takes the first loopback device that accepts the format, and before the others one labelled `preferredName`.
    /// Null when there is none.
    static std::unique_ptr<LoopbackSink> Open(VideoDevices devices, const VCamConfig& config,
                                              const QString& preferredName);

    LoopbackSink(std::unique_ptr<VideoDevice> device, QSize size, int pitch);

    /// For a frame of the configured size. A frame that the device does not take is dropped.
    void Write(ConstFrame frame);

private:
    const std::unique_ptr<VideoDevice> m_device;
    const QSize m_size;
    const int m_pitch;
    Bytes m_yuy2;
};
