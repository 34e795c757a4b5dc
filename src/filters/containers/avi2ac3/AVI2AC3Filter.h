#pragma once

#include "platform/graph/TransformFilter.h"

/// Repacks AC-3 and DTS frames between the wave types of an AVI file and the types of a DVD, whose decoders take
/// them: it wraps each payload in a PES packet (and a pack), cut into sectors where it would not fit one packet, or
/// takes such headers off. The frames themselves pass unchanged.
class CAVI2AC3Filter final : public CTransformFilter {
public:
    static constexpr CLSID kClsid = "93230DD0-7B3C-4EFB-AFBB-DC380FEC9E6B"_guid;

    CAVI2AC3Filter() : CTransformFilter(kClsid) {}

private:
    HRESULT CheckInputType(const CMediaType& type) override;
    HRESULT CheckTransform(const CMediaType& input, const CMediaType& output) override;
    /// For a DVD input its wave type; for a wave input bare, PES without and with a format, pack without and with.
    std::vector<CMediaType> GetOutputTypes() override;
    AllocatorProperties DecideBufferSize() override;
    HRESULT Receive(IMediaSample& sample) override;
    HRESULT Transform(IMediaSample& input, IMediaSample& output) override;

    /// A payload too long for one PES packet, in sector-sized packets of its own.
    HRESULT DeliverInPieces(IMediaSample& input, ByteSpan payload);
};
