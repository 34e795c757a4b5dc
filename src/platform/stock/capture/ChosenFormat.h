#pragma once

#include "platform/graph/SourceFilter.h"

#include <mutex>
#include <optional>
#include <vector>

/// The format chosen for a capture pin through its stream configuration: offered first at its next connection, and a
/// connected pin is connected anew in it. For any thread.
class ChosenCaptureFormat {
public:
    std::optional<CMediaType> Get() const;
    /// The pin must offer `type`. VFW_E_INVALIDMEDIATYPE when the pin's peer refuses it; then nothing changes.
    HRESULT Choose(CSourceStream& pin, const CMediaType& type);
    /// The types that the pin offers for a connection: the chosen one first, then `offered`.
    std::vector<CMediaType> ChosenFirst(std::vector<CMediaType> offered) const;
    /// What the pin is connected in, or else the chosen format, or else `fallback`.
    CMediaType Current(CSourceStream& pin, const CMediaType& fallback) const;

private:
    mutable std::mutex m_mutex;
    std::optional<CMediaType> m_chosen;
};
