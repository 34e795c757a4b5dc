/*
 * Opens an MPEG source, finds its container, samples it for streams, time stamps and a byte rate,
 * and then hands out packets. `Init` comes first, since later searches give times from the first
 * stamp that it found. Sampling and later searches both read through `ReadPacket`, which registers
 * a stream at its first recognisable packet, however late that comes. Packets with a PID and
 * packets without one take separate ways there, but share the 16-bit track number that indexes
 * `m_knownTracks`. The stream list has a mutex of its own, because other threads ask for it while
 * reading goes on.
 */
#include "filters/splitters/mpeg/MpegSplitterFile.h"

#include "filters/splitters/base/StartCode.h"
#include "filters/splitters/mpeg/GenericStreams.h"
#include "filters/splitters/mpeg/PacketHeaders.h"
#include "filters/splitters/mpeg/StreamRecognition.h"
#include "filters/splitters/mpeg/VideoHeaders.h"

using namespace mpeg;

namespace {

constexpr int64_t kSampleSize = 128 * 1024;
/// Streams may begin well after the file does.
constexpr int64_t kFirstSampleSize = 5 << 20;

// The PIDs below 0x10 are kept for tables, and 0x1FFF marks null packets, so neither names a
// stream.
bool IsElementaryPid(uint16_t pid)
{
    return pid >= 0x10 && pid < 0x1FFF;
}

} // namespace

MpegStreamKind MpegStream::Kind() const
{
    // Audio is told by its major type before the format is looked at, so audio without a format
    // block is not taken for a subtitle.
    if (type.majortype == MEDIATYPE_Audio)
        return MpegStreamKind::Audio;
    // Sub-pictures call themselves video.
    return type.formattype == FORMAT_None ? MpegStreamKind::Subtitle : MpegStreamKind::Video;
}

// Sampling

HRESULT CMpegSplitterFile::Init(bool isBluray)
{
    RETURN_IF_FAILED(Attach(SourceNeed::MayGrow));
    WaitForFirstData();
    if (!DetectContainer())
        return E_FAIL;
    // This must precede the sampling, whose measured rate is judged against it; 0 means that none
    // is known, and then the measured one is taken as it is.
    m_byteRate = StatedByteRate();
    if (Container() == MpegContainer::VideoElementary)
        RETURN_IF_FAILED(MeasureVideoElementaryStream());
    RETURN_IF_FAILED(IsRandomAccess() || IsStreaming() ? SampleFile() : ScanRange(0, kSampleSize));
    // A stream of one group has one time; its end is where the rate puts it.
    if (Container() == MpegContainer::VideoElementary)
        m_last = {MulDiv(GetLength(), kUnitsPerSecond, m_byteRate), GetLength()};
    // Both spans are divisors or dividends of the rate. A file with a single time stamp leaves
    // `m_last` at zero and fails here.
    if (m_last.position <= m_first.position || m_last.pts <= m_first.pts)
        return E_FAIL;
    UpdateByteRate();

    const std::vector<MpegStream> streams = Streams();
    const bool hasVideo = std::ranges::count(streams, MpegStreamKind::Video, &MpegStream::Kind) > 0;
    // The choice of none goes first, and takes the pin: it is the DVD decoder's, not that of a transport stream's
    // graphics, which would then reach no pin.
    const bool hasSubpictures = std::ranges::any_of(streams, [](const MpegStream& stream) {
        return stream.Kind() == MpegStreamKind::Subtitle && stream.type.majortype == MEDIATYPE_Video;
    });
    // The invented entry gets track 1 here and track 0 below. Real tracks are higher, so it is
    // sorted first among the subtitles.
    if (hasVideo && isBluray)
        AddHdmvSubtitleStream(MpegStream::kNoSubtitlesPid, "---");
    else if (hasVideo && hasSubpictures)
        AddStream({.type = DvdSubpictureType()});
    Seek(0);
    return S_OK;
}

void CMpegSplitterFile::WaitForFirstData()
{
    constexpr int64_t kWantedBytes = 100 * 1024;
    const REFERENCE_TIME deadline = SteadyTime() + 3 * kUnitsPerSecond;
    // Other results than S_FALSE end the wait at once. After three seconds `Init` goes on with
    // whatever has arrived.
    while (WaitForData(kWantedBytes) == S_FALSE && SteadyTime() < deadline) {
    }
}

