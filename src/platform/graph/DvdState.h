#pragma once

// A DVD navigator's saved place as bytes: the memory stream that holds them, and the stored form, which outlives the
// navigator and the program. The form is the state's class id (16 bytes) followed by a version and the state's own
// fields, little endian; `LoadDvdState` refuses anything else. Version 1 holds the place alone; version 2 adds the
// disc's machine: its general registers and the menu that shows.

#include "platform/graph/Dvd.h"

#include "platform/base/Bytes.h"

#include <QByteArray>

#include <array>
#include <optional>
#include <span>

struct ISequentialStream : virtual IUnknown {
    static constexpr IID kIid = "0C733A30-2A1C-11CE-ADE5-00AA0044773D"_guid;

    /// Copies up to `buffer.size()` bytes; fewer only at the end. Never fails at the end: it copies nothing.
    virtual HRESULT Read(std::span<uint8_t> buffer, size_t& read) = 0;
    virtual HRESULT Write(ByteSpan bytes, size_t& written) = 0;
};

/// A growable byte array read from the start. Writing appends; reading does not move the writing.
class CDVDStateStream final : public CUnknown, public ISequentialStream {
public:
    CDVDStateStream() = default;
    explicit CDVDStateStream(QByteArray bytes) : m_bytes(std::move(bytes)) {}

    void* NonDelegatingQueryInterface(const IID& iid) override;

    HRESULT Read(std::span<uint8_t> buffer, size_t& read) override;
    HRESULT Write(ByteSpan bytes, size_t& written) override;

    const QByteArray& Bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
    int64_t m_readPosition = 0;
};

/// What the disc's own machine holds beyond the place: the general registers, which the disc's menus set (the languages
/// chosen in them, say), and the program chain of the menu that shows.
struct DvdMachineState {
    static constexpr size_t kRegisters = 16;
    std::array<uint16_t, kRegisters> registers{};
    int32_t titleSet = 0;  ///< Whose menus the chain is of; 0 for the disc's own.
    int32_t menuChain = 0; ///< In its domain's menus, from 1; 0 outside a menu, or where the chain is not known.
};

/// What a navigator keeps of a place. Times are in milliseconds from the start of the title.
struct DvdStateFields {
    uint64_t discId = 0;
    DvdDomain domain = DvdDomain::Stop;
    int32_t title = 0;
    int32_t chapter = 0;
    uint32_t timeMs = 0;
    int32_t audioStream = 0;
    int32_t subpictureStream = 0;
    bool subpictureShown = false;
    int32_t angle = 1;
    /// Empty in a state stored before the machine was kept, which restores its place alone.
    std::optional<DvdMachineState> machine;
};

/// The state object that navigators hand out. Fixed once made.
class CDvdState final : public CUnknown, public IDvdState {
public:
    static constexpr CLSID kClsid = "2E7F46A3-9B51-4C7E-8D0A-5B3C61F0D917"_guid;

    explicit CDvdState(const DvdStateFields& fields) : m_fields(fields) {}

    void* NonDelegatingQueryInterface(const IID& iid) override;
    uint64_t GetDiscID() override { return m_fields.discId; }

    const DvdStateFields& Fields() const { return m_fields; }

private:
    DvdStateFields m_fields;
};

/// Writes the stored form into the stream. E_INVALIDARG for a state that no navigator of ours made.
HRESULT SaveDvdState(IDvdState& state, ISequentialStream& out);
/// Reads one stored form from the stream.
Result<ComPtr<IDvdState>> LoadDvdState(ISequentialStream& in);
