#pragma once

// What the presenters learn from the renderer's input pin: the start of the segment and of the last picture, which
// time the subtitles. Each presenter watches its own renderer's pin. Beside them the pause lock, which keeps pictures
// from entering the renderer while the pause command runs, once a decoder has announced itself to a renderer.

#include "platform/graph/BasePin.h"
#include "platform/graph/Seeking.h"

#include <memory>
#include <mutex>

namespace DSObjects {

/// Watches one renderer's input pin. The times are 100 ns, 0 until the pin has seen them.
class RendererPinObserver final : public IInputPinObserver {
public:
    REFERENCE_TIME SegmentStart() const { return m_segmentStart; }
    /// The media time of a stream time of the current segment.
    REFERENCE_TIME ToPosition(REFERENCE_TIME streamTime) const
    {
        return Segment{m_segmentStart, kMaxTime, m_rate}.ToPosition(streamTime);
    }
    REFERENCE_TIME LastSampleStart() const { return m_lastSampleStart; }

    void OnNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
    /// Records the sample's start; a sample without a time leaves it as it was.
    void OnReceive(IMediaSample& sample) override;

private:
    std::atomic<REFERENCE_TIME> m_segmentStart = 0;
    std::atomic<REFERENCE_TIME> m_lastSampleStart = 0;
    std::atomic<double> m_rate = 1.0;
};

/// Puts a new observer on the pin, in place of any before it. Null without a pin.
std::shared_ptr<RendererPinObserver> HookRendererInputPin(CBaseInputPin* pin);

/// A decoder told a renderer object that it is there. Process-wide, never cleared.
void AnnounceDecoder();
bool DecoderAnnounced();

/// Taken by the pause command, and when free by a picture entering a renderer, only once a decoder has announced
/// itself. A streaming thread never waits for it, and nobody holds it while a renderer waits.
std::mutex& PauseLock();

} // namespace DSObjects