HRESULT CMpegSplitterFile::SampleFile()
{
    constexpr int kStretches = 5;
    const int64_t length = GetLength();
    int64_t scanned = 0;
    // Six stretches for five steps: in a file of 100 MiB they start at 0, 20, 40, 60 and 80 MiB,
    // and 128 KiB before the end.
    for (int i = 0; i <= kStretches; ++i) {
        // The inner limit keeps the last stretch within the file, the outer one keeps bytes from
        // being scanned twice. In a file of 1 MiB the first stretch covers it all, and the others
        // start at 5 MiB or later and read nothing.
        const int64_t start = std::max(std::min(MulDiv(length, i, kStretches), length - kSampleSize), scanned);
        scanned = start + (i == 0 ? kFirstSampleSize : kSampleSize);
        RETURN_IF_FAILED(ScanRange(start, std::min(scanned, length)));
    }
    return S_OK;
}

HRESULT CMpegSplitterFile::ScanRange(int64_t start, int64_t stop)
{
    Seek(start);
    // A missing packet does not mean the end, since `ReadPacket` also gives none for tables and
    // unknown streams. The end shows in a position that no longer moves.
    for (int64_t before = -1; GetPos() < stop && GetPos() != before;) {
        before = GetPos();
        const std::optional<MpegStreamPacket> packet = ReadPacket();
        if (packet && packet->isScrambled)
            return E_FAIL;
        if (!packet || !packet->pts)
            continue;
        // The first stamp met is kept, not the lowest, and it stays over later calls; kMaxTime
        // marks it as not yet found.
        if (m_first.pts == kMaxTime)
            m_first = {*packet->pts, packet->position};
        // The highest stamp wins, so pictures stored out of display order, or times that start
        // over, do not pull the end back.
        if (*packet->pts > std::max(m_first.pts, m_last.pts))
            m_last = {*packet->pts, packet->position};
    }
    return S_OK;
}

/// Times that start over in the file make the measured rate too high; the known rate holds then.
void CMpegSplitterFile::UpdateByteRate()
{
    constexpr double kCredibleRatio = 1.1;
    constexpr int64_t kCredibleExcess = 50 * 1024;
    // Without a span of time the division below would have a divisor of zero or less.
    if (m_last.pts <= m_first.pts)
        return;
    const int64_t measured = MulDiv(m_last.position - m_first.position, kUnitsPerSecond, m_last.pts - m_first.pts);
    // A lower rate is taken as it is, a higher one if it is either under 1.1 times the known rate
    // or less than 51,200 bytes above it. From 1,000,000, a measured 1,200,000 is refused; from
    // 100,000, a measured 140,000 passes.
    if (m_byteRate == 0 || double(measured) < double(m_byteRate) * kCredibleRatio ||
        measured - m_byteRate < kCredibleExcess)
        m_byteRate = measured;
}

void CMpegSplitterFile::OnFullyAvailable()
{
    constexpr int64_t kTailSize = 500 * 1024;
    // Before the first time stamp is known, the sampling is still to come, and the end must not supply that stamp.
    if (m_first.pts != kMaxTime && Succeeded(ScanRange(GetLength() - kTailSize, GetLength())))
        UpdateByteRate();
}

/// The byte rate, from the pictures at the start. Fails for a stream without pictures or without a frame rate.
HRESULT CMpegSplitterFile::MeasureVideoElementaryStream()
{
    constexpr size_t kHeaderBytes = 256;
    const std::optional<CMediaType> type = ReadMpegVideoHeader(Peek(kHeaderBytes));
    const auto* mpeg2 = type ? type->Format<MPEG2VIDEOINFO>() : nullptr;
    const auto* mpeg1 = type ? type->Format<MPEG1VIDEOINFO>() : nullptr;
    // A type with neither video format leaves 0, which fails below; the frame time is a divisor
    // later.
    m_frameTime = mpeg2 ? mpeg2->hdr.AvgTimePerFrame : mpeg1 ? mpeg1->hdr.AvgTimePerFrame : 0;
    if (m_frameTime <= 0)
        return E_FAIL;

    Seek(0);
    m_pictures = 0;
    m_countedTo = 0;
    while (GetPos() < kFirstSampleSize) {
        // Reading below the level of `ReadPacket` registers no stream yet; the sampling that
        // follows starts again at 0 and does that.
        std::optional<MpegPacket> packet = ReadContainerPacket();
        if (!packet)
            break;
        StampVideoElementaryPacket(*packet);
    }
    if (m_pictures == 0)
        return E_FAIL;
    // 250 pictures of 400,000 units in 5,000,000 bytes last 10 seconds, which makes 500,000 bytes
    // a second.
    m_byteRate = MulDiv(m_countedTo, kUnitsPerSecond, m_pictures * m_frameTime);
    // The count needs no reset: the next packet's position 0 differs from `m_countedTo`, and the
    // estimate for position 0 is no pictures.
    Seek(0);
    return m_byteRate > 0 ? S_OK : E_FAIL;
}

