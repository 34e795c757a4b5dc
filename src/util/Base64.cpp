/*
 * Converts bytes to Base64 text and back with one alphabet string, from which the decoding table
 * is built at compile time.
 */
#include "util/Base64.h"

#include "platform/base/BitReader.h"

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";
constexpr char kPadding = '=';
constexpr int kDigitBits = 6;
constexpr int kGroupDigits = 4;

/// -1 for a character outside the alphabet.
constexpr auto kDigitValues = [] {
    std::array<int8_t, 256> values;
    values.fill(-1);
    for (size_t i = 0; i < kAlphabet.size(); ++i)
        values[uint8_t(kAlphabet[i])] = int8_t(i);
    return values;
}();

} // namespace

QByteArray Base64Encode(ByteSpan bytes)
{
    QByteArray text;
    for (BitReader in(bytes); in.BitsLeft() > 0;)
        text += kAlphabet[in.Bits(kDigitBits)];
    while (text.size() % kGroupDigits)
        text += kPadding;
    return text;
}

Bytes Base64Decode(std::string_view text)
{
    Bytes bytes;
    int place = 0; // Within the group. Every digit but the first completes a byte.
    int previous = 0;
    for (const char c : text) {
        if (c == kPadding) {
            // Padding ends a group, so another encoded text may follow.
            place = 0;
        } else if (kWhiteSpace.find(c) == kWhiteSpace.npos) {
            // A foreign character counts as a digit of -1, so the groups after it stay aligned.
            const int digit = kDigitValues[uint8_t(c)];
            // Joins the low bits of the last digit to the high bits of this one. In "TWFu", T is
            // 19 and W is 22, so at place 1 the byte is 19 << 2 | 22 >> 4 = 77, an M.
            if (place > 0)
                bytes.push_back(uint8_t(previous << 2 * place | digit >> (kDigitBits - 2 * place)));
            previous = digit;
            place = (place + 1) % kGroupDigits;
        }
    }
    return bytes;
}
