#pragma once

#include "platform/graph/FilterInterfaces.h"

#include <array>

class CAMEvent;

/// What a format can cope with.
enum class SourceNeed {
    WholeFile,   ///< Every byte must be there.
    KnownLength, ///< Bytes may still be on their way.
    MayGrow,     ///< Even the length may be unknown.
};

/// A buffered reader of bytes and bits over an `IAsyncReader`, which format parsers build on. For one thread at a time.
///
/// Headers of a known size are best parsed from `Peek` with a `ByteReader` or a `BitReader`.
class CBaseSplitterFile {
public:
    explicit CBaseSplitterFile(IAsyncReader& reader) : m_reader(&reader) {}
    CBaseSplitterFile(const CBaseSplitterFile&) = delete;
    virtual ~CBaseSplitterFile() = default;

    /// Looks at the source, and fails when it does not meet the need. Comes before anything else.
    HRESULT Attach(SourceNeed need);

    /// The source reports no total, only a length so far.
    bool IsStreaming() const { return m_streaming; }
    /// Every byte is there.
    bool IsRandomAccess() const { return m_randomAccess; }
    /// A growing source is always asked again, any other only with `update`.
    int64_t GetLength(bool update = false);
    int64_t GetRemaining() { return std::max<int64_t>(GetLength() - GetPos(), 0); }

    /// A byte of which some bits have been read counts as read.
    int64_t GetPos() const { return m_position + (m_bitOffset != 0); }
    /// Clamps to the length, and clears `Overrun`.
    void Seek(int64_t position);
    void Skip(int64_t count) { Seek(AddTimes(GetPos(), count)); }
    void AlignToByte() { m_position += std::exchange(m_bitOffset, 0) != 0; }

    /// The next `count` bytes, left in place; fewer when the data ends or fails first. Valid until the next read.
    [[nodiscard]] ByteSpan Peek(size_t count);
    /// Reads from the next byte boundary. S_FALSE when the data ends first; the position is then after what was read.
    [[nodiscard]] HRESULT ByteRead(MutableByteSpan buffer);
    /// Nothing is allocated for a count that passes the end of the file. The bytes go into `buffer`, whose room is
    /// reused.
    Result<Bytes> ReadBytes(uint64_t count, Bytes buffer = {});

    /// Up to 64 bits, the most significant first. Where the data ends it gives 0 and sets `Overrun`.
    [[nodiscard]] uint64_t ReadBits(int count);
    [[nodiscard]] uint64_t PeekBits(int count);
    [[nodiscard]] uint64_t ReadUnsignedGolomb();
    [[nodiscard]] int64_t ReadSignedGolomb();
    /// Whether a read has passed the end, or failed, since the last `Seek`.
    [[nodiscard]] bool Overrun() const { return m_overrun; }

    /// Moves past the next 00 00 01 xx that lies within `limit` bytes and gives xx; without one, past those bytes.
    std::optional<uint8_t> NextStartCode(int64_t limit);

    /// S_OK when there is something to read, and E_FAIL at the end of the file. A growing source must have `count`
    /// bytes; when it has not, this waits a moment or until `interrupt` is set, and gives S_FALSE.
    HRESULT WaitForData(int64_t count = 1, CAMEvent* interrupt = nullptr);

protected:
    /// Called once, from inside a read, when a source that was incomplete has become whole.
    virtual void OnFullyAvailable() {}

private:
    /// Bytes read ahead from one place. A few of them serve formats whose streams lie apart in the file and are read
    /// in turn, so that each stream reads on in its own window rather than starting afresh at every turn.
    struct CacheWindow {
        Bytes bytes;
        int64_t start = 0;
        size_t length = 0;
        size_t readAhead = 0;
        uint64_t lastUse = 0;
    };
    static constexpr size_t kWindowCount = 4;

    ByteSpan Buffered() const;
    HRESULT Fill(size_t wanted);
    /// Chooses the window to fill at the position; says whether it reads on there.
    bool ChooseWindow();
    uint64_t Kept(const CacheWindow& window, bool readsOn, size_t ahead) const;
    void CheckCompletion();

    const ComPtr<IAsyncReader> m_reader;
    bool m_streaming = false;
    bool m_randomAccess = false;
    int64_t m_length = 0;

    int64_t m_position = 0;
    int m_bitOffset = 0; ///< Bits already read of the byte at `m_position`.
    bool m_overrun = false;

    std::array<CacheWindow, kWindowCount> m_windows;
    size_t m_active = 0; ///< The window that `Buffered` reads.
    uint64_t m_uses = 0;
};
