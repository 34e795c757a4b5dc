#pragma once

#include "filters/splitters/base/BaseSplitterFile.h"

/// The texts that we show of a file's ID3 tags. A tag that is read later replaces what it states too.
struct Id3Tags {
    static constexpr size_t kVersion1Size = 128;

    QString title;
    QString artist;
    QString year;
    QString comment;

    /// False when the block is no version 1 tag.
    bool ReadVersion1(ByteSpan block);
    /// Reads the version 2 tag at the position and moves past it. S_FALSE when there is none, and E_FAIL when its size
    /// is malformed.
    HRESULT ReadVersion2(CBaseSplitterFile& file);
};
