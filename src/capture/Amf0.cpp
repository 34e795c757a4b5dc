/*
 * Turns trees of script values into big-endian bytes and back. A value writes a one-byte marker
 * and then its payload; a container writes its members through AS_Variable, which puts a name
 * before the value where the container has names. Reading runs the other way: AS_Variable looks at
 * the next marker, has CreateValue make the matching object and lets that read itself, so nested
 * containers recurse. Names are cut and encoded by the same helper for Write and Size, which keeps
 * the two in step.
 */
#include "capture/Amf0.h"

#include "platform/base/CodePage.h"

#include <bit>

namespace Flash {

namespace {

constexpr uint32_t kObjectEnd = 0x000009;
/// An ECMA array whose count has this bit set states no count.
constexpr uint32_t kNoCount = 0x80000000;
/// Names, and strings other than long ones, have a 16-bit length.
constexpr int kShortLengthBytes = 2;

// The largest length that a prefix can state, 65535 for two bytes. Four bytes are handled apart,
// since a shift by 32 is undefined where size_t has 32 bits.
size_t MostTextBytes(int lengthBytes)
{
    return lengthBytes >= int(sizeof(uint32_t)) ? size_t(UINT32_MAX) : (size_t(1) << (8 * lengthBytes)) - 1;
}

QByteArray StoredName(const QString& name)
{
    return StoredText(name, MostTextBytes(kShortLengthBytes));
}

// The text must already be cut to what the prefix can count, as StoredName and the AS_String
// constructor do.
void PutText(ByteWriter& out, const QByteArray& text, int lengthBytes)
{
    out.UIntBE(uint64_t(text.size()), lengthBytes);
    out.Put(AsBytes(text));
}

// Gives nothing when the length or the text runs past the data, so a cut-off string is not taken
// for a shorter one. A length of 0 is a valid empty string.
std::optional<QString> TakeText(ByteReader& in, int lengthBytes)
{
    const uint64_t length = lengthBytes == 4 ? in.U32BE() : in.U16BE();
    const ByteSpan bytes = in.Take(length);
    if (in.Overrun())
        return std::nullopt;
    return DecodeText(bytes, AnsiCodePage());
}

// Looks ahead on a copy: `in` stays where it is, and the caller skips the three bytes itself.
bool AtObjectEnd(const ByteReader& in)
{
    ByteReader ahead = in;
    return ahead.U24BE() == kObjectEnd && !ahead.Overrun();
}

} // namespace

QByteArray StoredText(const QString& text, size_t mostBytes)
{
    return EncodeText(text.first(FittingCharacters(text, mostBytes)), AnsiCodePage());
}

// A binary search that encodes the start of the text anew for each try. With five one-byte
// characters and room for 3 bytes it tries 2 (fits), 3 (fits) and 4 (too long), and returns 3.
qsizetype FittingCharacters(const QString& text, size_t mostBytes)
{
    const CodePage page = AnsiCodePage();
    if (size_t(EncodeText(text, page).size()) <= mostBytes)
        return text.size();
    // Between a length that fits and one that does not, both at the end of a whole character.
    qsizetype fits = 0;
    qsizetype over = text.size();
    while (over - fits > 1) {
        qsizetype middle = fits + (over - fits) / 2;
        // A cut inside a surrogate pair would encode half a character. Stepping back can land on
        // `fits`, from where the search would not advance, so the length past the pair is tried
        // instead; if that reaches `over`, it is already known not to fit.
        if (text[middle].isLowSurrogate() && text[middle - 1].isHighSurrogate())
            --middle;
        if (middle <= fits) {
            middle = fits + 2; // past the pair that starts at `fits`
            if (middle >= over)
                break;
        }
        if (size_t(EncodeText(text.first(middle), page).size()) <= mostBytes)
            fits = middle;
        else
            over = middle;
    }
    return fits;
}

bool AS_Value::Write(ByteWriter&) const
{
    return false;
}

bool AS_Value::Read(ByteReader&)
{
    return false;
}

// The marker byte is consumed even when it does not match.
bool AS_Value::ReadMarker(ByteReader& in) const
{
    const uint8_t marker = in.U8();
    return !in.Overrun() && Marker(marker) == m_marker;
}

// Null, as for ObjectEnd or an unknown byte, makes the variable being read fail. A MovieClip is
// held as a string but keeps its own marker, so it is written back as it came.
ValuePtr AS_Value::CreateValue(Marker marker)
{
    switch (marker) {
    case Marker::Number:
        return std::make_unique<AS_Double>();
    case Marker::Boolean:
        return std::make_unique<AS_UInt8>();
    case Marker::String:
    case Marker::MovieClip:
        return std::make_unique<AS_String>(QString(), marker);
    case Marker::Object:
        return std::make_unique<AS_Object>();
    case Marker::Null:
        return std::make_unique<AS_NullType>();
    case Marker::Reference:
        return std::make_unique<AS_UInt16>();
    case Marker::EcmaArray:
        return std::make_unique<AS_ECMA_Array>();
    case Marker::StrictArray:
        return std::make_unique<AS_Strict_Array>();
    case Marker::Date:
        return std::make_unique<AS_Date>();
    case Marker::LongString:
        return std::make_unique<AS_LongString>();
    default:
        return nullptr;
    }
}

bool AS_Double::Write(ByteWriter& out) const
{
    out.U8(uint8_t(Type()));
    out.U64BE(std::bit_cast<uint64_t>(m_value));
    return true;
}

// The value is overwritten before the result is known, so it means nothing after false.
bool AS_Double::Read(ByteReader& in)
{
    const bool marked = ReadMarker(in);
    m_value = std::bit_cast<double>(in.U64BE());
    return marked && !in.Overrun();
}

bool AS_UInt8::Write(ByteWriter& out) const
{
    out.U8(uint8_t(Type()));
    out.U8(m_value);
    return true;
}

bool AS_UInt8::Read(ByteReader& in)
{
    const bool marked = ReadMarker(in);
    m_value = in.U8();
    return marked && !in.Overrun();
}

bool AS_UInt16::Write(ByteWriter& out) const
{
    out.U8(uint8_t(Type()));
    out.U16BE(m_value);
    return true;
}

bool AS_UInt16::Read(ByteReader& in)
{
    const bool marked = ReadMarker(in);
    m_value = in.U16BE();
    return marked && !in.Overrun();
}

AS_String::AS_String(QString text, Marker marker) : AS_Value(marker)
{
    // The base is built by now, so LengthBytes can go by the marker. Cutting before encoding keeps
    // m_text and m_stored the same text.
    text.truncate(FittingCharacters(text, MostTextBytes(LengthBytes())));
    m_stored = EncodeText(text, AnsiCodePage());
    m_text = std::move(text);
}

bool AS_String::Write(ByteWriter& out) const
{
    out.U8(uint8_t(Type()));
    PutText(out, m_stored, LengthBytes());
    return true;
}

bool AS_String::Read(ByteReader& in)
{
    if (!ReadMarker(in))
        return false;
    std::optional<QString> text = TakeText(in, LengthBytes());
    m_text = text.value_or(QString());
    // Size and Write use these bytes, so they follow the decoded text and not the bytes that were
    // read.
    m_stored = EncodeText(m_text, AnsiCodePage());
    return text.has_value();
}

size_t AS_String::Size() const
{
    return 1 + size_t(LengthBytes()) + size_t(m_stored.size());
}

bool AS_NullType::Write(ByteWriter& out) const
{
    out.U8(uint8_t(Type()));
    return true;
}

bool AS_Date::Write(ByteWriter& out) const
{
    out.U8(uint8_t(Type()));
    out.U64BE(std::bit_cast<uint64_t>(m_milliseconds));
    // The cast keeps the bits of a negative offset: -60 is written as 0xFFC4, and Read turns it
    // back into -60.
    out.U16BE(uint16_t(m_zoneOffset));
    return true;
}

bool AS_Date::Read(ByteReader& in)
{
    const bool marked = ReadMarker(in);
    m_milliseconds = std::bit_cast<double>(in.U64BE());
    m_zoneOffset = int16_t(in.U16BE());
    return marked && !in.Overrun();
}

bool AS_Variable::Write(ByteWriter& out) const
{
    // Tested before the name goes out, so that no name is left without a value.
    if (!m_value)
        return false;
    if (m_named)
        PutText(out, StoredName(m_name), kShortLengthBytes);
    return m_value->Write(out);
}

bool AS_Variable::Read(ByteReader& in)
{
    if (m_named) {
        std::optional<QString> name = TakeText(in, 2);
        if (!name)
            return false;
        m_name = std::move(*name);
    }
    // Only peeks at the marker, because the new value's own Read expects to find it.
    ByteReader ahead = in;
    m_value = CreateValue(Marker(ahead.U8()));
    return !ahead.Overrun() && m_value && m_value->Read(in);
}

size_t AS_Variable::Size() const
{
    const size_t name = m_named ? kShortLengthBytes + size_t(StoredName(m_name).size()) : 0;
    return name + (m_value ? m_value->Size() : 0);
}

void AS_Container::Add(QString name, ValuePtr value)
{
    m_members.push_back(std::make_unique<AS_Variable>(std::move(name), std::move(value)));
}

// Nothing refuses duplicate names; the first member added or read wins.
const AS_Variable* AS_Container::Find(const QString& name) const
{
    for (const auto& member : m_members)
        if (member->Name() == name)
            return member.get();
    return nullptr;
}

// On false, what was written before the failing member stays in `out`.
bool AS_Container::Write(ByteWriter& out) const
{
    out.U8(uint8_t(Type()));
    if (HasCount())
        out.U32BE(uint32_t(m_members.size()));
    for (const auto& member : m_members) {
        member->SetNamed(Type() != Marker::StrictArray);
        if (!member->Write(out))
            return false;
    }
    if (HasEnd())
        out.U24BE(kObjectEnd);
    return true;
}

// Goes by the container's type and not by the member's named flag, which Write sets only later. An
// empty object takes 4 bytes, an empty ECMA array 8 and an empty strict array 5.
size_t AS_Container::Size() const
{
    size_t size = 1 + (HasCount() ? 4 : 0) + (HasEnd() ? 3 : 0);
    for (const auto& member : m_members)
        size += (member->Value() ? member->Value()->Size() : 0) +
                (Type() == Marker::StrictArray ? 0 : kShortLengthBytes + size_t(StoredName(member->Name()).size()));
    return size;
}

bool AS_Container::ReadMembersToEnd(ByteReader& in)
{
    while (!AtObjectEnd(in)) {
        auto member = std::make_unique<AS_Variable>();
        member->SetNamed(true);
        // Data that stops without an end marker fails here instead of looping on.
        if (in.AtEnd() || !member->Read(in))
            return false;
        m_members.push_back(std::move(member));
    }
    in.Skip(3);
    return true;
}

bool AS_Container::Read(ByteReader& in)
{
    m_members.clear();
    // Each level read is a call deeper: a file nested without end must not take the whole stack.
    thread_local int depth = 0;
    if (depth >= kDeepestNesting)
        return false;
    // Lowers the depth again on every way out, failures included.
    struct Deeper {
        explicit Deeper(int& level) : m_level(++level) {}
        Deeper(const Deeper&) = delete;
        ~Deeper() { --m_level; }
        int& m_level;
    } const deeper(depth);
    if (!ReadMarker(in))
        return false;
    if (Type() == Marker::Object)
        return ReadMembersToEnd(in);

    const uint32_t count = in.U32BE();
    if (in.Overrun())
        return false;
    if (Type() == Marker::EcmaArray && (count & kNoCount))
        return true;
    // A count beyond the data just stops at its end. An ECMA member that cannot be read is left
    // out; in a strict array that would shift the places of the later ones, so the whole read
    // fails.
    for (uint32_t i = 0; i < count && !in.AtEnd(); ++i) {
        auto member = std::make_unique<AS_Variable>();
        member->SetNamed(Type() == Marker::EcmaArray);
        if (member->Read(in))
            m_members.push_back(std::move(member));
        else if (Type() == Marker::StrictArray)
            return false;
    }
    // The end marker is optional here, but must be passed when present, or the next value would
    // start on it.
    if (Type() == Marker::EcmaArray && AtObjectEnd(in))
        in.Skip(3);
    return !in.Overrun();
}

} // namespace Flash
