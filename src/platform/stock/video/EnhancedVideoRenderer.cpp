/*
 * A video renderer that leaves showing pictures to a presenter, and plays the mixer, the clock and
 * the event sink towards it. `InitializeRenderer` must set the presenter before the input
 * connects. A new input type is offered to the presenter, which calls back for the output types
 * and sets one. After that `Receive` leaves one picture at a time in `m_pending` and notifies the
 * presenter, which fetches it through `ProcessOutput`. The mutex and condition variable of the
 * mixer tie these two together, and changes of state are passed on as messages and clock calls.
 */
#include "platform/stock/video/EnhancedVideoRenderer.h"

using ffmpeg::PictureFormat;

namespace {

/// The mixer's output types, in the order it offers them.
constexpr GUID kOutputSubtypes[] = {MEDIASUBTYPE_RGB32, MEDIASUBTYPE_YUY2, MEDIASUBTYPE_NV12};

/// A sample from before the segment, unless it lasts into it.
bool LiesBeforeSegment(const SampleProperties& sample)
{
    // With both times known, these decide and not the flag: from -50 to 20 is kept, from -50 to 0
    // is dropped.
    if (sample.start && sample.stop && *sample.start < 0)
        return *sample.stop <= 0;
    return sample.preroll;
}

/// Frames a second as a fraction of the frame time in 100 ns.
QSize FrameRateOf(REFERENCE_TIME frameTime)
{
    if (frameTime <= 0)
        return {};
    // A frame time of 400000 gives 10000000 / 400000, which is 25 frames a second.
    return {int(kUnitsPerSecond), int(frameTime)};
}

} // namespace

CEnhancedVideoRenderer::CEnhancedVideoRenderer(const CLSID& clsid, IUnknown* outer) : CBaseVideoRenderer(clsid, outer)
{}

CEnhancedVideoRenderer::~CEnhancedVideoRenderer()
{
    // The presenter must let go of its pointers to this object before the object is gone.
    ReleasePresenter();
}

void* CEnhancedVideoRenderer::NonDelegatingQueryInterface(const IID& iid)
{
    if (void* found = FindInterface<IBasicVideo, IMFGetService, IMFVideoRenderer>(this, iid))
        return found;
    return CBaseVideoRenderer::NonDelegatingQueryInterface(iid);
}

void* CEnhancedVideoRenderer::GetService(const GUID& service, const IID& iid)
{
    if (service == MR_VIDEO_RENDER_SERVICE && iid == IMFVideoRenderer::kIid)
        return static_cast<IMFVideoRenderer*>(this);
    // The presenter answers for the rest of the renderer's service.
    if (service == MR_VIDEO_RENDER_SERVICE || service == MR_VIDEO_ACCELERATION_SERVICE) {
        const auto presenter = ComQuery<IMFGetService>(m_presenter.Get().Get());
        return presenter ? presenter->GetService(service, iid) : nullptr;
    }
    return LookupService(service, iid);
}

// What the presenter can look up once `InitServicePointers` has handed it this object. All three
// answers are this same object.
void* CEnhancedVideoRenderer::LookupService(const GUID& service, const IID& iid)
{
    if (service == MR_VIDEO_MIXER_SERVICE && iid == IMFTransform::kIid)
        return static_cast<IMFTransform*>(this);
    if (service == MR_VIDEO_RENDER_SERVICE && iid == IMediaEventSink::kIid)
        return static_cast<IMediaEventSink*>(this);
    if (service == MR_VIDEO_RENDER_SERVICE && iid == IMFClock::kIid)
        return static_cast<IMFClock*>(this);
    return nullptr;
}

