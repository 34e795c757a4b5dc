#pragma once

#include "platform/base/Thread.h"
#include "platform/graph/BaseFilter.h"

/// A multiplexer whose muxing runs on a thread of its own: the thread starts as the filter leaves the stopped state,
/// and is told to end, and joined, as it stops or goes. Its `ThreadProc` answers `kRun` and ends at `kExit`.
class CMuxingThreadFilter : public CBaseFilter, protected CAMThread {
public:
    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME start) override;

protected:
    enum Command { kExit = 0, kRun = 1 };

    CMuxingThreadFilter(const CLSID& clsid, const char* threadName) : CBaseFilter(clsid), CAMThread(threadName) {}

    /// Ends the thread while the whole object is still there.
    void FinalRelease() override;
};
