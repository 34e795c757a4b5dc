/*
 * Lends reusable memory buffers as reference-counted samples and limits how many are out at once.
 * `GetBuffer` waits for a place, prepares a sample with `Lend` and gives up ownership of it; the
 * last `Release` passes it to `TakeBack`, which keeps or deletes it and wakes a waiter. A sample
 * on loan holds a reference to its pool, so the pool outlives its loans. The mutex guards the
 * pool's state, while a sample's own contents have no lock.
 */
#include "platform/graph/MemAllocator.h"

#include <new>

namespace {

/// Sizes come from files, and no picture or packet is anywhere near this.
constexpr size_t kLargestBuffer = size_t(1) << 30;

// The alignment must be the one given to `operator new` in `AllocatePadded`.
struct AlignedDelete {
    void operator()(uint8_t* bytes) const { operator delete(bytes, std::align_val_t(IMediaSample::kAlignment)); }
};

using AlignedBytes = std::unique_ptr<uint8_t, AlignedDelete>;

AlignedBytes AllocatePadded(size_t size)
{
    constexpr size_t kPadding = IMediaSample::kAlignment;
    AlignedBytes bytes(static_cast<uint8_t*>(operator new(size + kPadding, std::align_val_t(kPadding))));
    // Only the padding is zeroed, not the data. A size of 1000 takes 1064 bytes, and a size of 0
    // still takes 64.
    std::memset(bytes.get() + size, 0, kPadding);
    return bytes;
}

} // namespace

class CMemAllocator::Sample final : public IMediaSample, public IAdoptingSample {
public:
    void Lend(CMemAllocator& pool, size_t length)
    {
        m_pool = &pool;
        m_properties = {};
        // A larger buffer from an earlier loan is kept, old bytes included. The null test matters
        // for a length of 0, which exceeds no capacity but still needs its padding.
        if (length > m_capacity || !m_bytes) {
            m_bytes = AllocatePadded(length);
            m_capacity = length;
        }
        m_length = length;
    }

    /// Hands adopted bytes back to their producer, outside the pool's lock.
    void ReturnAdopted()
    {
        if (m_owner) {
            // Clearing keeps the vector's room, so the producer gets an empty buffer that it can
            // fill again.
            m_adopted.clear();
            std::exchange(m_owner, nullptr)->GiveBack(std::move(m_adopted));
            m_adopted = {};
        }
    }

    void* QueryInterface(const IID& iid) override
    {
        return FindInterface<IUnknown, IMediaSample, IAdoptingSample>(this, iid);
    }
    void AddRef() override { m_references.fetch_add(1, std::memory_order_relaxed); }
    void Release() override
    {
        if (m_references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            // Moving the reference to a local keeps the pool alive through `TakeBack` and ends the
            // sample's hold on it. `TakeBack` may delete this sample, so no member is touched
            // afterwards.
            const ComPtr<CMemAllocator> pool = std::move(m_pool);
            pool->TakeBack(this);
        }
    }

    SampleProperties& Properties() override { return m_properties; }
    MutableByteSpan Buffer() override
    {
        return m_owner ? MutableByteSpan(m_adopted).first(m_adopted.size() - kAlignment)
                       : MutableByteSpan(m_bytes.get(), m_capacity);
    }
    MutableByteSpan Data() override { return {m_owner ? m_adopted.data() : m_bytes.get(), m_length}; }
    MutableByteSpan Resize(size_t length) override
    {
        if (m_owner) {
            // The padding is part of the adopted bytes' size, and stays zeroed after the new end.
            std::fill_n(m_adopted.begin() + ptrdiff_t(std::min(length, m_length)), kAlignment, uint8_t(0));
            // `m_adopted` is always `m_length + kAlignment` long. Cutting 1000 bytes to 400 zeroes
            // 400 to 463, then drops the rest.
            m_adopted.resize(length + kAlignment);
            m_length = length;
            return Data();
        }
        if (length > m_capacity) {
            // Half as much again is added, so that slowly growing packets do not reallocate each
            // time: 1000 bytes give a capacity of 1500.
            m_capacity = length + length / 2;
            AlignedBytes larger = AllocatePadded(m_capacity);
            std::memcpy(larger.get(), m_bytes.get(), m_length);
            m_bytes = std::move(larger);
        }
        m_length = length;
        return Data();
    }

