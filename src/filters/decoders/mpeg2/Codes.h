/*
 * Holds the tables that turn the next bits of an MPEG video stream into a decoded value with a
 * single look-up. EnterCode copies an entry to every index that starts with its code, so the bits
 * behind a short code don't matter. CodeTable applies this to plain values, while CoefficientTable
 * splits the DCT codes over two arrays and picks one by the leading bits. A reader looks at the
 * full index width, then moves on by the entry's length only. Indexes that no code reaches keep a
 * default entry that marks them invalid.
 */
#pragma once

// The variable-length codes of ISO/IEC 13818-2 annex B, expanded into look-up tables at compile time.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace mpeg2 {

/// Gives `entry` to each index of `indexBits` bits that begins with `code`.
template <class Entry, size_t kSize>
constexpr void EnterCode(std::array<Entry, kSize>& table, int indexBits, std::string_view code, Entry entry)
{
    // Reads the code as a binary number, first digit highest: "011" gives 3.
    size_t first = 0;
    for (const char digit : code)
        first = first << 1 | size_t(digit == '1');
    // The index bits behind the code can take any value, so the entry is repeated for all of them.
    // In an 11-bit table "011" leaves 8 bits free and fills 3 << 8 up to 1023, 256 entries. A code
    // longer than the index would make the shift count negative, which stops compilation when a
    // constexpr table is built.
    const int freeBits = indexBits - int(code.size());
    for (size_t i = 0; i < size_t(1) << freeBits; ++i)
        table[first << freeBits | i] = entry;
}

// A table for codes of up to kBits bits, indexed by the next kBits bits of the stream. No code may
// be the beginning of another; otherwise the later one would overwrite part of the earlier one's
// range.
template <int kBits>
struct CodeTable {
    // Lies outside the values of the tables here, none of which is negative, so that 0 remains
    // usable as a real value, as in the block patterns and DC sizes.
    static constexpr int kInvalid = -1;

    struct Code {
        std::string_view bits;
        int value;
    };
    struct Entry {
        // Eight bits are enough for the values below, the largest of which is 63. Beyond 127 the
        // cast in the constructor would change the value.
        int8_t value = kInvalid;
        // The number of bits to skip after a match. It stays 0 in an invalid entry, so a reader
        // that skips by it without testing the value would not advance.
        uint8_t length = 0;
    };

    constexpr CodeTable(std::initializer_list<Code> codes)
    {
        for (const Code& code : codes)
            EnterCode(entries, kBits, code.bits, {int8_t(code.value), uint8_t(code.bits.size())});
    }

    // Entries that no code covers keep the defaults. In the address increments, for example, index
    // 0 is such an entry, since no code there is all zeros.
    std::array<Entry, 1 << kBits> entries{};
};

// The largest distance one code can express. The two special values below lie just above it, so a
// single comparison with this limit tells them from real increments.
inline constexpr int kLongestIncrement = 33;
// Adds 33 to the increment and lets another code follow. A distance of 40 is sent as one escape
// and then the code for 7.
inline constexpr int kIncrementEscape = 34;
// Padding that adds nothing to the increment; the next code has to be read in its place.
inline constexpr int kIncrementStuffing = 35;

/// The bits of a macroblock type.
enum MacroblockFlag { kForward = 1, kBackward = 2, kPattern = 4, kIntra = 8, kQuant = 16 };

// clang-format off
inline constexpr CodeTable<11> kAddressIncrements{
    {"1", 1},            {"011", 2},          {"010", 3},          {"0011", 4},         {"0010", 5},
    {"00011", 6},        {"00010", 7},        {"0000111", 8},      {"0000110", 9},      {"00001011", 10},
    {"00001010", 11},    {"00001001", 12},    {"00001000", 13},    {"00000111", 14},    {"00000110", 15},
    {"0000010111", 16},  {"0000010110", 17},  {"0000010101", 18},  {"0000010100", 19},  {"0000010011", 20},
    {"0000010010", 21},  {"00000100011", 22}, {"00000100010", 23}, {"00000100001", 24}, {"00000100000", 25},
    {"00000011111", 26}, {"00000011110", 27}, {"00000011101", 28}, {"00000011100", 29}, {"00000011011", 30},
    {"00000011010", 31}, {"00000011001", 32}, {"00000011000", 33},
    {"00000001000", kIncrementEscape}, {"00000001111", kIncrementStuffing},
};

