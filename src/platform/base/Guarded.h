#pragma once

#include <mutex>

/// A value that threads share, with an innermost lock of its own.
template <class T>
class Guarded {
public:
    T Get() const
    {
        std::lock_guard lock(m_mutex);
        return m_value;
    }

    void Set(const T& value)
    {
        std::lock_guard lock(m_mutex);
        m_value = value;
    }

    /// The old value ends outside the lock, so it may own things that take locks as they go.
    T Exchange(T value)
    {
        std::lock_guard lock(m_mutex);
        std::swap(m_value, value);
        return value;
    }

private:
    mutable std::mutex m_mutex;
    T m_value{};
};
