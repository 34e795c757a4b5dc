// The frame of the multiplexers, their bit stream writer, the Matroska elements and multiplexer, and the WAV writer.

#include "filters/containers/matroska/muxer/MatroskaMuxer.h"
#include "filters/containers/muxer/BaseMuxerFilter.h"
#include "filters/containers/wav/WavWriterFilter.h"
#include "platform/base/ByteReader.h"
#include "platform/graph/FilterGraph.h"
#include "platform/graph/FormatBlocks.h"
#include "platform/stock/FileWriter.h"
#include "support/Fixtures.h"
#include "support/Process.h"
#include "support/ScriptedSource.h"
#include "support/StreamSink.h"
#include "util/GraphHelpers.h"

#include <gmock/gmock.h>

#include <QRegularExpression>

#include <set>

using testing::ElementsAre;

namespace {

// QByteArray gets the length along with the pointer, because a string_view need not end in a zero.
Bytes Hex(std::string_view text)
{
    return ToBytes(AsBytes(QByteArray::fromHex(QByteArray(text.data(), qsizetype(text.size())))));
}

/// A file whose writes, seeks and size changes fail from a given count on.
class FailingStream final : public CUnknown, public IStream {
public:
    // Seeks alone use up the allowance: with 0 the very first one fails, while writes, size
    // changes and commits succeed.
    explicit FailingStream(int seeksAllowed) : m_seeksAllowed(seeksAllowed) {}

    void* NonDelegatingQueryInterface(const IID& iid) override { return FindInterface<IStream>(this, iid); }
    HRESULT Write(ByteSpan) override { return S_OK; }
    HRESULT Seek(int64_t) override { return m_seeksAllowed-- > 0 ? S_OK : STG_E_WRITEFAULT; }
    int64_t Position() const override { return 0; }
    HRESULT SetSize(int64_t) override { return S_OK; }
    HRESULT Commit() override { return S_OK; }

private:
    int m_seeksAllowed;
};

CapturedSample SampleAt(REFERENCE_TIME start, REFERENCE_TIME length, Bytes data, bool sync = true)
{
    CapturedSample sample;
    sample.data = std::move(data);
    sample.properties.SetTime(start, start + length);
    sample.properties.syncPoint = sync;
    return sample;
}

// 4 bytes per frame and 192'000 per second. The tests do not make their payloads as long as the
// times they state, for instance 16 bytes for 20 ms, so the times and not the bytes give the
// order.
CMediaType PcmType()
{
    return PcmFormat{.sampleRate = 48000, .channels = 2, .bitsPerSample = 16}.ToMediaType();
}

/// Each source's output into the next free input of the filter, and its output into a file writer.
struct WriterGraph {
    ComPtr<CFilterGraph> graph = MakeCom<CFilterGraph>();
    ComPtr<CFileWriter> writer = MakeCom<CFileWriter>();

    // The first source takes the first input, the second the next one, since a connected pin is no
    // longer free. The checks are EXPECT because an ASSERT returns from its function, which
    // GoogleTest does not allow in a constructor.
    WriterGraph(IBaseFilter& filter, const std::vector<ComPtr<CScriptedSource>>& sources, const QString& file)
    {
        EXPECT_EQ(graph->AddFilter(filter, "Filter"), S_OK);
        for (const auto& source : sources) {
            // The distance from the start of the vector is the index; it needs `source` to be a
            // reference to the element, not a copy.
            EXPECT_EQ(graph->AddFilter(*source, QStringLiteral("Source %1").arg(&source - sources.data())), S_OK);
            EXPECT_EQ(graph->ConnectDirect(source->Output(), *FindFreePin(&filter, PinDirection::Input), nullptr),
                      S_OK);
        }
        EXPECT_EQ(writer->SetFileName(file), S_OK);
        EXPECT_EQ(writer->SetMode(AM_FILE_OVERWRITE), S_OK);
        EXPECT_EQ(graph->AddFilter(*writer, "Writer"), S_OK);
        EXPECT_EQ(graph->ConnectDirect(*FindFreePin(&filter, PinDirection::Output),
                                       *FindPinByDirection(writer.Get(), PinDirection::Input), nullptr),
                  S_OK);
    }
    // Tests keep the graph in a block of its own and read the file after it, when the graph has
    // been shut down.
    ~WriterGraph() { graph->Shutdown(); }

    HRESULT Play() { return PlayToEnd(*graph); }
};

/// Writes the header bits, each packet's bytes and a last line, and notes the order of the packets.
class CTestMuxer final : public CBaseMuxerFilter {
public:
    static constexpr CLSID kClsid = "0E7F93B4-9C5D-4B16-8C58-2C1F8C1E0A01"_guid;

    CTestMuxer() : CBaseMuxerFilter(kClsid) {}

