#pragma once

// Writes Matroska from any number of audio, video and subtitle streams, through the `IStream` of the file writer on
// its output. A write that fails ends the run with EC_ERRORABORT.

#include "filters/containers/matroska/writer/MatroskaWriter.h"
#include "filters/containers/muxer/MuxingThreadFilter.h"
#include "platform/graph/BasePin.h"
#include "platform/graph/Seeking.h"

#include <deque>
#include <memory>
#include <set>

struct IMatroskaMuxer : virtual IUnknown {
    static constexpr IID kIid = "38E2D43D-915D-493C-B373-888DB16EE3DC"_guid;

    /// Whether the first time in the file is moved to 0 when it is negative, and when it is positive.
    virtual HRESULT SetTimeOffsetCorrection(bool negativeStart, bool positiveStart) = 0;
};

/// The track entry of a connection type; empty for a type that Matroska cannot carry here, or whose format block
/// does not hold what it says. The track number, its UID and the caches are the caller's.
std::optional<MatroskaWriter::TrackEntry> MakeTrackEntry(const CMediaType& type);
/// One of the RealAudio kinds: "14_4", "28_8", "ATRC", "COOK", "DNET", "SIPR".
bool IsRealAudioSubtype(const GUID& subtype);
/// The private data of a Vorbis track: the count 2, the sizes of the first two headers laced as Xiph does, and
/// the three headers.
Bytes VorbisPrivateData(std::span<const ByteSpan, 3> headers);

/// The seek head with one entry for each (ID, position), as bytes that fill `room` exactly: cluster entries are
/// left out from the last while it does not fit, a Void follows it when 2 bytes or more are left, and its length
/// field is one byte wider when 1 is. Empty when even the entries of other elements do not fit.
std::optional<Bytes> SeekHeadInRoom(const std::vector<std::pair<MatroskaWriter::ID, int64_t>>& entries, uint64_t room);

class CMatroskaMuxerFilter;

/// "Track N": turns each sample into a block group at once, and queues it for the multiplexer's thread.
class CMatroskaMuxerInputPin final : public CBaseInputPin {
public:
    CMatroskaMuxerInputPin(const QString& name, CMatroskaMuxerFilter& filter, int trackNumber);

    HRESULT CheckMediaType(const CMediaType& type) override;
    HRESULT Active() override;
    void Inactive() override;
    HRESULT Receive(IMediaSample& sample) override;
    HRESULT EndOfStream() override;
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

    int TrackNumber() const { return m_trackNumber; }
    REFERENCE_TIME Duration() const { return m_duration; }

    // For the multiplexer's thread, while the filter runs.

    /// A copy, with the Vorbis headers that came since.
    std::optional<MatroskaWriter::TrackEntry> TrackEntryCopy() const;
    bool IsSubtitleTrack() const;
    /// The oldest queued block group, under the queue lock; null when none is.
    template <class Look>
    auto LookAtOldest(Look&& look) const
    {
        std::lock_guard lock(m_queueMutex);
        return look(m_queue.empty() ? nullptr : m_queue.front().get(), m_endOfStream.load());
    }
    std::unique_ptr<MatroskaWriter::BlockGroup> TakeOldest();
    /// Whether the queue has grown as far as it may while another input has nothing queued.
    bool IsOverfull() const;

protected:
    HRESULT CompleteConnect(IPin& peer) override;
    void BreakConnect() override;

private:
    static constexpr size_t kQueueRoom = 50;
    /// While another input has nothing queued, the queues may grow to this; the multiplexer's thread then writes what
    /// they hold without waiting for that input.
    static constexpr size_t kStarvedQueueRoom = 1000;

    /// Waits for room in 1 ms steps, a second at most, then takes the block anyway. False when the pin stopped.
    bool WaitForRoom();
    /// True when the sample was one of the Vorbis headers.
    bool TakeVorbisHeader(ByteSpan data);
    void QueueBlockGroup(ByteSpan frame, REFERENCE_TIME start, REFERENCE_TIME stop, bool syncPoint);
    /// MPEG audio of layers I and II cut into its frames, as a block must hold them; what a sample leaves of a frame
    /// waits for the next.
    void QueueMpegAudioFrames(ByteSpan data, REFERENCE_TIME start);

