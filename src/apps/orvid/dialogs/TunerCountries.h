#pragma once

#include <QString>

#include <cstdint>
#include <span>

/// A country, and the analog video standard (an `AnalogVideoStandard` bit) that its television uses.
struct TunerCountry {
    int code;
    uint32_t standard;
    const char16_t* name;
};

/// In the order the list shows them.
std::span<const TunerCountry> TunerCountryTable();

/// "PAL B", "NTSC M J" and the like; empty for a bit that names none.
QString AnalogStandardName(uint32_t standard);

struct IUnknown;
class Profile;

/// Sets the video standard of the country's row on a device with a tuner input; false when the device has none, or
/// the country is not in the table.
bool ApplyTunerCountry(IUnknown& device, int countryCode);

/// The channel that opening a video device tunes: the request's when it names one (0 or more), else "Channel" of the
/// section "Capture\" and the device's display name, which the capture bar stores as it releases the device; -1,
/// the default, tunes nothing.
int ChannelToTune(const Profile& profile, const QString& videoName, int requested);