    // Stream number and start of the packets in the order they were muxed, for a test to read
    // after the run.
    std::vector<std::pair<int, REFERENCE_TIME>> order;

protected:
    HRESULT MuxInit() override { return S_OK; }
    // Twelve bits end in the middle of a byte, so the packet bytes after them show how the stream
    // gets back to whole bytes: the file starts with AB C0.
    void MuxHeader(IBitStream& stream) override { stream.WriteBits(0xABC, 12); }
    void MuxPacket(IBitStream& stream, const MuxerQueuedPacket& packet) override
    {
        // A stream's end comes through here as a packet too, but has nothing to write or note.
        if (packet.IsEndOfStream())
            return;
        order.emplace_back(packet.pin->StreamId(), packet.start);
        stream.WriteBytes(packet.data);
    }
    void MuxFooter(IBitStream& stream) override { stream.WriteText("end\n", true); }
};

/// Two streams on one thread: many samples on the first before a single one on the second, as a file whose streams
/// lie far apart gives them. Seeking it fails.
class CLopsidedSource final : public CBaseFilter, public IMediaSeeking {
public:
    static constexpr CLSID kClsid = "0E7F93B4-9C5D-4B16-8C58-2C1F8C1E0A02"_guid;
    // A code that a muxer would hardly give by itself, so a test can tell that the failure came
    // from this source.
    static constexpr HRESULT kSeekFailure = E_ACCESSDENIED;

    explicit CLopsidedSource(int leading) : CBaseFilter(kClsid), m_leading(leading) {}
    // Joins the thread while the pins it sends through still exist.
    ~CLopsidedSource() override { Stop(); }

    void* NonDelegatingQueryInterface(const IID& iid) override
    {
        if (void* found = FindInterface<IMediaSeeking>(this, iid))
            return found;
        return CBaseFilter::NonDelegatingQueryInterface(iid);
    }
    std::vector<CBasePin*> Pins() override { return {&m_first, &m_second}; }
    IPin& First() { return m_first; }
    IPin& Second() { return m_second; }

    HRESULT Pause() override
    {
        // Read before the base class changes the state. Pause also follows on running, and then
        // the thread is already there and must not be started a second time.
        const bool wasStopped = IsStopped();
        RETURN_IF_FAILED(CBaseFilter::Pause());
        if (wasStopped)
            m_thread = std::jthread([this] { Deliver(); });
        return S_OK;
    }
    HRESULT Stop() override
    {
        // The base is stopped before the join. The thread ends when a Send fails or when
        // everything is delivered, so joining first would wait for the whole delivery.
        const HRESULT result = CBaseFilter::Stop();
        if (m_thread.joinable())
            m_thread.join();
        return result;
    }

