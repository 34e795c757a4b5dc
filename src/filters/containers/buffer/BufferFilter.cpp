#include "filters/containers/buffer/BufferFilter.h"

#include "platform/graph/MediaSample.h"

#include <sys/resource.h>

namespace {

constexpr auto kDrainLook = std::chrono::milliseconds(50);
constexpr int kTimeCritical = 15;

/// The nice value of a thread of the design's priority.
int NiceOf(int priority)
{
    return priority >= kTimeCritical ? -20 : std::clamp(-5 * priority, -19, 19);
}

} // namespace

CBufferFilterOutputPin::~CBufferFilterOutputPin() = default;

HRESULT CBufferFilterOutputPin::Active()
{
    {
        CAutoLock lock(Filter().StateLock());
        CAutoLock receiveLock(m_transform.ReceiveLock());
        if (IsConnected() && !m_queue)
            m_queue = std::make_unique<COutputQueue>(*ConnectedTo());
    }
    return CTransformOutputPin::Active();
}

void CBufferFilterOutputPin::Inactive()
{
    // Decommitting first frees a sample that waits for one of our buffers; the receive lock then waits for it to
    // leave the queue alone.
    CTransformOutputPin::Inactive();
    CAutoLock lock(Filter().StateLock());
    CAutoLock receiveLock(m_transform.ReceiveLock());
    m_queue.reset();
}

HRESULT CBufferFilterOutputPin::Deliver(IMediaSample& sample)
{
    return m_queue ? m_queue->Receive(sample) : S_OK;
}

HRESULT CBufferFilterOutputPin::DeliverEndOfStream()
{
    if (m_queue)
        m_queue->EndOfStream();
    return S_OK;
}

HRESULT CBufferFilterOutputPin::DeliverBeginFlush()
{
    // A flush comes without the receive lock, which a waiting sample may hold.
    CAutoLock lock(Filter().StateLock());
    if (m_queue)
        m_queue->BeginFlush();
    return S_OK;
}

HRESULT CBufferFilterOutputPin::DeliverEndFlush()
{
    if (m_queue)
        m_queue->EndFlush();
    return S_OK;
}

HRESULT CBufferFilterOutputPin::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    if (m_queue)
        m_queue->NewSegment(start, stop, rate);
    return S_OK;
}

CBufferFilter::CBufferFilter() : CTransformFilter(kClsid)
{
    m_output = std::make_unique<CBufferFilterOutputPin>(*this);
}

void* CBufferFilter::NonDelegatingQueryInterface(const IID& iid)
{
    if (void* found = FindInterface<IBufferFilter>(this, iid))
        return found;
    return CTransformFilter::NonDelegatingQueryInterface(iid);
}

HRESULT CBufferFilter::SetBuffers(int count)
{
    if (m_output->IsConnected())
        return VFW_E_ALREADY_CONNECTED;
    m_buffers = count;
    return S_OK;
}

int CBufferFilter::GetFreeBuffers() const
{
    CAutoLock lock(StateLock());
    const COutputQueue* queue = Output().Queue();
    return queue ? m_buffers - int(queue->Size()) : 0;
}

HRESULT CBufferFilter::SetPriority(int priority)
{
    CAutoLock lock(StateLock());
    const COutputQueue* queue = Output().Queue();
    if (!queue)
        return E_UNEXPECTED;
    const std::optional<int> thread = queue->ThreadId();
    if (!thread)
        return E_FAIL;
    return ::setpriority(PRIO_PROCESS, id_t(*thread), NiceOf(priority)) == 0 ? S_OK : E_FAIL;
}

HRESULT CBufferFilter::CheckTransform(const CMediaType& input, const CMediaType& output)
{
    return input == output ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

std::vector<CMediaType> CBufferFilter::GetOutputTypes()
{
    if (!m_input->IsConnected())
        return {};
    return {m_input->CurrentMediaType()};
}

AllocatorProperties CBufferFilter::DecideBufferSize()
{
    AllocatorProperties properties;
    if (const IMemAllocator* allocator = m_input->Allocator())
        properties = allocator->GetProperties();
    properties.bufferCount = std::max(properties.bufferCount, m_buffers.load());
    return properties;
}

/// An oversized or empty sample is dropped, and the graph told once; the next one delivered is discontinuous.
HRESULT CBufferFilter::Transform(IMediaSample& input, IMediaSample& output)
{
    // Buffers that were agreed without a size grow to what they are given.
    const ByteSpan data = input.Data();
    const size_t room = m_output->Allocator() ? m_output->Allocator()->GetProperties().bufferSize : 0;
    if (data.empty() || (room != 0 && output.Buffer().size() < data.size())) {
        if (!std::exchange(m_qualityReported, true))
            NotifyEvent(EC_QUALITY_CHANGE);
        return S_FALSE;
    }
    output.SetData(data);
    return S_OK;
}

void CBufferFilter::StopStreaming()
{
    const COutputQueue* queue = Output().Queue();
    while (queue && queue->Size() > 0 && !m_input->IsFlushing())
        std::this_thread::sleep_for(kDrainLook);
}