/// For I, P, B and D pictures.
inline constexpr CodeTable<6> kMacroblockTypes[] = {
    {{"1", kIntra},                             {"01", kIntra | kQuant}},
    {{"1", kForward | kPattern},                {"00010", kForward | kPattern | kQuant},
     {"01", kPattern},                          {"00001", kPattern | kQuant},
     {"00011", kIntra},                         {"000001", kIntra | kQuant},
     {"001", kForward}},
    {{"11", kForward | kBackward | kPattern},   {"00010", kForward | kBackward | kPattern | kQuant},
     {"0011", kForward | kPattern},             {"000011", kForward | kPattern | kQuant},
     {"011", kBackward | kPattern},             {"000010", kBackward | kPattern | kQuant},
     {"00011", kIntra},                         {"000001", kIntra | kQuant},
     {"10", kForward | kBackward},              {"0010", kForward},             {"010", kBackward}},
    {{"1", kIntra}},
};

// Each value is a mask with one bit per block, the first luma block at 32 and the last chroma
// block at 1. The shortest code, "111", gives 60 = 32 + 16 + 8 + 4: all four luma blocks and no
// chroma. Pattern 0 has a code of its own and differs from an invalid entry.
inline constexpr CodeTable<9> kBlockPatterns{
    {"111", 60},       {"1101", 4},       {"1100", 8},       {"1011", 16},      {"1010", 32},      {"10011", 12},
    {"10010", 48},     {"10001", 20},     {"10000", 40},     {"01111", 28},     {"01110", 44},     {"01101", 52},
    {"01100", 56},     {"01011", 1},      {"01010", 61},     {"01001", 2},      {"01000", 62},     {"001111", 24},
    {"001110", 36},    {"001101", 3},     {"001100", 63},    {"0010111", 5},    {"0010110", 9},    {"0010101", 17},
    {"0010100", 33},   {"0010011", 6},    {"0010010", 10},   {"0010001", 18},   {"0010000", 34},   {"00011111", 7},
    {"00011110", 11},  {"00011101", 19},  {"00011100", 35},  {"00011011", 13},  {"00011010", 49},  {"00011001", 21},
    {"00011000", 41},  {"00010111", 14},  {"00010110", 50},  {"00010101", 22},  {"00010100", 42},  {"00010011", 15},
    {"00010010", 51},  {"00010001", 23},  {"00010000", 43},  {"00001111", 25},  {"00001110", 37},  {"00001101", 26},
    {"00001100", 38},  {"00001011", 29},  {"00001010", 45},  {"00001001", 53},  {"00001000", 57},  {"00000111", 30},
    {"00000110", 46},  {"00000101", 54},  {"00000100", 58},  {"000000111", 31}, {"000000110", 47}, {"000000101", 55},
    {"000000100", 59}, {"000000011", 27}, {"000000010", 39}, {"000000001", 0},
};

/// Magnitudes; a sign follows all but 0.
inline constexpr CodeTable<10> kMotionCodes{
    {"1", 0},           {"01", 1},          {"001", 2},         {"0001", 3},        {"000011", 4},      {"0000101", 5},
    {"0000100", 6},     {"0000011", 7},     {"000001011", 8},   {"000001010", 9},   {"000001001", 10},
    {"0000010001", 11}, {"0000010000", 12}, {"0000001111", 13}, {"0000001110", 14}, {"0000001101", 15},
    {"0000001100", 16},
};

/// For luma and for chroma.
inline constexpr CodeTable<10> kDcSizes[] = {
    {{"100", 0},    {"00", 1},      {"01", 2},       {"101", 3},       {"110", 4},         {"1110", 5},
     {"11110", 6},  {"111110", 7},  {"1111110", 8},  {"11111110", 9},  {"111111110", 10},  {"111111111", 11}},
    {{"00", 0},     {"01", 1},      {"10", 2},       {"110", 3},       {"1110", 4},        {"11110", 5},
     {"111110", 6}, {"1111110", 7}, {"11111110", 8}, {"111111110", 9}, {"1111111110", 10}, {"1111111111", 11}},
};
// clang-format on

