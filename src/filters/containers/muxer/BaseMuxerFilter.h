#pragma once

#include "filters/containers/muxer/BaseMuxerRawOutputPin.h"
#include "filters/containers/muxer/MuxingThreadFilter.h"
#include "platform/graph/Seeking.h"
#include "util/DSMChapterBag.h"
#include "util/DSMResourceBag.h"

#include <memory>
#include <vector>

/// The frame of a multiplexer: any number of inputs (one free input is always offered), the output "Output" that
/// writes the container through a file writer's `IStream`, and for each input a raw output that writes its stream
/// alone. One thread takes the queued samples of all inputs in time order and hands them to the four stages that a
/// container overrides. A write that fails ends the run with EC_ERRORABORT.
///
/// Lock order: state lock, pin list mutex; an input's receive mutex, its queue mutex. The multiplexer's thread takes
/// one queue mutex at a time and never the state lock.
class CBaseMuxerFilter : public CMuxingThreadFilter,
                         public IMediaSeeking,
                         public IDSMPropertyBagImpl,
                         public IDSMResourceBagImpl,
                         public IDSMChapterBagImpl {
public:
    explicit CBaseMuxerFilter(const CLSID& clsid);

    void* NonDelegatingQueryInterface(const IID& iid) override;
    /// The inputs, "Output", then the raw outputs.
    std::vector<CBasePin*> Pins() override;
    /// Adds an input and its raw output, unless an input is still free.
    void AddInput();
    /// In the order of their making.
    std::vector<CBaseMuxerInputPin*> Inputs() const;
    CBaseMuxerOutputPin& Output() { return m_output; }

    uint32_t GetCapabilities() override { return AM_SEEKING_CanGetCurrentPos | AM_SEEKING_CanGetDuration; }
    /// The greatest of the inputs' durations.
    Result<REFERENCE_TIME> GetDuration() override;
    Result<REFERENCE_TIME> GetStopPosition() override { return Failure{E_NOTIMPL}; }
    /// The start of the last packet with a time that the thread took.
    Result<REFERENCE_TIME> GetCurrentPosition() override { return m_currentTime.load(); }
    /// Only while stopped: passes the seek to every source, and gives the first failure.
    HRESULT SetPositions(SeekPosition current, SeekPosition stop) override;
    HRESULT SetRate(double) override { return E_NOTIMPL; }
    double GetRate() override { return 1.0; }

protected:
    // The stages, on the multiplexer's thread. The forms with a bit stream run only when "Output" writes into an
    // `IStream`; the others always, for containers that write somewhere else.
    virtual HRESULT MuxInit() = 0;
    virtual void MuxHeader(IBitStream& /*stream*/) {}
    virtual void MuxHeader() {}
    virtual void MuxPacket(IBitStream& /*stream*/, const MuxerQueuedPacket& /*packet*/) {}
    virtual void MuxPacket(const MuxerQueuedPacket& /*packet*/) {}
    virtual void MuxFooter(IBitStream& /*stream*/) {}
    virtual void MuxFooter() {}

    /// The constructor's first input is made by these forms, not by an override.
    virtual Result<std::unique_ptr<CBaseMuxerInputPin>> CreateInput(const QString& name);
    virtual Result<std::unique_ptr<CBaseMuxerRawOutputPin>> CreateRawOutput(const QString& name);

    /// The inputs that were connected when the run began, in input order. Only on the multiplexer's thread.
    const std::vector<CBaseMuxerInputPin*>& RunPins() const { return m_runPins; }

private:
    void ThreadProc() override;
    void MuxRun();
    void MuxStages(IBitStream* stream);
    /// The next packet in time order, or null while an active input has nothing queued.
    std::unique_ptr<MuxerQueuedPacket> TakeNextPacket();
    CBaseMuxerRawOutputPin* RawOutputOf(CBaseMuxerInputPin& input) const;

    CBaseMuxerOutputPin m_output{"Output", *this};
    mutable std::mutex m_pinsMutex; ///< Guards the two pin lists.
    std::vector<std::unique_ptr<CBaseMuxerInputPin>> m_inputs;
    std::vector<std::unique_ptr<CBaseMuxerRawOutputPin>> m_rawOutputs;

    std::atomic<REFERENCE_TIME> m_currentTime = 0;
    std::vector<CBaseMuxerInputPin*> m_activePins; ///< Only on the multiplexer's thread.
    std::vector<CBaseMuxerInputPin*> m_runPins;    ///< Only on the multiplexer's thread.
};
