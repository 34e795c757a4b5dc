#pragma once

#include "filters/splitters/base/BaseSplitterFile.h"

/// `VideoElementary` is MPEG-1 or MPEG-2 video with no container at all.
enum class MpegContainer { Unknown, ProgramStream, TransportStream, PesStream, Pva, VideoElementary };

/// A packet of any of the MPEG containers.
struct MpegPacket {
    int64_t position = 0;
    uint16_t pid = 0;  ///< 0 in program streams.
    uint8_t pesId = 0; ///< 0 for a transport packet without a PES header.
    /// False for a transport packet that continues the one before.
    bool startsUnit = true;
    bool isScrambled = false;
    std::optional<REFERENCE_TIME> pts;
    /// The whole payload of the unit that starts here, when the header states it.
    std::optional<size_t> unitSize;
    /// Valid until the next read.
    ByteSpan payload;
};

/// A transport packet that does no more than carry on with the unit of its pid.
struct TsContinuation {
    uint16_t pid = 0;
    /// Valid until the next read.
    ByteSpan payload;
};

/// A file that is read as a series of MPEG container packets.
class CBaseSplitterFileEx : public CBaseSplitterFile {
public:
    using CBaseSplitterFile::CBaseSplitterFile;

    MpegContainer Container() const { return m_container; }

protected:
    /// False when the file is in none of the containers.
    bool DetectContainer();
    /// The byte rate that the first pack header states, else 0.
    int64_t StatedByteRate() const { return m_statedByteRate; }

    /// Moves on by a packet or by a stretch of other bytes, and gives the packet if it has a payload. The position
    /// stays where it is only when nothing more can be read.
    std::optional<MpegPacket> ReadContainerPacket();
    /// The whole transport packets that are buffered from the position on, up to `most` of them, for reading in one
    /// go: they begin `TransportPacketLength` bytes apart. Empty in other containers. The position stays.
    ByteSpan PeekTransportPackets(size_t most);
    size_t TransportPacketLength() const { return m_tsPacketLength; }
    /// The transport packet that the bytes begin with when it is whole and in sync, unscrambled, has a payload and
    /// starts no unit: then all that `ReadContainerPacket` would give of it.
    static std::optional<TsContinuation> ReadTransportContinuation(ByteSpan packet);

private:
    bool HasTransportPackets();
    bool HasPvaPackets();
    MpegContainer DetectProgramStream();
    bool StartsWithSequenceHeader();

    /// These move to the next packet, or past the bytes in which there is none.
    bool FindTransportPacket();
    bool FindPvaPacket();

    std::optional<MpegPacket> ReadProgramPacket();
    std::optional<MpegPacket> ReadTransportPacket();
    std::optional<MpegPacket> ReadPvaPacket();
    std::optional<MpegPacket> ReadVideoElementaryPacket();

    MpegContainer m_container = MpegContainer::Unknown;
    size_t m_tsPacketLength = 0; ///< From one sync byte to the next.
    int64_t m_statedByteRate = 0;
};
