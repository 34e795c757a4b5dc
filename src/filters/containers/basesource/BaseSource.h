#pragma once

// The small file sources whose one output is a run of samples of a fixed duration each: the stream turns the running
// media position into a sample number and asks its format for that sample.

#include "platform/graph/Seeking.h"
#include "platform/graph/SourceFilter.h"

#include <memory>

/// The output "Output" of a simple file source, which also answers for seeking. The clock of its samples restarts at 0
/// with each run (a start, a seek), while the sample number follows the media position.
///
/// One lock, `m_lock`, guards the seeking fields and the clock, and is held for the whole fill of a sample. Lock order:
/// the filter's state lock, then this one.
class CBaseStream : public CSourceStream, public IMediaSeeking {
public:
    explicit CBaseStream(CSource& source);

    void* NonDelegatingQueryInterface(const IID& iid) override;

    uint32_t GetCapabilities() override { return kFileSeekingCapabilities; }
    Result<REFERENCE_TIME> GetDuration() override;
    Result<REFERENCE_TIME> GetStopPosition() override;
    Result<REFERENCE_TIME> GetCurrentPosition() override { return Failure{E_NOTIMPL}; }
    /// A new start restarts the stream from there; a new stop alone restarts it only when it has already passed it.
    HRESULT SetPositions(SeekPosition current, SeekPosition stop) override;
    HRESULT SetRate(double rate) override;
    double GetRate() override;

protected:
    /// The derived stream's opening, which the source calls once. A failure refuses the file.
    virtual HRESULT Open(const QString& path) = 0;
    template <class Stream>
    friend class CBaseSource;

    /// Writes sample number `index` (from 0 at the file's start) into `data`, and sets `length` to the bytes written.
    /// S_OK delivers it; anything else (S_FALSE at the end of the data) ends the stream. Under `m_lock`.
    virtual HRESULT FillFrame(IMediaSample& sample, int64_t index, MutableByteSpan data, size_t& length) = 0;

    /// Sets the time that one sample covers and the length of the stream, whose stop it becomes. Under `m_lock`.
    void SetTiming(REFERENCE_TIME sampleDuration, REFERENCE_TIME duration);

    HRESULT FillBuffer(IMediaSample& sample) override;
    HRESULT OnThreadCreate() override;
    void OnThreadStartPlay() override;

    /// Whether the position has reached the stop. Under `m_lock`.
    bool IsAtStop() const { return m_position >= m_stop; }
    /// The media position of the next sample. Under `m_lock`.
    REFERENCE_TIME Position() const { return m_position; }
    REFERENCE_TIME SampleDuration() const { return m_sampleDuration; }
    /// Stamps the sample with the clock, marks it a sync point, the first of a run discontinuous, and advances the
    /// clock by one sample. Under `m_lock`.
    void StampAndAdvance(IMediaSample& sample);
    /// Moves the clock and the position on by `time`, so that the samples in between are skipped. Under `m_lock`.
    void SkipAhead(REFERENCE_TIME time)
    {
        m_sampleTime += time;
        m_position += time;
    }
    /// True once a seek or a stop waits for the stream's thread, which then ends its sample soon.
    bool IsFlushing() const { return CheckRequest().has_value(); }

    mutable std::recursive_mutex m_lock;

private:
    REFERENCE_TIME m_sampleDuration = 0;
    REFERENCE_TIME m_sampleTime = 0; ///< The stream time of the next sample, from the last start.
    REFERENCE_TIME m_position = 0;
    REFERENCE_TIME m_duration = 0;
    REFERENCE_TIME m_start = 0;
    REFERENCE_TIME m_stop = 0;
    double m_rate = 1.0;
    bool m_discontinuity = false;
};

/// A source of one file through one stream of the class `Stream`, which `Load` makes.
template <class Stream>
class CBaseSource : public CSource, public IFileSourceFilter, public IAMFilterMiscFlags {
public:
    explicit CBaseSource(const CLSID& clsid) : CSource(clsid) {}

    void* NonDelegatingQueryInterface(const IID& iid) override
    {
        if (void* found = FindInterface<IFileSourceFilter, IAMFilterMiscFlags>(this, iid))
            return found;
        return CSource::NonDelegatingQueryInterface(iid);
    }

    /// VFW_E_ALREADY_CONNECTED once a stream has been made. A stream that refused its file is no pin of the
    /// filter: it goes again, and the next file may be tried.
    HRESULT Load(const QString& fileName, const CMediaType*) override
    {
        CAutoLock lock(StateLock());
        if (m_stream)
            return VFW_E_ALREADY_CONNECTED;
        auto stream = std::make_unique<Stream>(*this);
        const HRESULT opened = [&] {
            std::lock_guard streamLock(stream->m_lock);
            return static_cast<CBaseStream&>(*stream).Open(fileName);
        }();
        RETURN_IF_FAILED(opened);
        m_stream = std::move(stream);
        m_fileName = fileName;
        return S_OK;
    }

    QString GetCurFile() const override { return m_fileName; }
    uint32_t GetMiscFlags() const override { return AM_FILTER_MISC_FLAGS_IS_SOURCE; }

protected:
    void FinalRelease() override { Stop(); }

private:
    QString m_fileName;
    std::unique_ptr<Stream> m_stream;
};