    CMatroskaMuxerFilter& m_muxer;
    const int m_trackNumber;
    std::optional<MatroskaWriter::TrackEntry> m_trackEntry; ///< Changed only while stopped, or under the queue lock.
    std::vector<Bytes> m_vorbisHeaders;
    std::atomic<bool> m_active = false;
    std::mutex m_receiveMutex; ///< Serialises `Receive`, `EndOfStream` and `NewSegment`.
    std::optional<REFERENCE_TIME> m_lastStart;
    Bytes m_pendingAudio;
    std::optional<REFERENCE_TIME> m_nextAudioTime;
    std::atomic<REFERENCE_TIME> m_duration = 0;
    mutable std::mutex m_queueMutex; ///< Guards the queue and the track entry while running.
    std::deque<std::unique_ptr<MatroskaWriter::BlockGroup>> m_queue;
    std::atomic<bool> m_endOfStream = false;
};

class CMatroskaMuxerOutputPin final : public CBaseOutputPin {
public:
    explicit CMatroskaMuxerOutputPin(CMatroskaMuxerFilter& filter);

    std::vector<CMediaType> EnumMediaTypes() override;
    HRESULT CheckMediaType(const CMediaType& type) override;

protected:
    AllocatorProperties DecideBufferSize() override { return {1, 1}; }
    HRESULT CompleteConnect(IPin& peer) override;
};

class CMatroskaMuxerFilter final : public CMuxingThreadFilter, public IMediaSeeking, public IMatroskaMuxer {
public:
    static constexpr CLSID kClsid = "1E1299A2-9D42-4F12-8791-D79E376F4143"_guid;
    static constexpr const char* kMuxingApp = "Melodra Matroska Muxer";

    CMatroskaMuxerFilter();

    void* NonDelegatingQueryInterface(const IID& iid) override;
    /// The inputs, then "Output".
    std::vector<CBasePin*> Pins() override;
    /// Adds an input when every one is connected.
    void AddInput();
    std::vector<CMatroskaMuxerInputPin*> Inputs() const;
    /// Non-zero, and none that this filter handed out before.
    uint64_t NewTrackUID();
    /// Set while the multiplexer's thread waits for an input that has nothing queued: the others may then queue
    /// past their room, up to the room of a starved run.
    bool IsStarved() const { return m_starved; }

    uint32_t GetCapabilities() override { return AM_SEEKING_CanGetCurrentPos | AM_SEEKING_CanGetDuration; }
    Result<REFERENCE_TIME> GetDuration() override;
    Result<REFERENCE_TIME> GetStopPosition() override { return Failure{E_NOTIMPL}; }
    Result<REFERENCE_TIME> GetCurrentPosition() override { return m_currentTime.load(); }
    HRESULT SetPositions(SeekPosition, SeekPosition) override { return E_NOTIMPL; }
    HRESULT SetRate(double) override { return E_NOTIMPL; }
    double GetRate() override { return 1.0; }

    HRESULT SetTimeOffsetCorrection(bool negativeStart, bool positiveStart) override;

private:
    class Writer;

    void ThreadProc() override;
    void MuxLoop(Writer& writer, std::vector<CMatroskaMuxerInputPin*>& active);

    CMatroskaMuxerOutputPin m_output{*this};
    mutable std::mutex m_pinsMutex; ///< Guards the input list and the UIDs.
    std::vector<std::unique_ptr<CMatroskaMuxerInputPin>> m_inputs;
    std::set<uint64_t> m_trackUIDs;
    std::atomic<REFERENCE_TIME> m_currentTime = 0;
    std::atomic<bool> m_correctNegativeStart = true;
    std::atomic<bool> m_correctPositiveStart = false;
    std::atomic<bool> m_starved = false;
};
