#pragma once

#include "platform/graph/MediaSample.h"

#include <condition_variable>
#include <memory>
#include <mutex>

/// Takes back the buffers that samples have carried for it. For any thread.
struct IBytesOwner {
    virtual void GiveBack(Bytes bytes) = 0;

protected:
    ~IBytesOwner() = default;
};

/// A sample of plain memory that can carry a producer's own buffer as its data, so that bytes which are already in a
/// buffer go downstream without a copy. The sample still comes from its pool, whose count holds the producer back.
struct IAdoptingSample : virtual IUnknown {
    static constexpr IID kIid = "3F0B6C2E-8D41-4A97-B5E3-61C92A7D0F48"_guid;

    /// Makes `bytes` the sample's data until the sample goes back to its pool, when `owner` gets them, on the thread
    /// that released the sample last. The bytes keep `IMediaSample::kAlignment` zeroed bytes after their end, which
    /// their room usually has already; they are aligned as the heap aligns them, to 16 bytes.
    virtual void Adopt(Bytes bytes, std::shared_ptr<IBytesOwner> owner) = 0;
};

/// The allocator of plain memory. A buffer is made when it is first needed and then used again and again.
class CMemAllocator : public CUnknown, public IMemAllocator {
public:
    CMemAllocator();
    ~CMemAllocator() override;

    void* NonDelegatingQueryInterface(const IID& iid) override;

    HRESULT SetProperties(const AllocatorProperties& properties) override;
    AllocatorProperties GetProperties() const override;
    HRESULT Commit() override;
    void Decommit() override;
    Result<ComPtr<IMediaSample>> GetBuffer() override;

private:
    class Sample;

    void TakeBack(Sample* sample);

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    AllocatorProperties m_properties;
    bool m_committed = false;
    int m_onLoan = 0;
    std::vector<std::unique_ptr<Sample>> m_free;
};

/// A sample that belongs to no pool, holding a copy of `data`.
ComPtr<IMediaSample> MakeSample(ByteSpan data, const SampleProperties& properties = {});
