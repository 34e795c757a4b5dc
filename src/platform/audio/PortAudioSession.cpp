#include "platform/audio/PortAudioSession.h"

#include <dlfcn.h>
#include <portaudio.h>

namespace {

/// Which back ends there are depends on how PortAudio was built, so their setters are looked up by name.
template <class Handler>
void SetHandler(const char* setterName, Handler* handler)
{
    if (void* setter = dlsym(RTLD_DEFAULT, setterName))
        reinterpret_cast<void (*)(Handler*)>(setter)(handler);
}

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

void IgnoreText(const char*) {}

void SilenceBackEnds()
{
    SetHandler("snd_lib_error_set_handler", IgnoreAlsaError);
    for (const char* setter : {"jack_set_error_function", "jack_set_info_function", "PaUtil_SetDebugPrintFunction"})
        SetHandler(setter, IgnoreText);
}

} // namespace

PortAudioSession::PortAudioSession()
{
    static std::once_flag once;
    std::call_once(once, SilenceBackEnds);
    const auto lock = Lock();
    m_started = Pa_Initialize() == paNoError;
}

PortAudioSession::~PortAudioSession()
{
    const auto lock = Lock();
    if (m_started)
        Pa_Terminate();
}

std::unique_lock<std::mutex> PortAudioSession::Lock()
{
    static std::mutex mutex;
    return std::unique_lock(mutex);
}
