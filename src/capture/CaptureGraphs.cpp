#include "capture/CaptureGraphs.h"

#include "content/GraphWiring.h"
#include "platform/audio/PortAudioSession.h"
#include "platform/graph/ClassIds.h"
#include "platform/graph/FilterGraph.h"
#include "platform/stock/NullRenderer.h"
#include "platform/stock/capture/AudioCapture.h"
#include "preview/RunningGraphs.h"
#include "util/Trace.h"

#include <QCoreApplication>
#include <QScopeGuard>

namespace {

DShowPara g_recordContext;
DShowPara g_screenContext;
uint64_t g_generations = 0;
/// Whether the last graph that asked for the system mix went without it, and said so.
bool g_toldSystemMixMissing = false;

template <class Interface>
HRESULT QueryGraph(DShowPara& context, ComPtr<Interface>& into, const char* iid, const char* member)
{
    into = ComQuery<Interface>(context.pGB);
    if (into)
        return S_OK;
    DebugTrace(QString("FAILED(hr=0x%1) in dShowPara->pGB->QueryInterface(%2, (void **)&dShowPara->%3)\n")
                   .arg(uint32_t(E_NOINTERFACE), 0, 16)
                   .arg(iid, member));
    return E_NOINTERFACE;
}

void StopCapture(DShowPara& context);

/// Runs `call` on the UI thread, unless the context's graph is gone by then.
std::function<void()> OnUiThread(DShowPara& context, CaptureLost call)
{
    if (!call)
        return {};
    const uint64_t generation = context.generation;
    return [&context, generation, call = std::move(call)] {
        QMetaObject::invokeMethod(
            qApp,
            [&context, generation, call] {
                if (context.generation == generation && context.pME)
                    call();
            },
            Qt::QueuedConnection);
    };
}

/// Takes the graph's events on the UI thread; an aborted or ended device stream means the device is gone.
void WatchDevice(DShowPara& context, CaptureLost lost)
{
    if (!lost || !context.pME)
        return;
    context.pME->SetNotifyCallback(OnUiThread(context, [&context, lost = std::move(lost)] {
        bool gone = false;
        while (const std::optional<GraphEvent> event = context.pME->GetEvent(std::chrono::milliseconds(0)))
            gone = gone || event->code == EC_ERRORABORT || event->code == EC_COMPLETE;
        if (!gone)
            return;
        StopCapture(context);
        lost();
    }));
}

CaptureLost Telling(const SystemMixNotice& notice, SystemMixNews news)
{
    if (!notice)
        return {};
    return [notice, news] { notice(news); };
}

/// The machine may lack the system mix: the first graph that goes without it says so, and one that has it again
/// makes the next loss worth telling.
void TellWhetherSystemMixIsMissing(DShowPara& context, const CAudioGrabberIPTransformFilter& grabber,
                                   const SystemMixNotice& notice)
{
    if (grabber.HasLoopback() || grabber.MicrophoneIsSystemMix()) {
        g_toldSystemMixMissing = false;
        return;
    }
    if (std::exchange(g_toldSystemMixMissing, true))
        return;
    if (const std::function<void()> tell = OnUiThread(context, Telling(notice, SystemMixNews::Missing)))
        tell();
}

void ResetState(DShowPara& context)
{
    context.playing = false;
    context.rate = 1.0;
    context.volumeRate = 1.0;
}

WAVEFORMATEX* StartCapture(DShowPara& context, RecorderSlotId slot, WAVEFORMATEX& format, const QString& device,
                           bool monitoring, bool systemOnly, bool mono, LevelSink meter, CaptureLost lost,
                           SystemMixNotice systemMix, CaptureSounding sounding)
{
    ReleaseCaptureContext(context);
    // A start that fails leaves nothing running: no graph, no device watch and no stream of the system mix.
    bool started = false;
    const auto releaseUnlessStarted = qScopeGuard([&] {
        if (!started)
            ReleaseCaptureContext(context);
    });
    if (Failed(CreateCaptureContext(context)))
        return nullptr;
    IGraphBuilder& graph = *context.pGB;

    const ComPtr<IBaseFilter> source = FindDeviceFilter(CLSID_AudioInputDeviceCategory, device);
    if (!source)
        return nullptr;
    context.deviceName = device.left(260);
    if (Failed(graph.AddFilter(*source, "CapAudioDevice")))
        return nullptr;

    // While a call that the sound server held up still holds the sound library, no device opens: that server has
    // stopped answering, and asking it for the system mix would only keep the caller waiting.
    if (PortAudioSession::HeldUp())
        return nullptr;
    const auto grabber = MakeCom<CAudioGrabberIPTransformFilter>();
    grabber->Configure(format, monitoring, systemOnly, mono, slot, std::move(meter));
    // A microphone that the same server delivers would keep the caller waiting as long again, and then fail too.
    const auto input = ComQuery<IAudioInputSource>(source);
    if (grabber->ServerUnanswered() && input && input->ReadsServerDefault())
        return nullptr;
    // The context's pointer is the graph's reference: it is taken only once the graph holds the filter.
    if (Failed(graph.AddFilter(*grabber, "CapGrabber")))
        return nullptr;
    context.grabber = grabber.Get();

    IPin* grabberInput = GetInPin(*grabber, 0);
    bool connected = false;
    for (int i = 0; i < CountPins(*source, PinDirection::Output) && grabberInput && !connected; ++i)
        if (IPin* output = GetOutPin(*source, i))
            connected = !Failed(graph.Connect(*output, *grabberInput));
    if (!connected)
        return nullptr;

    const auto renderer = MakeCom<CDiscardingRenderer>();
    if (Failed(graph.AddFilter(*renderer, "NULL Renderer")) || Failed(ConnectFilters(graph, *grabber, *renderer)))
        return nullptr;

    context.rotCookie = RegisterGraphInRot(graph);
    WatchDevice(context, std::move(lost));
    grabber->OnFirstSound(OnUiThread(context, std::move(sounding)));
    grabber->StartLoopback(OnUiThread(context, Telling(systemMix, SystemMixNews::Lost)));
    // The device opens here; the graph's clock starts once it has given its first block, which the caller hears of.
    if (Failed(context.pMC->Run()))
        return nullptr;
    context.playing = true;
    started = true;
    if (monitoring)
        TellWhetherSystemMixIsMissing(context, *grabber, systemMix);
    return &format;
}

void StopCapture(DShowPara& context)
{
    if (!context.pMC)
        return;
    if (context.pME)
        context.pME->SetNotifyCallback({});
    if (context.grabber)
        context.grabber->RequestStop();
    context.pMC->Stop();
    if (context.rotCookie != 0)
        RevokeGraphFromRot(std::exchange(context.rotCookie, 0));
    ReleaseCaptureContext(context);
}

} // namespace

