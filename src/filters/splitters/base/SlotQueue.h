#pragma once

#include <algorithm>
#include <utility>
#include <vector>

/// A first-in, first-out queue that keeps its slots when it empties, so that one in steady use allocates nothing. It
/// never gives them back: it keeps the largest room it has needed until it is destroyed.
/// Not for more than one thread at a time.
template <class T>
class SlotQueue {
public:
    bool empty() const { return m_count == 0; }
    size_t size() const { return m_count; }
    T& front() { return m_slots[m_head]; }
    T& back() { return m_slots[SlotOf(m_count - 1)]; }
    const T& back() const { return m_slots[SlotOf(m_count - 1)]; }

    void push_back(T value)
    {
        if (m_count == m_slots.size())
            Grow();
        m_slots[SlotOf(m_count)] = std::move(value);
        ++m_count;
    }

    T pop_front()
    {
        T value = std::exchange(m_slots[m_head], T());
        m_head = SlotOf(1);
        --m_count;
        return value;
    }

    void clear()
    {
        while (!empty())
            pop_front();
        m_head = 0;
    }

    /// In the order of the queue.
    template <class Visit>
    void ForEach(Visit visit)
    {
        for (size_t index = 0; index < m_count; ++index)
            visit(m_slots[SlotOf(index)]);
    }

private:
    static constexpr size_t kFirstSlots = 64;

    size_t SlotOf(size_t index) const { return (m_head + index) % m_slots.size(); }

    void Grow()
    {
        std::vector<T> larger(std::max(kFirstSlots, m_slots.size() * 2));
        for (size_t index = 0; index < m_count; ++index)
            larger[index] = std::move(m_slots[SlotOf(index)]);
        m_slots = std::move(larger);
        m_head = 0;
    }

    std::vector<T> m_slots;
    size_t m_head = 0;
    size_t m_count = 0;
};
