/*
 * One mutex guards the two counts, the format and the latest frame, so the thread that presents
 * can write them while a test's thread reads.
 */
#pragma once

// Stands for the mixer's slot for the film while a presenter has the pane: keeps what the presenter hands on.

#include "platform/stock/video/VideoInterfaces.h"

#include <mutex>

class FrameTapSink final : public CUnknown, public IVMRSurfaceAllocator9 {
public:
    void* NonDelegatingQueryInterface(const IID& iid) override
    {
        if (void* found = FindInterface<IVMRSurfaceAllocator9, IVMRImagePresenter9>(this, iid))
            return found;
        return CUnknown::NonDelegatingQueryInterface(iid);
    }

    // The id is ignored, so films sharing a sink would be counted together. Each call counts, even
    // with an unchanged format: two calls alike give 2.
    HRESULT InitializeDevice(uintptr_t, const ffmpeg::PictureFormat& format) override
    {
        const std::lock_guard lock(m_mutex);
        m_format = format;
        ++m_formats;
        return S_OK;
    }
    HRESULT TerminateDevice(uintptr_t) override { return S_OK; }
    HRESULT PresentImage(uintptr_t, const VideoFrame& frame) override
    {
        const std::lock_guard lock(m_mutex);
        // Replaces the frame before it; earlier pictures survive only in the count.
        m_last = frame;
        ++m_pictures;
        return S_OK;
    }

    // Each getter locks on its own, so values read while pictures still arrive may belong to
    // different moments; stop the graph before comparing them.
    int Pictures() const
    {
        const std::lock_guard lock(m_mutex);
        return m_pictures;
    }
    int Formats() const
    {
        const std::lock_guard lock(m_mutex);
        return m_formats;
    }
    ffmpeg::PictureFormat Format() const
    {
        const std::lock_guard lock(m_mutex);
        return m_format;
    }
    VideoFrame Last() const
    {
        const std::lock_guard lock(m_mutex);
        return m_last;
    }

private:
    mutable std::mutex m_mutex;
    ffmpeg::PictureFormat m_format;
    int m_formats = 0;
    int m_pictures = 0;
    VideoFrame m_last;
};
