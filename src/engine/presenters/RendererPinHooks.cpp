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
    if (!g_decoderAnnounced) {
        if (start)
            m_lastSampleStart = *start;
        return;
    }
    // The lock only waits for a pause command in progress: the renderer's own wait comes after it.
    const std::lock_guard lock(PauseLock());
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
