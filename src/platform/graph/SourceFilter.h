#pragma once

#include "platform/base/Thread.h"
#include "platform/graph/BasePin.h"

class CSourceStream;

/// A filter that has only outputs. Its streams, which the derived class owns, add themselves when they are made.
class CSource : public CBaseFilter {
public:
    using CBaseFilter::CBaseFilter;

    std::vector<CBasePin*> Pins() override;

private:
    friend CSourceStream;

    std::mutex m_streamsMutex;
    std::vector<CBasePin*> m_streams;
};

/// An output pin with a thread that fills and delivers samples for as long as the filter is not stopped.
class CSourceStream : public CBaseOutputPin, protected CAMThread {
public:
    CSourceStream(CSource& filter, QString name);
    ~CSourceStream() override;

    /// Accepts the types that `EnumMediaTypes` proposes.
    HRESULT CheckMediaType(const CMediaType& type) override;
    HRESULT Active() override;
    void Inactive() override;

protected:
    /// S_OK delivers the sample, S_FALSE ends the stream, and a failure aborts playback. It paces itself, where it
    /// must, by waiting on `RequestEvent`; a sample that is finished while a command waits is dropped.
    virtual HRESULT FillBuffer(IMediaSample& sample) = 0;

    /// These run on the stream's thread: once at either end of its life, and before each run of samples.
    virtual HRESULT OnThreadCreate() { return S_OK; }
    virtual void OnThreadStartPlay() {}
    virtual void OnThreadDestroy() {}

    /// Flushes downstream and starts a new run of samples, if the stream is active. Under the state lock.
    void Restart();

private:
    enum Command { Start, Play, Halt, Exit };

    void ThreadProc() final;
    void DeliverSamples();

    CSource& m_source;
};

/// A stream that can be moved. It starts each run of samples at `PlayedSegment().start`, stamps them with
/// `ToStreamTime`, and ends at the segment's stop.
class CSourceSeeking : public CSourceStream, public IMediaSeeking {
public:
    using CSourceStream::CSourceStream;

    void* NonDelegatingQueryInterface(const IID& iid) override;

    uint32_t GetCapabilities() override { return kFileSeekingCapabilities; }
    Result<REFERENCE_TIME> GetDuration() override { return m_duration.load(); }
    Result<REFERENCE_TIME> GetStopPosition() override;
    Result<REFERENCE_TIME> GetCurrentPosition() override { return Failure{E_NOTIMPL}; }
    HRESULT SetPositions(SeekPosition current, SeekPosition stop) override;
    HRESULT SetRate(double rate) override;
    double GetRate() override { return RequestedSegment().rate; }

protected:
    void SetDuration(REFERENCE_TIME duration) { m_duration = duration; }
    /// For the stream's thread.
    const Segment& PlayedSegment() const { return m_played; }
    /// Takes over the requested segment and announces it. An override calls this, then finds its place.
    void OnThreadStartPlay() override;

private:
    Segment RequestedSegment() const;

    std::atomic<REFERENCE_TIME> m_duration = kMaxTime;
    mutable std::mutex m_requestedMutex;
    Segment m_requested;
    Segment m_played;
};
