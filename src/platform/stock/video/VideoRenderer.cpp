/*
 * Pairs each incoming sample with the negotiated picture format and passes the frame to a
 * presenter, or to the window where none is set. Setting a media type stores the format that
 * rendering and the size queries read; breaking the connection clears it along with the latest
 * frame. That frame is kept so that the current image can be converted on request.
 */
#include "platform/stock/video/VideoRenderer.h"

using ffmpeg::PictureFormat;

void* CVideoRenderer::NonDelegatingQueryInterface(const IID& iid)
{
    if (void* found = FindInterface<IBasicVideo, IVMRFilterConfig9>(this, iid))
        return found;
    // The mode decides what is found here, so it has to be set before the query: in the default
    // windowed mode, the allocator notify interface is left to the base class's lookup.
    if (void* found = m_mode == VMR9Mode::Windowed ? FindInterface<IVideoWindow, IVMRMixerBitmap9>(this, iid)
                                                   : FindInterface<IVMRSurfaceAllocatorNotify9>(this, iid))
        return found;
    return CBaseVideoRenderer::NonDelegatingQueryInterface(iid);
}

HRESULT CVideoRenderer::SetAlphaBitmap(const VMR9AlphaBitmap& bitmap)
{
    // Tested before the bitmap, so a request to disable may carry a null one.
    if (bitmap.flags & kVmr9AlphaBitmapDisable) {
        m_window.SetOverlay({});
        return S_OK;
    }
    if (bitmap.bitmap.isNull())
        return E_INVALIDARG;
    m_window.SetOverlay(BlendableCopy(bitmap.bitmap, bitmap.source, bitmap.flags & kVmr9AlphaBitmapSrcColorKey,
                                      bitmap.colorKey, bitmap.alpha));
    return S_OK;
}

Result<QSize> CVideoRenderer::Measure(QSize PictureFormat::*measure) const
{
    if (const std::optional<PictureFormat> format = m_format.Get())
        return *format.*measure;
    return Failure{VFW_E_NOT_CONNECTED};
}

Result<QSize> CVideoRenderer::GetVideoSize()
{
    return Measure(&PictureFormat::size);
}

Result<QSize> CVideoRenderer::GetPreferredAspectRatio()
{
    return Measure(&PictureFormat::aspect);
}

Result<Bytes> CVideoRenderer::GetCurrentImage()
{
    const VideoFrame frame = m_latest.Get();
    if (!frame.sample)
        return Failure{VFW_E_WRONG_STATE};

    PictureFormat bitmap = frame.format.As(MEDIASUBTYPE_RGB32, frame.format.size);
    // The format block is read as a VIDEOINFOHEADER next, a layout without aspect fields.
    bitmap.statesAspect = false;
    Bytes image = ToBytes(BytesOf(bitmap.ToMediaType().Format<VIDEOINFOHEADER>()->bmiHeader));
    const size_t headerSize = image.size();
    // For 640x480, a 40-byte header and 640 * 480 * 4 = 1228800 bytes of rows make 1228840.
    const size_t imageSize = headerSize + bitmap.ByteCount();
    // The converter may write a vector's length past the last row.
    image.resize(imageSize + IMediaSample::kAlignment);
    // Taken after the resize, which may move the buffer.
    const ffmpeg::PictureView rows = bitmap.ViewOf(MutableByteSpan(image).subspan(headerSize));
    if (const HRESULT result = ffmpeg::PictureConverter().Convert(frame.View(), rows); Failed(result))
        return Failure{result};
    image.resize(imageSize);
    return image;
}

HRESULT CVideoRenderer::SetRenderingMode(VMR9Mode mode)
{
    CAutoLock lock(StateLock());
    if (Input().IsConnected())
        return VFW_E_WRONG_STATE;
    m_mode = mode;
    return S_OK;
}

void CVideoRenderer::AdviseSurfaceAllocator(uintptr_t id, IVMRSurfaceAllocator9* allocator)
{
    // To get InitializeDevice, a presenter must be set before SetMediaType makes that call.
    m_presenter.Exchange({id, allocator});
}

HRESULT CVideoRenderer::CheckMediaType(const CMediaType& type)
{
    if (m_mode == VMR9Mode::Renderless && !m_presenter.Get().object)
        return VFW_E_WRONG_STATE;
    return VideoFrame::IsDrawable(type.subtype) && PictureFormat::Of(type) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CVideoRenderer::SetMediaType(const CMediaType& type)
{
    const std::optional<PictureFormat> format = PictureFormat::Of(type);
    // The presenter is asked first: if it refuses, the stored format stays as it was.
    if (const Presenter presenter = m_presenter.Get(); presenter.object)
        RETURN_IF_FAILED(presenter.object->InitializeDevice(presenter.id, *format));
    m_format.Set(format);
    return S_OK;
}

void CVideoRenderer::BreakConnect()
{
    // With no format, DoRenderSample drops any sample that comes after this.
    m_format.Set({});
    m_latest.Exchange({});
    m_window.Show({});
    if (const Presenter presenter = m_presenter.Get(); presenter.object)
        presenter.object->TerminateDevice(presenter.id);
}

AllocatorProperties CVideoRenderer::GetAllocatorRequirements()
{
    // The latest picture, the one before it that may still be being drawn or that a late mix takes in its place, and
    // the next two, so that one can be decoded while the other waits for its time.
    return {.bufferCount = 4};
}

REFERENCE_TIME CVideoRenderer::RenderAhead()
{
    const Presenter presenter = m_presenter.Get();
    return presenter.object ? std::max<REFERENCE_TIME>(presenter.object->GetPresentationDelay(presenter.id), 0) : 0;
}

HRESULT CVideoRenderer::DoRenderSample(IMediaSample& sample)
{
    const std::optional<PictureFormat> format = m_format.Get();
    if (!format || sample.Data().size() < format->ByteCount())
        return S_OK;

    const VideoFrame frame{&sample, *format};
    const PictureFormat before = m_latest.Exchange(frame).format;
    // A change of aspect alone raises the event too, with the same width and height as before, so
    // a listener has to ask for the aspect ratio again.
    if (before.size != format->size || !ffmpeg::HaveSameShape(before.aspect, format->aspect))
        NotifyEvent(EC_VIDEO_SIZE_CHANGED, format->size.width(), format->size.height());

    // The presenter's presence decides here, not m_mode.
    if (const Presenter presenter = m_presenter.Get(); presenter.object)
        return presenter.object->PresentImage(presenter.id, frame);
    m_window.Show(frame);
    return S_OK;
}
