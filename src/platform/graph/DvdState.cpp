/*
 * Turns a navigator's place into bytes and back. `SaveDvdState` encodes the fields in memory and
 * hands the stream one block. `LoadDvdState` reads the class id and version first, takes the
 * body's length from the version, then reads the body and checks its ranges. Encoder and decoders
 * each spell out the field order, so they and the byte counts must change together.
 */
#include "platform/graph/DvdState.h"

#include "platform/base/ByteReader.h"
#include "platform/base/ByteWriter.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

/// The place alone, as stored before the machine was kept; still read.
constexpr uint32_t kPlaceVersion = 1;
constexpr uint32_t kMachineVersion = 2;
/// Disc id, domain, title, chapter, time, audio, sub-picture, shown, angle.
constexpr size_t kPlaceBytes = 8 + 4 * 7 + 1;
/// Title set, menu chain, registers.
constexpr size_t kMachineBytes = 1 + 2 + 2 * DvdMachineState::kRegisters;
constexpr size_t kVersionBytes = 4;
constexpr int32_t kMostTitleSets = 99;
constexpr int32_t kMostMenuChains = 0x7FFF;

// The machine's presence picks the version. Without it the form takes 16 + 4 + 37 = 57 bytes; with
// it, 35 more, 92 in all.
Bytes EncodeState(const DvdStateFields& fields)
{
    Bytes out;
    ByteWriter writer(out);
    writer.Put(BytesOf(CDvdState::kClsid));
    writer.U32LE(fields.machine ? kMachineVersion : kPlaceVersion);
    writer.U64LE(fields.discId);
    writer.U32LE(uint32_t(fields.domain));
    writer.U32LE(uint32_t(fields.title));
    writer.U32LE(uint32_t(fields.chapter));
    writer.U32LE(fields.timeMs);
    writer.U32LE(uint32_t(fields.audioStream));
    writer.U32LE(uint32_t(fields.subpictureStream));
    writer.U8(fields.subpictureShown ? 1 : 0);
    writer.U32LE(uint32_t(fields.angle));
    if (const std::optional<DvdMachineState>& machine = fields.machine) {
        // The limits that loading sets, 99 and 0x7FFF, fit these narrower widths.
        writer.U8(uint8_t(machine->titleSet));
        writer.U16LE(uint16_t(machine->menuChain));
        for (const uint16_t value : machine->registers)
            writer.U16LE(value);
    }
    return out;
}

bool InRange(int32_t value, int32_t low, int32_t high)
{
    return value >= low && value <= high;
}

std::optional<DvdStateFields> DecodePlace(ByteReader& in)
{
    DvdStateFields fields;
    fields.discId = in.U64LE();
    // Stays a plain integer until its range is checked, so an unknown number never becomes a
    // `DvdDomain`. The cast to signed lets the low bound work: a stored 0xFFFFFFFF turns into -1
    // and is refused.
    const int32_t domain = int32_t(in.U32LE());
    fields.title = int32_t(in.U32LE());
    fields.chapter = int32_t(in.U32LE());
    fields.timeMs = in.U32LE();
    fields.audioStream = int32_t(in.U32LE());
    fields.subpictureStream = int32_t(in.U32LE());
    fields.subpictureShown = in.U8() != 0;
    fields.angle = int32_t(in.U32LE());
    constexpr int32_t kMostTitles = 99;
    constexpr int32_t kMostChapters = 999;
    constexpr int32_t kMostSubpictureStreams = 32;
    constexpr int32_t kMostAudioStreams = 8;
    constexpr int32_t kMostAngles = 9;
    // One overrun check after the last read covers all the reads above. Title and chapter may be
    // 0, but the angle counts from 1; streams count from 0, so audio ends at 7.
    if (in.Overrun() || !InRange(domain, int32_t(DvdDomain::FirstPlay), int32_t(DvdDomain::Stop)) ||
        !InRange(fields.title, 0, kMostTitles) || !InRange(fields.chapter, 0, kMostChapters) ||
        !InRange(fields.audioStream, 0, kMostAudioStreams - 1) ||
        !InRange(fields.subpictureStream, 0, kMostSubpictureStreams - 1) || !InRange(fields.angle, 1, kMostAngles))
        return std::nullopt;
    fields.domain = DvdDomain(domain);
    return fields;
}

std::optional<DvdMachineState> DecodeMachine(ByteReader& in)
{
    DvdMachineState machine;
    machine.titleSet = in.U8();
    machine.menuChain = in.U16LE();
    for (uint16_t& value : machine.registers)
        value = in.U16LE();
    // Both values were read unsigned, so only the upper limits need a test. A title set of 100
    // fits its byte and is still refused.
    if (in.Overrun() || machine.titleSet > kMostTitleSets || machine.menuChain > kMostMenuChains)
        return std::nullopt;
    return machine;
}

