#pragma once

#include <algorithm>

/// A row of a constant table of display names.
template <class Key>
struct Named {
    Key key;
    const char* name;
};

/// Null when the table lacks the key.
template <class Key, size_t Rows>
constexpr const char* FindName(const Named<Key> (&table)[Rows], const Key& key)
{
    const auto found = std::ranges::find(table, key, &Named<Key>::key);
    return found != std::end(table) ? found->name : nullptr;
}