/// The codes of DCT coefficients. The rare long ones all begin with seven zeros and have a table of their own, which
/// keeps the common table small.
class CoefficientTable {
public:
    /// Runs that leave any block, so that one test in the coefficient loop catches them all.
    enum Run : uint8_t { kEndOfBlock = 64, kEscape, kInvalid };

    // Three bytes padded to four, so that an entry can be fetched as one aligned 32-bit word. The
    // default has length 0 and the run kInvalid, which is at least 64 and so fails the same range
    // test as the end of a block.
    struct alignas(4) Entry {
        uint8_t length = 0; ///< Without the sign that follows a level.
        uint8_t run = kInvalid;
        uint8_t level = 0;
    };

    /// Table zero, or table one for the intra blocks of pictures that ask for it.
    constexpr explicit CoefficientTable(bool tableOne);

    /// `window` holds the stream's next bits, from its top.
    Entry Find(uint64_t window) const
    {
        // A one among the top seven bits means that the code has at most ten bits, so the short
        // table is sufficient. This depends on the split by length in the constructor: a code of
        // up to ten bits that began with seven zeros would be entered in the short table but never
        // found there.
        if (window >> (64 - kLongPrefix)) [[likely]]
            return m_short[window >> (64 - kShortBits)];
        // The top seven bits are zero here, so the 16-bit index stays below 512, the size of the
        // long table. The bits 0000000000011010 give index 26, which holds run 11, level 2.
        return m_long[window >> (64 - kLongBits)];
    }

private:
    static constexpr int kShortBits = 10;
    static constexpr int kLongBits = 16;
    // Serves both as the test in Find and to shrink the long table from 1 << 16 entries to 1 << 9.
    // Lengthening it beyond the zeros that the long codes share would leave some of them outside
    // the array.
    static constexpr int kLongPrefix = 7;

    std::array<Entry, 1 << kShortBits> m_short{};
    std::array<Entry, 1 << (kLongBits - kLongPrefix)> m_long{};
};

