#pragma once

#include "platform/graph/PropertySets.h"
#include "platform/graph/TransformFilter.h"

/// The input of a decoder that may be sent whole packs or PES packets of a program stream.
class CDecoderInputPin : public CTransformInputPin, public IKsPropertySet {
public:
    using CTransformInputPin::CTransformInputPin;

    void* NonDelegatingQueryInterface(const IID& iid) override;
    HRESULT Receive(IMediaSample& sample) override;

    HRESULT Set(const GUID&, uint32_t, ByteSpan) override { return E_NOTIMPL; }
    Result<Bytes> Get(const GUID&, uint32_t) override { return Failure{E_NOTIMPL}; }
    Result<uint32_t> QuerySupported(const GUID&, uint32_t) override { return Failure{E_NOTIMPL}; }

    /// The payload of a sample of the pin's current type.
    ByteSpan StripPesHeaders(ByteSpan data) const { return StripPesHeaders(data, CurrentMediaType().Pair()); }
    /// Empty when the data ends inside a header. Data of a type that has no such headers comes back whole.
    static ByteSpan StripPesHeaders(ByteSpan data, const MediaTypePair& type);

protected:
    /// Sees each sample first, without the receive lock. S_FALSE consumes it.
    virtual HRESULT PreprocessSample(IMediaSample&) { return S_OK; }
};
