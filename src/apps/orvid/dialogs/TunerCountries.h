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

/// Sets the video standard of the country's row on a device with a tuner input; false when the device has none, or
/// the country is not in the table.
bool ApplyTunerCountry(IUnknown& device, int countryCode);
