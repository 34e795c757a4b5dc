/*
 * Lets a separately registered renderer show the video while this presenter draws the subtitles
 * into its pictures. CreateRenderer makes the renderer, gives it a callback and keeps it as
 * m_inner; window placement, video size and still pictures are then asked of it through its
 * interfaces. In the other direction the renderer calls the callback, which passes device changes
 * to BindSubtitleDevice and each picture to RenderSubtitles. The callback's lock and its plain
 * pointer to the presenter let the two objects end in either order.
 */
#include "engine/presenters/DXRAllocatorPresenter.h"

#include "platform/graph/ClassRegistry.h"
#include "platform/graph/GraphInterfaces.h"
#include "platform/stock/video/VideoInterfaces.h"
#include "settings/Settings.h"
#include "subtitles/subpic/MemSubPic.h"

namespace DSObjects {

// Counted apart from the presenter, so the renderer can keep it longer. Calls that come after
// Detach get E_UNEXPECTED.
class CDXRAllocatorPresenter::CSubRenderCallback final : public CUnknown, public ISubRenderCallback {
public:
    explicit CSubRenderCallback(CDXRAllocatorPresenter* presenter) : m_presenter(presenter) {}

    void* NonDelegatingQueryInterface(const IID& iid) override
    {
        if (void* found = FindInterface<ISubRenderCallback>(this, iid))
            return found;
        return CUnknown::NonDelegatingQueryInterface(iid);
    }

    /// The presenter is going; the renderer may still hold the callback.
    void Detach()
    {
        // Waits for a call in progress, since both calls below hold this lock while they use the
        // presenter.
        const CAutoLock lock(m_lock);
        m_presenter = nullptr;
    }

    HRESULT OnDeviceChanged() override
    {
        const CAutoLock lock(m_lock);
        return m_presenter ? m_presenter->BindSubtitleDevice() : E_UNEXPECTED;
    }

    HRESULT RenderSubtitles(REFERENCE_TIME start, const QRect& video, QSize size,
                            const SubPicBufferDesc& target) override
    {
        const CAutoLock lock(m_lock);
        return m_presenter ? m_presenter->RenderSubtitles(start, video, size, target) : E_UNEXPECTED;
    }

private:
    CCritSec m_lock;
    CDXRAllocatorPresenter* m_presenter; ///< Not counted; cleared by the presenter's destructor.
};

CDXRAllocatorPresenter::CDXRAllocatorPresenter(QWidget*, HRESULT& result) : ISubPicAllocatorPresenterImpl({})
{
    result = S_OK;
}

CDXRAllocatorPresenter::~CDXRAllocatorPresenter()
{
    // Done in the destructor's body, while the members and the base that a running callback uses
    // still exist.
    if (m_callback)
        m_callback->Detach();
}

bool CDXRAllocatorPresenter::IsAvailable()
{
    // Tells only that the class is registered; creating it can still fail in CreateRenderer.
    return FindClass(kRendererClsid).has_value();
}

void* CDXRAllocatorPresenter::NonDelegatingQueryInterface(const IID& iid)
{
    // The presenter answers for its own identity and its own interface. Other requests go to the
    // renderer first, then to the base class.
    if (iid != IUnknown::kIid && iid != ISubPicAllocatorPresenter::kIid && m_inner) {
        if (void* found = m_inner->QueryInterface(iid))
            return found;
    }
    return ISubPicAllocatorPresenterImpl::NonDelegatingQueryInterface(iid);
}

Result<ComPtr<IUnknown>> CDXRAllocatorPresenter::CreateRenderer()
{
    // One presenter serves one renderer, so a second call after a success is refused.
    if (m_inner)
        return Failure{E_UNEXPECTED};
    const std::optional<FilterRegistration> registration = FindClass(kRendererClsid);
    if (!registration)
        return Failure{E_FAIL};
    Result<ComPtr<IUnknown>> renderer = registration->Create();
    if (!renderer || !*renderer)
        return Failure{E_FAIL};
    const auto subRender = ComQuery<ISubRender>(renderer->Get());
    if (!subRender)
        return Failure{E_FAIL};
    m_callback = MakeCom<CSubRenderCallback>(this);
    if (Failed(subRender->SetCallback(m_callback.Get()))) {
        // The renderer may have kept a reference despite the failure, so the pointer is cleared
        // before ours is let go.
        m_callback->Detach();
        m_callback = nullptr;
        return Failure{E_FAIL};
    }
    // Set only once the callback is accepted, so a failed attempt can be repeated.
    m_inner = *renderer;
    return ComPtr<IUnknown>(static_cast<ISubPicAllocatorPresenter*>(this));
}

void CDXRAllocatorPresenter::SetPosition(const QRect& window, const QRect& video)
{
    // The renderer places the picture itself.
    if (const auto videoWindow = ComQuery<IVideoWindow>(m_inner.Get())) {
        videoWindow->SetWindowPosition(window);
        videoWindow->SetDestinationPosition(video);
    }
}

QSize CDXRAllocatorPresenter::GetVideoSize(bool correctAspectRatio)
{
    const auto basicVideo = ComQuery<IBasicVideo>(m_inner.Get());
    if (!basicVideo)
        return {0, 0};
    // With `correctAspectRatio` the result is a ratio, which need not be a size in pixels; a
    // failure gives 0 x 0.
    const Result<QSize> size = correctAspectRatio ? basicVideo->GetPreferredAspectRatio() : basicVideo->GetVideoSize();
    return size.ValueOr(QSize(0, 0));
}

Result<std::vector<uint8_t>> CDXRAllocatorPresenter::GetDIB()
{
    const auto basicVideo = ComQuery<IBasicVideo>(m_inner.Get());
    if (!basicVideo)
        return Failure{E_NOTIMPL};
    Result<Bytes> image = basicVideo->GetCurrentImage();
    if (!image)
        return Failure{image.Code()};
    return std::vector<uint8_t>(image->begin(), image->end());
}

HRESULT CDXRAllocatorPresenter::BindSubtitleDevice()
{
    // Stays in force for each setting that the switch does not name.
    QSize size{1024, 768};
    switch (SettingsSnapshot()->SPCMaxRes) {
    case SubPicResolution::Max800x600:
        size = {800, 600};
        break;
    case SubPicResolution::Max640x480:
        size = {640, 480};
        break;
    case SubPicResolution::Max512x384:
        size = {512, 384};
        break;
    case SubPicResolution::Max384x288:
        size = {384, 288};
        break;
    default:
        break;
    }
    // The renderer's pictures reach the callback in memory, so its subpictures are memory ones.
    const auto allocator = MakeCom<CMemSubPicAllocator>(size);
    if (!allocator)
        return E_FAIL;
    CreateSubPicQueue(*allocator, std::max(SettingsSnapshot()->SPCSize, 0));
    return S_OK;
}

HRESULT CDXRAllocatorPresenter::RenderSubtitles(REFERENCE_TIME start, const QRect& video, QSize size,
                                                const SubPicBufferDesc& target)
{
    // Makes the queue on the first picture if no device change has done so.
    if (!SubPicQueue())
        RETURN_IF_FAILED(BindSubtitleDevice());
    // The base's version is named because the override would move the renderer's window. The place
    // and the time are set first, since AlphaBltSubPic is given neither.
    ISubPicAllocatorPresenterImpl::SetPosition(QRect(QPoint(), size), video);
    SetTime(start);
    AlphaBltSubPic(size, &target);
    return S_OK;
}

} // namespace DSObjects
