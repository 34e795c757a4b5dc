#pragma once

#include "filters/splitters/base/BaseSplitterOutputPin.h"
#include "filters/splitters/base/PacketBuffers.h"
#include "platform/base/Thread.h"
#include "util/DSMChapterBag.h"
#include "util/DSMResourceBag.h"
#include "util/FontInstaller.h"

#include <map>

enum class SplitterRole {
    Splitter, ///< Pulls its bytes through an input pin.
    Source,   ///< Has no input, and opens its file in `Load`.
};

/// The base of every demultiplexer: threads, seeking, flushing, flow control and the file's metadata. A format
/// supplies `CreateOutputs`, `DemuxSeek` and `DemuxLoop`.
///
/// Lock order: state lock, flow mutex. The demux thread never takes the state lock.
class CBaseSplitterFilter : public CBaseFilter,
                            public IDSMPropertyBagImpl,
                            public IDSMResourceBagImpl,
                            public IDSMChapterBagImpl,
                            public IFileSourceFilter,
                            public IMediaSeeking,
                            public IAMOpenProgress,
                            public IAMMediaContent,
                            public IAMExtendedSeeking,
                            public IKeyFrameInfo,
                            public IBufferInfo,
                            protected CAMThread {
public:
    CBaseSplitterFilter(const CLSID& clsid, SplitterRole role);
    ~CBaseSplitterFilter() override;

    void* NonDelegatingQueryInterface(const IID& iid) override;
    /// The outputs in the order of their making, then the input.
    std::vector<CBasePin*> Pins() override;
    HRESULT Stop() override;
    HRESULT Pause() override;

    HRESULT Load(const QString& fileName, const CMediaType* type) override;
    QString GetCurFile() const override { return m_fileName; }

    uint32_t GetCapabilities() override { return kFileSeekingCapabilities; }
    Result<REFERENCE_TIME> GetDuration() override { return m_duration.load(); }
    Result<REFERENCE_TIME> GetStopPosition() override { return GetDuration(); }
    Result<REFERENCE_TIME> GetCurrentPosition() override { return Failure{E_NOTIMPL}; }
    HRESULT SetPositions(SeekPosition current, SeekPosition stop) override;
    HRESULT SetRate(double rate) override;
    double GetRate() override { return m_rate; }

    OpenProgress QueryProgress() override { return {kWholeProgress, m_openProgress}; }
    void AbortOperation() override { m_aborted = true; }

    std::optional<QString> AuthorName() override { return GetProperty("AUTH"); }
    std::optional<QString> Title() override { return GetProperty("TITL"); }
    std::optional<QString> Rating() override { return GetProperty("RTNG"); }
    std::optional<QString> Description() override { return GetProperty("DESC"); }
    std::optional<QString> Copyright() override { return GetProperty("CPYR"); }

    uint32_t ExSeekCapabilities() override;
    int MarkerCount() override;
    std::optional<int> CurrentMarker() override;
    std::optional<double> GetMarkerTime(int marker) override;
    std::optional<QString> GetMarkerName(int marker) override;

    Result<std::vector<REFERENCE_TIME>> ListKeyFrames() override { return Failure{E_NOTIMPL}; }

    int CountBuffers() override;
    Result<BufferState> QueryBufferState(int index) override;
    DeliveryPriority QueryPriority() override;

protected:
    static constexpr int kWholeProgress = 100;

    /// The one kind of bytes that the input takes and proposes. Most formats take any, and look for themselves.
    virtual std::optional<MediaTypePair> InputType() const { return std::nullopt; }
    /// Reads the headers, adds the output pins and sets the duration. A failure refuses the file.
    virtual HRESULT CreateOutputs(IAsyncReader& reader) = 0;
    /// Only while stopped. An override drops the format's own state too.
    virtual HRESULT DeleteOutputs();

    // On the demux thread. Each returns soon once `CheckRequest` reports a command; reads may fail from then on.

    /// Once each time the filter leaves the stopped state. False when there is nothing to deliver. Only a stop
    /// interrupts it.
    virtual bool DemuxInit() { return true; }
    /// Places the reader for a pass that starts at `time`.
    virtual void DemuxSeek(REFERENCE_TIME time) = 0;
    /// Delivers packets until the file ends or `DeliverPacket` fails. False asks to be called again, with a
    /// discontinuity on every track.
    virtual bool DemuxLoop() = 0;

    /// Queues a packet on its track's pin, and waits while the queues are full. S_FALSE when no one takes the track;
    /// a failure when no one takes any.
    HRESULT DeliverPacket(Packet packet);
    /// Whether packets of the track are taken in this pass, so that a format need not read the others.
    bool IsTrackActive(uint32_t track) const;
    /// Where a format takes the buffers for its packets' data; the pins give them back as they deliver.
    PacketBuffers& Buffers() { return *m_buffers; }

    /// A second pin for one track takes the track over.
    CBaseSplitterOutputPin& AddOutputPin(uint32_t track, std::unique_ptr<CBaseSplitterOutputPin> pin);
    CBaseSplitterOutputPin* GetOutputPin(uint32_t track) const;
    /// Feeds the pin of track `from` with track `to`, whose first packet then carries `type`.
    HRESULT RemapOutputPin(uint32_t from, uint32_t to, const CMediaType* type);
    bool HasOutputs() const;

    void SetDuration(REFERENCE_TIME duration) { m_duration = duration; }
    REFERENCE_TIME Duration() const { return m_duration; }
    /// Empty unless a seek has asked to stop before the end.
    std::optional<REFERENCE_TIME> RequestedStop() const;
    void SetOpenProgress(int percent) { m_openProgress = percent; }
    bool IsAborted() const { return m_aborted; }
    void ClearAborted() { m_aborted = false; }
    /// For a long `DemuxInit`: true when a stop asks the thread to end; any other request is answered at once.
    bool IsExitRequested();
    CFontInstaller& Fonts() { return m_fonts; }

    void FinalRelease() override { Stop(); }

private:
    friend CBaseSplitterOutputPin;
    class InputPin;

    enum Command { Exit, Halt, Play };

    HRESULT OpenWith(IAsyncReader& reader);
    std::vector<CBaseSplitterOutputPin*> Outputs() const;
    HRESULT SetPositionsInternal(const void* caller, SeekPosition current, SeekPosition stop);
    void InterruptDemuxing(Command command);
    void ThreadProc() final;
    void RunPass(bool demuxable);

    // Under the flow mutex.
    /// Whether a pin runs short, or the queues together hold less than `fullPercent` of what fills them. Lowers or
    /// raises the delivery priority by the same measure when `setsPriority`.
    bool IsQueueStarving(size_t fullPercent = 100, bool setsPriority = true);
    void OnPacketTaken();
    void SetDeliveryPriority(DeliveryPriority priority);

    std::unique_ptr<InputPin> m_input;
    /// Shared with the samples that carry its buffers downstream, which may outlive the splitter.
    const std::shared_ptr<PacketBuffers> m_buffers;
    ComPtr<IAsyncReader> m_reader;
    QString m_fileName;
    CFontInstaller m_fonts;
    std::atomic<REFERENCE_TIME> m_duration = 0;
    std::atomic<int> m_openProgress = kWholeProgress;
    std::atomic<bool> m_aborted = false;
    std::atomic<double> m_rate = 1.0;
    SeekEchoFilter m_seekEchoes;           ///< Under the state lock.
    std::vector<uint32_t> m_startedTracks; ///< The demux thread's: tracks that have had their discontinuity.

    mutable BriefMutex m_flowMutex; ///< Guards the members below, and the queues of the pins.
    std::condition_variable m_roomAppeared;
    /// Every pin ever made: the graph may still refer to one that has been retired.
    std::vector<std::unique_ptr<CBaseSplitterOutputPin>> m_ownedPins;
    std::vector<CBaseSplitterOutputPin*> m_outputs;
    std::map<uint32_t, CBaseSplitterOutputPin*> m_pinOfTrack;
    std::vector<CBaseSplitterOutputPin*> m_activePins;
    DeliveryPriority m_priority = DeliveryPriority::Normal;
    Segment m_requested;
    bool m_passBegun = false; ///< Since the filter last left the stopped state.
    REFERENCE_TIME m_passStart = 0;
    /// The start of the last packet delivered since the last seek.
    std::optional<REFERENCE_TIME> m_lastDelivered;
};