HRESULT CEnhancedVideoRenderer::InitializeRenderer(IMFTransform* mixer, IMFVideoPresenter* presenter)
{
    // The renderer is its own mixer and takes no other.
    if (mixer)
        return E_NOTIMPL;
    CAutoLock lock(StateLock());
    // The type of a connected input was agreed with the present presenter, so it cannot be
    // exchanged now.
    if (Input().IsConnected())
        return VFW_E_WRONG_STATE;
    ReleasePresenter();
    if (!presenter)
        return S_OK;
    // The new presenter is stored only after it has accepted the services. If it fails, the
    // renderer is left with none, as the old one is already released.
    if (const auto client = ComQuery<IMFTopologyServiceLookupClient>(presenter))
        RETURN_IF_FAILED(client->InitServicePointers(*this));
    m_presenter.Set(ComPtr<IMFVideoPresenter>(presenter));
    return S_OK;
}

void CEnhancedVideoRenderer::ReleasePresenter()
{
    // The presenter holds the renderer's services, and lets go of them here.
    if (const ComPtr<IMFVideoPresenter> presenter = m_presenter.Exchange(nullptr)) {
        if (const auto client = ComQuery<IMFTopologyServiceLookupClient>(presenter.Get()))
            client->ReleaseServicePointers();
    }
}

void CEnhancedVideoRenderer::Message(MFVP_MESSAGE_TYPE message, uintptr_t param)
{
    if (const ComPtr<IMFVideoPresenter> presenter = m_presenter.Get())
        presenter->ProcessMessage(message, param);
}

HRESULT CEnhancedVideoRenderer::Stop()
{
    // Asked before the base class stops, after which the answer would always be yes. It keeps a
    // second `Stop` from ending the streaming again.
    const bool wasStopped = IsStopped();
    const HRESULT result = CBaseVideoRenderer::Stop();
    if (const ComPtr<IMFVideoPresenter> presenter = m_presenter.Get(); presenter && !wasStopped) {
        presenter->OnClockStop(0);
        presenter->ProcessMessage(MFVP_MESSAGE_TYPE::ENDSTREAMING, 0);
    }
    return result;
}

HRESULT CEnhancedVideoRenderer::Pause()
{
    if (const ComPtr<IMFVideoPresenter> presenter = m_presenter.Get()) {
        // Streaming begins only when leaving the stopped state, not when pausing from running.
        if (IsStopped())
            presenter->ProcessMessage(MFVP_MESSAGE_TYPE::BEGINSTREAMING, 0);
        presenter->OnClockPause(0);
    }
    return CBaseVideoRenderer::Pause();
}

HRESULT CEnhancedVideoRenderer::Run(REFERENCE_TIME start)
{
    // The state has to be read before the base class changes it.
    if (const ComPtr<IMFVideoPresenter> presenter = m_presenter.Get(); presenter && IsStopped())
        presenter->ProcessMessage(MFVP_MESSAGE_TYPE::BEGINSTREAMING, 0);
    RETURN_IF_FAILED(CBaseVideoRenderer::Run(start));
    if (const ComPtr<IMFVideoPresenter> presenter = m_presenter.Get())
        presenter->OnClockStart(0, start);
    return S_OK;
}

HRESULT CEnhancedVideoRenderer::Step(int frames)
{
    if (frames < 1)
        return E_INVALIDARG;
    if (State() != FilterState::Paused)
        return VFW_E_WRONG_STATE;
    Message(MFVP_MESSAGE_TYPE::STEP, uintptr_t(frames));
    return S_OK;
}

void CEnhancedVideoRenderer::CancelStep()
{
    Message(MFVP_MESSAGE_TYPE::CANCELSTEP);
}

Result<QSize> CEnhancedVideoRenderer::GetVideoSize()
{
    if (const std::optional<PictureFormat> format = m_format.Get())
        return format->size;
    return Failure{VFW_E_NOT_CONNECTED};
}

Result<QSize> CEnhancedVideoRenderer::GetPreferredAspectRatio()
{
    if (const std::optional<PictureFormat> format = m_format.Get())
        return format->aspect;
    return Failure{VFW_E_NOT_CONNECTED};
}

