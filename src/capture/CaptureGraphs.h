#pragma once

// The small graphs that bring a capture device's sound to a recording: device, audio grabber, null renderer. There is
// one for the record pane and one for the screen capture; both may run at once. Started and stopped on the UI thread.

#include "capture/AudioGrabber.h"
#include "platform/graph/GraphInterfaces.h"

struct IBasicVideo;

/// One capture graph.
struct DShowPara {
    ComPtr<IGraphBuilder> pGB;
    ComPtr<IMediaControl> pMC;
    ComPtr<IMediaSeeking> pMS;
    ComPtr<IBasicAudio> pBA;
    ComPtr<IMediaEventEx> pME;
    /// Held by the graph; null whenever the graph is released.
    CAudioGrabberIPTransformFilter* grabber = nullptr;
    QString deviceName;
    uint32_t rotCookie = 0;
    bool playing = false;
    double rate = 1.0;
    double volumeRate = 1.0;
    /// Counts the graphs built, so that news of one that is gone is not taken for the next.
    uint64_t generation = 0;
};

/// Called on the UI thread when the sound device of a running capture graph stops delivering: it was unplugged or
/// its server went away. The graph is stopped by then.
using CaptureLost = std::function<void()>;

/// What a capture graph that was asked for the system mix tells of it.
enum class SystemMixNews {
    /// The graph runs without it: no sound server, or one without a default output. Told once, until a graph has it
    /// again; never for a microphone that is itself the system mix, which is then heard once.
    Missing,
    /// It stopped delivering while the graph ran.
    Lost,
};
/// Called on the UI thread; the microphone goes on alone either way.
using SystemMixNotice = std::function<void(SystemMixNews)>;

/// PCM, 44 100 Hz, 16-bit stereo.
void InitDefaultWaveFormat(WAVEFORMATEX& format);

/// Called on the UI thread once the context's graph runs with its device's sound: the device has given its first
/// block, which the graph waited for before its clock started.
using CaptureSounding = std::function<void()>;

/// Builds the context's graph for the named device and sets it running; the three flags go to the grabber as its
/// monitoring, system-only and mono flags, and `meter` gets its levels. Gives `format`, as the grabber set it, or null
/// when the device is missing or the graph cannot be built or run; the recording then goes without sound.
///
/// Returns without waiting for the device's first sound, which a slow input gives seconds later: `sounding` says when
/// it has come, and `lost` when the device fails meanwhile. A device that stays silent calls neither for a while, so
/// the caller bounds its wait. `systemMix` hears when the system mix that `monitoring` asks for is missing or stops
/// delivering.
WAVEFORMATEX* StartRecordAudioCapture(WAVEFORMATEX& format, const QString& device, bool monitoring, bool systemOnly,
                                      bool mono, LevelSink meter = {}, CaptureLost lost = {},
                                      SystemMixNotice systemMix = {}, CaptureSounding sounding = {});
WAVEFORMATEX* StartScreenAudioCapture(WAVEFORMATEX& format, const QString& device, bool monitoring, bool systemOnly,
                                      bool mono, LevelSink meter = {}, CaptureLost lost = {},
                                      SystemMixNotice systemMix = {}, CaptureSounding sounding = {});
/// Nothing when the context has no graph.
void StopRecordAudioCapture();
void StopScreenAudioCapture();
void ResetScreenCaptureContext();

HRESULT CreateCaptureContext(DShowPara& context);
void ReleaseCaptureContext(DShowPara& context);

/// For tests: whether a context has a graph.
bool IsRecordAudioCaptureRunning();
bool IsScreenAudioCaptureRunning();
