#pragma once

// The elements that the Matroska multiplexer writes, each able to tell its size before it writes itself. Values that
// were never set, and empty texts and blocks, are left out.

#include "filters/containers/matroska/Ids.h"
#include "platform/base/Bytes.h"
#include "platform/base/Com.h"
#include "platform/graph/FileSink.h"

#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace MatroskaWriter {

using ID = uint32_t;
using matroska::Id;

constexpr ID Of(Id id)
{
    return static_cast<ID>(id);
}

/// A file in memory, in which an element is put together before it goes to the real one in a single write.
class CMemoryStream final : public CUnknown, public IStream {
public:
    void* NonDelegatingQueryInterface(const IID& iid) override;

    HRESULT Write(ByteSpan bytes) override;
    HRESULT Seek(int64_t position) override;
    int64_t Position() const override { return m_position; }
    HRESULT SetSize(int64_t size) override;
    HRESULT Commit() override { return S_OK; }

    const Bytes& Data() const { return m_bytes; }
    /// Empties the file, keeping its room.
    void Clear();

private:
    Bytes m_bytes;
    int64_t m_position = 0;
};

/// An EBML length: the fewest bytes, or `minWidth` when that is more. Not an element by itself.
class CLength {
public:
    static constexpr uint64_t kUnknown = 0x00FFFFFFFFFFFFFF;

    explicit CLength(uint64_t value = 0, int minWidth = 0) : m_value(value), m_minWidth(minWidth) {}

    uint64_t Value() const { return m_value; }
    uint64_t Size() const;
    HRESULT Write(IStream& stream) const;
    void Put(Bytes& out) const;

private:
    uint64_t m_value;
    int m_minWidth;
};

/// An element: its ID, as the format writes it, and how to write the rest.
class CID {
public:
    explicit CID(ID id) : m_id(id) {}
    CID(const CID&) = default;
    CID& operator=(const CID&) = default;
    virtual ~CID() = default;

    ID GetID() const { return m_id; }
    /// The body, or with the header the ID and the length field as well. What `Write` writes.
    virtual uint64_t Size(bool withHeader = true) const = 0;
    /// Stops at the first failed write, and gives it.
    virtual HRESULT Write(IStream& stream) const = 0;
    /// Makes the length field that many bytes wide at least, to fill a given room exactly.
    void SetLengthWidth(int width) { m_lengthWidth = width; }

protected:
    uint64_t HeaderSize(uint64_t bodySize) const;
    /// The ID and the length field, as wide as `SetLengthWidth` asks.
    void PutHeader(Bytes& out, uint64_t bodySize) const;
    HRESULT WriteHeader(IStream& stream, uint64_t bodySize) const;

private:
    ID m_id;
    int m_lengthWidth = 0;
};

template <class T>
class CSimpleVar : public CID {
public:
    using CID::CID;

    void Set(T value)
    {
        m_value = value;
        m_set = true;
    }
    bool IsSet() const { return m_set; }
    T Value() const { return m_value; }

    uint64_t Size(bool withHeader = true) const override;
    HRESULT Write(IStream& stream) const override;

protected:
    virtual uint64_t BodySize() const = 0;
    virtual void PutBody(Bytes& out) const = 0;
    /// Texts and byte strings are left out when empty, numbers only when never set.
    virtual bool IsWritten() const { return m_set; }

    T m_value{};
    bool m_set = false;
};

class CUInt final : public CSimpleVar<uint64_t> {
public:
    using CSimpleVar::CSimpleVar;

private:
    uint64_t BodySize() const override;
    void PutBody(Bytes& out) const override;
};

class CInt final : public CSimpleVar<int64_t> {
public:
    using CSimpleVar::CSimpleVar;

private:
    uint64_t BodySize() const override;
    void PutBody(Bytes& out) const override;
};

/// Four bytes.
class CFloat final : public CSimpleVar<float> {
public:
    using CSimpleVar::CSimpleVar;

private:
    uint64_t BodySize() const override { return 4; }
    void PutBody(Bytes& out) const override;
};

class CANSI final : public CSimpleVar<std::string> {
public:
    using CSimpleVar::CSimpleVar;

private:
    bool IsWritten() const override { return m_set && !m_value.empty(); }
    uint64_t BodySize() const override { return m_value.size(); }
    void PutBody(Bytes& out) const override { Append(out, AsBytes(m_value)); }
};

class CUTF8 final : public CSimpleVar<QString> {
public:
    using CSimpleVar::CSimpleVar;

private:
    bool IsWritten() const override { return m_set && !m_value.isEmpty(); }
    uint64_t BodySize() const override { return uint64_t(m_value.toUtf8().size()); }
    void PutBody(Bytes& out) const override { Append(out, AsBytes(m_value.toUtf8())); }
};

class CBinary final : public CSimpleVar<Bytes> {
public:
    using CSimpleVar::CSimpleVar;

private:
    bool IsWritten() const override { return m_set && !m_value.empty(); }
    uint64_t BodySize() const override { return m_value.size(); }
    void PutBody(Bytes& out) const override { Append(out, m_value); }
};

/// An element whose body is its children, in a fixed order.
class CMaster : public CID {
public:
    using CID::CID;