HRESULT CEnhancedVideoRenderer::CheckMediaType(const CMediaType& type)
{
    // Without a presenter nobody could choose an output type, so no input type is accepted.
    if (!m_presenter.Get())
        return VFW_E_WRONG_STATE;
    return VideoFrame::IsDrawable(type.subtype) && PictureFormat::Of(type) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CEnhancedVideoRenderer::SetMediaType(const CMediaType& type)
{
    const std::optional<PictureFormat> format = PictureFormat::Of(type);
    if (!format)
        return VFW_E_TYPE_NOT_ACCEPTED;
    // The new format must be in place before the presenter is asked, because its calls to
    // `GetOutputAvailableType` and `SetOutputType` read it. The flag is cleared so that only a
    // choice made for this format counts.
    const std::optional<PictureFormat> before = m_format.Exchange(format);
    m_outputTypeSet = false;
    const ComPtr<IMFVideoPresenter> presenter = m_presenter.Get();
    if (!presenter)
        return VFW_E_WRONG_STATE;
    if (Failed(presenter->ProcessMessage(MFVP_MESSAGE_TYPE::INVALIDATEMEDIATYPE, 0)) || !m_outputTypeSet) {
        // The presenter took none of the mixer's types: the input type is refused.
        m_format.Set(before);
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    // The first type after connecting has nothing to differ from and sends no event.
    if (before && (before->size != format->size || !ffmpeg::HaveSameShape(before->aspect, format->aspect)))
        NotifyEvent(EC_VIDEO_SIZE_CHANGED, format->size.width(), format->size.height());
    return S_OK;
}

void CEnhancedVideoRenderer::BreakConnect()
{
    m_format.Set({});
    m_outputTypeSet = false;
    std::lock_guard lock(m_mixerMutex);
    m_pending = {};
}

Result<MFVideoType> CEnhancedVideoRenderer::GetOutputAvailableType(uint32_t stream, uint32_t index)
{
    if (stream != 0)
        return Failure{E_INVALIDARG};
    const std::optional<PictureFormat> format = m_format.Get();
    if (!format)
        return Failure{MF_E_TRANSFORM_TYPE_NOT_SET};
    if (index >= std::size(kOutputSubtypes))
        return Failure{MF_E_NO_MORE_TYPES};
    MFVideoType type;
    type.subtype = kOutputSubtypes[index];
    type.size = format->size;
    // The pixel's shape: the picture's shape over its size.
    const QSize aspect = format->aspect.isEmpty() ? format->size : format->aspect;
    // A picture of 720x576 shown at 16:9 has pixels of 16 * 576 to 9 * 720, or 9216:6480, which
    // the divisor 144 reduces to 64:45. Without an aspect the size stands in for it and the pixel
    // comes out as 1:1.
    type.pixelAspect = {aspect.width() * format->size.height(), aspect.height() * format->size.width()};
    const int divisor = std::gcd(type.pixelAspect.width(), type.pixelAspect.height());
    if (divisor > 0)
        type.pixelAspect /= divisor;
    type.frameRate = FrameRateOf(format->frameTime);
    type.minimumDisplayAperture = QRect(QPoint(), format->size);
    return type;
}

HRESULT CEnhancedVideoRenderer::SetOutputType(uint32_t stream, const MFVideoType& type, bool testOnly)
{
    if (stream != 0)
        return E_INVALIDARG;
    const std::optional<PictureFormat> format = m_format.Get();
    if (!format)
        return MF_E_TRANSFORM_TYPE_NOT_SET;
    // The mixer neither scales nor interlaces, so only the offered subtypes at the input's own
    // size pass.
    const bool offered = std::ranges::find(kOutputSubtypes, type.subtype) != std::end(kOutputSubtypes);
    if (!offered || type.size != format->size || type.interlace != MFVideoInterlaceMode::Progressive)
        return MF_E_INVALIDMEDIATYPE;
    // A test leaves the flag alone, so it cannot make `SetMediaType` succeed.
    if (!testOnly)
        m_outputTypeSet = true;
    return S_OK;
}

HRESULT CEnhancedVideoRenderer::ProcessOutput(uint32_t, IMFSample& sample)
{
    VideoFrame frame;
    {
        std::lock_guard lock(m_mixerMutex);
        if (!m_pending.sample)
            return MF_E_TRANSFORM_NEED_MORE_INPUT;
        // The picture is moved out under the lock and `Receive` is woken to leave the next one,
        // while the write below goes on without the lock.
        frame = std::exchange(m_pending, {});
        m_mixerChanged.notify_all();
    }
    if (!m_outputTypeSet)
        return MF_E_TRANSFORM_TYPE_NOT_SET;
    IMFVideoSurface* surface = sample.Surface();
    if (!surface)
        return E_POINTER;
    const SampleProperties& times = frame.sample->Properties();
    // A sample that lacks a time, or whose stop is not after its start, lasts one frame time of
    // its format.
    const REFERENCE_TIME duration =
        times.start && times.stop && *times.stop > *times.start ? *times.stop - *times.start : frame.format.frameTime;
    sample.SetSampleTime(times.start, duration);
    return surface->Write(frame);
}

HRESULT CEnhancedVideoRenderer::Receive(IMediaSample& sample)
{
    if (LiesBeforeSegment(sample.Properties()))
        return S_OK;
    const std::optional<PictureFormat> format = m_format.Get();
    // Reading a picture takes at least `ByteCount` bytes. A shorter sample is skipped with `S_OK`,
    // so the stream goes on.
    if (!format || sample.Data().size() < format->ByteCount())
        return S_OK;
    {
        // One picture waits in the mixer at a time: the presenter takes it when it has a free surface.
        std::unique_lock lock(m_mixerMutex);
        // Waits until `ProcessOutput` has emptied the place or streaming has ended. The second
        // condition keeps a stop or a flush from hanging on a presenter that takes nothing.
        m_mixerChanged.wait(lock, [this] { return !m_pending.sample || Input().CheckStreaming() != S_OK; });
        if (Input().CheckStreaming() != S_OK)
            return S_FALSE;
        // The format goes with the sample, so a later change of type does not alter how this
        // picture is read.
        m_pending = VideoFrame{&sample, *format};
    }
    // Sent without the lock, since the presenter may call `ProcessOutput` from inside this
    // message, and that takes the same mutex.
    Message(MFVP_MESSAGE_TYPE::PROCESSINPUTNOTIFY);
    MarkCued();
    return S_OK;
}

void CEnhancedVideoRenderer::OnEndOfStream()
{
    // The presenter sends EC_COMPLETE once it has shown what it holds.
    if (m_presenter.Get())
        Message(MFVP_MESSAGE_TYPE::ENDOFSTREAM);
    else
        MarkFinished();
}

void CEnhancedVideoRenderer::OnInterrupt()
{
    // Holding the mutex keeps the wake-up from falling between the check in `Receive` and its
    // sleep, where it would be lost.
    std::lock_guard lock(m_mixerMutex);
    m_mixerChanged.notify_all();
}

void CEnhancedVideoRenderer::OnReset()
{
    {
        std::lock_guard lock(m_mixerMutex);
        // Emptied before the flush, so that a presenter asking for output meanwhile does not get
        // the old picture.
        m_pending = {};
    }
    Message(MFVP_MESSAGE_TYPE::FLUSH);
}

void CEnhancedVideoRenderer::Notify(GraphEvent event)
{
    // Completion ends the stream through `MarkFinished` and is not passed on as an event from
    // here; the other events go on unchanged.
    if (event.code == EC_COMPLETE)
        MarkFinished();
    else
        NotifyEvent(event.code, event.param1, event.param2);
}
