/*
 * Turns a tree of Matroska elements into bytes on a stream. A header states the length of its
 * body, so Size is worked out over the children before Write puts out the header and then the same
 * children. Both walk the list that Children returns: its order is the order in the file, and a
 * member missing from it is neither counted nor written. Values must not change between the two
 * passes, or the stated lengths stop matching. Values that are not to be written count as zero
 * bytes. Segment differs: it writes a header of unknown length, and its contents are written
 * separately.
 */
#include "filters/containers/matroska/writer/MatroskaWriter.h"

#include "platform/base/ByteWriter.h"

#include <bit>

namespace MatroskaWriter {

namespace {

// An ID already contains the marker bits that tell its length, so its size alone gives the width
// and it is written unchanged: 0x4286 takes 2 bytes, 0x1A45DFA3 takes 4.
int IdWidth(ID id)
{
    return id > 0xFFFFFF ? 4 : id > 0xFFFF ? 3 : id > 0xFF ? 2 : 1;
}

void PutId(Bytes& out, ID id)
{
    ByteWriter(out).UIntBE(id, IdWidth(id));
}

// Zero still takes one byte; 255 takes 1 and 256 takes 2. Stopping at 8 keeps the shift below 64
// bits, where it would be undefined.
int UIntWidth(uint64_t value)
{
    int width = 1;
    while (width < 8 && (value >> (8 * width)) != 0)
        ++width;
    return width;
}

// The sign bit has to fit too: 127 and -128 take one byte, 128 and -129 take two.
int IntWidth(int64_t value)
{
    int width = 1;
    while (width < 8) {
        const int64_t limit = int64_t(1) << (8 * width - 1);
        if (value >= -limit && value < limit)
            break;
        ++width;
    }
    return width;
}

HRESULT WriteBytes(IStream& stream, const Bytes& bytes)
{
    return bytes.empty() ? S_OK : stream.Write(bytes);
}

} // namespace

// The stream in memory

void* CMemoryStream::NonDelegatingQueryInterface(const IID& iid)
{
    if (void* found = FindInterface<IStream>(this, iid))
        return found;
    return CUnknown::NonDelegatingQueryInterface(iid);
}

// Overwrites from the position on and grows the buffer only when needed: 4 bytes at position 10 of
// a 12-byte stream make it 14 long. After a seek past the end, resize fills the gap with zeros.
HRESULT CMemoryStream::Write(ByteSpan bytes)
{
    const auto end = size_t(m_position) + bytes.size();
    if (end > m_bytes.size())
        m_bytes.resize(end);
    std::copy(bytes.begin(), bytes.end(), m_bytes.begin() + m_position);
    m_position = int64_t(end);
    return S_OK;
}

// A position past the end is accepted and changes nothing in the buffer until the next Write.
HRESULT CMemoryStream::Seek(int64_t position)
{
    if (position < 0)
        return E_INVALIDARG;
    m_position = position;
    return S_OK;
}

// The position stays where it is, even when the stream becomes shorter than that.
HRESULT CMemoryStream::SetSize(int64_t size)
{
    if (size < 0)
        return E_INVALIDARG;
    m_bytes.resize(size_t(size));
    return S_OK;
}

void CMemoryStream::Clear()
{
    m_bytes.clear();
    m_position = 0;
}

// Lengths and headers

uint64_t CLength::Size() const
{
    if (m_value == kUnknown)
        return 8;
    int width = 1;
    // A length with all bits set is reserved for "unknown", so one byte holds up to 126 and 127
    // already takes two.
    while (width < 8 && m_value >= (uint64_t(1) << (7 * width)) - 1)
        ++width;
    // The minimum width only widens. With a minimum of 4, the lengths 10 and 100000 both take 4
    // bytes, so a header can be rewritten in place with another length.
    return uint64_t(std::max(width, std::min(m_minWidth, 8)));
}

// The marker bit sits just above the 7 bits per byte that hold the value: 5 becomes 0x85, and 200
// takes two bytes, 0x40C8.
void CLength::Put(Bytes& out) const
{
    const auto width = int(Size());
    const uint64_t value = m_value | (uint64_t(1) << (7 * width));
    ByteWriter(out).UIntBE(value, width);
}

HRESULT CLength::Write(IStream& stream) const
{
    Bytes bytes;
    Put(bytes);
    return stream.Write(bytes);
}

// Has to build the length just as PutHeader does, minimum width included, or the sizes of the
// enclosing elements would be wrong.
uint64_t CID::HeaderSize(uint64_t bodySize) const
{
    return uint64_t(IdWidth(m_id)) + CLength(bodySize, m_lengthWidth).Size();
}

void CID::PutHeader(Bytes& out, uint64_t bodySize) const
{
    PutId(out, m_id);
    CLength(bodySize, m_lengthWidth).Put(out);
}

HRESULT CID::WriteHeader(IStream& stream, uint64_t bodySize) const
{
    Bytes bytes;
    PutHeader(bytes, bodySize);
    return stream.Write(bytes);
}

// Values

template <class T>
uint64_t CSimpleVar<T>::Size(bool withHeader) const
{
    if (!IsWritten())
        return 0;
    const uint64_t body = BodySize();
    return withHeader ? HeaderSize(body) + body : body;
}

template <class T>
HRESULT CSimpleVar<T>::Write(IStream& stream) const
{
    if (!IsWritten())
        return S_OK;
    Bytes bytes;
    PutHeader(bytes, BodySize());
    PutBody(bytes);
    return stream.Write(bytes);
}

// The member templates are defined in this source file, so other files can link only against the
// types instantiated here. A new value type needs its own line.
template class CSimpleVar<uint64_t>;
template class CSimpleVar<int64_t>;
template class CSimpleVar<float>;
template class CSimpleVar<std::string>;
template class CSimpleVar<QString>;
template class CSimpleVar<Bytes>;

uint64_t CUInt::BodySize() const
{
    return uint64_t(UIntWidth(m_value));
}

void CUInt::PutBody(Bytes& out) const
{
    ByteWriter(out).UIntBE(m_value, UIntWidth(m_value));
}

uint64_t CInt::BodySize() const
{
    return uint64_t(IntWidth(m_value));
}

// The cast keeps the two's complement bits, of which the low bytes are written: -2 becomes the
// single byte 0xFE.
void CInt::PutBody(Bytes& out) const
{
    ByteWriter(out).UIntBE(uint64_t(m_value), IntWidth(m_value));
}

// Four bytes of IEEE 754, highest first: 25.0 becomes 41 C8 00 00.
void CFloat::PutBody(Bytes& out) const
{
    ByteWriter(out).U32BE(std::bit_cast<uint32_t>(m_value));
}

// Masters

uint64_t CMaster::Size(bool withHeader) const
{
    uint64_t body = 0;
    for (const CID* child : Children())
        body += child->Size();
    return withHeader ? HeaderSize(body) + body : body;
}

// The header goes out before the children, so a failure part way leaves a started element in the
// stream. Nested masters measure their own children again when their turn comes.
HRESULT CMaster::Write(IStream& stream) const
{
    RETURN_IF_FAILED(WriteHeader(stream, Size(false)));
    for (const CID* child : Children())
        RETURN_IF_FAILED(child->Write(stream));
    return S_OK;
}

EBML::EBML()
    : CMaster(Of(Id::Ebml)),
      EBMLVersion(Of(Id::EbmlVersion)),
      EBMLReadVersion(Of(Id::EbmlReadVersion)),
      EBMLMaxIDLength(Of(Id::EbmlMaxIdLength)),
      EBMLMaxSizeLength(Of(Id::EbmlMaxSizeLength)),
      DocType(Of(Id::DocType)),
      DocTypeVersion(Of(Id::DocTypeVersion)),
      DocTypeReadVersion(Of(Id::DocTypeReadVersion))
{}

std::vector<const CID*> EBML::Children() const
{
    return {&EBMLVersion, &EBMLReadVersion, &EBMLMaxIDLength,   &EBMLMaxSizeLength,
            &DocType,     &DocTypeVersion,  &DocTypeReadVersion};
}

Segment::Segment() : CID(Of(Id::Segment)) {}

// The contents are not counted, so the size without the header is 0. The unknown length takes 8
// bytes and needs no correction when the contents grow.
uint64_t Segment::Size(bool withHeader) const
{
    return withHeader ? HeaderSize(CLength::kUnknown) : 0;
}

HRESULT Segment::Write(IStream& stream) const
{
    return WriteHeader(stream, CLength::kUnknown);
}

Info::Info()
    : CMaster(Of(Id::Info)),
      SegmentUID(Of(Id::SegmentUid)),
      PrevUID(Of(Id::PrevUid)),
      NextUID(Of(Id::NextUid)),
      SegmentFilename(Of(Id::SegmentFilename)),
      PrevFilename(Of(Id::PrevFilename)),
      NextFilename(Of(Id::NextFilename)),
      TimeCodeScale(Of(Id::TimecodeScale)),
      Duration(Of(Id::Duration)),
      DateUTC(Of(Id::DateUtc)),
      Title(Of(Id::Title)),
      MuxingApp(Of(Id::MuxingApp)),
      WritingApp(Of(Id::WritingApp))
{}

std::vector<const CID*> Info::Children() const
{
    return {&SegmentUID,    &PrevUID,  &NextUID, &SegmentFilename, &PrevFilename, &NextFilename,
            &TimeCodeScale, &Duration, &DateUTC, &Title,           &MuxingApp,    &WritingApp};
}

Video::Video()
    : CMaster(Of(Id::Video)),
      FlagInterlaced(Of(Id::FlagInterlaced)),
      StereoMode(Of(Id::StereoMode)),
      PixelWidth(Of(Id::PixelWidth)),
      PixelHeight(Of(Id::PixelHeight)),
      DisplayWidth(Of(Id::DisplayWidth)),
      DisplayHeight(Of(Id::DisplayHeight)),
      DisplayUnit(Of(Id::DisplayUnit)),
      AspectRatioType(Of(Id::AspectRatioType)),
      ColourSpace(Of(Id::ColourSpace)),
      GammaValue(Of(Id::GammaValue)),
      FramePerSec(Of(Id::FrameRate))
{}

std::vector<const CID*> Video::Children() const
{
    return {&FlagInterlaced, &StereoMode,      &PixelWidth,  &PixelHeight, &DisplayWidth, &DisplayHeight,
            &DisplayUnit,    &AspectRatioType, &ColourSpace, &GammaValue,  &FramePerSec};
}

Audio::Audio()
    : CMaster(Of(Id::Audio)),
      SamplingFrequency(Of(Id::SamplingFrequency)),
      OutputSamplingFrequency(Of(Id::OutputSamplingFrequency)),
      Channels(Of(Id::Channels)),
      ChannelPositions(Of(Id::ChannelPositions)),
      BitDepth(Of(Id::BitDepth))
{}

std::vector<const CID*> Audio::Children() const
{
    return {&SamplingFrequency, &OutputSamplingFrequency, &Channels, &ChannelPositions, &BitDepth};
}

TrackEntry::TrackEntry()
    : CMaster(Of(Id::TrackEntry)),
      TrackNumber(Of(Id::TrackNumber)),
      TrackUID(Of(Id::TrackUid)),
      TrackType(Of(Id::TrackType)),
      FlagEnabled(Of(Id::FlagEnabled)),
      FlagDefault(Of(Id::FlagDefault)),
      FlagLacing(Of(Id::FlagLacing)),
      MinCache(Of(Id::MinCache)),
      MaxCache(Of(Id::MaxCache)),
      Name(Of(Id::Name)),
      Language(Of(Id::Language)),
      CodecID(Of(Id::CodecId)),
      CodecPrivate(Of(Id::CodecPrivate)),
      CodecName(Of(Id::CodecName)),
      CodecSettings(Of(Id::CodecSettings)),
      CodecInfoURL(Of(Id::CodecInfoUrl)),
      CodecDownloadURL(Of(Id::CodecDownloadUrl)),
      CodecDecodeAll(Of(Id::CodecDecodeAll)),
      TrackOverlay(Of(Id::TrackOverlay)),
      DefaultDuration(Of(Id::DefaultDuration))
{}

std::vector<const CID*> TrackEntry::Children() const
{
    std::vector<const CID*> children{&TrackNumber,      &TrackUID,       &TrackType,    &FlagEnabled,    &FlagDefault,
                                     &FlagLacing,       &MinCache,       &MaxCache,     &Name,           &Language,
                                     &CodecID,          &CodecPrivate,   &CodecName,    &CodecSettings,  &CodecInfoURL,
                                     &CodecDownloadURL, &CodecDecodeAll, &TrackOverlay, &DefaultDuration};
    // At most one of the two descriptions is written, chosen by DescType. Values set in the other
    // one do not reach the file.
    if (DescType == Kind::Video)
        children.push_back(&v);
    else if (DescType == Kind::Audio)
        children.push_back(&a);
    return children;
}

// Blocks

CBlock::CBlock() : CID(Of(Id::Block)) {}

uint64_t CBlock::Size(bool withHeader) const
{
    // The 3 bytes are the 16-bit time code and the flags. With a 1-byte track number, a frame of
    // 1000 bytes gives a body of 1004.
    const uint64_t body = TrackNumber.Size() + 3 + frame.size();
    return withHeader ? HeaderSize(body) + body : body;
}

HRESULT CBlock::Write(IStream& stream) const
{
    Bytes bytes;
    PutHeader(bytes, Size(false));
    TrackNumber.Put(bytes);
    // The time code is signed and relative to the cluster's. It has to lie between -32768 and
    // 32767, since only 16 bits are kept; -1 is written as FF FF.
    ByteWriter(bytes).U16BE(uint16_t(int16_t(TimeCode)));
    // Flags of zero mean no lacing: the rest of the block is one frame.
    bytes.push_back(0);
    RETURN_IF_FAILED(stream.Write(bytes));
    return WriteBytes(stream, frame);
}

BlockGroup::BlockGroup()
    : CMaster(Of(Id::BlockGroup)),
      BlockDuration(Of(Id::BlockDuration)),
      ReferencePriority(Of(Id::ReferencePriority)),
      ReferenceBlock(Of(Id::ReferenceBlock)),
      ReferenceVirtual(Of(Id::ReferenceVirtual)),
      CodecState(Of(Id::CodecState))
{}

std::vector<const CID*> BlockGroup::Children() const
{
    return {&BlockDuration, &ReferencePriority, &ReferenceBlock, &ReferenceVirtual, &CodecState, &Block};
}

// BlockGroups only collects the groups and gets 0 for an ID, because Children lists its items
// directly and no header is written for the collection itself.
Cluster::Cluster()
    : CMaster(Of(Id::Cluster)),
      TimeCode(Of(Id::Timecode)),
      Position(Of(Id::Position)),
      PrevSize(Of(Id::PrevSize)),
      BlockGroups(0)
{}

std::vector<const CID*> Cluster::Children() const
{
    std::vector<const CID*> children{&TimeCode, &Position, &PrevSize};
    children.reserve(3 + BlockGroups.items.size());
    // The pointers are borrowed from the items, so the list must be used before groups are added
    // or removed.
    for (const auto& group : BlockGroups.items)
        children.push_back(group.get());
    return children;
}

// Cues, seek entries and the rest

CueTrackPosition::CueTrackPosition()
    : CMaster(Of(Id::CueTrackPositions)),
      CueTrack(Of(Id::CueTrack)),
      CueClusterPosition(Of(Id::CueClusterPosition)),
      CueBlockNumber(Of(Id::CueBlockNumber)),
      CueCodecState(Of(Id::CueCodecState))
{}

std::vector<const CID*> CueTrackPosition::Children() const
{
    return {&CueTrack, &CueClusterPosition, &CueBlockNumber, &CueCodecState};
}

CuePoint::CuePoint() : CMaster(Of(Id::CuePoint)), CueTime(Of(Id::CueTime)), CueTrackPositions(0) {}

std::vector<const CID*> CuePoint::Children() const
{
    std::vector<const CID*> children{&CueTime};
    for (const auto& position : CueTrackPositions.items)
        children.push_back(position.get());
    return children;
}

SeekID::SeekID() : CID(Of(Id::SeekId)) {}

// The body is the ID of the target element with its marker bits, in the same bytes that open that
// element, and not a number in the manner of CUInt.
uint64_t SeekID::Size(bool withHeader) const
{
    const auto body = uint64_t(IdWidth(target));
    return withHeader ? HeaderSize(body) + body : body;
}

HRESULT SeekID::Write(IStream& stream) const
{
    Bytes bytes;
    PutHeader(bytes, Size(false));
    PutId(bytes, target);
    return stream.Write(bytes);
}

// This is a single entry with the ID Id::Seek. The list around the entries is the type called
// Seek, which MakeSeekHead creates with Id::SeekHead.
SeekHead::SeekHead() : CMaster(Of(Id::Seek)), Position(Of(Id::SeekPosition)) {}

std::vector<const CID*> SeekHead::Children() const
{
    return {&ID, &Position};
}

Tags::Tags() : CID(Of(Id::Tags)) {}

uint64_t Tags::Size(bool withHeader) const
{
    return withHeader ? HeaderSize(0) : 0;
}

HRESULT Tags::Write(IStream& stream) const
{
    return WriteHeader(stream, 0);
}

Void::Void(uint64_t length) : CID(Of(Id::Void)), m_length(length) {}

// m_length counts the body alone. To fill a gap exactly, the header has to be subtracted first:
// with a 2-byte header, a gap of 100 bytes needs a length of 98.
uint64_t Void::Size(bool withHeader) const
{
    return withHeader ? HeaderSize(m_length) + m_length : m_length;
}

HRESULT Void::Write(IStream& stream) const
{
    RETURN_IF_FAILED(WriteHeader(stream, m_length));
    constexpr uint64_t kPiece = 64 * 1024;
    const Bytes filler(size_t(std::min(m_length, kPiece)), 0x80);
    // Large fillers go out in pieces so that the buffer stays at 64 KiB: 150000 bytes are written
    // as 65536, 65536 and 18928. A length of 0 writes the header only.
    for (uint64_t left = m_length; left > 0;) {
        const uint64_t piece = std::min(left, kPiece);
        RETURN_IF_FAILED(stream.Write(ByteSpan(filler).first(size_t(piece))));
        left -= piece;
    }
    return S_OK;
}

Track MakeTracks()
{
    return Track(Of(Id::Tracks));
}

Cue MakeCues()
{
    return Cue(Of(Id::Cues));
}

Seek MakeSeekHead()
{
    return Seek(Of(Id::SeekHead));
}

} // namespace MatroskaWriter
