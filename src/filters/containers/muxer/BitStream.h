#pragma once

// The writer through which multiplexers put bytes and bit fields into the file that a file writer holds.

#include "platform/base/Bytes.h"
#include "platform/base/Com.h"
#include "platform/graph/FileSink.h"

#include <string_view>

/// Thrown by a writer made with errors thrown, when a write fails; the multiplexer's thread catches it and ends the
/// run with EC_ERRORABORT.
struct BitStreamFailure {
    HRESULT code;
};

/// Fields of 1 to 64 bits are written most significant bit first, so multi-byte fields are big-endian. Bytes are
/// copied as they stand.
struct IBitStream : virtual IUnknown {
    static constexpr IID kIid = "30AB78C7-5259-4594-AEFE-9C0FC2F08A5E"_guid;

    /// The stream's position, without pending bits; 0 when it cannot be had.
    virtual int64_t GetPosition() = 0;
    /// Flushes the pending bits first. The new position, or -1.
    virtual int64_t SeekTo(int64_t position) = 0;
    /// Flushes the pending bits first.
    virtual HRESULT WriteBytes(ByteSpan bytes) = 0;
    /// `bits` from 0 to 64 of `value`, its lowest ones.
    virtual HRESULT WriteBits(uint64_t value, int bits) = 0;
    /// Writes the pending bits in the top of one byte.
    virtual HRESULT FlushBits() = 0;
    /// Without a terminating zero. With `fixNewlines`, every line ends in CR LF.
    virtual HRESULT WriteText(std::string_view text, bool fixNewlines) = 0;
};

/// Starts an empty file: the stream is rewound, truncated and committed. A writer made with errors thrown throws
/// `BitStreamFailure` for a failed write, and for a rewind or a truncation that fails, which would leave old bytes in
/// the file.
class CBitStream final : public CUnknown, public IBitStream {
public:
    CBitStream(IStream& stream, bool throwOnError);
    ~CBitStream() override;

    void* NonDelegatingQueryInterface(const IID& iid) override;

    int64_t GetPosition() override;
    int64_t SeekTo(int64_t position) override;
    HRESULT WriteBytes(ByteSpan bytes) override;
    HRESULT WriteBits(uint64_t value, int bits) override;
    HRESULT FlushBits() override;
    HRESULT WriteText(std::string_view text, bool fixNewlines) override;

    /// The first failure of the opening rewind and truncation, for a writer made without errors thrown.
    HRESULT OpeningResult() const { return m_opening; }

private:
    HRESULT WriteByte(uint8_t byte);

    const ComPtr<IStream> m_stream;
    const bool m_throwOnError;
    HRESULT m_opening = S_OK;
    uint64_t m_bits = 0; ///< The lowest `m_bitCount` bits are pending.
    int m_bitCount = 0;  ///< 0 to 7 between calls.
};
