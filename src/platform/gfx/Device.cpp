/*
 * Runs drawing jobs one at a time on a thread that owns an OpenGL context made through EGL,
 * without a window. Create starts the thread and waits for its first answer, which says whether
 * the context works. After that Run hands over a job, wakes the thread and waits for the result.
 * Two events pass the job and the result back and forth, and a null job ends the thread.
 */
#include "platform/gfx/Device.h"

#include "platform/base/Notice.h"
#include "platform/base/Thread.h"

#define EGL_NO_X11
#include <EGL/egl.h>
#include <EGL/eglext.h>

namespace gfx {
namespace {

/// It stays open for the life of the process, whose devices all share it.
EGLDisplay SharedDisplay()
{
    // Initialised once, even when several threads ask at the same time. The default display is
    // tried only if the surfaceless one fails.
    static const EGLDisplay display = [] {
        const EGLDisplay surfaceless = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, nullptr, nullptr);
        if (eglInitialize(surfaceless, nullptr, nullptr))
            return surfaceless;
        const EGLDisplay usual = eglGetDisplay(EGL_DEFAULT_DISPLAY);
        return eglInitialize(usual, nullptr, nullptr) ? usual : EGL_NO_DISPLAY;
    }();
    return display;
}

/// Prefers a context that reports a reset of the graphics card.
EGLContext CreateContext(EGLDisplay display)
{
    // The choice of API holds for the calling thread and has to precede the context, as EGL
    // otherwise makes one for OpenGL ES.
    if (!eglBindAPI(EGL_OPENGL_API))
        return EGL_NO_CONTEXT;
    for (const EGLint onReset : {EGL_LOSE_CONTEXT_ON_RESET, EGL_NO_RESET_NOTIFICATION}) {
        const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                     3,
                                     EGL_CONTEXT_MINOR_VERSION,
                                     3,
                                     EGL_CONTEXT_OPENGL_RESET_NOTIFICATION_STRATEGY,
                                     onReset,
                                     EGL_NONE};
        if (const EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes))
            return context;
    }
    return EGL_NO_CONTEXT;
}

/// Gives the calling thread a context while it lives.
class CurrentContext {
public:
    CurrentContext() = default;
    CurrentContext(const CurrentContext&) = delete;
    ~CurrentContext()
    {
        // A current context is released first; destroying it while current would only mark it for
        // deletion.
        eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(m_display, m_context);
        eglReleaseThread();
    }

    explicit operator bool() const { return m_current; }

private:
    // Members are initialised in this order, and each needs the one before.
    const EGLDisplay m_display = SharedDisplay();
    const EGLContext m_context = CreateContext(m_display);
    const bool m_current = m_context && eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context);
};

} // namespace

Result<std::unique_ptr<Device>> Device::Create()
{
    std::unique_ptr<Device> device(new Device);
    // The thread answers once before any job, with the outcome of making its context.
    device->m_answered.Wait();
    if (Succeeded(device->m_result))
        return device;
    NoticeOnce(MachineLack::OpenGl);
    return Failure{device->m_result};
}

// The thread is declared last, so the events and fields that it uses exist before it starts.
Device::Device() : m_thread(&Device::Serve, this) {}

Device::~Device()
{
    // Ends the loop in Serve. No Run may be under way, as the caller's mutex isn't taken here.
    m_job = nullptr;
    m_asked.Set();
    m_thread.join();
}

HRESULT Device::Run(const Job& job)
{
    std::lock_guard lock(m_callerMutex);
    // A pointer is enough, because the job outlives the wait below.
    m_job = &job;
    m_asked.Set();
    m_answered.Wait();
    return m_result;
}

void Device::Answer(HRESULT result)
{
    m_result = result;
    m_answered.Set();
}

void Device::Serve()
{
    SetThreadName("render device");
    const CurrentContext current;
    if (!current)
        return Answer(E_FAIL);

    // Declared after the current context and so destroyed before it, while its GL calls still
    // work.
    Context context;
    Answer(S_OK);
    for (m_asked.Wait(); m_job; m_asked.Wait()) {
        // Textures given up since the last job are deleted here, on the thread that has the
        // context.
        context.DeleteDiscarded();
        Answer((*m_job)(context));
    }
}

} // namespace gfx
