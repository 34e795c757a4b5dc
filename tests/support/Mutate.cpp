/*
 * Damages a copy of some input at random, to try parsers on malformed data. Mutate gives a Mutator
 * the bytes and a seed; Run applies a few changes at random positions and sometimes cuts off the
 * end. All choices draw on one generator, so the same input and seed give the same result again,
 * and an added or reordered draw changes what each seed yields.
 */
#include "support/Mutate.h"

#include <algorithm>
#include <array>
#include <random>

namespace {

using namespace std::string_view_literals;

// Limits of 8, 16 and 32 bits, in both byte orders where that matters: 7F FF FF FF and FF FF FF 7F
// are each the largest signed number in one of them. The sv suffix keeps the zeros.
constexpr std::array kExtremeFields = {"\0\0\0\0"sv,
                                       "\xFF\xFF\xFF\xFF"sv,
                                       "\x7F\xFF\xFF\xFF"sv,
                                       "\xFF\xFF\xFF\x7F"sv,
                                       "\x80\0\0\0"sv,
                                       "\0\0\0\x80"sv,
                                       "\0\0\0\x01"sv,
                                       "\0\0"sv,
                                       "\xFF\xFF"sv,
                                       "\0"sv,
                                       "\xFF"sv};
// For numbers written as text: limits, a sign and an exponent, put before a digit that is already
// there. "e38" put before the 5 of 15 gives 1e385.
constexpr std::array kExtremeNumerals = {"-"sv,  "99999"sv, "2147483647"sv, "-2147483648"sv, "99999999999999999999"sv,
                                         "e38"sv};

class Mutator {
public:
    Mutator(ByteSpan original, uint32_t seed) : m_bytes(ToBytes(original)), m_random(seed) {}

    Bytes Run()
    {
        constexpr size_t kMostChanges = 8;
        constexpr size_t kOneCutIn = 8;
        // Makes 1 to 8 changes. Removal can empty the bytes, and Position must not run then, as it
        // would take a remainder by 0.
        for (size_t changes = 1 + Below(kMostChanges); changes > 0 && !m_bytes.empty(); --changes)
            Change(Position());
        // One variant in 8 is cut, to a length from 0 to one less than it had.
        if (!m_bytes.empty() && Below(kOneCutIn) == 0)
            m_bytes.resize(Below(m_bytes.size()));
        // Moves the bytes out, so a Mutator is good for one run.
        return std::move(m_bytes);
    }

private:
    // kKindCount must stay last, since Change draws below it.
    enum Kind { kFlipBit, kRandomByte, kExtremeField, kExtremeNumeral, kRemove, kRepeat, kTransplant, kKindCount };

    size_t Below(size_t limit) { return m_random() % limit; }

    /// Half of all changes fall near the start, where the headers are.
    size_t Position()
    {
        constexpr size_t kHeaderBytes = 2048;
        return Below(Below(2) ? m_bytes.size() : std::min(m_bytes.size(), kHeaderBytes));
    }

    Bytes PieceAt(size_t at)
    {
        constexpr size_t kLongestPiece = 32;
        // From 1 to 32 bytes, never past the end; at the last byte it is 1. The piece is a copy,
        // so Insert may move the storage it came from.
        return ToBytes(ByteSpan(m_bytes).subspan(at, 1 + Below(std::min(kLongestPiece, m_bytes.size() - at))));
    }

    void Overwrite(size_t at, ByteSpan piece)
    {
        // A piece that reaches past the end is cut short, so the size stays the same.
        std::copy_n(piece.begin(), std::min(piece.size(), m_bytes.size() - at), m_bytes.begin() + at);
    }

    void Insert(size_t at, ByteSpan piece) { m_bytes.insert(m_bytes.begin() + at, piece.begin(), piece.end()); }

    void Change(size_t at)
    {
        switch (Below(kKindCount)) {
        case kFlipBit:
            m_bytes[at] ^= uint8_t(1 << Below(8));
            break;
        case kRandomByte:
            m_bytes[at] = uint8_t(m_random());
            break;
        case kExtremeField:
            Overwrite(at, AsBytes(kExtremeFields[Below(kExtremeFields.size())]));
            break;
        case kExtremeNumeral:
            // With no digit from here on, the search gives npos and the numeral goes at the end.
            Insert(std::min(AsText(m_bytes).find_first_of("0123456789", at), m_bytes.size()),
                   AsBytes(kExtremeNumerals[Below(kExtremeNumerals.size())]));
            break;
        case kRemove:
            // The piece serves only for its random length.
            m_bytes.erase(m_bytes.begin() + at, m_bytes.begin() + at + PieceAt(at).size());
            break;
        case kRepeat:
            Insert(at, PieceAt(at));
            break;
        case kTransplant:
            Overwrite(at, PieceAt(Position()));
            break;
        }
    }

    Bytes m_bytes;
    std::mt19937 m_random;
};

} // namespace

Bytes Mutate(ByteSpan original, uint32_t seed)
{
    return Mutator(original, seed).Run();
}

uint32_t VariantCount(uint32_t usual)
{
    // An unset variable or one that is no number reads as 0, which leaves the usual count.
    const int asked = qEnvironmentVariableIntValue("MELODRA_VARIANTS");
    return asked > 0 ? uint32_t(asked) : usual;
}
