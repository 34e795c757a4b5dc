/*
 * Connects the stock VMR-9, run renderless, to the render device. CreateRenderer builds the
 * wrapped renderer, watches its input pin and registers this object as its surface allocator;
 * until then pictures and formats are refused. InitializeDevice then sets size, aspect and
 * surfaces for a format, and PresentImage loads each picture, brings subtitle time and shape up to
 * date, paints, and passes the picture to the frame tap. Surfaces are replaced and painted under
 * the presenter's lock in these two calls.
 */
#include "engine/presenters/VMR9AllocatorPresenter.h"

#include "engine/presenters/OuterVMR9.h"
#include "platform/desktop/X11Display.h"
#include "platform/graph/GraphInterfaces.h"
#include "platform/stock/video/VideoRenderer.h"
#include "settings/Settings.h"

#include <mutex>

namespace DSObjects {
namespace {

std::mutex g_probeMutex;
std::function<bool()> g_controlKeyProbe;

bool ControlHeld()
{
    {
        const std::lock_guard lock(g_probeMutex);
        // The probe runs with the mutex held, so it must not call SetControlKeyProbe, which would
        // lock the same mutex again.
        if (g_controlKeyProbe)
            return g_controlKeyProbe();
    }
    return ControlKeyHeld();
}

} // namespace

void CVMR9AllocatorPresenter::SetControlKeyProbe(std::function<bool()> probe)
{
    const std::lock_guard lock(g_probeMutex);
    g_controlKeyProbe = std::move(probe);
}

CVMR9AllocatorPresenter::CVMR9AllocatorPresenter(QWidget* window, HRESULT& result)
    : CDX9AllocatorPresenter(window, result)
{}

void* CVMR9AllocatorPresenter::NonDelegatingQueryInterface(const IID& iid)
{
    if (iid == IVMRSurfaceAllocator9::kIid)
        return static_cast<IVMRSurfaceAllocator9*>(this);
    if (iid == IVMRImagePresenter9::kIid)
        return static_cast<IVMRImagePresenter9*>(this);
    if (iid == IVMRWindowlessControl9::kIid)
        return static_cast<IVMRWindowlessControl9*>(this);
    return CDX9AllocatorPresenter::NonDelegatingQueryInterface(iid);
}

Result<ComPtr<IUnknown>> CVMR9AllocatorPresenter::CreateRenderer()
{
    const auto outer = MakeCom<COuterVMR9>(*this, SettingsSnapshot()->VMR9MixerMode);
    const auto filter = ComQuery<IBaseFilter>(outer.Get());
    const auto config = ComQuery<IVMRFilterConfig9>(outer.Get());
    const auto notify = ComQuery<IVMRSurfaceAllocatorNotify9>(outer.Get());
    // The mode is set before the surface allocator is advised below, and a failure up to there
    // leaves m_advised false, so that InitializeDevice and PresentImage go on refusing.
    if (!filter || !config || Failed(config->SetRenderingMode(VMR9Mode::Renderless)))
        return Failure{E_FAIL};
    // Renderless, the renderer answers the notify sink.
    const auto sink = notify ? notify : ComQuery<IVMRSurfaceAllocatorNotify9>(outer.Get());
    if (!sink)
        return Failure{E_FAIL};
    m_pinObserver = HookRendererInputPin(&outer->Inner().Input());
    m_internalTimer = m_pinObserver != nullptr;
    sink->AdviseSurfaceAllocator(kUserId, this);
    m_advised = true;
    return ComPtr<IUnknown>(filter.Get());
}

void CVMR9AllocatorPresenter::SetTime(REFERENCE_TIME time)
{
    CDX9AllocatorPresenter::SetTime(time);
    // A time given from outside ends the timing by the pin until CreateRenderer runs again.
    // FollowTime calls the base class's SetTime directly, because a call to this one would switch
    // off its own timing after the first picture.
    m_internalTimer = false;
}

HRESULT CVMR9AllocatorPresenter::CreateRenderDevice()
{
    // The renderer hands over pictures in memory, so it needs not be told of a new device.
    return CDX9AllocatorPresenter::CreateRenderDevice();
}

void CVMR9AllocatorPresenter::ReleaseVideoSurfaces()
{
    CDX9AllocatorPresenter::ReleaseVideoSurfaces();
}

HRESULT CVMR9AllocatorPresenter::InitializeDevice(uintptr_t, const ffmpeg::PictureFormat& format)
{
    if (!m_advised)
        return E_FAIL;
    // The refusals come before the lock and the release, so a format that is turned away leaves
    // the present surfaces untouched.
    if ((format.subtype == MEDIASUBTYPE_YV12 || format.subtype == MEDIASUBTYPE_I420) && ControlHeld())
        return E_FAIL;
    if (format.size.width() <= 0 || format.size.height() <= 0)
        return E_FAIL;
    const CAutoLock lock(m_lock);
    ReleaseVideoSurfaces();
    // A format without a usable aspect is taken to have square pixels: 640x480 then counts as
    // 640:480. FollowShape uses the same rule, so its comparison with m_shownAspect holds.
    const QSize aspect = format.aspect.width() > 0 && format.aspect.height() > 0 ? format.aspect : format.size;
    SetVideoSize(QSize(format.size.width(), std::abs(format.size.height())), aspect);
    m_shownAspect = aspect;
    if (format.frameTime > 0)
        SetNominalFrameDuration(format.frameTime);
    return AllocateVideoSurfaces();
}

HRESULT CVMR9AllocatorPresenter::TerminateDevice(uintptr_t)
{
    ReleaseVideoSurfaces();
    return S_OK;
}

void CVMR9AllocatorPresenter::FollowTime(const VideoFrame& frame)
{
    // A sample that lacks a start or stop, or whose stop is not after its start, changes neither
    // the frame rate nor the time, which also rules out a division by zero. A picture lasting
    // 400000 units of 100 ns gives 25 frames a second.
    const SampleProperties& times = frame.sample->Properties();
    // The subtitles' frame rate is the picture's own, for those timed in frames.
    if (times.start && times.stop && *times.stop > *times.start) {
        SetFPS(double(kUnitsPerSecond) / double(*times.stop - *times.start));
        // Timed by the video stream itself: the segment's start and the latest picture that reached the renderer.
        if (m_internalTimer && m_pinObserver)
            CDX9AllocatorPresenter::SetTime(m_pinObserver->ToPosition(m_pinObserver->LastSampleStart()));
    }
}

void CVMR9AllocatorPresenter::FollowShape(const ffmpeg::PictureFormat& format)
{
    const QSize aspect = format.aspect.width() > 0 && format.aspect.height() > 0 ? format.aspect : format.size;
    // Catches a stream that changes its aspect at the same size, say from 4:3 to 16:9, without a
    // new InitializeDevice. The surfaces can stay, as only the shape on screen differs.
    if (aspect == m_shownAspect)
        return;
    m_shownAspect = aspect;
    SetVideoSize(GetVideoSize(false), aspect);
    NotifyPlacement();
}

HRESULT CVMR9AllocatorPresenter::PresentImage(uintptr_t, const VideoFrame& frame)
{
    if (!m_advised)
        return E_UNEXPECTED;
    if (!frame.sample)
        return E_POINTER;
    // Runs until a duration is known. If neither the format nor this picture states one, 417166
    // units are assumed, about 23.97 frames a second.
    if (NominalFrameDuration() == 0)
        SetNominalFrameDuration(frame.format.frameTime > 0 ? frame.format.frameTime : kDefaultFrameDuration);
    {
        const CAutoLock lock(m_lock);
        // A missing surface leads here too, so pictures can resume after a release. The old shape
        // is passed along for now; FollowShape corrects it below if the picture's aspect is
        // another.
        if (frame.format.size != GetVideoSize(false) || !m_videoSurfaces[size_t(m_currentSurface)]) {
            // A picture of a new size: its surfaces are made anew.
            SetVideoSize(frame.format.size, GetVideoSize(true));
            RETURN_IF_FAILED(AllocateVideoSurfaces());
        }
        const gfx::Pixels pixels = frame.Pixels();
        RETURN_IF_FAILED(RunOnDevice([&](gfx::Context& context) {
            RETURN_IF_FAILED(LoadFrame(context, pixels));
            if (PresenterFlags::tearingTest)
                DrawTearingTest(context);
            return S_OK;
        }));
        // Time and shape come before the paint, so that this picture is already drawn with its own
        // subtitles and proportions.
        FollowTime(frame);
        FollowShape(frame.format);
        Paint(true);
    }
    // Outside the lock, so the presenter's lock is not held while the sink works. A picture that
    // failed to load has returned earlier and is not passed on.
    m_frameTap.Pass(frame);
    return S_OK;
}

HRESULT CVMR9AllocatorPresenter::GetNativeVideoSize(QSize* size, QSize* aspect)
{
    const QSize native = GetVideoSize(false);
    const QSize shaped = GetVideoSize(true);
    if (size)
        *size = native;
    // Joins the shaped width to the native height, so 720x576 shown as 1024x576 gives 1024:576.
    // Without a shape the native size stands for the ratio, meaning square pixels.
    if (aspect)
        *aspect = shaped.isEmpty() ? native : QSize(shaped.width(), native.height());
    return S_OK;
}

HRESULT CVMR9AllocatorPresenter::GetVideoPosition(QRect* source, QRect* destination)
{
    if (source)
        *source = QRect(QPoint(), GetVideoSize(false));
    if (destination)
        *destination = VideoRect();
    return S_OK;
}

} // namespace DSObjects