void CMpegSplitterFile::StampVideoElementaryPacket(MpegPacket& packet)
{
    // A packet that does not start where the last one ended follows a seek. At position 1,000,000,
    // with 500,000 bytes a second and 400,000 units a picture, the count goes on from 50, which is
    // 2 seconds.
    if (packet.position != m_countedTo) {
        m_pictures = m_byteRate ? MulDiv(packet.position, kUnitsPerSecond, m_byteRate * m_frameTime) : 0;
        m_countedTo = packet.position;
    }
    const std::optional<uint8_t> code = LeadingStartCode(packet.payload);
    // The stamp is set before this packet's own pictures are counted, or the group would get the
    // time of its end.
    if (code == kVideoSequenceCode || code == kGroupOfPicturesCode)
        packet.pts = m_pictures * m_frameTime;
    // Going on 3 bytes further passes the prefix just found, which would otherwise be found again.
    for (std::optional<size_t> at = FindStartCodeOf(kPictureCode, packet.payload); at;
         at = FindStartCodeOf(kPictureCode, packet.payload, *at + 3))
        ++m_pictures;
    m_countedTo += std::ssize(packet.payload);
}

// Packets

std::optional<MpegStreamPacket> CMpegSplitterFile::ReadPacket()
{
    // The position may have moved although nothing is returned, so callers that loop compare
    // positions to notice the end.
    const std::optional<MpegPacket> read = ReadContainerPacket();
    if (!read)
        return std::nullopt;
    // The track starts as the PID; where that is 0, `RegisterProgramStream` sets it.
    MpegStreamPacket packet{*read, read->pid};
    if (Container() == MpegContainer::VideoElementary)
        StampVideoElementaryPacket(packet);
    if (Container() == MpegContainer::TransportStream) {
        // Tables are parsed before their PIDs are turned away below. A unit that starts with a PES
        // header is no table.
        if (packet.startsUnit && !packet.pesId)
            m_programs.ParseProgramTables(packet.pid, packet.payload);
        if (!IsElementaryPid(packet.pid))
            return std::nullopt;
    }

    // A scrambled packet is passed on even if its stream is unknown, since `ScanRange` must see it
    // to fail.
    if (!packet.pid)
        return RegisterProgramStream(packet) || packet.isScrambled ? std::optional(packet) : std::nullopt;
    // A stream not yet recognised is tried again with each of its packets; once known, it costs
    // one bit test.
    if (!m_knownTracks[packet.track])
        RegisterPidStream(packet);
    return packet;
}

bool CMpegSplitterFile::IsKnownElementaryPid(uint16_t pid) const
{
    // `ReadContinuations` stops at other PIDs, so that their packets go through `ReadPacket` and
    // can be registered.
    return IsElementaryPid(pid) && m_knownTracks[pid];
}

std::optional<REFERENCE_TIME> CMpegSplitterFile::FindNextTimestamp(uint16_t track,
                                                                   const std::function<bool()>& isInterrupted)
{
    // A growing source is searched only as far as it had come.
    const int64_t end = GetLength();
    for (int64_t before = -1; GetPos() < end && GetPos() != before && !isInterrupted();) {
        before = GetPos();
        if (const auto packet = ReadPacket(); packet && packet->pts && packet->track == track) {
            // Going back to the packet's start lets the next read deliver it. With a first stamp
            // of 1 second, a packet stamped 61 seconds gives 60.
            Seek(packet->position);
            return *packet->pts - m_first.pts;
        }
    }
    return std::nullopt;
}

// Streams

/// False for a packet that belongs to no stream of a kind that we know.
bool CMpegSplitterFile::RegisterProgramStream(MpegStreamPacket& packet)
{
    // Private stream 1 carries several streams, told apart by the first bytes of the payload;
    // elsewhere the PES id is enough. An unknown sub-stream leaves the recogniser empty.
    const SubStream subStream = packet.pesId == kPrivateStream1 ? SubStreamOf(packet.payload).value_or(SubStream{})
                                                                : SubStream{.recognise = RecogniserOf(packet.pesId)};
    if (!subStream.recognise)
        return false;

    MpegStream stream{subStream.pid, packet.pesId, subStream.id};
    // Without a PID, PES id 0xBD and sub-stream 0x80 make track 0xBD80.
    packet.track = stream.Track();
    if (auto type = m_knownTracks[packet.track] ? std::nullopt : subStream.recognise(packet.payload)) {
        stream.type = *std::move(type);
        AddStream(std::move(stream));
    }
    // The sub-stream's header is cut off last, because the recogniser is given the payload with
    // it. This also happens for known tracks, whose packets carry it too.
    packet.payload = packet.payload.subspan(subStream.headerSize);
    return true;
}

