#pragma once

#include "platform/base/Com.h"

/// On an input of a stream switcher. A splitter spares itself the streams whose input is not the active one.
struct IStreamSwitcherInputPin : virtual IUnknown {
    static constexpr IID kIid = "DA395FA3-4A3E-4D85-805E-0BEFF53D4BCD"_guid;

    virtual bool IsActiveInput() const = 0;
};
