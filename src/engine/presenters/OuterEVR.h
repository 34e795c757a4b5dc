#pragma once

#include "engine/presenters/OuterVMR9.h"

class CEnhancedVideoRenderer;

namespace DSObjects {

class CEVRAllocatorPresenter;

/// The renderer that a graph gets for the EVR presenter: the stock enhanced renderer, aggregated, with the picture's
/// sizes and the current image taken from the presenter, and the display's bitmap handed to it.
class COuterEVR final : public CUnknown, public IBasicVideo, public IVMRffdshow9, public IVMRMixerBitmap9 {
public:
    explicit COuterEVR(CEVRAllocatorPresenter& presenter);
    ~COuterEVR() override;

    void* NonDelegatingQueryInterface(const IID& iid) override;

    Result<QSize> GetVideoSize() override;
    Result<QSize> GetPreferredAspectRatio() override;
    Result<Bytes> GetCurrentImage() override;
    HRESULT support_ffdshow() override;
    /// The presenter keeps a copy of the bitmap's pixels, blended over every frame from its next paint, paused or not.
    HRESULT SetAlphaBitmap(const VMR9AlphaBitmap& bitmap) override;

    CEnhancedVideoRenderer& Inner() { return *m_inner; }

private:
    /// Borrowed: the presenter outlives the renderer, which lets go of it when it goes.
    CEVRAllocatorPresenter& m_presenter;
    std::unique_ptr<CEnhancedVideoRenderer> m_inner;
};

} // namespace DSObjects
