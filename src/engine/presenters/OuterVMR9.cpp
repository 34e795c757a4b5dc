#include "engine/presenters/OuterVMR9.h"

#include "engine/presenters/RendererPinHooks.h"
#include "engine/presenters/VMR9AllocatorPresenter.h"
#include "platform/graph/ClassIds.h"
#include "platform/stock/video/VideoRenderer.h"

namespace DSObjects {

COuterVMR9::COuterVMR9(CVMR9AllocatorPresenter& presenter)
    : m_presenter(&presenter), m_inner(std::make_unique<CVideoRenderer>(CLSID_VideoMixingRenderer9, this))
{}

COuterVMR9::~COuterVMR9() = default;

void* COuterVMR9::NonDelegatingQueryInterface(const IID& iid)
{
    if (iid != IUnknown::kIid) {
        // The picture's sizes are the presenter's, whatever the renderer would say.
        if (iid == IBasicVideo::kIid || iid == IBasicVideo2::kIid)
            return static_cast<IBasicVideo2*>(this);
        if (void* found = m_inner->NonDelegatingQueryInterface(iid))
            return found;
        if (void* found = FindInterface<IVMRffdshow9>(this, iid))
            return found;
    }
    return CUnknown::NonDelegatingQueryInterface(iid);
}

Result<QSize> COuterVMR9::GetVideoSize()
{
    QSize size;
    QSize aspect;
    m_presenter->GetNativeVideoSize(&size, &aspect);
    if (size.isEmpty())
        return Failure{VFW_E_NOT_CONNECTED};
    // Before the first allocation there is no aspect ratio to divide by.
    if (aspect.height() <= 0)
        return size;
    return QSize(int(int64_t(size.height()) * aspect.width() / aspect.height()), size.height());
}

Result<QSize> COuterVMR9::GetPreferredAspectRatio()
{
    QSize size;
    QSize aspect;
    m_presenter->GetNativeVideoSize(&size, &aspect);
    if (size.isEmpty())
        return Failure{VFW_E_NOT_CONNECTED};
    return aspect;
}

Result<Bytes> COuterVMR9::GetCurrentImage()
{
    Result<std::vector<uint8_t>> dib = m_presenter->GetDIB();
    if (!dib)
        return Failure{dib.Code()};
    return Bytes(dib->begin(), dib->end());
}

Result<QRect> COuterVMR9::GetSourcePosition()
{
    const Result<QSize> size = GetVideoSize();
    if (!size)
        return Failure{size.Code()};
    return QRect(QPoint(), *size);
}

Result<QRect> COuterVMR9::GetDestinationPosition()
{
    QRect destination;
    m_presenter->GetVideoPosition(nullptr, &destination);
    return destination;
}

HRESULT COuterVMR9::support_ffdshow()
{
    AnnounceDecoder();
    return S_OK;
}

bool COuterVMR9::FfdshowAnnounced()
{
    return DecoderAnnounced();
}

} // namespace DSObjects