    uint32_t GetCapabilities() override { return 0; }
    // 20 ms for each sample of the first stream, so 60 s for 3000.
    Result<REFERENCE_TIME> GetDuration() override { return REFERENCE_TIME(m_leading) * 200'000; }
    Result<REFERENCE_TIME> GetStopPosition() override { return Failure{E_NOTIMPL}; }
    Result<REFERENCE_TIME> GetCurrentPosition() override { return Failure{E_NOTIMPL}; }
    HRESULT SetPositions(SeekPosition, SeekPosition) override { return kSeekFailure; }
    HRESULT SetRate(double) override { return E_NOTIMPL; }
    double GetRate() override { return 1; }

private:
    class Pin final : public CBaseOutputPin {
    public:
        Pin(CBaseFilter& filter, QString name) : CBaseOutputPin(filter, std::move(name)) {}

        std::vector<CMediaType> EnumMediaTypes() override { return {PcmType()}; }
        HRESULT CheckMediaType(const CMediaType& type) override { return type == PcmType() ? S_OK : S_FALSE; }

        // Sends 16 bytes lasting 20 ms. False, for want of a buffer or because the delivery gave
        // anything but S_OK, ends the loop in Deliver.
        bool Send(REFERENCE_TIME start)
        {
            auto sample = GetDeliveryBuffer();
            if (!sample)
                return false;
            (*sample)->SetData(Bytes(16, 1));
            (*sample)->Properties().SetTime(start, start + 200'000);
            (*sample)->Properties().syncPoint = true;
            return Deliver(**sample) == S_OK;
        }

    private:
        AllocatorProperties DecideBufferSize() override { return {4, 64}; }
    };

    // Both streams depend on this one thread. If the muxer held the first pin until the second had
    // data, the second would never be served and the run would stand still. The second stream's
    // sample starts at 0, so after 400 samples it is almost 8 s behind, and after 3000 almost 60
    // s.
    void Deliver()
    {
        for (int i = 0; i < m_leading && m_first.Send(i * REFERENCE_TIME(200'000)); ++i) {
        }
        m_second.Send(0);
        m_first.DeliverEndOfStream();
        m_second.DeliverEndOfStream();
    }

    const int m_leading;
    Pin m_first{*this, "first"};
    Pin m_second{*this, "second"};
    // Declared after the pins and so destroyed before them.
    std::jthread m_thread;
};

/// A file writer whose writes fail once the file would pass a given size, and which does not notice that itself.
class CFullDisk final : public CStreamSink {
public:
    static constexpr CLSID kClsid = "0E7F93B4-9C5D-4B16-8C58-2C1F8C1E0A03"_guid;

    explicit CFullDisk(int64_t room) : CStreamSink(kClsid), m_room(room) {}

private:
    HRESULT Take(int64_t at, ByteSpan bytes) override
    {
        // A write that ends exactly at the limit still fits: with room for 50'000, 1'000 bytes at
        // 49'000 pass and 1'001 do not.
        return at + int64_t(bytes.size()) > m_room ? STG_E_MEDIUMFULL : S_OK;
    }

    const int64_t m_room;
};

QStringList PinNames(IBaseFilter& filter)
{
    QStringList names;
    for (IPin* pin : filter.EnumPins())
        names << pin->Name();
    return names;
}

/// The absolute time of each block of a Matroska file, in milliseconds, as mkvinfo reads them.
std::vector<int64_t> BlockTimes(const QString& file)
{
    const QString info = OutputOf({"mkvinfo", "-v", file});
    // The pattern asks for blocks of one frame, so a laced block would not be counted. Of the
    // fraction it takes three digits and drops the rest.
    const QRegularExpression block(R"(\+ Block: track number \d+, 1 frame\(s\), timestamp (\d+):(\d+):(\d+)\.(\d{3}))");
    std::vector<int64_t> times;
    for (auto match = block.globalMatch(info); match.hasNext();) {
        const auto found = match.next();
        // Hours, minutes and seconds are folded into seconds first: 00:01:02.345 gives (0 * 60 +
        // 1) * 60 + 2 = 62, and so 62'345.
        times.push_back(((found.captured(1).toLongLong() * 60 + found.captured(2).toLongLong()) * 60 +
                         found.captured(3).toLongLong()) *
                            1000 +
                        found.captured(4).toLongLong());
    }
    return times;
}

/// The track number of each block of a Matroska file, in the order of the file.
std::vector<int> BlockTracks(const QString& file)
{
    // Blocks come in the same order as from BlockTimes, so while no block is laced an index into
    // one list fits the other.
    const QRegularExpression block(R"(\+ Block: track number (\d+),)");
    std::vector<int> tracks;
    for (auto match = block.globalMatch(OutputOf({"mkvinfo", "-v", file})); match.hasNext();)
        tracks.push_back(match.next().captured(1).toInt());
    return tracks;
}

} // namespace

// The bit stream writer

TEST(BitStream, WritesFieldsMostSignificantBitFirst)
{
    // The bit stream is released in the inner block, before the memory is read, because bits that
    // do not fill a byte are written out only then.
    const auto written = [](const std::function<void(CBitStream&)>& write) {
        const auto memory = MakeCom<MatroskaWriter::CMemoryStream>();
        {
            const auto stream = MakeCom<CBitStream>(*memory, true);
            write(*stream);
        }
        return memory->Data();
    };
    // The three bits 101 go to the top of the byte and zeros fill the rest: 1010'0000.
    EXPECT_EQ(written([](CBitStream& s) { s.WriteBits(0b101, 3); }), Hex("A0"));
    EXPECT_EQ(written([](CBitStream& s) { s.WriteBits(0x0102030405060708, 64); }), Hex("0102030405060708"));
    // A field of no bits between two halves of a byte must leave the half that is waiting as it
    // is.
    EXPECT_EQ(written([](CBitStream& s) {
                  s.WriteBits(0xF, 4);
                  s.WriteBits(0, 0);
                  s.WriteBits(0x3, 4);
              }),
              Hex("F3"));
    // A bare line feed becomes CR LF, while one that already has its CR is not given a second.
    EXPECT_EQ(written([](CBitStream& s) { s.WriteText("a\r\nb\n", true); }), Hex("610D0A620D0A"));
    EXPECT_EQ(written([](CBitStream& s) {
                  s.WriteBits(0xABC, 12);
                  // Of 12 bits one whole byte counts as written. The other 4 wait until the
                  // release and are then padded to C0.
                  EXPECT_EQ(s.GetPosition(), 1);
              }),
              Hex("ABC0"));
}

TEST(BitStream, AFailedRewindOrWriteIsThrown)
{
    // Not a single seek is allowed, so opening fails at once. With true the constructor throws,
    // with false it keeps the error for OpeningResult; the same stream serves both, as it goes on
    // failing.
    const auto failing = MakeCom<FailingStream>(0);
    EXPECT_THROW(MakeCom<CBitStream>(*failing, true), BitStreamFailure);
    EXPECT_EQ(MakeCom<CBitStream>(*failing, false)->OpeningResult(), STG_E_WRITEFAULT);
}

// Matroska elements

TEST(MatroskaElements, AreEncodedAsTheFormatSays)
{
    using namespace MatroskaWriter;
    // Besides returning the bytes, checks that Size() foretells what Write() puts out, since the
    // lengths of enclosing elements are added up from it.
    const auto bytes = [](const CID& element) {
        CMemoryStream stream;
        EXPECT_EQ(element.Write(stream), S_OK);
        EXPECT_EQ(stream.Data().size(), element.Size());
        return stream.Data();
    };
    // An element that was not set takes no room, but one set to 0 is written: ID D7, length 81 for
    // one byte, and the value 00.
    CUInt number(0xD7);
    EXPECT_EQ(bytes(number), Bytes());
    number.Set(0);
    EXPECT_EQ(bytes(number), Hex("D78100"));
    // Values are cut to the fewest bytes that keep the sign. -40 fits one byte; -200 needs two,
    // FF38; -40000 is below -32768 and needs three, FF63C0.
    for (const auto& [value, encoded] : std::vector<std::pair<int64_t, const char*>>{
             {-40, "FB81D8"}, {-200, "FB82FF38"}, {-40000, "FB83FF63C0"}, {0, "FB8100"}}) {
        CInt reference(0xFB);
        reference.Set(value);
        EXPECT_EQ(bytes(reference), Hex(encoded)) << value;
    }
    CFloat duration(0x4489);
    // The length 84 says four bytes, so the value is stored as a 32-bit float.
    duration.Set(1234.5f);
    EXPECT_EQ(bytes(duration), Hex("448984449A5000"));
    // The 3 is the size of the content; with ID and length the element takes 5 bytes.
    EXPECT_EQ(bytes(Void(3)), Hex("EC83808080"));
    // A length of 01 and seven times FF means that the size is unknown.
    EXPECT_EQ(bytes(MatroskaWriter::Segment()), Hex("1853806701FFFFFFFFFFFFFF"));

    // Empty texts and byte strings are left out even when set.
    CBinary nothing(0x63A2);
    nothing.Set(Bytes());
    CANSI language(0x22B59C);
    language.Set("");
    CUTF8 name(0x536E);
    name.Set(QString());
    for (const CID* empty : std::initializer_list<const CID*>{&nothing, &language, &name})
        EXPECT_EQ(bytes(*empty), Bytes()) << std::hex << empty->GetID();
    // A widened length field is written as wide as it is counted.
    CUInt track(0xD7);
    track.Set(1);
    // 4001 is still a length of 1, but spread over two bytes.
    track.SetLengthWidth(2);
    EXPECT_EQ(bytes(track), Hex("D7400101"));

    CBinary blob(0xA4);
    // 126 is the largest length that fits one byte: 0x80 + 126 = 0xFE. For 127 that byte would be
    // FF, which stands for an unknown size, so it has to take two, 407F.
    blob.Set(Bytes(126, 1));
    EXPECT_EQ(bytes(blob).at(1), 0xFE);
    blob.Set(Bytes(127, 1));
    const Bytes longer = bytes(blob);
    EXPECT_EQ(Bytes(longer.begin() + 1, longer.begin() + 3), Hex("407F"));
}

TEST(MatroskaSeekHead, FillsItsRoomExactly)
{
    using namespace MatroskaWriter;
    constexpr ID kCluster = 0x1F43B675;
    std::vector<std::pair<ID, int64_t>> entries{{0x1549A966, 100}, {0x1654AE6B, 200}};
    for (int i = 0; i < 40; ++i)
        entries.emplace_back(kCluster, 1000 + i * 50'000);
    const size_t whole = SeekHeadInRoom(entries, 100'000)->size() - 3; // without the smallest Void
    for (uint64_t room = whole - 60; room <= whole + 4; ++room) {
        const auto head = SeekHeadInRoom(entries, room);
        ASSERT_TRUE(head) << room;
        EXPECT_EQ(head->size(), room);
        // The head's own length covers what follows its header; a Void, when there is one, fills the rest.
        ByteReader in(*head);
        EXPECT_EQ(in.U32BE(), 0x114D9B74u);
        const uint8_t first = in.U8();
        // The leading zeros of the first byte give the width of the length, and the mask takes the
        // marker bit away. For 41 10 the width is 2, and 0x41 & 0x3F = 1 followed by 0x10 gives
        // 0x110 = 272.
        const int width = std::countl_zero(first) + 1;
        uint64_t length = first & (0xFF >> width);
        for (int b = 1; b < width; ++b)
            length = (length << 8) | in.U8();
        in.Skip(length);
        // Checked before looking at what follows: a length that reaches past the end would
        // otherwise look like a head that fills its room.
        EXPECT_FALSE(in.Overrun()) << room;
        EXPECT_TRUE(in.AtEnd() || in.U8() == 0xEC) << room;
    }
    // When the room is too small the call gives nothing, instead of a head that would not fit.
    EXPECT_FALSE(SeekHeadInRoom(entries, 20));
}

TEST(MatroskaTracks, FormatBlocksMustHoldWhatTheySay)
{
    // The stated size of the extra bytes is given apart from the bytes themselves, so that the two
    // can disagree: 2 for two bytes is taken, 9 for two bytes is refused.
    const auto wave = [](uint16_t tag, ByteSpan extra, uint16_t statedExtra) {
        CMediaType type{MEDIATYPE_Audio, FourCCGuid(tag)};
        type.SetFormat(WAVEFORMATEX{.wFormatTag = tag, .nChannels = 2, .nSamplesPerSec = 48000, .cbSize = statedExtra},
                       extra);
        return type;
    };
    const Bytes aac = Hex("1190");
    EXPECT_TRUE(MakeTrackEntry(wave(WAVE_FORMAT_AAC, aac, 2)));
    EXPECT_FALSE(MakeTrackEntry(wave(WAVE_FORMAT_AAC, aac, 9)));

    // The three header sizes add up to the six bytes that follow, 3 + 2 + 1. With 9 as the last
    // they claim 14 and the type is refused.
    CMediaType vorbis{MEDIATYPE_Audio, MEDIASUBTYPE_Vorbis2};
    vorbis.SetFormat(VORBISFORMAT2{.Channels = 2, .SamplesPerSec = 44100, .HeaderSize = {3, 2, 1}},
                     Hex("010203040506"));
    EXPECT_TRUE(MakeTrackEntry(vorbis));
    vorbis.SetFormat(VORBISFORMAT2{.Channels = 2, .SamplesPerSec = 44100, .HeaderSize = {3, 2, 9}},
                     Hex("010203040506"));
    EXPECT_FALSE(MakeTrackEntry(vorbis));

    CMediaType text{MEDIATYPE_Subtitle, MEDIASUBTYPE_UTF8};
    text.SetFormat(SUBTITLEINFO{.dwOffset = 600});
    EXPECT_FALSE(MakeTrackEntry(text));

    // H.264 as its decoder configuration, from parameter sets each after a 2-byte length.
    CMediaType avc{MEDIATYPE_Video, FourCCGuid(FourCC("AVC1"))};
    // 13 is 2 + 6 + 2 + 3, the two parameter sets with their lengths. The flags hold the size of
    // the length before each unit in the stream, 4 bytes, which comes back below as FF, with 4 - 1
    // in its low bits.
    MPEG2VIDEOINFO info{.cbSequenceHeader = 13, .dwFlags = 4};
    info.hdr.bmiHeader.biCompression = FourCC("AVC1");
    avc.SetFormat(info, Hex("00066764001FACD9"
                            "0003"
                            "68EBE3"));
    const auto entry = MakeTrackEntry(avc);
    ASSERT_TRUE(entry);
    // 01 is the version, and 64 00 1F are copied from behind the first byte of the first parameter
    // set. E1 announces one sequence set of 0006 bytes, and the later 01 one picture set of 0003.
    EXPECT_EQ(entry->CodecPrivate.Value(), Hex("0164001FFFE10006"
                                               "6764001FACD9"
                                               "01"
                                               "0003"
                                               "68EBE3"));
    // A first length of 9 swallows the second length and one byte of the second set. The remaining
    // EBE3 would then be a length of 60'387 with nothing behind it.
    avc.SetFormat(info, Hex("00096764001FACD9"
                            "0003"
                            "68EBE3"));
    EXPECT_FALSE(MakeTrackEntry(avc));
}

TEST(MatroskaMuxer, GivesEachTrackANonZeroUidOfItsOwn)
{
    const auto muxer = MakeCom<CMatroskaMuxerFilter>();
    std::set<uint64_t> uids;
    for (int i = 0; i < 3000; ++i) {
        const uint64_t uid = muxer->NewTrackUID();
        EXPECT_NE(uid, 0u);
        // The insertion reports false for a value that is already in the set.
        EXPECT_TRUE(uids.insert(uid).second);
    }
}

TEST(MatroskaMuxer, ABlockFarBehindItsClusterStartsOneOfItsOwn)
{
    CMediaType type{MEDIATYPE_Video, FourCCGuid(FourCC("MP4V"))};
    type.SetFormat(VIDEOINFOHEADER{.AvgTimePerFrame = kUnitsPerSecond,
                                   .bmiHeader = {.biWidth = 64, .biHeight = 48, .biCompression = FourCC("MP4V")}});
    std::vector<CapturedSample> samples;
    // All of these are key frames one second apart, the last at 40 s.
    for (int second = 0; second <= 40; ++second)
        samples.push_back(SampleAt(second * kUnitsPerSecond, kUnitsPerSecond, Bytes(8, uint8_t(second))));
    // Lies 38 s behind the sample before it. A block stores its time relative to its cluster in 16
    // signed bits, which at one millisecond per step reaches back less than 33 s, so a cluster
    // begun near 40 s cannot hold it.
    samples.push_back(SampleAt(2 * kUnitsPerSecond, kUnitsPerSecond, Bytes(8, 99)));

    const auto muxer = MakeCom<CMatroskaMuxerFilter>();
    const QString file = ScratchPath("late.mkv");
    {
        WriterGraph graph(*muxer, {MakeCom<CScriptedSource>(type, samples)}, file);
        EXPECT_EQ(graph.Play(), S_OK);
    }
    const std::vector<int64_t> times = BlockTimes(file);
    ASSERT_EQ(times.size(), samples.size());
    // The late block is still the last in the file, and its own cluster gives it back its true
    // time of 2 s.
    EXPECT_EQ(times.back(), 2000);
    EXPECT_EQ(times[40], 40'000);
}

TEST(MatroskaMuxer, FramesBeforeZeroReferToTheirPredecessors)
{
    CMediaType type{MEDIATYPE_Video, FourCCGuid(FourCC("MP4V"))};
    type.SetFormat(VIDEOINFOHEADER{.AvgTimePerFrame = 400'000,
                                   .bmiHeader = {.biWidth = 64, .biHeight = 48, .biCompression = FourCC("MP4V")}});
    std::vector<CapturedSample> samples;
    // Six frames from -120 ms to 80 ms, of which the first alone is a key frame. The payload byte
    // is shifted by 3 so that it counts from 0.
    for (int frame = -3; frame < 3; ++frame)
        samples.push_back(SampleAt(frame * 400'000, 400'000, Bytes(8, uint8_t(frame + 3)), frame == -3));
    const auto muxer = MakeCom<CMatroskaMuxerFilter>();
    const QString file = ScratchPath("early.mkv");
    {
        WriterGraph graph(*muxer, {MakeCom<CScriptedSource>(type, samples)}, file);
        EXPECT_EQ(graph.Play(), S_OK);
    }
    const QString info = OutputOf({"mkvinfo", "-v", "-v", file});
    // One for each frame but the key frame; the key frame gives the single cue point.
    EXPECT_EQ(info.count("+ Reference block"), 5);
    EXPECT_EQ(info.count("+ Cue point"), 1);
}

TEST(MatroskaMuxer, AKeyFrameBeforeZeroIsCuedAtZero)
{
    // Unshifted, the first key frame lies 200 ms before zero; a cue time is unsigned, and would wrap.
    CMediaType type{MEDIATYPE_Video, FourCCGuid(FourCC("MP4V"))};
    type.SetFormat(VIDEOINFOHEADER{.AvgTimePerFrame = 400'000,
                                   .bmiHeader = {.biWidth = 64, .biHeight = 48, .biCompression = FourCC("MP4V")}});
    std::vector<CapturedSample> samples;
    for (int frame = -5; frame < 5; ++frame)
        samples.push_back(SampleAt(frame * 400'000, 400'000, Bytes(8, uint8_t(frame + 5)), frame == -5));
    const auto muxer = MakeCom<CMatroskaMuxerFilter>();
    // Turns off the shift that otherwise moves a negative first time to zero, as SamplesNeedAStart
    // shows, so the times reach the muxer's cues as they are.
    ASSERT_EQ(muxer->SetTimeOffsetCorrection(false, false), S_OK);
    const QString file = ScratchPath("before zero.mkv");
    {
        WriterGraph graph(*muxer, {MakeCom<CScriptedSource>(type, samples)}, file);
        EXPECT_EQ(graph.Play(), S_OK);
    }
    const QString info = OutputOf({"mkvinfo", "-v", "-v", file});
    EXPECT_EQ(info.count("+ Cue point"), 1);
    EXPECT_TRUE(info.contains("+ Cue time: 00:00:00.000000000")) << info.toStdString();
}

namespace {

/// Muxes a source whose first stream has `samples` before the second's one into Matroska, unclocked, to the end.
void MuxLopsided(int samples, const QString& file)
{
    const auto muxer = MakeCom<CMatroskaMuxerFilter>();
    const auto source = MakeCom<CLopsidedSource>(samples);
    const auto graph = MakeCom<CFilterGraph>();
    const auto writer = MakeCom<CFileWriter>();
    writer->SetFileName(file);
    graph->AddFilter(*source, "Source");
    graph->AddFilter(*muxer, "Muxer");
    graph->AddFilter(*writer, "Writer");
    // The first stream is connected first and thereby gets track 1.
    // AStreamThatHasNothingForLongIsNotWaitedFor looks for the late sample under track 2.
    ASSERT_EQ(graph->ConnectDirect(source->First(), *FindFreePin(muxer.Get(), PinDirection::Input), nullptr), S_OK);
    ASSERT_EQ(graph->ConnectDirect(source->Second(), *FindFreePin(muxer.Get(), PinDirection::Input), nullptr), S_OK);
    ASSERT_EQ(graph->ConnectDirect(*FindPinByDirection(muxer.Get(), PinDirection::Output),
                                   *FindPinByDirection(writer.Get(), PinDirection::Input), nullptr),
              S_OK);
    // With no clock nothing waits for its time, so a minute of sound is muxed as fast as the
    // threads allow.
    ComQuery<IMediaFilter>(graph.Get())->SetSyncSource(nullptr);
    ASSERT_EQ(ComQuery<IMediaControl>(graph.Get())->Run(), S_OK);
    // If the source's one thread were blocked for good, the wait would run out after 30 s and the
    // test would fail instead of hanging.
    EXPECT_EQ(ComQuery<IMediaEventEx>(graph.Get())->WaitForCompletion(std::chrono::seconds(30)), S_OK);
    graph->Shutdown();
}

} // namespace

TEST(MatroskaMuxer, AStreamFarAheadOfTheOthersDoesNotHoldTheRun)
{
    const QString file = ScratchPath("lopsided.mkv");
    // An ASSERT inside the helper leaves only the helper, so the macro is needed to stop this test
    // as well.
    ASSERT_NO_FATAL_FAILURE(MuxLopsided(400, file));
    // 400 blocks of the first stream and the one of the second.
    EXPECT_EQ(BlockTimes(file).size(), 401u);
}

TEST(MatroskaMuxer, AStreamThatHasNothingForLongIsNotWaitedFor)
{
    // The second stream's one sample comes after 3000 of the first: the first's are written once its queue has
    // grown to the starved room, and the late one goes where its time puts it.
    const QString file = ScratchPath("starved.mkv");
    ASSERT_NO_FATAL_FAILURE(MuxLopsided(3000, file));
    const std::vector<int> tracks = BlockTracks(file);
    ASSERT_EQ(tracks.size(), 3001u);
    const auto late = std::ranges::find(tracks, 2);
    ASSERT_NE(late, tracks.end());
    // At least 2000 blocks of the first stream must be in the file before the late one, so the
    // muxer held back no more than 1000 of them.
    EXPECT_GE(late - tracks.begin(), 3000 - 1000);
    // The late block keeps its time of 0 although blocks of much later times stand before it.
    EXPECT_EQ(BlockTimes(file)[size_t(late - tracks.begin())], 0);
}

TEST(MatroskaMuxer, SamplesNeedAStart)
{
    // Start and stop are optional so that a case can leave either unset. `secondBlock` is the
    // expected time in milliseconds and matters only for a run that succeeds.
    struct Case {
        const char* name;
        std::optional<REFERENCE_TIME> start;
        std::optional<REFERENCE_TIME> stop;
        HRESULT outcome;
        int64_t secondBlock = 0;
    };
    // -1 is a time like any other: the second AAC frame of a transport stream from ffmpeg lands on it.
    for (const Case& item : {Case{"no time", std::nullopt, std::nullopt, VFW_E_SAMPLE_TIME_NOT_SET},
                             Case{"start -1", -1, 100'000, S_OK, 80}, Case{"stop -1", -400'000, -1, S_OK, 40},
                             Case{"a start alone", 0, std::nullopt, S_OK, 80}}) {
        // Begins 80 ms before zero. The muxer moves this start to 0, and the second block's time
        // is counted from it.
        std::vector<CapturedSample> samples{SampleAt(-800'000, 200'000, Bytes(100, 1))};
        samples.push_back(SampleAt(0, 0, Bytes(100, 2)));
        samples.back().properties.start = item.start;
        samples.back().properties.stop = item.stop;
        const auto muxer = MakeCom<CMatroskaMuxerFilter>();
        const QString file = ScratchPath("times.mkv");
        {
            WriterGraph graph(*muxer, {MakeCom<CScriptedSource>(PcmType(), samples)}, file);
            EXPECT_EQ(graph.Play(), item.outcome) << item.name;
        }
        if (item.outcome == S_OK) {
            // A start of -1 lies 799'999 units after the first, which rounds to 80 ms; -400'000
            // lies 40 ms after it, and 0 lies 80 ms after it.
            EXPECT_EQ(BlockTimes(file), std::vector<int64_t>({0, item.secondBlock})) << item.name;
        }
    }
}

TEST(MatroskaMuxer, AWriteThatFailsAbortsTheRun)
{
    std::vector<CapturedSample> samples;
    // 200'000 bytes in all, four times what the disk below has room for, so the failure falls into
    // the middle of the run.
    for (int i = 0; i < 200; ++i)
        samples.push_back(SampleAt(i * 200'000, 200'000, Bytes(1000, 7)));
    const auto graph = MakeCom<CFilterGraph>();
    const auto source = MakeCom<CScriptedSource>(PcmType(), samples);
    const auto muxer = MakeCom<CMatroskaMuxerFilter>();
    const auto disk = MakeCom<CFullDisk>(50'000);
    graph->AddFilter(*source, "Source");
    graph->AddFilter(*muxer, "Muxer");
    graph->AddFilter(*disk, "Disk");
    ASSERT_EQ(graph->ConnectDirect(source->Output(), *FindFreePin(muxer.Get(), PinDirection::Input), nullptr), S_OK);
    ASSERT_EQ(graph->ConnectDirect(*FindPinByDirection(muxer.Get(), PinDirection::Output), disk->Input(), nullptr),
              S_OK);
    // The code from the disk itself has to come out, not merely some failure.
    EXPECT_EQ(PlayToEnd(*graph), STG_E_MEDIUMFULL);
    graph->Shutdown();
}

// The frame of the multiplexers

TEST(BaseMuxer, ASeekGivesTheFirstFailureOfTheSources)
{
    const auto muxer = MakeCom<CTestMuxer>();
    const auto source = MakeCom<CLopsidedSource>(1);
    const auto graph = MakeCom<CFilterGraph>();
    graph->AddFilter(*source, "Source");
    graph->AddFilter(*muxer, "Muxer");
    ASSERT_EQ(graph->ConnectDirect(source->First(), *FindFreePin(muxer.Get(), PinDirection::Input), nullptr), S_OK);
    // The muxer passes the seek on to the source and gives back its answer unchanged.
    EXPECT_EQ(muxer->SetPositions(SeekPosition::At(0), {}), CLopsidedSource::kSeekFailure);
    graph->Shutdown();
}

TEST(BaseMuxer, MuxesInTimeOrderAndWritesThroughTheBitStream)
{
    const auto muxer = MakeCom<CTestMuxer>();
    // There is one free input from the start, and a second output, marked by a tilde, that goes
    // with it.
    EXPECT_THAT(PinNames(*muxer), ElementsAre("Input 1", "Output", "~Output 1"));
    // Each payload is a single byte, so the bytes in the file show the order in which the packets
    // were written.
    const auto first = MakeCom<CScriptedSource>(
        PcmType(), std::vector{SampleAt(0, 1, {1}), SampleAt(400'000, 1, {3}), SampleAt(800'000, 1, {5})});
    const auto second = MakeCom<CScriptedSource>(
        PcmType(), std::vector{SampleAt(0, 1, {2}), SampleAt(200'000, 1, {4}), SampleAt(600'000, 1, {6})});
    const QString file = ScratchPath("test.mux");
    {
        WriterGraph graph(*muxer, {first, second}, file);
        // Two inputs are taken now and a new free one has appeared for each, so there are three,
        // each with its tilde output.
        EXPECT_THAT(PinNames(*muxer),
                    ElementsAre("Input 1", "Input 2", "Input 3", "Output", "~Output 1", "~Output 2", "~Output 3"));
        EXPECT_EQ(graph.Play(), S_OK);
    }
    const std::vector<CBaseMuxerInputPin*> inputs = muxer->Inputs();
    const int a = inputs[0]->StreamId();
    const int b = inputs[1]->StreamId();
    // Both streams have a sample at 0, and there the first input goes first. After that the
    // streams alternate by time and not by turns: the second gives two in a row, at 0 and 200'000.
    EXPECT_THAT(muxer->order, ElementsAre(std::pair{a, 0LL}, std::pair{b, 0LL}, std::pair{b, 200'000LL},
                                          std::pair{a, 400'000LL}, std::pair{b, 600'000LL}, std::pair{a, 800'000LL}));
    // The header's 12 bits padded to two bytes, the packets as 01 02 04 03 06 05, then "end" with
    // its line feed written as CR LF.
    EXPECT_EQ(FileContents(file), Hex("ABC0010204030605"
                                      "656E640D0A"));
    // The numbers go on from one muxer to the next, so a stream of a new muxer does not repeat one
    // of this one.
    EXPECT_GT(MakeCom<CTestMuxer>()->Inputs()[0]->StreamId(), inputs[2]->StreamId());
}

TEST(BaseMuxer, AFileThatCannotBeWrittenAbortsTheRun)
{
    const auto muxer = MakeCom<CTestMuxer>();
    // On Linux no file can be created in /proc. Setting the name and connecting still succeed, so
    // the failure has to show up when the graph plays.
    WriterGraph graph(*muxer, {MakeCom<CScriptedSource>(PcmType(), std::vector{SampleAt(0, 1, {1})})},
                      "/proc/test.mux");
    EXPECT_TRUE(Failed(graph.Play()));
}

// The WAV writer

TEST(WavWriter, StampsSamplesWithTheirPlaceAndWritesTheHeaderLast)
{
    // With no samples the file must still be a valid WAV with an empty data chunk.
    for (const int count : {0, 3}) {
        std::vector<CapturedSample> samples;
        // 4096 bytes last 21.3 ms in this format, though 10 ms are stated. The place in the file
        // must therefore come from the bytes written so far and not from the sample times.
        for (int i = 0; i < count; ++i)
            samples.push_back(SampleAt(i * 100'000, 100'000, Bytes(4096, uint8_t(i + 1))));
        const auto writer = MakeCom<CWavWriterFilter>();
        const QString file = ScratchPath("out.wav");
        {
            WriterGraph graph(*writer, {MakeCom<CScriptedSource>(PcmType(), samples)}, file);
            EXPECT_EQ(graph.Play(), S_OK);
            EXPECT_EQ(ComQuery<IMediaControl>(graph.graph.Get())->Stop(), S_OK);
        }
        const Bytes written = FileContents(file);
        // The header is 12 bytes of RIFF and WAVE, 8 + 18 of format and 8 before the data, 46
        // together.
        ASSERT_EQ(written.size(), 46u + 4096u * size_t(count));
        ByteReader in(written);
        EXPECT_EQ(AsText(in.Take(4)), "RIFF");
        // This size leaves out the first 8 bytes of the file, so 46 - 8 = 38 plus the data.
        EXPECT_EQ(in.U32LE(), 38u + 4096u * uint32_t(count));
        EXPECT_EQ(AsText(in.Take(8)), "WAVEfmt ");
        // 18 is a WAVEFORMATEX with its field for the size of extra bytes, which is 0 here.
        EXPECT_EQ(in.U32LE(), 18u);
        in.Skip(18);
        EXPECT_EQ(AsText(in.Take(4)), "data");
        EXPECT_EQ(in.U32LE(), 4096u * uint32_t(count));
        // Each sample was filled with its own number, so its last byte shows that it was written
        // whole and in its place.
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(in.Take(4096)[4095], i + 1);
        // The source is 16-bit PCM already, so ffmpeg's output must be as long as the data that
        // went in.
        EXPECT_EQ(FfmpegOutput("-i " + Quoted(file) + " -f s16le").size(), 4096 * count);
    }
}

TEST(WavWriter, TakesOnlyWaveFormats)
{
    const auto writer = MakeCom<CWavWriterFilter>();
    CMediaType video{MEDIATYPE_Video, MEDIASUBTYPE_RGB32};
    video.SetFormat(VIDEOINFOHEADER{});
    const auto graph = MakeCom<CFilterGraph>();
    // Without samples, since the refusal has to come from the connection and not from playing.
    const auto source = MakeCom<CScriptedSource>(video, std::vector<CapturedSample>{});
    graph->AddFilter(*writer, "Writer");
    graph->AddFilter(*source, "Source");
    EXPECT_TRUE(
        Failed(graph->ConnectDirect(source->Output(), *FindFreePin(writer.Get(), PinDirection::Input), nullptr)));
    graph->Shutdown();
}
