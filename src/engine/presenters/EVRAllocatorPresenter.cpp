/*
 * Takes pictures from the renderer's mixer, queues them as samples and shows each one when it
 * falls due. The mixer announces input through ProcessMessage, TakeFramesFromMixer lets it write
 * into a free sample, and the render thread pops that sample, paints it, arms a timer for the next
 * and puts it back among the free ones. Clock calls and messages only change flags under the state
 * mutex and wake the thread, which does the showing. InitServicePointers must come before pictures
 * can flow, and ReleaseServicePointers ends the thread before the borrowed services are dropped.
 */
#include "engine/presenters/EVRAllocatorPresenter.h"

#include "engine/presenters/OuterEVR.h"
#include "engine/presenters/RendererPinHooks.h"
#include "platform/base/Thread.h"
#include "platform/graph/GraphInterfaces.h"
#include "platform/graph/MemAllocator.h"
#include "platform/stock/video/EnhancedVideoRenderer.h"
#include "settings/Settings.h"
#include "util/GuidText.h"

#include <cfloat>

namespace DSObjects {
namespace {

// Upper end of the clamp below: a setting of 0 gives 1 sample, 8 gives 8, and 50 gives 20.
constexpr int kMostSamples = 20;
/// Samples kept back from the mixer, so that the render thread always has one to hand back, once there are two.
constexpr size_t kReserveSamples = 1;

// Surface usages other than Texture3D work with a single sample, whatever the buffer setting says.
// TakeFreeSample has its own path for that case.
int SampleCountFor(const AppSettings& settings)
{
    if (settings.APSurfaceUsage != SurfaceUsage::Texture3D)
        return 1;
    return std::clamp(settings.EVRBuffers, 1, kMostSamples);
}

// Turns down interlaced types, empty sizes and subtypes outside the list. RenegotiateMediaType
// then goes on to the mixer's next offer.
bool IsPresentable(const MFVideoType& type)
{
    static constexpr GUID kSubtypes[] = {MEDIASUBTYPE_RGB32, MEDIASUBTYPE_RGB24, MEDIASUBTYPE_YUY2, MEDIASUBTYPE_NV12};
    return type.interlace == MFVideoInterlaceMode::Progressive && !type.size.isEmpty() &&
           std::ranges::find(kSubtypes, type.subtype) != std::end(kSubtypes);
}

} // namespace

/// A sample of the presenter: one of its video surfaces, with the time of the picture in it.
class CEVRAllocatorPresenter::Sample final : public CUnknown, public IMFSample, public IMFVideoSurface {
public:
    // The presenter is held by plain reference: it owns its samples through counted pointers, so a
    // counted pointer back would form a cycle that never frees either.
    Sample(CEVRAllocatorPresenter& presenter, uint32_t index) : m_presenter(presenter), m_index(index) {}

    void* NonDelegatingQueryInterface(const IID& iid) override
    {
        if (void* found = FindInterface<IMFSample, IMFVideoSurface>(this, iid))
            return found;
        return CUnknown::NonDelegatingQueryInterface(iid);
    }

