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

    /// On a machine that cannot draw, it also tells the user so.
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

/// Opens the display that every device shares, which loads the graphics driver and takes a good part of a second the
/// first time. A program that is going to draw may call it beside its start, from any thread; the first `Create`
/// otherwise does it.
void PrepareDisplay();

} // namespace gfx
