#pragma once

#include <exception>
#include <string>

/// What the pixel library throws.
class MyError : public std::exception {
public:
    /// A message that would pass 32 KiB is left empty.
    [[gnu::format(printf, 2, 3)]] explicit MyError(const char* format, ...);

    const char* what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
};

class MyMemoryError : public MyError {
public:
    MyMemoryError() : MyError("Out of memory") {}
};
