#pragma once

// A presenter that has the pane still lets the preview, the virtual camera and recordings have the film: each picture
// that it shows is handed on, as it is shown, to one more allocator, the mixer's slot for the film.

#include "platform/stock/video/VideoInterfaces.h"

#include <mutex>

namespace DSObjects {

/// Answered by every presenter of the render device, for its owner.
struct IPresentedFrameTap : virtual IUnknown {
    static constexpr IID kIid = "B530B854-8AD0-4913-9B71-858347C587DD"_guid;

    /// Each picture shown from now on also goes to `sink` under `id`; null stops that. The sink is told of a picture
    /// format before the first picture in it. From any thread.
    virtual void SetFrameTap(ComPtr<IVMRSurfaceAllocator9> sink, uintptr_t id) = 0;
};

/// The presenters' half of that: where the pictures go, and the format that place was last told of.
class PresentedFrameTap {
public:
    void Set(ComPtr<IVMRSurfaceAllocator9> sink, uintptr_t id);
    bool IsSet() const;
    /// On the thread that shows the picture. A format that the sink refuses is tried again with the next picture.
    void Pass(const VideoFrame& frame);

private:
    mutable std::mutex m_mutex; ///< Never held while the sink is called.
    ComPtr<IVMRSurfaceAllocator9> m_sink;
    uintptr_t m_id = 0;
    std::optional<ffmpeg::PictureFormat> m_told;
    uint64_t m_generation = 0; ///< Counts the changes of sink, so that a late answer does not stand for a new sink.
};

} // namespace DSObjects
