#pragma once

// How the rest of the program steers the audio switcher of a graph.

#include "filters/decoders/switcher/ChannelMode.h"
#include "platform/graph/GraphInterfaces.h"

inline constexpr CLSID CLSID_AudioSwitcher = "18C16B08-6497-420E-AD14-22D21C2CEAB7"_guid;

/// A table into which the switcher writes the band levels of what it plays, one record for each channel of every 512
/// frames. It is the caller's, who keeps it alive while it is set, and is written with relaxed atomic stores.
///
/// A record is `bandCount` levels of 0 to 32767, then its position in the media in milliseconds. One whose time is 0
/// is free.
struct SpectrumRing {
    static constexpr size_t kRecordStride = 31;
    static constexpr size_t kMostBands = kRecordStride - 1;

    std::span<float> records;
    size_t bandCount = 0;

    size_t RecordCount() const { return records.size() / kRecordStride; }
    bool IsUsable() const { return RecordCount() > 0 && bandCount >= 2 && bandCount <= kMostBands; }
};

struct SpeakerMapping {
    static constexpr size_t kSpeakers = 18;

    bool isCustom = false;
    /// `[n - 1][i]`: which of an input's n channels, as bits, are mixed into the speaker with bit i.
    std::array<std::array<uint32_t, kSpeakers>, kSpeakers> sources{};

    bool operator==(const SpeakerMapping&) const = default;
};

struct LevelSettings {
    bool normalize = false;
    /// Lets the normalising gain rise again after a loud passage.
    bool recover = false;
    /// Above 1, the gain is 1 + log10 of it.
    float boost = 1;
};

/// Changing the speaker map or the down-sampling pauses the graph for a moment; all else holds from the next sample.
struct IAudioSwitcherFilter : virtual IUnknown {
    static constexpr IID kIid = "CEDB2890-53AE-4231-91A3-B0AAFCD1DBDE"_guid;

    /// 0 when the active input's type does not say; E_UNEXPECTED while that input is not connected.
    virtual Result<uint32_t> GetInputChannelMask() const = 0;
    virtual SpeakerMapping GetSpeakerMap() const = 0;
    virtual void SetSpeakerMap(const SpeakerMapping& map) = 0;
    virtual int GetInputChannelCount() const = 0;
    /// For samples of 8 and 16 bits only.
    virtual bool IsDownsamplingTo44100() const = 0;
    virtual void EnableDownsamplingTo44100(bool enable) = 0;
    /// A positive shift delays the sound.
    virtual REFERENCE_TIME GetTimeShift() const = 0;
    virtual void SetTimeShift(REFERENCE_TIME shift) = 0;
    virtual LevelSettings GetLevelSettings() const = 0;
    virtual void SetLevelSettings(const LevelSettings& levels) = 0;
    /// Once this returns, the previous ring is no longer written. An empty one turns the spectrum off.
    virtual void SetChannelMode(ChannelMode mode, SpectrumRing ring) = 0;
};

/// Does nothing without a graph, or in one that has no switcher.
void ApplyAudioSwitcherChannelMode(ChannelMode mode, IFilterGraph* graph, SpectrumRing ring = {});