/// Reads exactly `buffer.size()` bytes; a stream that ends before counts as damaged.
HRESULT ReadAll(ISequentialStream& in, std::span<uint8_t> buffer)
{
    size_t read = 0;
    // A single call is enough, because `Read` gives fewer bytes only at the end of the stream.
    RETURN_IF_FAILED(in.Read(buffer, read));
    return read == buffer.size() ? S_OK : STG_E_READFAULT;
}

// A write that succeeds but takes fewer bytes than given becomes a fault, so a cut state is not
// reported as saved.
HRESULT WriteAll(ISequentialStream& out, ByteSpan bytes)
{
    size_t written = 0;
    RETURN_IF_FAILED(out.Write(bytes, written));
    return written == bytes.size() ? S_OK : STG_E_WRITEFAULT;
}

} // namespace

void* CDVDStateStream::NonDelegatingQueryInterface(const IID& iid)
{
    if (void* found = FindInterface<ISequentialStream>(this, iid))
        return found;
    return CUnknown::NonDelegatingQueryInterface(iid);
}

HRESULT CDVDStateStream::Read(std::span<uint8_t> buffer, size_t& read)
{
    // With 92 bytes held and 20 read, a buffer of 100 gets 72; the next call gets 0, still with
    // S_OK.
    const int64_t left = std::max<int64_t>(0, m_bytes.size() - m_readPosition);
    read = size_t(std::min<int64_t>(left, int64_t(buffer.size())));
    // An empty buffer may have a null pointer, which `memcpy` must not be given even for no bytes.
    if (read > 0)
        std::memcpy(buffer.data(), m_bytes.constData() + m_readPosition, read);
    m_readPosition += int64_t(read);
    return S_OK;
}

HRESULT CDVDStateStream::Write(ByteSpan bytes, size_t& written)
{
    // The count stays 0 unless the append succeeds, and running out of memory leaves as a result,
    // not as an exception.
    written = 0;
    try {
        m_bytes.append(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    written = bytes.size();
    return S_OK;
}

void* CDvdState::NonDelegatingQueryInterface(const IID& iid)
{
    if (void* found = FindInterface<IDvdState>(this, iid))
        return found;
    return CUnknown::NonDelegatingQueryInterface(iid);
}

HRESULT SaveDvdState(IDvdState& state, ISequentialStream& out)
{
    // `Fields` belongs to `CDvdState`, not to the interface, so another class's state cannot be
    // encoded.
    const auto* ours = dynamic_cast<CDvdState*>(&state);
    if (!ours)
        return E_INVALIDARG;
    return WriteAll(out, EncodeState(ours->Fields()));
}

Result<ComPtr<IDvdState>> LoadDvdState(ISequentialStream& in)
{
    // The head is read alone because the body's length depends on the version. A refusal below
    // does not give these 20 bytes back to the stream.
    std::array<uint8_t, sizeof(CLSID) + kVersionBytes> head{};
    if (const HRESULT read = ReadAll(in, head); Failed(read))
        return Failure{read};
    const ByteSpan clsid = BytesOf(CDvdState::kClsid);
    if (!std::equal(clsid.begin(), clsid.end(), head.begin()))
        return Failure{E_INVALIDARG};
    const uint32_t version = ByteReader(ByteSpan(head).subspan(clsid.size())).U32LE();
    if (version != kPlaceVersion && version != kMachineVersion)
        return Failure{E_INVALIDARG};
    // Sized for the longer form. Version 1 reads just 37 of the 72 bytes, so whatever follows the
    // state stays in the stream.
    std::array<uint8_t, kPlaceBytes + kMachineBytes> body{};
    const size_t length = version == kMachineVersion ? body.size() : kPlaceBytes;
    if (const HRESULT read = ReadAll(in, std::span(body).first(length)); Failed(read))
        return Failure{read};
    ByteReader reader(ByteSpan(body).first(length));
    std::optional<DvdStateFields> fields = DecodePlace(reader);
    if (fields && version == kMachineVersion) {
        // Goes on with the same reader, where the place ended. A bad machine refuses the whole
        // state; the place is not restored without it.
        fields->machine = DecodeMachine(reader);
        if (!fields->machine)
            fields.reset();
    }
    if (!fields)
        return Failure{E_INVALIDARG};
    return ComPtr<IDvdState>(MakeCom<CDvdState>(*fields));
}
