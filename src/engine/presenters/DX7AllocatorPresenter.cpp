/*
 * Shows video by drawing it on a render device into a back buffer, reading that back as an image
 * and handing the image to the window. CVMR7AllocatorPresenter connects this to a renderer:
 * CreateRenderer registers it as the surface allocator, InitializeDevice sizes the video surface,
 * and PresentImage loads each frame and paints it. Work on the device's textures goes through the
 * device's Run, and m_lock keeps threads from replacing surfaces in use. The functions lock again
 * while a caller holds m_lock, so the lock must be one its owner can take repeatedly.
 */
#include "engine/presenters/DX7AllocatorPresenter.h"

#include "engine/presenters/DX9AllocatorPresenter.h"
#include "engine/presenters/RendererPinHooks.h"
#include "platform/gfx/Context.h"
#include "platform/graph/ClassIds.h"
#include "platform/stock/video/VideoRenderer.h"
#include "settings/Settings.h"
#include "subtitles/subpic/DX7SubPic.h"

namespace DSObjects {
namespace {

constexpr COLORREF kBlack = 0;

/// The four corners of a rectangle of pixels, as the device takes them, with the texture's matching part.
gfx::Corners CornersOf(const std::array<Vector3, 4>& at, const QRect& source, QSizeF texture)
{
    // QRect's right() and bottom() name the last pixel inside, hence the + 1: a source 720 wide
    // from 0 has right() 719, and 720 / 720 gives 1. The order is top left, top right, bottom
    // left, bottom right, the same as in Upright.
    const std::array<std::array<float, 2>, 4> uv{
        {{float(source.left() / texture.width()), float(source.top() / texture.height())},
         {float((source.right() + 1) / texture.width()), float(source.top() / texture.height())},
         {float(source.left() / texture.width()), float((source.bottom() + 1) / texture.height())},
         {float((source.right() + 1) / texture.width()), float((source.bottom() + 1) / texture.height())}}};
    gfx::Corners corners;
    for (size_t i = 0; i < 4; ++i) {
        // Positions move half a pixel left and up, so that an edge at 100 is sent as 99.5.
        corners[i].x = at[i].x - 0.5f;
        corners[i].y = at[i].y - 0.5f;
        corners[i].z = at[i].z;
        // A depth of 0 gets 1 instead of a division by zero. Upright's depth of 0.5 gives 2 at all
        // four corners, and equal values mean no perspective.
        corners[i].rhw = at[i].z != 0 ? 1 / at[i].z : 1;
        corners[i].coordinates[0] = uv[i];
    }
    return corners;
}

std::array<Vector3, 4> Upright(const QRect& rect)
{
    return {{{float(rect.left()), float(rect.top()), 0.5f},
             {float(rect.right() + 1), float(rect.top()), 0.5f},
             {float(rect.left()), float(rect.bottom() + 1), 0.5f},
             {float(rect.right() + 1), float(rect.bottom() + 1), 0.5f}}};
}

} // namespace

CDX7AllocatorPresenter::CDX7AllocatorPresenter(QWidget* window, HRESULT& result)
    : ISubPicAllocatorPresenterImpl({}), m_window(window)
{
    result = CreateRenderDevice();
}

CDX7AllocatorPresenter::~CDX7AllocatorPresenter()
{
    // The device's objects go on its thread, before the device.
    if (m_device) {
        m_device->Run([this](gfx::Context&) {
            m_backBuffer.reset();
            m_upload.reset();
            m_videoSurface.reset();
            return S_OK;
        });
    }
}

HRESULT CDX7AllocatorPresenter::CreateRenderDevice()
{
    const CAutoLock lock(m_lock);
    if (m_device) {
        // The old device's textures go on its thread while it still exists. The video surface is
        // not dropped here, so a caller that has one must release it first, as Paint does.
        m_device->Run([this](gfx::Context&) {
            m_backBuffer.reset();
            m_upload.reset();
            return S_OK;
        });
    }
    m_device.reset();
    const PresenterScreen screen = m_window.Screen();
    // From here a failure leaves no device, and Paint then returns false.
    if (screen.size.isEmpty())
        return E_UNEXPECTED;
    m_screenSize = screen.size;
    Result<std::unique_ptr<gfx::Device>> device = gfx::Device::Create();
    if (!device)
        return device.Code();
    m_device = std::move(*device);
    RETURN_IF_FAILED(m_device->Run([this](gfx::Context& context) {
        m_backBuffer = std::make_unique<gfx::Texture>();
        return context.MakeSurface(*m_backBuffer, m_screenSize);
    }));

    const std::shared_ptr<const AppSettings> settings = SettingsSnapshot();
    const QSize textureSize = SubPicTextureSize(settings->SPCMaxRes, m_screenSize);
    auto allocator = MakeCom<CDX7SubPicAllocator>(m_device.get(), textureSize, settings->SPCPow2Tex);
    if (!allocator)
        return E_FAIL;
    // A negative setting counts as 0.
    CreateSubPicQueue(*allocator, std::max(settings->SPCSize, 0));
    return S_OK;
}

HRESULT CDX7AllocatorPresenter::AllocateVideoSurfaces()
{
    const CAutoLock lock(m_lock);
    // The old surface goes first, so a failure leaves none. PresentImage sees that and tries again
    // with the next frame. The size must have been set with SetVideoSize before the call.
    ReleaseVideoSurfaces();
    const QSize native = GetVideoSize(false);
    if (native.isEmpty() || !m_device)
        return E_INVALIDARG;
    // The setting is read at each allocation, so a change takes effect with the next surface, not
    // in the middle of one.
    m_videoTexture = SettingsSnapshot()->APSurfaceUsage == SurfaceUsage::Texture3D;
    return m_device->Run([&](gfx::Context& context) {
        // The texture becomes the member only once it is made and cleared; a paint that comes
        // before the first frame therefore shows black.
        auto surface = std::make_unique<gfx::Texture>();
        RETURN_IF_FAILED(context.MakeSurface(*surface, native));
        context.SetTarget(*surface);
        context.Clear(kBlack);
        m_videoSurface = std::move(surface);
        return context.Check();
    });
}

void CDX7AllocatorPresenter::ReleaseVideoSurfaces()
{
    const CAutoLock lock(m_lock);
    if (m_device && m_videoSurface) {
        m_device->Run([this](gfx::Context&) {
            m_videoSurface.reset();
            return S_OK;
        });
    }
}

HRESULT CDX7AllocatorPresenter::LoadFrame(const gfx::Pixels& pixels)
{
    if (!m_device || !m_videoSurface)
        return E_FAIL;
    return m_device->Run([&](gfx::Context& context) {
        // The upload texture is made once and kept for later frames; only the device's end drops
        // it.
        if (!m_upload)
            m_upload = std::make_unique<gfx::Texture>();
        RETURN_IF_FAILED(context.Upload(*m_upload, pixels));
        context.SetTarget(*m_videoSurface);
        gfx::Quad quad;
        // The surface's rows lie top-down; the stored picture's padding is left out.
        const QSize size = m_videoSurface->Size();
        // For a 720-wide surface and a stored picture 736 wide, 720 / 736 takes about 0.978 of the
        // width and leaves out the last 16 columns. The limit of 1 keeps a smaller picture from
        // being read past its edge.
        quad.source = QRectF(0, 0, std::min(1.0, double(size.width()) / pixels.size.width()),
                             std::min(1.0, double(size.height()) / pixels.size.height()));
        // The rectangle runs from y = 1 to y = 0, so its height is negative and the picture is
        // turned over as it is drawn.
        quad.destination = QRectF(QPointF(0, 1), QPointF(1, 0));
        context.Draw(*m_upload, quad, gfx::Blend::Opaque);
        return context.Check();
    });
}

bool CDX7AllocatorPresenter::Paint(bool all)
{
    const CAutoLock lock(m_lock);
    const QRect window = WindowRect();
    const QRect video = VideoRect();
    const QSize native = GetVideoSize(false);
    // False means that something needed for painting is missing. Once drawing has been tried the
    // result is true, even if it failed.
    if (window.isEmpty() || native.width() < 1 || native.height() < 1 || !m_device || !m_backBuffer || !m_videoSurface)
        return false;
    QImage presented;
    const HRESULT drawn =
        m_device->Run([&](gfx::Context& context) { return DrawFrame(context, all, window, video, presented); });
    if (Succeeded(drawn)) {
        m_window.Present(std::move(presented));
        return true;
    }
    if (drawn == gfx::kDeviceLost) {
        // The surfaces went with the device: both are made anew, and the next paint shows.
        ReleaseVideoSurfaces();
        // The new video surface is black until LoadFrame fills it again. If the device cannot be
        // made, no surface is allocated either.
        if (Succeeded(CreateRenderDevice()))
            AllocateVideoSurfaces();
    }
    return true;
}

HRESULT CDX7AllocatorPresenter::DrawFrame(gfx::Context& context, bool all, const QRect& window, const QRect& video,
                                          QImage& presented)
{
    // The back buffer is the screen's size; a window larger than the screen is shown as far as it goes.
    const QRect windowArea = QRect(QPoint(), window.size()) & QRect(QPoint(), m_backBuffer->Size());
    // A window of 2000x1000 on a 1920x1080 screen gives an area of 1920x1000.
    context.SetTarget(*m_backBuffer);
    // Without `all` nothing is drawn anew: the picture that the back buffer still holds is read
    // back once more.
    if (all) {
        context.Clear(kBlack);
        const QRect source(QPoint(), m_videoSurface->Size());
        if (!video.isEmpty()) {
            const gfx::Texture* textures[] = {m_videoSurface.get()};
            if (m_videoTexture) {
                // A texture turns with the picture, and is filtered.
                context.DrawCorners(nullptr, textures, CornersOf(TransformRect(video), source, source.size()),
                                    gfx::Filter::Linear, gfx::Blend::Opaque);
            } else {
                // A blit stretches the surface as it is.
                context.DrawCorners(nullptr, textures, CornersOf(Upright(video), source, source.size()),
                                    gfx::Filter::Point, gfx::Blend::Opaque);
            }
        }
        // Sub-pictures are blended after the video and so lie on top of it. They are drawn even
        // when the video rectangle is empty.
        const SubPicContext subPictures(context);
        AlphaBltSubPic(window.size());
    }
    if (windowArea.isEmpty())
        return E_FAIL;
    // The target is set again, so that the read-back does not depend on what the sub-pictures left
    // as target.
    context.SetTarget(*m_backBuffer);
    presented = QImage(windowArea.size(), QImage::Format_RGB32);
    // QImage reports failed memory by being null, and bits() would then give nothing to write to.
    if (presented.isNull())
        return E_OUTOFMEMORY;
    return context.ReadBack(windowArea, presented.bits(), int(presented.bytesPerLine()));
}

void* CDX7AllocatorPresenter::NonDelegatingQueryInterface(const IID& iid)
{
    // The cast matters: the result is a bare void pointer, so it must already point to the base
    // object of the interface asked for.
    if (iid == IPresentedFrameTap::kIid)
        return static_cast<IPresentedFrameTap*>(this);
    return ISubPicAllocatorPresenterImpl::NonDelegatingQueryInterface(iid);
}

Result<std::vector<uint8_t>> CDX7AllocatorPresenter::GetDIB()
{
    // Other threads replace the surface.
    const CAutoLock lock(m_lock);
    if (!m_videoSurface || !m_device)
        return Failure{E_FAIL};
    // The picture comes from the video surface, not the back buffer, so it has the video's own
    // size and no sub-pictures.
    return SurfaceBitmap(*m_device, *m_videoSurface);
}

CVMR7AllocatorPresenter::CVMR7AllocatorPresenter(QWidget* window, HRESULT& result)
    : CDX7AllocatorPresenter(window, result)
{}

void* CVMR7AllocatorPresenter::NonDelegatingQueryInterface(const IID& iid)
{
    if (iid == IVMRSurfaceAllocator9::kIid)
        return static_cast<IVMRSurfaceAllocator9*>(this);
    if (iid == IVMRImagePresenter9::kIid)
        return static_cast<IVMRImagePresenter9*>(this);
    if (iid == IVMRWindowlessControl9::kIid)
        return static_cast<IVMRWindowlessControl9*>(this);
    return CDX7AllocatorPresenter::NonDelegatingQueryInterface(iid);
}

Result<ComPtr<IUnknown>> CVMR7AllocatorPresenter::CreateRenderer()
{
    auto* renderer = new CVideoRenderer(CLSID_VideoMixingRenderer);
    // The ComPtr takes over the reference that `new` created; the raw pointer stays usable as long
    // as `filter` lives.
    const ComPtr<IBaseFilter> filter = ComPtr<IBaseFilter>::Adopt(renderer);
    if (Failed(renderer->SetRenderingMode(VMR9Mode::Renderless)))
        return Failure{E_FAIL};
    renderer->AdviseSurfaceAllocator(kUserId, this);
    // InitializeDevice and PresentImage refuse to work until this is set.
    m_advised = true;
    m_pinObserver = HookRendererInputPin(&renderer->Input());
    // The presenter can keep time by itself only if the input pin could be hooked.
    m_internalTimer = m_pinObserver != nullptr;
    return ComPtr<IUnknown>(filter.Get());
}

void CVMR7AllocatorPresenter::SetTime(REFERENCE_TIME time)
{
    // A time set from outside ends the internal timer for good. PresentImage calls the base
    // class's version by name for that reason: through this one, its first update would switch the
    // timer off.
    CDX7AllocatorPresenter::SetTime(time);
    m_internalTimer = false;
}

HRESULT CVMR7AllocatorPresenter::InitializeDevice(uintptr_t, const ffmpeg::PictureFormat& format)
{
    if (!m_advised)
        return E_FAIL;
    // Palette pictures are refused.
    if (format.subtype == MEDIASUBTYPE_RGB8 || format.size.width() <= 0 || format.size.height() == 0)
        return E_FAIL;
    const CAutoLock lock(m_lock);
    ReleaseVideoSurfaces();
    // The height may be negative, and -480 is taken as 480; only 0 was refused above.
    const QSize native(format.size.width(), std::abs(format.size.height()));
    // Without a usable aspect ratio the picture's own size serves, which means square pixels.
    const QSize aspect = format.aspect.width() >= 1 && format.aspect.height() >= 1 ? format.aspect : native;
    SetVideoSize(native, aspect);
    return AllocateVideoSurfaces();
}

HRESULT CVMR7AllocatorPresenter::TerminateDevice(uintptr_t)
{
    // The render device stays, so a later InitializeDevice only has to make the video surface.
    ReleaseVideoSurfaces();
    return S_OK;
}

HRESULT CVMR7AllocatorPresenter::PresentImage(uintptr_t, const VideoFrame& frame)
{
    if (!m_advised)
        return E_UNEXPECTED;
    if (!frame.sample)
        return E_POINTER;
    {
        const CAutoLock lock(m_lock);
        // A frame of another size replaces the surface in mid-stream and keeps the aspect ratio
        // set before.
        if (frame.format.size != GetVideoSize(false) || !HasVideoSurface()) {
            SetVideoSize(frame.format.size, GetVideoSize(true));
            RETURN_IF_FAILED(AllocateVideoSurfaces());
        }
        RETURN_IF_FAILED(LoadFrame(frame.Pixels()));
        const SampleProperties& times = frame.sample->Properties();
        // A stop that is not after the start would give a zero or negative rate, so such a frame
        // changes neither rate nor time. In units of 100 ns, a frame lasting 400000 gives 25
        // frames a second.
        if (times.start && times.stop && *times.stop > *times.start) {
            SetFPS(double(kUnitsPerSecond) / double(*times.stop - *times.start));
            if (m_internalTimer && m_pinObserver)
                CDX7AllocatorPresenter::SetTime(m_pinObserver->ToPosition(m_pinObserver->LastSampleStart()));
        }
        Paint(true);
    }
    // The tap gets the frame after the lock is released, so what it does there does not hold up
    // other users of the surface. A frame that failed to load never reaches it.
    m_frameTap.Pass(frame);
    return S_OK;
}

HRESULT CVMR7AllocatorPresenter::GetNativeVideoSize(QSize* size, QSize* aspect)
{
    const QSize native = GetVideoSize(false);
    const QSize shaped = GetVideoSize(true);
    // Before the first picture there is no aspect ratio to divide by.
    const QSize ratio = shaped.height() > 0 ? shaped : native;
    // The height is kept and the width follows the ratio: 720x576 at 16:9 gives 576 * 16 / 9 =
    // 1024. The product is taken in 64 bits so that it cannot overflow an int.
    const int corrected =
        ratio.height() > 0 ? int(int64_t(native.height()) * ratio.width() / ratio.height()) : native.width();
    if (size)
        *size = QSize(corrected, native.height());
    if (aspect)
        *aspect = ratio;
    return S_OK;
}

HRESULT CVMR7AllocatorPresenter::GetVideoPosition(QRect* source, QRect* destination)
{
    QSize corrected;
    GetNativeVideoSize(&corrected, nullptr);
    // The source rectangle has the aspect-corrected size, not the stored one: 1024x576 in the
    // example above.
    if (source)
        *source = QRect(QPoint(), corrected);
    if (destination)
        *destination = VideoRect();
    return S_OK;
}

Result<ComPtr<ISubPicAllocatorPresenter>> CreateD3D7AllocatorPresenter(const CLSID& clsid, QWidget* window)
{
    // The RealMedia and QuickTime engines that would ask for theirs are not part of the program.
    if (clsid != CLSID_VMR7AllocatorPresenter)
        return Failure{E_FAIL};
    // The constructor overwrites this through its reference; if it reports a failure, the finished
    // object is released and the code passed on.
    HRESULT result = E_FAIL;
    auto presenter = MakeCom<CVMR7AllocatorPresenter>(window, result);
    if (Failed(result))
        return Failure{result};
    return ComPtr<ISubPicAllocatorPresenter>(presenter.Get());
}

} // namespace DSObjects
