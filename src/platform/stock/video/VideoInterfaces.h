#pragma once

// How a video renderer is given a window, or a presenter that takes its pictures instead.

#include "platform/stock/video/VideoFrame.h"

#include <QRect>

class QWidget;

/// On a renderer in windowed mode; for the UI thread. The video window is a child of its owner, which gets its mouse
/// input. Without an owner there is no window.
struct IVideoWindow : virtual IUnknown {
    static constexpr IID kIid = "56A868B4-0AD4-11CE-B03A-0020AF0BA770"_guid;

    /// The new window fills the owner, and is visible.
    virtual void SetOwner(QWidget* owner) = 0;
    virtual void SetVisible(bool visible) = 0;
    /// In the owner.
    virtual void SetWindowPosition(const QRect& place) = 0;
    /// Where in the window the picture is stretched to; an empty rectangle stands for all of it.
    virtual void SetDestinationPosition(const QRect& place) = 0;
    /// How long a picture takes from the renderer to the screen, on average, as the window measures it; 0 until it has
    /// shown one. From any thread.
    virtual REFERENCE_TIME GetShowingDelay() const { return 0; }
    /// The delay that nearly every picture keeps within, not counting a wait for its time; 0 until it has shown one.
    /// From any thread.
    virtual REFERENCE_TIME GetShowingDelayBound() const { return GetShowingDelay(); }
    /// The picture that the renderer takes next is to reach the screen at the steady time `seenAt`, not before: the
    /// window holds it until just before then. A picture that comes without such a time is shown at once, but never
    /// before the one held ahead of it. For the thread that delivers the pictures, right before it delivers that one.
    virtual void ShowNextPictureAt(REFERENCE_TIME /*seenAt*/) {}
};

enum class VMR9Mode { Windowed, Renderless };

struct IVMRFilterConfig9 : virtual IUnknown {
    static constexpr IID kIid = "5A804648-4F66-4867-9C43-4F5C822CF1B8"_guid;

    /// VFW_E_WRONG_STATE once the renderer is connected.
    virtual HRESULT SetRenderingMode(VMR9Mode mode) = 0;
    virtual VMR9Mode GetRenderingMode() const = 0;
};

/// Each call names the renderer by the identifier that it was given, so that one object can serve several.
struct IVMRImagePresenter9 : virtual IUnknown {
    static constexpr IID kIid = "69188C61-12A3-40F0-8FFC-342E7B433FD7"_guid;

    /// The picture's time has come. On the streaming thread; the presenter may keep the latest frame, and one more
    /// while it is drawing.
    virtual HRESULT PresentImage(uintptr_t id, const VideoFrame& frame) = 0;
    /// How long a picture takes from `PresentImage` to the screen, on average. The renderer presents each picture that
    /// much before its time, so that it is seen when its sound is heard. From any thread.
    virtual REFERENCE_TIME GetPresentationDelay(uintptr_t) { return 0; }
};

struct IVMRSurfaceAllocator9 : IVMRImagePresenter9 {
    static constexpr IID kIid = "8D5148EA-3F5D-46CF-9DF1-D1B896EEDB1F"_guid;

    /// The renderer is being connected, or its format changes. A failure refuses the format.
    virtual HRESULT InitializeDevice(uintptr_t id, const ffmpeg::PictureFormat& format) = 0;
    /// The renderer has been disconnected.
    virtual HRESULT TerminateDevice(uintptr_t id) = 0;
};

/// On a renderer in renderless mode, which connects only while it has an allocator.
struct IVMRSurfaceAllocatorNotify9 : virtual IUnknown {
    static constexpr IID kIid = "DCA3F5DF-BB3A-4D03-BD81-84614BFBFA0C"_guid;

    /// The renderer keeps the allocator until it is given another, or null.
    virtual void AdviseSurfaceAllocator(uintptr_t id, IVMRSurfaceAllocator9* allocator) = 0;
};
