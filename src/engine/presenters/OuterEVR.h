#pragma once

#include "engine/presenters/OuterVMR9.h"

class CEnhancedVideoRenderer;

namespace DSObjects {

class CEVRAllocatorPresenter;

/// The renderer that a graph gets for the EVR presenter: the stock enhanced renderer, aggregated, with the picture's
/// sizes and the current image taken from the presenter.
class COuterEVR final : public CUnknown, public IBasicVideo, public IVMRffdshow9 {
public:
    explicit COuterEVR(CEVRAllocatorPresenter& presenter);
    ~COuterEVR() override;

    void* NonDelegatingQueryInterface(const IID& iid) override;

    Result<QSize> GetVideoSize() override;
    Result<QSize> GetPreferredAspectRatio() override;
    Result<Bytes> GetCurrentImage() override;
    HRESULT support_ffdshow() override;

    CEnhancedVideoRenderer& Inner() { return *m_inner; }

private:
    /// Borrowed: the presenter outlives the renderer, which lets go of it when it goes.
    CEVRAllocatorPresenter& m_presenter;
    std::unique_ptr<CEnhancedVideoRenderer> m_inner;
};

} // namespace DSObjects
