#pragma once

#include "platform/stock/StockDecoder.h"

/// Decodes the audio formats that have no decoder of their own, to interleaved integer PCM: 24 or 32 bits where the
/// stream holds integers that deep, else 16. The true layout rides on the first sample where it differs from the
/// agreed.
class CStockAudioDecoder final : public CStockDecoder {
public:
    CStockAudioDecoder();

private:
    bool IsForAnother(const CMediaType& type, AVCodecID codec) const override;
    HRESULT CheckTransform(const CMediaType& input, const CMediaType& output) override;
    std::vector<CMediaType> GetOutputTypes() override;
    AllocatorProperties DecideBufferSize() override;
    HRESULT SetMediaType(PinDirection direction, const CMediaType& type) override;

    bool Prepare(AVPacket& packet) override;
    HRESULT DeliverFrame(const AVFrame& frame) override;
    void ForgetStream() override { m_nextStart.reset(); }

    bool RestoreWavPack(AVPacket& packet);
    void AnnounceShortTtaFrame(ByteSpan frame);
    CMediaType ExpectedType() const;
    REFERENCE_TIME StartOf(const AVFrame& frame) const;

    mutable std::mutex m_expectedMutex;
    PcmFormat m_expected; ///< What the decoder promised when it opened.
    PcmFormat m_delivered;
    std::optional<REFERENCE_TIME> m_nextStart;
    Bytes m_restored; ///< The packet in hand, when it is not the sample's own bytes.
    std::optional<REFERENCE_TIME> m_lastSyncPoint;
};