void CMpegSplitterFile::RegisterPidStream(MpegStreamPacket& packet)
{
    uint8_t& storedId = m_pesIdOfPid[packet.pid];
    // Packets that continue a unit have no PES id, so the last one seen on the PID stands in for
    // it.
    const uint8_t pesId = storedId = packet.pesId ? packet.pesId : storedId;

    const std::optional<MpegProgram> program = m_programs.FindProgramOfPid(packet.pid);
    const MpegProgram::Stream* listed = program ? program->FindStream(packet.pid) : nullptr;
    // A stream that the map names as one that only the stock decoders know is not taken for another by its bytes.
    std::optional<CMediaType> type = listed && packet.pesId ? GenericStreamType(*listed) : std::nullopt;
    // The table's type is general; the stream's own header refines it, and where that cannot be
    // read the general type stays.
    if (type && type->subtype == FourCCGuid(FourCC("ec-3")))
        type = ReadEac3Header(packet.payload).value_or(*type);
    // The table's word goes first, then the recogniser for the PES id, and last a look into
    // private data, helped by the listed type or 0 if no program lists the PID.
    if (const Recogniser recognise = RecogniserOf(pesId); !type && recognise)
        type = recognise(PeekUnit(packet));
    else if (!type && (pesId == kPrivateStream1 || pesId == kExtendedStream))
        type = RecognisePrivateStream(packet.payload, listed ? listed->type : 0);
    if (type)
        AddStream({.pid = packet.pid, .pesId = pesId, .type = *std::move(type)});
}

/// The packet's payload and what follows it in its stream, since a video header may not fit one transport packet.
/// The position stays, and the packet stays valid.
Bytes CMpegSplitterFile::PeekUnit(MpegPacket& packet)
{
    constexpr size_t kEnoughBytes = 2048;
    constexpr int kMostPackets = 64;
    Bytes unit = ToBytes(packet.payload);
    // Other payloads are returned as they are, without reading ahead.
    if (Container() != MpegContainer::TransportStream || !IsVideoStream(packet.pesId))
        return unit;

    const int64_t position = GetPos();
    // A transport packet holds at most 184 bytes of payload, so 2048 bytes take a dozen packets or
    // more. The limit of 64, which counts other streams' packets too, ends the search where this
    // stream is thin.
    for (int i = 0; i < kMostPackets && unit.size() < kEnoughBytes; ++i) {
        if (const auto next = ReadContainerPacket(); next && next->pid == packet.pid)
            Append(unit, next->payload);
    }
    Seek(position);
    // The reads above may have replaced the bytes that the payload refers to, so it is pointed at
    // a copy, which lasts until the next call that reads ahead.
    m_heldPayload = ToBytes(ByteSpan(unit).first(packet.payload.size()));
    packet.payload = m_heldPayload;
    return unit;
}

void CMpegSplitterFile::AddHdmvSubtitleStream(uint16_t pid, std::string_view language)
{
    AddStream({.pid = pid, .pesId = kPrivateStream1, .type = HdmvSubtitleType(language)});
}

void CMpegSplitterFile::AddStream(MpegStream stream)
{
    const auto order = [](const MpegStream& each) { return std::pair(each.Kind(), each.Track()); };
    m_knownTracks.set(stream.Track());
    std::lock_guard lock(m_streamsMutex);
    // A track is listed once: a newer entry replaces the old one, which is how a subtitle stream
    // gets its language.
    std::erase_if(m_streams, [&](const MpegStream& known) { return known.Track() == stream.Track(); });
    // Inserting in order keeps the list sorted without sorting it. `Info` and `Enable` count by
    // place in this list, so a stream found late can shift the numbers behind it.
    const auto place = std::ranges::upper_bound(m_streams, order(stream), {}, order);
    m_streams.insert(place, std::move(stream));
}

std::vector<MpegStream> CMpegSplitterFile::Streams() const
{
    // The result is a copy, so callers can walk it without the lock while reading adds streams.
    std::lock_guard lock(m_streamsMutex);
    return m_streams;
}