    // The sample is its own surface, so the pointer returned lives exactly as long as the sample.
    IMFVideoSurface* Surface() const override { return const_cast<Sample*>(this); }
    uint32_t SurfaceIndex() const override { return m_index; }
    std::optional<REFERENCE_TIME> SampleTime() const override { return m_time; }
    REFERENCE_TIME SampleDuration() const override { return m_duration; }
    void SetSampleTime(std::optional<REFERENCE_TIME> time, REFERENCE_TIME duration) override
    {
        m_time = time;
        m_duration = duration;
    }
    // Called while the mixer produces its output, on the thread that runs TakeFramesFromMixer and
    // without the state mutex. A failure leaves the previous tap picture in place, but the sample
    // then goes back to the free list instead of being scheduled.
    HRESULT Write(const VideoFrame& frame) override
    {
        RETURN_IF_FAILED(m_presenter.WriteSurface(m_index, frame));
        // The mixer's picture goes back to its pool before this one is shown: what is handed on is a copy.
        m_shown = {};
        // The copy of the whole picture is made only when a tap is set, since it costs memory and
        // time for every picture.
        if (m_presenter.m_frameTap.IsSet())
            m_shown = {MakeSample(frame.sample->Data(), frame.sample->Properties()), frame.format};
        return S_OK;
    }
    /// The picture in the surface, kept only while somebody takes the shown pictures.
    VideoFrame TakeShown() { return std::exchange(m_shown, {}); }

private:
    CEVRAllocatorPresenter& m_presenter;
    const uint32_t m_index;
    // Written by the mixer's caller before the sample is scheduled, read by the render thread after.
    std::optional<REFERENCE_TIME> m_time;
    REFERENCE_TIME m_duration = 0;
    // Emptied by TakeShown, so one picture is passed to the tap at most once, even if the sample
    // is painted again.
    VideoFrame m_shown;
};

CEVRAllocatorPresenter::CEVRAllocatorPresenter(QWidget* window, HRESULT& result)
    : CDX9AllocatorPresenter(window, result)
{
    m_surfaceCount = SampleCountFor(*SettingsSnapshot());
}

// The thread runs on this object's members, and destroying a std::thread that is still joinable
// would terminate the program. StopWorker returns at once if the thread has already been stopped.
CEVRAllocatorPresenter::~CEVRAllocatorPresenter()
{
    StopWorker();
}

void* CEVRAllocatorPresenter::NonDelegatingQueryInterface(const IID& iid)
{
    // The pointer comes back as void* to this very class, so the caller must cast it to
    // CEVRAllocatorPresenter and not to one of its bases, whose address may differ.
    if (iid == kIid)
        return this;
    if (void* found = FindInterface<IMFGetService, IMFTopologyServiceLookupClient, IMFVideoPresenter, IMFClockStateSink,
                                    IMFRateSupport, IQualProp>(this, iid))
        return found;
    return CDX9AllocatorPresenter::NonDelegatingQueryInterface(iid);
}

Result<ComPtr<IUnknown>> CEVRAllocatorPresenter::CreateRenderer()
{
    const auto outer = MakeCom<COuterEVR>(*this);
    const auto filter = ComQuery<IBaseFilter>(outer.Get());
    const auto service = ComQuery<IMFGetService>(outer.Get());
    // Borrowed from the outer object, which stays alive through the local pointers here and
    // afterwards through the filter that is returned.
    auto* renderer =
        service ? static_cast<IMFVideoRenderer*>(service->GetService(MR_VIDEO_RENDER_SERVICE, IMFVideoRenderer::kIid))
                : nullptr;
    if (!filter || !renderer)
        return Failure{E_FAIL};
    if (const HRESULT result = renderer->InitializeRenderer(nullptr, this); Failed(result))
        return Failure{result};
    // Kept for PresentNext, which uses the observer to turn sample times into positions. Without
    // it the sample time is used unchanged.
    m_pinObserver = HookRendererInputPin(&outer->Inner().Input());
    return ComPtr<IUnknown>(filter.Get());
}

void* CEVRAllocatorPresenter::GetService(const GUID& service, const IID& iid)
{
    if (service == MR_VIDEO_RENDER_SERVICE)
        return NonDelegatingQueryInterface(iid);
    return nullptr;
}

// The three pointers are stored before the thread starts, because the render thread reads them
// without a lock.
HRESULT CEVRAllocatorPresenter::InitServicePointers(IMFTopologyServiceLookup& lookup)
{
    m_mixer = static_cast<IMFTransform*>(lookup.LookupService(MR_VIDEO_MIXER_SERVICE, IMFTransform::kIid));
    m_eventSink = static_cast<IMediaEventSink*>(lookup.LookupService(MR_VIDEO_RENDER_SERVICE, IMediaEventSink::kIid));
    m_presentationClock = static_cast<IMFClock*>(lookup.LookupService(MR_VIDEO_RENDER_SERVICE, IMFClock::kIid));
    StartWorker();
    return S_OK;
}

HRESULT CEVRAllocatorPresenter::ReleaseServicePointers()
{
    // Joining the thread comes first: until it has ended it may still call the mixer, the sink or
    // the clock that are cleared next.
    StopWorker();
    m_mixer = nullptr;
    m_eventSink = nullptr;
    m_presentationClock = nullptr;
    return S_OK;
}

// Without a sink the event is dropped. Call it with the state mutex released, as the receiver may
// call straight back into the presenter.
void CEVRAllocatorPresenter::Notify(GraphEventCode code, int64_t param1)
{
    if (m_eventSink)
        m_eventSink->Notify({code, param1, 0, nullptr});
}

void CEVRAllocatorPresenter::OnDeviceRecreated()
{
    Notify(EC_DISPLAY_CHANGED);
}

HRESULT CEVRAllocatorPresenter::OnClockStart(REFERENCE_TIME, REFERENCE_TIME)
{
    std::lock_guard lock(m_stateMutex);
    m_renderState = RenderState::Started;
    // Shows the next picture at once instead of waiting for a timer. That picture's presentation
    // arms the timer for the one after, which sets the chain going again.
    m_present = true;
    m_stateChanged.notify_all();
    return S_OK;
}

HRESULT CEVRAllocatorPresenter::OnClockRestart(REFERENCE_TIME systemTime)
{
    return OnClockStart(systemTime, 0);
}

HRESULT CEVRAllocatorPresenter::OnClockStop(REFERENCE_TIME)
{
    std::lock_guard lock(m_stateMutex);
    m_renderState = RenderState::Stopped;
    // With no timer armed the chain of pictures ends here. Scheduled samples stay queued, and a
    // later start goes on from them.
    m_frameTimer.reset();
    return S_OK;
}

HRESULT CEVRAllocatorPresenter::OnClockPause(REFERENCE_TIME)
{
    std::lock_guard lock(m_stateMutex);
    m_renderState = RenderState::Paused;
    m_frameTimer.reset();
    return S_OK;
}

HRESULT CEVRAllocatorPresenter::ProcessMessage(MFVP_MESSAGE_TYPE message, uintptr_t param)
{
    switch (message) {
    case MFVP_MESSAGE_TYPE::FLUSH: {
        std::unique_lock lock(m_stateMutex);
        // In this state no render thread exists to clear the flag, so the wait below would never
        // end.
        if (m_renderState == RenderState::Shutdown)
            break;
        m_flush = true;
        m_stateChanged.notify_all();
        // The render thread does the flushing and clears the flag, so on return the queue has been
        // emptied. StopWorker clears it too, which frees a caller caught here during shutdown. The
        // render thread itself must never send this message, as it would wait for itself.
        m_stateChanged.wait(lock, [this] { return !m_flush; });
        // Asks for the first picture after the flush to be shown as soon as it arrives, even while
        // paused.
        m_present = true;
        m_stateChanged.notify_all();
        break;
    }
    case MFVP_MESSAGE_TYPE::INVALIDATEMEDIATYPE:
        // A type that could not be agreed is a failure, which the renderer passes on as a refused type.
        return RenegotiateMediaType();
    case MFVP_MESSAGE_TYPE::PROCESSINPUTNOTIFY:
        TakeFramesFromMixer();
        break;
    case MFVP_MESSAGE_TYPE::BEGINSTREAMING: {
        m_framesDropped = 0;
        m_framesDrawn = 0;
        std::lock_guard lock(m_stateMutex);
        m_endOfStream = false;
        m_present = true;
        m_stateChanged.notify_all();
        break;
    }
    case MFVP_MESSAGE_TYPE::ENDSTREAMING:
        break;
    case MFVP_MESSAGE_TYPE::ENDOFSTREAM: {
        // What is scheduled is shown first.
        std::unique_lock lock(m_stateMutex);
        m_endOfStream = true;
        CompleteIfDrained(lock);
        break;
    }
    case MFVP_MESSAGE_TYPE::STEP: {
        std::lock_guard lock(m_stateMutex);
        // The count is clamped before it is narrowed to int. With 3, PresentNext shows a picture
        // and leaves 2, then 1, and on the third picture sets 0 and reports the step complete.
        m_stepCount = int(std::min<uintptr_t>(param, INT_MAX));
        m_present = true;
        m_stateChanged.notify_all();
        break;
    }
    case MFVP_MESSAGE_TYPE::CANCELSTEP: {
        std::unique_lock lock(m_stateMutex);
        if (std::exchange(m_stepCount, 0) != 0) {
            // The next picture that the step asked for stays unshown.
            m_present = false;
            // Clearing m_present is not enough when the render thread has already consumed it and
            // is waiting for a picture. The changed counter ends that wait.
            ++m_stepCancels;
            m_stateChanged.notify_all();
            lock.unlock();
            Notify(EC_STEP_COMPLETE, kNoTime);
        }
        break;
    }
    }
    return S_OK;
}

Result<MFVideoType> CEVRAllocatorPresenter::GetCurrentMediaType()
{
    std::lock_guard lock(m_stateMutex);
    // Shutdown is also the state before the first InitServicePointers, so this answer comes then
    // as well.
    if (m_renderState == RenderState::Shutdown)
        return Failure{MF_E_SHUTDOWN};
    if (!m_mediaType)
        return Failure{MF_E_NOT_INITIALIZED};
    return *m_mediaType;
}

// Walks through the mixer's offers in order and keeps the first that passes three steps: the mixer
// accepts it as a trial, the surfaces can be made for it, and the mixer accepts it for real. The
// loop ends without a match when the mixer has no further offer, and that call's failure code is
// returned.
HRESULT CEVRAllocatorPresenter::RenegotiateMediaType()
{
    if (!m_mixer)
        return MF_E_INVALIDREQUEST;
    HRESULT result = MF_E_NO_MORE_TYPES;
    for (uint32_t index = 0;; ++index) {
        {
            std::lock_guard lock(m_stateMutex);
            // Reset on each round, because UseMediaType may have stored a type that the final
            // SetOutputType then refused.
            m_mediaType.reset();
        }
        Result<MFVideoType> offered = m_mixer->GetOutputAvailableType(0, index);
        if (!offered)
            return offered.Code();
        if (!IsPresentable(*offered)) {
            result = MF_E_INVALIDMEDIATYPE;
            continue;
        }
        MFVideoType proposed = *offered;
        proposed.panScanEnabled = false;
        // The whole picture is made the visible part, so that the mixer's output has the same size
        // as the surfaces.
        proposed.minimumDisplayAperture = QRect(QPoint(), proposed.size);
        result = m_mixer->SetOutputType(0, proposed, true);
        // The surfaces are built between the trial and the real call, so that they exist by the
        // time the mixer is committed to the type.
        if (Succeeded(result))
            result = UseMediaType(proposed);
        if (Succeeded(result))
            result = m_mixer->SetOutputType(0, proposed, false);
        if (Succeeded(result))
            return result;
    }
}

HRESULT CEVRAllocatorPresenter::UseMediaType(const MFVideoType& type)
{
    const QSize ratio = type.pixelAspect.isEmpty() ? QSize(1, 1) : type.pixelAspect;
    // The rate is a fraction, width over height: 25/1 gives 10,000,000 × 1 / 25 = 400,000 units of
    // 100 ns. The test also keeps a rate of zero from dividing.
    if (type.frameRate.width() > 0)
        SetNominalFrameDuration(kUnitsPerSecond * type.frameRate.height() / type.frameRate.width());
    {
        const CAutoLock lock(m_lock);
        ReleaseVideoSurfaces();
        // The shape is the pixel size times the pixel aspect, left unreduced: 720×576 with 16:15
        // gives 11520×8640, which is 4:3.
        const QSize aspect(type.size.width() * ratio.width(), type.size.height() * ratio.height());
        SetVideoSize(type.size, aspect);
        m_currentSurface = 0;
        RETURN_IF_FAILED(AllocateVideoSurfaces());
    }
    // The allocator lock has been released by now. The sample lists are replaced under the state
    // mutex alone, one sample for each surface, with matching indices.
    std::lock_guard lock(m_stateMutex);
    m_scheduledSamples.clear();
    m_freeSamples.clear();
    for (int index = 0; index < m_surfaceCount; ++index)
        m_freeSamples.push_back(MakeCom<Sample>(*this, uint32_t(index)));
    m_mediaType = type;
    // The new surfaces hold no shown picture yet, so TakeFreeSample may hand out any sample index.
    m_shownSample.reset();
    m_mixerOutputPending = false;
    m_buffersInUse = 0;
    SetMixerOutputName(DescribeMediaGuid(type.subtype).remove(QStringLiteral("MEDIASUBTYPE_")));
    NotifyPlacement();
    return S_OK;
}

HRESULT CEVRAllocatorPresenter::WriteSurface(uint32_t index, const VideoFrame& frame)
{
    if (index >= uint32_t(m_surfaceCount))
        return E_INVALIDARG;
    // Held throughout, so that a paint under the same lock cannot see the current surface while it
    // is switched.
    const CAutoLock lock(m_lock);
    // The surface on show stays the current one for the paints between.
    const int shown = std::exchange(m_currentSurface, int(index));
    const gfx::Pixels pixels = frame.Pixels();
    // The result is kept rather than returned at once, because the current surface has to be put
    // back after a failure too.
    const HRESULT result = RunOnDevice([&](gfx::Context& context) {
        RETURN_IF_FAILED(LoadFrame(context, pixels));
        if (PresenterFlags::tearingTest)
            DrawTearingTest(context);
        return S_OK;
    });
    m_currentSurface = shown;
    return result;
}

// Runs until the free samples are used up or the mixer fails, which includes its ordinary answer
// that it needs more input. It is called for new input, by the render thread before it waits for a
// picture, and after a presentation that freed a sample.
HRESULT CEVRAllocatorPresenter::TakeFramesFromMixer()
{
    if (!m_mixer)
        return MF_E_INVALIDREQUEST;
    const std::lock_guard taking(m_mixerOutputMutex);
    for (;;) {
        ComPtr<Sample> sample;
        {
            std::lock_guard lock(m_stateMutex);
            if (m_renderState != RenderState::Shutdown)
                sample = TakeFreeSample();
            if (!sample) {
                // Remembers that the mixer may still hold a picture. PresentNext or the render
                // thread takes up the flag and calls again, and until then CompleteIfDrained holds
                // back the end of the stream.
                m_mixerOutputPending = true;
                return S_OK;
            }
        }
        const std::optional<REFERENCE_TIME> before =
            m_presentationClock ? m_presentationClock->GetCorrelatedTime() : std::nullopt;
        // No state mutex is held here, since the mixer calls back into Sample::Write, which takes
        // the allocator lock, and that lock comes before the state mutex. Meanwhile the sample is
        // in neither list, so nobody else can hand it out.
        const HRESULT result = m_mixer->ProcessOutput(0, *sample);
        const std::optional<REFERENCE_TIME> after =
            m_presentationClock ? m_presentationClock->GetCorrelatedTime() : std::nullopt;
        std::unique_lock lock(m_stateMutex);
        if (Failed(result)) {
            // A picture that did not reach its surface is not shown.
            m_freeSamples.push_back(std::move(sample));
            if (result == MF_E_TRANSFORM_NEED_MORE_INPUT)
                CompleteIfDrained(lock);
            return result;
        }
        if (before && after && m_eventSink) {
            lock.unlock();
            // The time the mixer took for this picture, measured on the presentation clock:
            // 1,050,000 after and 1,000,000 before reports 50,000, or 5 ms.
            Notify(EC_PROCESSING_LATENCY, *after - *before);
            lock.lock();
        }
        if (const REFERENCE_TIME duration = sample->SampleDuration(); duration > 0 && m_pinObserver)
            SetFPS(double(kUnitsPerSecond) / double(duration));
        m_scheduledSamples.push_back(std::move(sample));
        ++m_buffersInUse;
        m_stateChanged.notify_all();
    }
}

ComPtr<CEVRAllocatorPresenter::Sample> CEVRAllocatorPresenter::TakeFreeSample()
{
    // With one sample there is nothing to keep back.
    const size_t reserve = m_surfaceCount > 1 ? kReserveSamples : 0;
    // With 3 samples all free, two can be taken and the third stays. With one sample the reserve
    // is 0 and only an empty list ends here.
    if (m_freeSamples.size() <= reserve)
        return nullptr;
    // The one kept back is the one on show, which a repaint draws again while paused.
    auto free = std::ranges::find_if(
        m_freeSamples, [this](const ComPtr<Sample>& sample) { return sample->SurfaceIndex() != m_shownSample; });
    if (free == m_freeSamples.end()) {
        // The only sample is on show: it takes the next picture once that is to be shown.
        if (m_renderState != RenderState::Started && !m_awaitingPicture)
            return nullptr;
        free = m_freeSamples.begin();
    }
    ComPtr<Sample> sample = std::move(*free);
    m_freeSamples.erase(free);
    return sample;
}

// Call it with the lock held. The lock is released during the event and taken again, so callers
// must not rely on state they read before.
void CEVRAllocatorPresenter::CompleteIfDrained(std::unique_lock<std::mutex>& lock)
{
    // m_presenting covers the sample that has left the queue but is not yet painted: an empty
    // queue alone would report the end too early.
    if (!m_endOfStream || m_presenting || !m_scheduledSamples.empty())
        return;
    // A picture still waiting in the mixer comes first too.
    if (m_mixerOutputPending)
        return;
    // Cleared before the lock is released, so that a second caller arriving during the event does
    // not report the end again.
    m_endOfStream = false;
    lock.unlock();
    Notify(EC_COMPLETE);
    lock.lock();
}

void CEVRAllocatorPresenter::StartWorker()
{
    std::lock_guard lock(m_stateMutex);
    // A repeated InitServicePointers keeps the running thread. Assigning over a joinable
    // std::thread would terminate the program.
    if (m_renderState != RenderState::Shutdown)
        return;
    m_quit = false;
    m_flush = false;
    m_present = false;
    m_frameTimer.reset();
    m_renderState = RenderState::Stopped;
    // The new thread first takes the state mutex, so it sees nothing until this method has
    // finished.
    m_renderThread = std::thread([this] { RenderThread(); });
}

void CEVRAllocatorPresenter::StopWorker()
{
    {
        std::lock_guard lock(m_stateMutex);
        if (m_renderState == RenderState::Shutdown)
            return;
        m_quit = true;
        m_flush = true;
        m_stateChanged.notify_all();
    }
    // Joined with the mutex released, because the thread needs it to wake up and leave. For the
    // same reason this must not run on the render thread.
    m_renderThread.join();
    std::lock_guard lock(m_stateMutex);
    m_renderState = RenderState::Shutdown;
    m_flush = false;
    m_stateChanged.notify_all();
}

// Needs the state mutex. Samples go back unshown, and an end of stream still waiting is forgotten,
// so no completion is sent for it. m_shownSample stays, which keeps the picture on show from being
// overwritten.
void CEVRAllocatorPresenter::FlushScheduled()
{
    for (ComPtr<Sample>& sample : m_scheduledSamples)
        m_freeSamples.push_back(std::move(sample));
    m_scheduledSamples.clear();
    m_buffersInUse = 0;
    m_endOfStream = false;
}

void CEVRAllocatorPresenter::RenderThread()
{
    SetThreadName("EVR presenter");
    std::unique_lock lock(m_stateMutex);
    for (;;) {
        const auto woken = [this] {
            return m_quit || m_flush || m_present ||
                   (m_frameTimer && std::chrono::steady_clock::now() >= *m_frameTimer);
        };
        // The predicate also checks the time, so a spurious wake-up goes back to waiting, and a
        // timer that has already run out returns at once.
        if (m_frameTimer)
            m_stateChanged.wait_until(lock, *m_frameTimer, woken);
        else
            m_stateChanged.wait(lock, woken);
        // Quit is tested before flush, since StopWorker sets both and waits only for the thread to
        // end.
        if (m_quit)
            return;
        if (m_flush) {
            m_frameTimer.reset();
            FlushScheduled();
            m_flush = false;
            m_stateChanged.notify_all();
            continue;
        }
        // A request to present is used up here and goes ahead in any state, which is how steps
        // show pictures while paused. A timer counts only while started.
        if (!std::exchange(m_present, false)) {
            if (!m_frameTimer || std::chrono::steady_clock::now() < *m_frameTimer)
                continue;
            m_frameTimer.reset();
            if (m_renderState != RenderState::Started)
                continue;
        }
        // Read in the same locked stretch that used up m_present: an earlier cancel has already
        // cleared the request, and a later one changes the counter and is noticed below.
        const uint64_t cancels = m_stepCancels;
        // Lets TakeFreeSample give the mixer the sample on show, even when the clock is not
        // running.
        m_awaitingPicture = true;
        if (m_scheduledSamples.empty() && std::exchange(m_mixerOutputPending, false)) {
            // The mixer's picture waited for the sample on show.
            lock.unlock();
            TakeFramesFromMixer();
            lock.lock();
        }
        m_stateChanged.wait(
            lock, [&] { return m_quit || m_flush || m_stepCancels != cancels || !m_scheduledSamples.empty(); });
        m_awaitingPicture = false;
        // Nothing is shown; the top of the loop then deals with the quit or flush, or waits again
        // after a cancelled step.
        if (m_quit || m_flush || m_stepCancels != cancels)
            continue;
        lock.unlock();
        PresentNext();
        lock.lock();
    }
}

bool CEVRAllocatorPresenter::PresentNext()
{
    ComPtr<Sample> sample;
    {
        std::lock_guard lock(m_stateMutex);
        if (m_scheduledSamples.empty())
            return false;
        sample = m_scheduledSamples.front();
        m_scheduledSamples.pop_front();
        // Set together with the removal from the queue, so that no other thread finds the queue
        // empty with nothing in progress.
        m_presenting = true;
        m_shownSample = sample->SurfaceIndex();
    }
    {
        const CAutoLock lock(m_lock);
        // From here on repaints draw this sample's surface. The allocator lock is taken after the
        // state mutex is released, not inside it, which keeps the lock order.
        m_currentSurface = int(sample->SurfaceIndex());
    }
    const REFERENCE_TIME sampleTime = sample->SampleTime().value_or(0);
    m_presentedTime = m_pinObserver ? m_pinObserver->ToPosition(sampleTime) : sampleTime;
    // The time is set before painting, so that the subtitles drawn belong to this picture.
    ISubPicAllocatorPresenterImpl::SetTime(m_presentedTime);
    Paint(true);
    m_frameTap.Pass(sample->TakeShown());
    ++m_framesDrawn;
    --m_buffersInUse;

    std::unique_lock lock(m_stateMutex);
    if (m_stepCount == 1) {
        m_stepCount = 0;
        lock.unlock();
        Notify(EC_STEP_COMPLETE, sampleTime);
        lock.lock();
    } else if (m_stepCount > 1) {
        --m_stepCount;
        // More steps remain, so the next picture is asked for without any timer.
        m_present = true;
    }
    // Read afresh after the event above, during which the state may have changed. While steps
    // remain, no timer is armed.
    if (m_renderState == RenderState::Started && m_stepCount == 0)
        ScheduleNext(sampleTime + std::max<REFERENCE_TIME>(sample->SampleDuration(), 0));
    m_freeSamples.push_back(std::move(sample));
    m_presenting = false;
    const bool pending = std::exchange(m_mixerOutputPending, false);
    lock.unlock();
    // Called with the state mutex released, because it first takes the mixer output mutex, which
    // comes earlier in the lock order.
    if (pending)
        TakeFramesFromMixer();
    lock.lock();
    CompleteIfDrained(lock);
    return true;
}

/// Under the state mutex: arms the frame timer for the next picture, due when this one ends.
void CEVRAllocatorPresenter::ScheduleNext(REFERENCE_TIME due)
{
    const std::optional<REFERENCE_TIME> now =
        m_presentationClock ? m_presentationClock->GetCorrelatedTime() : std::nullopt;
    if (!now) {
        // Without a clock every picture goes out at once.
        m_present = true;
        return;
    }
    const int refresh = RefreshRate();
    // Half a refresh period in milliseconds, so that the picture is ready ahead of its refresh: 60
    // Hz gives 500 / 60 = 8. A picture due in 40 ms is then timed for 32 ms.
    const int64_t margin = refresh > 0 ? 500 / refresh : 0;
    const int64_t delay = (due - *now) / kUnitsPerMillisecond - margin;
    if (delay <= 0) {
        // The counter records a picture that is late; it is still shown, straight away.
        ++m_framesDropped;
        m_present = true;
        return;
    }
    m_frameTimer = std::chrono::steady_clock::now() + std::chrono::milliseconds(delay);
}

float CEVRAllocatorPresenter::MaxRate(bool thin)
{
    std::optional<MFVideoType> type;
    {
        std::lock_guard lock(m_stateMutex);
        type = m_mediaType;
    }
    const int refresh = RefreshRate();
    // Thinned playback, no agreed type or an unknown rate sets no limit.
    if (thin || !type || type->frameRate.width() <= 0 || type->frameRate.height() <= 0 || refresh == 0)
        return FLT_MAX;
    // The rate at which each refresh shows one picture, in whole numbers: 60 Hz with 24/1 gives 60
    // × 1 / 24 = 2.
    return float(int64_t(refresh) * type->frameRate.height() / type->frameRate.width());
}

Result<float> CEVRAllocatorPresenter::GetFastestRate(bool reverse, bool thin)
{
    if (m_renderState == RenderState::Shutdown)
        return Failure{MF_E_SHUTDOWN};
    const float rate = MaxRate(thin);
    return reverse ? -rate : rate;
}

HRESULT CEVRAllocatorPresenter::IsRateSupported(bool thin, float rate, float* nearest)
{
    if (!nearest)
        return E_POINTER;
    if (m_renderState == RenderState::Shutdown)
        return MF_E_SHUTDOWN;
    const float most = MaxRate(thin);
    if (std::abs(rate) > most) {
        *nearest = std::copysign(most, rate);
        return MF_E_UNSUPPORTED_RATE;
    }
    *nearest = rate;
    return S_OK;
}

int CEVRAllocatorPresenter::AvgFrameRate()
{
    // Cut off, not rounded: 23.976 gives 2397.
    return int(AverageFrameRate() * 100);
}

// Either pointer may be null. The shape combines the corrected width with the native height, and
// falls back to the native size when there is no corrected one.
void CEVRAllocatorPresenter::GetNativeVideoSize(QSize* size, QSize* aspect)
{
    const QSize native = GetVideoSize(false);
    const QSize shaped = GetVideoSize(true);
    if (size)
        *size = native;
    if (aspect)
        *aspect = shaped.isEmpty() ? native : QSize(shaped.width(), native.height());
}

Result<ComPtr<ISubPicAllocatorPresenter>> CreateEVRAllocatorPresenter(const CLSID& clsid, QWidget* window)
{
    if (clsid != CLSID_EVRAllocatorPresenter)
        return Failure{E_FAIL};
    // Starts as a failure, so that success has to be set by the constructor. On failure the local
    // pointer releases the presenter.
    HRESULT result = E_FAIL;
    auto presenter = MakeCom<CEVRAllocatorPresenter>(window, result);
    if (Failed(result))
        return Failure{result};
    return ComPtr<ISubPicAllocatorPresenter>(presenter.Get());
}

} // namespace DSObjects
