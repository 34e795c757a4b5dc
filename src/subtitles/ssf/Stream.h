#pragma once

// The character streams that the ssf parser reads and its writer fills.

#include "platform/base/Bytes.h"

#include <QString>

#include <stdexcept>

namespace ssf {

/// A syntax or model error, with where in the text it was found (1-based; 0 when it has no place).
class Exception : public std::runtime_error {
public:
    Exception(const QString& message, int line = 0, int column = 0);

    QString message;
    int line;
    int column;
};

/// Gives the text one UTF-16 unit at a time, and knows the line and column it stands at.
class InputStream {
public:
    InputStream() = default;
    InputStream(const InputStream&) = delete;
    virtual ~InputStream() = default;

    /// The next unit, or -1 at the end of the text. A line ends at LF; a CR is passed over.
    int GetChar();
    int PeekChar();
    [[noreturn]] void ThrowError(const QString& message) const;

    int Line() const { return m_line; }
    int Column() const { return m_column; }

protected:
    /// The next unit of the text, or -1 at its end.
    virtual int NextChar() = 0;

private:
    int NextUnit();

    int m_peeked = -2; ///< -2 for none.
    int m_line = 1;
    int m_column = 1;
};

/// A stream of UTF-8 bytes, with or without a byte-order mark. A byte that is not UTF-8 stands for itself.
class ByteInputStream : public InputStream {
protected:
    /// The next byte, or -1 at the end.
    virtual int NextByte() = 0;

private:
    int NextChar() final;

    char16_t m_low = 0; ///< The second half of a pair, when one is due.
    bool m_started = false;
};

/// Over bytes in memory, which it copies or, without `copy`, borrows for its life.
class MemoryInputStream final : public ByteInputStream {
public:
    MemoryInputStream(ByteSpan bytes, bool copy);

private:
    int NextByte() override;

    Bytes m_copy;
    ByteSpan m_bytes;
    size_t m_position = 0;
};

class WCharInputStream final : public InputStream {
public:
    explicit WCharInputStream(QString text) : m_text(std::move(text)) {}

private:
    int NextChar() override { return m_position < m_text.size() ? m_text[m_position++].unicode() : -1; }

    QString m_text;
    qsizetype m_position = 0;
};

class OutputStream {
public:
    OutputStream() = default;
    OutputStream(const OutputStream&) = delete;
    virtual ~OutputStream() = default;

    virtual void Put(QStringView text) = 0;
};

class WCharOutputStream final : public OutputStream {
public:
    void Put(QStringView text) override { m_text += text; }
    const QString& GetString() const { return m_text; }

private:
    QString m_text;
};

} // namespace ssf
