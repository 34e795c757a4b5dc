#pragma once

// What a filter keeps of its settings, and whether they changed since they were kept. The class id comes from the
// filter's `IPersist`.

#include "platform/base/Com.h"

#include <atomic>
#include <cstdint>

struct IPersistStream : virtual IUnknown {
    static constexpr IID kIid = "00000109-0000-0000-C000-000000000046"_guid;

    /// Whether the settings changed since they were last kept.
    virtual bool IsDirty() = 0;
    /// Bytes that keeping the settings takes at most.
    virtual uint64_t GetSizeMax() = 0;
};

/// The dirty mark, and the stamp that every kept state starts with; a filter adds the size of its own data.
class CPersistStream : public IPersistStream {
public:
    /// The stamp: the class id, the version and the size of the rest.
    static constexpr uint64_t kStampBytes = 24;

    bool IsDirty() override { return m_dirty; }
    uint64_t GetSizeMax() override { return kStampBytes + OwnSizeMax(); }

protected:
    void SetDirty(bool dirty) { m_dirty = dirty; }
    /// The size of the filter's own data.
    virtual uint64_t OwnSizeMax() { return 0; }

private:
    std::atomic<bool> m_dirty = false;
};
