#pragma once

// The pins of a multiplexer built on `CBaseMuxerFilter`.

#include "filters/containers/muxer/BitStream.h"
#include "filters/containers/muxer/MuxerPacket.h"
#include "platform/base/Sync.h"
#include "platform/graph/BasePin.h"
#include "util/DSMPropertyBag.h"

#include <deque>
#include <memory>

class CBaseMuxerFilter;

/// The duration that the filter owning `peer`, or else `peer` itself, gives; 0 when neither does.
REFERENCE_TIME UpstreamDuration(IPin& peer);

/// Pairs an input of a multiplexer with the output that writes its stream alone.
struct IBaseMuxerRelatedPin : virtual IUnknown {
    static constexpr IID kIid = "EE6F2741-7DB4-4AAD-A3CB-545208EE4C0A"_guid;

    /// Borrowed: both pins belong to the same filter.
    virtual HRESULT SetPairedPin(IPin* pin) = 0;
    virtual IPin* GetPairedPin() const = 0;
};

class CBaseMuxerRelatedPin : public IBaseMuxerRelatedPin {
public:
    HRESULT SetPairedPin(IPin* pin) override
    {
        m_paired = pin;
        return S_OK;
    }
    IPin* GetPairedPin() const override { return m_paired; }

private:
    std::atomic<IPin*> m_paired = nullptr;
};

/// Takes one stream, copies each sample into a queue for the multiplexer's thread, and carries the properties of
/// everything upstream of it (those set further upstream win).
class CBaseMuxerInputPin : public CBaseInputPin, public CBaseMuxerRelatedPin, public IDSMPropertyBagImpl {
public:
    CBaseMuxerInputPin(const QString& name, CBaseMuxerFilter& filter);

    void* NonDelegatingQueryInterface(const IID& iid) override;

    /// Counts through the process, over the pins of every multiplexer.
    int StreamId() const { return m_streamId; }
    /// The upstream duration read when the pin connected; 0 when unknown.
    REFERENCE_TIME Duration() const { return m_duration; }
    /// Whether the connection is of subtitles or text.
    bool CarriesSubtitles() const;
    bool IsEndOfStream() const { return m_endOfStream; }

    HRESULT CheckMediaType(const CMediaType& type) override;
    HRESULT Active() override;
    void Inactive() override;
    HRESULT Receive(IMediaSample& sample) override;
    HRESULT EndOfStream() override;
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

    // For the multiplexer's thread.

    /// The oldest packet, still queued, under the queue lock; null when none is.
    template <class Look>
    auto LookAtOldest(Look&& look) const
    {
        std::lock_guard lock(m_queueMutex);
        return look(m_queue.empty() ? nullptr : m_queue.front().get());
    }
    std::unique_ptr<MuxerQueuedPacket> TakeQueuedPacket();
    /// Lets a pin that waits on a full queue deliver.
    void AcceptMore() { m_accept.Set(); }

protected:
    HRESULT CompleteConnect(IPin& peer) override;
    void BreakConnect() override;

private:
    static constexpr size_t kQueueRoom = 100;

    void CopyUpstreamProperties(IPin& peer);
    /// Waits a while for room, then queues the packet anyway, unless the filter stopped or the pin is flushing.
    void QueuePacket(std::unique_ptr<MuxerQueuedPacket> packet);
    bool IsStreaming() const;

    CBaseMuxerFilter& m_muxer;
    const int m_streamId;
    std::mutex m_receiveMutex; ///< Serialises `Receive`, `EndOfStream` and `NewSegment`.
    REFERENCE_TIME m_latestStart = kNoTime;
    std::atomic<REFERENCE_TIME> m_duration = 0;
    std::atomic<bool> m_endOfStream = false;
    int m_nextIndex = 0;
    mutable std::mutex m_queueMutex; ///< Guards `m_queue`; taken after `m_receiveMutex`.
    std::deque<std::unique_ptr<MuxerQueuedPacket>> m_queue;
    CAMEvent m_accept{CAMEvent::Reset::Manual, true}; ///< Set while the queue has room.
};

/// Writes the container into a file writer through its `IStream`.
class CBaseMuxerOutputPin : public CBaseOutputPin {
public:
    CBaseMuxerOutputPin(const QString& name, CBaseMuxerFilter& filter);

    std::vector<CMediaType> EnumMediaTypes() override;
    HRESULT CheckMediaType(const CMediaType& type) override;
    HRESULT DeliverEndOfStream() override;

    /// Made on first use from the connected pin's `IStream`, with errors thrown, which empties the file. Null when
    /// the pin is not connected to one.
    IBitStream* AcquireBitStream();

protected:
    AllocatorProperties DecideBufferSize() override { return {1, 1}; }
    HRESULT CompleteConnect(IPin& peer) override;
    void BreakConnect() override;
    /// Flushes and lets go of the writer.
    void ReleaseBitStream();

private:
    std::mutex m_bitStreamMutex;
    ComPtr<CBitStream> m_bitStream;
};
