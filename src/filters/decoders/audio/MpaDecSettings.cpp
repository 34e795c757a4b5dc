/*
 * Loads and saves the audio decoder's settings through the shared filter-settings helpers, with
 * one list that pairs each stored name with its field.
 */
#include "filters/decoders/audio/MpaDecSettings.h"

#include "filters/decoders/FilterSettings.h"

namespace {

struct StoredSettings : MpaDecSettings {
    static constexpr char kFilterName[] = "MPEG Audio Decoder";

    void ForEach(auto visit)
    {
        visit("SampleFormat", sampleFormat);
        visit("Normalize", normalize);
        visit("Boost", boost);
        visit("Ac3SpeakerConfig", Of(SurroundFormat::Ac3).layout);
        visit("DtsSpeakerConfig", Of(SurroundFormat::Dts).layout);
        visit("AacSpeakerConfig", Of(SurroundFormat::Aac).layout);
        visit("Ac3DynamicRangeControl", Of(SurroundFormat::Ac3).dynamicRangeFlag);
        visit("DtsDynamicRangeControl", Of(SurroundFormat::Dts).dynamicRangeFlag);
        visit("AacDynamicRangeControl", Of(SurroundFormat::Aac).dynamicRangeFlag);
    }
};

} // namespace

void MpaDecSettings::SetSampleFormat(DecoderSampleFormat format)
{
    // The underlying type is unsigned, so one comparison catches every value that names no format:
    // 4 becomes Pcm16.
    sampleFormat = format <= DecoderSampleFormat::IeeeFloat ? format : DecoderSampleFormat::Pcm16;
}

MpaDecSettings MpaDecSettings::Load()
{
    MpaDecSettings settings = LoadFilterSettings<StoredSettings>();
    // The stored number may name no format, so the loaded value goes through the same check as one
    // set by a caller.
    settings.SetSampleFormat(settings.sampleFormat);
    return settings;
}

bool MpaDecSettings::AreStored()
{
    return KeyStore::Current().HasKey(FilterSettingsKey<StoredSettings>());
}

void MpaDecSettings::Save() const
{
    SaveFilterSettings(StoredSettings{*this});
}
