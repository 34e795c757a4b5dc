#include "filters/decoders/audio/MpaDecSettings.h"

#include "platform/base/KeyStore.h"

namespace {

constexpr char kKey[] = "Software\\Brannel\\Filters\\MPEG Audio Decoder";

/// Calls `visit` with the stored name of each setting and the setting itself.
template <class Settings, class Visit>
void ForEachValue(Settings& settings, Visit visit)
{
    visit("SampleFormat", settings.sampleFormat);
    visit("Normalize", settings.normalize);
    visit("Boost", settings.boost);
    auto surround = settings.surround.begin();
    for (const QString prefix : {"Ac3", "Dts", "Aac"}) {
        visit(prefix + "SpeakerConfig", surround->layout);
        visit(prefix + "DynamicRangeControl", surround->dynamicRangeFlag);
        ++surround;
    }
}

/// Between a setting and its stored 32 bits, either way. A float is stored as its bit pattern.
template <class To, class From>
To Convert(From value)
{
    if constexpr (std::is_same_v<To, float> || std::is_same_v<From, float>)
        return std::bit_cast<To>(value);
    else
        return To(value);
}

} // namespace

void MpaDecSettings::SetSampleFormat(DecoderSampleFormat format)
{
    sampleFormat = format <= DecoderSampleFormat::IeeeFloat ? format : DecoderSampleFormat::Pcm16;
}

MpaDecSettings MpaDecSettings::Load()
{
    MpaDecSettings settings;
    ForEachValue(settings, []<class T>(const QString& name, T& value) {
        if (const auto stored = KeyStore::Current().Get<uint32_t>(kKey, name))
            value = Convert<T>(*stored);
    });
    settings.SetSampleFormat(settings.sampleFormat);
    return settings;
}

bool MpaDecSettings::AreStored()
{
    return KeyStore::Current().HasKey(kKey);
}

void MpaDecSettings::Save() const
{
    KeyStore& store = KeyStore::Current();
    store.Batch([&] {
        ForEachValue(*this, [&](const QString& name, auto value) { store.Set(kKey, name, Convert<uint32_t>(value)); });
    });
}
