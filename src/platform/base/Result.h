/*
 * Defines how operations report their outcome: as a bare HRESULT, or as a `Result` that carries
 * either a value or a failing code. The sign of the code alone separates success from failure. A
 * function that yields a value returns it directly, or wraps a code in `Failure`; its caller tests
 * the `Result` before taking the value out, and hands a failure on with `Error()`.
 * `RETURN_IF_FAILED` evaluates its expression once and returns the bare code, so it belongs in
 * functions that return HRESULT.
 */
#pragma once

#include <QString>

#include <cassert>
#include <concepts>
#include <cstdint>
#include <optional>
#include <utility>

/// The outcome of an operation: negative for a failure, zero or positive for a kind of success.
using HRESULT = int32_t;

// True for S_FALSE and the other positive codes too, so it is not the same test as comparing with
// S_OK.
constexpr bool Succeeded(HRESULT result)
{
    return result >= 0;
}

constexpr bool Failed(HRESULT result)
{
    return result < 0;
}

inline constexpr HRESULT S_OK = 0;
// A success by sign: a caller that needs to tell "no" from "yes" must compare with this code
// explicitly.
inline constexpr HRESULT S_FALSE = 1;
// The top bit is clear in the success codes, which keeps them positive after the cast.
inline constexpr HRESULT VFW_S_NO_MORE_ITEMS = HRESULT(0x00040103);
inline constexpr HRESULT VFW_S_DUPLICATE_NAME = HRESULT(0x0004022D);
inline constexpr HRESULT VFW_S_STATE_INTERMEDIATE = HRESULT(0x00040237);
inline constexpr HRESULT VFW_S_PARTIAL_RENDER = HRESULT(0x00040242);
inline constexpr HRESULT VFW_S_CANT_CUE = HRESULT(0x00040268);
inline constexpr HRESULT VFW_S_NO_STOP_TIME = HRESULT(0x00040270);

