#pragma once

#include "filters/splitters/base/BaseSplitterFile.h"
#include "platform/base/ByteReader.h"

#include <list>
#include <string>

// The records of a RealMedia file. Its integers are big-endian; codes are four characters in file order.

namespace rm {

constexpr std::string_view kVideoMime = "video/x-pn-realvideo";
constexpr std::string_view kAudioMime = "audio/x-pn-realaudio";
constexpr std::string_view kFileInfoMime = "logical-fileinfo";

struct FileHeader {
    uint32_t version = 0;
    uint32_t headerCount = 0;
};

struct Properties {
    uint32_t maxBitRate = 0;
    uint32_t avgBitRate = 0;
    uint32_t maxPacketSize = 0;
    uint32_t avgPacketSize = 0;
    uint32_t packetCount = 0;
    uint32_t duration = 0; ///< Milliseconds.
    uint32_t preroll = 0;
    uint32_t indexOffset = 0;
    uint32_t dataOffset = 0;
    uint16_t streamCount = 0;
    uint16_t flags = 0;
};

struct ContentDescription {
    std::string title;
    std::string author;
    std::string copyright;
    std::string comment;
};

struct MediaProperties {
    uint16_t stream = 0;
    uint32_t maxBitRate = 0;
    uint32_t avgBitRate = 0;
    uint32_t maxPacketSize = 0;
    uint32_t avgPacketSize = 0;
    uint32_t startTime = 0; ///< Milliseconds, as are the two below.
    uint32_t preroll = 0;
    uint32_t duration = 0;
    std::string name;
    std::string mime;
    Bytes typeSpecific;
    /// What the first key frame says, when it differs from the stream's header; 0 when unknown.
    uint32_t width = 0;
    uint32_t height = 0;
};

struct DataChunk {
    int64_t firstPacket = 0; ///< File position of the first packet.
    uint32_t packetCount = 0;
    uint32_t nextChunk = 0;
};

struct IndexEntry {
    uint32_t time = 0; ///< Milliseconds.
    uint32_t position = 0;
    uint32_t packet = 0; ///< Counted from the first packet of the first data chunk.
};

struct TextStream {
    std::string name;
    std::string data; ///< Any bytes.
};

constexpr uint32_t kKeyFrameFlag = 0x02;
constexpr uint16_t kNoStream = 0xFFFF;
constexpr size_t kPacketHeaderSize = 12;

struct PacketHeader {
    uint16_t length = 0; ///< Header and payload.
    uint16_t stream = kNoStream;
    uint32_t time = 0; ///< Milliseconds.
    uint8_t reserved = 0;
    uint32_t flags = 0;
    Bytes payload;

    bool IsKeyFrame() const { return flags & kKeyFrameFlag; }
};

/// The top two bits of a slice's first byte.
enum class SliceKind : uint8_t {
    Partial = 0,
    WholeFrame = 1,
    CountedFromEnd = 2,
    LastWithTime = 3,
};

/// What comes before a slice's picture bytes in a RealVideo packet.
struct SliceHeader {
    uint8_t header = 0;
    SliceKind kind = SliceKind::Partial;
    bool merged = false;
    uint32_t frameLength = 0;
    uint32_t offset = 0;
    uint32_t time = 0; ///< Milliseconds, for `LastWithTime` only.
    uint8_t sequence = 0;

    bool EndsFrame() const { return header & 0x80; }
};

/// Reads a slice header and leaves `in` at its picture bytes. Empty when the payload ends inside it, or when it
/// places its bytes beyond its frame.
std::optional<SliceHeader> ReadSliceHeader(ByteReader& in);

/// The first bytes of a RealVideo stream's type-specific data.
struct RealVideoHeader {
    static constexpr size_t kSize = 48;
    /// The codec's own data, which follows the fixed fields, starts here.
    static constexpr size_t kCodecDataOffset = 26;

    uint32_t headerSize = 0;
    uint32_t fourcc1 = 0; ///< In file order, as are the codes below.
    uint32_t codec = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t bitsPerPixel = 0;
    uint32_t frameRate = 0; ///< 16.16 fixed point.
    uint32_t type1 = 0;
    uint32_t type2 = 0;
    std::array<uint8_t, 14> frameSizes{};
};

/// Empty when the data is too short to hold the header.
std::optional<RealVideoHeader> ReadRealVideoHeader(ByteSpan data);

/// The header found in a RealAudio stream's type-specific data, versions 4 and 5.
struct RealAudioHeader {
    uint16_t version1 = 0;
    uint32_t fourcc2 = 0;
    uint16_t version2 = 0;
    uint32_t headerSize = 0;
    uint16_t flavor = 0;
    uint32_t codedFrameSize = 0;
    uint16_t subPacketHeight = 0;
    uint16_t frameSize = 0;
    uint16_t subPacketSize = 0;
    uint16_t sampleRate = 0;
    uint16_t sampleSize = 0;
    uint16_t channels = 0;
    /// In file order; 0 when a version 4 header names none.
    uint32_t codec = 0;
    /// How the packets interleave the codec's frames, in file order as `codec`.
    uint32_t interleaver = 0;
    /// Where, from the header's start, the codec's own data begins.
    size_t codecDataOffset = 0;
};

/// Where the header begins: the first ".ra", else 4 bytes before the end.
size_t FindRealAudioHeader(ByteSpan data);
/// Empty for another version or a header that runs past the data.
std::optional<RealAudioHeader> ReadRealAudioHeader(ByteSpan header);

struct FrameSize {
    uint32_t width = 0;
    uint32_t height = 0;
    bool interlaced = false;
    bool topFieldFirst = false;
    bool repeatField = false;
};

/// The picture size at the start of a RealVideo 4 picture. Empty when the data ends first.
std::optional<FrameSize> ParseRealVideoFrameSize(ByteSpan picture);
/// The same for the "RV41" layout, which also has the field flags.
std::optional<FrameSize> ParseRealVideoFrameSizeEx(ByteSpan picture);

} // namespace rm

/// Reads the headers of a RealMedia file into memory, and its media packets on request.
class CRMFile : public CBaseSplitterFile {
public:
    explicit CRMFile(IAsyncReader& reader) : CBaseSplitterFile(reader) {}

    /// Attaches to the whole file and reads its headers. E_FAIL when it is no RealMedia file.
    HRESULT Open();

    /// S_OK, or E_FAIL when the data ends inside the packet. Without `whole` the payload is skipped. A packet of an
    /// unknown version has 2 bytes, no length and no stream.
    HRESULT ReadPacket(rm::PacketHeader& packet, bool whole);

    /// The first video stream, else the first audio stream, else -1.
    int FindMainStream() const;

    rm::FileHeader fileHeader;
    rm::ContentDescription content;
    rm::Properties properties;
    std::list<rm::MediaProperties> mediaProperties;
    std::list<rm::DataChunk> dataChunks;
    std::vector<rm::IndexEntry> index;
    std::vector<rm::TextStream> textStreams;

private:
    HRESULT ParseHeaders();
    HRESULT ReadChunkBody(uint32_t id, int64_t chunkStart, int64_t chunkEnd);
    void ReadIndex(ByteReader& in);
    void ReadTextStreams(ByteSpan body);
    void ProbeVideoDimensions();
};
