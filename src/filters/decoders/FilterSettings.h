#pragma once

// A filter's settings, each stored as a 32-bit number: a flag as 0 or 1, a float as its bit pattern.
//
// A `Settings` record has `kFilterName`, and a `ForEach(visit)` that calls `visit(name, member)` for each setting.

#include "platform/base/KeyStore.h"

template <class Settings>
QString FilterSettingsKey()
{
    return QString("Software\\Brannel\\Filters\\") + Settings::kFilterName;
}

/// A value that is missing, or is no number, keeps its default.
template <class Settings>
Settings LoadFilterSettings()
{
    Settings settings;
    settings.ForEach([]<class Value>(const char* name, Value& value) {
        const auto stored = KeyStore::Current().Get<uint32_t>(FilterSettingsKey<Settings>(), name);
        if constexpr (std::is_same_v<Value, float>)
            value = stored ? std::bit_cast<float>(*stored) : value;
        else
            value = stored ? Value(*stored) : value;
    });
    return settings;
}

template <class Settings>
void SaveFilterSettings(Settings settings)
{
    KeyStore& store = KeyStore::Current();
    store.Batch([&] {
        settings.ForEach([&]<class Value>(const char* name, Value value) {
            if constexpr (std::is_same_v<Value, float>)
                store.Set(FilterSettingsKey<Settings>(), name, std::bit_cast<uint32_t>(value));
            else
                store.Set(FilterSettingsKey<Settings>(), name, uint32_t(value));
        });
    });
}
