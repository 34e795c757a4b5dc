#pragma once

#include <QStringView>

#include <optional>

/// Takes numbers and fixed words off the front of a text, whatever the locale. A number may have white space before
/// it and ends at the first character that does not fit; a read that fails takes nothing.
class TextScanner {
public:
    explicit TextScanner(QStringView text) : m_rest(text) {}

    /// A decimal number with an optional sign. Only its low 32 bits are kept, as colours are written unsigned.
    std::optional<int> Int();
    /// A hexadecimal number with an optional sign and "0x", likewise.
    std::optional<int> Hex();
    /// A finite number in single precision.
    std::optional<float> Float();
    bool Literal(QStringView word);
    bool AnyCharacter();
    void SkipSpace();

    QStringView Rest() const { return m_rest; }

private:
    std::optional<int> Integer(unsigned base);

    QStringView m_rest;
};

/// Takes the separated fields of a line in turn. A field that is missing or is no number reads as empty or 0 and
/// sets `Failed` for good, so that a record is checked once, at its end.
class TokenReader {
public:
    explicit TokenReader(QStringView line, char16_t separator = u',') : m_rest(line), m_separator(separator) {}

    /// The text before the separator, without leading white space. When no separator follows, it is the whole rest of
    /// the line, which is then not consumed.
    QStringView NextToken(char16_t separator);
    /// Decimal, or hexadecimal after "&H" or "0x".
    int NextInt(char16_t separator);
    /// Read in single precision.
    double NextFloat();

    QStringView NextToken() { return NextToken(m_separator); }
    int NextInt() { return NextInt(m_separator); }

    QStringView Rest() const { return m_rest; }
    bool Failed() const { return m_failed; }

private:
    QStringView m_rest;
    char16_t m_separator;
    bool m_failed = false;
};
