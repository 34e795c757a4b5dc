/*
 * Decodes EBML's variable-width numbers and element headers, and reads values out of elements held
 * in memory. ReadVarInt is the base of both halves of a header; the typed look-ups go through
 * Find, which walks the children with ForEachChild.
 */
#include "filters/containers/matroska/Ebml.h"

namespace matroska {

std::optional<VarInt> ReadVarInt(ByteReader& in)
{
    const uint8_t first = in.U8();
    if (first == 0)
        return std::nullopt;
    // The leading zero bits count the bytes that follow. For 0x41 0x02 that is one: 0x41 & 0x3F
    // leaves 1, and 1 << 8 | 2 is 258, with a width of 2.
    const int more = std::countl_zero(first);
    const uint64_t value = uint64_t(first & (0x7F >> more)) << (8 * more) | in.UIntBE(size_t(more));
    return in.Overrun() ? std::nullopt : std::optional(VarInt{value, more + 1});
}

std::optional<ElementHeader> ReadElementHeader(ByteReader& in)
{
    constexpr int kWidestId = 4;
    const std::optional<VarInt> id = ReadVarInt(in);
    // An identifier wider than 4 bytes would not fit Id, so it makes the header invalid.
    const std::optional<VarInt> size = id && id->width <= kWidestId ? ReadVarInt(in) : std::nullopt;
    if (!size)
        return std::nullopt;
    // Puts back the length marker that ReadVarInt took off, as Id's values include it: 0x23 of
    // width 1 becomes 0xA3.
    return ElementHeader{Id(id->value | uint64_t(1) << (7 * id->width)),
                         size->IsAllOnes() ? std::nullopt : std::optional(size->value)};
}

uint64_t Element::AsUInt() const
{
    return ByteReader(m_data).UIntBE(m_data.size());
}

double Element::AsFloat() const
{
    if (m_data.size() == sizeof(float))
        return std::bit_cast<float>(uint32_t(AsUInt()));
    return m_data.size() == sizeof(double) ? std::bit_cast<double>(AsUInt()) : 0;
}

std::string_view Element::AsString() const
{
    const std::string_view text = AsText(m_data);
    // Without a zero byte `find` gives npos, and the whole text stays.
    return text.substr(0, text.find('\0'));
}

std::vector<Element> Element::Children(Id id) const
{
    std::vector<Element> children;
    ForEachChild([&](const Element& child) {
        if (child.m_id == id)
            children.push_back(child);
    });
    return children;
}

std::optional<Element> Element::Find(Id id) const
{
    std::optional<Element> found;
    ForEachChild([&](const Element& child) {
        // Overwrites an earlier match, so the walk has to run to its end.
        if (child.m_id == id)
            found = child;
    });
    return found;
}

uint64_t Element::UInt(Id id, uint64_t fallback) const
{
    const std::optional<Element> child = Find(id);
    // The fallback is for a missing child only, not for one that is there without data.
    return child ? child->AsUInt() : fallback;
}

double Element::Float(Id id, double fallback) const
{
    const std::optional<Element> child = Find(id);
    return child ? child->AsFloat() : fallback;
}

std::string Element::String(Id id, std::string_view fallback) const
{
    const std::optional<Element> child = Find(id);
    // Copies the text, so the result outlives the bytes that the element points into.
    return std::string(child ? child->AsString() : fallback);
}

} // namespace matroska
