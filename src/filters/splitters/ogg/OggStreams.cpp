/*
 * Recognises a stream by the signature at the start of its first page and makes the output pin for
 * it. `MakeOggOutputPin` searches a table that pairs signatures with functions; the chosen
 * function parses the rest of the header and returns no pin if it is cut short or unusable. The
 * pin classes then supply what the base class leaves open: the conversion of granule positions
 * into time, and the sync point and duration of a packet. Vorbis and Theora pins publish their
 * media types after three headers, the others on construction.
 */
#include "filters/splitters/ogg/OggStreams.h"

#include "filters/splitters/base/StreamTypes.h"
#include "platform/base/ByteReader.h"
#include "platform/base/ByteWriter.h"
#include "util/MediaTypes.h"

namespace {

using PinPtr = std::unique_ptr<COggSplitterOutputPin>;

constexpr size_t kXiphHeaderCount = 3;

// Vorbis

/// `count` bits from bit `first` on, numbered from the low end of each byte.
uint32_t LowFirstBits(ByteSpan data, size_t first, int count)
{
    // Bits past the end of the data read as 0. With a byte of 0xB4, `first` 2 and `count` 3, the
    // bits are 1, 0 and 1 from the low end, which gives 5.
    uint32_t value = 0;
    for (size_t bit = first; bit < first + size_t(count) && bit < data.size() * 8; ++bit)
        value |= uint32_t(data[bit / 8] >> bit % 8 & 1) << (bit - first);
    return value;
}

/// Which modes use the long block. They end the setup header, and reading them backwards saves decoding its code
/// books: a mode is a flag, 32 zero bits and a mapping, and the count of modes less one comes before the first.
std::vector<bool> ReadLongBlockFlags(ByteSpan setup)
{
    constexpr size_t kModeBits = 41;
    constexpr int kCountBits = 6;
    size_t position = setup.size() * 8;
    // Walks back over the padding to the last set bit, the framing bit that closes the header. The
    // modes end just below it; a header without a set bit leaves `position` at 0 and yields no
    // modes.
    while (position > 0 && !LowFirstBits(setup, --position, 1))
        continue;

    std::vector<bool> flags;
    std::vector<bool> confirmed;
    // The bound on `position` leaves room for one more mode and the count before it, so the
    // subtractions can't wrap.
    while (position >= kModeBits + kCountBits && flags.size() < (1u << kCountBits) &&
           LowFirstBits(setup, position - kModeBits + 1, 32) == 0) {
        position -= kModeBits;
        flags.insert(flags.begin(), LowFirstBits(setup, position, 1));
        // The six bits before the modes found so far may hold their count less one: with two modes
        // they read 1. Other data can match by chance, so the search goes on and the longest match
        // is kept.
        if (LowFirstBits(setup, position - kCountBits, kCountBits) + 1 == flags.size())
            confirmed = flags;
    }
    return confirmed;
}

class COggVorbisOutputPin final : public COggSplitterOutputPin {
public:
    static PinPtr Make(CBaseSplitterFilter& filter, QString name, ByteReader in)
    {
        in.Skip(sizeof(uint32_t)); // version
        VORBISFORMAT format{.nChannels = in.U8(), .nSamplesPerSec = in.U32LE(), .fQuality = -1};
        format.nMaxBitsPerSec = in.U32LE();
        format.nAvgBitsPerSec = in.U32LE();
        format.nMinBitsPerSec = in.U32LE();
        const uint8_t blockSizes = in.U8();
        // A rate of 0 would be a divisor in `GranuleToTime`.
        if (in.Overrun() || format.nSamplesPerSec == 0)
            return nullptr;
        return std::make_unique<COggVorbisOutputPin>(filter, std::move(name), format, blockSizes);
    }

    // The low four bits give the short block and the high four the long one, as powers of two:
    // 0xB8 means 256 and 2048 samples.
    COggVorbisOutputPin(CBaseSplitterFilter& filter, QString name, const VORBISFORMAT& format, uint8_t blockSizes)
        : COggSplitterOutputPin(filter, std::move(name), GranuleMark::End),
          m_format(format),
          m_shortBlock(1 << (blockSizes & 0xF)),
          m_longBlock(1 << (blockSizes >> 4))
    {}

