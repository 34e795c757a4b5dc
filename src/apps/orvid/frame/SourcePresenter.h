#pragma once

#include "platform/graph/Dvd.h"
#include "platform/stock/video/VideoInterfaces.h"
#include "subtitles/subpic/SubPicAllocatorPresenter.h"

struct IMediaSeeking;

/// Stands between a renderless renderer and the presenter that takes its pictures (the mixer's), and draws the current
/// subtitle into each picture before passing it on. So the subtitles go wherever the source's picture goes.
class CSourcePresenter final : public ISubPicAllocatorPresenterImpl, public IVMRSurfaceAllocator9 {
public:
    /// `next` gets every call under the identifier `nextId`.
    CSourcePresenter(ComPtr<IVMRSurfaceAllocator9> next, uintptr_t nextId);
    ~CSourcePresenter() override;

    void* NonDelegatingQueryInterface(const IID& iid) override;

    Result<ComPtr<IUnknown>> CreateRenderer() override { return Failure{E_NOTIMPL}; }
    bool Paint(bool) override { return false; }

    HRESULT InitializeDevice(uintptr_t id, const ffmpeg::PictureFormat& format) override;
    HRESULT TerminateDevice(uintptr_t id) override;
    HRESULT PresentImage(uintptr_t id, const VideoFrame& frame) override;
    REFERENCE_TIME GetPresentationDelay(uintptr_t) override { return m_next->GetPresentationDelay(m_nextId); }

    /// Where the subtitles take their time from: the graph's position, read on the streaming thread. Borrowed; the
    /// owner clears it before the graph goes, which lets go of the disc's domains too.
    void SetClock(IMediaSeeking* seeking);
    /// A disc draws its menus with sub-pictures of its own: the subtitles go over the pictures of its titles alone,
    /// each picture judged by its own time, however late the window hears of the change.
    void SetDiscDomains(ComPtr<IDvdDomainTimeline> domains);

private:
    void DrawSubtitle(const VideoFrame& frame);
    /// False for a picture of a disc's menu.
    bool TakesSubtitle(const VideoFrame& frame, REFERENCE_TIME now);

    const ComPtr<IVMRSurfaceAllocator9> m_next;
    const uintptr_t m_nextId;
    std::mutex m_clockMutex;
    IMediaSeeking* m_clock = nullptr;
    ComPtr<IDvdDomainTimeline> m_domains;
    QSize m_allocatorSize;
    std::vector<uint32_t> m_scratch;
};

/// Blends premultiplied 32-bit pixels, whose alpha byte holds transparency, onto a picture at `at`. The picture may be
/// planar or semi-planar 4:2:0, YUY2 or 32-bit RGB; other layouts are left alone. Full-range RGB goes to limited-range
/// BT.601.
void BlendSubPixels(const ffmpeg::PictureView& picture, QPoint at, QSize size, const uint32_t* pixels);
