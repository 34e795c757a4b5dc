#pragma once

#include "content/frames/Frame.h"
#include "platform/base/Bytes.h"

/// Where the producers of a recording put its picture and sound. The recorder implements it; it is used only under
/// its slot's lock, while the slot's state is recording.
class IRecordSink {
public:
    virtual ~IRecordSink() = default;

    /// A 32-bit bottom-up frame of the recording's size.
    virtual void WriteVideoFrame(ConstFrame frame) = 0;
    /// Interleaved PCM in the recording's format.
    virtual void WriteAudio(ByteSpan pcm) = 0;
    /// True once the recording has stopped on a failure, which it has reported.
    virtual bool HasFailed() const = 0;
};
