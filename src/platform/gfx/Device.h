#pragma once

#include "platform/base/Sync.h"
#include "platform/gfx/Context.h"

#include <functional>
#include <thread>

namespace gfx {

/// An OpenGL 3.3 context and the one thread that uses it. It needs neither a window nor a display server.
class Device {
public:
    using Job = std::function<HRESULT(Context&)>;

    /// On a machine that cannot draw, it also tells the user so. The first one opens the display that all share,
    /// which loads the graphics driver: a good part of a second, and some 60 MiB of resident code.
    static Result<std::unique_ptr<Device>> Create();
    ~Device();

    /// Runs the job on the device's thread and waits for it. From any other thread; callers take turns.
    HRESULT Run(const Job& job);

private:
    Device();

    void Serve();
    void Answer(HRESULT result);

    std::mutex m_callerMutex;
    /// These two change hands with the events. No job means that the thread is to end.
    const Job* m_job = nullptr;
    HRESULT m_result = S_OK;
    CAMEvent m_asked;
    CAMEvent m_answered;
    std::thread m_thread;
};

} // namespace gfx
