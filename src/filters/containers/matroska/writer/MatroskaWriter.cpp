#include "filters/containers/matroska/writer/MatroskaWriter.h"

#include "platform/base/ByteWriter.h"

#include <bit>

namespace MatroskaWriter {

namespace {

int IdWidth(ID id)
{
    return id > 0xFFFFFF ? 4 : id > 0xFFFF ? 3 : id > 0xFF ? 2 : 1;
}

void PutId(Bytes& out, ID id)
{
    ByteWriter(out).UIntBE(id, IdWidth(id));
}

int UIntWidth(uint64_t value)
{
    int width = 1;
    while (width < 8 && (value >> (8 * width)) != 0)
        ++width;
    return width;
}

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

HRESULT CMemoryStream::Write(ByteSpan bytes)
{
    const auto end = size_t(m_position) + bytes.size();
    if (end > m_bytes.size())
        m_bytes.resize(end);
    std::copy(bytes.begin(), bytes.end(), m_bytes.begin() + m_position);
    m_position = int64_t(end);
    return S_OK;
}

HRESULT CMemoryStream::Seek(int64_t position)
{
    if (position < 0)
        return E_INVALIDARG;
    m_position = position;
    return S_OK;
}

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
    while (width < 8 && m_value >= (uint64_t(1) << (7 * width)) - 1)
        ++width;
    return uint64_t(std::max(width, std::min(m_minWidth, 8)));
}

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

uint64_t CID::HeaderSize(uint64_t bodySize) const
{
    return uint64_t(IdWidth(m_id)) + CLength(bodySize, m_lengthWidth).Size();
}

HRESULT CID::WriteHeader(IStream& stream, uint64_t bodySize) const
{
    Bytes bytes;
    PutId(bytes, m_id);
    CLength(bodySize, m_lengthWidth).Put(bytes);
    return stream.Write(bytes);
}

// Values

template <class T>
uint64_t CSimpleVar<T>::Size(bool withHeader) const
{
    if (!m_set)
        return 0;
    const uint64_t body = BodySize();
    return withHeader ? HeaderSize(body) + body : body;
}

template <class T>
HRESULT CSimpleVar<T>::Write(IStream& stream) const
{
    if (!m_set)
        return S_OK;
    Bytes bytes;
    PutId(bytes, GetID());
    CLength(BodySize()).Put(bytes);
    PutBody(bytes);
    return stream.Write(bytes);
}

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

void CInt::PutBody(Bytes& out) const
{
    ByteWriter(out).UIntBE(uint64_t(m_value), IntWidth(m_value));
}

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

HRESULT CMaster::Write(IStream& stream) const
{
    RETURN_IF_FAILED(WriteHeader(stream, Size(false)));
    for (const CID* child : Children())
        RETURN_IF_FAILED(child->Write(stream));
    return S_OK;
}

EBML::EBML()
    : CMaster(0x1A45DFA3),
      EBMLVersion(0x4286),
      EBMLReadVersion(0x42F7),
      EBMLMaxIDLength(0x42F2),
      EBMLMaxSizeLength(0x42F3),
      DocType(0x4282),
      DocTypeVersion(0x4287),
      DocTypeReadVersion(0x4285)
{}

std::vector<const CID*> EBML::Children() const
{
    return {&EBMLVersion, &EBMLReadVersion, &EBMLMaxIDLength,   &EBMLMaxSizeLength,
            &DocType,     &DocTypeVersion,  &DocTypeReadVersion};
}

Segment::Segment() : CID(0x18538067) {}

uint64_t Segment::Size(bool withHeader) const
{
    return withHeader ? HeaderSize(CLength::kUnknown) : 0;
}

HRESULT Segment::Write(IStream& stream) const
{
    return WriteHeader(stream, CLength::kUnknown);
}

Info::Info()
    : CMaster(0x1549A966),
      SegmentUID(0x73A4),
      PrevUID(0x3CB923),
      NextUID(0x3EB923),
      SegmentFilename(0x7384),
      PrevFilename(0x3C83AB),
      NextFilename(0x3E83BB),
      TimeCodeScale(0x2AD7B1),
      Duration(0x4489),
      DateUTC(0x4461),
      Title(0x7BA9),
      MuxingApp(0x4D80),
      WritingApp(0x5741)
{}

std::vector<const CID*> Info::Children() const
{
    return {&SegmentUID,    &PrevUID,  &NextUID, &SegmentFilename, &PrevFilename, &NextFilename,
            &TimeCodeScale, &Duration, &DateUTC, &Title,           &MuxingApp,    &WritingApp};
}

Video::Video()
    : CMaster(0xE0),
      FlagInterlaced(0x9A),
      StereoMode(0x53B8),
      PixelWidth(0xB0),
      PixelHeight(0xBA),
      DisplayWidth(0x54B0),
      DisplayHeight(0x54BA),
      DisplayUnit(0x54B2),
      AspectRatioType(0x54B3),
      ColourSpace(0x2EB524),
      GammaValue(0x2FB523),
      FramePerSec(0x2383E3)
{}

std::vector<const CID*> Video::Children() const
{
    return {&FlagInterlaced, &StereoMode,      &PixelWidth,  &PixelHeight, &DisplayWidth, &DisplayHeight,
            &DisplayUnit,    &AspectRatioType, &ColourSpace, &GammaValue,  &FramePerSec};
}

Audio::Audio()
    : CMaster(0xE1),
      SamplingFrequency(0xB5),
      OutputSamplingFrequency(0x78B5),
      Channels(0x9F),
      ChannelPositions(0x7D7B),
      BitDepth(0x6264)
{}

std::vector<const CID*> Audio::Children() const
{
    return {&SamplingFrequency, &OutputSamplingFrequency, &Channels, &ChannelPositions, &BitDepth};
}

TrackEntry::TrackEntry()
    : CMaster(0xAE),
      TrackNumber(0xD7),
      TrackUID(0x73C5),
      TrackType(0x83),
      FlagEnabled(0xB9),
      FlagDefault(0x88),
      FlagLacing(0x9C),
      MinCache(0x6DE7),
      MaxCache(0x6DF8),
      Name(0x536E),
      Language(0x22B59C),
      CodecID(0x86),
      CodecPrivate(0x63A2),
      CodecName(0x258688),
      CodecSettings(0x3A9697),
      CodecInfoURL(0x3B4040),
      CodecDownloadURL(0x26B240),
      CodecDecodeAll(0xAA),
      TrackOverlay(0x6FAB),
      DefaultDuration(0x23E383)
{}

std::vector<const CID*> TrackEntry::Children() const
{
    std::vector<const CID*> children{&TrackNumber,      &TrackUID,       &TrackType,    &FlagEnabled,    &FlagDefault,
                                     &FlagLacing,       &MinCache,       &MaxCache,     &Name,           &Language,
                                     &CodecID,          &CodecPrivate,   &CodecName,    &CodecSettings,  &CodecInfoURL,
                                     &CodecDownloadURL, &CodecDecodeAll, &TrackOverlay, &DefaultDuration};
    if (DescType == Kind::Video)
        children.push_back(&v);
    else if (DescType == Kind::Audio)
        children.push_back(&a);
    return children;
}

// Blocks

CBlock::CBlock() : CID(0xA1) {}

uint64_t CBlock::Size(bool withHeader) const
{
    const uint64_t body = TrackNumber.Size() + 3 + frame.size();
    return withHeader ? HeaderSize(body) + body : body;
}

HRESULT CBlock::Write(IStream& stream) const
{
    Bytes bytes;
    PutId(bytes, GetID());
    CLength(Size(false)).Put(bytes);
    TrackNumber.Put(bytes);
    ByteWriter(bytes).U16BE(uint16_t(int16_t(TimeCode)));
    bytes.push_back(0);
    RETURN_IF_FAILED(stream.Write(bytes));
    return WriteBytes(stream, frame);
}

BlockGroup::BlockGroup()
    : CMaster(0xA0),
      BlockDuration(0x9B),
      ReferencePriority(0xFA),
      ReferenceBlock(0xFB),
      ReferenceVirtual(0xFD),
      CodecState(0xA4)
{}

std::vector<const CID*> BlockGroup::Children() const
{
    return {&BlockDuration, &ReferencePriority, &ReferenceBlock, &ReferenceVirtual, &CodecState, &Block};
}

Cluster::Cluster() : CMaster(0x1F43B675), TimeCode(0xE7), Position(0xA7), PrevSize(0xAB), BlockGroups(0) {}

std::vector<const CID*> Cluster::Children() const
{
    std::vector<const CID*> children{&TimeCode, &Position, &PrevSize};
    children.reserve(3 + BlockGroups.items.size());
    for (const auto& group : BlockGroups.items)
        children.push_back(group.get());
    return children;
}

// Cues, seek entries and the rest

CueTrackPosition::CueTrackPosition()
    : CMaster(0xB7), CueTrack(0xF7), CueClusterPosition(0xF1), CueBlockNumber(0x5378), CueCodecState(0xEA)
{}

std::vector<const CID*> CueTrackPosition::Children() const
{
    return {&CueTrack, &CueClusterPosition, &CueBlockNumber, &CueCodecState};
}

CuePoint::CuePoint() : CMaster(0xBB), CueTime(0xB3), CueTrackPositions(0) {}

std::vector<const CID*> CuePoint::Children() const
{
    std::vector<const CID*> children{&CueTime};
    for (const auto& position : CueTrackPositions.items)
        children.push_back(position.get());
    return children;
}

SeekID::SeekID() : CID(0x53AB) {}

uint64_t SeekID::Size(bool withHeader) const
{
    const auto body = uint64_t(IdWidth(target));
    return withHeader ? HeaderSize(body) + body : body;
}

HRESULT SeekID::Write(IStream& stream) const
{
    Bytes bytes;
    PutId(bytes, GetID());
    CLength(Size(false)).Put(bytes);
    PutId(bytes, target);
    return stream.Write(bytes);
}

SeekHead::SeekHead() : CMaster(0x4DBB), Position(0x53AC) {}

std::vector<const CID*> SeekHead::Children() const
{
    return {&ID, &Position};
}

Tags::Tags() : CID(0x1254C367) {}

uint64_t Tags::Size(bool withHeader) const
{
    return withHeader ? HeaderSize(0) : 0;
}

HRESULT Tags::Write(IStream& stream) const
{
    return WriteHeader(stream, 0);
}

Void::Void(uint64_t length) : CID(0xEC), m_length(length) {}

uint64_t Void::Size(bool withHeader) const
{
    return withHeader ? HeaderSize(m_length) + m_length : m_length;
}

HRESULT Void::Write(IStream& stream) const
{
    RETURN_IF_FAILED(WriteHeader(stream, m_length));
    constexpr uint64_t kPiece = 64 * 1024;
    const Bytes filler(size_t(std::min(m_length, kPiece)), 0x80);
    for (uint64_t left = m_length; left > 0;) {
        const uint64_t piece = std::min(left, kPiece);
        RETURN_IF_FAILED(stream.Write(ByteSpan(filler).first(size_t(piece))));
        left -= piece;
    }
    return S_OK;
}

Track MakeTracks()
{
    return Track(0x1654AE6B);
}

Cue MakeCues()
{
    return Cue(0x1C53BB6B);
}

Seek MakeSeekHead()
{
    return Seek(0x114D9B74);
}

} // namespace MatroskaWriter