    bool AwaitsHeaders() const override { return m_headers.size() < kXiphHeaderCount; }

    std::vector<Packet> PassHeaders() const override
    {
        std::vector<Packet> packets;
        for (const Bytes& header : m_headers) {
            // The plain type needs the headers as packets, since its format lacks them; the other
            // type was built with them. They take no time at the segment's start.
            if (CurrentMediaType().subtype == MEDIASUBTYPE_Vorbis)
                packets.push_back({.start = SegmentStart(), .stop = SegmentStart(), .data = header});
        }
        return packets;
    }

    REFERENCE_TIME GranuleToTime(int64_t granule) const override
    {
        return MulDiv(granule, kUnitsPerSecond, m_format.nSamplesPerSec);
    }

private:
    void OnHeaderPacket(const Bytes& header) override
    {
        constexpr uint32_t kSampleSize = 8192;
        m_headers.push_back(header);
        if (AwaitsHeaders())
            return;
        m_modeIsLong = ReadLongBlockFlags(header);
        const std::vector<ByteSpan> headers(m_headers.begin(), m_headers.end());
        CMediaType withHeaders = *MakeVorbisType(m_format.nChannels, m_format.nSamplesPerSec, 0, headers);
        CMediaType plain{MEDIATYPE_Audio, MEDIASUBTYPE_Vorbis};
        plain.SetFormat(m_format);
        withHeaders.SetSampleSize(kSampleSize);
        plain.SetSampleSize(kSampleSize);
        ReplaceMediaTypes({withHeaders, plain});
    }

    /// A packet gives the sound from the middle of the block before it to the middle of its own.
    bool ParsePacket(OggPacket& packet) override
    {
        packet.syncPoint = true;
        // A set low bit marks a header packet. It passes with no duration, as does sound while the
        // modes are unknown, and leaves the previous block as it was.
        if (packet.data.empty() || m_modeIsLong.empty() || LowFirstBits(packet.data, 0, 1))
            return true;
        // The number takes as many bits as the highest mode needs: one bit for two modes, none for
        // a single mode.
        const uint32_t mode = LowFirstBits(packet.data, 1, int(std::bit_width(m_modeIsLong.size() - 1)));
        if (mode >= m_modeIsLong.size())
            return false;
        const int block = m_modeIsLong[mode] ? m_longBlock : m_shortBlock;
        // A block of 256 followed by one of 2048 gives (256 + 2048) / 4 = 576 samples. After a
        // discontinuity the previous block is 0, and the first packet gets no duration.
        if (const int previous = std::exchange(m_previousBlock, block))
            packet.duration = GranuleToTime((previous + block) / 4);
        return true;
    }

    void OnDiscontinuity() override { m_previousBlock = 0; }

    const VORBISFORMAT m_format;
    const int m_shortBlock;
    const int m_longBlock;
    std::vector<Bytes> m_headers;
    std::vector<bool> m_modeIsLong;
    int m_previousBlock = 0;
};

// Theora

struct TheoraInfo {
    int codedWidth;
    int codedHeight;
    uint32_t pictureWidth;
    uint32_t pictureHeight;
    uint32_t rateNumerator;
    uint32_t rateDenominator;
    int keyFrameShift;
    // Whether the first frame has the number 0, as before version 3.2.1, so that the count of
    // frames is one higher.
    bool countsFromZero;
};

class COggTheoraOutputPin final : public COggSplitterOutputPin {
public:
    static PinPtr Make(CBaseSplitterFilter& filter, QString name, ByteReader in)
    {
        constexpr int kMacroblock = 16;
        constexpr uint32_t kFirstVersionCountingFromOne = 0x030201;
        TheoraInfo info{.countsFromZero = in.U24BE() < kFirstVersionCountingFromOne};
        info.codedWidth = in.U16BE() * kMacroblock;
        info.codedHeight = in.U16BE() * kMacroblock;
        info.pictureWidth = in.U24BE();
        info.pictureHeight = in.U24BE();
        in.Skip(2); // the picture's offset
        info.rateNumerator = in.U32BE();
        info.rateDenominator = in.U32BE();
        in.Skip(10); // pixel aspect, colour space, bit rate
        // The shift lies above the low five bits and below the top six: 0x00C0 gives 6.
        info.keyFrameShift = in.U16BE() >> 5 & 0x1F;
        return in.Overrun() ? nullptr : std::make_unique<COggTheoraOutputPin>(filter, std::move(name), info);
    }

