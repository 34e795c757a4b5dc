/*
 * Ties the worker thread to the filter's state: leaving the stopped state creates it and sends
 * kRun, while stopping or the last release sends kExit and then joins it.
 */
#include "filters/containers/muxer/MuxingThreadFilter.h"

void CMuxingThreadFilter::FinalRelease()
{
    if (ThreadExists())
        CallWorker(kExit);
    Close();
}

HRESULT CMuxingThreadFilter::Stop()
{
    CAutoLock lock(StateLock());
    RETURN_IF_FAILED(CBaseFilter::Stop());
    if (ThreadExists()) {
        CallWorker(kExit);
        Close();
    }
    return S_OK;
}

HRESULT CMuxingThreadFilter::Pause()
{
    CAutoLock lock(StateLock());
    // Read before the base class changes the state; pausing a running filter must not start a
    // second thread.
    const bool wasStopped = IsStopped();
    const HRESULT result = CBaseFilter::Pause();
    if (Succeeded(result) && wasStopped) {
        Close();
        if (Create())
            CallWorker(kRun);
    }
    return result;
}

HRESULT CMuxingThreadFilter::Run(REFERENCE_TIME start)
{
    CAutoLock lock(StateLock());
    return CBaseFilter::Run(start);
}
