/*
 * Turns a result code into a short English phrase followed by its number in hexadecimal. The
 * phrases sit in one constant table, which `DescribeResult` searches from front to back for an
 * exact match. A code without a row still yields readable output, because the number is printed in
 * either case. Nothing here changes after the build, so calls from several threads share no
 * mutable state.
 */
#include "platform/base/Result.h"

namespace {

// One row of the table. The text points to a string literal, so it lives as long as the program
// and is never freed.
struct ResultText {
    HRESULT code;
    const char* text;
};

// The order of the rows carries no meaning, but each code should appear once: the search does not
// stop at a match, so a later duplicate would win. Being `constexpr`, the table is ready even for
// code that runs while other statics are still being set up.
constexpr ResultText kTexts[] = {
    {S_OK, "success"},
    {S_FALSE, "success, but the answer is no"},
    {VFW_S_NO_MORE_ITEMS, "no more items"},
    {VFW_S_DUPLICATE_NAME, "the filter was given another name"},
    {VFW_S_STATE_INTERMEDIATE, "the state change is not finished"},
    {VFW_S_PARTIAL_RENDER, "some streams cannot be played"},
    {VFW_S_CANT_CUE, "the filter delivers nothing while paused"},
    {VFW_S_NO_STOP_TIME, "the sample has no stop time"},
    {E_NOTIMPL, "not supported"},
    {E_NOINTERFACE, "no such interface"},
    {E_POINTER, "an object is missing"},
    {E_ABORT, "cancelled"},
    {E_FAIL, "failed"},
    {E_UNEXPECTED, "unexpected call"},
    {E_ACCESSDENIED, "access denied"},
    {E_OUTOFMEMORY, "out of memory"},
    {E_INVALIDARG, "invalid argument"},
    {E_PROP_ID_UNSUPPORTED, "no such property"},
    {E_PROP_SET_UNSUPPORTED, "no such property set"},
    {STG_E_FILENOTFOUND, "file not found"},
    {STG_E_WRITEFAULT, "the file cannot be written"},
    {STG_E_READFAULT, "the file cannot be read"},
    {STG_E_MEDIUMFULL, "the disk is full"},
    {CLASS_E_NOAGGREGATION, "the class cannot be aggregated"},
    {CLASS_E_CLASSNOTAVAILABLE, "the library has no such class"},
    {REGDB_E_CLASSNOTREG, "the class is not registered"},
    {VFW_E_INVALIDMEDIATYPE, "invalid media type"},
    {VFW_E_ALREADY_CONNECTED, "the pin is already connected"},
    {VFW_E_NO_ACCEPTABLE_TYPES, "the pins have no media type in common"},
    {VFW_E_INVALID_DIRECTION, "the pin has the wrong direction"},
    {VFW_E_NOT_CONNECTED, "the pin is not connected"},
    {VFW_E_NO_ALLOCATOR, "no allocator"},
    {VFW_E_RUNTIME_ERROR, "streaming has failed"},
    {VFW_E_BUFFER_OVERFLOW, "the buffer is too small"},
    {VFW_E_BADALIGN, "invalid alignment"},
    {VFW_E_ALREADY_COMMITTED, "the allocator is in use"},
    {VFW_E_BUFFERS_OUTSTANDING, "buffers are still in use"},
    {VFW_E_NOT_COMMITTED, "the allocator is not committed"},
    {VFW_E_SIZENOTSET, "the buffer size is not set"},
    {VFW_E_NO_CLOCK, "no clock"},
    {VFW_E_NOT_FOUND, "not found"},
    {VFW_E_CANNOT_CONNECT, "no chain of filters makes the connection"},
    {VFW_E_CANNOT_RENDER, "no chain of filters plays the stream"},
    {VFW_E_NOT_STOPPED, "the filter is not stopped"},
    {VFW_E_WRONG_STATE, "the filter is in the wrong state"},
    {VFW_E_TYPE_NOT_ACCEPTED, "the media type is not accepted"},
    {VFW_E_SAMPLE_REJECTED_EOS, "the stream has ended"},
    {VFW_E_TIMEOUT, "timed out"},
    {VFW_E_INVALID_FILE_FORMAT, "invalid file format"},
    {VFW_E_CIRCULAR_GRAPH, "the connection would make a circle"},
    {VFW_E_UNKNOWN_FILE_TYPE, "unknown file type"},
    {VFW_E_CANNOT_LOAD_SOURCE_FILTER, "the source filter cannot be loaded"},
    {VFW_E_SAMPLE_TIME_NOT_SET, "the sample has no time"},
    {VFW_E_NO_AUDIO_HARDWARE, "no sound device, or it does not answer"},
    {VFW_E_UNSUPPORTED_AUDIO, "unsupported audio format"},
    {VFW_E_UNSUPPORTED_VIDEO, "unsupported video format"},
    {VFW_E_NOT_IN_GRAPH, "the filter is not in the graph"},
    {VFW_E_UNSUPPORTED_STREAM, "unsupported stream"},
    {VFW_E_NO_TRANSPORT, "the pins have no transport in common"},
};

} // namespace

QString DescribeResult(HRESULT result)
{
    // Stays in place when no row matches, so the pointer given to `%s` is never null.
    const char* text = "unknown result";
    for (const ResultText& row : kTexts) {
        // The whole code is compared, not just its sign: S_FALSE gets its own phrase although it
        // counts as a success.
        if (row.code == result)
            text = row.text;
    }
    // The cast shows a negative code as its usual bit pattern: E_FAIL becomes "failed
    // (0x80004005)" and S_FALSE ends in "(0x00000001)".
    return QString::asprintf("%s (0x%08X)", text, unsigned(result));
}