    uint64_t Size(bool withHeader = true) const override;
    HRESULT Write(IStream& stream) const override;

protected:
    virtual std::vector<const CID*> Children() const = 0;
};

/// An element whose body is a list of owned children, written in order.
template <class T>
class CNode final : public CMaster {
public:
    using CMaster::CMaster;

    std::vector<std::unique_ptr<T>> items;

private:
    std::vector<const CID*> Children() const override
    {
        std::vector<const CID*> children;
        children.reserve(items.size());
        for (const auto& item : items)
            children.push_back(item.get());
        return children;
    }
};

class EBML final : public CMaster {
public:
    EBML();

    CUInt EBMLVersion, EBMLReadVersion, EBMLMaxIDLength, EBMLMaxSizeLength;
    CANSI DocType;
    CUInt DocTypeVersion, DocTypeReadVersion;

private:
    std::vector<const CID*> Children() const override;
};

/// Only its ID and the unknown size: the file ends it.
class Segment final : public CID {
public:
    Segment();

    uint64_t Size(bool withHeader = true) const override;
    HRESULT Write(IStream& stream) const override;
};

class Info final : public CMaster {
public:
    Info();

    CBinary SegmentUID, PrevUID, NextUID;
    CUTF8 SegmentFilename, PrevFilename, NextFilename;
    CUInt TimeCodeScale;
    CFloat Duration;
    CInt DateUTC;
    CUTF8 Title, MuxingApp, WritingApp;

private:
    std::vector<const CID*> Children() const override;
};

class Video final : public CMaster {
public:
    Video();

    CUInt FlagInterlaced, StereoMode, PixelWidth, PixelHeight, DisplayWidth, DisplayHeight, DisplayUnit,
        AspectRatioType, ColourSpace;
    CFloat GammaValue, FramePerSec;

private:
    std::vector<const CID*> Children() const override;
};

class Audio final : public CMaster {
public:
    Audio();

    CFloat SamplingFrequency, OutputSamplingFrequency;
    CUInt Channels;
    CBinary ChannelPositions;
    CUInt BitDepth;

private:
    std::vector<const CID*> Children() const override;
};

class TrackEntry final : public CMaster {
public:
    enum class Kind { None, Video, Audio };

    TrackEntry();

    Kind DescType = Kind::None;
    CUInt TrackNumber, TrackUID, TrackType, FlagEnabled, FlagDefault, FlagLacing, MinCache, MaxCache;
    CUTF8 Name;
    CANSI Language;
    CBinary CodecID, CodecPrivate;
    CUTF8 CodecName, CodecSettings;
    CANSI CodecInfoURL, CodecDownloadURL;
    CUInt CodecDecodeAll, TrackOverlay, DefaultDuration;
    Video v;
    Audio a;

private:
    std::vector<const CID*> Children() const override;
};

/// One frame: the multiplexer never laces.
class CBlock final : public CID {
public:
    CBlock();

    CLength TrackNumber;
    int64_t TimeCode = 0;     ///< Milliseconds; relative to its cluster when written, and then within 16 bits.
    int64_t TimeCodeStop = 0; ///< Milliseconds; for the multiplexer only.
    Bytes frame;

    uint64_t Size(bool withHeader = true) const override;
    HRESULT Write(IStream& stream) const override;
};

class BlockGroup final : public CMaster {
public:
    BlockGroup();

    CUInt BlockDuration, ReferencePriority;
    CInt ReferenceBlock, ReferenceVirtual;
    CBinary CodecState;
    CBlock Block;

private:
    std::vector<const CID*> Children() const override;
};

class Cluster final : public CMaster {
public:
    Cluster();

    CUInt TimeCode, Position, PrevSize;
    CNode<BlockGroup> BlockGroups;

private:
    std::vector<const CID*> Children() const override;
};

class CueTrackPosition final : public CMaster {
public:
    CueTrackPosition();

    CUInt CueTrack, CueClusterPosition, CueBlockNumber, CueCodecState;

private:
    std::vector<const CID*> Children() const override;
};

class CuePoint final : public CMaster {
public:
    CuePoint();

    CUInt CueTime;
    CNode<CueTrackPosition> CueTrackPositions;

private:
    std::vector<const CID*> Children() const override;
};

/// The ID of the element that a seek entry points at.
class SeekID final : public CID {
public:
    SeekID();

    ID target = 0;

    uint64_t Size(bool withHeader = true) const override;
    HRESULT Write(IStream& stream) const override;
};

/// One entry of the seek head.
class SeekHead final : public CMaster {
public:
    SeekHead();

    SeekID ID;
    CUInt Position;

private:
    std::vector<const CID*> Children() const override;
};

/// Written with a length of 0.
class Tags final : public CID {
public:
    Tags();

    uint64_t Size(bool withHeader = true) const override;
    HRESULT Write(IStream& stream) const override;
};

/// Filler bytes of 0x80.
class Void final : public CID {
public:
    explicit Void(uint64_t length);

    uint64_t Size(bool withHeader = true) const override;
    HRESULT Write(IStream& stream) const override;

private:
    uint64_t m_length;
};

using Track = CNode<TrackEntry>;
using Cue = CNode<CuePoint>;
using Seek = CNode<SeekHead>;

Track MakeTracks();
Cue MakeCues();
Seek MakeSeekHead();

} // namespace MatroskaWriter
