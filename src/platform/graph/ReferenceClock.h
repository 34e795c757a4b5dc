#pragma once

#include "platform/graph/FilterInterfaces.h"

#include <mutex>

/// The steady clock plus a correction, by which a sound device keeps it in step with what is heard.
class CReferenceClock : public CUnknown, public IReferenceClock {
public:
    using CUnknown::CUnknown;

    void* NonDelegatingQueryInterface(const IID& iid) override;
    REFERENCE_TIME GetTime() override;

    /// Makes `time` the time now. When that lies in the past, the clock stands until it has caught up.
    void SetTime(REFERENCE_TIME time);

private:
    std::mutex m_mutex;
    REFERENCE_TIME m_offset = 0;
    REFERENCE_TIME m_latest = 0;
};
