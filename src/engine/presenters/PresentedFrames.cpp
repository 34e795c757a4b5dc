/*
 * Hands each shown picture to one further allocator, telling it of the format first whenever that
 * differs from the one it last accepted.
 */
#include "engine/presenters/PresentedFrames.h"

namespace DSObjects {

void PresentedFrameTap::Set(ComPtr<IVMRSurfaceAllocator9> sink, uintptr_t id)
{
    const std::lock_guard lock(m_mutex);
    m_sink = std::move(sink);
    m_id = id;
    // Forgetting the format makes the next Pass announce it to the new sink, even if the pictures
    // have not changed.
    m_told.reset();
    ++m_generation;
}

bool PresentedFrameTap::IsSet() const
{
    const std::lock_guard lock(m_mutex);
    return m_sink != nullptr;
}

void PresentedFrameTap::Pass(const VideoFrame& frame)
{
    if (!frame.sample)
        return;
    ComPtr<IVMRSurfaceAllocator9> sink;
    uintptr_t id = 0;
    bool tell = false;
    uint64_t generation = 0;
    {
        const std::lock_guard lock(m_mutex);
        if (!m_sink)
            return;
        // This reference keeps the sink alive through the unlocked calls below, even if Set
        // replaces it meanwhile.
        sink = m_sink;
        id = m_id;
        tell = m_told != frame.format;
        generation = m_generation;
    }
    if (tell) {
        if (Failed(sink->InitializeDevice(id, frame.format)))
            return;
        const std::lock_guard lock(m_mutex);
        if (m_generation == generation)
            m_told = frame.format;
    }
    sink->PresentImage(id, frame);
}

} // namespace DSObjects
