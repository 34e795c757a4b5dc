/*
 * Builds byte-string keys from numbers and text and maps them to shared, read-only values within a
 * rough memory limit. A hit in the old generation moves back into the young one, so what is still
 * in use survives and the rest goes with its generation.
 */
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>

/// Collects the values that tell cached things apart.
class CacheKey {
public:
    // Stores raw bytes, so the argument's type counts: 1 as an `int` and 1 as an `int64_t` give
    // different keys.
    template <class... Numbers>
    CacheKey& Add(Numbers... numbers)
    {
        (m_bytes.append(reinterpret_cast<const char*>(&numbers), sizeof numbers), ...);
        return *this;
    }

    CacheKey& AddText(QStringView text)
    {
        // The length goes first, so that "ab" then "c" differs from "a" then "bc".
        Add(text.size());
        m_bytes.append(reinterpret_cast<const char*>(text.data()), text.size() * qsizetype(sizeof(QChar)));
        return *this;
    }

    const QByteArray& Bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

/// Keeps what was used lately, in two generations: when the young one is full, the old one goes.
template <class Value>
class RecentCache {
public:
    using Pointer = std::shared_ptr<const Value>;

    explicit RecentCache(size_t generationBytes) : m_generationBytes(generationBytes) {}

    Pointer Find(const CacheKey& key)
    {
        if (const auto young = m_young.constFind(key.Bytes()); young != m_young.cend())
            return young->value;
        // Null when the key is in neither generation.
        const Item old = m_old.take(key.Bytes());
        return old.value ? Store(key, old.value, old.bytes) : nullptr;
    }

    Pointer Store(const CacheKey& key, Pointer value, size_t bytes)
    {
        // Checked before the insertion, so the young generation may pass the limit by its last
        // item.
        if (m_youngBytes > m_generationBytes) {
            m_old = std::exchange(m_young, {});
            m_youngBytes = 0;
        }
        m_youngBytes += bytes + sizeof(Value) + size_t(key.Bytes().size());
        m_young.insert(key.Bytes(), {value, bytes});
        return value;
    }

private:
    struct Item {
        Pointer value;
        size_t bytes = 0;
    };

    size_t m_generationBytes;
    size_t m_youngBytes = 0;
    QHash<QByteArray, Item> m_young;
    QHash<QByteArray, Item> m_old;
};
