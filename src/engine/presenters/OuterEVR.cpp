/*
 * Wraps the stock enhanced renderer as an aggregated inner object and answers the graph in its
 * place where the presenter knows better. Queries for the bitmap mixer and for basic video end
 * here; others, save IUnknown, go to the inner renderer first. Size and aspect ratio come from the
 * presenter and fall back to the inner renderer while the presenter has none.
 */
#include "engine/presenters/OuterEVR.h"

#include "engine/presenters/EVRAllocatorPresenter.h"
#include "engine/presenters/RendererPinHooks.h"
#include "platform/graph/ClassIds.h"
#include "platform/stock/video/EnhancedVideoRenderer.h"

namespace DSObjects {

COuterEVR::COuterEVR(CEVRAllocatorPresenter& presenter)
    : m_presenter(presenter), m_inner(std::make_unique<CEnhancedVideoRenderer>(CLSID_EnhancedVideoRenderer, this))
{}

COuterEVR::~COuterEVR() = default;

void* COuterEVR::NonDelegatingQueryInterface(const IID& iid)
{
    // The display's bitmap goes to the presenter, which blends it over the picture in its own paints.
    if (void* found = FindInterface<IVMRMixerBitmap9>(this, iid))
        return found;
    // IUnknown must not reach the inner object: under aggregation its non-delegating answer would
    // be its own identity, not the outer one's.
    if (iid != IUnknown::kIid) {
        if (iid == IBasicVideo::kIid)
            return static_cast<IBasicVideo*>(this);
        if (void* found = m_inner->NonDelegatingQueryInterface(iid))
            return found;
        if (void* found = FindInterface<IVMRffdshow9>(this, iid))
            return found;
    }
    return CUnknown::NonDelegatingQueryInterface(iid);
}

Result<QSize> COuterEVR::GetVideoSize()
{
    QSize size;
    QSize aspect;
    m_presenter.GetNativeVideoSize(&size, &aspect);
    if (size.isEmpty())
        return m_inner->GetVideoSize();
    if (aspect.height() <= 0)
        return size;
    // The height stays and the width follows the ratio: 720x576 at 16:9 gives 576 * 16 / 9 = 1024,
    // so 1024x576. The product is taken in 64 bits so that it cannot overflow.
    return QSize(int(int64_t(size.height()) * aspect.width() / aspect.height()), size.height());
}

Result<QSize> COuterEVR::GetPreferredAspectRatio()
{
    QSize size;
    QSize aspect;
    m_presenter.GetNativeVideoSize(&size, &aspect);
    if (aspect.isEmpty())
        return m_inner->GetPreferredAspectRatio();
    return aspect;
}

Result<Bytes> COuterEVR::GetCurrentImage()
{
    Result<std::vector<uint8_t>> dib = m_presenter.GetDIB();
    if (!dib)
        return Failure{dib.Code()};
    return Bytes(dib->begin(), dib->end());
}

HRESULT COuterEVR::SetAlphaBitmap(const VMR9AlphaBitmap& bitmap)
{
    return SetPresenterMixerBitmap(m_presenter, bitmap);
}

HRESULT COuterEVR::support_ffdshow()
{
    AnnounceDecoder();
    return S_OK;
}

} // namespace DSObjects
