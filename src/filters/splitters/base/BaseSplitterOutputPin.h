#pragma once

#include "filters/splitters/base/BitRateMeter.h"
#include "filters/splitters/base/Packet.h"
#include "filters/splitters/base/SlotQueue.h"
#include "filters/splitters/base/SplitterInterfaces.h"
#include "platform/graph/BasePin.h"
#include "util/DSMPropertyBag.h"

#include <thread>

class CBaseSplitterFilter;
class PacketBuffers;

/// A splitter's output. The demux thread queues packets; a thread of the pin's own takes them downstream.
///
/// `OnNewSegment`, `DeliverPacket` and `DeliverEndOfStream` never run at the same time, so the state that a format's
/// pin keeps for re-framing needs no lock.
class CBaseSplitterOutputPin : public CBaseOutputPin, public IDSMPropertyBagImpl, public IBitRateInfo {
public:
    CBaseSplitterOutputPin(CBaseSplitterFilter& filter, QString name, std::vector<CMediaType> types,
                           int bufferCount = 1);

    void* NonDelegatingQueryInterface(const IID& iid) override;
    std::vector<CMediaType> EnumMediaTypes() override;
    HRESULT CheckMediaType(const CMediaType& type) override;
    HRESULT Active() override;
    void Inactive() override;
    HRESULT DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) final;
    HRESULT DeliverBeginFlush() final;
    HRESULT DeliverEndFlush() final;

    uint32_t CurrentBitRate() const override { return m_bitRate.Current(); }
    uint32_t AverageBitRate() const override { return m_bitRate.Average(); }

    /// False when the stream ends at a switcher's input that is not the active one.
    bool IsSelectedDownstream();

protected:
    /// A new pass begins: forget what is left of the last one.
    virtual void OnNewSegment() {}
    /// Sends one packet as one sample. A format's pin overrides this to cut or join packets, and calls it for each
    /// result. Anything but S_OK stops the pin until the next flush.
    virtual HRESULT DeliverPacket(Packet packet);
    /// Whether long stretches without packets are normal, as for subtitles.
    virtual bool IsSparseStream() const;

    AllocatorProperties DecideBufferSize() override;
    /// The splitter's buffers for packet data.
    PacketBuffers& Buffers();
    /// For a pin that learns its types after it has been made.
    void ReplaceMediaTypes(std::vector<CMediaType> types);
    /// Where in the media the times of this pass count from.
    REFERENCE_TIME SegmentStart() const { return m_segment.start; }

private:
    friend CBaseSplitterFilter;

    /// The filter's seeking, with this pin as the caller.
    class Seeking final : public CPosPassThru {
    public:
        explicit Seeking(CBaseSplitterOutputPin& pin) : CPosPassThru(pin), m_pin(pin) {}

        HRESULT SetPositions(SeekPosition current, SeekPosition stop) override;

    private:
        ComPtr<IMediaSeeking> Upstream() override;

        CBaseSplitterOutputPin& m_pin;
    };

    /// An empty entry marks the end of the stream.
    using Entry = std::optional<Packet>;

    HRESULT EnqueuePacket(std::unique_lock<std::mutex>& flowLock, Entry entry);
    void ClearQueue();
    void DeliveryThread();
    void HandOver(IMediaSample& sample, Bytes data);
    void SetDeliveryPriority(DeliveryPriority priority);
    bool AnyPinDownstream(const std::function<bool(IPin&)>& test);
    void PrimeScriptRenderer();

    CBaseSplitterFilter& m_splitter;
    Seeking m_seeking{*this};
    const int m_bufferCount;
    BitRateMeter m_bitRate;
    Segment m_segment;
    bool m_typeChanged = false; ///< The next sample must carry the type.

    // Guarded by the filter's flow mutex.
    std::vector<CMediaType> m_types;
    std::optional<CMediaType> m_unsentType; ///< For the next packet that is queued.
    SlotQueue<Entry> m_queue;
    size_t m_queuedBytes = 0;
    HRESULT m_deliveryResult = S_OK;
    bool m_sparse = false;
    bool m_delivering = false;
    bool m_threadWanted = false;
    std::condition_variable m_queueChanged;
    /// Ends the delivery thread's gathering early: for a stop, a flush or the end of the stream.
    std::condition_variable m_gatheringCut;
    std::thread m_thread;
};