    void Adopt(Bytes bytes, std::shared_ptr<IBytesOwner> owner) override
    {
        // Bytes adopted earlier in the same loan go back to their own owner before they are
        // replaced.
        ReturnAdopted();
        m_length = bytes.size();
        bytes.resize(m_length + kAlignment);
        m_adopted = std::move(bytes);
        m_owner = std::move(owner);
    }

private:
    ComPtr<CMemAllocator> m_pool; ///< Only while on loan.
    std::atomic<int> m_references = 0;
    SampleProperties m_properties;
    AlignedBytes m_bytes;
    size_t m_capacity = 0;
    size_t m_length = 0;
    /// Data and padding, in place of `m_bytes`, while `m_owner` is set.
    Bytes m_adopted;
    std::shared_ptr<IBytesOwner> m_owner;
};

CMemAllocator::CMemAllocator() = default;
CMemAllocator::~CMemAllocator() = default;

void* CMemAllocator::NonDelegatingQueryInterface(const IID& iid)
{
    return FindInterface<IUnknown, IMemAllocator>(this, iid);
}

HRESULT CMemAllocator::SetProperties(const AllocatorProperties& properties)
{
    // A count of 0 is left to mean that nothing has been set, which `Commit` checks.
    if (properties.bufferCount < 1)
        return E_INVALIDARG;
    if (properties.bufferSize > kLargestBuffer)
        return E_OUTOFMEMORY;
    std::lock_guard lock(m_mutex);
    if (m_committed)
        return VFW_E_ALREADY_COMMITTED;
    m_properties = properties;
    return S_OK;
}

AllocatorProperties CMemAllocator::GetProperties() const
{
    std::lock_guard lock(m_mutex);
    return m_properties;
}

HRESULT CMemAllocator::Commit()
{
    std::lock_guard lock(m_mutex);
    if (m_properties.bufferCount == 0)
        return VFW_E_SIZENOTSET;
    m_committed = true;
    return S_OK;
}

void CMemAllocator::Decommit()
{
    std::lock_guard lock(m_mutex);
    m_committed = false;
    // Only idle samples are freed here. Those on loan stay usable and still count in `m_onLoan`
    // until `TakeBack` deletes them, or keeps them if the pool is committed again by then.
    m_free.clear();
    m_changed.notify_all();
}

Result<ComPtr<IMediaSample>> CMemAllocator::GetBuffer()
{
    std::unique_lock lock(m_mutex);
    // The limit is on loans, not on samples made, so the free list can be empty when the wait
    // ends.
    m_changed.wait(lock, [this] { return !m_committed || m_onLoan < m_properties.bufferCount; });
    if (!m_committed)
        return Failure{VFW_E_NOT_COMMITTED};

    // The sample that came back last is the most likely to be in the cache still.
    if (m_free.empty())
        m_free.push_back(std::make_unique<Sample>());
    // `Lend` comes before the release and the count: if its allocation throws, the list still owns
    // the sample and no place is lost.
    m_free.back()->Lend(*this, m_properties.bufferSize);
    const ComPtr<IMediaSample> sample = m_free.back().release();
    m_free.pop_back();
    ++m_onLoan;
    return sample;
}

void CMemAllocator::TakeBack(Sample* sample)
{
    std::unique_ptr<Sample> returned(sample);
    // Done before locking, since `GiveBack` is the producer's code and could otherwise run while
    // the pool's mutex is held.
    returned->ReturnAdopted();
    std::unique_lock lock(m_mutex);
    --m_onLoan;
    if (m_committed)
        m_free.push_back(std::move(returned));
    lock.unlock();
    m_changed.notify_one();
}

ComPtr<IMediaSample> MakeSample(ByteSpan data, const SampleProperties& properties)
{
    const auto pool = MakeCom<CMemAllocator>();
    // The size is capped so that `SetProperties` accepts it; `SetData` grows the buffer for
    // anything larger. With one buffer and no loans, `GetBuffer` does not wait. The sample's
    // reference keeps this local pool alive after the return.
    pool->SetProperties({1, std::min(data.size(), kLargestBuffer)});
    pool->Commit();
    ComPtr<IMediaSample> sample = *pool->GetBuffer();
    sample->SetData(data);
    sample->Properties() = properties;
    return sample;
}
