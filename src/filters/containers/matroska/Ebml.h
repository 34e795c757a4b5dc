#pragma once

// EBML, the tree of sized elements that a Matroska file is.

#include "filters/containers/matroska/Ids.h"
#include "platform/base/ByteReader.h"

#include <QString>

#include <optional>

namespace matroska {

struct VarInt {
    uint64_t value;
    int width; ///< In bytes.

    /// The reserved value, which as a size means "not given".
    bool IsAllOnes() const { return value == (uint64_t(1) << (7 * width)) - 1; }
    int64_t Signed() const { return int64_t(value) - ((int64_t(1) << (7 * width - 1)) - 1); }
};

/// A number of 1 to 8 bytes whose first set bit tells its width.
std::optional<VarInt> ReadVarInt(ByteReader& in);

struct ElementHeader {
    static constexpr size_t kLargestSize = 12;

    Id id;
    std::optional<uint64_t> size; ///< Empty when the writer did not know it.
};

std::optional<ElementHeader> ReadElementHeader(ByteReader& in);

/// An element in memory. Look-ups among the children give the last of that kind, or the fallback.
class Element {
public:
    Element() = default;
    Element(Id id, ByteSpan data) : m_id(id), m_data(data) {}

    Id GetId() const { return m_id; }
    ByteSpan Data() const { return m_data; }

    uint64_t AsUInt() const;
    /// 0 for any size but 4 and 8.
    double AsFloat() const;
    /// Up to the first zero byte.
    std::string_view AsString() const;

    /// Calls `visit` with each child. One that is malformed or passes the end of this element ends the walk.
    template <class Visitor>
    void ForEachChild(Visitor visit) const
    {
        ByteReader in(m_data);
        while (const std::optional<ElementHeader> header = ReadElementHeader(in)) {
            const ByteSpan data = in.Take(header->size.value_or(in.Remaining()));
            if (in.Overrun())
                break;
            visit(Element(header->id, data));
        }
    }

    std::vector<Element> Children(Id id) const;
    std::optional<Element> Find(Id id) const;
    /// An element without data when there is none.
    Element Child(Id id) const { return Find(id).value_or(Element()); }

    uint64_t UInt(Id id, uint64_t fallback = 0) const;
    double Float(Id id, double fallback = 0) const;
    std::string String(Id id, std::string_view fallback = {}) const;
    QString Text(Id id) const { return QString::fromStdString(String(id)); }
    Bytes Binary(Id id) const { return ToBytes(Child(id).Data()); }

private:
    Id m_id{};
    ByteSpan m_data;
};

} // namespace matroska
