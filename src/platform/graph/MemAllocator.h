#pragma once

#include "platform/graph/MediaSample.h"

#include <condition_variable>
#include <memory>
#include <mutex>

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