    COggTheoraOutputPin(CBaseSplitterFilter& filter, QString name, const TheoraInfo& info)
        : COggSplitterOutputPin(filter, std::move(name), GranuleMark::End), m_info(info)
    {}

    bool AwaitsHeaders() const override { return m_headerCount < kXiphHeaderCount; }

    /// The position is the number of the last key frame, above the number of frames since.
    REFERENCE_TIME GranuleToTime(int64_t granule) const override
    {
        // With a shift of 6, 6405 is 100 * 64 + 5: key frame 100 and five frames since, so 105
        // frames, or 106 if numbers start at 0.
        const int64_t sinceKeyFrame = granule & ((int64_t(1) << m_info.keyFrameShift) - 1);
        const int64_t frames = AddTimes(granule >> m_info.keyFrameShift, sinceKeyFrame + m_info.countsFromZero);
        return TimeOfFrames(frames);
    }

private:
    REFERENCE_TIME TimeOfFrames(int64_t frames) const
    {
        return MulDiv(frames, kUnitsPerSecond * m_info.rateDenominator, m_info.rateNumerator);
    }

    void OnHeaderPacket(const Bytes& header) override
    {
        // A length has 16 bits here, so comments that hold a cover picture give way to none.
        constexpr std::string_view kNoComments("\x81theora\0\0\0\0\0\0\0\0", 15);
        // The substitute is a complete comment header: after the signature come a vendor length of
        // 0 and a count of 0. Its size is given explicitly because the text holds zero bytes.
        const ByteSpan stored = header.size() <= UINT16_MAX ? ByteSpan(header) : AsBytes(kNoComments);
        ByteWriter out(m_headers);
        out.U16BE(uint16_t(stored.size()));
        out.Put(stored);
        if (++m_headerCount < kXiphHeaderCount)
            return;

        CMediaType type = MakeSequenceHeaderType(FourCC("THEO"), m_info.codedWidth, m_info.codedHeight, m_headers);
        VIDEOINFOHEADER2& video = type.Format<MPEG2VIDEOINFO>()->hdr;
        video.AvgTimePerFrame = TimeOfFrames(1);
        // The aspect ratio comes from the visible picture, as the coded size is a multiple of 16:
        // 1080 lines are coded as 1088.
        video.dwPictAspectRatioX = m_info.pictureWidth;
        video.dwPictAspectRatioY = m_info.pictureHeight;
        type.bFixedSizeSamples = false;
        ReplaceMediaTypes({type});
    }

    /// An empty packet repeats the picture before it.
    bool ParsePacket(OggPacket& packet) override
    {
        constexpr uint8_t kHeaderBit = 0x80;
        constexpr uint8_t kPredictedBit = 0x40;
        // Standing in for an empty packet, the predicted bit makes it no sync point, and the clear
        // header bit gives it the duration of one frame.
        const uint8_t first = packet.data.empty() ? kPredictedBit : packet.data.front();
        packet.syncPoint = !(first & kPredictedBit);
        packet.duration = first & kHeaderBit ? 0 : TimeOfFrames(1);
        return true;
    }

    const TheoraInfo m_info;
    Bytes m_headers;
    size_t m_headerCount = 0;
};

// Streams that describe themselves in a header of their own

struct UnitScale {
    int64_t timeUnit; ///< 100 ns.
    // This many granule units last one `timeUnit`: with 10000000 and 48000, a second has 48000
    // units.
    int64_t samplesPerUnit;
    uint32_t defaultLength; ///< Of a packet, in granule units.
};

class COggStreamOutputPin final : public COggSplitterOutputPin {
public:
    COggStreamOutputPin(CBaseSplitterFilter& filter, QString name, const UnitScale& scale, CMediaType type)
        : COggSplitterOutputPin(filter, std::move(name), GranuleMark::Start), m_scale(scale)
    {
        ReplaceMediaTypes({std::move(type)});
    }

