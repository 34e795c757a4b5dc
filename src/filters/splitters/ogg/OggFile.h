#pragma once

#include "filters/splitters/base/BaseSplitterFile.h"

#include <functional>

struct OggPage {
    int64_t position = 0;
    bool continuesPacket = false;
    bool opensStream = false;
    bool closesStream = false;
    /// The stream's count of samples or frames; empty when no packet ends on this page.
    std::optional<int64_t> granule;
    uint32_t serial = 0;
    uint32_t sequence = 0;
    /// Segment lengths; one below 255 ends a packet. Both spans are valid until the file is next read.
    ByteSpan lacing;
    ByteSpan data;
};

/// Reads pages. Their checksums are ignored, so that a damaged file still plays.
class COggFile final : public CBaseSplitterFile {
public:
    /// Tells a long search for a page to give up.
    using Interrupt = std::function<bool()>;

    using CBaseSplitterFile::CBaseSplitterFile;

    /// E_FAIL unless a page begins near the start.
    HRESULT Init();
    /// The next page from the position on. Without `interrupt`, one that lies far off is not found.
    std::optional<OggPage> ReadPage(const Interrupt& interrupt = {});

private:
    bool SyncToPage(const Interrupt& interrupt);
};
