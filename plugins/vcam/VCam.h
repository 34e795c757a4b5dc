#pragma once

#include "SectionReader.h"

#include "content/MMTimer.h"
#include "platform/base/Guarded.h"
#include "platform/graph/PropertySets.h"
#include "platform/graph/SourceFilter.h"
#include "platform/graph/StreamConfig.h"

/// The camera's output. It connects with one type only: the one that `SetFormat` chose, at first the section's size in
/// 24 bits.
class CVCamStream final : public CSourceStream, public IAMStreamConfig, public IKsPropertySet {
public:
    explicit CVCamStream(CSource& filter);

    void* NonDelegatingQueryInterface(const IID& iid) override;
    std::vector<CMediaType> EnumMediaTypes() override;
    HRESULT CheckMediaType(const CMediaType& type) override;

    /// Takes 24- or 32-bit RGB, and brings its size and frame length within the limits. When the connected pin refuses
    /// the new format, the old one stays.
    HRESULT SetFormat(const CMediaType& type) override;
    CMediaType GetFormat() override { return m_format.Get(); }
    int GetNumberOfCapabilities() override;
    std::optional<StreamCapability> GetStreamCaps(int index) override;

    HRESULT Set(const GUID&, uint32_t, ByteSpan) override { return E_NOTIMPL; }
    Result<Bytes> Get(const GUID& set, uint32_t id) override;
    Result<uint32_t> QuerySupported(const GUID& set, uint32_t id) override;

private:
    AllocatorProperties DecideBufferSize() override;
    HRESULT OnThreadCreate() override;
    HRESULT FillBuffer(IMediaSample& sample) override;

    REFERENCE_TIME ConfiguredFrameLength() const;
    CMediaType OfferedType(int index) const;
    const VIDEOINFOHEADER& ConnectedFormat() const { return *CurrentMediaType().Format<VIDEOINFOHEADER>(); }

    SectionReader m_section;
    Guarded<CMediaType> m_format;

    // For the streaming thread.
    CMMTimer m_timer;
    REFERENCE_TIME m_streamTime = 0;
};

/// A capture device that shows what Melodra mixes.
class CVCam final : public CSource {
public:
    static constexpr CLSID kClsid = "C40A68ED-3013-43C0-829A-D16389B14DC4"_guid;

    CVCam() : CSource(kClsid) {}

    void* NonDelegatingQueryInterface(const IID& iid) override;

private:
    CVCamStream m_stream{*this};
};