// Fills both arrays from one list of run and level pairs. Table zero knows run 0, level 1 only as
// "11". The standard's one-bit form for the first coefficient of a non-intra block is not entered,
// because "10" means the end of the block here.
constexpr CoefficientTable::CoefficientTable(bool tableOne)
{
    struct Row {
        uint8_t run;
        uint8_t level;
        std::string_view zero;
        // A row that names a single code uses it in both tables; this covers the escape and most
        // of the long codes.
        std::string_view one = zero;
    };
    // clang-format off
    constexpr Row kRows[] = {
        {kEndOfBlock, 0, "10", "0110"},         {kEscape, 0, "000001"},
        {0, 1, "11", "10"},                     {0, 2, "0100", "110"},                  {0, 3, "00101", "0111"},
        {0, 4, "0000110", "11100"},             {0, 5, "00100110", "11101"},            {0, 6, "00100001", "000101"},
        {0, 7, "0000001010", "000100"},         {0, 8, "000000011101", "1111011"},
        {0, 9, "000000011000", "1111100"},      {0, 10, "000000010011", "00100011"},
        {0, 11, "000000010000", "00100010"},    {0, 12, "0000000011010", "11111010"},
        {0, 13, "0000000011001", "11111011"},   {0, 14, "0000000011000", "11111110"},
        {0, 15, "0000000010111", "11111111"},   {0, 16, "00000000011111"},              {0, 17, "00000000011110"},
        {0, 18, "00000000011101"},              {0, 19, "00000000011100"},              {0, 20, "00000000011011"},
        {0, 21, "00000000011010"},              {0, 22, "00000000011001"},              {0, 23, "00000000011000"},
        {0, 24, "00000000010111"},              {0, 25, "00000000010110"},              {0, 26, "00000000010101"},
        {0, 27, "00000000010100"},              {0, 28, "00000000010011"},              {0, 29, "00000000010010"},
        {0, 30, "00000000010001"},              {0, 31, "00000000010000"},              {0, 32, "000000000011000"},
        {0, 33, "000000000010111"},             {0, 34, "000000000010110"},             {0, 35, "000000000010101"},
        {0, 36, "000000000010100"},             {0, 37, "000000000010011"},             {0, 38, "000000000010010"},
        {0, 39, "000000000010001"},             {0, 40, "000000000010000"},
        {1, 1, "011", "010"},                   {1, 2, "000110", "00110"},              {1, 3, "00100101", "1111001"},
        {1, 4, "0000001100", "00100111"},       {1, 5, "000000011011", "00100000"},     {1, 6, "0000000010110"},
        {1, 7, "0000000010101"},                {1, 8, "000000000011111"},              {1, 9, "000000000011110"},
        {1, 10, "000000000011101"},             {1, 11, "000000000011100"},             {1, 12, "000000000011011"},
        {1, 13, "000000000011010"},             {1, 14, "000000000011001"},             {1, 15, "0000000000010011"},
        {1, 16, "0000000000010010"},            {1, 17, "0000000000010001"},            {1, 18, "0000000000010000"},
        {2, 1, "0101", "00101"},                {2, 2, "0000100", "0000111"},
        {2, 3, "0000001011", "11111100"},       {2, 4, "000000010100", "0000001100"},   {2, 5, "0000000010100"},
        {3, 1, "00111"},                        {3, 2, "00100100", "00100110"},         {3, 3, "000000011100"},
        {3, 4, "0000000010011"},
        {4, 1, "00110", "000110"},              {4, 2, "0000001111", "11111101"},       {4, 3, "000000010010"},
        {5, 1, "000111"},                       {5, 2, "0000001001", "000000100"},      {5, 3, "0000000010010"},
        {6, 1, "000101", "0000110"},            {6, 2, "000000011110"},                 {6, 3, "0000000000010100"},
        {7, 1, "000100", "0000100"},            {7, 2, "000000010101"},
        {8, 1, "0000111", "0000101"},           {8, 2, "000000010001"},
        {9, 1, "0000101", "1111000"},           {9, 2, "0000000010001"},
        {10, 1, "00100111", "1111010"},         {10, 2, "0000000010000"},
        {11, 1, "00100011", "00100001"},        {11, 2, "0000000000011010"},
        {12, 1, "00100010", "00100101"},        {12, 2, "0000000000011001"},
        {13, 1, "00100000", "00100100"},        {13, 2, "0000000000011000"},
        {14, 1, "0000001110", "000000101"},     {14, 2, "0000000000010111"},
        {15, 1, "0000001101", "000000111"},     {15, 2, "0000000000010110"},
        {16, 1, "0000001000", "0000001101"},    {16, 2, "0000000000010101"},
        {17, 1, "000000011111"},                {18, 1, "000000011010"},                {19, 1, "000000011001"},
        {20, 1, "000000010111"},                {21, 1, "000000010110"},                {22, 1, "0000000011111"},
        {23, 1, "0000000011110"},               {24, 1, "0000000011101"},               {25, 1, "0000000011100"},
        {26, 1, "0000000011011"},               {27, 1, "0000000000011111"},            {28, 1, "0000000000011110"},
        {29, 1, "0000000000011101"},            {30, 1, "0000000000011100"},            {31, 1, "0000000000011011"},
    };
    // clang-format on
    for (const Row& row : kRows) {
        // The same pair can land in different arrays. Run 0, level 8 has 12 bits in table zero and
        // goes to the long array, where 29 << 4 makes it fill indexes 464 to 479. In table one its
        // code has 7 bits and fills 8 entries of the short array.
        const std::string_view code = tableOne ? row.one : row.zero;
        const Entry entry{uint8_t(code.size()), row.run, row.level};
        if (code.size() <= kShortBits)
            EnterCode(m_short, kShortBits, code, entry);
        else
            EnterCode(m_long, kLongBits, code, entry);
    }
}

// Index 0 is table zero and index 1 is table one, so a picture's one-bit choice of table can serve
// as the index. As both are constexpr, a code that fell outside its array would fail to compile.
inline constexpr CoefficientTable kCoefficientTables[] = {CoefficientTable(false), CoefficientTable(true)};

} // namespace mpeg2