    REFERENCE_TIME GranuleToTime(int64_t granule) const override
    {
        return MulDiv(granule, m_scale.timeUnit, m_scale.samplesPerUnit);
    }

private:
    bool ParsePacket(OggPacket& packet) override
    {
        constexpr uint8_t kHeaderBit = 0x01;
        constexpr uint8_t kSyncPointBit = 0x08;
        ByteReader in(packet.data);
        const uint8_t flags = in.U8();
        // The size of the length field has three bits, split up: bit 1 counts 4 and the top two
        // bits 0 to 3. Flags of 0x48 mean a sync point and one length byte; with a size of 0 the
        // default length holds.
        const int lengthSize = (flags & 2) << 1 | flags >> 6;
        int64_t length = lengthSize ? 0 : m_scale.defaultLength;
        for (int i = 0; i < lengthSize; ++i)
            length |= int64_t(in.U8()) << (8 * i);
        if (in.Overrun() || (flags & kHeaderBit))
            return false;
        packet.syncPoint = flags & kSyncPointBit;
        packet.duration = GranuleToTime(length);
        // The reader views `packet.data`, so the rest is copied out before it replaces the data.
        packet.data = ToBytes(in.Rest());
        return true;
    }

    const UnitScale m_scale;
};

#pragma pack(push, 1)
struct OggStreamHeader {
    char streamType[8];
    char subtype[4];
    uint32_t size;
    int64_t timeUnit;
    int64_t samplesPerUnit;
    uint32_t defaultLength;
    uint32_t bufferSize;
    uint16_t bitsPerSample;
    uint16_t padding;
    union {
        struct {
            int32_t width;
            int32_t height;
        } video;
        struct {
            uint16_t channels;
            uint16_t blockAlign;
            uint32_t bytesPerSecond;
        } audio;
    };
};
#pragma pack(pop)
// The fields add up to 52 bytes; without the packing, the alignment of the 64-bit members would
// round the size up to 56.
static_assert(sizeof(OggStreamHeader) == 52);

/// With the padding that some writers leave out.
constexpr size_t kFullStreamHeaderSize = 56;

CMediaType VideoType(const OggStreamHeader& header, ByteSpan extra)
{
    constexpr uint32_t kRunLength8 = 1;
    constexpr uint32_t kRunLength4 = 2;
    const BITMAPINFOHEADER bitmap{.biWidth = header.video.width,
                                  .biHeight = header.video.height,
                                  .biBitCount = header.bitsPerSample,
                                  .biCompression = ByteReader(BytesOf(header.subtype)).U32LE()};
    CMediaType type{MEDIATYPE_Video, SubtypeOfBitmap(bitmap, MEDIASUBTYPE_RGB32)};
    if (bitmap.biCompression == kRunLength8 || bitmap.biCompression == kRunLength4)
        type.subtype = bitmap.biCompression == kRunLength8 ? MEDIASUBTYPE_RGB8 : MEDIASUBTYPE_RGB4;
    type.SetFormat(VIDEOINFOHEADER{.AvgTimePerFrame = header.timeUnit / header.samplesPerUnit, .bmiHeader = bitmap},
                   extra);
    type.SetSampleSize(std::max(uint32_t(header.bufferSize), 1u));
    return type;
}

CMediaType AudioType(const OggStreamHeader& header, ByteSpan extra)
{
    constexpr int kHexadecimal = 16;
    // The tag is written as hexadecimal text, so "0055" means 0x55. One that fills its four
    // characters has no terminator, hence the bounded length.
    const WAVEFORMATEX wave{
        .wFormatTag =
            QByteArray(header.subtype, qstrnlen(header.subtype, sizeof header.subtype)).toUShort(nullptr, kHexadecimal),
        .nChannels = header.audio.channels,
        .nSamplesPerSec = uint32_t(MulDiv(header.samplesPerUnit, kUnitsPerSecond, header.timeUnit)),
        .nAvgBytesPerSec = header.audio.bytesPerSecond,
        .nBlockAlign = header.audio.blockAlign,
        .wBitsPerSample = header.bitsPerSample,
        .cbSize = uint16_t(extra.size()),
    };
    CMediaType type{MEDIATYPE_Audio, FourCCGuid(wave.wFormatTag)};
    type.SetFormat(wave, extra);
    type.SetSampleSize(std::max(uint32_t(header.bufferSize), 1u));
    return type;
}

CMediaType TextType(const OggStreamHeader&, ByteSpan)
{
    return {MEDIATYPE_Text, GUID_NULL, FORMAT_None};
}

template <CMediaType (*TypeOf)(const OggStreamHeader&, ByteSpan)>
PinPtr MakeStreamPin(CBaseSplitterFilter& filter, QString name, ByteReader in)
{
    // The signature overlaps the first field, so the reader goes back to just after the first
    // byte.
    in.Seek(1);
    const auto header = in.Read<OggStreamHeader>();
    ByteSpan extra;
    // A size of 66 means four bytes of padding after the 52 just read, and then 10 bytes of extra
    // format data. At 56 or below no extra data is read.
    if (header.size > kFullStreamHeaderSize) {
        in.Skip(kFullStreamHeaderSize - sizeof header);
        extra = in.Take(header.size - kFullStreamHeaderSize);
    }
    // `AudioType` divides by the time unit, `VideoType` and `GranuleToTime` by the samples, so
    // this test must come before `TypeOf` is called.
    if (in.Overrun() || header.timeUnit <= 0 || header.samplesPerUnit <= 0)
        return nullptr;
    const UnitScale scale{header.timeUnit, header.samplesPerUnit, header.defaultLength};
    return std::make_unique<COggStreamOutputPin>(filter, std::move(name), scale, TypeOf(header, extra));
}

/// The header holds a whole media type, as a 32-bit program has it in memory. Only video is usable.
PinPtr MakeEmbeddedTypePin(CBaseSplitterFilter& filter, QString name, ByteReader in)
{
    // Fixed at 4, since the pointer size of a 64-bit build would misplace the fields that follow.
    constexpr size_t kPointerSize = 4;
    in.Skip(sizeof(GUID));
    CMediaType type{in.Read<GUID>(), in.Read<GUID>()};
    in.Skip(sizeof(uint32_t)); // fixed size
    type.bTemporalCompression = in.U32LE() != 0;
    in.Skip(sizeof(uint32_t)); // sample size
    type.formattype = in.Read<GUID>();
    in.Skip(kPointerSize);
    const uint32_t formatSize = in.U32LE();
    in.Skip(kPointerSize);
    type.format = ToBytes(in.Take(formatSize));
    if (in.Overrun() || type.majortype != MEDIATYPE_Video)
        return nullptr;
    const UnitScale scale{GetVideoFrameDuration(type).value_or(0), 1, 1};
    return std::make_unique<COggStreamOutputPin>(filter, std::move(name), scale, std::move(type));
}

struct StreamKind {
    std::string_view signature;
    const char* name;
    /// The reader stands after the signature.
    PinPtr (*make)(CBaseSplitterFilter&, QString, ByteReader);
};

// The escapes are octal because a hexadecimal one would swallow a following letter from a to f, as
// in "audio".
constexpr StreamKind kStreamKinds[] = {
    {"\200theora", "Theora", COggTheoraOutputPin::Make},
    {"\001vorbis", "Vorbis", COggVorbisOutputPin::Make},
    {"\001video", "Video", MakeStreamPin<VideoType>},
    {"\001audio", "Audio", MakeStreamPin<AudioType>},
    {"\001text", "Text", MakeStreamPin<TextType>},
    {"\001Direct Show Samples embedded in Ogg", "DirectShow", MakeEmbeddedTypePin},
};

} // namespace

// Gives null for an unknown signature and for a header that its function rejects; `ReadHeaders`
// then leaves the stream out.
PinPtr MakeOggOutputPin(CBaseSplitterFilter& filter, const OggPage& page, int pageIndex)
{
    for (const StreamKind& kind : kStreamKinds) {
        if (AsText(page.data).starts_with(kind.signature)) {
            ByteReader in(page.data);
            in.Skip(kind.signature.size());
            return kind.make(filter, QString::asprintf("%s %d", kind.name, pageIndex), in);
        }
    }
    return nullptr;
}
