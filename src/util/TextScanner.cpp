#include "util/TextScanner.h"

#include <charconv>
#include <string>

namespace {

constexpr unsigned kNoDigit = 16;

unsigned DigitValue(QChar character)
{
    const char16_t unit = character.unicode();
    if (unit >= u'0' && unit <= u'9')
        return unit - u'0';
    if (unit >= u'a' && unit <= u'f')
        return unit - u'a' + 10;
    if (unit >= u'A' && unit <= u'F')
        return unit - u'A' + 10;
    return kNoDigit;
}

QStringView WithoutLeadingSpace(QStringView text)
{
    while (!text.empty() && text.front().isSpace())
        text = text.sliced(1);
    return text;
}

} // namespace

std::optional<int> TextScanner::Int()
{
    return Integer(10);
}

std::optional<int> TextScanner::Hex()
{
    return Integer(16);
}

std::optional<int> TextScanner::Integer(unsigned base)
{
    QStringView text = WithoutLeadingSpace(m_rest);
    const bool negative = text.startsWith(u'-');
    if (negative || text.startsWith(u'+'))
        text = text.sliced(1);
    if (base == 16 && text.size() > 2 && text.startsWith(u"0x", Qt::CaseInsensitive) && DigitValue(text[2]) < base)
        text = text.sliced(2);

    uint32_t value = 0;
    qsizetype length = 0;
    for (; length < text.size() && DigitValue(text[length]) < base; ++length)
        value = value * base + DigitValue(text[length]);
    if (length == 0)
        return std::nullopt;
    m_rest = text.sliced(length);
    return int(negative ? 0 - value : value);
}

std::optional<float> TextScanner::Float()
{
    QStringView text = WithoutLeadingSpace(m_rest);
    if (text.startsWith(u'+'))
        text = text.sliced(1);

    std::string number;
    for (const QChar character : text) {
        if (!QStringView(u"0123456789.eE+-").contains(character))
            break;
        number += character.toLatin1();
    }
    float value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc())
        return std::nullopt;
    m_rest = text.sliced(end - number.data());
    return value;
}

bool TextScanner::Literal(QStringView word)
{
    if (!m_rest.startsWith(word))
        return false;
    m_rest = m_rest.sliced(word.size());
    return true;
}

bool TextScanner::AnyCharacter()
{
    return !m_rest.empty() && Literal(m_rest.first(1));
}

void TextScanner::SkipSpace()
{
    m_rest = WithoutLeadingSpace(m_rest);
}

QStringView TokenReader::NextToken(char16_t separator)
{
    m_rest = WithoutLeadingSpace(m_rest);
    const qsizetype end = m_rest.indexOf(separator);
    if (end < 0) {
        m_failed |= m_rest.empty();
        return m_rest;
    }
    const QStringView token = m_rest.first(end);
    m_rest = m_rest.sliced(end + 1);
    return token;
}

int TokenReader::NextInt(char16_t separator)
{
    const QStringView token = NextToken(separator);
    const bool hex = token.size() > 2 &&
                     (token.startsWith(u"&h", Qt::CaseInsensitive) || token.startsWith(u"0x", Qt::CaseInsensitive));
    const auto value = hex ? TextScanner(token.sliced(2)).Hex() : TextScanner(token).Int();
    m_failed |= !value;
    return value.value_or(0);
}

double TokenReader::NextFloat()
{
    const auto value = TextScanner(NextToken()).Float();
    m_failed |= !value;
    return value.value_or(0);
}
