#include "engine/presenters/RendererPinHooks.h"

namespace DSObjects {
namespace {

std::atomic<bool> g_decoderAnnounced = false;

} // namespace

void RendererPinObserver::OnNewSegment(REFERENCE_TIME start, REFERENCE_TIME, double rate)
{
    m_segmentStart = start;
    m_rate = rate > 0 ? rate : 1.0;
}

void RendererPinObserver::OnReceive(IMediaSample& sample)
{
    const std::optional<REFERENCE_TIME> start = sample.Properties().start;
    // The streaming thread never waits for a pause command: that command waits for the filters' locks, which the
    // thread holds while it delivers. A picture that comes during a pause is held by the paused renderer.
    std::unique_lock<std::mutex> lock;
    if (g_decoderAnnounced)
        lock = std::unique_lock(PauseLock(), std::try_to_lock);
    if (start)
        m_lastSampleStart = *start;
}

std::shared_ptr<RendererPinObserver> HookRendererInputPin(CBaseInputPin* pin)
{
    if (!pin)
        return nullptr;
    auto observer = std::make_shared<RendererPinObserver>();
    pin->SetObserver(observer);
    return observer;
}

void AnnounceDecoder()
{
    g_decoderAnnounced = true;
}

bool DecoderAnnounced()
{
    return g_decoderAnnounced;
}

std::mutex& PauseLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace DSObjects
