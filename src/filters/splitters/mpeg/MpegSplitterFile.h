#pragma once

#include "filters/splitters/mpeg/BaseSplitterFileEx.h"
#include "filters/splitters/mpeg/ProgramTable.h"
#include "platform/graph/MediaType.h"

#include <bitset>
#include <functional>

/// The values are the groups of `IAMStreamSelect`.
enum class MpegStreamKind { Video, Audio, Subtitle };

struct MpegStream {
    /// Of the stream that is invented to let the user choose no subtitles on a Blu-ray disc.
    static constexpr uint16_t kNoSubtitlesPid = 1;

    uint16_t pid = 0;
    uint8_t pesId = 0;
    uint8_t subId = 0;
    CMediaType type;

    uint16_t Track() const { return pid ? pid : uint16_t(pesId << 8 | subId); }
    MpegStreamKind Kind() const;
    bool StandsForNoSubtitles() const { return Kind() == MpegStreamKind::Subtitle && Track() <= kNoSubtitlesPid; }
};

/// A packet of an elementary stream; the payload holds nothing but the stream's own bytes.
struct MpegStreamPacket : MpegPacket {
    uint16_t track = 0;
};

/// Finds the streams, the range of times and the byte rate of an MPEG file by sampling it, and reads its packets.
/// `Streams` and `Programs` may be used from any thread.
class CMpegSplitterFile : public CBaseSplitterFileEx {
public:
    using CBaseSplitterFileEx::CBaseSplitterFileEx;

    HRESULT Init(bool isBluray);

    /// In order of kind, then of track. Reading on may find more.
    std::vector<MpegStream> Streams() const;
    /// Of a stream that is known already, only the language changes.
    void AddHdmvSubtitleStream(uint16_t pid, std::string_view language);
    const ProgramTable& Programs() const { return m_programs; }

    REFERENCE_TIME FirstPts() const { return m_first.pts; }
    int64_t ByteRate() const { return m_byteRate; }

    /// Moves on as `ReadContainerPacket` does, and takes note of new streams and program tables.
    std::optional<MpegStreamPacket> ReadPacket();
    /// Reads on over the packets that only carry on with a unit of a known stream, as nearly every packet of a
    /// transport stream does, and gives `take` what `ReadPacket` would give of each, for far less work. Stops before
    /// any other packet, after `most`, or after a packet that `take` fails, with its result.
    template <class Take>
    HRESULT ReadContinuations(size_t most, Take&& take)
    {
        const ByteSpan packets = PeekTransportPackets(most);
        HRESULT result = S_OK;
        size_t read = 0;
        for (; read < packets.size() && Succeeded(result); read += TransportPacketLength()) {
            const std::optional<TsContinuation> piece = ReadTransportContinuation(packets.subspan(read));
            if (!piece || !IsKnownElementaryPid(piece->pid))
                break;
            result = take(*piece);
        }
        Skip(int64_t(read));
        return result;
    }
    /// Moves to the next packet of the track that has a time, and gives that time from the first in the file.
    std::optional<REFERENCE_TIME> FindNextTimestamp(uint16_t track, const std::function<bool()>& isInterrupted);

private:
    struct TimedPosition {
        REFERENCE_TIME pts = 0;
        int64_t position = 0;
    };

    void OnFullyAvailable() override;
    void WaitForFirstData();
    HRESULT SampleFile();
    /// Fails at a scrambled packet.
    HRESULT ScanRange(int64_t start, int64_t stop);
    void UpdateByteRate();
    HRESULT MeasureVideoElementaryStream();
    void StampVideoElementaryPacket(MpegPacket& packet);

    bool IsKnownElementaryPid(uint16_t pid) const;
    void RegisterPidStream(MpegStreamPacket& packet);
    bool RegisterProgramStream(MpegStreamPacket& packet);
    Bytes PeekUnit(MpegPacket& packet);
    void AddStream(MpegStream stream);

    TimedPosition m_first{kMaxTime, std::numeric_limits<int64_t>::max()};
    TimedPosition m_last;
    int64_t m_byteRate = 0;
    ProgramTable m_programs;

    // Elementary video has no times: a group of pictures gets the time of the pictures before it, which are counted
    // from the start and, after a seek, estimated from the byte rate.
    REFERENCE_TIME m_frameTime = 0;
    int64_t m_pictures = 0;
    int64_t m_countedTo = 0; ///< The position up to which `m_pictures` counts.

    std::bitset<1 << 16> m_knownTracks;
    std::map<uint16_t, uint8_t> m_pesIdOfPid; ///< Of streams that are not known yet.
    Bytes m_heldPayload;

    mutable std::mutex m_streamsMutex;
    std::vector<MpegStream> m_streams;
};
