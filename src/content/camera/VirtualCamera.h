#pragma once

#include "content/camera/LoopbackSink.h"
#include "content/camera/VCamSharedSection.h"

#include <mutex>

/// The main program's end of the virtual camera. Callable from any thread.
class VirtualCameraWriter {
public:
    /// `loopback` may be null.
    VirtualCameraWriter(const VCamConfig& config, std::unique_ptr<LoopbackSink> loopback);
    /// Readers keep the last frame, unless it was cleared.
    ~VirtualCameraWriter();

    /// A frame of another size is scaled. Nothing is done for a frame that nobody can see.
    void Write(ConstFrame frame);
    void Clear();

    bool HasLoopbackDevice() const { return m_loopback != nullptr; }

private:
    void MarkPresent();

    const QSize m_size;
    const std::unique_ptr<VCamSharedSection> m_section;
    const std::unique_ptr<LoopbackSink> m_loopback;
    std::mutex m_mutex; ///< Innermost; admits one frame at a time.
    Bytes m_scaled;
};

/// Sends a frame to the virtual camera while its output is on. A frame without pixels clears the camera's picture.
void WriteVirtualCameraFrame(ConstFrame frame);