void InitDefaultWaveFormat(WAVEFORMATEX& format)
{
    format = {.wFormatTag = WAVE_FORMAT_PCM,
              .nChannels = 2,
              .nSamplesPerSec = 44100,
              .nAvgBytesPerSec = 176400,
              .nBlockAlign = 4,
              .wBitsPerSample = 16,
              .cbSize = 0};
}

HRESULT CreateCaptureContext(DShowPara& context)
{
    context = DShowPara();
    context.generation = ++g_generations;
    context.pGB = MakeCom<CFilterGraph>();
    if (!context.pGB) {
        DebugTrace(QString("FAILED(hr=0x%1) in CoCreateInstance(CLSID_FilterGraph, NULL, CLSCTX_INPROC_SERVER, "
                           "IID_IGraphBuilder, (void **)&dShowPara->pGB)\n")
                       .arg(uint32_t(E_OUTOFMEMORY), 0, 16));
        return E_OUTOFMEMORY;
    }
    RETURN_IF_FAILED(QueryGraph(context, context.pMC, "IID_IMediaControl", "pMC"));
    RETURN_IF_FAILED(QueryGraph(context, context.pMS, "IID_IMediaSeeking", "pMS"));
    RETURN_IF_FAILED(QueryGraph(context, context.pBA, "IID_IBasicAudio", "pBA"));
    return QueryGraph(context, context.pME, "IID_IMediaEventEx", "pME");
}

void ReleaseCaptureContext(DShowPara& context)
{
    if (!context.pGB)
        return;
    if (context.rotCookie != 0)
        RevokeGraphFromRot(std::exchange(context.rotCookie, 0));
    if (context.pME)
        context.pME->SetNotifyCallback({});
    if (context.pMC)
        context.pMC->Stop();
    context.grabber = nullptr;
    context.pME = nullptr;
    context.pMC = nullptr;
    context.pMS = nullptr;
    context.pBA = nullptr;
    context.pGB = nullptr;
    ResetState(context);
}

WAVEFORMATEX* StartRecordAudioCapture(WAVEFORMATEX& format, const QString& device, bool monitoring, bool systemOnly,
                                      bool mono, LevelSink meter, CaptureLost lost, SystemMixNotice systemMix,
                                      CaptureSounding sounding)
{
    return StartCapture(g_recordContext, RecorderSlotId::Record, format, device, monitoring, systemOnly, mono,
                        std::move(meter), std::move(lost), std::move(systemMix), std::move(sounding));
}

WAVEFORMATEX* StartScreenAudioCapture(WAVEFORMATEX& format, const QString& device, bool monitoring, bool systemOnly,
                                      bool mono, LevelSink meter, CaptureLost lost, SystemMixNotice systemMix,
                                      CaptureSounding sounding)
{
    return StartCapture(g_screenContext, RecorderSlotId::Screen, format, device, monitoring, systemOnly, mono,
                        std::move(meter), std::move(lost), std::move(systemMix), std::move(sounding));
}

void StopRecordAudioCapture()
{
    StopCapture(g_recordContext);
}

void StopScreenAudioCapture()
{
    StopCapture(g_screenContext);
}

void ResetScreenCaptureContext()
{
    ResetState(g_screenContext);
    g_screenContext.pGB = nullptr;
    g_screenContext.pMC = nullptr;
}

bool IsRecordAudioCaptureRunning()
{
    return g_recordContext.pGB != nullptr;
}

bool IsScreenAudioCaptureRunning()
{
    return g_screenContext.pGB != nullptr;
}
