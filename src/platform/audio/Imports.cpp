// PortAudio's and the sound server's functions that the program calls, each calling the library's own, which is
// opened at the first call into it: with the sound system's own libraries that they bring, they took a tenth of the
// start of a tool that plays nothing. A function that the program comes to call is added here, or the program does
// not link.

#include "platform/audio/SoundLibraries.h"
#include "platform/base/DeferredLibrary.h"

#include <portaudio.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/stream.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>

extern "C" {
#include <libavcodec/version.h>
}

namespace {

// Forwards the program's PortAudio and PulseAudio calls to libraries opened at run time, through
// one handle for each library. An entry below pairs a handle with a function's name, its
// parameters and the arguments to pass on, while `Pa_Initialize` is written out by hand because
// another library has to be opened before it. `FindInPortAudio` serves names that may be absent,
// over the same handle as the PortAudio entries. The handles are `constinit`, so they are ready
// before any constructor of a global object runs and could call in here.
constinit DeferredLibrary portaudio{"libportaudio.so.2"};
// Serves all the `pa_` entries, as the plain and the threaded main loop live in the same library
// as contexts and streams. The number in the name is the library's binary interface, which has to
// match the headers included above.
constinit DeferredLibrary pulse{"libpulse.so.0"};
/// Opened for the program's life before PortAudio first looks at the ALSA devices. ALSA's AC-3 encoder plug-in needs
/// FFmpeg's codec library, and the plug-in, closed after the look, would close it and the libraries that it brings, and
/// with them what those allocated as they loaded (12 KiB at each start of PortAudio).
constinit DeferredLibrary codecs{"libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR)};

} // namespace

// The address comes back untyped, so the caller has to cast it to the function's exact signature;
// `SetHandler` does so after testing for null. The names asked for include ALSA's and JACK's as
// well as PortAudio's own.
void* FindInPortAudio(const char* name)
{
    // A null result is an ordinary answer here: the handler for that back end is then left unset.
    // A session silences the back ends before its first start, so this lookup can reach the
    // library ahead of `Pa_Initialize`. That does not upset the order kept there, as the devices
    // are looked at only during the start.
    return portaudio.FindOptional(name);
}

// The inner parentheses keep a list with commas together as one macro argument, and a function
// without parameters passes two empty pairs. The second list has to repeat the names of the first
// in the same order.
DEFERRED_FUNCTION(portaudio, Pa_CloseStream, (PaStream * stream), (stream))
DEFERRED_FUNCTION(portaudio, Pa_GetDefaultInputDevice, (), ())
DEFERRED_FUNCTION(portaudio, Pa_GetDefaultOutputDevice, (), ())
DEFERRED_FUNCTION(portaudio, Pa_GetDeviceCount, (), ())
DEFERRED_FUNCTION(portaudio, Pa_GetDeviceInfo, (PaDeviceIndex device), (device))
DEFERRED_FUNCTION(portaudio, Pa_GetHostApiCount, (), ())
DEFERRED_FUNCTION(portaudio, Pa_GetStreamInfo, (PaStream * stream), (stream))
DEFERRED_FUNCTION(portaudio, Pa_GetStreamReadAvailable, (PaStream * stream), (stream))

extern "C" __attribute__((visibility("hidden"))) PaError Pa_Initialize()
{
    // Called only for its effect of opening the library, so the result is dropped, and a machine
    // without that library still starts PortAudio. It has to come before the call below, during
    // which the ALSA plug-in is loaded and closed.
    codecs.FindOptional("avcodec_version");
    // Looked up once, as a static local is initialised by one thread while others wait. The
    // pointer has to come from the library: calling `Pa_Initialize` by name here would call this
    // very function again without end.
    static auto* const function = portaudio.Resolve<decltype(Pa_Initialize)>("Pa_Initialize");
    // The error code goes back unchanged, and `StartLibrary` counts a session only on `paNoError`.
    // PortAudio counts its starts too, so each successful one needs its own `Pa_Terminate`: two
    // sessions take two, and the devices are released at the second.
    return function();
}

// `input` and `output` have the same type, so swapping them in the second list would still
// compile. `AudioOutput::Open` passes null and then its parameters, and would then be asking about
// recording instead of playing.
DEFERRED_FUNCTION(portaudio, Pa_IsFormatSupported,
                  (const PaStreamParameters* input, const PaStreamParameters* output, double rate),
                  (input, output, rate))
DEFERRED_FUNCTION(portaudio, Pa_IsStreamStopped, (PaStream * stream), (stream))
DEFERRED_FUNCTION(portaudio, Pa_OpenStream,
                  (PaStream * *stream, const PaStreamParameters* input, const PaStreamParameters* output, double rate,
                   unsigned long framesPerBuffer, PaStreamFlags flags, PaStreamCallback* callback, void* context),
                  (stream, input, output, rate, framesPerBuffer, flags, callback, context))
DEFERRED_FUNCTION(portaudio, Pa_ReadStream, (PaStream * stream, void* buffer, unsigned long frames),
                  (stream, buffer, frames))
DEFERRED_FUNCTION(portaudio, Pa_SetStreamFinishedCallback, (PaStream * stream, PaStreamFinishedCallback* callback),
                  (stream, callback))
DEFERRED_FUNCTION(portaudio, Pa_StartStream, (PaStream * stream), (stream))
DEFERRED_FUNCTION(portaudio, Pa_StopStream, (PaStream * stream), (stream))
DEFERRED_FUNCTION(portaudio, Pa_Terminate, (), ())

DEFERRED_FUNCTION(pulse, pa_context_connect,
                  (pa_context * context, const char* server, pa_context_flags_t flags, const pa_spawn_api* api),
                  (context, server, flags, api))
DEFERRED_FUNCTION(pulse, pa_context_disconnect, (pa_context * context), (context))
DEFERRED_FUNCTION(pulse, pa_context_get_server_info, (pa_context * context, pa_server_info_cb_t callback, void* data),
                  (context, callback, data))
DEFERRED_FUNCTION(pulse, pa_context_get_sink_info_by_name,
                  (pa_context * context, const char* name, pa_sink_info_cb_t callback, void* data),
                  (context, name, callback, data))
DEFERRED_FUNCTION(pulse, pa_context_get_source_info_list,
                  (pa_context * context, pa_source_info_cb_t callback, void* data), (context, callback, data))
DEFERRED_FUNCTION(pulse, pa_context_get_state, (const pa_context* context), (context))
DEFERRED_FUNCTION(pulse, pa_context_new, (pa_mainloop_api * api, const char* name), (api, name))
DEFERRED_FUNCTION(pulse, pa_context_set_state_callback,
                  (pa_context * context, pa_context_notify_cb_t callback, void* data), (context, callback, data))
DEFERRED_FUNCTION(pulse, pa_context_set_subscribe_callback,
                  (pa_context * context, pa_context_subscribe_cb_t callback, void* data), (context, callback, data))
DEFERRED_FUNCTION(pulse, pa_context_subscribe,
                  (pa_context * context, pa_subscription_mask_t mask, pa_context_success_cb_t callback, void* data),
                  (context, mask, callback, data))
DEFERRED_FUNCTION(pulse, pa_context_unref, (pa_context * context), (context))
DEFERRED_FUNCTION(pulse, pa_mainloop_dispatch, (pa_mainloop * loop), (loop))
DEFERRED_FUNCTION(pulse, pa_mainloop_free, (pa_mainloop * loop), (loop))
DEFERRED_FUNCTION(pulse, pa_mainloop_get_api, (pa_mainloop * loop), (loop))
DEFERRED_FUNCTION(pulse, pa_mainloop_new, (), ())
DEFERRED_FUNCTION(pulse, pa_mainloop_poll, (pa_mainloop * loop), (loop))
DEFERRED_FUNCTION(pulse, pa_mainloop_prepare, (pa_mainloop * loop, int timeout), (loop, timeout))
DEFERRED_FUNCTION(pulse, pa_operation_unref, (pa_operation * operation), (operation))
DEFERRED_FUNCTION(pulse, pa_stream_connect_record,
                  (pa_stream * stream, const char* device, const pa_buffer_attr* attributes, pa_stream_flags_t flags),
                  (stream, device, attributes, flags))
DEFERRED_FUNCTION(pulse, pa_stream_disconnect, (pa_stream * stream), (stream))
DEFERRED_FUNCTION(pulse, pa_stream_drop, (pa_stream * stream), (stream))
DEFERRED_FUNCTION(pulse, pa_stream_get_device_name, (const pa_stream* stream), (stream))
DEFERRED_FUNCTION(pulse, pa_stream_get_sample_spec, (pa_stream * stream), (stream))
DEFERRED_FUNCTION(pulse, pa_stream_get_state, (const pa_stream* stream), (stream))
DEFERRED_FUNCTION(pulse, pa_stream_new,
                  (pa_context * context, const char* name, const pa_sample_spec* format, const pa_channel_map* map),
                  (context, name, format, map))
DEFERRED_FUNCTION(pulse, pa_stream_peek, (pa_stream * stream, const void** data, size_t* size), (stream, data, size))
DEFERRED_FUNCTION(pulse, pa_stream_set_read_callback, (pa_stream * stream, pa_stream_request_cb_t callback, void* data),
                  (stream, callback, data))
DEFERRED_FUNCTION(pulse, pa_stream_set_state_callback, (pa_stream * stream, pa_stream_notify_cb_t callback, void* data),
                  (stream, callback, data))
DEFERRED_FUNCTION(pulse, pa_stream_unref, (pa_stream * stream), (stream))
DEFERRED_FUNCTION(pulse, pa_threaded_mainloop_free, (pa_threaded_mainloop * loop), (loop))
DEFERRED_FUNCTION(pulse, pa_threaded_mainloop_get_api, (pa_threaded_mainloop * loop), (loop))
DEFERRED_FUNCTION(pulse, pa_threaded_mainloop_lock, (pa_threaded_mainloop * loop), (loop))
DEFERRED_FUNCTION(pulse, pa_threaded_mainloop_new, (), ())
DEFERRED_FUNCTION(pulse, pa_threaded_mainloop_signal, (pa_threaded_mainloop * loop, int waitForAccept),
                  (loop, waitForAccept))
DEFERRED_FUNCTION(pulse, pa_threaded_mainloop_start, (pa_threaded_mainloop * loop), (loop))
DEFERRED_FUNCTION(pulse, pa_threaded_mainloop_stop, (pa_threaded_mainloop * loop), (loop))
DEFERRED_FUNCTION(pulse, pa_threaded_mainloop_unlock, (pa_threaded_mainloop * loop), (loop))
DEFERRED_FUNCTION(pulse, pa_threaded_mainloop_wait, (pa_threaded_mainloop * loop), (loop))