// The literals from here on have the top bit set and do not fit a positive `int32_t`; the cast
// wraps them to negative numbers, which `Failed` relies on. 0x80004005 becomes -2147467259.
inline constexpr HRESULT E_NOTIMPL = HRESULT(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = HRESULT(0x80004002);
inline constexpr HRESULT E_POINTER = HRESULT(0x80004003);
inline constexpr HRESULT E_ABORT = HRESULT(0x80004004);
inline constexpr HRESULT E_FAIL = HRESULT(0x80004005);
inline constexpr HRESULT E_UNEXPECTED = HRESULT(0x8000FFFF);
// In codes that begin with 0x8007 the low half is a Windows error number, here 5.
inline constexpr HRESULT E_ACCESSDENIED = HRESULT(0x80070005);
inline constexpr HRESULT E_OUTOFMEMORY = HRESULT(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = HRESULT(0x80070057);
inline constexpr HRESULT E_PROP_ID_UNSUPPORTED = HRESULT(0x80070490);
inline constexpr HRESULT E_PROP_SET_UNSUPPORTED = HRESULT(0x80070492);

inline constexpr HRESULT STG_E_FILENOTFOUND = HRESULT(0x80030002);
inline constexpr HRESULT STG_E_WRITEFAULT = HRESULT(0x8003001D);
inline constexpr HRESULT STG_E_READFAULT = HRESULT(0x8003001E);
inline constexpr HRESULT STG_E_MEDIUMFULL = HRESULT(0x80030070);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = HRESULT(0x80040110);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = HRESULT(0x80040111);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = HRESULT(0x80040154);

// These share the upper half 0x8004 with the class codes above, so only the lower half tells them
// apart.
inline constexpr HRESULT VFW_E_INVALIDMEDIATYPE = HRESULT(0x80040200);
inline constexpr HRESULT VFW_E_ALREADY_CONNECTED = HRESULT(0x80040204);
inline constexpr HRESULT VFW_E_NO_ACCEPTABLE_TYPES = HRESULT(0x80040207);
inline constexpr HRESULT VFW_E_INVALID_DIRECTION = HRESULT(0x80040208);
inline constexpr HRESULT VFW_E_NOT_CONNECTED = HRESULT(0x80040209);
inline constexpr HRESULT VFW_E_NO_ALLOCATOR = HRESULT(0x8004020A);
inline constexpr HRESULT VFW_E_RUNTIME_ERROR = HRESULT(0x8004020B);
inline constexpr HRESULT VFW_E_BUFFER_OVERFLOW = HRESULT(0x8004020D);
inline constexpr HRESULT VFW_E_BADALIGN = HRESULT(0x8004020E);
inline constexpr HRESULT VFW_E_ALREADY_COMMITTED = HRESULT(0x8004020F);
inline constexpr HRESULT VFW_E_BUFFERS_OUTSTANDING = HRESULT(0x80040210);
inline constexpr HRESULT VFW_E_NOT_COMMITTED = HRESULT(0x80040211);
inline constexpr HRESULT VFW_E_SIZENOTSET = HRESULT(0x80040212);
inline constexpr HRESULT VFW_E_NO_CLOCK = HRESULT(0x80040213);
inline constexpr HRESULT VFW_E_NOT_FOUND = HRESULT(0x80040216);
inline constexpr HRESULT VFW_E_CANNOT_CONNECT = HRESULT(0x80040217);
inline constexpr HRESULT VFW_E_CANNOT_RENDER = HRESULT(0x80040218);
inline constexpr HRESULT VFW_E_NOT_STOPPED = HRESULT(0x80040224);
inline constexpr HRESULT VFW_E_WRONG_STATE = HRESULT(0x80040227);
inline constexpr HRESULT VFW_E_TYPE_NOT_ACCEPTED = HRESULT(0x8004022A);
inline constexpr HRESULT VFW_E_SAMPLE_REJECTED_EOS = HRESULT(0x8004022C);
inline constexpr HRESULT VFW_E_TIMEOUT = HRESULT(0x8004022E);
inline constexpr HRESULT VFW_E_INVALID_FILE_FORMAT = HRESULT(0x8004022F);
inline constexpr HRESULT VFW_E_CIRCULAR_GRAPH = HRESULT(0x80040231);
inline constexpr HRESULT VFW_E_UNKNOWN_FILE_TYPE = HRESULT(0x80040240);
inline constexpr HRESULT VFW_E_CANNOT_LOAD_SOURCE_FILTER = HRESULT(0x80040241);
inline constexpr HRESULT VFW_E_SAMPLE_TIME_NOT_SET = HRESULT(0x80040249);
inline constexpr HRESULT VFW_E_NO_AUDIO_HARDWARE = HRESULT(0x80040256);
inline constexpr HRESULT VFW_E_NO_CAPTURE_HARDWARE = HRESULT(0x80040273);
inline constexpr HRESULT VFW_E_UNSUPPORTED_AUDIO = HRESULT(0x8004025C);
inline constexpr HRESULT VFW_E_UNSUPPORTED_VIDEO = HRESULT(0x8004025D);
inline constexpr HRESULT VFW_E_NOT_IN_GRAPH = HRESULT(0x8004025F);
inline constexpr HRESULT VFW_E_UNSUPPORTED_STREAM = HRESULT(0x80040265);
inline constexpr HRESULT VFW_E_NO_TRANSPORT = HRESULT(0x80040266);

/// A few English words and the number, for logs and developer tools.
QString DescribeResult(HRESULT result);

/// Marks a code as the failure of a function that returns a `Result`.
struct Failure {
    // Must be negative; `Result` asserts this when it takes the failure over.
    HRESULT code;
};

/// A value, or the code that says why there is none.
template <class T>
class [[nodiscard]] Result {
public:
    // Implicit, so that `return Failure{E_FAIL};` works in a function that returns a `Result`. The
    // separate type matters when `T` is itself a number: a bare code would be stored as a value.
    // The assertion is absent from builds with `NDEBUG`.
    Result(Failure failure) : m_code(failure.code) { assert(Failed(failure.code)); }
    // Accepts whatever converts to `T` and builds the value in place, moving from a temporary. The
    // default for `U` lets a braced value be returned as well.
    template <std::convertible_to<T> U = T>
    Result(U&& value) : m_value(std::forward<U>(value))
    {}

    // Tells whether a value is present, not what it is: a `Result<bool>` that holds false still
    // tests true.
    explicit operator bool() const { return m_value.has_value(); }
    /// S_OK when there is a value.
    HRESULT Code() const { return m_code; }
    /// For handing the failure on to a caller that returns another kind of `Result`.
    Failure Error() const { return {m_code}; }

    // None of the access operators check for a value; using one on a failure is undefined
    // behaviour, so test the `Result` first.
    T& operator*() & { return *m_value; }
    const T& operator*() const& { return *m_value; }
    // Lets a move-only value be taken out of a temporary. The reference points into that `Result`,
    // so move it into an object before the temporary ends.
    T&& operator*() && { return *std::move(m_value); }
    T* operator->() { return &*m_value; }
    const T* operator->() const { return &*m_value; }
    // Copies the stored value, even from a temporary, so `T` must be copyable.
    T ValueOr(T fallback) const& { return m_value.value_or(std::move(fallback)); }

private:
    // Empty exactly when `m_code` is a failure; the two constructors set up this pairing and no
    // method changes it.
    std::optional<T> m_value;
    HRESULT m_code = S_OK;
};

/// Returns from the calling function with the code when the expression fails.
#define RETURN_IF_FAILED(expression)                                                                                   \
    do {                                                                                                               \
        if (const HRESULT failure_ = (expression); Failed(failure_))                                                   \
            return failure_;                                                                                           \
    } while (false)
