#pragma once

#include "platform/base/Time.h"
#include "platform/graph/FormatBlocks.h"

#include <optional>

/// A major type and a subtype; a null one stands for any.
struct MediaTypePair {
    GUID major;
    GUID sub;

    bool operator==(const MediaTypePair&) const = default;
    bool Matches(const MediaTypePair& other) const;
};

/// What a stream holds: its kind, its coding, and a block with the details.
struct CMediaType {
    GUID majortype;
    GUID subtype;
    GUID formattype;
    Bytes format;
    bool bFixedSizeSamples = true;
    bool bTemporalCompression = false;
    uint32_t lSampleSize = 1;

    /// Equal identifiers and equal blocks; the three hints about samples do not count.
    bool operator==(const CMediaType& other) const;

    MediaTypePair Pair() const { return {majortype, subtype}; }
    bool IsPartiallySpecified() const { return majortype.IsNull() || formattype.IsNull(); }
    /// Whether this type agrees with `pattern` in everything that the pattern gives.
    bool MatchesPartial(const CMediaType& pattern) const;

    /// The block as a record of FormatBlocks.h; null when it is of another kind or too short.
    template <class Block>
    const Block* Format() const
    {
        const bool fits = formattype == Block::kFormatType && format.size() >= sizeof(Block);
        return fits ? reinterpret_cast<const Block*>(format.data()) : nullptr;
    }

    template <class Block>
    Block* Format()
    {
        return const_cast<Block*>(std::as_const(*this).template Format<Block>());
    }

    /// The bytes after the record; empty when there is no such record.
    template <class Block>
    ByteSpan BytesAfter() const
    {
        return Format<Block>() ? ByteSpan(format).subspan(sizeof(Block)) : ByteSpan();
    }

    /// Sets the kind of block too. Length fields inside the record are the caller's to fill.
    template <class Block>
    void SetFormat(const Block& block, ByteSpan after = {})
    {
        Bytes bytes = ToBytes(BytesOf(block));
        Append(bytes, after);
        format = std::move(bytes);
        formattype = Block::kFormatType;
    }

    /// 0 means that samples vary in size.
    void SetSampleSize(uint32_t size)
    {
        bFixedSizeSamples = size != 0;
        lSampleSize = size;
    }
};

/// The layout of uncompressed, interleaved sound. 8-bit samples are unsigned, all others signed.
struct PcmFormat {
    int sampleRate = 0;
    int channels = 0;
    int bitsPerSample = 0;
    bool isFloat = false;
    uint32_t channelMask = 0; ///< 0 when the type does not say.

    bool operator==(const PcmFormat&) const = default;
    int FrameSize() const { return channels * bitsPerSample / 8; }
    REFERENCE_TIME DurationOf(size_t bytes) const;

    /// Empty unless the type is integer or float PCM with a consistent, usable layout.
    static std::optional<PcmFormat> Of(const CMediaType& type);
    /// The block is extensible for more than two channels.
    CMediaType ToMediaType() const;
    CMediaType ToExtensibleMediaType() const;
};
