#pragma once

// What a file writer offers to the application and to the multiplexer that feeds it.

#include "platform/graph/FilterInterfaces.h"

/// The file is emptied when the graph starts. Otherwise what is written replaces only the bytes in its place.
inline constexpr uint32_t AM_FILE_OVERWRITE = 1;

struct IFileSinkFilter2 : IFileSinkFilter {
    static constexpr IID kIid = "00855B90-CE1B-11D0-BD4F-00A0C911CE86"_guid;

    virtual HRESULT SetMode(uint32_t flags) = 0;
    virtual uint32_t GetMode() const = 0;
};

/// The file itself, on the writer's input pin. It can still be written when the writer has stopped, which is before
/// the filters upstream stop and finish their headers.
struct IStream : virtual IUnknown {
    static constexpr IID kIid = "0000000C-0000-0000-C000-000000000046"_guid;

    /// Writes all the bytes at the position and moves past them, or fails.
    virtual HRESULT Write(ByteSpan bytes) = 0;
    /// From the start of the file.
    virtual HRESULT Seek(int64_t position) = 0;
    virtual int64_t Position() const = 0;
    virtual HRESULT SetSize(int64_t size) = 0;
    /// Hands what was written to the system, and fails when any write, seek or size change since the graph started
    /// has failed: a file that lost bytes on the way is never whole.
    virtual HRESULT Commit() = 0;
};
