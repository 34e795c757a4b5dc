#pragma once

#include "platform/base/Sync.h"
#include "platform/graph/FilterInterfaces.h"

/// On an input pin whose stream may be rerouted while the graph runs.
struct IPinConnection : virtual IUnknown {
    static constexpr IID kIid = "4A9A62D3-27D4-403D-91E9-89F540E55534"_guid;

    /// S_OK when the pin takes the type with the next sample.
    virtual HRESULT DynamicQueryAccept(const CMediaType& type) = 0;
    /// The next end of the stream sets `event` and goes no further. An event that still waits is set at once; null
    /// asks for no other.
    virtual void NotifyEndOfStream(CAMEvent* event) = 0;
    /// Whether rerouting ends at this pin.
    virtual bool IsEndPin() = 0;
    virtual void DynamicDisconnect() = 0;
};
