#pragma once

// What a DVD navigator offers.

#include "platform/base/Com.h"

enum class DvdOption {
    ResetOnStop,
    HmsfTimeCodeEvents,
};

struct IDvdControl2 : virtual IUnknown {
    static constexpr IID kIid = "33BC7430-EEC0-11D2-8201-00A0C9D74842"_guid;

    virtual HRESULT SetDVDDirectory(const QString& path) = 0;
    virtual HRESULT SetOption(DvdOption option, bool on) = 0;
};

struct IDvdInfo2 : virtual IUnknown {
    static constexpr IID kIid = "34151510-EEC0-11D2-8201-00A0C9D74842"_guid;

    /// Empty without a disc.
    virtual QString GetDVDDirectory() = 0;
};
